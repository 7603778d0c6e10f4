// The resource rows of the legacy format. The rows are 196-byte records of
// the resource "FixFix   0" stream from the records' start, found by row
// number; a row's texts and keyed items lie in the resource
// "FixDeferFix   0" heap. A row is assembled in this order: its fixed
// record, its name and second text, its items, and its entry in the
// resource table.
#include <cstring>

#include "blocks/legacy_deferred.h"
#include "filter/routine_table.h"
#include "filter/section_sequencing.h"
#include "filter/vw_instance.h"
#include "legacy/legacy_readers.h"
#include "legacy/legacy_resource_layout.h"
#include "legacy/legacy_tables.h"
#include "resources/resource_table.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/side_table_support.h"
#include "tasks/task_loader.h"

using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

// A first word that ends the table.
constexpr uint32_t kEndOfTable = 0xFFFFFFFF;

const LegacyResourceShape& kShape = kLegacyResourceRecord;

uint32_t U32At(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// Where the records begin. The task section sets it; a plan whose task
// section was not declared still keeps its records there.
uint32_t RecordsStart(const VwInstance* instance) {
  const uint32_t start = instance->state.sections.legacyResourceRecordsStart;
  return start != 0 ? start : kLegacyResourceRecordsStart;
}

// The resource stream's length, measured once per document.
uint32_t ResourceStreamLength(BufferedStream* reader, LegacyResourcePositions& positions) {
  if (positions.lengthMeasured == 0) {
    positions.streamLength = StreamLength(reader);
    positions.lengthMeasured = 1;
  }
  return positions.streamLength;
}

// Calls visit(position, row number, item-list reference) for the records
// from the start, in stream order, up to the first that starts with
// kEndOfTable or the end of the stream; visit returns false to stop.
template <typename Visit>
void VisitRecords(BufferedStream* reader, uint32_t length, VwInstance* instance, Visit visit) {
  for (uint64_t at = RecordsStart(instance); at < length; at += kShape.recordBytes) {
    if (ReadU32At(reader, at + kShape.uniqueId) == kEndOfTable) return;
    const uint32_t row = ReadU32At(reader, at + kShape.rowNumber);
    if (!visit(static_cast<uint32_t>(at), row, [&] { return ReadU32At(reader, at + kShape.itemListReference); }))
      return;
  }
}

// The record of row: the first one with an item-list reference, else the
// last one without; 0 when no record carries the row number. Scans the
// records from the start.
uint32_t ScanForRow(BufferedStream* reader, uint32_t length, uint32_t row, VwInstance* instance) {
  uint32_t candidate = 0;
  VisitRecords(reader, length, instance, [&](uint32_t at, uint32_t number, auto itemListReference) {
    if (number != row) return true;
    candidate = at;
    return itemListReference() == 0;
  });
  return candidate;
}

// The same answer for every row number, from one pass: a row takes each of
// its records in turn until one with an item-list reference has been
// taken, which it keeps. false when memory ran out.
bool RecordPositions(BufferedStream* reader, uint32_t length, UidMap* positionOfRow, VwInstance* instance) {
  bool entered = true;
  VisitRecords(reader, length, instance, [&](uint32_t at, uint32_t number, auto itemListReference) {
    const uint32_t hasList = itemListReference() != 0 ? 1 : 0;
    if (UidMapSlot* kept = UidMap::FindToUpdate(positionOfRow, number)) {
      if (kept->extra == 0) {
        kept->value = at;
        kept->extra = hasList;
      }
      return true;
    }
    entered = UidMap::Insert(positionOfRow, number, at, hasList);
    return entered;
  });
  return entered;
}

// Where the record of row lies: from the positions recorded on the first
// lookup, or, when memory ran out for them, from a scan.
uint32_t PositionOfRow(BufferedStream* reader, uint32_t row, VwInstance* instance) {
  LegacyTables* tables = LegacyTablesOf(instance);
  if (tables == nullptr) return ScanForRow(reader, StreamLength(reader), row, instance);
  LegacyResourcePositions& positions = tables->resourcePositions;
  const uint32_t length = ResourceStreamLength(reader, positions);
  if (positions.built == 0 && positions.unavailable == 0) {
    if (RecordPositions(reader, length, &positions.positionOfRow, instance)) {
      positions.built = 1;
    } else {
      SOAbort(instance, kAbortOutOfMemory);
      UidMap::Release(&positions.positionOfRow);
      positions.unavailable = 1;
    }
  }
  if (positions.unavailable != 0) return ScanForRow(reader, length, row, instance);
  const UidMapSlot* kept = UidMap::Find(&positions.positionOfRow, row);
  return kept != nullptr ? kept->value : 0;
}

// ---------------------------------------------------------------------------
// The fixed record, decoded from its bytes (those past the stream's end read
// as 0xFF).

struct SlotAt {
  uint16_t LegacyResourceShape::*offset;
  Slot ResourceRecord::*member;
};
// 48-bit values and the two u32 values: the low 32 bits as an integer.
constexpr SlotAt kIntegerSlots[] = {
    {&LegacyResourceShape::field3Value, &ResourceRecord::field3Value},
    {&LegacyResourceShape::field234Value, &ResourceRecord::field234Value},
    {&LegacyResourceShape::field13Value, &ResourceRecord::field13Value},
    {&LegacyResourceShape::field25Value, &ResourceRecord::field25Value},
    {&LegacyResourceShape::field24Value, &ResourceRecord::field24Value},
    {&LegacyResourceShape::field27Value, &ResourceRecord::field27Value},
    {&LegacyResourceShape::field6Value, &ResourceRecord::field6Value},
    {&LegacyResourceShape::field26Value, &ResourceRecord::field26Value},
    {&LegacyResourceShape::field31Value, &ResourceRecord::field31Value},
    {&LegacyResourceShape::field28Value, &ResourceRecord::field28Value},
    {&LegacyResourceShape::field29Value, &ResourceRecord::field29Value},
    {&LegacyResourceShape::field17Value, &ResourceRecord::field17Value},
    {&LegacyResourceShape::field14Value, &ResourceRecord::field14Value},
    {&LegacyResourceShape::field16Value, &ResourceRecord::field16Value},
    {&LegacyResourceShape::field18Value, &ResourceRecord::field18Value},
    {&LegacyResourceShape::field19Value, &ResourceRecord::field19Value},
    {&LegacyResourceShape::field20Value, &ResourceRecord::field20Value},
    {&LegacyResourceShape::field21Value, &ResourceRecord::field21Value},
};
constexpr SlotAt kCopiedSlots[] = {
    {&LegacyResourceShape::rateA, &ResourceRecord::rateA},
    {&LegacyResourceShape::rateB, &ResourceRecord::rateB},
};

// The variances, each a value less another, in the integers the record
// keeps (integer subtraction, as the assignment rows' work variance).
struct SlotDifference {
  Slot ResourceRecord::*difference;
  Slot ResourceRecord::*value;
  Slot ResourceRecord::*less;
};
constexpr SlotDifference kDifferences[] = {
    {&ResourceRecord::field30Value, &ResourceRecord::field13Value, &ResourceRecord::field24Value},  // work
    {&ResourceRecord::field22Value, &ResourceRecord::field14Value, &ResourceRecord::field16Value},  // cost
};

uint32_t SlotInteger(const Slot& slot) { return U32At(slot.value); }

// A 48-bit value, high part and all.
double U48At(const uint8_t* bytes) { return static_cast<double>(U16At(bytes + 4)) * 4294967296.0 + U32At(bytes); }

// B x 10000 / A in single precision, truncated toward zero as a signed
// 32-bit number; 0 for an A of 0, and the integer indefinite 0x80000000 for a
// quotient past the 32-bit range, as the processor's truncation gives.
uint32_t PercentOfWork(double a, double b) {
  if (a == 0.0) return 0;
  const float percent = static_cast<float>(b) * 10000.0f / static_cast<float>(a);
  if (!(percent < 2147483648.0f)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(percent));
}

void DecodeRecord(const uint8_t* bytes, ResourceRecord& record) {
  record.rowNumber = U32At(bytes + kShape.rowNumber);
  record.indexFlag14 = U32At(bytes + kShape.indexFlag14);
  record.legacyFlagWord = U32At(bytes + kShape.legacyFlagWord);
  record.kindCode = bytes[kShape.kindCode];
  record.kindCode2 = bytes[kShape.kindCode2];
  record.calendarId = U32At(bytes + kShape.calendarId);
  record.time32 = U16At(bytes + kShape.stamp32);
  record.day32 = U16At(bytes + kShape.stamp32 + 2);
  record.time33 = U16At(bytes + kShape.stamp33);
  record.day33 = U16At(bytes + kShape.stamp33 + 2);
  for (const SlotAt& member : kCopiedSlots)
    std::memcpy((record.*member.member).value, bytes + kShape.*member.offset, sizeof(Slot::value));
  for (const SlotAt& member : kIntegerSlots) {
    const uint32_t low = U32At(bytes + kShape.*member.offset);
    std::memcpy((record.*member.member).value, &low, sizeof low);
  }
  for (const SlotDifference& d : kDifferences) {
    const uint32_t difference = SlotInteger(record.*d.value) - SlotInteger(record.*d.less);
    std::memcpy((record.*d.difference).value, &difference, sizeof difference);
  }
  record.percentOfWork = PercentOfWork(U48At(bytes + kShape.field13Value), U48At(bytes + kShape.field25Value));
}

// ---------------------------------------------------------------------------
// Texts and items.

// The text a reference names into the holder, which is released first; a
// reference that names none leaves it empty.
void ReadNamedText(uint32_t reference, StringHolder* holder, VwInstance* instance) {
  ReleaseStringHolder(holder);
  const uint32_t offset = DeferredOffsetOf(reference);
  if (offset != 0) ReadDeferredText(DeferredStream::kResources, holder, offset, instance);
}

// A record's text reference: a complement above kLegacyNearOffsetLimit names
// no text.
void ReadRecordText(uint32_t reference, StringHolder* holder, VwInstance* instance) {
  const uint32_t offset = ~reference;
  if (offset == 0 || offset > kLegacyNearOffsetLimit) return;
  if (DeferredReader(DeferredStream::kResources, instance) == nullptr) return;
  ReadDeferredText(DeferredStream::kResources, holder, offset, instance);
}

StringHolder* TextHolder(ResourceRecord& record, LegacyResourceItem item, unsigned index) {
  switch (item) {
    case LegacyResourceItem::kText3: return &record.text3;
    case LegacyResourceItem::kText10: return &record.text10;
    case LegacyResourceItem::kText35: return &record.text35;
    case LegacyResourceItem::kTexts: return &record.texts[index];
    default: return nullptr;
  }
}

// The u16 members: the day groups and the duration units.
uint16_t* U16Of(ResourceRecord& record, LegacyResourceItem item, unsigned index) {
  switch (item) {
    case LegacyResourceItem::kDaysA: return &record.daysA[index];
    case LegacyResourceItem::kDaysB: return &record.daysB[index];
    case LegacyResourceItem::kDaysC: return &record.daysC[index];
    case LegacyResourceItem::kDurationUnits: return &record.durationUnits[index];
    default: return nullptr;
  }
}

uint32_t* U32Of(ResourceRecord& record, LegacyResourceItem item, unsigned index) {
  switch (item) {
    case LegacyResourceItem::kDurations: return &record.durations[index];
    case LegacyResourceItem::kEntryCount87: return &record.entryCount87;
    default: return nullptr;
  }
}

Slot* SlotOf(ResourceRecord& record, LegacyResourceItem item, unsigned index) {
  switch (item) {
    case LegacyResourceItem::kNumbers: return &record.numbers[index];
    case LegacyResourceItem::kLegacyValues: return &record.costs[index];
    default: return nullptr;
  }
}

}  // namespace

