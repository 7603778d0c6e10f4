// The property-set readers: what the host receives for each property of the
// SummaryInformation and DocumentSummaryInformation streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/property_set_writer.h"
#include "props/property_sets.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/property_harness.h"

namespace {

using planfilter_test::InstanceWithHost;
using planfilter_test::PropertyStreamReader;
using planfixtures::PropertySection;
using planfixtures::PropertySetStream;
using Lines = std::vector<std::string>;

// The result of one read: the host calls as text lines, the status, and the charset and flags as
// the reader left them. The last two go in as well as out, so a test can start from formats that
// are already defined.
struct Parse {
  Lines lines;
  PropertySetStatus status = PropertySetStatus::Ok;
  uint32_t charset = 0;
  uint32_t flags = 0;
};

enum class Stream { Summary, DocumentSummary };

// Each call builds its own instance and reader, so the lines of one read cannot mix with those of
// another. The starting charset and flags are put into the result first, because the reader gets
// pointers to those members and updates them in place.
Parse Read(Stream which, std::vector<uint8_t> bytes, uint32_t charset = 0, uint32_t flags = 0) {
  InstanceWithHost instance;
  PropertyStreamReader reader(std::move(bytes));
  Parse out;
  out.charset = charset;
  out.flags = flags;
  out.status = which == Stream::Summary
                   ? ReadSummaryInformation(reader.get(), &out.charset, &out.flags, instance.get())
                   : ReadDocumentSummaryInformation(reader.get(), &out.charset, &out.flags, instance.get());
  out.lines = instance.Lines();
  return out;
}

// By default the date format counts as already defined, which keeps its sixteen lines out of the
// trace. Tests that want to see the definition pass 0 or call Read directly.
Parse ReadSummary(const PropertySection& section, uint32_t flags = kDateFormatDefined) {
  return Read(Stream::Summary, PropertySetStream({section}), 0, flags);
}

// The lines between the property block opened with tag and its close.
Lines BlockContents(const Lines& lines, uint32_t tag) {
  char open[64];
  // The opening line is matched only up to the comma after the tag, since its last argument
  // differs between blocks. The comma matters: without it tag 0x6 would also match 0x60006.
  std::snprintf(open, sizeof open, "SOOpenBlock(0xa0010004, 0x%x, ", tag);
  char close[64];
  std::snprintf(close, sizeof close, "SOCloseBlock(0xa0010004, 0x%x)", tag);
  auto begin = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(open, 0) == 0; });
  // An absent block gives a one-line marker, so it can be told from a block that is present and
  // empty, which gives no lines at all.
  if (begin == lines.end()) return {"<no block>"};
  auto end = std::find(begin, lines.end(), close);
  if (end == lines.end()) return {"<unclosed>"};
  return Lines(begin + 1, end);
}

size_t CountStarting(const Lines& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// How the trace shows the bytes of a double.
std::string DoubleBytes(double value) {
  // The bytes are copied in memory order, which is low byte first on a little-endian machine: 0.5
  // becomes [00 00 00 00 00 00 e0 3f].
  uint8_t bytes[8];
  std::memcpy(bytes, &value, 8);
  std::string out = "[";
  for (uint8_t b : bytes) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    // The text starts as "[", so a length above 1 means a byte is already there and a space has to
    // go before the next one.
    out += (out.size() > 1 ? " " : "") + std::string(buffer);
  }
  return out + "]";
}

// Low byte first, the order of the stream's words: U32(65536) gives 00 00 01 00.
std::vector<uint8_t> U32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Joins the parts as they are and adds no padding. A case that needs padding or a terminator has
// to write those bytes itself.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The calls that define the date format, as they appear under code page 1252. The block's tag
// 0xefffffff is 4026531839 in decimal, the number SOApplyFormat is given when a FILETIME is shown.
const Lines kDateFormatLines = {
    "SOSelectCharset(0x14e40100)",
    "SOAssignAttribute(84, 2305814, 0, 0)",
    "SOOpenBlock(0xa0100000, 0xefffffff, null)",
    "SOEmitControl(0x124)",
    "SOEmitControl(0x130)",
    "SOEmitControl(0x122)",
    "SOEmitControl(0x130)",
    "SOEmitControl(0x127)",
    "SOEmitRun(\" \", 1, 0x14e40100)",
    "SOEmitControl(0x132)",
    "SOEmitControl(0x129)",
    "SOEmitControl(0x131)",
    "SOEmitControl(0x12b)",
    "SOEmitControl(0x131)",
    "SOEmitControl(0x12d)",
    "SOCloseBlock(0xa0100000, 0xefffffff)",
};

