// BufferedStream over scripted host streams: byte and value reads up to and
// past the end, buffer refills, seeks in and out of the buffer, the host's
// 32- and 64-bit position operations, host failures and allocation failures.
#include "storage/buffered_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "host/engine/host_services.h"
#include "platform/heap_test_controls.h"
#include "tests/support/scripted_stream.h"

namespace {

using planfilter_test::CountingBytes;
using planfilter_test::ScriptedStream;

// The buffer size of every reader made by the fixture (option 112 = 2 KiB).
constexpr uint32_t kBuffer = 2048;

using ValueRead = uint64_t (*)(BufferedStream*);
// These wrappers give every value read the same signature, so a table row can hold any of them as
// a ValueRead. Widening to 64 bits leaves room for the 48-bit value.
uint64_t U16(BufferedStream* r) { return BufferedStream::ReadU16(r); }
uint64_t U32(BufferedStream* r) { return BufferedStream::ReadU32(r); }
uint64_t U32Bytes(BufferedStream* r) { return BufferedStream::ReadU32Bytes(r); }
// The 48-bit value is integral and below 2^53, so the conversion is exact.
uint64_t U48(BufferedStream* r) { return static_cast<uint64_t>(BufferedStream::ReadU48AsDouble(r)); }

// Runs every test with a fixed buffer size and owns the readers made through Open. The scripted
// streams are locals of the test bodies and are already destroyed when TearDown releases the
// readers, so the fixture relies on Release not calling into the host stream.
class BufferedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saved value may be nullopt, meaning the option was not set; restoring it in TearDown
    // puts that state back too.
    savedOption_ = planhost::ReaderBufferOption();
    // The option counts in KiB, so 2048 / 1024 sets 2. It has to be set before a reader is
    // created, because the reader takes its buffer size at that point.
    planhost::SetReaderBufferOption(kBuffer / 1024);
  }
  void TearDown() override {
    for (BufferedStream* reader : readers_) BufferedStream::Release(reader);
    planhost::SetReaderBufferOption(savedOption_);
  }

  // A reader over s, released by the fixture.
  BufferedStream* Open(ScriptedStream& s) {
    BufferedStream* reader = BufferedStream::Create(s.stream());
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded here, kept out of readers_, and passed on to the caller as null.
    EXPECT_NE(reader, nullptr);
    if (reader != nullptr) readers_.push_back(reader);
    return reader;
  }

  // Position is base + filled - avail, and while the buffer holds data the
  // cursor is the byte at that position.
  static void ExpectConsistent(const BufferedStream* r, int64_t position) {
    // With base 0, 2048 bytes filled and 2047 still available, the position is 0 + 2048 - 2047 = 1
    // and the cursor must stand at buffer + 1.
    EXPECT_EQ(BufferedStream::Position(r), position);
    // Fatal because avail is signed: a negative count cast to unsigned in the next check would
    // turn into a huge number and hide what went wrong.
    ASSERT_GE(r->avail, 0);
    EXPECT_LE(static_cast<uint32_t>(r->avail), r->filled);
    if (r->filled > 0) {
      EXPECT_EQ(r->cursor, r->buffer + r->filled - r->avail);
    }
  }

 private:
  std::optional<uint32_t> savedOption_;
  std::vector<BufferedStream*> readers_;
};

TEST_F(BufferedStreamTest, ShortStreamGivesItsBytesThenEndOfDataOnEveryRead) {
  ScriptedStream s({0x10, 0xFF, 0x00});  // 0xFF is a byte, not the end
  BufferedStream* r = Open(s);
  EXPECT_EQ(BufferedStream::ReadByte(r), 0x10);
  EXPECT_EQ(BufferedStream::ReadByte(r), 0xFF);
  EXPECT_EQ(BufferedStream::ReadByte(r), 0x00);
  // Reads and skips at the end are repeated to show that they change nothing: avail must not sink
  // below zero and the position must stay at 3, the stream's length.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData) << "read " << i << " past the end";
    BufferedStream::SkipByte(r);
    ExpectConsistent(r, 3);
  }
}

