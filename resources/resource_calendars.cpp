// The base calendar of a resource row: the calendar table ("TBkndCal")
// gives, for the row's calendar id, the id of its base calendar, whose name
// item names it. Both lookups are made once per document as maps from one
// pass over each stream; the first match of a walk in stream order is what
// each map keeps, so the answers are those of a search per row.
#include <cstdint>

#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "resources/resource_fixed_layouts.h"
#include "resources/resource_loader.h"
#include "resources/resource_tables.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/side_table_layouts.h"
#include "tasks/side_table_support.h"

using side_tables::CachedLength;
using side_tables::ItemsStartingInStream;
using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

constexpr uint32_t kCountFromStream = 0;
constexpr uint32_t kVarFirstItem = kVarMetaHeader.firstItem;

struct CalendarStreams {
  BufferedStream* fixedMeta;
  BufferedStream* fixedData;
  BufferedStream* varMeta;
  bool keyed;  // the 2000 generation's layout
  const CalendarRecordLayout* record;
};

// Calls visit(calendar id, base id) for every calendar entry in stream order
// until it returns true.
template <typename Visit>
void WalkCalendars(const CalendarStreams& in, VwInstance* instance, Visit visit) {
  TaskTables& tables = instance->state.taskTables;
  const uint32_t metaBytes = CachedLength(in.fixedMeta, &tables.calendarFixedMetaBytes, &tables.calendarFixedMetaMeasured);
  const uint32_t entryBytes = kCalendarFixedMeta.entryBytes;
  if (in.keyed) {
    for (uint64_t entry = kKeyedCalendars.firstEntry; entry < metaBytes; entry += entryBytes) {
      SeekTo(in.fixedMeta, entry);
      if ((BufferedStream::ReadU16(in.fixedMeta) & kKeyedCalendars.skipFlag) != 0) continue;
      const uint32_t record = ReadU32At(in.fixedMeta, entry + kCalendarFixedMeta.dataOffset);
      const uint32_t id = ReadU32At(in.fixedData, uint64_t{record} + in.record->calendarId);
      if (visit(id, ReadU32At(in.fixedData, uint64_t{record} + in.record->baseId))) return;
    }
    return;
  }
  // The entries past the end of the stream read as end-of-data words: they
  // all carry the same ids, so the first of them stands for the rest.
  const uint32_t declared = ReadU32At(in.fixedMeta, kFixedMetaHeader.itemCount);
  const uint32_t held = ItemsStartingInStream(declared, metaBytes, kFixedMetaHeader.firstItem, entryBytes);
  const uint32_t walked = held < declared ? held + 1 : held;
  for (uint32_t k = 0; k < walked; ++k) {
    const uint64_t entry = kFixedMetaHeader.firstItem + uint64_t{entryBytes} * k;
    const uint32_t record = ReadU32At(in.fixedMeta, entry + kCalendarFixedMeta.dataOffset);
    SeekTo(in.fixedData, uint64_t{record} + in.record->calendarId);
    const uint16_t id = BufferedStream::ReadU16(in.fixedData);
    SeekTo(in.fixedData, uint64_t{record} + in.record->baseId);
    if (visit(id, BufferedStream::ReadU16(in.fixedData))) return;
  }
}

// Calls visit(id, offset) for every name item of the calendar "VarMeta" in
// stream order until it returns true.
template <typename Visit>
void WalkNames(const CalendarStreams& in, VwInstance* instance, Visit visit) {
  TaskTables& tables = instance->state.taskTables;
  const uint32_t metaBytes = CachedLength(in.varMeta, &tables.calendarVarMetaBytes, &tables.calendarVarMetaMeasured);
  if (in.keyed) {
    for (uint64_t item = kVarFirstItem; item < metaBytes; item += kKeyedVarItem.bytes) {
      SeekTo(in.varMeta, item);
      const uint16_t id = BufferedStream::ReadU16(in.varMeta);
      const uint16_t key = BufferedStream::ReadU16(in.varMeta);
      const uint32_t offset = BufferedStream::ReadU32(in.varMeta);
      if ((key & kKeyedCalendars.nameKeyBit) != 0 && visit(id, offset)) return;
    }
    return;
  }
  // Items past the end of the stream read as type 0xFFFF: no name.
  const uint32_t items = side_tables::CalendarVarItems(in.varMeta, tables);
  for (uint32_t k = 0; k < items; ++k) {
    uint32_t id = 0;
    uint32_t offset = 0;
    if (side_tables::CalendarNameItem(in.varMeta, k, &id, &offset) && visit(id, offset)) return;
  }
}

