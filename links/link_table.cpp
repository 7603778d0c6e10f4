#include "links/link_table.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "links/link_lists.h"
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
constexpr uint32_t kLinkDataIdBytes = 8;
// What two ids read as past the end of FixedData.
constexpr uint32_t kNoLinkTask = 0xFFFFFFFF;

// key's record, made at the end of the array when key has none; null when
// memory runs out.
LinkRecord* RecordOf(LinkTable* table, uint32_t key) {
  if (const UidMapSlot* slot = UidMap::Find(&table->recordOfTask, key)) return &table->records[slot->value];
  if (table->count >= table->capacity) {
    void* records = table->records;
    if (!GrowLinkArray(&records, &table->capacity, kFirstLinkRecords, sizeof(LinkRecord))) return nullptr;
    table->records = static_cast<LinkRecord*>(records);
  }
  if (!UidMap::Insert(&table->recordOfTask, key, table->count, 0)) return nullptr;
  LinkRecord* record = &table->records[table->count++];
  record->taskId = key;
  return record;
}

bool Append(LinkRecord* record, LinkList which, uint32_t id) {
  const bool predecessors = which == LinkList::kPredecessors;
  uint32_t*& list = predecessors ? record->predecessors : record->successors;
  uint32_t& count = predecessors ? record->predecessorCount : record->successorCount;
  uint32_t& capacity = predecessors ? record->predecessorCapacity : record->successorCapacity;
  if (count >= capacity) {
    void* ids = list;
    if (!GrowLinkArray(&ids, &capacity, kFirstLinkListItems, sizeof(uint32_t))) return false;
    list = static_cast<uint32_t*>(ids);
  }
  list[count++] = id;
  return true;
}

// Appends id to the list of key's record, making the record when key has
// none. Memory running out is reported once and stops the table's growth.
void File(uint32_t key, LinkList which, uint32_t id, VwInstance* instance) {
  LinkTable* table = &instance->state.linkTable;
  if (table->outOfMemory != 0) return;
  LinkRecord* record = RecordOf(table, key);
  if (record != nullptr && Append(record, which, id)) return;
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
  const uint32_t storedCount = BufferedStream::ReadU32(fixedMeta);
  const uint32_t count = LinkItemsPresent(fixedMeta, storedCount);
  for (uint32_t k = 0; k < count && instance->state.linkTable.outOfMemory == 0; ++k) {
    BufferedStream::Seek(fixedMeta, kFirstLinkItem + k * kLinkItemBytes + kLinkItemDataOffset, kHostSeekStart);
    const uint64_t idsAt = uint64_t{BufferedStream::ReadU32(fixedMeta)} + kLinkDataPredecessor;
    // An offset past the end reads EndOfData: both ids are then 0xFFFFFFFF,
    // a link between no tasks, filed like any other. Ids beyond the reach of
    // a 32-bit position are past the end of any stream, rather than at its
    // start where the position would wrap.
    uint32_t predecessor = kNoLinkTask, successor = kNoLinkTask;
    if (idsAt + kLinkDataIdBytes <= 0xFFFFFFFFu) {
      BufferedStream::Seek(fixedData, static_cast<uint32_t>(idsAt), kHostSeekStart);
      predecessor = BufferedStream::ReadU32(fixedData);
      successor = BufferedStream::ReadU32(fixedData);
    }
    AddSuccessor(predecessor, successor, instance);
    AddPredecessor(predecessor, successor, instance);
  }
  // The items a larger count claims past the end of FixedMeta read their
  // offsets as EndOfData, so each is a link between no tasks (ids
  // 0xFFFFFFFF). One is filed for them all, however many are claimed: it
  // makes the table exist, as those items do, so that the tasks show their
  // own (empty) lists rather than the blank of a plan without links.
  if (storedCount > count) {
    AddSuccessor(kNoLinkTask, kNoLinkTask, instance);
    AddPredecessor(kNoLinkTask, kNoLinkTask, instance);
  }
}

void LinkTable::AddSuccessor(uint32_t predecessor, uint32_t successor, VwInstance* instance) {
  File(predecessor, LinkList::kSuccessors, successor, instance);
}

void LinkTable::AddPredecessor(uint32_t predecessor, uint32_t successor, VwInstance* instance) {
  File(successor, LinkList::kPredecessors, predecessor, instance);
}

const LinkRecord* LinkTable::Find(const LinkTable* table, uint32_t taskId) {
  const UidMapSlot* slot = UidMap::Find(&table->recordOfTask, taskId);
  return slot != nullptr ? &table->records[slot->value] : nullptr;
}

void LinkTable::Release(LinkTable* table) {
  for (uint32_t i = 0; i < table->count; ++i) {
    HeapFree(GetProcessHeap(), 0, table->records[i].predecessors);
    HeapFree(GetProcessHeap(), 0, table->records[i].successors);
  }
  HeapFree(GetProcessHeap(), 0, table->records);
  UidMap::Release(&table->recordOfTask);
  *table = LinkTable{};
}
