#include "legacy/legacy_readers.h"

// Stubs: report no further row until the legacy readers are built; the
// sections still end with their breaks.
uint32_t LoadLegacyTaskRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadLegacyResourceRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadLegacyAssignmentRow(VwInstance*) { return 0xFFFFFFFF; }

// Stub: will move the task index on to the task numbered number and position
// "FixFix   0" there; reports no such task until then.
uint32_t PositionLegacyTask(VwInstance*, uint32_t) { return 0; }

// Stub: will scan the resource records from their start for the one after
// row; reports none until then.
uint32_t LegacyResourcePositionAfter(VwInstance*, uint32_t) { return 0; }
