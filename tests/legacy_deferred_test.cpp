// The deferred data of legacy plans: "FixDeferFix   0" heaps built with the
// fixture writer and read through an instance, as the legacy table readers
// read them: value chains, item lists, texts, hyperlink blobs, the slot copy
// and the read budget of each stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "blocks/legacy_deferred.h"
#include "blocks/var_index.h"
#include "filter/record_cells.h"
#include "filter/vw_instance.h"
#include "fixtures/byte_layout.h"
#include "fixtures/legacy_plan_writer.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::BlockOrder;
using planfixtures::DeferredHeapWriter;
using planfixtures::LegacyItem;
using planfixtures::ReferenceTo;

const char* PathOf(DeferredStream stream) {
  switch (stream) {
    case DeferredStream::kTasks: return "TBkndTask/FixDeferFix   0";
    case DeferredStream::kResources: return "TBkndRsc/FixDeferFix   0";
    case DeferredStream::kAssignments: return "TBkndAssn/FixDeferFix   0";
    case DeferredStream::kCalendars: return "TBkndCal/FixDeferFix   0";
  }
  return "";
}

const PlanStreamReaders::Slots kDeferredSlots = {
    {PathOf(DeferredStream::kTasks), &StreamSlots::taskFixDeferFix},
    {PathOf(DeferredStream::kResources), &StreamSlots::resourceFixDeferFix},
    {PathOf(DeferredStream::kAssignments), &StreamSlots::assignmentFixDeferFix},
    {PathOf(DeferredStream::kCalendars), &StreamSlots::calendarFixDeferFix},
};

// Bytes that differ from their neighbours and are never 0.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((seed + 7 * i) % 255 + 1);
  return bytes;
}

// The UTF-16 units of bytes, low byte first; an odd last byte is a unit of
// its own.
std::u16string UnitsOf(const std::vector<uint8_t>& bytes) {
  std::u16string units;
  for (size_t i = 0; i < bytes.size(); i += 2)
    units += static_cast<char16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0));
  return units;
}

// Every unit a holder holds, zero units included.
std::u16string AllUnits(const StringHolder& holder) {
  return holder.buffer == nullptr ? std::u16string() : std::u16string(holder.buffer, holder.buffer + holder.length);
}

std::vector<uint8_t> Word(uint32_t value) { return planfixtures::U32ItemData(value); }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const std::vector<uint8_t>& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

struct SeenItem {
  uint32_t key;
  std::vector<uint8_t> data;
  bool operator==(const SeenItem&) const = default;
};

std::vector<SeenItem>* seenItems = nullptr;
void CollectItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance*) {
  seenItems->push_back({key, std::vector<uint8_t>(data, data + size)});
}

void PrintTo(const SeenItem& item, std::ostream* out) {
  *out << "{key " << item.key << ", " << item.data.size() << " bytes}";
}

// An instance with deferred heaps behind the slots of their streams.
class DeferredHeaps {
 public:
  explicit DeferredHeaps(const std::vector<uint8_t>& tasks)
      : DeferredHeaps(std::map<std::string, std::vector<uint8_t>>{{PathOf(DeferredStream::kTasks), tasks}}) {}
  explicit DeferredHeaps(const std::map<std::string, std::vector<uint8_t>>& heaps)
      : readers_(instance_.get(), heaps, kDeferredSlots) {}
  ~DeferredHeaps() { instance_.get()->state.streams = {}; }

  VwInstance* get() const { return instance_.get(); }
  const std::vector<uint32_t>& aborts() const { return instance_.aborts(); }
  void ClearAborts() { instance_.ClearAborts(); }

  std::vector<SeenItem> Items(uint32_t offset, DeferredStream stream = DeferredStream::kTasks) {
    std::vector<SeenItem> items;
    seenItems = &items;
    ReadDeferredItems(stream, offset, CollectItem, get());
    seenItems = nullptr;
    return items;
  }
  // Every unit read; nullopt when the holder was left without a buffer.
  std::optional<std::u16string> Text(uint32_t offset, DeferredStream stream = DeferredStream::kTasks) {
    StringHolder holder{};
    ReadDeferredText(stream, &holder, offset, get());
    std::optional<std::u16string> units;
    if (holder.buffer != nullptr) {
      units = AllUnits(holder);
      EXPECT_EQ(holder.cursor, holder.buffer);
      EXPECT_EQ(holder.buffer[holder.length], 0) << "a text ends with a zero unit past its length";
    }
    ReleaseStringHolder(&holder);
    return units;
  }

