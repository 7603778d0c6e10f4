// The platform layer: the process heap with its allocation-failure switch,
// block count and peak bytes, and wsprintfA.
#include "platform/heap_test_controls.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tests below go through these two helpers for the process heap. Alloc hands a refusal on as
// null, which many of them expect.
void* Alloc(size_t bytes, uint32_t flags = 0) { return HeapAlloc(GetProcessHeap(), flags, bytes); }
void Free(void* block) { HeapFree(GetProcessHeap(), 0, block); }

TEST(PlatformHeap, ExactlyTheArmedAllocationFails) {
  // The number counts from the next allocation on, so 3 lets two succeed and refuses the third.
  PlatformFailAllocation(3);
  void* first = Alloc(8);
  void* second = Alloc(8);
  EXPECT_FALSE(PlatformAllocationFailed());
  void* third = Alloc(8);
  EXPECT_TRUE(PlatformAllocationFailed());
  // The switch fires once: the allocation after the refused one succeeds again without disarming.
  void* fourth = Alloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  // The third pointer is null, so only the other three have a block to give back.
  for (void* block : {first, second, fourth}) Free(block);
  // The switch is shared by the whole test program, so it is disarmed before the next test
  // allocates.
  PlatformFailAllocation(0);
}

TEST(PlatformHeap, ZeroDisarmsTheSwitch) {
  PlatformFailAllocation(1);
  PlatformFailAllocation(0);
  void* block = Alloc(8);
  EXPECT_NE(block, nullptr);
  EXPECT_FALSE(PlatformAllocationFailed());
  Free(block);
}

TEST(PlatformHeap, ReAllocCountsAsAnAllocationAndAFailureKeepsTheBlock) {
  auto* block = static_cast<unsigned char*>(Alloc(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abcd", 4);
  // Taken while the block is already held, so the count must be the same after the refusal: the
  // old block was not freed and no new one was added.
  const int64_t live = PlatformLiveBlocks();
  PlatformFailAllocation(1);
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, block, 4096), nullptr);
  EXPECT_TRUE(PlatformAllocationFailed());
  PlatformFailAllocation(0);
  // After a refused reallocation the caller still owns the old block with its contents, and has to
  // free it.
  EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
  EXPECT_EQ(PlatformLiveBlocks(), live);
  Free(block);
}

TEST(PlatformHeap, ReAllocKeepsContentsAndZeroesTheGrownTailOnRequest) {
  struct Case {
    uint32_t flags;
    size_t newSize;
  } cases[] = {
      {kHeapZeroMemory, 3000},
      {kHeapZeroMemory, 8},  // shrinking keeps the head
      {0, 3000},
  };
  constexpr size_t kOld = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", size " << c.newSize);
    // A freed block of the new size full of garbage, for the heap to reuse.
    void* dirty = Alloc(c.newSize);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xCC, c.newSize);
    // Without the garbage, fresh memory that happens to be zero could hide a tail that was never
    // cleared.
    Free(dirty);

    auto* block = static_cast<unsigned char*>(Alloc(kOld));
    ASSERT_NE(block, nullptr);
    // The bytes run from 1 to 16, so none equals 0 or the garbage value 0xCC, and a cleared or
    // stale byte cannot pass for a kept one.
    for (size_t i = 0; i < kOld; ++i) block[i] = static_cast<unsigned char>(i + 1);
    auto* grown = static_cast<unsigned char*>(HeapReAlloc(GetProcessHeap(), c.flags, block, c.newSize));
    ASSERT_NE(grown, nullptr);
    // Only what fits in both sizes is kept: 16 bytes when growing to 3000, 8 when shrinking to 8.
    for (size_t i = 0; i < std::min(kOld, c.newSize); ++i) ASSERT_EQ(grown[i], i + 1) << "byte " << i;
    // Without the flag the grown tail has no promised contents and is not looked at. For the
    // shrunk block the loop below runs no rounds, as 16 is already past 8.
    if (c.flags & kHeapZeroMemory) {
      for (size_t i = kOld; i < c.newSize; ++i) ASSERT_EQ(grown[i], 0) << "byte " << i;
    }
    Free(grown);
  }
}

