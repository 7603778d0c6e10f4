#include "tasks/task_loader.h"

#include <cstring>

#include "filter/vw_instance.h"

// The task rows are not read yet: every table reports that it has no
// further row, so that a document still reads to its end.

void ClearTaskRecord(VwInstance* instance) {
  std::memset(&instance->state.taskRecord, 0, sizeof instance->state.taskRecord);
}

void EmitProjectSummaryTask(VwInstance*) {}

uint32_t LoadTaskRow(VwInstance*, uint32_t) { return kNoFurtherRow; }
uint32_t LoadTaskRow1233(VwInstance*, uint32_t) { return kNoFurtherRow; }
void WriteTaskRecord(VwInstance*) {}
uint32_t TaskRecordRowNumber(const VwInstance*) { return 0; }
