// The variable items of a resource row. From the 2007 generation on,
// "VarMeta" holds 12-byte items (u32 unique id, u32 "Var2Data" offset, u16
// value type, 2 bytes not read) sorted by row; a row's run starts where the
// index found it. The 2000 generation holds 8-byte items (u16 low half of
// the unique id, u16 key, u32 offset) from byte 24, and every item of the
// row's low half belongs to it wherever it stands: they are grouped by row
// id once per document. Both are applied through
// the rules of resources/resource_item_types.h, in stream order.
#include <cstdint>

#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/notes.h"
#include "platform/platform.h"
#include "resources/resource_item_types.h"
#include "resources/resource_loader.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/side_table_support.h"

using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

constexpr uint32_t kValueStart = kVar2DataValueStart;
constexpr uint32_t kFirstKeyedItem = kVarMetaHeader.firstItem;
constexpr uint32_t kKeyedItemBytes = kKeyedVarItem.bytes;
constexpr uint32_t kIndexedItemBytes = kIndexedVarItem.bytes;
static_assert(kKeyedVarItem.rowId == 0 && kKeyedVarItem.key == 2 && kKeyedVarItem.dataOffset == 4);

struct VarSources {
  BufferedStream* varMeta;
  BufferedStream* var2Data;
  uint32_t varMetaLength;
  uint32_t var2DataLength;
  RowReadBudgets* budgets;
};

void* MemberOf(ResourceRecord& r, ResourceItem item) {
  switch (item) {
    case ResourceItem::kName: return &r.name;
    case ResourceItem::kText2: return &r.text2;
    case ResourceItem::kText3: return &r.text3;
    case ResourceItem::kText10: return &r.text10;
    case ResourceItem::kText35: return &r.text35;
    case ResourceItem::kTexts: return r.texts;
    case ResourceItem::kUnitLabel: return &r.unitLabel;
    case ResourceItem::kText311: return &r.text311;
    case ResourceItem::kText801: return &r.text801;
    case ResourceItem::kText252: return &r.text252;
    case ResourceItem::kField24: return &r.field24Value;
    case ResourceItem::kField16: return &r.field16Value;
    case ResourceItem::kNumbers: return r.numbers;
    case ResourceItem::kCosts: return r.costs;
    case ResourceItem::kValuesC: return r.valuesC;
    case ResourceItem::kValuesD: return r.valuesD;
    case ResourceItem::kValuesE: return r.valuesE;
    case ResourceItem::kValuesF: return r.valuesF;
    case ResourceItem::kSingle753: return &r.single753;
    case ResourceItem::kSingle754: return &r.single754;
    case ResourceItem::kSingle756: return &r.single756;
    case ResourceItem::kSingle757: return &r.single757;
    case ResourceItem::kDurations: return r.durations;
    case ResourceItem::kDurationUnits: return r.durationUnits;
    case ResourceItem::kStampsC: return r.timesC;
    case ResourceItem::kDaysA: return r.daysA;
    case ResourceItem::kDaysB: return r.daysB;
    case ResourceItem::kKeyedValues: return r.keyedValues;
    case ResourceItem::kEntryCount87: return &r.entryCount87;
    case ResourceItem::kNotes:
    case ResourceItem::kLink: break;
  }
  return nullptr;
}

void ReadLinkTriple(const VarSources& in, uint32_t offset, VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  ReadLinkTriple(in.var2Data, offset, in.var2DataLength, {&record.linkText, &record.linkAddress, &record.linkSubAddress},
                 instance, &in.budgets->textBytesLeft);
}

