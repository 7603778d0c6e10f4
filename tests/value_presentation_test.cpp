// The document builder shows each record value as the declared type of its
// field asks: days as dates from the section's declared date base, numbers
// followed by text as quantities, and the scale of each type applied.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/document/document_builder.h"
#include "host/document/value_presentation.h"
#include "host/views/json_writer.h"
#include "planfilter/host_interface.h"

namespace planhost {
namespace {

FieldValueCell DoubleCell(double value) {
  FieldValueCell cell{};
  std::memcpy(cell.data(), &value, sizeof value);
  return cell;
}
FieldValueCell U32Cell(uint32_t value) {
  FieldValueCell cell{};
  std::memcpy(cell.data(), &value, sizeof value);
  return cell;
}
FieldValueCell FloatCell(float value) {
  FieldValueCell cell{};
  std::memcpy(cell.data(), &value, sizeof value);
  return cell;
}

// What the filter writes into one field: a typed value or none, then text.
struct Written {
  std::optional<FieldValueCell> cell;
  std::string text;
};

// One section of one field of the given type code, declared as the filter
// declares a table section, and one record holding the written field.
Document OneValue(uint8_t typeCode, const Written& written, std::optional<uint32_t> dateBase = kDateBaseTables,
                  bool blockTable = true, std::u16string_view heading = u"Field") {
  DocumentBuilder builder;
  builder.OpenSection(2, 0, 0);
  builder.OpenCatalogue();
  builder.RegisterText(heading, kCharsetUtf16, static_cast<uint32_t>(heading.size()), 1);
  builder.DeclareFieldName(kFieldNameKind, 1, 1);
  builder.DeclareFieldType(FieldTypeDescriptorOf(typeCode, blockTable));
  builder.AssignAttribute(kAttributeEndOfField, 2, 0, 0);
  builder.CloseCatalogue();
  if (dateBase) builder.AssignAttribute(kAttributeDateBase, *dateBase, 0, 0);
  if (written.cell) {
    builder.EmitFieldValue(&*written.cell);
  } else {
    builder.NextField();
  }
  for (char c : written.text) builder.EmitCode(static_cast<unsigned char>(c));
  builder.EmitControl(kControlEndOfField);
  builder.SignalEnd(kBreakRecord, 0, 0);
  return builder.Result();
}

// The JSON of the document's one record, by default as a user sees it.
std::string RecordJson(const Document& document, ValueMode values = ValueMode::kDisplay) {
  const std::string json = DocumentJson(document, values);
  const size_t records = json.find("\"records\": [\n      ");
  if (records == std::string::npos) return "no record in " + json;
  const size_t start = records + std::strlen("\"records\": [\n      ");
  return json.substr(start, json.find('\n', start) - start);
}

TEST(ValuePresentation, EachTypeShowsItsCellAsAUserSeesIt) {
  struct Case {
    const char* what;
    uint8_t typeCode;
    Written written;
    FieldValue::Kind kind;
    const char* json;
  };
  const Case cases[] = {
      // Durations of the formatting operations: a float and its unit.
      {"hours", 8, {FloatCell(8.0f), " hrs"}, FieldValue::Kind::Quantity, R"(["8 hrs"])"},
      {"hours, shortest float", 8, {FloatCell(static_cast<float>(8999 / 600.0)), " hrs"},
       FieldValue::Kind::Quantity, R"(["14.998333 hrs"])"},
      {"minutes", 8, {FloatCell(static_cast<float>(8999 / 10.0)), " Mins"}, FieldValue::Kind::Quantity,
       R"(["899.9 Mins"])"},
      {"estimated hours", 8, {FloatCell(2.5f), " hrs?"}, FieldValue::Kind::Quantity, R"(["2.5 hrs?"])"},
      {"negative variance", 8, {FloatCell(-24.0f), " hrs"}, FieldValue::Kind::Quantity, R"(["-24 hrs"])"},
      {"zero hours as text", 8, {std::nullopt, "0 hrs"}, FieldValue::Kind::Text, R"(["0 hrs"])"},
      {"float without a unit", 8, {FloatCell(0.1f), ""}, FieldValue::Kind::Number, R"([0.1])"},
      // Work kept in thousandths of a minute, a slot of type 2 or 13; a slack
      // in tenths of a minute, a u32 of type 9.
      {"work slot", 2, {DoubleCell(4800000), " hrs"}, FieldValue::Kind::Quantity, R"(["80 hrs"])"},
      {"work slot of type 13", 13, {DoubleCell(900000), " hrs"}, FieldValue::Kind::Quantity, R"(["15 hrs"])"},
      {"negative work variance", 2, {DoubleCell(-3060000), " hrs"}, FieldValue::Kind::Quantity,
       R"(["-51 hrs"])"},
      {"slack", 9, {U32Cell(48000), " hrs"}, FieldValue::Kind::Quantity, R"(["80 hrs"])"},
      // Costs kept in hundredths.
      {"cost", 0, {DoubleCell(12345), ""}, FieldValue::Kind::Number, R"([123.45])"},
      {"negative cost", 0, {DoubleCell(-50), ""}, FieldValue::Kind::Number, R"([-0.5])"},
      // Rates per hour in the currency unit; units kept in hundredths of a
      // percent, a material resource's units written divided by 100 before
      // its label.
      {"standard rate", 7, {DoubleCell(10), "/hr"}, FieldValue::Kind::Quantity, R"(["10/hr"])"},
      {"max units", 12, {DoubleCell(10000), "%"}, FieldValue::Kind::Quantity, R"(["100%"])"},
      {"assignment units", 12, {DoubleCell(7500), "%"}, FieldValue::Kind::Quantity, R"(["75%"])"},
      {"material units", 12, {DoubleCell(150), " kg"}, FieldValue::Kind::Quantity, R"(["1.5 kg"])"},
      // Numbers, identifiers and counts as stored.
      {"number", 3, {DoubleCell(1.25), ""}, FieldValue::Kind::Number, R"([1.25])"},
      {"identifier in a type-4 field", 4, {U32Cell(4294967294u), ""}, FieldValue::Kind::Number,
       R"([4294967294])"},
      {"percentage", 6, {U32Cell(50), ""}, FieldValue::Kind::Number, R"([50])"},
      {"text", 5, {std::nullopt, "Pack"}, FieldValue::Kind::Text, R"(["Pack"])"},
      // Days from the date base.
      {"day", 1, {U32Cell(11272), ""}, FieldValue::Kind::DateTime, R"(["2014-11-10T00:00:00"])"},
      {"the base day itself", 1, {U32Cell(0), ""}, FieldValue::Kind::DateTime, R"(["1983-12-31T00:00:00"])"},
      {"absent day", 1, {std::nullopt, "NA"}, FieldValue::Kind::Text, R"(["NA"])"},
  };
  for (const Case& c : cases) {
    const Document document = OneValue(c.typeCode, c.written);
    ASSERT_EQ(document.sections.size(), 1u) << c.what;
    ASSERT_EQ(document.sections[0].records.size(), 1u) << c.what;
    ASSERT_EQ(document.sections[0].records[0].size(), 1u) << c.what;
    EXPECT_EQ(document.sections[0].records[0][0].kind, c.kind) << c.what;
    EXPECT_EQ(RecordJson(document), c.json) << c.what;
  }
}

// Typed, each value is what its field's type says it is: hours whatever the
// unit (a day of 24 and a week of 168, as the filter counts them), a cost to
// the cent without the noise of its double, a 32-bit number in its own
// precision, a day without a time, and the filter's "no value" as null.
TEST(TypedValues, EachTypeReadsItsCellAsAProgramNeedsIt) {
  struct Case {
    const char* what;
    uint8_t typeCode;
    Written written;
    const char* typed;
  };
  const Case cases[] = {
      {"hours", 8, {FloatCell(8.0f), " hrs"}, "[8]"},
      {"estimated hours: the mark is the display text's", 8, {FloatCell(2.5f), " hrs?"}, "[2.5]"},
      {"hours of a 32-bit float", 8, {FloatCell(static_cast<float>(8999 / 600.0)), " hrs"}, "[14.998333]"},
      {"minutes", 8, {FloatCell(90.0f), " Mins"}, "[1.5]"},
      {"elapsed minutes", 8, {FloatCell(30.0f), " emins"}, "[0.5]"},
      {"a third of a day", 8, {FloatCell(1.0f / 3), " days"}, "[8]"},
      {"elapsed days", 8, {FloatCell(2.0f), " edays"}, "[48]"},
      {"a tenth of a day", 8, {FloatCell(0.1f), " days"}, "[2.4]"},
      {"weeks", 8, {FloatCell(1.0f), " wks"}, "[168]"},
      {"zero hours written as text", 8, {std::nullopt, "0 hrs"}, "[0]"},
      {"negative variance", 8, {FloatCell(-24.0f), " hrs"}, "[-24]"},
      {"work slot", 2, {DoubleCell(4800000), " hrs"}, "[80]"},
      {"work of a material: the number in its label", 2, {DoubleCell(300000), " ton"}, "[5]"},
      {"no work", 2, {std::nullopt, ""}, "[null]"},
      {"slack", 9, {U32Cell(48000), " hrs"}, "[80]"},
      {"cost", 0, {DoubleCell(12345), ""}, "[123.45]"},
      {"cost with its double's noise", 0, {DoubleCell(240000.00000000006), ""}, "[2400]"},
      {"whole cost", 0, {DoubleCell(2400), ""}, "[24]"},
      {"no cost", 0, {DoubleCell(std::numeric_limits<double>::quiet_NaN()), ""}, "[null]"},
      {"rate per hour", 7, {DoubleCell(10), "/hr"}, "[10]"},
      {"units", 12, {DoubleCell(7500), "%"}, "[75]"},
      {"no units", 12, {std::nullopt, ""}, "[null]"},
      {"percentage", 6, {U32Cell(50), ""}, "[50]"},
      {"number", 3, {DoubleCell(1.25), ""}, "[1.25]"},
      {"day", 1, {U32Cell(11272), ""}, R"(["2014-11-10"])"},
      {"no day", 1, {std::nullopt, "NA"}, "[null]"},
      {"no day, padded", 1, {std::nullopt, "NA "}, "[null]"},
      {"text, its padding trimmed", 5, {std::nullopt, "    Pack "}, R"(["Pack"])"},
      {"blank text", 5, {std::nullopt, " "}, "[null]"},
      {"a text of NA is the user's", 5, {std::nullopt, "NA"}, R"(["NA"])"},
      {"no calendar", 5, {std::nullopt, " None"}, "[null]"},
      {"no resource", 5, {std::nullopt, "Unassigned "}, "[null]"},
      {"blank notes", 15, {std::nullopt, " "}, "[null]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RecordJson(OneValue(c.typeCode, c.written), ValueMode::kTyped), c.typed) << c.what;
}

// A text field is a flag or a whole number by its heading; a value its type
// cannot read keeps its text, and a heading that only looks like a flag's is
// text.
TEST(TypedValues, TextFieldsAreFlagsOrWholeNumbersByTheirHeadings) {
  struct Case {
    std::u16string_view heading;
    Written written;
    const char* valueType;
    const char* typed;
  };
  const Case cases[] = {
      {u"Critical", {std::nullopt, "Yes"}, "flag", "[true]"},
      {u"Flag20", {std::nullopt, "No"}, "flag", "[false]"},
      {u"Overallocated", {std::nullopt, "NA"}, "flag", "[null]"},
      {u"Milestone", {std::nullopt, "Perhaps"}, "flag", R"(["Perhaps"])"},
      {u"Flag", {std::nullopt, "Yes"}, "text", R"(["Yes"])"},
      {u"Flags1", {std::nullopt, "Yes"}, "text", R"(["Yes"])"},
      {u"Unique ID", {U32Cell(4294967294u), ""}, "integer", "[4294967294]"},
      {u"Outline Level", {std::nullopt, "3"}, "integer", "[3]"},
      {u"Priority", {std::nullopt, "Medium"}, "integer", R"(["Medium"])"},
      {u"Resource ID", {std::nullopt, ""}, "integer", "[null]"},
      {u"Task Name", {std::nullopt, "      Review"}, "text", R"(["Review"])"},
      {u"Baseline Start", {std::nullopt, "NA"}, "date", "[null]"},
  };
  for (const Case& c : cases) {
    const Document document = OneValue(5, c.written, kDateBaseTables, true, c.heading);
    ASSERT_EQ(document.sections.size(), 1u);
    EXPECT_STREQ(NameOfValueType(document.sections[0].fields.at(0).valueType), c.valueType) << c.typed;
    EXPECT_EQ(RecordJson(document, ValueMode::kTyped), c.typed) << c.typed;
  }
}

// The legacy format declares its costs, work, units and percentages with
// words of its own: the numbers are u32 cells in the block-table scale, the
// percentages kept in hundredths. Types whose words are the same in both
// formats show alike.
TEST(ValuePresentation, LegacyWordsShowTheirU32Cells) {
  const struct {
    uint8_t typeCode;
    Written written;
    const char* json;
  } cases[] = {
      {0, {U32Cell(352625), ""}, R"([3526.25])"},
      {2, {U32Cell(30000000), " hrs"}, R"(["500 hrs"])"},
      {13, {U32Cell(900000), " hrs"}, R"(["15 hrs"])"},
      {12, {U32Cell(5000), "%"}, R"(["50%"])"},
      {6, {U32Cell(10000), ""}, R"([100])"},
      {9, {U32Cell(48000), " hrs"}, R"(["80 hrs"])"},
      {8, {FloatCell(8.0f), " hrs"}, R"(["8 hrs"])"},
      {1, {U32Cell(0), ""}, R"(["1983-12-31T00:00:00"])"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordJson(OneValue(c.typeCode, c.written, kDateBaseTables, false)), c.json) << int(c.typeCode);
  }
}

// Days count from the base the section declares, not from a fixed day; a
// section that declares none shows the day number.
TEST(ValuePresentation, DaysCountFromTheDeclaredDateBase) {
  const Written day{U32Cell(31), ""};
  EXPECT_EQ(RecordJson(OneValue(1, day, kDateBaseTables)), R"(["1984-01-31T00:00:00"])");
  EXPECT_EQ(RecordJson(OneValue(1, day, 2440588)), R"(["1970-02-01T00:00:00"])");
  EXPECT_EQ(RecordJson(OneValue(1, day, std::nullopt)), "[31]");
}

// A field's text comes unit by unit, in pieces of one charset each: the
// value is every piece decoded in order, wherever the ASCII units and the
// others fall, after a typed value as much as alone. Each case is a record of
// the same section, so that each value is written where the record before
// left one.
TEST(ValuePresentation, AFieldsTextIsEveryPieceDecodedInOrder) {
  constexpr uint32_t kLatin = CharsetOfCodePage(1252);
  struct Piece {
    uint32_t charset;
    std::u16string units;
  };
  struct Case {
    std::optional<FieldValueCell> cell;
    std::vector<Piece> pieces;
    std::string json;
  };
  const Case cases[] = {
      {{}, {{kCharsetUtf16, u"a text longer than a short string keeps"}}, R"(["a text longer than a short string keeps"])"},
      {{}, {}, R"([""])"},
      {{}, {{kCharsetUtf16, u"\u00a30.00"}}, "[\"\u00a30.00\"]"},
      {{}, {{kCharsetUtf16, u"0.00 \u20ac"}}, "[\"0.00 \u20ac\"]"},
      {{}, {{kCharsetUtf16, u"ab"}, {kLatin, u"cd"}}, R"(["abcd"])"},
      {{}, {{kLatin, u"ab"}, {kCharsetUtf16, u"\u00e9"}, {kLatin, u"cd"}}, "[\"ab\u00e9cd\"]"},
      {DoubleCell(8), {{kCharsetUtf16, u"\u00a3 a"}}, "[\"8\u00a3 a\"]"},
      {DoubleCell(8), {{kCharsetUtf16, u" hrs"}}, R"(["8 hrs"])"},
      {DoubleCell(8), {}, "[8]"},
  };
  DocumentBuilder builder;
  builder.OpenSection(2, 0, 0);
  builder.OpenCatalogue();
  builder.DeclareFieldName(kFieldNameKind, 0, 1);
  builder.DeclareFieldType(FieldTypeDescriptorOf(3, true));
  builder.CloseCatalogue();
  for (const Case& c : cases) {
    if (c.cell) builder.EmitFieldValue(&*c.cell);
    for (const Piece& piece : c.pieces) {
      builder.SelectCharset(piece.charset);
      for (char16_t unit : piece.units) builder.EmitCode(unit);
    }
    builder.EmitControl(kControlEndOfField);
    builder.SignalEnd(kBreakRecord, 0, 0);
  }
  const Document& document = builder.Result();
  ASSERT_EQ(document.sections.size(), 1u);
  ASSERT_EQ(document.sections[0].records.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Document one = document;
    one.sections[0].records = {document.sections[0].records[i]};
    EXPECT_EQ(RecordJson(one), cases[i].json) << i;
  }
  EXPECT_EQ(document.sections[0].records[1].at(0).kind, FieldValue::Kind::Empty);
}

// The next section starts without the last one's date base.
TEST(ValuePresentation, EachSectionDeclaresItsOwnDateBase) {
  DocumentBuilder builder;
  for (bool declare : {true, false}) {
    builder.OpenSection(2, 0, 0);
    builder.OpenCatalogue();
    builder.DeclareFieldName(kFieldNameKind, 0, 1);
    builder.DeclareFieldType(FieldTypeDescriptorOf(1, true));
    builder.CloseCatalogue();
    if (declare) builder.AssignAttribute(kAttributeDateBase, kDateBaseTables, 0, 0);
    const FieldValueCell cell = U32Cell(1);
    builder.EmitFieldValue(&cell);
    builder.EmitControl(kControlEndOfField);
    builder.SignalEnd(kBreakSection, 0, 0);
  }
  const Document& document = builder.Result();
  ASSERT_EQ(document.sections.size(), 2u);
  EXPECT_EQ(document.sections[0].records.at(0).at(0).text, "1984-01-01T00:00:00");
  EXPECT_EQ(document.sections[1].records.at(0).at(0).kind, FieldValue::Kind::Number);
}

// Every type the host tells apart has its presentation; the codes that
// share descriptor words are shown alike, so their table entry is one.
TEST(ValuePresentation, EveryTypeCodeReadBackHasOnePresentation) {
  for (bool blockTable : {true, false}) {
    for (uint8_t code = 0; code < kFieldTypeCodeCount; ++code) {
      const FieldTypeDescriptor d = FieldTypeDescriptorOf(code, blockTable);
      const uint32_t readBack = DocumentBuilder::TypeCodeOfDescriptor(d.word1, d.word2, d.word3);
      EXPECT_EQ(PresentationOfType(readBack).typeCode, readBack) << int(code);
    }
  }
  // Only the formatting operations' floats are single precision, and their
  // numbers need no scale: dividing them would lose the float's shortest form.
  for (const TypePresentation& type : kTypePresentations) {
    if (type.cell == CellLayout::kFloat32) {
      EXPECT_EQ(type.divisor, 1.0) << type.typeCode;
    }
  }
}

}  // namespace
}  // namespace planhost
