#include "tasks/project_summary.h"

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
#include "tasks/task_fixed_layouts.h"
#include "tasks/task_index_flags.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"

namespace {

// Task "FixedMeta" as read here: every item from the first (the leading
// records included; the index reads the rows from a later one), in the size
// of the generation's task shape.
constexpr uint32_t kFirstItem = kFixedMetaHeader.firstItem;

const GenerationTraits& Generation(const VwInstance* instance) { return DocumentGeneration(instance->state.document); }

FixedMetaItem ReadMetaItem(BufferedStream* fixedMeta, uint32_t itemBytes, uint32_t k) {
  return ReadFixedMetaItem(fixedMeta, kFirstItem + itemBytes * k);
}

uint32_t FirstWord(BufferedStream* fixedData, uint32_t offset) {
  BufferedStream::Seek(fixedData, offset, kHostSeekStart);
  return BufferedStream::ReadU32(fixedData);
}

// Whether a record size is the size of a layout the generation reads.
bool SelectsLayout(const GenerationTraits& generation, uint32_t recordBytes) {
  const TaskFixedShape* shape = TaskFixedShapeOf(generation.taskLayouts.For(recordBytes));
  return shape != nullptr && shape->recordBytes == recordBytes;
}

// After rows are deleted and added, the records need not follow one another
// in "FixedMeta" order, and the count at byte 8 can fall short of the items
// there. The record size is then the smallest distance between the summary
// record and the live rows' records (the table's leading records before the
// summary are smaller): 0 when there are not two of them, or memory ran out.
uint32_t SmallestRecordDistance(BufferedStream* fixedMeta, uint32_t itemsPresent, uint32_t summaryOffset,
                                VwInstance* instance) {
  const FixedTableShape& shape = *Generation(instance).fixedMeta->tasks;
  auto* offsets = static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), 0, (size_t{itemsPresent} + 1) * sizeof(uint32_t)));
  if (offsets == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return 0;
  }
  uint32_t count = 0;
  offsets[count++] = summaryOffset;
  for (uint32_t k = 0; k < itemsPresent; ++k) {
    if (kFirstItem + uint64_t{shape.itemSize} * k < shape.firstItemOffset) continue;
    const FixedMetaItem item = ReadMetaItem(fixedMeta, shape.itemSize, k);
    if (item.itemFlags == 0 || (item.itemFlags & shape.skipMask) != 0) continue;
    offsets[count++] = item.dataOffset;
  }
  std::sort(offsets, offsets + count);
  uint32_t smallest = 0;
  for (uint32_t i = 1; i < count; ++i) {
    const uint32_t distance = offsets[i] - offsets[i - 1];
    if (distance != 0 && (smallest == 0 || distance < smallest)) smallest = distance;
  }
  HeapFree(GetProcessHeap(), 0, offsets);
  return smallest;
}

// Where the last record of "FixedData" starts: the highest record offset
// inside the stream among the summary's and the items' from the table's
// first row item on (live or not: a deleted row's record is still there).
// 0 when there is none.
uint32_t LastRecordOffset(BufferedStream* fixedMeta, uint32_t itemsPresent, uint32_t dataLength,
                          const uint32_t* summaryOffset, VwInstance* instance) {
  const FixedTableShape& shape = *Generation(instance).fixedMeta->tasks;
  uint32_t highest = summaryOffset != nullptr && *summaryOffset < dataLength ? *summaryOffset : 0;
  for (uint32_t k = 0; k < itemsPresent; ++k) {
    if (kFirstItem + uint64_t{shape.itemSize} * k < shape.firstItemOffset) continue;
    const FixedMetaItem item = ReadMetaItem(fixedMeta, shape.itemSize, k);
    if (item.itemFlags != 0 && item.dataOffset < dataLength && item.dataOffset > highest) highest = item.dataOffset;
  }
  return highest;
}

// The record size the rows are read with, from what the table shows: the
// size of the last record (it runs to the end of "FixedData") when it is a
// size the generation reads; else the distance from the summary record to
// the next, or the smallest distance between records, when it is such a
// size and the last record holds that much. 0 when none is: no fixed record
// is then read, rather than one read in a layout nothing confirms.
uint32_t TrustedRecordBytes(const GenerationTraits& generation, uint32_t lastRecordBytes,
                            std::initializer_list<uint32_t> measured) {
  if (SelectsLayout(generation, lastRecordBytes)) return lastRecordBytes;
  for (const uint32_t recordBytes : measured)
    if (SelectsLayout(generation, recordBytes) && recordBytes <= lastRecordBytes) return recordBytes;
  return 0;
}

