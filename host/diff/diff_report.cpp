/*
 * Turns a finished comparison into a readable text or into one JSON object. Both writers build
 * into the single string a Report owns, and their helpers append to it through a reference held
 * for the whole run. That string goes to the caller's output when it has grown large enough at a
 * record's end, and what remains goes out when the Report is destroyed as the writer returns.
 * Record names, field values and outline places arrive as JSON text and are appended as they are,
 * while file names, keys and section names are raw and pass through the UTF-8 or JSON helpers
 * first.
 */
#include "host/diff/diff_report.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "host/views/chunked_text.h"
#include "host/views/json_text.h"
#include "host/views/utf8_text.h"

namespace planhost {
namespace {

constexpr std::string_view kArrow = " \xE2\x86\x92 ";  // " → "

// Gathers the report's text and hands it on a chunk at a time.
class Report {
 public:
  // Keeps a reference to the output, not a copy, so the function must outlive the Report; the
  // writers' own parameter does.
  explicit Report(const DiffOutput& output) : output_(output) {}
  ~Report() { Flush(); }
  // The reference stays good across flushes, because Flush clears the string and never replaces
  // it. The writers and section helpers take it once and rely on this.
  std::string& Text() { return text_; }
  // Called between records, so kChunkBytes is a threshold and not a limit: a chunk runs over by
  // whatever was appended since the last check.
  void MaybeFlush() {
    if (text_.size() >= ChunkedText::kChunkBytes) Flush();
  }
  void Flush() {
    // An empty text is not handed on, and an output holding no function is skipped; the text is
    // cleared either way.
    if (!text_.empty() && output_) output_(text_);
    text_.clear();
  }

 private:
  const DiffOutput& output_;
  std::string text_;
};

// ---------------------------------------------------------------------------
// Text

std::string RowLabel(std::string_view section) {
  // The three record sections get a singular label for their lines; another section's name is its
  // own label.
  if (section == "Tasks") return "Task";
  if (section == "Resources") return "Resource";
  if (section == "Assignments") return "Assignment";
  return ValidUtf8(section);
}

void AppendSide(std::string& out, const char* label, const PlanSide& side) {
  out += label;
  AppendValidUtf8(out, side.file);
  out += " (";
  AppendValidUtf8(out, side.formatName);
  out += ")\n";
}

// The mark picks the side shown: '+' the new value, '-' the old one, anything else both. A changed
// key Title from "A" to "B" gives the line ~ Title: "A" → "B", indented by two spaces.
void AppendValueLine(std::string& out, char mark, const ValueChange& change) {
  out += "  ";
  out += mark;
  out += ' ';
  AppendValidUtf8(out, change.key);
  out += ": ";
  if (mark == '+') {
    out += change.newValue;
  } else if (mark == '-') {
    out += change.oldValue;
  } else {
    out += change.oldValue;
    out += kArrow;
    out += change.newValue;
  }
  out += '\n';
}

void AppendNotComparable(std::string& out, const char* side, const std::vector<std::string>& keys) {
  if (keys.empty()) return;
  out += "  not comparable, only in ";
  out += side;
  out += ": ";
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k != 0) out += ", ";
    AppendValidUtf8(out, keys[k]);
  }
  out += '\n';
}

// All three places are written even where one stayed the same, and the arrow with the new value
// follows only where it differs. Going from ID 5 to 7 with level 2 kept reads "ID 5 → 7" and later
// "level 2".
void AppendMove(std::string& out, const OutlineMove& move) {
  out += "      moved: ID ";
  out += move.oldId;
  if (move.oldId != move.newId) (out += kArrow) += move.newId;
  out += ", outline ";
  out += move.oldNumber;
  if (move.oldNumber != move.newNumber) (out += kArrow) += move.newNumber;
  out += ", level ";
  out += move.oldLevel;
  if (move.oldLevel != move.newLevel) (out += kArrow) += move.newLevel;
  out += '\n';
}

// "KEY: OLD → NEW", an estimated value with its mark ("Duration: 8? → 16");
// a change of the mark alone says so.
void AppendFieldChange(std::string& out, const ValueChange& field) {
  out += "      ";
  AppendValidUtf8(out, field.key);
  out += ": ";
  out += field.oldValue;
  if (field.oldEstimated) out += '?';
  out += kArrow;
  out += field.newValue;
  if (field.newEstimated) out += '?';
  // The values are compared without their marks, so 8? → 8 has equal values on both sides and
  // needs the note to explain why it is listed.
  if (field.markChanged && field.oldValue == field.newValue) out += " (the estimate mark alone)";
  out += '\n';
}

