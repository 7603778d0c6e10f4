// The legacy task record and the keys of a task's deferred items. A task
// record of the task "FixFix   0" stream is 316 or 366 bytes (the layout
// byte chooses, see kLegacyTaskRecord); the members the reader takes lie at
// the same record offsets in both sizes, but for the item-list reference,
// which lies past the record's end, in bytes 22 to 25 of the next record
// (LegacyTaskSizeShape). The reader and the test-plan writer take the offsets
// and keys from here.
//
// Members are little-endian: u16, u32, a stamp (u16 time of day in tenths of
// a minute, then u16 day), or a 48-bit value (u32 low part, then u16 high
// part, of which only the low part is kept).
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"
#include "tasks/task_item_types.h"

// One bit of a flag byte.
struct LegacyFlagBit {
  uint16_t offset;
  uint8_t mask;
};

struct LegacyTaskLayout {
  uint16_t uniqueId;  // u32; 0xFFFFFFFF: no task
  uint16_t rowNumber;  // u32
  uint16_t flag63Word;  // u32

  // Flags kept as single bits of a byte (stored as 0 or 1), and two kept as
  // whole bytes.
  LegacyFlagBit flag65, flag58, legacyFlag74, flag73, flag64, flag69, flag62, flag61;
  uint16_t flag60, flag59;

  // Stamps.
  uint16_t stamp23, stamp24, stamp71, stamp2, stamp3, stamp13, stamp16, stamp12, stamp15, stamp55, stamp57,
      stamp22, stamp25;
  // u16s.
  uint16_t day70, outlineLevel, unit1, unit18, code54, unit28, code7, code76, accrualCode;
  // u32s.
  uint16_t duration26, duration27legacy, duration1, duration19, duration20, duration18, duration28;
  // 48-bit values.
  uint16_t field5Value, field29Value, field30Value, field31Value, field33Value, field34Value, field41Value,
      field42Value, field43Value, field6Value, field37Value, field39Value, field40Value, field38Value;

  uint16_t nameReference;  // u32: complement of the name's offset in "FixDeferFix   0"

  constexpr uint32_t FirstByte() const { return uniqueId; }
};

inline constexpr LegacyTaskLayout kLegacyTaskLayout{
    .uniqueId = static_cast<uint16_t>(kLegacyTaskRecord.uniqueIdOffset),
    .rowNumber = static_cast<uint16_t>(kLegacyTaskRecord.rowIdOffset),
    .flag63Word = 34,
    .flag65 = {38, 0x01}, .flag58 = {38, 0x02}, .legacyFlag74 = {38, 0x20}, .flag73 = {38, 0x40},
    .flag64 = {39, 0x02}, .flag69 = {41, 0x04}, .flag62 = {45, 0x08}, .flag61 = {45, 0x10},
    .flag60 = 42, .flag59 = 43,
    .stamp23 = 46, .stamp24 = 50, .stamp71 = 58, .stamp2 = 122, .stamp3 = 126, .stamp13 = 130, .stamp16 = 134,
    .stamp12 = 138, .stamp15 = 142, .stamp55 = 146, .stamp57 = 164, .stamp22 = 182, .stamp25 = 186,
    .day70 = 56, .outlineLevel = 74, .unit1 = 98, .unit18 = 112, .code54 = 114, .unit28 = 120, .code7 = 154,
    .code76 = 160, .accrualCode = 162,
    .duration26 = 62, .duration27legacy = 66, .duration1 = 94, .duration19 = 100, .duration20 = 104,
    .duration18 = 108, .duration28 = 116,
    .field5Value = 194, .field29Value = 200, .field30Value = 206, .field31Value = 212, .field33Value = 218,
    .field34Value = 224, .field41Value = 230, .field42Value = 236, .field43Value = 242, .field6Value = 248,
    .field37Value = 254, .field39Value = 260, .field40Value = 266, .field38Value = 272,
    .nameReference = 290,
};

// The word at 294 is no task's flags: every file at hand holds one value
// there in every record (0x47, 0x6, 0x30002D, 0), with bits among Flag1 to
// Flag20 set while the same plans' exports set no flag. The legacy rows show
// their Flag1 to Flag20 clear.

