// The property-set section decoder's bounds, and what the readers built on
// it do with what it finds: the password check when a document opens, and
// the one-time work of the first section call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/plan_fixture.h"
#include "fixtures/property_set_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "props/property_section.h"
#include "tests/support/property_harness.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::PropertyStreamReader;
using planfixtures::PlanFixture;
using planfixtures::PropertySection;

constexpr uint8_t kHeadByte = 0x11;   // every byte before the section
constexpr uint8_t kValueByte = 0x22;  // every byte after its table
constexpr uint64_t k4GiB = 1ull << 32;

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A section at start with its size, count and (id, offset) entries, in a
// stream of length bytes: head bytes before it, value bytes after it, the
// table cut where the stream ends.
std::vector<uint8_t> SectionStream(uint32_t start, uint32_t size, uint32_t count,
                                   const std::vector<std::pair<uint32_t, uint32_t>>& entries, size_t length) {
  std::vector<uint8_t> bytes(start, kHeadByte);
  bytes.resize(start + 8 + 8 * entries.size() + 64, kValueByte);
  PutU32(bytes, start, size);
  PutU32(bytes, start + 4, count);
  for (size_t i = 0; i < entries.size(); ++i) {
    PutU32(bytes, start + 8 + 8 * i, entries[i].first);
    PutU32(bytes, start + 12 + 8 * i, entries[i].second);
  }
  bytes.resize(length, kValueByte);
  return bytes;
}

struct ExpectedEntry {
  uint32_t id;
  uint64_t valuePosition;
  bool whole;
  uint32_t valueWord;  // the 32-bit word read at the value's position
};

struct TableCase {
  const char* what;
  std::vector<uint8_t> bytes;
  uint32_t start;
  uint32_t size, count;
  std::vector<ExpectedEntry> entries;  // one for each entry in the stream
};

TEST(PropertySectionTable, HoldsTheEntriesTheStreamHoldsAndNeverWraps) {
  const uint32_t kValues = kValueByte * 0x01010101u;
  const std::vector<uint8_t> whole = SectionStream(48, 40, 2, {{2, 24}, {3, 32}}, 88);
  // Values past the end of the streams that cut this table.
  const std::vector<std::pair<uint32_t, uint32_t>> three = {{2, 40}, {3, 44}, {4, 48}};
  const TableCase cases[] = {
      {"a whole table", whole, 48, 40, 2, {{2, 72, true, kValues}, {3, 80, true, kValues}}},
      // The stream ends after the last entry's id word: the entry is there,
      // its offset reads as EndOfData bytes and its value lies past the end.
      {"the last offset word cut", SectionStream(48, 40, 3, three, 76), 48, 40, 3,
       {{2, 88, true, 0xFFFFFFFF}, {3, 92, true, 0xFFFFFFFF}, {4, 48 + 0xFFFFFFFFull, false, 0xFFFFFFFF}}},
      {"the last id word cut", SectionStream(48, 40, 3, three, 74), 48, 40, 3,
       {{2, 88, true, 0xFFFFFFFF}, {3, 92, true, 0xFFFFFFFF}}},
      {"a count of 0xFFFFFFFF", SectionStream(48, 40, 0xFFFFFFFF, {{2, 24}, {3, 28}}, 72), 48, 40, 0xFFFFFFFF,
       {{2, 72, true, 0xFFFFFFFF}, {3, 76, true, 0xFFFFFFFF}}},
      {"a section past the end", whole, 200, 0xFFFFFFFF, 0xFFFFFFFF, {}},
      // Its count would lie at 0x1_00000002, not at byte 2.
      {"a section at the last addressable bytes", whole, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF, {}},
      // 48 + 0xFFFFFFD8 wraps to byte 8 in 32 bits; in 64 it is past the end.
      {"a value offset past 4 GiB", SectionStream(48, 40, 1, {{2, 0xFFFFFFD8}}, 88), 48, 40, 1,
       {{2, k4GiB + 8, true, 0xFFFFFFFF}}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.what);
    PropertyStreamReader reader(c.bytes);
    const auto length = static_cast<uint32_t>(c.bytes.size());
    const PropertySectionTable table = ReadSectionTable(reader.get(), c.start, length);
    EXPECT_EQ(table.start, c.start);
    EXPECT_EQ(table.size, c.size);
    EXPECT_EQ(table.count, c.count);
    ASSERT_EQ(table.entriesInStream, c.entries.size());
    for (uint32_t i = 0; i < table.entriesInStream; ++i) {
      SCOPED_TRACE(i);
      const PropertyEntry entry = ReadPropertyEntry(reader.get(), table, i);
      EXPECT_EQ(entry.id, c.entries[i].id);
      EXPECT_EQ(entry.valuePosition, c.entries[i].valuePosition);
      EXPECT_EQ(entry.whole, c.entries[i].whole);
      SeekPropertyPosition(reader.get(), entry.valuePosition);
      EXPECT_EQ(BufferedStream::ReadU32Bytes(reader.get()), c.entries[i].valueWord);
    }
  }
}

