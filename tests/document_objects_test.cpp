// The embedded objects of a plan as the host's document keeps them: the
// frame the filter puts around each embedded document between the summary
// and the task section, the size the support filter reports inside it, and
// the JSON's "objects" list; and the support filter's warnings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/document/document_builder.h"
#include "host/engine/output_host.h"
#include "host/views/json_writer.h"
#include "planfilter/host_interface.h"

namespace planhost {
namespace {

constexpr uint32_t kTaskName = 1;  // string ids registered for the catalogues
constexpr uint32_t kTaskDuration = 2;
constexpr uint32_t kSummaryField = 3;

// The 84-byte record the filter describes an embedded document with: its
// first word 8 (group 0) or 4 (group 1).
std::vector<uint8_t> ObjectRecord(uint32_t firstWord) {
  std::vector<uint8_t> record(84, 0);
  record[0] = static_cast<uint8_t>(firstWord);
  return record;
}

// One embedded document as the filter frames it. opened: its support filter
// could be opened (else the filter emits nothing for it but uses up its
// number); reported: the size the support filter tells inside the block.
struct Framed {
  uint32_t number;
  uint32_t group;
  bool opened = true;
  std::optional<uint64_t> reported = {};
};

// Drives a builder as the filter and the host's support filter drive it.
class FilterCalls {
 public:
  explicit FilterCalls(OutputSink& sink) : sink_(sink) {}

  void Register(uint32_t stringId, std::u16string_view text) {
    sink_.RegisterText(text, kCharsetUtf16, static_cast<uint32_t>(text.size()), stringId);
  }

  void DeclareSection(std::initializer_list<uint32_t> fieldNames) {
    sink_.OpenSection(0, 0, 0);
    sink_.OpenCatalogue();
    for (uint32_t name : fieldNames) {
      sink_.DeclareFieldName(kFieldNameKind, name, 1);
      sink_.DeclareFieldType(FieldTypeDescriptorOf(kFieldTypeText, true));
      sink_.AssignAttribute(kAttributeEndOfField, 2, 0, 0);
    }
    sink_.CloseCatalogue();
    sink_.AssignAttribute(kAttributeDateBase, kDateBaseTables, 0, 0);
  }

  void Text(std::u16string_view text) {
    for (char16_t unit : text) sink_.EmitCode(unit);
  }

  void TextField(std::u16string_view text) {
    sink_.NextField();
    Text(text);
    sink_.EmitControl(kControlEndOfField);
  }

  // The documents of one view object value, then the charset the filter
  // selects after them. Inside each block comes what a support filter that
  // does not keep to its place could emit: text, a field's end, a record
  // break, a date base and a block of its own.
  void ViewObjectValue(const std::vector<Framed>& documents) {
    for (const Framed& document : documents) {
      if (!document.opened) continue;
      id_ += document.number;
      if (document.group < 2) {
        const std::vector<uint8_t> record = ObjectRecord(document.group == 0 ? 8 : 4);
        sink_.DescribeObject(document.group == 0 ? kObjectAttributeGroup0 : kObjectAttributeGroup1, document.number,
                             std::span<const uint8_t>(record));
        sink_.EmitObjectRef(0, id_, document.number);
      }
      sink_.OpenBlock(kBlockEmbeddedObject, id_, false);
      if (document.reported) sink_.NestedContent(*document.reported);
      sink_.SelectCharset(kCharsetUtf16);
      Text(u"object text");
      sink_.EmitControl(kControlEndOfField);
      sink_.SignalEnd(kBreakRecord, 0, 0);
      sink_.AssignAttribute(kAttributeDateBase, 1, 0, 0);
      sink_.OpenBlock(kBlockProperty, 7, false);
      sink_.NestedContent(1);
      sink_.CloseBlock(kBlockProperty, 7);
      sink_.CloseBlock(kBlockEmbeddedObject, id_);
    }
    sink_.SelectCharset(kCharsetUtf16);
  }

  uint32_t LastId() const { return id_; }

