/*
 * Turns the raw bytes of a record cell into what a user reads. A caller looks up the presentation
 * by type code, then hands it to PresentCell with the cell, the unit text and the date base. The
 * overload that returns a value forwards to the one that overwrites the caller's.
 */
#include "host/document/value_presentation.h"

#include <cstring>

#include "host/document/calendar_dates.h"

namespace planhost {
namespace {

constexpr TypePresentation kAsStored{~0u, CellLayout::kDouble, ValueShape::kNumber, 1, "a number, as stored"};

template <typename T>
T CellAs(const FieldValueCell& cell) {
  static_assert(sizeof(T) <= kFieldValueBytes);
  T value;
  std::memcpy(&value, cell.data(), sizeof value);
  return value;
}

}  // namespace

const TypePresentation& PresentationOfType(uint32_t typeCode, bool legacyWords) {
  // Legacy entries win where both tables list a code: code 0 reads a u32 with them and a double
  // without. Code 1 is in the shared table alone, so a legacy lookup falls through to it.
  if (legacyWords)
    for (const TypePresentation& type : kLegacyTypePresentations)
      if (type.typeCode == typeCode) return type;
  for (const TypePresentation& type : kTypePresentations)
    if (type.typeCode == typeCode) return type;
  return kAsStored;
}

FieldValue PresentCell(const TypePresentation& type, const FieldValueCell& cell, const std::string& unit,
                       uint32_t dateBase) {
  FieldValue value;
  PresentCell(type, cell, unit, dateBase, value);
  return value;
}

void PresentCell(const TypePresentation& type, const FieldValueCell& cell, std::string_view unit, uint32_t dateBase,
                 FieldValue& value) {
  // A reused value may still carry the flag from an earlier float cell.
  value.single = false;
  if (type.shape == ValueShape::kDay && type.cell == CellLayout::kUnsigned32 && dateBase != 0) {
    value.kind = unit.empty() ? FieldValue::Kind::DateTime : FieldValue::Kind::Text;
    value.text.assign(IsoDayStart(dateBase, CellAs<uint32_t>(cell)));
    value.text += unit;
    value.number = 0;
    return;
  }
  switch (type.cell) {
    case CellLayout::kDouble: value.number = CellAs<double>(cell) / type.divisor; break;
    // The divisor is a double, so a u32 of 300 over 600 gives 0.5 and not 0.
    case CellLayout::kUnsigned32: value.number = CellAs<uint32_t>(cell) / type.divisor; break;
    case CellLayout::kFloat32:
      // Divided as a float, so that it keeps the float's shortest form.
      value.number = CellAs<float>(cell) / static_cast<float>(type.divisor);
      value.single = true;
      break;
  }
  if (unit.empty()) {
    value.kind = FieldValue::Kind::Number;
    value.text.clear();
  } else {
    value.kind = FieldValue::Kind::Quantity;
    value.text.assign(unit);
  }
}

}  // namespace planhost
