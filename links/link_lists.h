// What both link tables share: the two lists of a task, and the room of
// their record arrays and lists, which doubles when full.
#pragma once

#include <cstddef>
#include <cstdint>

// A task's predecessors or its successors.
enum class LinkList { kPredecessors, kSuccessors };

// The first room of a record array and of a list.
inline constexpr uint32_t kFirstLinkRecords = 16;
inline constexpr uint32_t kFirstLinkListItems = 4;

// Doubles an array of capacity items of itemBytes each, or makes its first
// room of firstCapacity items; false, with the array as it was, when memory
// runs out. The grown tail is zeroed.
bool GrowLinkArray(void** items, uint32_t* capacity, uint32_t firstCapacity, size_t itemBytes);
