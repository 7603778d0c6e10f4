// FixedIndex over FixedMeta and FixedData streams built in the test: which
// items become rows, the identifier words of each generation, the order of
// the list and where its cursor ends, duplicates, missing readers, exhausted
// memory, and rows that arrive in an order written against the insertion walk.
#include "blocks/fixed_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "filter/vw_instance.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/table_streams.h"
#include "planfilter/generation_traits.h"

namespace {

using planfilter_test::HostedInstance;
using planfilter_test::MemoryReader;
using planfilter_test::PutU16;
using planfilter_test::PutU32;

// A table, built with the shape its generation's traits give it, as
// VwStreamSection builds it.
struct Table {
  const char* name;
  const FixedTableShape* FixedMetaShapes::*shape;
};
constexpr Table kTasks{"tasks", &FixedMetaShapes::tasks};
constexpr Table kResources{"resources", &FixedMetaShapes::resources};
constexpr Table kAssignments{"assignments", &FixedMetaShapes::assignments};

const FixedTableShape& ShapeOf(const Table& table, uint16_t fileId = kFileIdProject2007) {
  return *(GenerationTraitsOf(fileId).fixedMeta->*table.shape);
}

// One meta item and the two identifier words of its FixedData item.
struct Item {
  uint32_t flags;
  uint32_t wordA, wordB;
};

// FixedMeta with the items after a zeroed header, each pointing at its own
// 8-byte FixedData item (item i at 8 * i).
struct TableStreams {
  std::vector<uint8_t> meta, data;
};
TableStreams MakeStreams(const Table& table, const std::vector<Item>& items) {
  const FixedTableShape& shape = ShapeOf(table);
  TableStreams s;
  s.meta.assign(shape.firstItemOffset + items.size() * shape.itemSize, 0);
  for (size_t i = 0; i < items.size(); ++i) {
    const size_t at = shape.firstItemOffset + i * shape.itemSize;
    PutU32(s.meta, at, items[i].flags);
    PutU32(s.meta, at + 4, static_cast<uint32_t>(8 * i));
    PutU32(s.data, 8 * i, items[i].wordA);
    PutU32(s.data, 8 * i + 4, items[i].wordB);
  }
  return s;
}

// The list from its lowest node up, after checking that its links agree and
// its keys rise.
std::vector<const FixedIndexNode*> ListOf(const FixedIndex& index) {
  std::vector<const FixedIndexNode*> nodes;
  const FixedIndexNode* node = index.cursor;
  if (node == nullptr) return nodes;
  while (node->prev != nullptr) node = node->prev;
  for (; node != nullptr; node = node->next) {
    if (!nodes.empty()) {
      EXPECT_EQ(node->prev, nodes.back());
      EXPECT_LT(nodes.back()->key, node->key);
    }
    nodes.push_back(node);
  }
  return nodes;
}

using RowIds = std::vector<std::pair<uint32_t, uint32_t>>;  // (rowId, uniqueId) in list order
RowIds RowsOf(const FixedIndex& index) {
  RowIds rows;
  for (const FixedIndexNode* node : ListOf(index)) rows.emplace_back(node->entry->rowId, node->entry->uniqueId);
  return rows;
}

class FixedIndexTest : public ::testing::Test {
 protected:
  ~FixedIndexTest() override { Release(); }

  // Builds the table's index from the streams into the instance, with the
  // table's shape in the generation of the file id.
  uint32_t Build(const Table& table, const TableStreams& streams, uint16_t fileId = kFileIdProject2007) {
    MemoryReader meta(streams.meta), data(streams.data);
    return BuildFrom(table, meta.get(), data.get(), fileId);
  }
  uint32_t BuildFrom(const Table& table, BufferedStream* meta, BufferedStream* data,
                     uint16_t fileId = kFileIdProject2007) {
    return FixedIndex::Build(&index(), meta, data, ShapeOf(table, fileId), &built(), instance_.get());
  }
  void Release() {
    FixedIndex::Release(&index());
    built() = 0;
  }

  FixedIndex& index() { return instance_.indexes().task; }
  uint8_t& built() { return instance_.indexes().taskBuilt; }

