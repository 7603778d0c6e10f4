#include "assignments/assignment_loader.h"

#include <cstring>

#include "filter/vw_instance.h"

// The assignment rows are not read yet: the table reports no further row.

void ClearAssignmentRecord(VwInstance* instance) {
  std::memset(&instance->state.assignmentRecord, 0, sizeof instance->state.assignmentRecord);
}

uint32_t LoadAssignmentRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadAssignmentRow1233(VwInstance*) { return 0xFFFFFFFF; }
void WriteAssignmentRecord(VwInstance*) {}
