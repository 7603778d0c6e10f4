#include "legacy/legacy_readers.h"

// Stubs: report no further row until the resource reader is built.
uint32_t LoadLegacyResourceRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LegacyResourcePositionAfter(VwInstance*, uint32_t) { return 0; }
void ReadLegacyResourceItem(uint32_t, uint32_t, const uint8_t*, VwInstance*) {}
