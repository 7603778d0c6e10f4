// The task rows of the legacy format. The task index (LegacyIndex) lists
// the live records of the task "FixFix   0" stream by row number; a row is
// its fixed record (legacy/legacy_task_layout.h) and the keyed items of its
// list in the task "FixDeferFix   0" heap, loaded into the same TaskRecord
// as the block-table loaders fill, so that one writer shows both formats.
//
// Rows are taken strictly in the order 1, 2, 3, ...: the first number that
// the index lacks ends the section.
#include <cstdint>
#include <cstring>
#include <iterator>

#include "blocks/fixed_index.h"
#include "blocks/legacy_deferred.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/notes.h"
#include "legacy/legacy_readers.h"
#include "legacy/legacy_task_layout.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"

namespace {

constexpr LegacyTaskLayout kLayout = kLegacyTaskLayout;
constexpr LegacyTaskItemKeys kKeys = kLegacyTaskItemKeys;

// A unique id that names no task.
constexpr uint32_t kNoTask = 0xFFFFFFFF;
// A name whose offset lies above this is no name.
constexpr uint32_t kHighestNameOffset = 0xFFFFFF;

// ---------------------------------------------------------------------------
// The record, taken in one pass from its first member to the end of the
// farthest item-list reference. Bytes past the end of the stream read as
// 0xFF, so a record cut short by the stream's end reads as one full of
// EndOfData words.

struct RecordBytes {
  uint8_t bytes[LegacyTaskRecordEndByte()];

  uint16_t U16(uint16_t offset) const { return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8); }
  uint32_t U32(uint16_t offset) const {
    return static_cast<uint32_t>(U16(offset)) | static_cast<uint32_t>(U16(offset + 2)) << 16;
  }
  Stamp StampAt(uint16_t offset) const { return {U16(offset), U16(offset + 2)}; }
  uint8_t Bit(const LegacyFlagBit& bit) const { return (bytes[bit.offset] & bit.mask) != 0 ? 1 : 0; }
};

// position: the stream position of the record's first member.
void ReadRecordBytes(BufferedStream* reader, uint32_t position, RecordBytes* record) {
  std::memset(record->bytes, 0xFF, kLayout.FirstByte());
  BufferedStream::Seek(reader, position, kHostSeekStart);
  for (uint32_t at = kLayout.FirstByte(); at < LegacyTaskRecordEndByte(); ++at)
    record->bytes[at] = static_cast<uint8_t>(BufferedStream::ReadByte(reader));
}

template <typename Member>
struct MemberAt {
  uint16_t LegacyTaskLayout::*offset;
  Member TaskRecord::*member;
};

struct FlagBitAt {
  LegacyFlagBit LegacyTaskLayout::*bit;
  uint8_t TaskRecord::*member;
};
constexpr FlagBitAt kFlagBits[] = {
    {&LegacyTaskLayout::flag65, &TaskRecord::flag65}, {&LegacyTaskLayout::flag58, &TaskRecord::flag58},
    {&LegacyTaskLayout::legacyFlag74, &TaskRecord::legacyFlag74}, {&LegacyTaskLayout::flag73, &TaskRecord::flag73},
    {&LegacyTaskLayout::flag64, &TaskRecord::flag64}, {&LegacyTaskLayout::flag69, &TaskRecord::flag69},
    {&LegacyTaskLayout::flag62, &TaskRecord::flag62}, {&LegacyTaskLayout::flag61, &TaskRecord::flag61},
};

constexpr MemberAt<uint8_t> kFlagBytes[] = {
    {&LegacyTaskLayout::flag60, &TaskRecord::flag60},
    {&LegacyTaskLayout::flag59, &TaskRecord::flag59},
};

