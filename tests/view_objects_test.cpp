// The embedded documents of the view storage: each view object value of the
// view "VarMeta" gives up to nine documents, each handed to the host's
// support filter over its byte range of "Var2Data" and framed as an object
// (description and reference by group, a block with the object's id), once
// per document between the summary section and the task section. The
// support filter is a fake that echoes the range it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "blocks/meta_streams.h"
#include "filter/vw_instance.h"
#include "fixtures/compound_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/view_objects_writer.h"
#include "format/view_objects.h"
#include "host/compound/host_stream.h"
#include "host/engine/support_filters.h"
#include "platform/heap_test_controls.h"
#include "storage/buffered_stream.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/fake_support_filter.h"
#include "tests/support/field_recorder.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::FakeSupportFilter;
using planfixtures::PlanFixture;
using planfixtures::ViewItem;
using planfixtures::ViewObjectsPlan;
using planfixtures::ViewObjectValue;
using Streams = std::map<std::string, std::vector<uint8_t>>;

bool StartsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

// The fixtures' document charset (code page 1252), which the filter selects
// before it looks for each table section.
const std::string kDocumentCharsetLine = [] {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "SOSelectCharset(0x%x)", CharsetOfCodePage(1252) | kCharsetSingleByteFlag);
  return std::string(buffer);
}();

// What a plan's view objects gave: the routine lines from the end of the
// summary section to the first look for a table section, each run
// of SOEmitCode calls shown as one line "text <characters>", and what the
// support filter was handed each time it ran.
struct ViewReading {
  std::vector<std::string> lines;
  std::vector<std::string> contents;
  std::vector<std::string> all;  // every routine line
};

ViewReading Read(const PlanFixture& fixture) {
  FakeSupportFilter nested;
  const planfilter_test::Recording recording = planfilter_test::ReadDocument(fixture.Bytes(), fixture.fileId);
  ViewReading reading;
  reading.all = recording.Routines();
  const auto summaryEnd = std::find_if(reading.all.begin(), reading.all.end(),
                                       [](const std::string& line) { return StartsWith(line, "SOSignalEnd(3, 0)"); });
  EXPECT_NE(summaryEnd, reading.all.end());
  for (auto line = summaryEnd + (summaryEnd != reading.all.end() ? 1 : 0); line != reading.all.end(); ++line) {
    if (*line == kDocumentCharsetLine || StartsWith(*line, "SOSignalEnd(2")) break;
    if (StartsWith(*line, "SOEmitCode('") && line->size() == std::string("SOEmitCode('x')").size()) {
      const char c = (*line)[12];
      if (reading.lines.empty() || !StartsWith(reading.lines.back(), "text ")) reading.lines.push_back("text ");
      reading.lines.back().push_back(c);
      continue;
    }
    reading.lines.push_back(*line);
  }
  for (const FakeSupportFilter::Run& run : nested.runs()) reading.contents.push_back(run.content);
  return reading;
}

PlanFixture WithView(uint16_t fileId, Streams streams) {
  PlanFixture fixture;
  fixture.fileId = fileId;
  fixture.compObj = true;
  fixture.viewStreams = std::move(streams);
  return fixture;
}

