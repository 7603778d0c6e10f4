#include "blocks/fixed_index.h"

uint32_t FixedIndex::Build(FixedIndex*, BufferedStream*, BufferedStream*, uint32_t, uint32_t, uint32_t, uint32_t,
                           uint8_t* builtFlag, uint16_t, uint8_t, VwInstance*) {
  *builtFlag = 1;
  return 0;
}

uint32_t FixedIndex::Insert(FixedIndex*, FixedRowEntry*, uint32_t, VwInstance*) { return 0; }

void FixedIndex::Release(FixedIndex* index) { index->cursor = nullptr; }
