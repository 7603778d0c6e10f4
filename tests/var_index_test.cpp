// VarIndex over VarMeta streams built in the test: the first position of
// each row's items, ids that match nothing, damage, the generation without
// an index, and ids in an order that defeats a walk per id; the scan of one
// row's items; ReadVarString's bounds, zero units and memory failures.
#include "blocks/var_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "blocks/fixed_index.h"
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

// One 12-byte item as the tests spell it: the id at +0, the offset at +4 and the type at +8.
// VarMetaBytes leaves the two bytes at +10 zero.
struct VarItem {
  uint32_t uniqueId;
  uint32_t dataOffset = 0;
  uint16_t valueType = 0;
};

// VarMeta: the item count at byte 8, the items from byte 24.
std::vector<uint8_t> VarMetaBytes(const std::vector<VarItem>& items, std::optional<uint32_t> count = std::nullopt) {
  // Two items make 24 + 2 * 12 = 48 bytes. The buffer starts zeroed, so header bytes other than
  // the count read as 0.
  std::vector<uint8_t> bytes(24 + 12 * items.size(), 0);
  // The count is written apart from the number of items, so a case can claim more or fewer than
  // the stream holds without changing its size.
  PutU32(bytes, 8, count.value_or(static_cast<uint32_t>(items.size())));
  for (size_t i = 0; i < items.size(); ++i) {
    PutU32(bytes, 24 + 12 * i, items[i].uniqueId);
    PutU32(bytes, 28 + 12 * i, items[i].dataOffset);
    PutU16(bytes, 32 + 12 * i, items[i].valueType);
  }
  return bytes;
}

// Rows of an index: (key, uniqueId).
using Rows = std::vector<std::pair<uint32_t, uint32_t>>;
// Puts one heap entry per row into the index. The ASSERT leaves only this helper when an insert
// fails; the calling test runs on.
void AddRows(FixedIndex* index, const Rows& rows, VwInstance* instance) {
  for (const auto& [key, uniqueId] : rows) {
    // The zeroed block makes varMetaPos start at 0, the value the tests expect for a row whose
    // items were not found.
    auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(FixedRowEntry)));
    entry->rowId = key;
    entry->uniqueId = uniqueId;
    ASSERT_EQ(FixedIndex::Insert(index, entry, key, instance), 1u);
  }
}

// varMetaPos of every row, in key order.
std::vector<uint32_t> PositionsOf(const FixedIndex& index) {
  // Walks with its own pointer, back to the lowest key and then forward, so the index's cursor
  // stays where Build left it and can still be checked afterwards. An empty index has a null
  // cursor and gives an empty list.
  std::vector<uint32_t> positions;
  const FixedIndexNode* node = index.cursor;
  if (node == nullptr) return positions;
  while (node->prev != nullptr) node = node->prev;
  for (; node != nullptr; node = node->next) positions.push_back(node->entry->varMetaPos);
  return positions;
}

// Works on the resource index and its VarIndex inside one hosted instance. The table-driven test
// calls Reset between cases; the destructor calls it once more while instance_ is still alive,
// since members are destroyed only after the destructor's body.
class VarIndexTest : public ::testing::Test {
 protected:
  ~VarIndexTest() override { Reset(); }
  void Reset() {
    FixedIndex::Release(&index());
    var() = VarIndex{};
    instance_.ClearAborts();
  }
  FixedIndex& index() { return instance_.indexes().resource; }
  VarIndex& var() { return instance_.indexes().resourceVar; }

  HostedInstance instance_;
};

// One build and what it must leave behind. The optional inputs change only what the stream claims
// or what was measured before, never the item bytes.
struct BuildCase {
  const char* name;
  uint16_t fileId;
  Rows rows;
  std::vector<VarItem> items;
  std::vector<uint32_t> positions;  // per row in key order
  // Key of the row the index's cursor rests on after Build, which is the row matched last. Absent
  // when the table has no rows and there is no cursor to look at.
  std::optional<uint32_t> cursorKey;
  std::vector<uint32_t> aborts = {};
  std::optional<uint32_t> count = std::nullopt;          // stored item count, when not the number of items
  std::optional<uint32_t> cachedLength = std::nullopt;  // VarMeta length measured before
};

