// The legacy resource reader on resource streams the legacy plan writer
// makes: which record each row number is read from, the fixed record, the
// texts and keyed items, a host that stops after every record, and exhausted
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filter/section_sequencing.h"
#include "filter/vw_instance.h"
#include "fixtures/byte_layout.h"
#include "fixtures/legacy_plan_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/views/json_writer.h"
#include "legacy/legacy_readers.h"
#include "legacy/legacy_resource_layout.h"
#include "legacy/legacy_tables.h"
#include "platform/heap_test_controls.h"
#include "resources/resource_loader.h"
#include "resources/resource_table.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/recording_host.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::DayItemData;
using planfixtures::DoubleItemData;
using planfixtures::HyperlinkBlob;
using planfixtures::LegacyItem;
using planfixtures::LegacyPlanSpec;
using planfixtures::LegacyResourceSpec;
using planfixtures::U16ItemData;
using planfixtures::U32ItemData;
using Texts = std::map<std::string, std::u16string>;

// Offsets come from the reader's own layout table, so bytes that a test plants at kShape positions
// move along with the layout when it changes.
const LegacyResourceShape& kShape = kLegacyResourceRecord;

std::vector<uint8_t> Le32(uint32_t value) { return U32ItemData(value); }
// A 48-bit value: u32 low part, u16 high part.
std::vector<uint8_t> Le48(uint64_t value) {
  // The low part goes first, and both casts cut off what does not fit: 0x0002'00000001 becomes a
  // low part of 1 followed by a high part of 2, and bits above 47 are dropped.
  std::vector<uint8_t> bytes = Le32(static_cast<uint32_t>(value));
  const std::vector<uint8_t> high = U16ItemData(static_cast<uint16_t>(value >> 32));
  bytes.insert(bytes.end(), high.begin(), high.end());
  return bytes;
}

// The low word a legacy slot keeps in its first four bytes.
uint32_t IntegerOf(const Slot& slot) {
  // Copied bytewise because the slot stores raw bytes. Only the first four are looked at, so a
  // test that cares about the upper four has to check them itself.
  uint32_t value;
  std::memcpy(&value, slot.value, sizeof value);
  return value;
}

// One loaded row: what the reader returned, the record with its text holders
// emptied (their texts are kept by name), and the texts.
struct LoadedRow {
  uint32_t returned = 0;
  // Shared, so copying a LoadedRow does not copy the record: a change through one copy shows in
  // the other. Tests that want to alter a record copy the ResourceRecord itself.
  std::shared_ptr<ResourceRecord> record = std::make_shared<ResourceRecord>();
  Texts texts;
};

// The returned pointers lead into r and are valid only as long as r is. This list is what both the
// release and the capture of a row go by, so a text holder added to the record belongs here too.
// Left out, it would not be released after its row, and its captured copy would keep an address
// that differs from run to run and upsets the memcmp of the items test.
std::vector<std::pair<std::string, StringHolder*>> HoldersOf(ResourceRecord& r) {
  std::vector<std::pair<std::string, StringHolder*>> holders = {
      {"name", &r.name},         {"text2", &r.text2},       {"text3", &r.text3},
      {"text10", &r.text10},     {"text35", &r.text35},     {"linkText", &r.linkText},
      {"linkAddress", &r.linkAddress}, {"linkSubAddress", &r.linkSubAddress}, {"notesText", &r.notesText},
      {"unitLabel", &r.unitLabel}, {"text311", &r.text311}, {"text801", &r.text801},
      {"text252", &r.text252}};
  // Numbered from 0, while the first key that fills one of these, 64, goes to texts1 and the last,
  // 93, to texts30.
  for (unsigned k = 0; k < 31; ++k) holders.emplace_back("texts" + std::to_string(k), &r.texts[k]);
  return holders;
}

// The resource streams of a plan under a legacy instance, read row by row as
// section sequencing reads them.
class LegacyResourceReading {
 public:
  explicit LegacyResourceReading(const LegacyPlanSpec& plan) : LegacyResourceReading(Streams(plan)) {}
  explicit LegacyResourceReading(const std::map<std::string, std::vector<uint8_t>>& streams)
      : host_(kFileIdProject98),
        readers_(host_.get(), streams,
                 {{"TBkndRsc/FixFix   0", &StreamSlots::resourceFixFix},
                  {"TBkndRsc/FixDeferFix   0", &StreamSlots::resourceFixDeferFix}}) {
    // The rows are loaded here by direct calls, without opening a document through the filter, so
    // the generation and the start of the records are put into the state by hand before the first
    // row is asked for.
    VwInstance* in = host_.get();
    in->state.document.generation = &GenerationTraitsOf(kFileIdProject98);
    in->state.sections.legacyResourceRecordsStart = kLegacyResourceRecordsStart;
  }
  // The strings and tables are given back in the body, while host_ still exists; the members are
  // destroyed only after it.
  ~LegacyResourceReading() {
    ReleaseRowStrings();
    ReleaseResourceTables(instance());
    ReleaseLegacyTables(instance());
  }
  LegacyResourceReading(const LegacyResourceReading&) = delete;
  LegacyResourceReading& operator=(const LegacyResourceReading&) = delete;

