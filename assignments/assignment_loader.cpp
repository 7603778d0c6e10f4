/*
 * Steps through a document's assignment rows in unique-id order and fills the one assignment
 * record of the instance. A load reads the row counter, moves the shared index cursor to the next
 * higher key, copies the fixed record through the offsets of the document's layout, then applies
 * the variable items and works out the derived members. The cursor and the record's unique id must
 * be set before the items are read, because the item loader finds its row through both. The
 * highest key is kept in lookups made on first use and freed by the release routine.
 */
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

// Reads the members of one record at the offsets of its shape.
struct FixedRecordReader {
  // Not checked for null here: the row loader tests the stream before it builds a reader.
  BufferedStream* data;
  uint32_t base;  // the record's FixedData offset

  // False means the layout lacks the member. The readers below then leave their target as it was,
  // so an item can still supply the value later.
  bool At(uint16_t offset) const {
    if (offset == kNotInLayout) return false;
    BufferedStream::Seek(data, PositionBelow4GiB(uint64_t{base} + offset), kHostSeekStart);
    return true;
  }
  void U32(uint16_t offset, uint32_t* value) const {
    if (At(offset)) *value = BufferedStream::ReadU32(data);
  }
  void U16(uint16_t offset, uint16_t* value) const {
    if (At(offset)) *value = BufferedStream::ReadU16(data);
  }
  // The mask keeps the low eight bits, so the widened result stays within 0 to 255.
  void Byte(uint16_t offset, uint16_t* value) const {
    if (At(offset)) *value = static_cast<uint16_t>(BufferedStream::ReadByte(data) & 0xFF);
  }
  // The eight bytes of a double as stored.
  void Double(uint16_t offset, Slot* slot) const {
    if (!At(offset)) return;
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

// Each member seeks for itself, so neither the order of the tables nor the stream's position on
// entry matters. With base 142 and the 2000 layout, units is read at 142 + 54 = 196.
void ReadFixedRecord(const AssignmentFixedShape& shape, uint32_t base, VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  const FixedRecordReader in{instance->state.streams.assignmentFixedData.reader, base};
  for (const U32At& member : kU32s) in.U32(shape.*member.offset, &(record.*member.member));
  for (const DayAt& day : kDays) in.U16(shape.*day.offset, &(record.*day.member).day);
  in.Byte(shape.letterCode, &record.letterCode);
  for (const SlotAt& member : kDoubles) in.Double(shape.*member.offset, &(record.*member.member));
}

void SetDifference(Slot* result, const Slot& from, const Slot& less) {
  Slot::SetValue(result, Slot::Value(&from) - Slot::Value(&less));
}

// Does not clear the record or advance the row counter. Members that neither the fixed record nor
// an item supplies keep what they held on entry.
uint32_t LoadAssignmentRowOfAnyLayout(VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  const uint32_t uniqueId = SeekNextAssignmentRow(instance->save.progress.currentAssignmentRow, instance);
  if (uniqueId == 0) return kNoFurtherRow;
  record.uniqueId = uniqueId;

  const AssignmentFixedShape* shape =
      AssignmentFixedShapeOf(DocumentGeneration(instance->state.document).assignmentLayout);
  // Without a known layout or a fixed stream the row still counts, and its items are still
  // applied. The cursor already stands on this row, so its entry gives the record's base.
  if (shape != nullptr && instance->state.streams.assignmentFixedData.reader != nullptr)
    ReadFixedRecord(*shape, instance->state.indexes.assignment.cursor->entry->dataOffset, instance);
  record.durationUnit = kDurationUnit;
  // May be worked out before the items are read because no item rule writes field 9 or field 19.
  record.percentOfWork = TruncatedPercent(Slot::Value(&record.field19Value), Slot::Value(&record.field9Value));
  // The older layouts work out the remaining cost from the fixed record
  // alone: an item that replaces the cost after it leaves it as it was.
  const bool differencesBeforeItems = shape != nullptr && shape->differencesBeforeItems;
  // If field 8 is 100 and field 26 is 40, field 32 becomes 60 and stays 60 even when an item then
  // sets field 26 to 50.
  if (differencesBeforeItems) {
    SetDifference(&record.field25Value, record.field9Value, record.field18Value);
    SetDifference(&record.field32Value, record.field8Value, record.field26Value);
  }

  LoadAssignmentVarItems(instance);

  // Repeated for every layout, since an item of type 16 can replace field 18. The layouts without
  // field 18 in the fixed record get it only from that item.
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

uint32_t SeekNextAssignmentRow(uint32_t previous, VwInstance* instance) {
  FixedIndex& index = instance->state.indexes.assignment;
  if (FixedIndex::Empty(&index)) {
    SOAbort(instance, kAbortDamagedData);
    return 0;
  }
  FixedIndexNode* node = index.cursor;
  if (previous == 0) {
    while (node->prev != nullptr) node = node->prev;
  } else {
    const uint32_t highest = HighestUniqueId(index, instance);
    // Ends the table without a walk once the previous id has reached the highest: with 9 as the
    // highest key, previous 9 returns 0.
    if (highest == kHighestMarker || previous >= highest) return 0;
    node = NodeAfter(previous, node);
    if (node == nullptr) return 0;
  }
  // Moved only when a row is found, so at the end of the table the cursor stays where it was.
  index.cursor = node;
  PositionFixedData(node, instance);
  return node->key;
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
