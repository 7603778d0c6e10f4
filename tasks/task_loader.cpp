#include "tasks/task_loader.h"

#include <cstring>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/vw_instance.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/task_fixed_layouts.h"
#include "tasks/task_index_flags.h"
#include "tasks/task_side_tables.h"

namespace {

// A row number that no row can have: the absent marker of a 32-bit id.
constexpr uint32_t kNoRowNumber = 0xFFFFFFFF;

// The tail groups of a record are read while less than the record size past
// this record offset.
constexpr uint32_t kGuardOrigin = 10;

// The words that mean no duration: a half of all ones. A duration is a
// count of tenths of a minute, so bit 1 is no marker: every odd number of
// whole minutes sets it.
constexpr uint32_t kNoDurationWords[] = {0xFFFF0000, 0x0000FFFF, 0xFFFFFFFF};

uint32_t DurationOfWord(uint32_t word) {
  for (const uint32_t none : kNoDurationWords)
    if (word == none) return 0;
  return word;
}
constexpr uint16_t kHighestCode54 = 7;

const GenerationTraits& Generation(const VwInstance* instance) { return DocumentGeneration(instance->state.document); }

void SetFlag(const IndexFlagBit& bit, uint32_t flags1, uint16_t flags2, uint32_t word3, uint8_t value,
             uint8_t* flag) {
  const uint32_t word = bit.word == IndexFlagWord::kFlags1 ? flags1 : bit.word == IndexFlagWord::kFlags2 ? flags2 : word3;
  if ((word & bit.mask) != 0) *flag = value;
}

// ---------------------------------------------------------------------------
// The row to load next.

enum class NextTask : uint8_t { kEnd, kRow, kGap };

struct NextTaskRow {
  NextTask kind;
  uint32_t rowNumber;
  const FixedRowEntry* entry;  // kRow only
};

// Whether a node's row is behind the numbering: loaded already, or one that
// no numbering reaches (kNoRowNumber, examined once).
bool Consumed(const FixedIndexNode* node, uint32_t expected) {
  return node->entry->rowId < expected || node->entry->rowId == kNoRowNumber;
}

// The rows of the index come in key (row number) order. A row numbered
// above the next expected number leaves a gap, one empty record per missing
// number, and is examined again afterwards; the save area's current node is
// then the row itself, which stays ahead of the numbering. Gaps are emitted
// only before rows numbered within what "FixedMeta" can hold: a row number
// beyond it (damage, or the marker 0xFFFFFFFF) would otherwise make the
// section emit empty records without end, so such a row is loaded as the
// next row under its own number (0xFFFFFFFF as one empty record).
NextTaskRow FindNextTaskRow(uint32_t expected, VwInstance* instance) {
  FixedIndex& index = instance->state.indexes.task;
  if (FixedIndex::Empty(&index)) return {NextTask::kEnd, 0, nullptr};
  FixedIndexNode* node = instance->save.progress.currentTaskIndexNode;
  if (node != nullptr) {
    if (Consumed(node, expected)) node = node->next;
    if (node == nullptr) return {NextTask::kEnd, 0, nullptr};
  } else {
    node = index.cursor;
    while (node->prev != nullptr) node = node->prev;
  }
  index.cursor = node;
  const FixedRowEntry* entry = node->entry;
  if (entry->rowId == kNoRowNumber) return {NextTask::kGap, expected, nullptr};
  if (entry->rowId > expected && entry->rowId <= TaskFixedMetaItems(instance)) return {NextTask::kGap, expected, nullptr};
  return {NextTask::kRow, entry->rowId, entry};
}

void TakeIndexEntry(const FixedRowEntry* entry, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  BufferedStream* fixedData = instance->state.streams.taskFixedData.reader;
  if (fixedData != nullptr) {
    const uint64_t position = uint64_t{entry->dataOffset} + kFixedDataIdentifierBytes;
    BufferedStream::Seek(fixedData, PositionBelow4GiB(position),
                         kHostSeekStart);
  }
  record.uniqueId = entry->uniqueId;
  record.flagWord = Generation(instance).fixedMeta->tasks->FlagWord(entry->extraWord, entry->highFlagsWord);
  SetTaskIndexFlags(TaskIndexFlagsOf(Generation(instance)), entry->flags1, entry->flags2, entry->word3, &record);
}

// ---------------------------------------------------------------------------
// The fixed record, read member by member at the offsets of its shape.

struct StampAt {
  uint16_t TaskFixedShape::*offset;
  Stamp TaskRecord::*member;
};
// Always whole stamps (time, then day).
constexpr StampAt kWholeStamps[] = {
    {&TaskFixedShape::stamp2, &TaskRecord::stamp2},   {&TaskFixedShape::stamp3, &TaskRecord::stamp3},
    {&TaskFixedShape::stamp13, &TaskRecord::stamp13}, {&TaskFixedShape::stamp16, &TaskRecord::stamp16},
    {&TaskFixedShape::stamp12, &TaskRecord::stamp12}, {&TaskFixedShape::stamp15, &TaskRecord::stamp15},
    {&TaskFixedShape::stamp55, &TaskRecord::stamp55}, {&TaskFixedShape::stamp57, &TaskRecord::stamp57},
};
// Whole stamps or days alone, as the shape says.
constexpr StampAt kStamps22To25[] = {
    {&TaskFixedShape::stamp22, &TaskRecord::stamp22},
    {&TaskFixedShape::stamp23, &TaskRecord::stamp23},
    {&TaskFixedShape::stamp24, &TaskRecord::stamp24},
    {&TaskFixedShape::stamp25, &TaskRecord::stamp25},
};

struct U16At {
  uint16_t TaskFixedShape::*offset;
  uint16_t TaskRecord::*member;
};
constexpr U16At kU16s[] = {
    {&TaskFixedShape::day70, &TaskRecord::day70},
    {&TaskFixedShape::unit1, &TaskRecord::unit1},
    {&TaskFixedShape::unit28, &TaskRecord::unit28},
    {&TaskFixedShape::code7, &TaskRecord::code7},
    {&TaskFixedShape::accrualCode, &TaskRecord::accrualCode},
    {&TaskFixedShape::code335, &TaskRecord::code335},
    {&TaskFixedShape::code336, &TaskRecord::code336},
    {&TaskFixedShape::code274, &TaskRecord::code274},
    {&TaskFixedShape::word2013, &TaskRecord::word2013},
};

struct U32At {
  uint16_t TaskFixedShape::*offset;
  uint32_t TaskRecord::*member;
};
constexpr U32At kU32s[] = {
    {&TaskFixedShape::duration26, &TaskRecord::duration26},
    {&TaskFixedShape::duration27a, &TaskRecord::duration27a},
    {&TaskFixedShape::duration27b, &TaskRecord::duration27b},
    {&TaskFixedShape::duration19, &TaskRecord::duration19},
    {&TaskFixedShape::duration20, &TaskRecord::duration20},
    {&TaskFixedShape::duration28, &TaskRecord::duration28},
    {&TaskFixedShape::calendarUid, &TaskRecord::calendarUid},
};
// Durations whose word may say "none" (kNoDurationWords).
constexpr U32At kGuardedDurations[] = {
    {&TaskFixedShape::duration1, &TaskRecord::duration1},
    {&TaskFixedShape::duration18, &TaskRecord::duration18},
};
// One byte each, widened.
constexpr U32At kBytes[] = {
    {&TaskFixedShape::value8, &TaskRecord::value8},
    {&TaskFixedShape::value9, &TaskRecord::value9},
};

struct SlotAt {
  uint16_t TaskFixedShape::*offset;
  Slot TaskRecord::*member;
};
constexpr SlotAt kDoubles[] = {
    {&TaskFixedShape::field5Value, &TaskRecord::field5Value},
    {&TaskFixedShape::field29Value, &TaskRecord::field29Value},
    {&TaskFixedShape::field30Value, &TaskRecord::field30Value},
    {&TaskFixedShape::field31Value, &TaskRecord::field31Value},
    {&TaskFixedShape::field6Value, &TaskRecord::field6Value},
    {&TaskFixedShape::field37Value, &TaskRecord::field37Value},
    {&TaskFixedShape::field39Value, &TaskRecord::field39Value},
    {&TaskFixedShape::field40Value, &TaskRecord::field40Value},
    {&TaskFixedShape::field38Value, &TaskRecord::field38Value},
    {&TaskFixedShape::field279Value, &TaskRecord::field279Value},
};

// Reads members of one record. A member at or past the cut-off, the start
// of the first tail group that lies at or past the end bound or the record
// size, is not read.
struct FixedRecordReader {
  BufferedStream* data;
  uint32_t base;    // the record's FixedData offset
  uint32_t cutOff;  // record offset

