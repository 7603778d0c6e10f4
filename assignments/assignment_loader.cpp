#include "assignments/assignment_loader.h"

#include <cstring>

#include "assignments/assignment_fixed_layouts.h"
#include "assignments/assignment_tables.h"
#include "blocks/fixed_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kNoFurtherRow = 0xFFFFFFFF;
// An index whose highest unique id is this ends after its first row.
constexpr uint32_t kHighestMarker = 0xFFFFFFFF;
// The record's unique id word, before its members.
constexpr uint32_t kUniqueIdBytes = 4;
// The unit of both durations: tenths of a minute shown as hours.
constexpr uint16_t kDurationUnit = 6;

// Walks from the cursor to the tail without moving the cursor, so the index must not be empty. The
// result is kept in the lookups; without them each call walks again.
uint32_t HighestUniqueId(const FixedIndex& index, VwInstance* instance) {
  AssignmentLookups* lookups = AssignmentLookupsOf(instance);
  if (lookups != nullptr && lookups->highestKnown != 0) return lookups->highestUniqueId;
  const FixedIndexNode* node = index.cursor;
  while (node->next != nullptr) node = node->next;
  if (lookups != nullptr) {
    lookups->highestUniqueId = node->key;
    lookups->highestKnown = 1;
  }
  return node->key;
}

// The node with the lowest key above previous, found from the cursor: in
// unique-id order that is the cursor's successor when the cursor stands on
// the previous row (every row but the first after a host put back an
// earlier save area), and a short walk otherwise. Keys are unique. Null
// when no key lies above previous.
FixedIndexNode* NodeAfter(uint32_t previous, FixedIndexNode* from) {
  FixedIndexNode* node = from;
  // With keys 2, 5 and 9 and previous 5, a cursor on 5 gives 9 at once. A cursor on 9 steps back
  // no further, since 5 is not above 5, and a cursor on 2 walks forward to 9.
  if (node->key == previous) return node->next;
  while (node->prev != nullptr && node->prev->key > previous) node = node->prev;
  while (node != nullptr && node->key <= previous) node = node->next;
  return node;
}

void PositionFixedData(const FixedIndexNode* node, VwInstance* instance) {
  // The sum is formed in 64 bits so that an offset near the top of the 32-bit range does not wrap
  // to a small position.
  if (BufferedStream* fixedData = instance->state.streams.assignmentFixedData.reader)
    BufferedStream::Seek(fixedData, PositionBelow4GiB(uint64_t{node->entry->dataOffset} + kUniqueIdBytes), kHostSeekStart);
}

// Reads the members of one record at the offsets of its shape, each only
// where all its bytes lie inside the record as the stream holds it: a
// record cut off by the end of "FixedData" leaves the members past the end
// as they were, and says so.
struct FixedRecordReader {
  BufferedStream* data;
  uint32_t base;   // the record's FixedData offset
  uint32_t limit;  // the bytes of the record that the stream holds
  mutable bool outside = false;

