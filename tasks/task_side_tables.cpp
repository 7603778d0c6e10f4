/*
 * Fills in the parts of a task row that live in other streams, and keeps the lookup tables that
 * make this affordable row after row. The functions share one VwInstance: readers come from
 * state.streams, results go into the current row's record or a caller's holder, and tables and
 * measured stream lengths stay in state.taskTables. The readers are shared and keep their
 * position, so reads go through a seek first. The keyed texts and the calendar maps are made on
 * first use, and when a map cannot be made, a linear search gives the same answers.
 * ReleaseTaskTables frees what the lookups have gathered.
 */
#include "tasks/task_side_tables.h"

#include <cstring>

#include "blocks/meta_streams.h"
#include "filter/file_types.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"
#include "tasks/side_table_layouts.h"
#include "tasks/side_table_support.h"
#include "tasks/task_writer.h"

namespace side_tables {

// The separate flag lets a stream of length 0 count as measured, which a test on the length itself
// could not do. The length and the flag passed in must belong to the same stream as the reader, or
// one stream's bounds are applied to another.
uint32_t CachedLength(BufferedStream* reader, uint32_t* bytes, uint8_t* measured) {
  if (*measured == 0) {
    *bytes = StreamLength(reader);
    *measured = 1;
  }
  return *bytes;
}

// Positions arrive in 64 bits, so a product such as entry size times ordinal does not wrap before
// it is narrowed here, in one place.
void SeekTo(BufferedStream* reader, uint64_t position) {
  BufferedStream::Seek(reader, PositionBelow4GiB(position),
                       kHostSeekStart);
}

uint32_t ReadU32At(BufferedStream* reader, uint64_t position) {
  SeekTo(reader, position);
  return BufferedStream::ReadU32(reader);
}

uint32_t ItemsStartingInStream(uint32_t count, uint32_t streamBytes, uint32_t first, uint32_t itemBytes) {
  // Without this test the unsigned subtraction below would wrap for a stream no longer than its
  // header, and an item size of 0 would divide by zero.
  if (streamBytes <= first || itemBytes == 0) return 0;
  // Rounds up, so an item that starts inside the stream but is cut off by its end still counts.
  // With first 24, items of 24 bytes and a stream of 100 bytes, 76 bytes remain and (76 + 23) / 24
  // gives 4: the items at 24, 48, 72 and 96.
  const uint64_t held = (static_cast<uint64_t>(streamBytes - first) + itemBytes - 1) / itemBytes;
  return held < count ? static_cast<uint32_t>(held) : count;
}

void ReadGuid(BufferedStream* reader, uint64_t offset, RecordGuid* guid) {
  SeekTo(reader, offset);
  // Unsigned 32-bit elements keep the shifts by 24 below out of signed arithmetic.
  uint32_t b[16];
  for (uint32_t& byte : b) byte = BufferedStream::ReadByte(reader) & 0xFF;  // EndOfData reads as 0xFF
  // The first three groups are stored low byte first, the rest in reading order. Bytes 00 to 0F
  // give group1 0x03020100, group2 0x0504, group3 0x0706, group4 0x0809, group5High 0x0A0B0C0D and
  // group5Low 0x0E0F.
  guid->group1 = b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24;
  guid->group2 = static_cast<uint16_t>(b[4] | b[5] << 8);
  guid->group3 = static_cast<uint16_t>(b[6] | b[7] << 8);
  guid->group4 = static_cast<uint16_t>(b[8] << 8 | b[9]);
  guid->group5High = b[10] << 24 | b[11] << 16 | b[12] << 8 | b[13];
  guid->group5Low = static_cast<uint16_t>(b[14] << 8 | b[15]);
}

// Callers ask this before they look at the readers: for a generation without side tables a null
// reader is normal and must not be reported as damaged data.
bool GenerationHasSideTables(const VwInstance* instance) {
  return DocumentGeneration(instance->state.document).taskSideTables.Present();
}

}  // namespace side_tables

using side_tables::CachedLength;
using side_tables::GenerationHasSideTables;
using side_tables::ItemsStartingInStream;
using side_tables::ReadGuid;
using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

