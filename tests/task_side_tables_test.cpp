// The task side tables over streams built in the test: outline numbers, the
// second fixed data (entry sizes, GUID byte order, schedule flags), the keyed
// texts, the calendar lookups, the task table and its duplicate rule, the
// text in "Props" with its done flag, missing streams and exhausted memory.
#include "tasks/task_side_tables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "platform/heap_test_controls.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "tasks/side_table_layouts.h"
#include "tasks/task_writer.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/scripted_stream.h"
#include "tests/support/table_streams.h"
#include "planfilter/generation_traits.h"

namespace {

using planfilter_test::HostedInstance;
using planfilter_test::TextOf;
using planfilter_test::PutU16;
using planfilter_test::PutU32;
using planfilter_test::ScriptedStream;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kDamaged = 9;
constexpr uint32_t kNoMemory = 30;

void PutText(Bytes& bytes, size_t offset, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) PutU16(bytes, offset + 2 * i, text[i]);
}

// A text stored as a u32 byte count and its units with a closing zero, as
// the tables' "Var2Data" streams keep them.
size_t AppendCountedText(Bytes& bytes, const std::u16string& text) {
  const size_t at = bytes.size();
  PutU32(bytes, at, static_cast<uint32_t>(2 * (text.size() + 1)));
  PutText(bytes, at + 4, text);
  PutU16(bytes, at + 4 + 2 * text.size(), 0);
  return at;
}

// An instance of a generation with readers over in-memory streams in its
// stream slots. The side tables and the record's strings are released at
// the end, and every block the test took must be back by then.
class SideTables : public ::testing::Test {
 protected:
  void Use(uint16_t fileId) {
    host_ = std::make_unique<HostedInstance>(fileId);
    ResetOutlineCounters(instance());
  }
  void TearDown() override {
    if (host_ != nullptr) {
      ReleaseTaskTables(instance());
      ReleaseTaskStrings(instance());
      instance()->state.streams = {};
    }
    for (BufferedStream* reader : readers_) BufferedStream::Release(reader);
    readers_.clear();
    host_.reset();
    streams_.clear();
    EXPECT_EQ(PlatformLiveBlocks(), liveBlocks_);
  }

  VwInstance* instance() const { return host_->get(); }
  TaskRecord& record() const { return instance()->state.taskRecord; }
  TaskTables& tables() const { return instance()->state.taskTables; }
  const std::vector<uint32_t>& aborts() const { return host_->aborts(); }

  ScriptedStream* Install(StreamSlot StreamSlots::*slot, Bytes bytes) {
    streams_.push_back(std::make_unique<ScriptedStream>(std::move(bytes)));
    BufferedStream* reader = BufferedStream::Create(streams_.back()->stream());
    readers_.push_back(reader);
    (instance()->state.streams.*slot).reader = reader;
    return streams_.back().get();
  }

  // Gives the record a name, as the variable items would.
  void Name(const std::u16string& name) {
    ReleaseStringHolder(&record().name);
    auto* units = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, 2 * (name.size() + 1)));
    for (size_t i = 0; i < name.size(); ++i) units[i] = name[i];
    record().name = {units, units, static_cast<uint32_t>(name.size() + 1)};
  }

 private:
  int64_t liveBlocks_ = PlatformLiveBlocks();
  std::unique_ptr<HostedInstance> host_;
  std::vector<std::unique_ptr<ScriptedStream>> streams_;
  std::vector<BufferedStream*> readers_;
};

// ---------------------------------------------------------------------------
// Outline numbers.

TEST_F(SideTables, OutlineNumbersFollowTheLevels) {
  const std::string deep256 = [] {
    std::string s = "1";
    for (int i = 1; i < 256; ++i) s += ".1";
    return s;
  }();
  struct Case {
    const char* what;
    std::vector<uint16_t> levels;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {"siblings, children and a jump of two levels", {1, 1, 2, 2, 1, 3}, {"1", "2", "2.1", "2.2", "3", "3.1.1"}},
      {"level 0 empties the number and the depth", {1, 2, 0, 1, 1}, {"1", "1.1", "", "1", "2"}},
      {"back out of a deep level", {1, 2, 3, 3, 1, 2}, {"1", "1.1", "1.1.1", "1.1.2", "2", "2.1"}},
      {"levels past 256 count as 256", {300, 256, 1}, {deep256, deep256.substr(0, deep256.size() - 1) + "2", "2"}},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2007);
    for (size_t i = 0; i < c.levels.size(); ++i) {
      UpdateOutlineNumber(c.levels[i], instance());
      EXPECT_EQ(record().outlineNumber, c.numbers[i]) << c.what << ", row " << i;
    }
    TearDown();
  }
}

TEST_F(SideTables, DeclaringTheTaskSectionAgainRestartsTheCounters) {
  Use(kFileIdProject2010);
  for (uint16_t level : {uint16_t{1}, uint16_t{1}, uint16_t{2}}) UpdateOutlineNumber(level, instance());
  EXPECT_STREQ(record().outlineNumber, "2.1");
  ResetOutlineCounters(instance());
  // The depth is kept: the same level moves its own counter on.
  UpdateOutlineNumber(2, instance());
  EXPECT_STREQ(record().outlineNumber, "1.2");
}