// In the first case the items lie at 24, 36, 48 and 60. Id 7 is first met at 24 and id 9 at 48;
// the 7 at 60 must not replace the 24, but it does move the cursor back to key 1. With a cached
// length of 36 only the item at 24 fits, so the row with id 9 keeps position 0.
TEST_F(VarIndexTest, RecordsWhereEachRowsItemsBegin) {
  const Rows two = {{1, 7}, {2, 9}};
  const BuildCase cases[] = {
      {"ids 7, 7, 9, 7", kFileIdProject2007, two, {{7}, {7}, {9}, {7}}, {24, 48}, 1},
      {"an item with id 0 is passed over", kFileIdProject2010, two, {{0}, {7}}, {36, 0}, 1},
      {"an id of no row is ignored, the walk ending on the highest row", kFileIdProject2013, two, {{7}, {8}}, {24, 0}, 2},
      {"of two rows with one unique id the lower key takes the items", kFileIdProject2007, {{1, 7}, {2, 7}}, {{7}}, {24, 0}, 1},
      {"the generation with 8-byte items has no index", kFileIdProject2000, two, {{7}, {9}}, {0, 0}, 2},
      {"a count beyond the stream stops at its end", kFileIdProject2007, two, {{7}, {9}}, {24, 36}, 2, {}, 100000},
      {"a count below the items stops there; a row's item past it is damage", kFileIdProject2007, two, {{7}, {9}},
       {24, 0}, 1, {kAbortDamagedData}, 1},
      {"items past a lower count that name no row are no damage", kFileIdProject2007, two, {{7}, {0}, {8}},
       {24, 0}, 1, {}, 1},
      {"a cached length shorter than the stream bounds the items", kFileIdProject2007, two, {{7}, {9}}, {24, 0}, 1, {}, {}, 36},
      {"ids while the table has no row are damage", kFileIdProject2007, {}, {{0}, {5}, {6}}, {}, {}, {kAbortDamagedData}},
      {"ids 0 and 0xFFFFFFFF first name no row", kFileIdProject2007, {}, {{0}, {0xFFFFFFFF}}, {}, {}},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Build gets the generation from the instance, so the file id has to be in place before the
    // call.
    instance_.get()->state.document.fileId = c.fileId;
    AddRows(&index(), c.rows, instance_.get());
    // Must follow the Reset of the case before, which clears this field, and precede Build, which
    // takes a length already present instead of measuring the stream.
    if (c.cachedLength) var().varMetaLength = *c.cachedLength;
    MemoryReader meta(VarMetaBytes(c.items, c.count));
    VarIndex::Build(&index(), kTableResources, meta.get(), instance_.get());
    EXPECT_EQ(PositionsOf(index()), c.positions);
    if (c.cursorKey) {
      // Stops the test before a null cursor is dereferenced on the next line.
      ASSERT_NE(index().cursor, nullptr);
      EXPECT_EQ(index().cursor->key, *c.cursorKey);
    }
    EXPECT_EQ(instance_.aborts(), c.aborts);
    // A length cached before the call is kept as it was; otherwise the stream's full size is
    // stored. This holds for the generation without an index too, where no row gets a position.
    EXPECT_EQ(var().varMetaLength, c.cachedLength.value_or(meta.size()));
    // Building for the resource table must leave the task table's cached length alone.
    EXPECT_EQ(instance_.indexes().taskVar.varMetaLength, 0u);
    // The next case reuses keys 1 and 2 in the same index, and its aborts are compared as a whole
    // list, so neither rows nor aborts may carry over.
    Reset();
  }
}

// Without a reader nothing can be measured or matched: the cached length stays 0 and the row keeps
// position 0.
TEST_F(VarIndexTest, AMissingReaderIsDamage) {
  AddRows(&index(), {{1, 7}}, instance_.get());
  VarIndex::Build(&index(), kTableResources, nullptr, instance_.get());
  EXPECT_EQ(instance_.aborts(), std::vector<uint32_t>{kAbortDamagedData});
  EXPECT_EQ(var().varMetaLength, 0u);
  EXPECT_EQ(PositionsOf(index()), std::vector<uint32_t>{0});
}