constexpr MemberAt<Stamp> kStamps[] = {
    {&LegacyTaskLayout::stamp23, &TaskRecord::stamp23}, {&LegacyTaskLayout::stamp24, &TaskRecord::stamp24},
    {&LegacyTaskLayout::stamp71, &TaskRecord::stamp71}, {&LegacyTaskLayout::stamp2, &TaskRecord::stamp2},
    {&LegacyTaskLayout::stamp3, &TaskRecord::stamp3},   {&LegacyTaskLayout::stamp13, &TaskRecord::stamp13},
    {&LegacyTaskLayout::stamp16, &TaskRecord::stamp16}, {&LegacyTaskLayout::stamp12, &TaskRecord::stamp12},
    {&LegacyTaskLayout::stamp15, &TaskRecord::stamp15}, {&LegacyTaskLayout::stamp55, &TaskRecord::stamp55},
    {&LegacyTaskLayout::stamp57, &TaskRecord::stamp57}, {&LegacyTaskLayout::stamp22, &TaskRecord::stamp22},
    {&LegacyTaskLayout::stamp25, &TaskRecord::stamp25},
};

constexpr MemberAt<uint16_t> kU16s[] = {
    {&LegacyTaskLayout::day70, &TaskRecord::day70},   {&LegacyTaskLayout::unit1, &TaskRecord::unit1},
    {&LegacyTaskLayout::unit18, &TaskRecord::unit18}, {&LegacyTaskLayout::code54, &TaskRecord::code54},
    {&LegacyTaskLayout::unit28, &TaskRecord::unit28}, {&LegacyTaskLayout::code7, &TaskRecord::code7},
    {&LegacyTaskLayout::code76, &TaskRecord::code76}, {&LegacyTaskLayout::accrualCode, &TaskRecord::accrualCode},
};

constexpr MemberAt<uint32_t> kU32s[] = {
    {&LegacyTaskLayout::rowNumber, &TaskRecord::rowNumber},
    {&LegacyTaskLayout::flag63Word, &TaskRecord::flag63Word},
    {&LegacyTaskLayout::duration26, &TaskRecord::duration26},
    {&LegacyTaskLayout::duration1, &TaskRecord::duration1},
    {&LegacyTaskLayout::duration19, &TaskRecord::duration19},
    {&LegacyTaskLayout::duration20, &TaskRecord::duration20},
    {&LegacyTaskLayout::duration18, &TaskRecord::duration18},
    {&LegacyTaskLayout::duration28, &TaskRecord::duration28},
};

// The low 32 bits of each, as an unsigned integer in the slot's first four
// bytes; the field catalogue declares these fields as integers.
constexpr MemberAt<Slot> k48BitValues[] = {
    {&LegacyTaskLayout::field5Value, &TaskRecord::field5Value},
    {&LegacyTaskLayout::field29Value, &TaskRecord::field29Value},
    {&LegacyTaskLayout::field30Value, &TaskRecord::field30Value},
    {&LegacyTaskLayout::field31Value, &TaskRecord::field31Value},
    {&LegacyTaskLayout::field33Value, &TaskRecord::field33Value},
    {&LegacyTaskLayout::field34Value, &TaskRecord::field34Value},
    {&LegacyTaskLayout::field41Value, &TaskRecord::field41Value},
    {&LegacyTaskLayout::field42Value, &TaskRecord::field42Value},
    {&LegacyTaskLayout::field43Value, &TaskRecord::field43Value},
    {&LegacyTaskLayout::field6Value, &TaskRecord::field6Value},
    {&LegacyTaskLayout::field37Value, &TaskRecord::field37Value},
    {&LegacyTaskLayout::field39Value, &TaskRecord::field39Value},
    {&LegacyTaskLayout::field40Value, &TaskRecord::field40Value},
    {&LegacyTaskLayout::field38Value, &TaskRecord::field38Value},
};

uint32_t SlotInteger(const Slot& slot) {
  uint32_t value;
  std::memcpy(&value, slot.value, sizeof value);
  return value;
}

void SetSlotInteger(Slot* slot, uint32_t value) {
  std::memset(slot->value, 0, sizeof slot->value);
  std::memcpy(slot->value, &value, sizeof value);
}

// A value computed in 32-bit float arithmetic, truncated toward zero; the
// low 32 bits are kept, so a negative result reads as its two's complement.
// The operands are 32-bit counts, so the quotients and sums below stay far
// inside the 64-bit range.
uint32_t Truncated(float value) { return static_cast<uint32_t>(static_cast<int64_t>(value)); }

