/*
 * Keeps a map from file id to entry points, shared by all threads under one mutex, and opens
 * support filters from it. Opening copies the entry points to the caller and records a new handle
 * for the calling thread, which is how SupportRangeOfThisThread finds the byte range. Close each
 * handle once, on the thread that opened it, since closing clears only the current thread's
 * record.
 */
#include "host/engine/support_filters.h"

#include <atomic>
#include <map>
#include <mutex>

#include "host/rtf/rtf_support_filter.h"

namespace planhost {
namespace {

struct SupportFilterHandle {
  uint16_t fileId;
  HostStream* range;
};

std::map<uint16_t, SupportFilterRoutines> DefaultSupportFilters() {
  return {{kSupportFilterFileId, RtfSupportFilterRoutines()}};
}

std::mutex registryMutex;
// Built with the defaults on first use, so it does not depend on the order in which static objects
// are initialised. Hold registryMutex for as long as the returned reference is used.
std::map<uint16_t, SupportFilterRoutines>& Registry() {
  static std::map<uint16_t, SupportFilterRoutines> registry = DefaultSupportFilters();
  return registry;
}
std::atomic<int64_t> openHandles{0};

// Documents convert on many threads at once, each with its own.
thread_local SupportFilterHandle* openedOnThisThread = nullptr;

}  // namespace

void RegisterSupportFilter(uint16_t fileId, const SupportFilterRoutines& routines) {
  std::lock_guard lock(registryMutex);
  Registry()[fileId] = routines;
}

void UnregisterSupportFilter(uint16_t fileId) {
  std::lock_guard lock(registryMutex);
  Registry().erase(fileId);
}

void RestoreDefaultSupportFilters() {
  std::lock_guard lock(registryMutex);
  Registry() = DefaultSupportFilters();
}

HostStream* SupportRangeOfThisThread() { return openedOnThisThread != nullptr ? openedOnThisThread->range : nullptr; }

int64_t OpenSupportFilterCount() { return openHandles.load(); }

}  // namespace planhost

using planhost::Registry;

// Returns 0 on success and -1 for a null output pointer or an unregistered id; in the latter case
// the handle is null and routines is left untouched.
HOST_SERVICE_API int32_t FAOpenSupportFilter(HostStream* range, uint16_t fileId, SupportFilterRoutines* routines,
                                             void** filterHandle) {
  if (routines == nullptr || filterHandle == nullptr) return -1;
  *filterHandle = nullptr;
  {
    std::lock_guard lock(planhost::registryMutex);
    const auto it = Registry().find(fileId);
    if (it == Registry().end()) return -1;
    *routines = it->second;
  }
  auto* handle = new planhost::SupportFilterHandle{fileId, range};
  planhost::openedOnThisThread = handle;
  *filterHandle = handle;
  planhost::openHandles.fetch_add(1);
  return 0;
}

// The routine-table copy heads the nested filter's instance, which leads back
// to the instance that lent it.
HOST_SERVICE_API void* FASwitchFilterContext(void*, void* routineTableCopy) {
  if (routineTableCopy == nullptr) return nullptr;
  return static_cast<NestedFilterContext*>(routineTableCopy)->owner;
}

HOST_SERVICE_API void FACloseSupportFilter(void* filterHandle) {
  if (filterHandle == nullptr) return;
  auto* handle = static_cast<planhost::SupportFilterHandle*>(filterHandle);
  // A later open on this thread may have replaced the record, and closing the older handle must
  // not clear the newer one.
  if (planhost::openedOnThisThread == handle) planhost::openedOnThisThread = nullptr;
  delete handle;
  planhost::openHandles.fetch_sub(1);
}