// Starting from flags 0, the whole trace is compared, so the order is fixed too: the code page is
// announced before the date format, and both come before the first property block. The format is
// defined although the section holds no date.
TEST(ReadSummaryInformation, CodePageThenDateFormatThenTheTitleBlock) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddString(2, "Plan");
  const Parse parse = Read(Stream::Summary, PropertySetStream({summary}));
  Lines expected = {"SOAnnounceProperty(0x14e40100, 0, 0)"};
  expected.insert(expected.end(), kDateFormatLines.begin(), kDateFormatLines.end());
  // The block's pointer (to the host number) is not null.
  expected.insert(expected.end(), {"SOOpenBlock(0xa0010004, 0x6, [])", "SOSelectCharset(0x14e40100)",
                                   "SOEmitRun(\"Plan\", 4, 0x14e40100)", "SOCloseBlock(0xa0010004, 0x6)"});
  EXPECT_EQ(parse.lines, expected);
  EXPECT_EQ(parse.status, PropertySetStatus::Ok);
  EXPECT_EQ(parse.charset, 0x14e40100u);
  EXPECT_EQ(parse.flags, kDateFormatDefined);
}

// The tag has the property's number in its low half and, for most types, the value type in its
// high half: 21 + (3 << 16) is an integer for number 21. Plain strings of type 30 or 31 leave the
// high half 0, so the title is just 6.
struct ValueCase {
  const char* what;
  uint32_t id;  // summary-information property id
  uint32_t type;
  // The bytes that follow the type word. A string starts with its length, which counts the
  // terminator: "ab" has length 3.
  std::vector<uint8_t> value;
  uint32_t tag;
  Lines contents;  // of the property's block, with the integer and real formats already defined
};

