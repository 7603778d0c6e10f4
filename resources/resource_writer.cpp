#include "resources/resource_writer.h"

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
#include "links/legacy_calendar_table.h"
#include "resources/resource_kinds.h"
#include "tasks/field_rules.h"
#include "tasks/record_frame.h"

namespace {

// ---------------------------------------------------------------------------
// Which rows a field shows its value on. A row falls into one of eight
// classes by three bits: alternate kind, the cost flag, and non-work. A rule
// carries the set of classes it is shown for, and every other row gets an
// empty field.

constexpr uint8_t kClassAlternate = 4;
constexpr uint8_t kClassCostFlag = 2;
constexpr uint8_t kClassNonWork = 1;
constexpr uint8_t kClassCount = 8;

constexpr uint8_t ClassOf(const ResourceKind& kind) {
  return static_cast<uint8_t>((kind.alternate ? kClassAlternate : 0) | (kind.costFlag ? kClassCostFlag : 0) |
                              (kind.work ? 0 : kClassNonWork));
}

constexpr ResourceKind KindOfClass(uint8_t rowClass) {
  return ResourceKindOf((rowClass & kClassAlternate) != 0, (rowClass & kClassCostFlag) != 0,
                        (rowClass & kClassNonWork) != 0);
}

// The classes whose rows pass the test.
template <typename Test>
constexpr uint8_t RowsWhere(Test test) {
  uint8_t rows = 0;
  for (uint8_t rowClass = 0; rowClass < kClassCount; ++rowClass)
    if (test(KindOfClass(rowClass))) rows = static_cast<uint8_t>(rows | (1u << rowClass));
  return rows;
}

constexpr uint8_t kAllRows = 0xFF;
constexpr uint8_t kAlternateRows = RowsWhere([](ResourceKind k) { return k.alternate; });
constexpr uint8_t kWorkRows = RowsWhere([](ResourceKind k) { return k.work; });
constexpr uint8_t kCostRows = RowsWhere([](ResourceKind k) { return k.cost; });
constexpr uint8_t kMaterialRows = RowsWhere([](ResourceKind k) { return k.material; });
constexpr uint8_t kCostFlagRows = RowsWhere([](ResourceKind k) { return k.costFlag; });
// "alt-empty": shown unless the row is of the alternate kind.
constexpr uint8_t kNotAlternateRows = static_cast<uint8_t>(~kAlternateRows);

constexpr bool IsIn(uint8_t rows, uint8_t rowClass) { return (rows & (1u << rowClass)) != 0; }
static_assert(kWorkRows == static_cast<uint8_t>(~(kCostRows | kMaterialRows)) && (kCostRows & kMaterialRows) == 0,
              "a resource is of exactly one of the three kinds");

// ---------------------------------------------------------------------------
// What each field of a resource record shows: one rule per field index, read
// from the record by member offset. Groups of ten, twenty or thirty fields
// are runs whose members step through an array of the record.

enum class ResourceFieldKind : uint8_t {
  kUnset,           // no run gave the field a rule (the table check below refuses it)
  kText,            // StringHolder at member
  kLiteral,         // text
  kInteger,         // width-byte integer at member, widened to a u32
  kValue,           // Slot at member; then its suffix
  kCode,            // u16 code at member; text is the absent text
  kChoice,          // text when (integer at member) & mask, otherwise otherText
  kKindFlag,        // "Yes" when the row's class is in mask
  kWord,            // word-string id words[integer at member]
  kKindWord,        // the alternate kind's word, else words[integer at member]
  kHours,           // PutHours (u16 unit at member, u32 duration at member2)
  kHyperlink,       // address, then "#" and the sub-address
  kNotes,
  kKindName,        // "Work", "Cost" or "Material"
  kKeyedText,       // the keyed text of the u32 key at member, when the key is not 0
  kPeak,            // field 234
  kPeakAboveMax,    // field 235
  kBaseCalendar,    // the row's base-calendar name
  kLegacyBaseCalendar,
  kGuid,            // PutGuidText of the holder kind in mask
  kFileName,
};

// What follows a value in its field.
enum class Suffix : uint8_t {
  kNone,
  kText,  // text, for the rows in suffixFor
  // A non-work resource's unit label after a blank, " hrs" for a work
  // resource.
  kWork,
};

struct ResourceFieldRule {
  ResourceFieldKind kind = ResourceFieldKind::kUnset;
  uint16_t member = 0;   // byte offset in ResourceRecord
  uint16_t member2 = 0;  // the second member a kind reads
  uint8_t width = 0;     // bytes of an integer member: 1, 2 or 4
  uint32_t mask = 0;
  const char* text = nullptr;
  const char* otherText = nullptr;
  const uint32_t* words = nullptr;
  uint8_t wordCount = 0;
  Suffix suffix = Suffix::kNone;
  uint8_t suffixFor = kAllRows;
  // Rows of the other classes get an empty field.
  uint8_t shownFor = kAllRows;
};

using field_rules::WidthOf;

#define MEMBER(name) static_cast<uint16_t>(offsetof(ResourceRecord, name))
#define WIDTH(name) WidthOf<decltype(ResourceRecord::name)>()
// Entry k (from 1) of a group held in an array from index 0.
#define ENTRY(array, k) \
  static_cast<uint16_t>(offsetof(ResourceRecord, array) + ((k) - 1) * sizeof(ResourceRecord::array[0]))
#define STEP(array) static_cast<uint16_t>(sizeof(ResourceRecord::array[0]))

using Build = field_rules::Builders<ResourceFieldRule>;
FIELD_RULE_BUILDER(ResourceFieldRule, Rule)
FIELD_RULE_BUILDER(ResourceFieldRule, Text)
FIELD_RULE_BUILDER(ResourceFieldRule, Literal)
FIELD_RULE_BUILDER(ResourceFieldRule, Integer)
FIELD_RULE_BUILDER(ResourceFieldRule, Code)
FIELD_RULE_BUILDER(ResourceFieldRule, Choice)
FIELD_RULE_BUILDER(ResourceFieldRule, Flag)
FIELD_RULE_BUILDER(ResourceFieldRule, Hours)
FIELD_RULE_BUILDER(ResourceFieldRule, Guid)
using field_rules::kAnyBit;

constexpr ResourceFieldRule Value(uint16_t member, const char* suffix = nullptr) {
  ResourceFieldRule rule = Build::Value(member, suffix);
  rule.suffix = suffix != nullptr ? Suffix::kText : Suffix::kNone;
  return rule;
}
constexpr ResourceFieldRule WorkValue(uint16_t member) {
  ResourceFieldRule rule = Value(member);
  rule.suffix = Suffix::kWork;
  return rule;
}
constexpr ResourceFieldRule KindFlag(uint8_t rows) {
  ResourceFieldRule rule = Rule(ResourceFieldKind::kKindFlag);
  rule.mask = rows;
  return rule;
}
// A coded field of the given kind: kWord, or kKindWord.
template <size_t N>
constexpr ResourceFieldRule Word(ResourceFieldKind kind, uint16_t member, uint8_t width, const uint32_t (&words)[N]) {
  ResourceFieldRule rule = Build::Word(member, width, words);
  rule.kind = kind;
  return rule;
}
constexpr ResourceFieldRule ShownFor(uint8_t rows, ResourceFieldRule rule) {
  rule.shownFor = rows;
  return rule;
}
constexpr ResourceFieldRule SuffixFor(uint8_t rows, ResourceFieldRule rule) {
  rule.suffixFor = rows;
  return rule;
}

// Word-string ids of the coded fields.
constexpr uint32_t kKindWords[] = {79843, 79862, 79863, 79864};
// Field 7 of a resource of the alternate kind, whatever its kind code.
constexpr uint32_t kAlternateKindWord = 79864;
// Only the legacy reader sets kindCode2; block-table rows show entry 0.
constexpr uint32_t kSecondKindWords[] = {79844, 79845, 79846, 79847, 79848, 79865, 79866,
                                         79867, 79868, 79869, 79870, 79871, 79872};

// Bits of legacyFlagWord shown by fields 91..100 and 101..110 of a legacy
// row, the first of each ten; the others follow bit by bit. A block-table
// row keeps Flag1..Flag20 in bits 0..19 of flags.
constexpr uint32_t kBlockFlag1 = 0x1;
constexpr uint32_t kLegacyFlagsFirstTen = 0x40;
constexpr uint32_t kLegacyFlagsSecondTen = 0x200000;
constexpr uint32_t kLegacyFlag45 = 0x800;

constexpr const char* kHrs = " hrs";
constexpr const char* kPerHour = "/hr";
constexpr const char* kNA = "NA";
constexpr const char* kBlank = " ";

using ResourceFieldRun = field_rules::Run<ResourceFieldRule>;

using K = ResourceFieldKind;

constexpr uint8_t kWorkNotAlternate = kWorkRows & kNotAlternateRows;
constexpr uint8_t kNotAlternateNorMaterial = kNotAlternateRows & static_cast<uint8_t>(~kMaterialRows);
constexpr uint8_t kAlternateWithCostFlag = kAlternateRows & kCostFlagRows;
constexpr uint8_t kAlternateWork = kAlternateRows & kWorkRows;

constexpr ResourceFieldRun kResourceFieldRuns[] = {
    {0, 0, Text(MEMBER(name))},
    {1, 1, Text(MEMBER(text2))},
    {2, 2, Text(MEMBER(text3))},
    {3, 3, ShownFor(kWorkNotAlternate, Value(MEMBER(field3Value), "%"))},
    // A material resource's rate is per unit of its label, not per hour.
    {4, 4,
     ShownFor(kNotAlternateRows & static_cast<uint8_t>(~kCostRows),
              SuffixFor(kWorkRows, Value(MEMBER(rateA), kPerHour)))},
    {5, 5, ShownFor(kWorkNotAlternate, Value(MEMBER(rateB), kPerHour))},
    {6, 6, ShownFor(kNotAlternateRows & static_cast<uint8_t>(~kCostRows), Value(MEMBER(field6Value)))},
    {7, 7, Word(K::kKindWord, MEMBER(kindCode), WIDTH(kindCode), kKindWords)},
    {8, 8, Rule(K::kBaseCalendar)},
    {9, 9, Text(MEMBER(text10))},
    {10, 10, Integer(MEMBER(uniqueId), WIDTH(uniqueId))},
    {11, 11, Integer(MEMBER(rowNumber), WIDTH(rowNumber))},
    {12, 12, Text(MEMBER(text35))},
    {13, 13, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field13Value)))},
    {14, 14, ShownFor(kNotAlternateRows, Value(MEMBER(field14Value)))},
    {15, 15, Integer(MEMBER(percentOfWork), WIDTH(percentOfWork))},
    {16, 16, ShownFor(kNotAlternateRows, Value(MEMBER(field16Value)))},
    {17, 17, ShownFor(kNotAlternateRows, Value(MEMBER(field17Value)))},
    {18, 18, ShownFor(kNotAlternateRows, Value(MEMBER(field18Value)))},
    {19, 19, ShownFor(kNotAlternateNorMaterial, Value(MEMBER(field19Value)))},
    {20, 20, ShownFor(kNotAlternateNorMaterial, Value(MEMBER(field20Value)))},
    {21, 21, ShownFor(kNotAlternateNorMaterial, Value(MEMBER(field21Value)))},
    {22, 22, ShownFor(kNotAlternateRows, Value(MEMBER(field22Value)))},
    {23, 23, Literal(kBlank)},
    {24, 24, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field24Value)))},
    {25, 25, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field25Value)))},
    {26, 26, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field26Value)))},
    {27, 27, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field27Value)))},
    {28, 28, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field28Value)))},
    {29, 29, ShownFor(kNotAlternateNorMaterial, WorkValue(MEMBER(field29Value)))},
    {30, 30, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field30Value)))},
    {31, 31, ShownFor(kNotAlternateRows, WorkValue(MEMBER(field31Value)))},
    {32, 32, Code(MEMBER(day32), kNA)},
    {33, 33, Code(MEMBER(day33), kNA)},
    {34, 37, Literal(kNA)},
    {38, 38, Rule(K::kHyperlink)},
    {39, 39, Text(MEMBER(linkText))},
    {40, 40, Text(MEMBER(linkAddress))},
    {41, 41, Text(MEMBER(linkSubAddress))},
    {42, 42, Literal(kFlagNo)},
    {43, 44, Literal(kBlank)},
    {45, 45, Flag(MEMBER(indexFlag12), WIDTH(indexFlag12), kAnyBit)},
    {46, 46, Literal(kBlank)},
    {47, 47, Flag(MEMBER(indexFlag14), WIDTH(indexFlag14), 0x80000)},
    {48, 48, Integer(MEMBER(entryCount87), WIDTH(entryCount87))},
    {49, 49, Literal(kBlank)},
    {50, 50, Word(K::kWord, MEMBER(kindCode2), WIDTH(kindCode2), kSecondKindWords)},
    {51, 60, Value(ENTRY(costs, 1)), STEP(costs)},
    {61, 70, Code(ENTRY(daysC, 1), kNA), STEP(daysC)},
    {71, 80, Hours(ENTRY(durationUnits, 1), ENTRY(durations, 1)), STEP(durationUnits), STEP(durations)},
    {81, 90, Code(ENTRY(daysB, 1), kNA), STEP(daysB)},
    {91, 110, Flag(MEMBER(flags), WIDTH(flags), kBlockFlag1), 0, 0, 1},
    {111, 130, Value(ENTRY(numbers, 1)), STEP(numbers)},
    {131, 140, Code(ENTRY(daysA, 1), kNA), STEP(daysA)},
    // texts[k] is entry k.
    {141, 170, Text(ENTRY(texts, 2)), STEP(texts)},
    {171, 180, ShownFor(kNotAlternateRows, Value(ENTRY(valuesC, 1))), STEP(valuesC)},
    {181, 190, ShownFor(kNotAlternateRows, WorkValue(ENTRY(valuesD, 1))), STEP(valuesD)},
    {191, 200, ShownFor(kAlternateWithCostFlag, Value(ENTRY(valuesE, 1))), STEP(valuesE)},
    {201, 210, ShownFor(kAlternateWork, Value(ENTRY(valuesF, 1), kHrs)), STEP(valuesF)},
    {211, 211, Rule(K::kNotes)},
    {212, 212, Rule(K::kKindName)},
    {213, 213, Text(MEMBER(unitLabel))},
    {214, 214, Text(MEMBER(text311))},
    {215, 215, Text(MEMBER(text801))},
    {216, 216, Text(MEMBER(text252))},
    {217, 217, KindFlag(kAlternateRows)},
    {218, 218, Flag(MEMBER(kindFlags2), WIDTH(kindFlags2), 0x04)},
    {219, 219, Choice(MEMBER(kindFlags2), WIDTH(kindFlags2), 0x08, "Proposed", "Committed")},
    {220, 220, ShownFor(kAlternateWithCostFlag, Value(MEMBER(single754)))},
    {221, 221, ShownFor(kAlternateWork, Value(MEMBER(single753), kHrs))},
    {222, 222, ShownFor(kAlternateWithCostFlag, Value(MEMBER(single757)))},
    {223, 223, ShownFor(kAlternateWork, Value(MEMBER(single756), kHrs))},
    {224, 233, Rule(K::kKeyedText, ENTRY(keyedValues, 1)), STEP(keyedValues)},
    {234, 234, ShownFor(kNotAlternateRows, Rule(K::kPeak))},
    {235, 235, Rule(K::kPeakAboveMax)},
    {236, 236, Guid(kGuidThird)},  // the copy of the resource GUID
    {237, 237, Guid(kGuidResource)},
    {238, 238, Rule(K::kFileName)},
};

