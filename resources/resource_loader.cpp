// The resource rows of the block-table generations. A row is assembled in
// this order: its fixed record in "FixedData" (found through the resource
// index), the name of its base calendar, its variable items, the two
// differences derived from the record, its "Fixed2Meta" entry (2007 on),
// and its entry in the resource table.
#include "resources/resource_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "resources/resource_fixed_layouts.h"
#include "resources/resource_table.h"
#include "resources/resource_tables.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/side_table_support.h"
#include "tasks/task_loader.h"

using side_tables::ReadGuid;
using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

// A row number that no row can have: the absent marker of a 32-bit id.
constexpr uint32_t kNoRowNumber = 0xFFFFFFFF;

// Index flags copied into the record.
constexpr uint32_t kFlags1Bit12 = 0x1000;
constexpr uint16_t kFlags2Bit14 = 0x4000;
constexpr uint32_t kIndexFlag14Word = 0x80000;

const GenerationTraits& Generation(const VwInstance* instance) { return DocumentGeneration(instance->state.document); }

// The items "FixedMeta" holds from its first item; no live row is numbered
// above it.
uint32_t MeasureFixedMetaItems(VwInstance* instance) {
  BufferedStream* fixedMeta = instance->state.streams.resourceFixedMeta.reader;
  const uint32_t length = fixedMeta != nullptr ? StreamLength(fixedMeta) : 0;
  const FixedMetaShapes* shapes = Generation(instance).fixedMeta;
  const uint32_t itemBytes = (shapes != nullptr ? *shapes->resources : kResourceFixedMeta).itemSize;
  const uint32_t first = kFixedMetaHeader.firstItem;
  return length > first && itemBytes != 0 ? (length - first) / itemBytes : 0;
}

uint32_t ResourceFixedMetaItems(VwInstance* instance) {
  ResourceLookups* lookups = ResourceLookupsOf(instance);
  if (lookups == nullptr) return MeasureFixedMetaItems(instance);
  if (lookups->fixedMetaItemsMeasured == 0) {
    lookups->fixedMetaItems = MeasureFixedMetaItems(instance);
    lookups->fixedMetaItemsMeasured = 1;
  }
  return lookups->fixedMetaItems;
}

// The record starts of every row of the index, sorted; count 0 and null
// starts when memory runs out.
void MakeRecordStarts(ResourceRecordStarts* made, VwInstance* instance) {
  made->built = 1;
  made->streamBytes = StreamLength(instance->state.streams.resourceFixedData.reader);
  const FixedIndexNode* head = instance->state.indexes.resource.cursor;
  if (head == nullptr) return;
  while (head->prev != nullptr) head = head->prev;
  uint32_t count = 0;
  for (const FixedIndexNode* node = head; node != nullptr; node = node->next) ++count;
  auto* starts = static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), 0, size_t{count} * sizeof(uint32_t)));
  if (starts == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  uint32_t k = 0;
  for (const FixedIndexNode* node = head; node != nullptr; node = node->next) starts[k++] = node->entry->dataOffset;
  std::sort(starts, starts + count);
  made->starts = starts;
  made->count = count;
}

// The bytes of the record at start: up to the next record's start or the
// end of "FixedData", whichever comes first.
uint32_t RecordBytesAt(uint32_t start, VwInstance* instance) {
  BufferedStream* fixedData = instance->state.streams.resourceFixedData.reader;
  uint32_t end;
  if (ResourceLookups* lookups = ResourceLookupsOf(instance)) {
    ResourceRecordStarts& made = lookups->recordStarts;
    if (made.built == 0) MakeRecordStarts(&made, instance);
    end = made.streamBytes;
    const uint32_t* next = std::upper_bound(made.starts, made.starts + made.count, start);
    if (next != made.starts + made.count && *next < end) end = *next;
  } else {
    end = StreamLength(fixedData);
  }
  return start < end ? end - start : 0;
}

