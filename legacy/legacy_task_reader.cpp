#include "legacy/legacy_readers.h"

// Stubs: report no further row until the task reader is built.
uint32_t LoadLegacyTaskRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t PositionLegacyTask(VwInstance*, uint32_t) { return 0; }
void ReadLegacyTaskItem(uint32_t, uint32_t, const uint8_t*, VwInstance*) {}
