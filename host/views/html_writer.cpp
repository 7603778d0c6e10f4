#include "host/views/html_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "host/document/predecessor_list.h"
#include "host/views/field_keys.h"
#include "host/views/json_text.h"
#include "host/views/utf8_text.h"

namespace planhost {
namespace {

// The doctype: the internal subset's first declaration holds the '>' that
// ends the doctype for an HTML parser, and the "<!--" that hides the rest
// of the subset from it, up to the empty comment after "]>".
constexpr std::string_view kPageStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1 plus MathML 2.0 plus SVG 1.1//EN\"\n"
    "  \"http://www.w3.org/2002/04/xhtml-math-svg/xhtml-math-svg.dtd\" [\n"
    "<!ENTITY % hidden.from.html \"><!--\">\n"
    "<!ENTITY % MATHML.module \"IGNORE\">\n"
    "<!ENTITY % SVG.prefixed \"IGNORE\">\n"
    "<!ENTITY % XHTML.xmlns.attrib \"xmlns CDATA #FIXED 'http://www.w3.org/1999/xhtml'\">\n"
    "<!ENTITY % SVG.xmlns.attrib \"xmlns CDATA #FIXED 'http://www.w3.org/2000/svg'\">\n"
    "<!ENTITY % SVG.a.qname \"svg:a\">\n"
    "<!ENTITY % SVG.script.qname \"svg:script\">\n"
    "<!ENTITY % SVG.style.qname \"svg:style\">\n"
    "<!ENTITY % SVG.title.qname \"svg:title\">\n"
    "]><!-- -->\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n"
    "<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/>\n";

// Row and axis heights are shared by the task table (CSS) and the chart.
constexpr int kRowHeight = 22;
constexpr int kAxisHeight = 40;
constexpr int kIndentLevels = 16;  // levels with a class of their own; deeper ones get a style

constexpr std::string_view kStyle =
    "body{font:13px/1.3 sans-serif;color:#222;margin:16px;background:#fff}\n"
    "h1{font-size:20px;margin:0 0 4px}\n"
    "h2{font-size:16px;margin:22px 0 6px}\n"
    "p.meta{color:#555;margin:0}\n"
    "table{border-collapse:collapse}\n"
    "table.list th,table.list td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "table.list th{background:#eef1f4}\n"
    "div.plan{display:flex;align-items:flex-start}\n"
    "div.chart{flex:1 1 auto;min-width:0;overflow-x:auto}\n"
    "svg{display:block}\n"
    "table.tasks th,table.tasks td{height:22px;padding:0 6px;white-space:nowrap;text-align:left;"
    "vertical-align:middle;border:0}\n"
    "table.tasks thead th{height:40px;vertical-align:bottom;background:#eef1f4}\n"
    "table.tasks tbody tr:nth-child(even){background:#f3f5f8}\n"
    "tr.s{font-weight:bold}\n"
    ".stripe{fill:#f3f5f8}\n"
    ".head{fill:#eef1f4}\n"
    ".tick{stroke:#d8dce4;stroke-width:1}\n"
    ".axis{stroke:#888;stroke-width:1}\n"
    ".label{font-size:11px;fill:#444}\n"
    ".bar{fill:#5b8bd0;stroke:#3b6bb0;stroke-width:1}\n"
    ".sum{fill:#333}\n"
    ".ms{fill:#222}\n"
    ".link{fill:none;stroke:#b03a2e;stroke-width:1;marker-end:url(#arrow)}\n"
    ".arrowhead{fill:#b03a2e}\n";

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month, day;
};

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

bool Digits(std::string_view text, size_t at, size_t count, unsigned& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

// A date's days since 1970-01-01, its time of day as the fraction, from its
// ISO text ("2014-10-17T08:00:00"); none for "NA" and other texts.
struct Moment {
  double day;
  bool midnight;
};
std::optional<Moment> ParseMoment(std::string_view text) {
  text = Trimmed(text);
  unsigned year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  if (text.size() >= 16 && text[10] == 'T' && text[13] == ':') {
    if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || hour > 23 || minute > 59)
      return std::nullopt;
    if (text.size() >= 19 && text[16] == ':' && (!Digits(text, 17, 2, second) || second > 59)) return std::nullopt;
  }
  const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return Moment{static_cast<double>(DaysFromCivil(year, month, day)) + fraction, fraction == 0};
}

// A date as the table shows it: the day, and the time when it is not midnight.
void AppendDateText(std::string& out, std::string_view iso) {
  const std::optional<Moment> moment = ParseMoment(iso);
  iso = Trimmed(iso);
  if (!moment || iso.size() < 16) {
    out += iso;
    return;
  }
  out += iso.substr(0, 10);
  if (!moment->midnight) {
    out += ' ';
    out += iso.substr(11, 5);
  }
}

void AppendValueText(std::string& out, const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Empty: break;
    case FieldValue::Kind::Text: out += Trimmed(value.text); break;
    case FieldValue::Kind::DateTime: AppendDateText(out, value.text); break;
    case FieldValue::Kind::Number:
    case FieldValue::Kind::Quantity: {
      if (!std::isfinite(value.number)) break;
      char number[kMostJsonNumberBytes];
      out.append(number, WriteJsonFieldNumber(number, value));
      if (value.kind == FieldValue::Kind::Quantity) out += value.text;
      break;
    }
  }
}

std::optional<uint64_t> WholeNumber(const FieldValue& value) {
  if (value.kind == FieldValue::Kind::Number) {
    if (!std::isfinite(value.number) || value.number < 0 || value.number > 1e15 ||
        value.number != std::floor(value.number))
      return std::nullopt;
    return static_cast<uint64_t>(value.number);
  }
  if (value.kind != FieldValue::Kind::Text) return std::nullopt;
  const std::string_view text = Trimmed(value.text);
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

bool IsYes(const FieldValue& value) { return value.kind == FieldValue::Kind::Text && Trimmed(value.text) == "Yes"; }

void AppendNumber(std::string& out, double value) { AppendJsonNumber(out, std::round(value * 10) / 10); }

// A shape of straight lines through points:
// <ELEMENT class="CLASS" points="X,Y X,Y ..."/>.
using Point = std::pair<double, double>;
void AppendPointsShape(std::string& out, std::string_view element, std::string_view shapeClass,
                       std::span<const Point> points) {
  out += '<';
  out += element;
  out += " class=\"";
  out += shapeClass;
  out += "\" points=\"";
  for (size_t p = 0; p < points.size(); ++p) {
    if (p != 0) out += ' ';
    AppendNumber(out, points[p].first);
    out += ',';
    AppendNumber(out, points[p].second);
  }
  out += "\"/>\n";
}

void AppendUnsigned(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The columns of the resources' and the assignments' tables, by field key,
// and the heading each is shown under.
struct Column {
  std::string_view key, heading;
};
constexpr Column kResourceColumns[] = {
    {"ID", "ID"},
    {"Resource Name", "Name"},
    {"Initials", "Initials"},
    {"Group", "Group"},
    {"Max Units", "Max Units"},
    {"Standard Rate", "Standard Rate"},
    {"Overtime Rate", "Overtime Rate"},
    {"Cost Per Use", "Cost Per Use"},
    {"Base Calendar", "Calendar"},
};
constexpr Column kAssignmentColumns[] = {
    {"ID", "Task ID"}, {"Task Name", "Task"}, {"Resource Name", "Resource"}, {"Start", "Start"},
    {"Finish", "Finish"}, {"Work", "Work"},   {"Units", "Units"},
};
constexpr std::string_view kTaskKeys[] = {"ID",     "Unique ID", "Task Name",          "Outline Level", "Duration",
                                          "Start",  "Finish",    kPredecessorsHeading, "Summary",       "Milestone"};

}  // namespace

AxisUnit AxisUnitForSpan(double days) {
  if (days <= 42) return AxisUnit::Days;
  if (days <= 366) return AxisUnit::Weeks;
  return AxisUnit::Months;
}

void AppendHtmlText(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (length == 1) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
          if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += kReplacementCharacter;
          else
            out += static_cast<char>(c);
      }
    } else {
      const std::string_view sequence = text.substr(i, length);
      // U+FFFE and U+FFFF are no XML characters.
      if (sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF")
        out += kReplacementCharacter;
      else
        out += sequence;
    }
    i += length;
  }
}

