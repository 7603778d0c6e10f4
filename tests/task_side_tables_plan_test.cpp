// The task side tables over the streams of test plans that the plan builder
// writes from values: each generation's GUIDs and schedule flags by the
// rows' index ordinals, the calendars' ordinals, GUIDs and names, the keyed
// texts, and the texts in "Props".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blocks/fixed_index.h"
#include "filter/vw_instance.h"
#include "fixtures/task_table_writer.h"
#include "planfilter/generation_traits.h"
#include "storage/buffered_stream.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"
#include "tests/support/holder_text.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/table_streams.h"

namespace {

using planfilter_test::HostedInstance;
using planfilter_test::TextOf;
using planfilter_test::ScriptedStream;
using planfixtures::Guid;
using planfixtures::TaskSpec;
using planfixtures::TaskTablePlan;

// Pairs each stream path the plan builder writes with the StreamSlots member its loaders read
// from. Pointers to members let one table serve every instance, whatever its generation.
const std::map<std::string, StreamSlot StreamSlots::*> kSlots = {
    {"TBkndTask/FixedMeta", &StreamSlots::taskFixedMeta},
    {"TBkndTask/FixedData", &StreamSlots::taskFixedData},
    {"TBkndTask/Fixed2Meta", &StreamSlots::taskFixed2Meta},
    {"TBkndTask/Fixed2Data", &StreamSlots::taskFixed2Data},
    {"TBkndCal/FixedMeta", &StreamSlots::calendarFixedMeta},
    {"TBkndCal/FixedData", &StreamSlots::calendarFixedData},
    {"TBkndCal/VarMeta", &StreamSlots::calendarVarMeta},
    {"TBkndCal/Var2Data", &StreamSlots::calendarVar2Data},
    {"TBkndCal/Fixed2Meta", &StreamSlots::calendarFixed2Meta},
    {"TBkndCal/Fixed2Data", &StreamSlots::calendarFixed2Data},
    {"TBkndOutlCode/VarMeta", &StreamSlots::outlineCodeVarMeta},
    {"TBkndOutlCode/Var2Data", &StreamSlots::outlineCodeVar2Data},
    {"Props", &StreamSlots::props},
};

// The first three groups compare as plain numbers. The record keeps the last eight bytes
// big-endian, so a tail of BC80-CB9C13792B75 must be held as 0xBC80, 0xCB9C1379 and 0x2B75.
void ExpectGuid(const RecordGuid& held, const Guid& guid, const std::string& what) {
  EXPECT_EQ(held.group1, guid.data1) << what;
  EXPECT_EQ(held.group2, guid.data2) << what;
  EXPECT_EQ(held.group3, guid.data3) << what;
  EXPECT_EQ(held.group4, guid.data4[0] << 8 | guid.data4[1]) << what;
  // The first byte is widened to unsigned before its shift: as a promoted int, a byte of 0x80 or
  // more, such as 0xCB, would not fit after moving up 24 bits.
  EXPECT_EQ(held.group5High, uint32_t{guid.data4[2]} << 24 | guid.data4[3] << 16 | guid.data4[4] << 8 | guid.data4[5])
      << what;
  EXPECT_EQ(held.group5Low, guid.data4[6] << 8 | guid.data4[7]) << what;
}

// The plan's streams behind an instance of its generation, with the task
// index built as the task section builds it.
class PlanTables {
 public:
  explicit PlanTables(const TaskTablePlan& plan) : host_(plan.fileId) {
    for (const auto& [path, bytes] : plan.Streams()) {
      const auto slot = kSlots.find(path);
      // A path without a slot in the table is skipped, so the plan may write more streams than
      // these tests need.
      if (slot == kSlots.end()) continue;
      // Held by pointer so that a stream keeps its address while the vector grows, since its
      // reader is created over it.
      streams_.push_back(std::make_unique<ScriptedStream>(bytes));
      readers_.push_back(BufferedStream::Create(streams_.back()->stream()));
      (instance()->state.streams.*slot->second).reader = readers_.back();
    }
    TableIndexes& indexes = instance()->state.indexes;
    // Must follow the loop above, which puts the two readers in their slots. The entry layout
    // comes from the traits of the plan's generation.
    FixedIndex::Build(&indexes.task, instance()->state.streams.taskFixedMeta.reader,
                      instance()->state.streams.taskFixedData.reader,
                      *GenerationTraitsOf(plan.fileId).fixedMeta->tasks, &indexes.taskBuilt, instance());
  }
  // The tables, strings and index go first, while the instance is whole. The slots are then
  // emptied before the readers are released, so the instance is never left pointing at a released
  // reader.
  ~PlanTables() {
    ReleaseTaskTables(instance());
    ReleaseTaskStrings(instance());
    FixedIndex::Release(&instance()->state.indexes.task);
    instance()->state.streams = {};
    for (BufferedStream* reader : readers_) BufferedStream::Release(reader);
  }

  VwInstance* instance() const { return host_.get(); }
  TaskRecord& record() const { return instance()->state.taskRecord; }
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }
  // The index ordinal of the row with this unique id.
  uint32_t OrdinalOf(uint32_t uniqueId) const {
    // The cursor may stand anywhere in the list, so the search first walks back to the head;
    // otherwise rows before the cursor would be missed.
    FixedIndexNode* node = instance()->state.indexes.task.cursor;
    while (node != nullptr && node->prev != nullptr) node = node->prev;
    for (; node != nullptr; node = node->next)
      if (node->entry->uniqueId == uniqueId) return node->entry->ordinal;
    // Marks the test as failed but lets it go on. The 0 returned is also a valid ordinal, so only
    // this message tells the two apart.
    ADD_FAILURE() << "no row of unique id " << uniqueId;
    return 0;
  }

