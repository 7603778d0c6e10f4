// The services the filter imports from its host: word strings, the reader
// buffer option, the document path, file names, lead bytes and the registry
// of support filters.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"
#include "filter/vw_instance.h"
#include "fixtures/compound_writer.h"
#include "host/engine/host_services.h"
#include "host/compound/host_stream.h"
#include "host/engine/lead_bytes.h"
#include "host/engine/support_filters.h"
#include "platform/heap_test_controls.h"

namespace {

// The loop has no length limit, so the units must hold a zero; every string read here comes from a
// call that is expected to write one.
std::u16string Text(const uint16_t* units) {
  std::u16string out;
  for (; *units != 0; ++units) out.push_back(static_cast<char16_t>(*units));
  return out;
}

TEST(WordStringTest, WritesTheTextAsNulTerminatedUnitsCutToTheCapacity) {
  struct Case {
    uint32_t id;
    uint32_t capacity;
    bool known;
    std::u16string text;
  };
  // "Tasks" has five letters and needs six units with its NUL. Capacity 6 therefore holds it
  // whole, 5 leaves room for "Task", and 1 holds the NUL alone, which still counts as success.
  const Case cases[] = {
      {79758, 50, true, u"Tasks"},
      {79758, 256, true, u"Tasks"},
      {79758, 6, true, u"Tasks"},  // just room for the NUL
      {79758, 5, true, u"Task"},
      {79758, 1, true, u""},
      {79760, 50, true, u"Assignments"},
      {79535, 50, false, u""},
      {0, 50, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " capacity " << c.capacity);
    // Four guard units follow the capacity. The filler is not zero, so the NUL checked below must
    // have been written by the call, and a write past the capacity shows up as a changed guard
    // unit.
    std::vector<uint16_t> buffer(c.capacity + 4, 0xAAAA);
    const int32_t rc = UTGetWordString(c.id, buffer.data(), c.capacity, 0);
    // An unknown id returns a nonzero code but still leaves an empty string in the buffer, so a
    // caller that ignores the code reads no stale text.
    EXPECT_EQ(rc == 0, c.known);
    EXPECT_EQ(Text(buffer.data()), c.text);
    EXPECT_EQ(buffer[c.text.size()], 0);
    for (size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xAAAA) << "unit " << i;
  }
  // A null buffer and a capacity of zero are both failures even for a known id. With no capacity
  // there is no room for the NUL either, so the unit must stay as it was.
  EXPECT_NE(UTGetWordString(79758, nullptr, 50, 0), 0);
  uint16_t untouched = 0xAAAA;
  EXPECT_NE(UTGetWordString(79758, &untouched, 0, 0), 0);
  EXPECT_EQ(untouched, 0xAAAA);
}

class GlobalOptionTest : public ::testing::Test {
 protected:
  // The option is shared by the whole process and outlives a test. The first test below reads the
  // default without setting it, so it relies on this reset when tests run in another order.
  void TearDown() override { planhost::SetReaderBufferOption(planhost::kDefaultReaderBufferKiB); }