void TakeIndexEntry(const FixedRowEntry* entry, VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  if (BufferedStream* fixedData = instance->state.streams.resourceFixedData.reader)
    SeekTo(fixedData, uint64_t{entry->dataOffset} + kFixedDataIdentifierBytes);
  record.uniqueId = entry->uniqueId;
  if ((entry->flags1 & kFlags1Bit12) != 0) record.indexFlag12 = 1;
  if ((entry->flags2 & kFlags2Bit14) != 0) record.indexFlag14 = kIndexFlag14Word;
}

// ---------------------------------------------------------------------------
// The fixed record, read member by member at the offsets of its shape. A
// member that does not lie whole within the row's record (RecordBytesAt)
// is not read and keeps its cleared value.

struct SlotAt {
  uint16_t ResourceFixedShape::*offset;
  Slot ResourceRecord::*member;
};
constexpr SlotAt kDoubles[] = {
    {&ResourceFixedShape::rateA, &ResourceRecord::rateA},
    {&ResourceFixedShape::rateB, &ResourceRecord::rateB},
    {&ResourceFixedShape::field3Value, &ResourceRecord::field3Value},
    {&ResourceFixedShape::field6Value, &ResourceRecord::field6Value},
    {&ResourceFixedShape::field13Value, &ResourceRecord::field13Value},
    {&ResourceFixedShape::field14Value, &ResourceRecord::field14Value},
    {&ResourceFixedShape::field16Value, &ResourceRecord::field16Value},
    {&ResourceFixedShape::field17Value, &ResourceRecord::field17Value},
    {&ResourceFixedShape::field18Value, &ResourceRecord::field18Value},
    {&ResourceFixedShape::field19Value, &ResourceRecord::field19Value},
    {&ResourceFixedShape::field20Value, &ResourceRecord::field20Value},
    {&ResourceFixedShape::field21Value, &ResourceRecord::field21Value},
    {&ResourceFixedShape::field24Value, &ResourceRecord::field24Value},
    {&ResourceFixedShape::field25Value, &ResourceRecord::field25Value},
    {&ResourceFixedShape::field26Value, &ResourceRecord::field26Value},
    {&ResourceFixedShape::field27Value, &ResourceRecord::field27Value},
    {&ResourceFixedShape::field28Value, &ResourceRecord::field28Value},
    {&ResourceFixedShape::field29Value, &ResourceRecord::field29Value},
    {&ResourceFixedShape::field31Value, &ResourceRecord::field31Value},
    {&ResourceFixedShape::field234Value, &ResourceRecord::field234Value},
};

