/*
 * Turns a table's FixedMeta and FixedData streams into a key-sorted doubly linked list of rows,
 * with the index's cursor resting on one of its nodes. Build reads each item, drops the skipped
 * ones and fills an entry from both streams. Into an empty index the entries go through
 * FixedIndexCollector, which gathers them in an array, sorts once and links them; into a filled
 * one, Insert places them singly, walking from the cursor. Both ways keep the first row of a key.
 * Nodes, entries and the sort array all live on the process heap, and a linked node owns its entry
 * until Release.
 */
#include "blocks/fixed_index.h"

#include <algorithm>

#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kNoWord = 0xFFFFFFFF;

// The first slots of the build's sort array; it doubles from there.
constexpr uint32_t kInitialSlots = 1024;

void FreeEntry(FixedRowEntry* entry) { HeapFree(GetProcessHeap(), 0, entry); }

// Frees the entry along with its node, so it suits only a node that owns its entry; Insert frees a
// rejected node alone, because the entry stays with the caller.
void FreeNode(FixedIndexNode* node) {
  FreeEntry(node->entry);
  HeapFree(GetProcessHeap(), 0, node);
}

FixedIndexNode* NewNode(FixedRowEntry* entry, uint32_t key) {
  auto* node = static_cast<FixedIndexNode*>(HeapAlloc(GetProcessHeap(), 0, sizeof(FixedIndexNode)));
  if (node == nullptr) return nullptr;
  node->key = key;
  node->next = nullptr;
  node->prev = nullptr;
  node->entry = entry;
  return node;
}

}  // namespace

// The entry is given up whatever the outcome: on false it is already freed, and count has not
// moved, so the rows collected before it can still be linked.
bool FixedIndexCollector::Add(FixedRowEntry* entry, uint32_t key, uint32_t rowBound, VwInstance* instance) {
  if (count == capacity && !Grow(rowBound)) {
    FreeEntry(entry);
    SOAbort(instance, kAbortOutOfMemory);
    return false;
  }
  FixedIndexNode* node = NewNode(entry, key);
  if (node == nullptr) {
    FreeEntry(entry);
    SOAbort(instance, kAbortOutOfMemory);
    return false;
  }
  // std::sort is not stable, so the running count is stored to keep stream order among equal keys.
  slots[count] = FixedIndexCollector::Slot{key, count, node};
  ++count;
  lastKey = key;
  return true;
}

bool FixedIndexCollector::Grow(uint32_t rowBound) {
  // No more rows than the stream has items: the last step stops there.
  uint64_t wanted = capacity == 0 ? kInitialSlots : uint64_t{capacity} * 2;
  // With 1500 possible rows the array goes from 1024 slots to 1500, not 2048.
  if (wanted > rowBound) wanted = rowBound;
  // The bound is only a hint and may not exceed the present capacity; growing by at least one slot
  // keeps the write in Add within the array.
  if (wanted <= capacity) wanted = uint64_t{capacity} + 1;
  if (wanted > 0xFFFFFFFFu) return false;
  const size_t bytes = static_cast<size_t>(wanted) * sizeof(Slot);
  // A failed HeapReAlloc leaves the old block valid, so slots is overwritten only after the null
  // check.
  void* block = slots == nullptr ? HeapAlloc(GetProcessHeap(), 0, bytes) : HeapReAlloc(GetProcessHeap(), 0, slots, bytes);
  if (block == nullptr) return false;
  slots = static_cast<Slot*>(block);
  capacity = static_cast<uint32_t>(wanted);
  return true;
}

