// The task row being written: filled by the task loaders, read by the task
// writer, cleared before every row.
#pragma once

#include <cstdint>

inline constexpr unsigned kTaskRecordBytes = 5840;

struct TaskRecord {
  uint8_t bytes[kTaskRecordBytes];
};
static_assert(sizeof(TaskRecord) == kTaskRecordBytes);