  // Static and separate from the constructor so that a test can take the written streams, shorten
  // or reuse them, and then open them. The keys must be spelled as in the constructor's list,
  // which ties each name to its stream slot.
  static std::map<std::string, std::vector<uint8_t>> Streams(const LegacyPlanSpec& plan) {
    const planfixtures::LegacyTableStreams pair = planfixtures::LegacyResourceStreams(plan);
    return {{"TBkndRsc/FixFix   0", pair.fixFix}, {"TBkndRsc/FixDeferFix   0", pair.fixDeferFix}};
  }

  VwInstance* instance() const { return host_.get(); }
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }

  // Loads rows until the loader reports none or the limit is reached; the limit keeps a loader
  // that never reports an end from looping forever. The progress field is not reset here, so a
  // second call on the same object does not start over from row 1.
  std::vector<LoadedRow> Rows(size_t limit = 100000) {
    VwInstance* in = instance();
    std::vector<LoadedRow> rows;
    while (rows.size() < limit) {
      // Each row starts from a cleared record, so nothing a row leaves unset can be a value of the
      // row before it.
      ClearResourceRecord(in);
      const uint32_t returned = LoadLegacyResourceRow(in);
      if (returned == kNoRow) break;
      // The capture has to come before the release, because it reads the texts through the holders
      // of the live record.
      rows.push_back(Capture(returned));
      ReleaseRowStrings();
      // The loader finds the next row from this number: with 1 stored here, row 2 is looked for.
      // Without the step the same row would be loaded again.
      in->save.progress.currentResourceRow = returned;
    }
    ClearResourceRecord(in);
    return rows;
  }

  // Returned in place of a row number when the table has no next row. It cannot be 0xFFFFFFFF for
  // a loaded row, as these count up from 1.
  static constexpr uint32_t kNoRow = 0xFFFFFFFF;

 private:
  void ReleaseRowStrings() {
    for (const auto& [name, holder] : HoldersOf(instance()->state.resourceRecord)) ReleaseStringHolder(holder);
  }

  LoadedRow Capture(uint32_t returned) const {
    LoadedRow row;
    row.returned = returned;
    // After this byte copy the holders in the copy still refer to the texts of the live record.
    // They are read once and then emptied without being released, since the live record remains
    // their owner and releases them afterwards.
    std::memcpy(row.record.get(), &instance()->state.resourceRecord, sizeof(ResourceRecord));
    for (const auto& [name, holder] : HoldersOf(*row.record)) {
      row.texts[name] = TextOf(*holder);
      *holder = {};
    }
    return row;
  }

  // Declared before readers_ because the readers are built on its instance; destruction runs the
  // other way round, so the readers go first.
  HostedInstance host_;
  PlanStreamReaders readers_;
};

std::vector<uint32_t> UniqueIds(const std::vector<LoadedRow>& rows) {
  std::vector<uint32_t> ids;
  for (const LoadedRow& row : rows) ids.push_back(row.record->uniqueId);
  return ids;
}

// With itemListReference false the writer stores a zero reference, which makes the record a weaker
// candidate for its row number. The first argument is the unique id, the second the row.
LegacyResourceSpec Resource(uint32_t uniqueId, uint32_t row, bool itemListReference = true) {
  return {.uniqueId = uniqueId, .rowNumber = row, .itemListReference = itemListReference};
}

// ---------------------------------------------------------------------------
// Which record each row number is read from.

TEST(LegacyResourceRows, AStreamOfTheRecordsStartOrShorterHasNoResources) {
  // The header bytes before the records are never read as a record.
  for (size_t length : {size_t{0}, size_t{4}, size_t{600}, size_t{kLegacyResourceRecordsStart}}) {
    // Plants a believable record for row 1, unique id 7, at every 196 bytes. At length 600 these
    // begin at 0, 196, 392 and 588, so a reader that started anywhere among them would load a row
    // and fail the test. Lengths 0 and 4 stay without one.
    std::vector<uint8_t> stream(length, 0);
    for (size_t at = 0; at + 8 <= length; at += 196) {
      planfixtures::PutU32(stream, at + kShape.uniqueId, 7);
      planfixtures::PutU32(stream, at + kShape.rowNumber, 1);
    }
    LegacyResourceReading reading({{"TBkndRsc/FixFix   0", stream}});
    EXPECT_TRUE(reading.Rows().empty()) << length;
    // Position 0 stands for no record. It cannot be mistaken for a real position, since records
    // begin only after the header.
    EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 0), 0u) << length;
    EXPECT_TRUE(reading.aborts().empty()) << length;
  }
}

TEST(LegacyResourceRows, WithoutAResourceStreamThereIsNoRow) {
  // The map type is spelled out because bare braces would fit more than one constructor.
  LegacyResourceReading reading(std::map<std::string, std::vector<uint8_t>>{});
  EXPECT_TRUE(reading.Rows().empty());
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 0), 0u);
}

