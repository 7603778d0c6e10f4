// The assignment section of every block-table plan that has an XML export
// beside it, against the export: each exported assignment has a record that
// shows its task (ID and name) and its resource (ID and name), its
// Text1..Text30 and its notes; an assignment without a resource shows its
// task and "Unassigned" with no resource ID, neither vanishing nor joined
// to another resource. Records are matched by unique id where the
// catalogue shows it; the 2000 generation's does not, and its records are
// matched by what they show. One case per plan, so that a failure names
// the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/document/read_document.h"
#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// Assignment fields of the catalogue that the export also has.
constexpr size_t kFieldTaskId = 0;
constexpr size_t kFieldTaskName = 1;
constexpr size_t kFieldResourceName = 2;
constexpr size_t kFieldResourceId = 3;
constexpr size_t kFieldFlag1 = 86;
constexpr unsigned kFlags = 20;
constexpr size_t kFieldText1 = 136;
constexpr unsigned kTexts = 30;
constexpr size_t kFieldNotes = 166;
constexpr size_t kFieldUniqueId = 220;
// The unique id field carries a bit above the unique id that tells the
// generation (0x100000 or 0x200000).
constexpr uint32_t kUniqueIdMask = 0xFFFFF;
constexpr const char* kUnassigned = "Unassigned";

constexpr KnownRowDifference kKnownDifferences[] = {
    // Types 16484..16513 hold the texts in the item table the loader reads,
    // and the 2000 generation's items are read for the hyperlink key alone.
    {"assignment-text-", kEveryRow, "Text", nullptr, "",
     "these plans keep Text1..30 under item types 88..97 and 218..237 (keys 0x0F00 on in the 2000 generation), "
     "which the assignment item table does not read"},
    {"sample.mpp", 0, "record", "task 2 Second Task, resource 1 First Resource", "none",
     "the loader reads the assignments after unique id 0 in unique-id order: one of unique id 0 is never read"},
    {"sample.mpp", 0, "record", "none", "task 21 Assigned Task 1, resource 1 First Resource",
     "the plan keeps tasks 23 and 24 and their assignments, which the export leaves out; the index holds them"},
    {"sample.mpp", 0, "record", "none", "task 22 Assigned Task 2, resource 2 Second Resource",
     "the plan keeps tasks 23 and 24 and their assignments, which the export leaves out; the index holds them"},
};

// What an assignment record shows of its task, its resource, its texts and
// its notes; for the export, what it should show.
struct AssignmentView {
  std::string task, resource;
  std::vector<std::string> texts;  // Text1..Text30
  std::string notes;
  std::string Join() const { return task + ", " + resource; }
};

// The view of a record: the resource as "resource ID name", or
// "unassigned name" with the text after "Unassigned" when field 3 is empty.
AssignmentView ViewOfRecord(const std::vector<planhost::FieldValue>& record) {
  const auto field = [&](size_t index) -> std::string {
    return index < record.size() ? Shown(record[index]) : std::string();
  };
  AssignmentView view;
  view.task = "task " + field(kFieldTaskId) + " " + field(kFieldTaskName);
  std::string resource = field(kFieldResourceName);
  if (field(kFieldResourceId).empty() && resource.rfind(kUnassigned, 0) == 0) {
    resource.erase(0, std::string(kUnassigned).size());
    while (!resource.empty() && resource.back() == ' ') resource.pop_back();
    view.resource = "unassigned" + (resource.empty() ? "" : " " + resource);
  } else {
    view.resource = "resource " + field(kFieldResourceId) + " " + resource;
  }
  for (unsigned k = 1; k <= kTexts; ++k) view.texts.push_back(field(kFieldText1 + k - 1));
  // The 2000 generation's catalogue ends before the notes field.
  if (record.size() > kFieldNotes) view.notes = NormalisedNotes(field(kFieldNotes));
  return view;
}

