// Decoding the filter's property blocks into named properties, over plan
// files whose property sets hold every kind of value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/document/charset_text.h"
#include "host/document/property_block_decoder.h"
#include "fixtures/property_set_writer.h"
#include "fixtures/plan_fixture.h"
#include "tests/support/property_harness.h"
#include "tests/support/recording_host.h"

namespace {

using planhost::Property;
using planfixtures::PropertySection;
using planhost::PropertyValue;
using Kind = PropertyValue::Kind;

// 2024-03-01T09:30:00Z as a FILETIME.
constexpr uint64_t kSaved = 133537590000000000ull;

// The filter reads from a host stream over the fixture's bytes, which stay in a local vector until
// the stream is closed. The open status is checked only after CloseStream, so a failed check
// cannot leave the stream open. It is an EXPECT because an ASSERT needs a function that returns
// void.
std::vector<Property> PropertiesOf(const planfixtures::PlanFixture& fixture) {
  const std::vector<uint8_t> bytes = fixture.Bytes();
  HostStream* document = planhost::OpenDocumentMemory(bytes, "/plans/properties.mpp");
  planhost::DocumentRun run;
  std::vector<Property> properties =
      planfilter_test::DecodedProperties(planfilter_test::Filter(), document, fixture.fileId, &run);
  planhost::CloseStream(document);
  EXPECT_EQ(run.openStatus, 0);
  return properties;
}

// The defaults let a case list only the members its kind uses. Members are filled by position, so
// a custom text has to spell out the ones in between: {"ACME", Text, "ACME", 0, {}, true}.
struct Expected {
  std::string name;
  Kind kind;
  std::string text = {};
  double number = 0;
  std::vector<std::string> items = {};
  bool custom = false;
};

// Position counts: actual[i] is held against expected[i], so a property in the wrong place fails
// even if its value is right. The size check comes first and leaves this function on a mismatch,
// which keeps the indexing below in range.
void ExpectProperties(const std::vector<Property>& actual, const std::vector<Expected>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].value.kind, expected[i].kind);
    EXPECT_EQ(actual[i].custom, expected[i].custom);
    // Only the member that belongs to the expected kind is compared. For Kind::Empty the name,
    // kind and custom flag are the whole check.
    if (expected[i].kind == Kind::Text || expected[i].kind == Kind::DateTime) {
      EXPECT_EQ(actual[i].value.text, expected[i].text);
    } else if (expected[i].kind == Kind::Integer || expected[i].kind == Kind::Real) {
      EXPECT_EQ(actual[i].value.number, expected[i].number);
    } else if (expected[i].kind == Kind::List) {
      EXPECT_EQ(actual[i].value.items, expected[i].items);
    }
  }
}

// One property per kind, plus values that must come out as Empty: a FILETIME of 0 (Created) and an
// empty string (Company). The code pages, the dictionary and the heading pairs are written too,
// but have no entry in the expected list.
TEST(PropertyBlockDecoder, DecodesEveryKindOfStandardAndCustomValue) {
  planfixtures::PlanFixture fixture;
  PropertySection summary(planfixtures::kSummaryInformationFormatId);
  // 600000000 units of 100 ns make one minute, so the FILETIME in property 10 comes out as the
  // integer 125 and not as a date.
  summary.AddI2(1, 1252)
      .AddString(2, "Caf\xE9 plan")  // code page 1252
      .AddUnicodeString(3, u"Subj\u00e9ct")
      .AddStringVector(5, {"one", "two"})
      .AddFiletime(10, 125ull * 600000000ull)
      .AddFiletime(12, 0)
      .AddFiletime(13, kSaved)
      .AddI4(14, 12)
      .AddDouble(16, 2.5)
      .AddI4(19, 0);
  PropertySection documentSummary(planfixtures::kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252).AddString(15, "").AddBool(16, true).AddI4(17, 99).AddHeadingPairs({{"H", 1}});
  PropertySection custom(planfixtures::kUserDefinedPropertiesFormatId);
  // Custom properties take their names from the dictionary: id 2 is "Client", 3 "Due" and 4
  // "Budget". The same id 2 is the title in the summary section, so the section decides what an id
  // means.
  custom.AddDictionary({{2, "Client"}, {3, "Due"}, {4, "Budget"}}).AddI2(1, 1252).AddString(2, "ACME")
      .AddFiletime(3, kSaved).AddDouble(4, 1234.5);
  fixture.summaryInformation = planfixtures::PropertySetStream({summary});
  fixture.documentSummaryInformation = planfixtures::PropertySetStream({documentSummary, custom});
  ExpectProperties(PropertiesOf(fixture),
                   {{"Title", Kind::Text, "Caf\xC3\xA9 plan"},
                    {"Subject", Kind::Text, "Subj\xC3\xA9" "ct"},
                    {"Keywords", Kind::List, {}, 0, {"one", "two"}},
                    {"Edit time", Kind::Integer, {}, 125},
                    {"Created", Kind::Empty},
                    {"Last saved", Kind::DateTime, "2024-03-01T09:30:00Z"},
                    {"Page count", Kind::Integer, {}, 12},
                    {"Character count", Kind::Real, {}, 2.5},
                    {"Document security", Kind::Integer, {}, 0},
                    {"Company", Kind::Empty},
                    {"Links up to date", Kind::Text, "Yes"},
                    {"Character count with spaces", Kind::Integer, {}, 99},
                    {"Client", Kind::Text, "ACME", 0, {}, true},
                    {"Due", Kind::DateTime, "2024-03-01T09:30:00Z", 0, {}, true},
                    {"Budget", Kind::Real, {}, 1234.5, {}, true}});
}

