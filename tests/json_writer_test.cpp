// The document's JSON: string escapes and numbers that parsers accept, and
// the shape of a whole document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fixtures/example_plan.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/views/json_writer.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"

namespace planhost {
namespace {

// Each expected string carries its surrounding quotes, so JsonString has to return a complete JSON
// literal. Valid two-, three- and four-byte UTF-8 passes through unchanged, while a byte that
// belongs to no valid sequence becomes U+FFFD by itself: the cut E2 82 gives two replacements, and
// the encoded surrogate ED A0 80 gives three.
TEST(JsonString, EscapesWhatJsonRequiresAndReplacesWhatIsNotUtf8) {
  // The NUL case passes its length, 5, because a std::string built from the bare literal would
  // stop at the zero byte and the case would test just "nul". The 0x7f case pins an escape that
  // JSON itself does not demand.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\ttab\r", "\"line\\nbreak\\ttab\\r\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // The input is streamed after a failure so that the failing case can be told from the others in
  // the loop.
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;
}

// Whole numbers come out without a point or exponent, even 1e15, and negative zero loses its sign.
// JSON has no literal for NaN or infinity, so both become null; writing them as text would make
// the output unparsable.
TEST(JsonNumber, IntegersPlainRealsShortestAndNoNaN) {
  const std::pair<double, std::string> cases[] = {
      {0, "0"},           {-0.0, "0"},         {42, "42"},          {-7, "-7"},
      {1e15, "1000000000000000"},              {0.1, "0.1"},        {99999999999999.0, "99999999999999"},
      {1.5e300, "1.5e+300"},                   {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, json] : cases) EXPECT_EQ(JsonNumber(value), json) << value;
}

TEST(JsonFloat, ShortestFormOfTheFloatItself) {
  const std::pair<float, std::string> cases[] = {
      {8.0f, "8"},           {-24.0f, "-24"},     {0.1f, "0.1"},
      {14.998333f, "14.998333"},                  {899.9f, "899.9"},
      {16777216.0f, "16777216"},  {1e30f, "1e+30"},  {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  for (const auto& [value, json] : cases) EXPECT_EQ(JsonFloat(value), json) << value;
}

// One hand-built document covers the property kinds text, integer and list, a repeated property
// name, an empty record, a warning, and objects with and without their optional details. The
// comparison is on exact text, so a change to key order, indentation or line breaks fails here.
TEST(DocumentJson, HasTheStableShape) {
  Document document;
  document.file = "office \"move\".mpp";
  document.formatId = kFileIdProject2007;
  document.formatName = "Microsoft Project 2007";
  Property title;
  title.name = "Title";
  title.value.kind = PropertyValue::Kind::Text;
  title.value.text = "Move";
  Property revision;
  revision.name = "Revision number";
  revision.value.kind = PropertyValue::Kind::Integer;
  revision.value.number = 3;
  Property keywords;
  keywords.name = "Keywords";
  keywords.value.kind = PropertyValue::Kind::List;
  keywords.value.items = {"a", "b"};
  // A second property with the same name, marked custom. Properties become the keys of one JSON
  // object, where a duplicate key would be lost in many parsers, so it is expected as "Title (2)".
  Property again = title;
  again.custom = true;
  document.properties = {title, revision, keywords, again};
  Section section;
  section.name = "Tasks";
  // The second member is the type code that the JSON shows. The three descriptor words after it do
  // not appear in the expected output.
  section.fields = {{"Name", 5, {0, 0, 0x10000}}, {"Duration", 8, {2, 8, 0x10002}}};
  FieldValue name;
  name.kind = FieldValue::Kind::Text;
  name.text = "Pack";
  FieldValue duration;
  duration.kind = FieldValue::Kind::Number;
  duration.number = 4800;
  // The second record holds default-constructed values, which display mode writes as empty strings
  // and typed mode as null.
  section.records = {{name, duration}, {FieldValue{}, FieldValue{}}};
  document.sections = {section};
  document.warnings = {{9, "damaged data"}};
  EmbeddedObject described;
  described.number = 1;
  described.id = 0x30000001;
  described.attribute = 14;
  described.bytes = 120;
  // Attribute and byte count stay unset here and are expected as null, whereas a group left unset,
  // as in the object above, is expected as 0.
  EmbeddedObject bare;
  bare.number = 3;
  bare.id = 0x30000004;
  bare.group = 2;
  document.objects = {described, bare};

  EXPECT_EQ(DocumentJson(document, ValueMode::kDisplay),
            "{\n"
            "  \"file\": \"office \\\"move\\\".mpp\",\n"
            "  \"format\": {\"id\": 1226, \"name\": \"Microsoft Project 2007\"},\n"
            "  \"properties\": {\n"
            "    \"Title\": \"Move\",\n"
            "    \"Revision number\": 3,\n"
            "    \"Keywords\": [\"a\", \"b\"],\n"
            "    \"Title (2)\": \"Move\"\n"
            "  },\n"
            "  \"sections\": [\n"
            "    {\"name\": \"Tasks\",\n"
            "     \"fields\": [\n"
            "      {\"name\": \"Name\", \"type\": 5},\n"
            "      {\"name\": \"Duration\", \"type\": 8}\n"
            "     ],\n"
            "     \"records\": [\n"
            "      [\"Pack\", 4800],\n"
            "      [\"\", \"\"]\n"
            "     ]}\n"
            "  ],\n"
            "  \"warnings\": [\n"
            "    {\"code\": 9, \"message\": \"damaged data\"}\n"
            "  ],\n"
            "  \"objects\": [\n"
            "    {\"number\": 1, \"id\": 805306369, \"group\": 0, \"attribute\": 14, \"bytes\": 120},\n"
            "    {\"number\": 3, \"id\": 805306372, \"group\": 2, \"attribute\": null, \"bytes\": null}\n"
            "  ]\n"
            "}\n");
  // Typed, each field names its value type and a value that is none is null.
  section.fields[1].valueType = ValueType::kHours;
  // The document holds its own copy of the section, so the changed value type reaches it only by
  // assigning the section again.
  document.sections = {section};
  // Called without a mode, DocumentJson gives the typed form. The first field's value type was
  // never set, and it is expected to read "text".
  EXPECT_NE(DocumentJson(document).find("     \"fields\": [\n"
                                        "      {\"name\": \"Name\", \"type\": 5, \"value\": \"text\"},\n"
                                        "      {\"name\": \"Duration\", \"type\": 8, \"value\": \"hours\"}\n"
                                        "     ],\n"
                                        "     \"records\": [\n"
                                        "      [\"Pack\", 4800],\n"
                                        "      [null, null]\n"),
            std::string::npos)
      << DocumentJson(document);
  // With nothing filled in, all the keys are still present, and the empty collections are closed
  // on the same line.
  EXPECT_EQ(DocumentJson(Document{}),
            "{\n  \"file\": \"\",\n  \"format\": {\"id\": 0, \"name\": \"\"},\n  \"properties\": {},\n"
            "  \"sections\": [],\n  \"warnings\": [],\n  \"objects\": []\n}\n");
}

// The JSON written as the document comes is the whole document's JSON: for
// task tables of every block-table generation, the example plan, a plan of
// properties alone and one whose missing property set makes a warning; read
// straight through and stopping after every record with the save area saved
// and restored; handed out in one piece, or a piece after every record.
TEST(JsonDocumentWriter, WritesWhatDocumentJsonWritesForTheWholeDocument) {
  struct Plan {
    std::string what;
    uint16_t fileId;
    std::vector<uint8_t> bytes;
  };
  std::vector<Plan> plans;
  // Generations without the block-table format are skipped, because the edge-case task tables are
  // built for that format.
  for (const GenerationTraits& generation : kGenerations) {
    if (!generation.BlockTableFormat()) continue;
    plans.push_back({"edge cases " + std::to_string(generation.fileId), generation.fileId,
                     planfixtures::PlanFixture::WithTasks(planfixtures::TaskTablesWithEdgeCases(generation.fileId))
                         .Bytes()});
  }
  plans.push_back({"example", planfixtures::kExamplePlanFileId, planfixtures::ExamplePlan().Bytes()});
  plans.push_back({"properties only", kFileIdProject2000, planfixtures::PropertiesOnlyPlan().Bytes()});
  // The property set is removed before Bytes() builds the file, so the plan is made without it.
  // The two task rows give the document records besides the warning.
  planfixtures::PlanFixture withoutDocumentSummary;
  withoutDocumentSummary.documentSummaryInformation.reset();
  withoutDocumentSummary.taskRows = 2;
  plans.push_back({"no document summary", withoutDocumentSummary.fileId, withoutDocumentSummary.Bytes()});

  // The default policy reads without breaks; {1, true} stops after each record, with the save area
  // saved and restored.
  const planhost::BreakPolicy policies[] = {{}, {1, true}};
  for (const Plan& plan : plans) {
    for (const planhost::BreakPolicy& policy : policies) {
      // The default size is compared with a threshold of one byte, at which any pending text is
      // enough to be handed out.
      for (size_t chunkBytes : {JsonDocumentWriter::kChunkBytes, size_t{1}}) {
        SCOPED_TRACE(plan.what + (policy.stopEveryRecords != 0 ? ", stopping" : "") +
                     (chunkBytes == 1 ? ", a piece a record" : ""));
        // The plan is read twice, each time from a freshly opened stream and under the same
        // policy: here into a whole document, below straight into the writer. The two results then
        // differ only by how the JSON was made.
        HostStream* whole = OpenDocumentMemory(plan.bytes, "/plans/fixture.mpp");
        const DocumentReading reading =
            ReadDocument(planfilter_test::Filter(), whole, plan.fileId, "fixture.mpp", policy);
        CloseStream(whole);

        // Declared before the writer, whose callback holds references to both variables, so that
        // they outlive it.
        std::string streamed;
        size_t pieces = 0;
        JsonDocumentWriter writer("fixture.mpp", plan.fileId, FormatName(plan.fileId),
                                  [&](std::string_view text) {
                                    streamed += text;
                                    ++pieces;
                                  },
                                  ValueMode::kTyped, chunkBytes);
        HostStream* document = OpenDocumentMemory(plan.bytes, "/plans/fixture.mpp");
        const DocumentRun run = StreamDocument(planfilter_test::Filter(), document, plan.fileId, writer, policy);
        CloseStream(document);
        // Flush must come before the comparison, since text below the chunk size may still be
        // waiting in the writer.
        writer.Flush();

        EXPECT_EQ(run.openStatus, reading.run.openStatus);
        // DocumentJson's default mode is the typed one, matching the kTyped given to the writer;
        // with different modes the empty values would not agree.
        EXPECT_EQ(streamed, DocumentJson(reading.document));
        size_t records = 0;
        for (const Section& section : reading.document.sections) records += section.records.size();
        if (chunkBytes == 1) {
          // Equal text alone would not show that the writer streams: one that kept everything
          // until Flush would pass the check above. More pieces than records rules that out, for a
          // plan with 2 records needs at least 3 pieces.
          EXPECT_GT(pieces, records);
        }
      }
    }
  }
}

// The host reads back each type code from the descriptor words the filter
// declares, in both formats; codes that share their words read as one.
TEST(DocumentBuilder, ReadsEveryTypeCodeBackFromItsDescriptor) {
  // Maps a code to the one its descriptor reads back as. Codes 10 and 0, 13 and 2, 4 and 5, and 14
  // and 6 share their words, so code 4, for example, is expected back as 5.
  const auto canonical = [](uint8_t code) -> uint32_t {
    switch (code) {
      case 10: return 0;
      case 13: return 2;
      case 4: return 5;
      case 14: return 6;
      default: return code;
    }
  };
  for (bool blockTable : {true, false}) {
    for (uint8_t code = 0; code <= 15; ++code) {
      const FieldTypeDescriptor d = FieldTypeDescriptorOf(code, blockTable);
      // The code is cast to int in the message because a uint8_t would be printed as a character.
      EXPECT_EQ(DocumentBuilder::TypeCodeOfDescriptor(d.word1, d.word2, d.word3), canonical(code))
          << int(code) << (blockTable ? " block-table" : " legacy");
    }
  }
  // The summary fields' descriptor is text.
  EXPECT_EQ(DocumentBuilder::TypeCodeOfDescriptor(0, 0, 0x1000b), 5u);
}

}  // namespace
}  // namespace planhost
