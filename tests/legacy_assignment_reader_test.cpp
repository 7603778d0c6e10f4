// The legacy assignment reader on assignment streams built by the tests:
// the record size chosen before the walk (204 or 238 bytes, also when the
// shorter records' reference word happens to name a value), the walk over
// skipped and damaged records and its resumption from the save area, the
// record's members and derived values, every kind of item, unassigned rows
// through the writer, and exhausted memory.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assignments/assignment_loader.h"
#include "assignments/assignment_writer.h"
#include "filter/entry_points.h"
#include "fixtures/byte_layout.h"
#include "fixtures/legacy_plan_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "legacy/legacy_readers.h"
#include "platform/heap_test_controls.h"
#include "resources/resource_table.h"
#include "resources/resource_writer.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/field_recorder.h"
#include "tests/support/holder_text.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

using planfixtures::HyperlinkBlob;
using planfixtures::kLegacyLongAssignmentRecordBytes;
using planfixtures::kLegacyUnassignedResource;
using planfixtures::LegacyAssignmentSpec;
using planfixtures::LegacyAssignmentStreams;
using planfixtures::LegacyItem;
using planfixtures::LegacyPlanSpec;
using planfixtures::LegacyTableStreams;
using planfixtures::ReferenceTo;

// What LoadLegacyAssignmentRow returns when there is no further row. A row is otherwise known by
// its first word, so no plan here may number an assignment 0xFFFFFFFF.
constexpr uint32_t kEnd = 0xFFFFFFFF;

// The low byte comes first, as in the streams: 600 becomes 58 02 00 00.
std::vector<uint8_t> Le32(uint32_t value) {
  std::vector<uint8_t> bytes;
  planfixtures::AppendU32(bytes, value);
  return bytes;
}

// Reads the first four bytes of the slot through memcpy, so neither alignment nor the slot's byte
// type matters. The bytes above them are left to the tests that check the high part.
uint32_t Low32(const Slot& slot) {
  uint32_t value;
  std::memcpy(&value, slot.value, sizeof value);
  return value;
}

// A row as the walk returned it.
struct Row {
  // The defaulted comparison takes in all four members, so comparing two vectors of rows checks
  // order, count and content at once.
  uint32_t firstWord, task, resource;
  std::u16string text1;
  bool operator==(const Row&) const = default;
};

// gtest prints a failed comparison through this operator. A UTF-16 string has no narrow stream
// output, so the text appears as its length, which is enough to tell the rows of Plan() apart.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.firstWord << ", task " << row.task << ", resource " << row.resource << ", text1 "
             << row.text1.size() << " units}";
}

// An instance of the 98 generation reading the assignment streams of a plan.
class LegacyAssignments : public FieldRecorder {
 public:
  // The base is constructed first, so get() already yields an instance when the readers attach the
  // two streams to its slots. The short names only link each stream to its slot.
  explicit LegacyAssignments(const LegacyTableStreams& streams)
      : FieldRecorder(kFileIdProject98),
        readers_(get(), {{"fix", streams.fixFix}, {"defer", streams.fixDeferFix}},
                 {{"fix", &StreamSlots::assignmentFixFix}, {"defer", &StreamSlots::assignmentFixDeferFix}}) {}
  explicit LegacyAssignments(const LegacyPlanSpec& plan) : LegacyAssignments(LegacyAssignmentStreams(plan)) {}
  // This body runs before readers_ and the base are destroyed, so the instance still exists while
  // its strings and tables are released. The tables matter for the test that adds a task and a
  // resource; the strings are those of the last row read.
  ~LegacyAssignments() override {
    ReleaseAssignmentStrings(get());
    ReleaseTaskTables(get());
    ReleaseResourceTable(&get()->state.resourceTables.table);
  }

  // A reference to the one record in the instance's state, not a copy: the following Next()
  // overwrites what it shows.
  AssignmentRecord& record() const { return get()->state.assignmentRecord; }
  uint16_t recordBytes() const { return indexes().legacyAssignmentRecordSize; }

  // The next row into a cleared record: its first word, kEnd for none.
  uint32_t Next() const {
    // The strings go first, while the record still holds them; clearing it beforehand would lose
    // track of what has to be released. The clearing then makes a member the new row does not set
    // read as empty instead of as the previous row's value.
    ReleaseAssignmentStrings(get());
    ClearAssignmentRecord(get());
    return LoadLegacyAssignmentRow(get());
  }
  // Copies what it needs out of the shared record, so a Row stays valid after the walk has moved
  // on.
  Row Current(uint32_t firstWord) const {
    return {firstWord, record().taskUniqueId, record().resourceUniqueId, TextOf(record().texts[1])};
  }
  // Every remaining row, at most limit of them.
  std::vector<Row> Rows(size_t limit = 1000) const {
    std::vector<Row> rows;
    // The limit stops a walk that never reports its end: such a reader fails the comparison with
    // too many rows instead of hanging the test.
    for (uint32_t word = Next(); word != kEnd && rows.size() < limit; word = Next()) rows.push_back(Current(word));
    return rows;
  }