// Reads the record at base in the shape its size selects, and returns that
// shape.
const ResourceFixedShape& ReadFixedRecord(uint32_t base, VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  BufferedStream* data = instance->state.streams.resourceFixedData.reader;
  const ResourceFixedLayout layout = Generation(instance).resourceLayout;
  if (data == nullptr) return ResourceFixedShapeOf(layout);
  const uint32_t recordBytes = RecordBytesAt(base, instance);
  const ResourceFixedShape& shape = ResourceFixedShapeOf(layout, recordBytes);
  // A record of no size the application writes loses the members it cannot
  // hold: damage, reported at the row.
  const bool recognised = recordBytes == shape.recordBytes ||
                          (recordBytes > shape.recordBytes && &shape != &kResourceLayoutCompact);
  if (!recognised) SOAbort(instance, kAbortDamagedData);
  // Positions the reader on a member of width bytes: false when the member
  // is not in the record.
  const auto at = [&](uint32_t offset, uint32_t width) {
    if (offset == kNoResourceMember || offset + width > recordBytes) return false;
    SeekTo(data, uint64_t{base} + offset);
    return true;
  };

  if (at(shape.kindCode, 1)) record.kindCode = static_cast<uint8_t>(BufferedStream::ReadByte(data));
  if (at(shape.nonWorkKind, 1)) record.nonWorkKind = static_cast<uint8_t>(BufferedStream::ReadByte(data));
  if (at(shape.calendarId, 4)) record.calendarId = BufferedStream::ReadU32(data);
  if (at(shape.stamp32, 2)) record.time32 = BufferedStream::ReadU16(data);
  if (at(shape.stamp32 + 2u, 2)) record.day32 = BufferedStream::ReadU16(data);
  if (at(shape.stamp33, 2)) record.time33 = BufferedStream::ReadU16(data);
  if (at(shape.stamp33 + 2u, 2)) record.day33 = BufferedStream::ReadU16(data);
  for (const SlotAt& member : kDoubles) {
    Slot& slot = record.*member.member;
    if (!at(shape.*member.offset, sizeof slot.value)) continue;
    for (uint8_t& byte : slot.value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
  }
  return shape;
}

// Flag1..Flag20 from the index entry's extra word, into bits 0..19.
uint32_t FlagsOf(const FixedRowEntry& entry) {
  uint32_t flags = 0;
  for (unsigned k = 1; k <= kResourceFlags; ++k)
    if ((entry.extraWord & ResourceFlagBit(k)) != 0) flags |= uint32_t{1} << (k - 1);
  return flags;
}

// What the plan budgets less what it has: 13 - 24 and 14 - 16.
void DeriveDifferences(ResourceRecord& record) {
  Slot::SetValue(&record.field30Value, Slot::Value(&record.field13Value) - Slot::Value(&record.field24Value));
  Slot::SetValue(&record.field22Value, Slot::Value(&record.field14Value) - Slot::Value(&record.field16Value));
}

// Where the next row comes from. The rows of the index come in key (row
// number) order. A row numbered above the expected number leaves a gap, one
// empty record per missing number, and is tried again for the next number;
// the current node stays the last row loaded. Gaps are left only before
// rows numbered within what "FixedMeta" can hold: a row number beyond it is
// damage and would make the section emit empty records for billions of
// numbers, so such a row is loaded under its own number. A row numbered
// 0xFFFFFFFF is one empty record under the expected number, and is then
// behind the numbering. A record without the two budgeted values (the 2013
// layout, and the compact records of the older one) takes them from its
// variable items, and its differences after them.
uint32_t LoadRow(VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  const uint32_t expected = instance->save.progress.currentResourceRow + 1;
  const uint32_t row = SeekNextResourceRow(instance, expected);
  if (row == 0) return kNoFurtherRow;
  if (record.blankRow != 0) return row;
  record.rowNumber = row;

  const FixedIndexNode* node = instance->state.indexes.resource.cursor;
  const FixedRowEntry* entry = node->entry;
  const ResourceFixedShape& shape = ReadFixedRecord(entry->dataOffset, instance);
  const bool differencesFromItems = shape.field24Value == kNoResourceMember;
  if (Generation(instance).fixedMeta->resources->flagWordShift != kNoFlagWord) record.flags = FlagsOf(*entry);
  record.percentOfWork = TruncatedPercent(Slot::Value(&record.field25Value), Slot::Value(&record.field13Value));
  if (!differencesFromItems) DeriveDifferences(record);
  LoadBaseCalendarName(instance);
  LoadResourceVarItems(instance);
  if (differencesFromItems) DeriveDifferences(record);
  if (Generation(instance).resourceFixed2EntryBytes != 0 &&
      instance->state.streams.resourceFixed2Meta.reader != nullptr)
    LoadResourceFixed2(entry->ordinal, instance);
  AddToResourceTable(instance);
  return record.rowNumber;
}

}  // namespace

void ClearResourceRecord(VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  std::memset(&record, 0, sizeof record);
  record.day32 = record.day33 = kAbsentCode;
  for (uint16_t* days : {record.daysC, record.daysA, record.daysB})
    for (unsigned i = 0; i < 10; ++i) days[i] = kAbsentCode;
  std::memset(&instance->state.rowGuids.third, 0, sizeof instance->state.rowGuids.third);
  ReleaseStringHolder(&instance->state.resourceTables.baseCalendarName);
  instance->state.taskTables.notesStart = instance->state.taskTables.notesEnd = 0;
}