 private:
  HostedInstance instance_{kFileIdProject98};
  PlanStreamReaders readers_;
};

TEST(LegacyDeferred, AValueIsTakenFromItsBlocksUpToItsByteCount) {
  // Each value is laid out one byte longer than its count says, so that a
  // read past the count (into the last block's tail, or a block too many)
  // shows. 28 bytes fit the first block, 29 to 60 take one block more.
  for (const uint32_t count : {1u, 2u, 8u, 27u, 28u, 29u, 30u, 59u, 60u, 61u, 62u, 92u, 93u, 200u}) {
    for (const BlockOrder order : {BlockOrder::kInOrder, BlockOrder::kReversed}) {
      const char* orderName = order == BlockOrder::kInOrder ? "in order" : "reversed";
      DeferredHeapWriter heap;
      heap.AddText(u"before");
      const std::vector<uint8_t> bytes = Pattern(count + 1);
      const uint32_t text = heap.AddValue(bytes, order, count);
      // The same count as an item list of one item spanning the blocks.
      std::vector<uint8_t> list;
      std::optional<SeenItem> item;
      if (count >= 8) {
        item = SeenItem{42, Pattern(count - 8, 5)};
        list = Concat({Word(count - 8), Word(42), item->data, {0xEE}});
      }
      const uint32_t items = count >= 8 ? heap.AddValue(list, order, count) : 0;
      heap.AddText(u"after");

      DeferredHeaps heaps(heap.Bytes());
      EXPECT_EQ(heaps.Text(text), UnitsOf({bytes.begin(), bytes.begin() + count})) << count << " bytes " << orderName;
      if (item) {
        EXPECT_EQ(heaps.Items(items), std::vector<SeenItem>{*item}) << count << " bytes " << orderName;
      }
      EXPECT_TRUE(heaps.aborts().empty());
    }
  }
}

TEST(LegacyDeferred, AChainThatLeavesTheStreamOrLoopsBackStillEnds) {
  constexpr uint32_t kCount = 100;  // the first block and three more
  struct Case {
    const char* what;
    uint32_t next;   // the first block's next-block offset; kSelf for its own
    std::u16string tail;  // units 14 to 49
  };
  constexpr uint32_t kSelf = 1;
  const std::vector<uint8_t> bytes = Pattern(kCount);
  const std::u16string first = UnitsOf({bytes.begin(), bytes.begin() + 28});
  // Looping to itself, every further block reads the first block again from
  // its byte count: the count's two units, then the first 28 bytes.
  std::u16string looped;
  while (looped.size() < 36) looped += std::u16string{kCount, 0} + first;
  looped.resize(36);
  const Case cases[] = {
      {"past the stream", 0x7FFFFFFF, std::u16string(36, 0xFFFF)},
      {"to the end of the stream", 0, std::u16string(36, 0xFFFF)},
      {"to its own block", kSelf, looped},
  };
  for (const Case& c : cases) {
    DeferredHeapWriter heap;
    const uint32_t at = heap.AddValue(bytes);
    heap.AddRaw(std::vector<uint8_t>(200, 0));  // room for the count
    const uint32_t end = static_cast<uint32_t>(heap.Bytes().size());
    heap.Patch(at, Word(c.next == kSelf ? at : c.next == 0 ? end : c.next));
    DeferredHeaps heaps(heap.Bytes());
    EXPECT_EQ(heaps.Text(at), first + c.tail) << c.what;
    EXPECT_TRUE(heaps.aborts().empty()) << c.what;
  }

  // Two blocks naming each other, under an item list as long as the stream.
  DeferredHeapWriter heap;
  const uint32_t list = heap.AddValue(Concat({Word(4), Word(1), Word(7), Pattern(40)}));
  const auto length = static_cast<uint32_t>(heap.Bytes().size());
  heap.Patch(list + 4, Word(length));
  heap.Patch(list + 36, Word(list));
  DeferredHeaps heaps(heap.Bytes());
  const std::vector<SeenItem> items = heaps.Items(list);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), (SeenItem{1, Word(7)}));
  EXPECT_LE(items.size(), length / 8);
}

