#include "host/document/typed_value.h"

#include <array>
#include <charconv>
#include <cmath>

#include "host/document/document.h"
#include "planfilter/host_interface.h"

namespace planhost {
namespace {

// The text fields (type code 5) whose values are "Yes" or "No".
constexpr std::string_view kFlagHeadings[] = {
    "Assignment",        "Budget",          "Can Level",       "Confirmed",
    "Critical",          "Effort Driven",   "Generic",         "Hide Bar",
    "Ignore Resource Calendar", "Ignore Warnings", "Level Assignments", "Leveling Can Split",
    "Linked Fields",     "Marked",          "Milestone",       "Overallocated",
    "Recurring",         "Rollup",          "Subproject Read Only", "Summary",
    "Warning",
};
// The numbered custom flags: "Flag1" to "Flag20".
constexpr std::string_view kNumberedFlagPrefix = "Flag";

// The text fields whose values are whole numbers: identifiers, counts,
// levels and the priority (0 to 1000).
constexpr std::string_view kIntegerHeadings[] = {
    "ID", "Objects", "Outline Level", "Priority", "Resource ID", "Unique ID",
};

// The text fields that hold days: the resource's baselines, which the
// resource catalogue declares as text and the filter writes as "NA".
constexpr std::string_view kDateHeadings[] = {"Baseline Finish", "Baseline Start"};

// The value type of each type code below kFieldTypeCodeCount, by its
// descriptor's lowest code (host/document/value_presentation.h).
constexpr auto kValueTypeOfCode = [] {
  std::array<ValueType, kFieldTypeCodeCount> types{};
  types.fill(ValueType::kText);
  types[0] = ValueType::kCost;
  types[1] = ValueType::kDate;
  types[2] = ValueType::kHours;    // work
  types[3] = ValueType::kNumber;
  types[6] = ValueType::kPercent;  // block-table percentages, legacy percentages and max units
  types[7] = ValueType::kRate;
  types[8] = ValueType::kHours;    // durations and work in the unit written after them
  types[9] = ValueType::kHours;    // slack
  types[11] = ValueType::kNumber;
  types[12] = ValueType::kUnits;
  return types;
}();

// The texts the filter writes for "no value" in a text field: a resource
// field of an assignment without one, and a task without a calendar. Their
// padding tells them from a user's own text.
constexpr std::string_view kNoValueWords[] = {"Unassigned ", " None"};
constexpr std::string_view kNotAvailable = "NA";
// A flag's texts (the host's words kWordTrue and kWordFalse).
constexpr std::string_view kYes = "Yes", kNo = "No";

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// "YYYY-MM-DD" at the start of text, as the builder writes a day.
bool StartsWithIsoDay(std::string_view text) {
  return text.size() >= 10 && IsDigits(text.substr(0, 4)) && text[4] == '-' && IsDigits(text.substr(5, 2)) &&
         text[7] == '-' && IsDigits(text.substr(8, 2));
}

// The shortest decimal that reads back to the float, as a double: a 32-bit
// number without the noise that widening it adds (24.1f is 24.1, not
// 24.100000381469727).
double ShortestOfFloat(float value) {
  if (!std::isfinite(value)) return value;
  char digits[48];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  double shortest = value;
  std::from_chars(digits, written.ptr, shortest);
  return shortest;
}

// Hours in one unit of a duration's display unit (" hrs", " edays", " Mins",
// " wks", with the estimate mark or not). A day is 24 hours and a week 168,
// as the filter counts them; a unit that is no time (a material's label)
// leaves the number as it is.
double HoursPerUnit(std::string_view unit) {
  unit = Trimmed(unit);
  if (!unit.empty() && unit.back() == '?') unit.remove_suffix(1);
  if (unit.size() > 1 && unit.front() == 'e') unit.remove_prefix(1);  // elapsed time
  struct UnitHours {
    std::string_view unit;
    double hours;
  };
  static constexpr UnitHours kUnits[] = {
      {"hrs", 1},          {"hr", 1},           {"h", 1},          {"mins", 1.0 / 60}, {"Mins", 1.0 / 60},
      {"min", 1.0 / 60},   {"m", 1.0 / 60},     {"days", 24},      {"day", 24},        {"d", 24},
      {"wks", 168},        {"wk", 168},         {"w", 168},
  };
  for (const UnitHours& known : kUnits)
    if (known.unit == unit) return known.hours;
  return 1;
}

// A number as its type reads it: hours from the unit written after it,
// a cost to the cent, a 32-bit one without widening noise.
double TypedNumber(ValueType type, double number, bool single, std::string_view unit) {
  if (single) number = ShortestOfFloat(static_cast<float>(number));
  switch (type) {
    case ValueType::kHours: {
      const double hours = number * HoursPerUnit(unit);
      // A 32-bit number in another unit keeps its own precision in hours.
      return single ? ShortestOfFloat(static_cast<float>(hours)) : hours;
    }
    case ValueType::kCost: return std::isfinite(number) ? std::round(number * 100) / 100 : number;
    default: return number;
  }
}

TypedValue Null() { return {}; }
TypedValue Text(std::string_view text) { return {TypedValue::Kind::Text, text, 0}; }
TypedValue Number(double number) { return {TypedValue::Kind::Number, {}, number}; }

// A value written as text, read by its field's type.
TypedValue TypedText(ValueType type, std::string_view text) {
  const std::string_view trimmed = Trimmed(text);
  if (trimmed.empty()) return Null();
  for (std::string_view word : kNoValueWords)
    if (text == word) return Null();
  if (type == ValueType::kText) return Text(trimmed);
  if (trimmed == kNotAvailable) return Null();
  switch (type) {
    case ValueType::kFlag:
      if (trimmed == kYes) return {TypedValue::Kind::Boolean, {}, 1};
      if (trimmed == kNo) return {TypedValue::Kind::Boolean, {}, 0};
      return Text(trimmed);
    case ValueType::kDate:
      if (StartsWithIsoDay(trimmed)) return {TypedValue::Kind::Day, trimmed.substr(0, 10), 0};
      return Text(trimmed);
    case ValueType::kInteger: {
      long long whole = 0;
      const auto read = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), whole);
      if (read.ec == std::errc() && read.ptr == trimmed.data() + trimmed.size()) return Number(static_cast<double>(whole));
      return Text(trimmed);
    }
    default: {
      // A number and its unit written as text ("0 hrs", "100%").
      double number = 0;
      const auto read = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
      if (read.ec != std::errc()) return Text(trimmed);
      const std::string_view unit = trimmed.substr(static_cast<size_t>(read.ptr - trimmed.data()));
      return Number(TypedNumber(type, number, false, unit));
    }
  }
}

}  // namespace

