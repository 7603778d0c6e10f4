// The rows of the legacy format ("FixFix   0" streams): the task index and
// the task, resource and assignment readers.
#pragma once

#include <cstdint>

struct VwInstance;

// The next legacy row, or 0xFFFFFFFF when the table has no further row.
uint32_t LoadLegacyTaskRow(VwInstance* instance);
uint32_t LoadLegacyResourceRow(VwInstance* instance);
uint32_t LoadLegacyAssignmentRow(VwInstance* instance);
// Positions the task reader on the task numbered number: 0 when there is none.
uint32_t PositionLegacyTask(VwInstance* instance, uint32_t number);
// Stream position of the resource record after row: 0 when there is none.
uint32_t LegacyResourcePositionAfter(VwInstance* instance, uint32_t row);