TEST(LegacyResourceRows, EachRowNumberIsReadFromTheRecordTheSearchFinds) {
  struct Case {
    const char* name;
    std::vector<LegacyResourceSpec> records;
    bool endMarker;
    std::vector<uint32_t> uniqueIds;  // of the rows loaded, in order
  };
  // The rule behind the cases: among the records with the wanted row number, the first with a
  // nonzero reference wins; if there is none, the last with a zero reference does; and the search
  // stops at a unique id of 0xFFFFFFFF. In the final case row 2 first meets 12, whose reference is
  // zero, then the end marker, so 13 is never reached and 12 is kept.
  const std::vector<Case> cases = {
      {"rows 1, 2, 2, 3: the first 2 has a zero reference, the second 2 is taken",
       {Resource(11, 1), Resource(12, 2, false), Resource(13, 2), Resource(14, 3)}, false, {11, 13, 14}},
      {"rows 1, 3: the section ends after row 1", {Resource(11, 1), Resource(13, 3)}, false, {11}},
      {"a zero reference alone is still the row's", {Resource(11, 1), Resource(12, 2, false)}, false, {11, 12}},
      {"of zero references only, the last", {Resource(11, 1, false), Resource(12, 1, false), Resource(13, 2)},
       false, {12, 13}},
      {"of two references, the first", {Resource(11, 1), Resource(12, 1), Resource(13, 2)}, false, {11, 13}},
      {"a zero reference after a reference changes nothing", {Resource(11, 1), Resource(12, 1, false)}, false, {11}},
      {"rows in any order", {Resource(13, 3), Resource(12, 2), Resource(11, 1)}, false, {11, 12, 13}},
      {"a row 0 is never asked for", {Resource(10, 0), Resource(11, 1)}, false, {11}},
      {"the end marker after the rows", {Resource(11, 1), Resource(12, 2)}, true, {11, 12}},
      {"a unique id of 0xFFFFFFFF ends the table", {Resource(11, 1), Resource(0xFFFFFFFF, 5), Resource(12, 2)},
       false, {11}},
      {"a record past the end marker is not the row's",
       {Resource(11, 1), Resource(12, 2, false), Resource(0xFFFFFFFF, 0), Resource(13, 2)}, false, {11, 12}},
  };
  for (const Case& c : cases) {
    LegacyPlanSpec plan;
    plan.resources = c.records;
    plan.resourceEndMarker = c.endMarker;
    LegacyResourceReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    EXPECT_EQ(UniqueIds(rows), c.uniqueIds) << c.name;
    // Rows are loaded without gaps from 1 on, so the k-th loaded row, counted from 0, must be
    // numbered k + 1, both in what the loader returned and in the record itself.
    for (size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k].returned, k + 1) << c.name;
      EXPECT_EQ(rows[k].record->rowNumber, k + 1) << c.name;
    }
    EXPECT_TRUE(reading.aborts().empty()) << c.name;
  }
}

TEST(LegacyResourceRows, PositionAfterNamesTheRecordOfTheNextRow) {
  LegacyPlanSpec plan;
  // Row 2 has two records and the one at index 2 has the reference, hence first + 2 * size. Row 3
  // is absent, which gives 0 after row 2, yet row 4 is still found when asked for after row 3: the
  // gap ends a reading in sequence, not the lookup.
  plan.resources = {Resource(11, 1), Resource(12, 2, false), Resource(13, 2), Resource(14, 4)};
  LegacyResourceReading reading(plan);
  const uint32_t first = kLegacyResourceRecordsStart;
  const uint32_t size = kShape.recordBytes;
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 0), first);
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 1), first + 2 * size);
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 2), 0u);
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 3), first + 3 * size);
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 4), 0u);
  // The questions may come in any order and again.
  EXPECT_EQ(LegacyResourcePositionAfter(reading.instance(), 1), first + 2 * size);
}

TEST(LegacyResourceRows, ALastRecordCutShortReadsItsMissingBytesAs0xFF) {
  LegacyPlanSpec plan;
  plan.resources = {Resource(11, 1), Resource(12, 2)};
  std::map<std::string, std::vector<uint8_t>> streams = LegacyResourceReading::Streams(plan);
  std::vector<uint8_t>& fixFix = streams["TBkndRsc/FixFix   0"];
  // Takes off the whole second record and puts back its bytes before calendarId. The unique id and
  // row number lie in that part, so the row is still found, while everything from calendarId on is
  // missing.
  fixFix.resize(fixFix.size() - kShape.recordBytes + kShape.calendarId);  // the second record ends before 24
  LegacyResourceReading reading(streams);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(UniqueIds(rows), (std::vector<uint32_t>{11, 12}));
  EXPECT_EQ(rows[1].record->calendarId, 0xFFFFFFFFu);
  EXPECT_EQ(IntegerOf(rows[1].record->field13Value), 0xFFFFFFFFu);
  // Its references read as 0xFFFFFFFF too, which name nothing.
  EXPECT_EQ(rows[1].texts.at("name"), u"");
  EXPECT_TRUE(reading.aborts().empty());
}