 private:
  OutputSink& sink_;
  uint32_t id_ = kEmbeddedObjectIdBase;
};

EmbeddedObject Object(uint32_t number, uint32_t id, uint32_t group, std::optional<uint32_t> attribute,
                      std::optional<uint64_t> bytes) {
  EmbeddedObject object;
  object.number = number;
  object.id = id;
  object.group = group;
  object.attribute = attribute;
  object.bytes = bytes;
  return object;
}

void ExpectObjects(const std::vector<EmbeddedObject>& actual, const std::vector<EmbeddedObject>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("object " + std::to_string(i));
    EXPECT_EQ(actual[i].number, expected[i].number);
    EXPECT_EQ(actual[i].id, expected[i].id);
    EXPECT_EQ(actual[i].group, expected[i].group);
    EXPECT_EQ(actual[i].attribute, expected[i].attribute);
    EXPECT_EQ(actual[i].bytes, expected[i].bytes);
  }
}

// A plan's output as the filter gives it: the summary section and its record,
// two view object values (groups 0, 1 and 2 in the first, the second
// document's support filter failing to open, one told no size; one of group
// 0 in the second), the task section with two records, then the document's end.
void PlanWithObjects(OutputSink& sink) {
  FilterCalls calls(sink);
  calls.Register(kSummaryField, u"Scheduled Start");
  calls.Register(kTaskName, u"Name");
  calls.Register(kTaskDuration, u"Duration");
  calls.DeclareSection({kSummaryField});
  calls.TextField(u"Mon 03/03/14");
  sink.SignalEnd(kBreakRecord, 0, 0);
  sink.SignalEnd(kBreakSection, 0, 0);
  calls.ViewObjectValue({{1, 0, true, 100}, {2, 0, false}, {3, 1, true, 50}, {4, 2, true, 20}, {5, 2, true}});
  calls.ViewObjectValue({{6, 0, true, 0}});
  calls.DeclareSection({kTaskName, kTaskDuration});
  for (std::u16string_view name : {u"Pack", u"Move"}) {
    calls.TextField(name);
    calls.TextField(u"1 day");
    sink.SignalEnd(kBreakRecord, 0, 0);
  }
  sink.SignalEnd(kBreakSection, 0, 0);
  sink.SignalEnd(kBreakDocument, 0, 0);
}

// The objects of PlanWithObjects: numbers 1, 3, 4, 5 and 6 (2 is used up by
// the document that did not open), each id the one before plus the number.
const std::vector<EmbeddedObject>& PlanObjects() {
  static const std::vector<EmbeddedObject> objects = {
      Object(1, 0x30000001, 0, kObjectAttributeGroup0, 100),
      Object(3, 0x30000004, 1, kObjectAttributeGroup1, 50),
      Object(4, 0x30000008, 2, std::nullopt, 20),
      Object(5, 0x3000000D, 2, std::nullopt, std::nullopt),
      Object(6, 0x30000013, 0, kObjectAttributeGroup0, 0),
  };
  return objects;
}

std::vector<std::string> Texts(const std::vector<FieldValue>& record) {
  std::vector<std::string> texts;
  for (const FieldValue& value : record) texts.push_back(value.text);
  return texts;
}

TEST(DocumentObjects, EachFramedDocumentIsKeptAndTheSectionsAroundThemAreUntouched) {
  DocumentBuilder builder;
  PlanWithObjects(builder);
  builder.Finish();
  const Document& document = builder.Result();

  ExpectObjects(document.objects, PlanObjects());
  ASSERT_EQ(document.sections.size(), 2u);
  const Section& summary = document.sections[0];
  ASSERT_EQ(summary.records.size(), 1u);
  EXPECT_EQ(Texts(summary.records[0]), std::vector<std::string>{"Mon 03/03/14"});
  const Section& tasks = document.sections[1];
  EXPECT_EQ(tasks.fields.size(), 2u);
  ASSERT_EQ(tasks.records.size(), 2u);
  EXPECT_EQ(Texts(tasks.records[0]), (std::vector<std::string>{"Pack", "1 day"}));
  EXPECT_EQ(Texts(tasks.records[1]), (std::vector<std::string>{"Move", "1 day"}));
  EXPECT_TRUE(document.warnings.empty());
}

// An object framed in the middle of a field, as no filter does today, is
// still the object's: the field's text, charset and date base go on around it.
TEST(DocumentObjects, AnObjectInsideAFieldLeavesTheFieldAsItWas) {
  DocumentBuilder builder;
  FilterCalls calls(builder);
  calls.Register(kTaskName, u"Start");
  calls.DeclareSection({kTaskName});
  builder.NextField();
  calls.Text(u"ab");
  calls.ViewObjectValue({{1, 2, true, 9}});
  calls.Text(u"cd");
  builder.EmitControl(kControlEndOfField);
  builder.SignalEnd(kBreakRecord, 0, 0);
  // Notes: the support filter tells its size inside a field, outside any
  // object's block; that size is no object's.
  builder.NextField();
  builder.NestedContent(500);
  calls.Text(u"note");
  builder.EmitControl(kControlEndOfField);
  builder.SignalEnd(kBreakRecord, 0, 0);
  builder.Finish();

  const Document& document = builder.Result();
  ExpectObjects(document.objects, {Object(1, 0x30000001, 2, std::nullopt, 9)});
  ASSERT_EQ(document.sections.size(), 1u);
  ASSERT_EQ(document.sections[0].records.size(), 2u);
  EXPECT_EQ(Texts(document.sections[0].records[0]), std::vector<std::string>{"abcd"});
  EXPECT_EQ(Texts(document.sections[0].records[1]), std::vector<std::string>{"note"});
}

// A frame cut short: a document described and referenced whose block never
// comes, and a block still open when the next section opens or the document
// ends. Each is listed once, with what came of it.
TEST(DocumentObjects, FramesCutShortAreListedOnceWithWhatCame) {
  DocumentBuilder builder;
  FilterCalls calls(builder);
  calls.Register(kTaskName, u"Name");
  calls.DeclareSection({kTaskName});
  builder.SignalEnd(kBreakSection, 0, 0);
  const std::vector<uint8_t> record = ObjectRecord(8);
  builder.DescribeObject(kObjectAttributeGroup0, 1, std::span<const uint8_t>(record));
  builder.EmitObjectRef(0, 0x30000001, 1);
  builder.DescribeObject(kObjectAttributeGroup1, 2, std::span<const uint8_t>(record));
  builder.EmitObjectRef(0, 0x30000003, 2);
  builder.OpenBlock(kBlockEmbeddedObject, 0x30000003, false);
  builder.NestedContent(7);
  calls.DeclareSection({kTaskName});  // ends the open block
  calls.TextField(u"Pack");
  builder.SignalEnd(kBreakRecord, 0, 0);
  builder.OpenBlock(kBlockEmbeddedObject, 0x30000006, false);
  builder.Finish();

  const Document& document = builder.Result();
  ExpectObjects(document.objects, {Object(1, 0x30000001, 0, kObjectAttributeGroup0, std::nullopt),
                                   Object(2, 0x30000003, 1, kObjectAttributeGroup1, 7),
                                   Object(3, 0x30000006, 2, std::nullopt, std::nullopt)});
  ASSERT_EQ(document.sections.size(), 2u);
  ASSERT_EQ(document.sections[1].records.size(), 1u);
  EXPECT_EQ(Texts(document.sections[1].records[0]), std::vector<std::string>{"Pack"});
}

// The property sets' objects stay the property decoder's: before the first
// section nothing is an embedded object.
TEST(DocumentObjects, ObjectCallsBeforeTheFirstSectionAreNoObjects) {
  DocumentBuilder builder;
  const std::vector<uint8_t> record = ObjectRecord(8);
  builder.DescribeObject(kObjectAttributeGroup0, 1, std::span<const uint8_t>(record));
  builder.EmitObjectRef(0, 0x30000001, 1);
  builder.OpenBlock(kBlockEmbeddedObject, 0x30000001, false);
  builder.NestedContent(3);
  builder.CloseBlock(kBlockEmbeddedObject, 0x30000001);
  builder.Finish();
  EXPECT_TRUE(builder.Result().objects.empty());
}

// The support filter's warnings are the document's, with a code of their
// own beside the filter's aborts, in the order they came.
TEST(DocumentObjects, ASupportFilterWarningIsADocumentWarning) {
  EXPECT_NE(kWarningNestedContent, kAbortDamagedData);
  EXPECT_NE(kWarningNestedContent, kAbortOutOfMemory);
  DocumentBuilder builder;
  FilterCalls calls(builder);
  calls.Register(kTaskName, u"Notes");
  calls.DeclareSection({kTaskName});
  builder.NextField();
  builder.NestedWarning("group nesting too deep; the rest of the group left out");
  builder.EmitControl(kControlEndOfField);
  builder.Abort(kAbortDamagedData);
  builder.OpenBlock(kBlockEmbeddedObject, 0x30000001, false);
  builder.NestedWarning("picture data cut short");
  builder.CloseBlock(kBlockEmbeddedObject, 0x30000001);
  builder.Finish();
  builder.NestedWarning("after the end");

  const std::vector<Warning>& warnings = builder.Result().warnings;
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].code, kWarningNestedContent);
  EXPECT_EQ(warnings[0].message, "group nesting too deep; the rest of the group left out");
  EXPECT_EQ(warnings[1].code, kAbortDamagedData);
  EXPECT_EQ(warnings[2].code, kWarningNestedContent);
  EXPECT_EQ(warnings[2].message, "picture data cut short");
}

