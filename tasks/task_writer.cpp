#include "tasks/task_writer.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "blocks/var_index.h"
#include "filter/field_catalogues.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/notes.h"
#include "format/value_formatting.h"
#include "links/task_links.h"
#include "tasks/field_rules.h"
#include "tasks/record_frame.h"
#include "tasks/task_side_tables.h"

namespace {

// ---------------------------------------------------------------------------
// What each field of a task record shows: one rule per field index, read
// from the record by member offset. Groups of ten or twenty fields are runs
// whose members step through an array of the record.

enum class TaskFieldKind : uint8_t {
  kUnset,            // no run gave the field a rule (the table check below refuses it)
  kName,             // field 0: indentation, then the name
  kEmpty,
  kText,             // StringHolder at member
  kLiteral,          // text
  kInteger,          // width-byte integer at member, widened to a u32; then text as a suffix
  kValue,            // Slot at member; then text as a suffix
  kCode,             // u16 code at member; text is the absent text
  kChoice,           // text when (integer at member) & mask, otherwise otherText
  kWord,             // word-string id words[integer at member]
  kAccrual,          // u16 accrual code at member
  kHours,            // PutHours (u16 unit at member, u32 duration at member2)
  kElapsedDuration,  // PutDuration with elapsed suffixes (u32 duration at member, u16 unit at member2)
  kVarianceHours,    // PutVarianceHours (Stamp at member: point A, Stamp at member2: point B)
  kWorkDifference,   // duration1 - duration18 in the unit of duration1
  kShorterWork,      // the smaller of two work values that are both set
  kHyperlink,        // address, then "#" and the sub-address
  kPredecessors,
  kSuccessors,
  kOutlineNumber,    // "0" on the project summary row, the outline number on the others
  kOutlineText,      // StringHolder at member when it holds text, otherwise as kOutlineNumber
  kNotes,
  kKeyedText,        // the keyed text of the u32 key at member, when the key is not 0
  kInheritedFlag,    // "Yes" below a marked task; marked by the byte at member
  kCalendarName,
  kGuid,             // PutGuidText of the holder kind in mask
  kFileName,
};

inline constexpr uint16_t kSameMember = 0xFFFF;

struct TaskFieldRule {
  TaskFieldKind kind = TaskFieldKind::kUnset;
  uint16_t member = 0;   // byte offset in TaskRecord
  uint16_t member2 = 0;  // the second member a kind reads
  // Read instead of member for a manually scheduled task: its fixed record's
  // scheduled dates are the scheduler's, and the dates the application
  // shows are kept beside them.
  uint16_t manualMember = kSameMember;
  uint8_t width = 0;  // bytes of an integer member: 1, 2 or 4
  uint32_t mask = 0;
  const char* text = nullptr;
  const char* otherText = nullptr;
  const uint32_t* words = nullptr;
  uint8_t wordCount = 0;
  // Shown on the project summary row alone; empty on every other row.
  bool summaryOnly = false;
};

using field_rules::WidthOf;

#define MEMBER(name) static_cast<uint16_t>(offsetof(TaskRecord, name))
#define WIDTH(name) WidthOf<decltype(TaskRecord::name)>()
#define DAY_OF(stamp) static_cast<uint16_t>(offsetof(TaskRecord, stamp) + offsetof(Stamp, day))
// Entry k (from 1) of a group held in an array from index 0.
#define ENTRY(array, k) \
  static_cast<uint16_t>(offsetof(TaskRecord, array) + ((k) - 1) * sizeof(TaskRecord::array[0]))
#define STEP(array) static_cast<uint16_t>(sizeof(TaskRecord::array[0]))

FIELD_RULE_BUILDER(TaskFieldRule, Rule)
FIELD_RULE_BUILDER(TaskFieldRule, Text)
FIELD_RULE_BUILDER(TaskFieldRule, Literal)
FIELD_RULE_BUILDER(TaskFieldRule, Integer)
FIELD_RULE_BUILDER(TaskFieldRule, Value)
FIELD_RULE_BUILDER(TaskFieldRule, Code)
FIELD_RULE_BUILDER(TaskFieldRule, Choice)
FIELD_RULE_BUILDER(TaskFieldRule, Flag)
FIELD_RULE_BUILDER(TaskFieldRule, Word)
FIELD_RULE_BUILDER(TaskFieldRule, Hours)
FIELD_RULE_BUILDER(TaskFieldRule, Guid)
using field_rules::kAnyBit;

constexpr TaskFieldRule Empty() { return Rule(TaskFieldKind::kEmpty); }
constexpr TaskFieldRule Variance(uint16_t pointA, uint16_t pointB) {
  return Rule(TaskFieldKind::kVarianceHours, pointA, pointB);
}
constexpr TaskFieldRule ManuallyScheduledReads(TaskFieldRule rule, uint16_t member) {
  rule.manualMember = member;
  return rule;
}
constexpr TaskFieldRule SummaryOnly(TaskFieldRule rule) {
  rule.summaryOnly = true;
  return rule;
}

// Word-string ids of the coded fields.
constexpr uint32_t kConstraintTypeWords[] = {79836, 79837, 79838, 79839, 79840, 79841, 79842, 79843};
constexpr uint32_t kTaskTypeWords[] = {79859, 79860, 79861};
constexpr uint32_t kPriorityWords[] = {79849, 79850, 79851, 79852, 79853, 79854, 79855, 79856, 79857, 79858};

// scheduleFlags bits.
constexpr uint8_t kScheduleEffortDriven = 0x4;
constexpr uint8_t kScheduleManually = 0x8;
constexpr uint8_t kScheduleActive = 0x20;
// The task-mode field, which shows kScheduleManually. A generation whose
// catalogue ends before it has no manual scheduling.
constexpr uint16_t kTaskModeField = 380;

constexpr const char* kHrs = " hrs";
constexpr const char* kNA = "NA";
constexpr const char* kBlank = " ";

using TaskFieldRun = field_rules::Run<TaskFieldRule>;

using K = TaskFieldKind;

constexpr TaskFieldRun kTaskFieldRuns[] = {
    {0, 0, Rule(K::kName)},
    {1, 1, Hours(MEMBER(unit1), MEMBER(duration1))},
    {2, 2, ManuallyScheduledReads(Code(DAY_OF(stamp2), kBlank), DAY_OF(stamp22))},
    {3, 3, ManuallyScheduledReads(Code(DAY_OF(stamp3), kBlank), DAY_OF(stamp23))},
    {4, 4, Rule(K::kPredecessors)},
    {5, 5, Value(MEMBER(field5Value), kHrs)},
    {6, 6, Value(MEMBER(field6Value))},
    {7, 7, Integer(MEMBER(code7), WIDTH(code7))},
    {8, 8, Integer(MEMBER(value8), WIDTH(value8))},
    {9, 9, Integer(MEMBER(value9), WIDTH(value9))},
    {10, 10, Integer(MEMBER(uniqueId), WIDTH(uniqueId))},
    {11, 11, Integer(MEMBER(rowNumber), WIDTH(rowNumber))},
    {12, 12, Code(DAY_OF(stamp12), kNA)},
    {13, 13, Code(DAY_OF(stamp13), kNA)},
    {14, 14, ManuallyScheduledReads(Variance(MEMBER(stamp2), MEMBER(stamp12)), MEMBER(stamp22))},
    {15, 15, Code(DAY_OF(stamp15), kNA)},
    {16, 16, Code(DAY_OF(stamp16), kNA)},
    {17, 17, ManuallyScheduledReads(Variance(MEMBER(stamp3), MEMBER(stamp15)), MEMBER(stamp23))},
    {18, 18, Hours(MEMBER(unit18), MEMBER(duration18))},
    {19, 19, Hours(MEMBER(unit1), MEMBER(duration19))},
    {20, 20, Hours(MEMBER(unit1), MEMBER(duration20))},
    {21, 21, Rule(K::kWorkDifference)},
    {22, 22, Code(DAY_OF(stamp22), kBlank)},
    {23, 23, Code(DAY_OF(stamp23), kBlank)},
    {24, 24, Code(DAY_OF(stamp24), kBlank)},
    {25, 25, Code(DAY_OF(stamp25), kBlank)},
    {26, 26, Integer(MEMBER(duration26), WIDTH(duration26), kHrs)},
    {27, 27, Rule(K::kShorterWork)},
    {28, 28, Rule(K::kElapsedDuration, MEMBER(duration28), MEMBER(unit28))},
    {29, 29, Value(MEMBER(field29Value), kHrs)},
    {30, 30, Value(MEMBER(field30Value), kHrs)},
    {31, 31, Value(MEMBER(field31Value), kHrs)},
    {32, 32, Value(MEMBER(field32Value), kHrs)},
    {33, 33, Value(MEMBER(field33Value), kHrs)},
    {34, 34, Value(MEMBER(field34Value), kHrs)},
    // The block-table files keep no value of their own for field 35.
    {35, 35, Value(MEMBER(field5Value), kHrs)},
    {36, 36, Value(MEMBER(field36Value), kHrs)},
    {37, 37, Value(MEMBER(field37Value))},
    {38, 38, Value(MEMBER(field38Value))},
    {39, 39, Value(MEMBER(field39Value))},
    {40, 40, Value(MEMBER(field40Value))},
    {41, 41, Value(MEMBER(field41Value))},
    {42, 42, Value(MEMBER(field42Value))},
    {43, 43, Value(MEMBER(field43Value))},
    {44, 44, Rule(K::kAccrual, MEMBER(accrualCode))},
    {45, 45, Value(MEMBER(field45Value))},
    {46, 46, Empty()},
    {47, 47, Rule(K::kHyperlink)},
    {48, 48, Text(MEMBER(linkText))},
    {49, 49, Text(MEMBER(linkAddress))},
    {50, 50, Text(MEMBER(linkSubAddress))},
    {51, 51, Literal(kFlagNo)},
    {52, 53, Empty()},
    {54, 54, Word(MEMBER(code54), WIDTH(code54), kConstraintTypeWords)},
    {55, 55, Code(DAY_OF(stamp55), kNA)},
    {56, 56, Text(MEMBER(text56))},
    {57, 57, Code(DAY_OF(stamp57), kBlank)},
    {58, 58, Flag(MEMBER(flag58), WIDTH(flag58), 0x1)},
    {59, 59, Flag(MEMBER(flag59), WIDTH(flag59), 0x8)},
    {60, 60, Flag(MEMBER(flag60), WIDTH(flag60), 0x1)},
    {61, 61, Flag(MEMBER(flag61), WIDTH(flag61), kAnyBit)},
    {62, 62, Flag(MEMBER(flag62), WIDTH(flag62), kAnyBit)},
    {63, 63, Flag(MEMBER(flag63Word), WIDTH(flag63Word), 0x80000)},
    {64, 64, Flag(MEMBER(flag64), WIDTH(flag64), 0x1)},
    {65, 65, Flag(MEMBER(flag65), WIDTH(flag65), 0x1)},
    {66, 66, Integer(MEMBER(value66), WIDTH(value66))},
    {67, 67, Integer(MEMBER(outlineLevel), WIDTH(outlineLevel))},
    {68, 68, Rule(K::kOutlineNumber)},
    {69, 69, Flag(MEMBER(flag69), WIDTH(flag69), 0x1)},
    {70, 70, Code(MEMBER(day70), kNA)},
    {71, 71, Code(DAY_OF(stamp71), kNA)},
    {72, 72, Text(MEMBER(propsText))},
    {73, 73, Flag(MEMBER(flag73), WIDTH(flag73), 0x1)},
    {74, 74, Flag(MEMBER(flag74), WIDTH(flag74), 0x1)},
    {75, 75, Rule(K::kSuccessors)},
    {76, 76, Word(MEMBER(code76), WIDTH(code76), kTaskTypeWords)},
    {77, 77, Empty()},
    {78, 78, Rule(K::kOutlineText, MEMBER(text78))},
    {79, 88, Value(ENTRY(values79, 1)), STEP(values79)},
    {89, 91, Code(ENTRY(codes89, 1), kNA), STEP(codes89)},
    {92, 92, Code(ENTRY(codes89, 4), "NA ")},
    {93, 98, Code(ENTRY(codes89, 5), kNA), STEP(codes89)},
    {99, 108, Hours(ENTRY(durationUnits99, 1), ENTRY(durations99, 1)), STEP(durationUnits99), STEP(durations99)},
    {109, 118, Code(ENTRY(codes109, 1), kNA), STEP(codes109)},
    // Bits 1 to 20 of the flag word.
    {119, 138, Flag(MEMBER(flagWord), WIDTH(flagWord), 0x2), 0, 0, 1},
    {139, 158, Value(ENTRY(numbers, 1)), STEP(numbers)},
    {159, 168, Code(ENTRY(codes159, 1), kNA), STEP(codes159)},
    // customTexts[k] is entry k.
    {169, 198, Text(ENTRY(customTexts, 2)), STEP(customTexts)},
    {199, 199, Rule(K::kNotes)},
    {200, 209, Value(ENTRY(values200, 1)), STEP(values200)},
    {210, 219, Hours(ENTRY(durationUnits210, 1), ENTRY(durations210, 1)), STEP(durationUnits210),
     STEP(durations210)},
    {220, 229, Code(ENTRY(codes220, 1), kNA), STEP(codes220)},
    {230, 239, Code(ENTRY(codes230, 1), kNA), STEP(codes230)},
    {240, 249, Value(ENTRY(values240, 1), kHrs), STEP(values240)},
    {250, 250, Code(MEMBER(code250), kNA)},
    {251, 251, Code(MEMBER(code251), "NA ")},
    {252, 261, Code(ENTRY(codes252, 1), kNA), STEP(codes252)},
    {262, 271, Code(ENTRY(codes262, 1), kNA), STEP(codes262)},
    {272, 272, Flag(MEMBER(flag272), WIDTH(flag272), kAnyBit)},
    {273, 273, Integer(MEMBER(value273), WIDTH(value273))},
    {274, 274, Code(MEMBER(code274), kNA)},
    {275, 275, Rule(K::kInheritedFlag, MEMBER(flag275Source))},
    {276, 276, Integer(MEMBER(duration27a), WIDTH(duration27a), kHrs)},
    {277, 277, Integer(MEMBER(duration27b), WIDTH(duration27b), kHrs)},
    {278, 278, Choice(MEMBER(flag278), WIDTH(flag278), kAnyBit, "Physical % Complete", "% Complete")},
    {279, 279, Value(MEMBER(field279Value))},
    {280, 280, Rule(K::kAccrual, MEMBER(accrualCode))},
    {281, 290, Rule(K::kKeyedText, ENTRY(keys281, 1)), STEP(keys281)},
    {291, 300, Value(ENTRY(values291, 1)), STEP(values291)},
    {301, 310, Rule(K::kAccrual, ENTRY(accrualCodes, 1)), STEP(accrualCodes)},
    {311, 311, SummaryOnly(Value(MEMBER(field311Value)))},
    {312, 312, SummaryOnly(Value(MEMBER(field312Value), kHrs))},
    {313, 313, SummaryOnly(Value(MEMBER(field313Value)))},
    {314, 314, SummaryOnly(Value(MEMBER(field314Value), kHrs))},
    {315, 324, SummaryOnly(Value(ENTRY(summaryValues315, 1))), STEP(summaryValues315)},
    {325, 334, SummaryOnly(Value(ENTRY(summaryValues325, 1), kHrs)), STEP(summaryValues325)},
    {335, 335, Code(MEMBER(code335), kNA)},
    {336, 336, Code(MEMBER(code336), kNA)},
    {337, 337, Rule(K::kCalendarName)},
    {338, 338, Guid(kGuidTask)},
    {339, 339, Guid(kGuidThird)},  // the task's calendar
    {340, 340, Rule(K::kFileName)},
    {341, 341, Flag(MEMBER(flag341), WIDTH(flag341), kAnyBit)},
    {342, 351, Hours(ENTRY(durationUnits342, 1), ENTRY(durations342, 1)), STEP(durationUnits342),
     STEP(durations342)},
    {352, 361, Code(ENTRY(codes352, 1), kNA), STEP(codes352)},
    {362, 371, Code(ENTRY(codes362, 1), kNA), STEP(codes362)},
    {372, 372, Hours(MEMBER(unit372), MEMBER(duration372))},
    {373, 373, Code(MEMBER(code373), kNA)},
    {374, 374, Code(MEMBER(code374), kNA)},
    {375, 375, Hours(MEMBER(unit375), MEMBER(duration375))},
    {376, 376, Code(MEMBER(code376), kBlank)},
    {377, 377, Code(MEMBER(code377), kBlank)},
    {378, 378, Flag(MEMBER(scheduleFlags), WIDTH(scheduleFlags), kScheduleEffortDriven)},
    {379, 379, Flag(MEMBER(scheduleFlags), WIDTH(scheduleFlags), kScheduleActive)},
    {kTaskModeField, kTaskModeField,
     Choice(MEMBER(scheduleFlags), WIDTH(scheduleFlags), kScheduleManually, "Manually Scheduled", "Auto Scheduled")},
};

// The legacy reader fills other members for these fields.
constexpr TaskFieldRun kLegacyTaskFieldRuns[] = {
    {7, 7, Word(MEMBER(code7), WIDTH(code7), kPriorityWords)},
    {27, 27, Integer(MEMBER(duration27legacy), WIDTH(duration27legacy), kHrs)},
    {35, 35, Value(MEMBER(field35Value), kHrs)},
    {74, 74, Flag(MEMBER(legacyFlag74), WIDTH(legacyFlag74), 0x1)},
};

#undef MEMBER
#undef WIDTH
#undef DAY_OF
#undef ENTRY
#undef STEP

using TaskFieldTable = field_rules::Table<TaskFieldRule, kTaskHeadingCount>;

constexpr TaskFieldTable kTaskFieldTable =
    field_rules::BuildTable<TaskFieldTable>(kTaskFieldRuns, kLegacyTaskFieldRuns,
                                            field_rules::FitsIn<TaskRecord, TaskFieldRule>);
static_assert(kTaskFieldTable.complete, "every task field has one rule");

// ---------------------------------------------------------------------------
// Reading the record through a rule.

using field_rules::IntegerAt;
using field_rules::MemberAt;
using field_rules::U16At;

// The deepest outline level that field 0 indents: as deep as the outline
// numbering counts. A level from the file beyond it would make one field of
// tens of thousands of blanks.
constexpr uint32_t kDeepestIndentedLevel = kOutlineCounterCount;
constexpr uint32_t kBlanksPerLevel = 4;

// What a record of this document needs beyond the record itself.
struct TaskRowContext {
  bool blockTable;
  bool projectSummaryRow;
  bool manuallyScheduled;
};

void WriteIndentation(const TaskRecord& record, VwInstance* instance) {
  const uint32_t levels = record.outlineLevel < kDeepestIndentedLevel ? record.outlineLevel : kDeepestIndentedLevel;
  for (uint32_t blank = 0; blank < levels * kBlanksPerLevel; ++blank) SOEmitCode(instance, ' ');
}

void WriteNameField(const TaskRecord& record, const TaskRowContext& row, VwInstance* instance) {
  SONextField(instance);
  WriteIndentation(record, instance);
  if (record.blankRow != 0) return;
  if (row.blockTable) {
    // A summary task's name is shown in bold.
    if (record.flag74 != 0) SOToggleAttribute(instance, 8, 2, 1, 0);
    EmitHolderUnits(record.name, instance);
    SOToggleAttribute(instance, 8, 2, 0, 0);
  } else {
    PutAnsiTextWithin(record.outlineNumber, sizeof record.outlineNumber, instance);
    SOEmitCode(instance, ' ');
    EmitHolderUnits(record.name, instance);
  }
}

void WriteOutlineNumber(const TaskRecord& record, const TaskRowContext& row, VwInstance* instance) {
  if (row.projectSummaryRow)
    PutAnsiText("0", instance);
  else
    PutAnsiTextWithin(record.outlineNumber, sizeof record.outlineNumber, instance);
}

// Field 21: work left as the difference of two work values taken as floats.
void WriteWorkDifference(const TaskRecord& record, VwInstance* instance) {
  const float difference = static_cast<float>(record.duration1) - static_cast<float>(record.duration18);
  if (record.unit1 == kUnitMinutes) {
    EmitFloatValue(static_cast<float>(static_cast<double>(difference) / 10), instance);
    PutAnsiText(" Mins", instance);
  } else {
    EmitFloatValue(static_cast<float>(static_cast<double>(difference) / 600.0), instance);
    PutAnsiText(kHrs, instance);
  }
}

// Field 27, block-table files: the smaller of the two work values when both
// are set, else the second.
void WriteShorterWork(const TaskRecord& record, VwInstance* instance) {
  const uint32_t a = record.duration27a;
  const uint32_t b = record.duration27b;
  const uint32_t shorter =
      a != 0 && b != 0 && static_cast<int32_t>(a) < static_cast<int32_t>(b) ? a : b;
  WriteU32WithSuffix(shorter, kHrs, instance);
}

// Field 275: a task marked by its own flag, and every task below it in the
// outline, shows "Yes"; the mark ends at the first task at its level or above.
void WriteInheritedFlag(const TaskRecord& record, uint8_t marked, VwInstance* instance) {
  uint16_t& marker = instance->save.carry.task.inheritanceMarker;
  SONextField(instance);
  if (marked != 0) {
    PutAnsiText(kFlagYes, instance);
    marker = static_cast<uint16_t>(record.outlineLevel);
  } else if (marker != 0 && record.outlineLevel > marker) {
    PutAnsiText(kFlagYes, instance);
  } else {
    PutAnsiText(kFlagNo, instance);
    marker = 0;
  }
}

// Field 337: the name of the task's calendar, " None" when it has none.
void WriteCalendarName(const TaskRecord& record, VwInstance* instance) {
  SONextField(instance);
  constexpr const char* kNoCalendar = " None";
  if (record.calendarUid == 0 || record.calendarUid == 0xFFFFFFFF) {
    PutAnsiText(kNoCalendar, instance);
    return;
  }
  StringHolder name{};
  LoadCalendarName(&name, instance);
  if (name.buffer == nullptr) {
    PutAnsiText(kNoCalendar, instance);
    return;
  }
  EmitHolderUnits(name, instance);
  ReleaseStringHolder(&name);
}

void WriteField(const TaskFieldRule& rule, const TaskRowContext& row, VwInstance* instance) {
  const TaskRecord& record = instance->state.taskRecord;
  if (rule.summaryOnly && !row.projectSummaryRow) {
    WriteEmpty(instance);
    return;
  }
  const uint16_t member = row.manuallyScheduled && rule.manualMember != kSameMember ? rule.manualMember : rule.member;
  switch (rule.kind) {
    case K::kUnset:
    case K::kEmpty: WriteEmpty(instance); break;
    case K::kName: WriteNameField(record, row, instance); break;
    case K::kText: WriteText(MemberAt<StringHolder>(record, member), instance); break;
    case K::kLiteral: WriteLiteral(rule.text, instance); break;
    case K::kInteger: WriteU32WithSuffix(IntegerAt(record, member, rule.width), rule.text, instance); break;
    case K::kValue: WriteSlotWithSuffix(MemberAt<Slot>(record, member), rule.text, instance); break;
    case K::kCode: WriteCode(U16At(record, member), rule.text, instance); break;
    case K::kChoice:
      WriteChoice((IntegerAt(record, member, rule.width) & rule.mask) != 0, rule.text, rule.otherText, instance);
      break;
    case K::kWord:
      WriteWord(rule.words, rule.wordCount, IntegerAt(record, member, rule.width), instance);
      break;
    case K::kAccrual: WriteAccrual(U16At(record, member), instance); break;
    case K::kHours:
      PutHours(U16At(record, member), IntegerAt(record, rule.member2, 4), instance);
      break;
    case K::kElapsedDuration:
      PutDuration(0, IntegerAt(record, member, 4), U16At(record, rule.member2), instance);
      break;
    case K::kVarianceHours: {
      const Stamp& a = MemberAt<Stamp>(record, member);
      const Stamp& b = MemberAt<Stamp>(record, rule.member2);
      PutVarianceHours(a.day, a.time, b.day, b.time, instance);
      break;
    }
    case K::kWorkDifference: WriteWorkDifference(record, instance); break;
    case K::kShorterWork: WriteShorterWork(record, instance); break;
    case K::kHyperlink:
      SONextField(instance);
      EmitHolderUnits(record.linkAddress, instance);
      if (record.linkSubAddress.length != 0) {
        SOEmitCode(instance, '#');
        EmitHolderUnits(record.linkSubAddress, instance);
      }
      break;
    case K::kPredecessors:
      SONextField(instance);
      PutPredecessors(instance);
      break;
    case K::kSuccessors:
      SONextField(instance);
      PutSuccessors(instance);
      break;
    case K::kOutlineNumber:
      SONextField(instance);
      WriteOutlineNumber(record, row, instance);
      break;
    case K::kOutlineText: {
      SONextField(instance);
      const StringHolder& text = MemberAt<StringHolder>(record, member);
      if (text.buffer != nullptr)
        EmitHolderUnits(text, instance);
      else
        WriteOutlineNumber(record, row, instance);
      break;
    }
    case K::kNotes: PutNotes(kNotesOfTask, instance); break;
    case K::kKeyedText: {
      SONextField(instance);
      const uint32_t key = IntegerAt(record, member, 4);
      if (key != 0) PutKeyedText(key, instance);
      break;
    }
    case K::kInheritedFlag: WriteInheritedFlag(record, MemberAt<uint8_t>(record, member), instance); break;
    case K::kCalendarName: WriteCalendarName(record, instance); break;
    case K::kGuid:
      SONextField(instance);
      PutGuidText(static_cast<uint16_t>(rule.mask), instance);
      break;
    case K::kFileName:
      SONextField(instance);
      PutAnsiTextWithin(instance->state.document.fileName, sizeof instance->state.document.fileName, instance);
      break;
  }
}

TaskRowContext RowContext(const VwInstance* instance, uint32_t fieldCount) {
  const GenerationTraits& generation = DocumentGeneration(instance->state.document);
  const TaskRecord& record = instance->state.taskRecord;
  TaskRowContext row{};
  row.blockTable = generation.BlockTableFormat();
  // The summary-written flag is 0 only while the project summary task is
  // written: a generation without one sets it before its first task row.
  row.projectSummaryRow = instance->save.progress.projectSummaryTaskEmitted == 0;
  row.manuallyScheduled = (record.scheduleFlags & kScheduleManually) != 0 && fieldCount > kTaskModeField;
  return row;
}

}  // namespace

