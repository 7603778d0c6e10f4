#include "tasks/task_loader.h"

#include <cstring>

#include "filter/vw_instance.h"

// Stub: zeroes the record. The absent markers (kAbsentCode in the codes and
// stamp days) and the third GUID holder come with the loaders that fill them.
void ClearTaskRecord(VwInstance* instance) {
  std::memset(&instance->state.taskRecord, 0, sizeof instance->state.taskRecord);
}

// Stub: will measure the fixed record size and, for the 2007 generation and
// later, load and write the project's own summary task; writes nothing yet.
void EmitProjectSummaryTask(VwInstance*) {}

// Stubs: report no further row until the task loaders are built; every
// document still reads to its end break.
uint32_t LoadTaskRow(VwInstance*, uint32_t) { return kNoFurtherRow; }
uint32_t LoadTaskRow1233(VwInstance*, uint32_t) { return kNoFurtherRow; }

// Stub: will write the record's fields in catalogue order and release its
// strings; no row reaches it yet.
void WriteTaskRecord(VwInstance*) {}

uint32_t TaskRecordRowNumber(const VwInstance* instance) { return instance->state.taskRecord.rowNumber; }
