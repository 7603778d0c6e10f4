#include "blocks/var_index.h"

void ReleaseStringHolder(StringHolder* holder) { *holder = {}; }

void VarIndex::Build(FixedIndex*, uint8_t, BufferedStream*, VwInstance*) {}

VarItemScan VarItemScan::Start(BufferedStream* varMeta, uint32_t uniqueId, uint32_t varMetaPos,
                               uint32_t varMetaLength) {
  return VarItemScan{varMeta, uniqueId, varMetaPos, varMetaLength, false};
}

bool VarItemScan::Next(VarItemScan*, uint16_t*, uint32_t*) { return false; }

void ReadVarString(BufferedStream*, StringHolder*, uint32_t, uint32_t, uint32_t, VwInstance*) {}
