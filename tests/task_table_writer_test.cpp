// The test-plan builder's task tables, read back with the filter's own
// indexes and readers: in each block-table generation the rows are indexed
// with their numbers, unique ids, ordinals and flag words, the project
// summary record measures the record size of the generation's layout, each
// row's variable items are found and its texts read, and its second fixed
// data carries its GUID and schedule flags as the loaders decode them.
// Also the calendar, keyed-text and "Props" streams, dates and GUIDs.
#include "fixtures/task_table_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/var_index.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"
#include "tasks/task_fixed_layouts.h"
#include "tests/support/holder_text.h"
#include "tests/support/recording_host.h"
#include "tests/support/table_streams.h"

namespace {

using planfilter_test::HostedInstance;
using planfilter_test::TextOf;
using planfilter_test::MemoryReader;
using planfixtures::Guid;
using planfixtures::Stamp;
using planfixtures::StampAt;
using planfixtures::TaskItemFlag;
using planfixtures::TaskSpec;
using planfixtures::TaskTablePlan;
using Streams = std::map<std::string, std::vector<uint8_t>>;

uint16_t U16At(const std::vector<uint8_t>& bytes, size_t at) {
  return at + 2 <= bytes.size() ? static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0xFFFF;
}
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(U16At(bytes, at)) | static_cast<uint32_t>(U16At(bytes, at + 2)) << 16;
}

// The text of a holder, up to its first zero unit.
// A plan of three tasks with a gap in their numbering (rows 1, 2, 4), two
// outline levels, dates, a duration, texts, flags and GUIDs.
TaskTablePlan ThreeTasks(uint16_t fileId) {
  TaskTablePlan plan{.fileId = fileId};
  plan.projectSummary = TaskSpec{.name = u"Project"};
  plan.projectSummary->AtLevel(0).guid = Guid::Parse("{00000000-0000-0000-0000-00000000000A}");
  plan.tasks.push_back(TaskSpec{.uniqueId = 11, .name = u"Design"}
                           .Between(StampAt(2024, 1, 15, 8), StampAt(2024, 1, 19, 17))
                           .Lasting(planfixtures::Hours(40), 7)
                           .Text(1, u"first")
                           .Text(30, u"last"));
  plan.tasks.push_back(TaskSpec{.uniqueId = 12, .name = u"Sketch", .flags = {TaskItemFlag::kFlag58}}.AtLevel(2));
  plan.tasks.push_back(TaskSpec{.uniqueId = 14, .rowNumber = 4, .name = u"Review", .flags = {TaskItemFlag::kFlag73}});
  plan.tasks[0].guid = Guid::Parse("3B94BA7C-903A-4D5B-BC80-CB9C13792B75");
  plan.tasks[1].scheduleFlags = 0x34;
  return plan;
}

struct GenerationCase {
  uint16_t fileId;
  uint32_t recordBytes;  // the size the summary record measures
  TaskFixedLayout layout;
  uint32_t fixed2EntryBytes;  // 0: no second fixed data
};
const GenerationCase kGenerationCases[] = {
    {kFileIdProject2000, kLongTaskRecordBytes, TaskFixedLayout::kLong, 0},
    {kFileIdProject2007, kLongTaskRecordBytes, TaskFixedLayout::kLong, 86},
    {kFileIdProject2010, kLongTaskRecordBytes, TaskFixedLayout::kLong, 92},
    {kFileIdProject2013, kProject2013TaskRecordBytes, TaskFixedLayout::kProject2013, 93},
};

class TaskTableWriterTest : public ::testing::Test {
 protected:
  ~TaskTableWriterTest() override { FixedIndex::Release(&index()); }
  FixedIndex& index() { return instance_.indexes().task; }
  HostedInstance instance_;
};