 private:
  PlanStreamReaders readers_;
};

// count assignments numbered from 1, of tasks 10 + k, each with its text 1
// when withItems.
LegacyPlanSpec Plan(uint32_t recordBytes, uint32_t count, bool withItems = true) {
  // Task and text both depend on k: assignment 3 has task 13 and the text "Txxx", four units long.
  // A row read from the wrong place, or holding its neighbour's text, therefore differs from the
  // expected one.
  LegacyPlanSpec plan;
  plan.assignmentRecordBytes = recordBytes;
  for (uint32_t k = 1; k <= count; ++k) {
    LegacyAssignmentSpec assignment{.firstWord = k, .taskUniqueId = 10 + k, .resourceUniqueId = 1};
    if (withItems) assignment.items = {LegacyItem{.key = 79, .text = u"T" + std::u16string(k, u'x')}};
    plan.assignments.push_back(assignment);
  }
  return plan;
}

// Builds the rows from the specification alone: skipped assignments give none, the last text under
// key 79 wins, and an assignment without such a text gets an empty one.
std::vector<Row> Expected(const LegacyPlanSpec& plan) {
  std::vector<Row> rows;
  for (const LegacyAssignmentSpec& a : plan.assignments) {
    if (a.skipped) continue;
    std::u16string text;
    for (const LegacyItem& item : a.items)
      if (item.key == 79 && item.text) text = *item.text;
    rows.push_back({a.firstWord, a.taskUniqueId, a.resourceUniqueId, text});
  }
  return rows;
}

// ---------------------------------------------------------------------------
// The record size and the walk.

struct SizeCase {
  const char* name;
  LegacyPlanSpec plan;
  uint16_t recordBytes;
};

LegacyPlanSpec WithBytes(LegacyPlanSpec plan, uint32_t offset, const std::vector<uint8_t>& bytes, size_t first,
                         size_t count) {
  // The plan is a copy, so the caller's stays as it was. The second bound cuts the range at the
  // last assignment, so a count larger than the plan is allowed. Bytes already set at the same
  // offset are replaced.
  for (size_t k = first; k < first + count && k < plan.assignments.size(); ++k) plan.assignments[k].bytes[offset] = bytes;
  return plan;
}

// A wrong size still reads the first row correctly, since it starts at 0 either way; the rows
// after it would start at shifted offsets. Comparing all rows and the size together shows both
// kinds of error.
TEST(LegacyAssignmentReader, ChoosesTheRecordSizeOnceAndReadsEveryRowInStep) {
  // The first item list of every plan below lies at 36, just after the
  // heap's header block: a word naming it passes the shorter records' test.
  const std::vector<uint8_t> namesAValue = Le32(ReferenceTo(36));
  // The sizes are 6 and 7 times 34, so a stream is whole records of both only when its length is a
  // multiple of 1428. 5 records of 204 are 1020 bytes, which 238 does not divide; 12 of 238 are
  // 2856, which both divide, so there the contents must settle the size.
  const std::vector<SizeCase> cases = {
      {"204-byte records", Plan(204, 5), 204},
      {"238-byte records", Plan(238, 5), 238},
      {"238-byte records whose words at 200 name values", WithBytes(Plan(238, 20), 200, namesAValue, 0, 20), 238},
      {"238-byte records, the first few with such words", WithBytes(Plan(238, 20), 200, namesAValue, 0, 3), 238},
      // 12 records of 238 bytes are 14 of 204: the length cannot tell.
      {"such words, and whole records of both sizes", WithBytes(Plan(238, 12), 200, namesAValue, 0, 12), 238},
      {"the first few such words, whole records of both sizes", WithBytes(Plan(238, 12), 200, namesAValue, 0, 3), 238},
      {"more than the records sampled", Plan(238, 40), 238},
      {"no items: the stream is whole records of 238 only", Plan(238, 3, false), 238},
      {"no items: whole records of 204 only", Plan(204, 4, false), 204},
      // 1428 bytes are 7 records of 204 and 6 of 238: the first record's
      // word at 200 decides, 1 (the longer records' own) or none.
      {"no items, whole records of both: no value named at 200", Plan(204, 7, false), 204},
      {"no items, whole records of both: a word of 1 at 200", Plan(238, 6, false), 238},
      {"no records", Plan(204, 0), 204},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    LegacyAssignments reading(c.plan);
    EXPECT_EQ(reading.Rows(), Expected(c.plan));
    EXPECT_EQ(reading.recordBytes(), c.recordBytes);
    EXPECT_TRUE(reading.aborts().empty());
    // The end stays the end.
    EXPECT_EQ(reading.Next(), kEnd);
  }
}

