// Resource rows: clearing the resource record, loading the next row into it
// and writing it as a record of the resource section.
#pragma once

#include <cstdint>

struct VwInstance;

void ClearResourceRecord(VwInstance* instance);
// The next resource row, or 0xFFFFFFFF when the table has no further row.
uint32_t LoadResourceRow(VwInstance* instance);
uint32_t LoadResourceRow1233(VwInstance* instance);
// Positions the resource index on the first row numbered row or above: 0
// when there is none.
uint32_t SeekNextResourceRow(VwInstance* instance, uint32_t row);
