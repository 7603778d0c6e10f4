// The three layouts of an assignment "FixedData" record, as record offsets.
// Every record opens with its unique id (the index key); the members follow
// from byte 4. The assignment loaders read a record through one of these
// shapes and the test plans are written through the same shapes, so each
// offset lives here once.
//
// A day member is the u16 day of a stamp whose time word, the two bytes
// before it, is not read. kNotInLayout marks a member the layout does not
// hold.
#pragma once

#include <cstdint>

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
    .field8Value = 94, .field9Value = 70, .field18Value = kNotInLayout, .field19Value = 62, .field20Value = 78,
    .field24Value = 54, .field26Value = kNotInLayout, .field27Value = 86, .field28Value = kNotInLayout,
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