void FixedIndexCollector::LinkInto(FixedIndex* index) {
  // Keys arriving as 5, 3, 5 sort to 3, 5 (order 0), 5 (order 2); the last is dropped, and the
  // cursor lands on the first 5 because lastKey is 5.
  std::sort(slots, slots + count,
            [](const Slot& a, const Slot& b) { return a.key != b.key ? a.key < b.key : a.order < b.order; });
  FixedIndexNode* tail = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    FixedIndexNode* node = slots[i].node;
    if (tail != nullptr && tail->key == node->key) {
      FreeNode(node);
      continue;
    }
    node->prev = tail;
    if (tail != nullptr) tail->next = node;
    tail = node;
    // Matched by key rather than by order, since the last row handed over may be a duplicate whose
    // surviving node came earlier.
    if (node->key == lastKey) index->cursor = node;
  }
  if (slots != nullptr) HeapFree(GetProcessHeap(), 0, slots);
  slots = nullptr;
  count = capacity = 0;
}

FixedMetaItem ReadFixedMetaItem(BufferedStream* fixedMeta, uint32_t position) {
  static_assert(kFixedMetaItem.itemFlags == 0 && kFixedMetaItem.dataOffset == 4 && kFixedMetaItem.flags1 == 8 &&
                    kFixedMetaItem.flags2 == 12 && kFixedMetaItem.word3 == 14,
                "the words are read one after the other");
  BufferedStream::Seek(fixedMeta, position, kHostSeekStart);
  FixedMetaItem item{};
  item.itemFlags = BufferedStream::ReadU32(fixedMeta);
  item.dataOffset = BufferedStream::ReadU32(fixedMeta);
  item.flags1 = BufferedStream::ReadU32(fixedMeta);
  item.flags2 = BufferedStream::ReadU16(fixedMeta);
  item.word3 = BufferedStream::ReadU32(fixedMeta);
  return item;
}

uint32_t FixedIndex::Build(FixedIndex* index, BufferedStream* fixedMeta, BufferedStream* fixedData,
                           const FixedTableShape& shape, uint8_t* builtFlag, VwInstance* instance) {
  const uint32_t firstItemOffset = shape.firstItemOffset;
  const uint32_t itemSize = shape.itemSize;
  uint32_t result = 0;
  if (fixedMeta == nullptr || fixedData == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    *builtFlag = 1;
    return result;
  }

  const uint64_t metaLength = StreamLength(fixedMeta);
  const bool rowIdFirst = shape.idOrder == IdWordOrder::kRowIdFirst;
  // An index that already holds rows takes new ones by insertion; the usual
  // empty one collects them and links them in once.
  const bool collect = Empty(index);
  FixedIndexCollector collector;
  uint32_t rowBound = 0;  // items the stream can hold: a sizing hint for the collector
  if (itemSize != 0 && metaLength > firstItemOffset) {
    // Rounded up, as the loop below also reads a partial last item: 100 bytes, a first offset of
    // 10 and items of 20 give 109 / 20 = 5, for positions 10 to 90.
    const uint64_t items = (metaLength - firstItemOffset + itemSize - 1) / itemSize;
    rowBound = items > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(items);
  }

  // Held in 64 bits so that adding the item size cannot wrap round to the start.
  uint64_t position = firstItemOffset;
  // An item size of 0 would never advance: such a table has no items.
  while (itemSize != 0 && position < metaLength) {
    const auto itemPosition = static_cast<uint32_t>(position);
    const FixedMetaItem item = ReadFixedMetaItem(fixedMeta, itemPosition);
    if (item.itemFlags != 0 && (item.itemFlags & shape.skipMask) == 0) {
      // Set before the unique id is known, so a table whose passing rows are all left out for id 0
      // still returns 1.
      result = 1;
      auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), 0, sizeof(FixedRowEntry)));
      if (entry == nullptr) {
        SOAbort(instance, kAbortOutOfMemory);
        break;
      }
      // The first item's offset is not subtracted: ordinals start at 0 only while that offset is
      // smaller than an item.
      entry->ordinal = itemPosition / itemSize;
      entry->dataOffset = item.dataOffset;
      entry->flags1 = item.flags1;
      entry->flags2 = item.flags2;
      entry->word3 = item.word3;
      const uint64_t extraPosition = position + shape.extraWordOffset;
      if (extraPosition <= 0xFFFFFFFFu) {
        // Moving the reader away is harmless, because the next item is sought by its absolute
        // position.
        BufferedStream::Seek(fixedMeta, static_cast<uint32_t>(extraPosition), kHostSeekStart);
        entry->extraWord = BufferedStream::ReadU32(fixedMeta);
      } else {
        entry->extraWord = kNoWord;  // beyond any stream this reader can address
      }
      entry->highFlagsWord = 0;
      if (shape.highFlagsOffset != 0) {
        const uint64_t highPosition = position + shape.highFlagsOffset;
        entry->highFlagsWord = kNoWord;
        if (highPosition <= 0xFFFFFFFFu) {
          BufferedStream::Seek(fixedMeta, static_cast<uint32_t>(highPosition), kHostSeekStart);
          entry->highFlagsWord = BufferedStream::ReadU32(fixedMeta);
        }
      }

      BufferedStream::Seek(fixedData, entry->dataOffset, kHostSeekStart);
      const uint32_t wordA = BufferedStream::ReadU32(fixedData);
      const uint32_t wordB = BufferedStream::ReadU32(fixedData);
      entry->rowId = rowIdFirst ? wordA : wordB;
      entry->uniqueId = rowIdFirst ? wordB : wordA;
      entry->varMetaPos = 0;

      if (entry->uniqueId == 0 && !shape.indexesUniqueIdZero) {
        FreeEntry(entry);  // a row without a unique id is never looked up
      } else {
        const uint32_t key = shape.key == kKeyUniqueId ? entry->uniqueId : entry->rowId;
        if (collect) {
          // Add has already freed the entry, so the loop just ends.
          if (!collector.Add(entry, key, rowBound, instance)) break;
        } else if (Insert(index, entry, key, instance) == 0) {
          FreeEntry(entry);  // the first row with this key stays
        }
      }
    }
    position += itemSize;
    // Seek takes 32-bit positions; a larger one would be cut off by the cast and reread earlier
    // items.
    if (position > 0xFFFFFFFFu) break;
  }

  // Runs after an early break too: it links the rows gathered so far and frees the slot array.
  if (collect) collector.LinkInto(index);
  *builtFlag = 1;
  return result;
}

