// The variable items of an assignment row. From the 2007 generation on,
// "VarMeta" holds 12-byte items (u32 unique id, u32 "Var2Data" offset, u16
// value type, 2 bytes not read); a row's items are read in whole items from
// the position its VarIndex entry recorded, those of other rows before its
// first passed over. The 2000 generation holds 8-byte items (u16 low half
// of the unique id, u16 key, u32 offset), keyed in one of two forms
// (kKeyedAssignmentKeyOffsets). Both are applied through the rules of
// assignments/assignment_item_types.h.
#include <cstdint>
#include <iterator>

#include "assignments/assignment_item_types.h"
#include "assignments/assignment_loader.h"
#include "assignments/assignment_tables.h"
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

namespace {

constexpr uint32_t kValueStart = kVar2DataValueStart;

struct VarSources {
  BufferedStream* varMeta;
  BufferedStream* var2Data;
  uint32_t varMetaLength;
  uint32_t var2DataLength;
  RowReadBudgets* budgets;  // what the section's rows may still take from both
};

// The bytes each kind of number reads from its value.
uint32_t WidthOf(AssignmentItemContent content) {
  switch (content) {
    case AssignmentItemContent::kDouble: return 8;
    case AssignmentItemContent::kU32:
    case AssignmentItemContent::kSecondU16: return 4;
    case AssignmentItemContent::kU16: return 2;
    case AssignmentItemContent::kKeyedValue: return 2;  // the marker; the value only after it
    case AssignmentItemContent::kText:
    case AssignmentItemContent::kNotesRange:
    case AssignmentItemContent::kLinkTriple: break;
  }
  return 0;
}

// Positions "Var2Data" on the value at offset when it holds width bytes,
// inside both its own byte count and the stream; a number that would be
// read from bytes beyond them (another value's, or none) is not read, and
// is reported.
bool SeekValue(const VarSources& in, uint32_t offset, uint32_t width, VwInstance* instance) {
  const uint64_t end = uint64_t{offset} + kValueStart + width;
  bool fits = end <= in.var2DataLength;
  if (fits) {
    BufferedStream::Seek(in.var2Data, offset, kHostSeekStart);
    fits = BufferedStream::ReadU32(in.var2Data) >= width;
  }
  if (!fits) {
    SOAbort(instance, kAbortDamagedData);
    return false;
  }
  BufferedStream::Seek(in.var2Data, PositionBelow4GiB(uint64_t{offset} + kValueStart), kHostSeekStart);
  return true;
}

void ReadLinkTriple(const VarSources& in, uint32_t offset, VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  ReadLinkTriple(in.var2Data, offset, in.var2DataLength, {&record.linkText, &record.linkAddress, &record.linkSubAddress},
                 instance, &in.budgets->textBytesLeft);
}

void ReadValue(const AssignmentItemRule& rule, uint16_t type, uint32_t offset, const VarSources& in,
               VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  BufferedStream* data = in.var2Data;
  const unsigned index = rule.entry + (type - rule.first) / rule.step;
  const uint32_t width = WidthOf(rule.content);
  if (width != 0 && !SeekValue(in, offset, width, instance)) return;
  switch (rule.content) {
    case AssignmentItemContent::kNotesRange:
      TakeNotesRange(in.var2Data, offset, in.var2DataLength, &in.budgets->textBytesLeft, instance);
      return;
    case AssignmentItemContent::kLinkTriple: ReadLinkTriple(in, offset, instance); return;
    case AssignmentItemContent::kText: {
      StringHolder* holder = static_cast<StringHolder*>(rule.member(record)) + index;
      ReadVarString(data, holder, offset, 0, in.var2DataLength, instance, &in.budgets->textBytesLeft);
      return;
    }
    case AssignmentItemContent::kDouble: {
      Slot* slot = static_cast<Slot*>(rule.member(record)) + index;
      for (uint8_t& byte : slot->value) byte = static_cast<uint8_t>(BufferedStream::ReadByte(data));
      return;
    }
    case AssignmentItemContent::kU32:
      static_cast<uint32_t*>(rule.member(record))[index] = BufferedStream::ReadU32(data);
      return;
    case AssignmentItemContent::kU16:
      static_cast<uint16_t*>(rule.member(record))[index] = BufferedStream::ReadU16(data);
      return;
    case AssignmentItemContent::kSecondU16:
      BufferedStream::ReadU16(data);
      static_cast<uint16_t*>(rule.member(record))[index] = BufferedStream::ReadU16(data);
      return;
    case AssignmentItemContent::kKeyedValue: {
      if (BufferedStream::ReadU16(data) != kKeyedValueMarker || !SeekValue(in, offset, 6, instance)) return;
      BufferedStream::ReadU16(data);
      static_cast<uint32_t*>(rule.member(record))[index] = BufferedStream::ReadU32(data);
      return;
    }
  }
}

template <size_t N>
void ApplyRules(const AssignmentItemRule (&rules)[N], uint16_t type, uint32_t offset, const VarSources& in,
                VwInstance* instance) {
  for (const AssignmentItemRule& rule : rules)
    if (rule.Holds(type)) ReadValue(rule, type, offset, in, instance);
}

// The row's first run of whole items. The index knows where it starts; a
// row it found no item for starts where a scan from byte 0 would first
// meet it, if anywhere.
void LoadIndexedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  const FixedIndexNode* node = instance->state.indexes.assignment.cursor;
  uint32_t start = node != nullptr && node->key == uniqueId ? node->entry->varMetaPos : 0;
  if (start == 0) {
    // Without the lookups the scan searches from byte 0 itself.
    AssignmentLookups* lookups = AssignmentLookupsOf(instance);
    if (lookups != nullptr &&
        !WholeItemStarts::FirstOf(&lookups->wholeItemStarts, in.varMeta, in.varMetaLength, uniqueId, &start, instance))
      return;
  }
  VarItemScan scan = VarItemScan::StartWholeItems(in.varMeta, uniqueId, start, in.varMetaLength);
  uint16_t type = 0;
  uint32_t offset = 0;
  while (VarItemScan::Next(&scan, &type, &offset)) ApplyRules(kIndexedAssignmentItems, type, offset, in, instance);
}

