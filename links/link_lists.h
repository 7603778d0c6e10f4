// What both link tables share: the two lists of a task, and the room of
// their record arrays and lists, which doubles when full.
#pragma once

#include <cstddef>
#include <cstdint>

// One side of a link as a list shows it: the task at the other end, the
// link's type and its lag.
struct LinkItem {
  uint32_t taskId;
  uint16_t type;  // 0 to 3: FF, FS, SF, SS
  uint16_t lagUnit;
  int32_t lag;  // tenths of a minute for the time units
};
static_assert(sizeof(LinkItem) == 12);

inline constexpr uint16_t kFinishToStart = 1;

// A task's predecessors or its successors.
enum class LinkList { kPredecessors, kSuccessors };

// The first room of a record array and of a list.
inline constexpr uint32_t kFirstLinkRecords = 16;
inline constexpr uint32_t kFirstLinkListItems = 4;

// Doubles an array of capacity items of itemBytes each, or makes its first
// room of firstCapacity items; false, with the array as it was, when memory
// runs out. The grown tail is zeroed.
bool GrowLinkArray(void** items, uint32_t* capacity, uint32_t firstCapacity, size_t itemBytes);
