#include "resources/resource_table.h"

#include "filter/vw_instance.h"

// Stubs: no row is entered yet.
void AddToResourceTable(VwInstance*) {}

const ResourceTableEntry* FindResourceTableEntry(const VwInstance*, uint32_t) { return nullptr; }

void ReleaseResourceTable(ResourceTable* table) { *table = {}; }