// The sections whose records a report counts, in its last line.
constexpr std::string_view kCountedSections[] = {"Tasks", "Resources", "Assignments"};

// The three sections are listed even when their counts are zero, in the same order as the JSON
// counts.
void AppendCountsText(std::string& out, const PlanDiff& diff) {
  out += '\n';
  for (size_t s = 0; s < std::size(kCountedSections); ++s) {
    const RowCounts counts = diff.CountsOf(kCountedSections[s]);
    if (s != 0) out += "; ";
    out += kCountedSections[s];
    out += ": " + std::to_string(counts.added) + " added, " + std::to_string(counts.removed) + " removed, " +
           std::to_string(counts.changed) + " changed";
  }
  out += '\n';
}

void AppendSectionText(Report& report, const SectionDiff& section) {
  std::string& out = report.Text();
  AppendValidUtf8(out, section.name);
  if (!section.inOld) out += " (only in NEW)";
  if (!section.inNew) out += " (only in OLD)";
  out += '\n';
  for (const ValueChange& change : section.recordChanges) AppendValueLine(out, '~', change);
  // The records in the order of their unique ids, whatever befell them.
  std::vector<std::tuple<int64_t, int, size_t>> rows;
  // Each tuple is the unique id, the kind (0 removed, 1 added, 2 changed) and the index in that
  // kind's own list. Removed 7, added 3 and changed 5 sort to (3,1,0), (5,2,0), (7,0,0). Where an
  // id occurs in two kinds, the removed line comes before the added one.
  for (size_t i = 0; i < section.removed.size(); ++i) rows.emplace_back(section.removed[i].uniqueId, 0, i);
  for (size_t i = 0; i < section.added.size(); ++i) rows.emplace_back(section.added[i].uniqueId, 1, i);
  for (size_t i = 0; i < section.changed.size(); ++i) rows.emplace_back(section.changed[i].row.uniqueId, 2, i);
  std::sort(rows.begin(), rows.end());
  const std::string label = RowLabel(section.name);
  for (const auto& [uid, kind, i] : rows) {
    // The index means something only together with its kind, which names the list it points into.
    // The mark chosen below must follow the same numbering.
    const RowMention& row = kind == 0 ? section.removed[i] : kind == 1 ? section.added[i] : section.changed[i].row;
    out += kind == 0 ? "  - " : kind == 1 ? "  + " : "  ~ ";
    out += label;
    out += ' ';
    out += std::to_string(uid);
    out += ' ';
    out += row.name;
    out += '\n';
    if (kind == 2) {
      const RowChange& change = section.changed[i];
      if (change.moved) AppendMove(out, change.move);
      for (const ValueChange& field : change.fields) AppendFieldChange(out, field);
    }
    report.MaybeFlush();
  }
  // Without matching there are no record lines to explain the section's presence, so this line
  // gives the reason.
  if (!section.matched) out += "  not compared: a plan's catalogue has no Unique ID field to match records by\n";
  AppendNotComparable(out, "OLD", section.oldOnlyFields);
  AppendNotComparable(out, "NEW", section.newOnlyFields);
}

// Reads "Link 3 → 5" with the predecessor's id first, then both names in the same order. It takes
// the string and not the Report, so the links gather without a flush between them.
void AppendLinkLine(std::string& out, char mark, const LinkChange& link) {
  out += "  ";
  out += mark;
  out += " Link ";
  out += std::to_string(link.predecessor.uniqueId);
  out += kArrow;
  out += std::to_string(link.successor.uniqueId);
  out += " (";
  out += link.predecessor.name;
  out += kArrow;
  out += link.successor.name;
  out += ')';
  // Changed types are written quoted, so that an empty type still shows as "" beside the arrow. An
  // added or removed link shows its one type bare, and nothing at all when it is empty.
  if (mark == '~') {
    out += ": ";
    AppendJsonString(out, link.oldType);
    out += kArrow;
    AppendJsonString(out, link.newType);
  } else {
    const std::string& type = mark == '+' ? link.newType : link.oldType;
    if (!type.empty()) (out += ' ') += ValidUtf8(type);
  }
  out += '\n';
}

// ---------------------------------------------------------------------------
// JSON

void AppendMention(std::string& out, const RowMention& row) {
  // The name is spliced in without escaping, so it must already be a complete JSON value; an empty
  // string here would break the object.
  out += "{\"unique id\": ";
  out += std::to_string(row.uniqueId);
  out += ", \"name\": ";
  out += row.name;
  out += '}';
}

