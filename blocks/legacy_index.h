// LegacyIndex: the task index of the legacy format, built from the task
// "FixFix   0" stream of fixed-size records, so that the legacy task reader
// steps through tasks by row id as the block-table loaders do.
#pragma once

#include <cstdint>

struct LegacyTaskRecordShape;
struct VwInstance;

struct LegacyIndex {
  // Indexes the live task records, laid out as the shape says, into the task
  // FixedIndex, notes their size and sets the index's built flag. A second
  // build in the same document adds nothing.
  static void Build(const LegacyTaskRecordShape& shape, VwInstance* instance);
};
