// The variable items of a resource row, as data: which item types (the
// 2000 generation: which keys) fill which member of the resource record, and
// how their values are read. The resource loader applies these rules and the
// test-plan writer takes its item types from them.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

// The record members the items fill. The groups are arrays of the record;
// a rule names the array index of its first type.
enum class ResourceItem : uint8_t {
  kName, kText2, kText3, kText10, kText35, kTexts, kUnitLabel, kText311, kText801, kText252,
  kField24, kField16, kNumbers, kCosts, kValuesC, kValuesD, kValuesE, kValuesF,
  kSingle753, kSingle754, kSingle756, kSingle757,
  kDurations, kDurationUnits, kStampsC, kDaysA, kDaysB, kKeyedValues,
  kEntryCount87, kNotes, kLink,
};

// What an item holds at its "Var2Data" offset, after the value's u32 byte
// count.
enum class ResourceItemContent : uint8_t {
  kText,       // UTF-16 text
  kDouble,     // 8 bytes as stored
  kU32,
  kU16,
  kSecondU16,  // the u16 after a first one
  kStamp,      // u16 time, then u16 day (timesC and daysC)
  kKeyedValue, // u16 marker, then the u32 value, kept when the marker is kResourceKeyMarker
  kSizeOver12, // the byte count itself, divided by 12
  kRange,      // the value's byte range (the notes)
  kLinkTriple, // text, address and sub-address of a hyperlink
};

// Types first, first + step, ..., last fill the entries firstIndex,
// firstIndex + 1, ... of one member (index 0 of a single member).
struct ResourceItemRule {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  uint8_t firstIndex;
  ResourceItem item;
  ResourceItemContent content;

  constexpr bool Holds(uint16_t type) const {
    return type >= first && type <= last && (type - first) % step == 0;
  }
  constexpr uint8_t IndexOf(uint16_t type) const { return static_cast<uint8_t>(firstIndex + (type - first) / step); }
};

inline constexpr uint16_t kResourceKeyMarker = 0x0701;

namespace resource_items {
using I = ResourceItem;
using C = ResourceItemContent;

// 12-byte items (2007 on) by value type; a type not here fills nothing.
// The types are the application's own field numbers.
inline constexpr ResourceItemRule kIndexed[] = {
    {1, 1, 1, 0, I::kName, C::kText},
    {2, 2, 1, 0, I::kText2, C::kText},
    {3, 3, 1, 0, I::kText3, C::kText},
    {10, 10, 1, 0, I::kText10, C::kText},
    {35, 35, 1, 0, I::kText35, C::kText},
    {8, 9, 1, 1, I::kTexts, C::kText},
    {30, 32, 1, 3, I::kTexts, C::kText},
    {97, 101, 1, 6, I::kTexts, C::kText},
    {225, 244, 1, 11, I::kTexts, C::kText},
    {299, 299, 1, 0, I::kUnitLabel, C::kText},
    {311, 311, 1, 0, I::kText311, C::kText},
    {801, 801, 1, 0, I::kText801, C::kText},
    {252, 252, 1, 0, I::kText252, C::kText},
    {15, 15, 1, 0, I::kField24, C::kDouble},
    {17, 17, 1, 0, I::kField16, C::kDouble},
    {112, 116, 1, 0, I::kNumbers, C::kDouble},
    {205, 219, 1, 5, I::kNumbers, C::kDouble},
    {123, 125, 1, 0, I::kCosts, C::kDouble},
    {166, 172, 1, 3, I::kCosts, C::kDouble},
    {343, 433, 10, 0, I::kValuesC, C::kDouble},
    {342, 432, 10, 0, I::kValuesD, C::kDouble},
    {761, 797, 4, 0, I::kValuesE, C::kDouble},
    {760, 796, 4, 0, I::kValuesF, C::kDouble},
    {753, 753, 1, 0, I::kSingle753, C::kDouble},
    {754, 754, 1, 0, I::kSingle754, C::kDouble},
    {756, 756, 1, 0, I::kSingle756, C::kDouble},
    {757, 757, 1, 0, I::kSingle757, C::kDouble},
    {117, 119, 1, 0, I::kDurations, C::kU32},
    {183, 189, 1, 3, I::kDurations, C::kU32},
    {120, 122, 1, 0, I::kDurationUnits, C::kU16},
    {245, 251, 1, 3, I::kDurationUnits, C::kU16},
    {173, 182, 1, 0, I::kStampsC, C::kStamp},
    {102, 106, 1, 0, I::kDaysA, C::kSecondU16},
    {220, 224, 1, 5, I::kDaysA, C::kSecondU16},
    {107, 111, 1, 0, I::kDaysB, C::kSecondU16},
    {190, 194, 1, 5, I::kDaysB, C::kSecondU16},
    {279, 297, 2, 0, I::kKeyedValues, C::kKeyedValue},
    {87, 87, 1, 0, I::kEntryCount87, C::kSizeOver12},
    {20, 20, 1, 0, I::kNotes, C::kRange},
    {136, 136, 1, 0, I::kLink, C::kLinkTriple},
};

// 8-byte items (2000) by key: the kind is the key's high byte; a key not
// here fills nothing.
inline constexpr ResourceItemRule kKeyed[] = {
    {0x0100, 0x0100, 0x100, 0, I::kName, C::kText},
    {0x0300, 0x0300, 0x100, 0, I::kText2, C::kText},
    {0x0400, 0x0400, 0x100, 0, I::kText3, C::kText},
    {0x0500, 0x0500, 0x100, 0, I::kText10, C::kText},
    {0x0600, 0x0600, 0x100, 0, I::kText35, C::kText},
    {0x0A00, 0x2700, 0x100, 1, I::kTexts, C::kText},
    {0x2800, 0x3100, 0x100, 0, I::kDaysA, C::kSecondU16},
    {0x3200, 0x3B00, 0x100, 0, I::kDaysB, C::kSecondU16},
    {0x3C00, 0x4F00, 0x100, 0, I::kNumbers, C::kDouble},
    {0x5000, 0x5900, 0x100, 0, I::kDurations, C::kU32},
    {0x6500, 0x6500, 0x100, 0, I::kEntryCount87, C::kSizeOver12},
    {0x6700, 0x7000, 0x100, 0, I::kStampsC, C::kStamp},
    {0x7B00, 0x7B00, 0x100, 0, I::kLink, C::kLinkTriple},
    {0x7D00, 0x8600, 0x100, 0, I::kCosts, C::kDouble},
};
}  // namespace resource_items

