// The task table: one entry per task row entered, in row order, for the
// assignment section, which joins each assignment to its task by unique id.
#include <cstdint>
#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "tasks/side_table_support.h"
#include "tasks/task_side_tables.h"

namespace {

// Lookups see the table grow by this many entries whenever a row finds it
// full; the allocation behind it doubles.
constexpr uint32_t kGrowth = 10;
// The unique id that the first entry holds until it is filled.
constexpr uint32_t kUnfilledFirstUniqueId = 0xFFFFFFFF;

// Makes room for one more entry; false when memory ran out (reported).
bool MakeRoom(TaskTable* table, VwInstance* instance) {
  if (table->entries != nullptr && table->count < table->capacity) return true;
  const uint64_t capacity = static_cast<uint64_t>(table->capacity) + kGrowth;
  if (capacity > table->allocated) {
    const uint64_t allocated = capacity > 2ull * table->allocated ? capacity : 2ull * table->allocated;
    const uint64_t bytes = allocated * sizeof(TaskTableEntry);
    void* grown = nullptr;
    if (allocated <= 0xFFFFFFFFu && bytes <= SIZE_MAX)
      grown = table->entries == nullptr
                  ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(bytes))
                  : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, table->entries, static_cast<size_t>(bytes));
    if (grown == nullptr) {
      SOAbort(instance, kAbortOutOfMemory);
      return false;
    }
    if (table->entries == nullptr) static_cast<TaskTableEntry*>(grown)[0].uniqueId = kUnfilledFirstUniqueId;
    table->entries = static_cast<TaskTableEntry*>(grown);
    table->allocated = static_cast<uint32_t>(allocated);
  }
  table->capacity = static_cast<uint32_t>(capacity);
  return true;
}

// The first entry up to the capacity, filled or not, that holds the unique
// id: a filled one, which the index knows; else the first entry while it is
// unfilled, for 0xFFFFFFFF; else the first unfilled entry after it, for 0,
// which every other unfilled entry holds.
TaskTableEntry* FirstHolding(const TaskTable& table, uint32_t uniqueId) {
  if (table.entries == nullptr) return nullptr;
  if (const UidMapSlot* slot = UidMap::Find(&table.byUniqueId, uniqueId)) return &table.entries[slot->value];
  if (uniqueId == kUnfilledFirstUniqueId && table.count == 0) return &table.entries[0];
  const uint32_t firstZero = table.count == 0 ? 1 : table.count;
  if (uniqueId == 0 && firstZero < table.capacity) return &table.entries[firstZero];
  return nullptr;
}

}  // namespace

void AddToTaskTable(VwInstance* instance) {
  TaskTable& table = instance->state.taskTables.tasks;
  TaskRecord& record = instance->state.taskRecord;
  // The writer shows a row's name only once the row is entered here, so a
  // row that is not entered, a second row of a unique id above all, is
  // written without fields.
  if (!MakeRoom(&table, instance) || FirstHolding(table, record.uniqueId) != nullptr) {
    record.name.cursor = nullptr;
    return;
  }
  if (!UidMap::Insert(&table.byUniqueId, record.uniqueId, table.count, 0)) {
    SOAbort(instance, kAbortOutOfMemory);
    record.name.cursor = nullptr;
    return;
  }
  TaskTableEntry& entry = table.entries[table.count];
  entry.rowNumber = record.rowNumber;
  entry.uniqueId = record.uniqueId;
  entry.code7 = record.code7;
  entry.flag63Word = record.flag63Word;
  entry.outlineLevel = record.outlineLevel;
  entry.day12 = record.stamp12.day;
  entry.day15 = record.stamp15.day;
  entry.flag58 = record.flag58;
  if (record.name.buffer != nullptr) {
    record.name.cursor = record.name.buffer;
    // The entry is new, so it has no buffer to reuse. Without memory the
    // entry keeps no name; the row itself is still shown.
    const size_t units = static_cast<size_t>(record.name.length) + 1;
    auto* copy = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, units * sizeof(uint16_t)));
    if (copy == nullptr) {
      SOAbort(instance, kAbortOutOfMemory);
    } else {
      std::memcpy(copy, record.name.buffer, record.name.length * sizeof(uint16_t));
      entry.name = {copy, copy, static_cast<uint32_t>(units)};
    }
  }
  ++table.count;
}

const TaskTableEntry* FindTaskTableEntry(const VwInstance* instance, uint32_t uniqueId) {
  return FirstHolding(instance->state.taskTables.tasks, uniqueId);
}

namespace side_tables {

void ReleaseTaskTable(TaskTable* table) {
  if (table->entries != nullptr) {
    for (uint32_t i = 0; i < table->count; ++i) ReleaseStringHolder(&table->entries[i].name);
    HeapFree(GetProcessHeap(), 0, table->entries);
  }
  UidMap::Release(&table->byUniqueId);
  *table = {};
}

}  // namespace side_tables
