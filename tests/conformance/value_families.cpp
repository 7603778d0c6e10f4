/*
 * Compares the values of an exported plan with the records the filter shows for the same plan, and
 * returns one row per comparison with both texts and a verdict. Tasks, resources and assignments
 * go the same way: a Table finds the section's columns by heading, each exported entry is matched
 * to a shown record, and a RowComparison appends the results to a shared vector. A value the
 * export leaves out, or a heading the section does not have, mostly yields no row, while a value
 * that cannot be read yields a failing one. The walk follows the export, so a shown record without
 * an exported counterpart is not reported.
 */
#include "tests/conformance/value_families.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "host/document/predecessor_list.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

using planhost::FieldValue;
using Kind = planhost::FieldValue::Kind;
using Record = std::vector<FieldValue>;

// The export writes costs in hundredths, units and maximum units as
// fractions.
constexpr double kHundredths = 100;
// Units are scaled up to what is shown: an exported 0.5 is compared as 50.
constexpr double kPercent = 100;
// A task's name is indented by four blanks per outline level.
constexpr size_t kIndentPerLevel = 4;
// The assignment unique id field carries a bit above the unique id that
// tells the generation (0x100000 or 0x200000).
constexpr uint32_t kAssignmentUniqueIdMask = 0xFFFFF;

// The custom field families: the export's FieldName without its number,
// and how many there are.
enum class CustomKind { kText, kNumber, kCost, kDate, kFlag, kDuration, kStart, kFinish };
// The name joined with 1 to count gives both the heading looked up in the table and the name
// looked up among the export's field ids, as in "Text1" to "Text30". The kind picks the comparison
// rule.
struct CustomFamily {
  CustomKind kind;
  const char* name;
  unsigned count;
};
// ValueFamilies() builds its "custom ..." names from this table too, so a row added here appears
// there. A new kind also needs a case in RowComparison::Custom; without one its values would all
// be recorded as different.
constexpr CustomFamily kCustomFamilies[] = {
    {CustomKind::kText, "Text", 30},        {CustomKind::kNumber, "Number", 20}, {CustomKind::kCost, "Cost", 10},
    {CustomKind::kDate, "Date", 10},        {CustomKind::kFlag, "Flag", 20},     {CustomKind::kDuration, "Duration", 10},
    {CustomKind::kStart, "Start", 10},      {CustomKind::kFinish, "Finish", 10},
};

