// The link table of a block-table plan and the predecessor and successor
// fields it gives each task: "TBkndCons" streams from the test-plan writer,
// whole or damaged, read into the table, and the fields shown call by call;
// then whole plans through the filter library.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "links/link_table.h"
#include "links/task_links.h"
#include "planfilter/generation_traits.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/field_recorder.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::MemoryReader;
using planfixtures::LinkSpec;
using planfixtures::LinkTableSpec;

constexpr uint32_t kNoTask = 0xFFFFFFFF;

// A document's "TBkndCons" readers behind an instance, the table built from
// them, and the two fields of any task shown as the writer's calls.
class LinkFields {
 public:
  explicit LinkFields(const LinkTableSpec& spec, uint16_t fileId = kFileIdProject2010)
      : LinkFields(spec.Streams(), fileId) {}
  explicit LinkFields(std::map<std::string, std::vector<uint8_t>> streams, uint16_t fileId = kFileIdProject2010)
      : recorder_(fileId), meta_(streams["TBkndCons/FixedMeta"]), data_(streams["TBkndCons/FixedData"]) {
    StreamSlots& slots = recorder_.get()->state.streams;
    slots.constraintFixedMeta.reader = meta_.get();
    slots.constraintFixedData.reader = data_.get();
  }
  ~LinkFields() {
    Release();
    recorder_.get()->state.streams = {};
  }

  void Build() { LinkTable::Build(recorder_.get()); }
  void Release() { LinkTable::Release(&table()); }
  LinkTable& table() const { return recorder_.get()->state.linkTable; }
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

  FieldRecorder recorder_;
  MemoryReader meta_, data_;
};

// "1,2,...,n" as the field shows the ids first to last.
std::string IdList(uint32_t first, uint32_t last) {
  std::string shown;
  for (uint32_t id = first; id <= last; ++id) shown += (shown.empty() ? "" : ",") + std::to_string(id);
  return shown;
}