uint32_t LegacyResourcePositionAfter(VwInstance* instance, uint32_t row) {
  BufferedStream* reader = instance->state.streams.resourceFixFix.reader;
  if (reader == nullptr) return 0;
  return PositionOfRow(reader, row + 1, instance);
}

uint32_t LoadLegacyResourceRow(VwInstance* instance) {
  BufferedStream* reader = instance->state.streams.resourceFixFix.reader;
  if (reader == nullptr) return kNoFurtherRow;
  const uint32_t position = LegacyResourcePositionAfter(instance, instance->save.progress.currentResourceRow);
  if (position == 0) return kNoFurtherRow;

  uint8_t bytes[kLegacyResourceRecord.recordBytes];
  SeekTo(reader, position);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(BufferedStream::ReadByte(reader));
  ResourceRecord& record = instance->state.resourceRecord;
  record.uniqueId = U32At(bytes + kShape.uniqueId);
  if (record.uniqueId == kEndOfTable) return kNoFurtherRow;
  DecodeRecord(bytes, record);

  ReadRecordText(U32At(bytes + kShape.nameReference), &record.name, instance);
  ReadRecordText(U32At(bytes + kShape.text2Reference), &record.text2, instance);
  const uint32_t items = DeferredOffsetOf(U32At(bytes + kShape.itemListReference));
  if (items != 0) ReadDeferredItems(DeferredStream::kResources, items, ReadLegacyResourceItem, instance);

  AddToResourceTable(instance);
  return record.rowNumber;
}

void ReadLegacyResourceItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance) {
  const LegacyResourceItemRule* rule = LegacyResourceItemRuleOf(key);
  if (rule == nullptr || size < DataBytesRead(rule->read)) return;
  ResourceRecord& record = instance->state.resourceRecord;
  const unsigned index = rule->IndexOf(key);
  switch (rule->read) {
    case LegacyItemRead::kNearText:
      if (~U32At(data) > kLegacyNearOffsetLimit) return;
      [[fallthrough]];
    case LegacyItemRead::kText:
      ReadNamedText(U32At(data), TextHolder(record, rule->item, index), instance);
      return;
    case LegacyItemRead::kSecondU16:
      *U16Of(record, rule->item, index) = U16At(data + 2);
      return;
    case LegacyItemRead::kEightBytes:
      std::memcpy(SlotOf(record, rule->item, index)->value, data, sizeof(Slot::value));
      return;
    case LegacyItemRead::kU32:
      *U32Of(record, rule->item, index) = U32At(data);
      return;
    case LegacyItemRead::kU16:
      *U16Of(record, rule->item, index) = U16At(data);
      return;
    case LegacyItemRead::kTextUnitsBy6: {
      StringHolder text{};
      ReadNamedText(U32At(data), &text, instance);
      *U32Of(record, rule->item, index) = text.length / 6;
      ReleaseStringHolder(&text);
      return;
    }
    case LegacyItemRead::kHyperlink:
      ReadDeferredLink(DeferredStream::kResources, data, size, &record.linkText, &record.linkAddress,
                       &record.linkSubAddress, instance);
      return;
    case LegacyItemRead::kDeferredValue:
      CopyDeferredValue(data, size, SlotOf(record, rule->item, index));
      return;
  }
}