TEST(LegacyDeferred, AnItemListHandsOutItsWholeItemsInListOrder) {
  struct Case {
    const char* what;
    std::vector<uint8_t> list;  // the value's bytes
    std::vector<SeenItem> items;
  };
  const std::vector<uint8_t> eight = Pattern(8);
  const Case cases[] = {
      {"a byte count of 0", {}, {}},
      {"fewer bytes than an item's header", Pattern(7), {}},
      {"items back to back, a key again, a size of 0",
       Concat({Word(4), Word(5), Word(7), Word(0), Word(3), Word(8), Word(5), eight}),
       {{5, Word(7)}, {3, {}}, {5, eight}}},
      {"keys as stored, not sorted", Concat({Word(0), Word(247), Word(0), Word(104), Word(0), Word(0)}),
       {{247, {}}, {104, {}}, {0, {}}}},
      {"an item cut short ends the list", Concat({Word(4), Word(1), Word(7), Word(5), Word(2), Word(9)}),
       {{1, Word(7)}}},
      {"a size past the list ends it", Concat({Word(4), Word(1), Word(7), Word(0xFFFFFFFF), Word(2), Word(9)}),
       {{1, Word(7)}}},
      {"a last item that takes the rest exactly", Concat({Word(4), Word(1), Word(7), Word(4), Word(2), Word(9)}),
       {{1, Word(7)}, {2, Word(9)}}},
      {"bytes after the last item too few for a header",
       Concat({Word(4), Word(1), Word(7), Pattern(7)}), {{1, Word(7)}}},
  };
  for (const Case& c : cases) {
    for (const BlockOrder order : {BlockOrder::kInOrder, BlockOrder::kReversed}) {
      DeferredHeapWriter heap;
      heap.AddText(u"a text first");
      const uint32_t list = heap.AddValue(c.list, order);
      DeferredHeaps heaps(heap.Bytes());
      EXPECT_EQ(heaps.Items(list), c.items) << c.what;
      EXPECT_TRUE(heaps.aborts().empty()) << c.what;
    }
  }

  // Items of every size from 0 to 40, over many blocks: the writer's lists.
  std::vector<LegacyItem> written;
  std::vector<SeenItem> expected;
  for (uint32_t size = 0; size <= 40; ++size) {
    written.push_back({.key = 100 + size, .data = Pattern(size, static_cast<uint8_t>(size))});
    expected.push_back({100 + size, Pattern(size, static_cast<uint8_t>(size))});
  }
  written.push_back({.key = 7, .text = u"named text"});
  DeferredHeapWriter heap;
  const uint32_t list = planfixtures::AddItemList(&heap, written);
  DeferredHeaps heaps(heap.Bytes());
  std::vector<SeenItem> items = heaps.Items(list);
  ASSERT_EQ(items.size(), expected.size() + 1);
  const SeenItem named = items.back();
  items.pop_back();
  EXPECT_EQ(items, expected);
  // The text item's data is the reference of its text.
  ASSERT_EQ(named.data.size(), 4u);
  const uint32_t reference = named.data[0] | named.data[1] << 8 | named.data[2] << 16 | named.data[3] << 24;
  EXPECT_EQ(heaps.Text(DeferredOffsetOf(reference)), std::u16string(u"named text") + u'\0');
}

