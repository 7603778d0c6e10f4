// Resource and assignment values as a user sees them, against the XML export
// of every block-table plan that has one: each resource's max units, standard
// rate and cost, and each assignment's units, work and cost. The export
// writes units as a fraction (1 for 100%), rates per hour in the currency
// unit, costs in hundredths and work as an ISO 8601 duration. Which rows come
// out at all is the sections' own conformance test; this one compares the
// values of the rows both sides have. One case per plan, so that a failure
// names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// A cost resource has no rate per hour: its rate shows without "/hr".
constexpr const char* kCostResourceRate = "a cost resource's standard rate shows without its unit";
constexpr const char* kResourceCostReason = "resource Cost reads 0 where the export has the cost of its assignments";
constexpr const char* kFrom14AssignmentReason =
    "an older generation written by a later version: the assignment records are read in the older layout";

// Resource fields of the catalogue.
constexpr size_t kResourceMaxUnits = 3;
constexpr size_t kResourceStandardRate = 4;
constexpr size_t kResourceUniqueId = 10;
constexpr size_t kResourceCost = 14;
// Assignment fields: the task's ID, the resource's ID, and the values.
constexpr size_t kAssignmentTaskId = 0;
constexpr size_t kAssignmentResourceId = 3;
constexpr size_t kAssignmentCost = 8;
constexpr size_t kAssignmentWork = 9;
constexpr size_t kAssignmentUnits = 40;

std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