TEST(LegacyAssignmentReader, ADamagedReferenceLosesOnlyItsOwnItems) {
  // A record's reference names an offset past the deferred stream: its
  // items are lost, which is reported, and the records after it are read at
  // 204 bytes still.
  // (7 records of 204 bytes are 6 of 238.)
  for (const auto& [count, damaged] : {std::pair<uint32_t, size_t>{3, 1}, {7, 0}, {7, 6}}) {
    SCOPED_TRACE(testing::Message() << count << " records, record " << damaged << " damaged");
    // Offset 200 holds the last word of a 204-byte record, its reference. Three records make 612
    // bytes, whole only at 204; seven make 1428, whole at both sizes, and with record 0 damaged
    // the first reference cannot settle the choice.
    LegacyPlanSpec plan = WithBytes(Plan(204, count), 200, Le32(ReferenceTo(0x100000)), damaged, 1);
    LegacyAssignments reading(plan);
    std::vector<Row> expected = Expected(plan);
    // Only the text is expected to go. The task and resource lie in the record itself and do not
    // depend on the reference.
    expected[damaged].text1.clear();
    EXPECT_EQ(reading.Rows(), expected);
    EXPECT_EQ(reading.recordBytes(), 204);
    // Exactly one code is expected: the damage is reported once and not again for the rows that
    // follow.
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData});
  }
}

TEST(LegacyAssignmentReader, SkipsRecordsWithoutAReferenceAndEndsAtTheEndMarker) {
  for (const uint32_t size : {204u, 238u}) {
    SCOPED_TRACE(size);
    LegacyPlanSpec plan = Plan(size, 6);
    // Covers a skipped record at the start, two in a row, and one right before the end marker.
    // Assignments 2 and 5 remain, with tasks 12 and 15.
    for (size_t k : {0, 2, 3, 5}) plan.assignments[k].skipped = true;
    plan.assignmentEndMarker = true;
    // Past the marker: a record that must not be read.
    LegacyTableStreams streams = LegacyAssignmentStreams(plan);
    std::vector<uint8_t> after(size, 0);
    planfixtures::PutU32(after, 0, 99);
    // The reference is the last word at both sizes: at 200 of 204 bytes and at 234 of 238. As it
    // names a real value, the record would come back as row 99 if the walk went past the marker.
    planfixtures::PutU32(after, size - 4, ReferenceTo(36));
    streams.fixFix.insert(streams.fixFix.end(), after.begin(), after.end());
    LegacyAssignments reading(streams);
    EXPECT_EQ(reading.Rows(), Expected(plan));
    EXPECT_EQ(reading.recordBytes(), size);
  }
}

TEST(LegacyAssignmentReader, AStreamCutInsideARecordEndsWithoutReadingPastIt) {
  // A last record cut before its reference: its missing bytes read as
  // 0xFF, so its reference names nothing and the next record is past the
  // end.
  const LegacyPlanSpec plan = Plan(204, 3);
  // The lengths are 508 and 438 bytes, whole records of neither size, so the division cannot
  // settle on 204. Even the shorter cut leaves 30 bytes of the third record, enough to hold its
  // task, which is why task 13 is still expected.
  for (const size_t length : {size_t{204 * 2 + 100}, size_t{204 * 2 + 30}}) {
    LegacyTableStreams streams = LegacyAssignmentStreams(plan);
    streams.fixFix.resize(length);
    LegacyAssignments reading(streams);
    const std::vector<Row> read = reading.Rows();
    ASSERT_EQ(read.size(), 3u) << length;
    EXPECT_EQ(read[2].task, 13u) << length;
    EXPECT_TRUE(read[2].text1.empty()) << length;
    EXPECT_EQ(reading.recordBytes(), 204) << length;
  }
}

TEST(LegacyAssignmentReader, MissingStreamsGiveNoRow) {
  const LegacyTableStreams streams = LegacyAssignmentStreams(Plan(204, 2));
  // One of the two streams is attached in each pass and the other slot stays unset, which is why
  // the test builds its own instance: LegacyAssignments attaches both.
  for (const bool withFixFix : {false, true}) {
    FieldRecorder instance(kFileIdProject98);
    PlanStreamReaders readers(instance.get(), {{"fix", streams.fixFix}, {"defer", streams.fixDeferFix}},
                              {{withFixFix ? "fix" : "defer", withFixFix ? &StreamSlots::assignmentFixFix
                                                                         : &StreamSlots::assignmentFixDeferFix}});
    EXPECT_EQ(LoadLegacyAssignmentRow(instance.get()), kEnd);
  }
}

TEST(LegacyAssignmentReader, APutBackSaveAreaResumesTheWalk) {
  LegacyPlanSpec plan = Plan(238, 5);
  // The skipped record lies after the point of the save, so the resumed walk has to pass over it
  // again. The expected rows are tasks 11, 12, 14 and 15.
  plan.assignments[2].skipped = true;
  LegacyAssignments reading(plan);
  const std::vector<Row> expected = Expected(plan);
  ASSERT_EQ(reading.Current(reading.Next()), expected[0]);
  std::vector<uint8_t> saved(kSaveAreaBytes);
  // Saved after the first row and before the rest. The walk then runs to its end, so the second
  // reading can give tasks 12, 14 and 15 only if VwSetData really moves the position back.
  VwGetData(saved.data(), reading.get());
  EXPECT_EQ(reading.Rows(), std::vector<Row>(expected.begin() + 1, expected.end()));
  VwSetData(saved.data(), reading.get());
  EXPECT_EQ(reading.Rows(), std::vector<Row>(expected.begin() + 1, expected.end()));
}

