// PutNotes: a row's stored notes handed to the host's support filter over
// their byte range of the table's "Var2Data", with the filter's own routines
// lent to it, and everything given back afterwards: the range closed, the
// support filter closed, the routines as they were, the row's notes consumed.
// The support filter is a fake that echoes the range it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "blocks/meta_streams.h"
#include "filter/vw_instance.h"
#include "fixtures/compound_writer.h"
#include "fixtures/plan_fixture.h"
#include "format/notes.h"
#include "host/compound/host_stream.h"
#include "host/engine/host_services.h"
#include "host/engine/support_filters.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/fake_support_filter.h"
#include "tests/support/field_recorder.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::FakeSupportFilter;
using planfilter_test::FieldRecorder;
using planfilter_test::SetText;
using planfixtures::PlanFixture;
using planfixtures::TaskSpec;
using planfixtures::TaskTablePlan;
using planfixtures::VarItem;

constexpr const char* kStoredNotes[] = {"{task notes}", "{resource notes}", "{assignment notes}"};
constexpr uint32_t kNotesAt = 6;  // every stored note starts here in its stream

// An instance whose three tables' "Var2Data" streams are host streams of a
// real compound document, each holding its table's notes at kNotesAt; each
// record holds a notes text.
class NotesRow : public FieldRecorder {
 public:
  NotesRow() : FieldRecorder(kFileIdProject2010) {
    planfixtures::CompoundDocumentWriter writer;
    for (const char* table : {"Task", "Resource", "Assignment"}) {
      std::vector<uint8_t> bytes(kNotesAt, '-');
      const std::string notes = kStoredNotes[streams_.size()];
      bytes.insert(bytes.end(), notes.begin(), notes.end());
      writer.AddStream(std::string(table) + "Var2Data", bytes);
      streams_.push_back(nullptr);
    }
    document_ = planhost::OpenDocumentMemory(writer.Bytes(), "/plans/notes.mpp");
    const char* names[] = {"TaskVar2Data", "ResourceVar2Data", "AssignmentVar2Data"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(planhost::OpenChild(document_, kHostOpenStream, names[i], &streams_[i]), 0);
    StreamSlots& slots = get()->state.streams;
    slots.taskVar2Data.stream = streams_[0];
    slots.resourceVar2Data.stream = streams_[1];
    slots.assignmentVar2Data.stream = streams_[2];
    for (StringHolder* text : texts()) SetText(text, u"notes");
  }
  ~NotesRow() override {
    for (StringHolder* text : texts()) ReleaseStringHolder(text);
    get()->state.streams = StreamSlots{};
    for (HostStream* stream : streams_) planhost::CloseStream(stream);
    planhost::CloseStream(document_);
  }

  std::vector<StringHolder*> texts() const {
    VwDocumentState& state = get()->state;
    return {&state.taskRecord.notesText, &state.resourceRecord.notesText, &state.assignmentRecord.notesText};
  }
  // The notes of every kind lie at the same place of their own stream.
  void SetRange(uint32_t length) const {
    get()->state.taskTables.notesStart = kNotesAt;
    get()->state.taskTables.notesEnd = kNotesAt + length;
  }
  // PutNotes of a kind, and what it wrote.
  std::string Put(uint16_t kind) {
    ClearCalls();
    PutNotes(kind, get());
    return Written();
  }

 private:
  HostStream* document_ = nullptr;
  std::vector<HostStream*> streams_;
};

// What a test checks after every PutNotes, whatever happened: the range is
// consumed, every range and support filter opened is closed, the routines
// are those installed before and the nested area holds nothing.
class Restored {
 public:
  explicit Restored(const NotesRow& row)
      : row_(row), liveStreams_(planhost::LiveHostStreams()), openFilters_(planhost::OpenSupportFilterCount()) {
    std::memcpy(routines_, row.get()->routines.slot, sizeof routines_);
  }
  void Check(const std::string& what) const {
    const VwInstance* instance = row_.get();
    EXPECT_EQ(instance->state.taskTables.notesStart, 0u) << what;
    EXPECT_EQ(instance->state.taskTables.notesEnd, 0u) << what;
    EXPECT_EQ(planhost::LiveHostStreams(), liveStreams_) << what << ": every range closed once";
    EXPECT_EQ(planhost::OpenSupportFilterCount(), openFilters_) << what;
    EXPECT_EQ(std::memcmp(routines_, instance->routines.slot, sizeof routines_), 0) << what << ": routines restored";
    const auto* area = reinterpret_cast<const uint8_t*>(&instance->save.nested);
    EXPECT_TRUE(std::all_of(area, area + sizeof instance->save.nested, [](uint8_t b) { return b == 0; })) << what;
  }

