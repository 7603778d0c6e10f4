#include "blocks/var_index.h"

#include <algorithm>
#include <initializer_list>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// The 12-byte "VarMeta" items that the index reads (kIndexedVarItem).
constexpr uint32_t kItemCountOffset = kVarMetaHeader.itemCount;
constexpr uint32_t kFirstItemOffset = kVarMetaHeader.firstItem;
constexpr uint32_t kItemBytes = kIndexedVarItem.bytes;
static_assert(kIndexedVarItem.uniqueId == 0 && kIndexedVarItem.dataOffset == 4 && kIndexedVarItem.type == 8,
              "VarItemScan reads the id, the offset and the type one after the other");
// Before a row's first item is met, the scan moves on by one word.
constexpr uint32_t kSearchStep = 4;

constexpr uint32_t kNoId = 0xFFFFFFFF;
// ReadVarString's offset that means "where the reader stands".
constexpr uint32_t kReadOn = 0xFFFFFFFF;

// Null for a table without such an index; Build then returns without reading or reporting
// anything.
VarIndex* VarIndexOf(VwInstance* instance, uint8_t table) {
  TableIndexes& indexes = instance->state.indexes;
  switch (table) {
    case kTableTasks: return &indexes.taskVar;
    case kTableResources: return &indexes.resourceVar;
    case kTableAssignments: return &indexes.assignmentVar;
    default: return nullptr;
  }
}

// A node of the index with its entry's unique id and its place in key order.
struct UniqueIdSlot {
  uint32_t uniqueId;
  // Breaks ties between equal unique ids, so that the lowest key sorts first.
  uint32_t order;
  FixedIndexNode* node;
};

// The index's nodes sorted by (unique id, key order), made on the first id
// looked up. A lookup finds the node that a walk up from the lowest node
// would stop on, without the walk: the build costs rows x ids otherwise.
struct UniqueIdLookup {
  UniqueIdSlot* slots = nullptr;
  uint32_t count = 0;
  FixedIndexNode* highest = nullptr;

  // The index must not be empty, since its cursor is followed at once. False means that no slots
  // were made, and the caller reports it as out of memory.
  bool Make(const FixedIndex* index) {
    // The cursor may stand on any node, so the walk first goes down to the lowest key.
    FixedIndexNode* lowest = index->cursor;
    while (lowest->prev != nullptr) lowest = lowest->prev;
    uint64_t nodes = 0;
    for (FixedIndexNode* node = lowest; node != nullptr; node = node->next) {
      ++nodes;
      highest = node;
    }
    if (nodes > 0xFFFFFFFFu) return false;
    slots = static_cast<UniqueIdSlot*>(
        HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(nodes) * sizeof(UniqueIdSlot)));
    if (slots == nullptr) return false;
    for (FixedIndexNode* node = lowest; node != nullptr; node = node->next) {
      slots[count] = UniqueIdSlot{node->entry->uniqueId, count, node};
      ++count;
    }
    // Nodes with ids 7, 3, 7 in key order sort to (3, 1), (7, 0), (7, 2), and a search for 7 meets
    // the node of order 0.
    std::sort(slots, slots + count, [](const UniqueIdSlot& a, const UniqueIdSlot& b) {
      return a.uniqueId != b.uniqueId ? a.uniqueId < b.uniqueId : a.order < b.order;
    });
    return true;
  }

  // The lowest-keyed node whose entry has this unique id, or null.
  FixedIndexNode* Find(uint32_t uniqueId) const {
    const UniqueIdSlot* begin = slots;
    const UniqueIdSlot* end = slots + count;
    // The search stops at the first id not below the wanted one, which may be a larger id or the
    // end, hence the test that follows.
    const UniqueIdSlot* found = std::lower_bound(
        begin, end, uniqueId, [](const UniqueIdSlot& slot, uint32_t id) { return slot.uniqueId < id; });
    return found != end && found->uniqueId == uniqueId ? found->node : nullptr;
  }

  // Frees the slots on each way out of Build, the aborting ones included.
  ~UniqueIdLookup() { HeapFree(GetProcessHeap(), 0, slots); }
};

}  // namespace