// Each case is a section with a single property and no code page, so 8-bit strings go out under
// charset 0x0. The expected lines are only what lies inside the property's own block.
TEST(ReadSummaryInformation, EmitsEachValueTypeInItsForm) {
  const double half = 0.5;
  std::vector<uint8_t> halfBytes(8);
  std::memcpy(halfBytes.data(), &half, 8);
  // 2024-03-01 09:30 UTC as a FILETIME, and its day count from 1601.
  const uint64_t saved = 133537590000000000ull;
  // A FILETIME is stored as two 32-bit words, low word first.
  const std::vector<uint8_t> savedBytes = Cat({U32(static_cast<uint32_t>(saved)), U32(static_cast<uint32_t>(saved >> 32))});
  // One 100 ns unit short of 91 minutes. The expected value is exactly 90.0, so the rest is
  // dropped and not rounded.
  const uint64_t editTime = 90ull * 600000000ull + 599999999ull;  // 90 minutes and a bit
  const std::vector<uint8_t> editBytes = Cat({U32(static_cast<uint32_t>(editTime)), U32(static_cast<uint32_t>(editTime >> 32))});
  // Values without text still open and close their block: the empty string, the FILETIME of 0, the
  // unknown type and the length of 65536 all expect no lines, not the missing-block marker. In the
  // vector, the element of length 0 is skipped along with its separator, so "x", "" and "yz" have
  // one separator run between them, not two.
  const ValueCase cases[] = {
      {"integer", 14, 3, U32(7), 21 + (3 << 16), {"SOApplyFormat(2, 0, 3758096383)", "SOEmitTypedValue(1, 0, [07 00 00 00])"}},
      {"double", 14, 5, halfBytes, 21 + (5 << 16),
       {"SOApplyFormat(2, 0, 3489660927)", "SOEmitTypedValue(4, 0, [00 00 00 00 00 00 e0 3f])"}},
      {"boolean false", 14, 11, U32(0), 21 + (11 << 16), {"SOEmitWordText(65838)"}},
      {"boolean true", 14, 11, U32(0xFFFF), 21 + (11 << 16), {"SOEmitWordText(65837)"}},
      {"8-bit string", 2, 30, Cat({U32(3), {'a', 'b', 0, 0}}), 6, {"SOSelectCharset(0x0)", "SOEmitRun(\"ab\", 2, 0x0)"}},
      {"8-bit string ended by 0", 2, 30, Cat({U32(4), {'a', 0, 'b', 0}}), 6,
       {"SOSelectCharset(0x0)", "SOEmitRun(\"a\", 1, 0x0)"}},
      {"empty 8-bit string", 2, 30, U32(0), 6, {}},
      {"UTF-16 string", 2, 31, Cat({U32(3), {'h', 0, 'i', 0, 0, 0, 0, 0}}), 6,
       {"SOSelectCharset(0x14b00000)", "SOLeaseTextBuffer(3) -> 1", "SOReturnTextBuffer(2, 0x14b00000, \"hi\")",
        "SOSelectCharset(0x0)"}},
      {"filetime", 13, 64, savedBytes, 62 + (64 << 16),
       {"SOAssignAttribute(84, 2305814, 0, 0)", "SOApplyFormat(2, 0, 4026531839)", "SOEmitTypedValue(4, 0, <days>)"}},
      {"filetime 0", 12, 64, Cat({U32(0), U32(0)}), 23 + (64 << 16), {}},
      {"edit time in whole minutes", 10, 64, editBytes, 28 + (64 << 16),
       {"SOApplyFormat(2, 0, 3758096383)", "SOEmitTypedValue(4, 0, " + DoubleBytes(90.0) + ")"}},
      {"string vector with an empty element", 5, 0x101E,
       Cat({U32(3), U32(2), {'x', 0}, U32(0), U32(3), {'y', 'z', 0, 0}}), 2 + (0x101E << 16),
       {"SOSelectCharset(0x0)", "SOEmitRun(\"x\", 1, 0x0)", "SOEmitRun(\"\\u000e\", 1, 0x0)", "SOEmitRun(\"yz\", 2, 0x0)"}},
      {"unknown type", 2, 0x41, U32(1), 6 + (0x41 << 16), {}},
      {"string longer than 65535", 2, 30, U32(65536), 6, {}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    PropertySection summary(planfixtures::kSummaryInformationFormatId);
    summary.Add(c.id, c.type, c.value);
    // With all three formats marked as defined, the block holds only the value. Otherwise the
    // first integer or real would carry the format definition inside its block.
    const Parse parse = ReadSummary(summary, kDateFormatDefined | kIntegerFormatDefined | kRealFormatsDefined);
    Lines expected = c.contents;
    // The day count is worked out here because its bytes cannot be read off by eye. A day has
    // 864000000000 units of 100 ns, so the sample value is 154557 whole days and 0.3958 of a day,
    // which is 09:30.
    for (std::string& line : expected)
      if (const size_t at = line.find("<days>"); at != std::string::npos)
        line.replace(at, 6, DoubleBytes(static_cast<double>(saved) / 864000000000.0));
    EXPECT_EQ(BlockContents(parse.lines, c.tag), expected) << ::testing::PrintToString(parse.lines);
  }
}

// Starts with no format defined and reads two integers and a real. A definition repeated for the
// second integer would raise the count for 0xdfffffff to 2.
TEST(ReadSummaryInformation, DefinesEachValueFormatOnceAndOnlyWhenFirstNeeded) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI4(14, 1).AddI4(15, 2).AddDouble(16, 1.5).AddDouble(17, 2.5);
  const Parse parse = ReadSummary(summary, 0);
  EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0100000, 0xefffffff"), 1u);
  EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0100000, 0xdfffffff"), 1u);
  EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0100000, 0xcfffffff"), 1u);
  // The date flag is set as well, though the section has no date: that format does not wait for a
  // value that needs it.
  EXPECT_EQ(parse.flags, kDateFormatDefined | kIntegerFormatDefined | kRealFormatsDefined);
  // Id 17 is not a summary property: only three blocks.
  EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0010004"), 3u);
  // The integer format is defined inside the first integer's block.
  const Lines first = BlockContents(parse.lines, 21 + (3 << 16));
  // Stops the test if the block is too short, because first[0] is read next. The definition has to
  // be the first thing in the block, since the value is shown with it.
  ASSERT_GE(first.size(), 15u);
  EXPECT_EQ(first[0], "SOOpenBlock(0xa0100000, 0xdfffffff, null)");
  EXPECT_EQ(std::count(first.begin(), first.end(), "SOEmitControl(0x101)"), 13);
  // The real formats: the widest value, then two number layouts.
  const Lines real = BlockContents(parse.lines, 20 + (5 << 16));
  const Lines realHead(real.begin(), real.begin() + 6);
  // The attribute arguments 3221225471 and 2952790015 are 0xbfffffff and 0xafffffff, so they have
  // the same form as the block tags 0xcfffffff and 0xdfffffff.
  EXPECT_EQ(realHead, (Lines{"SOOpenBlock(0xa0100000, 0xcfffffff, null)", "SOAssignAttribute(128, 2, 1, 3221225471)",
                             "SOEmitTypedValue(4, 0, " + DoubleBytes(99999999999999.0) + ")",
                             "SOAssignAttribute(128, 4, 1, 2952790015)",
                             "SOEmitTypedValue(4, 0, " + DoubleBytes(99999999999999.0) + ")", "SOCloseBlock(0xa0100000, 0xcfffffff)"}));
  EXPECT_EQ(std::count(real.begin(), real.end(), "SOEmitControl(0x103)"), 2);
  EXPECT_EQ(std::count(real.begin(), real.end(), "SOEmitControl(0x10b)"), 1);
  // The count runs over the property's whole block, so it is the total of both layouts: 16 and 26
  // make 42.
  EXPECT_EQ(std::count(real.begin(), real.end(), "SOEmitControl(0x101)"), 16 + 26);
}

