#include "links/link_table.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// "TBkndCons/FixedMeta": the link count at byte 8, then one 10-byte item per
// link from byte 16 whose bytes 4..7 are the offset of the link's
// "FixedData" item. That item holds the predecessor's unique id at +4 and
// the successor's at +8.
constexpr uint32_t kLinkCountOffset = 8;
constexpr uint32_t kFirstLinkItem = 16;
constexpr uint32_t kLinkItemBytes = 10;
constexpr uint32_t kLinkItemDataOffset = 4;
constexpr uint32_t kLinkDataPredecessor = 4;

// The record array and every list grow by this many entries.
constexpr uint32_t kGrowthStep = 10;

enum class LinkList { kPredecessors, kSuccessors };

bool GiveLists(LinkRecord* record) {
  const size_t bytes = kGrowthStep * sizeof(uint32_t);
  record->predecessors = static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  record->successors = static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
  if (record->predecessors == nullptr || record->successors == nullptr) {
    HeapFree(GetProcessHeap(), 0, record->predecessors);
    HeapFree(GetProcessHeap(), 0, record->successors);
    record->predecessors = record->successors = nullptr;
    return false;
  }
  record->predecessorCapacity = record->successorCapacity = kGrowthStep;
  return true;
}

// Room for one more record: a first block of records, or the array grown by
// a step, each new record with its two lists.
bool MakeRoomForRecord(LinkTable* table) {
  if (table->records != nullptr && table->count < table->capacity) return true;
  const uint32_t capacity = table->capacity + kGrowthStep;
  const size_t bytes = size_t{capacity} * sizeof(LinkRecord);
  auto* records = static_cast<LinkRecord*>(table->records == nullptr
                                               ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, bytes)
                                               : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, table->records, bytes));
  if (records == nullptr) return false;
  table->records = records;
  // The array is the table's from here on; records without lists are
  // grown again before they are used.
  for (uint32_t i = table->capacity; i < capacity; ++i) {
    if (!GiveLists(&records[i])) return false;
    table->capacity = i + 1;
  }
  return true;
}

bool Append(LinkRecord* record, LinkList which, uint32_t id) {
  uint32_t*& list = which == LinkList::kPredecessors ? record->predecessors : record->successors;
  uint32_t& count = which == LinkList::kPredecessors ? record->predecessorCount : record->successorCount;
  uint32_t& capacity = which == LinkList::kPredecessors ? record->predecessorCapacity : record->successorCapacity;
  if (count >= capacity) {
    const uint32_t grown = capacity + kGrowthStep;
    auto* larger = static_cast<uint32_t*>(HeapReAlloc(GetProcessHeap(), 0, list, size_t{grown} * sizeof(uint32_t)));
    if (larger == nullptr) return false;
    list = larger;
    capacity = grown;
  }
  list[count++] = id;
  return true;
}

// Appends id to the list of key's record, making the record when key has
// none. Memory running out is reported once and stops the table's growth.
void File(uint32_t key, LinkList which, uint32_t id, VwInstance* instance) {
  LinkTable* table = &instance->state.linkTable;
  if (table->outOfMemory != 0) return;
  LinkRecord* record = nullptr;
  if (MakeRoomForRecord(table)) {
    for (uint32_t i = 0; i < table->count && record == nullptr; ++i)
      if (table->records[i].taskId == key) record = &table->records[i];
    if (record == nullptr) {
      record = &table->records[table->count++];
      record->taskId = key;
    }
    if (Append(record, which, id)) return;
  }
  table->outOfMemory = 1;
  SOAbort(instance, kAbortOutOfMemory);
}

// The links whose "FixedData" offset lies whole inside "FixedMeta": however
// large the stored count, no item past the stream is read.
uint32_t LinkItemsPresent(BufferedStream* fixedMeta, uint32_t count) {
  const uint32_t length = StreamLength(fixedMeta);
  const uint32_t itemEnd = kLinkItemDataOffset + 4;
  if (length < kFirstLinkItem + itemEnd) return 0;
  const uint32_t present = (length - kFirstLinkItem - itemEnd) / kLinkItemBytes + 1;
  return count < present ? count : present;
}

}  // namespace

void LinkTable::Build(VwInstance* instance) {
  BufferedStream* fixedMeta = instance->state.streams.constraintFixedMeta.reader;
  BufferedStream* fixedData = instance->state.streams.constraintFixedData.reader;
  if (fixedMeta == nullptr || fixedData == nullptr) return;
  BufferedStream::Seek(fixedMeta, kLinkCountOffset, kHostSeekStart);
  const uint32_t count = LinkItemsPresent(fixedMeta, BufferedStream::ReadU32(fixedMeta));
  for (uint32_t k = 0; k < count && instance->state.linkTable.outOfMemory == 0; ++k) {
    BufferedStream::Seek(fixedMeta, kFirstLinkItem + k * kLinkItemBytes + kLinkItemDataOffset, kHostSeekStart);
    const uint32_t dataOffset = BufferedStream::ReadU32(fixedMeta);
    // An offset past the end reads EndOfData: both ids are then 0xFFFFFFFF,
    // a link between no tasks, filed like any other.
    BufferedStream::Seek(fixedData, dataOffset, kHostSeekStart);
    BufferedStream::Seek(fixedData, kLinkDataPredecessor, kHostSeekCurrent);
    const uint32_t predecessor = BufferedStream::ReadU32(fixedData);
    const uint32_t successor = BufferedStream::ReadU32(fixedData);
    AddSuccessor(predecessor, successor, instance);
    AddPredecessor(predecessor, successor, instance);
  }
}

void LinkTable::AddSuccessor(uint32_t predecessor, uint32_t successor, VwInstance* instance) {
  File(predecessor, LinkList::kSuccessors, successor, instance);
}

void LinkTable::AddPredecessor(uint32_t predecessor, uint32_t successor, VwInstance* instance) {
  File(successor, LinkList::kPredecessors, predecessor, instance);
}

const LinkRecord* LinkTable::Find(const LinkTable* table, uint32_t taskId) {
  for (uint32_t i = 0; i < table->count; ++i)
    if (table->records[i].taskId == taskId) return &table->records[i];
  return nullptr;
}

void LinkTable::Release(LinkTable* table) {
  for (uint32_t i = 0; i < table->capacity; ++i) {
    HeapFree(GetProcessHeap(), 0, table->records[i].predecessors);
    HeapFree(GetProcessHeap(), 0, table->records[i].successors);
  }
  HeapFree(GetProcessHeap(), 0, table->records);
  *table = LinkTable{};
}
