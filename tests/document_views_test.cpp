// The document's views besides the JSON: the fields' keys, the JSON lines,
// the CSV tables and the words, each on small hand-built documents; the
// selection of sections and fields; and every view written as a plan is
// read against the same view of the whole document replayed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/edge_case_plans.h"
#include "fixtures/example_plan.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/view_objects_writer.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/views/csv_writer.h"
#include "host/views/document_replay.h"
#include "host/views/document_selection.h"
#include "host/views/field_keys.h"
#include "host/views/json_writer.h"
#include "host/views/jsonl_writer.h"
#include "host/views/text_writer.h"
#include "host/views/utf8_text.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"

namespace planhost {
namespace {

// These helpers fill only the members a kind uses. A quantity keeps its unit in the text, leading
// blank included, so 8 and " hrs" come out as "8 hrs".
FieldValue Text(std::string text) { return {FieldValue::Kind::Text, std::move(text)}; }
FieldValue Date(std::string text) { return {FieldValue::Kind::DateTime, std::move(text)}; }
// single marks a number that was a float. As a double 14.998333f is about 14.99833298; the mark
// lets the views write the short 14.998333.
FieldValue Number(double number, bool single = false) { return {FieldValue::Kind::Number, "", number, single}; }
FieldValue Quantity(double number, std::string unit) { return {FieldValue::Kind::Quantity, std::move(unit), number}; }

FieldDefinition Field(std::string name) { return {std::move(name)}; }

// The property counts as a built-in one unless the caller sets custom afterwards, as
// SampleDocument does for its second "Title".
Property TextProperty(std::string name, std::string text) {
  Property property;
  property.name = std::move(name);
  property.value.kind = PropertyValue::Kind::Text;
  property.value.text = std::move(text);
  return property;
}

// A document with what each view must get right: repeated and empty
// headings and one named "section", texts with quotes, commas, line breaks,
// non-ASCII and bytes that are not UTF-8, formula-like texts, numbers
// (a single one among them), dates and quantities, a record shorter than
// its catalogue, a section without records, warnings and objects.
Document SampleDocument() {
  Document document;
  document.file = "move.mpp";
  document.formatId = kFileIdProject2010;
  document.formatName = "Microsoft Project 2010";
  Property keywords;
  keywords.name = "Keywords";
  keywords.value.kind = PropertyValue::Kind::List;
  keywords.value.items = {"office", "", "move"};
  Property revision;
  revision.name = "Revision number";
  revision.value.kind = PropertyValue::Kind::Integer;
  revision.value.number = 3;
  Property saved;
  saved.name = "Last saved";
  saved.value.kind = PropertyValue::Kind::DateTime;
  saved.value.text = "2024-03-01T09:30:00Z";
  Property custom = TextProperty("Title", "Again");
  custom.custom = true;
  document.properties = {TextProperty("Title", "Office \"move\""), keywords, revision, saved, custom,
                         TextProperty("Subject", "")};

  Section tasks;
  tasks.name = "Tasks";
  tasks.fields = {Field("Name"), Field("Name"), Field(""), Field("Work"), Field("Start"), Field("section")};
  tasks.fields[3].valueType = ValueType::kHours;
  tasks.fields[4].valueType = ValueType::kDate;
  tasks.records = {
      {Text("Pack, \"label\""), Text("caf\xC3\xA9 \xFF"), Number(14.998333f, true), Quantity(8, " hrs"),
       Date("2014-11-10T08:00:00"), Text("=1+1")},
      {Text("line\r\nbreak"), FieldValue{}, Number(0.1), Quantity(-2.5, " days"), FieldValue{}, Text("-x")},
      {Text("short")},
  };
  Section resources;
  resources.name = "Resources";
  resources.fields = {Field("@Name"), Field("Id")};
  document.sections = {tasks, resources};
  document.warnings = {{9, "damaged data"}};
  EmbeddedObject object;
  object.number = 1;
  object.id = 0x30000001;
  object.attribute = 14;
  object.bytes = 120;
  document.objects = {object};
  return document;
}

TEST(UniqueFieldKeys, OneKeyPerFieldTheHeadingOrTheFirstFreeNumber) {
  using Headings = std::vector<std::string>;
  // An empty heading is numbered by its position, counted from 1. "section" is taken from the
  // start because each JSON line uses that key for the section's name; "Section" differs in case
  // and stays free. In the last row the empty second heading would be "Field 2", which is taken,
  // so it becomes "Field 2 (2)".
  const std::pair<Headings, Headings> cases[] = {
      {{}, {}},
      {{"Name", "Start"}, {"Name", "Start"}},
      {{"Name", "Name", "Name"}, {"Name", "Name (2)", "Name (3)"}},
      {{"", "Name", ""}, {"Field 1", "Name", "Field 3"}},
      {{"section", "Section"}, {"section (2)", "Section"}},
      // A number a heading has already is skipped; a heading a number took is numbered itself.
      {{"A", "A (2)", "A"}, {"A", "A (2)", "A (3)"}},
      {{"A", "A", "A (2)"}, {"A", "A (2)", "A (2) (2)"}},
      {{"Field 2", ""}, {"Field 2", "Field 2 (2)"}},
  };
  for (const auto& [headings, keys] : cases) {
    std::vector<FieldDefinition> fields;
    for (const std::string& heading : headings) fields.push_back(Field(heading));
    EXPECT_EQ(UniqueFieldKeys(fields), keys) << testing::PrintToString(headings);
  }
}

TEST(ValidUtf8, KeepsUtf8AndReplacesEachByteThatBeginsNoSequence) {
  // Every bad byte becomes its own EF BF BD, with no merging: the two bytes of a cut sequence give
  // two, the three of an encoded surrogate give three. The last row passes its length, as a string
  // made from the bare literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(ValidUtf8(text), valid) << text;
}

// What a terminal obeys (C0 but tab and line ends, DEL, C1) becomes U+FFFD;
// what it shows stays, and a bad byte is replaced as before.
TEST(InertText, ReplacesTheControlsATerminalObeys) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"tab\tand\r\nlines\n", "tab\tand\r\nlines\n"},
      {"\x1B]0;title\x07", kFffd + "]0;title" + kFffd},
      {std::string("nul\0x\x7F", 6), "nul" + kFffd + "x" + kFffd},
      {"csi \xC2\x9B" "31m, nel \xC2\x85, nbsp \xC2\xA0", "csi " + kFffd + "31m, nel " + kFffd + ", nbsp \xC2\xA0"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 " + kFffd},
  };
  for (const auto& [text, inert] : cases) {
    std::string out = "kept ";
    AppendInertText(out, text);
    EXPECT_EQ(out, "kept " + inert) << text;
  }
}

