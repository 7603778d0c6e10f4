#include "format/value_formatting.h"

#include "filter/vw_instance.h"

// Stubs until the formatting operations are built.
void PutDecimal(uint32_t, VwInstance*) {}
void PutDuration(uint8_t, uint32_t, uint16_t, VwInstance*) {}
void PutHours(uint16_t, uint32_t, VwInstance*) {}
void PutVarianceHours(uint16_t, uint16_t, uint16_t, uint16_t, VwInstance*) {}
void PutLag(uint32_t, uint16_t, VwInstance*) {}
void PutLinkType(uint16_t, VwInstance*) {}
void PutGuidText(uint16_t, VwInstance*) {}
void PutAnsiText(const char*, VwInstance*) {}
void PutKeyedText(uint32_t, VwInstance*) {}
