#include "tasks/task_writer.h"

#include <initializer_list>

#include "filter/vw_instance.h"

// Stub until the field table is built: writes no field.
uint32_t WriteTaskRecord(VwInstance* instance) {
  ReleaseTaskStrings(instance);
  return 1;
}

void ReleaseTaskStrings(VwInstance* instance) {
  TaskRecord& record = instance->state.taskRecord;
  for (StringHolder* holder : {&record.name, &record.text56, &record.text78, &record.notesText, &record.linkText,
                               &record.linkAddress, &record.linkSubAddress, &record.propsText})
    ReleaseStringHolder(holder);
  for (StringHolder& text : record.customTexts) ReleaseStringHolder(&text);
}