// ---------------------------------------------------------------------------
// Second fixed data.

// A task "Fixed2Meta" of count entries of the given size, in a stream sized
// for entries of paddedBytes, with the row's entry (ordinal) pointing at a
// GUID block in "Fixed2Data".
struct Fixed2 {
  Bytes meta, data;
};
Fixed2 TaskFixed2(uint32_t count, uint32_t entryBytes, uint32_t paddedBytes, uint32_t ordinal, uint8_t byte8,
                  uint8_t byte9) {
  Fixed2 f;
  f.meta.assign(16 + paddedBytes * count, 0);
  PutU32(f.meta, 8, count);
  for (uint32_t k = 0; k < count; ++k) {
    PutU32(f.meta, 16 + entryBytes * k + 4, 32 * k);
    f.meta[16 + entryBytes * k + 8] = 0xEE;  // every other entry's flags
    f.meta[16 + entryBytes * k + 9] = 0xEE;
  }
  f.meta[16 + entryBytes * ordinal + 8] = byte8;
  f.meta[16 + entryBytes * ordinal + 9] = byte9;
  f.data.assign(32 * count, 0xEE);
  for (uint8_t i = 0; i < 16; ++i) f.data[32 * ordinal + i] = static_cast<uint8_t>(i + 1);
  return f;
}

TEST_F(SideTables, SecondFixedDataReadsTheGenerationsEntriesAndSchedulingFlags) {
  // Entries of the size the stream gives where the generation writes that
  // size, else of its usual size, however long the stream is.
  struct Case {
    uint16_t fileId;
    uint32_t entryBytes, streamEntryBytes;  // as written, and as the stream's size suggests
    uint8_t byte8, byte9, scheduleFlags;
  };
  const Case cases[] = {
      {kFileIdProject2007, 86, 86, 0x5A, 0x3C, 0x5A},
      {kFileIdProject2007, 86, 90, 0x5A, 0x3C, 0x5A},
      {kFileIdProject2010, 92, 92, 0x5A, 0x3C, 0x5A},
      {kFileIdProject2010, 92, 93, 0x08, 0x00, 0x08},
      {kFileIdProject2013, 93, 93, 0x5A, 0x3C, 0x34},  // (0x05 AND 0x3C) OR 0x30
      {kFileIdProject2013, 94, 94, 0xF0, 0x0F, 0x0F},
      {kFileIdProject2013, 93, 97, 0x0F, 0xFF, 0xF0},
  };
  for (const Case& c : cases) {
    Use(c.fileId);
    const Fixed2 f = TaskFixed2(5, c.entryBytes, c.streamEntryBytes, 3, c.byte8, c.byte9);
    Install(&StreamSlots::taskFixed2Meta, f.meta);
    Install(&StreamSlots::taskFixed2Data, f.data);
    LoadTaskFixed2(3, instance());
    const RecordGuid& guid = record().taskGuid;
    EXPECT_EQ(guid.group1, 0x04030201u) << c.fileId;
    EXPECT_EQ(guid.group2, 0x0605u);
    EXPECT_EQ(guid.group3, 0x0807u);
    EXPECT_EQ(guid.group4, 0x090Au);  // the last eight bytes big-endian
    EXPECT_EQ(guid.group5High, 0x0B0C0D0Eu);
    EXPECT_EQ(guid.group5Low, 0x0F10u);
    EXPECT_EQ(record().scheduleFlags, c.scheduleFlags) << c.fileId << " " << int(c.byte8) << " " << int(c.byte9);
    EXPECT_TRUE(aborts().empty());
    TearDown();
  }
}

TEST_F(SideTables, SecondFixedDataReportsMissingStreamsAndAnEmptyTable) {
  struct Case {
    const char* what;
    bool meta, data;
    uint32_t count;
    bool stringsFreed;
  };
  const Case cases[] = {
      {"no Fixed2Meta", false, true, 5, true},
      {"no Fixed2Data", true, false, 5, true},
      {"no entries", true, true, 0, false},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2010);
    Name(u"Kept");
    Fixed2 f = TaskFixed2(5, 92, 92, 1, 0x08, 0);
    PutU32(f.meta, 8, c.count);
    if (c.meta) Install(&StreamSlots::taskFixed2Meta, f.meta);
    if (c.data) Install(&StreamSlots::taskFixed2Data, f.data);
    LoadTaskFixed2(1, instance());
    EXPECT_EQ(aborts(), std::vector<uint32_t>{kDamaged}) << c.what;
    EXPECT_EQ(record().name.buffer == nullptr, c.stringsFreed) << c.what;
    EXPECT_EQ(record().taskGuid.group1, 0u) << c.what;
    EXPECT_EQ(record().scheduleFlags, 0u) << c.what;
    TearDown();
  }
}

