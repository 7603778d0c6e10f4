#include "links/link_table.h"

#include "filter/vw_instance.h"

// The links are not read yet: no table is built, and every task shows the
// field of a document without links.
void LinkTable::Build(VwInstance*) {}
void LinkTable::AddSuccessor(uint32_t, uint32_t, VwInstance*) {}
void LinkTable::AddPredecessor(uint32_t, uint32_t, VwInstance*) {}
const LinkRecord* LinkTable::Find(const LinkTable*, uint32_t) { return nullptr; }
void LinkTable::Release(LinkTable* table) { *table = LinkTable{}; }