// The key offset of the table (kKeyedAssignmentKeyOffsets), from one pass
// over its items: the usual form as soon as an item has the every-row key;
// else the first offset whose every-row key occurs beside a key below the
// offset (the writer's own items); else the usual form.
uint16_t MeasureKeyOffset(const VarSources& in) {
  constexpr size_t kForms = std::size(kKeyedAssignmentKeyOffsets);
  bool everyRowItem[kForms] = {};
  uint16_t lowestKey = 0xFFFF;
  const uint32_t items = KeyedItemsIn(in.varMetaLength);
  for (uint32_t k = 0; k < items; ++k) {
    BufferedStream::Seek(in.varMeta, kVarMetaHeader.firstItem + kKeyedVarItem.bytes * k + kKeyedVarItem.key,
                         kHostSeekStart);
    const uint16_t key = BufferedStream::ReadU16(in.varMeta);
    if (key == kKeyedEveryRowItem + kKeyedAssignmentKeyOffsets[0]) return kKeyedAssignmentKeyOffsets[0];
    if (key < lowestKey) lowestKey = key;
    for (size_t form = 1; form < kForms; ++form)
      if (key == kKeyedEveryRowItem + kKeyedAssignmentKeyOffsets[form]) everyRowItem[form] = true;
  }
  for (size_t form = 1; form < kForms; ++form)
    if (everyRowItem[form] && lowestKey < kKeyedAssignmentKeyOffsets[form]) return kKeyedAssignmentKeyOffsets[form];
  return kKeyedAssignmentKeyOffsets[0];
}

// The table's key offset, measured once per document; without the lookups
// (memory ran out) every row measures it again.
uint16_t KeyOffsetOf(AssignmentLookups* lookups, const VarSources& in) {
  if (lookups == nullptr) return MeasureKeyOffset(in);
  if (lookups->keyOffsetMeasured == 0) {
    lookups->keyOffset = MeasureKeyOffset(in);
    lookups->keyOffsetMeasured = 1;
  }
  return lookups->keyOffset;
}

// The first run of items whose row id is the low half of the unique id,
// each key read at the table's offset; keys below it are the writer's own
// items and are passed over.
// Without the lookups every row searches from byte 24. Only whole items are
// read: the part of one that the stream cuts off reads as EndOfData, so its
// offset would lie at 0xFF000000 or beyond, past any "Var2Data", and it could
// load nothing.
void LoadKeyedItems(uint32_t uniqueId, const VarSources& in, VwInstance* instance) {
  const auto rowId = static_cast<uint16_t>(uniqueId);
  AssignmentLookups* lookups = AssignmentLookupsOf(instance);
  const uint16_t keyOffset = KeyOffsetOf(lookups, in);
  uint32_t first = 0;
  if (!KeyedItemRun::FirstOf(lookups != nullptr ? &lookups->keyedItemStarts : nullptr, in.varMeta, in.varMetaLength,
                             rowId, &first, instance))
    return;
  KeyedItemRun run = KeyedItemRun::Start(in.varMeta, in.varMetaLength, rowId, first);
  uint16_t key = 0;
  uint32_t offset = 0;
  while (KeyedItemRun::Next(&run, &key, &offset)) {
    // Rows whose unique ids share a low half share its run: only damage
    // makes the section's rows apply more items than the stream holds.
    if (!TakeKeyedItem(in.budgets, instance)) return;
    if (key >= keyOffset) ApplyRules(kKeyedAssignmentItems, static_cast<uint16_t>(key - keyOffset), offset, in, instance);
  }
}

}  // namespace

void LoadAssignmentVarItems(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  if (streams.assignmentVarMeta.reader == nullptr || streams.assignmentVar2Data.reader == nullptr) return;
  VarIndex& var = instance->state.indexes.assignmentVar;
  if (var.varMetaLength == 0) var.varMetaLength = StreamLength(streams.assignmentVarMeta.reader);
  if (var.var2DataLength == 0) var.var2DataLength = StreamLength(streams.assignmentVar2Data.reader);
  RowReadBudgets& budgets = instance->save.carry.assignment;
  OpenReadBudgets(&budgets, var.var2DataLength, KeyedItemsIn(var.varMetaLength));
  const VarSources in{streams.assignmentVarMeta.reader, streams.assignmentVar2Data.reader, var.varMetaLength,
                      var.var2DataLength, &budgets};
  const uint32_t uniqueId = instance->state.assignmentRecord.uniqueId;
  switch (DocumentGeneration(instance->state.document).varMeta) {
    case VarMetaForm::kIndexedItems: LoadIndexedItems(uniqueId, in, instance); break;
    case VarMetaForm::kKeyedItems: LoadKeyedItems(uniqueId, in, instance); break;
    case VarMetaForm::kNone: break;
  }
}