// The 2000 generation's keys as the 2013 and later versions write them: two
// kinds above the table (the name under 0x0300, the table's own item of row
// 0 under 0x9100 where earlier versions write 0x8F00). A stream whose items
// include that table item and no key of the two lowest kinds is of this
// form, and its keys are read kShiftedKeys lower.
inline constexpr uint16_t kShiftedKeys = 0x200;
inline constexpr uint16_t kKeyedTableItem = 0x8F00;
struct KeyedFormEvidence {
  bool lowestKinds = false;       // a key below 0x0300
  bool shiftedTableItem = false;  // key kKeyedTableItem + kShiftedKeys
  constexpr void See(uint16_t key) {
    if (key < 0x0100 + kShiftedKeys) lowestKinds = true;
    if (key == kKeyedTableItem + kShiftedKeys) shiftedTableItem = true;
  }
  constexpr uint16_t KeyShift() const { return shiftedTableItem && !lowestKinds ? kShiftedKeys : 0; }
};

// The rule of a type (key); null when the type fills nothing.
template <size_t N>
constexpr const ResourceItemRule* ResourceItemRuleOf(const ResourceItemRule (&rules)[N], uint16_t type) {
  for (const ResourceItemRule& rule : rules)
    if (rule.Holds(type)) return &rule;
  return nullptr;
}

// The type (key) that fills index of a member in a generation's item form;
// 0 when none does.
constexpr uint16_t ResourceItemType(VarMetaForm form, ResourceItem item, unsigned index = 0) {
  const auto find = [&](const auto& rules) -> uint16_t {
    for (const ResourceItemRule& rule : rules) {
      if (rule.item != item || index < rule.firstIndex) continue;
      const unsigned step = index - rule.firstIndex;
      if (step <= static_cast<unsigned>((rule.last - rule.first) / rule.step))
        return static_cast<uint16_t>(rule.first + step * rule.step);
    }
    return 0;
  };
  return form == VarMetaForm::kKeyedItems ? find(resource_items::kKeyed) : find(resource_items::kIndexed);
}