bool SameNumber(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

// A record's value against the export's: the shown number is the exported
// one times scale, followed by unit. Hours are shown with two decimals, as
// the application shows them.
class ValueCheck {
 public:
  explicit ValueCheck(std::vector<RowDifference>* differences) : differences_(differences) {}

  void Quantity(uint32_t uid, const char* name, const std::optional<double>& exported,
                const planhost::FieldValue& shown, double scale, const char* unit) {
    if (!exported) return;
    ++compared_;
    const bool same = *unit == '\0' ? shown.kind == planhost::FieldValue::Kind::Number
                                    : shown.kind == planhost::FieldValue::Kind::Quantity && shown.text == unit;
    const double tolerance = std::string(unit) == " hrs" ? 0.005 + 1e-9 : 0;
    if (!same || !(SameNumber(shown.number, *exported * scale) ||
                   std::fabs(shown.number - *exported * scale) <= tolerance))
      differences_->push_back({uid, name, std::to_string(*exported), Shown(shown)});
  }
  size_t compared() const { return compared_; }

 private:
  std::vector<RowDifference>* differences_;
  size_t compared_ = 0;
};

// Being fixed in the resource and assignment loaders (issue 23); until
// then the table says what the filter shows.
constexpr KnownRowDifference kKnownResourceDifferences[] = {
    {"mpp9resource.mpp", 4, "StandardRate", nullptr, "0", kCostResourceRate},
    {"mpp12resource-from14.mpp", 4, "StandardRate", nullptr, "0", kCostResourceRate},
    {"mpp14resource.mpp", 4, "StandardRate", nullptr, "0", kCostResourceRate},
    {"mpp9assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0", kResourceCostReason},
    {"mpp12assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0", kResourceCostReason},
    {"mpp14assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0", kResourceCostReason},
};
constexpr KnownRowDifference kKnownAssignmentDifferences[] = {
    {"mpp14assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0",
     "the 2010 generation's assignment cost reads 0 where the export has it (its actual cost holds it)"},
    {"mpp14resource.mpp", kEveryRow, "Cost", nullptr, "0",
     "the 2010 generation's assignment cost reads 0 where the export has it (its actual cost holds it)"},
    {"mpp12resource-from14.mpp", kEveryRow, "Units", nullptr, nullptr, kFrom14AssignmentReason},
    {"mpp12resource-from14.mpp", kEveryRow, "Work", nullptr, "0 hrs", kFrom14AssignmentReason},
    {"mpp12resource-from14.mpp", kEveryRow, "Cost", nullptr, nullptr, kFrom14AssignmentReason},
    {"mpp9duration-from14.mpp", kEveryRow, "Units", nullptr, nullptr, kFrom14AssignmentReason},
};

// The hundredths in which the export writes costs.
constexpr double kCostHundredths = 0.01;
// The export's units are a fraction of the resource; the field shows percent.
constexpr double kPercent = 100;

class RealPlanResourceValues : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanResourceValues, MaxUnitsRatesUnitsWorkAndCostsAgreeWithTheExport) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  const PlanExport& exported = plan->exported;

  std::vector<RowDifference> resourceDifferences, assignmentDifferences;
  ValueCheck resourceCheck(&resourceDifferences), assignmentCheck(&assignmentDifferences);
  const auto field = [](const std::vector<planhost::FieldValue>& record,
                        size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };

  std::map<int64_t, const ExportedResource*> resources;  // by UID, the unnamed resource left out
  for (const ExportedResource& resource : exported.resources)
    if (resource.uid != 0) resources.emplace(resource.uid, &resource);
  if (const planhost::Section* section = plan->Resources()) {
    for (const auto& record : section->records) {
      const planhost::FieldValue& uid = field(record, kResourceUniqueId);
      if (uid.kind != planhost::FieldValue::Kind::Number) continue;
      const auto found = resources.find(static_cast<int64_t>(uid.number));
      if (found == resources.end()) continue;
      const ExportedResource& resource = *found->second;
      const uint32_t row = resource.uid;
      resourceCheck.Quantity(row, "MaxUnits", Number(resource.maxUnits), field(record, kResourceMaxUnits), kPercent,
                             "%");
      resourceCheck.Quantity(row, "StandardRate", Number(resource.standardRate), field(record, kResourceStandardRate),
                             1, "/hr");
      resourceCheck.Quantity(row, "Cost", Number(resource.cost), field(record, kResourceCost), kCostHundredths, "");
    }
  }

  if (const planhost::Section* section = plan->Assignments()) {
    // An assignment is its task's and its resource's: the record shows both
    // IDs, the resource's empty when it has none.
    std::map<uint32_t, uint32_t> taskIds;
    for (const ExportedTask& task : exported.tasks)
      if (task.id) taskIds.emplace(task.uid, *task.id);
    std::map<std::pair<uint32_t, std::string>, const ExportedAssignment*> byIds;
    for (const ExportedAssignment& assignment : exported.assignments) {
      const auto task = taskIds.find(assignment.taskUid);
      if (task == taskIds.end()) continue;
      std::string resourceId;
      if (assignment.resourceUid != kExportedUnassigned) {
        const auto resource = resources.find(assignment.resourceUid);
        if (resource == resources.end() || !resource->second->id) continue;
        resourceId = std::to_string(*resource->second->id);
      }
      byIds.emplace(std::pair(task->second, resourceId), &assignment);
    }
    for (const auto& record : section->records) {
      const planhost::FieldValue& taskId = field(record, kAssignmentTaskId);
      if (taskId.kind != planhost::FieldValue::Kind::Number) continue;
      const std::string resourceId = Shown(field(record, kAssignmentResourceId));
      const auto found = byIds.find(std::pair(static_cast<uint32_t>(taskId.number), resourceId));
      if (found == byIds.end()) continue;
      const ExportedAssignment& assignment = *found->second;
      const uint32_t row = assignment.uid;
      assignmentCheck.Quantity(row, "Units", Number(assignment.units), field(record, kAssignmentUnits), kPercent, "%");
      // The exports of the 2007 version and older give an assignment
      // without a resource no work, where its record holds the task's: work
      // and cost are compared where the assignment has a resource.
      if (resourceId.empty()) continue;
      assignmentCheck.Quantity(row, "Work", assignment.work ? IsoDurationHours(*assignment.work) : std::nullopt,
                               field(record, kAssignmentWork), 1, " hrs");
      assignmentCheck.Quantity(row, "Cost", Number(assignment.cost), field(record, kAssignmentCost), kCostHundredths,
                               "");
    }
  }

  // A plan whose export has resources has them compared.
  if (!resources.empty()) {
    EXPECT_GT(resourceCheck.compared(), 0u) << file;
  }
  ReportRowDifferences(file, "resource", resourceDifferences, kKnownResourceDifferences);
  ReportRowDifferences(file, "assignment", assignmentDifferences, kKnownAssignmentDifferences);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanResourceValues, testing::ValuesIn(PlansWithExports()), CaseName);

}  // namespace
}  // namespace planfilter_test
