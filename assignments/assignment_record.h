// The assignment row being written: filled by the assignment loaders, read
// by the assignment writer, cleared before every row.
#pragma once

#include <cstdint>

inline constexpr unsigned kAssignmentRecordBytes = 2448;

struct AssignmentRecord {
  uint8_t bytes[kAssignmentRecordBytes];
};
static_assert(sizeof(AssignmentRecord) == kAssignmentRecordBytes);
