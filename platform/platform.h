// The platform services the filter imports: the process heap and wsprintfA.
// A small layer of the project's own over the C library, with the same names
// and calling shapes as the system services the filter was written against.
// The heap's test controls are declared in platform/heap_test_controls.h.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLATFORM_API extern "C" __attribute__((visibility("default")))

using PlatformHeapHandle = void*;

// HeapAlloc flag: the block is zeroed.
inline constexpr uint32_t kHeapZeroMemory = 0x00000008;

PLATFORM_API PlatformHeapHandle GetProcessHeap(void);
// Returns null when the heap refuses.
PLATFORM_API void* HeapAlloc(PlatformHeapHandle heap, uint32_t flags, size_t bytes);
// Returns null and leaves the block as it was when the heap refuses.
PLATFORM_API void* HeapReAlloc(PlatformHeapHandle heap, uint32_t flags, void* block, size_t bytes);
// Nonzero on success; a null block is accepted and does nothing.
PLATFORM_API int32_t HeapFree(PlatformHeapHandle heap, uint32_t flags, void* block);

// A ceiling on the bytes of the blocks that allocations made on the calling
// thread hold (what it allocated less what it freed); an allocation that
// would pass it is refused, as an exhausted heap refuses. 0 removes the
// ceiling. A host that reads each document on a thread of its own bounds
// each document's memory so.
PLATFORM_API void PlatformSetThreadHeapLimit(uint64_t bytes);
// Nonzero when an allocation on the calling thread was refused for its
// ceiling since the ceiling was last set, or when what was charged to it
// passed it.
PLATFORM_API int32_t PlatformThreadHeapLimitReached(void);
// Charges bytes that the calling thread allocated elsewhere (negative: that
// it freed) to its ceiling while one is set: the host's own memory for a
// document counts with the filter's. A charge is never refused; one that
// passes the ceiling marks it reached, and the filter's next allocation is
// refused. Setting the ceiling starts the charges from 0.
PLATFORM_API void PlatformChargeThreadHeap(int64_t bytes);

// Formats into out, which must hold 1025 bytes: at most 1024 characters are
// written, then a NUL. Conversions: %d %i %u %x %X %c %s %%, with the flags
// '-' and '0', a width, and the size prefixes 'l' and 'h' (integers are
// 32-bit, as on the system this interface comes from). Returns the number of
// characters written, without the NUL.
PLATFORM_API int32_t wsprintfA(char* out, const char* format, ...);

inline constexpr size_t kWsprintfMaxChars = 1024;
