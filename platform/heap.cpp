#include "platform/platform.h"

#include <cstdlib>
#include <cstring>

// Built with PLATFORM_HEAP_TEST_CONTROLS (the planplatform_testing library),
// the heap counts its calls and blocks and can be made to refuse one
// allocation; the shipping heap does neither.
#if defined(PLATFORM_HEAP_TEST_CONTROLS)
#include <atomic>

#include "platform/heap_test_controls.h"
#endif

namespace {

// The one process heap. Its handle is an address that is never dereferenced.
char processHeapTag;

// Each block carries its size in a header ahead of the caller's bytes, so
// that HeapReAlloc can zero a grown tail as the system heap does. The header
// is 16 bytes to keep the caller's block aligned like malloc's.
struct alignas(16) BlockHeader {
  size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

#if defined(PLATFORM_HEAP_TEST_CONTROLS)
std::atomic<uint64_t> allocationCalls{0};
std::atomic<uint64_t> failingCall{0};
std::atomic<int32_t> failureFired{0};
std::atomic<int64_t> liveBlocks{0};
std::atomic<uint64_t> liveBytes{0};
std::atomic<uint64_t> peakBytes{0};

// Counts one allocation call; true when this call is the one armed to fail.
bool NextAllocationFails() {
  const uint64_t number = allocationCalls.fetch_add(1) + 1;
  const uint64_t armed = failingCall.load();
  if (armed != 0 && number == armed) {
    failureFired.store(1);
    return true;
  }
  return false;
}

void CountBlock(int64_t change) { liveBlocks.fetch_add(change); }

void CountBytes(size_t taken, size_t given) {
  const uint64_t now = liveBytes.fetch_add(taken - given) + taken - given;
  uint64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
}
#else
constexpr bool NextAllocationFails() { return false; }
constexpr void CountBlock(int64_t) {}
constexpr void CountBytes(size_t, size_t) {}
#endif

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

// The calling thread's ceiling (0: none), the bytes its blocks hold, and
// whether the ceiling refused an allocation.
struct ThreadHeap {
  uint64_t limit = 0;
  int64_t held = 0;
  int64_t charged = 0;  // PlatformChargeThreadHeap's, since the ceiling was set
  bool limitReached = false;
};
thread_local ThreadHeap threadHeap;

// Whether the calling thread may hold grow more bytes; notes a refusal.
bool WithinThreadLimit(size_t grow) {
  ThreadHeap& heap = threadHeap;
  if (heap.limit == 0 || grow == 0) return true;
  const int64_t total = heap.held + heap.charged;
  const uint64_t held = total > 0 ? static_cast<uint64_t>(total) : 0;
  if (grow <= heap.limit && held <= heap.limit - grow) return true;
  heap.limitReached = true;
  return false;
}

void CountThreadBytes(int64_t change) { threadHeap.held += change; }

}  // namespace

PLATFORM_API PlatformHeapHandle GetProcessHeap(void) { return &processHeapTag; }

PLATFORM_API void* HeapAlloc(PlatformHeapHandle, uint32_t flags, size_t bytes) {
  if (NextAllocationFails()) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHeader) || !WithinThreadLimit(bytes)) return nullptr;
  void* raw = (flags & kHeapZeroMemory) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                        : std::malloc(sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = bytes;
  CountBlock(1);
  CountThreadBytes(static_cast<int64_t>(bytes));
  CountBytes(bytes, 0);
  return header + 1;
}

PLATFORM_API void* HeapReAlloc(PlatformHeapHandle, uint32_t flags, void* block, size_t bytes) {
  if (block == nullptr) return nullptr;
  if (NextAllocationFails()) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  const size_t oldSize = HeaderOf(block)->size;
  if (bytes > oldSize && !WithinThreadLimit(bytes - oldSize)) return nullptr;
  void* raw = std::realloc(HeaderOf(block), sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->size = bytes;
  CountThreadBytes(static_cast<int64_t>(bytes) - static_cast<int64_t>(oldSize));
  CountBytes(bytes, oldSize);
  if ((flags & kHeapZeroMemory) && bytes > oldSize) {
    std::memset(reinterpret_cast<unsigned char*>(header + 1) + oldSize, 0, bytes - oldSize);
  }
  return header + 1;
}

PLATFORM_API int32_t HeapFree(PlatformHeapHandle, uint32_t, void* block) {
  if (block != nullptr) {
    CountThreadBytes(-static_cast<int64_t>(HeaderOf(block)->size));
    CountBytes(0, HeaderOf(block)->size);
    std::free(HeaderOf(block));
    CountBlock(-1);
  }
  return 1;
}

PLATFORM_API void PlatformSetThreadHeapLimit(uint64_t bytes) {
  threadHeap.limit = bytes;
  threadHeap.charged = 0;
  threadHeap.limitReached = false;
}

PLATFORM_API void PlatformChargeThreadHeap(int64_t bytes) {
  ThreadHeap& heap = threadHeap;
  if (heap.limit == 0) return;
  heap.charged += bytes;
  const int64_t total = heap.held + heap.charged;
  if (total > 0 && static_cast<uint64_t>(total) > heap.limit) heap.limitReached = true;
}

PLATFORM_API int32_t PlatformThreadHeapLimitReached(void) { return threadHeap.limitReached ? 1 : 0; }

#if defined(PLATFORM_HEAP_TEST_CONTROLS)
PLATFORM_API void PlatformFailAllocation(uint64_t n) {
  failureFired.store(0);
  failingCall.store(n == 0 ? 0 : allocationCalls.load() + n);
}

PLATFORM_API uint64_t PlatformAllocationCalls(void) { return allocationCalls.load(); }

PLATFORM_API void PlatformResetAllocationCalls(void) {
  allocationCalls.store(0);
  failingCall.store(0);
  failureFired.store(0);
}

PLATFORM_API int32_t PlatformAllocationFailed(void) { return failureFired.load(); }

PLATFORM_API int64_t PlatformLiveBlocks(void) { return liveBlocks.load(); }
#endif

#if defined(PLATFORM_HEAP_TEST_CONTROLS)
PLATFORM_API uint64_t PlatformPeakBytes(void) { return peakBytes.load(); }

PLATFORM_API void PlatformResetPeakBytes(void) { peakBytes.store(liveBytes.load()); }
#endif