// The legacy reader fills these fields' values whatever the kind (its rows
// are work resources), and keeps the base calendar and field 45 elsewhere.
constexpr ResourceFieldRun kLegacyResourceFieldRuns[] = {
    {3, 3, Value(MEMBER(field3Value))},
    {4, 4, Value(MEMBER(rateA), kPerHour)},
    {5, 5, Value(MEMBER(rateB), kPerHour)},
    {6, 6, Value(MEMBER(field6Value))},
    {8, 8, Rule(K::kLegacyBaseCalendar)},
    {45, 45, Flag(MEMBER(legacyFlagWord), WIDTH(legacyFlagWord), kLegacyFlag45)},
    {91, 100, Flag(MEMBER(legacyFlagWord), WIDTH(legacyFlagWord), kLegacyFlagsFirstTen), 0, 0, 1},
    {101, 110, Flag(MEMBER(legacyFlagWord), WIDTH(legacyFlagWord), kLegacyFlagsSecondTen), 0, 0, 1},
};

#undef MEMBER
#undef WIDTH
#undef ENTRY
#undef STEP

using ResourceFieldTable = field_rules::Table<ResourceFieldRule, kResourceHeadingCount>;

constexpr ResourceFieldTable kResourceFieldTable =
    field_rules::BuildTable<ResourceFieldTable>(kResourceFieldRuns, kLegacyResourceFieldRuns,
                                                field_rules::FitsIn<ResourceRecord, ResourceFieldRule>);
