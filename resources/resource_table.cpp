// The resource table: one entry per resource row entered, in load order, for
// the assignment section, which joins each assignment to its resource by
// unique id.
#include "resources/resource_table.h"

#include <cstring>
#include <initializer_list>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t kGrowth = 10;

// Makes room for one more entry by growing the array ten entries at a time;
// false when memory ran out (reported).
bool MakeRoom(ResourceTable* table, VwInstance* instance) {
  if (table->entries != nullptr && table->count < table->capacity) return true;
  const uint64_t capacity = static_cast<uint64_t>(table->capacity) + kGrowth;
  const uint64_t bytes = capacity * sizeof(ResourceTableEntry);
  void* grown = nullptr;
  if (capacity <= 0xFFFFFFFFu && bytes <= SIZE_MAX)
    grown = table->entries == nullptr
                ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(bytes))
                : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, table->entries, static_cast<size_t>(bytes));
  if (grown == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return false;
  }
  table->entries = static_cast<ResourceTableEntry*>(grown);
  table->capacity = table->allocated = static_cast<uint32_t>(capacity);
  return true;
}

ResourceTableEntry* FirstHolding(const ResourceTable& table, uint32_t uniqueId) {
  if (table.entries == nullptr) return nullptr;
  for (uint32_t i = 0; i < table.capacity; ++i)
    if (table.entries[i].uniqueId == uniqueId) return &table.entries[i];
  return nullptr;
}

// A zero-terminated copy of the holder's units (length = units + 1); the
// copy stays empty when the holder has no buffer or memory ran out
// (reported).
void CopyText(const StringHolder& from, StringHolder* to, VwInstance* instance) {
  if (from.buffer == nullptr) return;
  const size_t units = static_cast<size_t>(from.length) + 1;
  auto* copy = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, units * sizeof(uint16_t)));
  if (copy == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  std::memcpy(copy, from.buffer, from.length * sizeof(uint16_t));
  *to = {copy, copy, static_cast<uint32_t>(units)};
}

}  // namespace

void AddToResourceTable(VwInstance* instance) {
  ResourceTable& table = instance->state.resourceTables.table;
  const ResourceRecord& record = instance->state.resourceRecord;
  if (!MakeRoom(&table, instance) || FirstHolding(table, record.uniqueId) != nullptr) return;
  ResourceTableEntry& entry = table.entries[table.count];
  entry.rowNumber = record.rowNumber;
  entry.uniqueId = record.uniqueId;
  entry.nonWorkKind = record.nonWorkKind;
  entry.kindFlags = record.kindFlags;
  entry.field27Value = record.field27Value;
  entry.field28Value = record.field28Value;
  entry.field29Value = record.field29Value;
  entry.field19Value = record.field19Value;
  entry.field20Value = record.field20Value;
  entry.field21Value = record.field21Value;
  entry.field234Value = record.field234Value;
  CopyText(record.name, &entry.name, instance);
  CopyText(record.text3, &entry.text3, instance);
  CopyText(record.text2, &entry.text2, instance);
  CopyText(record.unitLabel, &entry.unitLabel, instance);
  ++table.count;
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