TEST_F(BufferedStreamTest, SkipByteAdvancesLikeARead) {
  ScriptedStream s({1, 2, 3});
  BufferedStream* r = Open(s);
  BufferedStream::SkipByte(r);  // the skip that fills the buffer
  EXPECT_EQ(BufferedStream::ReadByte(r), 2);
  BufferedStream::SkipByte(r);
  ExpectConsistent(r, 3);
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
}

// Little-endian values from single bytes, and the 0xFF that a missing byte
// contributes to each.
TEST_F(BufferedStreamTest, ValueReads) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t at;
    ValueRead read;
    uint64_t expected;
  } cases[] = {
      {"u16 mid-stream", {0xEE, 0x34, 0x12, 0xEE}, 1, U16, 0x1234},
      {"u32 mid-stream", {0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE}, 1, U32, 0x12345678},
      {"u32 bytes mid-stream", {0xEE, 0x78, 0x56, 0x34, 0x12, 0xEE}, 1, U32Bytes, 0x12345678},
      {"u48 high half", {0x01, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, U48, (uint64_t{1} << 32) + 1},
      {"u48 all bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, U48, (uint64_t{1} << 48) - 1},
      {"u16 at the last byte", {0x00, 0xAB}, 1, U16, 0xFFAB},
      {"u16 at the end", {0x00, 0xAB}, 2, U16, 0xFFFF},
      {"u32 three bytes short", {0x11, 0x22, 0x33}, 0, U32, 0xFF332211},
      {"u32 bytes three bytes short", {0x11, 0x22, 0x33}, 0, U32Bytes, 0xFF332211},
      {"u32 at the end", {0x11}, 1, U32, 0xFFFFFFFF},
      {"u32 bytes at the end", {0x11}, 1, U32Bytes, 0xFFFFFFFF},
      {"u48 at the end", {}, 0, U48, (uint64_t{1} << 48) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStream s(c.bytes);
    BufferedStream* r = Open(s);
    // Seeking to exactly the stream's length succeeds too; the missing bytes show up only in the
    // value read. For 0x00 0xAB read from 1, the low byte is 0xAB and the absent high byte gives
    // 0xFF, hence 0xFFAB.
    ASSERT_EQ(BufferedStream::Seek(r, c.at, kHostSeekStart), 0);
    EXPECT_EQ(c.read(r), c.expected);
  }
}

TEST_F(BufferedStreamTest, ValueStraddlingARefillIsAssembledAcrossIt) {
  struct Case {
    const char* what;
    uint32_t at;  // counted back from the end of the first buffer
    ValueRead read;
    uint64_t expected;
  } cases[] = {
      {"u16, one byte in each", 1, U16, 0xB1A1},
      {"u32, one byte before", 1, U32, 0xB3B2B1A1},
      {"u32, two bytes before", 2, U32, 0xB2B1A1A2},
      {"u32, three bytes before", 3, U32, 0xB1A1A2A3},
      {"u32 bytes, two bytes before", 2, U32Bytes, 0xB2B1A1A2},
      {"u48, three bytes before", 3, U48, 0xB3B2B1A1A2A3},
  };
  // ... A3 A2 A1 | B1 B2 B3 ... around the first buffer's end.
  std::vector<uint8_t> bytes(2 * kBuffer, 0);
  const uint8_t around[] = {0xA3, 0xA2, 0xA1, 0xB1, 0xB2, 0xB3};
  // The six bytes go to offsets 2045 to 2050, so 0xA1 is the last byte of the first buffer and
  // 0xB1 the first byte of the next. A u32 read from 2046 takes A2 A1 B1 B2, which is 0xB2B1A1A2
  // in little-endian order.
  for (size_t i = 0; i < sizeof around; ++i) bytes[kBuffer - 3 + i] = around[i];

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStream s(bytes);
    BufferedStream* r = Open(s);
    // Fills the buffer from offset 0, so that the seek below stays inside it. Without this the
    // first refill would start at the value itself, and one host read would deliver it whole.
    BufferedStream::SkipByte(r);
    ASSERT_EQ(BufferedStream::Seek(r, kBuffer - c.at, kHostSeekStart), 0);
    ASSERT_EQ(s.reads, 1);
    EXPECT_EQ(c.read(r), c.expected);
    EXPECT_EQ(s.reads, 2) << "the value must have been split by a refill";
  }
}

TEST_F(BufferedStreamTest, SeekInsideTheBufferMakesNoHostCall) {
  struct Case {
    uint32_t primeAt;  // where the buffer is filled from
    uint32_t target;
    bool inBuffer;
  } cases[] = {
      {0, 0, true},
      {0, 1000, true},
      {0, kBuffer - 1, true},  // base + filled - 1
      {0, kBuffer, false},     // base + filled
      {1000, 999, false},      // just before base
      {1000, 1000, true},
      {1000, 1000 + kBuffer - 1, true},
      {1000, 1000 + kBuffer, false},
  };
  // Long enough that a buffer filled from 1000, and the refill after it, are both full: 1000 + 2 *
  // 2048 = 5096, below 8192.
  const std::vector<uint8_t> bytes = CountingBytes(4 * kBuffer);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buffer at " << c.primeAt << ", seek to " << c.target);
    ScriptedStream s(bytes);
    BufferedStream* r = Open(s);
    ASSERT_EQ(BufferedStream::Seek(r, c.primeAt, kHostSeekStart), 0);
    // The seek alone reads nothing; this skip is what fills the buffer, with primeAt as its base.
    BufferedStream::SkipByte(r);
    ASSERT_EQ(r->filled, kBuffer);
    // Drops the calls made while filling the buffer, so the counts below cover only the seek under
    // test and the one read after it.
    s.ResetCounts();

    ASSERT_EQ(BufferedStream::Seek(r, c.target, kHostSeekStart), 0);
    ExpectConsistent(r, c.target);
    EXPECT_EQ(BufferedStream::ReadByte(r), bytes[c.target]);
    if (c.inBuffer) {
      EXPECT_EQ(s.HostCalls(), 0);
    } else {
      // One seek; the refill then finds the host in place and just reads.
      EXPECT_EQ(s.seeks + s.seeks64, 1);
      EXPECT_EQ(s.reads, 1);
    }
    ExpectConsistent(r, c.target + 1);
  }
}

