// The task index of legacy plans, built from the fixed-size records of the
// task FixFix stream.
#include <gtest/gtest.h>

#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/legacy_index.h"
#include "tests/support/table_streams.h"
#include "planfilter/generation_traits.h"
#include "planfilter/host_interface.h"

namespace planfilter_test {
namespace {

// One task record as a test states it; TaskStream spreads these values over a full-size record
// whose other bytes stay 0. The defaults of check and tail make a live record, so {11, 1} is
// enough for one.
struct LegacyRecord {
  uint32_t uniqueId;
  uint32_t rowId;
  uint32_t check = 0;  // 0 for a live record
  uint8_t tail = 0;    // 0 or 0xFF for a live record
};

// Builds a stream whose record size and start follow from the low three bits of the layout byte:
// 0x0F has all three set and takes the short form as 7 does, while 6 lacks the lowest and takes
// the long one.
std::vector<uint8_t> TaskStream(uint8_t layout, const std::vector<LegacyRecord>& records) {
  const bool shortRecords = (layout & 7) == 7;
  const size_t size = shortRecords ? 316 : 366;
  std::vector<uint8_t> bytes(shortRecords ? 1238 : 1438, 0);
  bytes[1236] = layout;
  for (const LegacyRecord& r : records) {
    const size_t at = bytes.size();
    // New bytes are 0, so just the values below need writing. The unique id sits 26 bytes into the
    // record, and that is the offset the index is expected to hold: 1238 + 26 = 1264 for the first
    // short record, 1264 + 316 = 1580 for the next.
    bytes.resize(at + size, 0);
    PutU32(bytes, at + 26, r.uniqueId);
    PutU32(bytes, at + 30, r.rowId);
    // check and tail are placed from the end of the record, so one formula serves both sizes:
    // check falls at 298 of 316 bytes or at 348 of 366.
    PutU32(bytes, at + size - 18, r.check);
    bytes[at + size - 4] = r.tail;
  }
  return bytes;
}

// (rowId, uniqueId, dataOffset) from the lowest key up.
std::vector<std::vector<uint32_t>> Entries(const FixedIndex& index) {
  std::vector<std::vector<uint32_t>> entries;
  // The cursor may stand on any node, so the walk first goes back to the lowest key. An empty
  // index has a null cursor and gives an empty list.
  const FixedIndexNode* node = index.cursor;
  while (node != nullptr && node->prev != nullptr) node = node->prev;
  for (; node != nullptr; node = node->next)
    entries.push_back({node->entry->rowId, node->entry->uniqueId, node->entry->dataOffset});
  return entries;
}

struct Case {
  const char* name;
  uint8_t layout;
  std::vector<LegacyRecord> records;
  std::vector<std::vector<uint32_t>> entries;
  uint16_t recordSize;
};

TEST(LegacyIndex, IndexesTheLiveRecordsOfEitherLayout) {
  const std::vector<Case> cases = {
      {"layout 7: 316-byte records from 1238", 0x07, {{11, 1}, {12, 2}}, {{1, 11, 1264}, {2, 12, 1580}}, 316},
      {"layout 0x0F", 0x0F, {{11, 1}}, {{1, 11, 1264}}, 316},
      {"layout 0xFF", 0xFF, {{11, 1}}, {{1, 11, 1264}}, 316},
      {"layout 0: 366-byte records from 1438", 0x00, {{11, 1}, {12, 2}}, {{1, 11, 1464}, {2, 12, 1830}}, 366},
      {"layout 6", 0x06, {{11, 1}}, {{1, 11, 1464}}, 366},
      {"ids 0 are indexed", 0x07, {{0, 0}}, {{0, 0, 1264}}, 316},
      {"tail 0xFF is live, 1 is not", 0x07, {{11, 1, 0, 0xFF}, {12, 2, 0, 1}}, {{1, 11, 1264}}, 316},
      {"a nonzero check word is not live", 0x07, {{11, 1, 5}, {12, 2}}, {{2, 12, 1580}}, 316},
      {"a duplicate row keeps the first record", 0x07, {{11, 1}, {12, 1}}, {{1, 11, 1264}}, 316},
      {"rows out of order are sorted", 0x07, {{13, 3}, {11, 1}, {12, 2}},
       {{1, 11, 1580}, {2, 12, 1896}, {3, 13, 1264}}, 316},
  };
  for (const Case& c : cases) {
    HostedInstance instance(kFileIdProject98);
    MemoryReader reader(TaskStream(c.layout, c.records));
    instance.get()->state.streams.taskFixFix.reader = reader.get();
    LegacyIndex::Build(kLegacyTaskRecord, instance.get());
    EXPECT_EQ(Entries(instance.indexes().task), c.entries) << c.name;
    EXPECT_EQ(instance.indexes().taskBuilt, 1) << c.name;
    EXPECT_EQ(instance.indexes().legacyTaskRecordSize, c.recordSize) << c.name;
    // A second build finds every key present and adds nothing.
    LegacyIndex::Build(kLegacyTaskRecord, instance.get());
    EXPECT_EQ(Entries(instance.indexes().task), c.entries) << c.name;
    EXPECT_TRUE(instance.aborts().empty()) << c.name;
    FixedIndex::Release(&instance.indexes().task);
    // reader was declared after instance and is destroyed first, so the slot is emptied while both
    // still exist.
    instance.get()->state.streams.taskFixFix.reader = nullptr;
  }
}

// The task reader steps on from the cursor, so the build leaves it where
// inserting the records one by one would: on the node of the last record
// read, which for a duplicate row is the first record of that row.
TEST(LegacyIndex, LeavesTheCursorOnTheLastRecordsRow) {
  // Records, then the key and unique id expected under the cursor. In the second case row 1 comes
  // again as unique id 15, which is not indexed, so the cursor goes back to the node of 11.
  const std::vector<std::pair<std::vector<LegacyRecord>, std::vector<uint32_t>>> cases = {
      {{{13, 3}, {11, 1}, {12, 2}}, {2, 12}},
      {{{11, 1}, {12, 2}, {14, 4}, {15, 1}}, {1, 11}},
      {{{19, 9}, {18, 8}, {17, 7}}, {7, 17}},
  };
  for (const auto& [records, cursor] : cases) {
    HostedInstance instance(kFileIdProject98);
    MemoryReader reader(TaskStream(0x07, records));
    instance.get()->state.streams.taskFixFix.reader = reader.get();
    LegacyIndex::Build(kLegacyTaskRecord, instance.get());
    const FixedIndexNode* node = instance.indexes().task.cursor;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{node->key, node->entry->uniqueId}), cursor);
    FixedIndex::Release(&instance.indexes().task);
    instance.get()->state.streams.taskFixFix.reader = nullptr;
  }
}