// Every row's items in a shuffled order: a walk from the lowest row for each
// id would visit rows x ids nodes.
TEST_F(VarIndexTest, ManyRowsInShuffledOrderAllFindTheirItems) {
  constexpr uint32_t kRows = 50000;
  Rows rows;
  // Ids fall as keys rise: key 1 has 999999 and key 50000 has 950000. Each id is unique, and key
  // order says nothing useful about id order.
  for (uint32_t key = 1; key <= kRows; ++key) rows.emplace_back(key, 1000000 - key);
  AddRows(&index(), rows, instance_.get());
  std::vector<uint32_t> order(kRows);
  for (uint32_t i = 0; i < kRows; ++i) order[i] = i + 1;
  // The expected positions are computed from the same shuffled order, so the test does not depend
  // on which permutation the library produces for this seed.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<VarItem> items;
  std::vector<uint32_t> expected(kRows);
  for (const uint32_t key : order) {
    // Taken before the row's two items are added, so it names the first of them. For the third key
    // in the order items.size() is 4, which gives 24 + 48 = 72.
    expected[key - 1] = static_cast<uint32_t>(24 + 12 * items.size());
    items.push_back({1000000 - key});
    items.push_back({1000000 - key});
  }
  instance_.get()->state.document.fileId = kFileIdProject2013;
  MemoryReader meta(VarMetaBytes(items));
  VarIndex::Build(&index(), kTableResources, meta.get(), instance_.get());
  EXPECT_EQ(PositionsOf(index()), expected);
  EXPECT_EQ(index().cursor->key, order.back());
  EXPECT_TRUE(instance_.aborts().empty());
}

TEST_F(VarIndexTest, ExhaustedMemoryIsReportedAndSetsNothing) {
  AddRows(&index(), {{1, 7}, {2, 9}}, instance_.get());
  // The ids come in the opposite order to the keys: id 9 lies at 24 and id 7 at 36, hence {36, 24}
  // in key order when the build succeeds.
  MemoryReader meta(VarMetaBytes({{9}, {7}}));
  planfilter_test::ForEachAllocationFailure([&](uint64_t) {
    instance_.ClearAborts();
    var() = VarIndex{};
    // The rows are added once, outside the rounds, so each round clears the positions by hand
    // instead of calling Reset, which would release them. A position left by an earlier round
    // could otherwise pass for this one's result.
    FixedIndexNode* node = index().cursor;
    while (node->prev != nullptr) node = node->prev;
    for (; node != nullptr; node = node->next) node->entry->varMetaPos = 0;
    VarIndex::Build(&index(), kTableResources, meta.get(), instance_.get());
    if (PlatformAllocationFailed() != 0) {
      EXPECT_EQ(instance_.aborts(), std::vector<uint32_t>{kAbortOutOfMemory});
      // A build that runs out of memory is all or nothing: no row may hold a position while
      // another lacks one.
      EXPECT_EQ(PositionsOf(index()), (std::vector<uint32_t>{0, 0}));
    } else {
      EXPECT_TRUE(instance_.aborts().empty());
      EXPECT_EQ(PositionsOf(index()), (std::vector<uint32_t>{36, 24}));
    }
  });
}

using Pairs = std::vector<std::pair<uint16_t, uint32_t>>;  // (value type, Var2Data offset)

// Collects the pairs a scan gives in the order it meets them, starting at varMetaPos and bounded
// by length.
Pairs ScanAll(BufferedStream* meta, uint32_t uniqueId, uint32_t varMetaPos, uint32_t length) {
  Pairs pairs;
  VarItemScan scan = VarItemScan::Start(meta, uniqueId, varMetaPos, length);
  uint16_t type = 0;
  uint32_t offset = 0;
  while (VarItemScan::Next(&scan, &type, &offset)) {
    pairs.emplace_back(type, offset);
    // No case expects more than two pairs, so this only stops a scan that would not end. The extra
    // Next call below then reports it, since such a scan still returns true.
    if (pairs.size() > 100) break;
  }
  EXPECT_FALSE(VarItemScan::Next(&scan, &type, &offset)) << "an ended scan stays ended";
  return pairs;
}