// ---------------------------------------------------------------------------
// The record.

TEST(LegacyAssignmentReader, ReadsEveryMemberOfTheRecord) {
  LegacyAssignmentSpec spec{.firstWord = 7, .taskUniqueId = 12, .resourceUniqueId = kLegacyUnassignedResource};
  // Each member holds its own offset (a 48-bit value with a high part that
  // must be dropped).
  const uint16_t words[] = {4, 8, 12, 36, 42, 80};
  // A member holding its own offset names the place it was read from, so a failed comparison shows
  // at once which offset was used instead.
  for (uint16_t offset : words) spec.bytes[offset] = Le32(offset);
  const uint16_t values[] = {84, 90, 96, 102, 108, 114, 120, 126, 132, 138, 144, 150, 156, 162};
  // Six bytes with the low byte first: the offset, then a 2 in the fifth byte, which adds 2 *
  // 2^32. The largest offset, 162, fits in one byte, so the cast loses nothing. The values lie six
  // bytes apart from 84 on and do not overlap.
  for (uint16_t offset : values) spec.bytes[offset] = {static_cast<uint8_t>(offset), 0, 0, 0, 2, 0};
  spec.bytes[24] = {1, 2, 3, 4};  // stamps: time, day
  spec.bytes[28] = {5, 6, 7, 8};
  spec.bytes[64] = {9, 0, 10, 0};
  spec.bytes[68] = {11, 0, 12, 0};
  spec.bytes[40] = {3, 0};
  spec.bytes[62] = {2, 0};
  LegacyPlanSpec plan;
  plan.assignments = {spec};
  LegacyAssignments reading(plan);
  ASSERT_EQ(reading.Next(), 7u);
  const AssignmentRecord& r = reading.record();
  EXPECT_EQ(r.taskUniqueId, 12u);
  EXPECT_EQ(r.resourceUniqueId, kLegacyUnassignedResource);  // all 32 bits
  // The flag words are not stored in the order of their numbers: offset 4 feeds legacyFlags3, 8
  // feeds legacyFlags1 and 12 feeds legacyFlags2.
  EXPECT_EQ(r.legacyFlags3, 4u);
  EXPECT_EQ(r.legacyFlags1, 8u);
  EXPECT_EQ(r.legacyFlags2, 12u);
  EXPECT_EQ(r.duration39, 36u);
  EXPECT_EQ(r.duration42, 42u);
  EXPECT_EQ(r.durationUnit, 3u);
  EXPECT_EQ(r.letterCode, 2u);
  EXPECT_EQ(Low32(r.units), 80u);
  // Runs parallel to values: entry i is the member fed by the offset values[i]. Both lists must
  // keep the same order and length, as the loop below indexes them together.
  const Slot AssignmentRecord::*valueMembers[] = {
      &AssignmentRecord::field9Value,        &AssignmentRecord::legacyField21Value, &AssignmentRecord::field19Value,
      &AssignmentRecord::legacyField22Value, &AssignmentRecord::field24Value,       &AssignmentRecord::field20Value,
      &AssignmentRecord::legacyField23Value, &AssignmentRecord::field18Value,       &AssignmentRecord::field8Value,
      &AssignmentRecord::field27Value,       &AssignmentRecord::field28Value,       &AssignmentRecord::legacyField29Value,
      &AssignmentRecord::legacyField31Value, &AssignmentRecord::field26Value};
  for (size_t i = 0; i < std::size(values); ++i) {
    const Slot& slot = r.*valueMembers[i];
    EXPECT_EQ(Low32(slot), values[i]) << values[i];
    // The OR is zero only if all the upper bytes are, so the 2 written into the fifth byte must
    // not reach the slot.
    EXPECT_EQ(slot.value[4] | slot.value[5] | slot.value[6] | slot.value[7] | slot.word, 0) << values[i];
  }
  // No offset feeds field 30.
  EXPECT_EQ(Low32(r.legacyField30Value), 0u);
  // One stored stamp feeds two members: the bytes at 24 go to stamp6 and stampC, those at 28 to
  // stamp7 and stampD. Bytes 1 2 3 4 give time 0x201 and day 0x403.
  for (const Stamp* stamp : {&r.stamp6, &r.stampC}) EXPECT_EQ((std::pair{stamp->time, stamp->day}), (std::pair<uint16_t, uint16_t>{0x201, 0x403}));
  for (const Stamp* stamp : {&r.stamp7, &r.stampD}) EXPECT_EQ((std::pair{stamp->time, stamp->day}), (std::pair<uint16_t, uint16_t>{0x605, 0x807}));
  EXPECT_EQ(r.stamp12.day, 10u);
  EXPECT_EQ(r.stamp15.time, 11u);
  EXPECT_EQ(r.stamp15.day, 12u);
}