// The support filter reports through the host behind the user words it was
// lent: its reports reach the document builder among the filter's own calls.
TEST(DocumentObjects, ReportsOfTheSupportFilterReachTheBuilderThroughTheHost) {
  OutputHost host;
  DocumentBuilder builder;
  host.AddSink(&builder);
  FilterCalls calls(builder);
  calls.Register(kTaskName, u"Name");
  calls.DeclareSection({kTaskName});
  builder.OpenBlock(kBlockEmbeddedObject, 0x30000001, false);
  ReportNestedContent(host.UserWord1(), host.UserWord2(), 4096);
  ReportNestedContent(host.UserWord1(), host.UserWord2() + 1, 1);  // no host's words
  ReportNestedWarning(host.UserWord1(), host.UserWord2(), "cut");
  builder.CloseBlock(kBlockEmbeddedObject, 0x30000001);
  builder.Finish();

  const Document& document = builder.Result();
  ExpectObjects(document.objects, {Object(1, 0x30000001, 2, std::nullopt, 4096)});
  ASSERT_EQ(document.warnings.size(), 1u);
  EXPECT_EQ(document.warnings[0].code, kWarningNestedContent);
}

// Runs jq (or, without it, Python's json module) over text; nullopt when
// neither is installed, else whether the program accepted it. jqFilter must
// be true of the document for jq to accept it.
std::optional<bool> JsonToolAccepts(const std::string& text, const std::string& jqFilter) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("planfilter-objects-" + std::to_string(getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << text;
  std::optional<bool> accepted;
  if (std::system("command -v jq >/dev/null 2>&1") == 0) {
    accepted = std::system(("jq -e '" + jqFilter + "' '" + file.string() + "' >/dev/null").c_str()) == 0;
  } else if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
    accepted = std::system(("python3 -m json.tool '" + file.string() + "' >/dev/null").c_str()) == 0;
  }
  std::filesystem::remove(file);
  return accepted;
}