HtmlWriter::HtmlWriter(std::string file, uint16_t formatId, std::string formatName, Output output,
                       size_t chunkBytes)
    : ChunkedText(std::move(output), chunkBytes),
      file_(std::move(file)),
      formatId_(formatId),
      formatName_(std::move(formatName)) {}

void HtmlWriter::Properties(std::vector<Property> properties) {
  if (!ended_) properties_ = std::move(properties);
}

void HtmlWriter::OpenSection() {
  sectionOpen_ = true;
  partKnown_ = false;
  part_ = Part::None;
}

// A section's part is known from its first record, or its end.
void HtmlWriter::BeginPart(const Section& section) {
  if (partKnown_) return;
  partKnown_ = true;
  place_.clear();
  const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
  for (size_t f = 0; f < keys.size(); ++f) place_.emplace(keys[f], f);
  const auto placeOf = [this](std::string_view key) {
    const auto found = place_.find(std::string(key));
    return found == place_.end() ? kNone : found->second;
  };
  const auto beginTable = [&](Table& table, const auto& columns) {
    table = Table{};
    table.present = true;
    for (const Column& column : columns) {
      const size_t place = placeOf(column.key);
      if (place == kNone) continue;
      table.headings.emplace_back(column.heading);
      table.places.push_back(place);
    }
  };
  if (EqualsIgnoringCase(section.name, "Tasks")) {
    part_ = Part::Tasks;
    tasksPresent_ = true;
    std::unordered_map<std::string, size_t> kept;
    for (std::string_view key : kTaskKeys) kept.emplace(std::string(key), placeOf(key));
    place_ = std::move(kept);
  } else if (EqualsIgnoringCase(section.name, "Resources")) {
    part_ = Part::Resources;
    beginTable(resources_, kResourceColumns);
  } else if (EqualsIgnoringCase(section.name, "Assignments")) {
    part_ = Part::Assignments;
    beginTable(assignments_, kAssignmentColumns);
    assignmentTaskId_ = placeOf("ID");
    assignmentResourceName_ = placeOf("Resource Name");
    assignmentResourceId_ = placeOf("Resource ID");
  }
}

