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
// A milestone's diamond reaches this far on each side of its day's middle.
constexpr double kDiamond = 7;

double RowTop(size_t row) { return static_cast<double>(kAxisHeight) + kRowHeight * static_cast<double>(row); }

// The chart's zoom levels: each widens the chart to this many times the
// width it fits in, while its anchor is the page's target.
constexpr int kZoomLevels[] = {2, 4, 8};
// From this zoom on, a week-scale chart shows its weekends.
constexpr int kDaysSeenAtZoom = 4;

constexpr std::string_view kStyle =
    "body{font:13px/1.3 sans-serif;color:#222;margin:16px;background:#fff}\n"
    "h1{font-size:20px;margin:0 0 4px}\n"
    "h2{font-size:16px;margin:22px 0 6px}\n"
    "p.meta{color:#555;margin:0}\n"
    "table{border-collapse:collapse}\n"
    "table.list th,table.list td{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}\n"
    "table.list th{background:#eef1f4}\n"
    "p.zoom,p.legend{margin:0 0 6px;color:#444}\n"
    // A zoom anchor is fixed in the window, so that following it does not scroll the page.
    "div.zoomto{position:fixed;top:0;left:0}\n"
    "p.zoom a{margin:0 4px;color:#2a5db0}\n"
    "p.legend span.key{display:inline-block;width:18px;height:9px;margin:0 4px 0 12px;vertical-align:middle}\n"
    "div.plan{display:flex;align-items:flex-start}\n"
    "div.chart{flex:1 1 0;min-width:240px;overflow-x:auto;padding:0 8px}\n"
    "svg{display:block}\n"
    "svg.gantt{width:100%;min-width:var(--axis-width);overflow:visible}\n"
    "svg.at{overflow:visible}\n"
    "table.tasks th,table.tasks td{height:22px;padding:0 6px;white-space:nowrap;text-align:left;"
    "vertical-align:middle;border:0}\n"
    "table.tasks td.name{max-width:22em;overflow:hidden;text-overflow:ellipsis}\n"
    "table.tasks thead th{height:40px;vertical-align:bottom;background:#eef1f4}\n"
    "table.tasks tbody tr:nth-child(even){background:#f3f5f8}\n"
    "tr.s{font-weight:bold}\n"
    ".stripe{fill:#f3f5f8}\n"
    ".head{fill:#eef1f4}\n"
    ".weekend{fill:#e4e7ec;fill-opacity:0.6}\n"
    ".weekend.zoomed{display:none}\n"
    ".tick{stroke:#d8dce4;stroke-width:1}\n"
    ".axis{stroke:#888;stroke-width:1}\n"
    ".label{font-size:11px;fill:#444}\n"
    ".bar,span.bar{fill:#8fb3e6;stroke:#3b6bb0;stroke-width:1;background:#8fb3e6}\n"
    ".crit,span.crit{fill:#f0a09a;stroke:#b03a2e;background:#f0a09a}\n"
    ".done,span.done{fill:#2f5f9e;stroke:none;background:#2f5f9e}\n"
    ".crit.done{fill:#9e2a20}\n"
    ".base,span.base{fill:#9a9a9a;stroke:none;background:#9a9a9a}\n"
    ".baseend{stroke:#777;stroke-width:2}\n"
    ".sum{fill:#333}\n"
    ".ms{fill:#222}\n"
    ".ms.crit{fill:#b03a2e}\n"
    ".status,span.status{stroke:#2e8b57;stroke-width:2;stroke-dasharray:6,3;background:#2e8b57}\n"
    ".link{fill:none;stroke:#555;stroke-width:1}\n"
    ".link .end{marker-end:url(#arrow)}\n"
    ".link.crit{fill:none;stroke:#b03a2e}\n"
    ".link.crit .end{marker-end:url(#arrow-crit)}\n"
    ".arrowhead{fill:#555}\n"
    ".arrowhead.crit{fill:#b03a2e}\n"
    // In a narrow window the task table keeps its ID, name, start and
    // finish, and leaves the room of the rest to the chart.
    "@media (max-width:900px){table.tasks th:nth-child(3),table.tasks td:nth-child(3),"
    "table.tasks th:nth-child(n+6),table.tasks td:nth-child(n+6){display:none}"
    "table.tasks td.name{max-width:12em}}\n";

constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Folds the letters A to Z and compares other bytes as they are, so the result does not depend on
// the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The result is a view into the caller's text and is good for as long as that text lives. A text
// of blanks alone gives an empty view.
std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day is the last day of its year and moves no
  // month's start. January and February therefore belong to the year before: 1970-01-01 becomes
  // year 1969, month 10 from March.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is shifted first to land in the 400-year
  // era it belongs to, and yearOfEra stays within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // The -3 turns unsigned and wraps, and the sum still comes out as month - 3. The formula gives
  // the days before a month counted from March: March (0) has 2 / 5 = 0, April 155 / 5 = 31, May
  // 308 / 5 = 61.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era has 146097 days, and 719468 is what 1970-01-01 comes to before the subtraction: 4 *
  // 146097 + 135080, so that its result is 0.
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
  int64_t year;
  unsigned month, day;
};

