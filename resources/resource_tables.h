// The per-document state of the resource section beside the row itself: the
// resource table, the current row's base-calendar name, and the sizes and
// positions measured once.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "resources/resource_table.h"
#include "tasks/uid_map.h"

struct VwInstance;

// The base-calendar lookups, each made in one pass on the first row that
// needs it: calendar id -> base-calendar id (the first entry that gives one)
// and base-calendar id -> "Var2Data" offset of its name (the first name
// item). When memory runs out (reported with 30) every row searches the
// calendar streams on its own, with the same answers.
struct BaseCalendarLookups {
  UidMap baseOf;
  UidMap nameOffsets;
  uint8_t built;
  uint8_t unavailable;
};

// 2000 generation: every 8-byte "VarMeta" item's position, grouped by 16-bit
// row id, each group in stream order: group r is positions[starts[r]] up to
// positions[starts[r + 1]]. Made on the first row; when memory runs out
// (reported with 30) every row scans the stream.
//
// The 2013 and later versions write the keys of this generation's resource
// items two kinds higher (keyShift 0x200: the name under 0x0300); the
// stream's keys tell which form it holds (KeyedFormEvidence).
struct KeyedResourceItems {
  uint32_t* starts;     // 0x10001 entries
  uint32_t* positions;  // one per item of the stream
  uint16_t keyShift;
  uint8_t built;
  uint8_t unavailable;
};

// Where the records of the index's rows start in "FixedData", sorted, and
// the stream's size: a row's record ends where the next one starts, or with
// the stream. Later versions write the older layouts' records shorter than
// the layouts, so that the last members would come from the next record.
// Made on the first row; when memory runs out (reported with 30) a record
// ends with the stream only.
struct ResourceRecordStarts {
  uint32_t* starts;
  uint32_t count;
  uint32_t streamBytes;
  uint8_t built;
};

// What the loaders measure and index once per document, in a heap block of
// its own so that the document state keeps room.
struct ResourceLookups {
  // The live rows cannot be numbered above the items "FixedMeta" holds: the
  // gaps in the numbering stop there.
  uint32_t fixedMetaItems;
  uint8_t fixedMetaItemsMeasured;
  ResourceRecordStarts recordStarts;
  // Where a whole-item scan from byte 0 of "VarMeta" meets each unique id,
  // for the rows the index found no item for.
  WholeItemStarts varItemStarts;
  KeyedResourceItems keyedItems;
  BaseCalendarLookups calendars;
};

struct ResourceTables {
  ResourceTable table;
  // The current row's base-calendar name; released after the row is written.
  StringHolder baseCalendarName;
  // Made on the first row; null until then, and while memory runs out
  // (reported with 30), when every row measures and searches on its own.
  ResourceLookups* lookups;
};

// The document's lookups, made zeroed on the first call; null when memory
// ran out.
ResourceLookups* ResourceLookupsOf(VwInstance* instance);

// Releases the resource table and everything measured for the document.
void ReleaseResourceTables(VwInstance* instance);
