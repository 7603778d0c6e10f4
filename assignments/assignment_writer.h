// The assignment writer: one record of the assignment section per loaded
// row, joined to its task and its resource, one value per catalogue field,
// in catalogue order.
#pragma once

#include <cstdint>

struct VwInstance;

// Writes the assignment record and releases its strings; 1.
uint32_t WriteAssignmentRecord(VwInstance* instance);
// Frees every text of the assignment record and leaves each holder empty.
void ReleaseAssignmentStrings(VwInstance* instance);