TEST_F(SideTables, TheGenerationWithoutSideTablesReadsNone) {
  Use(kFileIdProject2000);
  Name(u"Kept");
  // No stream at all: none is missed.
  LoadTaskFixed2(0, instance());
  BuildKeyedTextTable(instance());
  EXPECT_EQ(FindCalendarIndex(5, instance()), 0u);
  LoadCalendarGuid(0, instance());
  StringHolder calendar{};
  LoadCalendarName(&calendar, instance());
  EXPECT_TRUE(aborts().empty());
  EXPECT_EQ(calendar.buffer, nullptr);
  EXPECT_EQ(TextOf(record().name), u"Kept");
  EXPECT_EQ(tables().keyedTexts.entries, nullptr);
}

// ---------------------------------------------------------------------------
// Keyed texts.

// Outline-code "VarMeta" items (key, type, text or none) over "Var2Data".
struct VarItem {
  uint32_t uniqueId;
  uint16_t type;
  std::u16string text;
  bool outside = false;  // the item points past the end of "Var2Data"
};
struct VarTable {
  Bytes meta, data;
};
VarTable MakeVarTable(const std::vector<VarItem>& items, uint32_t declaredCount) {
  VarTable t;
  t.meta.assign(24 + 12 * items.size(), 0);
  PutU32(t.meta, 8, declaredCount);
  t.data.assign(4, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t at = 24 + 12 * i;
    PutU32(t.meta, at, items[i].uniqueId);
    PutU32(t.meta, at + 4, items[i].outside ? 0x7FFFFFF0 : static_cast<uint32_t>(AppendCountedText(t.data, items[i].text)));
    PutU16(t.meta, at + 8, items[i].type);
  }
  return t;
}

TEST_F(SideTables, KeyedTextsHoldEveryTextItemOnce) {
  Use(kFileIdProject2007);
  const VarTable t = MakeVarTable({{7, 22, u"Alpha"},
                                   {8, 5, u"Not a keyed text"},
                                   {9, 22, u"", true},
                                   {7, 22, u"Again"},
                                   {11, 22, u"Beta"}},
                                  1000000);  // more than the stream holds
  Install(&StreamSlots::outlineCodeVarMeta, t.meta);
  ScriptedStream* data = Install(&StreamSlots::outlineCodeVar2Data, t.data);
  BuildKeyedTextTable(instance());
  const KeyedTextTable& keyed = tables().keyedTexts;
  ASSERT_NE(keyed.entries, nullptr);
  struct Expected {
    uint32_t key;
    std::u16string text;
    bool read;
  };
  const Expected expected[] = {{7, u"Alpha", true}, {9, u"", false}, {7, u"Again", true}, {11, u"Beta", true}};
  ASSERT_EQ(keyed.count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(keyed.entries[i].key, expected[i].key) << i;
    EXPECT_EQ(TextOf(keyed.entries[i].text), expected[i].text) << i;
    EXPECT_EQ(keyed.entries[i].text.buffer != nullptr, expected[i].read) << i;
  }
  // A key's first entry answers for it.
  ASSERT_NE(FindKeyedText(keyed, 7), nullptr);
  EXPECT_EQ(TextOf(FindKeyedText(keyed, 7)->text), u"Alpha");
  EXPECT_EQ(TextOf(FindKeyedText(keyed, 11)->text), u"Beta");
  EXPECT_EQ(FindKeyedText(keyed, 8), nullptr);  // not a keyed text
  // Built once: later rows read nothing more.
  data->ResetCounts();
  BuildKeyedTextTable(instance());
  EXPECT_EQ(data->reads, 0);
  EXPECT_EQ(keyed.count, std::size(expected));
  // The item whose text lies outside "Var2Data" is the one damage met.
  EXPECT_EQ(aborts(), std::vector<uint32_t>{kDamaged});
}

TEST_F(SideTables, KeyedTextsWithoutTextItemsOrStreams) {
  Use(kFileIdProject2010);
  const VarTable t = MakeVarTable({{7, 5, u"Alpha"}}, 1);
  Install(&StreamSlots::outlineCodeVarMeta, t.meta);
  Install(&StreamSlots::outlineCodeVar2Data, t.data);
  BuildKeyedTextTable(instance());
  EXPECT_EQ(tables().keyedTexts.entries, nullptr);
  EXPECT_TRUE(aborts().empty());

  TearDown();
  Use(kFileIdProject2010);
  Name(u"Freed");
  Install(&StreamSlots::outlineCodeVarMeta, t.meta);  // no "Var2Data"
  BuildKeyedTextTable(instance());
  EXPECT_EQ(aborts(), std::vector<uint32_t>{kDamaged});
  EXPECT_EQ(record().name.buffer, nullptr);
}

// ---------------------------------------------------------------------------
// Calendars.

// Calendar "FixedMeta" with 10-byte entries for the ids, each pointing at a
// 12-byte "FixedData" record that holds its u16 id where the generation
// keeps it; declaredCount may exceed the entries written.
Fixed2 CalendarFixed(uint16_t fileId, const std::vector<uint16_t>& ids, uint32_t declaredCount) {
  constexpr uint32_t kRecordBytes = 12;
  const uint32_t idAt = CalendarRecordLayoutOf(GenerationTraitsOf(fileId).rowLoaders).calendarId;
  Fixed2 f;
  f.meta.assign(16 + 10 * ids.size(), 0);
  PutU32(f.meta, 8, declaredCount);
  for (size_t k = 0; k < ids.size(); ++k) {
    PutU32(f.meta, 16 + 10 * k + 4, static_cast<uint32_t>(kRecordBytes * k));
    PutU16(f.data, kRecordBytes * k + idAt, ids[k]);
    PutU16(f.data, kRecordBytes * (k + 1) - 2, 0);
  }
  return f;
}

