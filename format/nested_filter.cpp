#include "format/nested_filter.h"

#include <cstddef>
#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "storage/buffered_stream.h"

namespace {

void ClearNestedArea(VwInstance* instance) {
  std::memset(&instance->save.nested, 0, sizeof instance->save.nested);
}

void CallEntry(NestedFilterArea& area, unsigned entry, uint32_t argument) {
  if (SupportFilterEntry call = area.entries.entry[entry]) call(argument, &area);
}

void CloseHostStream(HostStream* stream) {
  if (stream != nullptr) stream->close(stream);
}

// A stream over bytes in memory, with the operations of a host stream, for
// the support filter to read as it reads a range of the host's. It owns
// nothing: closing it does nothing, and it lives while the support filter
// runs.
struct MemoryRange {
  HostStream operations;  // first, so that the range is its operations
  const uint8_t* bytes;
  uint32_t size;
  uint32_t position;

  static MemoryRange* Of(HostStream* self) { return reinterpret_cast<MemoryRange*>(self); }
  static int32_t Close(HostStream*) { return 0; }
  static int32_t Read(HostStream* self, void* buffer, uint32_t count, uint32_t* countRead) {
    MemoryRange* range = Of(self);
    const uint32_t left = range->size - range->position;
    const uint32_t taken = count < left ? count : left;
    if (taken != 0) std::memcpy(buffer, range->bytes + range->position, taken);
    range->position += taken;
    if (countRead != nullptr) *countRead = taken;
    return 0;
  }
  static int32_t Unused(HostStream*) { return -1; }
  // A position past the end is refused; the offset of a seek from the
  // current position or from the end is a signed 32-bit distance.
  static int32_t Seek(HostStream* self, uint16_t origin, uint32_t offset) {
    MemoryRange* range = Of(self);
    int64_t base = 0;
    if (origin == kHostSeekCurrent) base = range->position;
    if (origin == kHostSeekEnd) base = range->size;
    const int64_t target = origin == kHostSeekStart ? int64_t{offset} : base + static_cast<int32_t>(offset);
    if (target < 0 || target > range->size) return -1;
    range->position = static_cast<uint32_t>(target);
    return 0;
  }
  static int32_t Tell(HostStream* self, uint32_t* position) {
    *position = Of(self)->position;
    return 0;
  }
  // No storage, and no 64-bit positions.
  static int32_t GetInfo(HostStream*, uint32_t, uint64_t) { return -1; }
  static int32_t Open(HostStream**, uint32_t, void*, uint32_t) { return -1; }

  MemoryRange(const uint8_t* data, uint32_t byteCount)
      : operations{Close, Read, Unused, Seek, Tell, GetInfo, Open, nullptr, nullptr},
        bytes(data),
        size(byteCount),
        position(0) {}
};
static_assert(offsetof(MemoryRange, operations) == 0);

// Opens the support filter over range, which it closes again on failure.
bool OpenSupportFilterOn(HostStream* range, VwInstance* instance) {
  ClearNestedArea(instance);
  NestedFilterArea& area = instance->save.nested;
  area.source.range = range;
  area.fileId = kSupportFilterFileId;
  area.status = FAOpenSupportFilter(range, area.fileId, &area.entries, &area.filterHandle);
  if (area.status != 0) {
    CloseHostStream(range);
    ClearNestedArea(instance);
    return false;
  }
  // The nested filter writes through a copy of the routines, with the
  // host's own user words, so that its output reaches the host as the
  // filter's own.
  area.userWord1 = instance->userWord1;
  area.userWord2 = instance->userWord2;
  static_assert(sizeof area.routines == sizeof instance->routines.slot);
  std::memcpy(area.routines, instance->routines.slot, sizeof area.routines);
  area.owner = instance;
  return true;
}

}  // namespace

bool OpenSupportFilter(HostStream* stream, uint64_t start, uint64_t end, VwInstance* instance) {
  if (stream == nullptr) return false;
  HostOpenRangeRequest request{stream, start, end};
  HostStream* range = nullptr;
  if (stream->open(&range, kHostOpenByteRange, &request, 1) != 0 || range == nullptr) return false;
  return OpenSupportFilterOn(range, instance);
}

void RunSupportFilterOverBytes(const uint8_t* bytes, uint32_t byteCount, VwInstance* instance) {
  MemoryRange range(bytes, byteCount);
  if (OpenSupportFilterOn(&range.operations, instance)) RunSupportFilter(instance, byteCount);
}

void RunSupportFilter(VwInstance* instance, uint64_t rangeBytes) {
  NestedFilterArea& area = instance->save.nested;
  HostStream* range = area.source.range;
  BufferedStream* reader = BufferedStream::Create(range, rangeBytes);
  if (reader == nullptr) {
    // Never started, so not stopped either: only closed.
    SOAbort(instance, kAbortOutOfMemory);
    FACloseSupportFilter(area.filterHandle);
    CloseHostStream(range);
    ClearNestedArea(instance);
    return;
  }
  area.source.reader = reader;

  CallEntry(area, kSupportFilterEntryOpen, kSupportFilterOpenArgument);
  CallEntry(area, kSupportFilterEntryRun, 0);
  // The host hands back the instance that lent the routines; the filter
  // goes on with its own whatever it answers, since its callers hold it.
  FASwitchFilterContext(&area.switchContext, area.routines);
  std::memcpy(instance->routines.slot, area.routines, sizeof area.routines);
  CallEntry(area, kSupportFilterEntryClose, 0);
  FACloseSupportFilter(area.filterHandle);

  CloseHostStream(BufferedStream::Release(reader));
  ClearNestedArea(instance);
}
