// LegacyIndex: the task index of the legacy format, built from the task
// "FixFix   0" stream of fixed-size records, so that the legacy task reader
// steps through tasks by row id as the block-table loaders do.
#pragma once

#include <cstdint>

struct VwInstance;

struct LegacyIndex {
  // Indexes the live task records into the task FixedIndex and sets its
  // built flag. A second build in the same document adds nothing.
  static void Build(VwInstance* instance);
};
