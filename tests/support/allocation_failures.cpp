/*
 * Runs the callback once per allocation number, arming that allocation to fail and comparing the
 * live block count before and after.
 */
#include "tests/support/allocation_failures.h"

#include <gtest/gtest.h>

#include "platform/heap_test_controls.h"

namespace planfilter_test {

uint64_t ForEachAllocationFailure(const std::function<void(uint64_t n)>& run, uint64_t maxRuns) {
  for (uint64_t n = 1; n <= maxRuns; ++n) {
    const int64_t live = PlatformLiveBlocks();
    PlatformFailAllocation(n);
    run(n);
    // Read before the failure is disarmed, so the answer belongs to this run.
    const bool failed = PlatformAllocationFailed() != 0;
    PlatformFailAllocation(0);
    EXPECT_EQ(PlatformLiveBlocks(), live) << "blocks left behind when allocation " << n << " failed";
    if (!failed) return n;
  }
  ADD_FAILURE() << "every one of " << maxRuns << " runs met a failing allocation";
  return 0;
}

}  // namespace planfilter_test