// The fields are cleared after the free, so a second release frees nothing. The holder must have
// been initialized before the first.
void ReleaseStringHolder(StringHolder* holder) {
  if (holder->buffer != nullptr) HeapFree(GetProcessHeap(), 0, holder->buffer);
  holder->buffer = nullptr;
  holder->cursor = nullptr;
  holder->length = 0;
}

void VarIndex::Build(FixedIndex* index, uint8_t table, BufferedStream* varMeta, VwInstance* instance) {
  if (varMeta == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  VarIndex* var = VarIndexOf(instance, table);
  if (var == nullptr) return;
  if (var->varMetaLength == 0) var->varMetaLength = StreamLength(varMeta);
  // Only 12-byte items are indexed; 8-byte items are scanned whole for every row.
  if (DocumentGeneration(instance->state.document).varMeta != VarMetaForm::kIndexedItems) return;

  const uint32_t length = var->varMetaLength;
  BufferedStream::Seek(varMeta, kItemCountOffset, kHostSeekStart);
  uint32_t count = BufferedStream::ReadU32(varMeta);
  // No more items than begin inside the stream: those past its end would
  // read as ids 0xFFFFFFFF and belong to no row.
  const uint32_t itemsInStream =
      length > kFirstItemOffset ? (length - kFirstItemOffset + kItemBytes - 1) / kItemBytes : 0;
  if (count > itemsInStream) count = itemsInStream;
  BufferedStream::Seek(varMeta, kFirstItemOffset, kHostSeekStart);

  UniqueIdLookup lookup;
  uint32_t previousId = kNoId;
  uint64_t position = kFirstItemOffset;
  for (uint32_t i = 0; i < count; ++i, position += kItemBytes) {
    BufferedStream::Seek(varMeta, static_cast<uint32_t>(position), kHostSeekStart);
    const uint32_t id = BufferedStream::ReadU32(varMeta);
    if (id == 0 || id == previousId) continue;
    if (FixedIndex::Empty(index)) {
      // Items name rows, but the table has none: nothing to read them into.
      SOAbort(instance, kAbortDamagedData);
      return;
    }
    if (lookup.slots == nullptr && !lookup.Make(index)) {
      SOAbort(instance, kAbortOutOfMemory);
      return;
    }
    FixedIndexNode* node = lookup.Find(id);
    if (node != nullptr) {
      // Items of a row that come back after another row's keep the first run.
      if (node->entry->varMetaPos == 0) node->entry->varMetaPos = static_cast<uint32_t>(position);
      index->cursor = node;
    } else {
      index->cursor = lookup.highest;
    }
    previousId = id;
  }
  // A count below the items the stream holds leaves the later ones out of
  // the index: when one of them names a row, that row's values are lost.
  if (count < itemsInStream && !FixedIndex::Empty(index)) {
    if (lookup.slots == nullptr && !lookup.Make(index)) {
      SOAbort(instance, kAbortOutOfMemory);
      return;
    }
    for (uint32_t i = count; i < itemsInStream; ++i, position += kItemBytes) {
      BufferedStream::Seek(varMeta, static_cast<uint32_t>(position), kHostSeekStart);
      const uint32_t id = BufferedStream::ReadU32(varMeta);
      if (id != 0 && lookup.Find(id) != nullptr) {
        SOAbort(instance, kAbortDamagedData);
        return;
      }
    }
  }
}

// Searches word by word until the id is met, so varMetaPos need not be the start of an item. After
// the first match the scan moves by whole items.
VarItemScan VarItemScan::Start(BufferedStream* varMeta, uint32_t uniqueId, uint32_t varMetaPos,
                               uint32_t varMetaLength) {
  return VarItemScan{varMeta, uniqueId, uniqueId == 0 ? kFirstItemOffset : varMetaPos, varMetaLength, false,
                     kSearchStep};
}

// Searches in steps of 12 bytes. From position 0 that visits 0, 12, 24 and so on, and so falls on
// the item starts, as the 24-byte header is two steps long.
VarItemScan VarItemScan::StartWholeItems(BufferedStream* varMeta, uint32_t uniqueId, uint32_t varMetaPos,
                                         uint32_t varMetaLength) {
  return VarItemScan{varMeta, uniqueId, varMetaPos, varMetaLength, false, kItemBytes};
}

// Builds the map on the first call and answers later ones from it. False means that no item has
// the id. True gives a position to hand to StartWholeItems.
bool WholeItemStarts::FirstOf(WholeItemStarts* starts, BufferedStream* varMeta, uint32_t varMetaLength,
                              uint32_t uniqueId, uint32_t* position, VwInstance* instance) {
  if (starts->built == 0 && starts->unavailable == 0) {
    starts->built = 1;
    // Starts at 0 and not at the first item, so it visits the same positions as a StartWholeItems
    // scan from 0 would.
    for (uint64_t at = 0; at < varMetaLength; at += kItemBytes) {
      BufferedStream::Seek(varMeta, static_cast<uint32_t>(at), kHostSeekStart);
      const uint32_t id = BufferedStream::ReadU32(varMeta);
      if (!UidMap::Insert(&starts->firstPosition, id, static_cast<uint32_t>(at), 0)) {
        SOAbort(instance, kAbortOutOfMemory);
        // A half-filled map would report rows as having no items, so it is dropped and later calls
        // do not try again.
        UidMap::Release(&starts->firstPosition);
        starts->built = 0;
        starts->unavailable = 1;
        break;
      }
    }
  }
  // Without the map, each scan searches from the start of the stream: slower, but it finds the
  // same items.
  if (starts->unavailable != 0) {
    *position = 0;
    return true;
  }
  const UidMapSlot* slot = UidMap::Find(&starts->firstPosition, uniqueId);
  if (slot == nullptr) return false;
  *position = slot->value;
  return true;
}

void WholeItemStarts::Release(WholeItemStarts* starts) {
  UidMap::Release(&starts->firstPosition);
  *starts = {};
}

// Gives one item of the row per call and leaves the position after it. The outputs are written
// only when it returns true.
bool VarItemScan::Next(VarItemScan* scan, uint16_t* valueType, uint32_t* dataOffset) {
  while (scan->position < scan->varMetaLength) {
    BufferedStream::Seek(scan->varMeta, scan->position, kHostSeekStart);
    const uint32_t id = BufferedStream::ReadU32(scan->varMeta);
    const uint32_t left = scan->varMetaLength - scan->position;
    if (id != scan->uniqueId) {
      // Another id before the first match is passed over; after a match it ends the scan, so items
      // of the row that come later are not returned.
      if (scan->matched) {
        scan->position = scan->varMetaLength;  // the row's run has ended
        return false;
      }
      // Comparing with what is left keeps the position from wrapping or passing the end: at 48 of
      // 50 bytes, 2 are left, and the position becomes 50.
      scan->position = left > scan->searchStep ? scan->position + scan->searchStep : scan->varMetaLength;
      continue;
    }
    *dataOffset = BufferedStream::ReadU32(scan->varMeta);
    *valueType = BufferedStream::ReadU16(scan->varMeta);
    scan->matched = true;
    scan->position = left > kItemBytes ? scan->position + kItemBytes : scan->varMetaLength;
    return true;
  }
  return false;
}

// Only tests; the caller subtracts the bytes once they are really taken. With 40 left, a request
// for 50 is reported and sets the budget to 0, and a later request for 10 is refused without a
// second report.
bool ReadBudgetHolds(uint32_t* budget, uint32_t bytes, VwInstance* instance) {
  if (bytes <= *budget) return true;
  if (*budget != 0) SOAbort(instance, kAbortDamagedData);
  *budget = 0;
  return false;
}

void ReadVarString(BufferedStream* data, StringHolder* holder, uint32_t offset, uint32_t byteCount,
                   uint32_t streamLength, VwInstance* instance, uint32_t* budget) {
  if (data == nullptr || streamLength == 0) return;
  // Reading on from the reader's position is bounded as a read at that offset.
  uint32_t start = offset;
  if (offset == kReadOn) {
    const int64_t position = BufferedStream::Position(data);
    if (position < 0 || position > streamLength) return;
    start = static_cast<uint32_t>(position);
  } else {
    if (offset > streamLength) {
      SOAbort(instance, kAbortDamagedData);  // the value lies beyond its stream
      return;
    }
    BufferedStream::Seek(data, offset, kHostSeekStart);
  }
  // A count read from the stream is followed by its text: the text must end
  // within the stream, not merely the count's own four bytes past start. A
  // stored count of 0 is an empty text; one that runs past the stream is
  // damage.
  uint32_t room = streamLength - start;
  if (byteCount == 0) {
    byteCount = BufferedStream::ReadU32(data);
    room = room >= kVar2DataValueStart ? room - kVar2DataValueStart : 0;
  }
  if (byteCount == 0) return;
  if (byteCount > room) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  if (budget != nullptr && !ReadBudgetHolds(budget, byteCount, instance)) return;

  auto* units = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, byteCount));
  if (units == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  if (budget != nullptr) *budget -= byteCount;
  ReleaseStringHolder(holder);
  const uint32_t unitCount = byteCount / 2;
  holder->buffer = units;
  holder->cursor = units;
  holder->length = unitCount;
  for (uint32_t i = 0; i < unitCount; ++i) {
    const uint16_t unit = BufferedStream::ReadU16(data);
    units[i] = unit;
    if (unit == 0 && i + 1 < unitCount) {
      holder->length = i + 1;  // the zero unit is kept
      return;
    }
  }
}