// The inverse of DaysFromCivil, over the same years from March. Day 0 gives era 4, day 135080 of
// it, year 369, day of year 306 and mp 10, which is 1 January; the year is 369 + 1600 + 1 = 1970.
CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Dividing by 365 alone would run ahead by the leap days gone by. The terms take those out, one
  // per 4 years but not per 100, and the last holds the era's final day in year 399.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year that follows the one counted from March.
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Days from the Monday on or before a day to it, 0 to 6 (1970-01-01 was a Thursday).
int64_t DaysSinceMonday(int64_t day) { return ((day + 3) % 7 + 7) % 7; }

// Takes exactly count digits, with no sign or blank among them. After a false return the value may
// be half built and must not be used.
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
  // Day 16360 is 2014-10-17, so "2014-10-17T08:00:00" is 16360.333.
  double day;
  bool midnight;
};
std::optional<Moment> ParseMoment(std::string_view text) {
  text = Trimmed(text);
  unsigned year, month, day, hour = 0, minute = 0, second = 0;
  // The length is tested before text[4] and text[7] are read, so a short text such as "NA" ends
  // here.
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  // The time is optional: a bare date counts as midnight. Once a time has begun, though, a bad
  // hour, minute or second refuses the whole text rather than dropping the time. What follows the
  // seconds is not looked at.
  if (text.size() >= 16 && text[10] == 'T' && text[13] == ':') {
    if (!Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || hour > 23 || minute > 59)
      return std::nullopt;
    if (text.size() >= 19 && text[16] == ':' && (!Digits(text, 17, 2, second) || second > 59)) return std::nullopt;
  }
  // The sum is of whole numbers, so it is exactly 0 at midnight and the comparison with 0 holds
  // without a tolerance.
  const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
  return Moment{static_cast<double>(DaysFromCivil(year, month, day)) + fraction, fraction == 0};
}

// A date as the table shows it: the day, and the time when it is not midnight.
void AppendDateText(std::string& out, std::string_view iso) {
  // Texts that are no date, and dates too short to hold a time, go out as they came.
  // "2014-10-17T08:00:00" becomes "2014-10-17 08:00": the seconds are cut, not rounded.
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

// Appends plain text, not yet escaped: whoever writes it to the page must pass it through
// AppendHtmlText. Empty values and numbers that are not finite add nothing, which leaves a blank
// cell.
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
      // A quantity's text follows its number with nothing put between them.
      if (value.kind == FieldValue::Kind::Quantity) out += value.text;
      break;
    }
  }
}

// Reads an id or a level whether the record holds it as a number or as text, so that both forms
// find the same map entry.
std::optional<uint64_t> WholeNumber(const FieldValue& value) {
  if (value.kind == FieldValue::Kind::Number) {
    // Up to 1e15 a double holds each whole number exactly, so the cast below loses nothing. The
    // finite test comes first, as casting a NaN or an infinity is undefined.
    if (!std::isfinite(value.number) || value.number < 0 || value.number > 1e15 ||
        value.number != std::floor(value.number))
      return std::nullopt;
    return static_cast<uint64_t>(value.number);
  }
  if (value.kind != FieldValue::Kind::Text) return std::nullopt;
  const std::string_view text = Trimmed(value.text);
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The digits must fill the whole text: "12" passes, while "12a", "-1" and a number too large for
  // 64 bits do not.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

bool IsYes(const FieldValue& value) { return value.kind == FieldValue::Kind::Text && Trimmed(value.text) == "Yes"; }

// A tenth of a pixel is fine enough for the chart and keeps its coordinates short: 12.345 goes out
// as 12.3.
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
  // The largest 64-bit number has 20 digits, so to_chars cannot run out of room. It writes no
  // terminator; its end pointer bounds the append.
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
// The task fields the page reads, in the order of HtmlWriter::TaskField.
constexpr std::string_view kTaskKeys[] = {
    "ID",       "Unique ID",    "Task Name",  "Outline Level",  "Duration",       "Start",
    "Finish",   "Predecessors", kPredecessorsHeading,          "Summary",        "Milestone",
    "Critical", "% Complete",   "Baseline Start",                "Baseline Finish"};

// The status date's name, as a property or a summary field.
constexpr std::string_view kStatusDate = "Status Date";

}  // namespace