// The sign of which picks the shape: below zero "value" is the old value, above zero it is the new
// one, and zero writes "old" and "new". Removed properties pass -1, added ones 1 and changes 0.
void AppendKeyedValues(std::string& out, const std::vector<ValueChange>& changes, int which) {
  out += '[';
  for (size_t c = 0; c < changes.size(); ++c) {
    out += c == 0 ? "" : ", ";
    out += "{\"name\": ";
    AppendJsonString(out, changes[c].key);
    if (which < 0) {
      (out += ", \"value\": ") += changes[c].oldValue;
    } else if (which > 0) {
      (out += ", \"value\": ") += changes[c].newValue;
    } else {
      (out += ", \"old\": ") += changes[c].oldValue;
      (out += ", \"new\": ") += changes[c].newValue;
    }
    // The key is left out when the mark did not change, so its absence does not mean that the
    // values are not estimated.
    if (changes[c].markChanged) {
      out += changes[c].oldEstimated ? ", \"estimated\": {\"old\": true" : ", \"estimated\": {\"old\": false";
      out += changes[c].newEstimated ? ", \"new\": true}" : ", \"new\": false}";
    }
    out += '}';
  }
  out += ']';
}

void AppendKeys(std::string& out, const std::vector<std::string>& keys) {
  out += '[';
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k != 0) out += ", ";
    AppendJsonString(out, keys[k]);
  }
  out += ']';
}

void AppendPlace(std::string& out, const std::string& id, const std::string& number, const std::string& level) {
  // The places are JSON text already; an empty one becomes null so that the object stays valid.
  const auto value = [](const std::string& json) -> std::string { return json.empty() ? "null" : json; };
  out += "{\"ID\": " + value(id) + ", \"Outline Number\": " + value(number) + ", \"Outline Level\": " + value(level) +
         "}";
}

// The separator is written before an element, never after it, so the caller must say which section
// is first for the commas to come out right.
void AppendSectionJson(Report& report, const SectionDiff& section, bool first) {
  std::string& out = report.Text();
  out += first ? "\n    {\"name\": " : ",\n    {\"name\": ";
  AppendJsonString(out, section.name);
  out += section.inOld ? ", \"in old\": true" : ", \"in old\": false";
  out += section.inNew ? ", \"in new\": true" : ", \"in new\": false";
  out += section.matched ? ", \"matched\": true" : ", \"matched\": false";
  out += ",\n     \"changed fields\": ";
  AppendKeyedValues(out, section.recordChanges, 0);
  // Both lists have the same shape, so one loop writes them. The pairs hold pointers, which spares
  // copying the lists.
  for (const auto& [key, rows] : {std::pair{"added", &section.added}, std::pair{"removed", &section.removed}}) {
    out += ",\n     \"";
    out += key;
    out += "\": [";
    for (size_t r = 0; r < rows->size(); ++r) {
      out += r == 0 ? "\n       " : ",\n       ";
      AppendMention(out, (*rows)[r]);
      // A chunk may end here in the middle of the object, so the output has to join the chunks
      // before parsing them.
      report.MaybeFlush();
    }
    out += rows->empty() ? "]" : "\n     ]";
  }
  out += ",\n     \"changed\": [";
  for (size_t r = 0; r < section.changed.size(); ++r) {
    const RowChange& change = section.changed[r];
    out += r == 0 ? "\n       {\"unique id\": " : ",\n       {\"unique id\": ";
    out += std::to_string(change.row.uniqueId);
    out += ", \"name\": ";
    out += change.row.name;
    out += ", \"moved\": ";
    // The key is present for each changed record, with null for one that kept its place.
    if (change.moved) {
      out += "{\"old\": ";
      AppendPlace(out, change.move.oldId, change.move.oldNumber, change.move.oldLevel);
      out += ", \"new\": ";
      AppendPlace(out, change.move.newId, change.move.newNumber, change.move.newLevel);
      out += '}';
    } else {
      out += "null";
    }
    out += ", \"fields\": ";
    AppendKeyedValues(out, change.fields, 0);
    out += '}';
    report.MaybeFlush();
  }
  out += section.changed.empty() ? "]" : "\n     ]";
  out += ",\n     \"not comparable\": {\"old only\": ";
  AppendKeys(out, section.oldOnlyFields);
  out += ", \"new only\": ";
  AppendKeys(out, section.newOnlyFields);
  out += "}}";
}