// A view's whole text for a document, replayed into it.
std::string JsonLinesOf(const Document& document, ValueMode values = ValueMode::kDisplay,
                        size_t chunkBytes = JsonLinesWriter::kChunkBytes) {
  std::string text;
  JsonLinesWriter writer(document.file, document.formatId, document.formatName,
                         [&](std::string_view piece) { text += piece; }, values, chunkBytes);
  ReplayDocument(document, writer);
  writer.Flush();
  return text;
}

std::string TextOf(const Document& document, size_t chunkBytes = TextWriter::kChunkBytes) {
  std::string text;
  TextWriter writer([&](std::string_view piece) { text += piece; }, chunkBytes);
  ReplayDocument(document, writer);
  writer.Flush();
  return text;
}

// The tables, in the order their sections came, each with its section's name.
using Tables = std::vector<std::pair<std::string, std::string>>;

constexpr CsvOptions kDisplayCsv{.values = ValueMode::kDisplay};

Tables CsvOf(const Document& document, CsvOptions options = kDisplayCsv,
             size_t chunkBytes = CsvWriter::kChunkBytes) {
  Tables tables;
  CsvWriter writer(
      [&](const Section& section) {
        tables.push_back({section.name, ""});
        const size_t table = tables.size() - 1;
        return [&tables, table](std::string_view piece) { tables[table].second += piece; };
      },
      options, chunkBytes);
  ReplayDocument(document, writer);
  writer.Flush();
  return tables;
}

