// Assignment rows of the block-table generations: clearing the assignment
// record, finding the next row in unique-id order and loading it.
#pragma once

#include <cstdint>

struct VwInstance;

// Zeroes the record, then marks the days of its stamps and day groups
// absent (kAbsentCode); the notes range starts empty.
void ClearAssignmentRecord(VwInstance* instance);
// The next assignment row after the row counter's, loaded into the record:
// its unique id, or 0xFFFFFFFF when the table has no further row. (A row
// whose own unique id is 0xFFFFFFFF cannot be told from the end.)
uint32_t LoadAssignmentRow(VwInstance* instance);
uint32_t LoadAssignmentRow1233(VwInstance* instance);
// Moves the assignment index cursor to the row with the lowest unique id
// (first) or to the row with the lowest unique id above previous, positions
// "FixedData" past the row's unique id and gives that id: false at the end
// of the table. A row's unique id may be 0. An empty index is reported with
// 9. An index whose highest unique id is 0xFFFFFFFF ends after its first
// row.
bool SeekNextAssignmentRow(bool first, uint32_t previous, uint32_t* uniqueId, VwInstance* instance);
// Applies the variable items of the row with the record's unique id.
void LoadAssignmentVarItems(VwInstance* instance);
