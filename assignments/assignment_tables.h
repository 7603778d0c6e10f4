// The per-document state of the assignment section beside the row itself:
// the sizes and positions measured once.
#pragma once

#include <cstdint>

struct AssignmentTables {
  uint32_t reserved;
};

struct VwInstance;

// Releases everything measured for the document.
void ReleaseAssignmentTables(VwInstance* instance);