static_assert(kResourceFieldTable.complete, "every resource field has one rule");

// ---------------------------------------------------------------------------
// Reading the record through a rule.

using field_rules::IntegerAt;
using field_rules::MemberAt;
using field_rules::U16At;

// What a record of this document needs beyond the record itself.
struct ResourceRowContext {
  ResourceKind kind;
  uint8_t rowClass;
};

// After a work value: a non-work resource counts in the units of its label,
// a work resource in hours.
void WriteWorkSuffix(const ResourceRecord& record, const ResourceRowContext& row, VwInstance* instance) {
  if (row.kind.work) {
    PutAnsiText(kHrs, instance);
    return;
  }
  SOEmitCode(instance, ' ');
  EmitHolderUnits(record.unitLabel, instance);
}

// Field 8: a work resource's base calendar, by the name the loader found.
void WriteBaseCalendar(const ResourceRowContext& row, VwInstance* instance) {
  SONextField(instance);
  const StringHolder& name = instance->state.resourceTables.baseCalendarName;
  if (row.kind.work && name.buffer != nullptr) EmitHolderUnits(name, instance);
}

// Field 8 of a legacy row: the name of the base calendar of the row's
// calendar, from the document's legacy calendar table.
void WriteLegacyBaseCalendar(const ResourceRecord& record, VwInstance* instance) {
  SONextField(instance);
  LegacyCalendarTable::BaseCalendarName(record.calendarId, instance);
}

