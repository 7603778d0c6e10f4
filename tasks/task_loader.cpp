#include "tasks/task_loader.h"

#include <cstring>

#include "filter/vw_instance.h"

// Stub: zeroes the record.
void ClearTaskRecord(VwInstance* instance) {
  std::memset(&instance->state.taskRecord, 0, sizeof instance->state.taskRecord);
}

// Stubs: report no further row until the task loaders are built.
uint32_t LoadTaskRow(VwInstance*, uint32_t) { return kNoFurtherRow; }
uint32_t LoadTaskRow1233(VwInstance*, uint32_t) { return kNoFurtherRow; }
uint32_t SeekNextTaskRow(uint32_t, VwInstance*) { return 0; }
void LoadTaskVarItems(uint32_t, VwInstance*) {}

uint32_t TaskRecordRowNumber(const VwInstance* instance) { return instance->state.taskRecord.rowNumber; }