TEST_F(BufferedStreamTest, SeekOrigins) {
  struct Case {
    uint16_t origin;
    uint32_t offset;
    int64_t position;
  } cases[] = {
      {kHostSeekStart, 40, 40},
      {kHostSeekCurrent, 5, 15},
      {kHostSeekCurrent, 0xFFFFFFFB, 5},  // -5 in 32-bit arithmetic
      {kHostSeekEnd, 0, 100},
      {kHostSeekEnd, 0xFFFFFFFC, 96},  // 4 bytes before the end
  };
  const std::vector<uint8_t> bytes = CountingBytes(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "origin " << c.origin << ", offset " << c.offset);
    ScriptedStream s(bytes);
    BufferedStream* r = Open(s);
    // Fills the buffer from 6 and then moves to 10, so that the base, the reader's position and
    // the host's own position all differ. A relative seek of 5 must give 15, which only counting
    // from the reader's position does.
    ASSERT_EQ(BufferedStream::Seek(r, 6, kHostSeekStart), 0);
    BufferedStream::SkipByte(r);
    // From 10, the offset 0xFFFFFFFB wraps to 5, which lies before the buffer's base of 6, so that
    // row also leaves the buffer backwards.
    ASSERT_EQ(BufferedStream::Seek(r, 10, kHostSeekStart), 0);  // inside the buffer, past its base

    ASSERT_EQ(BufferedStream::Seek(r, c.offset, c.origin), 0);
    ExpectConsistent(r, c.position);
    const uint16_t expected = c.position < 100 ? bytes[static_cast<size_t>(c.position)] : EndOfData;
    EXPECT_EQ(BufferedStream::ReadByte(r), expected);
  }
}