  HostedInstance instance_;
};

struct BuildCase {
  const char* name;
  Table table;
  uint16_t fileId;
  std::vector<Item> items;
  RowIds rows;
  std::optional<uint32_t> cursorKey;
  uint32_t result;
  std::optional<size_t> metaBytes = std::nullopt;  // cut FixedMeta to this length
};

TEST_F(FixedIndexTest, IndexesTheLiveRowsInKeyOrder) {
  const BuildCase cases[] = {
      {"nothing after the header", kTasks, kFileIdProject2007, {}, {}, std::nullopt, 0},
      {"a stream shorter than its header", kTasks, kFileIdProject2007, {{1, 5, 5}}, {}, std::nullopt, 0, 150},
      {"task items with bit 1 set or no flags", kTasks, kFileIdProject2007,
       {{2, 10, 1}, {3, 11, 2}, {0, 12, 3}, {0xFFFFFFFD, 13, 4}, {4, 14, 5}}, {{4, 13}, {5, 14}}, 5, 1},
      {"resource items with bit 1 or 2 set or no flags", kResources, kFileIdProject2007,
       {{2, 10, 1}, {4, 11, 2}, {6, 12, 3}, {0, 13, 4}, {1, 14, 5}, {8, 15, 6}}, {{5, 14}, {6, 15}}, 6, 1},
      {"assignment items with bit 1 set or no flags", kAssignments, kFileIdProject2007,
       {{2, 10, 1}, {0, 11, 2}, {4, 12, 3}}, {{3, 12}}, 12, 1},
      {"only a row without a unique id", kTasks, kFileIdProject2007, {{1, 0, 5}}, {}, std::nullopt, 1},
      {"a row without a unique id among others", kTasks, kFileIdProject2007, {{1, 20, 2}, {1, 0, 1}}, {{2, 20}}, 2, 1},
      {"two tasks with one row id", kTasks, kFileIdProject2007, {{1, 20, 7}, {1, 21, 7}}, {{7, 20}}, 7, 1},
      {"keys 5, 3, 4", kTasks, kFileIdProject2007, {{1, 50, 5}, {1, 30, 3}, {1, 40, 4}}, {{3, 30}, {4, 40}, {5, 50}}, 4, 1},
      {"a duplicate last leaves the cursor on the first of its key", kTasks, kFileIdProject2007,
       {{1, 50, 5}, {1, 30, 3}, {1, 40, 4}, {1, 31, 3}}, {{3, 30}, {4, 40}, {5, 50}}, 3, 1},
      {"tasks of 1233 store the row id first", kTasks, kFileIdProject2013, {{1, 7, 70}}, {{7, 70}}, 7, 1},
      {"resources of 1233 store the row id first", kResources, kFileIdProject2013, {{1, 7, 70}}, {{7, 70}}, 7, 1},
      {"tasks of 1226 store the unique id first", kTasks, kFileIdProject2007, {{1, 70, 7}}, {{7, 70}}, 7, 1},
      {"assignments of 1233 store the unique id first", kAssignments, kFileIdProject2013, {{1, 70, 7}}, {{7, 70}}, 70, 1},
      {"assignments of 1226 are keyed by unique id", kAssignments, kFileIdProject2007, {{1, 70, 8}, {1, 60, 9}},
       {{9, 60}, {8, 70}}, 60, 1},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    TableStreams streams = MakeStreams(c.table, c.items);
    if (c.metaBytes) streams.meta.resize(*c.metaBytes);
    EXPECT_EQ(Build(c.table, streams, c.fileId), c.result);
    EXPECT_EQ(built(), 1);
    EXPECT_EQ(RowsOf(index()), c.rows);
    if (c.cursorKey) {
      ASSERT_NE(index().cursor, nullptr);
      EXPECT_EQ(index().cursor->key, *c.cursorKey);
    } else {
      EXPECT_EQ(index().cursor, nullptr);
    }
    EXPECT_TRUE(instance_.aborts().empty());
    Release();
  }
}

TEST_F(FixedIndexTest, EntriesCarryTheMetaWordsOfTheirItem) {
  struct FieldCase {
    Table table;
    uint32_t extraWord0;  // what item 0's extra word reads
    uint32_t extraWord1;
  };
  // Item 0 is a full row; item 1 points past the end of FixedData.
  const FieldCase cases[] = {
      {kTasks, 0x44444444, 0x55555555},
      {kResources, 9, 1},                     // the item flags again
      {kAssignments, 1, 0xFFFFFFFF},          // the next item's flags; past the end after the last
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.table.name);
    const FixedTableShape& shape = ShapeOf(c.table);
    TableStreams s = MakeStreams(c.table, {{9, 70, 7}, {1, 0, 0}});
    const size_t item1 = shape.firstItemOffset + shape.itemSize;
    PutU32(s.meta, shape.firstItemOffset + 8, 0x11111111);
    PutU16(s.meta, shape.firstItemOffset + 12, 0x2222);
    PutU32(s.meta, shape.firstItemOffset + 14, 0x33333333);
    PutU32(s.meta, item1 + 4, 1000);  // FixedData holds 16 bytes
    if (shape.extraWordOffset > 17) {
      PutU32(s.meta, shape.firstItemOffset + shape.extraWordOffset, c.extraWord0);
      if (item1 + shape.extraWordOffset + 4 <= s.meta.size())
        PutU32(s.meta, item1 + shape.extraWordOffset, c.extraWord1);
    }
    ASSERT_EQ(Build(c.table, s), 1u);
    const auto nodes = ListOf(index());
    ASSERT_EQ(nodes.size(), 2u);
    const FixedRowEntry& row = *nodes[0]->entry;
    EXPECT_EQ(row.rowId, 7u);
    EXPECT_EQ(row.uniqueId, 70u);
    EXPECT_EQ(row.dataOffset, 0u);
    EXPECT_EQ(row.flags1, 0x11111111u);
    EXPECT_EQ(row.flags2, 0x2222);
    EXPECT_EQ(row.word3, 0x33333333u);
    EXPECT_EQ(row.extraWord, c.extraWord0);
    EXPECT_EQ(row.ordinal, shape.firstItemOffset / shape.itemSize);
    EXPECT_EQ(row.varMetaPos, 0u);
    const FixedRowEntry& past = *nodes[1]->entry;
    EXPECT_EQ(past.rowId, 0xFFFFFFFFu);
    EXPECT_EQ(past.uniqueId, 0xFFFFFFFFu);
    EXPECT_EQ(past.dataOffset, 1000u);
    EXPECT_EQ(past.extraWord, c.extraWord1);
    EXPECT_EQ(past.ordinal, item1 / shape.itemSize);
    Release();
  }
}

