// host/document (libplandocument): the document the filter's output describes.
// How the host shows a record value: by the type code of its field (the
// code its descriptor words stand for), which says what the 12-byte cell of
// SOEmitFieldValue holds, what the value is to a user, and the divisor that
// turns the number in the file into the number a user sees. Text that the
// filter writes after a typed value in the same field is its unit: the value
// is then a quantity ("8 hrs"), otherwise a plain number or a date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/document/document.h"
#include "host/engine/output_sink.h"

namespace planhost {

enum class CellLayout : uint8_t {
  kDouble,      // an IEEE double in the first eight bytes: the record writers' slots
  kUnsigned32,  // a u32 in the first four bytes: identifiers, counts, codes, day numbers
  kFloat32,     // a 32-bit IEEE float in the first four bytes: the formatting operations' numbers
};

enum class ValueShape : uint8_t {
  kNumber,  // a number, or a quantity when a unit follows
  kDay,     // a day counted from the section's date base
};

struct TypePresentation {
  uint32_t typeCode;
  CellLayout cell;
  ValueShape shape;
  double divisor;     // what a user sees is the cell's number divided by this
  const char* shows;  // what the values of the type are
};

// One entry per type code the host can tell apart (codes that share their
// descriptor words read as the lowest of them: 0 for 10, 2 for 13, 5 for 4,
// 6 for 14). The divisors are those of the task fields, measured against the
// application's own XML exports of the same plans: a cost of 1.00 is kept
// as 100, 80 hours of work as 4 800 000 (thousandths of a minute), a slack
// of 80 hours as 48 000 (tenths of a minute). The resource and assignment
// fields measured the same way: a rate per hour is kept in the currency unit
// (10.00/hr as 10), and units, max units and peaks in hundredths of a
// percent (100% as 10 000). A material resource's units, which the filter
// writes as the stored number divided by 100 before the resource's label,
// take the same divisor (no plan at hand holds one to measure). No field
// declares type 11: shown as stored.
inline constexpr TypePresentation kTypePresentations[] = {
    {0, CellLayout::kDouble, ValueShape::kNumber, 100, "a cost in the currency unit, kept in hundredths"},
    {1, CellLayout::kUnsigned32, ValueShape::kDay, 1, "a date: the day, counted from the date base"},
    {2, CellLayout::kDouble, ValueShape::kNumber, 60000, "work in hours, kept in thousandths of a minute"},
    {3, CellLayout::kDouble, ValueShape::kNumber, 1, "a number"},
    {5, CellLayout::kUnsigned32, ValueShape::kNumber, 1, "text, or an identifier, count or code"},
    {6, CellLayout::kUnsigned32, ValueShape::kNumber, 1, "a whole number: a percentage"},
    {7, CellLayout::kDouble, ValueShape::kNumber, 1, "a rate in the currency unit, per the unit written after it"},
    {8, CellLayout::kFloat32, ValueShape::kNumber, 1, "a duration or work in the unit written after it"},
    {9, CellLayout::kUnsigned32, ValueShape::kNumber, 600, "a duration (a slack) in hours, kept in tenths of a minute"},
    {11, CellLayout::kDouble, ValueShape::kNumber, 1, "a number, as stored"},
    {12, CellLayout::kDouble, ValueShape::kNumber, 100, "units in percent, kept in hundredths of a percent"},
    {15, CellLayout::kDouble, ValueShape::kNumber, 1, "notes: text"},
};

// The legacy format declares some types with words of its own (its numbers
// are u32 cells: a cost, work or units in the same scale as the block-table
// doubles; its percentages are kept in hundredths, as the legacy task reader
// computes them and the legacy resource records store max units). Where its
// words differ from the block-table words of the same code, the code is
// shown by this table.
inline constexpr TypePresentation kLegacyTypePresentations[] = {
    {0, CellLayout::kUnsigned32, ValueShape::kNumber, 100, "a cost in the currency unit, kept in hundredths"},
    {2, CellLayout::kUnsigned32, ValueShape::kNumber, 60000, "work in hours, kept in thousandths of a minute"},
    {6, CellLayout::kUnsigned32, ValueShape::kNumber, 100, "a percentage, kept in hundredths of a percent"},
    {9, CellLayout::kUnsigned32, ValueShape::kNumber, 600, "a duration (a slack) in hours, kept in tenths of a minute"},
    {12, CellLayout::kUnsigned32, ValueShape::kNumber, 100, "units in percent, kept in hundredths of a percent"},
};

// The presentation of a type code, declared with the legacy format's own
// words or not; for a code not in the table (a value beyond the catalogue
// has none), a double shown as stored.
const TypePresentation& PresentationOfType(uint32_t typeCode, bool legacyWords = false);

// The value a cell shows, with the unit text that followed it in the field
// (empty for none). A day needs the section's date base (a Julian day
// number); without one (dateBase 0) it stays the day number.
FieldValue PresentCell(const TypePresentation& type, const FieldValueCell& cell, const std::string& unit,
                       uint32_t dateBase);
// The same, written over value (whose text keeps its room).
void PresentCell(const TypePresentation& type, const FieldValueCell& cell, std::string_view unit, uint32_t dateBase,
                 FieldValue& value);

}  // namespace planhost