void HtmlWriter::TaskRecord(const std::vector<FieldValue>& values) {
  const auto value = [&](std::string_view key) -> const FieldValue* {
    const size_t place = place_.find(std::string(key))->second;
    return place < values.size() ? &values[place] : nullptr;
  };
  const auto text = [&](std::string_view key, std::string& into) {
    if (const FieldValue* field = value(key)) AppendValueText(into, *field);
  };
  TaskRow row;
  text("ID", row.id);
  text("Task Name", row.name);
  text("Duration", row.duration);
  text("Start", row.start);
  text("Finish", row.finish);
  text(kPredecessorsHeading, row.predecessors);
  if (const FieldValue* id = value("Unique ID")) {
    if (const std::optional<uint64_t> number = WholeNumber(*id); number && *number <= UINT32_MAX) {
      row.uniqueId = static_cast<uint32_t>(*number);
      row.hasUniqueId = true;
    }
  }
  if (const FieldValue* level = value("Outline Level")) {
    if (const std::optional<uint64_t> number = WholeNumber(*level))
      row.level = static_cast<uint16_t>(std::min<uint64_t>(*number, 1000));
  }
  const FieldValue* summary = value("Summary");
  const FieldValue* milestone = value("Milestone");
  row.summary = summary != nullptr && IsYes(*summary);
  row.milestone = milestone != nullptr && IsYes(*milestone);
  row.startDay = row.endDay = std::numeric_limits<double>::quiet_NaN();
  const FieldValue* start = value("Start");
  const FieldValue* finish = value("Finish");
  if (start != nullptr && finish != nullptr) {
    const std::optional<Moment> from = ParseMoment(start->text);
    const std::optional<Moment> to = ParseMoment(finish->text);
    if (from && to && to->day >= from->day) {
      row.startDay = from->day;
      // A finish at midnight ends with its day.
      row.endDay = to->midnight ? to->day + 1 : to->day;
      if (row.milestone) row.endDay = row.startDay;
    }
  }
  if (const FieldValue* id = value("ID")) {
    if (const std::optional<uint64_t> number = WholeNumber(*id))
      rowOfId_.emplace(*number, static_cast<uint32_t>(tasks_.size()));
  }
  row.name.shrink_to_fit();
  tasks_.push_back(std::move(row));
}