TEST(JsonLinesWriter, WritesTheHeadALineARecordAndTheWarningsAndObjects) {
  // The third record has one value for six fields, and the missing five are written as "", even
  // the one that holds a number elsewhere. Resources has no record and so leaves no line at all.
  EXPECT_EQ(JsonLinesOf(SampleDocument()),
            "{\"file\": \"move.mpp\", \"format\": {\"id\": " + std::to_string(kFileIdProject2010) +
                ", \"name\": \"Microsoft Project 2010\"}, "
            "\"properties\": {\"Title\": \"Office \\\"move\\\"\", \"Keywords\": [\"office\", \"\", \"move\"], "
            "\"Revision number\": 3, \"Last saved\": \"2024-03-01T09:30:00Z\", \"Title (2)\": \"Again\", "
            "\"Subject\": \"\"}}\n"
            "{\"section\": \"Tasks\", \"Name\": \"Pack, \\\"label\\\"\", \"Name (2)\": \"caf\xC3\xA9 \xEF\xBF\xBD\", "
            "\"Field 3\": 14.998333, \"Work\": \"8 hrs\", \"Start\": \"2014-11-10T08:00:00\", "
            "\"section (2)\": \"=1+1\"}\n"
            "{\"section\": \"Tasks\", \"Name\": \"line\\r\\nbreak\", \"Name (2)\": \"\", \"Field 3\": 0.1, "
            "\"Work\": \"-2.5 days\", \"Start\": \"\", \"section (2)\": \"-x\"}\n"
            "{\"section\": \"Tasks\", \"Name\": \"short\", \"Name (2)\": \"\", \"Field 3\": \"\", \"Work\": \"\", "
            "\"Start\": \"\", \"section (2)\": \"\"}\n"
            "{\"warnings\": [{\"code\": 9, \"message\": \"damaged data\"}], "
            "\"objects\": [{\"number\": 1, \"id\": 805306369, \"group\": 0, \"attribute\": 14, \"bytes\": 120}]}\n");
}

TEST(JsonLinesWriter, WritesNoLastLineWithoutWarningsOrObjectsAndAHeadForAnEmptyDocument) {
  Document document = SampleDocument();
  document.warnings.clear();
  document.objects.clear();
  const std::string text = JsonLinesOf(document);
  // The text ends in a line break, so the search starts one character before it and finds the
  // break ahead of the last line. What follows must begin as a task record, not as the line of
  // warnings and objects.
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1).rfind("{\"section\": \"Tasks\"", 0), 0u) << text;
  EXPECT_EQ(JsonLinesOf(Document{}),
            "{\"file\": \"\", \"format\": {\"id\": 0, \"name\": \"\"}, \"properties\": {}}\n");
}

// Typed, each value is what its field's type reads: hours from any unit, a
// day without its time, no value as null; a text keeps its own characters.
TEST(JsonLinesWriter, WritesTypedValuesByTheirFieldsTypes) {
  const std::string text = JsonLinesOf(SampleDocument(), ValueMode::kTyped);
  EXPECT_NE(text.find("{\"section\": \"Tasks\", \"Name\": \"Pack, \\\"label\\\"\", \"Name (2)\": \"caf\xC3\xA9 \xEF\xBF\xBD\", "
                      "\"Field 3\": 14.998333, \"Work\": 8, \"Start\": \"2014-11-10\", \"section (2)\": \"=1+1\"}\n"
                      "{\"section\": \"Tasks\", \"Name\": \"line\\r\\nbreak\", \"Name (2)\": null, \"Field 3\": 0.1, "
                      "\"Work\": -60, \"Start\": null, \"section (2)\": \"-x\"}\n"
                      "{\"section\": \"Tasks\", \"Name\": \"short\", \"Name (2)\": null, \"Field 3\": null, \"Work\": null, "
                      "\"Start\": null, \"section (2)\": null}\n"),
            std::string::npos)
      << text;
}