// part x 10000 / whole, or 0 for a whole of 0.
uint32_t TenThousandths(uint32_t part, uint32_t whole) {
  if (whole == 0) return 0;
  return Truncated(static_cast<float>(part) * 10000.0f / static_cast<float>(whole));
}

void ReadFixedRecord(const RecordBytes& in, const LegacyTaskSizeShape& size, TaskRecord* record) {
  for (const FlagBitAt& flag : kFlagBits) record->*flag.member = in.Bit(kLayout.*flag.bit);
  for (const MemberAt<uint8_t>& flag : kFlagBytes) record->*flag.member = in.bytes[kLayout.*flag.offset];
  for (const MemberAt<Stamp>& stamp : kStamps) record->*stamp.member = in.StampAt(kLayout.*stamp.offset);
  for (const MemberAt<uint16_t>& member : kU16s) record->*member.member = in.U16(kLayout.*member.offset);
  for (const MemberAt<uint32_t>& member : kU32s) record->*member.member = in.U32(kLayout.*member.offset);
  for (const MemberAt<Slot>& member : k48BitValues) SetSlotInteger(&(record->*member.member), in.U32(kLayout.*member.offset));
  record->outlineLevel = in.U16(kLayout.outlineLevel);
  if (size.holdsTotalSlack) record->duration27legacy = in.U32(kLayout.duration27legacy);
}

// What the record derives from its values: the share of duration1 that
// duration19 is, and that of value A (field 5) that value B (field 30) is,
// in ten-thousandths; and the sum of values D and E (fields 33 and 34) and
// what A leaves of it.
void DeriveValues(TaskRecord* record) {
  record->value8 = TenThousandths(record->duration19, record->duration1);
  const uint32_t a = SlotInteger(record->field5Value);
  record->value9 = TenThousandths(SlotInteger(record->field30Value), a);
  const float sum = static_cast<float>(SlotInteger(record->field33Value)) +
                    static_cast<float>(SlotInteger(record->field34Value));
  SetSlotInteger(&record->field32Value, Truncated(sum));
  SetSlotInteger(&record->field35Value, Truncated(static_cast<float>(a) - sum));
}

// ---------------------------------------------------------------------------
// The next row.

// The stream position of the record of the row numbered previous + 1 (its
// first member), the index cursor and the current node moved onto it; 0
// when the index has no such row next.
uint32_t NextTaskPosition(uint32_t previous, VwInstance* instance) {
  FixedIndex& index = instance->state.indexes.task;
  if (FixedIndex::Empty(&index)) return 0;
  FixedIndexNode*& current = instance->save.progress.currentTaskIndexNode;
  FixedIndexNode* candidate = current;
  if (candidate != nullptr) {
    if (candidate->next != nullptr) candidate = candidate->next;
  } else {
    candidate = index.cursor;
    while (candidate->prev != nullptr) candidate = candidate->prev;
    current = candidate;
  }
  index.cursor = candidate;
  if (candidate->key != previous + 1) return 0;
  instance->state.taskRecord.uniqueId = candidate->entry->uniqueId;
  current = candidate;
  return candidate->entry->dataOffset;
}

// ---------------------------------------------------------------------------
// The items.

// A text item: its data's first u32 names the value.
void ReadTextItem(const uint8_t* data, StringHolder* holder, VwInstance* instance) {
  const uint32_t reference = static_cast<uint32_t>(data[0] | data[1] << 8 | data[2] << 16) |
                             static_cast<uint32_t>(data[3]) << 24;
  const uint32_t offset = DeferredOffsetOf(reference);
  if (offset == 0)
    ReleaseStringHolder(holder);
  else
    ReadDeferredText(DeferredStream::kTasks, holder, offset, instance);
}

enum class ItemContent : uint8_t {
  kText,           // a text into a StringHolder
  kSecondU16,      // the u16 at data bytes 2 and 3
  kU16,            // the u16 at data bytes 0 and 1
  kU32,            // the u32 at data bytes 0 to 3
  kEightBytes,     // the first 8 data bytes, into a slot
  kDeferredValue,  // CopyDeferredValue into a slot
  kTextUnits,      // a text's unit count / 4, into value66
  kHyperlink,      // the link text, address and sub-address
  kNotes,          // the value the data's first u32 names, the notes' RTF
};