void HtmlWriter::AssignmentRecord(const std::vector<FieldValue>& values) {
  if (assignmentTaskId_ >= values.size() || assignmentResourceName_ >= values.size()) return;
  const std::optional<uint64_t> taskId = WholeNumber(values[assignmentTaskId_]);
  if (!taskId) return;
  const auto task = rowOfId_.find(*taskId);
  if (task == rowOfId_.end()) return;
  // An assignment without a resource ("Unassigned") names none.
  if (assignmentResourceId_ < values.size() && !WholeNumber(values[assignmentResourceId_])) return;
  const FieldValue& name = values[assignmentResourceName_];
  if (name.kind != FieldValue::Kind::Text || Trimmed(name.text).empty()) return;
  std::string& resources = tasks_[task->second].resources;
  if (!resources.empty()) resources += ", ";
  resources += Trimmed(name.text);
}

void HtmlWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_ || ended_) return;
  BeginPart(section);
  switch (part_) {
    case Part::None: return;
    case Part::Tasks: TaskRecord(values); return;
    case Part::Resources:
    case Part::Assignments: {
      Table& table = part_ == Part::Resources ? resources_ : assignments_;
      std::vector<std::string> row;
      row.reserve(table.places.size());
      for (size_t place : table.places) {
        cell_.clear();
        if (place < values.size()) AppendValueText(cell_, values[place]);
        row.emplace_back(cell_);
      }
      table.rows.push_back(std::move(row));
      if (part_ == Part::Assignments) AssignmentRecord(values);
      return;
    }
  }
}

void HtmlWriter::CloseSection(const Section& section) {
  if (!sectionOpen_ || ended_) return;
  BeginPart(section);
  sectionOpen_ = false;
}

void HtmlWriter::Object(const EmbeddedObject&) {}

void HtmlWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  ended_ = true;
  warnings_ = std::move(warnings);
  WriteHead();
  WriteProperties();
  if (tasksPresent_) WriteTasks();
  if (resources_.present) WriteTable(resources_, "Resources", "The plan has no resources.");
  if (assignments_.present) WriteTable(assignments_, "Assignments", "The plan has no assignments.");
  WriteWarnings();
  text_ += "</body>\n</html>\n";
  MaybeFlush();
}

void HtmlWriter::WriteHead() {
  std::string title;
  for (const Property& property : properties_)
    if (property.name == "Title" && !property.custom && property.value.kind == PropertyValue::Kind::Text)
      title = Trimmed(property.value.text);
  if (title.empty()) title = file_;
  text_ += kPageStart;
  text_ += "<title>";
  AppendHtmlText(text_, title);
  text_ += "</title>\n<style type=\"text/css\">\n";
  text_ += kStyle;
  for (int level = 1; level < kIndentLevels; ++level) {
    text_ += "table.tasks td.n";
    AppendUnsigned(text_, static_cast<uint64_t>(level));
    text_ += "{padding-left:";
    AppendUnsigned(text_, static_cast<uint64_t>(6 + 14 * level));
    text_ += "px}\n";
  }
  text_ += "</style>\n</head>\n<body>\n<h1>";
  AppendHtmlText(text_, title);
  text_ += "</h1>\n<p class=\"meta\">";
  AppendHtmlText(text_, file_);
  if (!formatName_.empty()) {
    text_ += " &#8212; ";
    AppendHtmlText(text_, formatName_);
  }
  text_ += " (file id ";
  AppendUnsigned(text_, formatId_);
  text_ += ")</p>\n";
}