// The summary information of a plan: a code page and a document-security
// property of 1 (open with a password), the stream changed by tweak.
std::vector<uint8_t> LockedSummary(void (*tweak)(std::vector<uint8_t>&)) {
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddI4(19, 1);
  std::vector<uint8_t> bytes = planfixtures::PropertySetStream({summary});
  // The section is at 48; its entries at 56 (the code page) and 64 (security).
  tweak(bytes);
  return bytes;
}

TEST(PasswordCheck, ReadsTheFirstSectionsTableWithinTheStream) {
  const std::pair<const char*, std::vector<uint8_t>> refusedWith9[] = {
      {"a count of 0xFFFFFFFF", LockedSummary([](std::vector<uint8_t>& b) { PutU32(b, 52, 0xFFFFFFFF); })},
      // The count would be read at 0x1_00000002, past the end, not at byte 2.
      {"a section offset near 4 GiB", LockedSummary([](std::vector<uint8_t>& b) { PutU32(b, 44, 0xFFFFFFFE); })},
  };
  for (const auto& [what, summary] : refusedWith9) {
    PlanFixture plan;
    plan.summaryInformation = summary;
    EXPECT_EQ(planfilter_test::ReadDocument(plan.Bytes(), plan.fileId).run.openStatus, 9) << what;
  }
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"the security entry whole", LockedSummary([](std::vector<uint8_t>&) {})},
      // 48 + 0xFFFFFFD4 + 4 is byte 8 (a 0) in 32 bits; past the end it reads
      // as EndOfData, whose bit 0 is set.
      {"its value past 4 GiB", LockedSummary([](std::vector<uint8_t>& b) { PutU32(b, 68, 0xFFFFFFD4); })},
  };
  for (const auto& [what, summary] : cases) {
    PlanFixture plan;
    plan.summaryInformation = summary;
    EXPECT_EQ(planfilter_test::ReadDocument(plan.Bytes(), plan.fileId).run.openStatus, 11) << what;
  }
  // An entry whose offset word the stream's end cuts off ends the table: the
  // security property in it is not looked at, and the document opens.
  PlanFixture plan;
  plan.summaryInformation = LockedSummary([](std::vector<uint8_t>& b) { b.resize(68); });
  const planfilter_test::Recording cut = planfilter_test::ReadDocument(plan.Bytes(), plan.fileId);
  EXPECT_EQ(cut.run.openStatus, 0);
  EXPECT_TRUE(cut.run.reachedDocumentEnd);
}

// A document summary stream whose custom section (first) the reader gives up
// on, then the document summary section with a category.
std::vector<uint8_t> DocumentSummaryAfterACustomSection(bool valueTooLong) {
  PropertySection custom(planfixtures::kUserDefinedPropertiesFormatId);
  custom.AddDictionary({{2, "Client"}, {3, "Code"}}).AddI2(1, 1252).AddString(2, "Acme");
  custom.Add(3, planfixtures::kVtLpstr, {0, 0, 1, 0});  // 65536 bytes: out of range
  PropertySection documentSummary(planfixtures::kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252).AddString(2, "Category text");
  std::vector<uint8_t> bytes = planfixtures::PropertySetStream({custom, documentSummary});
  // Without the long value: a property count too large for the stream.
  if (!valueTooLong) PutU32(bytes, 68 + 4, 0x10000);
  return bytes;
}

std::vector<std::string> PropertyNames(const planhost::Document& document) {
  std::vector<std::string> names;
  for (const planhost::Property& p : document.properties) names.push_back(p.name);
  return names;
}

TEST(OneTimeWork, AnUnreadablePropertySetOnlyYieldsFewerProperties) {
  struct Case {
    const char* what;
    bool valueTooLong;
    std::vector<std::string> last;  // the last properties handed over
    std::string absent;
  };
  const Case cases[] = {
      // The custom section is not read; the stream goes on with the next.
      {"a custom section too large for the stream", false, {"Category"}, "Client"},
      // The value out of range ends the stream after its own block.
      {"a custom value out of range", true, {"Client", "Code"}, "Category"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlanFixture plan;
    plan.documentSummaryInformation = DocumentSummaryAfterACustomSection(c.valueTooLong);
    plan.taskRows = 1;
    HostStream* document = planhost::OpenDocumentMemory(plan.Bytes(), "/plans/fixture.mpp");
    const planhost::DocumentReading reading =
        planhost::ReadDocument(planfilter_test::Filter(), document, plan.fileId, "fixture.mpp");
    planhost::CloseStream(document);
    ASSERT_TRUE(reading.run.reachedDocumentEnd);
    // Neither status is reported, and the sections follow as always.
    EXPECT_TRUE(reading.document.warnings.empty());
    ASSERT_EQ(reading.document.sections.size(), 2u);
    EXPECT_EQ(reading.document.sections[1].name, "Tasks");
    const std::vector<std::string> names = PropertyNames(reading.document);
    ASSERT_GE(names.size(), c.last.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(c.last.size()), names.end()), c.last)
        << ::testing::PrintToString(names);
    EXPECT_EQ(std::find(names.begin(), names.end(), c.absent), names.end());
  }
}

}  // namespace
