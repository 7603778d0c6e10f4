// The variable items of a task row: its texts and the values kept outside
// the fixed record. From the 2007 generation on, "VarMeta" holds 12-byte
// items (u32 unique id, u32 "Var2Data" offset, u16 value type, 2 bytes not
// read), found through the row's VarIndex position; the 2000 generation
// holds 8-byte items (u16 low half of the unique id, u16 key, u32 offset)
// that are scanned from the start for every row. Both are applied through
// one table of rules each.
#include <cstdint>
#include <iterator>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/notes.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/task_item_types.h"
#include "tasks/task_loader.h"

namespace {

// Every value in "Var2Data" starts with its u32 byte count.
constexpr uint32_t kValueStart = kVar2DataValueStart;

// What an item holds, read at its "Var2Data" offset.
enum class ItemContent : uint8_t {
  kText,       // UTF-16 text after the count
  kDouble,     // the 8 bytes after the count
  kU32,        // after the count
  kU16,        // after the count
  kSecondU16,  // the u16 after the first one
  kByte,       // after the count
};

// Items of types first, first + step, ..., last fill entries entry,
// entry + 1, ... of one record member (index 0 for a single member).
struct ItemRule {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  ItemContent content;
  uint8_t entry;
  void* (*member)(TaskRecord&);
};

constexpr TaskItemTypes kIndexed = kIndexedTaskItems;
constexpr TaskItemTypes kKeyed = kKeyedTaskItems;

// One type's rule, and a run's.
#define ONE(type) type, type, 1
#define RUN(run) run.first, run.last, run.step

#define MEMBER(name) [](TaskRecord& r) -> void* { return &r.name; }
#define ENTRIES(name) [](TaskRecord& r) -> void* { return r.name; }

constexpr ItemContent kText = ItemContent::kText;
constexpr ItemContent kDouble = ItemContent::kDouble;
constexpr ItemContent kU32 = ItemContent::kU32;
constexpr ItemContent kU16 = ItemContent::kU16;
constexpr ItemContent kSecondU16 = ItemContent::kSecondU16;
constexpr ItemContent kByte = ItemContent::kByte;

// 12-byte items by value type. Groups of ten are numbered from 1 in the
// file's types; record entry k sits at index k - 1, custom texts at k.
constexpr ItemRule kIndexedItemRules[] = {
    {1, 1, 1, kDouble, 0, MEMBER(field29Value)},
    {6, 6, 1, kDouble, 0, MEMBER(field38Value)},
    {ONE(kIndexed.name), kText, 0, MEMBER(name)},
    {ONE(kIndexed.text78), kText, 0, MEMBER(text78)},
    {ONE(kIndexed.text56), kText, 0, MEMBER(text56)},
    {RUN(kIndexed.customTexts[0]), kText, kIndexed.customTexts[0].firstEntry, ENTRIES(customTexts)},
    {RUN(kIndexed.customTexts[1]), kText, kIndexed.customTexts[1].firstEntry, ENTRIES(customTexts)},
    {RUN(kIndexed.customTexts[2]), kText, kIndexed.customTexts[2].firstEntry, ENTRIES(customTexts)},
    {103, 105, 1, kU32, 0, ENTRIES(durations99)},
    {275, 281, 1, kU32, 3, ENTRIES(durations99)},
    {87, 91, 1, kDouble, 0, ENTRIES(numbers)},
    {302, 316, 1, kDouble, 5, ENTRIES(numbers)},
    {106, 108, 1, kDouble, 0, ENTRIES(values79)},
    {258, 264, 1, kDouble, 3, ENTRIES(values79)},
    {484, 528, 11, kDouble, 0, ENTRIES(values200)},
    {546, 590, 11, kDouble, 5, ENTRIES(values200)},
    {485, 529, 11, kDouble, 0, ENTRIES(values240)},
    {547, 591, 11, kDouble, 5, ENTRIES(values240)},
    {489, 533, 11, kDouble, 0, ENTRIES(values291)},
    {551, 595, 11, kDouble, 5, ENTRIES(values291)},
    {487, 531, 11, kU32, 0, ENTRIES(durations210)},
    {549, 593, 11, kU32, 5, ENTRIES(durations210)},
    {487, 531, 11, kU32, 0, ENTRIES(durations342)},
    {549, 593, 11, kU32, 5, ENTRIES(durations342)},
    {488, 532, 11, kU16, 0, ENTRIES(durationUnits210)},
    {550, 594, 11, kU16, 5, ENTRIES(durationUnits210)},
    {483, 527, 11, kSecondU16, 0, ENTRIES(codes220)},
    {545, 589, 11, kSecondU16, 5, ENTRIES(codes220)},
    {483, 527, 11, kSecondU16, 0, ENTRIES(codes362)},
    {545, 589, 11, kSecondU16, 5, ENTRIES(codes362)},
    {482, 526, 11, kSecondU16, 0, ENTRIES(codes230)},
    {544, 588, 11, kSecondU16, 5, ENTRIES(codes230)},
    {482, 526, 11, kSecondU16, 0, ENTRIES(codes352)},
    {544, 588, 11, kSecondU16, 5, ENTRIES(codes352)},
    {52, 64, 3, kSecondU16, 0, ENTRIES(codes159)},
    {282, 290, 2, kSecondU16, 5, ENTRIES(codes159)},
    {53, 65, 3, kSecondU16, 0, ENTRIES(codes109)},
    {265, 274, 1, kSecondU16, 0, ENTRIES(codes89)},
    {283, 291, 2, kSecondU16, 5, ENTRIES(codes109)},
    {1180, 1243, 7, kU16, 0, ENTRIES(accrualCodes)},
    {1182, 1245, 7, kSecondU16, 0, ENTRIES(codes252)},
    {1181, 1244, 7, kSecondU16, 0, ENTRIES(codes262)},
    {1184, 1247, 7, kDouble, 0, ENTRIES(summaryValues315)},
    {1183, 1246, 7, kDouble, 0, ENTRIES(summaryValues325)},
    {1177, 1177, 1, kDouble, 0, MEMBER(field313Value)},
    {1176, 1176, 1, kDouble, 0, MEMBER(field314Value)},
    {1172, 1172, 1, kDouble, 0, MEMBER(field311Value)},
    {1171, 1171, 1, kDouble, 0, MEMBER(field312Value)},
    {1175, 1175, 1, kSecondU16, 0, MEMBER(code250)},
    {1174, 1174, 1, kSecondU16, 0, MEMBER(code251)},
    {27, 27, 1, kU32, 0, MEMBER(duration18)},
    {27, 27, 1, kU32, 0, MEMBER(duration372)},
    // Items 43 and 44: a time, then a day that is also kept as a code.
    {43, 43, 1, kU16, 0, MEMBER(stamp12.time)},
    {43, 43, 1, kSecondU16, 0, MEMBER(stamp12.day)},
    {43, 43, 1, kSecondU16, 0, MEMBER(code373)},
    {44, 44, 1, kU16, 0, MEMBER(stamp15.time)},
    {44, 44, 1, kSecondU16, 0, MEMBER(stamp15.day)},
    {44, 44, 1, kSecondU16, 0, MEMBER(code374)},
    {203, 203, 1, kByte, 0, MEMBER(flag275Source)},
    {1122, 1122, 1, kByte, 0, MEMBER(flag278)},
    {1119, 1119, 1, kU16, 0, MEMBER(value273)},
};

// 12-byte item types read otherwise.
constexpr uint16_t kNotesItem = kIndexed.notes;  // the notes' byte range
constexpr uint16_t kTextRowsItem = kIndexed.textRows;
constexpr uint16_t kHyperlinkItem = kIndexed.hyperlink;
constexpr uint16_t kFirstOutlineKeyItem = kOutlineCodeKeyItems.first;  // keys281
constexpr uint16_t kLastOutlineKeyItem = kOutlineCodeKeyItems.last;
constexpr uint16_t kOutlineKeyMarker = kOutlineCodeKeyMarker;

// 8-byte items by key: the kind is the key's high byte, its low byte is 0.
// Key 0x1A00 holds a date (a second start), never text, and fills nothing.
constexpr ItemRule kKeyedItemRules[] = {
    {ONE(kKeyed.name), kText, 0, MEMBER(name)},
    {ONE(kKeyed.text78), kText, 0, MEMBER(text78)},
    {ONE(kKeyed.text56), kText, 0, MEMBER(text56)},
    {RUN(kKeyed.customTexts[0]), kText, kKeyed.customTexts[0].firstEntry, ENTRIES(customTexts)},
    {RUN(kKeyed.customTexts[1]), kText, kKeyed.customTexts[1].firstEntry, ENTRIES(customTexts)},
    {0x2D00, 0x3600, 0x100, kDouble, 0, ENTRIES(numbers)},
    {0x6E00, 0x7700, 0x100, kDouble, 10, ENTRIES(numbers)},
    {0x8600, 0x8F00, 0x100, kDouble, 0, ENTRIES(values79)},
    {0x3700, 0x4900, 0x200, kU32, 0, ENTRIES(durations99)},
    {0x1800, 0x1800, 0x200, kSecondU16, 0, ENTRIES(codes159)},
    {0x1C00, 0x2A00, 0x200, kSecondU16, 2, ENTRIES(codes159)},
    {0x1900, 0x2B00, 0x200, kSecondU16, 0, ENTRIES(codes109)},
    {0x5000, 0x5900, 0x100, kSecondU16, 0, ENTRIES(codes89)},
};

#undef ONE
#undef RUN
#undef MEMBER
#undef ENTRIES

// Keyed items read otherwise.
constexpr uint16_t kOutlineFlagKey = 0x4D00;  // sets flag63Word
constexpr uint32_t kOutlineFlagWord = 0x80000;
constexpr uint16_t kTextRowsKey = kKeyed.textRows;    // as kTextRowsItem
constexpr uint16_t kHyperlinkKey = kKeyed.hyperlink;  // as kHyperlinkItem

struct VarSources {
  BufferedStream* varMeta;
  BufferedStream* var2Data;
  uint32_t varMetaLength;
  uint32_t var2DataLength;
  RowReadBudgets* budgets;  // what the section's rows may still take from both
};

void ReadValue(const VarSources& in, ItemContent content, uint32_t offset, void* destination, uint8_t entry,
               VwInstance* instance) {
  BufferedStream* data = in.var2Data;
  if (content == ItemContent::kText) {
    StringHolder* holder = static_cast<StringHolder*>(destination) + entry;
    ReadVarString(data, holder, offset, 0, in.var2DataLength, instance, &in.budgets->textBytesLeft);
    return;
  }
  BufferedStream::Seek(data, PositionBelow4GiB(uint64_t{offset} + kValueStart), kHostSeekStart);
  switch (content) {
    case ItemContent::kDouble: {
      Slot* slot = static_cast<Slot*>(destination) + entry;
      for (uint8_t& byte : slot->value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
      break;
    }
    case ItemContent::kU32: static_cast<uint32_t*>(destination)[entry] = BufferedStream::ReadU32(data); break;
    case ItemContent::kU16: static_cast<uint16_t*>(destination)[entry] = BufferedStream::ReadU16(data); break;
    case ItemContent::kSecondU16:
      BufferedStream::ReadU16(data);
      static_cast<uint16_t*>(destination)[entry] = BufferedStream::ReadU16(data);
      break;
    case ItemContent::kByte:
      static_cast<uint8_t*>(destination)[entry] = static_cast<uint8_t>(BufferedStream::ReadByte(data));
      break;
    case ItemContent::kText: break;
  }
}

// Applies every rule whose types include this one.
template <size_t N>
void ApplyRules(const ItemRule (&rules)[N], uint16_t type, uint32_t offset, const VarSources& in,
                VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  for (const ItemRule& rule : rules) {
    if (type < rule.first || type > rule.last || (type - rule.first) % rule.step != 0) continue;
    const auto entry = static_cast<uint8_t>(rule.entry + (type - rule.first) / rule.step);
    ReadValue(in, rule.content, offset, rule.member(record), entry, instance);
  }
}

uint32_t ValueCount(const VarSources& in, uint32_t offset) {
  BufferedStream::Seek(in.var2Data, offset, kHostSeekStart);
  return BufferedStream::ReadU32(in.var2Data);
}

// A row's name item whose value holds no byte leaves the row nameless, and
// a nameless row is written as an empty record: the row is lost, damage as
// much as a name past the stream (which ReadVarString reports).
void CheckNameValue(const VarSources& in, uint32_t offset, VwInstance* instance) {
  if (uint64_t{offset} + kValueStart <= in.var2DataLength && ValueCount(in, offset) == 0)
    SOAbort(instance, kAbortDamagedData);
}

// A name stays out of the writer's sight until the task table has taken the
// row: a row whose unique id was seen already is written without fields.
void HideName(TaskRecord& record) { record.name.cursor = nullptr; }

void ReadHyperlink(const VarSources& in, uint32_t offset, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  ReadLinkTriple(in.var2Data, offset, in.var2DataLength, {&record.linkText, &record.linkAddress, &record.linkSubAddress},
                 instance, &in.budgets->textBytesLeft);
}

void ApplyIndexedItem(uint16_t type, uint32_t offset, const VarSources& in, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  if (type == kNotesItem) {
    TakeNotesRange(in.var2Data, offset, in.var2DataLength, &in.budgets->textBytesLeft, instance);
  } else if (type == kTextRowsItem) {
    record.value66 = ValueCount(in, offset) / 12;
  } else if (type == kHyperlinkItem) {
    ReadHyperlink(in, offset, instance);
  } else if (type >= kFirstOutlineKeyItem && type <= kLastOutlineKeyItem && (type - kFirstOutlineKeyItem) % kOutlineCodeKeyItems.step == 0) {
    BufferedStream::Seek(in.var2Data, PositionBelow4GiB(uint64_t{offset} + kValueStart), kHostSeekStart);
    const uint16_t marker = BufferedStream::ReadU16(in.var2Data);
    const uint32_t key = BufferedStream::ReadU32(in.var2Data);
    if (marker == kOutlineKeyMarker) record.keys281[(type - kFirstOutlineKeyItem) / kOutlineCodeKeyItems.step] = key;
  } else {
    if (type == kIndexed.name) CheckNameValue(in, offset, instance);
    ApplyRules(kIndexedItemRules, type, offset, in, instance);
  }
}

void ApplyKeyedItem(uint16_t key, uint32_t offset, const VarSources& in, VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  if ((key & 0xFF) != 0) return;
  if (key == kOutlineFlagKey) {
    record.flag63Word = kOutlineFlagWord;
  } else if (key == kTextRowsKey) {
    record.value66 = ValueCount(in, offset) / 12;
  } else if (key == kHyperlinkKey) {
    ReadHyperlink(in, offset, instance);
  } else {
    if (key == kKeyed.name) CheckNameValue(in, offset, instance);
    ApplyRules(kKeyedItemRules, key, offset, in, instance);
  }
}

// The row's first run of items: the index knows where it starts. A row the
// index found no item for has none, and is not searched for.
void LoadIndexedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  uint32_t varMetaPos = 0;
  if (uniqueId != 0) {
    const FixedIndexNode* node = instance->state.indexes.task.cursor;
    if (node == nullptr || node->entry->uniqueId != uniqueId || node->entry->varMetaPos == 0) return;
    varMetaPos = node->entry->varMetaPos;
  }
  VarItemScan scan = VarItemScan::Start(in.varMeta, uniqueId, varMetaPos, in.varMetaLength);
  uint16_t type = 0;
  uint32_t offset = 0;
  while (VarItemScan::Next(&scan, &type, &offset)) ApplyIndexedItem(type, offset, in, instance);
}

// Whether the value at offset in "Var2Data" is a text: an even byte count
// of at least one unit, inside the stream, whose last unit is 0.
bool HoldsText(const VarSources& in, uint32_t offset) {
  if (uint64_t{offset} + kValueStart > in.var2DataLength) return false;
  const uint32_t bytes = ValueCount(in, offset);
  const uint64_t end = uint64_t{offset} + kValueStart + bytes;
  if (bytes < 2 || bytes % 2 != 0 || end > in.var2DataLength) return false;
  BufferedStream::Seek(in.var2Data, static_cast<uint32_t>(end - 2), kHostSeekStart);
  return BufferedStream::ReadU16(in.var2Data) == 0;
}

// The key offset of the table (kKeyedTaskKeyOffsets), from one pass over
// its items: the usual form as soon as an item has the usual name key, and
// when no other offset's name key holds a text; else the first offset whose
// name key holds one.
uint16_t MeasureKeyedKeyOffset(const VarSources& in) {
  constexpr size_t kForms = std::size(kKeyedTaskKeyOffsets);
  bool named[kForms] = {};
  for (uint64_t position = kVarMetaHeader.firstItem; position + kKeyedVarItem.bytes <= in.varMetaLength;
       position += kKeyedVarItem.bytes) {
    BufferedStream::Seek(in.varMeta, static_cast<uint32_t>(position + kKeyedVarItem.key), kHostSeekStart);
    const uint16_t key = BufferedStream::ReadU16(in.varMeta);
    const uint32_t offset = BufferedStream::ReadU32(in.varMeta);
    if (key == kKeyed.name) return kKeyedTaskKeyOffsets[0];
    for (size_t form = 1; form < kForms; ++form)
      if (!named[form] && key == kKeyed.name + kKeyedTaskKeyOffsets[form]) named[form] = HoldsText(in, offset);
  }
  for (size_t form = 1; form < kForms; ++form)
    if (named[form]) return kKeyedTaskKeyOffsets[form];
  return kKeyedTaskKeyOffsets[0];
}

// The first run of items whose row id is the low half of the unique id.
void LoadKeyedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  if (tables.keyedKeyOffsetMeasured == 0) {
    tables.keyedKeyOffset = MeasureKeyedKeyOffset(in);
    tables.keyedKeyOffsetMeasured = 1;
  }
  const uint16_t keyOffset = tables.keyedKeyOffset;
  const auto rowId = static_cast<uint16_t>(uniqueId);
  uint32_t first = 0;
  if (!KeyedItemRun::FirstOf(&instance->state.taskTables.keyedItemStarts, in.varMeta, in.varMetaLength, rowId, &first,
                             instance))
    return;
  KeyedItemRun run = KeyedItemRun::Start(in.varMeta, in.varMetaLength, rowId, first);
  uint16_t key = 0;
  uint32_t offset = 0;
  while (KeyedItemRun::Next(&run, &key, &offset)) {
    if (!TakeKeyedItem(in.budgets, instance)) return;
    // Keys below the table's offset are items of the writer's own.
    if (key >= keyOffset) ApplyKeyedItem(static_cast<uint16_t>(key - keyOffset), offset, in, instance);
  }
}

}  // namespace

