// The three layouts of a task "FixedData" record, as record offsets (the
// first eight bytes of every record are its two identifier words). The task
// loaders read a record through one of these shapes and the test plans are
// written through the same shapes, so each offset lives here once.
//
// kNotInLayout marks a member that the layout does not hold. A stamp is a
// pair of u16 (time, then day) at its offset; a "day" member is the day alone.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

inline constexpr uint16_t kNotInLayout = 0xFFFF;

struct TaskFixedShape {
  TaskFixedLayout layout;
  uint16_t recordBytes;  // the record size that selects the layout

  // Whole stamps in every layout: the time of day sits in the two bytes
  // before each day. A manually scheduled task shows stamp22 and stamp23 as
  // its start and finish, times included.
  uint16_t stamp22, stamp23, stamp24, stamp25;
  bool stamps22To25Whole;
  uint16_t stamp71;  // whole stamp, or day alone in the long layout
  bool stamp71Whole;
  // Whole stamps.
  uint16_t stamp2, stamp3, stamp13, stamp16, stamp12, stamp15, stamp55, stamp57;

  uint16_t day70;
  uint16_t duration26, duration27a, duration27b;
  uint16_t outlineLevel;  // u16
  uint16_t duration1;     // u32; 0 when it reads 0xFFFF0000 or has bit 0x2 set
  uint16_t unit1;         // u16
  uint16_t duration19, duration20;
  uint16_t duration18;  // u32, same zero rule as duration1
  uint16_t code54;      // u16, at most 7
  uint16_t duration28, unit28;
  uint16_t code7;                  // u16
  uint16_t value8, value9, code76;  // one byte each
  uint16_t accrualCode;
  uint16_t code335, code336;
  uint16_t calendarUid;  // u32
  uint16_t code274;
  uint16_t word2013;  // u16, not shown

  // The record's doubles.
  uint16_t field5Value, field29Value, field30Value, field31Value, field6Value;
  uint16_t field37Value, field39Value, field40Value, field38Value, field279Value;

  // The record's tail is read group by group, each only while the reader
  // stands below the "FixedData" end bound and less than the record size past
  // offset 10. Groups start at these offsets; offsets past the last group
  // need no test. Unused entries are kNotInLayout.
  uint16_t guardedGroups[4];
};

inline constexpr TaskFixedShape kLongTaskLayout{
    .layout = TaskFixedLayout::kLong,
    .recordBytes = kLongTaskRecordBytes,
    .stamp22 = 148, .stamp23 = 8, .stamp24 = 12, .stamp25 = 152, .stamps22To25Whole = true,
    .stamp71 = 118, .stamp71Whole = false,
    .stamp2 = 88, .stamp3 = 92, .stamp13 = 96, .stamp16 = 100, .stamp12 = 104, .stamp15 = 108,
    .stamp55 = 112, .stamp57 = 130,
    .day70 = 22,
    .duration26 = 24, .duration27a = 28, .duration27b = 32,
    .outlineLevel = 40,
    .duration1 = 60, .unit1 = 64, .duration19 = 66, .duration20 = 70, .duration18 = 74,
    .code54 = 80, .duration28 = 82, .unit28 = 86,
    .code7 = 120, .value8 = 122, .value9 = 124, .code76 = 126, .accrualCode = 128,
    .code335 = 138, .code336 = 142,
    .calendarUid = 160, .code274 = 166,
    .word2013 = kNotInLayout,
    .field5Value = 168, .field29Value = 176, .field30Value = 184, .field31Value = 192, .field6Value = 200,
    .field37Value = 208, .field39Value = 216, .field40Value = 224, .field38Value = 232, .field279Value = 256,
    .guardedGroups = {240, kNotInLayout, kNotInLayout, kNotInLayout},
};

inline constexpr TaskFixedShape kShortTaskLayout{
    .layout = TaskFixedLayout::kShort,
    .recordBytes = kShortTaskRecordBytes,
    .stamp22 = 106, .stamp23 = 8, .stamp24 = 12, .stamp25 = 110, .stamps22To25Whole = true,
    .stamp71 = 84, .stamp71Whole = true,
    .stamp2 = 64, .stamp3 = 68, .stamp13 = 72, .stamp16 = 76, .stamp12 = kNotInLayout, .stamp15 = kNotInLayout,
    .stamp55 = 80, .stamp57 = 98,
    .day70 = 22,
    .duration26 = 24, .duration27a = 28, .duration27b = 32,
    .outlineLevel = 40,
    .duration1 = 42, .unit1 = 46, .duration19 = 48, .duration20 = 52, .duration18 = kNotInLayout,
    .code54 = 56, .duration28 = 58, .unit28 = 62,
    .code7 = 88, .value8 = 90, .value9 = 92, .code76 = 94, .accrualCode = 96,
    .code335 = kNotInLayout, .code336 = kNotInLayout,
    .calendarUid = 118, .code274 = 124,
    .word2013 = kNotInLayout,
    .field5Value = 126, .field29Value = kNotInLayout, .field30Value = 134, .field31Value = 142,
    .field6Value = 150, .field37Value = 190, .field39Value = 166, .field40Value = 174,
    .field38Value = kNotInLayout, .field279Value = 198,
    .guardedGroups = {158, 182, 190, 198},
};

inline constexpr TaskFixedShape kProject2013TaskLayout{
    .layout = TaskFixedLayout::kProject2013,
    .recordBytes = kProject2013TaskRecordBytes,
    .stamp22 = 104, .stamp23 = 108, .stamp24 = 112, .stamp25 = 116, .stamps22To25Whole = true,
    .stamp71 = 132, .stamp71Whole = true,
    .stamp2 = 96, .stamp3 = 100, .stamp13 = 120, .stamp16 = 124, .stamp12 = kNotInLayout,
    .stamp15 = kNotInLayout, .stamp55 = 66, .stamp57 = 128,
    .day70 = 138,
    .duration26 = 74, .duration27a = 186, .duration27b = 190,
    .outlineLevel = 172,
    .duration1 = 84, .unit1 = kNotInLayout, .duration19 = 80, .duration20 = 88, .duration18 = kNotInLayout,
    .code54 = 64, .duration28 = 70, .unit28 = kNotInLayout,
    .code7 = 78, .value8 = 94, .value9 = 92, .code76 = 140, .accrualCode = 166,
    .code335 = kNotInLayout, .code336 = kNotInLayout,
    .calendarUid = 178, .code274 = 184,
    .word2013 = 136,
    .field5Value = 8, .field29Value = kNotInLayout, .field30Value = 16, .field31Value = 24, .field6Value = 32,
    .field37Value = 48, .field39Value = 40, .field40Value = 56, .field38Value = kNotInLayout,
    .field279Value = 194,
    .guardedGroups = {kNotInLayout, kNotInLayout, kNotInLayout, kNotInLayout},
};

// The shape of a layout; null for TaskFixedLayout::kNone.
constexpr const TaskFixedShape* TaskFixedShapeOf(TaskFixedLayout layout) {
  switch (layout) {
    case TaskFixedLayout::kLong: return &kLongTaskLayout;
    case TaskFixedLayout::kShort: return &kShortTaskLayout;
    case TaskFixedLayout::kProject2013: return &kProject2013TaskLayout;
    case TaskFixedLayout::kNone: break;
  }
  return nullptr;
}
