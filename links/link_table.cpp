#include "links/link_table.h"

#include "filter/file_types.h"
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
// the successor's at +8, then the link's type and lag (LinkDataShape).
constexpr uint32_t kLinkCountOffset = 8;
constexpr uint32_t kFirstLinkItem = 16;
constexpr uint32_t kLinkItemBytes = 10;
constexpr uint32_t kLinkItemDataOffset = 4;
constexpr uint32_t kLinkDataPredecessor = 4;
constexpr uint32_t kLinkDataIdBytes = 8;
// What two ids read as past the end of FixedData.
constexpr uint32_t kNoLinkTask = 0xFFFFFFFF;
// A link whose type and lag cannot be read whole: finish to start without
// lag, shown as its bare id.
constexpr LinkItem kPlainLink{0, kFinishToStart, 0, 0};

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

bool Append(LinkRecord* record, LinkList which, const LinkItem& item) {
  const bool predecessors = which == LinkList::kPredecessors;
  LinkItem*& list = predecessors ? record->predecessors : record->successors;
  uint32_t& count = predecessors ? record->predecessorCount : record->successorCount;
  uint32_t& capacity = predecessors ? record->predecessorCapacity : record->successorCapacity;
  if (count >= capacity) {
    void* items = list;
    if (!GrowLinkArray(&items, &capacity, kFirstLinkListItems, sizeof(LinkItem))) return false;
    list = static_cast<LinkItem*>(items);
  }
  list[count++] = item;
  return true;
}

// Appends the link to id to the list of key's record, making the record
// when key has none. Memory running out is reported once and stops the
// table's growth.
void File(uint32_t key, LinkList which, uint32_t id, const LinkItem& link, VwInstance* instance) {
  LinkTable* table = &instance->state.linkTable;
  if (table->outOfMemory != 0) return;
  LinkItem item = link;
  item.taskId = id;
  LinkRecord* record = RecordOf(table, key);
  if (record != nullptr && Append(record, which, item)) return;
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

// The type and lag of the link whose FixedData item starts at itemAt; a
// plain link when the item does not lie whole inside the stream.
LinkItem ReadLinkKind(BufferedStream* fixedData, uint32_t dataLength, uint64_t itemAt, const LinkDataShape& shape) {
  if (itemAt + shape.itemBytes > dataLength) return kPlainLink;
  LinkItem link{};
  BufferedStream::Seek(fixedData, static_cast<uint32_t>(itemAt + shape.typeOffset), kHostSeekStart);
  link.type = BufferedStream::ReadU16(fixedData);
  BufferedStream::Seek(fixedData, static_cast<uint32_t>(itemAt + shape.lagUnitOffset), kHostSeekStart);
  link.lagUnit = BufferedStream::ReadU16(fixedData);
  BufferedStream::Seek(fixedData, static_cast<uint32_t>(itemAt + shape.lagOffset), kHostSeekStart);
  link.lag = static_cast<int32_t>(BufferedStream::ReadU32(fixedData));
  return link;
}

}  // namespace

void LinkTable::Build(VwInstance* instance) {
  BufferedStream* fixedMeta = instance->state.streams.constraintFixedMeta.reader;
  BufferedStream* fixedData = instance->state.streams.constraintFixedData.reader;
  if (fixedMeta == nullptr || fixedData == nullptr) return;
  BufferedStream::Seek(fixedMeta, kLinkCountOffset, kHostSeekStart);
  const uint32_t storedCount = BufferedStream::ReadU32(fixedMeta);
  const uint32_t count = LinkItemsPresent(fixedMeta, storedCount);
  const LinkDataShape& shape = *DocumentGeneration(instance->state.document).linkData;
  const uint32_t dataLength = StreamLength(fixedData);
  // Links read from outside their items are damage, reported once: a count
  // that claims more items than FixedMeta holds (when the count itself was
  // read from it), or a FixedData item that does not lie whole inside the
  // stream.
  bool damaged = storedCount > count && StreamLength(fixedMeta) >= kLinkCountOffset + 4;
  for (uint32_t k = 0; k < count && instance->state.linkTable.outOfMemory == 0; ++k) {
    BufferedStream::Seek(fixedMeta, kFirstLinkItem + k * kLinkItemBytes + kLinkItemDataOffset, kHostSeekStart);
    const uint64_t itemAt = BufferedStream::ReadU32(fixedMeta);
    const uint64_t idsAt = itemAt + kLinkDataPredecessor;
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
    if (itemAt + shape.itemBytes > dataLength) damaged = true;
    const LinkItem link = ReadLinkKind(fixedData, dataLength, itemAt, shape);
    AddSuccessor(predecessor, successor, link, instance);
    AddPredecessor(predecessor, successor, link, instance);
  }
  if (damaged) SOAbort(instance, kAbortDamagedData);
  // The items a larger count claims past the end of FixedMeta read their
  // offsets as EndOfData, so each is a link between no tasks (ids
  // 0xFFFFFFFF). One is filed for them all, however many are claimed: it
  // makes the table exist, as those items do, so that the tasks show their
  // own (empty) lists rather than the blank of a plan without links.
  if (storedCount > count) {
    AddSuccessor(kNoLinkTask, kNoLinkTask, kPlainLink, instance);
    AddPredecessor(kNoLinkTask, kNoLinkTask, kPlainLink, instance);
  }
}

void LinkTable::AddSuccessor(uint32_t predecessor, uint32_t successor, const LinkItem& link, VwInstance* instance) {
  File(predecessor, LinkList::kSuccessors, successor, link, instance);
}

void LinkTable::AddPredecessor(uint32_t predecessor, uint32_t successor, const LinkItem& link,
                               VwInstance* instance) {
  File(successor, LinkList::kPredecessors, predecessor, link, instance);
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