TEST(PropertyBlockDecoder, DecodesTextsInTheirCharsets) {
  struct Case {
    const char* what;
    // The property is a signed 16-bit value. 65001 does not fit, so the cast stores it as -535,
    // which has the same 16 bits.
    int16_t codePage;
    std::string title;  // as stored
    std::string utf8;   // as decoded
  };
  // Some literals are split because a hex escape takes in every hex digit after it: "\xAC1" would
  // be one oversized escape, not 0xAC and then '1'.
  const Case cases[] = {
      {"Shift JIS", 932, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"Cyrillic", 1251, "\xCF\xEB\xE0\xED", "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD"},
      {"UTF-8", static_cast<int16_t>(65001), "\xE2\x82\xAC" "1", "\xE2\x82\xAC" "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planfixtures::PlanFixture fixture;
    PropertySection summary(planfixtures::kSummaryInformationFormatId);
    summary.AddI2(1, c.codePage).AddString(2, c.title);
    fixture.summaryInformation = planfixtures::PropertySetStream({summary});
    // Only the summary stream is replaced here, so the Company entry does not come from the bytes
    // this case writes. It still has to be listed, because ExpectProperties compares the number of
    // properties.
    ExpectProperties(PropertiesOf(fixture), {{"Title", Kind::Text, c.utf8}, {"Company", Kind::Text, "planfilter"}});
  }
}

TEST(DecodeText, ConvertsCodePagesAndUtf16) {
  struct Case {
    // Each unit holds one character code of the charset, not a UTF-16 character. A double-byte
    // character is packed with its lead byte high, so 0x93 0xFA becomes 0x93fa.
    std::u16string units;
    uint32_t charset;
    std::string utf8;
  };
  const Case cases[] = {
      {u"\x00e9t\x00e9", 0x14e40100, "\xC3\xA9t\xC3\xA9"},
      {u"\x0080", 0x14e40100, "\xE2\x82\xAC"},                         // euro sign in 1252
      {u"\x93fa", 0x13a40000, "\xE6\x97\xA5"},                         // one Shift JIS character
      {u"\xd83d\xde00\xd800", 0x14b00000, "\xF0\x9F\x98\x80\xEF\xBF\xBD"},  // a pair, then a lone surrogate
      {u"a\x0081" "b", 0x14e40100, "a\xEF\xBF\xBD" "b"},              // undefined in 1252
      {u"x\x00ff", 0, "x\xC3\xBF"},                                    // no code page: 1252
      // ASCII alone, controls and NUL included, is itself where the code
      // page says so, but not in an EBCDIC one (500)
      {std::u16string(u"\0\t ~\x7f", 5), 0x14e40100, std::string("\0\t ~\x7f", 5)},
      {u"AB", 0x13a40000, "AB"},
      {u"AB", 0x11f40000, "\xC2\xA0\xC3\xA2"},
  };
  for (const Case& c : cases) EXPECT_EQ(planhost::DecodeText(c.units, c.charset), c.utf8) << c.charset;
  // In these charsets the low 12 bits of the upper half are the code page: 0x14e4 gives 0x4e4,
  // which is 1252, and 0x14b0 gives 0x4b0, which is 1200. 0x8000 leaves 0, meaning no code page.
  EXPECT_EQ(planhost::CodePageOfCharset(0x14e40100), 1252u);
  EXPECT_EQ(planhost::CodePageOfCharset(0x14b00000), 1200u);
  EXPECT_EQ(planhost::CodePageOfCharset(0x80000100), 0u);
}

}  // namespace