// Keeps the summary task's name for the assignment section.
void MakeProjectTitle(const StringHolder& name, ProjectTitle* title, VwInstance* instance) {
  const size_t units = size_t{name.length} + 1;
  auto* buffer = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, units * sizeof(uint16_t)));
  if (buffer == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  std::copy(name.buffer, name.buffer + name.length, buffer);
  buffer[name.length] = 0;
  title->buffer = buffer;
  title->cursor = buffer;
  title->length = name.length + 1;
}

}  // namespace

void WriteProjectSummary(VwInstance* instance) {
  const GenerationTraits& generation = Generation(instance);
  if (!generation.BlockTableFormat()) return;
  SectionProgress& progress = instance->save.progress;
  TaskTables& tables = instance->state.taskTables;
  TaskRecord& record = instance->state.taskRecord;
  BufferedStream* fixedMeta = instance->state.streams.taskFixedMeta.reader;
  BufferedStream* fixedData = instance->state.streams.taskFixedData.reader;
  if (fixedMeta == nullptr || fixedData == nullptr) {
    progress.projectSummaryTaskEmitted = 1;
    return;
  }

  static_assert(kFixedMetaHeader.dataEndBound == kFixedMetaHeader.itemCount + 4, "read one after the other");
  BufferedStream::Seek(fixedMeta, kFixedMetaHeader.itemCount, kHostSeekStart);
  uint32_t itemCount = BufferedStream::ReadU32(fixedMeta);
  tables.fixedDataEndBound = BufferedStream::ReadU32(fixedMeta);
  const uint32_t itemBytes = generation.fixedMeta->tasks->itemSize;
  const uint32_t itemsPresent = TaskFixedMetaItems(instance);
  itemCount = std::min(itemCount, itemsPresent);

  // The summary is the first record whose first word is 0; the record size
  // is the distance to the record of the next item.
  const TaskIndexFlagBits& flagBits = TaskIndexFlagsOf(generation);
  bool summaryMet = false;
  uint32_t summaryOffset = 0;
  uint32_t summaryOrdinal = 0;
  uint32_t lastRead = 0;
  uint32_t recordBytes = 0;
  for (uint32_t k = 0; k < itemCount; ++k) {
    const FixedMetaItem item = ReadMetaItem(fixedMeta, itemBytes, k);
    lastRead = k;
    const uint32_t firstWord = FirstWord(fixedData, item.dataOffset);
    if (firstWord == 0) {
      if (!summaryMet) {
        summaryMet = true;
        summaryOffset = item.dataOffset;
        summaryOrdinal = k;
      }
      if (generation.projectSummaryTask)
        SetTaskIndexFlags(flagBits, item.flags1, item.flags2, item.word3, &record);
    } else if (summaryMet) {
      recordBytes = item.dataOffset - summaryOffset;
      break;
    }
  }
  uint32_t remeasured = 0;
  if (!SelectsLayout(generation, recordBytes) && itemsPresent > 0)
    remeasured = SmallestRecordDistance(fixedMeta, itemsPresent, summaryOffset, instance);
  const uint32_t dataLength = StreamLength(fixedData);
  const uint32_t lastRecord =
      LastRecordOffset(fixedMeta, itemsPresent, dataLength, summaryMet ? &summaryOffset : nullptr, instance);
  tables.fixedRecordBytes = TrustedRecordBytes(generation, dataLength - lastRecord, {recordBytes, remeasured});
  // Rows whose fixed records nothing lets us read lose their dates, work and
  // costs: say so.
  if (tables.fixedRecordBytes == 0 && !FixedIndex::Empty(&instance->state.indexes.task))
    SOAbort(instance, kAbortDamagedData);

  if (!generation.projectSummaryTask) {
    progress.projectSummaryTaskEmitted = 1;
    return;
  }

  // The summary record's Fixed2 entry is its own item's; without one, the
  // item before the last one read.
  const uint32_t ordinal = summaryMet ? summaryOrdinal : (lastRead > 0 ? lastRead - 1 : 0);
  BufferedStream::Seek(fixedData, summaryOffset + kFixedDataIdentifierBytes, kHostSeekStart);
  LoadTaskVarItems(0, instance);
  if (generation.rowLoaders == RowLoaders::kProject2013)
    LoadTaskRow1233(instance, 1);
  else
    LoadTaskRow(instance, 1);
  LoadTaskFixed2(ordinal, instance);

  if (record.name.buffer != nullptr && tables.projectTitle.buffer == nullptr) {
    record.name.cursor = record.name.buffer;  // the writer now sees the name
    MakeProjectTitle(record.name, &tables.projectTitle, instance);
  }
  WriteTaskRecord(instance);
  // The section goes on whatever the host answers.
  static_cast<void>(SOSignalEnd(instance, kBreakRecord));
  progress.projectSummaryTaskEmitted = 1;
}