// Strict reading: the whole text must be a number. Unset, empty or "12x" gives no number, which
// the callers count as a difference, not as zero.
std::optional<double> ExportedNumber(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(text->c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return number;
}

// The number a value shows: a number, a quantity, or the number a text
// begins with ("18/hr", "100%").
std::optional<double> ShownNumber(const FieldValue& value) {
  // A quantity keeps its number apart from its unit, so the unit is ignored here. Callers for whom
  // the unit matters use ShownHours instead.
  if (value.kind == Kind::Number || value.kind == Kind::Quantity) return value.number;
  if (value.kind != Kind::Text) return std::nullopt;
  char* end = nullptr;
  const double number = std::strtod(value.text.c_str(), &end);
  // strtod leaves end at the start when the text does not begin with a number. Without this check
  // such a text would pass as 0.
  if (end == value.text.c_str()) return std::nullopt;
  return number;
}


// The filter hands some values over as 32-bit floats.
bool SameNumber(double exported, double shown) {
  // The fixed part covers values near zero, the relative part large ones: at 1000000 a difference
  // of about 1 is still accepted. The exported number must already be scaled to the shown unit.
  return std::fabs(exported - shown) <= 1e-4 + std::fabs(exported) * 1e-6;
}

// The filter writes hours with two decimals, as the application shows them:
// 560 hours 43 minutes are "560.72 hrs".
bool SameHours(double exported, double shown) { return std::fabs(exported - shown) <= 0.005 + 1e-9; }

// The records of a section by the headings of its fields.
class Table {
 public:
  // A null section is allowed and gives a table without headings, so lookups yield empty values.
  // The section is not copied and must outlive the table. If a heading occurs twice, emplace keeps
  // the first column.
  explicit Table(const planhost::Section* section) : section_(section) {
    if (section == nullptr) return;
    for (size_t f = 0; f < section->fields.size(); ++f) fields_.emplace(section->fields[f].name, f);
  }
  const planhost::Section* section() const { return section_; }
  // The value under a heading; an empty value when the record or the
  // catalogue has none.
  const FieldValue& Value(const Record& record, const std::string& heading) const {
    // Static, because the function returns a reference that must stay valid after the call. The
    // size check below makes a record shorter than the field list read as having no value in its
    // last columns.
    static const FieldValue kNone;
    const auto field = fields_.find(heading);
    return field != fields_.end() && field->second < record.size() ? record[field->second] : kNone;
  }
  bool Has(const std::string& heading) const { return fields_.count(heading) != 0; }

 private:
  const planhost::Section* section_;
  std::map<std::string, size_t> fields_;
};

// The pointer leads into the document, which must stay alive and unchanged while it is used. Null
// means there is no such section, and Table accepts that.
const planhost::Section* SectionNamed(const planhost::Document& document, const char* name) {
  for (const planhost::Section& section : document.sections)
    if (section.name == name) return &section;
  return nullptr;
}

// Collects the comparisons of one row.
class RowComparison {
 public:
  // Keeps references and pointers to the table, the record and the output, so it is meant to live
  // for one pass of a comparison loop. The record may be null: the row saying that no record was
  // found is added through the same object.
  RowComparison(const char* section, uint32_t uid, const Table& table, const Record* record,
                std::vector<ComparedValue>* out)
      : section_(section), uid_(uid), table_(table), record_(record), out_(out) {}

  const FieldValue& Shown(const std::string& heading) const {
    static const FieldValue kNone;
    return record_ != nullptr ? table_.Value(*record_, heading) : kNone;
  }
  void Add(const char* family, const std::string& field, const std::string& exported, const std::string& shown,
           bool same) {
    out_->push_back({section_, family, field, uid_, exported, shown, same});
  }
  void AddShown(const char* family, const std::string& field, const std::string& exported, const FieldValue& shown,
                bool same) {
    Add(family, field, exported, planfilter_test::Shown(shown), same);
  }

  // A value shown as a number: the exported one times scale.
  void Number(const char* family, const char* field, const std::optional<std::string>& exported,
              const std::string& heading, double scale) {
    // Nothing is recorded without an exported value or a column to hold it. Past this point a row
    // is added in any case, and a number that fails to parse on either side makes it a difference.
    if (!exported || !table_.Has(heading)) return;
    const auto number = ExportedNumber(exported);
    const auto shown = ShownNumber(Shown(heading));
    // The scale is applied to the exported side only: a cost of "150000" with scale 1/100 becomes
    // 1500 and is compared with the shown 1500. The row still reports the exported text unscaled.
    AddShown(family, field, *exported, Shown(heading), number && shown && SameNumber(*number * scale, *shown));
  }
  void Hours(const char* family, const char* field, const std::optional<std::string>& exported,
             const std::string& heading) {
    if (!exported || !table_.Has(heading)) return;
    // Both sides are brought to hours before comparing. A shown unit that ShownHours does not know
    // gives no hours, and so a difference.
    const auto hours = IsoDurationHours(*exported);
    const auto shown = ShownHours(Shown(heading));
    AddShown(family, field, *exported, Shown(heading), hours && shown && SameHours(*hours, *shown));
  }
  // The filter shows the day of a date: the days must agree.
  void Day(const char* family, const char* field, const std::optional<std::string>& exported,
           const std::string& heading) {
    if (!exported || !table_.Has(heading)) return;
    const FieldValue& shown = Shown(heading);
    // Only the first ten characters are compared, the length of a date such as 2024-03-01, so the
    // time of day plays no part. The kind is checked as well: a plain text that looks like the
    // same date does not count.
    AddShown(family, field, *exported, shown,
             shown.kind == Kind::DateTime && shown.text.compare(0, 10, *exported, 0, 10) == 0);
  }
  void Flag(const char* family, const char* field, const std::optional<std::string>& exported,
            const std::string& heading) {
    if (!exported || !table_.Has(heading)) return;
    // Any exported value other than "1" is expected to be shown as "No".
    AddShown(family, field, *exported, Shown(heading), Shown(heading).text == (*exported == "1" ? "Yes" : "No"));
  }

  // The custom fields of the row. fieldIdOf gives the FieldID of a field by
  // its name (0: the export does not name it, and it is not compared). The
  // export leaves out the values a row does not have: an empty text, a
  // zero, a flag not set, no date.
  template <typename FieldIdOf>
  void Custom(const std::map<uint32_t, std::string>& attributes, const FieldIdOf& fieldIdOf) {
    // Walks every numbered field of every family, not just the attributes the row has, so a value
    // shown where the export has none is caught as well.
    for (const CustomFamily& family : kCustomFamilies) {
      const std::string familyName = std::string("custom ") + family.name;
      for (unsigned n = 1; n <= family.count; ++n) {
        const std::string name = family.name + std::to_string(n);
        const uint32_t fieldId = fieldIdOf(family.kind, name, n);
        if (fieldId == 0 || !table_.Has(name)) continue;
        const auto value = attributes.find(fieldId);
        // An absent attribute stands for a default: an empty text, "No", or zero for numbers,
        // costs and durations. The default must really be shown; an empty cell in a number column
        // has no number and counts as a difference.
        const bool present = value != attributes.end();
        const std::string exported = present ? value->second : "";
        const FieldValue& shown = Shown(name);
        bool same = false;
        switch (family.kind) {
          case CustomKind::kText: same = shown.text == exported; break;
          case CustomKind::kFlag: same = shown.text == (exported == "1" ? "Yes" : "No"); break;
          case CustomKind::kDate:
          case CustomKind::kStart:
          case CustomKind::kFinish:
            // Dates have no default to compare with, so an absent one adds no row, whatever is
            // shown. The continue leaves the switch and goes on to the next n.
            if (!present) continue;
            same = shown.kind == Kind::DateTime && shown.text.compare(0, 10, exported, 0, 10) == 0;
            break;
          case CustomKind::kNumber:
          case CustomKind::kCost: {
            const auto number = present ? ExportedNumber(exported) : std::optional<double>(0);
            const auto shownNumber = ShownNumber(shown);
            // Only costs are in hundredths; plain numbers are compared as they stand.
            const double scale = family.kind == CustomKind::kCost ? 1 / kHundredths : 1;
            same = number && shownNumber && SameNumber(*number * scale, *shownNumber);
            break;
          }
          case CustomKind::kDuration: {
            const auto hours = present ? IsoDurationHours(exported) : std::optional<double>(0);
            const auto shownHours = ShownHours(shown);
            same = hours && shownHours && SameHours(*hours, *shownHours);
            break;
          }
        }
        AddShown(familyName.c_str(), name, exported, shown, same);
      }
    }
  }

 private:
  const char* section_;
  uint32_t uid_;
  const Table& table_;
  const Record* record_;
  std::vector<ComparedValue>* out_;
};

// The records of a table by the unique id they show.
std::map<uint32_t, const Record*> RecordsByUid(const Table& table, uint32_t mask = ~0u) {
  std::map<uint32_t, const Record*> byUid;
  if (table.section() == nullptr) return byUid;
  for (const Record& record : table.section()->records) {
    const auto uid = ShownNumber(table.Value(record, "Unique ID"));
    // Records without a readable id, or with a negative one, are left out. When two records give
    // the same id after masking, the first one stays.
    if (uid && *uid >= 0) byUid.emplace(static_cast<uint32_t>(*uid) & mask, &record);
  }
  return byUid;
}

// A task's name as the export has it: without its indent and, in the
// oldest generation, without the outline number before it.
std::string TaskNameShown(const FieldValue& name, const FieldValue& level, bool legacy) {
  std::string text = name.text;
  const auto levels = ShownNumber(level);
  // A level that is absent, unreadable or not above zero means no indent; level 2 means 8 blanks.
  const size_t indent = levels && *levels > 0 ? static_cast<size_t>(*levels) * kIndentPerLevel : 0;
  // The indent is removed only if all of its blanks are there, so a name with fewer blanks is left
  // whole and shows up as a difference. It must go before the outline number is cut, since that
  // step looks for the first blank.
  if (text.compare(0, indent, std::string(indent, ' ')) == 0) text.erase(0, indent);
  if (legacy) {
    const size_t blank = text.find(' ');
    // Drops everything up to the first blank: "1.2 Design" becomes "Design". A text without a
    // blank is taken as a number alone, with an empty name.
    text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  }
  return text;
}

// A link as the export has it and as the predecessor list writes it: the
// type ("FS"; the export's 0 FF, 1 FS, 2 SF, 3 SS) and the lag in minutes.
struct LinkView {
  std::string type;
  std::optional<double> lagMinutes;
};

// A type that is absent or outside the table counts as "FS", and an absent lag as zero, so the
// minutes are always set here. A lag of 4800 gives 480 minutes, or 8 hours.
LinkView ViewOfExportedLink(const ExportedLink& link) {
  static const char* const kTypes[] = {"FF", "FS", "SF", "SS"};
  LinkView view;
  view.type = link.type && *link.type < 4 ? kTypes[*link.type] : "FS";
  view.lagMinutes = link.lag ? static_cast<double>(*link.lag) / 10 : 0;  // tenths of a minute
  return view;
}

// "" (finish-to-start without lag), "SS", "FS+8 hrs", "SS-1 day". A lag in
// a unit not known here, or in percent, has no minutes.
LinkView ViewOfShownLink(std::string_view text) {
  LinkView view{"FS", 0.0};
  // The type is taken only if the first two characters are both F or S. A text such as "+8 hrs"
  // therefore keeps the default "FS" and is read as a lag from its start.
  if (text.size() >= 2 && text.substr(0, 2).find_first_not_of("FS") == std::string_view::npos) {
    view.type = std::string(text.substr(0, 2));
    text.remove_prefix(2);
  }
  if (text.empty()) return view;
  const std::string lag(text);
  char* end = nullptr;
  // The sign belongs to the number, and the rest, with its leading blank, is the unit. "SS-1 day"
  // gives -1 and " day", so -480 minutes.
  const double number = std::strtod(lag.c_str(), &end);
  const std::string unit = end;
  // The units a lag is written in, and their minutes on the standard
  // calendar (8 hours a day, 40 a week).
  static const std::pair<const char*, double> kUnits[] = {
      {" Mins", 1}, {" min", 1}, {" mins", 1}, {" hrs", 60}, {" hr", 60}, {" days", 480}, {" day", 480},
      {" wks", 2400}, {" wk", 2400}, {" edays", 1440}, {" eday", 1440}, {" ehrs", 60}, {" ehr", 60}};
  // Clears the initial zero first, so that a lag in an unlisted unit ends up without minutes and
  // not as no lag. CompareLinks treats such a link as different.
  view.lagMinutes.reset();
  for (const auto& [name, minutes] : kUnits)
    if (unit == name) view.lagMinutes = number * minutes;
  return view;
}

// Works in both directions: each exported link is looked up among the shown ones, then shown links
// that the export does not have are added as differences.
void CompareLinks(const ExportedTask& task, const Table& table, RowComparison& row) {
  const char* heading = table.Has("Unique ID Predecessors") ? "Unique ID Predecessors" : "Predecessors";
  if (!table.Has(heading)) return;
  std::map<uint32_t, std::string> shown;  // predecessor → what follows its id
  planhost::ForEachPredecessor(row.Shown(heading).text, [&](const planhost::PredecessorEntry& entry) {
    // Entries without an id cannot be matched and are skipped. For a predecessor listed twice the
    // first entry stays, and every exported link to that predecessor is compared with it.
    if (entry.hasId) shown.emplace(entry.uniqueId, std::string(entry.link));
  });
  std::set<uint32_t> exportedUids;
  for (const ExportedLink& link : task.predecessorLinks) {
    exportedUids.insert(link.predecessorUid);
    const LinkView expected = ViewOfExportedLink(link);
    const std::string field = "Predecessor " + std::to_string(link.predecessorUid);
    std::string exportedText = std::to_string(link.predecessorUid) + expected.type;
    if (expected.lagMinutes && *expected.lagMinutes != 0) {
      char lag[32];
      // For the report only; the verdict uses the minutes. A lag of 480 minutes to predecessor 12
      // reads "12FS+8 hrs", and a zero lag leaves just "12FS".
      std::snprintf(lag, sizeof lag, "%+g hrs", *expected.lagMinutes / 60);
      exportedText += lag;
    }
    const auto found = shown.find(link.predecessorUid);
    if (found == shown.end()) {
      row.Add("links", field, exportedText, "none", false);
      continue;
    }
    const LinkView view = ViewOfShownLink(found->second);
    // Types must be equal and the lags less than half a minute apart, which absorbs rounding in
    // the written lag.
    const bool same = view.type == expected.type && view.lagMinutes && expected.lagMinutes &&
                      std::fabs(*view.lagMinutes - *expected.lagMinutes) < 0.5;
    row.Add("links", field, exportedText, std::to_string(found->first) + found->second, same);
  }
  for (const auto& [uid, link] : shown)
    if (!exportedUids.count(uid)) row.Add("links", "Predecessor " + std::to_string(uid), "none", std::to_string(uid) + link, false);
}

// datesAside leaves out Start and Finish only; custom date fields are still compared. legacy
// affects nothing but how the task's name is read.
void CompareTasks(const PlanExport& exported, const planhost::Document& document, bool legacy, bool datesAside,
                  std::vector<ComparedValue>* out) {
  const Table table(SectionNamed(document, "Tasks"));
  const auto byUid = RecordsByUid(table);
  for (const ExportedTask& task : exported.tasks) {
    // The project's own summary task and blank rows have no record to compare.
    if (task.isNull || task.uid == 0) continue;
    const auto found = byUid.find(task.uid);
    const Record* record = found != byUid.end() ? found->second : nullptr;
    RowComparison row("Tasks", task.uid, table, record, out);
    row.Add("identity", "record", "a task", record != nullptr ? "a task" : "none", record != nullptr);
    // The failing row just added is the only one for a task without a record, so one lost record
    // does not also count against the other families.
    if (record == nullptr) continue;
    if (task.name) {
      const std::string name = TaskNameShown(row.Shown("Task Name"), row.Shown("Outline Level"), legacy);
      row.Add("identity", "Name", *task.name, name, name == *task.name);
    }
    // The id is turned back into text so that it can go through the same number comparison as the
    // exported strings.
    if (task.id) row.Number("identity", "ID", std::to_string(*task.id), "ID", 1);
    if (task.outlineLevel) row.Number("identity", "OutlineLevel", std::to_string(*task.outlineLevel), "Outline Level", 1);
    if (task.outlineNumber && table.Has("Outline Number"))
      row.AddShown("identity", "OutlineNumber", *task.outlineNumber, row.Shown("Outline Number"),
                   row.Shown("Outline Number").text == *task.outlineNumber);
    if (!datesAside) {
      row.Day("dates", "Start", task.start, "Start");
      row.Day("dates", "Finish", task.finish, "Finish");
    }
    row.Hours("Duration", "Duration", task.duration, "Duration");
    row.Hours("Work", "Work", task.work, "Work");
    row.Number("Cost", "Cost", task.cost, "Cost", 1 / kHundredths);
    row.Number("PercentComplete", "PercentComplete", task.percentComplete, "% Complete", 1);
    row.Flag("flags", "Milestone", task.milestone, "Milestone");
    row.Flag("flags", "Summary", task.summary, "Summary");
    CompareLinks(task, table, row);
    // Returns 0 for a name the export does not list, which makes Custom skip the field. Tasks look
    // up their text fields this way too, unlike resources and assignments.
    row.Custom(task.extendedAttributes, [&](CustomKind, const std::string& name, unsigned) -> uint32_t {
      const auto id = exported.taskFieldIds.find(name);
      return id != exported.taskFieldIds.end() ? id->second : 0;
    });
  }
}

void CompareResources(const PlanExport& exported, const planhost::Document& document,
                      std::vector<ComparedValue>* out) {
  const Table table(SectionNamed(document, "Resources"));
  const auto byUid = RecordsByUid(table);
  for (const ExportedResource& resource : exported.resources) {
    if (resource.isNull || resource.uid == 0) continue;
    const auto found = byUid.find(resource.uid);
    const Record* record = found != byUid.end() ? found->second : nullptr;
    RowComparison row("Resources", resource.uid, table, record, out);
    row.Add("identity", "record", "a resource", record != nullptr ? "a resource" : "none", record != nullptr);
    if (record == nullptr) continue;
    if (resource.name)
      row.AddShown("identity", "Name", *resource.name, row.Shown("Resource Name"),
                   row.Shown("Resource Name").text == *resource.name);
    if (resource.id) row.Number("identity", "ID", std::to_string(*resource.id), "ID", 1);
    row.Number("MaxUnits", "MaxUnits", resource.maxUnits, "Max Units", kPercent);
    // Scale 1: the exported rate is compared with the number the shown text begins with, so what
    // follows it, such as "/hr", is not checked.
    row.Number("StandardRate", "StandardRate", resource.standardRate, "Standard Rate", 1);
    row.Number("Cost", "Cost", resource.cost, "Cost", 1 / kHundredths);
    row.Custom(resource.extendedAttributes, [&](CustomKind kind, const std::string& name, unsigned n) -> uint32_t {
      // Text fields get their id from their number, not from the names in the export, so they are
      // compared even where the export does not name them.
      if (kind == CustomKind::kText) return ResourceTextFieldId(n);
      const auto id = exported.resourceFieldIds.find(name);
      return id != exported.resourceFieldIds.end() ? id->second : 0;
    });
  }
}

void CompareAssignments(const PlanExport& exported, const planhost::Document& document, bool datesAside,
                        std::vector<ComparedValue>* out) {
  const Table table(SectionNamed(document, "Assignments"));
  // Assignments refer to tasks and resources by unique id, while their records show names. These
  // maps turn ids into names, both for the comparison and for matching by name.
  std::map<uint32_t, std::string> taskNames, resourceNames;
  for (const ExportedTask& task : exported.tasks)
    if (task.name) taskNames[task.uid] = *task.name;
  for (const ExportedResource& resource : exported.resources)
    if (resource.name) resourceNames[resource.uid] = *resource.name;
  const auto trimmed = [](std::string text) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  // Where the catalogue shows no unique id (the 2000 generation), the
  // records are matched by the task and resource they show, in order.
  const bool byUidShown = table.section() != nullptr && !RecordsByUid(table, kAssignmentUniqueIdMask).empty();
  const auto byUid = RecordsByUid(table, kAssignmentUniqueIdMask);
  std::multimap<std::pair<std::string, std::string>, const Record*> byNames;
  if (!byUidShown && table.section() != nullptr)
    for (const Record& record : table.section()->records)
      byNames.emplace(std::make_pair(trimmed(table.Value(record, "Task Name").text),
                                     trimmed(table.Value(record, "Resource Name").text)),
                      &record);
  for (const ExportedAssignment& assignment : exported.assignments) {
    // The count check keeps operator[] from adding empty entries. A task without a known name is
    // compared as an empty text.
    const std::string taskName = taskNames.count(assignment.taskUid) ? taskNames[assignment.taskUid] : "";
    const std::string resourceName = assignment.resourceUid == kExportedUnassigned
                                         ? "Unassigned"
                                         : (resourceNames.count(static_cast<uint32_t>(assignment.resourceUid))
                                                ? resourceNames[static_cast<uint32_t>(assignment.resourceUid)]
                                                : "");
    const Record* record = nullptr;
    if (byUidShown) {
      const auto found = byUid.find(assignment.uid);
      if (found != byUid.end()) record = found->second;
    } else {
      const auto found = byNames.find({taskName, resourceName});
      if (found != byNames.end()) {
        record = found->second;
        // A matched record is used up, so a second assignment with the same task and resource gets
        // another record or none.
        byNames.erase(found);
      }
    }
    RowComparison row("Assignments", assignment.uid, table, record, out);
    row.Add("identity", "record", "an assignment", record != nullptr ? "an assignment" : "none", record != nullptr);
    if (record == nullptr) continue;
    const std::string shownTask = trimmed(row.Shown("Task Name").text);
    const std::string shownResource = trimmed(row.Shown("Resource Name").text);
    // After a match by name these two rows agree by construction. They tell something only when
    // the record was found by its unique id.
    row.Add("identity", "Task", taskName, shownTask, shownTask == taskName);
    row.Add("identity", "Resource", resourceName, shownResource, shownResource == resourceName);
    row.Number("Units", "Units", assignment.units, "Units", kPercent);
    // The exports give an assignment without a resource no work and no
    // cost, where its record holds the task's: they are compared where the
    // assignment has a resource.
    if (assignment.resourceUid != kExportedUnassigned) {
      row.Hours("Work", "Work", assignment.work, "Work");
      row.Number("Cost", "Cost", assignment.cost, "Cost", 1 / kHundredths);
    }
    if (!datesAside) {
      row.Day("dates", "Start", assignment.start, "Start");
      row.Day("dates", "Finish", assignment.finish, "Finish");
    }
    row.Hours("actuals", "ActualWork", assignment.actualWork, "Actual Work");
    row.Number("actuals", "ActualCost", assignment.actualCost, "Actual Cost", 1 / kHundredths);
    row.Custom(assignment.extendedAttributes, [&](CustomKind kind, const std::string& name, unsigned n) -> uint32_t {
      if (kind == CustomKind::kText) return AssignmentTextFieldId(n);
      const auto id = exported.assignmentFieldIds.find(name);
      return id != exported.assignmentFieldIds.end() ? id->second : 0;
    });
  }
}

}  // namespace