TEST(LegacyDeferred, AnItemListOutsideTheStreamGivesNoItem) {
  DeferredHeapWriter heap;
  const uint32_t list = planfixtures::AddItemList(&heap, {{.key = 1, .data = Word(7)}});
  const std::vector<uint8_t> whole = heap.Bytes();
  const auto length = static_cast<uint32_t>(whole.size());
  struct Case {
    const char* what;
    uint32_t offset;
    std::optional<uint32_t> byteCount;
  } const cases[] = {
      {"an offset past the stream", length + 1, std::nullopt},
      {"an offset far past the stream", 0xFFFFFFF0, std::nullopt},
      {"an offset at the stream's end", length, std::nullopt},
      {"a byte count past the stream", list, length + 1},
      {"a byte count of 0xFFFFFFFF", list, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    DeferredHeapWriter damaged = heap;
    if (c.byteCount) damaged.Patch(list + 4, Word(*c.byteCount));
    DeferredHeaps heaps(damaged.Bytes());
    EXPECT_EQ(heaps.Items(c.offset), std::vector<SeenItem>{}) << c.what;
    // A row's list that the stream cannot hold is damage that loses its items.
    EXPECT_EQ(heaps.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << c.what;
  }
  // Nor does a table without its stream.
  DeferredHeaps heaps(whole);
  EXPECT_EQ(heaps.Items(list, DeferredStream::kResources), std::vector<SeenItem>{});
  EXPECT_EQ(heaps.Items(list), (std::vector<SeenItem>{{1, Word(7)}}));
}

TEST(LegacyDeferred, ATextHoldsEveryUnitOfItsValue) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> byteCount;  // in place of the bytes' own
    std::optional<std::u16string> units;
    bool damaged = false;  // a count the stream cannot hold: reported
  };
  const Case cases[] = {
      {"a text with its terminating zero", {'A', 0, 'n', 0, 'n', 0, 0, 0}, std::nullopt, std::u16string(u"Ann") + u'\0'},
      {"zero units inside", {'A', 0, 0, 0, 'B', 0}, std::nullopt, std::u16string(u"A") + u'\0' + u"B"},
      {"an odd count: the last byte is a unit", {'A', 0, 'B', 0, 'C', 'D'}, 5, u"ABC"},
      {"a count of 1", {'A', 'B'}, 1, u"A"},
      {"a byte count of 0", {}, std::nullopt, std::nullopt},
      {"a byte count of 0xFFFFFFFF", {'A', 0}, 0xFFFFFFFF, std::nullopt},
      {"a byte count past the stream", {'A', 0}, 0x10000, std::nullopt, true},
  };
  for (const Case& c : cases) {
    DeferredHeapWriter heap;
    const uint32_t at = heap.AddValue(c.bytes, BlockOrder::kInOrder, c.byteCount);
    heap.AddText(u"after");
    DeferredHeaps heaps(heap.Bytes());
    EXPECT_EQ(heaps.Text(at), c.units) << c.what;
    EXPECT_EQ(heaps.aborts().empty(), !c.damaged) << c.what;
  }
}

TEST(LegacyDeferred, ATextMustEndInsideTheStream) {
  // The last value of the heap: its first block is the stream's last 36
  // bytes, so that V + 36 is the stream's length.
  DeferredHeapWriter heap;
  heap.AddText(u"first");
  const uint32_t at = heap.AddValue(Pattern(20));
  const auto length = static_cast<uint32_t>(heap.Bytes().size());
  ASSERT_EQ(at + 36, length);
  struct Case {
    const char* what;
    uint32_t offset;
    uint32_t byteCount;
    std::optional<std::u16string> units;
  } const cases[] = {
      // The count runs past the first block's 28 bytes; the next block is
      // past the stream and reads EndOfData bytes.
      {"ending at the stream's end", at, 36,
       UnitsOf(Concat({Pattern(20), std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 0xFF)}))},
      {"ending one byte past it", at, 37, std::nullopt},
      {"an offset at the stream's end", length, 20, std::nullopt},
      {"an offset past it", length + 1, 20, std::nullopt},
  };
  for (const Case& c : cases) {
    DeferredHeapWriter damaged = heap;
    damaged.Patch(at + 4, Word(c.byteCount));
    DeferredHeaps heaps(damaged.Bytes());
    EXPECT_EQ(heaps.Text(c.offset), c.units) << c.what;
  }

  // A holder is emptied before it is read, whether or not the read finds a
  // text, and even when the table has no stream.
  DeferredHeaps heaps(heap.Bytes());
  for (const DeferredStream stream : {DeferredStream::kTasks, DeferredStream::kCalendars}) {
    for (const uint32_t offset : {length + 1, at}) {
      StringHolder holder{};
      ReadDeferredText(DeferredStream::kTasks, &holder, 36, heaps.get());
      ASSERT_NE(holder.buffer, nullptr);
      ReadDeferredText(stream, &holder, offset, heaps.get());
      if (stream == DeferredStream::kTasks && offset == at) {
        EXPECT_EQ(AllUnits(holder), UnitsOf(Pattern(20)));
      } else {
        EXPECT_EQ(holder.buffer, nullptr);
        EXPECT_EQ(holder.length, 0u);
      }
      ReleaseStringHolder(&holder);
    }
  }
}

