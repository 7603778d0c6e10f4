#include "legacy/legacy_readers.h"

// Stubs: report no further row until the assignment reader is built.
uint32_t LoadLegacyAssignmentRow(VwInstance*) { return 0xFFFFFFFF; }
void ReadLegacyAssignmentItem(uint32_t, uint32_t, const uint8_t*, VwInstance*) {}