// The meta streams' headers (blocks/meta_streams.h) and the calendar and
// outline-code layouts (tasks/side_table_layouts.h), by the names of the
// lookups below.
constexpr uint32_t kFixed2FirstEntry = kFixed2Meta.firstEntry;
constexpr uint32_t kCalendarFirstEntry = kFixedMetaHeader.firstItem;
constexpr uint32_t kVarFirstItem = kVarMetaHeader.firstItem;
constexpr uint32_t kVarItemBytes = kIndexedVarItem.bytes;
static_assert(kIndexedVarItem.uniqueId == 0 && kIndexedVarItem.dataOffset == 4 && kIndexedVarItem.type == 8,
              "the id, the offset and the type are read one after the other");

// Text read with its byte count taken from the stream.
constexpr uint32_t kCountFromStream = 0;

}  // namespace

// ---------------------------------------------------------------------------
// Outline numbers.

void ResetOutlineCounters(VwInstance* instance) {
  for (uint16_t& counter : instance->save.carry.task.outlineCounters) counter = 1;
}

// Starting from depth 0 with all counters at 1, the levels 1, 2, 2, 1, 2 give "1", "1.1", "1.2",
// "2", "2.1". A jump from level 1 to level 3 fills the skipped level with its counter, as in
// "1.1.1". Level 0 gives an empty text. Rows must come in document order, since each number
// depends on the row before.
void UpdateOutlineNumber(uint16_t level, VwInstance* instance) {
  TaskCarry& carry = instance->save.carry.task;
  uint16_t* counters = carry.outlineCounters;
  const uint32_t depth = carry.outlineDepth;
  // Back out to a shallower level: everything deeper starts again at 1. At
  // the same level the level's own counter moves on. A deeper level keeps
  // the counters, which are 1 below the depth since their last reset.
  if (level < depth) {
    for (uint32_t i = level; i < kOutlineCounterCount; ++i) counters[i] = 1;
    if (level >= 1) ++counters[level - 1];
  } else if (level == depth && level >= 1) {
    ++counters[level - 1];
  }

  // The longest text written here is 256 parts of five digits, 255 dots and the terminator, 1536
  // characters in all.
  char* out = instance->state.taskRecord.outlineNumber;
  const uint32_t levels = level < kOutlineCounterCount ? level : kOutlineCounterCount;
  size_t at = 0;
  for (uint32_t i = 0; i < levels; ++i) {
    if (i != 0) out[at++] = '.';
    char digits[5];
    unsigned count = 0;
    // Digits come out lowest first and are copied back in reverse: 120 is collected as 0, 2, 1.
    // The test for count == 0 makes a counter of 0 still yield one digit, and five places are
    // enough for 65535, the largest counter.
    for (uint32_t value = counters[i]; count == 0 || value != 0; value /= 10) digits[count++] = static_cast<char>('0' + value % 10);
    while (count != 0) out[at++] = digits[--count];
  }
  out[at] = '\0';
  // The clamped level is stored, not the given one, so the depth stays at or below 256. The
  // increments above run only when the level is at most the depth, which keeps counters[level - 1]
  // inside the array.
  carry.outlineDepth = static_cast<uint16_t>(levels);
}

// ---------------------------------------------------------------------------
// The task's second fixed data.

