// The link table of a legacy plan and the predecessor and successor fields
// it gives each task: "FixFix   0" link streams from the test-plan writer,
// whole or damaged, read into the table, and the fields shown call by call.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "fixtures/legacy_link_writer.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "links/legacy_link_table.h"
#include "links/task_links.h"
#include "planfilter/generation_traits.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/field_recorder.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::MemoryReader;
using planfixtures::LegacyLinkSpec;
using planfixtures::LegacyLinkStreamSpec;

constexpr uint32_t kNoTask = 0xFFFFFFFF;
constexpr uint16_t kFF = 0, kFS = 1, kSF = 2, kSS = 3;
// Lag units as PutLag reads them: minutes, hours (7 and 9 are hours too) and
// percent.
constexpr uint16_t kMinutes = 3, kHours = 5, kHoursToo = 7, kHoursNine = 9, kPercent = 19;

// A legacy document's link stream behind an instance, the table built from
// it, and the two fields of any task shown as the writer's calls.
class LegacyLinkFields {
 public:
  explicit LegacyLinkFields(const LegacyLinkStreamSpec& spec) : LegacyLinkFields(spec.Stream()) {}
  explicit LegacyLinkFields(std::vector<uint8_t> stream) : fixFix_(std::move(stream)) {
    recorder_.get()->state.streams.constraintFixFix.reader = fixFix_.get();
  }
  ~LegacyLinkFields() {
    Release();
    recorder_.get()->state.streams = {};
  }

  void Build() { LegacyLinkTable::Build(recorder_.get()); }
  void Release() { LegacyLinkTable::Release(&table()); }
  LegacyLinkTable& table() const { return recorder_.get()->state.legacyLinkTable; }
  const std::vector<uint32_t>& aborts() const { return recorder_.aborts(); }

  std::string Predecessors(uint32_t uniqueId) { return Shown(uniqueId, PutPredecessors); }
  std::string Successors(uint32_t uniqueId) { return Shown(uniqueId, PutSuccessors); }
 private:
  std::string Shown(uint32_t uniqueId, void (*put)(VwInstance*)) {
    recorder_.ClearCalls();
    recorder_.get()->state.taskRecord.uniqueId = uniqueId;
    put(recorder_.get());
    return recorder_.Written();
  }

  FieldRecorder recorder_{kFileIdProject98};
  MemoryReader fixFix_;
};

TEST(LegacyLinkTableTest, ShowsEachLinksTaskTypeAndLag) {
  struct Case {
    LegacyLinkSpec link;
    const char* shown;  // predecessors of task 8, successors of task 7 (with 8 in place of 7)
  } const cases[] = {
      // Lags are tenths of a minute: 4800 is 8 hours, -600 one hour.
      {{.predecessor = 7, .successor = 8, .type = kFS, .lagUnit = kHoursToo, .lag = 4800}, "FS+8 hrs"},
      {{.predecessor = 7, .successor = 8, .type = kFS, .lagUnit = kHours, .lag = -600}, "FS-1 hrs"},
      {{.predecessor = 7, .successor = 8, .type = kFS, .lag = 0}, "FS"},
      {{.predecessor = 7, .successor = 8, .type = kFF, .lagUnit = kMinutes, .lag = 150}, "FF+15 mins"},
      {{.predecessor = 7, .successor = 8, .type = kSS, .lagUnit = kPercent, .lag = 25}, "SS+25%"},
      {{.predecessor = 7, .successor = 8, .type = kSF, .lagUnit = kMinutes, .lag = -450}, "SF-45 mins"},
      {{.predecessor = 7, .successor = 8, .type = kSF, .lagUnit = kPercent, .lag = -50}, "SF-50%"},
      {{.predecessor = 7, .successor = 8, .type = kFF, .lagUnit = kHoursNine, .lag = 1200}, "FF+2 hrs"},
      // A lag below one unit keeps its sign, as a whole number of 0.
      {{.predecessor = 7, .successor = 8, .type = kFS, .lagUnit = kHours, .lag = 599}, "FS+0 hrs"},
      // Any other unit is read as a bare number.
      {{.predecessor = 7, .successor = 8, .type = kFS, .lagUnit = 40, .lag = -3}, "FS-3 default"},
      // The most negative lag still has its magnitude.
      {{.predecessor = 7, .successor = 8, .type = kFS, .lagUnit = kPercent, .lag = std::numeric_limits<int32_t>::min()},
       "FS-2147483648%"},
      // A type past 3 writes no type.
      {{.predecessor = 7, .successor = 8, .type = 9, .lagUnit = kPercent, .lag = 1}, "+1%"},
  };
  for (const Case& c : cases) {
    LegacyLinkFields links(LegacyLinkStreamSpec{.links = {c.link}});
    links.Build();
    EXPECT_EQ(links.Predecessors(8), std::string("7") + c.shown) << c.shown;
    EXPECT_EQ(links.Successors(7), std::string("8") + c.shown) << c.shown;
    // Neither task is on the other side of the link.
    EXPECT_EQ(links.Predecessors(7), "") << c.shown;
    EXPECT_EQ(links.Successors(8), "") << c.shown;
    EXPECT_TRUE(links.aborts().empty());
  }
}

