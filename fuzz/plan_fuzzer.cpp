// libFuzzer target over the whole read path: each input describes a plan
// file (see plan_fuzz_harness.h), which is written as a compound document and
// read through the filter linked into this binary.
#include <cstdio>
#include <cstdlib>

#include "fuzz/plan_fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = planfuzz::RunFault(planfuzz::RunPlanInput(data, size));
  if (!fault.empty()) {
    // A fault no sanitizer reports still has to stop the run, so that
    // libFuzzer keeps the input.
    std::fprintf(stderr, "plan_fuzzer: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
