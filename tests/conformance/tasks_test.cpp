// The task section of every block-table plan that has an XML export beside
// it, task by task against the export: the record with the task's unique
// id shows its name, ID, outline level and number, start and finish days,
// duration, work, cost, priority, % complete, the milestone and summary
// flags, the GUID, and the custom fields Text1..30, Cost1..10, Date1..10,
// Flag1..20 and Number1..20 as the export has them. One case per plan, so
// that a failure names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/views/json_writer.h"
#include "planfilter/generation_traits.h"
#include "tests/conformance/plan_cases.h"
#include "tests/conformance/value_families.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// Task fields of the catalogue that the export also has.
constexpr size_t kFieldName = 0;
constexpr size_t kFieldDuration = 1;
constexpr size_t kFieldStart = 2;
constexpr size_t kFieldFinish = 3;
constexpr size_t kFieldWork = 5;
constexpr size_t kFieldCost = 6;
constexpr size_t kFieldPriority = 7;
constexpr size_t kFieldPercentComplete = 8;
constexpr size_t kFieldUniqueId = 10;
constexpr size_t kFieldId = 11;
constexpr size_t kFieldMilestone = 65;
constexpr size_t kFieldOutlineLevel = 67;
constexpr size_t kFieldOutlineNumber = 68;
constexpr size_t kFieldSummary = 74;
constexpr size_t kFieldGuid = 338;
// The custom fields of one kind follow one another.
struct CustomFields {
  const char* name;  // the export's FieldName without its number: "Text"
  size_t first;      // the field of number 1
  unsigned count;
};
enum class CustomKind { kText, kCost, kDate, kFlag, kNumber };
constexpr std::pair<CustomKind, CustomFields> kCustomFields[] = {
    {CustomKind::kCost, {"Cost", 79, 10}},     {CustomKind::kDate, {"Date", 89, 10}},
    {CustomKind::kFlag, {"Flag", 119, 20}},    {CustomKind::kNumber, {"Number", 139, 20}},
    {CustomKind::kText, {"Text", 169, 30}},
};
// The export writes costs in hundredths.
constexpr double kCostHundredths = 100;
// The name is indented by four blanks per outline level.
constexpr size_t kIndentPerLevel = 4;

// A value on which the two sides disagree.
struct Difference {
  uint32_t uid;
  std::string field;
  std::string exported;
  std::string shown;
};

// Disagreements that follow from the file format as it is read, or from the
// plan itself, not from a fault of the code. A difference listed here must
// still be seen, so that one that goes away leaves the table.
constexpr uint32_t kEveryTask = ~0u;  // as uid: each task of the plan that differs so
struct KnownDifference {
  const char* file;  // the plan's file name
  uint32_t uid;
  const char* field;
  const char* exported;  // null: any value
  const char* shown;     // null: any value
  const char* reason;
};
// This summary task keeps 40 hours and a finish on 14 January in every
// field of the plan that has them (duration, remaining duration, finish,
// early finish); the export has it rolled up anew from its subtasks.
constexpr const char* kStoredSummaryReason = "the plan keeps this summary task's duration and finish as shown";
constexpr KnownDifference kKnownDifferences[] = {
    {"sample.mpp", 19, "Duration", "PT24H0M0S", "40 hrs", kStoredSummaryReason},
    {"sample.mpp", 19, "Finish", "2003-01-09T17:00:00", "2003-01-14T00:00:00", kStoredSummaryReason},
    {"sample.mpp", 19, "Work", "PT0H0M0S", "80 hrs", kStoredSummaryReason},
    {"sample.mpp", 19, "Cost", "0", "645", kStoredSummaryReason},
};

bool IsKnown(const std::string& file, const Difference& d, std::set<size_t>* seen) {
  for (size_t k = 0; k < std::size(kKnownDifferences); ++k) {
    const KnownDifference& known = kKnownDifferences[k];
    if (file == known.file && (known.uid == kEveryTask || d.uid == known.uid) && d.field == known.field &&
        (known.exported == nullptr || d.exported == known.exported) &&
        (known.shown == nullptr || d.shown == known.shown)) {
      seen->insert(k);
      return true;
    }
  }
  return false;
}