// Records of 316 bytes whose names lie in a task heap of 200 bytes: read in
// the size that their layout byte selects, their names are found; a byte
// that selects the other size finds none, and every task is lost, which is
// reported. Without names in either size nothing tells the sizes apart.
TEST(LegacyIndex, ALayoutByteThatSelectsTheWrongSizeIsReported) {
  const std::vector<uint8_t> heap(200, 0);
  struct LayoutCase {
    const char* name;
    uint8_t layout;
    bool named;
    bool reported;
  } const cases[] = {
      {"the byte of the records' own size", 0x07, true, false},
      {"a byte that selects 366-byte records", 0x00, true, true},
      {"the wrong size, but no record names a name", 0x00, false, false},
  };
  for (const LayoutCase& c : cases) {
    std::vector<uint8_t> bytes = TaskStream(0x07, {{11, 1}, {12, 2}, {13, 3}});
    for (uint32_t k = 0; k < 3; ++k) PutU32(bytes, 1238 + 316 * k + 290, c.named ? ~(36 * (k + 1)) : 0u);
    bytes[1236] = c.layout;
    HostedInstance instance(kFileIdProject98);
    MemoryReader reader(bytes);
    MemoryReader deferred(heap);
    instance.get()->state.streams.taskFixFix.reader = reader.get();
    instance.get()->state.streams.taskFixDeferFix.reader = deferred.get();
    LegacyIndex::Build(kLegacyTaskRecord, instance.get());
    EXPECT_EQ(instance.aborts(), c.reported ? std::vector<uint32_t>{kAbortDamagedData} : std::vector<uint32_t>{})
        << c.name;
    FixedIndex::Release(&instance.indexes().task);
    instance.get()->state.streams.taskFixFix.reader = nullptr;
    instance.get()->state.streams.taskFixDeferFix.reader = nullptr;
  }
}

TEST(LegacyIndex, AShortOrMissingStreamIndexesNothing) {
  // With 1237 bytes the layout byte at 1236 is present but no record is. The index still counts as
  // built.
  for (size_t length : {size_t{0}, size_t{100}, size_t{1237}}) {
    HostedInstance instance(kFileIdProject98);
    MemoryReader reader(std::vector<uint8_t>(length, 0));
    instance.get()->state.streams.taskFixFix.reader = reader.get();
    LegacyIndex::Build(kLegacyTaskRecord, instance.get());
    EXPECT_TRUE(FixedIndex::Empty(&instance.indexes().task)) << length;
    EXPECT_EQ(instance.indexes().taskBuilt, 1);
    instance.get()->state.streams.taskFixFix.reader = nullptr;
  }
  HostedInstance instance(kFileIdProject98);
  LegacyIndex::Build(kLegacyTaskRecord, instance.get());
  EXPECT_TRUE(FixedIndex::Empty(&instance.indexes().task));
}

}  // namespace
}  // namespace planfilter_test