void HtmlWriter::WriteProperties() {
  text_ += "<h2>Properties</h2>\n";
  if (properties_.empty()) {
    text_ += "<p>The plan has no properties.</p>\n";
    return;
  }
  text_ += "<table class=\"list\">\n<tbody>\n";
  for (const Property& property : properties_) {
    text_ += "<tr><th>";
    AppendHtmlText(text_, property.name);
    text_ += "</th><td>";
    cell_.clear();
    switch (property.value.kind) {
      case PropertyValue::Kind::Empty: break;
      case PropertyValue::Kind::Text: cell_ = property.value.text; break;
      case PropertyValue::Kind::DateTime: AppendDateText(cell_, property.value.text); break;
      case PropertyValue::Kind::Integer:
      case PropertyValue::Kind::Real: AppendJsonNumber(cell_, property.value.number); break;
      case PropertyValue::Kind::List:
        for (const std::string& item : property.value.items) {
          if (!cell_.empty()) cell_ += ", ";
          cell_ += item;
        }
        break;
    }
    AppendHtmlText(text_, cell_);
    text_ += "</td></tr>\n";
  }
  text_ += "</tbody>\n</table>\n";
  MaybeFlush();
}

void HtmlWriter::WriteTasks() {
  text_ += "<h2>Tasks</h2>\n";
  if (tasks_.empty()) {
    text_ += "<p>The plan has no tasks.</p>\n";
    return;
  }
  const bool resources = assignments_.present;
  rowOfUniqueId_.reserve(tasks_.size());
  for (size_t row = 0; row < tasks_.size(); ++row)
    if (tasks_[row].hasUniqueId) rowOfUniqueId_.emplace(tasks_[row].uniqueId, static_cast<uint32_t>(row));
  text_ += "<div class=\"plan\">\n<table class=\"tasks\">\n<thead><tr><th>ID</th><th>Name</th><th>Duration</th>"
           "<th>Start</th><th>Finish</th><th>Predecessors</th>";
  if (resources) text_ += "<th>Resources</th>";
  text_ += "</tr></thead>\n<tbody>\n";
  for (const TaskRow& task : tasks_) {
    text_ += task.summary ? "<tr class=\"s\"><td>" : "<tr><td>";
    AppendHtmlText(text_, task.id);
    text_ += "</td><td";
    if (task.level > 0 && task.level < kIndentLevels) {
      text_ += " class=\"n";
      AppendUnsigned(text_, task.level);
      text_ += '"';
    } else if (task.level >= kIndentLevels) {
      text_ += " style=\"padding-left:";
      AppendUnsigned(text_, 6 + 14 * static_cast<uint64_t>(task.level));
      text_ += "px\"";
    }
    text_ += '>';
    AppendHtmlText(text_, task.name);
    for (const std::string* cell : {&task.duration, &task.start, &task.finish}) {
      text_ += "</td><td>";
      AppendHtmlText(text_, *cell);
    }
    text_ += "</td><td>";
    AppendPredecessorIds(task.predecessors);
    if (resources) {
      text_ += "</td><td>";
      AppendHtmlText(text_, task.resources);
    }
    text_ += "</td></tr>\n";
    MaybeFlush();
  }
  text_ += "</tbody>\n</table>\n<div class=\"chart\">\n";
  WriteChart();
  text_ += "</div>\n</div>\n";
  MaybeFlush();
}