// The limits belong to the finer unit: 42 days still show days and 366 days still show weeks. At
// WriteChart's scales that keeps the axis near 42 * 30 = 1260 and 366 * 8 = 2928 pixels.
AxisUnit AxisUnitForSpan(double days) {
  if (days <= 42) return AxisUnit::Days;
  if (days <= 366) return AxisUnit::Weeks;
  return AxisUnit::Months;
}

void AppendHtmlText(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      // A byte that starts no valid sequence is replaced by itself, and reading resumes at the
      // very next byte, so one bad byte does not swallow the good text after it.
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
          // XML 1.0 allows no control characters below a space but these three, not even as
          // references, and an XML parser would reject the whole page over one.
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

// A later list replaces the earlier one. After End the page is written, and a new list is ignored.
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
  std::unordered_map<std::string, size_t> place;
  const std::vector<std::string> keys = UniqueFieldKeys(section.fields);
  for (size_t f = 0; f < keys.size(); ++f) place.emplace(keys[f], f);
  const auto placeOf = [&place](std::string_view key) {
    const auto found = place.find(std::string(key));
    return found == place.end() ? kNone : found->second;
  };
  const auto beginTable = [&](Table& table, const auto& columns) {
    table = Table{};
    table.present = true;
    for (const Column& column : columns) {
      const size_t at = placeOf(column.key);
      if (at == kNone) continue;
      table.headings.emplace_back(column.heading);
      table.places.push_back(at);
    }
  };
  if (EqualsIgnoringCase(section.name, "Tasks")) {
    part_ = Part::Tasks;
    tasksPresent_ = true;
    static_assert(std::size(kTaskKeys) == kTaskFieldCount);
    for (size_t field = 0; field < kTaskFieldCount; ++field) taskPlace_[field] = placeOf(kTaskKeys[field]);
  } else if (EqualsIgnoringCase(section.name, "Resources")) {
    part_ = Part::Resources;
    beginTable(resources_, kResourceColumns);
  } else if (EqualsIgnoringCase(section.name, "Assignments")) {
    part_ = Part::Assignments;
    beginTable(assignments_, kAssignmentColumns);
    assignmentTaskId_ = placeOf("ID");
    assignmentResourceName_ = placeOf("Resource Name");
    assignmentResourceId_ = placeOf("Resource ID");
  } else if (EqualsIgnoringCase(section.name, "Summary")) {
    part_ = Part::Summary;
    summaryStatusDate_ = placeOf(kStatusDate);
  }
}

namespace {

// The day of a date, in days since 1970-01-01; NaN for "NA" and other texts.
double DayOf(const FieldValue& value) {
  const std::optional<Moment> moment = ParseMoment(value.text);
  return moment ? std::floor(moment->day) : std::numeric_limits<double>::quiet_NaN();
}

// A percentage as a number ("50%" or 50), within 0 to 100; NaN when it is none.
float PercentOf(const FieldValue& value) {
  double number = std::numeric_limits<double>::quiet_NaN();
  if (value.kind == FieldValue::Kind::Number || value.kind == FieldValue::Kind::Quantity) {
    number = value.number;
  } else if (value.kind == FieldValue::Kind::Text) {
    std::string_view text = Trimmed(value.text);
    if (!text.empty() && text.back() == '%') text.remove_suffix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::numeric_limits<float>::quiet_NaN();
  }
  if (!std::isfinite(number)) return std::numeric_limits<float>::quiet_NaN();
  return static_cast<float>(std::clamp(number, 0.0, 100.0));
}

}  // namespace

