// Task rows: clearing the task record, loading the next row into it and
// writing it as a record of the task section.
#pragma once

#include <cstdint>

struct VwInstance;

// What a loader returns when the table has no further row.
inline constexpr uint32_t kNoFurtherRow = 0xFFFFFFFF;

void ClearTaskRecord(VwInstance* instance);
// The project's own summary task, ahead of the first task row.
void EmitProjectSummaryTask(VwInstance* instance);
// The next task row of a block-table file (the 2013 generation has its own
// layout and loader), or
// kNoFurtherRow.
uint32_t LoadTaskRow(VwInstance* instance, uint32_t argument);
uint32_t LoadTaskRow1233(VwInstance* instance, uint32_t argument);
void WriteTaskRecord(VwInstance* instance);
// Row number of the task in the record.
uint32_t TaskRecordRowNumber(const VwInstance* instance);