TEST(DocumentObjectsJson, ListsTheObjectsLastAndStreamsWhatTheWholeDocumentWrites) {
  DocumentBuilder collecting;
  PlanWithObjects(collecting);
  collecting.Finish();
  const std::string whole = DocumentJson(collecting.Result());

  EXPECT_NE(whole.find("  \"warnings\": [],\n"
                       "  \"objects\": [\n"
                       "    {\"number\": 1, \"id\": 805306369, \"group\": 0, \"attribute\": 14, \"bytes\": 100},\n"
                       "    {\"number\": 3, \"id\": 805306372, \"group\": 1, \"attribute\": 22, \"bytes\": 50},\n"
                       "    {\"number\": 4, \"id\": 805306376, \"group\": 2, \"attribute\": null, \"bytes\": 20},\n"
                       "    {\"number\": 5, \"id\": 805306381, \"group\": 2, \"attribute\": null, \"bytes\": null},\n"
                       "    {\"number\": 6, \"id\": 805306387, \"group\": 0, \"attribute\": 14, \"bytes\": 0}\n"
                       "  ]\n"
                       "}\n"),
            std::string::npos)
      << whole;

  // Streamed a piece at a time, the objects held back until the end.
  std::string streamed;
  JsonDocumentWriter writer("", 0, "", [&](std::string_view text) { streamed += text; }, ValueMode::kTyped, 1);
  DocumentBuilder streaming(&writer);
  PlanWithObjects(streaming);
  streaming.Finish();
  writer.Flush();
  EXPECT_EQ(streamed, whole);

  const std::optional<bool> accepted = JsonToolAccepts(
      whole,
      "(.objects | map([.number, .id, .group, .attribute, .bytes])) == "
      "[[1, 805306369, 0, 14, 100], [3, 805306372, 1, 22, 50], [4, 805306376, 2, null, 20], "
      "[5, 805306381, 2, null, null], [6, 805306387, 0, 14, 0]] and "
      "(.sections | map(.records | length)) == [1, 2] and .warnings == []");
  if (!accepted) GTEST_SKIP() << "neither jq nor python3 is installed to parse the JSON";
  EXPECT_TRUE(*accepted) << whole;
}

TEST(DocumentObjectsJson, ADocumentWithoutObjectsHasAnEmptyList) {
  DocumentBuilder builder;
  FilterCalls calls(builder);
  calls.Register(kTaskName, u"Name");
  calls.DeclareSection({kTaskName});
  calls.TextField(u"Pack");
  builder.SignalEnd(kBreakRecord, 0, 0);
  builder.Abort(kAbortOutOfMemory);
  builder.Finish();
  const std::string json = DocumentJson(builder.Result());
  EXPECT_NE(json.find("\n  ],\n  \"objects\": []\n}\n"), std::string::npos) << json;

  const std::optional<bool> accepted =
      JsonToolAccepts(json, ".objects == [] and (.warnings | map(.code)) == [30] and .sections[0].records == [[\"Pack\"]]");
  if (!accepted) GTEST_SKIP() << "neither jq nor python3 is installed to parse the JSON";
  EXPECT_TRUE(*accepted) << json;
}

}  // namespace
}  // namespace planhost
