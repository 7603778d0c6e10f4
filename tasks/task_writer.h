// The task writer: one record of the task section per loaded row, one value
// per catalogue field, in catalogue order.
#pragma once

#include <cstdint>

struct VwInstance;

// Writes the task record and releases its strings; 1.
uint32_t WriteTaskRecord(VwInstance* instance);
// Frees every text of the task record and leaves each holder empty.
void ReleaseTaskStrings(VwInstance* instance);
