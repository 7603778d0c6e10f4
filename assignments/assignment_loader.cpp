#include "assignments/assignment_loader.h"

#include <cstring>

#include "assignments/assignment_tables.h"
#include "filter/vw_instance.h"

// Stub: zeroes the record. The absent markers (kAbsentCode in the stamp days
// and the day groups) come with the loaders that fill them.
void ClearAssignmentRecord(VwInstance* instance) {
  std::memset(&instance->state.assignmentRecord, 0, sizeof instance->state.assignmentRecord);
}

// Stubs: report no further row until the assignment loaders are built; the
// section and the document still end with their breaks.
uint32_t LoadAssignmentRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadAssignmentRow1233(VwInstance*) { return 0xFFFFFFFF; }

// Stub: nothing is measured yet.
void ReleaseAssignmentTables(VwInstance*) {}
