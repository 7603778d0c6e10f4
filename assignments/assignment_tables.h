// The per-document state of the assignment section beside the row itself:
// what is measured once per document. (The cached "VarMeta" and "Var2Data"
// lengths live in the assignment VarIndex.) The instance has room for one
// pointer here, so the lookups live on the heap, made on the first row.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"

struct AssignmentFixedShape;

struct AssignmentLookups {
  // The layout of the table's records, chosen on the first row from their
  // spacing (null: none fits, reported once), and the "FixedData" length.
  const AssignmentFixedShape* shape;
  uint32_t fixedDataLength;
  uint8_t shapeChosen;
  // The highest unique id of the assignment index: every row after the
  // first compares with it.
  uint32_t highestUniqueId;
  uint8_t highestKnown;
  // 2000 generation: the position of each 16-bit row id's first 8-byte
  // item, from one pass over "VarMeta" (0: none); null until the first row
  // reads its items, and while memory runs out.
  uint32_t* keyedItemStarts;
  // 2000 generation: how far above the table the keys sit
  // (kKeyedAssignmentKeyOffsets), measured on the first row.
  uint16_t keyOffset;
  uint8_t keyOffsetMeasured;
  // Later generations: where a whole-item scan from byte 0 meets each
  // unique id first, for the rows the index found no item for.
  WholeItemStarts wholeItemStarts;
};

struct AssignmentTables {
  AssignmentLookups* lookups;  // null until the first row, and while memory runs out
};

struct VwInstance;

// The document's lookups, made on first use; null when memory ran out
// (reported with 30): each row then finds what it needs on its own.
AssignmentLookups* AssignmentLookupsOf(VwInstance* instance);
// Releases everything measured for the document.
void ReleaseAssignmentTables(VwInstance* instance);