  // The size is taken by value so that a literal can be passed and its address handed on. What the
  // call may write back to it is dropped.
  static int32_t Lookup(uint32_t option, uint32_t* value, uint32_t size = 16) {
    return UTGetGlobalOption(option, value, &size);
  }
};

TEST_F(GlobalOptionTest, ReaderBufferSizeIsOption112) {
  uint32_t value = 0;
  ASSERT_EQ(Lookup(kOptionReaderBufferKiB, &value), 0);
  EXPECT_EQ(value, planhost::kDefaultReaderBufferKiB);

  planhost::SetReaderBufferOption(64);
  ASSERT_EQ(Lookup(kOptionReaderBufferKiB, &value), 0);
  EXPECT_EQ(value, 64u);
  // Zero is a real setting and differs from an unset option: the lookup succeeds and gives 0,
  // while std::nullopt in the next test makes it fail.
  planhost::SetReaderBufferOption(0);
  ASSERT_EQ(Lookup(kOptionReaderBufferKiB, &value), 0);
  EXPECT_EQ(value, 0u);
}

TEST_F(GlobalOptionTest, FailsWhenUnsetForOtherOptionsAndForSmallSizes) {
  // 77 is neither the default nor a value set in this test, so finding it unchanged proves that a
  // refused lookup wrote nothing.
  uint32_t value = 77;
  planhost::SetReaderBufferOption(std::nullopt);
  EXPECT_FALSE(planhost::ReaderBufferOption().has_value());
  EXPECT_NE(Lookup(kOptionReaderBufferKiB, &value), 0);
  EXPECT_EQ(value, 77u);

  // The option has to be set again here. Otherwise the lookups below would fail because it is
  // unset, and not because of their id, size or null pointer.
  planhost::SetReaderBufferOption(32);
  for (uint32_t option : {0u, 111u, 113u, 0xFFFFFFFFu}) {
    EXPECT_NE(Lookup(option, &value), 0) << option;
    EXPECT_EQ(value, 77u) << option;
  }
  // Two bytes cannot hold the 32-bit value, so the lookup has to refuse and not write part of it.
  EXPECT_NE(Lookup(kOptionReaderBufferKiB, &value, 2), 0);
  EXPECT_NE(UTGetGlobalOption(kOptionReaderBufferKiB, &value, nullptr), 0);
  uint32_t size = 16;
  EXPECT_NE(UTGetGlobalOption(kOptionReaderBufferKiB, nullptr, &size), 0);
  EXPECT_EQ(value, 77u);
}

TEST(DocumentPathTest, GivesAProcessHeapCopyOfTheDocumentsPath) {
  const std::vector<uint8_t> bytes = planfixtures::CompoundDocumentWriter().AddStream("Sub/Alpha", {1, 2, 3}).Bytes();
  const std::string path = "/plans/a folder/Plan \xE9t\xE9.mpp";
  HostStream* document = planhost::OpenDocumentMemory(bytes, path);
  ASSERT_NE(document, nullptr);
  HostStream* sub = nullptr;
  ASSERT_EQ(planhost::OpenChild(document, kHostOpenStorage, "Sub", &sub), 0);

  // Children of the document report its path too.
  for (HostStream* stream : {document, sub}) {
    // The baseline is taken after the handles are open, so the rise by one counts only the block
    // that holds the path copy.
    const int64_t liveBefore = PlatformLiveBlocks();
    IOPathRecord record{0x1234, nullptr};
    ASSERT_EQ(IOFillDPathNameA(stream, &record), 0);
    ASSERT_NE(record.path, nullptr);
    EXPECT_EQ(std::string(record.path), path);
    EXPECT_EQ(PlatformLiveBlocks(), liveBefore + 1);
    // The caller owns the copy and must release it with HeapFree on the process heap. HeapFree
    // reports success with a nonzero value, unlike the host calls around it, where zero is
    // success.
    EXPECT_NE(HeapFree(GetProcessHeap(), 0, record.path), 0);
    EXPECT_EQ(PlatformLiveBlocks(), liveBefore);
  }
  planhost::CloseStream(sub);
  planhost::CloseStream(document);
}

TEST(DocumentPathTest, FailsForAStreamWithoutAPath) {
  const std::vector<uint8_t> bytes = planfixtures::CompoundDocumentWriter().AddStream("Alpha", {1}).Bytes();
  HostStream* document = planhost::OpenDocumentMemory(bytes, "");
  ASSERT_NE(document, nullptr);
  const int64_t liveBefore = PlatformLiveBlocks();
  // The path starts as a pointer that must not be followed or freed. Finding null afterwards shows
  // that the failed call cleared it.
  IOPathRecord record{0, reinterpret_cast<char*>(0x1)};
  EXPECT_NE(IOFillDPathNameA(document, &record), 0);
  EXPECT_EQ(record.path, nullptr);
  EXPECT_NE(IOFillDPathNameA(nullptr, &record), 0);
  EXPECT_NE(IOFillDPathNameA(document, nullptr), 0);
  EXPECT_EQ(PlatformLiveBlocks(), liveBefore);
  planhost::CloseStream(document);

  // A handle that is not this host's has no path either.
  HostStream foreign{};
  EXPECT_NE(IOFillDPathNameA(&foreign, &record), 0);
}

TEST(FileNameFromPathTest, PointsAtTheNameAfterTheLastSlash) {
  struct Case {
    const char* path;
    size_t nameOffset;
  };
  // Offsets count from the start of the path: "/plans/" is 7 characters and "project/" 8, which
  // puts the first name at 15. A path that ends in a slash gives a pointer to its closing NUL, an
  // empty name.
  const Case cases[] = {
      {"/plans/project/Plan.mpp", 15},
      {"Plan.mpp", 0},
      {"/Plan.mpp", 1},
      {"plans//Plan.mpp", 7},
      {"/plans/", 7},
      {"", 0},
      {"/", 1},
  };
  for (const Case& c : cases) {
    const char* name = UTGetFileNameFromPath(c.path);
    // EXPECT_EQ on two char pointers compares addresses, not text. The result must therefore point
    // into the caller's own string and lives only as long as that string.
    EXPECT_EQ(name, c.path + c.nameOffset) << "\"" << c.path << "\"";
  }
  EXPECT_EQ(UTGetFileNameFromPath(nullptr), nullptr);
}

TEST(LeadByteTest, DoubleByteCharsetsHaveTheirLeadByteRanges) {
  // CharsetOfCodePage is the contract's.
  ASSERT_EQ(CharsetOfCodePage(932), 0x13a40000u);
  struct Range {
    uint32_t first, last;
  };
  struct Case {
    uint32_t charset;
    std::vector<Range> leads;
  };
  // 932 is 0x3A4, which can be read in the upper half of 0x13A40000. Setting the lowest bit, or
  // passing the bare number, gives a different value, and such values must have no lead bytes at
  // all.
  const Case cases[] = {
      {CharsetOfCodePage(932), {{0x81, 0x9F}, {0xE0, 0xFC}}},
      {CharsetOfCodePage(936), {{0x81, 0xFE}}},
      {CharsetOfCodePage(949), {{0x81, 0xFE}}},
      {CharsetOfCodePage(950), {{0x81, 0xFE}}},
      {CharsetOfCodePage(1252), {}},
      {CharsetOfCodePage(1251), {}},
      {kCharsetUtf16, {}},
      {CharsetOfCodePage(932) | 1, {}},  // not a charset code
      {932, {}},                          // a bare code page is not a charset code
  };
  for (const Case& c : cases) {
    // Trying all 256 values covers both ends of each range as well as the gap from 0xA0 to 0xDF
    // for code page 932.
    for (uint32_t byte = 0; byte <= 0xFF; ++byte) {
      bool lead = false;
      for (const Range& r : c.leads) lead = lead || (byte >= r.first && byte <= r.last);
      EXPECT_EQ(UTIsLeadByte(c.charset, byte) != 0, lead)
          << std::hex << "charset 0x" << c.charset << " byte 0x" << byte;
    }
    // Only bytes are lead bytes.
    EXPECT_EQ(UTIsLeadByte(c.charset, 0x181), 0);
    // Both values end in 0x81, a lead byte in the double-byte charsets above, so cutting the
    // argument to eight bits would give the wrong answer. 0xFFFFFF81 is what a signed char holding
    // 0x81 becomes when widened.
    EXPECT_EQ(UTIsLeadByte(c.charset, 0xFFFFFF81u), 0);
  }
}

// A support filter's entry points; only their addresses matter here.
int32_t EntryA(uint32_t, void*) { return 1; }
// The differing return value keeps a linker that merges identical functions from giving both
// entries one address.
int32_t EntryB(uint32_t, void*) { return 2; }

class SupportFilterTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kTestFileId = 4242;
  // The registry outlives a test, so the id is removed here even after a failed assertion. Some
  // tests do not register it or have already removed it, so removing an absent id must be
  // harmless.
  void TearDown() override { planhost::UnregisterSupportFilter(kTestFileId); }
};