 private:
  const NotesRow& row_;
  int64_t liveStreams_;
  int64_t openFilters_;
  SoRoutine routines_[kRoutineSlotCount];
};

TEST(PutNotes, WritesABlankForARowWithoutNotes) {
  FakeSupportFilter nested;
  NotesRow row;
  EXPECT_EQ(row.Put(kNotesOfTask), "| ") << "no SOSelectCharset either";
  EXPECT_NE(row.texts()[0]->buffer, nullptr) << "the row's text is kept";
  EXPECT_TRUE(nested.calls().empty());
}

// The kind chooses the stream the range lies in and the record whose text
// is released; the support filter's output lands between the null value and
// the UTF-16 charset, whatever charset it selected.
TEST(PutNotes, HandsTheRangeOfItsKindsStreamToTheSupportFilter) {
  for (uint16_t kind : {kNotesOfTask, kNotesOfResource, kNotesOfAssignment}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    FakeSupportFilter nested;
    nested.charset = CharsetOfCodePage(1252) | kCharsetSingleByteFlag;
    NotesRow row;
    const std::string stored = kStoredNotes[kind];
    row.SetRange(static_cast<uint32_t>(stored.size()));
    const Restored restored(row);
    // The fake selects code page 1252 (0x14e40100) before its text.
    EXPECT_EQ(row.Put(kind), "[null]{charset 14e40100}" + stored + "{charset 14b00000}");
    restored.Check("after the notes");
    const std::vector<StringHolder*> texts = row.texts();
    for (uint16_t other = 0; other < 3; ++other)
      EXPECT_EQ(texts[other]->buffer == nullptr, other == kind) << "record " << other;
  }
}

// Open with 0x102010, run with 0, close with 0: the nested instance is the
// filter's nested area, headed by the lent routines, the host's user words
// and the instance that lent them. Routines the host changed while the
// support filter had the context are put back.
TEST(PutNotes, RunsTheSupportFilterWithTheRoutinesLentAndRestoresThem) {
  FakeSupportFilter nested;
  nested.clobberOwnerRoutines = true;
  NotesRow row;
  row.SetRange(4);
  const Restored restored(row);
  EXPECT_EQ(row.Put(kNotesOfTask), "[null]{tas{charset 14b00000}");
  restored.Check("clobbered routines");
  ASSERT_EQ(nested.EntrySequence(), "0 1 4");
  const uint32_t arguments[] = {0x102010, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nested.calls()[i].argument, arguments[i]) << "entry " << nested.calls()[i].entry;
    EXPECT_EQ(nested.calls()[i].nestedInstance, &row.get()->save.nested);
  }
  ASSERT_EQ(nested.runs().size(), 1u);
  const FakeSupportFilter::Run& run = nested.runs()[0];
  EXPECT_EQ(run.owner, row.get());
  EXPECT_EQ(run.userWord1, row.get()->userWord1);
  EXPECT_EQ(run.userWord2, row.get()->userWord2);
  EXPECT_TRUE(run.routinesLent);
}

// The reader lent over a note is no bigger than the note, however big a
// buffer the host asks its readers to have (option 112, in KiB), and one
// byte for an empty note.
TEST(PutNotes, LendsAReaderNoBiggerThanTheNotes) {
  const std::optional<uint32_t> savedOption = planhost::ReaderBufferOption();
  planhost::SetReaderBufferOption(1024);
  for (uint32_t length : {12u, 0u}) {
    SCOPED_TRACE(testing::Message() << length << " bytes of notes");
    FakeSupportFilter nested;
    NotesRow row;
    row.SetRange(length);
    EXPECT_EQ(row.Put(kNotesOfTask), "[null]" + std::string(kStoredNotes[0], length) + "{charset 14b00000}");
    ASSERT_EQ(nested.runs().size(), 1u);
    EXPECT_EQ(nested.runs()[0].readerBytes, std::max(length, 1u));
  }
  planhost::SetReaderBufferOption(savedOption);
}