uint32_t SeekNextResourceRow(VwInstance* instance, uint32_t expected) {
  FixedIndex& index = instance->state.indexes.resource;
  if (FixedIndex::Empty(&index)) return 0;
  FixedIndexNode*& current = instance->save.progress.currentResourceIndexNode;
  // Each turn moves one node on: the walk ends with the list.
  for (;;) {
    FixedIndexNode* node = current;
    if (node != nullptr) {
      node = node->next;
      if (node == nullptr) return 0;
    } else {
      node = index.cursor;
      while (node->prev != nullptr) node = node->prev;
    }
    index.cursor = node;
    const FixedRowEntry* entry = node->entry;
    if (entry->rowId == kNoRowNumber) {
      current = node;
      instance->state.resourceRecord.blankRow = 1;
      return expected;
    }
    if (entry->rowId < expected) {
      // Behind the numbering (a row 0 at the head of the list): passed over.
      current = node;
      continue;
    }
    if (entry->rowId > expected && entry->rowId <= ResourceFixedMetaItems(instance)) {
      instance->state.resourceRecord.blankRow = 1;
      return expected;
    }
    TakeIndexEntry(entry, instance);
    current = node;
    return entry->rowId;
  }
}

uint32_t LoadResourceRow(VwInstance* instance) { return LoadRow(instance); }
uint32_t LoadResourceRow1233(VwInstance* instance) { return LoadRow(instance); }

void LoadResourceFixed2(uint32_t ordinal, VwInstance* instance) {
  BufferedStream* meta = instance->state.streams.resourceFixed2Meta.reader;
  BufferedStream* data = instance->state.streams.resourceFixed2Data.reader;
  const uint32_t entryBytes = Generation(instance).resourceFixed2EntryBytes;
  if (meta == nullptr || entryBytes == 0) return;
  if (ReadU32At(meta, kFixed2Meta.entryCount) == 0) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  ResourceRecord& record = instance->state.resourceRecord;
  const uint64_t entry = kFixed2Meta.firstEntry + uint64_t{entryBytes} * ordinal;
  const uint32_t block = ReadU32At(meta, entry + kFixed2Meta.entryBlockOffset);
  // Without "Fixed2Data" the row has no GUID; its flags are still read.
  if (data != nullptr) {
    ReadGuid(data, block, &record.resourceGuid);
    instance->state.rowGuids.third = record.resourceGuid;
  }
  SeekTo(meta, entry + kResourceFixed2.kindFlags);
  record.kindFlags = static_cast<uint8_t>(BufferedStream::ReadByte(meta));
  SeekTo(meta, entry + kResourceFixed2.kindFlags2);
  record.kindFlags2 = static_cast<uint8_t>(BufferedStream::ReadByte(meta));
}

ResourceLookups* ResourceLookupsOf(VwInstance* instance) {
  ResourceTables& tables = instance->state.resourceTables;
  if (tables.lookups == nullptr) {
    tables.lookups = static_cast<ResourceLookups*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(ResourceLookups)));
    if (tables.lookups == nullptr) SOAbort(instance, kAbortOutOfMemory);
  }
  return tables.lookups;
}

void ReleaseResourceTables(VwInstance* instance) {
  ResourceTables& tables = instance->state.resourceTables;
  ReleaseResourceTable(&tables.table);
  ReleaseStringHolder(&tables.baseCalendarName);
  if (tables.lookups != nullptr) {
    uint32_t* recordStarts = tables.lookups->recordStarts.starts;
    if (recordStarts != nullptr) HeapFree(GetProcessHeap(), 0, recordStarts);
    ReleaseResourceVarItems(instance);
    ReleaseBaseCalendarLookups(instance);
    HeapFree(GetProcessHeap(), 0, tables.lookups);
    tables.lookups = nullptr;
  }
}