// Each section holds nothing but a code page, so the announcement must be the entire trace: a code
// page opens no property block of its own.
TEST(ReadSummaryInformation, CodePagesMapToCharsetCodes) {
  // For many pages the charset carries the page number, such as 0x13a4 for 932 (0x3a4), but not
  // for all, so the pairs are listed. Several pages share a code: 20001 with 950, 20002 with 936,
  // and 20127 with 437.
  const std::pair<uint16_t, uint32_t> cases[] = {
      {932, 0x13a40000},   {936, 0x13a80000},   {949, 0x13b50000},   {950, 0x13b60000},   {1200, 0x14b00002},
      {65001, 0x14b00000}, {65000, 0xb000c},    {500, 0x41f40100},   {1026, 0x44020100},  {20273, 0x41110100},
      {20871, 0x43670100}, {1299, 0x30100},     {10000, 0x80000100}, {10001, 0x800b0000}, {10017, 0x20100},
      {10004, 0x800a0100}, {10010, 0x80020100}, {10008, 0xf050000},  {10029, 0x80070100}, {10082, 0x80010100},
      {20000, 0xf030000},  {20001, 0x13b60000}, {20002, 0x13a80000}, {20005, 0x50000},    {20127, 0x11b50100},
      {1252, 0x14e40100},  {1251, 0x14e30100},  {437, 0x11b50100},
  };
  for (const auto& [codePage, charset] : cases) {
    SCOPED_TRACE(codePage);
    PropertySection summary(planfixtures::kSummaryInformationFormatId);
    // The writer takes a signed value. The cast keeps the 16 bits, so pages above 32767 such as
    // 65001 reach the stream unchanged.
    summary.AddI2(1, static_cast<int16_t>(codePage));
    const Parse parse = ReadSummary(summary);
    char announce[64];
    std::snprintf(announce, sizeof announce, "SOAnnounceProperty(0x%x, 0, 0)", charset);
    EXPECT_EQ(parse.lines, Lines{announce});
    // The UTF-8 marker of 1200 and 65001 is gone once the section is read.
    EXPECT_EQ(parse.charset, codePage == 1200 || codePage == 65001 ? 0x14b00000u : charset);
  }
}

// The buffer is leased by the stored byte count and returned with the number of units used: "café"
// is five bytes and a terminator, so 6 are leased, and 4 units come back.
TEST(ReadSummaryInformation, Utf8CodePageReadsStringsAsUtf8) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  // 0x80 can only continue a UTF-8 sequence, never start one, so the second string is not valid
  // UTF-8. Its two bytes become the units 0x80 and 'x'.
  summary.AddI2(1, static_cast<int16_t>(65001)).AddString(2, "caf\xC3\xA9").AddString(3, "\x80x");
  const Parse parse = ReadSummary(summary);
  EXPECT_EQ(BlockContents(parse.lines, 6),
            (Lines{"SOLeaseTextBuffer(6) -> 1", "SOSelectCharset(0x14b00000)", "SOReturnTextBuffer(4, 0x14b00000, \"caf\\u00e9\")"}));
  // Not UTF-8: the bytes go over as they are.
  EXPECT_EQ(BlockContents(parse.lines, 5), (Lines{"SOLeaseTextBuffer(3) -> 1", "SOReturnTextBuffer(2, 0x14b00000, \"\\u0080x\")"}));
}

TEST(ReadSummaryInformation, DoubleByteCodePageJoinsLeadAndTrailBytes) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  // Shift JIS: 0x93 0xFA is one character; 'a' stands alone.
  summary.AddI2(1, 932).AddString(2, "\x93\xFA" "a");
  const Parse parse = ReadSummary(summary);
  EXPECT_EQ(BlockContents(parse.lines, 6), (Lines{"SOSelectCharset(0x13a40000)", "SOEmitRun(\"\\u93faa\", 2, 0x13a40000)"}));
}

// 600 characters split into 256, 256 and 88. The charset is selected once for the block, not again
// for each run.
TEST(ReadSummaryInformation, LongStringsGoOutInRunsOf256Units) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddString(2, std::string(600, 'w'));
  const Parse parse = ReadSummary(summary);
  const std::string w256(256, 'w'), w88(88, 'w');
  EXPECT_EQ(BlockContents(parse.lines, 6),
            (Lines{"SOSelectCharset(0x14e40100)", "SOEmitRun(\"" + w256 + "\", 256, 0x14e40100)",
                   "SOEmitRun(\"" + w256 + "\", 256, 0x14e40100)", "SOEmitRun(\"" + w88 + "\", 88, 0x14e40100)"}));
}