// The frame of one document and the text the fake echoes inside it.
std::vector<std::string> Framed(unsigned group, uint32_t number, uint32_t id, const std::string& text) {
  char buffer[96];
  std::vector<std::string> lines;
  if (group == 0) {
    std::snprintf(buffer, sizeof buffer, "SODescribeObject(14, %u, [08 00 00 00 00 00 00 00])", number);
    lines.push_back(buffer);
  } else if (group == 1) {
    std::snprintf(buffer, sizeof buffer, "SODescribeObject(22, %u, [04 00 00 00])", number);
    lines.push_back(buffer);
  }
  if (group != 2) {
    std::snprintf(buffer, sizeof buffer, "SOEmitObjectRef(0, 0x%x, %u)", id, number);
    lines.push_back(buffer);
  }
  std::snprintf(buffer, sizeof buffer, "SOOpenBlock(0xa00a0000, 0x%x, null)", id);
  lines.push_back(buffer);
  if (!text.empty()) lines.push_back("text " + text);
  std::snprintf(buffer, sizeof buffer, "SOCloseBlock(0xa00a0000, 0x%x)", id);
  lines.push_back(buffer);
  return lines;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<std::string> kUtf16Again = {"SOSelectCharset(0x14b00000)"};

// Documents of 100, 50 and 20 bytes in places 0, 3 and 8: one of each group,
// at O + 40, O + 140 and O + 190, each framed by its group, the ids growing by
// the object number. Every block-table generation, in its own item form.
TEST(ViewObjects, EmitsEachDocumentOfAValueFramedByItsGroup) {
  const std::string a(100, 'a'), b(50, 'b'), c(20, 'c');
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    SCOPED_TRACE(testing::Message() << fileId);
    ViewObjectsPlan view{.fileId = fileId};
    view.items.push_back(ViewItem{.type = 14, .value = ViewObjectValue::With({{0, "not a view object"}})});
    view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, a}, {3, b}, {8, c}})});
    const ViewReading reading = Read(WithView(fileId, view.Streams()));
    EXPECT_EQ(reading.lines, Concat({Framed(0, 1, 0x30000001, a), Framed(1, 2, 0x30000003, b),
                                     Framed(2, 3, 0x30000006, c), kUtf16Again}));
    EXPECT_EQ(reading.contents, (std::vector<std::string>{a, b, c}));
  }
}

// The ids run on over the values: one document per value gives 0x30000001,
// 0x30000003 and 0x30000006; a value without documents gives only the
// charset, and takes no number.
TEST(ViewObjects, NumbersAndIdsRunOnOverTheValues) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{2, "one"}})});
  view.items.push_back(ViewItem{.value = ViewObjectValue{}});
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{4, "two"}})});
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{6, "three"}})});
  const ViewReading reading = Read(WithView(view.fileId, view.Streams()));
  EXPECT_EQ(reading.lines, Concat({Framed(0, 1, 0x30000001, "one"), kUtf16Again, kUtf16Again,
                                   Framed(1, 2, 0x30000003, "two"), kUtf16Again, Framed(2, 3, 0x30000006, "three"),
                                   kUtf16Again}));
}

// Only the generation's own marker counts: key 768 in the 2000 generation's
// 8-byte items, type 20 in the 12-byte items of the later ones.
TEST(ViewObjects, CountsOnlyTheItemsOfTheGenerationsViewObjectType) {
  struct Case {
    uint16_t fileId;
    uint16_t otherType;
  };
  const Case cases[] = {{kFileIdProject2000, kViewObjectItemType}, {kFileIdProject2007, kViewObjectItemKey},
                        {kFileIdProject2013, kViewObjectItemKey}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileId);
    ViewObjectsPlan view{.fileId = c.fileId};
    view.items.push_back(ViewItem{.type = c.otherType, .value = ViewObjectValue::With({{0, "other"}})});
    view.items.push_back(ViewItem{.value = ViewObjectValue::With({{6, "mine"}})});
    const ViewReading reading = Read(WithView(c.fileId, view.Streams()));
    EXPECT_EQ(reading.lines, Concat({Framed(2, 1, 0x30000001, "mine"), kUtf16Again}));
  }
}

// The view objects come once, after the summary section and before the task
// section.
TEST(ViewObjects, ComeOnceBetweenTheSummaryAndTheTaskSection) {
  planfixtures::TaskTablePlan tasks{.fileId = kFileIdProject2010};
  tasks.tasks.push_back(planfixtures::TaskSpec{.uniqueId = 1, .name = u"Task"});
  PlanFixture fixture = PlanFixture::WithTasks(tasks);
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{6, "doc"}})});
  fixture.viewStreams = view.Streams();
  const ViewReading reading = Read(fixture);
  EXPECT_EQ(reading.lines, Concat({Framed(2, 1, 0x30000001, "doc"), kUtf16Again}));
  EXPECT_EQ(std::count(reading.all.begin(), reading.all.end(), "SOOpenBlock(0xa00a0000, 0x30000001, null)"), 1);
  EXPECT_EQ(std::count_if(reading.all.begin(), reading.all.end(),
                          [](const std::string& line) { return StartsWith(line, "SOOpenSection"); }),
            2)
      << "the summary and the task section";
}