 private:
  // Declared first and so destroyed last, after the streams and the reader list.
  HostedInstance host_;
  std::vector<std::unique_ptr<ScriptedStream>> streams_;
  std::vector<BufferedStream*> readers_;
};

TEST(TaskSideTablesOnPlans, EachRowsGuidAndScheduleFlags) {
  const Guid guids[] = {Guid::Parse("{3B94BA7C-903A-4D5B-BC80-CB9C13792B75}"),
                        Guid::Parse("{00010203-0405-0607-0809-0A0B0C0D0E0F}"),
                        Guid::Parse("{FFEEDDCC-BBAA-9988-7766-554433221100}")};
  // The generations store these flags differently: entry bytes 0x5A and 0x3C give 0x5A in 2010 but
  // 0x34 in 2013. The same values must still come back from each.
  const uint8_t flags[] = {0x08, 0x00, 0x5A};
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    TaskTablePlan plan{.fileId = fileId};
    plan.projectSummary = TaskSpec{.name = u"Project"};
    for (uint32_t i = 0; i < 3; ++i) {
      // The ids are 40, 43 and 46, so a unique id mistaken for an ordinal cannot pass.
      TaskSpec task{.uniqueId = 40 + 3 * i, .name = u"Task"};
      task.guid = guids[i];
      task.scheduleFlags = flags[i];
      plan.tasks.push_back(task);
    }
    PlanTables tables(plan);
    for (uint32_t i = 0; i < 3; ++i) {
      const std::string what = std::to_string(fileId) + ", task " + std::to_string(i);
      // Cleared so that the previous task's GUID and flags cannot satisfy the checks.
      tables.record() = {};
      LoadTaskFixed2(tables.OrdinalOf(40 + 3 * i), tables.instance());
      ExpectGuid(tables.record().taskGuid, guids[i], what);
      EXPECT_EQ(tables.record().scheduleFlags, flags[i]) << what;
    }
    EXPECT_TRUE(tables.aborts().empty()) << fileId;
  }
}

TEST(TaskSideTablesOnPlans, CalendarsKeyedTextsAndPropsTexts) {
  TaskTablePlan plan{.fileId = kFileIdProject2010};
  plan.calendars = {{.uniqueId = 3, .name = u"Standard", .guid = Guid::Parse("{11111111-2222-3333-4444-555555555555}")},
                    {.uniqueId = 9, .name = u"Night shift", .guid = Guid::Parse("{ABCDEF01-2345-6789-ABCD-EF0123456789}")}};
  plan.keyedTexts = {{0x700, u"Design"}, {0x701, u"Build"}};
  for (uint32_t i = 1; i <= 40; ++i) plan.tasks.push_back(TaskSpec{.uniqueId = i, .name = u"T"});
  plan.propsTexts = {{2, u"Second task's text"}, {39, u"Text of 39"}};
  PlanTables tables(plan);
  VwInstance* instance = tables.instance();

  for (const auto& calendar : plan.calendars) {
    // A result of 0 means either the first entry or no entry, so the GUID check below is what
    // shows that the right calendar was found.
    const uint32_t ordinal = FindCalendarIndex(calendar.uniqueId, instance);
    LoadCalendarGuid(ordinal, instance);
    ExpectGuid(instance->state.rowGuids.third, calendar.guid, "calendar " + std::to_string(calendar.uniqueId));
    // The name lookup takes its calendar from the record, not from the ordinal found above.
    tables.record().calendarUid = calendar.uniqueId;
    StringHolder name{};
    LoadCalendarName(&name, instance);
    EXPECT_EQ(TextOf(name), calendar.name);
    ReleaseStringHolder(&name);
  }

  BuildKeyedTextTable(instance);
  const KeyedTextTable& keyed = instance->state.taskTables.keyedTexts;
  // Fatal on a mismatch, because the loop below indexes the entries by the plan's count.
  ASSERT_EQ(keyed.count, plan.keyedTexts.size());
  for (size_t i = 0; i < plan.keyedTexts.size(); ++i) {
    EXPECT_EQ(keyed.entries[i].key, plan.keyedTexts[i].first);
    EXPECT_EQ(TextOf(keyed.entries[i].text), plan.keyedTexts[i].second);
  }

  for (uint32_t uniqueId = 1; uniqueId <= 40; ++uniqueId) {
    // Frees the previous row's text, so that a row without one reads as empty.
    ReleaseTaskStrings(instance);
    tables.record().uniqueId = uniqueId;
    LoadPropsText(instance);
    const auto text = plan.propsTexts.find(uniqueId);
    EXPECT_EQ(TextOf(tables.record().propsText), text == plan.propsTexts.end() ? u"" : text->second) << uniqueId;
  }
  // The flag is set only when the stream has no text table, and later rows then skip the stream.
  // Had row 1, which has no text, set it, the text of row 2 would never be found.
  EXPECT_EQ(instance->save.progress.propsStreamParsed, 0u);
  EXPECT_TRUE(tables.aborts().empty());
}

}  // namespace