// Only the first count has a fixed place; the others are found from where the reader stands after
// the part before. At offset 100 with 10 bytes of text, the text fills 128 to 137, the address
// count is at 138 and the address text starts at 150. The holders should come in empty, since a
// null buffer is the sign of a refused read.
void ReadLinkTriple(BufferedStream* data, uint32_t offset, uint32_t streamLength, const LinkTriple& link,
                    VwInstance* instance, uint32_t* budget) {
  // Offsets past the last u32 byte saturate: ReadVarString refuses them.
  const auto at = PositionBelow4GiB;
  BufferedStream::Seek(data, at(uint64_t{offset} + kHyperlinkValue.textCount), kHostSeekStart);
  const uint32_t textBytes = BufferedStream::ReadU32(data);
  // A count of 0 must not be passed on, as ReadVarString would then read a count of its own. The
  // reader stays just after the count, where the address count follows.
  if (textBytes != 0) {
    ReadVarString(data, link.text, at(uint64_t{offset} + kHyperlinkValue.text), textBytes, streamLength, instance,
                  budget);
    // The next count follows the text, or where its reading stopped.
    if (link.text->buffer == nullptr) return;
  }
  for (StringHolder* part : {link.address, link.subAddress}) {
    const int64_t position = BufferedStream::Position(data);
    if (position < 0 || position >= streamLength) return;
    const uint32_t partBytes = BufferedStream::ReadU32(data);
    // The next part's count follows directly, with no gap.
    if (partBytes == 0) continue;
    ReadVarString(data, part, at(static_cast<uint64_t>(position) + 4 + kHyperlinkValue.partGap), partBytes,
                  streamLength, instance, budget);
    // After a refused read the place of the next count is unknown, so the remaining part is left
    // alone.
    if (part->buffer == nullptr) return;
  }
}

