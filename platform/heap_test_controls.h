// Controls of the process heap for tests, the fuzz harness and out-of-memory
// runs: make the Nth allocation fail, count allocation calls and the blocks
// still held, and the most bytes held at once. Only the heap of planplatform_testing has them; the shipping
// libplanplatform does not.
#pragma once

#include <cstdint>

#include "platform/platform.h"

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
// Bytes handed out and not yet freed, at the most since the last reset
// (which starts the peak from what is held then).
PLATFORM_API uint64_t PlatformPeakBytes(void);
PLATFORM_API void PlatformResetPeakBytes(void);