void HtmlWriter::TaskRecord(const std::vector<FieldValue>& values) {
  const auto value = [&](TaskField field) -> const FieldValue* {
    const size_t place = taskPlace_[field];
    return place < values.size() ? &values[place] : nullptr;
  };
  const auto text = [&](TaskField field, std::string& into) {
    if (const FieldValue* found = value(field)) AppendValueText(into, *found);
  };
  TaskRow row;
  text(kTaskId, row.id);
  text(kTaskName, row.name);
  text(kTaskDuration, row.duration);
  text(kTaskStart, row.start);
  text(kTaskFinish, row.finish);
  // Both headings hold unique ids; the newer one says so.
  text(taskPlace_[kTaskUniqueIdPredecessors] != kNone ? kTaskUniqueIdPredecessors : kTaskPredecessors,
       row.predecessors);
  if (const FieldValue* id = value(kTaskUniqueId)) {
    if (const std::optional<uint64_t> number = WholeNumber(*id); number && *number <= UINT32_MAX) {
      row.uniqueId = static_cast<uint32_t>(*number);
      row.hasUniqueId = true;
    }
  }
  if (const FieldValue* level = value(kTaskOutlineLevel)) {
    if (const std::optional<uint64_t> number = WholeNumber(*level))
      row.level = static_cast<uint16_t>(std::min<uint64_t>(*number, 1000));
  }
  const auto flag = [&](TaskField field) {
    const FieldValue* found = value(field);
    return found != nullptr && IsYes(*found);
  };
  row.summary = flag(kTaskSummary);
  row.milestone = flag(kTaskMilestone);
  row.critical = flag(kTaskCritical);
  const FieldValue* complete = value(kTaskComplete);
  row.complete = complete != nullptr ? PercentOf(*complete) : std::numeric_limits<float>::quiet_NaN();
  // A task's marks cover whole days: from the beginning of its start's day
  // to the end of its finish's.
  const auto days = [&](TaskField from, TaskField to, double& first, double& end) {
    const FieldValue* start = value(from);
    const FieldValue* finish = value(to);
    first = start != nullptr ? DayOf(*start) : std::numeric_limits<double>::quiet_NaN();
    end = finish != nullptr ? DayOf(*finish) + 1 : std::numeric_limits<double>::quiet_NaN();
  };
  days(kTaskStart, kTaskFinish, row.startDay, row.endDay);
  if (std::isnan(row.startDay) || std::isnan(row.endDay) || row.endDay <= row.startDay)
    row.startDay = row.endDay = std::numeric_limits<double>::quiet_NaN();
  else if (row.milestone)
    row.endDay = row.startDay;
  days(kTaskBaselineStart, kTaskBaselineFinish, row.baselineStartDay, row.baselineEndDay);
  if (row.baselineEndDay <= row.baselineStartDay)
    row.baselineStartDay = row.baselineEndDay = std::numeric_limits<double>::quiet_NaN();
  if (const FieldValue* id = value(kTaskId)) {
    if (const std::optional<uint64_t> number = WholeNumber(*id))
      rowOfId_.emplace(*number, static_cast<uint32_t>(tasks_.size()));
  }
  row.name.shrink_to_fit();
  tasks_.push_back(std::move(row));
}

// Adds a resource's name to its task's cell. An assignment that matches no task read so far adds
// nothing here, though Record has already put its row in the assignments' table.
void HtmlWriter::AssignmentRecord(const std::vector<FieldValue>& values) {
  // A column missing from the catalogue has place kNone and ends here as well, before either value
  // is read.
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
  // Several assignments of one task build up a list such as "Crane, Welder", in the order of their
  // records.
  if (!resources.empty()) resources += ", ";
  resources += Trimmed(name.text);
}