TEST(PlatformHeap, ZeroFlagZeroesANewBlock) {
  void* dirty = Alloc(256);
  std::memset(dirty, 0xCC, 256);
  Free(dirty);
  auto* block = static_cast<unsigned char*>(Alloc(256, kHeapZeroMemory));
  ASSERT_NE(block, nullptr);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
  Free(block);
}

TEST(PlatformHeap, LiveBlocksCountWhatIsNotFreed) {
  // Blocks may be held before the test starts, so every count is compared with this one and not
  // with 0.
  const int64_t live = PlatformLiveBlocks();
  void* a = Alloc(1);
  // A block of no bytes is still a block: it counts and has to be freed.
  void* b = Alloc(0);
  EXPECT_EQ(PlatformLiveBlocks(), live + 2);
  b = HeapReAlloc(GetProcessHeap(), 0, b, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PlatformLiveBlocks(), live + 2) << "a reallocation moves a block, it adds none";
  PlatformFailAllocation(1);
  EXPECT_EQ(Alloc(1), nullptr);
  PlatformFailAllocation(0);
  EXPECT_EQ(PlatformLiveBlocks(), live + 2) << "a refused allocation counts nothing";
  // Freeing null reports success and must not lower the count.
  EXPECT_NE(HeapFree(GetProcessHeap(), 0, nullptr), 0);
  EXPECT_EQ(PlatformLiveBlocks(), live + 2);
  Free(a);
  Free(b);
  EXPECT_EQ(PlatformLiveBlocks(), live);
}

// A thread's ceiling bounds what its blocks hold: a growth past it is
// refused and noted, what is freed makes room again, and other threads have
// ceilings of their own.
TEST(PlatformHeap, AThreadsCeilingBoundsWhatItsBlocksHold) {
  PlatformSetThreadHeapLimit(1000);
  void* a = Alloc(600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(PlatformThreadHeapLimitReached(), 0);
  // 600 held and 401 asked for make 1001, one byte too many.
  EXPECT_EQ(Alloc(401), nullptr);
  EXPECT_NE(PlatformThreadHeapLimitReached(), 0);
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, a, 1001), nullptr) << "a growth counts what it adds";
  // Growing from 600 to 1000 adds 400 and lands exactly on the ceiling, which is allowed. If the
  // old and the new size were both counted, this would be refused. The refused growth before it
  // left the block as it was, so it can be used here.
  void* grown = HeapReAlloc(GetProcessHeap(), 0, a, 1000);
  ASSERT_NE(grown, nullptr);
  std::thread other([] {
    void* elsewhere = Alloc(5000);
    EXPECT_NE(elsewhere, nullptr) << "the ceiling is the other thread's";
    EXPECT_EQ(PlatformThreadHeapLimitReached(), 0);
    Free(elsewhere);
  });
  // The other thread has to be finished before the test goes on, and a thread object destroyed
  // without being joined would end the program.
  other.join();
  Free(grown);
  void* again = Alloc(1000);
  EXPECT_NE(again, nullptr) << "freed bytes make room";
  Free(again);
  // A ceiling of 0 means none, so the megabyte below is granted.
  PlatformSetThreadHeapLimit(0);
  EXPECT_EQ(PlatformThreadHeapLimitReached(), 0) << "setting the ceiling clears the note";
  void* unbounded = Alloc(1 << 20);
  EXPECT_NE(unbounded, nullptr);
  Free(unbounded);
}