TEST_F(TaskTableWriterTest, EachGenerationsTablesReadBackThroughTheIndexes) {
  for (const GenerationCase& c : kGenerationCases) {
    SCOPED_TRACE("file id " + std::to_string(c.fileId));
    FixedIndex::Release(&index());
    instance_.indexes().taskBuilt = 0;
    instance_.indexes().taskVar = VarIndex{};  // its cached stream lengths
    instance_.get()->state.document.fileId = c.fileId;
    const TaskTablePlan plan = ThreeTasks(c.fileId);
    EXPECT_EQ(plan.RecordBytes(), c.recordBytes);
    EXPECT_EQ(plan.Layout(), c.layout);
    Streams streams = plan.Streams();
    const std::vector<uint8_t>& meta = streams["TBkndTask/FixedMeta"];
    const std::vector<uint8_t>& data = streams["TBkndTask/FixedData"];
    const FixedTableShape& shape = *GenerationTraitsOf(c.fileId).fixedMeta->tasks;

    // The header: every item counted, the end bound at the end of the
    // records; the summary record (first word 0) is the last item before the
    // indexed ones, and the distance to the next record is the record size.
    const uint32_t leading = (shape.firstItemOffset - 16) / shape.itemSize;
    EXPECT_EQ(meta.size(), shape.firstItemOffset + 3 * shape.itemSize);
    EXPECT_EQ(U32At(meta, 8), leading + 3);
    EXPECT_EQ(U32At(meta, 12), data.size());
    const size_t summaryItem = 16 + (leading - 1) * shape.itemSize;
    const uint32_t summaryOffset = U32At(meta, summaryItem + 4);
    EXPECT_EQ(U32At(data, summaryOffset), 0u);
    EXPECT_EQ(U32At(meta, summaryItem + shape.itemSize + 4) - summaryOffset, c.recordBytes);
    EXPECT_EQ(data.size(), summaryOffset + 4 * c.recordBytes);
    for (uint32_t k = 0; k + 1 < leading; ++k) EXPECT_NE(U32At(data, U32At(meta, 16 + k * shape.itemSize + 4)), 0u);

    MemoryReader metaReader(meta), dataReader(data), varMeta(streams["TBkndTask/VarMeta"]),
        var2Data(streams["TBkndTask/Var2Data"]);
    uint8_t built = 0;
    ASSERT_EQ(FixedIndex::Build(&index(), metaReader.get(), dataReader.get(), shape, &built, instance_.get()), 1u);
    VarIndex::Build(&index(), kTableTasks, varMeta.get(), instance_.get());
    EXPECT_TRUE(instance_.aborts().empty());

    const FixedIndexNode* node = index().cursor;
    while (node->prev != nullptr) node = node->prev;
    struct Row {
      uint32_t rowId, uniqueId, ordinal;
      const char16_t* name;
      uint16_t level;
    };
    const Row rows[] = {{1, 11, leading, u"Design", 1}, {2, 12, leading + 1, u"Sketch", 2}, {4, 14, leading + 2, u"Review", 1}};
    const bool indexed = GenerationTraitsOf(c.fileId).varMeta == VarMetaForm::kIndexedItems;
    for (const Row& row : rows) {
      ASSERT_NE(node, nullptr);
      const FixedRowEntry& entry = *node->entry;
      EXPECT_EQ(entry.rowId, row.rowId);
      EXPECT_EQ(entry.uniqueId, row.uniqueId);
      EXPECT_EQ(entry.ordinal, row.ordinal);
      const TaskFixedShape* fixed = TaskFixedShapeOf(c.layout);
      EXPECT_EQ(U16At(data, entry.dataOffset + fixed->outlineLevel), row.level);
      // The 12-byte items are indexed; the 2000 generation's are scanned.
      if (indexed) {
        EXPECT_EQ(U32At(streams["TBkndTask/VarMeta"], entry.varMetaPos), row.uniqueId);
      }

      // The first item of the row is its name.
      VarItemScan scan = VarItemScan::Start(varMeta.get(), row.uniqueId, entry.varMetaPos, varMeta.size());
      uint16_t type = 0;
      uint32_t offset = 0;
      if (indexed) {
        ASSERT_TRUE(VarItemScan::Next(&scan, &type, &offset));
      } else {
        for (size_t at = 24;; at += 8) {
          ASSERT_LT(at, varMeta.size());
          if (U16At(streams["TBkndTask/VarMeta"], at) != row.uniqueId) continue;
          type = U16At(streams["TBkndTask/VarMeta"], at + 2);
          offset = U32At(streams["TBkndTask/VarMeta"], at + 4);
          break;
        }
      }
      EXPECT_EQ(type, planfixtures::NameItemType(c.fileId));
      StringHolder name{};
      ReadVarString(var2Data.get(), &name, offset, 0, var2Data.size(), instance_.get());
      EXPECT_EQ(TextOf(name), row.name);
      ReleaseStringHolder(&name);

      // The second fixed data: the row's GUID at its block, found by ordinal.
      if (c.fixed2EntryBytes != 0) {
        const std::vector<uint8_t>& fixed2Meta = streams["TBkndTask/Fixed2Meta"];
        EXPECT_EQ(fixed2Meta.size(), 16 + c.fixed2EntryBytes * (leading + 3));
        const size_t at = 16 + c.fixed2EntryBytes * entry.ordinal;
        const uint32_t block = U32At(fixed2Meta, at + 4);
        const TaskSpec task = ThreeTasks(c.fileId).tasks[static_cast<size_t>(&row - rows)];
        const std::array<uint8_t, 16> guid = task.guid.FileBytes();
        EXPECT_TRUE(std::equal(guid.begin(), guid.end(), streams["TBkndTask/Fixed2Data"].begin() + block));
      }
      node = node->next;
    }
    EXPECT_EQ(node, nullptr);
  }
}