TEST_F(FixedIndexTest, AMissingReaderIsDamageAndBuildsNothing) {
  const TableStreams s = MakeStreams(kTasks, {{1, 5, 5}});
  MemoryReader meta(s.meta), data(s.data);
  const std::pair<BufferedStream*, BufferedStream*> readers[] = {
      {nullptr, data.get()}, {meta.get(), nullptr}, {nullptr, nullptr}};
  for (const auto& [m, d] : readers) {
    instance_.ClearAborts();
    EXPECT_EQ(BuildFrom(kTasks, m, d), 0u);
    EXPECT_EQ(built(), 1);
    EXPECT_EQ(index().cursor, nullptr);
    EXPECT_EQ(instance_.aborts(), std::vector<uint32_t>{kAbortDamagedData});
    Release();
  }
}

// Inserts keys one by one, each with an entry whose rowId is its place in the
// sequence; returns Insert's answers.
std::vector<uint32_t> InsertAll(FixedIndex* index, const std::vector<uint32_t>& keys, VwInstance* instance) {
  std::vector<uint32_t> answers;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(FixedRowEntry)));
    entry->rowId = static_cast<uint32_t>(i);
    entry->uniqueId = keys[i];
    answers.push_back(FixedIndex::Insert(index, entry, keys[i], instance));
    if (answers.back() == 0) HeapFree(GetProcessHeap(), 0, entry);
  }
  return answers;
}

TEST_F(FixedIndexTest, InsertWalksFromTheCursorAndRestsWhereTheWalkEnds) {
  struct InsertCase {
    std::vector<uint32_t> keys;
    std::vector<uint32_t> answers;
    uint32_t cursorKey;
  };
  const InsertCase cases[] = {
      {{5, 3, 4}, {1, 1, 1}, 4},
      {{1, 2, 3, 4, 5, 2}, {1, 1, 1, 1, 1, 0}, 2},
      {{3, 1, 2, 1}, {1, 1, 1, 0}, 1},
      {{10, 20, 15, 30, 5}, {1, 1, 1, 1, 1}, 5},
      {{7, 7}, {1, 0}, 7},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    EXPECT_EQ(InsertAll(&index(), c.keys, instance_.get()), c.answers);
    ASSERT_NE(index().cursor, nullptr);
    EXPECT_EQ(index().cursor->key, c.cursorKey);
    std::vector<uint32_t> sorted = c.keys;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<uint32_t> keys;
    for (const FixedIndexNode* node : ListOf(index())) keys.push_back(node->key);
    EXPECT_EQ(keys, sorted);
    Release();
  }
}