  bool At(uint16_t offset, uint16_t width) const {
    if (offset == kNotInLayout) return false;
    if (uint32_t{offset} + width > limit) {
      outside = true;
      return false;
    }
    BufferedStream::Seek(data, PositionBelow4GiB(uint64_t{base} + offset), kHostSeekStart);
    return true;
  }
  void U32(uint16_t offset, uint32_t* value) const {
    if (At(offset, 4)) *value = BufferedStream::ReadU32(data);
  }
  void U16(uint16_t offset, uint16_t* value) const {
    if (At(offset, 2)) *value = BufferedStream::ReadU16(data);
  }
  void Byte(uint16_t offset, uint16_t* value) const {
    if (At(offset, 1)) *value = static_cast<uint16_t>(BufferedStream::ReadByte(data) & 0xFF);
  }
  // The eight bytes of a double as stored.
  void Double(uint16_t offset, Slot* slot) const {
    if (!At(offset, 8)) return;
    for (uint8_t& byte : slot->value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
  }
};

// Pairs an offset in the shape with the record member it fills. Only the stamp's day is written;
// its time keeps its earlier value.
struct DayAt {
  uint16_t AssignmentFixedShape::*offset;
  Stamp AssignmentRecord::*member;
};
constexpr DayAt kDays[] = {
    {&AssignmentFixedShape::day6, &AssignmentRecord::stamp6},   {&AssignmentFixedShape::day7, &AssignmentRecord::stamp7},
    {&AssignmentFixedShape::dayC, &AssignmentRecord::stampC},   {&AssignmentFixedShape::dayD, &AssignmentRecord::stampD},
    {&AssignmentFixedShape::day12, &AssignmentRecord::stamp12}, {&AssignmentFixedShape::day15, &AssignmentRecord::stamp15},
};

struct U32At {
  uint16_t AssignmentFixedShape::*offset;
  uint32_t AssignmentRecord::*member;
};
constexpr U32At kU32s[] = {
    {&AssignmentFixedShape::taskUniqueId, &AssignmentRecord::taskUniqueId},
    {&AssignmentFixedShape::resourceUniqueId, &AssignmentRecord::resourceUniqueId},
    {&AssignmentFixedShape::duration39, &AssignmentRecord::duration39},
    {&AssignmentFixedShape::duration42, &AssignmentRecord::duration42},
};

struct SlotAt {
  uint16_t AssignmentFixedShape::*offset;
  Slot AssignmentRecord::*member;
};
constexpr SlotAt kDoubles[] = {
    {&AssignmentFixedShape::units, &AssignmentRecord::units},
    {&AssignmentFixedShape::field8Value, &AssignmentRecord::field8Value},
    {&AssignmentFixedShape::field9Value, &AssignmentRecord::field9Value},
    {&AssignmentFixedShape::field18Value, &AssignmentRecord::field18Value},
    {&AssignmentFixedShape::field19Value, &AssignmentRecord::field19Value},
    {&AssignmentFixedShape::field20Value, &AssignmentRecord::field20Value},
    {&AssignmentFixedShape::field24Value, &AssignmentRecord::field24Value},
    {&AssignmentFixedShape::field26Value, &AssignmentRecord::field26Value},
    {&AssignmentFixedShape::field27Value, &AssignmentRecord::field27Value},
    {&AssignmentFixedShape::field28Value, &AssignmentRecord::field28Value},
};

// Reads the record in its shape; false when a member lay past the end of
// the stream.
bool ReadFixedRecord(const AssignmentFixedShape& shape, uint32_t base, uint32_t fixedDataLength,
                     VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  const uint32_t held = base < fixedDataLength ? fixedDataLength - base : 0;
  const FixedRecordReader in{instance->state.streams.assignmentFixedData.reader, base,
                             held < shape.recordBytes ? held : shape.recordBytes};
  for (const U32At& member : kU32s) in.U32(shape.*member.offset, &(record.*member.member));
  for (const DayAt& day : kDays) in.U16(shape.*day.offset, &(record.*day.member).day);
  in.Byte(shape.letterCode, &record.letterCode);
  for (const SlotAt& member : kDoubles) in.Double(shape.*member.offset, &(record.*member.member));
  return !in.outside;
}

// The flags the row's "FixedMeta" item holds, in the order of their field
// numbers: Flag10, Flag1 to Flag9, Flag11 to Flag20 from bit 1 up.
constexpr uint8_t kFlagOfBit[20] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

void ReadFlagWord(const FixedRowEntry& entry, VwInstance* instance) {
  const uint8_t shift = DocumentGeneration(instance->state.document).fixedMeta->assignments->flagWordShift;
  if (shift == kNoFlagWord) return;
  const uint32_t word = entry.extraWord >> shift;
  AssignmentRecord& record = instance->state.assignmentRecord;
  for (unsigned bit = 1; bit <= 20; ++bit)
    if ((word >> bit) & 1) record.flags[kFlagOfBit[bit - 1] - 1] = 1;
}

uint32_t Gcd(uint32_t a, uint32_t b) {
  while (b != 0) {
    const uint32_t rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

// The spacing of the table's records: the largest size of which the
// distance of every record from the first one is a multiple. Bytes after
// the last record do not count. A table whose records all start at one
// place measures the bytes from there to the stream's end.
uint32_t RecordSpacing(const FixedIndex& index, uint32_t fixedDataLength) {
  const FixedIndexNode* lowest = index.cursor;
  while (lowest->prev != nullptr) lowest = lowest->prev;
  uint32_t first = 0xFFFFFFFF;
  for (const FixedIndexNode* node = lowest; node != nullptr; node = node->next)
    if (node->entry->dataOffset < first) first = node->entry->dataOffset;
  uint32_t spacing = 0;
  for (const FixedIndexNode* node = lowest; node != nullptr; node = node->next)
    spacing = Gcd(spacing, node->entry->dataOffset - first);
  if (spacing == 0 && fixedDataLength > first) spacing = fixedDataLength - first;
  return spacing;
}

// The shape the table's records are read in, chosen once per document from
// their spacing. Records of a size that no layout has are reported once and
// read in the generation's own layout, as they were before the size was
// measured; so is every record when the lookups could not be made (memory
// ran out).
const AssignmentFixedShape* TableShape(VwInstance* instance, uint32_t* fixedDataLength) {
  BufferedStream* fixedData = instance->state.streams.assignmentFixedData.reader;
  const AssignmentLayoutChoice& layouts = DocumentGeneration(instance->state.document).assignmentLayouts;
  AssignmentLookups* lookups = AssignmentLookupsOf(instance);
  if (lookups == nullptr) {
    *fixedDataLength = StreamLength(fixedData);
    return AssignmentFixedShapeOf(layouts.Native());
  }
  if (lookups->shapeChosen == 0) {
    lookups->shapeChosen = 1;
    lookups->fixedDataLength = StreamLength(fixedData);
    const AssignmentFixedLayout layout =
        layouts.For(RecordSpacing(instance->state.indexes.assignment, lookups->fixedDataLength));
    lookups->shape = AssignmentFixedShapeOf(layout);
    if (lookups->shape == nullptr) {
      lookups->shape = AssignmentFixedShapeOf(layouts.Native());
      if (lookups->shape != nullptr) SOAbort(instance, kAbortDamagedData);
    }
  }
  *fixedDataLength = lookups->fixedDataLength;
  return lookups->shape;
}

void SetDifference(Slot* result, const Slot& from, const Slot& less) {
  Slot::SetValue(result, Slot::Value(&from) - Slot::Value(&less));
}

uint32_t LoadAssignmentRowOfAnyLayout(VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  SectionProgress& progress = instance->save.progress;
  uint32_t uniqueId = 0;
  if (!SeekNextAssignmentRow(progress.assignmentRowsBegun == 0, progress.currentAssignmentRow, &uniqueId, instance))
    return kNoFurtherRow;
  progress.assignmentRowsBegun = 1;
  record.uniqueId = uniqueId;

  const AssignmentFixedShape* shape = nullptr;
  if (instance->state.streams.assignmentFixedData.reader != nullptr) {
    uint32_t fixedDataLength = 0;
    shape = TableShape(instance, &fixedDataLength);
    if (shape != nullptr &&
        !ReadFixedRecord(*shape, instance->state.indexes.assignment.cursor->entry->dataOffset, fixedDataLength, instance))
      SOAbort(instance, kAbortDamagedData);  // the record ends before its members do
  }
  ReadFlagWord(*instance->state.indexes.assignment.cursor->entry, instance);
  record.durationUnit = kDurationUnit;
  record.percentOfWork = TruncatedPercent(Slot::Value(&record.field19Value), Slot::Value(&record.field9Value));
  // The older layouts work out the remaining cost from the fixed record
  // alone: an item that replaces the cost after it leaves it as it was.
  const bool differencesBeforeItems = shape != nullptr && shape->differencesBeforeItems;
  if (differencesBeforeItems) {
    SetDifference(&record.field25Value, record.field9Value, record.field18Value);
    SetDifference(&record.field32Value, record.field8Value, record.field26Value);
  }

  LoadAssignmentVarItems(instance);

  SetDifference(&record.field25Value, record.field9Value, record.field18Value);
  if (!differencesBeforeItems) SetDifference(&record.field32Value, record.field8Value, record.field26Value);
  return record.uniqueId;
}

}  // namespace

void ClearAssignmentRecord(VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  // Must come before the days are marked, or it would wipe the absent codes.
  std::memset(&record, 0, sizeof record);
  for (Stamp* stamp : {&record.stamp6, &record.stamp7, &record.stampC, &record.stamp12, &record.stamp15})
    stamp->day = kAbsentCode;
  for (uint16_t* days : {record.stampsL.days, record.stampsP.days, record.daysM, record.daysJ, record.daysK})
    for (unsigned i = 0; i < 10; ++i) days[i] = kAbsentCode;
  // The notes range lies outside the record, among the task tables, so the memset does not reach
  // it.
  instance->state.taskTables.notesStart = instance->state.taskTables.notesEnd = 0;
}

bool SeekNextAssignmentRow(bool first, uint32_t previous, uint32_t* uniqueId, VwInstance* instance) {
  FixedIndex& index = instance->state.indexes.assignment;
  if (FixedIndex::Empty(&index)) {
    SOAbort(instance, kAbortDamagedData);
    return false;
  }
  FixedIndexNode* node = index.cursor;
  if (first) {
    while (node->prev != nullptr) node = node->prev;
  } else {
    const uint32_t highest = HighestUniqueId(index, instance);
    if (highest == kHighestMarker || previous >= highest) return false;
    node = NodeAfter(previous, node);
    if (node == nullptr) return false;
  }
  index.cursor = node;
  PositionFixedData(node, instance);
  *uniqueId = node->key;
  return true;
}

// Both entry points share one body, which picks the layout from the document and not from the name
// called.
uint32_t LoadAssignmentRow(VwInstance* instance) { return LoadAssignmentRowOfAnyLayout(instance); }
uint32_t LoadAssignmentRow1233(VwInstance* instance) { return LoadAssignmentRowOfAnyLayout(instance); }

AssignmentLookups* AssignmentLookupsOf(VwInstance* instance) {
  AssignmentTables& tables = instance->state.assignmentTables;
  if (tables.lookups == nullptr) {
    // Zeroed memory is needed: it makes the highest id unknown and the keyed item starts null.
    // After a failed allocation the pointer stays null, so the next call tries again.
    tables.lookups = static_cast<AssignmentLookups*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(AssignmentLookups)));
    if (tables.lookups == nullptr) SOAbort(instance, kAbortOutOfMemory);
  }
  return tables.lookups;
}

void ReleaseAssignmentTables(VwInstance* instance) {
  AssignmentTables& tables = instance->state.assignmentTables;
  if (AssignmentLookups* lookups = tables.lookups) {
    // The tables the lookups own go first, since their pointers are lost with the block itself.
    if (lookups->keyedItemStarts != nullptr) HeapFree(GetProcessHeap(), 0, lookups->keyedItemStarts);
    WholeItemStarts::Release(&lookups->wholeItemStarts);
    HeapFree(GetProcessHeap(), 0, lookups);
  }
  // With the pointer null again, a second release does nothing and a later row makes new lookups.
  tables = {};
}