TEST(ReadSummaryInformation, ReadsTheSectionUnderEitherByteOrderOfItsFormatId) {
  // The summary-information id with its first three fields high byte first, the order in which it
  // is written as text. The last eight bytes are the same in both orders.
  const planfixtures::FormatId reversed = {0xF2, 0x9F, 0x85, 0xE0, 0x4F, 0xF9, 0x10, 0x68,
                                       0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
  planfixtures::FormatId other = reversed;
  // Changes a single bit in the last byte, so a comparison that stopped early would take this id
  // for the right one.
  other[15] ^= 1;
  for (const auto& [formatId, read] : {std::pair{planfixtures::kSummaryInformationFormatId, true}, std::pair{reversed, true},
                                       std::pair{other, false},
                                       std::pair{planfixtures::kDocumentSummaryInformationFormatId, false}}) {
    PropertySection summary(formatId);
    summary.AddString(2, "T");
    const Parse parse = ReadSummary(summary);
    // A section that is read gives two lines in the title's block, the charset selection and the
    // run. One that is passed over gives the single missing-block marker, hence 1 and not 0.
    EXPECT_EQ(BlockContents(parse.lines, 6).size(), read ? 2u : 1u);
  }
}

TEST(ReadSummaryInformation, RefusesStreamsThatAreNotPropertySets) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddString(2, "T");
  const std::vector<uint8_t> good = PropertySetStream({summary});
  // Overwrites bytes in a fresh copy, so each case damages one field and the stream keeps its
  // length. The position and the new bytes must lie within that copy.
  auto with = [&good](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out = good;
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(at));
    return out;
  };
  // The two section counts test different limits. 0x4000000 times 64 is 2^32, which is 0 in 32-bit
  // arithmetic, while size / 64 + 1 is the smallest count whose multiple of 64 exceeds the stream.
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"byte-order mark", with(0, {0xFF, 0xFE})},
      {"format version", with(2, {1, 0})},
      {"section count 0x4000000", with(24, U32(0x4000000))},
      {"sections beyond the stream", with(24, U32(static_cast<uint32_t>(good.size() / 64 + 1)))},
      {"empty stream", {}},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const Parse parse = Read(Stream::Summary, bytes);
    EXPECT_EQ(parse.status, PropertySetStatus::NotRead);
    // The flags start at 0, so an empty trace also shows that the stream is refused before the
    // date format is defined.
    EXPECT_TRUE(parse.lines.empty());
  }
  // No sections at all is read without complaint.
  const Parse none = Read(Stream::Summary, with(24, U32(0)));
  EXPECT_EQ(none.status, PropertySetStatus::Ok);
  EXPECT_TRUE(none.lines.empty());
}

// The size and the property count are damaged one at a time, each in a fresh copy, so either one
// alone must be enough to have the section skipped.
TEST(ReadSummaryInformation, SkipsASectionLargerThanTheStream) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddString(2, "T");
  std::vector<uint8_t> bytes = PropertySetStream({summary});
  const std::vector<uint8_t> huge = U32(0x7FFFFFF0);
  for (const size_t at : {48u /* section size */, 52u /* property count */}) {
    std::vector<uint8_t> damaged = bytes;
    std::copy(huge.begin(), huge.end(), damaged.begin() + static_cast<long>(at));
    const Parse parse = Read(Stream::Summary, damaged);
    EXPECT_TRUE(parse.lines.empty()) << at;
  }
}

// A value whose position lies past the end of the stream, because its offset
// word is cut off or because section start + offset passes 4 GiB, has its
// type read as EndOfData bytes: the property's block is there, and empty.
TEST(ReadSummaryInformation, AValueCutOffOrBeyond4GiBLiesPastTheEnd) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  // The property with no meaning here takes the first entry, at 56. That puts the title's entry
  // last, so cutting the stream can remove its offset word and nothing before it.
  summary.AddI4(0x30, 0).AddString(2, "T");  // 0x30 is no summary property
  const std::vector<uint8_t> bytes = PropertySetStream({summary});
  // The section is at 48, the title's entry at 64 and its offset at 68.
  std::vector<uint8_t> cut = bytes;
  cut.resize(68);
  // Without this the cut stream would be smaller than the size its section states, and the section
  // would be skipped as too large before any entry was looked at.
  const std::vector<uint8_t> size = U32(8);  // a size the cut stream holds
  std::copy(size.begin(), size.end(), cut.begin() + 48);
  std::vector<uint8_t> beyond = bytes;
  // 48 + 0xFFFFFFD0 is byte 0 in 32 bits.
  const std::vector<uint8_t> offset = U32(0xFFFFFFD0);
  std::copy(offset.begin(), offset.end(), beyond.begin() + 68);
  for (const auto& [what, damaged] : {std::pair{"offset word cut off", cut}, std::pair{"offset beyond 4 GiB", beyond}}) {
    SCOPED_TRACE(what);
    const Parse parse = Read(Stream::Summary, damaged, 0, kDateFormatDefined);
    // The type reads as 0xFFFF and goes into the high half of the tag like other types. Expecting
    // no lines means the block exists and is empty, because a missing block would give the marker.
    EXPECT_EQ(BlockContents(parse.lines, 6 + (0xFFFFu << 16)), Lines{}) << ::testing::PrintToString(parse.lines);
  }
}

// Six properties follow the code page but only four blocks are expected, in entry order. 0xb0049
// is number 0x49 with type 11 and 0x30047 is number 0x47 with type 3, while the two strings have
// no type in their tags.
TEST(ReadDocumentSummaryInformation, LeavesHeadingPairsAndTitlesOfPartsToTheSummarySection) {
  PropertySection documentSummary(planfixtures::kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252)
      .AddString(2, "Cat")
      .AddHeadingPairs({{"Heading", 1}})
      .AddTitlesOfParts({"Part"})
      .AddString(14, "Boss")
      .AddBool(16, true)
      .AddI4(17, 9);
  const Parse parse = Read(Stream::DocumentSummary, PropertySetStream({documentSummary}), 0, kDateFormatDefined);
  Lines opened;
  for (const std::string& l : parse.lines)
    if (l.rfind("SOOpenBlock(0xa0010004", 0) == 0) opened.push_back(l);
  EXPECT_EQ(opened, (Lines{"SOOpenBlock(0xa0010004, 0x10, [])", "SOOpenBlock(0xa0010004, 0x3c, [])",
                           "SOOpenBlock(0xa0010004, 0xb0049, [])", "SOOpenBlock(0xa0010004, 0x30047, [])"}));
}