void HtmlWriter::Record(const Section& section, std::vector<FieldValue>& values) {
  if (!sectionOpen_ || ended_) return;
  BeginPart(section);
  switch (part_) {
    case Part::None: return;
    case Part::Summary:
      if (summaryStatusDate_ < values.size() && std::isnan(statusDay_)) statusDay_ = DayOf(values[summaryStatusDate_]);
      return;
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

// The page has no place for embedded objects, so they are dropped.
void HtmlWriter::Object(const EmbeddedObject&) {}

void HtmlWriter::End(std::vector<Warning> warnings) {
  if (ended_) return;
  ended_ = true;
  warnings_ = std::move(warnings);
  for (const Property& property : properties_) {
    if (!std::isnan(statusDay_) || property.custom || !EqualsIgnoringCase(property.name, kStatusDate)) continue;
    if (property.value.kind == PropertyValue::Kind::DateTime || property.value.kind == PropertyValue::Kind::Text) {
      FieldValue date;
      date.text = property.value.text;
      statusDay_ = DayOf(date);
    }
  }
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
  for (int zoom : kZoomLevels) {
    const auto anchor = [&] {
      text_ += "#zoom";
      AppendUnsigned(text_, static_cast<uint64_t>(zoom));
    };
    anchor();
    text_ += ":target~div.plan svg.gantt{width:";
    AppendUnsigned(text_, static_cast<uint64_t>(zoom) * 100);
    text_ += "%;min-width:calc(";
    AppendUnsigned(text_, static_cast<uint64_t>(zoom));
    text_ += "*var(--axis-width))}\n";
    anchor();
    text_ += ":target~p.zoom a[href=\"";
    anchor();
    text_ += "\"]{font-weight:bold}\n";
    if (zoom >= kDaysSeenAtZoom) {
      anchor();
      text_ += ":target~div.plan .weekend.zoomed{display:inline}\n";
    }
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

// The properties that hold a value, a row each: an empty text, list or
// value says nothing and is left out.
void HtmlWriter::WriteProperties() {
  text_ += "<h2>Properties</h2>\n";
  bool any = false;
  for (const Property& property : properties_) {
    cell_.clear();
    switch (property.value.kind) {
      case PropertyValue::Kind::Empty: break;
      case PropertyValue::Kind::Text: cell_ = Trimmed(property.value.text); break;
      case PropertyValue::Kind::DateTime: AppendDateText(cell_, property.value.text); break;
      case PropertyValue::Kind::Integer:
      case PropertyValue::Kind::Real: AppendJsonNumber(cell_, property.value.number); break;
      case PropertyValue::Kind::List:
        for (const std::string& item : property.value.items) {
          const std::string_view shown = Trimmed(item);
          if (shown.empty()) continue;
          if (!cell_.empty()) cell_ += ", ";
          cell_ += shown;
        }
        break;
    }
    if (cell_.empty()) continue;
    text_ += any ? "<tr><th>" : "<table class=\"list\">\n<tbody>\n<tr><th>";
    any = true;
    AppendHtmlText(text_, property.name);
    text_ += "</th><td>";
    AppendHtmlText(text_, cell_);
    text_ += "</td></tr>\n";
  }
  text_ += any ? "</tbody>\n</table>\n" : "<p>The plan has no properties.</p>\n";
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
  // The zoom levels' anchors come before the plan, so that their :target
  // rules reach the chart; "fit" has none, and so undoes any zoom.
  text_ += "<div class=\"zoomto\" id=\"fit\"></div>";
  for (int zoom : kZoomLevels) {
    text_ += "<div class=\"zoomto\" id=\"zoom";
    AppendUnsigned(text_, static_cast<uint64_t>(zoom));
    text_ += "\"></div>";
  }
  text_ += "\n<p class=\"zoom\">Chart width: <a href=\"#fit\">fit</a>";
  for (int zoom : kZoomLevels) {
    text_ += "<a href=\"#zoom";
    AppendUnsigned(text_, static_cast<uint64_t>(zoom));
    text_ += "\">";
    AppendUnsigned(text_, static_cast<uint64_t>(zoom));
    text_ += "&#215;</a>";
  }
  text_ += "</p>\n";
  WriteLegend();
  text_ += "<div class=\"plan\">\n<table class=\"tasks\">\n<thead><tr><th>ID</th><th>Name</th><th>Duration</th>"
           "<th>Start</th><th>Finish</th><th>Predecessors</th>";
  if (resources) text_ += "<th>Resources</th>";
  text_ += "</tr></thead>\n<tbody>\n";
  for (const TaskRow& task : tasks_) {
    text_ += task.summary ? "<tr class=\"s\"><td>" : "<tr><td>";
    AppendHtmlText(text_, task.id);
    // A long name is cut short with an ellipsis; its cell's title holds it whole.
    text_ += "</td><td class=\"name";
    if (task.level > 0 && task.level < kIndentLevels) {
      text_ += " n";
      AppendUnsigned(text_, task.level);
      text_ += '"';
    } else if (task.level >= kIndentLevels) {
      text_ += "\" style=\"padding-left:";
      AppendUnsigned(text_, 6 + 14 * static_cast<uint64_t>(task.level));
      text_ += "px\"";
    } else {
      text_ += '"';
    }
    text_ += " title=\"";
    AppendHtmlText(text_, task.name);
    text_ += "\">";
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
    // Entries without a readable id share the end iterator with ids that no row has, and both are
    // written out as they came.
    const auto row = entry.hasId ? rowOfUniqueId_.find(entry.uniqueId) : rowOfUniqueId_.end();
    if (row == rowOfUniqueId_.end()) {
      AppendHtmlText(text_, entry.text);
      return;
    }
    // Only the id is exchanged: if the task with unique id 7 has ID 5, "7FS+8 hrs" is shown as
    // "5FS+8 hrs".
    AppendHtmlText(text_, entry.lead);
    AppendHtmlText(text_, tasks_[row->second].id);
    AppendHtmlText(text_, entry.link);
  });
}

// What the chart's colours stand for, of the marks the plan has.
void HtmlWriter::WriteLegend() {
  bool critical = false, progress = false, baseline = false;
  for (const TaskRow& task : tasks_) {
    critical = critical || (task.critical && !std::isnan(task.startDay));
    progress = progress || (task.complete > 0 && !task.summary && !task.milestone && !std::isnan(task.startDay));
    baseline = baseline || !std::isnan(task.baselineStartDay) || !std::isnan(task.baselineEndDay);
  }
  text_ += "<p class=\"legend\"><span class=\"key bar\"></span>task";
  if (critical) text_ += "<span class=\"key crit\"></span>critical";
  if (progress) text_ += "<span class=\"key done\"></span>% complete";
  if (baseline) text_ += "<span class=\"key base\"></span>baseline";
  if (!std::isnan(statusDay_)) text_ += "<span class=\"key status\"></span>status date";
  text_ += "</p>\n";
}

void HtmlWriter::AppendAt(double day) {
  AppendJsonNumber(text_, std::round((day - axisStart_) / axisDays_ * 1e6) / 1e4);
  text_ += '%';
}

void HtmlWriter::AppendSpan(std::string_view cls, double from, double to, double y, double height) {
  text_ += "<rect class=\"";
  text_ += cls;
  text_ += "\" x=\"";
  AppendAt(from);
  text_ += "\" y=\"";
  AppendNumber(text_, y);
  text_ += "\" width=\"";
  AppendAt(axisStart_ + (to - from));
  text_ += "\" height=\"";
  AppendNumber(text_, height);
  text_ += "\"/>\n";
}

void HtmlWriter::AppendVertical(std::string_view cls, double day, double y1, double y2) {
  text_ += "<line class=\"";
  text_ += cls;
  text_ += "\" x1=\"";
  AppendAt(day);
  text_ += "\" y1=\"";
  AppendNumber(text_, y1);
  text_ += "\" x2=\"";
  AppendAt(day);
  text_ += "\" y2=\"";
  AppendNumber(text_, y2);
  text_ += "\"/>\n";
}

void HtmlWriter::WriteChart() {
  // The dates shown pick the axis's unit: the tasks', their baselines' and
  // the status date.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  const auto take = [&](double from, double to) {
    if (!std::isnan(from)) first = std::min(first, from), last = std::max(last, from);
    if (!std::isnan(to)) first = std::min(first, to), last = std::max(last, to);
  };
  for (const TaskRow& task : tasks_) {
    take(task.startDay, task.milestone ? task.startDay + 1 : task.endDay);
    take(task.baselineStartDay, task.baselineEndDay);
  }
  take(statusDay_, statusDay_ + 1);
  const bool dated = first <= last;
  if (!dated) first = last = 0;
  const AxisUnit unit = AxisUnitForSpan(last - first);
  // The axis runs from the unit's boundary on or before the first day to
  // the one on or after the last, a unit at least.
  const auto boundaryOnOrBefore = [unit](int64_t day) {
    switch (unit) {
      case AxisUnit::Days: return day;
      case AxisUnit::Weeks: return day - DaysSinceMonday(day);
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
  axisStart_ = static_cast<double>(axisStart);
  axisDays_ = static_cast<double>(axisEnd - axisStart);
  const int height = kAxisHeight + kRowHeight * static_cast<int>(tasks_.size());

  // The chart is as wide as it is given, but never narrower than its
  // labels need: a unit's label takes this many pixels.
  constexpr uint64_t kLabelWidth = 18;
  text_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\" height=\"";
  AppendUnsigned(text_, static_cast<uint64_t>(height));
  text_ += "\" style=\"--axis-width:";
  AppendUnsigned(text_, kLabelWidth * (ticks.size() - 1));
  text_ += "px\" class=\"gantt ";
  text_ += unit == AxisUnit::Days ? "days" : unit == AxisUnit::Weeks ? "weeks" : "months";
  text_ += "\">\n<defs>\n";
  for (std::string_view kind : {"", "-crit"}) {
    text_ += "<marker id=\"arrow";
    text_ += kind;
    text_ +=
        "\" viewBox=\"0 0 6 6\" refX=\"6\" refY=\"3\" markerWidth=\"6\" markerHeight=\"6\" "
        "orient=\"auto\"><path class=\"arrowhead";
    text_ += kind.empty() ? "" : " crit";
    text_ += "\" d=\"M0,0L6,3L0,6z\"/></marker>\n";
  }
  text_ += "<pattern id=\"rows\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" width=\"10\" height=\"";
  AppendUnsigned(text_, 2 * kRowHeight);
  text_ += "\"><rect class=\"stripe\" x=\"0\" y=\"";
  AppendUnsigned(text_, kRowHeight);
  text_ += "\" width=\"10\" height=\"";
  AppendUnsigned(text_, kRowHeight);
  text_ += "\"/></pattern>\n</defs>\n";
  text_ += "<rect class=\"head\" x=\"0\" y=\"0\" width=\"100%\" height=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\"/>\n<rect fill=\"url(#rows)\" x=\"0\" y=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" width=\"100%\" height=\"";
  AppendUnsigned(text_, static_cast<uint64_t>(height - kAxisHeight));
  text_ += "\"/>\n";

  // At day scale the weekends are shaded: each run of Saturday and Sunday.
  // At week scale they are there too, but shown only while the chart is
  // zoomed in far enough for days to be seen.
  if (unit != AxisUnit::Months) {
    const std::string_view cls = unit == AxisUnit::Days ? "weekend" : "weekend zoomed";
    for (int64_t day = axisStart; day < axisEnd; ++day) {
      const int64_t weekday = DaysSinceMonday(day);
      if (weekday < 5) continue;
      const int64_t end = std::min(axisEnd, day + (7 - weekday));
      AppendSpan(cls, static_cast<double>(day), static_cast<double>(end), kAxisHeight, height - kAxisHeight);
      day = end - 1;
    }
  }

  // The ticks, the axis line, and a label per tick but the last (a label
  // names the unit that begins at its tick); above them the month (or for
  // months the year) where it begins.
  for (int64_t tick : ticks) AppendVertical("tick", static_cast<double>(tick), 22, height);
  text_ += "<line class=\"axis\" x1=\"0\" y1=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\" x2=\"100%\" y2=\"";
  AppendUnsigned(text_, kAxisHeight);
  text_ += "\"/>\n";
  const auto label = [&](double day, int y, std::string_view what, int64_t number) {
    text_ += "<text class=\"label\" x=\"";
    AppendAt(day);
    text_ += "\" dx=\"3\" y=\"";
    AppendUnsigned(text_, static_cast<uint64_t>(y));
    text_ += "\">";
    text_ += what;
    if (number >= 0) {
      if (!what.empty()) text_ += ' ';
      AppendUnsigned(text_, static_cast<uint64_t>(number));
    }
    text_ += "</text>\n";
  };
  // Whether the upper label changes (a new month, or for months a new year)
  // at tick t; the first tick's label is left out when the next change
  // comes within two ticks, where the two would overlap.
  const auto changesAt = [&](size_t t) {
    const CivilDate date = CivilFromDays(ticks[t]);
    if (unit == AxisUnit::Months) return date.month == 1;
    return date.month != CivilFromDays(ticks[t - 1]).month;
  };
  for (size_t t = 0; t + 1 < ticks.size(); ++t) {
    const CivilDate date = CivilFromDays(ticks[t]);
    const auto at = static_cast<double>(ticks[t]);
    bool upper = t == 0 || changesAt(t);
    for (size_t next = 1; t == 0 && next <= 2 && next + 1 < ticks.size(); ++next) upper = upper && !changesAt(next);
    if (unit == AxisUnit::Months) {
      if (upper) label(at, 16, "", date.year);
      label(at, 34, kMonths[date.month - 1].substr(0, 1), -1);
    } else {
      if (upper) label(at, 16, kMonths[date.month - 1], date.year);
      label(at, 34, "", date.day);
    }
    MaybeFlush();
  }

  // A shape in pixels around a day's place: a nested svg there holds it.
  const auto shapeAt = [&](double day, std::string_view cls, std::span<const Point> points) {
    text_ += "<svg x=\"";
    AppendAt(day);
    text_ += "\" class=\"at\">";
    AppendPointsShape(text_, "polygon", cls, points);
    text_ += "</svg>\n";
  };

  // The tasks' marks, a row each: the baseline under the bar, the bar, its
  // progress within it.
  for (size_t row = 0; row < tasks_.size(); ++row) {
    const TaskRow& task = tasks_[row];
    const double top = RowTop(row);
    const bool baseStart = !std::isnan(task.baselineStartDay), baseEnd = !std::isnan(task.baselineEndDay);
    if (baseStart && baseEnd) {
      AppendSpan("base", task.baselineStartDay, task.baselineEndDay, top + 18, 3);
    } else if (baseStart || baseEnd) {
      AppendVertical("baseend", baseStart ? task.baselineStartDay : task.baselineEndDay, top + 15, top + 21);
    }
    if (std::isnan(task.startDay)) continue;
    if (task.milestone) {
      const double middle = top + kRowHeight / 2.0;
      const Point diamond[] = {{0, middle - kDiamond}, {kDiamond, middle}, {0, middle + kDiamond},
                               {-kDiamond, middle}};
      shapeAt(task.startDay + 0.5, task.critical ? "ms crit" : "ms", diamond);
    } else if (task.summary) {
      // A band over the days, with a point down at each end.
      const double y = top + 6;
      AppendSpan("sum", task.startDay, task.endDay, y, 5);
      const Point left[] = {{0, y}, {5, y}, {0, y + 10}};
      const Point right[] = {{0, y}, {-5, y}, {0, y + 10}};
      shapeAt(task.startDay, "sum", left);
      shapeAt(task.endDay, "sum", right);
    } else {
      AppendSpan(task.critical ? "bar crit" : "bar", task.startDay, task.endDay, top + 5, 12);
      if (task.complete > 0) {
        const double done = task.startDay + (task.endDay - task.startDay) * task.complete / 100;
        AppendSpan(task.critical ? "done crit" : "done", task.startDay, done, top + 9, 4);
      }
    }
    MaybeFlush();
  }

  // The links: predecessors are unique ids, each perhaps with a link type
  // and a lag after it ("7FS+8 hrs").
  for (size_t row = 0; row < tasks_.size(); ++row) {
    const TaskRow& task = tasks_[row];
    if (std::isnan(task.startDay) || task.predecessors.empty()) continue;
    ForEachPredecessor(task.predecessors, [&](const PredecessorEntry& entry) {
      const auto predecessor = entry.hasId ? rowOfUniqueId_.find(entry.uniqueId) : rowOfUniqueId_.end();
      if (predecessor == rowOfUniqueId_.end() || std::isnan(tasks_[predecessor->second].startDay)) return;
      WriteLink(predecessor->second, row, entry.link.substr(0, 2));
    });
    MaybeFlush();
  }
  if (!std::isnan(statusDay_)) AppendVertical("status", statusDay_ + 1, kAxisHeight, height);
  text_ += "</svg>\n";
}

// An arrow from the end of task from that the link's type names to the end
// of task to: out of its end by a stub (rightwards from a finish, leftwards
// from a start), to the row boundary above (or below) the task's row, along
// it, and into the task's end by a stub (from the left into a start, from
// the right into a finish). The stubs are pixels, so that the arrow keeps
// its form at every width: the turns are drawn in nested svg elements at
// the two ends' places, and the run between them, whose two ends are off
// their places by different stubs, as a line to 100% of a nested svg that
// spans the two places, within one shifted by the far end's stub.
void HtmlWriter::WriteLink(size_t from, size_t to, std::string_view type) {
  constexpr double kStub = 6;
  const TaskRow& before = tasks_[from];
  const TaskRow& after = tasks_[to];
  const bool fromFinish = type != "SS" && type != "SF";
  const bool toStart = type != "FF" && type != "SF";
  const auto end = [](const TaskRow& task, bool finish) {
    if (task.milestone) return task.startDay + 0.5;
    return finish ? task.endDay : task.startDay;
  };
  const double x1 = end(before, fromFinish), x2 = end(after, !toStart);
  const double out = fromFinish ? kStub : -kStub;
  const double in = toStart ? -kStub : kStub;
  const double y1 = RowTop(from) + kRowHeight / 2.0;
  const double y2 = RowTop(to) + kRowHeight / 2.0;
  const double boundary = to > from ? RowTop(to) : RowTop(to) + kRowHeight;
  // A nested svg at a day's place, as wide as days when there are any.
  const auto openAt = [&](double day, double days = 0) {
    text_ += "<svg x=\"";
    AppendAt(day);
    if (days > 0) {
      text_ += "\" width=\"";
      AppendAt(axisStart_ + days);
    }
    text_ += "\" class=\"at\">";
  };

  text_ += before.critical && after.critical ? "<g class=\"link crit\">" : "<g class=\"link\">";
  openAt(x1);
  if (x1 == x2) {
    const Point route[] = {{0, y1}, {out, y1}, {out, boundary}, {in, boundary}, {in, y2}, {0, y2}};
    AppendPointsShape(text_, "polyline", "end", route);
    text_ += "</svg></g>\n";
    return;
  }
  const Point leaving[] = {{0, y1}, {out, y1}, {out, boundary}};
  AppendPointsShape(text_, "polyline", "out", leaving);
  text_ += "</svg>";
  const bool rightwards = x1 < x2;
  const double leftStub = rightwards ? out : in, rightStub = rightwards ? in : out;
  openAt(std::min(x1, x2), std::abs(x2 - x1));
  text_ += "<svg x=\"";
  AppendNumber(text_, rightStub);
  // The run goes the arrow's way: from its left end, or from its right.
  text_ += "\" class=\"at\"><line class=\"run\" x1=\"";
  const auto leftEnd = [&] { AppendNumber(text_, leftStub - rightStub); };
  if (rightwards) leftEnd(); else text_ += "100%";
  text_ += "\" y1=\"";
  AppendNumber(text_, boundary);
  text_ += "\" x2=\"";
  if (rightwards) text_ += "100%"; else leftEnd();
  text_ += "\" y2=\"";
  AppendNumber(text_, boundary);
  text_ += "\"/></svg></svg>";
  openAt(x2);
  const Point arriving[] = {{in, boundary}, {in, y2}, {0, y2}};
  AppendPointsShape(text_, "polyline", "end", arriving);
  text_ += "</svg></g>\n";
}

// The heading and the sentence go out unescaped, so they must be plain literals without markup
// characters.
void HtmlWriter::WriteTable(const Table& table, std::string_view heading, std::string_view none) {
  text_ += "<h2>";
  text_ += heading;
  text_ += "</h2>\n";
  // XHTML wants a row in each table body and a cell in each row, so a table without rows or
  // without known columns becomes the sentence instead.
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
  // Unlike the other parts this one vanishes when empty, heading included; a list without items
  // would not be valid XHTML either.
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
