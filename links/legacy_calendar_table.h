// LegacyCalendarTable: the calendars of a legacy plan, read once per
// document from the calendar storage's "FixFix   0" stream (36-byte records
// from byte 108) with their names from its "FixDeferFix   0", so that the
// resource section can name each resource's base calendar.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "tasks/uid_map.h"

struct VwInstance;

// A calendar whose name value another calendar read first shares that
// entry's name: the application names every resource calendar by the same
// value as its base calendar, and a value is read from the stream once.
struct LegacyCalendar {
  uint32_t id;
  uint32_t baseId;
  StringHolder name;
  uint32_t nameOfEntry;  // 0: its own name; k: the name of entry k - 1
};

// The entries in stream order; the entries past count, up to capacity, are
// all zero (a lookup of calendar id 0 may meet one of them). The first
// entry of each calendar id is also kept in a map, so that a lookup costs
// the same however many calendars the plan has.
struct LegacyCalendarTable {
  LegacyCalendar* entries;  // null until the first record is read
  uint32_t count;
  uint32_t capacity;
  UidMap entryOfId;  // calendar id -> index of its first entry
  UidMap entryOfName;  // name offset -> index of the entry that read it
  uint8_t outOfMemory;

  // Reads the calendar records into the document's table. Exhausted memory
  // is reported with 30; the table keeps what it holds.
  static void Build(VwInstance* instance);
  // Writes the name of the base calendar of calendar calendarId through
  // SOEmitCode: "NA" when the document has no calendar table, nothing when
  // either calendar is not found or the base calendar has no name.
  static void BaseCalendarName(uint32_t calendarId, VwInstance* instance);
  // Frees every name and the entries, and leaves the table empty.
  static void Release(LegacyCalendarTable* table);
};