TEST(VarItemScan, GivesTheItemsOfOneRow) {
  // Items at 24, 36, 48, 60, 72, 84; unique id 55 appears only as the
  // Var2Data offset of the item at 72.
  const std::vector<uint8_t> stream =
      VarMetaBytes({{0, 100, 1}, {0, 104, 2}, {7, 200, 10}, {7, 204, 11}, {9, 55, 12}, {3, 0, 0}});
  // A 36-byte stream whose only item ends exactly at its end, so the length alone has to stop the
  // scan, whatever value the id has.
  const std::vector<uint8_t> lastId = VarMetaBytes({{0xFFFFFFFF, 1, 2}});
  const auto full = static_cast<uint32_t>(stream.size());
  struct ScanCase {
    const char* name;
    // A reference, so the streams declared above have to outlive the table of cases.
    const std::vector<uint8_t>& bytes;
    uint32_t uniqueId, varMetaPos, length;
    Pairs pairs;
  };
  // With length 60 the item at 48 ends exactly at the limit and is given, while the next one at 60
  // is not. Starting at 60 instead of 48 gives only the second item of id 7, because a scan does
  // not look back for the start of a run.
  const ScanCase cases[] = {
      {"the project's summary row starts at the first item", stream, 0, 0, full, {{1, 100}, {2, 104}}},
      {"a row from its first item to the next row's", stream, 7, 48, full, {{10, 200}, {11, 204}}},
      {"a row in the middle of its run", stream, 7, 60, full, {{11, 204}}},
      {"a row whose first item is the last before another", stream, 9, 72, full, {{12, 55}}},
      // From 0 in 4-byte steps: the id is met at 76, so the item is read
      // from there: offset = the word at 80, type = the low half of the id at 84.
      {"a row without a position steps through words", stream, 55, 0, full, {{3, 12}}},
      {"a row with no items finds none", stream, 8, 0, full, {}},
      {"the cached length ends the scan", stream, 7, 48, 60, {{10, 200}}},
      {"nothing is read without a length", stream, 7, 48, 0, {}},
      {"an id that reads like the end of data stops at the length", lastId, 0xFFFFFFFF, 24,
       static_cast<uint32_t>(lastId.size()), {{2, 1}}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh reader per case keeps the position one scan ends on from affecting the next.
    MemoryReader meta(c.bytes);
    EXPECT_EQ(ScanAll(meta.get(), c.uniqueId, c.varMetaPos, c.length), c.pairs);
  }
}

// Differs from ScanAll only in how the scan is started. Both go through the same Next, so the scan
// object itself carries the way of stepping.
Pairs ScanWhole(BufferedStream* meta, uint32_t uniqueId, uint32_t varMetaPos, uint32_t length) {
  Pairs pairs;
  VarItemScan scan = VarItemScan::StartWholeItems(meta, uniqueId, varMetaPos, length);
  uint16_t type = 0;
  uint32_t offset = 0;
  while (VarItemScan::Next(&scan, &type, &offset)) {
    pairs.emplace_back(type, offset);
    if (pairs.size() > 100) break;
  }
  EXPECT_FALSE(VarItemScan::Next(&scan, &type, &offset)) << "an ended scan stays ended";
  return pairs;
}

// Items at 24, 36, 48, 60, 72, 84; unique id 55 appears only as the
// Var2Data offset of the item at 72, and id 7's run comes back at 96.
const std::vector<uint8_t>& WholeItemStream() {
  // Built once and shared by reference. Seven items make 24 + 7 * 12 = 108 bytes.
  static const std::vector<uint8_t> stream =
      VarMetaBytes({{1, 100, 1}, {1, 104, 2}, {7, 200, 10}, {7, 204, 11}, {9, 55, 12}, {3, 0, 0}, {7, 300, 13}});
  return stream;
}

// The header's 24 bytes are two steps of 12, so whole steps from byte 0 fall on item starts. The
// 55 at byte 76 lies 4 bytes into the item at 72 and is never compared as an id. A run ends at the
// first item of another row: id 7 gives the items at 48 and 60 but not the one at 96.
TEST(VarItemScan, WholeItemScansPassOverOtherRowsAndNeverReadInsideAnItem) {
  const std::vector<uint8_t>& stream = WholeItemStream();
  const auto full = static_cast<uint32_t>(stream.size());
  struct ScanCase {
    const char* name;
    uint32_t uniqueId, varMetaPos, length;
    Pairs pairs;
  };
  const ScanCase cases[] = {
      {"a row from its first item to the next row's", 7, 48, full, {{10, 200}, {11, 204}}},
      {"the items of other rows before the first are passed over", 7, 24, full, {{10, 200}, {11, 204}}},
      {"a row found from byte 0", 9, 0, full, {{12, 55}}},
      {"an id inside another item is never met", 55, 0, full, {}},
      {"the last item of the stream", 3, 84, full, {{0, 0}}},
      {"the cached length ends the scan", 7, 48, 60, {{10, 200}}},
      {"a start at the length reads nothing", 7, full, full, {}},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReader meta(stream);
    EXPECT_EQ(ScanWhole(meta.get(), c.uniqueId, c.varMetaPos, c.length), c.pairs);
  }
}

// The start FirstOf gives is where a whole-item scan from byte 0 meets the
// row first, so that a scan from it gives what a scan from 0 gives.
TEST(WholeItemStarts, FirstOfGivesWhereAScanFromByteZeroMeetsTheRow) {
  const std::vector<uint8_t>& stream = WholeItemStream();
  const auto length = static_cast<uint32_t>(stream.size());
  MemoryReader meta(stream);
  HostedInstance host;
  // One table of starts serves every id asked for below, so the later lookups also check that
  // reusing it gives the right answer.
  WholeItemStarts starts{};
  // Ids 1, 7, 9 and 3 have items, 55 occurs only inside an item, and 8 occurs nowhere. The scan
  // from byte 0 decides what is expected for each of them.
  for (const uint32_t uniqueId : {1u, 7u, 9u, 3u, 55u, 8u, 0u}) {
    SCOPED_TRACE(uniqueId);
    // 0xDEAD is 57005, which leaves 5 when divided by 12, so a position that was reported as found
    // but never written fails the check for a whole item.
    uint32_t position = 0xDEAD;
    const bool found = WholeItemStarts::FirstOf(&starts, meta.get(), length, uniqueId, &position, host.get());
    const Pairs fromZero = ScanWhole(meta.get(), uniqueId, 0, length);
    EXPECT_EQ(found, !fromZero.empty());
    if (found) {
      EXPECT_EQ(position % 12, 0u);
      EXPECT_EQ(ScanWhole(meta.get(), uniqueId, position, length), fromZero);
    }
  }
  uint32_t position = 0;
  // Id 7 has items at 48, 60 and 96; the first one has to win over the later run.
  ASSERT_TRUE(WholeItemStarts::FirstOf(&starts, meta.get(), length, 7, &position, host.get()));
  EXPECT_EQ(position, 48u) << "the first run of a row that comes back";
  EXPECT_TRUE(host.aborts().empty());
  WholeItemStarts::Release(&starts);
  EXPECT_EQ(starts.firstPosition.slots, nullptr);
}

TEST(WholeItemStarts, ExhaustedMemoryIsReportedAndEveryRowSearchesFromByteZero) {
  const std::vector<uint8_t>& stream = WholeItemStream();
  const auto length = static_cast<uint32_t>(stream.size());
  const uint64_t clean = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    // Turns injected failures off while the reader and the instance are set up; they are armed
    // again just before the calls under test, so only FirstOf's own allocations can fail.
    PlatformFailAllocation(0);
    MemoryReader meta(stream);
    HostedInstance host;
    WholeItemStarts starts{};
    PlatformFailAllocation(n);
    // The second call shows that a failure is remembered: it must give the same answer without
    // reporting the exhausted memory again.
    for (int call = 0; call < 2; ++call) {
      uint32_t position = 0xDEAD;
      const bool found = WholeItemStarts::FirstOf(&starts, meta.get(), length, 9, &position, host.get());
      // Without the table it is not known whether the row has items, so the answer stays true with
      // position 0. The caller then searches from the beginning, which is slower but loses no
      // item.
      EXPECT_TRUE(found) << n;
      const bool failed = !host.aborts().empty();
      // The item of id 9 is the fifth: 24 + 4 * 12 = 72.
      EXPECT_EQ(position, failed ? 0u : 72u) << n;
      EXPECT_EQ(ScanWhole(meta.get(), 9, position, length), (Pairs{{12, 55}})) << n;
    }
    for (uint32_t code : host.aborts()) EXPECT_EQ(code, 30u) << n;
    EXPECT_LE(host.aborts().size(), 1u) << "reported once, not rebuilt per row";
    WholeItemStarts::Release(&starts);
  });
  EXPECT_NE(clean, 0u);
}