// The flags a test names land in the words the index keeps, per generation.
TEST_F(TaskTableWriterTest, ItemFlagsSitInTheirGenerationsBits) {
  struct Case {
    uint16_t fileId;
    TaskItemFlag flag;
    uint32_t flags1;
    uint16_t flags2;
    uint32_t word3;
  };
  const Case cases[] = {
      {kFileIdProject2010, TaskItemFlag::kFlaggedEmpty, 0x4, 0, 0},
      {kFileIdProject2010, TaskItemFlag::kFlag59, 0x10000000, 0, 0},
      {kFileIdProject2007, TaskItemFlag::kFlag62, 0, 0x200, 0},
      {kFileIdProject2013, TaskItemFlag::kFlag58, 0x4000, 0, 0},
      {kFileIdProject2013, TaskItemFlag::kFlag74, 0, 0x8, 0},
      {kFileIdProject2013, TaskItemFlag::kFlag73, 0, 0, 0x8000},
      {kFileIdProject2013, TaskItemFlag::kFlaggedEmpty, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file id " + std::to_string(c.fileId) + ", flag " + std::to_string(static_cast<int>(c.flag)));
    TaskTablePlan plan{.fileId = c.fileId};
    plan.tasks.push_back(TaskSpec{.uniqueId = 5, .name = u"T", .flags = {c.flag}, .flagWord = 0x2});
    Streams streams = plan.Streams();
    const std::vector<uint8_t>& meta = streams["TBkndTask/FixedMeta"];
    const size_t at = kTaskFixedMeta.firstItemOffset;
    EXPECT_EQ(U32At(meta, at + 8), c.flags1);
    EXPECT_EQ(U16At(meta, at + 12), c.flags2);
    EXPECT_EQ(U32At(meta, at + 14), c.word3);
    const FixedTableShape& shape = *GenerationTraitsOf(c.fileId).fixedMeta->tasks;
    const uint32_t high = shape.highFlagsOffset != 0 ? U32At(meta, at + shape.highFlagsOffset) : 0;
    EXPECT_EQ(shape.FlagWord(U32At(meta, at + shape.extraWordOffset), high), 0x2u);
  }
}

// Where the application keeps Flag1 and Flag20 of a task in its "FixedMeta"
// item, as the plans it saves show them.
TEST(TaskTableWriter, WritesTheFlagWordWhereEachGenerationKeepsIt) {
  struct Case {
    uint16_t fileId;
    unsigned flag;
    size_t byte;
    uint8_t value;
  };
  const Case cases[] = {
      {kFileIdProject2007, 1, 37, 0x20}, {kFileIdProject2007, 20, 40, 0x01},
      {kFileIdProject2010, 1, 35, 0x40}, {kFileIdProject2010, 20, 38, 0x02},
      // 2013: two runs of ten, from bit 1 of byte 24 and from bit 1 of byte 33.
      {kFileIdProject2013, 1, 24, 0x02}, {kFileIdProject2013, 10, 25, 0x04},
      {kFileIdProject2013, 11, 33, 0x02}, {kFileIdProject2013, 20, 34, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file id " + std::to_string(c.fileId) + ", Flag" + std::to_string(c.flag));
    TaskTablePlan plan{.fileId = c.fileId};
    plan.tasks.push_back(TaskSpec{.uniqueId = 5, .name = u"T", .flagWord = 1u << c.flag});
    Streams streams = plan.Streams();
    const std::vector<uint8_t>& meta = streams["TBkndTask/FixedMeta"];
    const size_t at = kTaskFixedMeta.firstItemOffset;
    for (size_t byte = 18; byte < kTaskFixedMeta.itemSize; ++byte)
      EXPECT_EQ(meta[at + byte], byte == c.byte ? c.value : 0) << "byte " << byte;
  }
}

// The schedule flag byte decodes, by the loaders' rule, to the value given:
// byte 8 itself before 2013, ((byte 8 >> 4) AND byte 9) OR (byte 9 AND 0xF0)
// in 2013.
TEST(TaskTableWriter, ScheduleFlagsDecodeToTheirValueInEveryGeneration) {
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    TaskTablePlan plan{.fileId = fileId};
    for (uint32_t value = 0; value < 256; ++value)
      plan.tasks.push_back(TaskSpec{.uniqueId = value + 1, .scheduleFlags = static_cast<uint8_t>(value)});
    Streams streams = plan.Streams();
    const std::vector<uint8_t>& fixed2Meta = streams["TBkndTask/Fixed2Meta"];
    const uint32_t entry = planfixtures::TaskFixed2EntryBytes(fileId);
    for (uint32_t value = 0; value < 256; ++value) {
      const size_t at = 16 + entry * (value + 4) + 8;
      const uint8_t b8 = fixed2Meta[at], b9 = fixed2Meta[at + 1];
      const uint8_t decoded =
          fileId == kFileIdProject2013 ? static_cast<uint8_t>(((b8 >> 4) & b9) | (b9 & 0xF0)) : b8;
      EXPECT_EQ(decoded, value) << "file id " << fileId;
    }
  }
  // Bytes as stored, for the rule's own cases.
  TaskTablePlan plan{.fileId = kFileIdProject2013};
  plan.tasks.push_back(TaskSpec{.uniqueId = 1, .scheduleBytes = std::array<uint8_t, 2>{0x5A, 0x3C}});
  Streams streams = plan.Streams();
  EXPECT_EQ(streams["TBkndTask/Fixed2Meta"][16 + 93 * 4 + 8], 0x5A);
  EXPECT_EQ(streams["TBkndTask/Fixed2Meta"][16 + 93 * 4 + 9], 0x3C);
}

TEST(TaskTableWriter, GuidsKeepTheirFirstGroupsLittleEndianAndTheRestInTextOrder) {
  const std::array<uint8_t, 16> expected = {0x7C, 0xBA, 0x94, 0x3B, 0x3A, 0x90, 0x5B, 0x4D,
                                            0xBC, 0x80, 0xCB, 0x9C, 0x13, 0x79, 0x2B, 0x75};
  EXPECT_EQ(Guid::Parse("{3B94BA7C-903A-4D5B-BC80-CB9C13792B75}").FileBytes(), expected);
  EXPECT_EQ(Guid::Parse("3b94ba7c903a4d5bbc80cb9c13792b75"), Guid::Parse("{3B94BA7C-903A-4D5B-BC80-CB9C13792B75}"));
}

TEST(TaskTableWriter, DaysCountFromTheLastDayOf1983) {
  struct Case {
    int year;
    unsigned month, day;
    uint16_t number;
  };
  const Case cases[] = {{1983, 12, 31, 0}, {1984, 1, 1, 1}, {1984, 3, 1, 61}, {2014, 11, 28, 11290},
                        {2024, 1, 15, 14625}, {1983, 12, 30, planfixtures::kNoDay}, {2163, 6, 6, planfixtures::kNoDay}};
  for (const Case& c : cases)
    EXPECT_EQ(planfixtures::DayOf(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  const Stamp stamp = StampAt(2024, 1, 15, 8, 30);
  EXPECT_EQ(stamp.time, 8 * 600 + 300);
}

// The record size and layout: the generation's usual one, a size given, or
// a size that selects no layout (records then carry their identifiers only).
TEST(TaskTableWriter, RecordsTakeTheLayoutTheirSizeSelects) {
  struct Case {
    uint16_t fileId;
    uint32_t recordBytes;
    TaskFixedLayout layout;
  };
  const Case cases[] = {
      {kFileIdProject2000, kShortTaskRecordBytes, TaskFixedLayout::kShort},
      {kFileIdProject2010, kShortTaskRecordBytes, TaskFixedLayout::kShort},
      {kFileIdProject2010, kProject2013TaskRecordBytes, TaskFixedLayout::kNone},
      {kFileIdProject2013, kLongTaskRecordBytes, TaskFixedLayout::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file id " + std::to_string(c.fileId) + ", " + std::to_string(c.recordBytes) + " bytes");
    TaskTablePlan plan{.fileId = c.fileId, .recordBytes = c.recordBytes};
    plan.projectSummary = TaskSpec{};
    plan.tasks.push_back(TaskSpec{.uniqueId = 3}.AtLevel(5));
    EXPECT_EQ(plan.Layout(), c.layout);
    Streams streams = plan.Streams();
    const std::vector<uint8_t>& data = streams["TBkndTask/FixedData"];
    const uint32_t record = U32At(streams["TBkndTask/FixedMeta"], kTaskFixedMeta.firstItemOffset + 4);
    EXPECT_EQ(data.size(), record + c.recordBytes);
    if (const TaskFixedShape* shape = TaskFixedShapeOf(c.layout)) {
      EXPECT_EQ(U16At(data, record + shape->outlineLevel), 5);
    } else {
      EXPECT_TRUE(std::all_of(data.begin() + record + 8, data.end(), [](uint8_t b) { return b == 0; }));
    }
  }
}

// Records stored out of item order, and a header that counts fewer items
// than it holds: the faults the record-size measurement must survive.
TEST(TaskTableWriter, RecordOrderAndHeaderCanDepartFromTheItems) {
  TaskTablePlan plan{.fileId = kFileIdProject2010, .itemCount = 5, .recordOrder = {2, 0, 1}};
  plan.projectSummary = TaskSpec{};
  for (uint32_t uid : {1u, 2u, 3u}) plan.tasks.push_back(TaskSpec{.uniqueId = uid});
  Streams streams = plan.Streams();
  const std::vector<uint8_t>& meta = streams["TBkndTask/FixedMeta"];
  const std::vector<uint8_t>& data = streams["TBkndTask/FixedData"];
  EXPECT_EQ(U32At(meta, 8), 5u);
  std::vector<uint32_t> offsets;
  for (int k = 3; k < 7; ++k) offsets.push_back(U32At(meta, 16 + 47 * k + 4));
  // The summary's record, then those of the third, first and second tasks.
  EXPECT_EQ(offsets[3] - offsets[0], kLongTaskRecordBytes);
  EXPECT_EQ(offsets[1] - offsets[0], kLongTaskRecordBytes * 2);
  EXPECT_EQ(offsets[2] - offsets[0], kLongTaskRecordBytes * 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(U32At(data, offsets[static_cast<size_t>(i) + 1]), static_cast<uint32_t>(i + 1));
}

// The calendars: the ordinal of a calendar id is its "FixedMeta" entry, its
// GUID at the "Fixed2Data" block of that entry, its name a type-1 item.
TEST(TaskTableWriter, CalendarsAreFoundByIdAsTheLookupsFindThem) {
  TaskTablePlan plan{.fileId = kFileIdProject2010};
  plan.calendars = {{1, u"Standard", Guid::Parse("C0F0AC23-3C5C-4231-B22B-6DEF138634ED")}, {7, u"Night", {}}};
  Streams streams = plan.Streams();
  const std::vector<uint8_t>& meta = streams["TBkndCal/FixedMeta"];
  const std::vector<uint8_t>& data = streams["TBkndCal/FixedData"];
  const std::vector<uint8_t>& fixed2Meta = streams["TBkndCal/Fixed2Meta"];
  const uint32_t count = U32At(meta, 8);
  ASSERT_EQ(U32At(fixed2Meta, 8), count);
  // The last entry whose record opens with the id.
  auto ordinalOf = [&](uint16_t id) {
    uint32_t found = 0;
    for (uint32_t k = 0; k < count; ++k)
      if (U16At(data, U32At(meta, 16 + 10 * k + 4)) == id) found = k;
    return found;
  };
  const uint32_t standard = ordinalOf(1);
  EXPECT_NE(standard, 1u);
  const uint32_t entryBytes = (static_cast<uint32_t>(fixed2Meta.size()) - 16) / count;
  const uint32_t block = U32At(fixed2Meta, 16 + entryBytes * standard + 4);
  const std::array<uint8_t, 16> guid = plan.calendars[0].guid.FileBytes();
  EXPECT_TRUE(std::equal(guid.begin(), guid.end(), streams["TBkndCal/Fixed2Data"].begin() + block));
  EXPECT_EQ(ordinalOf(7), standard + 1);

  MemoryReader varMeta(streams["TBkndCal/VarMeta"]), var2Data(streams["TBkndCal/Var2Data"]);
  VarItemScan scan = VarItemScan::Start(varMeta.get(), 7, 0, varMeta.size());
  uint16_t type = 0;
  uint32_t offset = 0;
  ASSERT_TRUE(VarItemScan::Next(&scan, &type, &offset));
  EXPECT_EQ(type, 1);
  HostedInstance instance;
  StringHolder name{};
  ReadVarString(var2Data.get(), &name, offset, 0, var2Data.size(), instance.get());
  EXPECT_EQ(TextOf(name), u"Night");
  ReleaseStringHolder(&name);
}

// A reading of "Props" by its search rule: the text of each unique id, and
// nothing for another one.
std::u16string PropsText(const std::vector<uint8_t>& props, uint32_t uniqueId) {
  for (size_t pos = 16; pos + 12 <= props.size();) {
    const uint32_t size = U32At(props, pos);
    const size_t b = pos + 12;
    if (U32At(props, pos + 4) == 0x024000A2) {
      const uint32_t k = U32At(props, b + 8);
      for (uint32_t e = 0; 12 + 16 * e < k; ++e) {
        const uint32_t x = U32At(props, b + 12 + 16 * e) % 0x20000, p1 = U32At(props, b + 16 + 16 * e) % 0x20000,
                       p2 = U32At(props, b + 20 + 16 * e) % 0x20000;
        const uint8_t kind = props[b + 16 + x];
        if ((kind != 1 && kind != 8) || U32At(props, b + p1) != uniqueId) continue;
        const size_t q = b + 18 + p2;
        const size_t t = q + U32At(props, q) + 28;
        std::u16string text;
        for (size_t i = 0; i + 2 <= U32At(props, t) - 6u; i += 2) text.push_back(static_cast<char16_t>(U16At(props, t + 10 + i)));
        if (!text.empty() && text.back() == 0) text.pop_back();
        return text;
      }
    }
    pos = b + size;
  }
  return u"(none)";
}

TEST(TaskTableWriter, PropsTextsAreFoundByTheirUniqueId) {
  TaskTablePlan plan{.fileId = kFileIdProject2007};
  plan.propsTexts = {{3, u"three"}, {9, u"nine"}};
  // Enough long texts to need more than one block below the 17-bit offsets.
  auto longText = [](uint32_t uid) { return std::u16string(2000, static_cast<char16_t>(u'a' + uid % 26)); };
  for (uint32_t uid = 100; uid < 140; ++uid) plan.propsTexts[uid] = longText(uid);
  const std::vector<uint8_t> props = plan.Streams()["Props"];
  EXPECT_EQ(PropsText(props, 3), u"three");
  EXPECT_EQ(PropsText(props, 9), u"nine");
  EXPECT_EQ(PropsText(props, 139), longText(139));
  EXPECT_EQ(PropsText(props, 4), u"(none)");
}

TEST(TaskTableWriter, KeyedTextsAreType22ItemsOfTheOutlineCodeTable) {
  TaskTablePlan plan{.fileId = kFileIdProject2010, .keyedTexts = {{0x0701, u"Phase 1"}, {0x0702, u"Phase 2"}}};
  Streams streams = plan.Streams();
  const std::vector<uint8_t>& varMeta = streams["TBkndOutlCode/VarMeta"];
  EXPECT_EQ(U32At(varMeta, 8), 2u);
  EXPECT_EQ(varMeta.size(), 24u + 2 * 12);
  EXPECT_EQ(U32At(varMeta, 36), 0x0702u);
  EXPECT_EQ(U16At(varMeta, 44), 22);
  MemoryReader var2Data(streams["TBkndOutlCode/Var2Data"]);
  HostedInstance instance;
  StringHolder text{};
  ReadVarString(var2Data.get(), &text, U32At(varMeta, 40), 0, var2Data.size(), instance.get());
  EXPECT_EQ(TextOf(text), u"Phase 2");
  ReleaseStringHolder(&text);
}

// A fixture with task tables puts them below its plan storage, and the
// filter reads the document to its end.
TEST(TaskTableWriter, PlanFixturesCarryTheTablesIntoTheDocument) {
  for (const GenerationCase& c : kGenerationCases) {
    SCOPED_TRACE("file id " + std::to_string(c.fileId));
    const planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(ThreeTasks(c.fileId));
    const std::vector<uint8_t> file = fixture.Bytes();
    HostStream* document = planhost::OpenDocumentMemory(file, "/plans/tasks.mpp");
    ASSERT_NE(document, nullptr);
    HostStream* plan = nullptr;
    HostStream* table = nullptr;
    HostStream* stream = nullptr;
    ASSERT_EQ(planhost::OpenChild(document, kHostOpenStorage, planfixtures::PlanFixture::PlanStorageOf(c.fileId).c_str(), &plan), 0);
    ASSERT_EQ(planhost::OpenChild(plan, kHostOpenStorage, "TBkndTask", &table), 0);
    ASSERT_EQ(planhost::OpenChild(table, kHostOpenStream, "FixedMeta", &stream), 0);
    std::vector<uint8_t> bytes(4096);
    uint32_t count = 0;
    stream->read(stream, bytes.data(), static_cast<uint32_t>(bytes.size()), &count);
    bytes.resize(count);
    EXPECT_EQ(bytes, fixture.taskTable->Streams()["TBkndTask/FixedMeta"]);
    for (HostStream* s : {stream, table, plan, document}) planhost::CloseStream(s);

    const planfilter_test::Recording recording = planfilter_test::ReadDocument(file, c.fileId);
    EXPECT_TRUE(recording.run.reachedDocumentEnd);
    EXPECT_FALSE(recording.run.stalled);
  }
}

}  // namespace
