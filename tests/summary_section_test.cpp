// The summary section: seven text fields named by the heading pairs and one
// record of the titles of parts, each cut to 20 bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/property_set_writer.h"
#include "props/summary_section.h"
#include "tests/support/property_harness.h"

namespace {

using planfilter_test::InstanceWithHost;
using planfilter_test::PropertyStreamReader;
using planfixtures::PropertySection;
using Lines = std::vector<std::string>;

const std::string kLong25 = "Twenty-five characters!!!";
const std::string kExactly20 = "Exactly twenty chars";

std::vector<std::pair<std::string, int32_t>> Headings(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int32_t>> pairs;
  for (const std::string& n : names) pairs.emplace_back(n, 1);
  return pairs;
}

const std::vector<std::string> kHeadingNames = {"Name", kLong25, "Start", "", "Finish", "Cost", "Work"};
const std::vector<std::string> kTitles = {"Plan", kExactly20, "", "a", "b", "c", "d"};

std::vector<uint8_t> DocumentSummary(bool titlesFirst, const std::vector<std::string>& headings = kHeadingNames,
                                     const std::vector<std::string>& titles = kTitles) {
  PropertySection section(planfixtures::kDocumentSummaryInformationFormatId);
  section.AddI2(1, 1252).AddString(2, "Category");
  if (titlesFirst) section.AddTitlesOfParts(titles);
  section.AddHeadingPairs(Headings(headings));
  if (!titlesFirst) section.AddTitlesOfParts(titles);
  return planfixtures::PropertySetStream({section});
}

struct Result {
  std::vector<SummaryEntry> entries;
  Lines lines;
  uint64_t aborts = 0;
};

// Reads the entries (from bytes, or with no stream when null), then declares
// the fields and emits the record.
Result RunSummary(const std::vector<uint8_t>* bytes, uint32_t charset = 0x14e40100) {
  InstanceWithHost instance;
  instance.get()->state.document.charset = charset;
  if (bytes != nullptr) {
    PropertyStreamReader reader(*bytes);
    instance.get()->state.streams.documentSummaryInformation.reader = reader.get();
    ReadSummaryEntries(instance.get());
    instance.get()->state.streams.documentSummaryInformation.reader = nullptr;
  } else {
    ReadSummaryEntries(instance.get());
  }
  DeclareSummaryFields(instance.get());
  EmitSummaryRecord(instance.get());
  Result out;
  out.entries.assign(std::begin(instance.get()->state.summaryEntries), std::end(instance.get()->state.summaryEntries));
  out.lines = instance.Lines();
  out.aborts = instance.host().Aborts();
  return out;
}

Lines Starting(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::string Registered(const std::string& text) {
  return "SORegisterText(\"" + text + "\", 0x14e40100, " + std::to_string(text.size()) + ")";
}

TEST(SummarySection, NamesFieldsByHeadingsAndEmitsTitlesCutTo20Bytes) {
  const std::vector<uint8_t> bytes = DocumentSummary(false);
  const Result r = RunSummary(&bytes);
  Lines registered;
  for (const std::string& l : Starting(r.lines, "SORegisterText(")) registered.push_back(l.substr(0, l.find(" -> ")));
  EXPECT_EQ(registered, (Lines{Registered("Name"), Registered(kLong25.substr(0, 20)), Registered("Start"), Registered(""),
                               Registered("Finish"), Registered("Cost"), Registered("Work")}));
  EXPECT_EQ(Starting(r.lines, "SODeclareFieldType(").size(), 7u);
  EXPECT_EQ(Starting(r.lines, "SODeclareFieldType(")[0], "SODeclareFieldType(0x0, 0x0, 0x1000b)");
  EXPECT_EQ(Starting(r.lines, "SOAssignAttribute(79, 2, 0, 0)").size(), 7u);
  EXPECT_EQ(r.lines.front(), "SOOpenCatalogue()");

  // The record: each field's codes, then the end of its text; the record break last.
  const auto catalogueEnd = std::find(r.lines.begin(), r.lines.end(), "SOCloseCatalogue()");
  ASSERT_NE(catalogueEnd, r.lines.end());
  std::vector<std::string> fields;
  for (auto it = catalogueEnd + 1; it != r.lines.end(); ++it) {
    if (*it == "SONextField()") fields.emplace_back();
    else if (it->rfind("SOEmitCode('", 0) == 0) fields.back().push_back((*it)[12]);
    else if (*it == "SOEmitCode(' ')") fields.back().push_back(' ');
  }
  EXPECT_EQ(fields, kTitles);
  EXPECT_EQ(Starting(r.lines, "SOEmitControl(0xd)").size(), 7u);
  EXPECT_EQ(r.lines.back(), "SOSignalEnd(5, 0) -> 0");
  EXPECT_EQ(std::memcmp(r.entries[1].partTitle, kExactly20.data(), 20), 0);
}

TEST(SummarySection, ReadsTheTwoPropertiesInEitherOrder) {
  const std::vector<uint8_t> normal = DocumentSummary(false);
  const std::vector<uint8_t> swapped = DocumentSummary(true);
  const Result a = RunSummary(&normal);
  const Result b = RunSummary(&swapped);
  ASSERT_EQ(a.entries.size(), 7u);
  EXPECT_EQ(std::memcmp(a.entries.data(), b.entries.data(), sizeof(SummaryEntry) * 7), 0);
  EXPECT_EQ(a.lines, b.lines);
}

TEST(SummarySection, WithoutTheStreamDeclaresSevenUnnamedFieldsAndSevenEmptyValues) {
  const Result r = RunSummary(nullptr);
  EXPECT_EQ(Starting(r.lines, Registered("")).size(), 7u);
  EXPECT_TRUE(Starting(r.lines, "SOEmitCode(").empty());
  EXPECT_EQ(Starting(r.lines, "SONextField()").size(), 7u);
  EXPECT_EQ(r.aborts, 0u);
}

TEST(SummarySection, ALeadByteInTheLastPositionStandsAlone) {
  // Shift JIS: 0x88 0x9F is one character; at position 20 the lead byte has
  // no trail byte left.
  const std::string title = std::string(19, 'x') + "\x88";
  const std::string heading = std::string(17, 'y') + "\x88\x9F" "\x88";
  const std::vector<uint8_t> bytes =
      DocumentSummary(false, {heading, "", "", "", "", "", ""}, {title + "\x9F", "\x88\x9F", "", "", "", "", ""});
  const Result r = RunSummary(&bytes, 0x13a40000);
  const Lines codes = Starting(r.lines, "SOEmitCode(");
  ASSERT_EQ(codes.size(), 21u);
  EXPECT_EQ(codes[18], "SOEmitCode('x')");
  EXPECT_EQ(codes[19], "SOEmitCode(U+8800)");
  EXPECT_EQ(codes[20], "SOEmitCode(U+889F)");
  const Lines registered = Starting(r.lines, "SORegisterText(\"yyy");
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_NE(registered[0].find("\\u889f\\u8800\", 0x13a40000, 19)"), std::string::npos) << registered[0];
}

TEST(SummarySection, ASingleByteCharsetTakesEveryByteAlone) {
  const std::vector<uint8_t> bytes = DocumentSummary(false, kHeadingNames, {"\x88\x9F", "", "", "", "", "", ""});
  // 0x13a40100: the flag 0x100 marks a charset of single bytes.
  const Result r = RunSummary(&bytes, 0x13a40100);
  EXPECT_EQ(Starting(r.lines, "SOEmitCode("), (Lines{"SOEmitCode(U+0088)", "SOEmitCode(U+009F)"}));
}

TEST(SummarySection, DamagedStreamsLeaveEntriesEmptyOrReportDamage) {
  const std::vector<uint8_t> good = DocumentSummary(false);
  auto with = [&good](size_t at, uint32_t v) {
    std::vector<uint8_t> out = good;
    for (unsigned i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return out;
  };
  const std::vector<uint8_t> offsetBeyond = with(44, static_cast<uint32_t>(good.size() + 1));
  const Result beyond = RunSummary(&offsetBeyond);
  for (const SummaryEntry& e : beyond.entries)
    for (uint8_t b : e.heading) EXPECT_EQ(b, 0);
  EXPECT_EQ(beyond.aborts, 0u);

  // A property count far beyond the stream: the walk ends with the stream.
  const std::vector<uint8_t> hugeCount = with(48 + 4, 0xFFFFFFFF);
  const Result huge = RunSummary(&hugeCount);
  EXPECT_EQ(std::memcmp(huge.entries.data(), RunSummary(&good).entries.data(), sizeof(SummaryEntry) * 7), 0);

  // Every truncation reads within bounds; a long string cut short is damage.
  for (size_t size = 0; size < good.size(); ++size) {
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    const Result r = RunSummary(&cut);
    ASSERT_LE(r.aborts, 14u) << size;
  }
  PropertySection only(planfixtures::kDocumentSummaryInformationFormatId);
  only.AddHeadingPairs({{std::string(100, 'h'), 1}});
  std::vector<uint8_t> cutHeading = planfixtures::PropertySetStream({only});
  cutHeading.resize(cutHeading.size() - 40);
  const Result cut = RunSummary(&cutHeading);
  EXPECT_GE(cut.aborts, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.entries[0].heading), 20), std::string(20, 'h'));
}

// The walk takes whole entries only: an entry whose offset word the end of
// the stream cuts off ends it quietly. A strings' position beyond 4 GiB lies
// past the end, and each of the seven strings read there is reported.
TEST(SummarySection, ACutEntryEndsTheWalkAndAPositionBeyond4GiBIsPastTheEnd) {
  PropertySection titlesOnly(planfixtures::kDocumentSummaryInformationFormatId);
  titlesOnly.AddI2(1, 1252).AddTitlesOfParts(kTitles);
  std::vector<uint8_t> cut = planfixtures::PropertySetStream({titlesOnly});
  cut.resize(68);  // the section at 48; the titles' entry at 64, its offset gone
  const Result r = RunSummary(&cut);
  EXPECT_EQ(r.aborts, 0u);
  for (const SummaryEntry& e : r.entries) EXPECT_EQ(e.partTitle[0], 0);

  // The titles' offset is the last word of the table (entries at 56 to 80).
  std::vector<uint8_t> beyond = DocumentSummary(false);
  // 48 + 0xFFFFFFD0 + 8 is byte 8 in 32 bits.
  for (unsigned i = 0; i < 4; ++i) beyond[84 + i] = static_cast<uint8_t>(0xFFFFFFD0u >> (8 * i));
  const Result past = RunSummary(&beyond);
  EXPECT_EQ(past.aborts, 7u);
  for (const SummaryEntry& e : past.entries) EXPECT_EQ(e.partTitle[0], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(past.entries[0].heading)), "Name");
}

}  // namespace