TEST_F(BufferedStreamTest, FailedSeekFromTheEndLeavesTheReaderAsItWas) {
  const std::vector<uint8_t> bytes = CountingBytes(100);
  ScriptedStream s(bytes);
  BufferedStream* r = Open(s);
  ASSERT_EQ(BufferedStream::Seek(r, 10, kHostSeekStart), 0);
  BufferedStream::SkipByte(r);
  // A copy of the record only: its pointers still refer to the reader's own buffer, so it serves
  // for comparing fields and must not be released.
  const BufferedStream before = *r;

  s.failSeeks = true;
  // A seek from the end needs the host to find the end. When that fails there is no target to move
  // to, so the reader keeps its position, unlike a failed seek from the start, which still takes
  // the new position.
  EXPECT_EQ(BufferedStream::Seek(r, 0, kHostSeekEnd), -1);
  EXPECT_EQ(r->avail, before.avail);
  EXPECT_EQ(r->filled, before.filled);
  EXPECT_EQ(r->base, before.base);
  EXPECT_EQ(r->cursor, before.cursor);
  // The skip consumed the byte at 10, so the next is 11, still served from the untouched buffer.
  EXPECT_EQ(BufferedStream::ReadByte(r), bytes[11]);
}

TEST_F(BufferedStreamTest, BufferSizeComesFromOption112) {
  struct Case {
    std::optional<uint32_t> kib;
    uint32_t size;
  } cases[] = {
      {std::nullopt, 2048},  // the lookup fails
      {8, 8192},
      {1, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "option " << (c.kib ? static_cast<int64_t>(*c.kib) : -1));
    planhost::SetReaderBufferOption(c.kib);
    // Three times the buffer size, so that a short stream cannot be what limits the first refill.
    ScriptedStream s(CountingBytes(3 * c.size));
    BufferedStream* r = Open(s);
    EXPECT_EQ(r->size, c.size);
    BufferedStream::SkipByte(r);
    EXPECT_EQ(r->filled, c.size) << "a refill asks for the whole buffer";
  }
}

// A reader over a stream known to be short gets a buffer no bigger than the
// stream, one byte at least, and still reads it whole across refills.
TEST_F(BufferedStreamTest, BufferIsNoBiggerThanTheMostBytesAskedFor) {
  struct Case {
    uint64_t mostBytes;
    // The limit shapes only the buffer, not how much may be read. All rows read the same 12 bytes:
    // a buffer of 5 takes them as 5, 5 and 2, and a buffer of 1 takes them one at a time. The
    // largest 64-bit limit checks that it is not cut down to a small number on the way.
    uint32_t size;
  } cases[] = {{5, 5}, {0, 1}, {kBuffer, kBuffer}, {kBuffer + 1, kBuffer}, {UINT64_MAX, kBuffer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at most " << c.mostBytes);
    const std::vector<uint8_t> bytes = CountingBytes(12);
    ScriptedStream s(bytes);
    // Made directly, since Open passes no limit, and so released at the end of the loop body and
    // not by the fixture.
    BufferedStream* r = BufferedStream::Create(s.stream(), c.mostBytes);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, c.size);
    std::vector<uint8_t> read;
    // The result must stay 16 bits wide until it has been compared; narrowed first, a data byte of
    // 0xFF could not be told from the end.
    for (uint16_t b; (b = BufferedStream::ReadByte(r)) != EndOfData;) read.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(read, bytes);
    BufferedStream::Release(r);
  }
}