// A host may hand out fewer entry points: those left null are not called.
TEST(PutNotes, CallsOnlyTheEntryPointsTheHostHandsOut) {
  struct Case {
    uint32_t nullEntries;  // bit i: entry i is null
    const char* sequence;
    const char* written;
  };
  const Case cases[] = {
      {0x01, "1 4", "[null]{task notes}{charset 14b00000}"},
      {0x02, "0 4", "[null]{charset 14b00000}"},
      {0x10, "0 1", "[null]{task notes}{charset 14b00000}"},
      {0xFF, "", "[null]{charset 14b00000}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "null entries " << c.nullEntries);
    FakeSupportFilter nested(c.nullEntries);
    NotesRow row;
    row.SetRange(static_cast<uint32_t>(std::strlen(kStoredNotes[0])));
    const Restored restored(row);
    EXPECT_EQ(row.Put(kNotesOfTask), c.written);
    EXPECT_EQ(nested.EntrySequence(), c.sequence);
    restored.Check("fewer entry points");
  }
}

// Nothing opens: the field keeps its null value alone, the row's notes are
// consumed all the same, and nothing is reported.
TEST(PutNotes, GivesUpTheNotesSilentlyWhenARangeOrTheSupportFilterCannotOpen) {
  struct Case {
    const char* what;
    bool registered;  // a support filter for 1028
    bool stream;      // the task "Var2Data" is there
  };
  const Case cases[] = {
      {"FAOpenSupportFilter fails", false, true},
      {"no Var2Data to open a range of", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<FakeSupportFilter> nested;
    std::optional<planfilter_test::NoSupportFilter> none;
    if (c.registered)
      nested.emplace();
    else
      none.emplace();
    NotesRow row;
    if (!c.stream) row.get()->state.streams.taskVar2Data.stream = nullptr;
    row.SetRange(4);
    const Restored restored(row);
    EXPECT_EQ(row.Put(kNotesOfTask), "[null]{charset 14b00000}");
    restored.Check(c.what);
    EXPECT_EQ(row.texts()[0]->buffer, nullptr);
    EXPECT_TRUE(row.aborts().empty());
    if (nested) {
      EXPECT_TRUE(nested->calls().empty());
    }
  }
}

// Without memory for the reader over the range the support filter is closed
// unrun, the range closed and the shortage reported; nothing leaks.
TEST(PutNotes, ExhaustedMemoryClosesTheRangeAndTheSupportFilter) {
  bool failedOnce = false;
  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    PlatformFailAllocation(0);
    FakeSupportFilter nested;
    NotesRow row;
    row.SetRange(4);
    const Restored restored(row);
    PlatformFailAllocation(n);
    const std::string written = row.Put(kNotesOfTask);
    const bool failed = PlatformAllocationFailed() != 0;
    PlatformFailAllocation(0);
    restored.Check("allocation " + std::to_string(n));
    if (failed) {
      failedOnce = true;
      EXPECT_EQ(written, "[null]{charset 14b00000}") << n;
      EXPECT_EQ(row.aborts(), std::vector<uint32_t>{kAbortOutOfMemory}) << n;
      EXPECT_EQ(nested.EntrySequence(), "") << n;
    } else {
      EXPECT_EQ(written, "[null]{tas{charset 14b00000}") << n;
    }
  });
  EXPECT_NE(clean, 0u);
  EXPECT_TRUE(failedOnce);
}