// A quantity has its unit in the text field, while a text holds number and unit together; both are
// split into a number and a unit with its leading blank. No result means the value is of another
// kind, has no number in front or uses another unit.
std::optional<double> ShownHours(const planhost::FieldValue& value) {
  double number = value.number;
  std::string unit = value.text;
  if (value.kind == Kind::Text) {
    char* end = nullptr;
    number = std::strtod(value.text.c_str(), &end);
    if (end == value.text.c_str()) return std::nullopt;
    unit = end;
  } else if (value.kind != Kind::Quantity) {
    return std::nullopt;
  }
  // A question mark after the unit is ignored: "8 hrs?" gives 8.
  if (!unit.empty() && unit.back() == '?') unit.pop_back();
  if (unit == " hrs") return number;
  // 30 Mins give 0.5 hours. The unit must match exactly, including the capital.
  if (unit == " Mins") return number / 60;
  return std::nullopt;
}

// These are the family names the comparisons above put into their rows, so a family added there
// belongs in this list too. The list is built on the first call, and the returned reference stays
// valid from then on.
const std::vector<std::string>& ValueFamilies() {
  static const std::vector<std::string> families = [] {
    std::vector<std::string> names = {"identity", "links",    "dates",    "Duration",     "Work",   "Cost",
                                      "PercentComplete", "flags", "Units", "MaxUnits", "StandardRate", "actuals"};
    for (const CustomFamily& family : kCustomFamilies) names.push_back(std::string("custom ") + family.name);
    return names;
  }();
  return families;
}

// Rows come back grouped as tasks, resources, assignments, and within each group in the order of
// the export. A section the document does not have gives one failing "record" row for each
// exported entry that is not skipped.
std::vector<ComparedValue> CompareValueFamilies(const PlanExport& exported, const planhost::Document& document,
                                                bool legacy, bool datesAside) {
  std::vector<ComparedValue> values;
  CompareTasks(exported, document, legacy, datesAside, &values);
  CompareResources(exported, document, &values);
  CompareAssignments(exported, document, datesAside, &values);
  return values;
}

}  // namespace planfilter_test
