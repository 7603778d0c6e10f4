#include "blocks/legacy_index.h"

#include "blocks/fixed_index.h"
#include "blocks/legacy_deferred.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "legacy/legacy_task_layout.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

uint32_t ReadU32At(BufferedStream* reader, uint64_t position) {
  // A cast would wrap to a low offset and read some other record. The value returned instead is
  // not 0, so as a check word it keeps the record out of the index.
  if (position > 0xFFFFFFFFu) return 0xFFFFFFFF;
  BufferedStream::Seek(reader, static_cast<uint32_t>(position), kHostSeekStart);
  return BufferedStream::ReadU32(reader);
}

uint16_t ReadByteAt(BufferedStream* reader, uint64_t position) {
  if (position > 0xFFFFFFFFu) return EndOfData;
  BufferedStream::Seek(reader, static_cast<uint32_t>(position), kHostSeekStart);
  return BufferedStream::ReadByte(reader);
}

// Whether the record of this size at position is a live one: its check
// word 0 and its tail byte 0 or 0xFF.
bool LiveRecordAt(BufferedStream* reader, const LegacyTaskRecordShape& shape, uint64_t position, uint32_t size) {
  const uint16_t tail = ReadByteAt(reader, position + size - shape.tailByteFromEnd);
  const uint32_t check = ReadU32At(reader, position + size - shape.checkWordFromEnd);
  return check == 0 && (tail == 0 || tail == 0xFF);
}

// Whether a live record of the layout at position names its task's name in
// the task heap of heapBytes: in records of the right size the name
// reference does, in the wrong one the word read there is other bytes.
bool NamesAName(BufferedStream* reader, const LegacyTaskRecordShape& shape, uint64_t position, uint32_t size,
                uint32_t heapBytes) {
  if (!LiveRecordAt(reader, shape, position, size)) return false;
  const uint32_t name = ~ReadU32At(reader, position + kLegacyTaskLayout.nameReference);
  return name != 0 && uint64_t{name} + kDeferredValueHeadBytes <= heapBytes;
}

// Whether the stream, cut into records of this layout, holds a live record
// that names a name.
bool HoldsNamedRecord(BufferedStream* reader, const LegacyTaskRecordShape& shape, const LegacyRecordLayout& layout,
                      uint64_t length, uint32_t heapBytes) {
  for (uint64_t position = layout.firstRecordOffset; position + layout.recordBytes <= length;
       position += layout.recordBytes)
    if (NamesAName(reader, shape, position, layout.recordBytes, heapBytes)) return true;
  return false;
}

}  // namespace

void LegacyIndex::Build(const LegacyTaskRecordShape& shape, VwInstance* instance) {
  TableIndexes& indexes = instance->state.indexes;
  BufferedStream* reader = instance->state.streams.taskFixFix.reader;
  if (reader == nullptr) {
    indexes.taskBuilt = 1;
    return;
  }
  const uint64_t length = StreamLength(reader);
  const uint16_t layoutByte = ReadByteAt(reader, shape.layoutByteOffset);
  BufferedStream::SkipByte(reader);
  const LegacyRecordLayout& layout = shape.LayoutOf(layoutByte);
  const uint32_t size = layout.recordBytes;
  indexes.legacyTaskRecordSize = static_cast<uint16_t>(size);

  // The usual first build collects the rows and links them in once; a
  // later one (which finds every key present) inserts.
  const bool collect = FixedIndex::Empty(&indexes.task);
  FixedIndexCollector collector;
  const uint64_t recordRoom = length > layout.firstRecordOffset ? length - layout.firstRecordOffset : 0;
  const uint64_t records = recordRoom / size + 1;
  const uint32_t rowBound = records > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(records);

  // At least one record is visited, even in a short stream; the visit after
  // the last whole record reads only the end of data and indexes nothing.
  const uint32_t heapBytes = DeferredStreamLength(DeferredStream::kTasks, instance);
  bool anyNamed = false;
  for (uint64_t position = layout.firstRecordOffset;; position += size) {
    const uint32_t uniqueId = ReadU32At(reader, position + shape.uniqueIdOffset);
    const uint32_t rowId = ReadU32At(reader, position + shape.rowIdOffset);
    anyNamed = anyNamed || NamesAName(reader, shape, position, size, heapBytes);
    if (LiveRecordAt(reader, shape, position, size)) {
      auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(FixedRowEntry)));
      if (entry == nullptr) {
        SOAbort(instance, kAbortOutOfMemory);
        break;
      }
      entry->rowId = rowId;
      entry->uniqueId = uniqueId;
      entry->dataOffset = static_cast<uint32_t>(position + shape.uniqueIdOffset);
      if (collect) {
        if (!collector.Add(entry, rowId, rowBound, instance)) break;
      } else if (FixedIndex::Insert(&indexes.task, entry, rowId, instance) == 0) {
        HeapFree(GetProcessHeap(), 0, entry);
      }
    }
    if (position + shape.uniqueIdOffset >= length) break;
  }
  if (collect) collector.LinkInto(&indexes.task);
  indexes.taskBuilt = 1;
  // A layout byte that selects records none of which names a task's name,
  // while records of the other size do, has lost every task.
  const LegacyRecordLayout& other = &layout == &shape.shortRecords ? shape.longRecords : shape.shortRecords;
  if (!anyNamed && HoldsNamedRecord(reader, shape, other, length, heapBytes)) SOAbort(instance, kAbortDamagedData);
}