// One cell of each kind, alone in its table, and the row it makes.
TEST(CsvWriter, WritesEachCellQuotedWhereItMustAndFormulasDefused) {
  struct Case {
    FieldValue value;
    std::string cell, kept;  // without and with keepFormulas
  };
  const Case cases[] = {
      {Text("plain"), "plain", "plain"},
      {Text("a,b"), "\"a,b\"", "\"a,b\""},
      {Text("say \"hi\""), "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {Text("two\r\nlines"), "\"two\r\nlines\"", "\"two\r\nlines\""},
      {Text("lf\nonly"), "\"lf\nonly\"", "\"lf\nonly\""},
      {Text("caf\xC3\xA9 \xFF"), "caf\xC3\xA9 \xEF\xBF\xBD", "caf\xC3\xA9 \xEF\xBF\xBD"},
      {Text("=SUM(A1:A9)"), "'=SUM(A1:A9)", "=SUM(A1:A9)"},
      {Text("+1"), "'+1", "+1"},
      {Text("-1"), "'-1", "-1"},
      {Text("@cmd"), "'@cmd", "@cmd"},
      {Text("\tx"), "'\tx", "\tx"},
      {Text("\rx"), "\"'\rx\"", "\"\rx\""},
      {Text("=a,\"b\""), "\"'=a,\"\"b\"\"\"", "\"=a,\"\"b\"\"\""},
      {Text("a=b"), "a=b", "a=b"},
      // An indented task name: the formula begins after the blanks.
      {Text("    =cmd|' /C calc'!A0"), "'    =cmd|' /C calc'!A0", "    =cmd|' /C calc'!A0"},
      {Text("  @x"), "'  @x", "  @x"},
      {Text("   "), "   ", "   "},
      // Controls are replaced even where formulas are kept.
      {Text("\x1B]0;title\x07"), "\xEF\xBF\xBD]0;title\xEF\xBF\xBD", "\xEF\xBF\xBD]0;title\xEF\xBF\xBD"},
      {Number(-4800), "-4800", "-4800"},
      {Number(0.1), "0.1", "0.1"},
      {Number(14.998333f, true), "14.998333", "14.998333"},
      {Number(1.5e300), "1.5e+300", "1.5e+300"},
      {Number(std::numeric_limits<double>::quiet_NaN()), "", ""},
      {Quantity(8, " hrs"), "8 hrs", "8 hrs"},
      {Quantity(-2.5, " days"), "'-2.5 days", "-2.5 days"},
      {FieldValue{FieldValue::Kind::Quantity, "%", 899.9f, true}, "899.9%", "899.9%"},
      {Date("2014-11-10T08:00:00"), "2014-11-10T08:00:00", "2014-11-10T08:00:00"},
      {FieldValue{}, "", ""},
  };
  for (const Case& c : cases) {
    Document document;
    Section section;
    section.name = "Tasks";
    section.fields = {Field("Value")};
    section.records = {{c.value}};
    document.sections = {section};
    EXPECT_EQ(CsvOf(document), (Tables{{"Tasks", "Value\r\n" + c.cell + "\r\n"}})) << c.cell;
    EXPECT_EQ(CsvOf(document, {.keepFormulas = true, .values = ValueMode::kDisplay}),
              (Tables{{"Tasks", "Value\r\n" + c.kept + "\r\n"}}))
        << c.kept;
  }
}

TEST(CsvWriter, WritesATableASectionWithTheKeysAsHeaderAndAHeaderAloneForNoRecords) {
  const Tables tables = CsvOf(SampleDocument());
  EXPECT_EQ(tables, (Tables{{"Tasks",
                             "Name,Name (2),Field 3,Work,Start,section (2)\r\n"
                             "\"Pack, \"\"label\"\"\",caf\xC3\xA9 \xEF\xBF\xBD,14.998333,8 hrs,2014-11-10T08:00:00,'=1+1\r\n"
                             "\"line\r\nbreak\",,0.1,'-2.5 days,,'-x\r\n"
                             "short,,,,,\r\n"},
                            {"Resources", "'@Name,Id\r\n"}}));
  EXPECT_EQ(CsvOf(SampleDocument(), {.keepFormulas = true, .values = ValueMode::kDisplay})[1].second,
            "@Name,Id\r\n");
}

// Typed, a number, a day and a flag are plain cells (a negative number is no
// formula), no value an empty one; texts are still defused.
TEST(CsvWriter, WritesTypedValuesAsPlainCells) {
  Document document = SampleDocument();
  Section& tasks = document.sections[0];
  tasks.fields.push_back(Field("Critical"));
  tasks.fields.back().valueType = ValueType::kFlag;
  tasks.records[0].push_back(Text("Yes"));
  tasks.records[1].push_back(Text("No"));
  EXPECT_EQ(CsvOf(document, {}),
            (Tables{{"Tasks",
                     "Name,Name (2),Field 3,Work,Start,section (2),Critical\r\n"
                     "\"Pack, \"\"label\"\"\",caf\xC3\xA9 \xEF\xBF\xBD,14.998333,8,2014-11-10,'=1+1,true\r\n"
                     "\"line\r\nbreak\",,0.1,-60,,'-x,false\r\n"
                     "short,,,,,,\r\n"},
                    {"Resources", "'@Name,Id\r\n"}}));
}

// Each table's text goes to its own output, whatever the chunk.
TEST(CsvWriter, HandsEachTableToItsOwnOutputInAnyChunks) {
  EXPECT_EQ(CsvOf(SampleDocument(), {}, 1), CsvOf(SampleDocument(), {}));
  // A section whose output is empty is dropped; the others are written.
  std::string written;
  CsvWriter writer([&](const Section& section) -> CsvWriter::Output {
    if (section.name == "Tasks") return {};
    return [&](std::string_view piece) { written += piece; };
  });
  ReplayDocument(SampleDocument(), writer);
  writer.Flush();
  EXPECT_EQ(written, "'@Name,Id\r\n");
}