TEST(LegacyAssignmentReader, OnlyTheShorterRecordsHoldFlagWords) {
  // The longer records' words at 4 to 15 are bytes their writer left there,
  // the same in every record: they set no flag.
  for (const uint32_t size : {204u, 238u}) {
    SCOPED_TRACE(size);
    LegacyPlanSpec plan = Plan(size, 3);
    plan.assignments = WithBytes(plan, 4, Le32(0x20D04FE0), 0, 3).assignments;
    plan.assignments = WithBytes(plan, 8, Le32(0x00693E48), 0, 3).assignments;
    plan.assignments = WithBytes(plan, 12, Le32(0x0008D8A2), 0, 3).assignments;
    LegacyAssignments reading(plan);
    // The same words are planted at both sizes, so only the size decides whether they are taken as
    // flags or left at 0.
    const bool held = size == 204;
    for (uint32_t k = 1; k <= 3; ++k) {
      ASSERT_EQ(reading.Next(), k);
      EXPECT_EQ(reading.record().legacyFlags3, held ? 0x20D04FE0u : 0u);
      EXPECT_EQ(reading.record().legacyFlags1, held ? 0x00693E48u : 0u);
      EXPECT_EQ(reading.record().legacyFlags2, held ? 0x0008D8A2u : 0u);
      // The members after the words are read in both sizes.
      EXPECT_EQ(reading.record().taskUniqueId, 10 + k);
    }
    EXPECT_EQ(reading.recordBytes(), size);
  }
}

TEST(LegacyAssignmentReader, DerivesTheWorkDoneAndTheWorkLeft) {
  struct Case {
    // A, B and D are stored at 84, 96 and 126. The share is B * 10000 / A, cut to a whole number:
    // 1 of 3 gives 3333. An A of 0 gives 0 without a division.
    uint32_t a, b, d;
    uint32_t percent, left;
  };
  // The product needs more than 32 bits: 480000 * 10000 is 4800000000, yet 10000 must come out. B
  // counts as unsigned, since 0xFFFFFFFF taken as -1 would give -10000, which fits, and not
  // 0x80000000. What is left may wrap: 100 - 300 is 0xFFFFFF38.
  const Case cases[] = {
      {0, 2400, 0, 0, 0},                // no work: no share
      {4800, 2400, 0, 5000, 4800},       // in hundredths of a percent
      {4800, 2400, 1200, 5000, 3600},    // left: A - D
      {3, 1, 0, 3333, 3},                // truncated
      {480000, 480000, 480000, 10000, 0},
      {1, 0xFFFFFFFF, 0, 0x80000000, 1}, // past the 32-bit range
      {100, 0, 300, 0, 0xFFFFFF38},      // integer subtraction
  };
  for (const Case& c : cases) {
    LegacyPlanSpec plan;
    plan.assignments = {{.firstWord = 1, .bytes = {{84, Le32(c.a)}, {96, Le32(c.b)}, {126, Le32(c.d)}}}};
    LegacyAssignments reading(plan);
    ASSERT_EQ(reading.Next(), 1u);
    EXPECT_EQ(reading.record().percentOfWork, c.percent) << c.a << " " << c.b;
    EXPECT_EQ(Low32(reading.record().field25Value), c.left) << c.a << " " << c.d;
  }
}

TEST(LegacyAssignmentReader, TheCostVarianceIsTheCostLessTheBaselineCost) {
  struct Case {
    uint32_t cost, baselineCost, variance;
  };
  const Case cases[] = {
      {201500, 0, 201500},     // 2015.00 without a baseline
      {201500, 1500, 200000},
      {100, 300, 0xFFFFFF38},  // integer subtraction
  };
  for (const Case& c : cases) {
    LegacyPlanSpec plan;
    // The cost is at 132 and the baseline cost at 162, both in hundredths.
    plan.assignments = {{.firstWord = 1, .bytes = {{132, Le32(c.cost)}, {162, Le32(c.baselineCost)}}}};
    LegacyAssignments reading(plan);
    ASSERT_EQ(reading.Next(), 1u);
    EXPECT_EQ(Low32(reading.record().field32Value), c.variance) << c.cost << " " << c.baselineCost;
    // For 100 less 300 as well, the slot's word stays 0: the sign of the difference is not carried
    // into it.
    EXPECT_EQ(reading.record().field32Value.word, 0u);
  }
}

// ---------------------------------------------------------------------------
// The items.

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  // Two hex digits and the terminating null need three of the four characters.
  char buffer[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", bytes[i]);
    text += buffer;
  }
  return text;
}
// Cuts each UTF-16 unit down to a char, which is right for ASCII only. Texts compared through it
// must stay within ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
std::string Number(uint32_t value) { return std::to_string(value); }