void LoadTaskFixed2(uint32_t ordinal, VwInstance* instance) {
  const TaskSideTables& traits = DocumentGeneration(instance->state.document).taskSideTables;
  if (!traits.Present()) return;
  StreamSlots& streams = instance->state.streams;
  BufferedStream* meta = streams.taskFixed2Meta.reader;
  BufferedStream* data = streams.taskFixed2Data.reader;
  if (meta == nullptr || data == nullptr) {
    ReleaseTaskStrings(instance);
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  // A count of 0 is damage here, because a task row is waiting for its entry; LoadCalendarGuid
  // accepts an empty table instead.
  const uint32_t count = ReadU32At(meta, kFixed2Meta.entryCount);
  if (count == 0) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  TaskTables& tables = instance->state.taskTables;
  // The entry size is not a constant: the generation's traits settle it from the stream length,
  // the header size and the entry count.
  const uint32_t entryBytes = traits.Fixed2EntryBytes(
      CachedLength(meta, &tables.taskFixed2MetaBytes, &tables.taskFixed2MetaMeasured), kFixed2FirstEntry, count);
  const uint64_t entry = kFixed2FirstEntry + static_cast<uint64_t>(entryBytes) * ordinal;
  const uint32_t block = ReadU32At(meta, entry + kFixed2Meta.entryBlockOffset);
  SeekTo(meta, entry + kFixed2Meta.entryScheduleFlags);
  const uint8_t byte8 = static_cast<uint8_t>(BufferedStream::ReadByte(meta));
  const uint8_t byte9 = static_cast<uint8_t>(BufferedStream::ReadByte(meta));
  // The block offset from the meta entry leads directly to the GUID, which takes the first 16
  // bytes of the block in the data stream.
  ReadGuid(data, block, &instance->state.taskRecord.taskGuid);
  instance->state.taskRecord.scheduleFlags = traits.ScheduleFlags(byte8, byte9);
}

// ---------------------------------------------------------------------------
// Keyed texts of the outline-code table.

void BuildKeyedTextTable(VwInstance* instance) {
  KeyedTextTable& table = instance->state.taskTables.keyedTexts;
  // Made to be called for every row: a finished table, or the knowledge that there are no keyed
  // texts, ends the call before any stream is touched.
  if (table.entries != nullptr || table.noKeyedTexts != 0 || !GenerationHasSideTables(instance)) return;
  StreamSlots& streams = instance->state.streams;
  BufferedStream* varMeta = streams.outlineCodeVarMeta.reader;
  BufferedStream* var2Data = streams.outlineCodeVar2Data.reader;
  if (varMeta == nullptr || var2Data == nullptr) {
    ReleaseTaskStrings(instance);
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  TaskTables& tables = instance->state.taskTables;
  // The declared count is cut to what the stream can hold, so it bounds both the loop and the
  // allocation below.
  const uint32_t items = ItemsStartingInStream(
      ReadU32At(varMeta, kVarMetaHeader.itemCount),
      CachedLength(varMeta, &tables.outlineCodeVarMetaBytes, &tables.outlineCodeVarMetaMeasured), kVarFirstItem,
      kVarItemBytes);
  const uint32_t dataBytes = CachedLength(var2Data, &tables.outlineCodeVar2DataBytes, &tables.outlineCodeVar2DataMeasured);
  for (uint32_t k = 0; k < items; ++k) {
    const uint64_t item = kVarFirstItem + static_cast<uint64_t>(kVarItemBytes) * k;
    SeekTo(varMeta, item);
    const uint32_t key = BufferedStream::ReadU32(varMeta);
    const uint32_t offset = BufferedStream::ReadU32(varMeta);
    if (BufferedStream::ReadU16(varMeta) != kKeyedTextType) continue;
    if (table.entries == nullptr) {
      // Room for every item the stream holds; a failure is reported and
      // leaves the table unmade, and the next row's call tries again.
      table.entries = static_cast<KeyedTextEntry*>(
          HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(items) * sizeof(KeyedTextEntry)));
      if (table.entries == nullptr) {
        SOAbort(instance, kAbortOutOfMemory);
        return;
      }
      table.count = 0;
    }
    // The entry is counted before its text is read, so ReleaseTaskTables reaches its holder
    // whatever the read leaves there. The zeroed allocation means that a text not read has a null
    // buffer.
    KeyedTextEntry& entry = table.entries[table.count++];
    entry.key = key;
    ReadVarString(var2Data, &entry.text, offset, kCountFromStream, dataBytes, instance);
  }
  if (table.entries == nullptr) {
    table.noKeyedTexts = 1;
    return;
  }
  // Where each key is met first, so that every keyed field is one lookup.
  for (uint32_t i = 0; i < table.count; ++i) {
    if (!UidMap::Insert(&table.firstOfKey, table.entries[i].key, i, 0)) {
      // A half-filled map would answer "not found" for the keys still to come, so it is dropped
      // whole. The entries stay, which also keeps later calls from building again.
      UidMap::Release(&table.firstOfKey);  // the entries are searched instead
      SOAbort(instance, kAbortOutOfMemory);
      return;
    }
  }
}

const KeyedTextEntry* FindKeyedText(const KeyedTextTable& table, uint32_t key) {
  if (table.entries == nullptr) return nullptr;
  // A built table has at least one entry, so an empty map can only mean that indexing failed. The
  // scan below runs upward and returns the first match, the same entry the map would give.
  if (table.firstOfKey.count != 0) {
    const UidMapSlot* slot = UidMap::Find(&table.firstOfKey, key);
    return slot != nullptr && slot->value < table.count ? &table.entries[slot->value] : nullptr;
  }
  for (uint32_t i = 0; i < table.count; ++i)
    if (table.entries[i].key == key) return &table.entries[i];
  return nullptr;
}

// ---------------------------------------------------------------------------
// Calendars.

namespace {

// The calendar "FixedMeta" entries: the count it declares, and how many of
// them start inside the stream.
void CountCalendarEntries(VwInstance* instance, uint32_t* declared, uint32_t* held) {
  // Used without a null test: FindCalendarIndex, through which these helpers are reached, has
  // already turned away missing calendar streams.
  BufferedStream* meta = instance->state.streams.calendarFixedMeta.reader;
  TaskTables& tables = instance->state.taskTables;
  *declared = ReadU32At(meta, kFixedMetaHeader.itemCount);
  *held = ItemsStartingInStream(
      *declared, CachedLength(meta, &tables.calendarFixedMetaBytes, &tables.calendarFixedMetaMeasured),
      kCalendarFirstEntry, kCalendarFixedMeta.entryBytes);
}

// The id that calendar entry k's record carries.
uint16_t CalendarIdOfEntry(uint32_t k, VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  // Two steps: the "FixedMeta" entry gives the record's offset in "FixedData", and the layout for
  // this generation says where in the record the id sits.
  const uint32_t record = ReadU32At(streams.calendarFixedMeta.reader, kCalendarFirstEntry +
                                                                          static_cast<uint64_t>(kCalendarFixedMeta.entryBytes) * k +
                                                                          kCalendarFixedMeta.dataOffset);
  const CalendarRecordLayout& layout = CalendarRecordLayoutOf(DocumentGeneration(instance->state.document).rowLoaders);
  SeekTo(streams.calendarFixedData.reader, uint64_t{record} + layout.calendarId);
  return BufferedStream::ReadU16(streams.calendarFixedData.reader);
}

// The ordinal of the last calendar "FixedMeta" entry whose record carries
// this id; 0 when none does. The entries past the end of the stream point
// past the end of "FixedData" and read the id 0xFFFF: the last of them
// answers for that id.
uint32_t SearchCalendarOrdinal(uint32_t calendarUid, VwInstance* instance) {
  uint32_t declared = 0;
  uint32_t held = 0;
  CountCalendarEntries(instance, &declared, &held);
  if (calendarUid > 0xFFFF) return 0;
  uint32_t answer = 0;
  // No early exit, because a later entry replaces an earlier one: an id carried by entries 3 and 7
  // answers 7.
  for (uint32_t k = 0; k < held; ++k)
    if (CalendarIdOfEntry(k, instance) == calendarUid) answer = k;
  if (held < declared && calendarUid == EndOfData) answer = declared - 1;
  return answer;
}

// Every id's last entry, in one pass from the last entry back (the map
// keeps the first ordinal it is given for an id). False when memory ran out.
bool BuildCalendarOrdinals(CalendarIndexCache* cache, VwInstance* instance) {
  CountCalendarEntries(instance, &cache->declared, &cache->held);
  // Counting from held down to 1 and using k - 1 avoids an unsigned index running below 0. For
  // three entries with ids 5, 8, 5 the inserts are 5 at 2, 8 at 1, and then 5 at 0, which is
  // ignored.
  for (uint32_t k = cache->held; k > 0; --k)
    if (!UidMap::Insert(&cache->ordinals, CalendarIdOfEntry(k - 1, instance), k - 1, 0)) return false;
  return true;
}

}  // namespace

uint32_t FindCalendarIndex(uint32_t calendarUid, VwInstance* instance) {
  if (!GenerationHasSideTables(instance)) return 0;
  StreamSlots& streams = instance->state.streams;
  if (streams.calendarFixedMeta.reader == nullptr || streams.calendarFixedData.reader == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return 0;
  }
  CalendarIndexCache& cache = instance->state.taskTables.calendars;
  if (cache.built == 0) {
    // Set before the attempt, so a failed build is not repeated for each row; from then on the
    // unavailable flag sends lookups to the search.
    cache.built = 1;
    if (!BuildCalendarOrdinals(&cache, instance)) {
      SOAbort(instance, kAbortOutOfMemory);
      UidMap::Release(&cache.ordinals);
      cache.unavailable = 1;
    }
  }
  if (cache.unavailable != 0) return SearchCalendarOrdinal(calendarUid, instance);
  if (calendarUid > 0xFFFF) return 0;
  // The map covers only the entries inside the stream, so the case of the entries beyond it is
  // answered here, as in SearchCalendarOrdinal. With 12 declared and 10 held the answer is 11.
  if (cache.held < cache.declared && calendarUid == EndOfData) return cache.declared - 1;
  const UidMapSlot* slot = UidMap::Find(&cache.ordinals, calendarUid);
  // A result of 0 means either the first entry or no match; the caller cannot tell them apart.
  return slot != nullptr ? slot->value : 0;
}

void LoadCalendarGuid(uint32_t ordinal, VwInstance* instance) {
  if (!GenerationHasSideTables(instance)) return;
  StreamSlots& streams = instance->state.streams;
  BufferedStream* meta = streams.calendarFixed2Meta.reader;
  BufferedStream* data = streams.calendarFixed2Data.reader;
  const uint32_t count = meta != nullptr ? ReadU32At(meta, kFixed2Meta.entryCount) : 0;
  if (meta == nullptr || (data == nullptr && count != 0)) {
    ReleaseTaskStrings(instance);
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  // Has to come before the division by count below. The GUID holder is left as it was.
  if (count == 0) return;
  // Calendar entries take their size from the stream.
  TaskTables& tables = instance->state.taskTables;
  const uint32_t metaBytes = CachedLength(meta, &tables.calendarFixed2MetaBytes, &tables.calendarFixed2MetaMeasured);
  // The division rounds down: 100 bytes after the header shared by 8 entries make 12 bytes each. A
  // stream no longer than its header gives size 0 instead of a wrapped difference.
  const uint32_t entryBytes = metaBytes > kFixed2FirstEntry ? (metaBytes - kFixed2FirstEntry) / count : 0;
  const uint32_t block =
      ReadU32At(meta, kFixed2FirstEntry + static_cast<uint64_t>(entryBytes) * ordinal + kFixed2Meta.entryBlockOffset);
  ReadGuid(data, block, &instance->state.rowGuids.third);
}

namespace side_tables {

uint32_t CalendarVarItems(BufferedStream* varMeta, TaskTables& tables) {
  return ItemsStartingInStream(
      ReadU32At(varMeta, kVarMetaHeader.itemCount),
      CachedLength(varMeta, &tables.calendarVarMetaBytes, &tables.calendarVarMetaMeasured), kVarFirstItem,
      kVarItemBytes);
}

// Both outputs are written for every item, whatever its type, so they mean a calendar and its name
// only when the result is true.
bool CalendarNameItem(BufferedStream* varMeta, uint32_t k, uint32_t* calendarId, uint32_t* offset) {
  SeekTo(varMeta, kVarFirstItem + static_cast<uint64_t>(kVarItemBytes) * k);
  *calendarId = BufferedStream::ReadU32(varMeta);
  *offset = BufferedStream::ReadU32(varMeta);
  return BufferedStream::ReadU16(varMeta) == kCalendarNameType;
}

}  // namespace side_tables

namespace {

// The "Var2Data" offset of the first name item of each calendar, in one pass.
// False when memory ran out (reported); the map is then empty.
bool IndexCalendarNames(BufferedStream* varMeta, VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  UidMap& names = tables.calendars.nameOffsets;
  const uint32_t items = side_tables::CalendarVarItems(varMeta, tables);
  for (uint32_t k = 0; k < items; ++k) {
    uint32_t uniqueId = 0;
    uint32_t offset = 0;
    if (!side_tables::CalendarNameItem(varMeta, k, &uniqueId, &offset)) continue;
    if (!UidMap::Insert(&names, uniqueId, offset, 0)) {
      UidMap::Release(&names);
      SOAbort(instance, kAbortOutOfMemory);
      return false;
    }
  }
  return true;
}

// The same answer without the map: the items searched for this calendar.
bool SearchCalendarName(BufferedStream* varMeta, uint32_t calendarUid, uint32_t* offset, TaskTables& tables) {
  const uint32_t items = side_tables::CalendarVarItems(varMeta, tables);
  for (uint32_t k = 0; k < items; ++k) {
    uint32_t uniqueId = 0;
    uint32_t itemOffset = 0;
    // Stops at the first match, in agreement with the map, and leaves the caller's offset alone
    // when nothing matches.
    if (!side_tables::CalendarNameItem(varMeta, k, &uniqueId, &itemOffset) || uniqueId != calendarUid) continue;
    *offset = itemOffset;
    return true;
  }
  return false;
}

}  // namespace

void LoadCalendarName(StringHolder* holder, VwInstance* instance) {
  if (!GenerationHasSideTables(instance)) return;
  StreamSlots& streams = instance->state.streams;
  // Neither stream is read in this function, yet a missing one is reported as damage, just as in
  // FindCalendarIndex.
  if (streams.calendarFixedMeta.reader == nullptr || streams.calendarFixedData.reader == nullptr) {
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  BufferedStream* varMeta = streams.calendarVarMeta.reader;
  BufferedStream* var2Data = streams.calendarVar2Data.reader;
  if (varMeta == nullptr || var2Data == nullptr) {
    ReleaseTaskStrings(instance);
    SOAbort(instance, kAbortDamagedData);
    return;
  }
  TaskTables& tables = instance->state.taskTables;
  CalendarIndexCache& calendars = tables.calendars;
  if (calendars.namesIndexed == 0) {
    calendars.namesIndexed = 1;
    if (!IndexCalendarNames(varMeta, instance)) calendars.namesUnavailable = 1;
  }
  // The first name item of the calendar names it.
  const uint32_t calendarUid = instance->state.taskRecord.calendarUid;
  // Offset 0 is not a sign of failure: a miss is told by the search's result or by a null slot,
  // and then the holder stays untouched.
  uint32_t offset = 0;
  if (calendars.namesUnavailable != 0) {
    if (!SearchCalendarName(varMeta, calendarUid, &offset, tables)) return;
  } else {
    const UidMapSlot* slot = UidMap::Find(&calendars.nameOffsets, calendarUid);
    if (slot == nullptr) return;
    offset = slot->value;
  }
  ReadVarString(var2Data, holder, offset, kCountFromStream,
                CachedLength(var2Data, &tables.calendarVar2DataBytes, &tables.calendarVar2DataMeasured), instance);
}

// ---------------------------------------------------------------------------

void ReleaseTaskTables(VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  side_tables::ReleaseTaskTable(&tables.tasks);
  KeyedTextTable& keyed = tables.keyedTexts;
  if (keyed.entries != nullptr) {
    // The text holders sit inside the entries array, so they are released before it is.
    for (uint32_t i = 0; i < keyed.count; ++i) ReleaseStringHolder(&keyed.entries[i].text);
    HeapFree(GetProcessHeap(), 0, keyed.entries);
  }
  UidMap::Release(&keyed.firstOfKey);
  keyed = {};
  UidMap::Release(&tables.calendars.ordinals);
  UidMap::Release(&tables.calendars.nameOffsets);
  // Clearing the whole cache also resets the built, indexed and unavailable flags, so a later
  // lookup would build the maps afresh. The maps must be released first, since this overwrites
  // them.
  tables.calendars = {};
  side_tables::ReleasePropsIndex(instance);
  HeapFree(GetProcessHeap(), 0, tables.projectTitle.buffer);
  tables.projectTitle = {};
}
