#include "assignments/assignment_writer.h"

#include "filter/vw_instance.h"

// Stub: will join the row to its task and resource and write its fields in
// catalogue order.
uint32_t WriteAssignmentRecord(VwInstance* instance) {
  ReleaseAssignmentStrings(instance);
  return 1;
}

// Stub: no loader fills a string yet.
void ReleaseAssignmentStrings(VwInstance*) {}