TEST(SectionFileName, KeepsLettersDigitsSpaceDashAndUnderscoreOnly) {
  // The replacement goes byte by byte: the six characters of "../../" become six underscores, and
  // the two bytes of an accented letter become two. Dots are replaced too, so no name can climb
  // out of a directory. An empty name falls back to "section".
  const std::pair<std::string, std::string> cases[] = {
      {"Tasks", "Tasks.csv"},
      {"Project Summary", "Project Summary.csv"},
      {"", "section.csv"},
      {"../../etc/passwd", "______etc_passwd.csv"},
      {"a/b\\c:d", "a_b_c_d.csv"},
      {"..", "__.csv"},
      {"caf\xC3\xA9", "caf__.csv"},
      {"x-y_z 1", "x-y_z 1.csv"},
  };
  for (const auto& [name, file] : cases) EXPECT_EQ(SectionFileName(name), file) << name;
}

TEST(TextWriter, WritesThePropertiesTextsThenEachRecordsTextsThenTheWarnings) {
  EXPECT_EQ(TextOf(SampleDocument()),
            "Office \"move\"\n"
            "office\n"
            "move\n"
            "Again\n"
            "Pack, \"label\"\n"
            "caf\xC3\xA9 \xEF\xBF\xBD\n"
            "=1+1\n"
            "\n"
            "line\r\nbreak\n"
            "-x\n"
            "\n"
            "short\n"
            "\n"
            "warning: damaged data\n");
  // A record of no texts writes no empty line.
  Document numbers;
  Section section;
  section.fields = {Field("Work"), Field("Name")};
  section.records = {{Number(1), FieldValue{}}, {Date("2014-11-10T08:00:00"), Text("x")}};
  numbers.sections = {section};
  EXPECT_EQ(TextOf(numbers), "x\n\n");
  // The record's words: an outline indent, the filter's "NA" for no value,
  // blanks and repeats are its layout's, not its words.
  Document layout;
  section.fields = {Field("Task Name"), Field("Start"), Field("Notes"), Field("Flag1"), Field("Flag2"), Field("Text1")};
  section.records = {{Text("    Design"), Text("NA"), Text(" "), Text("No"), Text("No"), Text("NA ")},
                     {Text("NA"), Text(" ")}};
  layout.sections = {section};
  EXPECT_EQ(TextOf(layout), "Design\nNo\n\n");
  // A name that would set the terminal's title.
  Document hostile;
  section.fields = {Field("Name")};
  section.records = {{Text("\x1B]0;title\x07 \xC2\x9B" "2J")}};
  hostile.sections = {section};
  EXPECT_EQ(TextOf(hostile), "\xEF\xBF\xBD]0;title\xEF\xBF\xBD \xEF\xBF\xBD" "2J\n\n");
}

// What a selection hands the target: the whole document it makes.
Document Selected(const Document& document, DocumentSelection selection, std::vector<std::string>* unmatchedSections,
                  std::vector<std::string>* unmatchedFields) {
  // The collector is declared first because the selecting consumer hands on to it by reference.
  // Both unmatched lists are replaced on every call, so a check on them speaks of the latest
  // selection only.
  DocumentCollector collector;
  SelectingConsumer selecting(std::move(selection), collector);
  ReplayDocument(document, selecting);
  *unmatchedSections = selecting.UnmatchedSections();
  *unmatchedFields = selecting.UnmatchedFields();
  return collector.document;
}

std::vector<std::string> SectionNames(const Document& document) {
  std::vector<std::string> names;
  for (const Section& section : document.sections) names.push_back(section.name);
  return names;
}

std::vector<std::string> FieldNames(const Section& section) {
  std::vector<std::string> names;
  for (const FieldDefinition& field : section.fields) names.push_back(field.name);
  return names;
}