// The data bytes an item of each content needs; a shorter item is ignored.
constexpr uint32_t BytesNeeded(ItemContent content) {
  switch (content) {
    case ItemContent::kU16: return 2;
    case ItemContent::kEightBytes: return 8;
    case ItemContent::kDeferredValue: return 0;
    default: return 4;
  }
}

// Keys first, first + step, ..., last fill entries entry, entry + 1, ... of
// one record member (entry 0 for a single member).
struct ItemRule {
  ItemTypeRun keys;
  ItemContent content;
  void* (*member)(TaskRecord&);
};

constexpr ItemTypeRun One(uint16_t key) { return {key, key, 1, 0}; }

#define MEMBER(name) [](TaskRecord& r) -> void* { return &r.name; }
#define ENTRIES(name) [](TaskRecord& r) -> void* { return r.name; }

constexpr ItemRule kItemRules[] = {
    {One(kKeys.propsText), ItemContent::kText, MEMBER(propsText)},
    {One(kKeys.text78), ItemContent::kText, MEMBER(text78)},
    {One(kKeys.text56), ItemContent::kText, MEMBER(text56)},
    {kKeys.customTexts[0], ItemContent::kText, ENTRIES(customTexts)},
    {kKeys.customTexts[1], ItemContent::kText, ENTRIES(customTexts)},
    {kKeys.codes159, ItemContent::kSecondU16, ENTRIES(codes159)},
    {kKeys.codes109, ItemContent::kSecondU16, ENTRIES(codes109)},
    {kKeys.numbers[0], ItemContent::kEightBytes, ENTRIES(numbers)},
    {kKeys.numbers[1], ItemContent::kEightBytes, ENTRIES(numbers)},
    {kKeys.durations99, ItemContent::kU32, ENTRIES(durations99)},
    {kKeys.durationUnits99, ItemContent::kU16, ENTRIES(durationUnits99)},
    {One(kKeys.textUnits), ItemContent::kTextUnits, MEMBER(value66)},
    {kKeys.codes89, ItemContent::kSecondU16, ENTRIES(codes89)},
    {One(kKeys.hyperlink), ItemContent::kHyperlink, nullptr},
    {kKeys.values79, ItemContent::kDeferredValue, ENTRIES(values79)},
    {One(kKeys.notes), ItemContent::kNotes, nullptr},
};

#undef MEMBER
#undef ENTRIES

// The rule of each key below kRuleKeyLimit, as its position in kItemRules
// plus one (0: the key is ignored), and the entry it fills.
constexpr uint32_t kRuleKeyLimit = 256;
struct KeyRule {
  uint8_t rule;
  uint8_t entry;
};
struct KeyRules {
  KeyRule byKey[kRuleKeyLimit];
  bool disjoint;  // no key has two rules
};
constexpr KeyRules BuildKeyRules() {
  KeyRules rules{};
  rules.disjoint = true;
  for (size_t r = 0; r < std::size(kItemRules); ++r) {
    const ItemTypeRun& run = kItemRules[r].keys;
    for (uint32_t key = run.first; key <= run.last && key < kRuleKeyLimit; key += run.step) {
      if (rules.byKey[key].rule != 0) rules.disjoint = false;
      rules.byKey[key] = {static_cast<uint8_t>(r + 1), static_cast<uint8_t>(EntryOfKey(run, key))};
    }
    if (run.last >= kRuleKeyLimit) rules.disjoint = false;
  }
  return rules;
}
constexpr KeyRules kKeyRules = BuildKeyRules();
static_assert(kKeyRules.disjoint, "every task item key has at most one rule, and each lies below the limit");

uint16_t U16Of(const uint8_t* data) { return static_cast<uint16_t>(data[0] | data[1] << 8); }
uint32_t U32Of(const uint8_t* data) {
  return static_cast<uint32_t>(U16Of(data)) | static_cast<uint32_t>(U16Of(data + 2)) << 16;
}

}  // namespace

void ReadLegacyTaskItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance) {
  if (key >= kRuleKeyLimit || kKeyRules.byKey[key].rule == 0) return;
  const KeyRule found = kKeyRules.byKey[key];
  const ItemRule& rule = kItemRules[found.rule - 1];
  if (size < BytesNeeded(rule.content)) return;
  TaskRecord& record = instance->state.taskRecord;
  void* member = rule.member != nullptr ? rule.member(record) : nullptr;
  switch (rule.content) {
    case ItemContent::kText:
      ReadTextItem(data, static_cast<StringHolder*>(member) + found.entry, instance);
      break;
    case ItemContent::kSecondU16: static_cast<uint16_t*>(member)[found.entry] = U16Of(data + 2); break;
    case ItemContent::kU16: static_cast<uint16_t*>(member)[found.entry] = U16Of(data); break;
    case ItemContent::kU32: static_cast<uint32_t*>(member)[found.entry] = U32Of(data); break;
    case ItemContent::kEightBytes: {
      Slot& slot = static_cast<Slot*>(member)[found.entry];
      std::memcpy(slot.value, data, sizeof slot.value);
      break;
    }
    case ItemContent::kDeferredValue: CopyDeferredValue(data, size, static_cast<Slot*>(member) + found.entry); break;
    case ItemContent::kTextUnits: {
      StringHolder text{};
      ReadTextItem(data, &text, instance);
      *static_cast<uint32_t*>(member) = text.length / 4;
      ReleaseStringHolder(&text);
      break;
    }
    case ItemContent::kHyperlink:
      ReadDeferredLink(DeferredStream::kTasks, data, size, &record.linkText, &record.linkAddress,
                       &record.linkSubAddress, instance);
      break;
    case ItemContent::kNotes: TakeDeferredNotes(DeferredOffsetOf(U32Of(data)), instance); break;
  }
}

uint32_t LoadLegacyTaskRow(VwInstance* instance) {
  BufferedStream* fixFix = instance->state.streams.taskFixFix.reader;
  if (fixFix == nullptr) return kNoFurtherRow;
  const uint32_t position = NextTaskPosition(instance->save.progress.currentTaskNumber, instance);
  if (position == 0) return kNoFurtherRow;

  // Notes are a row's own: none until its list names them.
  instance->state.taskTables.notesStart = instance->state.taskTables.notesEnd = 0;
  RecordBytes in;
  ReadRecordBytes(fixFix, position, &in);
  TaskRecord& record = instance->state.taskRecord;
  record.uniqueId = in.U32(kLayout.uniqueId);
  if (record.uniqueId == kNoTask) return kNoFurtherRow;
  const LegacyTaskSizeShape& size = LegacyTaskSizeShapeOf(instance->state.indexes.legacyTaskRecordSize);
  ReadFixedRecord(in, size, &record);
  DeriveValues(&record);

  const bool deferred = DeferredReader(DeferredStream::kTasks, instance) != nullptr;
  uint32_t nameOffset = ~in.U32(kLayout.nameReference);
  if (nameOffset > kHighestNameOffset) nameOffset = 0;
  if (nameOffset != 0 && deferred) {
    ReadDeferredText(DeferredStream::kTasks, &record.name, nameOffset, instance);
    // A name reference whose value holds nothing leaves the row nameless,
    // and a nameless row is written as an empty record: the task is lost.
    if (DeferredValueIsEmpty(DeferredStream::kTasks, nameOffset, instance)) SOAbort(instance, kAbortDamagedData);
  }
  // The outline number counts the rows that have a name.
  if (record.name.buffer != nullptr) UpdateOutlineNumber(static_cast<uint16_t>(record.outlineLevel), instance);
  AddToTaskTable(instance);

  // The list is looked for in the task's deferred stream, which refuses an
  // offset past its end.
  const uint32_t items = DeferredOffsetOf(in.U32(size.itemListReference));
  if (items != 0 && deferred) ReadDeferredItems(DeferredStream::kTasks, items, ReadLegacyTaskItem, instance);
  return record.rowNumber;
}

uint32_t PositionLegacyTask(VwInstance* instance, uint32_t number) {
  if (number == 0) return 0;
  return NextTaskPosition(number - 1, instance);
}