// Field 234: the most the resource is available, in percent of a full-time
// work resource; a non-work resource with a unit label counts its units per
// day.
void WritePeak(const ResourceRecord& record, const ResourceRowContext& row, VwInstance* instance) {
  if (row.kind.work || record.unitLabel.buffer == nullptr) {
    WriteSlotWithSuffix(record.field234Value, "%", instance);
    return;
  }
  Slot perDay{};
  Slot::SetValue(&perDay, Slot::Value(&record.field234Value) / 100.0);
  WriteSlot(perDay, instance);
  SOEmitCode(instance, ' ');
  EmitHolderUnits(record.unitLabel, instance);
  PutAnsiText("/day", instance);
}

// Field 235: whether the peak is above field 3's value; "NA" without a peak.
void WritePeakAboveMax(const ResourceRecord& record, VwInstance* instance) {
  SONextField(instance);
  uint64_t peakBits;
  static_assert(sizeof peakBits == sizeof record.field234Value.value);
  std::memcpy(&peakBits, record.field234Value.value, sizeof peakBits);
  if (peakBits == 0) {
    PutAnsiText(kNA, instance);
    return;
  }
  const bool above = Slot::Value(&record.field234Value) - Slot::Value(&record.field3Value) > 0.0;
  PutAnsiText(above ? kFlagYes : kFlagNo, instance);
}