// What the host charges counts with the filter's blocks: a charge past the
// ceiling marks it reached and the filter's next growth is refused; a charge
// given back makes room; setting the ceiling starts the charges from 0, and
// without a ceiling nothing is charged.
TEST(PlatformHeap, ChargesCountAgainstTheThreadsCeiling) {
  PlatformSetThreadHeapLimit(1000);
  void* a = Alloc(300);
  ASSERT_NE(a, nullptr);
  PlatformChargeThreadHeap(600);
  EXPECT_EQ(PlatformThreadHeapLimitReached(), 0);
  // 300 + 600 + 101 is 1001, while the 900 reached by the charge alone was still within the
  // ceiling.
  EXPECT_EQ(Alloc(101), nullptr) << "300 held and 600 charged leave 100";
  // Setting the same ceiling again drops the 600 charged so far and clears the note left by the
  // refusal.
  PlatformSetThreadHeapLimit(1000);
  PlatformChargeThreadHeap(800);
  PlatformChargeThreadHeap(300);
  EXPECT_NE(PlatformThreadHeapLimitReached(), 0) << "a charge is never refused, only noted";
  // The charge is signed: this takes back 800 and 300 together, and 700 more bytes then fit even
  // beside the 300 still held.
  PlatformChargeThreadHeap(-1100);
  void* b = Alloc(700);
  EXPECT_NE(b, nullptr) << "what was given back makes room";
  Free(b);
  PlatformSetThreadHeapLimit(0);
  PlatformChargeThreadHeap(1 << 30);
  EXPECT_EQ(PlatformThreadHeapLimitReached(), 0);
  PlatformSetThreadHeapLimit(1000);
  // With the 300 held this comes to 900 and fits, but a remembered charge of 1 << 30 would have it
  // refused.
  void* c = Alloc(600);
  EXPECT_NE(c, nullptr) << "charges made without a ceiling are not kept";
  PlatformSetThreadHeapLimit(0);
  Free(a);
  Free(c);
}

// The peak follows the bytes held, through growth, shrinking, a refused
// reallocation and frees, and a reset starts it from what is held then.
TEST(PlatformHeap, PeakBytesAreTheMostHeldAtOnce) {
  PlatformResetPeakBytes();
  // Right after a reset the peak equals what is held, so the figures below do not depend on blocks
  // from elsewhere.
  const uint64_t base = PlatformPeakBytes();
  void* a = Alloc(1000);
  void* b = Alloc(500);
  EXPECT_EQ(PlatformPeakBytes(), base + 1500);
  b = HeapReAlloc(GetProcessHeap(), 0, b, 4000);
  ASSERT_NE(b, nullptr);
  // 1000 + 4000: the 500 bytes that b had are replaced, not held beside the new size, so the peak
  // is not 5500.
  EXPECT_EQ(PlatformPeakBytes(), base + 5000);
  b = HeapReAlloc(GetProcessHeap(), 0, b, 10);
  ASSERT_NE(b, nullptr);
  PlatformFailAllocation(1);
  // A megabyte that was never granted must not enter the peak. Block b keeps its 10 bytes, which
  // the reset below then starts from.
  EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, b, 1 << 20), nullptr);
  PlatformFailAllocation(0);
  Free(a);
  EXPECT_EQ(PlatformPeakBytes(), base + 5000) << "the peak stays when blocks are given back";
  PlatformResetPeakBytes();
  EXPECT_EQ(PlatformPeakBytes(), base + 10) << "a reset starts from what is held";
  void* c = Alloc(100);
  EXPECT_EQ(PlatformPeakBytes(), base + 110);
  Free(b);
  Free(c);
  PlatformResetPeakBytes();
  EXPECT_EQ(PlatformPeakBytes(), base);
}

