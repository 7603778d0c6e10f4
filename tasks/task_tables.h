// The per-document tables that the task section builds and later sections
// read: the task table (each task's identity, for the assignment section),
// the keyed texts of the outline-code table, the calendar ordinals met so
// far, the project's own title, and the sizes and bounds measured once.
// All of it lives in the document state, is created on first use and is
// released when the document is closed.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "filter/record_cells.h"
#include "tasks/uid_map.h"

struct TaskTableEntry {
  uint32_t rowNumber;
  uint32_t uniqueId;
  uint32_t code7;  // widened
  uint32_t flag63Word;
  uint32_t outlineLevel;
  uint16_t day12;  // day of stamp12
  uint16_t day15;  // day of stamp15
  uint8_t flag58;
  StringHolder name;  // own zero-terminated copy; length = units + 1
};

// Entries in row order. Lookups see the table as if it grew by ten entries
// whenever a row found it full, capacity entries of which the unused ones
// are zero but the first, which holds the unique id 0xFFFFFFFF until it is
// filled. The allocation grows by doubling and is always at least that.
struct TaskTable {
  TaskTableEntry* entries;
  uint32_t capacity;
  uint32_t count;
  uint32_t allocated;
  UidMap byUniqueId;  // unique id -> entry
};

struct KeyedTextEntry {
  uint32_t key;       // the unique-id word of the outline-code "VarMeta" item
  StringHolder text;  // owned by the table; buffer null when nothing was read
};

// The texts in stream order, and where the first entry of each key sits:
// one lookup per keyed field, whatever the size of the table.
struct KeyedTextTable {
  KeyedTextEntry* entries;  // null until built
  uint32_t count;
  UidMap firstOfKey;  // key -> entry position; empty when memory ran out (the entries are then searched)
  // The outline-code table was read to its end and holds no keyed text: the
  // stream does not change, so it is not read again for every row.
  uint8_t noKeyedTexts;
};

// The calendar lookups. Ordinals: the last calendar "FixedMeta" entry of
// each id the entries' records carry, from one pass over the entries on the
// first lookup (a search per id costs the rows times the calendars; when
// memory runs out, reported, every lookup searches on its own). Names: for
// each unique id the "Var2Data" offset of its first name item, from one pass
// over the calendar "VarMeta".
struct CalendarIndexCache {
  UidMap ordinals;
  uint8_t built;
  uint8_t unavailable;
  uint32_t declared;  // the entry count "FixedMeta" declares
  uint32_t held;      // the entries that start inside the stream
  UidMap nameOffsets;
  uint8_t namesIndexed;
  uint8_t namesUnavailable;  // memory ran out while indexing: every row searches the items
};

// Where "Props" keeps each unique id's text, from one walk of the stream:
// the first entry of each id, as a search from the start would find it.
struct PropsTextIndex {
  UidMap entries;  // unique id -> block position, text pointer
  uint8_t built;
  uint8_t tableSeen;    // some block held an entry table
  uint8_t unavailable;  // memory ran out while building: every row walks the stream
};

// The project summary task's name, kept for the assignment section.
struct ProjectTitle {
  uint16_t* buffer;  // zero-terminated; null until made
  uint16_t* cursor;
  uint32_t length;  // units + 1
};

struct TaskTables {
  // Measured from the project summary task: the task "FixedData" record size
  // (0 until measured) and the end bound that "FixedMeta" declares.
  uint32_t fixedRecordBytes;
  uint32_t fixedDataEndBound;
  // The 47-byte items the task "FixedMeta" stream holds from byte 16: no
  // live task can be numbered above it, so the gaps in the numbering stop
  // there. Measured once; 0 until then.
  uint32_t fixedMetaItems;
  uint8_t fixedMetaItemsMeasured;
  // 2000 generation: what the table's keys stand above the usual ones
  // (kKeyedTaskKeyOffsets), found in one pass on the first row.
  uint8_t keyedKeyOffsetMeasured;
  uint16_t keyedKeyOffset;
  // 2000 generation: the "VarMeta" position of the first 8-byte item of each
  // 16-bit row id (0: none), made in one pass on the first row; null until
  // then. Released with the task index.
  uint32_t* keyedItemStarts;
  // The current row's notes, as byte offsets into the task "Var2Data"
  // stream; start 0 is no notes.
  uint32_t notesStart;
  uint32_t notesEnd;
  TaskTable tasks;
  KeyedTextTable keyedTexts;
  CalendarIndexCache calendars;
  PropsTextIndex propsTexts;
  ProjectTitle projectTitle;
  // Stream sizes, each measured once; 0 until then.
  uint32_t taskFixed2MetaBytes;
  uint32_t calendarFixed2MetaBytes;
  uint32_t calendarFixedMetaBytes;
  uint32_t calendarVarMetaBytes;
  uint32_t calendarVar2DataBytes;
  uint32_t outlineCodeVarMetaBytes;
  uint32_t outlineCodeVar2DataBytes;
  uint32_t propsBytes;
  uint8_t taskFixed2MetaMeasured, calendarFixed2MetaMeasured, calendarFixedMetaMeasured, calendarVarMetaMeasured;
  uint8_t calendarVar2DataMeasured, outlineCodeVarMetaMeasured, outlineCodeVar2DataMeasured, propsMeasured;
};

// The third GUID holder (PutGuidText kind 3): the GUID of the current task's
// calendar, or a copy of the resource GUID. Cleared before every task and
// resource row.
struct RowGuids {
  RecordGuid third;
};

// Values carried from one task row to the next. They sit in the save area, so
// that a host that returns to an earlier position also returns to them.
inline constexpr unsigned kOutlineCounterCount = 256;
struct TaskCarry {
  uint16_t outlineDepth;  // 0 before the first task
  uint16_t outlineCounters[kOutlineCounterCount];
  uint16_t inheritanceMarker;  // outline level of the last task marked for field 275
  uint8_t lastTaskFlag;        // flag58 of the last task row loaded
  // What the section's rows may still take from the task variable streams:
  // items that point again and again at one long value, or rows whose unique
  // ids share the low half that names a run of items, would otherwise cost
  // the rows (or items) times the stream.
  RowReadBudgets budgets;
};