// Writes each unit low byte first and adds no terminator: u"AB" becomes 41 00 42 00.
std::vector<uint8_t> Utf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// A stored count at offset 4, then its bytes.
std::vector<uint8_t> Counted(uint32_t count, const std::u16string& text) {
  // Four zero bytes, then the count, then the text from byte 8. Counted(10, u"ABCDE") is 18 bytes
  // long. The count is not checked against the text, so a case can store one that is too large.
  std::vector<uint8_t> bytes(8, 0);
  PutU32(bytes, 4, count);
  const auto units = Utf16(text);
  bytes.insert(bytes.end(), units.begin(), units.end());
  return bytes;
}

class ReadVarStringTest : public ::testing::Test {
 protected:
  // A holder that already holds "old".
  void FillOld() {
    // The holder owns its buffer, so whatever the case before left there is freed before the new
    // one is stored.
    ReleaseStringHolder(&holder_);
    // Six bytes are three units with no terminator; the holder's length of 3 marks the end.
    auto* units = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), 0, 6));
    units[0] = 'o';
    units[1] = 'l';
    units[2] = 'd';
    holder_ = StringHolder{units, units, 3};
  }
  std::u16string Text() const {
    // Built from the length and not up to a zero unit, so a zero kept in the text shows up in the
    // comparison.
    return holder_.buffer == nullptr ? std::u16string() : std::u16string(holder_.buffer, holder_.buffer + holder_.length);
  }
  ~ReadVarStringTest() override { ReleaseStringHolder(&holder_); }

  HostedInstance instance_;
  StringHolder holder_{};
};