// Without a support filter no document opens: the numbers are used up, no
// id is handed out, and each value still ends with the charset.
TEST(ViewObjects, DocumentsThatCannotOpenAreSkippedSilently) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, "one"}, {3, "two"}})});
  const planfilter_test::NoSupportFilter none;
  const int64_t filters = planhost::OpenSupportFilterCount();
  const planfilter_test::Recording recording =
      planfilter_test::ReadDocument(WithView(view.fileId, view.Streams()).Bytes(), view.fileId);
  const std::vector<std::string> lines = recording.Routines();
  for (const std::string& line : lines) {
    EXPECT_FALSE(StartsWith(line, "SOOpenBlock(0xa00a") || StartsWith(line, "SODescribeObject") ||
                 StartsWith(line, "SOEmitObjectRef"))
        << line;
    EXPECT_NE(line, "SOAbort(9)");
  }
  EXPECT_EQ(planhost::OpenSupportFilterCount(), filters);
}

// Streams cut short: items whose fields the "VarMeta" does not hold are not
// read, and since they would mark no view object, the count that claims them
// is not reported; an item whose unread last bytes are cut off still counts;
// a value whose lengths lie past the end of "Var2Data" gives no document and
// is reported; documents that run past the end are handed over as they are
// and the host gives what the stream holds.
TEST(ViewObjects, StreamsCutShortGiveWhatTheyHoldAndNoMore) {
  const std::string a(100, 'a'), b(50, 'b'), c20(20, 'c');
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, a}, {3, b}, {8, c20}})});
  const uint32_t documents = view.ValueOffset(0) + kViewObjectValue.firstDocument;
  const std::vector<std::string> whole = Concat(
      {Framed(0, 1, 0x30000001, a), Framed(1, 2, 0x30000003, b), Framed(2, 3, 0x30000006, c20), kUtf16Again});
  struct Case {
    const char* what;
    size_t varMetaBytes, var2DataBytes;
    std::optional<uint32_t> itemCount;
    std::vector<std::string> lines;
    std::vector<std::string> contents;
  };
  const Case cases[] = {
      {"the count claims items past the stream", SIZE_MAX, SIZE_MAX, 40, whole, {a, b, c20}},
      {"the only item without its unread last bytes", kVarMetaHeader.firstItem + 10, SIZE_MAX, std::nullopt, whole,
       {a, b, c20}},
      {"the only item cut in half", kVarMetaHeader.firstItem + 6, SIZE_MAX, std::nullopt, {}, {}},
      {"VarMeta without its header", 4, SIZE_MAX, std::nullopt, {}, {}},
      {"the lengths cut off", SIZE_MAX, documents - 1, std::nullopt, Concat({{"SOAbort(9)"}, kUtf16Again}), {}},
      {"the second document cut short", SIZE_MAX, documents + 120, std::nullopt,
       Concat({Framed(0, 1, 0x30000001, a), Framed(1, 2, 0x30000003, b.substr(0, 20)),
               Framed(2, 3, 0x30000006, ""), kUtf16Again}),
       {a, b.substr(0, 20), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewObjectsPlan cut = view;
    cut.itemCount = c.itemCount;
    Streams streams = cut.Streams();
    if (c.varMetaBytes != SIZE_MAX) streams["VarMeta"].resize(c.varMetaBytes);
    if (c.var2DataBytes != SIZE_MAX) streams["Var2Data"].resize(c.var2DataBytes);
    const ViewReading reading = Read(WithView(view.fileId, streams));
    EXPECT_EQ(reading.lines, c.lines);
    EXPECT_EQ(reading.contents, c.contents);
  }
}

// The documents of a sound plan lie apart in "Var2Data". Items that name one
// value again and again would hand the stream out to the support filter
// once per item: the documents handed out never come to more than the
// stream holds. The first one past that is reported, and none after it is
// handed out; each still uses up its number.
TEST(ViewObjects, AValueNamedAgainIsNotHandedOutAgain) {
  const std::string a(100, 'a'), b(50, 'b');
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, a}, {3, b}})});
  view.items.push_back(ViewItem{.offset = view.ValueOffset(0)});
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{6, "c"}})});
  for (int repeats : {1, 2000}) {
    SCOPED_TRACE(repeats);
    ViewObjectsPlan named = view;
    for (int k = 1; k < repeats; ++k) named.items.insert(named.items.begin() + 1, named.items[1]);
    const ViewReading reading = Read(WithView(view.fileId, named.Streams()));
    std::vector<std::string> expected =
        Concat({Framed(0, 1, 0x30000001, a), Framed(1, 2, 0x30000003, b), kUtf16Again, {"SOAbort(9)"}});
    for (int k = 0; k < repeats + 1; ++k) expected.insert(expected.end(), kUtf16Again.begin(), kUtf16Again.end());
    EXPECT_EQ(reading.lines, expected);
    EXPECT_EQ(reading.contents, (std::vector<std::string>{a, b}));
  }
}

