#include "links/legacy_link_table.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "links/link_lists.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// The links storage's "FixFix   0": 36-byte records. The first word ends the
// list when it is 0xFFFFFFFF; bytes 4..11 are not read; then the
// predecessor's and the successor's unique ids, the type (u16), the lag
// unit (u16), the lag (i32) and the hidden word (2: hidden); bytes 32..35
// are not read.
constexpr uint32_t kRecordBytes = 36;
constexpr uint32_t kEndOfLinks = 0xFFFFFFFF;
constexpr uint32_t kBytesBeforeIds = 8;
constexpr uint32_t kBytesAfterHidden = 4;
constexpr uint32_t kHiddenLink = 2;

// A list up to this long is searched item by item; a longer one keeps its
// ids in a set as well.
constexpr uint32_t kScannedItems = 8;

// One list of a record, seen whole.
struct ListOf {
  LinkItem*& items;
  uint32_t& count;
  uint32_t& capacity;
  UidMap& ids;
};

ListOf List(LegacyLinkRecord* record, LinkList which) {
  if (which == LinkList::kPredecessors)
    return {record->predecessors, record->predecessorCount, record->predecessorCapacity, record->predecessorIds};
  return {record->successors, record->successorCount, record->successorCapacity, record->successorIds};
}

bool Holds(const ListOf& list, uint32_t id) {
  if (list.ids.slots != nullptr) return UidMap::Find(&list.ids, id) != nullptr;
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.items[i].taskId == id) return true;
  return false;
}

// Appends item unless the list holds its task already; false when memory
// ran out.
bool AddItem(LegacyLinkRecord* record, LinkList which, const LinkItem& item) {
  const ListOf list = List(record, which);
  if (Holds(list, item.taskId)) return true;
  if (list.count >= list.capacity) {
    void* items = list.items;
    if (!GrowLinkArray(&items, &list.capacity, kFirstLinkListItems, sizeof(LinkItem))) return false;
    list.items = static_cast<LinkItem*>(items);
  }
  list.items[list.count++] = item;
  if (list.ids.slots != nullptr) return UidMap::Insert(&list.ids, item.taskId, 0, 0);
  if (list.count <= kScannedItems) return true;
  for (uint32_t i = 0; i < list.count; ++i)
    if (!UidMap::Insert(&list.ids, list.items[i].taskId, 0, 0)) return false;
  return true;
}

// Files one link: a new record keyed by it, its predecessor item in the
// first record whose predecessor-list key is the successor, and its
// successor item in the first record whose successor-list key is the
// predecessor (the new record when it is the first of its key). false when
// memory ran out; what was filed before stays.
bool FileLink(LegacyLinkTable* table, uint32_t predecessor, uint32_t successor, uint16_t type, uint16_t unit,
              int32_t lag) {
  if (table->count >= table->capacity) {
    void* records = table->records;
    if (!GrowLinkArray(&records, &table->capacity, kFirstLinkRecords, sizeof(LegacyLinkRecord))) return false;
    table->records = static_cast<LegacyLinkRecord*>(records);
  }
  const uint32_t index = table->count++;
  LegacyLinkRecord* record = &table->records[index];
  *record = LegacyLinkRecord{};
  record->predecessorKey = successor;
  record->successorKey = predecessor;
  // A key entered before keeps its first record.
  if (!UidMap::Insert(&table->recordOfPredecessorKey, successor, index, 0) ||
      !UidMap::Insert(&table->recordOfSuccessorKey, predecessor, index, 0))
    return false;
  LegacyLinkRecord* listsPredecessors =
      &table->records[UidMap::Find(&table->recordOfPredecessorKey, successor)->value];
  LegacyLinkRecord* listsSuccessors = &table->records[UidMap::Find(&table->recordOfSuccessorKey, predecessor)->value];
  return AddItem(listsPredecessors, LinkList::kPredecessors, {predecessor, type, unit, lag}) &&
         AddItem(listsSuccessors, LinkList::kSuccessors, {successor, type, unit, lag});
}

void Skip(BufferedStream* reader, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) BufferedStream::SkipByte(reader);
}

}  // namespace

void LegacyLinkTable::Build(VwInstance* instance) {
  BufferedStream* reader = instance->state.streams.constraintFixFix.reader;
  if (reader == nullptr) return;
  LegacyLinkTable* table = &instance->state.legacyLinkTable;
  // Every record that begins inside the stream is read; one cut short by
  // the end reads EndOfData bytes (0xFF) where it is cut, so that a stream
  // without the end marker ends the list after its last record.
  const uint32_t length = StreamLength(reader);
  const uint32_t records = length / kRecordBytes + (length % kRecordBytes != 0 ? 1 : 0);
  BufferedStream::Seek(reader, 0, kHostSeekStart);
  for (uint32_t k = 0; k < records && table->outOfMemory == 0; ++k) {
    if (BufferedStream::ReadU32(reader) == kEndOfLinks) break;
    Skip(reader, kBytesBeforeIds);
    const uint32_t predecessor = BufferedStream::ReadU32(reader);
    const uint32_t successor = BufferedStream::ReadU32(reader);
    uint16_t type = BufferedStream::ReadU16(reader);
    const uint16_t unit = BufferedStream::ReadU16(reader);
    const auto lag = static_cast<int32_t>(BufferedStream::ReadU32(reader));
    if (BufferedStream::ReadU32(reader) == kHiddenLink) type = kHiddenLinkType;
    Skip(reader, kBytesAfterHidden);
    if (!FileLink(table, predecessor, successor, type, unit, lag)) {
      table->outOfMemory = 1;
      SOAbort(instance, kAbortOutOfMemory);
    }
  }
}

const LegacyLinkRecord* LegacyLinkTable::FindPredecessors(const LegacyLinkTable* table, uint32_t taskId) {
  const UidMapSlot* slot = UidMap::Find(&table->recordOfPredecessorKey, taskId);
  return slot != nullptr ? &table->records[slot->value] : nullptr;
}

const LegacyLinkRecord* LegacyLinkTable::FindSuccessors(const LegacyLinkTable* table, uint32_t taskId) {
  const UidMapSlot* slot = UidMap::Find(&table->recordOfSuccessorKey, taskId);
  return slot != nullptr ? &table->records[slot->value] : nullptr;
}

void LegacyLinkTable::Release(LegacyLinkTable* table) {
  for (uint32_t i = 0; i < table->count; ++i) {
    LegacyLinkRecord& record = table->records[i];
    HeapFree(GetProcessHeap(), 0, record.predecessors);
    HeapFree(GetProcessHeap(), 0, record.successors);
    UidMap::Release(&record.predecessorIds);
    UidMap::Release(&record.successorIds);
  }
  HeapFree(GetProcessHeap(), 0, table->records);
  UidMap::Release(&table->recordOfPredecessorKey);
  UidMap::Release(&table->recordOfSuccessorKey);
  *table = LegacyLinkTable{};
}
