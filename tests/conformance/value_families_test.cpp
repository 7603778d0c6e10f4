// The value families that the section tests leave out, against the XML
// export of every plan that has one: the custom Duration, Start and Finish
// fields of tasks; the custom Number, Cost, Date, Flag, Duration, Start and
// Finish fields of resources and assignments; and the start, finish, actual
// work and actual cost of assignments. The comparison is the conformance
// report's (value_families.h). One case per plan, so that a failure names
// the file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <utility>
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

// A value on which a plan and its export disagree for a reason of the file
// format, not of the code, would be listed here by section, as the other
// section tests list theirs; today every value of these families agrees.
constexpr std::span<const KnownRowDifference> kKnownTaskDifferences;
constexpr std::span<const KnownRowDifference> kKnownResourceDifferences;
constexpr std::span<const KnownRowDifference> kKnownAssignmentDifferences;

// The comparison itself, on a document and an export made here: each rule
// of a family decides as the application's export means it.
planhost::FieldValue Text(std::string text) {
  planhost::FieldValue value;
  value.kind = planhost::FieldValue::Kind::Text;
  value.text = std::move(text);
  return value;
}
planhost::FieldValue Number(double number) {
  planhost::FieldValue value;
  value.kind = planhost::FieldValue::Kind::Number;
  value.number = number;
  return value;
}
planhost::FieldValue Quantity(double number, std::string unit) {
  planhost::FieldValue value = Number(number);
  value.kind = planhost::FieldValue::Kind::Quantity;
  value.text = std::move(unit);
  return value;
}
planhost::FieldValue Date(std::string text) {
  planhost::FieldValue value = Text(std::move(text));
  value.kind = planhost::FieldValue::Kind::DateTime;
  return value;
}

planhost::Section SectionOf(const char* name, const std::vector<std::pair<std::string, planhost::FieldValue>>& row) {
  planhost::Section section;
  section.name = name;
  section.records.emplace_back();
  for (const auto& [heading, value] : row) {
    planhost::FieldDefinition field;
    field.name = heading;
    section.fields.push_back(field);
    section.records.back().push_back(value);
  }
  return section;
}

TEST(ValueFamilies, EachFamilyComparesAsTheExportMeansIt) {
  PlanExport exported;
  exported.taskFieldIds = {{"Duration1", 1}, {"Number1", 2}, {"Cost1", 3}, {"Flag1", 4}, {"Finish1", 5}};
  ExportedTask task;
  task.uid = 7;
  task.name = "Build";
  task.outlineLevel = 1;
  task.work = "PT560H43M0S";                 // shown with two decimals
  task.duration = "PT0H1M0S";                // a minute is not 0 hrs
  task.extendedAttributes = {{1, "PT1H30M0S"}, {3, "1100"}, {5, "2011-04-01T17:00:00"}};
  task.predecessorLinks = {{3, 3, 4800, 7}, {4, 1, 0, 7}};  // 3SS+8 hrs, 4
  exported.tasks = {task};
  ExportedAssignment assignment;
  assignment.uid = 3;
  assignment.taskUid = 7;
  assignment.resourceUid = 2;
  assignment.units = "0.63";
  assignment.cost = "390978";
  exported.assignments = {assignment};
  ExportedResource resource;
  resource.uid = 2;
  resource.name = "Ann";
  exported.resources = {resource};

  planhost::Document document;
  document.sections.push_back(SectionOf(
      "Tasks", {{"Task Name", Text("    Build")}, {"Unique ID", Number(7)}, {"Outline Level", Number(1)},
                {"Work", Quantity(560.72, " hrs")}, {"Duration", Text("0 hrs")}, {"Duration1", Text("1.5 hrs")},
                {"Number1", Number(0)}, {"Cost1", Number(1100)}, {"Flag1", Text("No")},
                {"Finish1", Date("2011-04-01T00:00:00")}, {"Predecessors", Text("3SS+8 hrs,4,9")}}));
  document.sections.push_back(SectionOf("Assignments", {{"Unique ID", Number(0x100003)}, {"Task Name", Text("Build")},
                                                        {"Resource Name", Text("Ann")},
                                                        {"Units", Text("63%")}, {"Cost", Number(3909.78)}}));

  std::map<std::string, bool> same;
  for (const ComparedValue& value : CompareValueFamilies(exported, document))
    same[value.section + " " + value.field] = value.same;
  const std::map<std::string, bool> expected = {
      {"Tasks record", true},
      {"Tasks Name", true},          // the indent of its outline level is not the name's
      {"Tasks OutlineLevel", true},
      {"Tasks Work", true},
      {"Tasks Duration", false},
      {"Tasks Duration1", true},
      {"Tasks Number1", true},       // absent from the export: 0
      {"Tasks Cost1", false},        // the export's 1100 hundredths are 11.00
      {"Tasks Flag1", true},         // absent: not set
      {"Tasks Finish1", true},       // the day is compared
      {"Tasks Predecessor 3", true},
      {"Tasks Predecessor 4", true},
      {"Tasks Predecessor 9", false},  // a link the export lacks
      {"Assignments record", true},    // by the unique id under the generation's bit
      {"Assignments Task", true},
      {"Assignments Resource", true},
      {"Assignments Units", true},
      {"Assignments Cost", true},
      {"Resources record", false},     // the document has no resource section
  };
  EXPECT_EQ(same, expected);
}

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