TEST_F(SideTables, CalendarOrdinalIsTheLastEntryOfTheId) {
  struct Case {
    const char* what;
    std::vector<uint16_t> ids;
    uint32_t declared;
    uint32_t calendarUid;
    uint32_t ordinal;
  };
  const Case cases[] = {
      {"the second of two entries of the id", {5, 7, 5}, 3, 5, 2},
      {"a single entry", {5, 7, 5}, 3, 7, 1},
      {"no entry", {5, 7, 5}, 3, 9, 0},
      {"an id above 16 bits", {5, 7, 5}, 3, 0x10005, 0},
      {"no entries", {5, 7, 5}, 0, 5, 0},
      {"entries past the stream leave the ids read", {5, 7}, 5000000, 7, 1},
      {"entries past the stream read 0xFFFF", {5, 0xFFFF}, 6, 0xFFFF, 5},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2013);
    const Fixed2 f = CalendarFixed(kFileIdProject2013, c.ids, c.declared);
    Install(&StreamSlots::calendarFixedMeta, f.meta);
    Install(&StreamSlots::calendarFixedData, f.data);
    EXPECT_EQ(FindCalendarIndex(c.calendarUid, instance()), c.ordinal) << c.what;
    EXPECT_TRUE(aborts().empty()) << c.what;
    TearDown();
  }
}

TEST_F(SideTables, CalendarOrdinalsAreSearchedOncePerCalendar) {
  Use(kFileIdProject2007);
  const Fixed2 f = CalendarFixed(kFileIdProject2007, {5, 7, 5}, 3);
  ScriptedStream* meta = Install(&StreamSlots::calendarFixedMeta, f.meta);
  ScriptedStream* data = Install(&StreamSlots::calendarFixedData, f.data);
  std::vector<uint32_t> answers;
  for (uint32_t uid : {5, 9, 7}) answers.push_back(FindCalendarIndex(uid, instance()));
  meta->ResetCounts();
  data->ResetCounts();
  for (int round = 0; round < 3; ++round)
    for (uint32_t uid : {7, 5, 9}) answers.push_back(FindCalendarIndex(uid, instance()));
  EXPECT_EQ(meta->HostCalls() + data->HostCalls(), 0);
  EXPECT_EQ(answers, (std::vector<uint32_t>{2, 0, 1, 1, 2, 0, 1, 2, 0, 1, 2, 0}));
}

// Rows that each name another calendar: the calendar entries are read in
// one pass on the first lookup, not once per calendar looked up (a plan of
// many calendars and rows would cost their product).
TEST_F(SideTables, CalendarEntriesAreReadOnceForEveryCalendarLookedUp) {
  Use(kFileIdProject2010);
  std::vector<uint16_t> ids;
  for (uint16_t id = 1; id <= 3000; ++id) ids.push_back(id);
  ids.push_back(17);  // a later entry of an id answers for it
  const Fixed2 f = CalendarFixed(kFileIdProject2010, ids, static_cast<uint32_t>(ids.size()));
  ScriptedStream* meta = Install(&StreamSlots::calendarFixedMeta, f.meta);
  ScriptedStream* data = Install(&StreamSlots::calendarFixedData, f.data);
  EXPECT_EQ(FindCalendarIndex(1, instance()), 0u);
  meta->ResetCounts();
  data->ResetCounts();
  for (uint32_t uid = 2; uid <= 3000; ++uid) ASSERT_EQ(FindCalendarIndex(uid, instance()), uid == 17 ? 3000u : uid - 1);
  EXPECT_EQ(FindCalendarIndex(3001, instance()), 0u);
  EXPECT_EQ(meta->HostCalls() + data->HostCalls(), 0);
  EXPECT_TRUE(aborts().empty());
}

TEST_F(SideTables, CalendarGuidAndName) {
  Use(kFileIdProject2010);
  // Three calendar entries of 20 bytes, their size from the stream's.
  Bytes meta(16 + 3 * 20, 0), data(48, 0xEE);
  PutU32(meta, 8, 3);
  for (uint32_t k = 0; k < 3; ++k) PutU32(meta, 16 + 20 * k + 4, 16 * k);
  for (uint8_t i = 0; i < 16; ++i) data[32 + i] = static_cast<uint8_t>(0xA0 + i);
  Install(&StreamSlots::calendarFixed2Meta, meta);
  Install(&StreamSlots::calendarFixed2Data, data);
  LoadCalendarGuid(2, instance());
  const RecordGuid& guid = instance()->state.rowGuids.third;
  EXPECT_EQ(guid.group1, 0xA3A2A1A0u);
  EXPECT_EQ(guid.group4, 0xA8A9u);
  EXPECT_EQ(guid.group5High, 0xAAABACADu);
  EXPECT_EQ(guid.group5Low, 0xAEAFu);

  const Fixed2 fixed = CalendarFixed(kFileIdProject2010, {3}, 1);
  Install(&StreamSlots::calendarFixedMeta, fixed.meta);
  Install(&StreamSlots::calendarFixedData, fixed.data);
  const VarTable names = MakeVarTable({{3, 2, u"Not a name"}, {4, 1, u"Other"}, {3, 1, u"Night shift"}, {3, 1, u"Later"}}, 4);
  Install(&StreamSlots::calendarVarMeta, names.meta);
  Install(&StreamSlots::calendarVar2Data, names.data);
  struct Case {
    uint32_t calendarUid;
    std::u16string name;
  };
  for (const Case& c : {Case{3, u"Night shift"}, Case{4, u"Other"}, Case{5, u""}}) {
    record().calendarUid = c.calendarUid;
    StringHolder holder{};
    LoadCalendarName(&holder, instance());
    EXPECT_EQ(TextOf(holder), c.name) << c.calendarUid;
    ReleaseStringHolder(&holder);
  }
  EXPECT_TRUE(aborts().empty());
}

