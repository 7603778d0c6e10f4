// Assignment rows: clearing the assignment record, loading the next row into
// it and writing it as a record of the assignment section.
#pragma once

#include <cstdint>

struct VwInstance;

void ClearAssignmentRecord(VwInstance* instance);
// The next assignment row, or 0xFFFFFFFF when the table has no further row.
uint32_t LoadAssignmentRow(VwInstance* instance);
uint32_t LoadAssignmentRow1233(VwInstance* instance);
