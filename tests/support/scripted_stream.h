// A HostStream over bytes in memory whose every host call is counted, and
// whose 64-bit operations, seeks and reads can be taken away or made to fail:
// for tests that must see exactly when the filter goes back to its host.
#pragma once

#include <cstdint>
#include <vector>

#include "planfilter/host_interface.h"

namespace planfilter_test {

struct ScriptedStream {
  HostStream ops;  // first, as every host stream
  std::vector<uint8_t> bytes;
  int64_t position = 0;

  bool offer64 = true;        // seek64/tell64 present and get-info 24 answers 0
  bool answer24 = true;       // get-info 24 answers 0 (with offer64 off, the slots are null anyway)
  bool failSeeks = false;
  bool failReads = false;
  uint32_t claimExtra = 0;    // reads report this many bytes more than they gave

  int reads = 0, seeks = 0, tells = 0, infos = 0, seeks64 = 0, tells64 = 0, closes = 0;

  explicit ScriptedStream(std::vector<uint8_t> data, bool with64 = true);
  HostStream* stream() { return &ops; }
  int HostCalls() const { return reads + seeks + tells + seeks64 + tells64; }
  void ResetCounts() { reads = seeks = tells = infos = seeks64 = tells64 = closes = 0; }
};

// Bytes 0, 1, 2, ... (mod 256), for streams whose content only has to be known.
std::vector<uint8_t> CountingBytes(size_t size);

}  // namespace planfilter_test
