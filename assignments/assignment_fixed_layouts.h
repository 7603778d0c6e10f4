// The three layouts of an assignment "FixedData" record, as record offsets.
// Every record opens with its unique id (the index key); the members follow
// from byte 4. The assignment loaders read a record through one of these
// shapes and the test plans are written through the same shapes, so each
// offset lives here once. Which one a table is read in follows from the
// size of its records (AssignmentLayoutChoice): later versions write the
// 2010 records into the older generations too.
//
// A day member is the u16 day of a stamp whose time word, the two bytes
// before it, is not read. kNotInLayout marks a member the layout does not
// hold.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "planfilter/generation_traits.h"
#include "tasks/task_fixed_layouts.h"

struct AssignmentFixedShape {
  AssignmentFixedLayout layout;
  uint16_t recordBytes;  // the size the application writes

  // u32 each. The resource's unique id is 32 bits wide in every layout: an
  // assignment without a resource holds -65535 (01 00 FF FF) there.
  uint16_t taskUniqueId, resourceUniqueId;
  // Days alone.
  uint16_t day6, day7, dayC, dayD, day12, day15;
  uint16_t duration39, duration42;  // u32
  uint16_t letterCode;              // one byte
  // The record's doubles.
  uint16_t units;
  uint16_t field8Value, field9Value, field18Value, field19Value, field20Value;
  uint16_t field24Value, field26Value, field27Value, field28Value;

  // The remaining work (9 - 18) and the remaining cost (8 - 26) are worked
  // out from the fixed record before the variable items are read; a layout
  // without this works both out afterwards.
  bool differencesBeforeItems;
};

inline constexpr AssignmentFixedShape kAssignmentLayout2000{
    .layout = AssignmentFixedLayout::kProject2000,
    .recordBytes = 142,
    .taskUniqueId = 4, .resourceUniqueId = 8,
    .day6 = 14, .day7 = 18, .dayC = 46, .dayD = 22, .day12 = 38, .day15 = 42,
    .duration39 = 24, .duration42 = 30,
    .letterCode = 34,
    .units = 54,
    .field8Value = 102, .field9Value = 62, .field18Value = 94, .field19Value = 70, .field20Value = 86,
    .field24Value = 78, .field26Value = 126, .field27Value = 110, .field28Value = 118,
    .differencesBeforeItems = true,
};

inline constexpr AssignmentFixedShape kAssignmentLayout2010{
    .layout = AssignmentFixedLayout::kProject2010,
    .recordBytes = 110,
    .taskUniqueId = 4, .resourceUniqueId = 8,
    .day6 = 14, .day7 = 18, .dayC = 22, .dayD = 38, .day12 = kNotInLayout, .day15 = kNotInLayout,
    .duration39 = 24, .duration42 = 30,
    .letterCode = 34,
    .units = 46,
    // The cost, the actual cost and the remaining cost follow one another, as
    // in the 2013 layout: a finished assignment holds its cost twice, then 0.
    .field8Value = 86, .field9Value = 70, .field18Value = kNotInLayout, .field19Value = 62, .field20Value = 78,
    .field24Value = 54, .field26Value = kNotInLayout, .field27Value = 94, .field28Value = 102,
    .differencesBeforeItems = false,
};

inline constexpr AssignmentFixedShape kAssignmentLayout2013{
    .layout = AssignmentFixedLayout::kProject2013,
    .recordBytes = 110,
    .taskUniqueId = 4, .resourceUniqueId = 8,
    .day6 = 54, .day7 = 58, .dayC = 62, .dayD = 104, .day12 = kNotInLayout, .day15 = kNotInLayout,
    .duration39 = 64, .duration42 = 100,
    .letterCode = 94,
    .units = 12,
    .field8Value = 68, .field9Value = 36, .field18Value = kNotInLayout, .field19Value = 28, .field20Value = 44,
    .field24Value = 20, .field26Value = kNotInLayout, .field27Value = 76, .field28Value = 84,
    .differencesBeforeItems = false,
};

// Every member lies inside the record.
constexpr bool MembersInsideRecord(const AssignmentFixedShape& shape) {
  const auto inside = [&](uint16_t offset, uint16_t width) {
    return offset == kNotInLayout || offset + width <= shape.recordBytes;
  };
  for (uint16_t day : {shape.day6, shape.day7, shape.dayC, shape.dayD, shape.day12, shape.day15})
    if (!inside(day, 2)) return false;
  for (uint16_t word : {shape.taskUniqueId, shape.resourceUniqueId, shape.duration39, shape.duration42})
    if (!inside(word, 4)) return false;
  for (uint16_t value : {shape.units, shape.field8Value, shape.field9Value, shape.field18Value, shape.field19Value,
                         shape.field20Value, shape.field24Value, shape.field26Value, shape.field27Value,
                         shape.field28Value})
    if (!inside(value, 8)) return false;
  return inside(shape.letterCode, 1);
}
static_assert(MembersInsideRecord(kAssignmentLayout2000) && MembersInsideRecord(kAssignmentLayout2010) &&
              MembersInsideRecord(kAssignmentLayout2013));
static_assert(kAssignmentLayout2000.recordBytes == kAssignmentRecordBytes2000 &&
              kAssignmentLayout2010.recordBytes == kAssignmentRecordBytes2010 &&
              kAssignmentLayout2013.recordBytes == kAssignmentRecordBytes2010);

// The shape of a layout; null for AssignmentFixedLayout::kNone.
constexpr const AssignmentFixedShape* AssignmentFixedShapeOf(AssignmentFixedLayout layout) {
  switch (layout) {
    case AssignmentFixedLayout::kProject2000: return &kAssignmentLayout2000;
    case AssignmentFixedLayout::kProject2010: return &kAssignmentLayout2010;
    case AssignmentFixedLayout::kProject2013: return &kAssignmentLayout2013;
    case AssignmentFixedLayout::kNone: break;
  }
  return nullptr;
}