// A document summary stream with a user-defined section: the code page, a
// dictionary naming properties 2, 3 and 4, and their values.
std::vector<uint8_t> CustomStream(int16_t codePage, planfixtures::DictionaryNames form,
                                  const std::vector<std::pair<uint32_t, std::string>>& names,
                                  const std::function<void(PropertySection&)>& values) {
  // The ids are laid out so that they match the entry positions: the dictionary is 0, the code
  // page 1, and the values start at 2. The callback should add its values in id order to keep
  // this, since the tests find blocks by 500 plus that number.
  PropertySection custom(planfixtures::kUserDefinedPropertiesFormatId);
  // The dictionary is written before the code page, yet its names depend on that page. Tests that
  // expect names in the page's charset therefore cover this order of entries as well.
  custom.AddDictionary(names, form).AddI2(1, codePage);
  values(custom);
  // The document summary section comes first and is empty, so the property blocks in the trace
  // belong to the custom section.
  return PropertySetStream({PropertySection(planfixtures::kDocumentSummaryInformationFormatId), custom});
}

TEST(ReadDocumentSummaryInformation, NamesCustomPropertiesFromTheDictionary) {
  // Three values are written but the dictionary below names only 2 and 3, which leaves 4 as the
  // property without a name.
  auto values = [](PropertySection& s) { s.AddString(2, "v").AddI4(3, 5).AddI4(4, 6); };
  struct Case {
    const char* what;
    int16_t codePage;
    planfixtures::DictionaryNames form;
    std::string nameOf2;
    Lines nameLines;  // what the name block of property 2 holds
    uint32_t announced;
  };
  // The leased size follows the stored form of the name and the returned size follows its
  // characters. "Kundé" is 5 units and a terminator in UTF-16, so 6 are leased, but 6 bytes and a
  // terminator in UTF-8, so 7 are leased. Both give back 5 units.
  const Case cases[] = {
      {"8-bit names", 1252, planfixtures::DictionaryNames::Bytes, "Client", {"SOEmitRun(\"Client\", 6, 0x14e40100)"}, 0x14e40100},
      {"UTF-16 names", 1200, planfixtures::DictionaryNames::Utf16, "Kund\xC3\xA9",
       {"SOLeaseTextBuffer(6) -> 1", "SOReturnTextBuffer(5, 0x14b00000, \"Kund\\u00e9\")"}, 0x14b00000},
      {"UTF-8 names", static_cast<int16_t>(65001), planfixtures::DictionaryNames::Bytes, "Kund\xC3\xA9",
       {"SOLeaseTextBuffer(7) -> 1", "SOSelectCharset(0x14b00000)", "SOReturnTextBuffer(5, 0x14b00000, \"Kund\\u00e9\")"},
       0x14b00000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Parse parse =
        Read(Stream::DocumentSummary, CustomStream(c.codePage, c.form, {{2, c.nameOf2}, {3, "N"}}, values));
    // The code page is the second entry: property 0 (the dictionary) is 500, 1 is 501, 2 is 502.
    EXPECT_EQ(CountStarting(parse.lines, "SOAnnounceProperty("), 1u);
    char announce[64];
    std::snprintf(announce, sizeof announce, "SOAnnounceProperty(0x%x, 0, 0)", c.announced);
    EXPECT_NE(std::find(parse.lines.begin(), parse.lines.end(), announce), parse.lines.end());
    const Lines block = BlockContents(parse.lines, 502);
    // The name is a block nested in the property's block. It opens with the property's own number,
    // 0x1f6 being 502, but closes with 0xffffffff, so BlockContents cannot find it by tag.
    auto nameOpen = std::find(block.begin(), block.end(), "SOOpenBlock(0x201c0000, 0x1f6, [])");
    auto nameClose = std::find(block.begin(), block.end(), "SOCloseBlock(0x201c0000, 0xffffffff)");
    // Both markers must exist before the range between them is built, because an iterator at the
    // end cannot be moved forward by one.
    ASSERT_NE(nameOpen, block.end());
    ASSERT_NE(nameClose, block.end());
    EXPECT_EQ(Lines(nameOpen + 1, nameClose), c.nameLines);
    // The value follows the name.
    EXPECT_TRUE(std::any_of(nameClose, block.end(), [](const std::string& l) { return l.find("\"v\"") != std::string::npos; }))
        << ::testing::PrintToString(block);
    // Property 3 is named; property 4 has no name and is not handed over.
    EXPECT_NE(BlockContents(parse.lines, 503 + (3 << 16)), Lines{"<no block>"});
    EXPECT_EQ(BlockContents(parse.lines, 504 + (3 << 16)), Lines{"<no block>"});
    // Custom properties define no date format.
    EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0100000, 0xefffffff"), 0u);
  }
}

TEST(ReadDocumentSummaryInformation, ACustomStringTooLongEndsTheStream) {
  const Parse parse = Read(Stream::DocumentSummary,
                           CustomStream(1252, planfixtures::DictionaryNames::Bytes, {{2, "A"}, {3, "B"}, {4, "C"}},
                                        [](PropertySection& s) {
                                          // Property 3 has only its length word and no text, since
                                          // the length of 65536 is already out of range. Property
                                          // 4 is a sound value and must still not appear, which
                                          // shows that reading ends here and does not merely skip
                                          // one value.
                                          s.AddString(2, "first").Add(3, 30, U32(65536)).AddString(4, "after");
                                        }));
  EXPECT_EQ(parse.status, PropertySetStatus::Damaged);
  EXPECT_NE(BlockContents(parse.lines, 502), Lines{"<no block>"});
  // The block of the property whose value was refused is still closed.
  EXPECT_EQ(BlockContents(parse.lines, 503), (Lines{"SOSelectCharset(0x14e40100)", "SOOpenBlock(0x201c0000, 0x1f7, [])",
                                                    "SOEmitRun(\"B\", 1, 0x14e40100)",
                                                    "SOCloseBlock(0x201c0000, 0xffffffff)"}));
  EXPECT_EQ(BlockContents(parse.lines, 504), Lines{"<no block>"});
}

TEST(ReadDocumentSummaryInformation, RefusesACustomSectionTooLargeForTheStream) {
  std::vector<uint8_t> bytes = CustomStream(1252, planfixtures::DictionaryNames::Bytes, {{2, "A"}},
                                            [](PropertySection& s) { s.AddString(2, "x"); });
  // The custom section is the second; its property count follows its size.
  const uint32_t customOffset = bytes[64] | bytes[65] << 8 | bytes[66] << 16 | static_cast<uint32_t>(bytes[67]) << 24;
  // The section really has three entries. Even the smallest count, 0x10000, would need 512 KiB of
  // table at 8 bytes an entry.
  for (const uint32_t count : {0x1000000u, 0xFFFFFFu, 0x10000u}) {
    std::vector<uint8_t> damaged = bytes;
    const std::vector<uint8_t> v = U32(count);
    std::copy(v.begin(), v.end(), damaged.begin() + customOffset + 4);
    const Parse parse = Read(Stream::DocumentSummary, damaged);
    // NotRead, not Damaged: the count is refused before any property is handed over, while a bad
    // value is met only after some have gone out.
    EXPECT_EQ(parse.status, PropertySetStatus::NotRead) << count;
    EXPECT_TRUE(parse.lines.empty()) << count;
  }
}

// A custom value whose position passes 4 GiB lies past the end: the
// property is handed over with its name and an unreadable value, where a
// 32-bit sum would have wrapped to position 0, which means no value.
TEST(ReadDocumentSummaryInformation, ACustomValueBeyond4GiBLiesPastTheEnd) {
  std::vector<uint8_t> bytes = CustomStream(1252, planfixtures::DictionaryNames::Bytes, {{2, "A"}},
                                            [](PropertySection& s) { s.AddString(2, "x"); });
  const uint32_t customOffset = bytes[64] | bytes[65] << 8 | bytes[66] << 16 | static_cast<uint32_t>(bytes[67]) << 24;
  // Entries: the dictionary, the code page, then property 2's.
  const std::vector<uint8_t> offset = U32(0u - customOffset);
  // Past the section's size and count (8 bytes), past two entries of 8 bytes each, and past the id
  // word of the third, to reach its offset.
  std::copy(offset.begin(), offset.end(), bytes.begin() + customOffset + 8 + 2 * 8 + 4);
  const Parse parse = Read(Stream::DocumentSummary, bytes);
  // The type 0xFFFF shows in the high half of both tags, the property's and the name's. The name
  // comes from the dictionary, so it survives, and the status stays Ok because an unreadable type
  // does not end the stream.
  EXPECT_EQ(BlockContents(parse.lines, 502 + (0xFFFFu << 16)),
            (Lines{"SOSelectCharset(0x14e40100)", "SOOpenBlock(0x201c0000, 0xffff01f6, [])", "SOEmitRun(\"A\", 1, 0x14e40100)",
                   "SOCloseBlock(0x201c0000, 0xffffffff)"}));
  EXPECT_EQ(parse.status, PropertySetStatus::Ok);
}

// Entries that all point at one long string: since the values of a set
// cannot overlap, its strings together hand over no more text than the
// stream holds, not the string once per entry.
TEST(PropertySets, EntriesSharingOneStringHandItOverOnce) {
  constexpr uint32_t kEntries = 200;
  const std::string text(1000, 'x');
  std::vector<uint8_t> bytes = PropertySetStream({PropertySection(planfixtures::kSummaryInformationFormatId)});
  // Keeps the header and the section's id and offset, 28 + 20 bytes, and drops the empty section
  // the writer made. The section built by hand then starts at 48, where the header already points.
  bytes.resize(48);
  auto put = [&](uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // Offsets count from the section's start: 8 bytes of size and count and 200 entries of 8 bytes
  // put the value at 1608.
  const uint32_t valueOffset = 8 + 8 * kEntries;
  // The section's size: 1608 up to the value, 8 for its type and length words, then 1000
  // characters and a terminator, 2617 in all.
  put(valueOffset + 8 + static_cast<uint32_t>(text.size()) + 1);
  put(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) {
    put(2);  // the title, again and again
    put(valueOffset);
  }
  put(30);
  put(static_cast<uint32_t>(text.size()) + 1);
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);

  const Parse parse = Read(Stream::Summary, bytes);
  // Repeated entries are not dropped: each of the 200 opens its block. What is limited is the text
  // inside the blocks.
  EXPECT_EQ(CountStarting(parse.lines, "SOOpenBlock(0xa0010004, 0x6, "), kEntries);
  size_t units = 0;
  for (const std::string& line : parse.lines)
    if (line.rfind("SOEmitRun(", 0) == 0) units += static_cast<size_t>(std::count(line.begin(), line.end(), 'x'));
  EXPECT_GE(units, text.size()) << "the first entry has the whole string";
  // The stream is 48 + 2617 = 2665 bytes, against 200000 characters if each entry handed over the
  // whole string.
  EXPECT_LE(units, bytes.size());
}

// Every prefix of a stream, and every byte of it replaced by each of a few
// values, is read without a fault (the sanitizer build checks the reads).
TEST(PropertySets, ReadDamagedStreamsWithinTheirBounds) {
  // The three streams cover different paths: double-byte text with a vector that has an empty
  // element, a custom section with UTF-8 names, and one with UTF-16 names.
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 932).AddString(2, "\x93\xFA title").AddUnicodeString(3, u"sub").AddFiletime(12, 1ull << 58)
      .AddStringVector(5, {"a", "", "b"}).AddDouble(16, 2.0).AddBool(19, false);
  const std::vector<uint8_t> summaryBytes = PropertySetStream({summary});
  const std::vector<uint8_t> customBytes =
      CustomStream(static_cast<int16_t>(65001), planfixtures::DictionaryNames::Bytes, {{2, "N\xC3\xA9"}, {3, "M"}},
                   [](PropertySection& s) { s.AddString(2, "v\xC3\xA9").AddStringVector(3, {"x", "y"}); });
  const std::vector<uint8_t> utf16Bytes = CustomStream(1200, planfixtures::DictionaryNames::Utf16, {{2, "Name"}},
                                                       [](PropertySection& s) { s.AddUnicodeString(2, u"v"); });
  for (const auto& [which, bytes] : {std::pair{Stream::Summary, summaryBytes}, std::pair{Stream::DocumentSummary, customBytes},
                                     std::pair{Stream::DocumentSummary, utf16Bytes}}) {
    // Cuts run from the empty stream to one byte short of the whole. The results are ignored,
    // because only the reads themselves are tested.
    for (size_t size = 0; size < bytes.size(); ++size)
      Read(which, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
    for (size_t at = 0; at < bytes.size(); ++at) {
      // The lowest byte, the highest with its top bit clear, and all bits set, so counts, sizes
      // and offsets are pushed both down and far up.
      for (const int value : {0x00, 0x7F, 0xFF}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] = static_cast<uint8_t>(value);
        const Parse parse = Read(which, damaged);
        // A damaged count must not make the reader repeat itself without end, so the trace is held
        // to a fixed limit that such a loop would pass.
        ASSERT_LE(parse.lines.size(), 20000u) << "byte " << at;
      }
    }
  }
}

TEST(PropertySets, GiveBackAllMemoryWhenAllocationsFail) {
  const std::vector<uint8_t> bytes =
      CustomStream(static_cast<int16_t>(65001), planfixtures::DictionaryNames::Bytes, {{2, "N\xC3\xA9"}},
                   [](PropertySection& s) { s.AddString(2, "v\xC3\xA9"); });
  // The instance is built once, outside the repeated runs, so its host adds up the aborts of all
  // of them for the check at the end.
  InstanceWithHost instance;
  const uint64_t runs = planfilter_test::ForEachAllocationFailure([&](uint64_t) {
    PropertyStreamReader reader(bytes);
    // The reader allocates too, so the failure can strike before there is anything to read. That
    // run ends here, and the next one starts afresh.
    if (reader.get() == nullptr) return;
    uint32_t charset = 0, flags = 0;
    // What is read does not matter here, only that the memory comes back.
    static_cast<void>(ReadDocumentSummaryInformation(reader.get(), &charset, &flags, instance.get()));
  });
  // These two checks keep the test from passing without having tested anything: there must be more
  // than one run, and at least one failure must have reached the host as an abort.
  EXPECT_GT(runs, 1u);
  EXPECT_GT(instance.host().Aborts(), 0u);
}

}  // namespace