// A hyperlink entry as stored: its byte size S (which may differ from the
// text's), kind, four unread bytes and the text bytes.
struct RawEntry {
  uint32_t size;
  uint32_t kind;
  std::vector<uint8_t> text;
};
std::vector<uint8_t> Utf16(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) planfixtures::AppendU16(bytes, unit);
  return bytes;
}
RawEntry Entry(uint32_t kind, std::u16string_view text) {
  return {static_cast<uint32_t>(text.size() * 2), kind, Utf16(text)};
}
std::vector<uint8_t> EntryBytes(const RawEntry& entry) {
  return Concat({Word(entry.size), Word(entry.kind), Word(0xABCDEF01), entry.text});
}
// A blob of entries; its length word is the blob's size unless given.
std::vector<uint8_t> RawBlob(const std::vector<RawEntry>& entries, std::optional<uint32_t> length = std::nullopt) {
  std::vector<uint8_t> blob(12, 0);
  for (const RawEntry& entry : entries) {
    const std::vector<uint8_t> bytes = EntryBytes(entry);
    blob.insert(blob.end(), bytes.begin(), bytes.end());
  }
  planfixtures::PutU32(blob, 0, length.value_or(static_cast<uint32_t>(blob.size())));
  return blob;
}

struct LinkParts {
  std::optional<std::u16string> text, address, subAddress;  // nullopt: left without a buffer
  bool operator==(const LinkParts&) const = default;
};
void PrintTo(const LinkParts& parts, std::ostream* out) {
  auto put = [out](const char* name, const std::optional<std::u16string>& units) {
    *out << name << ":";
    if (!units) {
      *out << "none ";
      return;
    }
    for (char16_t unit : *units) *out << (unit >= 32 && unit < 127 ? static_cast<char>(unit) : '?');
    *out << " ";
  };
  put("text", parts.text);
  put("address", parts.address);
  put("sub-address", parts.subAddress);
}

LinkParts ReadLink(DeferredHeaps& heaps, const std::vector<uint8_t>& data) {
  StringHolder holders[3] = {};
  ReadDeferredLink(DeferredStream::kTasks, data.data(), static_cast<uint32_t>(data.size()), &holders[0], &holders[1],
                   &holders[2], heaps.get());
  LinkParts parts;
  std::optional<std::u16string>* const out[] = {&parts.text, &parts.address, &parts.subAddress};
  for (int i = 0; i < 3; ++i) {
    if (holders[i].buffer != nullptr) *out[i] = AllUnits(holders[i]);
    ReleaseStringHolder(&holders[i]);
  }
  return parts;
}

