// The resource table on rows entered directly from the resource record: what
// an entry keeps, the first row of a unique id winning, the answers of a
// table searched from its start over its whole capacity (unused zero
// entries included), and exhausted memory.
#include "resources/resource_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "platform/heap_test_controls.h"
#include "platform/platform.h"
#include "tests/support/field_recorder.h"
#include "tests/support/holder_text.h"
#include "tests/support/table_streams.h"

namespace {

using planfilter_test::HostedInstance;
using planfilter_test::TextOf;
using planfilter_test::SetText;

// An instance whose resource table is released, with the record's strings,
// when the test ends.
class ResourceTableTest : public ::testing::Test {
 protected:
  void SetUp() override { liveBlocks_ = PlatformLiveBlocks(); }
  void TearDown() override {
    Release();
    EXPECT_EQ(PlatformLiveBlocks(), liveBlocks_) << "every block is given back";
  }
  void Release() {
    if (host_ == nullptr) return;
    ReleaseResourceTable(&table());
    ClearRecord();
    host_.reset();
  }
  void Use(uint16_t fileId = kFileIdProject2010) {
    Release();
    host_ = std::make_unique<HostedInstance>(fileId);
  }

  VwInstance* instance() const { return host_->get(); }
  ResourceRecord& record() const { return instance()->state.resourceRecord; }
  ResourceTable& table() const { return instance()->state.resourceTables.table; }
  const std::vector<uint32_t>& aborts() const { return host_->aborts(); }

  void ClearRecord() {
    for (StringHolder* text : {&record().name, &record().text2, &record().text3, &record().unitLabel})
      ReleaseStringHolder(text);
    record() = {};
  }
  // Enters a row numbered rowNumber with a name, as the loader leaves it.
  void Enter(uint32_t uniqueId, uint32_t rowNumber, const std::u16string& name = u"R") {
    ClearRecord();
    record().uniqueId = uniqueId;
    record().rowNumber = rowNumber;
    SetText(&record().name, name);
    AddToResourceTable(instance());
  }

  // The row number the lookup finds; -1 when it finds nothing.
  int64_t Found(uint32_t uniqueId) const {
    const ResourceTableEntry* entry = FindResourceTableEntry(instance(), uniqueId);
    return entry == nullptr ? -1 : int64_t{entry->rowNumber};
  }

  std::unique_ptr<HostedInstance> host_;
  int64_t liveBlocks_ = 0;
};

TEST_F(ResourceTableTest, AnEntryKeepsWhatTheAssignmentsShow) {
  Use(kFileIdProject2013);
  record().rowNumber = 4;
  record().uniqueId = 77;
  record().nonWorkKind = 1;
  record().kindFlags = 0x50;
  SetText(&record().name, u"Crane");
  SetText(&record().text3, u"CR");
  SetText(&record().unitLabel, u"t");
  // text2 has no buffer: the entry keeps no copy of it.
  const double values[] = {27, 28, 29, 19, 20, 21, 234};
  Slot* slots[] = {&record().field27Value, &record().field28Value, &record().field29Value, &record().field19Value,
                   &record().field20Value, &record().field21Value, &record().field234Value};
  for (size_t i = 0; i < std::size(slots); ++i) Slot::SetValue(slots[i], values[i]);
  AddToResourceTable(instance());
  ClearRecord();  // the entry owns its own copies

  const ResourceTableEntry* entry = FindResourceTableEntry(instance(), 77);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->rowNumber, 4u);
  EXPECT_EQ(entry->nonWorkKind, 1u);
  EXPECT_EQ(entry->kindFlags, 0x50u);
  EXPECT_EQ(TextOf(entry->name), u"Crane");
  // Zero-terminated copies whose length counts the zero unit.
  ASSERT_EQ(entry->name.length, 6u);
  EXPECT_EQ(entry->name.buffer[5], 0u);
  EXPECT_EQ(entry->name.cursor, entry->name.buffer);
  EXPECT_EQ(TextOf(entry->text3), u"CR");
  EXPECT_EQ(TextOf(entry->unitLabel), u"t");
  EXPECT_EQ(entry->text2.buffer, nullptr);
  const Slot* kept[] = {&entry->field27Value, &entry->field28Value, &entry->field29Value, &entry->field19Value,
                        &entry->field20Value, &entry->field21Value, &entry->field234Value};
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(Slot::Value(kept[i]), values[i]) << i;
  EXPECT_TRUE(aborts().empty());
}

TEST_F(ResourceTableTest, TheFirstRowOfAUniqueIdWins) {
  Use();
  Enter(5, 1, u"First");
  Enter(6, 2, u"Other");
  Enter(5, 3, u"Second");
  EXPECT_EQ(table().count, 2u);
  EXPECT_EQ(TextOf(FindResourceTableEntry(instance(), 5)->name), u"First");
  EXPECT_EQ(Found(6), 2);
}

