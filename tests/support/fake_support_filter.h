// A stand-in for the host's support filter (file id 1028), registered with
// the host while it lives: it records the calls of its entry points, reads
// the byte range it was opened on through the reader the filter lent it,
// and emits that content as characters through the lent routines, so that a
// test sees both what the filter handed over and where its output landed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"

namespace planfilter_test {

class FakeSupportFilter {
 public:
  struct Call {
    unsigned entry;  // 0-based place in the entry-point table
    uint32_t argument;
    const void* nestedInstance;
  };
  // One run (second entry point): what the nested instance held.
  struct Run {
    std::string content;  // the range's bytes, read through the lent reader
    uint32_t readerBytes;  // the size of that reader's buffer
    SoUserWord userWord1, userWord2;
    const VwInstance* owner;
    bool routinesLent;  // the copy equals the owner's SoRoutineTable
  };

  // Registers the fake for 1028 in place of the host's own, which is put
  // back afterwards. Entry points whose bit is set in nullEntries are handed
  // out as null.
  explicit FakeSupportFilter(uint32_t nullEntries = 0);
  ~FakeSupportFilter();
  FakeSupportFilter(const FakeSupportFilter&) = delete;
  FakeSupportFilter& operator=(const FakeSupportFilter&) = delete;

  // Each run also overwrites the owner's SoRoutineTable slots with null, as
  // a host may while the nested filter has the context; the filter must put
  // its own routines back.
  bool clobberOwnerRoutines = false;
  // Each run selects this charset before its text (0: none).
  uint32_t charset = 0;

  const std::vector<Call>& calls() const { return calls_; }
  const std::vector<Run>& runs() const { return runs_; }
  // The entry numbers called, in order: "0 1 4".
  std::string EntrySequence() const;

 private:
  static int32_t Entry(unsigned entry, uint32_t argument, void* nestedInstance);
  template <unsigned N>
  static int32_t EntryAt(uint32_t argument, void* nestedInstance) {
    return Entry(N, argument, nestedInstance);
  }
  void RunOver(void* nestedInstance);

  std::vector<Call> calls_;
  std::vector<Run> runs_;
};

// No support filter for 1028 while it lives, so that FAOpenSupportFilter
// fails; the host's own is put back afterwards.
class NoSupportFilter {
 public:
  NoSupportFilter();
  ~NoSupportFilter();
  NoSupportFilter(const NoSupportFilter&) = delete;
  NoSupportFilter& operator=(const NoSupportFilter&) = delete;
};

}  // namespace planfilter_test
