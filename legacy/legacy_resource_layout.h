// The legacy resource table as data: the fixed record of the resource
// "FixFix   0" stream, as record offsets, and the keys of a row's deferred
// items with what each reads and fills. The legacy resource reader reads
// through these, and the test plans are written through the same shape, so
// each offset and key lives here once.
#pragma once

#include <cstdint>

// A resource record. Widths: u32 unless a comment says otherwise; a 48-bit
// value is a u32 low part then a u16 high part, of which the record keeps the
// low part as an integer in the first four bytes of its slot.
struct LegacyResourceShape {
  uint16_t recordBytes;
  uint16_t uniqueId;     // 0xFFFFFFFF ends the table
  uint16_t rowNumber;
  uint16_t indexFlag14;  // as stored
  uint16_t legacyFlagWord;
  uint16_t kindCode;     // u8
  uint16_t kindCode2;    // u8
  uint16_t calendarId;
  uint16_t stamp32, stamp33;  // u16 time, then u16 day
  uint16_t rateA, rateB;      // 8 bytes, copied
  uint16_t field3Value, field234Value;
  // 48-bit values; 13 is the work that 25 is a part of (value A and B).
  uint16_t field13Value, field25Value, field24Value, field27Value, field6Value, field26Value;
  uint16_t field31Value, field28Value, field29Value, field17Value, field14Value, field16Value;
  uint16_t field18Value, field19Value, field20Value, field21Value;
  // Value references (the complement of an offset in "FixDeferFix   0"). A
  // text reference whose complement is above kLegacyNearOffsetLimit names
  // no text.
  uint16_t nameReference, text2Reference;
  // The row's item list. 0 also marks a record that the row search passes
  // over while a later record of the same row number carries a list.
  uint16_t itemListReference;
};

inline constexpr LegacyResourceShape kLegacyResourceRecord{
    .recordBytes = 196,
    .uniqueId = 0, .rowNumber = 4, .indexFlag14 = 8, .legacyFlagWord = 12,
    .kindCode = 20, .kindCode2 = 22, .calendarId = 24, .stamp32 = 28, .stamp33 = 32,
    .rateA = 36, .rateB = 44, .field3Value = 52, .field234Value = 110,
    .field13Value = 56, .field25Value = 62, .field24Value = 68, .field27Value = 74, .field6Value = 80,
    .field26Value = 86, .field31Value = 92, .field28Value = 98, .field29Value = 104, .field17Value = 114,
    .field14Value = 120, .field16Value = 126, .field18Value = 132, .field19Value = 138, .field20Value = 144,
    .field21Value = 150,
    .nameReference = 156, .text2Reference = 160, .itemListReference = 192,
};

inline constexpr uint32_t kLegacyNearOffsetLimit = 0xFFFFFF;

// ---------------------------------------------------------------------------
// Deferred items. Texts are named by a value reference in the data's first
// four bytes.

// The record members the items fill. Groups are arrays of the record; a rule
// names the array index of its first key.
enum class LegacyResourceItem : uint8_t {
  kText3, kText10, kText35, kTexts, kDaysA, kDaysB, kNumbers, kDurations, kDurationUnits,
  kEntryCount87, kDaysC, kLink, kLegacyValues,
};

enum class LegacyItemRead : uint8_t {
  kText,            // the text the reference names
  kNearText,        // the same, only when the reference's complement is at most kLegacyNearOffsetLimit
  kSecondU16,       // u16 at data bytes 2 and 3
  kEightBytes,      // data bytes 0 to 7, copied
  kU32,             // data bytes 0 to 3
  kU16,             // data bytes 0 and 1
  kTextUnitsBy6,    // the named text's unit count divided by 6; the text is not kept
  kHyperlink,       // the hyperlink blob the reference names
  kDeferredValue,   // up to eight data bytes, zero when the first is 0
};

// The data bytes a read needs: an item with less data is ignored.
constexpr uint32_t DataBytesRead(LegacyItemRead read) {
  switch (read) {
    case LegacyItemRead::kEightBytes: return 8;
    case LegacyItemRead::kU16: return 2;
    case LegacyItemRead::kDeferredValue: return 0;
    default: return 4;
  }
}

// Keys first..last fill the entries firstIndex, firstIndex + 1, ... of one
// member.
struct LegacyResourceItemRule {
  uint16_t first;
  uint16_t last;
  uint8_t firstIndex;
  LegacyResourceItem item;
  LegacyItemRead read;

  constexpr bool Holds(uint32_t key) const { return key >= first && key <= last; }
  constexpr uint8_t IndexOf(uint32_t key) const { return static_cast<uint8_t>(firstIndex + (key - first)); }
};

namespace legacy_resource_items {
using I = LegacyResourceItem;
using R = LegacyItemRead;
// Every key not here fills nothing.
inline constexpr LegacyResourceItemRule kRules[] = {
    {61, 61, 0, I::kText3, R::kNearText},
    {62, 62, 0, I::kText10, R::kText},
    {63, 63, 0, I::kText35, R::kText},
    {64, 93, 1, I::kTexts, R::kText},  // texts[k] is entry k
    {94, 103, 0, I::kDaysA, R::kSecondU16},
    {104, 113, 0, I::kDaysB, R::kSecondU16},
    {114, 133, 0, I::kNumbers, R::kEightBytes},
    {134, 143, 0, I::kDurations, R::kU32},
    {144, 153, 0, I::kDurationUnits, R::kU16},
    {155, 155, 0, I::kEntryCount87, R::kTextUnitsBy6},
    {157, 166, 0, I::kDaysC, R::kSecondU16},
    {168, 168, 0, I::kLink, R::kHyperlink},
    {170, 179, 0, I::kLegacyValues, R::kDeferredValue},
};
}  // namespace legacy_resource_items

// The rule of a key; null when the key fills nothing.
constexpr const LegacyResourceItemRule* LegacyResourceItemRuleOf(uint32_t key) {
  for (const LegacyResourceItemRule& rule : legacy_resource_items::kRules)
    if (rule.Holds(key)) return &rule;
  return nullptr;
}

// The key that fills index of a member; 0 when none does.
constexpr uint16_t LegacyResourceItemKey(LegacyResourceItem item, unsigned index = 0) {
  for (const LegacyResourceItemRule& rule : legacy_resource_items::kRules)
    if (rule.item == item && index >= rule.firstIndex && index - rule.firstIndex <= unsigned{rule.last} - rule.first)
      return static_cast<uint16_t>(rule.first + (index - rule.firstIndex));
  return 0;
}