const char* NameOfValueType(ValueType type) {
  for (const ValueTypeName& known : kValueTypeNames)
    if (known.type == type) return known.name;
  return "text";
}

ValueType ValueTypeOfField(std::string_view heading, uint32_t typeCode) {
  if (typeCode < kValueTypeOfCode.size() && kValueTypeOfCode[typeCode] != ValueType::kText)
    return kValueTypeOfCode[typeCode];
  if (typeCode != kFieldTypeText) return ValueType::kText;
  for (std::string_view flag : kFlagHeadings)
    if (heading == flag) return ValueType::kFlag;
  if (heading.starts_with(kNumberedFlagPrefix) && IsDigits(heading.substr(kNumberedFlagPrefix.size())))
    return ValueType::kFlag;
  for (std::string_view integer : kIntegerHeadings)
    if (heading == integer) return ValueType::kInteger;
  for (std::string_view date : kDateHeadings)
    if (heading == date) return ValueType::kDate;
  return ValueType::kText;
}

TypedValue TypedValueOf(ValueType type, const FieldValue& value) {
  switch (value.kind) {
    case FieldValue::Kind::Empty: return Null();
    case FieldValue::Kind::Text:
    case FieldValue::Kind::DateTime: return TypedText(type, value.text);
    case FieldValue::Kind::Number:
    case FieldValue::Kind::Quantity:
      if (!std::isfinite(value.number)) return Null();
      return Number(TypedNumber(type, value.number, value.single, value.text));
  }
  return Null();
}

bool CarriesEstimateMark(const FieldValue& value) {
  return (value.kind == FieldValue::Kind::Quantity || value.kind == FieldValue::Kind::Text) && !value.text.empty() &&
         value.text.back() == '?';
}

}  // namespace planhost