TEST(LegacyLinkTableTest, AHiddenLinkShowsNothingNotEvenItsComma) {
  // Task 9 follows 1 to 4; the links from 2 and from 4 are hidden. The comma
  // after 3 is written because 3 is not the last item, though nothing
  // shown follows it.
  LegacyLinkFields links(LegacyLinkStreamSpec{.links = {{.predecessor = 1, .successor = 9},
                                                        {.predecessor = 2, .successor = 9, .hidden = true},
                                                        {.predecessor = 3, .successor = 9},
                                                        {.predecessor = 4, .successor = 9, .hidden = true},
                                                        {.predecessor = 9, .successor = 5, .hidden = true}}});
  links.Build();
  EXPECT_EQ(links.Predecessors(9), "1FS,3FS,");
  EXPECT_EQ(links.Successors(1), "9FS");
  // A list of hidden links only shows nothing, as a task without links does.
  EXPECT_EQ(links.Successors(2), "");
  EXPECT_EQ(links.Successors(9), "");
  EXPECT_EQ(links.Predecessors(5), "");
}

TEST(LegacyLinkTableTest, OnlyAHiddenWordOf2HidesALink) {
  // The hidden word at record offset 28 of each link: 2 hides, any other
  // value shows the link.
  std::vector<uint8_t> stream = LegacyLinkStreamSpec{.links = {{.predecessor = 1, .successor = 9},
                                                               {.predecessor = 2, .successor = 9},
                                                               {.predecessor = 3, .successor = 9},
                                                               {.predecessor = 4, .successor = 9}}}
                                    .Stream();
  const uint32_t hiddenWords[] = {1, 2, 0x00020000, 0xFFFFFFFF};
  for (size_t k = 0; k < 4; ++k)
    for (unsigned i = 0; i < 4; ++i)
      stream[k * planfixtures::kLegacyLinkRecordBytes + 28 + i] = static_cast<uint8_t>(hiddenWords[k] >> (8 * i));
  LegacyLinkFields links(stream);
  links.Build();
  EXPECT_EQ(links.Predecessors(9), "1FS,3FS,4FS");
  EXPECT_EQ(links.Successors(2), "");
  EXPECT_EQ(links.Successors(3), "9FS");
}

TEST(LegacyLinkTableTest, ALinkReadAgainAddsNothingButARecord) {
  // The first reading of a link is the one shown, hidden or not; every
  // link read still makes a record of its own.
  LegacyLinkFields links(LegacyLinkStreamSpec{.links = {{.predecessor = 1, .successor = 2, .lag = 600},
                                                        {.predecessor = 1, .successor = 2},
                                                        {.predecessor = 3, .successor = 2},
                                                        {.predecessor = 1, .successor = 2, .type = kSS},
                                                        {.predecessor = 5, .successor = 6, .hidden = true},
                                                        {.predecessor = 5, .successor = 6}}});
  links.Build();
  EXPECT_EQ(links.Predecessors(2), "1FS+1 hrs,3FS");
  EXPECT_EQ(links.Successors(1), "2FS+1 hrs");
  EXPECT_EQ(links.Successors(3), "2FS");
  EXPECT_EQ(links.Predecessors(6), "");
  EXPECT_EQ(links.Successors(5), "");
  EXPECT_EQ(links.table().count, 6u);
  // The lists are those of each key's first record.
  EXPECT_EQ(LegacyLinkTable::FindPredecessors(&links.table(), 2), &links.table().records[0]);
  EXPECT_EQ(LegacyLinkTable::FindSuccessors(&links.table(), 3), &links.table().records[2]);
  EXPECT_EQ(links.table().records[1].predecessorCount + links.table().records[1].successorCount, 0u);
}

