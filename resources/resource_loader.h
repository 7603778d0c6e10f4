// Resource rows of the block-table generations: clearing the resource
// record and loading the next row into it, step by step. The legacy
// generations' reader fills the same record.
#pragma once

#include <cstdint>

struct VwInstance;

// Zeroes the record and the row's other members, and sets the absent days.
void ClearResourceRecord(VwInstance* instance);
// The next resource row (2000, 2007 and 2010 generations; the 2013
// generation has its own layout and loader): its row number, the expected
// number for a gap in the numbering (an empty record), or 0xFFFFFFFF when
// the table has no further row.
uint32_t LoadResourceRow(VwInstance* instance);
uint32_t LoadResourceRow1233(VwInstance* instance);
// Moves the resource index cursor on to the next row and positions the
// resource "FixedData" reader on its record: the row's number, expected for
// a gap (blankRow set), 0 at the end of the table.
uint32_t SeekNextResourceRow(VwInstance* instance, uint32_t expected);

// The steps of a row after its fixed record.
// The name of the row's base calendar, into baseCalendarName.
void LoadBaseCalendarName(VwInstance* instance);
// Applies the row's variable items to the record.
void LoadResourceVarItems(VwInstance* instance);
// The row's GUID and kind flags, from its entry (the FixedIndex ordinal) in
// "Fixed2Meta".
void LoadResourceFixed2(uint32_t ordinal, VwInstance* instance);

// Frees what the variable-item and calendar reads keep for the document.
void ReleaseResourceVarItems(VwInstance* instance);
void ReleaseBaseCalendarLookups(VwInstance* instance);