TEST(LinkTableTest, ListsEachTasksLinksInTheOrderRead) {
  // Task 12 and task 15 before 20, 20 before 21, and 30 with 31 both ways.
  LinkFields links(LinkTableSpec{.links = {{12, 20}, {15, 20}, {20, 21}, {30, 31}, {31, 30}}});
  links.Build();
  struct Case {
    uint32_t task;
    const char *predecessors, *successors;
  } const cases[] = {
      {20, "12,15", "21"}, {12, "", "20"}, {15, "", "20"}, {21, "20", ""},
      {30, "31", "31"},    {31, "30", "30"},
      // A task that no link names writes nothing at all.
      {99, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(links.Predecessors(c.task), c.predecessors) << "task " << c.task;
    EXPECT_EQ(links.Successors(c.task), c.successors) << "task " << c.task;
  }
  EXPECT_TRUE(links.aborts().empty());
}

// A link that is not finish to start without lag shows its type and lag
// after the id, as the legacy lists write them; the others stay bare ids,
// so that a plain list reads "12,15". The 2013 generation keeps the lag
// before its unit; each generation's table is read in its own layout.
TEST(LinkTableTest, ListsShowTypeAndLagOfAnyLinkButPlainFinishToStart) {
  const std::vector<LinkSpec> links = {
      {12, 20},                       // FS, no lag
      {15, 20, 1, 4800},              // FS, +8 hrs in days
      {16, 20, 3, 0},                 // SS
      {17, 20, 0, -600, 5},           // FF, -1 hrs in hours
      {18, 20, 2, 24000, 9},          // SF, +40 hrs in weeks
      {19, 20, 3, 300, 3},            // SS, +30 mins in minutes
  };
  const char* const predecessorsOf20 = "12,15FS+8 hrs,16SS,17FF-1 hrs,18SF+40 hrs,19SS+30 mins";
  struct Case {
    uint16_t fileId;
    const LinkDataShape* writtenAs;
    const char* predecessors;
  } const cases[] = {
      {kFileIdProject2000, &kLinkData, predecessorsOf20},
      {kFileIdProject2010, &kLinkData, predecessorsOf20},
      {kFileIdProject2013, &kLinkData2013, predecessorsOf20},
      // The 2010 layout read as 2013: the unit's word becomes the low half
      // of the lag, so that even the plain link reads "12FS+7 default".
      {kFileIdProject2013, &kLinkData, nullptr},
  };
  for (const Case& c : cases) {
    LinkFields fields(LinkTableSpec{.links = links, .shape = c.writtenAs}, c.fileId);
    fields.Build();
    if (c.predecessors == nullptr) {
      EXPECT_EQ(fields.Predecessors(20).rfind("12FS+7 default,", 0), 0u) << fields.Predecessors(20);
      continue;
    }
    EXPECT_EQ(fields.Predecessors(20), c.predecessors) << "file id " << c.fileId;
    EXPECT_EQ(fields.Successors(12), "20") << "file id " << c.fileId;
    EXPECT_EQ(fields.Successors(16), "20SS") << "file id " << c.fileId;
    EXPECT_EQ(fields.Successors(17), "20FF-1 hrs") << "file id " << c.fileId;
    EXPECT_TRUE(fields.aborts().empty());
  }
}

TEST(LinkTableTest, ADocumentWithoutLinksShowsOneBlank) {
  LinkFields links(LinkTableSpec{});
  links.Build();
  EXPECT_EQ(links.table().records, nullptr);
  EXPECT_EQ(links.Predecessors(1), " ");
  EXPECT_EQ(links.Successors(1), " ");
  // Without the streams the table is never built.
  FieldRecorder recorder(kFileIdProject2010);
  recorder.get()->state.taskRecord.uniqueId = 1;
  PutPredecessors(recorder.get());
  PutSuccessors(recorder.get());
  EXPECT_EQ(recorder.Written(), "  ");
}

// A count that claims items FixedMeta does not hold (or that is itself read
// past the end) stands for links between no tasks: the table exists, so a
// task shows empty lists, not the blank of a plan without links, and the
// ids 0xFFFFFFFF are filed once, however large the count. A count read from
// the stream that claims what it does not hold is damage, reported once.
TEST(LinkTableTest, ItemsPastTheStreamAreOneLinkBetweenNoTasks) {
  const std::map<std::string, std::vector<uint8_t>> emptyStreams = {{"TBkndCons/FixedMeta", {}},
                                                                    {"TBkndCons/FixedData", {}}};
  struct Case {
    const char* what;
    std::map<std::string, std::vector<uint8_t>> streams;
    size_t aborts;
  } const cases[] = {
      {"empty streams", emptyStreams, 0},
      {"a count of 3 and no item", LinkTableSpec{.storedCount = 3}.Streams(), 1},
      {"a FixedMeta header cut short", {{"TBkndCons/FixedMeta", {0xBA, 0xAD, 0xDF, 0xFA, 4, 0, 0, 0, 2}}}, 0},
  };
  for (const Case& c : cases) {
    LinkFields links(c.streams);
    links.Build();
    EXPECT_EQ(links.table().count, 1u) << c.what;
    EXPECT_EQ(links.Predecessors(1), "") << c.what;
    EXPECT_EQ(links.Successors(1), "") << c.what;
    EXPECT_EQ(links.Predecessors(kNoTask), "4294967295") << c.what;
    EXPECT_EQ(links.Successors(kNoTask), "4294967295") << c.what;
    EXPECT_EQ(links.aborts(), std::vector<uint32_t>(c.aborts, kAbortDamagedData)) << c.what;
  }
}

TEST(LinkTableTest, TheStoredCountNeverReachesPastTheItems) {
  const std::vector<LinkSpec> three = {{1, 2}, {2, 3}, {3, 4}};
  struct Case {
    uint32_t storedCount;
    const char* successorsOf3;
    uint32_t records;
    const char* successorsOfNoTask;  // null: no such record
  } const cases[] = {
      {3, "4", 4, nullptr},
      // More than are written: one link between no tasks stands for the rest.
      {4, "4", 5, "4294967295"},
      {0xFFFFFFFF, "4", 5, "4294967295"},
      // Fewer than are written: the count rules.
      {2, "", 3, nullptr},
  };
  for (const Case& c : cases) {
    LinkFields links(LinkTableSpec{.links = three, .storedCount = c.storedCount});
    links.Build();
    EXPECT_EQ(links.Successors(1), "2") << "count " << c.storedCount;
    EXPECT_EQ(links.Successors(3), c.successorsOf3) << "count " << c.storedCount;
    EXPECT_EQ(links.table().count, c.records) << "count " << c.storedCount;
    if (c.successorsOfNoTask == nullptr) {
      EXPECT_EQ(LinkTable::Find(&links.table(), kNoTask), nullptr) << "count " << c.storedCount;
    } else {
      EXPECT_EQ(links.Successors(kNoTask), c.successorsOfNoTask) << "count " << c.storedCount;
    }
    // Only a count beyond the items is damage.
    EXPECT_EQ(links.aborts().size(), c.successorsOfNoTask != nullptr ? 1u : 0u) << "count " << c.storedCount;
  }
}

TEST(LinkTableTest, AnItemCutShortCountsWhileItsOffsetIsWhole) {
  // The last item's offset ends 8 bytes into the item; its closing word is
  // not read.
  std::map<std::string, std::vector<uint8_t>> streams = LinkTableSpec{.links = {{1, 2}, {5, 6}}}.Streams();
  std::vector<uint8_t>& meta = streams["TBkndCons/FixedMeta"];
  for (size_t cut : {size_t{0}, size_t{2}, size_t{3}}) {
    std::map<std::string, std::vector<uint8_t>> cutStreams = streams;
    cutStreams["TBkndCons/FixedMeta"].resize(meta.size() - cut);
    LinkFields links(cutStreams);
    links.Build();
    EXPECT_EQ(links.Successors(5), cut <= 2 ? "6" : "") << cut << " bytes cut";
    EXPECT_EQ(links.Successors(1), "2") << cut << " bytes cut";
  }
}

TEST(LinkTableTest, AnOffsetPastTheDataReadsAsEndOfData) {
  // FixedData holds four 20-byte items (80 bytes). The second link's offset
  // lies past the end, and so does the fourth's, so far that a 32-bit
  // position would wrap to the start; the third's lets its successor id run
  // 2 bytes past the end, each missing byte reading as 0xFF.
  LinkFields links(LinkTableSpec{.links = {{1, 2}, {3, 4}, {5, 6}, {8, 9}},
                                 .dataOffsets = {{1, 1000}, {2, 70}, {3, 0xFFFFFFFE}}});
  links.Build();
  EXPECT_EQ(links.Successors(1), "2");
  EXPECT_EQ(links.Predecessors(kNoTask), "4294967295,4294967295");
  EXPECT_EQ(links.Successors(kNoTask), "4294967295,4294967295");
  EXPECT_EQ(links.Successors(8), "");
  EXPECT_EQ(links.Successors(3), "");
  // From byte 74: the last item's lag unit (7) and lag, then the end; the
  // item's type and lag lie past the stream, so it shows as a plain link.
  EXPECT_EQ(links.Successors(7), "4294901760");
  // Items read from outside the stream: damage, reported once.
  EXPECT_EQ(links.aborts(), std::vector<uint32_t>{kAbortDamagedData});
}

TEST(LinkTableTest, TheSameLinkTwiceIsListedTwice) {
  LinkFields links(LinkTableSpec{.links = {{1, 2}, {1, 2}, {3, 2}, {1, 2}}});
  links.Build();
  EXPECT_EQ(links.Predecessors(2), "1,1,3,1");
  EXPECT_EQ(links.Successors(1), "2,2,2");
  EXPECT_EQ(links.Successors(3), "2");
}

TEST(LinkTableTest, ListsAndRecordsGrowPastTheirFirstRoom) {
  // Task 100 follows 25 tasks, and task 200 leads 25 others: two lists and
  // the record array (52 records) grow more than once.
  LinkTableSpec spec;
  for (uint32_t id = 1; id <= 25; ++id) spec.links.push_back({id, 100});
  for (uint32_t id = 201; id <= 225; ++id) spec.links.push_back({200, id});
  LinkFields links(spec);
  links.Build();
  EXPECT_EQ(links.Predecessors(100), IdList(1, 25));
  EXPECT_EQ(links.Successors(200), IdList(201, 225));
  for (uint32_t id : {1u, 10u, 11u, 25u}) EXPECT_EQ(links.Successors(id), "100") << "task " << id;
  for (uint32_t id : {201u, 211u, 225u}) EXPECT_EQ(links.Predecessors(id), "200") << "task " << id;
  EXPECT_EQ(links.table().count, 52u);
}

TEST(LinkTableTest, ExhaustedMemoryKeepsWhatWasFiledAndReportsOnce) {
  LinkTableSpec spec;
  for (uint32_t id = 1; id <= 14; ++id) spec.links.push_back({id, 50});
  for (uint32_t id = 1; id <= 12; ++id) spec.links.push_back({50, 100 + id});
  LinkFields links(spec);
  links.Build();
  std::map<uint32_t, std::pair<std::string, std::string>> whole;
  for (uint32_t id : {1u, 7u, 14u, 50u, 101u, 112u}) whole[id] = {links.Predecessors(id), links.Successors(id)};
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
        EXPECT_EQ(predecessors, " ") << "allocation " << n;
        continue;
      }
      EXPECT_EQ(lists.first.rfind(predecessors, 0), 0u) << "task " << id << ", allocation " << n;
      EXPECT_EQ(lists.second.rfind(successors, 0), 0u) << "task " << id << ", allocation " << n;
    }
    links.Release();
  });
  EXPECT_GT(clean, 3u);
}