TEST(SelectingConsumer, ChoosesSectionsByNameIgnoringCaseAndFieldsByKeyInTheOrderNamed) {
  using Names = std::vector<std::string>;
  Names unmatchedSections, unmatchedFields;
  const Document sample = SampleDocument();

  // No selection: the document as it is.
  Document all = Selected(sample, {}, &unmatchedSections, &unmatchedFields);
  // The file's name and format are not among the calls a consumer gets, so the collected document
  // lacks them. They are copied over to let the two JSON texts be compared whole.
  all.file = sample.file;
  all.formatId = sample.formatId;
  all.formatName = sample.formatName;
  EXPECT_EQ(DocumentJson(all), DocumentJson(sample));
  EXPECT_TRUE(unmatchedSections.empty());
  EXPECT_TRUE(unmatchedFields.empty());

  // Sections by name, whatever their case; a section without records is chosen at its end.
  Document some = Selected(sample, {{"RESOURCES", "calendars"}, {}}, &unmatchedSections, &unmatchedFields);
  EXPECT_EQ(SectionNames(some), Names{"Resources"});
  EXPECT_EQ(some.objects.size(), 1u) << "objects pass whatever the sections";
  // A selection narrows sections only: the warnings and all the properties come through as well,
  // although Tasks is not chosen.
  EXPECT_EQ(some.warnings.size(), 1u);
  EXPECT_EQ(some.properties.size(), sample.properties.size());
  EXPECT_EQ(unmatchedSections, Names{"calendars"});

  // Fields by key, in the order named: a repeated heading by its " (2)", an
  // empty one by its number; a name a section lacks is skipped for it.
  Document cut = Selected(sample, {{}, {"Work", "Name (2)", "Field 3", "Id", "Cost"}}, &unmatchedSections,
                          &unmatchedFields);
  // Both sections survive, each with the fields it has: three for Tasks, "Id" alone for Resources.
  // "Cost" is in neither and is the only one reported.
  ASSERT_EQ(SectionNames(cut), (Names{"Tasks", "Resources"}));
  EXPECT_EQ(FieldNames(cut.sections[0]), (Names{"Work", "Name (2)", "Field 3"}));
  ASSERT_EQ(cut.sections[0].records.size(), 3u);
  // Work is the fourth value of the original record and the first here, so the values have moved
  // along with the headings.
  EXPECT_EQ(cut.sections[0].records[0][0].text, " hrs");
  // The stray byte is still there: the selection passes texts on as they are, and replacing bad
  // UTF-8 is left to the views.
  EXPECT_EQ(cut.sections[0].records[0][1].text, "caf\xC3\xA9 \xFF");
  EXPECT_EQ(cut.sections[0].records[0][2].number, sample.sections[0].records[0][2].number);
  // The record shorter than its catalogue shows the fields it lacks as empty.
  EXPECT_EQ(cut.sections[0].records[2].size(), 3u);
  // This record had the single value "short", under a heading that was not chosen, so all three of
  // its values here are filled in.
  EXPECT_EQ(cut.sections[0].records[2][1].kind, FieldValue::Kind::Empty);
  EXPECT_EQ(FieldNames(cut.sections[1]), Names{"Id"});
  EXPECT_EQ(unmatchedFields, Names{"Cost"});
  EXPECT_TRUE(unmatchedSections.empty());
  // A section with none of the fields named is left out, not written empty.
  EXPECT_EQ(SectionNames(Selected(sample, {{}, {"Id"}}, &unmatchedSections, &unmatchedFields)), Names{"Resources"});

  // Fields that only an unchosen section has are unmatched; names are keys, case and all.
  Selected(sample, {{"tasks"}, {"Id", "name", "Name"}}, &unmatchedSections, &unmatchedFields);
  // "tasks" finds its section whatever the case, but "name" does not find "Name". "Id" exists in
  // Resources only, which was not chosen. The list keeps the order in which they were named.
  EXPECT_EQ(unmatchedFields, (Names{"Id", "name"}));
}

// The views see the cut catalogue's keys: a field chosen by its " (2)" or
// its number keeps that key, in the header and in each line.
TEST(SelectingConsumer, TheViewsNameTheChosenFieldsByTheirKeys) {
  Tables tables;
  CsvWriter csv([&](const Section& section) {
    tables.push_back({section.name, ""});
    return [&tables](std::string_view piece) { tables.back().second += piece; };
  });
  SelectingConsumer selectingCsv({{"Tasks"}, {"Field 3", "Name (2)"}}, csv);
  ReplayDocument(SampleDocument(), selectingCsv);
  csv.Flush();
  EXPECT_EQ(tables, (Tables{{"Tasks", "Field 3,Name (2)\r\n14.998333,caf\xC3\xA9 \xEF\xBF\xBD\r\n0.1,\r\n,\r\n"}}));

  std::string lines;
  JsonLinesWriter jsonl("move.mpp", 0, "", [&](std::string_view piece) { lines += piece; });
  SelectingConsumer selectingLines({{"tasks"}, {"section (2)"}}, jsonl);
  ReplayDocument(SampleDocument(), selectingLines);
  jsonl.Flush();
  EXPECT_NE(lines.find("\n{\"section\": \"Tasks\", \"section (2)\": \"=1+1\"}\n"
                       "{\"section\": \"Tasks\", \"section (2)\": \"-x\"}\n"
                       "{\"section\": \"Tasks\", \"section (2)\": null}\n{\"warnings\""),
            std::string::npos)
      << lines;
}