// The table as the file format's own reader keeps it: capacity entries that
// grow by ten whenever a row finds the table full, the unused ones zero,
// searched from the start for every row and every lookup.
struct ReferenceResourceTable {
  std::vector<uint32_t> uniqueIds;
  std::vector<uint32_t> rowNumbers;
  uint32_t count = 0;

  void Add(uint32_t uniqueId, uint32_t rowNumber) {
    if (count == uniqueIds.size()) {
      uniqueIds.resize(uniqueIds.size() + 10, 0);
      rowNumbers.resize(uniqueIds.size(), 0);
    }
    if (Find(uniqueId) >= 0 || (uniqueId == 0)) return;
    uniqueIds[count] = uniqueId;
    rowNumbers[count++] = rowNumber;
  }
  int64_t Find(uint32_t uniqueId) const {
    for (size_t i = 0; i < uniqueIds.size(); ++i)
      if (uniqueIds[i] == uniqueId) return rowNumbers[i];
    return -1;
  }
};

TEST_F(ResourceTableTest, AnswersAsATableSearchedFromTheStartOverItsCapacity) {
  // Id 0 finds the first unused, zero entry while the capacity is not used
  // up, and nothing when the table is full; no row of id 0 is ever entered.
  struct Case {
    const char* what;
    uint32_t rows;
    int64_t zeroFinds;
  };
  const Case cases[] = {
      {"no table", 0, -1}, {"one row", 1, 0}, {"ten rows: full", 10, -1},
      {"eleven: grown to 20", 11, 0}, {"twenty: full again", 20, -1}, {"twenty-one", 21, 0},
  };
  for (const Case& c : cases) {
    Use();
    for (uint32_t i = 0; i < c.rows; ++i) Enter(100 + i, i + 1);
    EXPECT_EQ(Found(0), c.zeroFinds) << c.what;
    EXPECT_EQ(table().capacity, (c.rows + 9) / 10 * 10) << c.what;
    if (c.rows > 0) {
      EXPECT_EQ(Found(100 + c.rows - 1), c.rows) << c.what;
    }
  }

  // Runs of rows over a few ids, 0 and repeats among them, checked after
  // every row against the reference.
  const uint32_t probes[] = {0, 0xFFFFFFFF, 0xFFFF0001, 1, 2, 17, 5000};
  std::mt19937 random(10);
  for (int run = 0; run < 30; ++run) {
    Use();
    ReferenceResourceTable reference;
    const int rows = 1 + run * 3;
    for (int i = 0; i < rows; ++i) {
      const uint32_t uniqueId =
          random() % 3 == 0 ? probes[random() % std::size(probes)] : 6000 + static_cast<uint32_t>(run * 1000 + i);
      const uint32_t rowNumber = static_cast<uint32_t>(i + 1);
      reference.Add(uniqueId, rowNumber);
      Enter(uniqueId, rowNumber);
      ASSERT_EQ(table().count, reference.count) << "run " << run << ", row " << i;
      for (uint32_t probe : probes)
        ASSERT_EQ(Found(probe), reference.Find(probe)) << "run " << run << ", row " << i << ", probe " << probe;
    }
  }
}

TEST_F(ResourceTableTest, ExhaustedMemoryIsReportedAndLeavesNothingBehind) {
  // Fails the nth allocation that the table makes over 23 rows with all four
  // texts (its growth and every copy), for n = 1, 2, ... until a run meets
  // no failure; each run must give back every block.
  bool fired = true;
  uint64_t n = 1;
  for (; fired && n < 200; ++n) {
    Use();
    fired = false;
    uint64_t made = 0;
    uint32_t entered = 0;
    for (uint32_t i = 0; i < 23; ++i) {
      ClearRecord();
      record().uniqueId = 10 + i;
      record().rowNumber = i + 1;
      for (StringHolder* text : {&record().name, &record().text2, &record().text3, &record().unitLabel})
        SetText(text, u"text");
      if (n > made) PlatformFailAllocation(n - made);
      const uint64_t before = PlatformAllocationCalls();
      AddToResourceTable(instance());
      made += PlatformAllocationCalls() - before;
      fired = fired || PlatformAllocationFailed() != 0;
      PlatformFailAllocation(0);
      entered += FindResourceTableEntry(instance(), 10 + i) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(aborts(), fired ? std::vector<uint32_t>{kAbortOutOfMemory} : std::vector<uint32_t>{}) << n;
    if (!fired) {
      EXPECT_EQ(entered, 23u);
    }
    Release();
    EXPECT_EQ(PlatformLiveBlocks(), liveBlocks_) << n;
  }
  // Three growths and 92 copies.
  EXPECT_GT(n, 90u);
  EXPECT_FALSE(fired);
}

TEST_F(ResourceTableTest, ReleaseLeavesNoTable) {
  Use();
  for (uint32_t i = 0; i < 12; ++i) Enter(i + 1, i + 1);
  ReleaseResourceTable(&table());
  EXPECT_EQ(table().entries, nullptr);
  EXPECT_EQ(table().count, 0u);
  EXPECT_EQ(Found(1), -1);
  EXPECT_EQ(Found(0), -1);
}

}  // namespace