TEST_F(SupportFilterTest, AnUnknownFileIdIsRefused) {
  SupportFilterRoutines routines{};
  void* handle = reinterpret_cast<void*>(0x1);
  // The count covers the whole process, so the tests compare it with a baseline and not with zero.
  const int64_t open = planhost::OpenSupportFilterCount();
  EXPECT_NE(FAOpenSupportFilter(nullptr, kTestFileId, &routines, &handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open);
}

TEST_F(SupportFilterTest, ARegisteredFilterHandsOutItsRoutinesAndAHandle) {
  // Only the first and last slots are set and the rest stay null, so the memcmp calls below notice
  // a table that was copied only in part.
  SupportFilterRoutines registered{};
  registered.entry[0] = &EntryA;
  registered.entry[kSupportFilterEntryCount - 1] = &EntryB;
  planhost::RegisterSupportFilter(kTestFileId, registered);

  const int64_t open = planhost::OpenSupportFilterCount();
  SupportFilterRoutines first{}, second{};
  void* firstHandle = nullptr;
  void* secondHandle = nullptr;
  ASSERT_EQ(FAOpenSupportFilter(nullptr, kTestFileId, &first, &firstHandle), 0);
  ASSERT_EQ(FAOpenSupportFilter(nullptr, kTestFileId, &second, &secondHandle), 0);
  EXPECT_NE(firstHandle, nullptr);
  // Opening one id twice gives two separate handles. Each counts as open until it is closed
  // itself.
  EXPECT_NE(firstHandle, secondHandle);
  EXPECT_EQ(std::memcmp(&first, &registered, sizeof registered), 0);
  EXPECT_EQ(std::memcmp(&second, &registered, sizeof registered), 0);
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open + 2);

  FACloseSupportFilter(firstHandle);
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open + 1);
  FACloseSupportFilter(secondHandle);
  // Closing null must do nothing: the count is already back at the baseline and may not drop below
  // it.
  FACloseSupportFilter(nullptr);
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open);

  // A second registration replaces the first; unregistering refuses again.
  registered.entry[0] = &EntryB;
  planhost::RegisterSupportFilter(kTestFileId, registered);
  ASSERT_EQ(FAOpenSupportFilter(nullptr, kTestFileId, &first, &firstHandle), 0);
  EXPECT_EQ(first.entry[0], &EntryB);
  FACloseSupportFilter(firstHandle);
  planhost::UnregisterSupportFilter(kTestFileId);
  EXPECT_NE(FAOpenSupportFilter(nullptr, kTestFileId, &first, &firstHandle), 0);
  EXPECT_EQ(planhost::OpenSupportFilterCount(), open);
}

TEST_F(SupportFilterTest, SwitchingContextLeadsBackToTheOwnerOfTheRoutineCopy) {
  // Two instances, so that the answer cannot come from anything but the area.
  auto first = std::make_unique<VwInstance>();
  auto second = std::make_unique<VwInstance>();
  // The owner is stored beside the routine copy, and the switch has to find it from the address of
  // that copy. It is set by hand here, since nothing else in the test fills it in.
  first->save.nested.owner = first.get();
  second->save.nested.owner = second.get();
  int context = 0;
  EXPECT_EQ(FASwitchFilterContext(&context, first->save.nested.routines), first.get());
  EXPECT_EQ(FASwitchFilterContext(&context, second->save.nested.routines), second.get());
  // A null context gives the same owner as a real one, so the answer depends on the routines
  // alone.
  EXPECT_EQ(FASwitchFilterContext(nullptr, second->save.nested.routines), second.get());
  EXPECT_EQ(FASwitchFilterContext(&context, nullptr), nullptr);
}

}  // namespace