// Random keys with many duplicates: the build gives exactly what inserting
// the rows one by one in stream order gives, list and cursor alike, both into
// an empty index and into one that already holds rows.
TEST_F(FixedIndexTest, BuildAgreesWithInsertionInStreamOrder) {
  std::mt19937 random(20240521);
  for (const bool prefilled : {false, true}) {
    SCOPED_TRACE(prefilled ? "into an index holding rows" : "into an empty index");
    std::vector<uint32_t> keys(3000);
    for (uint32_t& key : keys) key = 1 + static_cast<uint32_t>(random() % 2000);
    std::vector<Item> items;
    for (size_t i = 0; i < keys.size(); ++i) items.push_back({1, static_cast<uint32_t>(100000 + i), keys[i]});
    const std::vector<uint32_t> already = {1000, 5000};

    FixedIndex reference{};
    std::vector<uint32_t> referenceKeys = keys;
    if (prefilled) referenceKeys.insert(referenceKeys.begin(), already.begin(), already.end());
    InsertAll(&reference, referenceKeys, instance_.get());
    if (prefilled) InsertAll(&index(), already, instance_.get());

    EXPECT_EQ(Build(kTasks, MakeStreams(kTasks, items)), 1u);
    const auto built = ListOf(index());
    const auto expected = ListOf(reference);
    ASSERT_EQ(built.size(), expected.size());
    for (size_t i = 0; i < built.size(); ++i) {
      ASSERT_EQ(built[i]->key, expected[i]->key);
      // The reference's entries have the key as uniqueId and the sequence
      // place as rowId; the built rows the stream's unique id words.
      const size_t place = expected[i]->entry->rowId;
      if (place >= already.size() || !prefilled) {
        const size_t itemPlace = prefilled ? place - already.size() : place;
        EXPECT_EQ(built[i]->entry->uniqueId, 100000 + itemPlace) << "key " << built[i]->key;
      } else {
        EXPECT_EQ(built[i]->entry->uniqueId, already[place]) << "key " << built[i]->key;
      }
    }
    EXPECT_EQ(index().cursor->key, reference.cursor->key);
    FixedIndex::Release(&reference);
    Release();
  }
}

// Keys growing outwards from the middle, one below, one above: every
// insertion from the cursor would walk across the whole list.
TEST_F(FixedIndexTest, RowsGrowingAtBothEndsAreIndexedCompletely) {
  constexpr uint32_t kRows = 100000;
  std::vector<Item> items;
  for (uint32_t i = 0; i < kRows / 2; ++i) {
    items.push_back({1, 1000000 + kRows / 2 - i, kRows / 2 - i});
    items.push_back({1, 1000000 + kRows / 2 + 1 + i, kRows / 2 + 1 + i});
  }
  items.push_back({1, 3000000, kRows / 2});  // a late duplicate of a middle key
  EXPECT_EQ(Build(kTasks, MakeStreams(kTasks, items)), 1u);
  const auto nodes = ListOf(index());
  ASSERT_EQ(nodes.size(), kRows);
  for (uint32_t i = 0; i < kRows; ++i) {
    ASSERT_EQ(nodes[i]->key, i + 1);
    ASSERT_EQ(nodes[i]->entry->uniqueId, 1000000 + i + 1);
  }
  EXPECT_EQ(index().cursor->key, kRows / 2);
  EXPECT_TRUE(instance_.aborts().empty());
}

TEST_F(FixedIndexTest, ReleaseFreesEveryNodeFromAnyCursor) {
  const int64_t live = PlatformLiveBlocks();
  Build(kTasks, MakeStreams(kTasks, {{1, 50, 5}, {1, 30, 3}, {1, 40, 4}}));
  ASSERT_EQ(index().cursor->key, 4u);  // in the middle
  EXPECT_EQ(PlatformLiveBlocks(), live + 6);
  FixedIndex::Release(&index());
  EXPECT_EQ(index().cursor, nullptr);
  EXPECT_EQ(PlatformLiveBlocks(), live);
  FixedIndex::Release(&index());
  EXPECT_EQ(index().cursor, nullptr);
}

// Enough rows for the build's sort array to grow once, with duplicates and
// rows out of order.
TEST_F(FixedIndexTest, ExhaustedMemoryIsReportedAndLeavesASoundIndex) {
  std::vector<Item> items;
  for (uint32_t i = 0; i < 1100; ++i) items.push_back({1, 10 + i, (i * 7919) % 1000 + 1});
  const TableStreams s = MakeStreams(kTasks, items);
  MemoryReader meta(s.meta), data(s.data);
  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    instance_.ClearAborts();
    EXPECT_EQ(BuildFrom(kTasks, meta.get(), data.get()), 1u);
    EXPECT_EQ(built(), 1);
    const auto nodes = ListOf(index());
    if (PlatformAllocationFailed() != 0) {
      EXPECT_EQ(instance_.aborts(), std::vector<uint32_t>{kAbortOutOfMemory});
      EXPECT_LE(nodes.size(), 1000u);
    } else {
      EXPECT_TRUE(instance_.aborts().empty());
      EXPECT_EQ(nodes.size(), 1000u);
    }
    Release();
  });
  EXPECT_GT(clean, 1u);
}

}  // namespace