TEST_F(SideTables, CalendarLookupsReportMissingStreams) {
  struct Case {
    const char* what;
    std::vector<StreamSlot StreamSlots::*> present;
    int lookup;  // 0 ordinal, 1 GUID, 2 name
    bool stringsFreed;
  };
  const Case cases[] = {
      {"ordinal without FixedData", {&StreamSlots::calendarFixedMeta}, 0, false},
      {"GUID without Fixed2Meta", {&StreamSlots::calendarFixed2Data}, 1, true},
      {"GUID without Fixed2Data", {&StreamSlots::calendarFixed2Meta}, 1, true},
      {"name without FixedMeta",
       {&StreamSlots::calendarFixedData, &StreamSlots::calendarVarMeta, &StreamSlots::calendarVar2Data}, 2, false},
      {"name without Var2Data",
       {&StreamSlots::calendarFixedMeta, &StreamSlots::calendarFixedData, &StreamSlots::calendarVarMeta}, 2, true},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2007);
    Name(u"Task");
    Bytes header(16 + 20, 0);
    PutU32(header, 8, 1);
    for (auto slot : c.present) Install(slot, header);
    StringHolder holder{};
    if (c.lookup == 0) {
      EXPECT_EQ(FindCalendarIndex(3, instance()), 0u);
    }
    if (c.lookup == 1) LoadCalendarGuid(0, instance());
    if (c.lookup == 2) LoadCalendarName(&holder, instance());
    EXPECT_EQ(aborts(), std::vector<uint32_t>{kDamaged}) << c.what;
    EXPECT_EQ(record().name.buffer == nullptr, c.stringsFreed) << c.what;
    EXPECT_EQ(holder.buffer, nullptr);
    TearDown();
  }
  // A Fixed2Meta without entries needs no Fixed2Data.
  Use(kFileIdProject2007);
  Install(&StreamSlots::calendarFixed2Meta, Bytes(16, 0));
  LoadCalendarGuid(0, instance());
  EXPECT_TRUE(aborts().empty());
}

// ---------------------------------------------------------------------------
// Task table.

struct Row {
  uint32_t uniqueId;
  std::u16string name;
};

class TaskTableTest : public SideTables {
 protected:
  // Loads and enters each row as the loader does; whether its name became
  // visible to the writer.
  std::vector<bool> Enter(const std::vector<Row>& rows) {
    std::vector<bool> visible;
    for (size_t i = 0; i < rows.size(); ++i) {
      ReleaseTaskStrings(instance());
      record() = {};
      record().rowNumber = static_cast<uint32_t>(i + 1);
      record().uniqueId = rows[i].uniqueId;
      record().code7 = static_cast<uint16_t>(100 + i);
      record().outlineLevel = 2;
      record().stamp12.day = 12;
      record().stamp15.day = 15;
      record().flag58 = 1;
      record().flag63Word = 0x80000;
      if (!rows[i].name.empty()) Name(rows[i].name);
      record().name.cursor = nullptr;  // not yet shown
      AddToTaskTable(instance());
      visible.push_back(record().name.cursor != nullptr);
    }
    return visible;
  }
};

TEST_F(TaskTableTest, AUniqueIdIsEnteredOnce) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::vector<bool> visible;
  };
  const Case cases[] = {
      {"a repeated unique id", {{5, u"A"}, {6, u"B"}, {5, u"C"}, {7, u"D"}}, {true, true, false, true}},
      {"unique id 0 is never entered", {{0, u"A"}, {6, u"B"}, {0, u"C"}}, {false, true, false}},
      {"0xFFFFFFFF first is taken for the unfilled first entry", {{0xFFFFFFFF, u"A"}, {6, u"B"}, {0xFFFFFFFF, u"C"},
        {0xFFFFFFFF, u"D"}}, {false, true, true, false}},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2007);
    EXPECT_EQ(Enter(c.rows), c.visible) << c.what;
    TearDown();
  }
}