// Only the fields with a value in some record are handed on, under the key
// they have in the whole catalogue; "no value" texts are none, a zero is
// one. A section without records keeps its catalogue.
TEST(PopulatedFields, KeepsTheFieldsThatHoldAValueUnderTheirKeys) {
  Document document;
  Section tasks;
  tasks.name = "Tasks";
  tasks.fields = {Field("Name"), Field("Blank"), Field("Finish"), Field(""), Field("Cost")};
  tasks.fields[2].valueType = ValueType::kDate;
  tasks.fields[4].valueType = ValueType::kCost;
  tasks.records = {{Text("a"), FieldValue{}, Text("NA"), Number(1), FieldValue{}},
                   {Text("b"), Text(" "), Text("NA "), FieldValue{}, Number(0)}};
  Section resources;
  resources.name = "Resources";
  resources.fields = {Field("Id")};
  document.sections = {tasks, resources};
  Tables tables;
  CsvWriter csv(
      [&](const Section& section) {
        tables.push_back({section.name, ""});
        return [&tables](std::string_view piece) { tables.back().second += piece; };
      },
      kDisplayCsv);
  PopulatedFields populated(csv);
  ReplayDocument(document, populated);
  csv.Flush();
  EXPECT_EQ(tables, (Tables{{"Tasks", "Name,Field 4,Cost\r\na,1,\r\nb,,0\r\n"}, {"Resources", "Id\r\n"}}));
}

// Replay hands the objects where the builder does: inside the first
// section, after its records.
TEST(ReplayDocument, HandsTheDocumentOnInTheBuildersOrder) {
  // Writes each call down as one line, so the order and the main counts can be compared as a
  // single list.
  struct Calls : DocumentConsumer {
    void Properties(std::vector<Property> properties) override { Add("properties " + std::to_string(properties.size())); }
    void OpenSection() override { Add("open"); }
    void Record(const Section& section, std::vector<FieldValue>& values) override {
      // The suffix would show if the section handed over still carried its records. The expected
      // list has none, so a consumer gets a record through values and finds section.records empty.
      Add("record " + section.name + " " + std::to_string(values.size()) +
          (section.records.empty() ? "" : " with records"));
    }
    void CloseSection(const Section& section) override {
      Add("close " + section.name + " " + std::to_string(section.fields.size()));
    }
    void Object(const EmbeddedObject& object) override { Add("object " + std::to_string(object.number)); }
    void End(std::vector<Warning> warnings) override { Add("end " + std::to_string(warnings.size())); }
    void Add(std::string call) { calls.push_back(std::move(call)); }
    std::vector<std::string> calls;
  };
  Calls calls;
  ReplayDocument(SampleDocument(), calls);
  // The short record arrives with its own single value; filling up to the catalogue is left to the
  // consumer. A section without records is still opened and closed.
  EXPECT_EQ(calls.calls, (std::vector<std::string>{"properties 6", "open", "record Tasks 6", "record Tasks 6",
                                                   "record Tasks 1", "object 1", "close Tasks 6", "open",
                                                   "close Resources 2", "end 1"}));
  Document bare;
  // With no section to put it in, the object comes between the properties and the end, so it is
  // not lost.
  bare.objects = SampleDocument().objects;
  Calls none;
  ReplayDocument(bare, none);
  EXPECT_EQ(none.calls, (std::vector<std::string>{"properties 0", "object 1", "end 0"}));
}

