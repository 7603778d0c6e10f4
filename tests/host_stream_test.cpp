// The host's stream handles over compound documents built with the project's
// own writer: opening children by name, reading, seeking, byte ranges and the
// options that take the 64-bit operations away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/compound_writer.h"
#include "host/compound/host_stream.h"

namespace {

using planhost::CloseStream;
using planhost::HostStreamBytesRead;
using planhost::OpenByteRange;
using planhost::OpenChild;

// Values wrap after 255: Counting(9000, 3) holds 255 at index 252 and 0 at index 253.
std::vector<uint8_t> Counting(size_t size, uint8_t first = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// Each byte of this stream equals its own offset, so the position a read started from can be told
// from the first byte it returns.
const std::vector<uint8_t> kAlpha = Counting(100);
const std::vector<uint8_t> kBeta = {'b', 'e', 't', 'a'};
const std::vector<uint8_t> kLatin = Counting(7, 0xE0);
const std::vector<uint8_t> kBig = Counting(9000, 3);  // past the small-block cutoff
const std::vector<uint8_t> kRoot = Counting(10, 0x40);
const std::vector<uint8_t> kSummary = Counting(48, 0x80);
const std::vector<uint8_t> kEmpty;

// "Sub" comes into being through the paths of its children, while "Inner" has none and must be
// added as a storage. A hex escape takes in all hex digits that follow it, so "\x05S" ends where
// it should only because S is not one.
std::vector<uint8_t> FixtureBytes() {
  return planfixtures::CompoundDocumentWriter()
      .AddStream("Sub/Alpha", kAlpha)
      .AddStream("Sub/Beta", kBeta)
      .AddStream("Sub/Caf\xE9", kLatin)
      .AddStream("Sub/Big", kBig)
      .AddStream("Sub/Empty", kEmpty)
      .AddStorage("Sub/Inner")
      .AddStream("Root", kRoot)
      .AddStream("\x05SummaryInformation", kSummary)
      .Bytes();
}

// Everything left in the handle from its position on, read in chunks.
std::vector<uint8_t> ReadRest(HostStream* stream, uint32_t chunk = 64) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(chunk);
  // Only a count of zero ends the loop, not a short one. 100 bytes in chunks of 64 arrive as 64,
  // 36 and 0, so even a stream that fits one chunk takes two calls.
  for (;;) {
    // The starting value is larger than any chunk used here, so a read that reports success
    // without setting the count fails the check below.
    uint32_t count = 12345;
    EXPECT_EQ(stream->read(stream, buffer.data(), chunk, &count), 0);
    if (count == 0) break;
    EXPECT_LE(count, chunk);
    out.insert(out.end(), buffer.begin(), buffer.begin() + count);
  }
  return out;
}

// The starting value is junk, so a call that leaves it alone does not pass for a handle at
// position 0.
uint32_t Tell(HostStream* stream) {
  uint32_t position = 0xDEADBEEF;
  EXPECT_EQ(stream->tell(stream, &position), 0);
  return position;
}

// No valid position is negative, so -7 coming back means that the call stored nothing.
int64_t Tell64(HostStream* stream) {
  int64_t position = -7;
  EXPECT_EQ(stream->tell64(stream, &position), 0);
  return position;
}

class HostStreamTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body but still runs TearDown, which then meets a null
  // document.
  void SetUp() override {
    const std::vector<uint8_t> bytes = FixtureBytes();
    ASSERT_FALSE(bytes.empty());
    document_ = planhost::OpenDocumentMemory(bytes, "/plans/fixture.mpp");
    ASSERT_NE(document_, nullptr);
  }
  // Handles are closed newest first, so children go before the parents they were opened from. The
  // document may be null by now, and closing null has to be harmless.
  void TearDown() override {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) CloseStream(*it);
    CloseStream(document_);
  }

  // Opens a child; the fixture closes it.
  HostStream* Open(HostStream* parent, uint32_t type, const char* name) {
    // ASSERT macros work only in functions that return void, so a failure is recorded and null
    // returned. Callers have to check the result before they use it.
    HostStream* child = nullptr;
    EXPECT_EQ(OpenChild(parent, type, name, &child), 0) << name;
    if (child != nullptr) opened_.push_back(child);
    return child;
  }
  HostStream* Sub() { return Open(document_, kHostOpenStorage, "Sub"); }
  // Each call opens a new "Sub" handle as well, so two calls give two handles that share no parent
  // handle.
  HostStream* Alpha() { return Open(Sub(), kHostOpenStream, "Alpha"); }
  // The start is included and the end is not, as in a C++ iterator range. The fixture closes the
  // range too.
  HostStream* Range(HostStream* parent, uint64_t start, uint64_t end) {
    HostStream* range = nullptr;
    EXPECT_EQ(OpenByteRange(parent, start, end, &range), 0);
    if (range != nullptr) opened_.push_back(range);
    return range;
  }

  HostStream* document_ = nullptr;
  // Handles in this list belong to the fixture. A test that closes one itself would have it closed
  // a second time in TearDown, so such tests open their handles without these helpers.
  std::vector<HostStream*> opened_;
};

