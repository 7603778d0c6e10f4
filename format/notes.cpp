#include "format/notes.h"

#include "blocks/var_index.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"

namespace {

StringHolder* RowNotesText(uint16_t kind, VwInstance* instance) {
  switch (kind) {
    case kNotesOfTask: return &instance->state.taskRecord.notesText;
    case kNotesOfResource: return &instance->state.resourceRecord.notesText;
    case kNotesOfAssignment: return &instance->state.assignmentRecord.notesText;
    default: return nullptr;
  }
}

// The field of a row without notes.
void WriteNoNotes(VwInstance* instance) {
  SONextField(instance);
  SOEmitCode(instance, ' ');
}

}  // namespace

void PutNotes(uint16_t kind, VwInstance* instance) {
  TaskTables& tables = instance->state.taskTables;
  if (tables.notesStart == 0) {
    WriteNoNotes(instance);
    return;
  }
  // A row with notes: their stored value is not handed to the host's
  // support filter yet, so the field shows as for a row without them, and
  // the notes of the row are consumed as they would be after the nested
  // filter ran.
  WriteNoNotes(instance);
  if (StringHolder* text = RowNotesText(kind, instance)) ReleaseStringHolder(text);
  tables.notesStart = 0;
  tables.notesEnd = 0;
}
