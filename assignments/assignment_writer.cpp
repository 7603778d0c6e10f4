#include "assignments/assignment_writer.h"

#include "filter/vw_instance.h"

// Stub: will join the row to its task and resource and write its fields in
// catalogue order.
uint32_t WriteAssignmentRecord(VwInstance* instance) {
  ReleaseAssignmentStrings(instance);
  return 1;
}

void ReleaseAssignmentStrings(VwInstance* instance) {
  AssignmentRecord& record = instance->state.assignmentRecord;
  for (StringHolder& text : record.texts) ReleaseStringHolder(&text);
  for (StringHolder* holder :
       {&record.spareText, &record.linkText, &record.linkAddress, &record.linkSubAddress, &record.notesText})
    ReleaseStringHolder(holder);
}