namespace {

constexpr uint32_t kFirstKeyedItem = kVarMetaHeader.firstItem;
constexpr uint32_t kKeyedItemBytes = kKeyedVarItem.bytes;
static_assert(kKeyedVarItem.rowId == 0 && kKeyedVarItem.key == 2 && kKeyedVarItem.dataOffset == 4,
              "KeyedItemRun reads the row id, the key and the offset one after the other");
// One start for each value of a 16-bit row id, 256 KiB in all.
constexpr uint32_t kKeyedRowIds = 0x10000;

// One pass over the items records the first position of each row id; 0 marks a row without items,
// which no real start can equal. The caller owns the table.
uint32_t* FindKeyedItemStarts(BufferedStream* varMeta, uint32_t varMetaLength, VwInstance* instance) {
  auto* starts = static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, kKeyedRowIds * sizeof(uint32_t)));
  if (starts == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return nullptr;
  }
  // Only items that lie wholly inside the stream count, as in KeyedItemRun::Next.
  for (uint64_t position = kFirstKeyedItem; position + kKeyedItemBytes <= varMetaLength;
       position += kKeyedItemBytes) {
    BufferedStream::Seek(varMeta, static_cast<uint32_t>(position), kHostSeekStart);
    const uint16_t itemRow = BufferedStream::ReadU16(varMeta);
    if (starts[itemRow] == 0) starts[itemRow] = static_cast<uint32_t>(position);
  }
  return starts;
}

}  // namespace

