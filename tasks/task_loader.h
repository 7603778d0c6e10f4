// Task rows of the block-table generations: clearing the task record and
// loading the next row into it.
#pragma once

#include <cstdint>

struct VwInstance;

// What a loader returns when the table has no further row.
inline constexpr uint32_t kNoFurtherRow = 0xFFFFFFFF;

// Zeroes the record and sets its absent markers.
void ClearTaskRecord(VwInstance* instance);
// The next task row (2000, 2007 and 2010 generations; the 2013 generation has
// its own layout and loader): its row number, the expected number for a gap
// in the numbering, or kNoFurtherRow. positioned 1: the reader already stands
// on the project summary row, whose variable items are loaded; only the fixed
// record and what follows it are read.
uint32_t LoadTaskRow(VwInstance* instance, uint32_t positioned);
uint32_t LoadTaskRow1233(VwInstance* instance, uint32_t positioned);
// Moves the task index cursor to the next row and positions the "FixedData"
// reader on it: the row number, expected for a gap, 0 at the end.
uint32_t SeekNextTaskRow(uint32_t expected, VwInstance* instance);
// Applies the row's variable items to the record; unique id 0 is the project
// summary row.
void LoadTaskVarItems(uint32_t uniqueId, VwInstance* instance);
// Frees what the variable-item reads keep for the document.
void ReleaseTaskVarItems(VwInstance* instance);
// The items that the task "FixedMeta" stream holds from its first item, as
// the summary scan counts them (the index reads the rows from a later one);
// measured once. No gap in the numbering reaches past it.
uint32_t TaskFixedMetaItems(VwInstance* instance);
// Row number of the task in the record.
uint32_t TaskRecordRowNumber(const VwInstance* instance);