struct ItemCase {
  const char* name;
  std::vector<LegacyItem> items;
  // Turns the members under test into a string, so that texts, days, numbers and raw bytes can
  // share one table and one comparison.
  std::function<std::string(const AssignmentRecord&)> probe;
  std::string expected;
};

std::vector<uint8_t> KindValue(size_t bytes, uint32_t kind) {
  std::vector<uint8_t> value(bytes, 0x11);
  // The kind takes bytes 24 to 27, so a shorter value has no room for it and stays pure filler.
  // The filler 0x11 makes a kind read from another offset come out as neither 0 nor the expected
  // number.
  if (bytes >= 28) planfixtures::PutU32(value, 24, kind);
  return value;
}

TEST(LegacyAssignmentReader, ReadsEveryKindOfItem) {
  using R = const AssignmentRecord&;
  const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  // The key's distance from the first of its range is the index: 118 is day 9 of the range from
  // 109. Texts count from 1 instead, so 79 is texts[1]. Key 194's 00 01 00 00 arrives as zeros
  // under the zero rule, while 148 keeps the bytes after its zero first byte and drops its ninth.
  const std::vector<ItemCase> cases = {
      {"79: text 1", {{.key = 79, .text = u"first"}}, [](R r) { return Narrow(TextOf(r.texts[1])); }, "first"},
      {"108: text 30", {{.key = 108, .text = u"last"}}, [](R r) { return Narrow(TextOf(r.texts[30])); }, "last"},
      {"a later text replaces an earlier one",
       {{.key = 80, .text = u"old"}, {.key = 80, .text = u"new"}},
       [](R r) { return Narrow(TextOf(r.texts[2])); }, "new"},
      {"a text naming no value", {{.key = 81, .data = Le32(0xFFFFFFFF)}}, [](R r) { return Number(r.texts[3].length); }, "0"},
      {"109, 118: days of L", {{.key = 109, .data = planfixtures::DayItemData(300)}, {.key = 118, .data = planfixtures::DayItemData(301)}},
       [](R r) { return Number(r.stampsL.days[0]) + " " + Number(r.stampsL.days[9]); }, "300 301"},
      {"119, 128: days of P", {{.key = 119, .data = planfixtures::DayItemData(302)}, {.key = 128, .data = planfixtures::DayItemData(303)}},
       [](R r) { return Number(r.stampsP.days[0]) + " " + Number(r.stampsP.days[9]); }, "302 303"},
      {"129, 148: numbers, eight bytes as stored", {{.key = 129, .data = eight}, {.key = 148, .data = {0, 9, 9, 9, 9, 9, 9, 9, 7}}},
       [](R r) { return Hex(r.numbers[0].value, 8) + " " + Hex(r.numbers[19].value, 8); },
       "0102030405060708 0009090909090909"},
      {"149: durations 1, 58 02 00 00 is 600", {{.key = 149, .data = {0x58, 0x02, 0x00, 0x00}}},
       [](R r) { return Number(r.durations[0]); }, "600"},
      {"158: durations 10", {{.key = 158, .data = Le32(4800)}}, [](R r) { return Number(r.durations[9]); }, "4800"},
      {"159, 168: duration units", {{.key = 159, .data = planfixtures::U16ItemData(5)}, {.key = 168, .data = planfixtures::U16ItemData(7)}},
       [](R r) { return Number(r.durationUnits[0]) + " " + Number(r.durationUnits[9]); }, "5 7"},
      {"172, 181: days of M", {{.key = 172, .data = planfixtures::DayItemData(304)}, {.key = 181, .data = planfixtures::DayItemData(305)}},
       [](R r) { return Number(r.daysM[0]) + " " + Number(r.daysM[9]); }, "304 305"},
      {"184: the hyperlink",
       {{.key = 184, .blob = HyperlinkBlob({{0, u"Site"}, {1, u"http://a"}, {2, u"part"}})}},
       [](R r) { return Narrow(TextOf(r.linkText) + u"|" + TextOf(r.linkAddress) + u"|" + TextOf(r.linkSubAddress)); },
       "Site|http://a|part"},
      {"185, 194: values, copied with the zero rule", {{.key = 185, .data = {3, 0, 0, 0}}, {.key = 194, .data = {0, 1, 0, 0}}},
       [](R r) { return Hex(r.valuesN[0].value, 8) + " " + Hex(r.valuesN[9].value, 8); },
       "0300000000000000 0000000000000000"},
      {"71: the kind from bytes 24 to 27 of a 40-byte value", {{.key = 71, .blob = KindValue(40, 3)}},
       [](R r) { return Number(r.legacyKind); }, "3"},
      {"71: a value of 28 bytes is long enough", {{.key = 71, .blob = KindValue(28, 0x20001)}},
       [](R r) { return Number(r.legacyKind); }, "131073"},
      {"71: a value shorter than 28 bytes gives 0", {{.key = 71, .blob = KindValue(40, 3)}, {.key = 71, .blob = KindValue(20, 0)}},
       [](R r) { return Number(r.legacyKind); }, "0"},
  };
  for (const ItemCase& c : cases) {
    LegacyPlanSpec plan;
    plan.assignments = {{.firstWord = 1, .items = c.items}};
    LegacyAssignments reading(plan);
    ASSERT_EQ(reading.Next(), 1u) << c.name;
    EXPECT_EQ(c.probe(reading.record()), c.expected) << c.name;
    // A text item naming no value is no damage: it leaves the text empty and reports nothing,
    // unlike a record's reference past the end of the stream.
    EXPECT_TRUE(reading.aborts().empty()) << c.name;
  }
}