TEST(LegacyLinkTableTest, WithoutLinksATaskShowsOneBlankAndWithoutItsOwnNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> stream;
  } const cases[] = {
      {"an empty stream", {}},
      {"the end marker alone", LegacyLinkStreamSpec{}.Stream()},
      {"the end marker cut short", {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    LegacyLinkFields links(c.stream);
    links.Build();
    EXPECT_EQ(links.table().records, nullptr) << c.what;
    EXPECT_EQ(links.Predecessors(1) + links.Successors(1), "  ") << c.what;
  }
  // Without the stream there is no table either.
  FieldRecorder recorder(kFileIdProject2002);
  recorder.get()->state.taskRecord.uniqueId = 1;
  LegacyLinkTable::Build(recorder.get());
  PutPredecessors(recorder.get());
  PutSuccessors(recorder.get());
  EXPECT_EQ(recorder.Written(), "  ");
  // A task that no link names shows nothing at all.
  LegacyLinkFields links(LegacyLinkStreamSpec{.links = {{.predecessor = 70, .successor = 71}}});
  links.Build();
  EXPECT_EQ(links.Predecessors(1) + links.Successors(1), "");
}

TEST(LegacyLinkTableTest, TheListEndsAtTheMarkerOrAtTheEndOfTheStream) {
  // Links 1 -> 2 and 3 -> 4, the stream cut at various bytes. A record cut
  // short reads 0xFF for each missing byte: a lag of -1 (no whole hour), a
  // type of 0xFFFF that reads as hidden, or, cut within its first word, a
  // hidden link between no tasks.
  const LegacyLinkStreamSpec whole{.links = {{.predecessor = 1, .successor = 2}, {.predecessor = 3, .successor = 4}}};
  struct Case {
    const char* what;
    bool endMarker;
    size_t length;
    const char* predecessorsOf4;
    uint32_t records;
    bool linkBetweenNoTasks = false;
  } const cases[] = {
      {"with the marker", true, 3 * 36, "3FS", 2},
      {"without the marker", false, 2 * 36, "3FS", 2},
      {"cut in the second lag", false, 36 + 25, "3FS-0 hrs", 2},
      {"cut at the second type", false, 36 + 20, "", 2},
      {"cut in the second first word", false, 36 + 2, "", 2, true},
      {"cut after the first record", false, 36, "", 1},
      {"cut in the first record's last word", false, 35, "", 1},
  };
  for (const Case& c : cases) {
    LegacyLinkStreamSpec spec = whole;
    spec.endMarker = c.endMarker;
    spec.length = c.length;
    LegacyLinkFields links(spec);
    links.Build();
    EXPECT_EQ(links.Predecessors(2), "1FS") << c.what;
    EXPECT_EQ(links.Predecessors(4), c.predecessorsOf4) << c.what;
    EXPECT_EQ(links.table().count, c.records) << c.what;
    EXPECT_EQ(LegacyLinkTable::FindPredecessors(&links.table(), kNoTask) != nullptr, c.linkBetweenNoTasks) << c.what;
    EXPECT_EQ(links.Predecessors(kNoTask), "") << c.what;
    EXPECT_TRUE(links.aborts().empty()) << c.what;
  }
  // Records after the marker are not read.
  std::vector<uint8_t> stream = LegacyLinkStreamSpec{.links = {{.predecessor = 1, .successor = 2}}}.Stream();
  const std::vector<uint8_t> after = LegacyLinkStreamSpec{.links = {{.predecessor = 3, .successor = 4}}}.Stream();
  stream.insert(stream.end(), after.begin(), after.end());
  LegacyLinkFields links(stream);
  links.Build();
  EXPECT_EQ(links.table().count, 1u);
  EXPECT_EQ(links.Predecessors(4), "");
}

// Task kFollower follows 1..n with lags of 1..n hours, task kLeader leads
// kLeader+1..kLeader+n, and each link is then read again: long lists, a
// record array that grows more than once, and the ids of a long list found
// again.
constexpr uint32_t kFollower = 100000, kLeader = 200000;

LegacyLinkStreamSpec LongLists(uint32_t n) {
  LegacyLinkStreamSpec spec;
  for (uint32_t id = 1; id <= n; ++id)
    spec.links.push_back(
        {.predecessor = id, .successor = kFollower, .lagUnit = kHours, .lag = static_cast<int32_t>(600 * id)});
  for (uint32_t id = kLeader + 1; id <= kLeader + n; ++id)
    spec.links.push_back({.predecessor = kLeader, .successor = id});
  const std::vector<LegacyLinkSpec> once = spec.links;
  for (LegacyLinkSpec link : once) {
    link.type = kSS;
    spec.links.push_back(link);
  }
  return spec;
}

TEST(LegacyLinkTableTest, ListsAndRecordsGrowPastTheirFirstRoom) {
  for (uint32_t n : {11u, 25u, 300u}) {
    std::string predecessors, successors;
    for (uint32_t id = 1; id <= n; ++id)
      predecessors += (id == 1 ? "" : ",") + std::to_string(id) + "FS+" + std::to_string(id) + " hrs";
    for (uint32_t id = 1; id <= n; ++id) successors += (id == 1 ? "" : ",") + std::to_string(kLeader + id) + "FS";
    LegacyLinkFields links(LongLists(n));
    links.Build();
    EXPECT_EQ(links.Predecessors(kFollower), predecessors) << n << " links";
    EXPECT_EQ(links.Successors(kLeader), successors) << n << " links";
    for (uint32_t id : {1u, 10u, 11u, n})
      EXPECT_EQ(links.Successors(id), std::to_string(kFollower) + "FS+" + std::to_string(id) + " hrs");
    for (uint32_t id : {1u, 11u, n}) EXPECT_EQ(links.Predecessors(kLeader + id), std::to_string(kLeader) + "FS");
    EXPECT_EQ(links.table().count, 4 * n) << n << " links";
    EXPECT_TRUE(links.aborts().empty());
  }
}

TEST(LegacyLinkTableTest, ExhaustedMemoryKeepsWhatWasFiledAndReportsOnce) {
  LegacyLinkFields links(LongLists(14));
  links.Build();
  std::map<uint32_t, std::pair<std::string, std::string>> whole;
  for (uint32_t id : {1u, 7u, 14u, kFollower, kLeader, kLeader + 1, kLeader + 14})
    whole[id] = {links.Predecessors(id), links.Successors(id)};
  links.Release();

  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    const size_t abortsBefore = links.aborts().size();
    links.Build();
    const bool failed = PlatformAllocationFailed() != 0;
    EXPECT_EQ(links.aborts().size() - abortsBefore, failed ? 1u : 0u) << "allocation " << n;
    if (failed) {
      EXPECT_EQ(links.aborts().back(), kAbortOutOfMemory) << "allocation " << n;
    }
    // Each list shown is the start of the whole one.
    for (const auto& [id, lists] : whole) {
      const std::string predecessors = links.Predecessors(id), successors = links.Successors(id);
      if (links.table().records == nullptr) {
        EXPECT_EQ(predecessors + successors, "  ") << "allocation " << n;
        continue;
      }
      EXPECT_EQ(lists.first.rfind(predecessors, 0), 0u) << "task " << id << ", allocation " << n;
      EXPECT_EQ(lists.second.rfind(successors, 0), 0u) << "task " << id << ", allocation " << n;
    }
    links.Release();
  });
  EXPECT_GT(clean, 3u);
}

// A legacy plan's links go through the filter library: the table is built
// on the first section and given back when the document closes.
TEST(LegacyLinkTableTest, ALegacyPlanReadsItsLinkStream) {
  for (uint16_t fileId : {kFileIdProject98, kFileIdProject2002}) {
    planfixtures::PlanFixture fixture;
    fixture.fileId = fileId;
    fixture.planStreams["TBkndCons/FixFix   0"] = LongLists(12).Stream();
    const std::vector<uint8_t> file = fixture.Bytes();
    HostStream* document = planhost::OpenDocumentMemory(file, "/plans/links.mpp");
    ASSERT_NE(document, nullptr);
    const planhost::DocumentReading reading =
        planhost::ReadDocument(planfilter_test::Filter(), document, fixture.fileId, "links.mpp");
    planhost::CloseStream(document);
    EXPECT_TRUE(reading.run.reachedDocumentEnd) << "file id " << fileId;
  }
}

}  // namespace
