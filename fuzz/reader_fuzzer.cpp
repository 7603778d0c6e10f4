// libFuzzer target over one family of readers (reader_targets.h), built once
// per family with PLANFUZZ_TARGET naming it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_streams.h"
#include "fuzz/reader_targets.h"

namespace {

const planfuzz::ReaderTarget& Target() {
  for (const planfuzz::ReaderTarget& target : planfuzz::kReaderTargets)
    if (std::strcmp(target.name, PLANFUZZ_TARGET) == 0) return target;
  std::fprintf(stderr, "no reader target %s\n", PLANFUZZ_TARGET);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const planfuzz::ReaderTarget& target = Target();
  planfuzz::AbortOnFault(target.name, target.run(data, size).fault);
  return 0;
}