std::optional<double> NumberOf(const planhost::FieldValue& value) {
  if (value.kind != planhost::FieldValue::Kind::Number) return std::nullopt;
  return value.number;
}

std::optional<double> ExportedNumber(const std::string& text) {
  char* end = nullptr;
  const double number = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') return std::nullopt;
  return number;
}

// The filter hands some values over as 32-bit floats.
bool SameNumber(double exported, double shown) {
  return std::fabs(exported - shown) <= 1e-4 + std::fabs(exported) * 1e-6;
}

// The filter writes hours with two decimals, as the application shows them:
// 560 hours 43 minutes are "560.72 hrs".
bool SameHours(double exported, double shown) { return std::fabs(exported - shown) <= 0.005 + 1e-9; }

std::string FileBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A GUID's text ("AB0821AB-3EEC-41BA-AA53-93E79693E5A4") as a file stores
// it: its first three groups with their bytes reversed.
std::optional<std::string> GuidBytes(const std::string& text) {
  constexpr size_t kTextLength = 36;
  if (text.size() != kTextLength) return std::nullopt;
  std::string hex;
  for (char c : text)
    if (c != '-') hex += c;
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long value = std::strtol(pair.c_str(), &end, 16);
    if (*end != '\0') return std::nullopt;
    bytes += static_cast<char>(value);
  }
  if (bytes.size() != 16) return std::nullopt;
  std::reverse(bytes.begin(), bytes.begin() + 4);
  std::reverse(bytes.begin() + 4, bytes.begin() + 6);
  std::reverse(bytes.begin() + 6, bytes.begin() + 8);
  return bytes;
}

// How a plan's records are compared. A legacy plan's name field carries
// the outline number and a blank before the name, and its priority shows
// as a word.
struct TaskComparison {
  bool legacy = false;
  bool datesAside = false;  // the export stands for a plan made on another day
};

