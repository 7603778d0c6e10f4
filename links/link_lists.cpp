/*
 * Grows a zero-filled heap array by doubling, changing the caller's pointer and capacity only once
 * the allocation has succeeded.
 */
#include "links/link_lists.h"

#include "platform/platform.h"

bool GrowLinkArray(void** items, uint32_t* capacity, uint32_t firstCapacity, size_t itemBytes) {
  // From 0x80000000 up, doubling would wrap in 32 bits: 0x80000000 * 2 gives 0.
  if (*capacity > 0x7FFFFFFFu) return false;
  const uint32_t grown = *capacity == 0 ? firstCapacity : *capacity * 2;
  const size_t bytes = size_t{grown} * itemBytes;
  void* larger = *items == nullptr ? HeapAlloc(GetProcessHeap(), kHeapZeroMemory, bytes)
                                   : HeapReAlloc(GetProcessHeap(), kHeapZeroMemory, *items, bytes);
  if (larger == nullptr) return false;
  *items = larger;
  *capacity = grown;
  return true;
}
