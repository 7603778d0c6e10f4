// The resource row being written: filled by the resource loaders, read by
// the resource writer, cleared before every row.
#pragma once

#include <cstdint>

inline constexpr unsigned kResourceRecordBytes = 2696;

struct ResourceRecord {
  uint8_t bytes[kResourceRecordBytes];
};
static_assert(sizeof(ResourceRecord) == kResourceRecordBytes);
