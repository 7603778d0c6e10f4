// The platform services the filter imports: the process heap and wsprintfA.
// A small layer of the project's own over the C library, with the same names
// and calling shapes as the system services the filter was written against.
// The control functions at the end belong to tests: they make the Nth
// allocation fail and count what is still allocated.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLATFORM_API extern "C" __attribute__((visibility("default")))

using PlatformHeapHandle = void*;

// HeapAlloc flag: the block is zeroed.
inline constexpr uint32_t kHeapZeroMemory = 0x00000008;

PLATFORM_API PlatformHeapHandle GetProcessHeap(void);
// Returns null when the heap refuses (or a test has made this allocation fail).
PLATFORM_API void* HeapAlloc(PlatformHeapHandle heap, uint32_t flags, size_t bytes);
// Returns null and leaves the block as it was when the heap refuses.
PLATFORM_API void* HeapReAlloc(PlatformHeapHandle heap, uint32_t flags, void* block, size_t bytes);
// Nonzero on success; a null block is accepted and does nothing.
PLATFORM_API int32_t HeapFree(PlatformHeapHandle heap, uint32_t flags, void* block);

// Formats into out, which must hold 1025 bytes: at most 1024 characters are
// written, then a NUL. Conversions: %d %i %u %x %X %c %s %%, with the flags
// '-' and '0', a width, and the size prefixes 'l' and 'h' (integers are
// 32-bit, as on the system this interface comes from). Returns the number of
// characters written, without the NUL.
PLATFORM_API int32_t wsprintfA(char* out, const char* format, ...);

inline constexpr size_t kWsprintfMaxChars = 1024;

// --- Test controls -------------------------------------------------------
// Make the allocation numbered n (1 = the next one) and only that one fail;
// 0 turns failure off. Counts HeapAlloc and HeapReAlloc calls.
PLATFORM_API void PlatformFailAllocation(uint64_t n);
// Allocation calls made since the counter was last reset.
PLATFORM_API uint64_t PlatformAllocationCalls(void);
PLATFORM_API void PlatformResetAllocationCalls(void);
// True once the armed failure has fired.
PLATFORM_API int32_t PlatformAllocationFailed(void);
// Blocks handed out and not yet freed.
PLATFORM_API int64_t PlatformLiveBlocks(void);