TEST(LegacyAssignmentReader, IgnoresOtherKeysAndItemsTooShortForTheirKey) {
  // The first list takes keys just outside the handled ones: around 71, between 168 and 172,
  // between 181 and 184, and after 194. The second takes handled keys with data one byte short:
  // three of four bytes, seven of eight, one of two.
  const std::vector<std::vector<LegacyItem>> ignored = {
      {{.key = 70, .text = u"x"}, {.key = 72, .text = u"x"}, {.key = 169, .data = Le32(1)}, {.key = 171, .data = Le32(1)},
       {.key = 182, .data = Le32(1)}, {.key = 183, .data = Le32(1)}, {.key = 195, .data = Le32(1)}},
      {{.key = 79, .data = {1, 2, 3}}, {.key = 109, .data = {1, 2, 3}}, {.key = 129, .data = {1, 2, 3, 4, 5, 6, 7}},
       {.key = 149, .data = {1, 2, 3}}, {.key = 159, .data = {1}}, {.key = 172, .data = {1, 2, 3}},
       {.key = 71, .data = {1, 2, 3}}, {.key = 184, .data = {1, 2, 3}}},
  };
  // A record without items serves as the measure: an ignored item must leave exactly what such a
  // record leaves.
  LegacyPlanSpec bare;
  bare.assignments = {{.firstWord = 1}};
  LegacyAssignments plain(bare);
  ASSERT_EQ(plain.Next(), 1u);
  for (const auto& items : ignored) {
    LegacyPlanSpec plan;
    plan.assignments = {{.firstWord = 1, .items = items}};
    LegacyAssignments reading(plan);
    ASSERT_EQ(reading.Next(), 1u);
    // Compares the raw bytes of the whole record, so a stray value in any member counts, even a
    // string holder that was filled. This works because Next() clears the record before both
    // readings.
    EXPECT_EQ(std::memcmp(&reading.record(), &plain.record(), sizeof(AssignmentRecord)), 0) << items.size();
  }
}

// ---------------------------------------------------------------------------
// Through the writer and the whole document.

TEST(LegacyAssignmentReader, AnAssignmentWithoutAResourceIsWrittenAsUnassigned) {
  // Resource 1 exists: the low half of -65535 must not join it.
  LegacyPlanSpec plan;
  // As 32 bits the unassigned value is 0xFFFF0001, whose low half is 1, the unique id of the
  // resource added below. A join on 16 bits would write "Ann" for the first row.
  plan.assignments = {{.firstWord = 1, .taskUniqueId = 12, .resourceUniqueId = kLegacyUnassignedResource},
                      {.firstWord = 2, .taskUniqueId = 12, .resourceUniqueId = 1}};
  LegacyAssignments reading(plan);
  TaskRecord& task = reading.get()->state.taskRecord;
  task = {};
  task.uniqueId = 12;
  task.rowNumber = 1;
  SetText(&task.name, u"Build", false);
  AddToTaskTable(reading.get());
  // The working record's strings are released once the task is in the table; the writer must still
  // find "Build" there for both rows.
  ReleaseTaskStrings(reading.get());
  ResourceRecord& resource = reading.get()->state.resourceRecord;
  resource = {};
  resource.uniqueId = 1;
  resource.rowNumber = 1;
  SetText(&resource.name, u"Ann");
  AddToResourceTable(reading.get());
  ReleaseStringHolder(&resource.name);

  const std::pair<uint32_t, const char*> rows[] = {{1, "|Unassigned "}, {2, "|Ann"}};
  for (const auto& [word, resourceName] : rows) {
    ASSERT_EQ(reading.Next(), word);
    // Drops the calls recorded for the previous row, so that Field(1) and Field(2) refer to the
    // record written next.
    reading.ClearCalls();
    WriteAssignmentRecord(reading.get());
    EXPECT_EQ(reading.Field(1), "|Build") << word;
    EXPECT_EQ(reading.Field(2), resourceName) << word;
  }
}

planhost::DocumentReading ReadPlan(const LegacyPlanSpec& plan) {
  const planfixtures::PlanFixture fixture = plan.Fixture();
  // The document is opened from memory and closed only after ReadDocument has returned. The path
  // and name are labels; no file is read from disk.
  HostStream* document = planhost::OpenDocumentMemory(fixture.Bytes(), "/plans/legacy.mpp");
  planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, fixture.fileId, "legacy.mpp");
  planhost::CloseStream(document);
  return reading;
}