  bool Holds(uint16_t offset) const { return offset != kNotInLayout && offset < cutOff; }
  void At(uint16_t offset) const {
    const uint64_t position = uint64_t{base} + offset;
    BufferedStream::Seek(data, PositionBelow4GiB(position), kHostSeekStart);
  }
  bool U16(uint16_t offset, uint16_t* value) const {
    if (!Holds(offset)) return false;
    At(offset);
    *value = BufferedStream::ReadU16(data);
    return true;
  }
  bool U32(uint16_t offset, uint32_t* value) const {
    if (!Holds(offset)) return false;
    At(offset);
    *value = BufferedStream::ReadU32(data);
    return true;
  }
  bool Byte(uint16_t offset, uint16_t* value) const {
    if (!Holds(offset)) return false;
    At(offset);
    *value = BufferedStream::ReadByte(data) & 0xFF;
    return true;
  }
  bool WholeStamp(uint16_t offset, Stamp* stamp) const {
    if (!Holds(offset)) return false;
    At(offset);
    stamp->time = BufferedStream::ReadU16(data);
    stamp->day = BufferedStream::ReadU16(data);
    return true;
  }
  // The eight bytes of a double as stored.
  bool Double(uint16_t offset, Slot* slot) const {
    if (!Holds(offset)) return false;
    At(offset);
    for (uint8_t& byte : slot->value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
    return true;
  }
};

uint32_t TailCutOff(const TaskFixedShape& shape, uint32_t base, const TaskTables& tables) {
  for (const uint16_t group : shape.guardedGroups) {
    if (group == kNotInLayout) break;
    const bool belowEnd = uint64_t{base} + group < tables.fixedDataEndBound;
    const bool insideRecord = group - kGuardOrigin < uint64_t{tables.fixedRecordBytes};
    if (!belowEnd || !insideRecord) return group;
  }
  return 0xFFFFFFFF;
}

void ReadFixedRecord(const TaskFixedShape& shape, uint32_t base, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  const FixedRecordReader in{instance->state.streams.taskFixedData.reader, base,
                             TailCutOff(shape, base, instance->state.taskTables)};

  for (const StampAt& stamp : kWholeStamps) in.WholeStamp(shape.*stamp.offset, &(record.*stamp.member));
  for (const StampAt& stamp : kStamps22To25) {
    if (shape.stamps22To25Whole)
      in.WholeStamp(shape.*stamp.offset, &(record.*stamp.member));
    else
      in.U16(shape.*stamp.offset, &(record.*stamp.member).day);
  }
  if (shape.stamp71Whole)
    in.WholeStamp(shape.stamp71, &record.stamp71);
  else
    in.U16(shape.stamp71, &record.stamp71.day);

  for (const U16At& member : kU16s) in.U16(shape.*member.offset, &(record.*member.member));
  for (const U32At& member : kU32s) in.U32(shape.*member.offset, &(record.*member.member));
  for (const U32At& member : kGuardedDurations) {
    uint32_t word = 0;
    if (!in.U32(shape.*member.offset, &word)) continue;
    record.*member.member = DurationOfWord(word);
  }
  for (const U32At& member : kBytes) {
    uint16_t byte = 0;
    if (in.Byte(shape.*member.offset, &byte)) record.*member.member = byte;
  }
  in.Byte(shape.code76, &record.code76);
  if (in.U16(shape.code54, &record.code54) && record.code54 > kHighestCode54) record.code54 = kHighestCode54;

  bool field37Read = false;
  for (const SlotAt& member : kDoubles) {
    const bool read = in.Double(shape.*member.offset, &(record.*member.member));
    if (member.member == &TaskRecord::field37Value) field37Read = read;
  }

  uint16_t level = 0;
  if (in.U16(shape.outlineLevel, &level)) {
    record.outlineLevel = level;
    if (record.name.buffer != nullptr) UpdateOutlineNumber(level, instance);
  }

  // Derived values: what the plan budgets less what it has.
  Slot::SetValue(&record.field36Value, Slot::Value(&record.field5Value) - Slot::Value(&record.field29Value));
  if (field37Read)
    Slot::SetValue(&record.field45Value, Slot::Value(&record.field6Value) - Slot::Value(&record.field38Value));
  // The long layout keeps no copies of the scheduled duration and days; the
  // others give them from the record. A short record that the end bound cuts
  // off before field 37 gives neither the copies nor field 45: its reading
  // ends there.
  if (shape.layout != TaskFixedLayout::kLong && field37Read) {
    record.duration375 = record.duration1;
    record.code377 = record.stamp3.day;
    record.code376 = record.stamp2.day;
  }
}

// The steps of a row after its index entry and variable items: the fixed
// record at FixedData offset base (unless the row is flagged empty), the
// calendar GUID, the task table, and the row's text in "Props".
void LoadFixedPart(uint32_t base, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  if (record.blankRow == 0) {
    const TaskFixedShape* shape =
        TaskFixedShapeOf(Generation(instance).taskLayouts.For(instance->state.taskTables.fixedRecordBytes));
    if (shape != nullptr && instance->state.streams.taskFixedData.reader != nullptr)
      ReadFixedRecord(*shape, base, instance);
    if (record.calendarUid != 0 && record.calendarUid != 0xFFFFFFFF)
      LoadCalendarGuid(FindCalendarIndex(record.calendarUid, instance), instance);
    AddToTaskTable(instance);
  }
  if (record.uniqueId != 0) LoadPropsText(instance);
}

// The record's FixedData offset when the reader stands past its identifiers.
uint32_t PositionedRecord(VwInstance* instance) {
  BufferedStream* fixedData = instance->state.streams.taskFixedData.reader;
  if (fixedData == nullptr) return 0;
  const int64_t position = BufferedStream::Position(fixedData) - kFixedDataIdentifierBytes;
  return position >= 0 && position <= 0xFFFFFFFF ? static_cast<uint32_t>(position) : 0;
}

uint32_t LoadTaskRowOfAnyLayout(VwInstance* instance, uint32_t positioned) {
  TaskRecord& record = instance->state.taskRecord;
  uint32_t base = 0;
  if (positioned != 0) {
    base = PositionedRecord(instance);
  } else {
    const uint32_t expected = instance->save.progress.currentTaskNumber + 1;
    const NextTaskRow next = FindNextTaskRow(expected, instance);
    if (next.kind == NextTask::kEnd) return kNoFurtherRow;
    record.rowNumber = next.rowNumber;
    if (next.kind == NextTask::kGap) {
      record.blankRow = 1;
      return next.rowNumber;
    }
    TakeIndexEntry(next.entry, instance);
    base = next.entry->dataOffset;
    LoadTaskVarItems(record.uniqueId, instance);
    LoadTaskFixed2(next.entry->ordinal, instance);
    BuildKeyedTextTable(instance);
    instance->save.carry.task.lastTaskFlag = record.flag58;
  }
  LoadFixedPart(base, instance);
  return record.rowNumber;
}

}  // namespace

void SetTaskIndexFlags(const TaskIndexFlagBits& bits, uint32_t flags1, uint16_t flags2, uint32_t word3,
                       TaskRecord* record) {
  SetFlag(bits.blankRow, flags1, flags2, word3, 1, &record->blankRow);
  SetFlag(bits.flag58, flags1, flags2, word3, 1, &record->flag58);
  SetFlag(bits.flag65, flags1, flags2, word3, 1, &record->flag65);
  SetFlag(bits.flag64, flags1, flags2, word3, 1, &record->flag64);
  SetFlag(bits.flag69, flags1, flags2, word3, 1, &record->flag69);
  SetFlag(bits.flag60, flags1, flags2, word3, 1, &record->flag60);
  SetFlag(bits.flag59, flags1, flags2, word3, 8, &record->flag59);
  SetFlag(bits.flag61, flags1, flags2, word3, 1, &record->flag61);
  SetFlag(bits.flag62, flags1, flags2, word3, 1, &record->flag62);
  SetFlag(bits.flag73, flags1, flags2, word3, 1, &record->flag73);
  SetFlag(bits.flag272, flags1, flags2, word3, 1, &record->flag272);
  SetFlag(bits.flag341, flags1, flags2, word3, 1, &record->flag341);
  uint8_t flag74 = 0;
  SetFlag(bits.flag74, flags1, flags2, word3, 1, &flag74);
  if (flag74 != 0) record->flag74 = 1;
}

void ClearTaskRecord(VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  std::memset(&record, 0, sizeof record);
  // The codes start absent; code54, code76, code7 and accrualCode are plain
  // numbers, and code373 and the accrual codes start at 0.
  for (Stamp* stamp : {&record.stamp55, &record.stamp57, &record.stamp2, &record.stamp3, &record.stamp22,
                       &record.stamp23, &record.stamp24, &record.stamp25, &record.stamp13, &record.stamp16,
                       &record.stamp12, &record.stamp15, &record.stamp71})
    stamp->day = kAbsentCode;
  record.day70 = kAbsentCode;
  for (uint16_t* codes : {record.codes89, record.codes159, record.codes109, record.codes220, record.codes230,
                          record.codes252, record.codes262, record.codes362, record.codes352})
    for (unsigned i = 0; i < 10; ++i) codes[i] = kAbsentCode;
  for (uint16_t* code : {&record.code335, &record.code336, &record.code274, &record.code250, &record.code251,
                         &record.code376, &record.code377, &record.code374})
    *code = kAbsentCode;
  std::memset(&instance->state.rowGuids.third, 0, sizeof instance->state.rowGuids.third);
  instance->state.taskTables.notesStart = instance->state.taskTables.notesEnd = 0;
}

uint32_t LoadTaskRow(VwInstance* instance, uint32_t positioned) { return LoadTaskRowOfAnyLayout(instance, positioned); }
uint32_t LoadTaskRow1233(VwInstance* instance, uint32_t positioned) {
  return LoadTaskRowOfAnyLayout(instance, positioned);
}

uint32_t SeekNextTaskRow(uint32_t expected, VwInstance* instance) {
  const NextTaskRow next = FindNextTaskRow(expected, instance);
  switch (next.kind) {
    case NextTask::kEnd: return 0;
    case NextTask::kGap: instance->state.taskRecord.blankRow = 1; return next.rowNumber;
    case NextTask::kRow: TakeIndexEntry(next.entry, instance); return next.rowNumber;
  }
  return 0;
}

uint32_t TaskRecordRowNumber(const VwInstance* instance) { return instance->state.taskRecord.rowNumber; }

uint32_t TaskFixedMetaItems(VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  if (tables.fixedMetaItemsMeasured == 0) {
    BufferedStream* fixedMeta = instance->state.streams.taskFixedMeta.reader;
    const uint32_t length = fixedMeta != nullptr ? StreamLength(fixedMeta) : 0;
    const FixedMetaShapes* shapes = Generation(instance).fixedMeta;
    const uint32_t itemBytes = (shapes != nullptr ? *shapes->tasks : kTaskFixedMeta).itemSize;
    const uint32_t first = kFixedMetaHeader.firstItem;
    tables.fixedMetaItems = length > first && itemBytes != 0 ? (length - first) / itemBytes : 0;
    tables.fixedMetaItemsMeasured = 1;
  }
  return tables.fixedMetaItems;
}