// With the host stream moved behind the reader's back, the refill must find
// out through tell and go back through seek, on the path the stream offers.
TEST_F(BufferedStreamTest, RefillUsesThe64BitOperationsOnlyWhenTheStreamOffersThem) {
  struct Case {
    const char* what;
    // The 64-bit path needs all three conditions together: both operations present and get-info 24
    // answered with 0. Each of the other rows takes away at least one and must fall back to the
    // 32-bit pair.
    bool seek64, tell64, answer24;
    bool wide;
  } cases[] = {
      {"64-bit operations and get-info 24 = 0", true, true, true, true},
      {"get-info 24 nonzero", true, true, false, false},
      {"no 64-bit operations", false, false, true, false},
      {"no seek64", false, true, true, false},
      {"no tell64", true, false, true, false},
  };
  const std::vector<uint8_t> bytes = CountingBytes(2 * kBuffer + 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedStream s(bytes);
    if (!c.seek64) s.ops.seek64 = nullptr;
    if (!c.tell64) s.ops.tell64 = nullptr;
    s.answer24 = c.answer24;
    BufferedStream* r = Open(s);
    BufferedStream::SkipByte(r);
    // The first fill left the host at 2048. Moving it to 7 makes the position the reader expects
    // wrong, while the seek that follows stays in the buffer and does not correct it.
    s.position = 7;
    ASSERT_EQ(BufferedStream::Seek(r, kBuffer - 1, kHostSeekStart), 0);
    s.ResetCounts();

    EXPECT_EQ(BufferedStream::ReadByte(r), bytes[kBuffer - 1]);
    // This byte is past the buffer. The refill learns from tell that the host is at 7, seeks to
    // 2048 and reads once; without that check it would return the byte at 7.
    EXPECT_EQ(BufferedStream::ReadByte(r), bytes[kBuffer]);
    EXPECT_EQ(s.reads, 1);
    if (c.wide) {
      EXPECT_EQ(s.tells64, 1);
      EXPECT_EQ(s.seeks64, 1);
      EXPECT_EQ(s.tells + s.seeks, 0);
    } else {
      EXPECT_EQ(s.tells, 1);
      EXPECT_EQ(s.seeks, 1);
      EXPECT_EQ(s.tells64 + s.seeks64, 0);
    }
    ExpectConsistent(r, kBuffer + 1);
  }
}

TEST_F(BufferedStreamTest, FailedHostReadJustEndsTheData) {
  const std::vector<uint8_t> bytes = CountingBytes(2 * kBuffer);
  ScriptedStream s(bytes);
  BufferedStream* r = Open(s);
  s.failReads = true;
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
  // A failed read must not advance the position, or the recovery below would skip data.
  ExpectConsistent(r, 0);

  s.failReads = false;  // the host recovers: reading goes on where it ended
  EXPECT_EQ(BufferedStream::ReadByte(r), bytes[0]);
  // The successful read filled the buffer from 0, so this seek and the read after it need no host.
  // Only the byte at 2048 calls for the refill that now fails.
  ASSERT_EQ(BufferedStream::Seek(r, kBuffer - 1, kHostSeekStart), 0);
  EXPECT_EQ(BufferedStream::ReadByte(r), bytes[kBuffer - 1]);
  s.failReads = true;
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
  ExpectConsistent(r, kBuffer);
}

TEST_F(BufferedStreamTest, FailedHostSeekJustEndsTheData) {
  ScriptedStream s(CountingBytes(4 * kBuffer));
  BufferedStream* r = Open(s);
  BufferedStream::SkipByte(r);
  s.failSeeks = true;
  // The failure is reported, yet the reader's position still becomes 3000. The refill tries to
  // bring the host there later.
  EXPECT_EQ(BufferedStream::Seek(r, 3000, kHostSeekStart), -1);
  ExpectConsistent(r, 3000);
  // The host stands at the end of the first buffer; the refill cannot move it.
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
  EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
  ExpectConsistent(r, 3000);
}