std::vector<std::string> SectionNames(const planhost::Document& document) {
  std::vector<std::string> names;
  for (const auto& section : document.sections) names.push_back(section.name);
  return names;
}

// The record breaks of the section declared last.
size_t RecordsOfTheLastSection(const Recording& recording) {
  size_t records = 0;
  for (const std::string& line : recording.trace.Lines()) {
    // Each new section sets the count back to 0, so what remains at the end belongs to the last
    // one. The callers count assignments this way, which requires that section to come last.
    if (line.find("SONameSection") != std::string::npos) records = 0;
    if (line.find("SOSignalEnd(5,") != std::string::npos) ++records;
  }
  return records;
}

TEST(LegacyAssignmentReader, APlanWithoutResourcesKeepsItsAssignments) {
  for (const bool resourceStream : {true, false}) {
    SCOPED_TRACE(resourceStream ? "a resource stream of its header only" : "no resource stream");
    LegacyPlanSpec plan = Plan(238, 3);
    for (LegacyAssignmentSpec& a : plan.assignments) a.resourceUniqueId = kLegacyUnassignedResource;
    // Only task 11 exists, while the assignments name tasks 11, 12 and 13. All three records are
    // still expected, so an assignment is kept even when its task is not in the table.
    plan.tasks = {{.uniqueId = 11, .rowId = 1, .name = u"A"}};
    plan.resourceStream = resourceStream;
    const planhost::DocumentReading reading = ReadPlan(plan);
    EXPECT_TRUE(reading.run.reachedDocumentEnd);
    EXPECT_TRUE(reading.document.warnings.empty());
    EXPECT_EQ(SectionNames(reading.document), (std::vector<std::string>{"Summary", "Tasks", "Assignments"}));
    // The plan is read a second time, through the recording host, because the record breaks are
    // counted in its call trace.
    EXPECT_EQ(RecordsOfTheLastSection(ReadDocument(plan.Fixture().Bytes(), kFileIdProject98)), 3u);
  }
}

TEST(LegacyAssignmentReader, EveryBreakPolicyReadsTheSameAssignments) {
  LegacyPlanSpec plan = Plan(238, 4);
  // Four assignments less the skipped one leave three records. With a stop after every record, the
  // walk has to be taken up again on both sides of the gap.
  plan.assignments[1].skipped = true;
  plan.tasks = {{.uniqueId = 11, .rowId = 1, .name = u"A"}};
  plan.resources = {{.uniqueId = 1, .rowNumber = 1, .name = u"Ann"}};
  const std::vector<uint8_t> bytes = plan.Fixture().Bytes();
  // The same bytes are read without stops, with a stop after every record, and with the state also
  // saved and restored at the stops. A position kept outside the save area would change the count
  // in the last case.
  for (const planhost::BreakPolicy policy :
       {planhost::BreakPolicy{}, planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true}}) {
    const Recording recording = ReadDocument(bytes, kFileIdProject98, policy);
    EXPECT_TRUE(recording.run.reachedDocumentEnd);
    EXPECT_EQ(RecordsOfTheLastSection(recording), 3u) << policy.stopEveryRecords << " " << policy.saveAndRestore;
  }
}

TEST(LegacyAssignmentReader, ExhaustedMemoryIsReportedWithoutACrashOrALeak) {
  LegacyPlanSpec plan = Plan(204, 3);
  // The extra items lead the reading through the hyperlink and the 40-byte value of key 71 as
  // well, so allocations made for them can also be the one that fails.
  plan.assignments[1].items.push_back({.key = 184, .blob = HyperlinkBlob({{0, u"Site"}, {1, u"http://a"}})});
  plan.assignments[2].items.push_back({.key = 71, .blob = KindValue(40, 2)});
  const LegacyTableStreams streams = LegacyAssignmentStreams(plan);
  bool reported = false;
  const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
    // Failures are switched off while the instance is built and on only for the walk, so n counts
    // the reader's own allocations. They are off again before the results are checked and the
    // instance is destroyed.
    PlatformFailAllocation(0);
    LegacyAssignments reading(streams);
    PlatformFailAllocation(n);
    const std::vector<Row> rows = reading.Rows();
    PlatformFailAllocation(0);
    for (uint32_t code : reading.aborts()) {
      EXPECT_EQ(code, 30u) << n;
      reported = true;
    }
    // Every row is read; only what needed memory may be missing.
    ASSERT_EQ(rows.size(), 3u) << n;
    // k counts from 0 here, so the tasks are 11, 12 and 13. Texts are left out of the comparison
    // because they are what a failed allocation may cost.
    for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(rows[k].task, 11 + k) << n;
  });
  EXPECT_NE(clean, 0u);
  // At least one failure must have reached the abort report; otherwise the check of the code
  // inside the loop could pass without having run once.
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace planfilter_test