void AppendLinksJson(std::string& out, const char* key, const std::vector<LinkChange>& links, bool changed) {
  out += "\"";
  out += key;
  out += "\": [";
  for (size_t l = 0; l < links.size(); ++l) {
    out += l == 0 ? "\n      {\"predecessor\": " : ",\n      {\"predecessor\": ";
    AppendMention(out, links[l].predecessor);
    out += ", \"successor\": ";
    AppendMention(out, links[l].successor);
    if (changed) {
      out += ", \"old type\": ";
      AppendJsonString(out, links[l].oldType);
      out += ", \"new type\": ";
      AppendJsonString(out, links[l].newType);
    } else {
      out += ", \"type\": ";
      // Added and removed links share this line: the old type is taken if there is one, otherwise
      // the new type. A link with an empty old type and a new type therefore reports the new one.
      AppendJsonString(out, links[l].oldType.empty() ? links[l].newType : links[l].oldType);
    }
    out += '}';
  }
  out += links.empty() ? "]" : "\n    ]";
}

void AppendSideJson(std::string& out, const PlanSide& side) {
  out += "{\"file\": ";
  AppendJsonString(out, side.file);
  out += ", \"format\": ";
  AppendJsonFormat(out, side.formatId, side.formatName);
  out += '}';
}

}  // namespace

void WriteDiffText(const PlanDiff& diff, const DiffOutput& output) {
  // Returns before a Report exists, so the output is not called at all.
  if (diff.Empty()) return;
  Report report(output);
  std::string& out = report.Text();
  AppendSide(out, "OLD: ", diff.oldPlan);
  AppendSide(out, "NEW: ", diff.newPlan);
  if (!diff.propertiesAdded.empty() || !diff.propertiesRemoved.empty() || !diff.propertiesChanged.empty()) {
    out += "\nProperties\n";
    for (const ValueChange& change : diff.propertiesChanged) AppendValueLine(out, '~', change);
    for (const ValueChange& change : diff.propertiesAdded) AppendValueLine(out, '+', change);
    for (const ValueChange& change : diff.propertiesRemoved) AppendValueLine(out, '-', change);
  }
  for (const SectionDiff& section : diff.sections) {
    // A section without changes is still written when its records could not be matched or when a
    // field exists on one side only, since the reader must learn what was not compared.
    if (!section.Changed() && section.matched && section.oldOnlyFields.empty() && section.newOnlyFields.empty())
      continue;
    out += '\n';
    AppendSectionText(report, section);
  }
  if (!diff.linksAdded.empty() || !diff.linksRemoved.empty() || !diff.linksChanged.empty()) {
    out += "\nLinks\n";
    for (const LinkChange& link : diff.linksRemoved) AppendLinkLine(out, '-', link);
    for (const LinkChange& link : diff.linksAdded) AppendLinkLine(out, '+', link);
    for (const LinkChange& link : diff.linksChanged) AppendLinkLine(out, '~', link);
  }
  AppendCountsText(out, diff);
}

// Has no early return for an empty comparison: two equal plans still give the complete object,
// with empty lists.
void WriteDiffJson(const PlanDiff& diff, const DiffOutput& output) {
  Report report(output);
  std::string& out = report.Text();
  out += "{\n  \"old\": ";
  AppendSideJson(out, diff.oldPlan);
  out += ",\n  \"new\": ";
  AppendSideJson(out, diff.newPlan);
  out += diff.Same() ? ",\n  \"same\": true" : ",\n  \"same\": false";
  out += ",\n  \"properties\": {\"added\": ";
  AppendKeyedValues(out, diff.propertiesAdded, 1);
  out += ",\n                 \"removed\": ";
  AppendKeyedValues(out, diff.propertiesRemoved, -1);
  out += ",\n                 \"changed\": ";
  AppendKeyedValues(out, diff.propertiesChanged, 0);
  out += "},\n  \"sections\": [";
  for (size_t s = 0; s < diff.sections.size(); ++s) AppendSectionJson(report, diff.sections[s], s == 0);
  // The closing bracket gets its own line only when sections were written above it; an empty list
  // closes as [].
  out += diff.sections.empty() ? "],\n" : "\n  ],\n";
  out += "  \"links\": {";
  AppendLinksJson(out, "added", diff.linksAdded, false);
  out += ",\n    ";
  AppendLinksJson(out, "removed", diff.linksRemoved, false);
  out += ",\n    ";
  AppendLinksJson(out, "changed", diff.linksChanged, true);
  out += "},\n  \"counts\": {";
  for (size_t s = 0; s < std::size(kCountedSections); ++s) {
    const RowCounts counts = diff.CountsOf(kCountedSections[s]);
    if (s != 0) out += ", ";
    AppendJsonString(out, kCountedSections[s]);
    out += ": {\"added\": " + std::to_string(counts.added) + ", \"removed\": " + std::to_string(counts.removed) +
           ", \"changed\": " + std::to_string(counts.changed) + "}";
  }
  out += "}\n}\n";
}

}  // namespace planhost
