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
// above previous (the first row for 0), positions "FixedData" past the
// row's unique id and returns that id; 0 at the end of the table. An empty
// index is reported with 9. An index whose highest unique id is 0xFFFFFFFF
// ends after its first row.
uint32_t SeekNextAssignmentRow(uint32_t previous, VwInstance* instance);
// Applies the variable items of the row with the record's unique id.
void LoadAssignmentVarItems(VwInstance* instance);