// Nine lengths near 4 GiB add up past 32 bits: the running position does
// not wrap back into the value, so the documents after the first lie past
// the end of the stream and the host hands the support filter nothing.
TEST(ViewObjects, TheRunningPositionDoesNotWrap) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  ViewObjectValue value = ViewObjectValue::With({{0, "first"}});
  value.lengths = std::array<uint32_t, 9>{0xFFFFFFF0u, 0x20, 0, 0, 0, 0, 0, 0, 0};
  view.items.push_back(ViewItem{.value = value});
  const ViewReading reading = Read(WithView(view.fileId, view.Streams()));
  EXPECT_EQ(reading.contents, (std::vector<std::string>{"first", ""}));
  EXPECT_EQ(reading.lines,
            Concat({Framed(0, 1, 0x30000001, "first"), Framed(0, 2, 0x30000003, ""), kUtf16Again}));
}

// The legacy generations keep no view objects: nothing is read or emitted
// even with the streams in place, where a block-table generation emits the
// value's charset (the document itself cannot open over an in-memory reader).
TEST(ViewObjects, NoneInTheLegacyGenerations) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, "doc"}})});
  struct Case {
    uint16_t fileId;
    const char* written;
  };
  const Case cases[] = {{kFileIdProject98, ""}, {kFileIdProject2002, ""}, {kFileIdProject2010, "{charset 14b00000}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileId);
    FakeSupportFilter nested;
    Streams streams = view.Streams();
    planfilter_test::MemoryReader meta(streams["VarMeta"]), data(streams["Var2Data"]);
    planfilter_test::FieldRecorder recorder(c.fileId);
    StreamSlots& slots = recorder.get()->state.streams;
    slots.viewVarMeta = {meta.get(), meta.get()->stream};
    slots.viewVar2Data = {data.get(), data.get()->stream};
    PutViewObjects(recorder.get());
    slots = StreamSlots{};
    EXPECT_EQ(recorder.Written(), c.written);
    EXPECT_TRUE(nested.calls().empty());
  }
}

// A host stream over another that refuses to open the byte range starting
// at one offset, and forwards everything else.
struct RefusingRanges {
  HostStream ops{};  // first, as every host stream
  HostStream* inner;
  uint64_t refusedStart;

  static HostStream* Inner(HostStream* stream) { return reinterpret_cast<RefusingRanges*>(stream)->inner; }
  RefusingRanges(HostStream* wrapped, uint64_t refused) : inner(wrapped), refusedStart(refused) {
    ops.close = [](HostStream*) { return int32_t{0}; };
    ops.read = [](HostStream* s, void* buffer, uint32_t count, uint32_t* read) {
      return Inner(s)->read(Inner(s), buffer, count, read);
    };
    ops.unused = [](HostStream*) { return int32_t{-1}; };
    ops.seek = [](HostStream* s, uint16_t origin, uint32_t offset) { return Inner(s)->seek(Inner(s), origin, offset); };
    ops.tell = [](HostStream* s, uint32_t* position) { return Inner(s)->tell(Inner(s), position); };
    ops.getInfo = [](HostStream* s, uint32_t request, uint64_t zero) { return Inner(s)->getInfo(Inner(s), request, zero); };
    ops.open = [](HostStream** opened, uint32_t type, void* request, uint32_t one) {
      const auto* range = static_cast<const HostOpenRangeRequest*>(request);
      const auto* self = reinterpret_cast<const RefusingRanges*>(range->parent);
      if (type != kHostOpenByteRange || range->start == self->refusedStart) return int32_t{-1};
      HostOpenRangeRequest forwarded{self->inner, range->start, range->end};
      return self->inner->open(opened, type, &forwarded, one);
    };
  }
};

