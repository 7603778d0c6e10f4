#include "links/legacy_calendar_table.h"

#include "blocks/legacy_deferred.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/value_formatting.h"
#include "legacy/legacy_tables.h"
#include "links/link_lists.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// The calendar storage's "FixFix   0": bytes 0..107 are not read, then
// 36-byte records: the calendar id, the base calendar's id, 12 bytes not
// read, the name reference (the complement of the name's offset in the
// storage's "FixDeferFix   0"), 12 bytes not read.
constexpr uint32_t kFirstRecord = 108;
constexpr uint32_t kRecordBytes = 36;
constexpr uint32_t kBytesBeforeName = 12;
constexpr uint32_t kBytesAfterName = 12;

// The table's first room; it doubles when full.
constexpr uint32_t kFirstEntries = 10;

void Skip(BufferedStream* reader, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; ++i) BufferedStream::SkipByte(reader);
}

// Room for one more entry, the new ones zeroed; false when memory ran out
// (the table is then as it was).
bool MakeRoom(LegacyCalendarTable* table) {
  if (table->count < table->capacity) return true;
  void* entries = table->entries;
  if (!GrowLinkArray(&entries, &table->capacity, kFirstEntries, sizeof(LegacyCalendar))) return false;
  table->entries = static_cast<LegacyCalendar*>(entries);
  return true;
}

// The first entry whose calendar id is id, the zeroed spare entries past
// the count included: the first read entry of that id, from the map; else,
// for id 0, the first spare entry when there is one. Null when none is.
const LegacyCalendar* FirstWithId(const LegacyCalendarTable& table, uint32_t id) {
  const UidMapSlot* slot = UidMap::Find(&table.entryOfId, id);
  if (slot != nullptr) return &table.entries[slot->value];
  if (id == 0 && table.count < table.capacity) return &table.entries[table.count];
  return nullptr;
}

}  // namespace

void LegacyCalendarTable::Build(VwInstance* instance) {
  BufferedStream* reader = instance->state.streams.calendarFixFix.reader;
  if (reader == nullptr) return;
  const uint32_t length = StreamLength(reader);
  if (length <= kFirstRecord) return;
  LegacyTables* tables = LegacyTablesOf(instance);
  if (tables == nullptr) return;
  LegacyCalendarTable* table = &tables->calendars;
  // Every record that begins inside the stream makes an entry; one cut short
  // by the end reads EndOfData words where it is cut.
  const uint32_t records = (length - kFirstRecord) / kRecordBytes + ((length - kFirstRecord) % kRecordBytes != 0);
  BufferedStream::Seek(reader, kFirstRecord, kHostSeekStart);
  for (uint32_t k = 0; k < records; ++k) {
    if (!MakeRoom(table)) {
      table->outOfMemory = 1;
      SOAbort(instance, kAbortOutOfMemory);
      return;
    }
    LegacyCalendar& entry = table->entries[table->count];
    entry.id = BufferedStream::ReadU32(reader);
    entry.baseId = BufferedStream::ReadU32(reader);
    Skip(reader, kBytesBeforeName);
    const uint32_t nameReference = BufferedStream::ReadU32(reader);
    Skip(reader, kBytesAfterName);
    // An id read before keeps its first entry; a name read before is
    // shared. Without room in a map the entry is not kept: the table holds
    // the calendars before it.
    const uint32_t nameOffset = DeferredOffsetOf(nameReference);
    const UidMapSlot* named = nameOffset != 0 ? UidMap::Find(&table->entryOfName, nameOffset) : nullptr;
    if ((nameOffset != 0 && named == nullptr && !UidMap::Insert(&table->entryOfName, nameOffset, table->count, 0)) ||
        !UidMap::Insert(&table->entryOfId, entry.id, table->count, 0)) {
      entry = LegacyCalendar{};
      table->outOfMemory = 1;
      SOAbort(instance, kAbortOutOfMemory);
      return;
    }
    if (named != nullptr)
      entry.nameOfEntry = named->value + 1;
    else if (nameOffset != 0)
      ReadDeferredText(DeferredStream::kCalendars, &entry.name, nameOffset, instance);
    ++table->count;
  }
}

void LegacyCalendarTable::BaseCalendarName(uint32_t calendarId, VwInstance* instance) {
  const LegacyTables* tables = ExistingLegacyTables(instance);
  if (tables == nullptr || tables->calendars.entries == nullptr) {
    PutAnsiText("NA", instance);
    return;
  }
  const LegacyCalendarTable& table = tables->calendars;
  const LegacyCalendar* calendar = FirstWithId(table, calendarId);
  if (calendar == nullptr) return;
  const LegacyCalendar* base = FirstWithId(table, calendar->baseId);
  if (base == nullptr) return;
  const StringHolder& name = base->nameOfEntry != 0 ? table.entries[base->nameOfEntry - 1].name : base->name;
  EmitUnits(name.buffer, name.length, instance);
}

void LegacyCalendarTable::Release(LegacyCalendarTable* table) {
  for (uint32_t i = 0; i < table->capacity; ++i) ReleaseStringHolder(&table->entries[i].name);
  HeapFree(GetProcessHeap(), 0, table->entries);
  UidMap::Release(&table->entryOfId);
  UidMap::Release(&table->entryOfName);
  *table = LegacyCalendarTable{};
}
