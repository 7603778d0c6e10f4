#include "assignments/assignment_writer.h"

#include <cstddef>
#include <initializer_list>

#include "assignments/assignment_record.h"
#include "blocks/var_index.h"
#include "filter/field_catalogues.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/notes.h"
#include "format/value_formatting.h"
#include "resources/resource_kinds.h"
#include "resources/resource_table.h"
#include "tasks/field_rules.h"
#include "tasks/record_frame.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_tables.h"

namespace {

// ---------------------------------------------------------------------------
// What each field of an assignment record shows: one rule per field index.
// A rule reads a member by its byte offset in one of three places: the
// assignment record, the entry of the assignment's task in the task table,
// or the entry of its resource in the resource table. Groups of ten or
// twenty fields are runs whose members step through an array.

enum class AssignmentFieldKind : uint8_t {
  kUnset,          // no run gave the field a rule (the table check below refuses it)
  kText,           // StringHolder at member
  kLiteral,        // text
  kInteger,        // width-byte integer at member, widened to a u32; then text as a suffix
  kValue,          // Slot at member; then the work suffix or text as a suffix
  kCode,           // u16 code at member, absent "NA"
  kTaskCode,       // as kCode, and "NA" for an assignment of no task
  kFlag,           // "Yes" when (integer at member) & mask
  kWord,           // word-string id words[integer at member]
  kHours,          // PutHours (u16 unit at member, u32 duration at member2)
  kDuration,       // PutDuration with plain suffixes (u32 duration at member, u16 unit at member2)
  kDayWhenTask,    // the u16 day at member while below 0xFFFE, for an assignment of a task; else "NA"
  kVarianceHours,  // for an assignment of a task: PutVarianceHours (Stamp at member: A, member2: B); else "NA"
  kAltCostValue,   // Slot at member when the resource is of the alternate kind and a cost resource
  kAltWorkValue,   // Slot at member and the work suffix when the resource is of the alternate kind and works
  kKeyedText,      // the keyed text of the u32 key at member, when the key is not 0
  kStartDay,
  kActualStartDay,
  kActualFinishDay,
  kTaskName,
  kResourceName,
  kResourceRow,
  kLetterCode,
  kHyperlink,
  kUnits,
  kNotes,
  kLastTaskFlag,
  kOutlineLevel,
  kResourceKind,
  kAssignmentId,
  kFileName,
};

// Where a rule's members lie.
enum class AssignmentFieldSource : uint8_t { kRecord, kTask, kResource };

struct AssignmentFieldRule {
  AssignmentFieldKind kind = AssignmentFieldKind::kUnset;
  AssignmentFieldSource source = AssignmentFieldSource::kRecord;
  uint16_t member = 0;   // byte offset in the source
  uint16_t member2 = 0;  // the second member a kind reads, in the same source
  uint8_t width = 0;     // bytes of an integer member: 1, 2 or 4
  bool workSuffix = false;
  uint32_t mask = 0;
  const char* text = nullptr;
  const uint32_t* words = nullptr;
  uint8_t wordCount = 0;
};

using field_rules::WidthOf;

#define MEMBER(name) static_cast<uint16_t>(offsetof(AssignmentRecord, name))
#define WIDTH(name) WidthOf<decltype(AssignmentRecord::name)>()
#define DAY_OF(stamp) static_cast<uint16_t>(offsetof(AssignmentRecord, stamp) + offsetof(Stamp, day))
// Entry k (from 1) of a group held in an array from index 0.
#define ENTRY(array, k) \
  static_cast<uint16_t>(offsetof(AssignmentRecord, array) + ((k) - 1) * sizeof(AssignmentRecord::array[0]))
#define STEP(array) static_cast<uint16_t>(sizeof(AssignmentRecord::array[0]))
#define TASK(name) static_cast<uint16_t>(offsetof(TaskTableEntry, name))
#define TASK_WIDTH(name) WidthOf<decltype(TaskTableEntry::name)>()
#define RESOURCE(name) static_cast<uint16_t>(offsetof(ResourceTableEntry, name))

using K = AssignmentFieldKind;
using Source = AssignmentFieldSource;

FIELD_RULE_BUILDER(AssignmentFieldRule, Rule)
FIELD_RULE_BUILDER(AssignmentFieldRule, Text)
FIELD_RULE_BUILDER(AssignmentFieldRule, Literal)
FIELD_RULE_BUILDER(AssignmentFieldRule, Integer)
FIELD_RULE_BUILDER(AssignmentFieldRule, Value)
FIELD_RULE_BUILDER(AssignmentFieldRule, Word)

constexpr AssignmentFieldRule From(Source source, AssignmentFieldRule rule) {
  rule.source = source;
  return rule;
}
constexpr AssignmentFieldRule Work(AssignmentFieldRule rule) {
  rule.workSuffix = true;
  return rule;
}
// "Yes" or "No" by the bits of mask.
constexpr AssignmentFieldRule Flag(uint16_t member, uint8_t width, uint32_t mask) {
  AssignmentFieldRule rule = Rule(K::kFlag, member);
  rule.width = width;
  rule.mask = mask;
  return rule;
}

// Word-string ids: the task's priority (field 11 of legacy files) and the
// assignment's kind (field 45).
constexpr uint32_t kPriorityWords[] = {79849, 79850, 79851, 79852, 79853, 79854, 79855, 79856, 79857, 79858};
constexpr uint32_t kAssignmentKindWords[] = {79865, 79866, 79867, 79868, 79869, 79870, 79871, 79872};

constexpr const char* kNA = "NA";

using AssignmentFieldRun = field_rules::Run<AssignmentFieldRule>;

constexpr AssignmentFieldRun kAssignmentFieldRuns[] = {
    {0, 0, From(Source::kTask, Integer(TASK(rowNumber), TASK_WIDTH(rowNumber)))},
    {1, 1, Rule(K::kTaskName)},
    {2, 2, Rule(K::kResourceName)},
    {3, 3, Rule(K::kResourceRow)},
    {4, 4, From(Source::kResource, Text(RESOURCE(text3)))},
    {5, 5, From(Source::kResource, Text(RESOURCE(text2)))},
    {6, 6, Rule(K::kStartDay)},
    {7, 7, Rule(K::kTaskCode, DAY_OF(stamp7))},
    {8, 8, Value(MEMBER(field8Value))},
    {9, 9, Work(Value(MEMBER(field9Value)))},
    {10, 10, Integer(MEMBER(percentOfWork), WIDTH(percentOfWork))},
    {11, 11, From(Source::kTask, Integer(TASK(code7), TASK_WIDTH(code7)))},
    {12, 12, Rule(K::kDayWhenTask, DAY_OF(stamp12))},
    {13, 13, Rule(K::kActualStartDay)},
    {14, 14, Rule(K::kVarianceHours, MEMBER(stamp6), MEMBER(stamp12))},
    {15, 15, Rule(K::kDayWhenTask, DAY_OF(stamp15))},
    {16, 16, Rule(K::kActualFinishDay)},
    {17, 17, Rule(K::kVarianceHours, MEMBER(stamp7), MEMBER(stamp15))},
    {18, 18, Work(Value(MEMBER(field18Value)))},
    {19, 19, Work(Value(MEMBER(field19Value)))},
    {20, 20, Work(Value(MEMBER(field20Value)))},
    {21, 21, From(Source::kResource, Work(Value(RESOURCE(field27Value))))},
    {22, 22, From(Source::kResource, Work(Value(RESOURCE(field28Value))))},
    {23, 23, From(Source::kResource, Work(Value(RESOURCE(field29Value))))},
    {24, 24, Work(Value(MEMBER(field24Value)))},
    {25, 25, Work(Value(MEMBER(field25Value)))},
    {26, 26, Value(MEMBER(field26Value))},
    {27, 27, Value(MEMBER(field27Value))},
    {28, 28, Value(MEMBER(field28Value))},
    {29, 29, From(Source::kResource, Value(RESOURCE(field19Value)))},
    {30, 30, From(Source::kResource, Value(RESOURCE(field20Value)))},
    {31, 31, From(Source::kResource, Value(RESOURCE(field21Value)))},
    {32, 32, Value(MEMBER(field32Value))},
    {33, 33, Rule(K::kLetterCode)},
    {34, 34, Rule(K::kHyperlink)},
    {35, 35, Text(MEMBER(linkText))},
    {36, 36, Text(MEMBER(linkAddress))},
    {37, 37, Text(MEMBER(linkSubAddress))},
    {38, 38, Literal(kFlagYes)},
    {39, 39, Rule(K::kDuration, MEMBER(duration39), MEMBER(durationUnit))},
    {40, 40, Rule(K::kUnits)},
    {41, 41, Flag(MEMBER(legacyFlags1), WIDTH(legacyFlags1), 0x80)},
    {42, 42, Rule(K::kDuration, MEMBER(duration42), MEMBER(durationUnit))},
    {43, 43, From(Source::kTask, Flag(TASK(flag63Word), TASK_WIDTH(flag63Word), 0x80000))},
    {44, 44, Rule(K::kUnits)},
    {45, 45, Word(MEMBER(legacyKind), WIDTH(legacyKind), kAssignmentKindWords)},
    {46, 55, Value(ENTRY(valuesN, 1)), STEP(valuesN)},
    {56, 65, Rule(K::kCode, ENTRY(daysM, 1)), STEP(daysM)},
    {66, 75, Rule(K::kHours, ENTRY(durationUnits, 1), ENTRY(durations, 1)), STEP(durationUnits), STEP(durations)},
    {76, 85, Rule(K::kTaskCode, static_cast<uint16_t>(MEMBER(stampsP) + offsetof(StampGroup, days))),
     STEP(stampsP.days)},
    {86, 105, Flag(ENTRY(flags, 1), WIDTH(flags[0]), 0x1), STEP(flags)},
    {106, 125, Value(ENTRY(numbers, 1)), STEP(numbers)},
    {126, 135, Rule(K::kTaskCode, static_cast<uint16_t>(MEMBER(stampsL) + offsetof(StampGroup, days))),
     STEP(stampsL.days)},
    // texts[k] is entry k.
    {136, 165, Text(ENTRY(texts, 2)), STEP(texts)},
    {166, 166, Rule(K::kNotes)},
    {167, 176, Value(ENTRY(valuesG, 1)), STEP(valuesG)},
    {177, 186, Work(Value(ENTRY(valuesH, 1))), STEP(valuesH)},
    {187, 196, Rule(K::kTaskCode, ENTRY(daysJ, 1)), STEP(daysJ)},
    {197, 206, Rule(K::kTaskCode, ENTRY(daysK, 1)), STEP(daysK)},
    {207, 216, Rule(K::kKeyedText, ENTRY(keyedValues, 1)), STEP(keyedValues)},
    {217, 217, Rule(K::kLastTaskFlag)},
    {218, 218, Rule(K::kOutlineLevel)},
    {219, 219, Rule(K::kResourceKind)},
    {220, 220, Rule(K::kAssignmentId)},
    {221, 221, Rule(K::kFileName)},
    {222, 222, Rule(K::kAltCostValue, MEMBER(single670))},
    {223, 223, Work(Rule(K::kAltWorkValue, MEMBER(single669)))},
    {224, 224, Rule(K::kAltCostValue, MEMBER(single674))},
    {225, 225, Work(Rule(K::kAltWorkValue, MEMBER(single673)))},
    {226, 235, Rule(K::kAltCostValue, ENTRY(valuesQ, 1)), STEP(valuesQ)},
    {236, 245, Work(Rule(K::kAltWorkValue, ENTRY(valuesR, 1))), STEP(valuesR)},
    // The same days as fields 187..206, again.
    {246, 255, Rule(K::kTaskCode, ENTRY(daysJ, 1)), STEP(daysJ)},
    {256, 265, Rule(K::kTaskCode, ENTRY(daysK, 1)), STEP(daysK)},
};

// The legacy reader fills other members for these fields.
constexpr AssignmentFieldRun kLegacyAssignmentFieldRuns[] = {
    {11, 11, From(Source::kTask, Word(TASK(code7), TASK_WIDTH(code7), kPriorityWords))},
    {21, 21, Work(Value(MEMBER(legacyField21Value)))},
    {22, 22, Work(Value(MEMBER(legacyField22Value)))},
    {23, 23, Work(Value(MEMBER(legacyField23Value)))},
    {29, 29, Value(MEMBER(legacyField29Value))},
    {30, 30, Value(MEMBER(legacyField30Value))},
    {31, 31, Value(MEMBER(legacyField31Value))},
    {41, 41, Flag(MEMBER(legacyFlags1), WIDTH(legacyFlags1), 0x01)},
    {43, 43, Flag(MEMBER(legacyFlags3), WIDTH(legacyFlags3), 0x80000)},
    // Fields 86..94 bits 13..21 of the first flag word, 95 its bit 12, then
    // 96..105 bits 0..9 of the second.
    {86, 94, Flag(MEMBER(legacyFlags1), WIDTH(legacyFlags1), 0x2000), 0, 0, 1},
    {95, 95, Flag(MEMBER(legacyFlags1), WIDTH(legacyFlags1), 0x1000)},
    {96, 105, Flag(MEMBER(legacyFlags2), WIDTH(legacyFlags2), 0x01), 0, 0, 1},
};

#undef MEMBER
#undef WIDTH
#undef DAY_OF
#undef ENTRY
#undef STEP
#undef TASK
#undef TASK_WIDTH
#undef RESOURCE

constexpr size_t SourceBytes(Source source) {
  switch (source) {
    case Source::kTask: return sizeof(TaskTableEntry);
    case Source::kResource: return sizeof(ResourceTableEntry);
    default: return sizeof(AssignmentRecord);
  }
}

using AssignmentFieldTable = field_rules::Table<AssignmentFieldRule, kAssignmentHeadingCount>;

constexpr bool FitsItsSource(const AssignmentFieldRule& rule) {
  const size_t bytes = SourceBytes(rule.source);
  return rule.member + sizeof(Slot) <= bytes && rule.member2 + sizeof(Slot) <= bytes;
}

constexpr AssignmentFieldTable kAssignmentFieldTable = field_rules::BuildTable<AssignmentFieldTable>(
    kAssignmentFieldRuns, kLegacyAssignmentFieldRuns, FitsItsSource);
static_assert(kAssignmentFieldTable.complete, "every assignment field has one rule");

// ---------------------------------------------------------------------------
// The row: the record and private copies of the two table entries it joins.

// An unassigned assignment names its resource by a unique id whose upper
// half is all set (the application stores -65535).
constexpr uint32_t kUnassignedMask = 0xFFFF0000;

struct AssignmentRow {
  const AssignmentRecord* record;
  TaskTableEntry task;
  ResourceTableEntry resource;
  bool blockTable;
  uint32_t idBits;  // shown with the unique id: which generation wrote the plan
  bool ofTask;      // the assignment names a task (unique id not 0)
  bool unassigned;  // the assignment names no resource
  ResourceKind kind;  // of the resource
  bool label;         // the resource is non-work and has a unit label
};

const uint8_t* SourceBytesOf(const AssignmentRow& row, Source source) {
  switch (source) {
    case Source::kTask: return reinterpret_cast<const uint8_t*>(&row.task);
    case Source::kResource: return reinterpret_cast<const uint8_t*>(&row.resource);
    default: return reinterpret_cast<const uint8_t*>(row.record);
  }
}

using field_rules::IntegerAt;

template <typename Member>
const Member& MemberAt(const uint8_t* base, uint16_t member) {
  return *reinterpret_cast<const Member*>(base + member);
}

// After a work value: the unit label of a non-work resource that has one,
// hours otherwise.
void WriteWorkSuffix(const AssignmentRow& row, VwInstance* instance) {
  if (row.label) {
    SOEmitCode(instance, ' ');
    EmitHolderUnits(row.resource.unitLabel, instance);
  } else {
    PutAnsiText(" hrs", instance);
  }
}

void WriteValue(const AssignmentRow& row, const Slot& value, bool workSuffix, const char* suffix,
                VwInstance* instance) {
  WriteSlot(value, instance);
  if (workSuffix)
    WriteWorkSuffix(row, instance);
  else if (suffix != nullptr)
    PutAnsiText(suffix, instance);
}

// A day as a value, or "NA" when the test fails.
void WriteDayOrNA(bool test, uint16_t day, VwInstance* instance) {
  if (test)
    WriteU32(day, instance);
  else
    WriteLiteral(kNA, instance);
}

void WriteTaskName(const AssignmentRow& row, VwInstance* instance) {
  SONextField(instance);
  if (row.task.rowNumber == 0) {
    // Row 0 is the project's own summary task, whose name is the project's.
    const ProjectTitle& title = instance->state.taskTables.projectTitle;
    EmitUnits(title.buffer, title.length, instance);
  } else if (row.task.name.buffer != nullptr) {
    EmitHolderUnits(row.task.name, instance);
  } else {
    SOEmitCode(instance, ' ');
  }
}

void WriteResourceName(const AssignmentRow& row, VwInstance* instance) {
  SONextField(instance);
  if (row.unassigned) PutAnsiText("Unassigned", instance);
  if (row.resource.name.buffer != nullptr)
    EmitHolderUnits(row.resource.name, instance);
  else
    SOEmitCode(instance, ' ');
}

// Fields 40 and 44: the share of the resource the assignment takes, as a
// percentage, or in the resource's own unit when it has a label.
void WriteUnits(const AssignmentRow& row, VwInstance* instance) {
  if (!row.ofTask) {
    WriteEmpty(instance);
  } else if (row.label) {
    Slot share{};
    Slot::SetValue(&share, Slot::Value(&row.record->units) / 100.0);
    WriteSlot(share, instance);
    SOEmitCode(instance, ' ');
    EmitHolderUnits(row.resource.unitLabel, instance);
  } else {
    WriteSlotWithSuffix(row.record->units, "%", instance);
  }
}

void WriteField(const AssignmentFieldRule& rule, const AssignmentRow& row, VwInstance* instance) {
  const AssignmentRecord& record = *row.record;
  const uint8_t* base = SourceBytesOf(row, rule.source);
  switch (rule.kind) {
    case K::kUnset: WriteEmpty(instance); break;
    case K::kText: WriteText(MemberAt<StringHolder>(base, rule.member), instance); break;
    case K::kLiteral: WriteLiteral(rule.text, instance); break;
    case K::kInteger: WriteU32WithSuffix(IntegerAt(base + rule.member, rule.width), rule.text, instance); break;
    case K::kValue: WriteValue(row, MemberAt<Slot>(base, rule.member), rule.workSuffix, rule.text, instance); break;
    case K::kCode: WriteCode(MemberAt<uint16_t>(base, rule.member), kNA, instance); break;
    case K::kTaskCode:
      WriteCode(row.ofTask ? MemberAt<uint16_t>(base, rule.member) : kAbsentCode, kNA, instance);
      break;
    case K::kFlag: WriteFlag((IntegerAt(base + rule.member, rule.width) & rule.mask) != 0, instance); break;
    case K::kWord: WriteWord(rule.words, rule.wordCount, IntegerAt(base + rule.member, rule.width), instance); break;
    case K::kHours:
      PutHours(MemberAt<uint16_t>(base, rule.member), IntegerAt(base + rule.member2, 4), instance);
      break;
    case K::kDuration:
      PutDuration(2, IntegerAt(base + rule.member, 4), MemberAt<uint16_t>(base, rule.member2), instance);
      break;
    case K::kDayWhenTask: {
      const uint16_t day = MemberAt<uint16_t>(base, rule.member);
      WriteDayOrNA(row.ofTask && day < 0xFFFE, day, instance);
      break;
    }
    case K::kVarianceHours: {
      if (!row.ofTask) {
        WriteLiteral(kNA, instance);
        break;
      }
      const Stamp& a = MemberAt<Stamp>(base, rule.member);
      const Stamp& b = MemberAt<Stamp>(base, rule.member2);
      PutVarianceHours(a.day, a.time, b.day, b.time, instance);
      break;
    }
    case K::kAltCostValue:
    case K::kAltWorkValue: {
      const bool shown = row.kind.alternate && (rule.kind == K::kAltCostValue ? row.kind.costFlag : row.kind.work);
      if (shown)
        WriteValue(row, MemberAt<Slot>(base, rule.member), rule.workSuffix, nullptr, instance);
      else
        WriteEmpty(instance);
      break;
    }
    case K::kKeyedText: {
      SONextField(instance);
      const uint32_t key = IntegerAt(base + rule.member, 4);
      if (key != 0) PutKeyedText(key, instance);
      break;
    }
    case K::kStartDay: {
      const uint16_t day = record.stamp6.day;
      WriteDayOrNA(row.ofTask && day != 0 && day != kAbsentCode, day, instance);
      break;
    }
    case K::kActualStartDay:
      WriteDayOrNA(row.ofTask && record.stampC.day != kAbsentCode && record.percentOfWork != 0, record.stamp6.day,
                   instance);
      break;
    case K::kActualFinishDay:
      WriteDayOrNA(row.ofTask && record.percentOfWork == 100 && record.stampD.day != kAbsentCode,
                   record.stamp7.day, instance);
      break;
    case K::kTaskName: WriteTaskName(row, instance); break;
    case K::kResourceName: WriteResourceName(row, instance); break;
    case K::kResourceRow:
      if (row.unassigned)
        WriteEmpty(instance);
      else
        WriteU32(row.resource.rowNumber, instance);
      break;
    case K::kLetterCode:
      // Any other code writes nothing at all, not even the field's start.
      if (record.letterCode <= 4) {
        SONextField(instance);
        SOEmitCode(instance, static_cast<uint16_t>('A' + record.letterCode));
      }
      break;
    case K::kHyperlink:
      SONextField(instance);
      EmitHolderUnits(record.linkAddress, instance);
      if (record.linkSubAddress.length != 0) {
        SOEmitCode(instance, '#');
        EmitHolderUnits(record.linkSubAddress, instance);
      }
      break;
    case K::kUnits: WriteUnits(row, instance); break;
    case K::kNotes: PutNotes(kNotesOfAssignment, instance); break;
    case K::kLastTaskFlag: {
      const uint8_t flag = row.ofTask ? row.task.flag58 : instance->save.carry.task.lastTaskFlag;
      WriteChoice(flag == 1, kFlagYes, kFlagNo, instance);
      break;
    }
    case K::kOutlineLevel: WriteU32(row.task.outlineLevel + 1, instance); break;
    case K::kResourceKind:
      SONextField(instance);
      PutAnsiText(ResourceKindName(row.kind), instance);
      break;
    case K::kAssignmentId: WriteU32(record.uniqueId | row.idBits, instance); break;
    case K::kFileName:
      SONextField(instance);
      PutAnsiTextWithin(instance->state.document.fileName, sizeof instance->state.document.fileName, instance);
      break;
  }
}

// Joins the record to its task and its resource; false when either is not
// in its table, and the record is then written without fields. An
// unassigned assignment whose marker no resource row carries is joined to
// no resource: an all-zero entry, which shows the resource's columns empty.
bool JoinRow(const VwInstance* instance, AssignmentRow* row) {
  const AssignmentRecord& record = instance->state.assignmentRecord;
  const TaskTableEntry* task = FindTaskTableEntry(instance, record.taskUniqueId);
  if (task == nullptr) return false;
  row->unassigned = (record.resourceUniqueId & kUnassignedMask) == kUnassignedMask;
  const ResourceTableEntry* resource = FindResourceTableEntry(instance, record.resourceUniqueId);
  if (resource == nullptr && !row->unassigned) return false;
  row->record = &record;
  row->task = *task;
  row->resource = resource != nullptr ? *resource : ResourceTableEntry{};
  return true;
}

void DeriveTests(const VwInstance* instance, AssignmentRow* row) {
  const GenerationTraits& generation = DocumentGeneration(instance->state.document);
  row->blockTable = generation.BlockTableFormat();
  row->idBits = generation.assignmentIdBits;
  row->ofTask = row->record->taskUniqueId != 0;
  const ResourceTableEntry& resource = row->resource;
  row->kind = ResourceKindOf(generation, resource.kindFlags, resource.nonWorkKind);
  row->label = !row->kind.work && resource.unitLabel.buffer != nullptr;
}

}  // namespace

uint32_t WriteAssignmentRecord(VwInstance* instance) {
  AssignmentRow row{};
  if (JoinRow(instance, &row)) {
    DeriveTests(instance, &row);
    const GenerationTraits& generation = DocumentGeneration(instance->state.document);
    uint32_t fieldCount = generation.catalogue.Of(kTableAssignments);
    if (fieldCount > kAssignmentHeadingCount) fieldCount = kAssignmentHeadingCount;
    const AssignmentFieldRule* rules = row.blockTable ? kAssignmentFieldTable.block : kAssignmentFieldTable.legacy;
    for (uint32_t field = 0; field < fieldCount; ++field) {
      WriteField(rules[field], row, instance);
      SOEmitControl(instance, kEndOfField);
    }
  }
  ReleaseAssignmentStrings(instance);
  return 1;
}

void ReleaseAssignmentStrings(VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  for (StringHolder* holder :
       {&record.spareText, &record.linkText, &record.linkAddress, &record.linkSubAddress, &record.notesText})
    ReleaseStringHolder(holder);
  for (StringHolder& text : record.texts) ReleaseStringHolder(&text);
}