struct StringCase {
  const char* name;
  std::vector<uint8_t> bytes;
  // A byteCount of 0 means the count is stored at offset and the text follows 4 bytes later. Any
  // other value is the count itself, and the text begins at offset.
  uint32_t offset, byteCount;
  std::optional<uint32_t> streamLength;  // the stream's size when absent
  std::optional<std::u16string> text;    // absent: the holder keeps "old"
  // Where the reader is put before the call, for the cases whose offset 0xFFFFFFFF means reading
  // on from there.
  std::optional<uint32_t> seekFirst = std::nullopt;
  bool damaged = false;  // a value the stream cannot hold: reported with 9
};

TEST_F(ReadVarStringTest, ReadsTheTextOrLeavesTheHolderAlone) {
  // The zero is appended as a character because a string built from the literal alone would end
  // before it.
  const std::u16string zero3 = std::u16string(u"AB") + u'\0';
  const std::u16string zero5 = std::u16string(u"ABCD") + u'\0';
  // Counted(8, u"AB") is 12 bytes long: 8 bytes remain from the count's own offset but only 4
  // after it, so a bound taken from offset 4 would let the read run past the end. With the reader
  // at 12, two units past the text's start at 8, four bytes give u"CD". A count of 1 holds no
  // whole unit and gives an empty text, which still replaces "old".
  const StringCase cases[] = {
      {"a stored count of 10 reads 5 units", Counted(10, u"ABCDE"), 4, 0, {}, u"ABCDE"},
      {"a zero third unit ends the text there", Counted(10, std::u16string(u"AB\0DE", 5)), 4, 0, {}, zero3},
      {"a zero last unit is kept with the rest", Counted(10, zero5), 4, 0, {}, zero5},
      {"a stored count of 0 reads nothing", Counted(0, u"ABCDE"), 4, 0, {}, std::nullopt},
      {"a given count reads from the offset itself", Counted(10, u"ABCDE"), 8, 4, {}, u"AB"},
      {"an odd count reads the whole units", Counted(10, u"ABCDE"), 8, 5, {}, u"AB"},
      {"a count of 1 gives an empty text", Counted(10, u"ABCDE"), 8, 1, {}, u""},
      {"a count beyond the rest of the stream", Counted(100, u"ABCDE"), 4, 0, {}, std::nullopt, std::nullopt, true},
      {"an offset beyond the stream", Counted(10, u"ABCDE"), 19, 2, 18, std::nullopt, std::nullopt, true},
      {"an offset at the end leaves no room", Counted(10, u"ABCDE"), 18, 2, {}, std::nullopt, std::nullopt, true},
      {"a stream of length 0", Counted(10, u"ABCDE"), 4, 0, 0, std::nullopt},
      // A stored count is bounded by the rest of the stream after the count:
      // a text whose last bytes would lie past the end is not read.
      {"a stored count reaching past the end by its own 4 bytes", Counted(8, u"AB"), 4, 0, {}, std::nullopt, std::nullopt,
       true},
      {"a stored count ending with the stream", Counted(4, u"AB"), 4, 0, {}, u"AB"},
      {"offset 0xFFFFFFFF reads on where the reader stands", Counted(10, u"ABCDE"), 0xFFFFFFFF, 4, {}, u"CD", 12},
      {"reading on past the stream length", Counted(10, u"ABCDE"), 0xFFFFFFFF, 4, 10, std::nullopt, 12},
  };
  // Taken while the holder is still empty, so that after the last release the number must be the
  // same again. A replaced buffer or a failed read that kept its block would show here.
  const int64_t live = PlatformLiveBlocks();
  for (const StringCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillOld();
    MemoryReader data(c.bytes);
    if (c.seekFirst) BufferedStream::Seek(data.get(), *c.seekFirst, kHostSeekStart);
    ReadVarString(data.get(), &holder_, c.offset, c.byteCount, c.streamLength.value_or(data.size()), instance_.get());
    EXPECT_EQ(Text(), c.text.value_or(u"old"));
    // A reader of the text starts at its first unit, whether the text is new or the old one was
    // kept.
    EXPECT_EQ(holder_.cursor, holder_.buffer);
    // Holds for the empty text as well: it has length 0 but a real buffer, unlike a released
    // holder.
    EXPECT_NE(holder_.buffer, nullptr);
    EXPECT_EQ(instance_.aborts(), c.damaged ? std::vector<uint32_t>{kAbortDamagedData} : std::vector<uint32_t>{});
    instance_.ClearAborts();
  }
  ReleaseStringHolder(&holder_);
  EXPECT_EQ(holder_.buffer, nullptr);
  EXPECT_EQ(holder_.length, 0u);
  EXPECT_EQ(PlatformLiveBlocks(), live);
  ReleaseStringHolder(&holder_);  // an empty holder too
}

TEST_F(ReadVarStringTest, ExhaustedMemoryKeepsTheOldText) {
  MemoryReader data(Counted(10, u"ABCDE"));
  // Filled once, outside the rounds, so no injected failure can hit this allocation. The holder
  // carries over from round to round.
  FillOld();
  planfilter_test::ForEachAllocationFailure([&](uint64_t) {
    instance_.ClearAborts();
    // Read before the call: a failing round has to start from "old" too, which shows that the
    // failing rounds before it left the text untouched.
    const bool hadOld = Text() == u"old";
    ReadVarString(data.get(), &holder_, 4, 0, data.size(), instance_.get());
    if (PlatformAllocationFailed() != 0) {
      EXPECT_TRUE(hadOld);
      EXPECT_EQ(Text(), u"old");
      EXPECT_EQ(instance_.aborts(), std::vector<uint32_t>{kAbortOutOfMemory});
    } else {
      EXPECT_EQ(Text(), u"ABCDE");
      EXPECT_TRUE(instance_.aborts().empty());
    }
  });
}

}  // namespace