// Records for rows 1..rows in a mixed order, with the duplicates the search
// must choose among: a zero reference before the row's record, another
// record with a reference after it (which must not win), only zero
// references for some rows, a row 0, and an end marker a few rows before the
// end, after which no record counts.
std::vector<LegacyResourceSpec> MixedRecords(uint32_t rows) {
  std::vector<LegacyResourceSpec> records;
  uint32_t uniqueId = 1;
  for (uint32_t row = 1; row <= rows; ++row) {
    // For row 7 this zero reference comes first and must lose to the record pushed next. Row 5
    // gets zero references only, so its second one wins.
    if (row % 7 == 0) records.push_back(Resource(uniqueId++, row, false));
    records.push_back(Resource(uniqueId++, row, row % 5 != 0));
    if (row % 5 == 0) records.push_back(Resource(uniqueId++, row, false));
    // For row 11 the record before it already has a reference and stays the winner. For row 55 the
    // two records before it have zero references, so there this one is taken.
    if (row % 11 == 0) records.push_back(Resource(uniqueId++, row));
    if (row % 17 == 0) records.push_back(Resource(uniqueId++, 0));
    // Trades the newest record with the ninth from the end, so that rows are out of order. At row
    // 26, for example, its record changes places with the zero reference of row 21, which then
    // lies behind row 21's real record.
    if (row % 13 == 0 && row > 13) std::swap(records[records.size() - 1], records[records.size() - 9]);
  }
  // The four records cut off are that of row 298, a zero reference of row 294 moved there by the
  // swap at row 299, and the two of row 300. Rows 298 and 300 therefore cannot be found, while row
  // 299, which the same swap moved forward, can. A reading in sequence stops after row 297.
  records.insert(records.end() - 4, Resource(0xFFFFFFFF, 0));
  return records;
}

TEST(LegacyResourceRows, ThePositionsRecordedInOnePassAreThoseEveryScanFinds) {
  LegacyPlanSpec plan;
  plan.resources = MixedRecords(300);
  const auto streams = LegacyResourceReading::Streams(plan);
  LegacyResourceReading recorded(streams);
  LegacyResourceReading scanned(streams);
  // Set before the first lookup, so this instance never records positions and scans the stream for
  // each question. The other instance records them all in one pass, and the two must agree.
  LegacyTablesOf(scanned.instance())->resourcePositions.unavailable = 1;
  unsigned found = 0;
  // Goes past the highest row number, 300, so that questions with no answer are compared as well.
  for (uint32_t row = 0; row <= 305; ++row) {
    const uint32_t position = LegacyResourcePositionAfter(recorded.instance(), row);
    EXPECT_EQ(position, LegacyResourcePositionAfter(scanned.instance(), row)) << row;
    found += position != 0 ? 1 : 0;
  }
  // Keeps the comparison from passing with zeros on both sides: rows 1 to 297 and 299 have a
  // position, 298 in all.
  EXPECT_GT(found, 250u);
  EXPECT_EQ(ExistingLegacyTables(recorded.instance())->resourcePositions.built, 1);
  EXPECT_EQ(ExistingLegacyTables(scanned.instance())->resourcePositions.positionOfRow.count, 0u);
  // Both read the same rows, up to the first number the table lacks.
  const std::vector<LoadedRow> rows = recorded.Rows();
  EXPECT_EQ(UniqueIds(rows), UniqueIds(scanned.Rows()));
  EXPECT_GT(rows.size(), 250u);
}

// ---------------------------------------------------------------------------
// The fixed record.

