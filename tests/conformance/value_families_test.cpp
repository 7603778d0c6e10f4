// The value families that the section tests leave out, against the XML
// export of every plan that has one: the custom Duration, Start and Finish
// fields of tasks; the custom Number, Cost, Date, Flag, Duration, Start and
// Finish fields of resources and assignments; and the start, finish, actual
// work and actual cost of assignments. The comparison is the conformance
// report's (value_families.h). One case per plan, so that a failure names
// the file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/conformance/plan_cases.h"
#include "tests/conformance/value_families.h"

namespace planfilter_test {
namespace {

struct SectionFamilies {
  const char* section;
  const char* row;  // how a failure names the row
  std::set<std::string> families;
};
const SectionFamilies kCompared[] = {
    {"Tasks", "task", {"custom Duration", "custom Start", "custom Finish"}},
    {"Resources",
     "resource",
     {"custom Number", "custom Cost", "custom Date", "custom Flag", "custom Duration", "custom Start",
      "custom Finish"}},
    {"Assignments",
     "assignment",
     {"dates", "actuals", "custom Number", "custom Cost", "custom Date", "custom Flag", "custom Duration",
      "custom Start", "custom Finish"}},
};

// Being fixed in the loaders (issue 23): until then the tables say what the
// filter shows, and an entry no longer seen fails.
constexpr const char* kUnderAnHour = "the hours of a duration in days or weeks are written without their remainder";
constexpr const char* kOldAssignmentItems =
    "the 2000 generation's assignment items are read for key 0x7F00 alone: its custom fields are not read";
constexpr const char* kResourceFlags = "resource Flag1..20 read \"No\": the flags are not read from where the file keeps them";
constexpr const char* kNumber20 = "resource Number20 reads 0 where its neighbours are right";
constexpr KnownRowDifference kKnownTaskDifferences[] = {
    {"task-durations-project2010-", kEveryRow, "Duration", nullptr, nullptr, kUnderAnHour},
};
constexpr KnownRowDifference kKnownResourceDifferences[] = {
    {"resource-flags-project2010-", kEveryRow, "Flag", nullptr, "No", kResourceFlags},
    {"resource-numbers-project2010-mpp12.mpp", kEveryRow, "Number20", nullptr, "0", kNumber20},
    {"resource-numbers-project2010-mpp14.mpp", kEveryRow, "Number20", nullptr, "0", kNumber20},
};
constexpr KnownRowDifference kKnownAssignmentDifferences[] = {
    {"mpp9assignmentcustom.mpp", kEveryRow, "", nullptr, nullptr, kOldAssignmentItems},
    {"assignment-flags-project2010-", kEveryRow, "Flag", nullptr, "No",
     "these plans keep assignment Flag1..20 as bits of the \"FixedMeta\" item, which is not read"},
    {"mpp12resource-from14.mpp", kEveryRow, "Actual", nullptr, nullptr,
     "an older generation written by a later version: the assignment records are read in the older layout"},
    {"mpp14assignmentcustom.mpp", kEveryRow, "ActualCost", nullptr, nullptr,
     "the 2010 generation's assignment actual cost holds the cost"},
    {"mpp14resource.mpp", kEveryRow, "ActualCost", nullptr, nullptr,
     "the 2010 generation's assignment actual cost holds the cost"},
};

class RealPlanValueFamilies : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanValueFamilies, CustomFieldsAndAssignmentValuesAgreeWithTheExport) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  const std::vector<ComparedValue> values = CompareValueFamilies(plan->exported, plan->reading.document);
  const std::span<const KnownRowDifference> known[] = {kKnownTaskDifferences, kKnownResourceDifferences,
                                                       kKnownAssignmentDifferences};
  for (size_t s = 0; s < std::size(kCompared); ++s) {
    std::vector<RowDifference> differences;
    for (const ComparedValue& value : values)
      if (!value.same && value.section == kCompared[s].section && kCompared[s].families.count(value.family))
        differences.push_back({value.uid, value.field, value.exported, value.shown});
    ReportRowDifferences(file, kCompared[s].row, differences, known[s]);
  }
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanValueFamilies, testing::ValuesIn(PlansWithExports()), CaseName);

}  // namespace
}  // namespace planfilter_test