TEST(LegacyDeferred, AHyperlinkBlobFillsTheHoldersOfItsEntriesKinds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> blob;
    LinkParts parts;
  };
  const Case cases[] = {
      {"text, address and sub-address",
       planfixtures::HyperlinkBlob({{0, u"Site"}, {1, u"http://a.example/"}, {2, u"Part 2"}}),
       {u"Site", u"http://a.example/", u"Part 2"}},
      {"in any order", planfixtures::HyperlinkBlob({{2, u"s"}, {1, u"a"}, {0, u"t"}}), {u"t", u"a", u"s"}},
      {"a later entry of a kind replaces the earlier", planfixtures::HyperlinkBlob({{1, u"old"}, {1, u"new"}}),
       {std::nullopt, u"new", std::nullopt}},
      {"an entry without text leaves its holder", planfixtures::HyperlinkBlob({{0, u"kept"}, {0, u""}, {1, u""}}),
       {u"kept", std::nullopt, std::nullopt}},
      {"a blob of 12 bytes holds no entry", planfixtures::HyperlinkBlob({}), {}},
      {"a length of 12 or less reads no entry", RawBlob({Entry(0, u"unread")}, 12), {}},
      {"a length of 0", RawBlob({Entry(0, u"unread")}, 0), {}},
      // Passed over by its header only: its text is read as the next entry.
      {"an entry of kind 7", RawBlob({{16, 7, EntryBytes(Entry(1, u"ab"))}, Entry(2, u"c")}),
       {std::nullopt, u"ab", u"c"}},
      {"an entry of kind 7 without text", RawBlob({Entry(7, u""), Entry(0, u"t")}), {u"t", std::nullopt, std::nullopt}},
      // An odd size: the odd byte is no unit, and the next entry starts after it.
      {"an odd byte size", RawBlob({{5, 0, Concat({Utf16(u"ab"), {'!'}})}, Entry(1, u"x")}),
       {u"ab", u"x", std::nullopt}},
      // The length cuts the entry's text: 3 whole units before it.
      {"an entry running past the blob's length", RawBlob({Entry(0, u"abcdef")}, 24 + 7), {u"abc", std::nullopt, std::nullopt}},
      {"a second entry past the blob's length", RawBlob({Entry(0, u"ab"), Entry(1, u"cd")}, 28),
       {u"ab", std::nullopt, std::nullopt}},
      // The second header starts below the length and ends past it: its text
      // is cut to nothing, and the address it names is emptied.
      {"a header reaching past the blob's length", RawBlob({Entry(1, u"old"), Entry(1, u"new")}, 34),
       {std::nullopt, u"", std::nullopt}},
      {"a length past the blob's bytes", RawBlob({Entry(0, u"abc"), Entry(1, u"de")}, 5000), {u"abc", u"de", std::nullopt}},
      {"a size past the blob's bytes", RawBlob({{0xFFFFFFF0, 1, Utf16(u"xy")}}, 5000), {std::nullopt, u"xy", std::nullopt}},
  };
  for (const Case& c : cases) {
    for (const BlockOrder order : {BlockOrder::kInOrder, BlockOrder::kReversed}) {
      DeferredHeapWriter heap;
      const uint32_t blob = heap.AddValue(c.blob, order);
      DeferredHeaps heaps(heap.Bytes());
      // The reference may be followed by more data.
      EXPECT_EQ(ReadLink(heaps, Concat({Word(ReferenceTo(blob)), Word(0)})), c.parts) << c.what;
      EXPECT_TRUE(heaps.aborts().empty()) << c.what;
    }
  }
}

TEST(LegacyDeferred, AHyperlinkReferenceThatNamesNoBlobFillsNothing) {
  // A heap whose offset 0 reads like a blob value, as a header word
  // followed by a first block can: a reference of 0xFFFFFFFF must not name it.
  DeferredHeapWriter heap;
  const std::vector<uint8_t> lookalike = planfixtures::HyperlinkBlob({{0, u"header"}});
  heap.Patch(0, Concat({Word(0xFFFFFFFF), Word(static_cast<uint32_t>(lookalike.size()))}));
  heap.Patch(8, {lookalike.begin(), lookalike.begin() + 28});
  const uint32_t empty = heap.AddValue({});
  const uint32_t counted = heap.AddValue(planfixtures::HyperlinkBlob({{0, u"x"}}), BlockOrder::kInOrder, 0xFFFFFFFF);
  const auto length = static_cast<uint32_t>(heap.Bytes().size());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  } const cases[] = {
      {"a reference of 0xFFFFFFFF", Word(0xFFFFFFFF)},
      {"a reference of 0", Word(0)},
      {"a reference past the stream", Word(ReferenceTo(length + 1))},
      {"data shorter than a reference", {0xFF, 0xFF, 0xFF}},
      {"a blob of byte count 0", Word(ReferenceTo(empty))},
      {"a blob of byte count 0xFFFFFFFF", Word(ReferenceTo(counted))},
  };
  DeferredHeaps heaps(heap.Bytes());
  for (const Case& c : cases) EXPECT_EQ(ReadLink(heaps, c.data), LinkParts{}) << c.what;
  // Of these only the reference past the stream is damage.
  EXPECT_EQ(heaps.aborts(), std::vector<uint32_t>{kAbortDamagedData});
}