void ApplyItem(const ResourceItemRule& rule, uint16_t type, uint32_t offset, const VarSources& in,
               VwInstance* instance) {
  ResourceRecord& record = instance->state.resourceRecord;
  BufferedStream* data = in.var2Data;
  void* member = MemberOf(record, rule.item);
  const uint8_t index = rule.IndexOf(type);
  switch (rule.content) {
    case ResourceItemContent::kText:
      ReadVarString(data, static_cast<StringHolder*>(member) + index, offset, 0, in.var2DataLength, instance,
                    &in.budgets->textBytesLeft);
      return;
    case ResourceItemContent::kLinkTriple: ReadLinkTriple(in, offset, instance); return;
    case ResourceItemContent::kSizeOver12:
      *static_cast<uint32_t*>(member) = ReadU32At(data, offset) / 12;
      return;
    case ResourceItemContent::kRange:
      TakeNotesRange(data, offset, in.var2DataLength, &in.budgets->textBytesLeft, instance);
      return;
    default: break;
  }
  SeekTo(data, uint64_t{offset} + kValueStart);
  switch (rule.content) {
    case ResourceItemContent::kDouble: {
      Slot* slot = static_cast<Slot*>(member) + index;
      for (uint8_t& byte : slot->value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
      break;
    }
    case ResourceItemContent::kU32: static_cast<uint32_t*>(member)[index] = BufferedStream::ReadU32(data); break;
    case ResourceItemContent::kU16: static_cast<uint16_t*>(member)[index] = BufferedStream::ReadU16(data); break;
    case ResourceItemContent::kSecondU16:
      BufferedStream::ReadU16(data);
      static_cast<uint16_t*>(member)[index] = BufferedStream::ReadU16(data);
      break;
    case ResourceItemContent::kStamp:
      record.timesC[index] = BufferedStream::ReadU16(data);
      record.daysC[index] = BufferedStream::ReadU16(data);
      break;
    case ResourceItemContent::kKeyedValue: {
      const uint16_t marker = BufferedStream::ReadU16(data);
      const uint32_t value = BufferedStream::ReadU32(data);
      if (marker == kResourceKeyMarker) static_cast<uint32_t*>(member)[index] = value;
      break;
    }
    default: break;
  }
}

// One more item applied, while the section's items last: a sound plan
// applies each item of the stream once, so only damage (rows sharing a
// unique id, or its low half) runs them out. The first refusal is reported.
bool TakeItem(const VarSources& in, VwInstance* instance) {
  return TakeKeyedItem(in.budgets, instance);
}

template <size_t N>
void Apply(const ResourceItemRule (&rules)[N], uint16_t type, uint32_t offset, const VarSources& in,
           VwInstance* instance) {
  if (const ResourceItemRule* rule = ResourceItemRuleOf(rules, type)) ApplyItem(*rule, type, offset, in, instance);
}

// The row's run of 12-byte items, from where the index found it; a row it
// found none for starts where a scan from byte 0 would meet its first item.
void LoadIndexedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  const FixedIndexNode* node = instance->state.indexes.resource.cursor;
  uint32_t start = node != nullptr && node->entry->uniqueId == uniqueId ? node->entry->varMetaPos : 0;
  // Without the lookups the scan searches from byte 0 itself.
  ResourceLookups* lookups = ResourceLookupsOf(instance);
  if (start == 0 && lookups != nullptr &&
      !WholeItemStarts::FirstOf(&lookups->varItemStarts, in.varMeta, in.varMetaLength, uniqueId, &start, instance))
    return;
  VarItemScan scan = VarItemScan::StartWholeItems(in.varMeta, uniqueId, start, in.varMetaLength);
  uint16_t type = 0;
  uint32_t offset = 0;
  while (VarItemScan::Next(&scan, &type, &offset)) {
    if (!TakeItem(in, instance)) return;
    Apply(resource_items::kIndexed, type, offset, in, instance);
  }
}

void ApplyKeyedItemAt(uint64_t position, uint16_t keyShift, const VarSources& in, VwInstance* instance) {
  SeekTo(in.varMeta, position + kKeyedVarItem.key);
  const uint16_t key = BufferedStream::ReadU16(in.varMeta);
  const uint32_t offset = BufferedStream::ReadU32(in.varMeta);
  if (key >= keyShift) Apply(resource_items::kKeyed, static_cast<uint16_t>(key - keyShift), offset, in, instance);
}

constexpr uint32_t kKeyedRowIds = 0x10000;

uint16_t RowIdAt(const VarSources& in, uint64_t position) {
  SeekTo(in.varMeta, position);
  return BufferedStream::ReadU16(in.varMeta);
}

uint16_t KeyAt(const VarSources& in, uint64_t position) {
  SeekTo(in.varMeta, position + kKeyedVarItem.key);
  return BufferedStream::ReadU16(in.varMeta);
}

// How far above the table the stream's keys sit, from one pass over its
// items.
uint16_t MeasureKeyShift(const VarSources& in) {
  KeyedFormEvidence evidence;
  const uint32_t items = KeyedItemsIn(in.varMetaLength);
  for (uint32_t k = 0; k < items; ++k) evidence.See(KeyAt(in, kFirstKeyedItem + uint64_t{kKeyedItemBytes} * k));
  return evidence.KeyShift();
}

uint32_t* AllocateWords(uint64_t count) {
  return static_cast<uint32_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(count) * 4));
}