// The frames of the documents an instance emits: references and blocks.
class FrameRecorder : public planfilter_test::HostedInstance {
 public:
  explicit FrameRecorder(uint16_t fileId) : HostedInstance(fileId) {}
  void EmitObjectRef(uint32_t, uint32_t objectId, uint32_t objectNumber) override {
    frames.push_back("ref " + std::to_string(objectNumber) + " " + Hex(objectId));
  }
  void OpenBlock(uint32_t tagKind, uint32_t tagId, bool) override {
    if (tagKind == kBlockEmbeddedObject) frames.push_back("block " + Hex(tagId));
  }
  std::vector<std::string> frames;

 private:
  static std::string Hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", value);
    return buffer;
  }
};

// A document whose range the host refuses uses up its number but no id: the
// next document's id grows by its own number from the last id handed out.
TEST(ViewObjects, ADocumentThatCannotOpenUsesUpItsNumberButNoId) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, "one"}, {3, "two"}, {6, "three"}})});
  const uint64_t second = view.ValueOffset(0) + kViewObjectValue.firstDocument + 3;
  planfixtures::CompoundDocumentWriter writer;
  writer.AddStream("Var2Data", view.Streams()["Var2Data"]);
  HostStream* document = planhost::OpenDocumentMemory(writer.Bytes(), "/plans/view.mpp");
  HostStream* var2Data = nullptr;
  ASSERT_EQ(planhost::OpenChild(document, kHostOpenStream, "Var2Data", &var2Data), 0);
  RefusingRanges refusing(var2Data, second);

  FakeSupportFilter nested;
  FrameRecorder recorder(kFileIdProject2010);
  BufferedStream* reader = BufferedStream::Create(&refusing.ops);
  ASSERT_NE(reader, nullptr);
  recorder.get()->state.streams.viewVar2Data = {reader, &refusing.ops};
  PutViewObjectValue(view.ValueOffset(0), recorder.get());
  recorder.get()->state.streams = StreamSlots{};
  BufferedStream::Release(reader);
  planhost::CloseStream(var2Data);
  planhost::CloseStream(document);

  EXPECT_EQ(recorder.frames, (std::vector<std::string>{"ref 1 30000001", "block 30000001", "block 30000004"}));
  EXPECT_EQ(recorder.get()->save.carry.embeddedObjectNumber, 3u);
  EXPECT_EQ(recorder.get()->state.sections.embeddedObjectId, 0x30000004u);
  EXPECT_EQ(nested.runs().size(), 2u);
}

// Memory running out for a document's reader closes its support filter and
// its range, and keeps its frame whole; nothing leaks.
TEST(ViewObjects, ExhaustedMemoryLeavesEveryFrameClosedAndNothingOpen) {
  ViewObjectsPlan view{.fileId = kFileIdProject2010};
  view.items.push_back(ViewItem{.value = ViewObjectValue::With({{0, "one"}, {4, "two"}})});
  const std::vector<uint8_t> file = WithView(view.fileId, view.Streams()).Bytes();
  bool reported = false;
  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t) {
    FakeSupportFilter nested;
    const int64_t streams = planhost::LiveHostStreams();
    const planfilter_test::Recording recording = planfilter_test::ReadDocument(file, view.fileId);
    EXPECT_EQ(planhost::LiveHostStreams(), streams);
    EXPECT_EQ(planhost::OpenSupportFilterCount(), 0);
    const std::vector<std::string> lines = recording.Routines();
    const auto opened = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return StartsWith(l, "SOOpenBlock(0xa00a0000"); });
    const auto closed = std::count_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return StartsWith(l, "SOCloseBlock(0xa00a0000"); });
    EXPECT_EQ(opened, closed);
    reported = reported || std::find(lines.begin(), lines.end(), "SOAbort(30)") != lines.end();
  });
  EXPECT_NE(clean, 0u);
  EXPECT_TRUE(reported);
}

}  // namespace