TEST_F(TaskTableTest, EntriesKeepTheRowsIdentityAndName) {
  Use(kFileIdProject2010);
  std::vector<Row> rows;
  for (uint32_t i = 0; i < 25; ++i) rows.push_back({1000 - 7 * i, u"Task " + std::u16string(1, static_cast<char16_t>(u'A' + i))});
  rows.push_back({1000, u"Second of 1000"});
  Enter(rows);
  const TaskTable& table = tables().tasks;
  EXPECT_EQ(table.count, 25u);
  for (uint32_t i = 0; i < 25; ++i) {
    const TaskTableEntry* entry = FindTaskTableEntry(instance(), 1000 - 7 * i);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->rowNumber, i + 1);
    EXPECT_EQ(entry->code7, 100 + i);
    EXPECT_EQ(entry->outlineLevel, 2u);
    EXPECT_EQ(entry->day12, 12u);
    EXPECT_EQ(entry->day15, 15u);
    EXPECT_EQ(entry->flag58, 1u);
    EXPECT_EQ(entry->flag63Word, 0x80000u);
    // The record's length counts the name's zero unit; the copy adds one more.
    ASSERT_EQ(entry->name.length, 8u) << i;
    EXPECT_EQ(entry->name.buffer[7], 0u);
    EXPECT_EQ(TextOf(entry->name), rows[i].name);
  }
  EXPECT_EQ(FindTaskTableEntry(instance(), 999), nullptr);
}

TEST_F(TaskTableTest, LookupsSeeUnfilledEntries) {
  // Assignments may name unique id 0: it finds an unfilled, zero entry while
  // there is one. The unfilled first entry answers for 0xFFFFFFFF.
  struct Case {
    const char* what;
    uint32_t rows;  // entered before the lookups
    bool findsZero, findsAllOnes;
  };
  const Case cases[] = {
      {"no row entered", 0, true, true},
      {"one row", 1, true, false},
      {"a full table", 10, false, false},
      {"grown", 11, true, false},
  };
  for (const Case& c : cases) {
    Use(kFileIdProject2013);
    EXPECT_EQ(FindTaskTableEntry(instance(), 0), nullptr) << "no table yet";
    std::vector<Row> rows{{0, u"Refused, but makes the table"}};
    for (uint32_t i = 0; i < c.rows; ++i) rows.push_back({50 + i, u"T"});
    Enter(rows);
    const TaskTableEntry* zero = FindTaskTableEntry(instance(), 0);
    EXPECT_EQ(zero != nullptr, c.findsZero) << c.what;
    if (zero != nullptr) {
      EXPECT_EQ(zero->rowNumber, 0u);
      EXPECT_EQ(zero->name.buffer, nullptr);
    }
    const TaskTableEntry* allOnes = FindTaskTableEntry(instance(), 0xFFFFFFFF);
    EXPECT_EQ(allOnes != nullptr, c.findsAllOnes) << c.what;
    if (allOnes != nullptr) {
      EXPECT_EQ(allOnes->rowNumber, 0u);
    }
    TearDown();
  }
}

// The table as the file format's own reader keeps it: entries up to a
// capacity that grows by ten whenever a row finds it full, searched from the
// start for every row and every lookup.
struct ReferenceTaskTable {
  std::vector<uint32_t> uniqueIds;  // capacity entries
  std::vector<uint32_t> rowNumbers;
  uint32_t count = 0;

  bool Add(uint32_t uniqueId, uint32_t rowNumber) {
    if (uniqueIds.empty() || count == uniqueIds.size()) {
      uniqueIds.resize(uniqueIds.size() + 10, 0);
      rowNumbers.resize(uniqueIds.size(), 0);
      if (count == 0) uniqueIds[0] = 0xFFFFFFFF;
    }
    for (uint32_t id : uniqueIds)
      if (id == uniqueId) return false;
    uniqueIds[count] = uniqueId;
    rowNumbers[count++] = rowNumber;
    return true;
  }
  // The row number of the first entry holding the id; -1 when none.
  int64_t Find(uint32_t uniqueId) const {
    for (size_t i = 0; i < uniqueIds.size(); ++i)
      if (uniqueIds[i] == uniqueId) return rowNumbers[i];
    return -1;
  }
};

TEST_F(TaskTableTest, AnswersAsATableSearchedFromTheStart) {
  // Runs of rows over a few unique ids, 0 and 0xFFFFFFFF among them, checked
  // after every row against the reference: the rows entered, and the entry
  // that each id finds, unfilled ones included.
  const uint32_t ids[] = {0, 0xFFFFFFFF, 1, 2, 3, 17, 1000, 0x80000000};
  std::mt19937 random(8);
  for (int run = 0; run < 40; ++run) {
    Use(kFileIdProject2010);
    ReferenceTaskTable reference;
    const int rows = 1 + run * 3;
    for (int i = 0; i < rows; ++i) {
      // Mostly new ids, so that the table fills and grows; some repeats.
      const uint32_t uniqueId = random() % 3 == 0 ? ids[random() % std::size(ids)] : 5000 + run * 1000 + i;
      const uint32_t rowNumber = static_cast<uint32_t>(i + 1);
      const bool expected = reference.Add(uniqueId, rowNumber);
      ReleaseTaskStrings(instance());
      record() = {};
      record().rowNumber = rowNumber;
      record().uniqueId = uniqueId;
      Name(u"T");
      record().name.cursor = nullptr;
      AddToTaskTable(instance());
      ASSERT_EQ(record().name.cursor != nullptr, expected) << "run " << run << ", row " << i << ", id " << uniqueId;
      for (uint32_t probe : ids) {
        const TaskTableEntry* entry = FindTaskTableEntry(instance(), probe);
        ASSERT_EQ(entry == nullptr ? -1 : int64_t{entry->rowNumber}, reference.Find(probe))
            << "run " << run << ", row " << i << ", probe " << probe;
      }
    }
    TearDown();
  }
}