// Every item's position grouped by row id in stream order, from two passes
// over the stream (a count per row id, then the positions): a scan of the
// whole stream for every row costs the rows times the items. False when
// memory ran out; nothing is kept then.
bool GroupKeyedItems(const VarSources& in, KeyedResourceItems* keyed) {
  const uint32_t items = KeyedItemsIn(in.varMetaLength);
  uint32_t* starts = AllocateWords(kKeyedRowIds + 1);
  uint32_t* positions = AllocateWords(items > 0 ? items : 1);
  uint32_t* next = AllocateWords(kKeyedRowIds);
  if (starts == nullptr || positions == nullptr || next == nullptr) {
    for (uint32_t* words : {starts, positions, next})
      if (words != nullptr) HeapFree(GetProcessHeap(), 0, words);
    return false;
  }
  const auto positionOf = [](uint32_t item) { return kFirstKeyedItem + uint64_t{kKeyedItemBytes} * item; };
  for (uint32_t k = 0; k < items; ++k) ++starts[RowIdAt(in, positionOf(k)) + 1];
  for (uint32_t r = 0; r < kKeyedRowIds; ++r) {
    starts[r + 1] += starts[r];
    next[r] = starts[r];
  }
  for (uint32_t k = 0; k < items; ++k) positions[next[RowIdAt(in, positionOf(k))]++] = static_cast<uint32_t>(positionOf(k));
  HeapFree(GetProcessHeap(), 0, next);
  keyed->starts = starts;
  keyed->positions = positions;
  return true;
}

// Every 8-byte item whose row id is the low half of the unique id, in
// stream order.
void LoadKeyedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  const auto rowId = static_cast<uint16_t>(uniqueId);
  ResourceLookups* lookups = ResourceLookupsOf(instance);
  KeyedResourceItems* keyed = lookups != nullptr ? &lookups->keyedItems : nullptr;
  if (keyed != nullptr && keyed->built == 0) {
    keyed->built = 1;
    keyed->keyShift = MeasureKeyShift(in);
    if (!GroupKeyedItems(in, keyed)) {
      SOAbort(instance, kAbortOutOfMemory);
      keyed->unavailable = 1;
    }
  }
  // Without the lookups (memory ran out) the keys are read as the table
  // gives them.
  const uint16_t keyShift = keyed != nullptr ? keyed->keyShift : 0;
  if (keyed != nullptr && keyed->unavailable == 0) {
    for (uint32_t k = keyed->starts[rowId]; k < keyed->starts[rowId + 1]; ++k) {
      if (!TakeItem(in, instance)) return;
      ApplyKeyedItemAt(keyed->positions[k], keyShift, in, instance);
    }
    return;
  }
  // Without the groups: the whole stream, for this row.
  for (uint64_t position = kFirstKeyedItem; position + kKeyedItemBytes <= in.varMetaLength;
       position += kKeyedItemBytes) {
    if (RowIdAt(in, position) != rowId) continue;
    if (!TakeItem(in, instance)) return;
    ApplyKeyedItemAt(position, keyShift, in, instance);
  }
}

}  // namespace

void LoadResourceVarItems(VwInstance* instance) {
  const uint32_t uniqueId = instance->state.resourceRecord.uniqueId;
  if (uniqueId == 0) return;
  StreamSlots& streams = instance->state.streams;
  if (streams.resourceVarMeta.reader == nullptr || streams.resourceVar2Data.reader == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  VarIndex& var = instance->state.indexes.resourceVar;
  if (var.varMetaLength == 0) var.varMetaLength = StreamLength(streams.resourceVarMeta.reader);
  if (var.var2DataLength == 0) var.var2DataLength = StreamLength(streams.resourceVar2Data.reader);
  const VarMetaForm form = DocumentGeneration(instance->state.document).varMeta;
  RowReadBudgets& budgets = instance->save.carry.resource;
  // The items a scan can meet: whole 8-byte items from byte 24, or 12-byte
  // item starts from byte 0 below the stream's end.
  const uint32_t length = var.varMetaLength;
  OpenReadBudgets(&budgets, var.var2DataLength,
                  form == VarMetaForm::kKeyedItems ? KeyedItemsIn(length)
                                                   : (length + kIndexedItemBytes - 1) / kIndexedItemBytes);
  const VarSources in{streams.resourceVarMeta.reader, streams.resourceVar2Data.reader, var.varMetaLength,
                      var.var2DataLength, &budgets};
  switch (form) {
    case VarMetaForm::kIndexedItems: LoadIndexedItems(uniqueId, in, instance); break;
    case VarMetaForm::kKeyedItems: LoadKeyedItems(uniqueId, in, instance); break;
    case VarMetaForm::kNone: break;
  }
}

void ReleaseResourceVarItems(VwInstance* instance) {
  ResourceLookups* lookups = instance->state.resourceTables.lookups;
  if (lookups == nullptr) return;
  WholeItemStarts::Release(&lookups->varItemStarts);
  KeyedResourceItems& keyed = lookups->keyedItems;
  if (keyed.starts != nullptr) HeapFree(GetProcessHeap(), 0, keyed.starts);
  if (keyed.positions != nullptr) HeapFree(GetProcessHeap(), 0, keyed.positions);
  keyed = {};
}