TEST(LegacyDeferred, CopyDeferredValueKeepsEightBytesUnlessTheFirstIsZero) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    std::vector<uint8_t> value;
  } const cases[] = {
      {"4 bytes", {1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"a first byte of 0 clears the rest", {0, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"2 bytes", {9, 8}, {9, 8, 0, 0, 0, 0, 0, 0}},
      {"8 bytes", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"12 bytes: the first 8", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"12 bytes, the first 0", {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"no byte", {}, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Slot slot;
    std::memset(slot.value, 0xAA, sizeof slot.value);
    slot.word = 0xDEADBEEF;
    const uint8_t none = 0;
    CopyDeferredValue(c.data.empty() ? &none : c.data.data(), static_cast<uint32_t>(c.data.size()), &slot);
    EXPECT_EQ(std::vector<uint8_t>(slot.value, slot.value + 8), c.value) << c.what;
    EXPECT_EQ(slot.word, 0xDEADBEEFu) << c.what;
  }
}

// Item reader that reads the text every item names, and counts the bytes
// of the texts it got.
struct TextsRead {
  DeferredStream stream;
  uint64_t bytes = 0;
  uint32_t texts = 0;
  std::u16string last;
};
TextsRead* textsRead = nullptr;
void ReadNamedText(uint32_t, uint32_t size, const uint8_t* data, VwInstance* instance) {
  if (size < 4) return;
  StringHolder holder{};
  const uint32_t reference = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  ReadDeferredText(textsRead->stream, &holder, DeferredOffsetOf(reference), instance);
  if (holder.buffer != nullptr) {
    textsRead->bytes += 2 * holder.length;
    ++textsRead->texts;
    textsRead->last = AllUnits(holder);
  }
  ReleaseStringHolder(&holder);
}

TEST(LegacyDeferred, ValuesNamedOverAndOverReadNoMoreThanTheStreamHolds) {
  // 200 items that all name one text of 100 bytes: the stream holds the
  // list and the text once, and the items would read it 200 times.
  constexpr uint32_t kItems = 200;
  const std::u16string text(49, u'x');  // and its terminating zero
  DeferredHeapWriter named;
  const uint32_t shared = named.AddText(text);
  std::vector<uint8_t> list;
  for (uint32_t i = 0; i < kItems; ++i) list = Concat({list, Word(4), Word(1), Word(ReferenceTo(shared))});
  const uint32_t repeated = named.AddValue(list);
  const auto length = static_cast<uint32_t>(named.Bytes().size());
  // A sound heap: every item names a text of its own.
  DeferredHeapWriter distinct;
  const uint32_t sound =
      planfixtures::AddItemList(&distinct, std::vector<LegacyItem>(kItems, LegacyItem{.key = 1, .text = text}));

  DeferredHeaps heaps(std::map<std::string, std::vector<uint8_t>>{
      {PathOf(DeferredStream::kTasks), named.Bytes()}, {PathOf(DeferredStream::kResources), distinct.Bytes()}});
  VwSaveArea saved;
  VwGetData(&saved, heaps.get());
  TextsRead read{DeferredStream::kTasks, 0, 0, {}};
  textsRead = &read;
  ReadDeferredItems(DeferredStream::kTasks, repeated, ReadNamedText, heaps.get());
  EXPECT_LE(list.size() + read.bytes, length);
  EXPECT_GT(read.texts, 1u);
  EXPECT_LT(read.texts, kItems);
  EXPECT_EQ(read.last, text + u'\0') << "each text read is whole";
  EXPECT_EQ(heaps.aborts(), std::vector<uint32_t>{kAbortDamagedData});
  // Once spent, the stream gives nothing more, and says so no more.
  EXPECT_EQ(heaps.Text(shared), std::nullopt);
  EXPECT_EQ(heaps.aborts().size(), 1u);

  // The budget of one stream is not another's: the sound heap reads whole.
  heaps.ClearAborts();
  read = TextsRead{DeferredStream::kResources, 0, 0, {}};
  ReadDeferredItems(DeferredStream::kResources, sound, ReadNamedText, heaps.get());
  EXPECT_EQ(read.texts, kItems);
  EXPECT_TRUE(heaps.aborts().empty());

  // A host that goes back to an earlier position takes the budget back
  // with the save area, and reads the values again.
  VwSetData(&saved, heaps.get());
  EXPECT_EQ(heaps.Text(shared), text + u'\0');
  read = TextsRead{DeferredStream::kResources, 0, 0, {}};
  ReadDeferredItems(DeferredStream::kResources, sound, ReadNamedText, heaps.get());
  EXPECT_EQ(read.texts, kItems);
  EXPECT_TRUE(heaps.aborts().empty());
  textsRead = nullptr;
}

// Item reader of the memory test: keys 1 and 3 are texts, key 2 a hyperlink.
struct RowHolders {
  StringHolder texts[2];
  StringHolder link[3];
};
RowHolders* rowHolders = nullptr;
void ReadRowItem(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance) {
  if (key == 2) {
    ReadDeferredLink(DeferredStream::kTasks, data, size, &rowHolders->link[0], &rowHolders->link[1],
                     &rowHolders->link[2], instance);
    return;
  }
  const uint32_t reference = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  ReadDeferredText(DeferredStream::kTasks, &rowHolders->texts[key == 1 ? 0 : 1], DeferredOffsetOf(reference),
                   instance);
}

TEST(LegacyDeferred, ExhaustedMemoryIsReportedAndLeavesEachHolderWholeOrEmpty) {
  DeferredHeapWriter heap;
  const uint32_t list = planfixtures::AddItemList(
      &heap, {{.key = 1, .text = u"first text, long enough for two blocks"},
              {.key = 2, .blob = planfixtures::HyperlinkBlob({{0, u"Site"}, {1, u"http://b.example/"}, {2, u"s"}})},
              {.key = 3, .text = u"third"}});
  DeferredHeaps heaps(heap.Bytes());
  const std::u16string whole[] = {std::u16string(u"first text, long enough for two blocks") + u'\0',
                                  std::u16string(u"third") + u'\0', u"Site", u"http://b.example/", u"s"};
  const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
    heaps.get()->save.carry.legacyDeferred[static_cast<unsigned>(DeferredStream::kTasks)] = {};
    heaps.ClearAborts();
    RowHolders holders{};
    rowHolders = &holders;
    ReadDeferredItems(DeferredStream::kTasks, list, ReadRowItem, heaps.get());
    rowHolders = nullptr;
    const bool failed = PlatformAllocationFailed() != 0;
    EXPECT_EQ(heaps.aborts(), failed ? std::vector<uint32_t>{kAbortOutOfMemory} : std::vector<uint32_t>{})
        << "allocation " << n;
    StringHolder* const all[] = {&holders.texts[0], &holders.texts[1], &holders.link[0], &holders.link[1],
                                 &holders.link[2]};
    for (int i = 0; i < 5; ++i) {
      if (all[i]->buffer != nullptr) {
        EXPECT_EQ(AllUnits(*all[i]), whole[i]) << "holder " << i << ", allocation " << n;
      }
      EXPECT_TRUE(failed || all[i]->buffer != nullptr) << "holder " << i;
      ReleaseStringHolder(all[i]);
    }
  });
  // The list, two texts, the blob and its three entries.
  EXPECT_EQ(clean, 8u);
}

// The writer lays a task record's item-list reference in the next record's
// bytes 22 to 25 (record offset 338 of a 316-byte record, 388 of a 366-byte
// one), and ends the stream 26 bytes into a record past the last, as the
// application does: the 366-byte records the 2003 version writes hold 4 at
// their own offset 338 in every record, and each row's list reference 22
// bytes into the record after it.
TEST(LegacyDeferred, TheWriterPutsATaskRecordsItemListWhereTheApplicationDoes) {
  for (const uint32_t size : {planfixtures::kLegacyShortTaskRecordBytes, planfixtures::kLegacyLongTaskRecordBytes}) {
    planfixtures::LegacyPlanSpec plan;
    plan.taskRecordBytes = size;
    plan.tasks = {{.uniqueId = 1, .rowId = 1, .items = {{.key = 11, .data = Word(1)}}},
                  {.uniqueId = 2, .rowId = 2, .items = {{.key = 12, .data = Word(2)}, {.key = 13, .data = Word(3)}}}};
    const planfixtures::LegacyTableStreams streams = planfixtures::LegacyTaskStreams(plan);
    const uint32_t first = size == 316 ? 1238 : 1438;
    ASSERT_EQ(streams.fixFix.size(), first + 2 * size + 26) << size;
    DeferredHeaps heaps(streams.fixDeferFix);
    const std::vector<SeenItem> expected[] = {{{11, Word(1)}}, {{12, Word(2)}, {13, Word(3)}}};
    for (uint32_t k = 0; k < 2; ++k) {
      const uint32_t at = first + (k + 1) * size + 22;
      const uint8_t* word = streams.fixFix.data() + at;
      const uint32_t reference = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
      EXPECT_EQ(heaps.Items(DeferredOffsetOf(reference)), expected[k]) << size << ", record " << k;
    }
  }
}

}  // namespace
}  // namespace planfilter_test
