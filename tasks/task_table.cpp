// The task table: one entry per task row entered, in row order, for the
// assignment section, which joins each assignment to its task by unique id.
#include <cstdint>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "tasks/side_table_support.h"
#include "tasks/task_side_tables.h"
#include "tasks/unique_id_table.h"

namespace {

// The unique id that the first entry holds until it is filled.
constexpr uint32_t kUnfilledFirstUniqueId = 0xFFFFFFFF;

TaskTableEntry* FirstHolding(const TaskTable& table, uint32_t uniqueId) {
  return unique_id_table::FirstHolding(table, kUnfilledFirstUniqueId, uniqueId);
}

}  // namespace

void AddToTaskTable(VwInstance* instance) {
  TaskTable& table = instance->state.taskTables.tasks;
  TaskRecord& record = instance->state.taskRecord;
  // The writer shows a row's name only once the row is entered here, so a
  // row that is not entered, a second row of a unique id above all, is
  // written without fields.
  bool outOfMemory = false;
  TaskTableEntry* entry = unique_id_table::NewEntry(&table, kUnfilledFirstUniqueId, record.uniqueId, &outOfMemory);
  if (entry == nullptr) {
    if (outOfMemory) SOAbort(instance, kAbortOutOfMemory);
    record.name.cursor = nullptr;
    return;
  }
  entry->rowNumber = record.rowNumber;
  entry->uniqueId = record.uniqueId;
  entry->code7 = record.code7;
  entry->flag63Word = record.flag63Word;
  entry->outlineLevel = record.outlineLevel;
  entry->day12 = record.stamp12.day;
  entry->day15 = record.stamp15.day;
  entry->flag58 = record.flag58;
  if (record.name.buffer != nullptr) {
    record.name.cursor = record.name.buffer;
    // The entry is new, so it has no buffer to reuse. Without memory the
    // entry keeps no name; the row itself is still shown.
    if (!unique_id_table::CopyText(record.name, &entry->name)) SOAbort(instance, kAbortOutOfMemory);
  }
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
