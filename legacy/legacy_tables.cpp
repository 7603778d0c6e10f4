/*
 * Creates the document's legacy tables on first demand, keeps them through one pointer in the
 * document state, and frees them there.
 */
#include "legacy/legacy_tables.h"

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"

LegacyTables* LegacyTablesOf(VwInstance* instance) {
  LegacyTables*& tables = instance->state.legacyTables;
  if (tables == nullptr) {
    tables = static_cast<LegacyTables*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(LegacyTables)));
    // The pointer stays null here, so a later call tries the allocation again.
    if (tables == nullptr) SOAbort(instance, kAbortOutOfMemory);
  }
  return tables;
}

const LegacyTables* ExistingLegacyTables(const VwInstance* instance) { return instance->state.legacyTables; }

void ReleaseLegacyTables(VwInstance* instance) {
  LegacyTables*& tables = instance->state.legacyTables;
  if (tables == nullptr) return;
  LegacyCalendarTable::Release(&tables->calendars);
  UidMap::Release(&tables->resourcePositions.positionOfRow);
  HeapFree(GetProcessHeap(), 0, tables);
  // Clears the document's own pointer through the reference, so a second release returns early.
  tables = nullptr;
}