// The plan's list names its predecessors by unique id; the table beside
// the ID column names them by ID, as a task table does, with each one's
// link type and lag kept ("12,15", "7FS+8 hrs"). A unique id that no task
// of the plan has stays as it is.
void HtmlWriter::AppendPredecessorIds(std::string_view list) {
  bool first = true;
  ForEachPredecessor(list, [&](const PredecessorEntry& entry) {
    if (!first) text_ += ',';
    first = false;
    const auto row = entry.hasId ? rowOfUniqueId_.find(entry.uniqueId) : rowOfUniqueId_.end();
    if (row == rowOfUniqueId_.end()) {
      AppendHtmlText(text_, entry.text);
      return;
    }
    AppendHtmlText(text_, entry.lead);
    AppendHtmlText(text_, tasks_[row->second].id);
    AppendHtmlText(text_, entry.link);
  });
}

void HtmlWriter::WriteChart() {
  // The dated tasks' span picks the axis's unit, and with it the scale.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  for (const TaskRow& task : tasks_) {
    if (std::isnan(task.startDay)) continue;
    first = std::min(first, task.startDay);
    last = std::max(last, task.endDay);
  }
  const bool dated = first <= last;
  if (!dated) first = last = 0;
  const AxisUnit unit = AxisUnitForSpan(last - first);
  const double pixelsPerDay = unit == AxisUnit::Days ? 30 : unit == AxisUnit::Weeks ? 8 : 3;
  // A milestone's diamond reaches this far on each side of its day; the
  // axis makes room for it.
  constexpr double kDiamond = 7;
  const double room = kDiamond / pixelsPerDay;
  for (const TaskRow& task : tasks_) {
    if (!task.milestone || std::isnan(task.startDay)) continue;
    first = std::min(first, task.startDay - room);
    last = std::max(last, task.startDay + room);
  }
  // The axis runs from the unit's boundary on or before the first day to
  // the one on or after the last, a unit at least.
  const auto boundaryOnOrBefore = [unit](int64_t day) {
    switch (unit) {
      case AxisUnit::Days: return day;
      case AxisUnit::Weeks: {
        const int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
        return day - sinceMonday;
      }
      case AxisUnit::Months: {
        const CivilDate date = CivilFromDays(day);
        return DaysFromCivil(date.year, date.month, 1);
      }
    }
    return day;
  };
  const auto nextBoundary = [unit](int64_t boundary) {
    switch (unit) {
      case AxisUnit::Days: return boundary + 1;
      case AxisUnit::Weeks: return boundary + 7;
      case AxisUnit::Months: {
        const CivilDate date = CivilFromDays(boundary);
        return date.month == 12 ? DaysFromCivil(date.year + 1, 1, 1) : DaysFromCivil(date.year, date.month + 1, 1);
      }
    }
    return boundary + 1;
  };
  const int64_t axisStart = boundaryOnOrBefore(static_cast<int64_t>(std::floor(first)));
  std::vector<int64_t> ticks{axisStart};
  while (static_cast<double>(ticks.back()) < last || ticks.size() < 2) ticks.push_back(nextBoundary(ticks.back()));
  const int64_t axisEnd = ticks.back();

  constexpr double kLeft = 10, kRight = 10;
  const auto x = [&](double day) { return kLeft + (day - static_cast<double>(axisStart)) * pixelsPerDay; };
  const double width = x(static_cast<double>(axisEnd)) + kRight;
  const int height = kAxisHeight + kRowHeight * static_cast<int>(tasks_.size());

  text_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  AppendNumber(text_, width);
  text_ += "\" height=\"";
  AppendUnsigned(text_, static_cast<uint64_t>(height));
  text_ += "\" viewBox=\"0 0 ";
  AppendNumber(text_, width);
  text_ += ' ';
  AppendUnsigned(text_, static_cast<uint64_t>(height));
  text_ += "\" class=\"gantt ";
  text_ += unit == AxisUnit::Days ? "days" : unit == AxisUnit::Weeks ? "weeks" : "months";
  text_ +=
      "\">\n<defs>\n"
      "<marker id=\"arrow\" viewBox=\"0 0 6 6\" refX=\"6\" refY=\"3\" markerWidth=\"6\" markerHeight=\"6\" "
      "orient=\"auto\"><path class=\"arrowhead\" d=\"M0,0L6,3L0,6z\"/></marker>\n"
      "<pattern id=\"rows\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" width=\"10\" height=\"";
  AppendUnsigned(text_, 2 * kRowHeight);
  text_ += "\"><rect class=\"stripe\" x=\"0\" y=\"";
  AppendUnsigned(text_, kRowHeight);
  text_ += "\" width=\"10\" height=\"";
  AppendUnsigned(text_, kRowHeight);
  text_ += "\"/></pattern>\n</defs>\n";
  text_ += "<rect class=\"head\" x=\"0\" y=\"0\" width=\"";
  AppendNumber(text_, width);
  text_ += "\" height=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\"/>\n<rect fill=\"url(#rows)\" x=\"0\" y=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" width=\"";
  AppendNumber(text_, width);
  text_ += "\" height=\"";
  AppendUnsigned(text_, static_cast<uint64_t>(height - kAxisHeight));
  text_ += "\"/>\n";

  // The ticks as one path, the axis line, and a label per tick but the
  // last (a label names the unit that begins at its tick); above them the
  // month (or for months the year) where it begins.
  text_ += "<path class=\"tick\" d=\"";
  for (int64_t tick : ticks) {
    text_ += 'M';
    AppendNumber(text_, x(static_cast<double>(tick)));
    text_ += ",22V";
    AppendUnsigned(text_, static_cast<uint64_t>(height));
  }
  text_ += "\"/>\n<line class=\"axis\" x1=\"";
  AppendNumber(text_, x(static_cast<double>(axisStart)));
  text_ += "\" y1=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" x2=\"";
  AppendNumber(text_, x(static_cast<double>(axisEnd)));
  text_ += "\" y2=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\"/>\n";
  const auto label = [&](double at, int y, std::string_view what, int64_t number) {
    text_ += "<text class=\"label\" x=\"";
    AppendNumber(text_, at + 3);
    text_ += "\" y=\"";
    AppendUnsigned(text_, static_cast<uint64_t>(y));
    text_ += "\">";
    text_ += what;
    if (number >= 0) {
      if (!what.empty()) text_ += ' ';
      AppendUnsigned(text_, static_cast<uint64_t>(number));
    }
    text_ += "</text>\n";
  };
  for (size_t t = 0; t + 1 < ticks.size(); ++t) {
    const CivilDate date = CivilFromDays(ticks[t]);
    const CivilDate previous = CivilFromDays(t == 0 ? ticks[t] : ticks[t - 1]);
    const double at = x(static_cast<double>(ticks[t]));
    if (unit == AxisUnit::Months) {
      if (t == 0 || date.month == 1) label(at, 16, "", date.year);
      label(at, 34, kMonths[date.month - 1], -1);
    } else {
      if (t == 0 || date.month != previous.month) label(at, 16, kMonths[date.month - 1], date.year);
      label(at, 34, "", date.day);
    }
  }
  MaybeFlush();

  // The tasks' marks, a row each.
  const auto rowTop = [](size_t row) { return static_cast<double>(kAxisHeight + kRowHeight * static_cast<int>(row)); };
  for (size_t row = 0; row < tasks_.size(); ++row) {
    const TaskRow& task = tasks_[row];
    if (std::isnan(task.startDay)) continue;
    const double top = rowTop(row);
    const double from = x(task.startDay), to = x(task.endDay);
    if (task.milestone) {
      const double middle = top + kRowHeight / 2.0;
      const Point diamond[] = {{from, middle - kDiamond}, {from + kDiamond, middle}, {from, middle + kDiamond},
                               {from - kDiamond, middle}};
      AppendPointsShape(text_, "polygon", "ms", diamond);
    } else if (task.summary) {
      const double inset = std::min(4.0, (to - from) / 2);
      const double y = top + 6;
      const Point bracket[] = {{from, y},          {to, y},         {to, y + 10}, {to - inset, y + 5},
                               {from + inset, y + 5}, {from, y + 10}};
      AppendPointsShape(text_, "polygon", "sum", bracket);
    } else {
      text_ += "<rect class=\"bar\" x=\"";
      AppendNumber(text_, from);
      text_ += "\" y=\"";
      AppendNumber(text_, top + 5);
      text_ += "\" width=\"";
      AppendNumber(text_, std::max(to - from, 1.0));
      text_ += "\" height=\"12\"/>\n";
    }
    MaybeFlush();
  }

  // The links: predecessors are unique ids, each perhaps with a link type
  // and a lag after it ("7FS+8 hrs"); the type says which ends the arrow
  // joins (a finish-to-start link without one).
  constexpr double kStub = 6;
  for (size_t row = 0; row < tasks_.size(); ++row) {
    const TaskRow& task = tasks_[row];
    if (std::isnan(task.startDay) || task.predecessors.empty()) continue;
    ForEachPredecessor(task.predecessors, [&](const PredecessorEntry& entry) {
      const auto predecessor = entry.hasId ? rowOfUniqueId_.find(entry.uniqueId) : rowOfUniqueId_.end();
      if (predecessor == rowOfUniqueId_.end()) return;
      const std::string_view type = entry.link.substr(0, 2);
      const TaskRow& before = tasks_[predecessor->second];
      if (std::isnan(before.startDay)) return;
      const bool fromFinish = type != "SS" && type != "SF";
      const bool toStart = type != "FF" && type != "SF";
      const double x1 = x(fromFinish ? before.endDay : before.startDay);
      const double x2 = x(toStart ? task.startDay : task.endDay);
      const double y1 = rowTop(predecessor->second) + kRowHeight / 2.0;
      const double y2 = rowTop(row) + kRowHeight / 2.0;
      const double out = x1 + (fromFinish ? kStub : -kStub);
      // The arrow comes into a start from the left, into a finish from the right.
      const double in = x2 + (toStart ? -kStub : kStub);
      std::vector<Point> points{{x1, y1}, {out, y1}};
      if (toStart ? out <= in : out >= in) {
        points.push_back({out, y2});
      } else {
        const double between = y2 + (y2 > y1 ? -kRowHeight / 2.0 : kRowHeight / 2.0);
        points.push_back({out, between});
        points.push_back({in, between});
        points.push_back({in, y2});
      }
      points.push_back({x2, y2});
      AppendPointsShape(text_, "polyline", "link", points);
    });
    MaybeFlush();
  }
  text_ += "</svg>\n";
}