// Every view of a plan read through the filter, written as it comes (in
// one piece, or a piece after every record), is the same view of the whole
// document built first and replayed; and so with a selection before it.
TEST(DocumentViews, WriteTheSameAsTheDocumentComesAndFromTheWholeDocument) {
  std::vector<planfixtures::NamedPlanFile> plans = planfixtures::EdgeCasePlansOfEveryGeneration();
  plans.push_back({"properties only", kFileIdProject2000, planfixtures::PropertiesOnlyPlan().Bytes()});
  planfixtures::PlanFixture withoutDocumentSummary;
  withoutDocumentSummary.documentSummaryInformation.reset();
  withoutDocumentSummary.taskRows = 2;
  plans.push_back({"no document summary", withoutDocumentSummary.fileId, withoutDocumentSummary.Bytes()});
  {
    planfixtures::TaskTablePlan tasks{.fileId = kFileIdProject2010};
    tasks.tasks.push_back(planfixtures::TaskSpec{.uniqueId = 1, .name = u"Task"});
    planfixtures::PlanFixture withObjects = planfixtures::PlanFixture::WithTasks(tasks);
    planfixtures::ViewObjectsPlan view{.fileId = kFileIdProject2010};
    view.items.push_back(planfixtures::ViewItem{
        .value = planfixtures::ViewObjectValue::With({{0, "first"}, {3, "second"}, {6, "third"}})});
    withObjects.viewStreams = view.Streams();
    plans.push_back({"view objects", kFileIdProject2010, withObjects.Bytes()});
  }
  // Each view, writing into text; sections' tables one after another, each after its name.
  struct View {
    std::string name;
    std::unique_ptr<DocumentConsumer> writer;
    std::function<void()> flush;
  };
  const auto makeView = [](size_t which, const std::string& file, uint16_t fileId, std::string& text,
                           size_t chunkBytes) -> View {
    const auto output = [&text](std::string_view piece) { text += piece; };
    switch (which) {
      case 0: {
        auto writer = std::make_unique<JsonDocumentWriter>(file, fileId, FormatName(fileId), output,
                                                             ValueMode::kTyped, chunkBytes);
        auto* w = writer.get();
        return {"json", std::move(writer), [w] { w->Flush(); }};
      }
      case 1: {
        auto writer = std::make_unique<JsonLinesWriter>(file, fileId, FormatName(fileId), output,
                                                          ValueMode::kTyped, chunkBytes);
        auto* w = writer.get();
        return {"jsonl", std::move(writer), [w] { w->Flush(); }};
      }
      case 2: {
        auto writer = std::make_unique<CsvWriter>(
            [&text](const Section& section) {
              text += "== " + SectionFileName(section.name) + "\n";
              return [&text](std::string_view piece) { text += piece; };
            },
            CsvOptions{}, chunkBytes);
        auto* w = writer.get();
        return {"csv", std::move(writer), [w] { w->Flush(); }};
      }
      default: {
        auto writer = std::make_unique<TextWriter>(output, chunkBytes);
        auto* w = writer.get();
        return {"text", std::move(writer), [w] { w->Flush(); }};
      }
    }
  };
  const DocumentSelection selections[] = {{}, {{"tasks", "Assignments"}, {"Name", "Notes", "Start", "Unique ID"}}};

  for (const planfixtures::NamedPlanFile& plan : plans) {
    HostStream* whole = OpenDocumentMemory(plan.bytes, "/plans/fixture.mpp");
    const DocumentReading reading = ReadDocument(planfilter_test::Filter(), whole, plan.fileId, "fixture.mpp");
    CloseStream(whole);
    if (plan.what == "view objects") {
      EXPECT_EQ(reading.document.objects.size(), 3u);
    }
    for (size_t which = 0; which < 4; ++which) {
      for (size_t s = 0; s < std::size(selections); ++s) {
        std::string replayed;
        View fromWhole = makeView(which, "fixture.mpp", plan.fileId, replayed, JsonDocumentWriter::kChunkBytes);
        SelectingConsumer selectingWhole(selections[s], *fromWhole.writer);
        ReplayDocument(reading.document, s == 0 ? *fromWhole.writer : selectingWhole);
        fromWhole.flush();
        if (which == 0 && s == 0) {
          EXPECT_EQ(replayed, DocumentJson(reading.document)) << plan.what;
        }
        for (size_t chunkBytes : {JsonDocumentWriter::kChunkBytes, size_t{1}}) {
          SCOPED_TRACE(plan.what + ", " + fromWhole.name + (s != 0 ? ", selected" : "") +
                       (chunkBytes == 1 ? ", a piece a record" : ""));
          std::string streamed;
          View asItComes = makeView(which, "fixture.mpp", plan.fileId, streamed, chunkBytes);
          SelectingConsumer selecting(selections[s], *asItComes.writer);
          HostStream* document = OpenDocumentMemory(plan.bytes, "/plans/fixture.mpp");
          const DocumentRun run = StreamDocument(planfilter_test::Filter(), document, plan.fileId,
                                                 s == 0 ? *asItComes.writer : selecting);
          CloseStream(document);
          asItComes.flush();
          EXPECT_EQ(run.openStatus, reading.run.openStatus);
          EXPECT_EQ(streamed, replayed);
          if (s != 0) {
            EXPECT_EQ(selecting.UnmatchedSections(), selectingWhole.UnmatchedSections());
            EXPECT_EQ(selecting.UnmatchedFields(), selectingWhole.UnmatchedFields());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace planhost
