#include "links/legacy_calendar_table.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "legacy/legacy_tables.h"

// Stubs until the calendar table is read: no table, so every base calendar
// shows "NA".
void LegacyCalendarTable::Build(VwInstance*) {}

void LegacyCalendarTable::BaseCalendarName(uint32_t, VwInstance* instance) {
  SOEmitCode(instance, 'N');
  SOEmitCode(instance, 'A');
}

void LegacyCalendarTable::Release(LegacyCalendarTable* table) {
  UidMap::Release(&table->entryOfId);
  *table = LegacyCalendarTable{};
}