void WriteValueSuffix(const ResourceFieldRule& rule, const ResourceRecord& record, const ResourceRowContext& row,
                      VwInstance* instance) {
  switch (rule.suffix) {
    case Suffix::kNone: break;
    case Suffix::kText:
      if (IsIn(rule.suffixFor, row.rowClass)) PutAnsiText(rule.text, instance);
      break;
    case Suffix::kWork: WriteWorkSuffix(record, row, instance); break;
  }
}

void WriteField(const ResourceFieldRule& rule, const ResourceRowContext& row, VwInstance* instance) {
  const ResourceRecord& record = instance->state.resourceRecord;
  if (!IsIn(rule.shownFor, row.rowClass)) {
    WriteEmpty(instance);
    return;
  }
  switch (rule.kind) {
    case K::kUnset: WriteEmpty(instance); break;
    case K::kText: WriteText(MemberAt<StringHolder>(record, rule.member), instance); break;
    case K::kLiteral: WriteLiteral(rule.text, instance); break;
    case K::kInteger: WriteU32(IntegerAt(record, rule.member, rule.width), instance); break;
    case K::kValue:
      WriteSlot(MemberAt<Slot>(record, rule.member), instance);
      WriteValueSuffix(rule, record, row, instance);
      break;
    case K::kCode: WriteCode(U16At(record, rule.member), rule.text, instance); break;
    case K::kChoice:
      WriteChoice((IntegerAt(record, rule.member, rule.width) & rule.mask) != 0, rule.text, rule.otherText,
                  instance);
      break;
    case K::kKindFlag: WriteFlag(IsIn(static_cast<uint8_t>(rule.mask), row.rowClass), instance); break;
    case K::kWord:
      WriteWord(rule.words, rule.wordCount, IntegerAt(record, rule.member, rule.width), instance);
      break;
    case K::kKindWord:
      if (row.kind.alternate) {
        SONextField(instance);
        SOEmitWordText(instance, kAlternateKindWord);
      } else {
        WriteWord(rule.words, rule.wordCount, IntegerAt(record, rule.member, rule.width), instance);
      }
      break;
    case K::kHours: PutHours(U16At(record, rule.member), IntegerAt(record, rule.member2, 4), instance); break;
    case K::kHyperlink:
      SONextField(instance);
      EmitHolderUnits(record.linkAddress, instance);
      if (record.linkSubAddress.length != 0) {
        SOEmitCode(instance, '#');
        EmitHolderUnits(record.linkSubAddress, instance);
      }
      break;
    case K::kNotes: PutNotes(kNotesOfResource, instance); break;
    case K::kKindName: WriteLiteral(ResourceKindName(row.kind), instance); break;
    case K::kKeyedText: {
      SONextField(instance);
      const uint32_t key = IntegerAt(record, rule.member, 4);
      if (key != 0) PutKeyedText(key, instance);
      break;
    }
    case K::kPeak: WritePeak(record, row, instance); break;
    case K::kPeakAboveMax: WritePeakAboveMax(record, instance); break;
    case K::kBaseCalendar: WriteBaseCalendar(row, instance); break;
    case K::kLegacyBaseCalendar: WriteLegacyBaseCalendar(record, instance); break;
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

}  // namespace

uint32_t WriteResourceRecord(VwInstance* instance) {
  const ResourceRecord& record = instance->state.resourceRecord;
  const GenerationTraits& generation = DocumentGeneration(instance->state.document);
  uint32_t fieldCount = generation.catalogue.Of(kTableResources);
  if (fieldCount > kResourceHeadingCount) fieldCount = kResourceHeadingCount;
  const bool blockTable = generation.BlockTableFormat();

  if (blockTable && record.blankRow != 0) {
    // A gap in the numbering: every field empty.
    for (uint32_t field = 0; field < fieldCount; ++field) {
      WriteEmpty(instance);
      SOEmitControl(instance, kEndOfField);
    }
    ReleaseResourceStrings(instance);
    return 1;
  }

  ResourceRowContext row{};
  row.kind = ResourceKindOf(generation, record.kindFlags, record.nonWorkKind);
  row.rowClass = ClassOf(row.kind);
  const ResourceFieldRule* rules = blockTable ? kResourceFieldTable.block : kResourceFieldTable.legacy;
  for (uint32_t field = 0; field < fieldCount; ++field) {
    WriteField(rules[field], row, instance);
    SOEmitControl(instance, kEndOfField);
  }
  ReleaseResourceStrings(instance);
  return 1;
}

void ReleaseResourceStrings(VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  for (StringHolder* holder :
       {&record.name, &record.text2, &record.text3, &record.text10, &record.linkText, &record.linkAddress,
        &record.linkSubAddress, &record.text35, &record.notesText, &record.unitLabel, &record.text311,
        &record.text801, &record.text252, &instance->state.resourceTables.baseCalendarName})
    ReleaseStringHolder(holder);
  for (StringHolder& text : record.texts) ReleaseStringHolder(&text);
}
