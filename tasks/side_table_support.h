// What the task side tables share: stream lengths measured once, item counts
// bounded by what a stream can hold, the GUID of a "Fixed2Data" block, and
// the release of the tables kept in files of their own.
#pragma once

#include <cstdint>

#include "filter/record_cells.h"
#include "storage/buffered_stream.h"

struct TaskTable;
struct TaskTables;
struct VwInstance;

namespace side_tables {

// The reader's stream length, measured on the first call and kept in *bytes.
uint32_t CachedLength(BufferedStream* reader, uint32_t* bytes, uint8_t* measured);

// Positions the reader; a position past 32 bits lies beyond every stream and
// reads EndOfData as any position past the end does.
void SeekTo(BufferedStream* reader, uint64_t position);
uint32_t ReadU32At(BufferedStream* reader, uint64_t position);

// The calendar "VarMeta" of the 12-byte items: how many of its items start
// inside the stream (measured once, in the task tables), and item k's
// calendar id and "Var2Data" offset when it is a name item. Both the task
// and the resource side name calendars through these.
uint32_t CalendarVarItems(BufferedStream* varMeta, TaskTables& tables);
bool CalendarNameItem(BufferedStream* varMeta, uint32_t k, uint32_t* calendarId, uint32_t* offset);

// Of count items of itemBytes from byte first, how many start inside a
// stream of streamBytes. An item starting past the end reads as EndOfData
// bytes only, so the items beyond these all read alike.
uint32_t ItemsStartingInStream(uint32_t count, uint32_t streamBytes, uint32_t first, uint32_t itemBytes);

// The 16-byte GUID at offset: a u32 and two u16 little-endian, then a u16
// and a 48-bit group (u32 high, u16 low) big-endian.
void ReadGuid(BufferedStream* reader, uint64_t offset, RecordGuid* guid);

// Whether the document's generation reads the task's second fixed data and
// the calendar and outline-code tables.
bool GenerationHasSideTables(const VwInstance* instance);

// Free everything the table holds and leave it empty.
void ReleaseTaskTable(TaskTable* table);
void ReleasePropsIndex(VwInstance* instance);

}  // namespace side_tables