TEST(LegacyResourceRecord, ReadsEachValueInItsForm) {
  LegacyResourceSpec resource = Resource(21, 1);
  resource.calendarId = 3;
  // Each pair is an offset within the record and the raw bytes to put there; fields not listed
  // keep what the writer gives them, as the 0.0 expected of rateB shows.
  resource.bytes = {
      {kShape.indexFlag14, Le32(0x80000)},
      {kShape.legacyFlagWord, Le32(0x800)},
      {kShape.kindCode, {1}},
      {kShape.kindCode2, {2}},
      {kShape.stamp32, {0x58, 0x02, 0x10, 0x27}},  // time 600, day 10000
      {kShape.stamp33, {0x00, 0x00, 0xFF, 0xFF}},
      {kShape.rateA, DoubleItemData(12.5)},
      {kShape.field3Value, Le32(100)},
      {kShape.field234Value, Le32(0x12345678)},
      {kShape.field13Value, Le48(0x0002'00000001)},  // the high part is dropped
      {kShape.field21Value, Le48(0xFFFF'FFFFFFFF)},
  };
  LegacyPlanSpec plan;
  plan.resources = {resource};
  LegacyResourceReading reading(plan);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 1u);
  const ResourceRecord& r = *rows[0].record;
  EXPECT_EQ(r.uniqueId, 21u);
  EXPECT_EQ(r.rowNumber, 1u);
  EXPECT_EQ(r.indexFlag14, 0x80000u);
  EXPECT_EQ(r.legacyFlagWord, 0x800u);
  EXPECT_EQ(r.kindCode, 1);
  EXPECT_EQ(r.kindCode2, 2);
  EXPECT_EQ(r.calendarId, 3u);
  // The stamp's first two bytes are the time and the next two the day, low byte first: 0x58 0x02
  // is 600, and 0x10 0x27 is 10000.
  EXPECT_EQ(r.time32, 600);
  EXPECT_EQ(r.day32, 10000);
  EXPECT_EQ(r.day33, 0xFFFF);
  EXPECT_EQ(Slot::Value(&r.rateA), 12.5);
  EXPECT_EQ(Slot::Value(&r.rateB), 0.0);
  EXPECT_EQ(IntegerOf(r.field3Value), 100u);
  EXPECT_EQ(IntegerOf(r.field234Value), 0x12345678u);
  // The stream holds high parts of 2 and 0xFFFF for these two fields. The upper half of each slot
  // must be zero all the same, so neither high part may leak into the record.
  for (const Slot* slot : {&r.field13Value, &r.field21Value}) {
    uint8_t upper[4];
    std::memcpy(upper, slot->value + 4, 4);
    EXPECT_EQ(upper[0] | upper[1] | upper[2] | upper[3], 0) << "only the low word is kept";
    EXPECT_EQ(slot->word, 0u);
  }
  EXPECT_EQ(IntegerOf(r.field13Value), 1u);
  EXPECT_EQ(IntegerOf(r.field21Value), 0xFFFFFFFFu);
  // The variances: work 1 less no baseline work, no cost less no baseline.
  EXPECT_EQ(IntegerOf(r.field30Value), 1u);
  EXPECT_EQ(IntegerOf(r.field22Value), 0u);
}

TEST(LegacyResourceRecord, TheVariancesAreTheWorkAndCostLessTheirBaselines) {
  struct Case {
    uint64_t work, baselineWork, cost, baselineCost;
    uint32_t workVariance, costVariance;
  };
  // Work counts thousandths of a minute, so 200 hours are 200 x 60 x 1000 = 12000000; cost counts
  // hundredths. In the third case only 0x10 and 4 take part, giving 12. In the fourth the
  // differences are negative and wrap: 0 less 600 is 0xFFFFFDA8, and 100 less 300 is 0xFFFFFF38.
  const Case cases[] = {
      {12000000, 0, 201500, 0, 12000000, 201500},  // 200 hours and 2015.00, no baseline
      {12000000, 4800000, 201500, 1500, 7200000, 200000},
      {0x7'00000010, 0x1'00000004, 5, 5, 12, 0},   // of the low parts kept
      {0, 600, 100, 300, 0xFFFFFDA8, 0xFFFFFF38},  // integer subtraction
  };
  for (const Case& c : cases) {
    LegacyResourceSpec resource = Resource(1, 1);
    // field30Value is field13Value less field24Value, and field22Value is field14Value less
    // field16Value.
    resource.bytes = {{kShape.field13Value, Le48(c.work)},
                      {kShape.field24Value, Le48(c.baselineWork)},
                      {kShape.field14Value, Le48(c.cost)},
                      {kShape.field16Value, Le48(c.baselineCost)}};
    LegacyPlanSpec plan;
    plan.resources = {resource};
    LegacyResourceReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(IntegerOf(rows[0].record->field30Value), c.workVariance) << c.work << " " << c.baselineWork;
    EXPECT_EQ(IntegerOf(rows[0].record->field22Value), c.costVariance) << c.cost << " " << c.baselineCost;
    EXPECT_EQ(rows[0].record->field30Value.word | rows[0].record->field22Value.word, 0u);
  }
}

TEST(LegacyResourceRecord, PercentOfWorkIsBTimes10000OverAInSinglePrecision) {
  struct Case {
    uint64_t a, b;
    uint32_t percent;
  };
  // The result is in hundredths of a percent: 1200 x 10000 / 4800 is 2500, that is 25%, and a
  // fraction is cut off, so a third gives 3333. An A of zero gives 0 without a division. In the
  // last case 1000000 x 10000 is 10000000000, more than a signed 32-bit integer holds.
  const std::vector<Case> cases = {
      {0, 1200, 0},
      {4800, 1200, 2500},
      {4800, 4800, 10000},
      {3, 1, 3333},
      // Exactly 1840 in single precision; B x 100 / A x 100 in double
      // precision would give 1839.
      {125, 23, 1840},
      // Single precision rounds 9999.99994 up; a double quotient gives 9999.
      {16777000, 16776999, 10000},
      // The high parts count.
      {0x1'00000000, 0x1'00000000, 10000},
      {0x1'00000000, 0, 0},
      // Past the 32-bit range: the integer indefinite.
      {1, 1000000, 0x80000000u},
  };
  for (const Case& c : cases) {
    LegacyResourceSpec resource = Resource(1, 1);
    // The percentage needs all 48 bits of both values, while the record keeps just the low word of
    // field13Value. Worked out from that slot, an A of 0x1'00000000 would count as zero.
    resource.bytes = {{kShape.field13Value, Le48(c.a)}, {kShape.field25Value, Le48(c.b)}};
    LegacyPlanSpec plan;
    plan.resources = {resource};
    LegacyResourceReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record->percentOfWork, c.percent) << c.a << " " << c.b;
  }
}

TEST(LegacyResourceRecord, TextReferencesWithAComplementAbove0xFFFFFFNameNoText) {
  LegacyPlanSpec plan;
  LegacyResourceSpec named = Resource(1, 1);
  named.name = u"Ann";
  named.text2 = u"AN";
  LegacyResourceSpec far = Resource(2, 2);
  far.name = u"Bob";
  far.text2 = u"BB";
  // References are stored complemented. This one stands for 0x01000000, one past the highest
  // accepted value, and replaces the reference that the writer made for the text, so Bob is in the
  // plan but cannot be reached.
  far.bytes = {{kShape.nameReference, Le32(~0x01000000u)}, {kShape.text2Reference, Le32(~0x01000000u)}};
  LegacyResourceSpec none = Resource(3, 3);
  // The two extremes: a stored 0 has the complement 0xFFFFFFFF, far above the limit, and a stored
  // 0xFFFFFFFF has the complement 0, which names no text either.
  none.bytes = {{kShape.nameReference, Le32(0)}, {kShape.text2Reference, Le32(0xFFFFFFFF)}};
  plan.resources = {named, far, none};
  LegacyResourceReading reading(plan);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].texts.at("name"), u"Ann");
  EXPECT_EQ(rows[0].texts.at("text2"), u"AN");
  for (size_t k : {size_t{1}, size_t{2}}) {
    EXPECT_EQ(rows[k].texts.at("name"), u"") << k;
    EXPECT_EQ(rows[k].texts.at("text2"), u"") << k;
  }
  EXPECT_TRUE(reading.aborts().empty());
}

TEST(LegacyResourceRecord, EveryRowIsEnteredInTheResourceTableOncePerUniqueId) {
  LegacyPlanSpec plan;
  for (uint32_t k = 1; k <= 25; ++k) {
    // k = 1 gives unique id 2, k = 19 gives 20, k = 20 gives 1, and k = 21 to 25 give 2 to 6 once
    // more. 25 rows thus yield 20 entries in the table, though every row is still loaded.
    LegacyResourceSpec resource = Resource(k % 20 + 1, k);  // unique ids 2..20, 1, 2..6 again
    resource.name = u"R" + std::u16string(1, static_cast<char16_t>(u'A' + k));
    plan.resources.push_back(resource);
  }
  LegacyResourceReading reading(plan);
  EXPECT_EQ(reading.Rows().size(), 25u);
  const ResourceTable& table = reading.instance()->state.resourceTables.table;
  EXPECT_EQ(table.count, 20u);
  const ResourceTableEntry* entry = FindResourceTableEntry(reading.instance(), 2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->rowNumber, 1u) << "the first row of a unique id stays";
  // The letter is 'A' + k, so row 1 is named RB. Row 21 has the same unique id and the name RV,
  // which must not have replaced the first.
  EXPECT_EQ(TextOf(entry->name), u"RB");
}

// ---------------------------------------------------------------------------
// Items.

TEST(LegacyResourceItems, EachKeyFillsItsMemberAndOthersNothing) {
  using Change = std::function<void(ResourceRecord&, Texts&)>;
  struct Case {
    const char* name;
    std::vector<LegacyItem> items;
    // Applied to a copy of the itemless row to make the expected one. Since the whole record and
    // all texts are then compared, a key that touches anything beyond its own member fails the
    // case.
    Change change;  // from the same row without items
  };
  // text lets the writer store the string and refer to it from the item; raw sets the item's own
  // bytes, for numbers, broken references and lengths that are too short.
  const auto text = [](uint32_t key, std::u16string t) { return LegacyItem{.key = key, .text = std::move(t)}; };
  const auto raw = [](uint32_t key, std::vector<uint8_t> data) { return LegacyItem{.key = key, .data = std::move(data)}; };
  const Change nothing = [](ResourceRecord&, Texts&) {};
  // Two bytes make one unit, so the arrays hold 12 and 11 units, the two sides of the step at
  // which the count for key 155 goes from 1 to 2.
  const std::vector<uint8_t> twelveUnits(24, 'a');
  const std::vector<uint8_t> elevenUnits(22, 'a');
  // A key's place in its array is its distance from the first key of the range: 103 is daysA[103 -
  // 94], the tenth and last. Cases use both ends of a range to catch a shift by one. For key 157
  // the bytes 1, 2, 0x2C, 1 hold a time, which is dropped, and the day 0x012C, 300. Among the keys
  // outside the table are the gaps between ranges, such as 154 and 156.
  const std::vector<Case> cases = {
      {"61: text3", {text(61, u"Three")}, [](ResourceRecord&, Texts& t) { t["text3"] = u"Three"; }},
      {"61 naming a complement above 0xFFFFFF is passed over, the text before it stays",
       {text(61, u"Three"), raw(61, Le32(0))}, [](ResourceRecord&, Texts& t) { t["text3"] = u"Three"; }},
      {"62 naming no text empties the text before it", {text(62, u"Ten"), raw(62, Le32(0))}, nothing},
      {"62: text10", {text(62, u"Ten")}, [](ResourceRecord&, Texts& t) { t["text10"] = u"Ten"; }},
      {"63: text35", {text(63, u"Code")}, [](ResourceRecord&, Texts& t) { t["text35"] = u"Code"; }},
      {"64 and 93: texts 1 and 30", {text(64, u"first"), text(93, u"last")},
       [](ResourceRecord&, Texts& t) { t["texts1"] = u"first"; t["texts30"] = u"last"; }},
      {"94 and 103: daysA", {raw(94, DayItemData(100)), raw(103, DayItemData(109))},
       [](ResourceRecord& r, Texts&) { r.daysA[0] = 100; r.daysA[9] = 109; }},
      {"104 and 113: daysB", {raw(104, DayItemData(200)), raw(113, DayItemData(209))},
       [](ResourceRecord& r, Texts&) { r.daysB[0] = 200; r.daysB[9] = 209; }},
      {"157 and 166: daysC, without their times", {raw(157, {1, 2, 0x2C, 1}), raw(166, DayItemData(309))},
       [](ResourceRecord& r, Texts&) { r.daysC[0] = 300; r.daysC[9] = 309; }},
      {"114 and 133: numbers, eight bytes as stored", {raw(114, DoubleItemData(2.5)), raw(133, DoubleItemData(-1))},
       [](ResourceRecord& r, Texts&) { Slot::SetValue(&r.numbers[0], 2.5); Slot::SetValue(&r.numbers[19], -1); }},
      {"134 and 143: durations", {raw(134, Le32(3600)), raw(143, Le32(4800))},
       [](ResourceRecord& r, Texts&) { r.durations[0] = 3600; r.durations[9] = 4800; }},
      {"144 and 153: duration units", {raw(144, U16ItemData(5)), raw(153, U16ItemData(7))},
       [](ResourceRecord& r, Texts&) { r.durationUnits[0] = 5; r.durationUnits[9] = 7; }},
      {"155: a text of 12 units counts 2", {LegacyItem{.key = 155, .blob = twelveUnits}},
       [](ResourceRecord& r, Texts&) { r.entryCount87 = 2; }},
      {"155: 11 units count 1", {LegacyItem{.key = 155, .blob = elevenUnits}},
       [](ResourceRecord& r, Texts&) { r.entryCount87 = 1; }},
      {"168: the hyperlink",
       {LegacyItem{.key = 168, .blob = HyperlinkBlob({{0, u"Site"}, {1, u"http://x"}, {2, u"top"}})}},
       [](ResourceRecord&, Texts& t) { t["linkText"] = u"Site"; t["linkAddress"] = u"http://x"; t["linkSubAddress"] = u"top"; }},
      {"170 and 179: legacy values", {raw(170, {1, 0, 0, 0}), raw(179, {9, 8, 7, 6, 5, 4, 3, 2, 1})},
       [](ResourceRecord& r, Texts&) {
         r.costs[0].value[0] = 1;
         // The item has nine bytes and a value holds eight, so the last byte, 1, is left out.
         const uint8_t nine[8] = {9, 8, 7, 6, 5, 4, 3, 2};
         std::memcpy(r.costs[9].value, nine, 8);
       }},
      {"a legacy value whose first byte is 0 is zero", {raw(171, {0, 1, 0, 0})}, nothing},
      {"a later item of a key replaces an earlier one", {raw(134, Le32(1)), raw(134, Le32(2))},
       [](ResourceRecord& r, Texts&) { r.durations[0] = 2; }},
      {"keys outside the table",
       {text(60, u"x"), raw(154, Le32(1)), raw(156, Le32(1)), raw(167, Le32(1)), raw(169, Le32(1)),
        raw(180, Le32(1)), raw(0x100, Le32(1))},
       nothing},
      {"items shorter than their key reads are ignored",
       {raw(62, {1, 2, 3}), raw(94, {1, 2, 3}), raw(114, {1, 2, 3, 4, 5, 6, 7}), raw(134, {1, 2, 3}),
        raw(144, {1}), raw(155, {}), raw(168, {1, 2})},
       nothing},
  };

  LegacyPlanSpec plain;
  plain.resources = {Resource(5, 1)};
  // The same resource without items, read once. Whatever the fixed record contributes is in both
  // sides of each comparison, so only the effect of the items remains.
  LegacyResourceReading baseline(plain);
  const std::vector<LoadedRow> plainRows = baseline.Rows();
  ASSERT_EQ(plainRows.size(), 1u);

  for (const Case& c : cases) {
    LegacyPlanSpec plan;
    plan.resources = {Resource(5, 1)};
    plan.resources[0].items = c.items;
    LegacyResourceReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // A copy of the record itself, not of the shared pointer, since the change of one case must
    // not reach the next.
    ResourceRecord expected = *plainRows[0].record;
    Texts expectedTexts = plainRows[0].texts;
    c.change(expected, expectedTexts);
    EXPECT_EQ(rows[0].texts, expectedTexts) << c.name;
    // Comparing bytes works because the capture emptied the text holders; otherwise they would
    // hold addresses, which differ between two readings.
    EXPECT_EQ(std::memcmp(rows[0].record.get(), &expected, sizeof expected), 0) << c.name;
    EXPECT_TRUE(reading.aborts().empty()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Whole documents.

LegacyPlanSpec PlanWithResources(std::vector<LegacyResourceSpec> resources) {
  LegacyPlanSpec plan;
  plan.tasks = {{.uniqueId = 1, .rowId = 1, .name = u"Task"}};
  plan.resources = std::move(resources);
  return plan;
}

planhost::DocumentReading ReadPlan(const LegacyPlanSpec& plan, planhost::BreakPolicy policy = {}) {
  const planfixtures::PlanFixture fixture = plan.Fixture();
  // Unlike the row tests above, this takes the whole way through a document file and the filter.
  // The stream is closed before the reading is returned, and callers use the reading after that.
  HostStream* document = planhost::OpenDocumentMemory(fixture.Bytes(), "/plans/fixture.mpp");
  planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, fixture.fileId, "fixture.mpp", policy);
  planhost::CloseStream(document);
  return reading;
}

// Recognised by its 171 fields together with its name, matched without the first letter so that
// either case fits. The result points into the document, which has to outlive it, and is null when
// no such section was declared.
const planhost::Section* ResourceSection(const planhost::Document& document) {
  for (const planhost::Section& section : document.sections)
    if (section.fields.size() == 171 && section.name.find("esource") != std::string::npos) return &section;
  return nullptr;
}

TEST(LegacyResourceDocument, AResourceStreamOfTheRecordsStartDeclaresNoResourceSection) {
  const planhost::DocumentReading reading = ReadPlan(PlanWithResources({}));
  EXPECT_TRUE(reading.run.reachedDocumentEnd);
  EXPECT_EQ(ResourceSection(reading.document), nullptr);
}

TEST(LegacyResourceDocument, StoppingAfterEveryRecordGivesTheRowsOfAStraightRead) {
  // Row 2 has a zero reference and a real record, and row 4 is absent, so three rows are expected:
  // unique ids 11, 13 and 14. The record of row 5 lies behind the gap and is not read.
  std::vector<LegacyResourceSpec> resources = {Resource(11, 1), Resource(12, 2, false), Resource(13, 2),
                                               Resource(14, 3), Resource(15, 5)};
  for (LegacyResourceSpec& resource : resources) {
    resource.name = u"R" + std::u16string(1, static_cast<char16_t>(u'0' + resource.uniqueId % 10));
    // The value depends on the unique id, 6600 for 11 and 7800 for 13, so a row continued from the
    // wrong record shows in its items as well as in its name.
    resource.items = {{.key = 134, .data = Le32(600 * resource.uniqueId)}};
  }
  for (const bool endMarker : {false, true}) {
    LegacyPlanSpec plan = PlanWithResources(resources);
    plan.resourceEndMarker = endMarker;
    const planhost::DocumentReading straight = ReadPlan(plan);
    ASSERT_TRUE(straight.run.reachedDocumentEnd);
    const planhost::Section* section = ResourceSection(straight.document);
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->records.size(), 3u);
    EXPECT_EQ(section->records[1][0].text, "R3");  // row 2 from the second record numbered 2
    // The entire document is compared as text, so a row lost, repeated or mixed up by a stop shows
    // wherever it occurs. The policies stop after every record, without and with saving and
    // restoring the state, and after every second record with it.
    const std::string expected = planhost::DocumentJson(straight.document);
    for (const planhost::BreakPolicy policy : {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true},
                                               planhost::BreakPolicy{2, true}}) {
      const planhost::DocumentReading stopped = ReadPlan(plan, policy);
      EXPECT_TRUE(stopped.run.reachedDocumentEnd);
      EXPECT_EQ(planhost::DocumentJson(stopped.document), expected)
          << policy.stopEveryRecords << " " << policy.saveAndRestore << " " << endMarker;
    }
  }
}

// ---------------------------------------------------------------------------
// Exhausted memory.

TEST(LegacyResourceMemory, EveryFailedAllocationIsReportedAndLosesNoRow) {
  // More rows than the resource table's first allocation holds and the
  // position pass's first map, texts and items on each. When the pass runs
  // out of memory, every lookup scans instead.
  LegacyPlanSpec plan;
  // Rows 5, 10, 15 and 20 have only a zero reference and must still be loaded, so the fallback
  // scan has to follow the same rules as the recorded positions.
  for (uint32_t k = 1; k <= 24; ++k) {
    LegacyResourceSpec resource = Resource(100 + k, k, k % 5 != 0);
    resource.name = u"Resource";
    resource.items = {{.key = 62, .text = u"ten"}, {.key = 134, .data = Le32(k)}};
    plan.resources.push_back(resource);
  }
  plan.resources.push_back(Resource(200, 7, false));  // a zero reference after the row's record
  const std::map<std::string, std::vector<uint8_t>> streams = LegacyResourceReading::Streams(plan);
  std::vector<uint32_t> expected;
  {
    LegacyResourceReading reading(streams);
    expected = UniqueIds(reading.Rows());
    ASSERT_EQ(expected.size(), 24u);
  }
  bool scanned = false;
  ForEachAllocationFailure([&](uint64_t n) {
    // No allocation is to fail while the reading is set up. Arming n again afterwards starts the
    // count at the loading of the rows, the part under test.
    PlatformFailAllocation(0);
    LegacyResourceReading reading(streams);
    PlatformFailAllocation(n);
    const std::vector<LoadedRow> rows = reading.Rows();
    const bool failed = PlatformAllocationFailed() != 0;
    // Asks for the tables without creating them; they can be null when memory ran out before they
    // were made.
    const LegacyTables* tables = ExistingLegacyTables(reading.instance());
    if (tables != nullptr && tables->resourcePositions.unavailable != 0) scanned = true;
    // Only the unique ids are compared, so a failure may cost a row some of its texts or items,
    // but not the row itself.
    EXPECT_EQ(UniqueIds(rows), expected) << n;
    if (failed) {
      EXPECT_NE(std::find(reading.aborts().begin(), reading.aborts().end(), 30u), reading.aborts().end()) << n;
    }
  });
  // Over all runs at least one must have failed while the positions were being recorded; without
  // such a run the scanning fallback would have gone untried.
  EXPECT_TRUE(scanned) << "no run failed in the pass that records the positions";
}

}  // namespace
}  // namespace planfilter_test
