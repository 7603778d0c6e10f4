// The resource table: one entry per resource row entered, in load order, for
// the assignment section, which joins each assignment to its resource by
// unique id.
#include "resources/resource_table.h"

#include <initializer_list>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "tasks/unique_id_table.h"

namespace {

// Unfilled entries, the first included, hold unique id 0.
constexpr uint32_t kUnfilledUniqueId = 0;

ResourceTableEntry* FirstHolding(const ResourceTable& table, uint32_t uniqueId) {
  return unique_id_table::FirstHolding(table, kUnfilledUniqueId, uniqueId);
}

// The entry's copy of one of the row's texts; exhausted memory is reported
// and leaves the copy empty.
void CopyText(const StringHolder& from, StringHolder* to, VwInstance* instance) {
  if (!unique_id_table::CopyText(from, to)) SOAbort(instance, kAbortOutOfMemory);
}

}  // namespace

void AddToResourceTable(VwInstance* instance) {
  ResourceTable& table = instance->state.resourceTables.table;
  const ResourceRecord& record = instance->state.resourceRecord;
  bool outOfMemory = false;
  ResourceTableEntry* entry = unique_id_table::NewEntry(&table, kUnfilledUniqueId, record.uniqueId, &outOfMemory);
  if (entry == nullptr) {
    if (outOfMemory) SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  entry->rowNumber = record.rowNumber;
  entry->uniqueId = record.uniqueId;
  entry->nonWorkKind = record.nonWorkKind;
  entry->kindFlags = record.kindFlags;
  entry->field27Value = record.field27Value;
  entry->field28Value = record.field28Value;
  entry->field29Value = record.field29Value;
  entry->field19Value = record.field19Value;
  entry->field20Value = record.field20Value;
  entry->field21Value = record.field21Value;
  entry->field234Value = record.field234Value;
  CopyText(record.name, &entry->name, instance);
  CopyText(record.text3, &entry->text3, instance);
  CopyText(record.text2, &entry->text2, instance);
  CopyText(record.unitLabel, &entry->unitLabel, instance);
}

const ResourceTableEntry* FindResourceTableEntry(const VwInstance* instance, uint32_t uniqueId) {
  return FirstHolding(instance->state.resourceTables.table, uniqueId);
}

void ReleaseResourceTable(ResourceTable* table) {
  if (table->entries != nullptr) {
    for (uint32_t i = 0; i < table->count; ++i) {
      ResourceTableEntry& entry = table->entries[i];
      for (StringHolder* text : {&entry.name, &entry.text3, &entry.text2, &entry.unitLabel})
        ReleaseStringHolder(text);
    }
    HeapFree(GetProcessHeap(), 0, table->entries);
  }
  UidMap::Release(&table->byUniqueId);
  *table = {};
}
