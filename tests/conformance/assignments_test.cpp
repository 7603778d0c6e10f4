// The assignment section of every block-table plan that has an XML export
// beside it (and of the feature plans, which share one export per
// feature), against the export: each exported assignment has a record that
// shows its task (ID and name) and its resource (ID and name), its notes,
// its start and finish days, its actual and remaining work and cost, and
// its custom fields of every family (Text1..30, Start1..10, Finish1..10,
// Cost1..10, Date1..10, Flag1..20, Number1..20, Duration1..10); an
// assignment without a resource shows its task and "Unassigned" with no
// resource ID, neither vanishing nor joined to another resource. Records
// are matched by unique id where the catalogue shows it; the 2000
// generation's does not, and its records are matched by what they show.
// One case per plan, so that a failure names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// How a value is shown, and so how it is compared with the export's.
enum class ValueKind {
  kDay,     // a date: the day of the export's date-time; "NA" where it has none
  kHours,   // work or a duration: the export's ISO 8601 duration in hours
  kCost,    // the export's hundredths of the currency unit
  kNumber,  // as the export writes it
  kFlag,    // "Yes" for the export's 1, "No" otherwise
  kUnits,   // the export's fraction of the resource, in percent
};

// The assignment's own values beside its custom fields.
struct OwnValue {
  const char* name;
  size_t field;
  ValueKind kind;
  std::optional<std::string> ExportedAssignment::*exported;
  bool workOrCost;  // compared only where the assignment has a resource (see below)
};
constexpr OwnValue kOwnValues[] = {
    {"Cost", 8, ValueKind::kCost, &ExportedAssignment::cost, true},
    {"Work", 9, ValueKind::kHours, &ExportedAssignment::work, true},
    {"Units", 40, ValueKind::kUnits, &ExportedAssignment::units, false},
    {"Start", 6, ValueKind::kDay, &ExportedAssignment::start, false},
    {"Finish", 7, ValueKind::kDay, &ExportedAssignment::finish, false},
    {"ActualWork", 19, ValueKind::kHours, &ExportedAssignment::actualWork, true},
    {"RemainingWork", 20, ValueKind::kHours, &ExportedAssignment::remainingWork, true},
    {"ActualCost", 27, ValueKind::kCost, &ExportedAssignment::actualCost, true},
    {"RemainingCost", 28, ValueKind::kCost, &ExportedAssignment::remainingCost, true},
};

// The custom families other than the texts, by the export's family name,
// with the first field of each and its count.
struct CustomFamily {
  const char* name;
  size_t firstField;
  unsigned count;
  ValueKind kind;
};
constexpr CustomFamily kCustomFamilies[] = {
    {"Cost", 46, 10, ValueKind::kCost},        {"Date", 56, 10, ValueKind::kDay},
    {"Duration", 66, 10, ValueKind::kHours},   {"Finish", 76, 10, ValueKind::kDay},
    {"Flag", kFieldFlag1, kFlags, ValueKind::kFlag}, {"Number", 106, 20, ValueKind::kNumber},
    {"Start", 126, 10, ValueKind::kDay},
};

constexpr KnownRowDifference kKnownDifferences[] = {
    // The exports of the assignment-custom plans write no Text20, nor name
    // it among the project's fields; the plans hold it.
    {"mpp9assignmentcustom.mpp", kEveryRow, "Text20", "", nullptr, "the export leaves Text20 out"},
    {"mpp12assignmentcustom.mpp", kEveryRow, "Text20", "", nullptr, "the export leaves Text20 out"},
    {"mpp14assignmentcustom.mpp", kEveryRow, "Text20", "", nullptr, "the export leaves Text20 out"},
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
  // The export's assignment, or the record, whose values are compared.
  const ExportedAssignment* exported = nullptr;
  const std::vector<planhost::FieldValue>* record = nullptr;
  std::string Join() const { return task + ", " + resource; }
};

std::optional<double> NumberIn(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

bool SameNumber(double a, double b) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(a)); }

// Whether a shown value is the export's (absent: the field's empty value).
bool ShowsExported(ValueKind kind, const std::optional<std::string>& exported, const planhost::FieldValue& shown) {
  using Kind = planhost::FieldValue::Kind;
  switch (kind) {
    case ValueKind::kDay:
      if (!exported || exported->empty()) return shown.kind == Kind::Text && shown.text == "NA";
      return shown.kind == Kind::DateTime && shown.text.compare(0, 10, *exported, 0, 10) == 0;
    case ValueKind::kFlag: return shown.text == (exported && *exported == "1" ? "Yes" : "No");
    case ValueKind::kHours: {
      const std::optional<double> hours = exported ? IsoDurationHours(*exported) : std::optional<double>(0);
      if (!hours) return false;
      if (shown.kind == Kind::Text) return *hours == 0 && shown.text == "0 hrs";
      return shown.kind == Kind::Quantity && shown.text == " hrs" && SameNumber(shown.number, *hours);
    }
    case ValueKind::kUnits: {
      const std::optional<double> fraction = exported ? NumberIn(*exported) : std::nullopt;
      return fraction && shown.kind == Kind::Quantity && shown.text == "%" && SameNumber(shown.number, *fraction * 100);
    }
    case ValueKind::kCost:
    case ValueKind::kNumber: {
      const std::optional<double> number = exported ? NumberIn(*exported) : std::optional<double>(0);
      const double scale = kind == ValueKind::kCost ? 100 : 1;
      return number && shown.kind == Kind::Number && SameNumber(shown.number * scale, *number);
    }
  }
  return false;
}

// The values of a record against its exported assignment: its own dates,
// work and costs, and its custom fields.
void CompareValues(uint32_t uid, const ExportedAssignment& exported, const std::vector<planhost::FieldValue>& record,
                   bool datesAside, std::vector<RowDifference>& differences) {
  const auto field = [&](size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };
  const auto check = [&](const std::string& name, ValueKind kind, const std::optional<std::string>& value,
                         size_t index) {
    if (index >= record.size()) return;  // the generation's catalogue ends before it
    if (datesAside && kind == ValueKind::kDay) return;
    if (!ShowsExported(kind, value, field(index)))
      differences.push_back({uid, name, value.value_or(""), Shown(field(index))});
  };
  // The exports of the 2007 version and older give an assignment without a
  // resource no work, where its record holds the task's: work and cost are
  // compared where the assignment has a resource.
  const bool hasResource = exported.resourceUid != kExportedUnassigned;
  for (const OwnValue& value : kOwnValues)
    if (hasResource || !value.workOrCost) check(value.name, value.kind, exported.*value.exported, value.field);
  for (const CustomFamily& family : kCustomFamilies) {
    for (unsigned k = 1; k <= family.count; ++k) {
      const auto value = exported.extendedAttributes.find(AssignmentFieldId(family.name, k));
      check(family.name + std::to_string(k), family.kind,
            value != exported.extendedAttributes.end() ? std::optional(value->second) : std::nullopt,
            family.firstField + k - 1);
    }
  }
}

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
  view.record = &record;
  return view;
}

// Every exported assignment of the plan against its record, and no record
// of an assignment the export lacks. With datesAside (a plan made on
// another day than the exported one) no date is compared.
void CompareAssignmentsOfPlan(const std::string& file, const PlanBesideExport& plan, bool datesAside = false) {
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
    view.exported = &assignment;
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
    if (expected.exported != nullptr && shown.record != nullptr)
      CompareValues(uid, *expected.exported, *shown.record, datesAside, differences);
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
  CompareAssignmentsOfPlan(file, *plan, entry->datesAside);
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