void ReleaseTaskVarItems(VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  if (tables.keyedItemStarts != nullptr) HeapFree(GetProcessHeap(), 0, tables.keyedItemStarts);
  tables.keyedItemStarts = nullptr;
  tables.keyedKeyOffset = 0;
  tables.keyedKeyOffsetMeasured = 0;
}

void LoadTaskVarItems(uint32_t uniqueId, VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  if (streams.taskVarMeta.reader == nullptr || streams.taskVar2Data.reader == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  VarIndex& var = instance->state.indexes.taskVar;
  if (var.varMetaLength == 0) var.varMetaLength = StreamLength(streams.taskVarMeta.reader);
  if (var.var2DataLength == 0) var.var2DataLength = StreamLength(streams.taskVar2Data.reader);
  RowReadBudgets& budgets = instance->save.carry.task.budgets;
  OpenReadBudgets(&budgets, var.var2DataLength, KeyedItemsIn(var.varMetaLength));
  const VarSources in{streams.taskVarMeta.reader, streams.taskVar2Data.reader, var.varMetaLength,
                      var.var2DataLength, &budgets};

  switch (DocumentGeneration(instance->state.document).varMeta) {
    case VarMetaForm::kIndexedItems: LoadIndexedItems(uniqueId, in, instance); break;
    case VarMetaForm::kKeyedItems: LoadKeyedItems(uniqueId, in, instance); break;
    case VarMetaForm::kNone: break;
  }
  HideName(instance->state.taskRecord);
}
