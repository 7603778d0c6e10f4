#include "tasks/task_side_tables.h"

#include "filter/vw_instance.h"

// Stubs until the side tables are built.
void UpdateOutlineNumber(uint16_t, VwInstance*) {}
void LoadTaskFixed2(uint32_t, VwInstance*) {}
void BuildKeyedTextTable(VwInstance*) {}
uint32_t FindCalendarIndex(uint32_t, VwInstance*) { return 0; }
void LoadCalendarGuid(uint32_t, VwInstance*) {}
void LoadCalendarName(StringHolder*, VwInstance*) {}
void AddToTaskTable(VwInstance*) {}
void LoadPropsText(VwInstance*) {}
const TaskTableEntry* FindTaskTableEntry(const VwInstance*, uint32_t) { return nullptr; }
void ReleaseTaskTables(VwInstance*) {}
