/*
 * Registers entry points with the host that log their calls and, on entry 1, read the nested
 * instance's byte range and emit it as characters. The entry points are static functions without
 * an object of their own, so they reach the fake through the file-wide pointer active, which the
 * constructor sets and the destructor clears; hence the limit of one at a time. A run reads the
 * range first, then emits it, and clobbers the owner's slots last.
 */
#include "tests/support/fake_support_filter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "host/engine/support_filters.h"
#include "storage/buffered_stream.h"

namespace planfilter_test {
namespace {

FakeSupportFilter* active = nullptr;

// Calls the lent routine of an id with the lent user words.
template <typename Fn, typename... Args>
void CallLent(const NestedFilterArea& area, uint16_t id, Args... args) {
  const SoRoutine routine = area.routines[kSlotOfRoutineId[id]];
  if (routine != nullptr) reinterpret_cast<Fn>(routine)(args..., area.userWord1, area.userWord2);
}

}  // namespace

FakeSupportFilter::FakeSupportFilter(uint32_t nullEntries) {
  EXPECT_EQ(active, nullptr) << "one fake support filter at a time";
  active = this;
  SupportFilterRoutines routines{};
  const SupportFilterEntry entries[kSupportFilterEntryCount] = {&EntryAt<0>, &EntryAt<1>, &EntryAt<2>, &EntryAt<3>,
                                                                &EntryAt<4>, &EntryAt<5>, &EntryAt<6>, &EntryAt<7>};
  // Bit i blanks entry i: nullEntries 5 (binary 101) hands out entries 0 and 2 as null.
  for (unsigned i = 0; i < kSupportFilterEntryCount; ++i)
    routines.entry[i] = (nullEntries >> i & 1) != 0 ? nullptr : entries[i];
  planhost::RegisterSupportFilter(kSupportFilterFileId, routines);
}

FakeSupportFilter::~FakeSupportFilter() {
  planhost::RestoreDefaultSupportFilters();
  active = nullptr;
}

NoSupportFilter::NoSupportFilter() { planhost::UnregisterSupportFilter(kSupportFilterFileId); }
NoSupportFilter::~NoSupportFilter() { planhost::RestoreDefaultSupportFilters(); }

std::string FakeSupportFilter::EntrySequence() const {
  std::string sequence;
  for (const Call& call : calls_) sequence += (sequence.empty() ? "" : " ") + std::to_string(call.entry);
  return sequence;
}

int32_t FakeSupportFilter::Entry(unsigned entry, uint32_t argument, void* nestedInstance) {
  // A call made while no fake lives returns -1 and is not recorded.
  if (active == nullptr) return -1;
  active->calls_.push_back({entry, argument, nestedInstance});
  if (entry == 1) active->RunOver(nestedInstance);
  return 0;
}

void FakeSupportFilter::RunOver(void* nestedInstance) {
  auto& area = *static_cast<NestedFilterArea*>(nestedInstance);
  Run run{};
  run.userWord1 = area.userWord1;
  run.userWord2 = area.userWord2;
  run.owner = area.owner;
  run.routinesLent = area.owner != nullptr &&
                     std::memcmp(area.routines, area.owner->routines.slot, sizeof area.routines) == 0;
  // The range, through the reader the filter made over it.
  if (BufferedStream* reader = area.source.reader) {
    run.readerBytes = reader->size;
    HostStream* range = reader->stream;
    char buffer[256];
    uint32_t count = 0;
    // The range is read from its start whatever the position was; a failed seek leaves content
    // empty, and a failed or zero-byte read ends the loop.
    if (range->seek(range, kHostSeekStart, 0) == 0)
      while (range->read(range, buffer, sizeof buffer, &count) == 0 && count != 0) run.content.append(buffer, count);
  }
  if (charset != 0) CallLent<SOSelectCharsetFn>(area, kSOSelectCharset, charset);
  // The step through uint8_t prevents sign extension: byte 0xE9 goes out as 0x00E9, where a signed
  // char would give 0xFFE9.
  for (char c : run.content) CallLent<SOEmitCodeFn>(area, kSOEmitCode, static_cast<uint16_t>(static_cast<uint8_t>(c)));
  if (clobberOwnerRoutines && area.owner != nullptr)
    std::memset(area.owner->routines.slot, 0, sizeof area.owner->routines.slot);
  runs_.push_back(std::move(run));
}

}  // namespace planfilter_test
