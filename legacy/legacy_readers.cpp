#include "legacy/legacy_readers.h"

// The legacy rows are not read yet: every table reports that it has no
// further row.

uint32_t LoadLegacyTaskRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadLegacyResourceRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadLegacyAssignmentRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t PositionLegacyTask(VwInstance*, uint32_t) { return 0; }
uint32_t LegacyResourcePositionAfter(VwInstance*, uint32_t) { return 0; }
