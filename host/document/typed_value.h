// host/document (libplandocument): the document the filter's output describes.
// What a record value is to a program, beside the text a user sees. A
// field's value type follows from its declared type code and, for the text
// fields that hold flags and whole numbers, from its heading (the catalogue
// is the same in every plan of a generation; the values are not). A value
// is read by its field's type from the FieldValue the builder keeps, so the
// cell stays as small as before: its display text ("8 hrs?", "NA") and its
// typed value (8 hours, null) are two readings of the same cell.
#pragma once

#include <cstdint>
#include <string_view>

namespace planhost {

struct FieldValue;

// Which reading the views write: the typed values (the default), or the
// display texts the filter gives, as a user sees them.
enum class ValueMode : uint8_t { kTyped, kDisplay };

enum class ValueType : uint8_t {
  kText,     // text, its padding trimmed
  kDate,     // a day, without a time of day
  kHours,    // a duration, work or slack in hours
  kCost,     // a cost in the currency unit, rounded to cents
  kPercent,  // a percentage, as a number of percent
  kUnits,    // units in percent (100 for one full-time resource)
  kRate,     // a rate in the currency unit per hour, or per unit of a material
  kNumber,   // a number
  kFlag,     // yes or no
  kInteger,  // an identifier, count or level
};

struct ValueTypeName {
  ValueType type;
  const char* name;  // as the JSON view's catalogue and docs/values.md name it
};
inline constexpr ValueTypeName kValueTypeNames[] = {
    {ValueType::kText, "text"},       {ValueType::kDate, "date"},   {ValueType::kHours, "hours"},
    {ValueType::kCost, "cost"},       {ValueType::kPercent, "percent"}, {ValueType::kUnits, "units"},
    {ValueType::kRate, "rate"},       {ValueType::kNumber, "number"}, {ValueType::kFlag, "flag"},
    {ValueType::kInteger, "integer"},
};
const char* NameOfValueType(ValueType type);

// The value type of a field by its type code (FieldDefinition::typeCode)
// and heading.
ValueType ValueTypeOfField(std::string_view heading, uint32_t typeCode);

// A value as its field's type reads it. Text views into the FieldValue read
// (or into static text), so it lives no longer than that value.
struct TypedValue {
  enum class Kind : uint8_t {
    Null,     // no value: the filter's "no value" text for the field's kind
    Text,     // text
    Day,      // text: "YYYY-MM-DD"
    Number,   // number
    Boolean,  // number: 1 for yes, 0 for no
  };
  Kind kind = Kind::Null;
  std::string_view text;
  double number = 0;
  bool operator==(const TypedValue&) const = default;
};

// A value that its field's type cannot read (a flag that is neither yes nor
// no, a whole number written as a word) keeps its text, trimmed: nothing
// the filter wrote is lost.
TypedValue TypedValueOf(ValueType type, const FieldValue& value);

// The display text's estimate mark: a duration the plan holds as an estimate
// ends in "?" ("8 hrs?").
bool CarriesEstimateMark(const FieldValue& value);

}  // namespace planhost