// What one exported task and its record disagree on.
void CompareTask(const ExportedTask& task, const std::vector<planhost::FieldValue>& record,
                 const std::map<std::string, uint32_t>& taskFieldIds,
                 const std::function<bool(const std::string&)>& fileHoldsGuid, std::vector<Difference>* differences,
                 TaskComparison comparison = {}) {
  const auto field = [&](size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };
  const auto differ = [&](const char* name, const std::string& exported, const planhost::FieldValue& shown) {
    differences->push_back({task.uid, name, exported, Shown(shown)});
  };

  const auto level = NumberOf(field(kFieldOutlineLevel));
  // The project summary task's name in the export is the export's file name.
  if (task.name && task.uid != 0) {
    std::string name = field(kFieldName).text;
    const size_t indent = level ? static_cast<size_t>(*level) * kIndentPerLevel : 0;
    if (name.compare(0, indent, std::string(indent, ' ')) == 0) name.erase(0, indent);
    if (comparison.legacy) {
      // "1.2 Name": the prefix is the task's outline number.
      const size_t blank = name.find(' ');
      const std::string prefix = name.substr(0, blank);
      name = blank == std::string::npos ? std::string() : name.substr(blank + 1);
      if (task.outlineNumber && prefix != *task.outlineNumber)
        differ("NameOutlineNumber", *task.outlineNumber, field(kFieldName));
    }
    if (name != *task.name) differ("Name", *task.name, field(kFieldName));
  }
  if (task.id && NumberOf(field(kFieldId)) != static_cast<double>(*task.id))
    differ("ID", std::to_string(*task.id), field(kFieldId));
  if (task.outlineLevel && level != static_cast<double>(*task.outlineLevel))
    differ("OutlineLevel", std::to_string(*task.outlineLevel), field(kFieldOutlineLevel));
  if (task.outlineNumber && field(kFieldOutlineNumber).text != *task.outlineNumber)
    differ("OutlineNumber", *task.outlineNumber, field(kFieldOutlineNumber));

  // The filter shows the day of a start or finish: the dates must agree.
  const auto sameDay = [&](const char* name, const std::optional<std::string>& exported, size_t index) {
    if (!exported) return;
    const planhost::FieldValue& shown = field(index);
    if (shown.kind != planhost::FieldValue::Kind::DateTime || shown.text.compare(0, 10, *exported, 0, 10) != 0)
      differ(name, *exported, shown);
  };
  if (!comparison.datesAside) {
    sameDay("Start", task.start, kFieldStart);
    sameDay("Finish", task.finish, kFieldFinish);
  }

  if (task.duration) {
    const auto exported = IsoDurationHours(*task.duration);
    const auto shown = ShownHours(field(kFieldDuration));
    if (!exported || !shown || !SameHours(*exported, *shown))
      differ("Duration", *task.duration, field(kFieldDuration));
  }
  if (task.work) {
    const auto exported = IsoDurationHours(*task.work);
    const auto shown = ShownHours(field(kFieldWork));
    if (!exported || !shown || !SameHours(*exported, *shown)) differ("Work", *task.work, field(kFieldWork));
  }
  const auto sameNumber = [&](const char* name, const std::optional<std::string>& exported, size_t index,
                              double scale) {
    if (!exported) return;
    const auto number = ExportedNumber(*exported);
    const auto shown = NumberOf(field(index));
    if (!number || !shown || !SameNumber(*number, *shown * scale)) differ(name, *exported, field(index));
  };
  sameNumber("Cost", task.cost, kFieldCost, kCostHundredths);
  // The legacy rows show the priority as its word ("Medium").
  if (!comparison.legacy) sameNumber("Priority", task.priority, kFieldPriority, 1);
  sameNumber("PercentComplete", task.percentComplete, kFieldPercentComplete, 1);
  const auto sameFlag = [&](const char* name, const std::optional<std::string>& exported, size_t index) {
    if (exported && field(index).text != (*exported == "1" ? "Yes" : "No")) differ(name, *exported, field(index));
  };
  sameFlag("Milestone", task.milestone, kFieldMilestone);
  // The project summary task is a summary in the export; the filter shows
  // its own flag.
  if (task.uid != 0) sameFlag("Summary", task.summary, kFieldSummary);
  // A version that saves a plan in an older generation may give its tasks
  // new GUIDs there: only a GUID that the file holds can be shown.
  if (task.guid && record.size() > kFieldGuid && fileHoldsGuid(*task.guid) && field(kFieldGuid).text != *task.guid)
    differ("GUID", *task.guid, field(kFieldGuid));

  // The export leaves out the custom values a task does not have: an empty
  // text, a zero, a flag that is not set, no date.
  for (const auto& [kind, fields] : kCustomFields) {
    for (unsigned k = 1; k <= fields.count; ++k) {
      const std::string name = fields.name + std::to_string(k);
      // A field the export's header does not name is compared only in the
      // legacy plans, whose exports set no custom value at all (the block-
      // table copies of the same plans show none either): there it must
      // hold nothing.
      const auto fieldId = taskFieldIds.find(name);
      if (fieldId == taskFieldIds.end() && !comparison.legacy) continue;
      const auto value = fieldId == taskFieldIds.end() ? task.extendedAttributes.end()
                                                       : task.extendedAttributes.find(fieldId->second);
      const bool present = value != task.extendedAttributes.end();
      const std::string exported = present ? value->second : "";
      const planhost::FieldValue& shown = field(fields.first + k - 1);
      switch (kind) {
        case CustomKind::kText:
          if (shown.text != exported) differ(name.c_str(), exported, shown);
          break;
        case CustomKind::kDate:
          if (present && (shown.kind != planhost::FieldValue::Kind::DateTime ||
                          shown.text.compare(0, 10, exported, 0, 10) != 0))
            differ(name.c_str(), exported, shown);
          break;
        case CustomKind::kFlag:
          if (shown.text != (exported == "1" ? "Yes" : "No")) differ(name.c_str(), exported, shown);
          break;
        case CustomKind::kCost:
        case CustomKind::kNumber: {
          const auto number = present ? ExportedNumber(exported) : std::optional<double>(0);
          const auto shownNumber = NumberOf(shown);
          const double scale = kind == CustomKind::kCost ? kCostHundredths : 1;
          if (!number || !shownNumber || !SameNumber(*number, *shownNumber * scale)) differ(name.c_str(), exported, shown);
          break;
        }
      }
    }
  }
}