// Whether the calendar entry gives a base calendar: from 2007 on the first
// entry of the id with a base id other than 0; in 2000 the first entry of
// the id, whatever its base id.
bool GivesBase(bool keyed, uint32_t baseId) { return keyed || baseId != 0; }

bool BuildLookups(const CalendarStreams& in, BaseCalendarLookups* lookups, VwInstance* instance) {
  bool sound = true;
  WalkCalendars(in, instance, [&](uint32_t id, uint32_t baseId) {
    if (GivesBase(in.keyed, baseId)) sound = UidMap::Insert(&lookups->baseOf, id, baseId, 0);
    return !sound;
  });
  if (!sound || in.varMeta == nullptr) return sound;
  WalkNames(in, instance, [&](uint32_t id, uint32_t offset) {
    sound = UidMap::Insert(&lookups->nameOffsets, id, offset, 0);
    return !sound;
  });
  return sound;
}

bool FindBase(const CalendarStreams& in, const BaseCalendarLookups* lookups, uint32_t calendarId, uint32_t* baseId,
              VwInstance* instance) {
  if (lookups != nullptr) {
    const UidMapSlot* slot = UidMap::Find(&lookups->baseOf, calendarId);
    if (slot != nullptr) *baseId = slot->value;
    return slot != nullptr;
  }
  bool found = false;
  WalkCalendars(in, instance, [&](uint32_t id, uint32_t base) {
    found = id == calendarId && GivesBase(in.keyed, base);
    if (found) *baseId = base;
    return found;
  });
  return found;
}

bool FindName(const CalendarStreams& in, const BaseCalendarLookups* lookups, uint32_t baseId, uint32_t* offset,
              VwInstance* instance) {
  if (lookups != nullptr) {
    const UidMapSlot* slot = UidMap::Find(&lookups->nameOffsets, baseId);
    if (slot != nullptr) *offset = slot->value;
    return slot != nullptr;
  }
  bool found = false;
  WalkNames(in, instance, [&](uint32_t id, uint32_t itemOffset) {
    found = id == baseId;
    if (found) *offset = itemOffset;
    return found;
  });
  return found;
}

}  // namespace

void LoadBaseCalendarName(VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  const GenerationTraits& traits = DocumentGeneration(instance->state.document);
  const CalendarStreams in{streams.calendarFixedMeta.reader, streams.calendarFixedData.reader,
                           streams.calendarVarMeta.reader, traits.varMeta == VarMetaForm::kKeyedItems,
                           &CalendarRecordLayoutOf(traits.rowLoaders)};
  if (in.fixedMeta == nullptr || in.fixedData == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  if (!in.keyed && ReadU32At(in.fixedMeta, kFixedMetaHeader.itemCount) == 0) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  const uint32_t calendarId = instance->state.resourceRecord.calendarId;
  if (!in.keyed && calendarId == 0) return;

  // The maps, or none: without them every row searches.
  const BaseCalendarLookups* maps = nullptr;
  if (ResourceLookups* lookups = ResourceLookupsOf(instance)) {
    BaseCalendarLookups& calendars = lookups->calendars;
    if (calendars.built == 0) {
      calendars.built = 1;
      if (!BuildLookups(in, &calendars, instance)) {
        SOAbort(instance, kAbortOutOfMemory);
        UidMap::Release(&calendars.baseOf);
        UidMap::Release(&calendars.nameOffsets);
        calendars.unavailable = 1;
      }
    }
    if (calendars.unavailable == 0) maps = &calendars;
  }
  uint32_t baseId = 0;
  if (!FindBase(in, maps, calendarId, &baseId, instance) || baseId == 0) return;
  BufferedStream* varMeta = streams.calendarVarMeta.reader;
  BufferedStream* var2Data = streams.calendarVar2Data.reader;
  if (varMeta == nullptr || var2Data == nullptr) return;
  uint32_t offset = 0;
  if (!FindName(in, maps, baseId, &offset, instance)) return;
  TaskTables& tables = instance->state.taskTables;
  ReadVarString(var2Data, &instance->state.resourceTables.baseCalendarName, offset, kCountFromStream,
                CachedLength(var2Data, &tables.calendarVar2DataBytes, &tables.calendarVar2DataMeasured), instance);
}

void ReleaseBaseCalendarLookups(VwInstance* instance) {
  ResourceLookups* lookups = instance->state.resourceTables.lookups;
  if (lookups == nullptr) return;
  UidMap::Release(&lookups->calendars.baseOf);
  UidMap::Release(&lookups->calendars.nameOffsets);
  lookups->calendars = {};
}
