// The per-document state of the legacy readers beyond the task index: the
// calendar table and where each resource row's record lies. Made zeroed in a
// heap block of its own on first use, so that the document state keeps
// room; released when the document closes.
#pragma once

#include <cstdint>

#include "links/legacy_calendar_table.h"
#include "tasks/uid_map.h"

struct VwInstance;

// The record that each resource row number is read from, found in one pass
// over the resource "FixFix   0" stream on the first lookup, and the
// stream's length, measured once.
struct LegacyResourcePositions {
  // row number -> stream position of its record; extra is 1 once a record
  // of the row with an item-list reference has been met (that one stays).
  UidMap positionOfRow;
  uint32_t streamLength;
  uint8_t lengthMeasured;
  uint8_t built;
  // Memory ran out while the pass was made (reported with 30): every lookup
  // scans the stream from its first record.
  uint8_t unavailable;
};

struct LegacyTables {
  LegacyCalendarTable calendars;
  LegacyResourcePositions resourcePositions;
};

// The document's legacy tables, made zeroed on the first call; null when
// memory ran out (reported with 30).
LegacyTables* LegacyTablesOf(VwInstance* instance);
// The tables when they exist, without making them.
const LegacyTables* ExistingLegacyTables(const VwInstance* instance);
// Releases the tables and everything they hold.
void ReleaseLegacyTables(VwInstance* instance);