TEST_F(BufferedStreamTest, HostClaimingMoreThanAskedIsHeldToTheBuffer) {
  const std::vector<uint8_t> bytes = CountingBytes(2 * kBuffer);
  ScriptedStream s(bytes);
  s.claimExtra = 1000;
  BufferedStream* r = Open(s);
  BufferedStream::SkipByte(r);
  // The host reports 1000 bytes more than were asked for. Taking that count as it is would let the
  // cursor run past the end of the buffer.
  EXPECT_EQ(r->filled, kBuffer);
  ASSERT_EQ(BufferedStream::Seek(r, kBuffer - 1, kHostSeekStart), 0);
  EXPECT_EQ(BufferedStream::ReadByte(r), bytes[kBuffer - 1]);
  EXPECT_EQ(BufferedStream::ReadByte(r), bytes[kBuffer]) << "the next byte comes from a refill";
  ExpectConsistent(r, kBuffer + 1);
}

// Offsets are unsigned 32-bit: targets at and above 2 GiB stay positive.
TEST_F(BufferedStreamTest, SeekTargetsAbove2GiBStayPositive) {
  for (const bool with64 : {true, false}) {
    for (const uint32_t offset : {0x80000000u, 0xFFFFFFF0u}) {
      SCOPED_TRACE(testing::Message() << std::hex << offset << (with64 ? " 64-bit" : " 32-bit"));
      ScriptedStream s(CountingBytes(16), with64);
      BufferedStream* r = Open(s);
      ASSERT_EQ(BufferedStream::Seek(r, offset, kHostSeekStart), 0);
      // Read as a signed 32-bit number, 0x80000000 would be -2147483648. The base is 64 bits wide
      // and must hold 2147483648.
      EXPECT_EQ(r->base, int64_t{offset});
      ExpectConsistent(r, offset);
      EXPECT_EQ(BufferedStream::ReadByte(r), EndOfData);
      ExpectConsistent(r, offset);
      // A relative seek from a high position has to stay high as well: 0xFFFFFFF0 + 8 is
      // 0xFFFFFFF8, still within 32 bits.
      ASSERT_EQ(BufferedStream::Seek(r, 8, kHostSeekCurrent), 0);
      ExpectConsistent(r, int64_t{offset} + 8);
    }
  }
}

TEST_F(BufferedStreamTest, CreateLeavesTheStreamAloneAndReleaseFreesEverything) {
  const int64_t live = PlatformLiveBlocks();
  ScriptedStream s(CountingBytes(16));
  // Not made through Open, because the test releases this reader itself and the fixture would
  // release it a second time.
  BufferedStream* r = BufferedStream::Create(s.stream());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(s.HostCalls() + s.infos, 0) << "the first read positions the stream";
  ExpectConsistent(r, 0);
  EXPECT_EQ(BufferedStream::ReadByte(r), 0);
  EXPECT_EQ(BufferedStream::Release(r), s.stream());
  EXPECT_EQ(s.closes, 0) << "the caller closes the stream";
  // Back at the count taken before creation, so both the record and its buffer have been freed.
  EXPECT_EQ(PlatformLiveBlocks(), live);
}

TEST_F(BufferedStreamTest, CreateFailsCleanlyWhenAnAllocationFails) {
  // When the second allocation fails the record already exists, so Create has to free it before
  // returning null; the count of live blocks below catches it if it stays.
  for (const uint64_t failing : {1u, 2u}) {  // the record, then the buffer
    SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
    ScriptedStream s(CountingBytes(16));
    const int64_t live = PlatformLiveBlocks();
    PlatformFailAllocation(failing);
    EXPECT_EQ(BufferedStream::Create(s.stream()), nullptr);
    // Proves that the chosen allocation was really reached, so a null result cannot come from some
    // other cause.
    EXPECT_TRUE(PlatformAllocationFailed());
    // Ends the forced failure before the next round or a later test allocates.
    PlatformFailAllocation(0);
    EXPECT_EQ(PlatformLiveBlocks(), live);
    EXPECT_EQ(s.HostCalls(), 0);
  }
}

}  // namespace