TEST_F(TaskTableTest, ExhaustedMemoryIsReportedAndLeavesNothingBehind) {
  // Fails the nth allocation that the table makes over 26 rows (growth and
  // name copies), for n = 1, 2, ... until a run meets no failure.
  std::vector<Row> rows;
  for (uint32_t i = 0; i < 25; ++i) rows.push_back({10 + i, u"Named"});
  rows.push_back({12, u"Again"});
  bool fired = true;
  uint64_t n = 1;
  for (; fired && n < 100; ++n) {
    Use(kFileIdProject2007);
    fired = false;
    uint64_t made = 0;
    std::vector<bool> visible;
    for (const Row& row : rows) {
      ReleaseTaskStrings(instance());
      record() = {};
      record().uniqueId = row.uniqueId;
      Name(row.name);
      record().name.cursor = nullptr;
      if (n > made) PlatformFailAllocation(n - made);
      const uint64_t before = PlatformAllocationCalls();
      AddToTaskTable(instance());
      made += PlatformAllocationCalls() - before;
      fired = fired || PlatformAllocationFailed() != 0;
      PlatformFailAllocation(0);
      visible.push_back(record().name.cursor != nullptr);
    }
    EXPECT_EQ(aborts(), fired ? std::vector<uint32_t>{kNoMemory} : std::vector<uint32_t>{}) << n;
    EXPECT_FALSE(visible.back()) << "the repeated id stays unseen, " << n;
    TearDown();  // and gives back every block
  }
  EXPECT_GT(n, 3u);
  EXPECT_FALSE(fired);
}

// ---------------------------------------------------------------------------
// "Props".

