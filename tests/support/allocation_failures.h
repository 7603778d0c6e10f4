// Out-of-memory testing: run the same work with the Nth allocation of the
// platform heap failing, for N = 1, 2, 3 ... until a run completes without
// the failure firing. Every run must give back every block it took.
#pragma once

#include <cstdint>
#include <functional>

namespace planfilter_test {

// Calls run(n) with allocation n failing; returns the number of the first
// run in which no allocation failed (the run with all allocations granted),
// or 0 when maxRuns passed without one. Each run is checked for leaks with
// a gtest failure naming n.
uint64_t ForEachAllocationFailure(const std::function<void(uint64_t n)>& run, uint64_t maxRuns = 100000);

}  // namespace planfilter_test