// Every exported task of the plan against its record; with `legacy`, also
// no record of a task the export lacks.
void CompareTasksOfPlan(const std::string& file, const PlanBesideExport& plan, TaskComparison comparison) {
  const PlanExport* exported = &plan.exported;
  const planhost::Section* tasks = plan.Tasks();
  // A plan whose only task is the project's own summary task has no task
  // section.
  if (exported->taskRows == 0) {
    EXPECT_EQ(tasks, nullptr) << "a task section for a plan without tasks";
    return;
  }
  ASSERT_NE(tasks, nullptr) << "no task section";
  // The records by unique id; rows that are gaps or flagged empty have none.
  std::map<uint32_t, const std::vector<planhost::FieldValue>*> byUid;
  for (const auto& record : tasks->records) {
    if (kFieldUniqueId >= record.size()) continue;
    const auto uid = NumberOf(record[kFieldUniqueId]);
    if (uid && !byUid.emplace(static_cast<uint32_t>(*uid), &record).second)
      ADD_FAILURE() << "two records with unique id " << *uid;
  }

  const std::string bytes = FileBytes(file);
  const auto fileHoldsGuid = [&](const std::string& text) {
    const auto guid = GuidBytes(text);
    return guid && bytes.find(*guid) != std::string::npos;
  };
  std::vector<Difference> differences;
  std::set<uint32_t> exportedUids;
  for (const ExportedTask& task : exported->tasks) {
    if (task.isNull) continue;  // a blank row: no record shows it
    exportedUids.insert(task.uid);
    const auto record = byUid.find(task.uid);
    if (record == byUid.end()) {
      // Only generations from 2007 on write the project's own summary task.
      if (task.uid != 0) differences.push_back({task.uid, "record", "a task", "none"});
      continue;
    }
    CompareTask(task, *record->second, exported->taskFieldIds, fileHoldsGuid, &differences, comparison);
  }
  if (comparison.legacy)
    for (const auto& [uid, record] : byUid)
      if (!exportedUids.count(uid)) differences.push_back({uid, "record", "none", "a task"});

  const std::string name = std::filesystem::path(file).filename().string();
  std::set<size_t> seen;
  for (const Difference& d : differences) {
    if (IsKnown(name, d, &seen)) continue;
    ADD_FAILURE() << "task " << d.uid << ", " << d.field << ": the export has \"" << d.exported
                  << "\", the filter shows \"" << d.shown << "\"";
  }
  for (size_t k = 0; k < std::size(kKnownDifferences); ++k) {
    if (name == kKnownDifferences[k].file && seen.count(k) == 0)
      ADD_FAILURE() << "known difference no longer seen: " << kKnownDifferences[k].field << " ("
                    << kKnownDifferences[k].reason << ")";
  }
}

class RealPlanTasks : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanTasks, EveryExportedTaskAgreesWithItsRecord) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  CompareTasksOfPlan(file, *plan, {});
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanTasks, testing::ValuesIn(PlansWithExports()), CaseName);

// The legacy plans against the export that stands for each: names without
// their outline-number prefix, unique ids, IDs, outline levels and numbers,
// starts and finishes (unless the plan was made on another day) and
// durations; and no record of a task the export lacks.
class LegacyPlanTasks : public testing::TestWithParam<std::string> {};

TEST_P(LegacyPlanTasks, EveryExportedTaskAgreesWithItsRecord) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  CompareTasksOfPlan(file, *plan, {.legacy = true, .datesAside = entry->datesAside});
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanTasks, testing::ValuesIn(LegacyPlans()), CaseName);

}  // namespace
}  // namespace planfilter_test