// The controls live only in the heap the test programs link; the platform
// library the filter ships with has the heap alone.
TEST(PlatformHeap, TheShippingLibraryHasNoTestControls) {
  // The test program links the controls itself, so names are looked up through this handle and not
  // in the whole process. RTLD_NOW resolves the library's functions at once, so a missing one
  // shows up here as a failed load.
  void* shipping = dlopen(PLANFILTER_PLATFORM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(shipping, nullptr) << dlerror();
  for (const char* name : {"GetProcessHeap", "HeapAlloc", "HeapReAlloc", "HeapFree", "wsprintfA",
                           "PlatformSetThreadHeapLimit", "PlatformThreadHeapLimitReached", "PlatformChargeThreadHeap"})
    EXPECT_NE(dlsym(shipping, name), nullptr) << name;
  for (const char* name : {"PlatformFailAllocation", "PlatformAllocationCalls", "PlatformResetAllocationCalls",
                           "PlatformAllocationFailed", "PlatformLiveBlocks", "PlatformPeakBytes",
                           "PlatformResetPeakBytes"})
    EXPECT_EQ(dlsym(shipping, name), nullptr) << name;
  dlclose(shipping);
}

TEST(PlatformWsprintf, Conversions) {
  const std::string longText(2000, 'x');
  // The rows pass arguments of different types to a variadic function, so each brings its own call
  // instead of a stored argument.
  struct Case {
    const char* format;
    std::function<int32_t(char*, const char*)> call;  // formats with its arguments
    std::string expected;
  } cases[] = {
      {"%08X", [](char* o, const char* f) { return wsprintfA(o, f, 0xBEEFu); }, "0000BEEF"},
      {"%04X", [](char* o, const char* f) { return wsprintfA(o, f, 0x12345u); }, "12345"},
      {"%x", [](char* o, const char* f) { return wsprintfA(o, f, 0xABCu); }, "abc"},
      {"%d", [](char* o, const char* f) { return wsprintfA(o, f, -42); }, "-42"},
      {"%d", [](char* o, const char* f) { return wsprintfA(o, f, INT32_MIN); }, "-2147483648"},
      {"%05d", [](char* o, const char* f) { return wsprintfA(o, f, -42); }, "-0042"},
      {"%u", [](char* o, const char* f) { return wsprintfA(o, f, 4294967295u); }, "4294967295"},
      {"%s", [](char* o, const char* f) { return wsprintfA(o, f, "text"); }, "text"},
      {"[%6s]", [](char* o, const char* f) { return wsprintfA(o, f, "ab"); }, "[    ab]"},
      {"%c", [](char* o, const char* f) { return wsprintfA(o, f, 'Q'); }, "Q"},
      {"%-5d|", [](char* o, const char* f) { return wsprintfA(o, f, 42); }, "42   |"},
      {"%5d|", [](char* o, const char* f) { return wsprintfA(o, f, 42); }, "   42|"},
      {"100%%", [](char* o, const char* f) { return wsprintfA(o, f); }, "100%"},
      {"%q%d", [](char* o, const char* f) { return wsprintfA(o, f, 7); }, "q7"},
      {"end%", [](char* o, const char* f) { return wsprintfA(o, f); }, "end"},
      {"%lX %d", [](char* o, const char* f) { return wsprintfA(o, f, 0xDEADBEEFu, 7); }, "DEADBEEF 7"},
      {"%s", [&](char* o, const char* f) { return wsprintfA(o, f, longText.c_str()); }, longText.substr(0, 1024)},
      {"ab%s", [&](char* o, const char* f) { return wsprintfA(o, f, longText.c_str()); },
       "ab" + longText.substr(0, 1022)},
      {"%2000d", [](char* o, const char* f) { return wsprintfA(o, f, 1); }, std::string(1024, ' ')},
  };
  // The rows pin down edge cases: a width never cuts a longer number, the sign counts towards the
  // width, an unknown conversion prints its letter and takes no argument, and a lone percent sign
  // at the end vanishes. Padding counts towards the limit as well, so %2000d yields 1024 spaces
  // and its digit is lost.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Exactly the 1025 bytes the interface promises to stay within.
    std::vector<char> out(kWsprintfMaxChars + 1, '#');
    const int32_t length = c.call(out.data(), c.format);
    EXPECT_EQ(std::string(out.data()), c.expected);
    // The length is what was written, without the terminator and not what the full text would
    // need: "ab" and 2000 letters give 2 + 1022 = 1024.
    EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
  }
}

}  // namespace
