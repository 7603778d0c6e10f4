// The resource writer: one record of the resource section per loaded row,
// one value per catalogue field, in catalogue order.
#pragma once

#include <cstdint>

struct VwInstance;

// Writes the resource record and releases its strings; 1.
uint32_t WriteResourceRecord(VwInstance* instance);
// Frees every text of the resource record and the row's base-calendar name,
// and leaves each holder empty.
void ReleaseResourceStrings(VwInstance* instance);