uint32_t FixedIndex::Insert(FixedIndex* index, FixedRowEntry* entry, uint32_t key, VwInstance* instance) {
  FixedIndexNode* node = NewNode(entry, key);
  if (node == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return 0;
  }
  if (index->cursor == nullptr) {
    index->cursor = node;
    return 1;
  }
  // Steps towards the key until it meets it or finds its gap. With keys 3, 5, 9 and the cursor on
  // 9, key 4 moves the cursor to 5, then fits between 3 and 5. Rows near the cursor are therefore
  // cheap to place.
  for (;;) {
    FixedIndexNode* cur = index->cursor;
    if (key == cur->key) {
      HeapFree(GetProcessHeap(), 0, node);
      return 0;
    }
    if (key > cur->key) {
      if (cur->next == nullptr) {
        node->prev = cur;
        cur->next = node;
        index->cursor = node;
        return 1;
      }
      index->cursor = cur->next;
      continue;
    }
    FixedIndexNode* prev = cur->prev;
    if (prev == nullptr) {
      node->next = cur;
      cur->prev = node;
      index->cursor = node;
      return 1;
    }
    if (key > prev->key) {
      node->prev = prev;
      node->next = cur;
      prev->next = node;
      cur->prev = node;
      index->cursor = node;
      return 1;
    }
    // Also taken when the key equals the lower neighbour's; the next round then finds the
    // duplicate.
    index->cursor = prev;
  }
}

void FixedIndex::Release(FixedIndex* index) {
  // The cursor may rest anywhere, so the walk first climbs to the highest key and then frees
  // downwards, reading prev before each node goes.
  FixedIndexNode* node = index->cursor;
  if (node != nullptr) {
    while (node->next != nullptr) node = node->next;
    while (node != nullptr) {
      FixedIndexNode* lower = node->prev;
      FreeNode(node);
      node = lower;
    }
  }
  index->cursor = nullptr;
}