// A "Props" stream, written through the layout the reader uses: a head, then
// blocks. A text block holds an entry table and, after it, each entry's kind
// byte, unique id and text.
struct PropsEntrySpec {
  uint32_t uniqueId;
  uint8_t kind;
  std::u16string text;
  bool countBeforeText = false;  // the W - 6 = 0 form
};
class PropsWriter {
 public:
  PropsWriter() : bytes_(kProps.firstBlock, 0) {}
  void OtherBlock(uint32_t tag) {
    const size_t at = bytes_.size();
    PutU32(bytes_, at, 4);
    PutU32(bytes_, at + 4, tag);
    PutU32(bytes_, at + kProps.blockHeaderBytes, 0xDEADBEEF);
  }
  void ShortTable() {
    const size_t at = bytes_.size();
    PutU32(bytes_, at, 40);
    PutU32(bytes_, at + 4, kProps.taskTextTag);
    PutU32(bytes_, at + kProps.blockHeaderBytes + kProps.tableLength, 12);  // a table too short for entries
  }
  void TextTable(const std::vector<PropsEntrySpec>& entries) {
    const size_t at = bytes_.size();
    const size_t block = at + kProps.blockHeaderBytes;
    Bytes body(kProps.firstEntry + kProps.entryBytes * entries.size(), 0);
    PutU32(body, kProps.tableLength, static_cast<uint32_t>(body.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
      const PropsEntrySpec& e = entries[k];
      const size_t kindAt = body.size();
      body.push_back(e.kind);
      body.push_back(0);
      const size_t uidAt = body.size();
      PutU32(body, uidAt, e.uniqueId);
      const size_t recordAt = body.size();  // Q
      constexpr uint32_t kRecordLength = 2;   // L
      PutU32(body, recordAt, kRecordLength);
      const size_t wordAt = recordAt + kRecordLength + kProps.textWordSkip;  // T
      const uint32_t textBytes = static_cast<uint32_t>(2 * (e.text.size() + 1));
      PutU32(body, wordAt, kProps.textWordExcess + (e.countBeforeText ? 0 : textBytes));
      size_t textAt = wordAt + kProps.textOffset;
      if (e.countBeforeText) {
        PutU32(body, textAt, textBytes);
        textAt += 4;
      }
      PutText(body, textAt, e.text);
      PutU16(body, textAt + 2 * e.text.size(), 0);
      const size_t entryAt = kProps.firstEntry + kProps.entryBytes * k;
      // Bits above the entry words' 17 are dropped by the reader.
      PutU32(body, entryAt, static_cast<uint32_t>(kindAt - kProps.kindOffset) | 0x40000);
      PutU32(body, entryAt + 4, static_cast<uint32_t>(uidAt));
      PutU32(body, entryAt + 8, static_cast<uint32_t>(recordAt - kProps.textRecordOffset));
    }
    PutU32(bytes_, at, static_cast<uint32_t>(body.size()));
    PutU32(bytes_, at + 4, kProps.taskTextTag);
    bytes_.resize(block);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

TEST_F(SideTables, PropsTextOfTheRowsUniqueId) {
  PropsWriter props;
  props.OtherBlock(0x11111111);
  props.TextTable({{22, 1, u"First of 22"}, {23, 8, u"Kind eight"}, {24, 3, u"Not a text kind"},
                   {22, 1, u"Second of 22"}});
  props.ShortTable();
  props.TextTable({{25, 1, u"Counted", true}, {23, 1, u"Later 23"}});
  struct Case {
    uint32_t uniqueId;
    std::u16string text;
  };
  const Case cases[] = {{22, u"First of 22"}, {23, u"Kind eight"}, {24, u""}, {25, u"Counted"}, {26, u""},
                        {22, u"First of 22"}};
  Use(kFileIdProject2010);
  Install(&StreamSlots::props, props.bytes());
  for (const Case& c : cases) {
    ReleaseTaskStrings(instance());
    record().uniqueId = c.uniqueId;
    LoadPropsText(instance());
    EXPECT_EQ(TextOf(record().propsText), c.text) << c.uniqueId;
    EXPECT_EQ(instance()->save.progress.propsStreamParsed, 0u) << "a stream with a table is searched for every row";
  }
}

TEST_F(SideTables, PropsWithoutATextTableIsSearchedOnce) {
  struct Case {
    const char* what;
    bool shortTable;
  };
  for (const Case& c : {Case{"other tags only", false}, Case{"a table too short for entries", true}}) {
    PropsWriter props;
    props.OtherBlock(0x22222222);
    if (c.shortTable) props.ShortTable();
    props.OtherBlock(0x33333333);
    Use(kFileIdProject2000);
    ScriptedStream* stream = Install(&StreamSlots::props, props.bytes());
    record().uniqueId = 5;
    LoadPropsText(instance());
    EXPECT_EQ(instance()->save.progress.propsStreamParsed, 1u) << c.what;
    stream->ResetCounts();
    record().uniqueId = 6;
    LoadPropsText(instance());
    EXPECT_EQ(stream->HostCalls(), 0) << c.what;
    TearDown();
  }
}

TEST_F(SideTables, DamagedPropsEndsAndReadsNothingOutside) {
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> patches;  // u32 words written over the stream
    bool textReported = false;  // a text that the stream cannot hold is damage reported
  };
  // The table block's header starts at 16; B = 28.
  const Case cases[] = {
      {"block and table lengths past the stream", {{16, 0xFFFFFFFF}, {36, 0xFFFFFFFF}}},
      {"a text record past the stream", {{28 + 12 + 8, 0x1FFFF}}},
      {"a text length past the stream", {{28 + 12 + 16 + 2 + 4 + 2 + 28, 0x7FFFFFFF}}, true},
      {"a block size that wraps 32 bits", {{16, 0xFFFFFFF0}}},
  };
  for (const Case& c : cases) {
    PropsWriter props;
    props.TextTable({{22, 1, u"Text"}});
    Bytes bytes = props.bytes();
    for (const auto& [at, value] : c.patches) PutU32(bytes, at, value);
    Use(kFileIdProject2013);
    Install(&StreamSlots::props, bytes);
    record().uniqueId = 22;
    LoadPropsText(instance());
    EXPECT_EQ(aborts(), c.textReported ? std::vector<uint32_t>{kDamaged} : std::vector<uint32_t>{}) << c.what;
    TearDown();
  }
}

// ---------------------------------------------------------------------------

TEST_F(SideTables, ReleaseFreesEveryTable) {
  Use(kFileIdProject2007);
  const VarTable keyed = MakeVarTable({{7, 22, u"Alpha"}, {8, 22, u"Beta"}}, 2);
  Install(&StreamSlots::outlineCodeVarMeta, keyed.meta);
  Install(&StreamSlots::outlineCodeVar2Data, keyed.data);
  BuildKeyedTextTable(instance());
  const Fixed2 calendars = CalendarFixed(kFileIdProject2007, {1, 2, 3}, 3);
  Install(&StreamSlots::calendarFixedMeta, calendars.meta);
  Install(&StreamSlots::calendarFixedData, calendars.data);
  for (uint32_t uid = 0; uid < 30; ++uid) FindCalendarIndex(uid, instance());
  PropsWriter props;
  props.TextTable({{22, 1, u"Text"}});
  Install(&StreamSlots::props, props.bytes());
  for (uint32_t uid = 1; uid < 30; ++uid) {
    ReleaseTaskStrings(instance());
    record().uniqueId = uid;
    Name(u"Task");
    LoadPropsText(instance());
    AddToTaskTable(instance());
  }
  ReleaseTaskTables(instance());
  EXPECT_EQ(tables().tasks.entries, nullptr);
  EXPECT_EQ(tables().tasks.count, 0u);
  EXPECT_EQ(tables().keyedTexts.entries, nullptr);
  EXPECT_EQ(tables().calendars.ordinals.count, 0u);
  EXPECT_EQ(FindTaskTableEntry(instance(), 5), nullptr);
  // TearDown checks that no block is left.
}

}  // namespace
