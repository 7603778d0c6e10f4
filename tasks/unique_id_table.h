// What the task table and the resource table share: entries in load order,
// looked up by unique id as a search from the start over the whole capacity
// would find them, that capacity growing by ten whenever a row finds the
// table full, its unused entries zero. The allocation behind it doubles, so
// that a plan of many rows is not copied over once every ten rows, and an
// index from unique id to entry answers each lookup.
//
// A table is a struct with the members entries, capacity, count, allocated
// and byUniqueId (a UidMap from unique id to the entry's position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "blocks/var_index.h"
#include "platform/platform.h"
#include "tasks/uid_map.h"

namespace unique_id_table {

inline constexpr uint32_t kGrowth = 10;

// Grows the capacity by ten when every entry is used (allocating on first
// use), doubling the allocation when the capacity passes it; new entries
// are zero. false when memory ran out: the table is as it was.
inline bool GrowEntries(void** entries, size_t entryBytes, uint32_t count, uint32_t* capacity, uint32_t* allocated) {
  if (*entries != nullptr && count < *capacity) return true;
  const uint64_t grown = static_cast<uint64_t>(*capacity) + kGrowth;
  if (grown > *allocated) {
    const uint64_t entriesAllocated = grown > 2ull * *allocated ? grown : 2ull * *allocated;
    const uint64_t bytes = entriesAllocated * entryBytes;
    if (entriesAllocated > 0xFFFFFFFFu || bytes > SIZE_MAX) return false;
    void* block = *entries == nullptr
                      ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(bytes))
                      : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, *entries, static_cast<size_t>(bytes));
    if (block == nullptr) return false;
    *entries = block;
    *allocated = static_cast<uint32_t>(entriesAllocated);
  }
  *capacity = static_cast<uint32_t>(grown);
  return true;
}

// The position of the first entry up to the capacity, filled or not, that
// holds the unique id; kNone when there is none. Filled entries are in the
// index. Unfilled ones hold 0, but the first, which holds unfilledFirstId
// until it is filled.
inline constexpr uint32_t kNone = 0xFFFFFFFF;
inline uint32_t FirstHolding(const UidMap& index, uint32_t count, uint32_t capacity, uint32_t unfilledFirstId,
                             uint32_t uniqueId) {
  if (const UidMapSlot* slot = UidMap::Find(&index, uniqueId)) return slot->value;
  if (count == 0 && capacity != 0 && uniqueId == unfilledFirstId) return 0;
  const uint32_t firstZero = count == 0 && unfilledFirstId != 0 ? 1 : count;
  if (uniqueId == 0 && firstZero < capacity) return firstZero;
  return kNone;
}

template <typename Table>
auto* FirstHolding(const Table& table, uint32_t unfilledFirstId, uint32_t uniqueId) {
  using Entry = decltype(table.entries);
  if (table.entries == nullptr) return static_cast<Entry>(nullptr);
  const uint32_t at = FirstHolding(table.byUniqueId, table.count, table.capacity, unfilledFirstId, uniqueId);
  return at == kNone ? static_cast<Entry>(nullptr) : &table.entries[at];
}

// The entry that the row of this unique id is to fill, already counted; null
// when an entry up to the capacity holds the id (the first row of an id
// stays), or when memory ran out, *outOfMemory then set. A table's first
// entry holds unfilledFirstId from its allocation until it is filled.
template <typename Table>
auto* NewEntry(Table* table, uint32_t unfilledFirstId, uint32_t uniqueId, bool* outOfMemory) {
  using Entry = decltype(table->entries);
  *outOfMemory = false;
  const bool first = table->entries == nullptr;
  void* entries = table->entries;
  *outOfMemory = !GrowEntries(&entries, sizeof *table->entries, table->count, &table->capacity, &table->allocated);
  table->entries = static_cast<Entry>(entries);
  if (*outOfMemory) return static_cast<Entry>(nullptr);
  if (first) table->entries[0].uniqueId = unfilledFirstId;
  if (FirstHolding(*table, unfilledFirstId, uniqueId) != nullptr) return static_cast<Entry>(nullptr);
  *outOfMemory = !UidMap::Insert(&table->byUniqueId, uniqueId, table->count, 0);
  if (*outOfMemory) return static_cast<Entry>(nullptr);
  return &table->entries[table->count++];
}

// An entry's own copy of a row's text: its units and a zero unit, the
// length counting that zero (units + 1). Nothing is copied from a holder
// without a buffer; false when memory ran out (the copy stays empty).
inline bool CopyText(const StringHolder& from, StringHolder* to) {
  if (from.buffer == nullptr) return true;
  const size_t units = static_cast<size_t>(from.length) + 1;
  auto* copy = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, units * sizeof(uint16_t)));
  if (copy == nullptr) return false;
  std::memcpy(copy, from.buffer, from.length * sizeof(uint16_t));
  *to = {copy, copy, static_cast<uint32_t>(units)};
  return true;
}

}  // namespace unique_id_table