uint32_t WriteTaskRecord(VwInstance* instance) {
  const TaskRecord& record = instance->state.taskRecord;
  // Gaps in the numbering, rows flagged empty, unique ids met before and rows
  // without a name: the caller's break alone makes an empty record.
  if (record.name.cursor == nullptr) {
    ReleaseTaskStrings(instance);
    return 1;
  }
  const GenerationTraits& generation = DocumentGeneration(instance->state.document);
  uint32_t fieldCount = generation.catalogue.Of(kTableTasks);
  if (fieldCount > kTaskHeadingCount) fieldCount = kTaskHeadingCount;
  const TaskRowContext row = RowContext(instance, fieldCount);
  const TaskFieldRule* rules = row.blockTable ? kTaskFieldTable.block : kTaskFieldTable.legacy;

  for (uint32_t field = 0; field < fieldCount; ++field) {
    // A blank row shows its indentation and nothing else.
    if (record.blankRow != 0 && field != 0)
      WriteEmpty(instance);
    else
      WriteField(rules[field], row, instance);
    SOEmitControl(instance, kEndOfField);
  }
  ReleaseTaskStrings(instance);
  return 1;
}

void ReleaseTaskStrings(VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  for (StringHolder* holder : {&record.name, &record.text56, &record.text78, &record.notesText, &record.linkText,
                               &record.linkAddress, &record.linkSubAddress, &record.propsText})
    ReleaseStringHolder(holder);
  for (StringHolder& text : record.customTexts) ReleaseStringHolder(&text);
}
