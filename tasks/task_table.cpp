// The task table: one entry per task row entered, in row order, for the
// assignment section, which joins each assignment to its task by unique id.
#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "tasks/side_table_support.h"
#include "tasks/task_side_tables.h"

namespace {

constexpr uint32_t kGrowth = 10;
// The unique id that the first entry holds until it is filled.
constexpr uint32_t kUnfilledFirstUniqueId = 0xFFFFFFFF;

// Makes room for one more entry; false when memory ran out (reported).
bool MakeRoom(TaskTable* table, VwInstance* instance) {
  if (table->entries != nullptr && table->count < table->capacity) return true;
  const size_t bytes = (static_cast<size_t>(table->capacity) + kGrowth) * sizeof(TaskTableEntry);
  auto* grown = static_cast<TaskTableEntry*>(
      table->entries == nullptr ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, bytes)
                                : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, table->entries, bytes));
  if (grown == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return false;
  }
  if (table->entries == nullptr) grown[0].uniqueId = kUnfilledFirstUniqueId;
  table->entries = grown;
  table->capacity += kGrowth;
  return true;
}

// Any entry up to the capacity, filled or not, holding the unique id.
bool HoldsUniqueId(const TaskTable& table, uint32_t uniqueId) {
  for (uint32_t i = 0; i < table.capacity; ++i)
    if (table.entries[i].uniqueId == uniqueId) return true;
  return false;
}

}  // namespace

void AddToTaskTable(VwInstance* instance) {
  TaskTable& table = instance->state.taskTables.tasks;
  TaskRecord& record = instance->state.taskRecord;
  // The writer shows a row's name only once the row is entered here, so a
  // row that is not entered, a second row of a unique id above all, is
  // written without fields.
  if (!MakeRoom(&table, instance) || HoldsUniqueId(table, record.uniqueId)) {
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
  const TaskTable& table = instance->state.taskTables.tasks;
  for (uint32_t i = 0; i < table.capacity; ++i)
    if (table.entries[i].uniqueId == uniqueId) return &table.entries[i];
  return nullptr;
}

namespace side_tables {

void ReleaseTaskTable(TaskTable* table) {
  if (table->entries != nullptr) {
    for (uint32_t i = 0; i < table->count; ++i) ReleaseStringHolder(&table->entries[i].name);
    HeapFree(GetProcessHeap(), 0, table->entries);
  }
  *table = {};
}

}  // namespace side_tables