// Whole plans through the filter library: the two fields of every task.
struct TaskLinks {
  std::map<uint32_t, std::pair<std::string, std::string>> byUniqueId;
};

TaskLinks ReadTaskLinks(const planfixtures::PlanFixture& fixture) {
  TaskLinks out;
  const std::vector<uint8_t> file = fixture.Bytes();
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/links.mpp");
  EXPECT_NE(document, nullptr);
  if (document == nullptr) return out;
  const planhost::DocumentReading reading =
      planhost::ReadDocument(planfilter_test::Filter(), document, fixture.fileId, "links.mpp");
  planhost::CloseStream(document);
  EXPECT_TRUE(reading.run.reachedDocumentEnd);
  for (const planhost::Section& section : reading.document.sections) {
    if (section.name != "Tasks") continue;
    size_t uniqueId = 0, predecessors = 0, successors = 0;
    for (size_t i = 0; i < section.fields.size(); ++i) {
      if (section.fields[i].name == "Unique ID") uniqueId = i;
      if (section.fields[i].name == "Unique ID Predecessors") predecessors = i;
      if (section.fields[i].name == "Unique ID Successors") successors = i;
    }
    for (const auto& record : section.records) {
      if (record.empty()) continue;
      out.byUniqueId[static_cast<uint32_t>(std::stoul(planfilter_test::Shown(record.at(uniqueId))))] = {
          planfilter_test::Shown(record.at(predecessors)), planfilter_test::Shown(record.at(successors))};
    }
  }
  return out;
}

