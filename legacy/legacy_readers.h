// The rows of the legacy format: the task, resource and assignment readers,
// which load a row's fixed record from its table's "FixFix   0" stream and
// its keyed items from "FixDeferFix   0" into the same records as the
// block-table loaders fill.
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

// The item readers: one item of a row's list (key, data size, data) applied
// to the table's record.
void ReadLegacyTaskItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance);
void ReadLegacyResourceItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance);
void ReadLegacyAssignmentItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance);