void HtmlWriter::WriteTable(const Table& table, std::string_view heading, std::string_view none) {
  text_ += "<h2>";
  text_ += heading;
  text_ += "</h2>\n";
  if (table.rows.empty() || table.headings.empty()) {
    text_ += "<p>";
    text_ += none;
    text_ += "</p>\n";
    return;
  }
  text_ += "<table class=\"list\">\n<thead><tr>";
  for (const std::string& column : table.headings) {
    text_ += "<th>";
    AppendHtmlText(text_, column);
    text_ += "</th>";
  }
  text_ += "</tr></thead>\n<tbody>\n";
  for (const std::vector<std::string>& row : table.rows) {
    text_ += "<tr>";
    for (const std::string& cell : row) {
      text_ += "<td>";
      AppendHtmlText(text_, cell);
      text_ += "</td>";
    }
    text_ += "</tr>\n";
    MaybeFlush();
  }
  text_ += "</tbody>\n</table>\n";
}

void HtmlWriter::WriteWarnings() {
  if (warnings_.empty()) return;
  text_ += "<h2>Warnings</h2>\n<ul>\n";
  for (const Warning& warning : warnings_) {
    text_ += "<li>";
    AppendUnsigned(text_, warning.code);
    text_ += ": ";
    AppendHtmlText(text_, warning.message);
    text_ += "</li>\n";
  }
  text_ += "</ul>\n";
}

}  // namespace planhost
