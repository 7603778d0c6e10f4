#include "format/nested_filter.h"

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

}  // namespace

bool OpenSupportFilter(HostStream* stream, uint64_t start, uint64_t end, VwInstance* instance) {
  if (stream == nullptr) return false;
  HostOpenRangeRequest request{stream, start, end};
  HostStream* range = nullptr;
  if (stream->open(&range, kHostOpenByteRange, &request, 1) != 0 || range == nullptr) return false;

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