TEST_F(HostStreamTest, OpensStoragesAndStreamsByEightBitName) {
  HostStream* sub = Sub();
  ASSERT_NE(sub, nullptr);
  // Zero means yes here: the answer is a return code, and a nonzero one says that the handle is
  // not a storage.
  EXPECT_EQ(sub->getInfo(sub, kHostInfoIsStorage, 0), 0);

  struct Case {
    HostStream* parent;
    const char* name;
    const std::vector<uint8_t>* bytes;
  };
  // The rows cover a stream without bytes, one too large for small blocks and two that sit
  // directly under the root.
  const Case cases[] = {
      {sub, "Alpha", &kAlpha},       {sub, "Beta", &kBeta},
      {sub, "Caf\xE9", &kLatin},     {sub, "Big", &kBig},
      {sub, "Empty", &kEmpty},
      {document_, "Root", &kRoot},   {document_, "\x05SummaryInformation", &kSummary},
  };
  for (const Case& c : cases) {
    HostStream* stream = Open(c.parent, kHostOpenStream, c.name);
    ASSERT_NE(stream, nullptr) << c.name;
    EXPECT_NE(stream->getInfo(stream, kHostInfoIsStorage, 0), 0) << c.name;
    // With chunks of 1000 the 9000 bytes of "Big" take nine full reads and an empty one, while the
    // other streams fit in a single read.
    EXPECT_EQ(ReadRest(stream, 1000), *c.bytes) << c.name;
  }

  HostStream* inner = Open(sub, kHostOpenStorage, "Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->getInfo(inner, kHostInfoIsStorage, 0), 0);
}

TEST_F(HostStreamTest, RefusesWrongTypesMissingNamesAndStreamParents) {
  HostStream* sub = Sub();
  HostStream* alpha = Alpha();
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(alpha, nullptr);
  struct Case {
    const char* what;
    HostStream* parent;
    uint32_t type;
    const char* name;
  };
  // Most of these names do exist, but with another type or under another parent. A lookup that
  // went by name alone and ignored the type or the parent would wrongly succeed.
  const Case cases[] = {
      {"a storage as a stream", document_, kHostOpenStream, "Sub"},
      {"an empty storage as a stream", sub, kHostOpenStream, "Inner"},
      {"an empty stream as a storage", sub, kHostOpenStorage, "Empty"},
      {"a stream as a storage", document_, kHostOpenStorage, "Root"},
      {"a missing stream", document_, kHostOpenStream, "Missing"},
      {"a missing storage", document_, kHostOpenStorage, "Missing"},
      {"a root stream under a sub-storage", sub, kHostOpenStream, "Root"},
      {"a Latin-1 name without its high byte", sub, kHostOpenStream, "Caf"},
      {"a child of a stream", alpha, kHostOpenStream, "Alpha"},
      {"an unknown open type", document_, 13, "Root"},
  };
  for (const Case& c : cases) {
    // The handle starts as a non-null junk value, so a refused open must set it to null and not
    // merely leave it.
    HostStream* opened = reinterpret_cast<HostStream*>(0x1);
    EXPECT_NE(OpenChild(c.parent, c.type, c.name, &opened), 0) << c.what;
    EXPECT_EQ(opened, nullptr) << c.what;
    // If an open succeeds against expectation, its handle is closed so that the failing row leaks
    // nothing. The junk value is left out because it is no handle.
    if (opened != nullptr && opened != reinterpret_cast<HostStream*>(0x1)) CloseStream(opened);
  }
}

TEST_F(HostStreamTest, ReadsGiveTheBytesThenAShortCountThenNothing) {
  HostStream* alpha = Alpha();
  ASSERT_NE(alpha, nullptr);
  // The counter adds up over the whole process, so only its growth during this test says anything.
  const uint64_t readBefore = HostStreamBytesRead();
  std::vector<uint8_t> buffer(40, 0xEE);
  std::vector<uint8_t> got;
  // 100 bytes in reads of 40 come as 40, 40 and 20. Reading on at the end still succeeds and gives
  // a count of zero, however often it is repeated.
  for (const uint32_t expected : {40u, 40u, 20u, 0u, 0u}) {
    uint32_t count = 999;
    ASSERT_EQ(alpha->read(alpha, buffer.data(), 40, &count), 0);
    // This has to stop the test on a mismatch, because the count is used next as a length into a
    // buffer of 40 bytes.
    ASSERT_EQ(count, expected);
    got.insert(got.end(), buffer.begin(), buffer.begin() + count);
  }
  EXPECT_EQ(got, kAlpha);
  EXPECT_EQ(Tell(alpha), 100u);
  // The five calls asked for 200 bytes together, but only those delivered may count.
  EXPECT_EQ(HostStreamBytesRead() - readBefore, 100u) << "the bytes read are counted once each";
}

TEST_F(HostStreamTest, SeeksFromEachOriginAndTellsIn32And64Bits) {
  HostStream* alpha = Alpha();
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(alpha->seek64, nullptr);
  ASSERT_NE(alpha->tell64, nullptr);
  struct Step {
    uint16_t origin;
    int64_t offset;
    bool use64;
    int64_t expected;  // position after the seek; -1: refused, position kept
  };
  // The steps share one handle and build on each other, so their order matters. From 90, going
  // back 91 would land on -1 and is refused; the handle stays at 90 through two more refusals
  // until the seek to 33, and from there -30 leads to 3.
  const Step steps[] = {
      {kHostSeekStart, 10, false, 10},
      {kHostSeekCurrent, 5, false, 15},
      {kHostSeekCurrent, -3, false, 12},
      {kHostSeekEnd, 0, false, 100},
      {kHostSeekEnd, -10, false, 90},
      {kHostSeekCurrent, -91, false, -1},   // before the start
      {kHostSeekEnd, -101, true, -1},
      {3, 0, false, -1},                    // no such origin
      {kHostSeekStart, 33, true, 33},
      {kHostSeekCurrent, -30, true, 3},
      {kHostSeekEnd, -1, true, 99},
      {kHostSeekStart, 0x7FFFFFFF, false, 0x7FFFFFFF},
      {kHostSeekStart, 0, true, 0},
  };
  // This tracks where the handle ought to be. A refused step leaves it alone, so the checks at the
  // end of the loop also prove that a failed seek does not move the handle.
  int64_t position = 0;
  for (const Step& s : steps) {
    // The 32-bit seek takes an unsigned offset, so -3 is passed as 0xFFFFFFFD and has to be read
    // as signed again when counted from the current position or the end.
    const int32_t rc = s.use64 ? alpha->seek64(alpha, s.origin, s.offset)
                               : alpha->seek(alpha, s.origin, static_cast<uint32_t>(s.offset));
    SCOPED_TRACE(testing::Message() << "origin " << s.origin << " offset " << s.offset << (s.use64 ? " (64)" : ""));
    if (s.expected < 0) {
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_EQ(rc, 0);
      position = s.expected;
    }
    // Both tells are asked after either kind of seek, which shows that the 32-bit and 64-bit
    // operations work on one shared position.
    EXPECT_EQ(Tell(alpha), static_cast<uint32_t>(position));
    EXPECT_EQ(Tell64(alpha), position);
  }

  // A read after seeking gives the bytes from there.
  ASSERT_EQ(alpha->seek(alpha, kHostSeekEnd, static_cast<uint32_t>(-5)), 0);
  // Five back from the end of 100 bytes is position 95, so the bytes 95 to 99 are left.
  EXPECT_EQ(ReadRest(alpha), std::vector<uint8_t>(kAlpha.end() - 5, kAlpha.end()));
}

TEST_F(HostStreamTest, PositionsPastTheEndReadNothing) {
  HostStream* alpha = Alpha();
  ASSERT_NE(alpha, nullptr);
  uint8_t byte = 0;
  uint32_t count = 7;

  // Seeking past the end is allowed and the position is kept as given, not cut to 100. Only the
  // read shows that nothing is there, and it does so with a count of zero and not with an error.
  ASSERT_EQ(alpha->seek(alpha, kHostSeekStart, 150), 0);
  EXPECT_EQ(Tell(alpha), 150u);
  EXPECT_EQ(alpha->read(alpha, &byte, 1, &count), 0);
  EXPECT_EQ(count, 0u);

  // Beyond 4 GiB only the 64-bit operations can say where the handle is.
  const int64_t far = int64_t{5} << 30;
  ASSERT_EQ(alpha->seek64(alpha, kHostSeekStart, far), 0);
  EXPECT_EQ(Tell64(alpha), far);
  uint32_t position32 = 0;
  // 5 GiB is 5368709120, and its low 32 bits alone would read as 1073741824. The 32-bit tell must
  // fail here and not return that wrong position.
  EXPECT_NE(alpha->tell(alpha, &position32), 0);
  count = 7;
  EXPECT_EQ(alpha->read(alpha, &byte, 1, &count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(HostStreamTest, ByteRangesReadExactlyTheirPartOfTheStream) {
  HostStream* alpha = Alpha();
  ASSERT_NE(alpha, nullptr);
  // The bounds work like those of OpenByteRange, with the end left out, so a case and its expected
  // bytes can use the same numbers.
  auto slice = [](size_t from, size_t to) { return std::vector<uint8_t>(kAlpha.begin() + from, kAlpha.begin() + to); };
  struct Case {
    uint64_t start, end;
    std::vector<uint8_t> expected;
  };
  // Odd bounds give a usable handle and not a failure: the end is cut to the stream, and a start
  // at or after the end gives an empty range. For {30, 10} the unsigned difference would wrap to a
  // huge length, and for {99, UINT64_MAX} one byte is left.
  const Case cases[] = {
      {10, 30, slice(10, 30)},
      {0, 100, kAlpha},
      {90, 500, slice(90, 100)},  // cut to the stream
      {40, 40, {}},
      {150, 200, {}},             // wholly past the end
      {30, 10, {}},               // start after end
      {99, UINT64_MAX, slice(99, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ")");
    HostStream* range = Range(alpha, c.start, c.end);
    ASSERT_NE(range, nullptr);
    EXPECT_NE(range->getInfo(range, kHostInfoIsStorage, 0), 0);
    // Chunks of 7 do not divide the 20 bytes of the first range, which come as 7, 7, 6 and 0, so
    // the last full read must not run past the end of the range.
    EXPECT_EQ(ReadRest(range, 7), c.expected);
    // The end is that of the range after cutting, and positions count from its start: for {90,
    // 500} the tell gives 10, not 100 or 410.
    ASSERT_EQ(range->seek(range, kHostSeekEnd, 0), 0);
    EXPECT_EQ(Tell(range), c.expected.size());
  }

  // A range over a range, and over a stream of big blocks.
  HostStream* outer = Range(alpha, 20, 60);
  ASSERT_NE(outer, nullptr);
  // Offsets count from the start of the parent range, so 5 to 15 within 20 to 60 is 25 to 35 of
  // the stream.
  HostStream* inner = Range(outer, 5, 15);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(ReadRest(inner), slice(25, 35));
  HostStream* big = Open(Open(document_, kHostOpenStorage, "Sub"), kHostOpenStream, "Big");
  ASSERT_NE(big, nullptr);
  // This range holds 4500 bytes and starts inside the stream, so both its start and its length
  // must carry over many reads: four of 1000, one of 500 and an empty one.
  HostStream* bigRange = Range(big, 4000, 8500);
  ASSERT_NE(bigRange, nullptr);
  EXPECT_EQ(ReadRest(bigRange, 1000), std::vector<uint8_t>(kBig.begin() + 4000, kBig.begin() + 8500));
}

TEST_F(HostStreamTest, RangesAreOnlyOfStreams) {
  HostStream* sub = Sub();
  ASSERT_NE(sub, nullptr);
  // The bounds are ordinary ones, so the refusal comes from the parent being a storage. The root
  // counts as one just like "Sub".
  for (HostStream* parent : {document_, sub}) {
    HostStream* range = reinterpret_cast<HostStream*>(0x1);
    EXPECT_NE(OpenByteRange(parent, 0, 10, &range), 0);
    EXPECT_EQ(range, nullptr);
  }
}

TEST_F(HostStreamTest, HandlesOnTheSameDataKeepTheirOwnPositions) {
  HostStream* alpha = Alpha();
  HostStream* again = Alpha();
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(again, nullptr);
  uint8_t buffer[10];
  uint32_t count = 0;
  ASSERT_EQ(alpha->read(alpha, buffer, 10, &count), 0);
  ASSERT_EQ(again->read(again, buffer, 3, &count), 0);
  EXPECT_EQ(Tell(alpha), 10u);
  EXPECT_EQ(Tell(again), 3u);
  // The read on the second handle in between must not matter: this handle had read 10 bytes, so
  // its next byte is the one at offset 10.
  ASSERT_EQ(alpha->read(alpha, buffer, 1, &count), 0);
  EXPECT_EQ(buffer[0], kAlpha[10]);

  // Reading a range leaves the stream it was cut from where it was.
  ASSERT_EQ(alpha->seek(alpha, kHostSeekStart, 7), 0);
  HostStream* range = Range(alpha, 50, 70);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(ReadRest(range).size(), 20u);
  // Position 2 in the range is byte 52 of the stream, while the stream's own handle stays at 7.
  // The reads below alternate between the two to show that neither moves the other.
  ASSERT_EQ(range->seek(range, kHostSeekStart, 2), 0);
  EXPECT_EQ(Tell(alpha), 7u);
  ASSERT_EQ(alpha->read(alpha, buffer, 2, &count), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(buffer[0], kAlpha[7]);
  EXPECT_EQ(buffer[1], kAlpha[8]);
  ASSERT_EQ(range->read(range, buffer, 1, &count), 0);
  EXPECT_EQ(buffer[0], kAlpha[52]);
}

TEST_F(HostStreamTest, ChildrenOutliveTheHandlesTheyWereOpenedFrom) {
  // These handles are opened without the fixture's helpers because the test closes them itself,
  // and TearDown would otherwise close them again.
  HostStream* sub = nullptr;
  ASSERT_EQ(OpenChild(document_, kHostOpenStorage, "Sub", &sub), 0);
  HostStream* alpha = nullptr;
  ASSERT_EQ(OpenChild(sub, kHostOpenStream, "Alpha", &alpha), 0);
  HostStream* range = nullptr;
  ASSERT_EQ(OpenByteRange(alpha, 10, 20, &range), 0);
  CloseStream(sub);
  CloseStream(document_);
  // Without this TearDown would close the document a second time.
  document_ = nullptr;
  CloseStream(alpha);
  // By now the document, the storage and the stream are all closed, so the range must itself keep
  // the data alive that it reads from.
  EXPECT_EQ(ReadRest(range), std::vector<uint8_t>(kAlpha.begin() + 10, kAlpha.begin() + 20));
  CloseStream(range);
}

TEST_F(HostStreamTest, GetInfoTellsStoragesFromStreams) {
  HostStream* sub = Sub();
  HostStream* alpha = Alpha();
  ASSERT_NE(alpha, nullptr);
  // A range answers like the stream it was cut from, so code that is handed one need not tell the
  // two apart.
  HostStream* range = Range(alpha, 0, 5);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(document_->getInfo(document_, kHostInfoIsStorage, 0), 0);
  EXPECT_EQ(sub->getInfo(sub, kHostInfoIsStorage, 0), 0);
  EXPECT_NE(alpha->getInfo(alpha, kHostInfoIsStorage, 0), 0);
  EXPECT_NE(range->getInfo(range, kHostInfoIsStorage, 0), 0);
}

TEST_F(HostStreamTest, ChildNamesListAStoragesChildren) {
  // The tests rely on no order of the names, so both sides are sorted before they are compared.
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  HostStream* sub = Sub();
  ASSERT_NE(sub, nullptr);
  // Only direct children are listed: "Alpha" is missing here because it belongs to "Sub".
  EXPECT_EQ(sorted(planhost::ChildNames(document_)),
            sorted({"Sub", "Root", "\x05SummaryInformation"}));
  EXPECT_EQ(sorted(planhost::ChildNames(sub)), sorted({"Alpha", "Beta", "Caf\xE9", "Big", "Empty", "Inner"}));
  // A stream gives an empty list just as an empty storage does, so an empty result does not tell
  // which of the two a handle is.
  EXPECT_TRUE(planhost::ChildNames(Alpha()).empty());
  EXPECT_TRUE(planhost::ChildNames(Open(sub, kHostOpenStorage, "Inner")).empty());
}

// Every handle of a document follows the document's options.
class HostStreamPositionOptionsTest : public ::testing::TestWithParam<bool> {};

TEST_P(HostStreamPositionOptionsTest, SixtyFourBitOperationsFollowTheOption) {
  planhost::HostStreamOptions options;
  // The option is given once, when the document is opened. The storage, the stream and the range
  // below get no options of their own and must take it over from their parent.
  options.offer64BitPositions = GetParam();
  HostStream* document = planhost::OpenDocumentMemory(FixtureBytes(), "/plans/fixture.mpp", options);
  ASSERT_NE(document, nullptr);
  HostStream* sub = nullptr;
  HostStream* alpha = nullptr;
  HostStream* range = nullptr;
  ASSERT_EQ(OpenChild(document, kHostOpenStorage, "Sub", &sub), 0);
  ASSERT_EQ(OpenChild(sub, kHostOpenStream, "Alpha", &alpha), 0);
  ASSERT_EQ(OpenByteRange(alpha, 1, 9, &range), 0);
  for (HostStream* handle : {document, sub, alpha, range}) {
    // The answer of getInfo and the two pointers have to agree. Without the option the pointers
    // are null, so a caller has to check one or the other before using the 64-bit operations.
    EXPECT_EQ(handle->getInfo(handle, kHostInfoHas64BitPositions, 0) == 0, GetParam());
    EXPECT_EQ(handle->seek64 != nullptr, GetParam());
    EXPECT_EQ(handle->tell64 != nullptr, GetParam());
  }
  // The 32-bit operations are there either way.
  ASSERT_EQ(range->seek(range, kHostSeekStart, 3), 0);
  // Tell uses only the 32-bit operation and so works in both runs, where Tell64 would call through
  // a null pointer in one of them.
  EXPECT_EQ(Tell(range), 3u);
  for (HostStream* handle : {range, alpha, sub, document}) CloseStream(handle);
}

// ::testing::Bool() runs the test once with false and once with true, and the lambda turns these
// into readable endings for the test names.
INSTANTIATE_TEST_SUITE_P(Offered, HostStreamPositionOptionsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "With64" : "Without64"; });

// The suite and test names keep tests that run side by side from sharing a file. It works only
// inside a running test, as there is no current test otherwise. Names of parameterised tests
// contain slashes, which would turn into directories here.
std::string TempPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::path(::testing::TempDir()) /
          (std::string(test->test_suite_name()) + "." + test->name() + "." + name))
      .string();
}

TEST(HostStreamFileTest, OpensCompoundFilesFromDisk) {
  const std::string path = TempPath("fixture.mpp");
  std::string error;
  ASSERT_TRUE(planfixtures::CompoundDocumentWriter().AddStream("Sub/Alpha", kAlpha).WriteFile(path, &error)) << error;
  HostStream* document = planhost::OpenDocumentFile(path, &error);
  ASSERT_NE(document, nullptr) << error;
  EXPECT_EQ(document->getInfo(document, kHostInfoIsStorage, 0), 0);
  EXPECT_EQ(planhost::DocumentPathOf(document), path);
  HostStream* sub = nullptr;
  HostStream* alpha = nullptr;
  ASSERT_EQ(OpenChild(document, kHostOpenStorage, "Sub", &sub), 0);
  ASSERT_EQ(OpenChild(sub, kHostOpenStream, "Alpha", &alpha), 0);
  EXPECT_EQ(ReadRest(alpha), kAlpha);
  // The stream reports the path of the document it lies in, not its own name within it.
  EXPECT_EQ(planhost::DocumentPathOf(alpha), path);
  // The handles are closed before the file is removed, because some platforms refuse to delete a
  // file that is still open.
  for (HostStream* handle : {alpha, sub, document}) CloseStream(handle);
  std::filesystem::remove(path);
}

TEST(HostStreamFileTest, APlainFileOpensAsItsRawBytes) {
  const std::string path = TempPath("plain.txt");
  const std::string text = "not a compound document, only text\n";
  {
    // Binary mode keeps the newline a single byte on platforms that would otherwise write two. The
    // inner block closes the file, so its bytes are written out before it is opened below.
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  std::string error;
  HostStream* document = planhost::OpenDocumentFile(path, &error);
  ASSERT_NE(document, nullptr) << error;
  // A plain file acts as one stream: it is no storage, it can be read directly, and it has no
  // children to open or list.
  EXPECT_NE(document->getInfo(document, kHostInfoIsStorage, 0), 0);
  // The 35 bytes come in chunks of 8 as four full reads, one of 3 and an empty one.
  EXPECT_EQ(ReadRest(document, 8), std::vector<uint8_t>(text.begin(), text.end()));
  HostStream* child = nullptr;
  EXPECT_NE(OpenChild(document, kHostOpenStream, "Alpha", &child), 0);
  EXPECT_EQ(child, nullptr);
  EXPECT_TRUE(planhost::ChildNames(document).empty());
  CloseStream(document);
  std::filesystem::remove(path);
}

TEST(HostStreamFileTest, AMissingFileGivesNoHandleAndAMessage) {
  std::string error;
  EXPECT_EQ(planhost::OpenDocumentFile(TempPath("absent.mpp"), &error), nullptr);
  EXPECT_FALSE(error.empty());
  // The message is optional: with a null pointer the call must still just return null.
  EXPECT_EQ(planhost::OpenDocumentFile(TempPath("absent.mpp"), nullptr), nullptr);
}

// A compound document cut short anywhere opens as raw bytes, or as a
// document whose streams are there, never with libgsf stopping on a
// sector past the end (the tests make its critical messages fatal). A
// stream of at least the small-stream cutoff (4096 bytes) puts its own
// chain in whole sectors.
TEST(HostStreamFileTest, ACompoundDocumentCutShortOpensWithoutComplaint) {
  // 20000 bytes lie above the cutoff and the 100 of "Alpha" below it, so the document holds both
  // kinds of stream and the cuts can fall into either.
  const std::vector<uint8_t> large(20000, 0x5A);
  const std::vector<uint8_t> whole =
      planfixtures::CompoundDocumentWriter().AddStream("Sub/Alpha", kAlpha).AddStream("Large", large).Bytes();
  ASSERT_FALSE(whole.empty());
  // The loop starts with no bytes at all. Steps of 128 are smaller than a sector, so the cuts fall
  // inside sectors as well as on their edges.
  for (size_t cut = 0; cut <= whole.size(); cut += 128) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    HostStream* document = planhost::OpenDocumentMemory(bytes, "/plans/cut.mpp");
    // Even an empty or badly cut document must give a handle, since anything that is not a usable
    // compound document is opened as raw bytes.
    ASSERT_NE(document, nullptr);
    HostStream* stream = nullptr;
    // Whether the stream can still be opened depends on the cut, so a refusal is fine. If it
    // opens, its reads must succeed and may give fewer bytes than were written, but not more.
    if (OpenChild(document, kHostOpenStream, "Large", &stream) == 0) {
      EXPECT_LE(ReadRest(stream).size(), large.size());
      CloseStream(stream);
    }
    CloseStream(document);
  }
  // The uncut document serves as the control: its stream must open and give back its full content,
  // so the loop above cannot pass merely because "Large" is refused for every input.
  HostStream* document = planhost::OpenDocumentMemory(whole, "/plans/whole.mpp");
  HostStream* stream = nullptr;
  ASSERT_EQ(OpenChild(document, kHostOpenStream, "Large", &stream), 0);
  EXPECT_EQ(ReadRest(stream), large);
  for (HostStream* handle : {stream, document}) CloseStream(handle);
}

}  // namespace
