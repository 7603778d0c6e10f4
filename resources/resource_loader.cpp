#include "resources/resource_loader.h"

#include <cstring>

#include "filter/vw_instance.h"

// The resource rows are not read yet: the table reports no further row.

void ClearResourceRecord(VwInstance* instance) {
  std::memset(&instance->state.resourceRecord, 0, sizeof instance->state.resourceRecord);
}

uint32_t LoadResourceRow(VwInstance*) { return 0xFFFFFFFF; }
uint32_t LoadResourceRow1233(VwInstance*) { return 0xFFFFFFFF; }
void WriteResourceRecord(VwInstance*) {}
uint32_t SeekNextResourceRow(VwInstance*, uint32_t) { return 0; }