planfixtures::TaskTablePlan FourTasks(uint16_t fileId) {
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  for (uint32_t id = 1; id <= 4; ++id) plan.tasks.push_back(planfixtures::TaskSpec{.uniqueId = id, .name = u"Task"});
  return plan;
}

TEST(LinkTableTest, EveryBlockTableGenerationShowsItsLinksInTaskRecords) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(FourTasks(fileId));
    planfixtures::AddLinkTable(fixture, LinkTableSpec{.links = {{1, 3}, {2, 3, 3, 9600}, {3, 4}}});
    const TaskLinks links = ReadTaskLinks(fixture);
    const std::map<uint32_t, std::pair<std::string, std::string>> expected = {
        {1, {"", "3"}}, {2, {"", "3SS+16 hrs"}}, {3, {"1,2SS+16 hrs", "4"}}, {4, {"3", ""}}};
    for (const auto& [id, lists] : expected) {
      ASSERT_TRUE(links.byUniqueId.contains(id)) << "file id " << fileId << ", task " << id;
      EXPECT_EQ(links.byUniqueId.at(id), lists) << "file id " << fileId << ", task " << id;
    }
  }
}

TEST(LinkTableTest, APlanWithoutLinksShowsOneBlankInEveryTask) {
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(FourTasks(kFileIdProject2010));
  const TaskLinks without = ReadTaskLinks(fixture);
  // Links between tasks the plan lacks: a link table, no record of these.
  planfixtures::AddLinkTable(fixture, LinkTableSpec{.links = {{70, 71}}});
  const TaskLinks unrelated = ReadTaskLinks(fixture);
  ASSERT_EQ(without.byUniqueId.size(), 4u);
  ASSERT_EQ(unrelated.byUniqueId.size(), 4u);
  for (uint32_t id = 1; id <= 4; ++id) {
    EXPECT_EQ(without.byUniqueId.at(id), std::make_pair(std::string(" "), std::string(" "))) << "task " << id;
    EXPECT_EQ(unrelated.byUniqueId.at(id), std::make_pair(std::string(), std::string())) << "task " << id;
  }
}

}  // namespace
