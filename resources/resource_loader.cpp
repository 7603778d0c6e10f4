#include "resources/resource_loader.h"

#include <cstring>

#include "filter/vw_instance.h"
#include "resources/resource_tables.h"

// Stub: zeroes the record. The absent markers (kAbsentCode in the stamp days
// and the day groups) and the row's other per-row members come with the
// loaders that fill them.
void ClearResourceRecord(VwInstance* instance) {
  std::memset(&instance->state.resourceRecord, 0, sizeof instance->state.resourceRecord);
}

// Stubs: report no further row until the resource loaders are built; the
// section still ends with its end break.
uint32_t LoadResourceRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadResourceRow1233(VwInstance*) { return 0xFFFFFFFF; }

// Stub: nothing is measured yet.
void ReleaseResourceTables(VwInstance* instance) {
  ReleaseResourceTable(&instance->state.resourceTables.table);
  ReleaseStringHolder(&instance->state.resourceTables.baseCalendarName);
}

// Stub: will move the resource index cursor on to the row numbered row and
// position "FixedData" there; reports the end of the table until then.
uint32_t SeekNextResourceRow(VwInstance*, uint32_t) { return 0; }