// The caller keeps the table between calls, and it is made on the first one. With no place to keep
// it, or when it can't be allocated, the answer is true with the first item of the stream, and the
// run then searches from there. After a failed allocation the next call tries again.
bool KeyedItemRun::FirstOf(uint32_t** starts, BufferedStream* varMeta, uint32_t varMetaLength, uint16_t rowId,
                           uint32_t* first, VwInstance* instance) {
  *first = kFirstKeyedItem;
  if (starts == nullptr) return true;
  if (*starts == nullptr) *starts = FindKeyedItemStarts(varMeta, varMetaLength, instance);
  if (*starts == nullptr) return true;
  if ((*starts)[rowId] == 0) return false;  // no item of the row
  *first = (*starts)[rowId];
  return true;
}

KeyedItemRun KeyedItemRun::Start(BufferedStream* varMeta, uint32_t varMetaLength, uint16_t rowId, uint32_t first) {
  return KeyedItemRun{varMeta, varMetaLength, first, rowId, false};
}

// Skips items of other rows until the first match, then returns items until the row id changes.
// The outputs are overwritten by skipped items too, so they mean something only when it returns
// true.
bool KeyedItemRun::Next(KeyedItemRun* run, uint16_t* key, uint32_t* dataOffset) {
  for (; run->position + kKeyedItemBytes <= run->varMetaLength; run->position += kKeyedItemBytes) {
    BufferedStream::Seek(run->varMeta, static_cast<uint32_t>(run->position), kHostSeekStart);
    const uint16_t itemRow = BufferedStream::ReadU16(run->varMeta);
    *key = BufferedStream::ReadU16(run->varMeta);
    *dataOffset = BufferedStream::ReadU32(run->varMeta);
    if (itemRow != run->rowId) {
      // The position stays on the other row's item, so further calls end here again.
      if (run->matched) return false;
      continue;
    }
    run->matched = true;
    // The return bypasses the loop's own step, so the item is stepped over here.
    run->position += kKeyedItemBytes;
    return true;
  }
  return false;
}

// Takes one item from the budget before the caller reads it. The refused flag, not the count,
// limits the report to one, so a budget that was opened with 0 items is reported too.
bool TakeKeyedItem(RowReadBudgets* budgets, VwInstance* instance) {
  if (budgets->keyedItemsLeft == 0) {
    if (budgets->keyedItemsRefused == 0) SOAbort(instance, kAbortDamagedData);
    budgets->keyedItemsRefused = 1;
    return false;
  }
  --budgets->keyedItemsLeft;
  return true;
}

void OpenReadBudgets(RowReadBudgets* budgets, uint32_t textBytes, uint32_t items) {
  // Later calls must not refill a budget that is partly spent.
  if (budgets->set != 0) return;
  budgets->set = 1;
  budgets->textBytesLeft = textBytes;
  budgets->keyedItemsLeft = items;
}

// Rounds down to whole items, the number that a full pass of KeyedItemRun visits: 45 bytes give 21
// / 8 = 2.
uint32_t KeyedItemsIn(uint32_t varMetaLength) {
  return varMetaLength > kVarMetaHeader.firstItem ? (varMetaLength - kVarMetaHeader.firstItem) / kKeyedVarItem.bytes
                                                  : 0;
}