// A task with notes, read through the filter library: the notes field is
// the null value, the support filter's output and the UTF-16 charset, and
// the support filter ran over exactly the stored value.
TEST(PutNotes, TaskNotesLandInTheNotesFieldOfTheirRow) {
  const std::string stored = R"({\rtf1\ansi Design notes\par})";
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    SCOPED_TRACE(testing::Message() << fileId);
    TaskTablePlan plan{.fileId = fileId};
    plan.tasks.push_back(TaskSpec{.uniqueId = 1, .name = u"Design", .extraItems = {VarItem::Notes(fileId, stored)}});
    plan.tasks.push_back(TaskSpec{.uniqueId = 2, .name = u"Build"});
    FakeSupportFilter nested;
    const planfilter_test::Recording recording =
        planfilter_test::ReadDocument(PlanFixture::WithTasks(plan).Bytes(), fileId);
    ASSERT_EQ(nested.runs().size(), 1u);
    EXPECT_EQ(nested.runs()[0].content, stored);

    std::vector<std::string> expected = {"SOEmitFieldValue(null)"};
    for (char c : stored) {
      char buffer[32];
      if (c == '\\' || c == '\'')
        std::snprintf(buffer, sizeof buffer, "SOEmitCode(U+%04X)", static_cast<unsigned>(c));
      else
        std::snprintf(buffer, sizeof buffer, "SOEmitCode('%c')", c);
      expected.push_back(buffer);
    }
    expected.push_back("SOSelectCharset(0x14b00000)");
    expected.push_back("SOEmitControl(0xd)");
    const std::vector<std::string> lines = recording.Routines();
    EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end());
  }
}

// A row that the writer leaves without fields does not reach its notes
// field; its notes range must not pass to the next row.
TEST(PutNotes, TheNotesOfARowWrittenWithoutFieldsDoNotPassToTheNext) {
  TaskTablePlan plan{.fileId = kFileIdProject2010};
  plan.tasks.push_back(TaskSpec{.uniqueId = 1, .extraItems = {VarItem::Notes(plan.fileId, "{hidden}")}});
  plan.tasks.push_back(TaskSpec{.uniqueId = 2, .name = u"Shown"});
  FakeSupportFilter nested;
  planfilter_test::ReadDocument(PlanFixture::WithTasks(plan).Bytes(), plan.fileId);
  EXPECT_TRUE(nested.runs().empty());
}

// The notes come out of the task section's text bytes: rows whose notes
// items all name one long value hand it to the support filter once, not
// once per row, and the damage is reported once.
TEST(PutNotes, NotesNamedAgainAndAgainAreHandedOutOnce) {
  TaskTablePlan plan{.fileId = kFileIdProject2010};
  const std::string stored = "{\\rtf1 " + std::string(4000, 'n') + "}";
  plan.tasks.push_back(TaskSpec{.uniqueId = 1, .name = u"a", .extraItems = {VarItem::Notes(plan.fileId, stored)}});
  for (uint32_t uid = 2; uid <= 200; ++uid)
    plan.tasks.push_back(TaskSpec{.uniqueId = uid, .name = u"b", .extraItems = {VarItem::Notes(plan.fileId, "{}")}});
  // Every notes item names the first row's value.
  std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
  std::vector<uint8_t>& varMeta = streams["TBkndTask/VarMeta"];
  const uint16_t notesType = planfixtures::NotesItemType(plan.fileId);
  std::optional<uint32_t> first;
  for (size_t at = kVarMetaHeader.firstItem; at + kIndexedVarItem.bytes <= varMeta.size(); at += kIndexedVarItem.bytes) {
    uint16_t type = 0;
    std::memcpy(&type, &varMeta[at + kIndexedVarItem.type], sizeof type);
    if (type != notesType) continue;
    if (!first) std::memcpy(&first.emplace(), &varMeta[at + kIndexedVarItem.dataOffset], sizeof *first);
    std::memcpy(&varMeta[at + kIndexedVarItem.dataOffset], &*first, sizeof *first);
  }
  ASSERT_TRUE(first);
  PlanFixture fixture = PlanFixture::WithTasks(plan);
  fixture.taskTable.reset();
  for (auto& [path, bytes] : streams) fixture.planStreams[path] = std::move(bytes);

  FakeSupportFilter nested;
  const planfilter_test::Recording recording = planfilter_test::ReadDocument(fixture.Bytes(), plan.fileId);
  ASSERT_EQ(nested.runs().size(), 1u);
  EXPECT_EQ(nested.runs()[0].content, stored);
  const std::vector<std::string> lines = recording.Routines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "SOAbort(9)"), 1);
}

}  // namespace