// Every exported assignment of the plan against its record, and no record
// of an assignment the export lacks.
void CompareAssignmentsOfPlan(const std::string& file, const PlanBesideExport& plan) {
  const PlanExport& exported = plan.exported;
  const planhost::Section* assignments = plan.Assignments();
  const size_t fields = assignments != nullptr ? assignments->fields.size() : 0;
  const bool showsUniqueIds = fields > kFieldUniqueId;
  const bool showsNotes = fields > kFieldNotes;

  std::map<uint32_t, const ExportedTask*> tasks;
  for (const ExportedTask& task : exported.tasks) tasks[task.uid] = &task;
  std::map<int64_t, const ExportedResource*> resources;
  for (const ExportedResource& resource : exported.resources) resources[resource.uid] = &resource;
  const auto expectedView = [&](const ExportedAssignment& assignment) {
    AssignmentView view;
    const auto task = tasks.find(assignment.taskUid);
    view.task = task == tasks.end() ? "task of unique id " + std::to_string(assignment.taskUid)
                                    : "task " + std::to_string(task->second->id.value_or(0)) + " " +
                                          task->second->name.value_or("");
    const auto resource = resources.find(assignment.resourceUid);
    if (assignment.resourceUid == kExportedUnassigned) {
      view.resource = "unassigned";
    } else if (resource == resources.end()) {
      view.resource = "resource of unique id " + std::to_string(assignment.resourceUid);
    } else {
      view.resource = "resource " + std::to_string(resource->second->id.value_or(0)) + " " +
                      resource->second->name.value_or("");
    }
    for (unsigned k = 1; k <= kTexts; ++k) {
      const auto value = assignment.extendedAttributes.find(AssignmentTextFieldId(k));
      view.texts.push_back(value != assignment.extendedAttributes.end() ? value->second : "");
    }
    if (showsNotes) view.notes = NormalisedNotes(assignment.notes.value_or(""));
    return view;
  };

  std::vector<RowDifference> differences;
  const auto compare = [&](uint32_t uid, const AssignmentView& expected, const AssignmentView& shown) {
    if (expected.task != shown.task) differences.push_back({uid, "task", expected.task, shown.task});
    if (expected.resource != shown.resource)
      differences.push_back({uid, "resource", expected.resource, shown.resource});
    for (unsigned k = 0; k < kTexts; ++k)
      if (expected.texts[k] != shown.texts[k])
        differences.push_back({uid, "Text" + std::to_string(k + 1), expected.texts[k], shown.texts[k]});
    if (expected.notes != shown.notes) differences.push_back({uid, "Notes", expected.notes, shown.notes});
  };

  // Records without fields (an assignment whose task or resource the
  // tables lack) leave no record in the document.
  if (assignments == nullptr) {
    for (const ExportedAssignment& assignment : exported.assignments)
      differences.push_back({assignment.uid, "record", expectedView(assignment).Join(), "no section"});
  } else if (showsUniqueIds) {
    std::map<uint32_t, AssignmentView> byUid;
    for (const auto& record : assignments->records) {
      if (record.size() <= kFieldUniqueId || record[kFieldUniqueId].kind != planhost::FieldValue::Kind::Number)
        continue;
      const uint32_t uid = static_cast<uint32_t>(record[kFieldUniqueId].number) & kUniqueIdMask;
      if (!byUid.emplace(uid, ViewOfRecord(record)).second) ADD_FAILURE() << "two records with unique id " << uid;
    }
    for (const ExportedAssignment& assignment : exported.assignments) {
      const AssignmentView expected = expectedView(assignment);
      const auto record = byUid.find(assignment.uid);
      if (record == byUid.end()) {
        differences.push_back({assignment.uid, "record", expected.Join(), "none"});
        continue;
      }
      compare(assignment.uid, expected, record->second);
      byUid.erase(record);
    }
    for (const auto& [uid, view] : byUid) differences.push_back({uid, "record", "none", view.Join()});
  } else {
    // Without unique ids: each exported assignment takes the first record
    // left that shows its task and resource; those left then take the
    // first that shows their task.
    std::vector<AssignmentView> shown;
    for (const auto& record : assignments->records) shown.push_back(ViewOfRecord(record));
    std::vector<const ExportedAssignment*> unmatched;
    for (const ExportedAssignment& assignment : exported.assignments) unmatched.push_back(&assignment);
    for (const bool sameResource : {true, false}) {
      std::vector<const ExportedAssignment*> left;
      for (const ExportedAssignment* assignment : unmatched) {
        const AssignmentView expected = expectedView(*assignment);
        const auto match = std::find_if(shown.begin(), shown.end(), [&](const AssignmentView& view) {
          return sameResource ? view.Join() == expected.Join() : view.task == expected.task;
        });
        if (match == shown.end()) {
          left.push_back(assignment);
          continue;
        }
        compare(assignment->uid, expected, *match);
        shown.erase(match);
      }
      unmatched = left;
    }
    for (const ExportedAssignment* assignment : unmatched)
      differences.push_back({assignment->uid, "record", expectedView(*assignment).Join(), "none"});
    for (const AssignmentView& view : shown) differences.push_back({0, "record", "none", view.Join()});
  }
  ReportRowDifferences(file, "assignment", differences, kKnownDifferences);
}

class RealPlanAssignments : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanAssignments, EveryExportedAssignmentShowsItsTaskAndResource) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  CompareAssignmentsOfPlan(file, *plan);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanAssignments, testing::ValuesIn(PlansWithExports()), CaseName);

// The legacy plans beside the export that stands for each. Their catalogue
// shows no unique id of an assignment: the records are matched by the task
// and resource they show, each found from the export's TaskUID and
// ResourceUID.
class LegacyPlanAssignments : public testing::TestWithParam<std::string> {};

TEST_P(LegacyPlanAssignments, EveryExportedAssignmentShowsItsTaskAndResource) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  CompareAssignmentsOfPlan(file, *plan);
}

// None of these exports sets a flag of an assignment (no assignment has an
// extended attribute): no record may show one, whichever record size the
// plan's writer chose.
TEST_P(LegacyPlanAssignments, ShowsNoFlagThatTheExportLacks) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  for (const ExportedAssignment& assignment : plan->exported.assignments)
    ASSERT_TRUE(assignment.extendedAttributes.empty()) << "the export sets a field of assignment " << assignment.uid;
  const planhost::Section* assignments = plan->Assignments();
  ASSERT_NE(assignments, nullptr);
  for (size_t row = 0; row < assignments->records.size(); ++row)
    for (size_t field = kFieldFlag1; field < kFieldFlag1 + kFlags && field < assignments->records[row].size(); ++field)
      EXPECT_EQ(Shown(assignments->records[row][field]), "No") << "record " << row << ", Flag" << field - kFieldFlag1 + 1;
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanAssignments, testing::ValuesIn(LegacyPlans()), CaseName);

}  // namespace
}  // namespace planfilter_test