// What a record size holds beyond the members both sizes share. The 316-byte
// records keep the task's total slack at 66; the 366-byte records, written
// by the later versions that still save this generation, keep there one
// word that is the same in every record of a file (32 in one plan, 806498048
// in another, where the exports have 80, 72, 64 ... hours), and the slack
// nowhere: their total slack reads as 0.
//
// The u32 whose complement is the offset of the record's item list in
// "FixDeferFix   0" follows the record, 22 bytes into the next one (338 or
// 388); the last record's lies in the 26 bytes that end the stream.
struct LegacyTaskSizeShape {
  uint16_t recordBytes;
  bool holdsTotalSlack;  // duration27legacy at 66
  uint16_t itemListReference;
};
inline constexpr uint16_t kItemListReferenceIntoNextRecord = 22;
inline constexpr LegacyTaskSizeShape kLegacyTaskSizeShapes[] = {
    {static_cast<uint16_t>(kLegacyTaskRecord.shortRecords.recordBytes), true,
     static_cast<uint16_t>(kLegacyTaskRecord.shortRecords.recordBytes + kItemListReferenceIntoNextRecord)},
    {static_cast<uint16_t>(kLegacyTaskRecord.longRecords.recordBytes), false,
     static_cast<uint16_t>(kLegacyTaskRecord.longRecords.recordBytes + kItemListReferenceIntoNextRecord)},
};
// The record bytes the reader takes: from the first member to the end of
// the farthest item-list reference.
constexpr uint32_t LegacyTaskRecordEndByte() {
  uint32_t end = 0;
  for (const LegacyTaskSizeShape& shape : kLegacyTaskSizeShapes)
    if (shape.itemListReference + 4u > end) end = shape.itemListReference + 4u;
  return end;
}
// The shape of a record size; a size that is neither is taken as the short.
constexpr const LegacyTaskSizeShape& LegacyTaskSizeShapeOf(uint16_t recordBytes) {
  for (const LegacyTaskSizeShape& shape : kLegacyTaskSizeShapes)
    if (shape.recordBytes == recordBytes) return shape;
  return kLegacyTaskSizeShapes[0];
}

// The keys of a task's deferred items, by what they fill. A run of keys
// first, first + step, ..., last fills entries firstEntry, firstEntry + 1,
// ... of one record member; the entries are record indexes (customTexts
// entry k at index k, the other groups entry k at index k - 1). Texts name
// their value by the complement of its offset in the data's first u32.
struct LegacyTaskItemKeys {
  uint16_t propsText;  // text
  uint16_t text78;     // text
  uint16_t text56;     // text
  ItemTypeRun customTexts[2];  // texts
  ItemTypeRun codes159;        // u16 at data bytes 2 and 3
  ItemTypeRun codes109;        // u16 at data bytes 2 and 3
  ItemTypeRun numbers[2];      // the first 8 data bytes
  ItemTypeRun durations99;     // u32 at data bytes 0 to 3
  ItemTypeRun durationUnits99; // u16 at data bytes 0 and 1
  uint16_t textUnits;          // a text whose unit count / 4 is value66
  ItemTypeRun codes89;         // u16 at data bytes 2 and 3
  uint16_t hyperlink;          // a hyperlink blob: text, address, sub-address
  ItemTypeRun values79;        // up to 8 data bytes, kept when the first is not 0
  uint16_t notes;              // a reference to the notes, an RTF value
};

inline constexpr LegacyTaskItemKeys kLegacyTaskItemKeys{
    .propsText = 99,
    .text78 = 104,
    .text56 = 105,
    .customTexts = {{106, 115, 1, 1}, {184, 203, 1, 11}},
    .codes159 = {116, 134, 2, 0},
    .codes109 = {117, 135, 2, 0},
    .numbers = {{137, 146, 1, 0}, {204, 213, 1, 10}},
    .durations99 = {147, 165, 2, 0},
    .durationUnits99 = {148, 166, 2, 0},
    .textUnits = 172,
    .codes89 = {174, 183, 1, 0},
    .hyperlink = 236,
    .values79 = {237, 246, 1, 0},
    .notes = 247,
};

// The entry a key fills in a run (see ItemTypeRun), or -1 when the run does
// not hold the key.
constexpr int EntryOfKey(const ItemTypeRun& run, uint32_t key) {
  if (run.step == 0 || key < run.first || key > run.last || (key - run.first) % run.step != 0) return -1;
  return static_cast<int>(run.firstEntry + (key - run.first) / run.step);
}
