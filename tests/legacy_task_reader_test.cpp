// The legacy task reader on task streams the legacy test-plan writer makes:
// the numbering, the fixed record in both record sizes with its flag bits,
// 48-bit values and derived values, the name and the outline number, the
// keyed items of every kind, references that name nothing or lie out of
// range, records cut short, exhausted memory, and whole documents through
// the filter library.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/legacy_index.h"
#include "filter/vw_instance.h"
#include "fixtures/legacy_plan_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "legacy/legacy_readers.h"
#include "legacy/legacy_task_layout.h"
#include "platform/heap_test_controls.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/recording_host.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::kLegacyLongTaskRecordBytes;
using planfixtures::kLegacyShortTaskRecordBytes;
using planfixtures::LegacyItem;
using planfixtures::LegacyPlanSpec;
using planfixtures::LegacyTaskSpec;

// Members of both record sizes are read at these offsets. The place of the item-list reference
// differs by size and comes from kLegacyTaskSizeShapes instead, index 0 for 316-byte records and 1
// for 366-byte ones.
constexpr LegacyTaskLayout kLayout = kLegacyTaskLayout;

// Little-endian bytes of a value.
std::vector<uint8_t> Le(uint64_t value, unsigned width) {
  // The lowest byte comes first, so Le(4800, 4) gives C0 12 00 00, since 4800 is 0x12C0. A width
  // above 8 would shift by 64 bits or more, which C++ leaves undefined; callers here pass 2, 4 or
  // 6.
  std::vector<uint8_t> bytes(width);
  for (unsigned i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Reads the first four bytes of the slot in the machine's own byte order, so it matches Le only on
// a little-endian machine. The copy through memcpy asks nothing of the slot's alignment.
uint32_t SlotU32(const Slot& slot) {
  uint32_t value;
  std::memcpy(&value, slot.value, sizeof value);
  return value;
}

// One loaded row: what the reader returned, the record's values (its text
// holders are not to be followed) and its texts.
struct LoadedRow {
  // What LoadLegacyTaskRow gave for the row. For loaded rows it equals the row number, which the
  // first numbering test checks.
  uint32_t returned = 0;
  // Never null in a fresh LoadedRow, so a test can read the values even when no row was loaded.
  // Owning the record this way makes LoadedRow movable but not copyable.
  std::unique_ptr<TaskRecord> record = std::make_unique<TaskRecord>();
  std::u16string name, propsText, text56, text78, linkText, linkAddress, linkSubAddress;
  uint32_t notesValue = 0;  // the offset of the notes' value in the deferred heap
  // Indexed by the number in the field's name: Text1 is at 1 and Text30 at 30. Index 0 belongs to
  // no TextN field, hence 31 places for 30 texts.
  std::array<std::u16string, 31> customTexts;
  // True when the name holder has a cursor. A row without a name leaves it null, which differs
  // from merely having an empty text.
  bool nameVisible = false;
  std::string outlineNumber;
};

// The task streams of a legacy plan under an instance, indexed as the task
// section indexes them, read row by row as section sequencing reads them.
class LegacyTaskReading {
 public:
  // The map is a temporary that lives until the delegated constructor returns. Tests that change
  // bytes in the streams call Streams() themselves and use the other constructor.
  explicit LegacyTaskReading(const LegacyPlanSpec& plan) : LegacyTaskReading(plan.Streams()) {}
  explicit LegacyTaskReading(const std::map<std::string, std::vector<uint8_t>>& streams)
      : host_(kFileIdProject98),
        readers_(host_.get(), streams,
                 {{"TBkndTask/FixFix   0", &StreamSlots::taskFixFix},
                  {"TBkndTask/FixDeferFix   0", &StreamSlots::taskFixDeferFix}}) {
    // The index is built from the task streams, so this has to come after readers_ has opened them
    // on the instance. Resetting the outline counters makes the first named row of level 1 come
    // out as "1".
    LegacyIndex::Build(kLegacyTaskRecord, host_.get());
    ResetOutlineCounters(host_.get());
  }
  // The body runs while host_ still exists, which it must, because all three releases work on the
  // instance's state. The strings of the current row, the tables gathered over all rows and the
  // index nodes are given back separately.
  ~LegacyTaskReading() {
    VwInstance* in = host_.get();
    ReleaseTaskStrings(in);
    ReleaseTaskTables(in);
    FixedIndex::Release(&in->state.indexes.task);
  }
  // The destructor gives back memory held by the instance, so two objects must not share one.
  LegacyTaskReading(const LegacyTaskReading&) = delete;
  LegacyTaskReading& operator=(const LegacyTaskReading&) = delete;

  VwInstance* instance() const { return host_.get(); }
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }

  // Loads at most limit rows and leaves the progress on the last one loaded, so a further call
  // goes on from there. Rows(1) uses this to stop after row 1. The default limit also ends the
  // loop if the loader should never report the end.
  std::vector<LoadedRow> Rows(size_t limit = 1000) {
    VwInstance* in = instance();
    SectionProgress& progress = in->save.progress;
    std::vector<LoadedRow> rows;
    while (rows.size() < limit) {
      // The loader fills one record kept in the instance, so it is emptied before each load.
      // Otherwise a member that the next row does not set would keep the previous row's value.
      ClearTaskRecord(in);
      const uint32_t returned = LoadLegacyTaskRow(in);
      // Leaving here skips the progress update, so the progress still names the last row that was
      // loaded.
      if (returned == kNoFurtherRow) break;
      // Must come before ReleaseTaskStrings: Capture follows the text holders, and their buffers
      // are given up on the next line.
      rows.push_back(Capture(returned));
      ReleaseTaskStrings(in);
      // The next load takes up from these two values: the number of the row just read and its
      // index node. Row 1 read gives number 1, and the following load asks for row 2. A number of
      // 0 is replaced by 1.
      const uint32_t number = TaskRecordRowNumber(in);
      progress.currentTaskNumber = number != 0 ? number : 1;
      progress.currentTaskIndexNode = in->state.indexes.task.cursor;
    }
    // After the limit or the end, no values of a row stay behind in the instance. The task table
    // is separate and can still be searched after Rows returns.
    ClearTaskRecord(in);
    return rows;
  }

  // The only row of a one-task plan.
  LoadedRow Row() {
    // EXPECT_EQ records a wrong count without stopping the test, so an empty result has to be
    // handled: a default LoadedRow is returned and the caller's own checks then run on zero
    // values.
    std::vector<LoadedRow> rows = Rows();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? LoadedRow{} : std::move(rows[0]);
  }

 private:
  // Takes everything a test may want out of the instance while the row is still current. The texts
  // become strings of their own, because the pointers in the copied record go stale once the row's
  // strings are released.
  LoadedRow Capture(uint32_t returned) const {
    const TaskRecord& record = instance()->state.taskRecord;
    LoadedRow row;
    row.returned = returned;
    // A copy byte for byte, holders and padding included. UnknownKeysAndShortItemsChangeNothing
    // relies on this when it compares two records with memcmp.
    std::memcpy(row.record.get(), &record, sizeof record);
    row.name = TextOf(record.name);
    row.nameVisible = record.name.cursor != nullptr;
    row.propsText = TextOf(record.propsText);
    row.text56 = TextOf(record.text56);
    row.text78 = TextOf(record.text78);
    // Kept in the task tables, not in the task record, so the copy of the record does not contain
    // it.
    row.notesValue = instance()->state.taskTables.notesStart;
    row.linkText = TextOf(record.linkText);
    row.linkAddress = TextOf(record.linkAddress);
    row.linkSubAddress = TextOf(record.linkSubAddress);
    for (size_t i = 0; i < row.customTexts.size(); ++i) row.customTexts[i] = TextOf(record.customTexts[i]);
    row.outlineNumber = record.outlineNumber;
    return row;
  }

  // Declared before readers_ because the constructor of readers_ takes the instance from it.
  // Members are destroyed in reverse order, so the readers go first and the instance last.
  HostedInstance host_;
  PlanStreamReaders readers_;
};

// The default name matters: a row with a name gets an outline number and is shown, so tests of
// nameless rows have to reset it. uniqueId and rowId are separate, and it is rowId that orders the
// rows.
LegacyTaskSpec Task(uint32_t uniqueId, uint32_t rowId, std::u16string name = u"T") {
  return LegacyTaskSpec{.uniqueId = uniqueId, .rowId = rowId, .name = std::move(name)};
}

// Builds the short, 316-byte records unless told otherwise. Tests that run over kRecordSizes pass
// the size themselves.
LegacyPlanSpec PlanOf(std::vector<LegacyTaskSpec> tasks, uint32_t recordBytes = kLegacyShortTaskRecordBytes) {
  LegacyPlanSpec plan;
  plan.taskRecordBytes = recordBytes;
  plan.tasks = std::move(tasks);
  return plan;
}

// 316 and 366 bytes.
constexpr uint32_t kRecordSizes[] = {kLegacyShortTaskRecordBytes, kLegacyLongTaskRecordBytes};

// ---------------------------------------------------------------------------
// The numbering.

TEST(LegacyTaskNumbering, RowsComeStrictlyInNumberOrderAndTheFirstGapEndsTheSection) {
  struct Case {
    const char* name;
    std::vector<LegacyTaskSpec> tasks;  // in stream order
    std::vector<uint32_t> uniqueIds;    // of the rows loaded, in order
  };
  // In the third case the reader holds row 2 and asks for row 3, but the next index node has key
  // 4, so the section ends and task 14 is not loaded. In the last case tasks 11 and 21 both claim
  // row 1; the one that comes first in the stream is kept, and row 2 still follows.
  const Case cases[] = {
      {"rows 1, 2, 3", {Task(11, 1), Task(12, 2), Task(13, 3)}, {11, 12, 13}},
      {"stream order is not row order", {Task(12, 2), Task(13, 3), Task(11, 1)}, {11, 12, 13}},
      {"keys 1, 2, 4: the request for row 3 ends it", {Task(11, 1), Task(12, 2), Task(14, 4)}, {11, 12}},
      {"no row 1", {Task(12, 2), Task(13, 3)}, {}},
      {"a row numbered 0 comes before row 1 and ends it", {Task(10, 0), Task(11, 1)}, {}},
      {"a second record of a row number is left out", {Task(11, 1), Task(21, 1), Task(12, 2)}, {11, 12}},
  };
  for (uint32_t size : kRecordSizes) {
    for (const Case& c : cases) {
      LegacyTaskReading reading(PlanOf(c.tasks, size));
      std::vector<uint32_t> uniqueIds, returned;
      for (const LoadedRow& row : reading.Rows()) {
        uniqueIds.push_back(row.record->uniqueId);
        returned.push_back(row.returned);
      }
      EXPECT_EQ(uniqueIds, c.uniqueIds) << c.name << ", " << size << "-byte records";
      // The returned values run 1, 2, 3 without a break, since a gap in the numbers would have
      // ended the rows.
      for (size_t i = 0; i < returned.size(); ++i) EXPECT_EQ(returned[i], i + 1) << c.name;
    }
  }
}

// The row numbers 1, 2, 3 have no gap here, so only the unique id of row 2 can end the rows. Task
// 13 is not reached even though its own record is whole.
TEST(LegacyTaskNumbering, AUniqueIdOfAllOnesEndsTheSection) {
  LegacyTaskReading reading(PlanOf({Task(11, 1), Task(0xFFFFFFFF, 2), Task(13, 3)}));
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record->uniqueId, 11u);
}

// Asks for rows by number through PositionLegacyTask, between calls of Rows, to show what it does
// to the cursor and the progress when the row exists and what it returns when it does not.
TEST(LegacyTaskNumbering, PositioningFindsTheNextRowOnlyWhenItIsTheOneAskedFor) {
  LegacyTaskReading reading(PlanOf({Task(11, 1), Task(12, 2), Task(14, 4)}));
  VwInstance* in = reading.instance();
  SectionProgress& progress = in->save.progress;
  // Leaves the progress on row 1, with rows 2 and 4 still unread.
  ASSERT_EQ(reading.Rows(1).size(), 1u);
  // After row 1: row 2 is there, and the cursor rests on it.
  EXPECT_NE(PositionLegacyTask(in, 2), 0u);
  EXPECT_EQ(in->state.indexes.task.cursor->key, 2u);
  EXPECT_EQ(progress.currentTaskIndexNode, in->state.indexes.task.cursor);
  // As section sequencing does after a stop: the cursor back on row 1, from
  // which the next load goes on.
  progress.currentTaskIndexNode = in->state.indexes.task.cursor->prev;
  const std::vector<LoadedRow> rest = reading.Rows();
  // Only row 2 comes: the load after it asks for row 3 and the next key is 4. This call also
  // leaves the progress on row 2, from which the last check asks for row 3 again.
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].record->uniqueId, 12u);
  // Row 3 is missing.
  EXPECT_EQ(PositionLegacyTask(in, 3), 0u);
}

// ---------------------------------------------------------------------------
// The fixed record.

// Every member read from its own offset, in its own width: a distinct value
// at each offset, so that a member read from a neighbour's bytes, or wider
// or narrower than it is, shows.
TEST(LegacyTaskRecord, EachMemberIsReadFromItsOffsetInBothRecordSizes) {
  // Each entry pairs a member of the layout, which holds an offset, with the record member filled
  // from that offset. The loops below use the same pairs to write the bytes and to check the
  // result, so a new member needs one entry only.
  struct U16Member {
    uint16_t LegacyTaskLayout::*offset;
    uint16_t TaskRecord::*member;
  };
  const U16Member u16s[] = {
      {&LegacyTaskLayout::day70, &TaskRecord::day70},   {&LegacyTaskLayout::unit1, &TaskRecord::unit1},
      {&LegacyTaskLayout::unit18, &TaskRecord::unit18}, {&LegacyTaskLayout::code54, &TaskRecord::code54},
      {&LegacyTaskLayout::unit28, &TaskRecord::unit28}, {&LegacyTaskLayout::code7, &TaskRecord::code7},
      {&LegacyTaskLayout::code76, &TaskRecord::code76}, {&LegacyTaskLayout::accrualCode, &TaskRecord::accrualCode},
  };
  struct U32Member {
    uint16_t LegacyTaskLayout::*offset;
    uint32_t TaskRecord::*member;
  };
  const U32Member u32s[] = {
      {&LegacyTaskLayout::flag63Word, &TaskRecord::flag63Word},
      {&LegacyTaskLayout::duration26, &TaskRecord::duration26},
      {&LegacyTaskLayout::duration1, &TaskRecord::duration1},
      {&LegacyTaskLayout::duration19, &TaskRecord::duration19},
      {&LegacyTaskLayout::duration20, &TaskRecord::duration20},
      {&LegacyTaskLayout::duration18, &TaskRecord::duration18},
      {&LegacyTaskLayout::duration28, &TaskRecord::duration28},
  };
  // A stamp takes four bytes: the time in the low 16 bits and the day in the high 16 bits.
  struct StampMember {
    uint16_t LegacyTaskLayout::*offset;
    Stamp TaskRecord::*member;
  };
  const StampMember stamps[] = {
      {&LegacyTaskLayout::stamp23, &TaskRecord::stamp23}, {&LegacyTaskLayout::stamp24, &TaskRecord::stamp24},
      {&LegacyTaskLayout::stamp71, &TaskRecord::stamp71}, {&LegacyTaskLayout::stamp2, &TaskRecord::stamp2},
      {&LegacyTaskLayout::stamp3, &TaskRecord::stamp3},   {&LegacyTaskLayout::stamp13, &TaskRecord::stamp13},
      {&LegacyTaskLayout::stamp16, &TaskRecord::stamp16}, {&LegacyTaskLayout::stamp12, &TaskRecord::stamp12},
      {&LegacyTaskLayout::stamp15, &TaskRecord::stamp15}, {&LegacyTaskLayout::stamp55, &TaskRecord::stamp55},
      {&LegacyTaskLayout::stamp57, &TaskRecord::stamp57}, {&LegacyTaskLayout::stamp22, &TaskRecord::stamp22},
      {&LegacyTaskLayout::stamp25, &TaskRecord::stamp25},
  };
  // These take six bytes in the record, of which the reader keeps the low four.
  struct SlotMember {
    uint16_t LegacyTaskLayout::*offset;
    Slot TaskRecord::*member;
  };
  const SlotMember values[] = {
      {&LegacyTaskLayout::field5Value, &TaskRecord::field5Value},
      {&LegacyTaskLayout::field29Value, &TaskRecord::field29Value},
      {&LegacyTaskLayout::field30Value, &TaskRecord::field30Value},
      {&LegacyTaskLayout::field31Value, &TaskRecord::field31Value},
      {&LegacyTaskLayout::field33Value, &TaskRecord::field33Value},
      {&LegacyTaskLayout::field34Value, &TaskRecord::field34Value},
      {&LegacyTaskLayout::field41Value, &TaskRecord::field41Value},
      {&LegacyTaskLayout::field42Value, &TaskRecord::field42Value},
      {&LegacyTaskLayout::field43Value, &TaskRecord::field43Value},
      {&LegacyTaskLayout::field6Value, &TaskRecord::field6Value},
      {&LegacyTaskLayout::field37Value, &TaskRecord::field37Value},
      {&LegacyTaskLayout::field39Value, &TaskRecord::field39Value},
      {&LegacyTaskLayout::field40Value, &TaskRecord::field40Value},
      {&LegacyTaskLayout::field38Value, &TaskRecord::field38Value},
  };
  // A value made of the offset, distinct in every byte from its neighbours'.
  auto valueAt = [](uint32_t offset, unsigned width) {
    // The byte at record position p becomes p + 1, cut to eight bits, whichever member writes it.
    // At offset 38 with width 2 the bytes are 0x27 and 0x28, giving 0x2827; a read starting one
    // byte later would give 0x2928. Positions 256 apart repeat a byte.
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint64_t{static_cast<uint8_t>(offset + i + 1)} << (8 * i);
    return value;
  };

  for (uint32_t size : kRecordSizes) {
    // One record carries all the test values at once, so a member that picks up bytes of another
    // shows as a wrong number instead of a zero.
    LegacyTaskSpec task = Task(7, 1);
    for (const U16Member& m : u16s) task.bytes[kLayout.*m.offset] = Le(valueAt(kLayout.*m.offset, 2), 2);
    for (const U32Member& m : u32s) task.bytes[kLayout.*m.offset] = Le(valueAt(kLayout.*m.offset, 4), 4);
    for (const StampMember& m : stamps) task.bytes[kLayout.*m.offset] = Le(valueAt(kLayout.*m.offset, 4), 4);
    for (const SlotMember& m : values) task.bytes[kLayout.*m.offset] = Le(valueAt(kLayout.*m.offset, 6), 6);
    // These two members are whole bytes: 0x5A and 0xA5 must come out unchanged, unlike the
    // single-bit flags tested below, which become 0 or 1.
    task.bytes[kLayout.flag60] = {0x5A};
    task.bytes[kLayout.flag59] = {0xA5};
    task.outlineLevel = 3;

    LegacyTaskReading reading(PlanOf({task}, size));
    const LoadedRow row = reading.Row();
    const TaskRecord& r = *row.record;
    const std::string where = std::to_string(size) + "-byte records";
    EXPECT_EQ(r.uniqueId, 7u) << where;
    EXPECT_EQ(r.rowNumber, 1u) << where;
    EXPECT_EQ(r.outlineLevel, 3u) << where;
    for (const U16Member& m : u16s)
      EXPECT_EQ(r.*m.member, valueAt(kLayout.*m.offset, 2)) << "u16 at " << kLayout.*m.offset << ", " << where;
    for (const U32Member& m : u32s)
      EXPECT_EQ(r.*m.member, valueAt(kLayout.*m.offset, 4)) << "u32 at " << kLayout.*m.offset << ", " << where;
    for (const StampMember& m : stamps) {
      const uint64_t stored = valueAt(kLayout.*m.offset, 4);
      // For a stored value of 0x04030201 the time is 0x0201 and the day 0x0403.
      EXPECT_EQ((r.*m.member).time, stored & 0xFFFF) << "stamp at " << kLayout.*m.offset << ", " << where;
      EXPECT_EQ((r.*m.member).day, stored >> 16) << "stamp at " << kLayout.*m.offset << ", " << where;
    }
    for (const SlotMember& m : values) {
      const Slot& slot = r.*m.member;
      EXPECT_EQ(SlotU32(slot), valueAt(kLayout.*m.offset, 4)) << "value at " << kLayout.*m.offset << ", " << where;
      // The OR is 0 only when all four upper bytes and the word are 0. Bytes 4 and 5 of the stored
      // value are usually not 0, so copying all six would show here.
      EXPECT_EQ(slot.value[4] | slot.value[5] | slot.value[6] | slot.value[7] | slot.word, 0u)
          << "the high part is dropped: value at " << kLayout.*m.offset << ", " << where;
    }
    EXPECT_EQ(r.flag60, 0x5A) << where;
    EXPECT_EQ(r.flag59, 0xA5) << where;
  }
}

// Two words that the later versions' records fill with one value for the
// whole file: the total slack is read from the 316-byte records only, and
// the word at 294 gives no Flag1 to Flag20 in either size.
TEST(LegacyTaskRecord, WordsTheFileRepeatsInEveryRecordAreNotTheTasks) {
  for (uint32_t size : kRecordSizes) {
    LegacyTaskSpec task = Task(7, 1);
    task.bytes[kLayout.duration27legacy] = Le(48000, 4);
    // Puts the words 0x002D and 0x0030 at offsets 294 and 296. The flag word has to stay 0
    // although bits are set there.
    task.bytes[294] = Le(0x30002D, 4);
    LegacyTaskReading reading(PlanOf({task}, size));
    const LoadedRow row = reading.Row();
    EXPECT_EQ(row.record->duration27legacy, size == kLegacyShortTaskRecordBytes ? 48000u : 0u) << size;
    EXPECT_EQ(row.record->flagWord, 0u) << size;
  }
}

// Each case sets one byte of the record and checks the flags taken from it. Besides patterns with
// a flag's bit set there are patterns with every other bit set, so a flag tested with too wide a
// mask fails too.
TEST(LegacyTaskRecord, FlagBitsAreEachZeroOrOne) {
  struct Case {
    uint16_t offset;
    uint8_t byte;
    std::vector<std::pair<uint8_t TaskRecord::*, uint8_t>> flags;  // the flags of that byte
  };
  // Byte 38: 0x41 sets bits 0 and 6 and turns on flag65 and flag73, 0x22 sets bits 1 and 5 and
  // turns on flag58 and legacyFlag74, and 0x9C sets the other four and turns on none. Byte 45:
  // 0x08 is bit 3 for flag62, 0x10 is bit 4 for flag61, and 0xE7 is everything but those two.
  const Case cases[] = {
      {38, 0x41, {{&TaskRecord::flag65, 1}, {&TaskRecord::flag58, 0}, {&TaskRecord::legacyFlag74, 0}, {&TaskRecord::flag73, 1}}},
      {38, 0x22, {{&TaskRecord::flag65, 0}, {&TaskRecord::flag58, 1}, {&TaskRecord::legacyFlag74, 1}, {&TaskRecord::flag73, 0}}},
      {38, 0x9C, {{&TaskRecord::flag65, 0}, {&TaskRecord::flag58, 0}, {&TaskRecord::legacyFlag74, 0}, {&TaskRecord::flag73, 0}}},
      {39, 0x02, {{&TaskRecord::flag64, 1}}},
      {39, 0xFD, {{&TaskRecord::flag64, 0}}},
      {41, 0x04, {{&TaskRecord::flag69, 1}}},
      {41, 0xFB, {{&TaskRecord::flag69, 0}}},
      {45, 0x08, {{&TaskRecord::flag62, 1}, {&TaskRecord::flag61, 0}}},
      {45, 0x10, {{&TaskRecord::flag62, 0}, {&TaskRecord::flag61, 1}}},
      {45, 0xE7, {{&TaskRecord::flag62, 0}, {&TaskRecord::flag61, 0}}},
  };
  for (const Case& c : cases) {
    LegacyTaskSpec task = Task(1, 1);
    task.bytes[c.offset] = {c.byte};
    LegacyTaskReading reading(PlanOf({task}));
    const LoadedRow row = reading.Row();
    // unique_ptr has no ->* operator, so the member pointer is applied to the raw pointer.
    for (const auto& [member, expected] : c.flags)
      EXPECT_EQ(row.record.get()->*member, expected) << "byte " << c.offset << " = " << int{c.byte};
  }
}

// Besides value8, three values are worked out: value9 = B x 10000 / A, field 32 = D + E, and field
// 35 = A less field 32. A divisor of 0 gives 0 and not an error. The divisions drop the fraction.
TEST(LegacyTaskRecord, DerivedValuesUse32BitFloatsAndAreTruncated) {
  struct Case {
    const char* name;
    uint32_t duration1, duration19;  // value8 = duration19 x 10000 / duration1
    uint64_t a, b, d, e;             // 48-bit values A (field 5), B (30), D (33), E (34)
    uint32_t value8, value9, field32, field35;
  };
  // Worked through: 1200 x 10000 / 4800 = 2500, and 1 x 10000 / 3 = 3333. With A = 100, D = 300
  // and E = 200, field 32 is 500 and field 35 is -400, stored as 0xFFFFFE70. In the last case only
  // the low words count: A is 16 and B is 8, so value9 is 5000.
  const Case cases[] = {
      {"A = 4800, B = 2400", 0, 0, 4800, 2400, 0, 0, 0, 5000, 0, 4800},
      {"A = 0 gives value9 0 whatever B is", 4800, 1200, 0, 999, 0, 0, 2500, 0, 0, 0},
      {"a third is truncated", 3, 1, 3, 1, 0, 0, 3333, 3333, 0, 3},
      {"D + E and what A leaves of it", 0, 0, 1000, 0, 300, 200, 0, 0, 500, 500},
      {"A below D + E reads as the two's complement", 0, 0, 100, 0, 300, 200, 0, 0, 500, 0xFFFFFE70},
      // 16777217 is not a 32-bit float: the sum rounds to 16777216.
      {"the sum is a float's", 0, 0, 0, 0, 16777216, 1, 0, 0, 16777216, 0xFF000000},
      {"the high part of a value is dropped", 0, 0, 0x2'00000010, 0x7'00000008, 0, 0, 0, 5000, 0, 16},
  };
  for (const Case& c : cases) {
    // Both durations and all four values are written in every case, zeros included, so no case
    // depends on what the writer puts there by default.
    LegacyTaskSpec task = Task(1, 1);
    task.bytes[kLayout.duration1] = Le(c.duration1, 4);
    task.bytes[kLayout.duration19] = Le(c.duration19, 4);
    task.bytes[kLayout.field5Value] = Le(c.a, 6);
    task.bytes[kLayout.field30Value] = Le(c.b, 6);
    task.bytes[kLayout.field33Value] = Le(c.d, 6);
    task.bytes[kLayout.field34Value] = Le(c.e, 6);
    LegacyTaskReading reading(PlanOf({task}));
    const LoadedRow row = reading.Row();
    const TaskRecord& r = *row.record;
    EXPECT_EQ(r.value8, c.value8) << c.name;
    EXPECT_EQ(r.value9, c.value9) << c.name;
    EXPECT_EQ(SlotU32(r.field32Value), c.field32) << c.name;
    EXPECT_EQ(SlotU32(r.field35Value), c.field35) << c.name;
  }
}

// The six bytes stand for 0x200000001. Only the low 32 bits survive, so the slot holds 1, and its
// upper four bytes and its word are 0 instead of left over from anything else.
TEST(LegacyTaskRecord, AFortyEightBitValueKeepsItsLowWordOnly) {
  LegacyTaskSpec task = Task(1, 1);
  task.bytes[kLayout.field6Value] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x00};
  LegacyTaskReading reading(PlanOf({task}));
  const LoadedRow row = reading.Row();
  const Slot& slot = row.record->field6Value;
  const uint8_t expected[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(slot.value, expected, sizeof expected), 0);
  EXPECT_EQ(slot.word, 0u);
}

// ---------------------------------------------------------------------------
// Name and outline number.

TEST(LegacyTaskName, NamedRowsGetOutlineNumbersAndEnterTheTaskTable) {
  // The levels are 1, 2, 2, 3, 1. The second level 2 row counts on from "1.1" to "1.2", and the
  // return to level 1 gives "2". Row 4 would have been "1.2.1" had it a name.
  std::vector<LegacyTaskSpec> tasks = {Task(1, 1, u"Design"), Task(2, 2, u"Draft"), Task(3, 3, u"Review"),
                                       Task(4, 4), Task(5, 5, u"Build")};
  tasks[0].outlineLevel = 1;
  tasks[1].outlineLevel = 2;
  tasks[2].outlineLevel = 2;
  tasks[3].name.reset();  // no name: no outline number, and not shown
  tasks[3].outlineLevel = 3;
  tasks[4].outlineLevel = 1;
  LegacyTaskReading reading(PlanOf(tasks));
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 5u);
  const char* const numbers[] = {"1", "1.1", "1.2", "", "2"};
  const bool visible[] = {true, true, true, false, true};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].outlineNumber, numbers[i]) << "row " << i + 1;
    EXPECT_EQ(rows[i].nameVisible, visible[i]) << "row " << i + 1;
  }
  EXPECT_EQ(rows[0].name, u"Design");
  // Every row is entered, the one without a name too.
  const VwInstance* in = reading.instance();
  EXPECT_EQ(in->state.taskTables.tasks.count, 5u);
  // Unique ids and row numbers are equal in this plan, so 2 means "Draft" by either. Its name is
  // read after Rows has released that row's strings, so the table's text must not depend on them.
  const TaskTableEntry* entry = FindTaskTableEntry(in, 2);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(TextOf(entry->name), u"Draft");
  EXPECT_EQ(entry->outlineLevel, 2u);
}

// A name reference is stored as the bitwise complement of an offset into the deferred stream. Each
// case overwrites the reference of row 1 and checks that only this row loses its name, while row 2
// reads as before.
TEST(LegacyTaskName, ReferencesThatNameNothingOrLieOutOfRangeGiveNoName) {
  struct Case {
    const char* name;
    std::function<uint32_t(uint32_t realReference, uint32_t heapBytes)> reference;
  };
  const Case cases[] = {
      {"0 (complement all ones)", [](uint32_t, uint32_t) { return 0u; }},
      {"all ones (complement 0)", [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }},
      {"past the deferred stream", [](uint32_t, uint32_t heap) { return ~(heap + 36); }},
      {"above 16 MiB", [](uint32_t, uint32_t) { return ~0x01000000u; }},
  };
  for (const Case& c : cases) {
    LegacyPlanSpec plan = PlanOf({Task(1, 1, u"Named"), Task(2, 2, u"Other")});
    std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
    std::vector<uint8_t>& fixFix = streams["TBkndTask/FixFix   0"];
    // In a stream of 316-byte records the first task's record starts at 1238. The stream with
    // 366-byte records, used further below, has it at 1438, so this number goes with the default
    // size of PlanOf.
    const size_t at = 1238 + kLayout.nameReference;
    uint32_t real = 0;
    std::memcpy(&real, fixFix.data() + at, 4);
    const std::vector<uint8_t> replaced = Le(c.reference(real, static_cast<uint32_t>(streams["TBkndTask/FixDeferFix   0"].size())), 4);
    std::copy(replaced.begin(), replaced.end(), fixFix.begin() + static_cast<std::ptrdiff_t>(at));
    LegacyTaskReading reading(streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u) << c.name;
    EXPECT_TRUE(rows[0].name.empty()) << c.name;
    EXPECT_FALSE(rows[0].nameVisible) << c.name;
    EXPECT_EQ(rows[0].outlineNumber, "") << c.name;
    EXPECT_EQ(rows[1].name, u"Other") << c.name;
    // The outline counters move only for rows that have a name, so row 2 becomes "1" and not "2".
    EXPECT_EQ(rows[1].outlineNumber, "1") << "the nameless row takes no outline number: " << c.name;
    // A name past the stream is damage; a reference that names none is not.
    const bool damaged = std::string_view(c.name) == "past the deferred stream";
    // An offset of 16 MiB also lies past this small stream, yet it is not reported: such a
    // reference counts as naming nothing. Only the offset just behind the stream's end leads to an
    // abort.
    EXPECT_EQ(reading.aborts().empty(), !damaged) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The items.

LegacyItem TextItem(uint32_t key, std::u16string text) { return LegacyItem{.key = key, .text = std::move(text)}; }
// The bytes are given as the item's own data, with no text or blob value behind them. This also
// lets a test put a raw reference under a text key.
LegacyItem DataItem(uint32_t key, std::vector<uint8_t> data) { return LegacyItem{.key = key, .data = std::move(data)}; }
// The literal becomes a string_view without its terminating zero, so the blob holds exactly the
// visible characters.
LegacyItem BlobItem(uint32_t key, std::string_view bytes) {
  return LegacyItem{.key = key, .blob = std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// Each case gives a single task a few items and checks the members they should fill, mostly with
// the first and last key of a range, where a wrong index would show. Every case runs with both
// record sizes.
TEST(LegacyTaskItems, EveryKindOfKeyFillsItsMember) {
  struct Case {
    const char* name;
    std::vector<LegacyItem> items;
    std::function<void(const LoadedRow&)> check;
  };
  const std::vector<Case> cases = {
      {"99: the props text", {TextItem(99, u"props")}, [](const LoadedRow& r) { EXPECT_EQ(r.propsText, u"props"); }},
      {"104, 105", {TextItem(104, u"wbs"), TextItem(105, u"t56")},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.text78, u"wbs");
         EXPECT_EQ(r.text56, u"t56");
       }},
      {"106 to 115, 184 to 203: Text1 to Text30",
       {TextItem(106, u"Text1"), TextItem(115, u"Text10"), TextItem(184, u"Text11"), TextItem(203, u"Text30")},
       [](const LoadedRow& r) {
         // The keys form two ranges: the text number is the key less 105 up to 115, and the key
         // less 173 from 184 on. So 115 is Text10, 184 is Text11 and 203 is Text30.
         EXPECT_EQ(r.customTexts[1], u"Text1");
         EXPECT_EQ(r.customTexts[10], u"Text10");
         EXPECT_EQ(r.customTexts[11], u"Text11");
         EXPECT_EQ(r.customTexts[30], u"Text30");
         EXPECT_TRUE(r.customTexts[0].empty());
         EXPECT_TRUE(r.customTexts[2].empty());
       }},
      {"116 to 135: pairs of codes, the u16 at bytes 2 and 3",
       {DataItem(116, {0xAA, 0xBB, 0x01, 0x00}), DataItem(117, {0, 0, 0x02, 0x00}), DataItem(134, {0, 0, 0x10, 0x27}),
        DataItem(135, {0, 0, 0x11, 0x27})},
       [](const LoadedRow& r) {
         // Even keys go to codes159 and odd ones to codes109, at index (key - 116) / 2; 134 and
         // 135 both give index 9. The bytes 0xAA and 0xBB in front are ignored. A code without an
         // item reads kAbsentCode and not 0.
         EXPECT_EQ(r.record->codes159[0], 1);
         EXPECT_EQ(r.record->codes109[0], 2);
         EXPECT_EQ(r.record->codes159[9], 10000);
         EXPECT_EQ(r.record->codes109[9], 10001);
         EXPECT_EQ(r.record->codes159[1], kAbsentCode);
       }},
      {"137 to 146, 204 to 213: numbers, 8 bytes copied",
       {DataItem(137, planfixtures::DoubleItemData(1.5)), DataItem(146, planfixtures::DoubleItemData(-2)),
        DataItem(204, planfixtures::DoubleItemData(11)), DataItem(213, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
       [](const LoadedRow& r) {
         // The index is the key less 137 for the first ten and the key less 194 after that, so 146
         // gives 9 and 204 gives 10. The item for 213 has ten bytes, of which the last two are
         // left out.
         EXPECT_EQ(Slot::Value(&r.record->numbers[0]), 1.5);
         EXPECT_EQ(Slot::Value(&r.record->numbers[9]), -2.0);
         EXPECT_EQ(Slot::Value(&r.record->numbers[10]), 11.0);
         const uint8_t first8[8] = {0, 1, 2, 3, 4, 5, 6, 7};  // copied as they are, a first byte of 0 too
         EXPECT_EQ(std::memcmp(r.record->numbers[19].value, first8, 8), 0);
       }},
      {"147, 148: a duration and its unit", {DataItem(147, {0x10, 0x0E, 0, 0}), DataItem(148, {0x05, 0x00})},
       [](const LoadedRow& r) {
         // 0x0E10 is 3600. Durations have the odd keys and units the even ones, at index (key -
         // 147) / 2, so 165 and 166 both belong to index 9.
         EXPECT_EQ(r.record->durations99[0], 3600u);
         EXPECT_EQ(r.record->durationUnits99[0], 5);
       }},
      {"165, 166: the tenth duration and unit", {DataItem(165, Le(0x12345678, 4)), DataItem(166, Le(7, 2))},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->durations99[9], 0x12345678u);
         EXPECT_EQ(r.record->durationUnits99[9], 7);
       }},
      {"172: a text of 10 units gives 2", {TextItem(172, u"123456789")},  // and the terminating zero
       [](const LoadedRow& r) { EXPECT_EQ(r.record->value66, 2u); }},
      {"174 to 183: Date1 to Date10 days", {DataItem(174, planfixtures::DayItemData(7000)),
                                            DataItem(183, planfixtures::DayItemData(7009))},
       [](const LoadedRow& r) {
         // The index is the key less 174. These items give days only, which land in codes89 as
         // plain numbers.
         EXPECT_EQ(r.record->codes89[0], 7000);
         EXPECT_EQ(r.record->codes89[9], 7009);
       }},
      {"236: the hyperlink",
       {LegacyItem{.key = 236,
                   .blob = planfixtures::HyperlinkBlob({{0, u"Site"}, {1, u"http://example.org"}, {2, u"top"}})}},
       [](const LoadedRow& r) {
         // One blob carries all three parts, told apart by the numbers 0, 1 and 2 in front of
         // them.
         EXPECT_EQ(r.linkText, u"Site");
         EXPECT_EQ(r.linkAddress, u"http://example.org");
         EXPECT_EQ(r.linkSubAddress, u"top");
       }},
      {"237 to 246: values, kept when the first byte is not 0",
       {DataItem(237, {0x05, 0, 0, 0, 0, 0}), DataItem(238, {0x00, 0x01, 0, 0}), DataItem(246, {1, 2, 3, 4, 5, 6, 7, 8, 9})},
       [](const LoadedRow& r) {
         // Unlike the numbers above, an item here counts only if its first byte is not 0. The one
         // for 238 is therefore dropped although its second byte is 1. Six bytes are filled up
         // with zeros to eight, and nine are cut to eight.
         const uint8_t five[8] = {5, 0, 0, 0, 0, 0, 0, 0}, zero[8] = {}, first8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         EXPECT_EQ(std::memcmp(r.record->values79[0].value, five, 8), 0);
         EXPECT_EQ(std::memcmp(r.record->values79[1].value, zero, 8), 0);
         EXPECT_EQ(std::memcmp(r.record->values79[9].value, first8, 8), 0);
       }},
      {"247: the notes' value, kept for the notes field", {BlobItem(247, "{\\rtf1 notes}")},
       [](const LoadedRow& r) { EXPECT_NE(r.notesValue, 0u); }},
      {"a later item of a key replaces an earlier one", {TextItem(104, u"first"), TextItem(104, u"second"),
                                                         DataItem(147, Le(1, 4)), DataItem(147, Le(2, 4))},
       [](const LoadedRow& r) {
         // Items are applied in list order, each overwriting the member, so the last one stands
         // for texts and plain values alike.
         EXPECT_EQ(r.text78, u"second");
         EXPECT_EQ(r.record->durations99[0], 2u);
       }},
      {"a text item naming no value empties the text", {TextItem(105, u"gone"), DataItem(105, Le(0xFFFFFFFF, 4))},
       [](const LoadedRow& r) { EXPECT_TRUE(r.text56.empty()); }},
  };
  for (const Case& c : cases) {
    for (uint32_t size : kRecordSizes) {
      LegacyTaskSpec task = Task(1, 1);
      task.items = c.items;
      LegacyTaskReading reading(PlanOf({task}, size));
      const LoadedRow row = reading.Row();
      // The checks sit in lambdas that do not know which case they belong to, so the trace adds
      // the case name and record size to their failure messages.
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(size) + "-byte records");
      c.check(row);
      // None of these items counts as damage, not even the one whose reference names no value.
      EXPECT_TRUE(reading.aborts().empty());
    }
  }
}

// Items of keys outside the table, and items shorter than what their key
// reads, change nothing: the record is the one a row without items gives.
TEST(LegacyTaskItems, UnknownKeysAndShortItemsChangeNothing) {
  // Keys 136, 171 and 248 lie right beside keys that are read, so a range that is one too wide
  // shows. The key 0x10000 + 104 would pass for 104 if only its low 16 bits were compared. Most of
  // the short items are one byte short of what their key needs.
  const std::vector<LegacyItem> items = {
      DataItem(100, {1, 2, 3, 4, 5, 6, 7, 8}),  // a key outside the table
      DataItem(136, {1, 2, 3, 4, 5, 6, 7, 8}), DataItem(171, {1, 2, 3, 4}), DataItem(248, {1, 2, 3, 4}),
      DataItem(0x10000 + 104, Le(5, 4)),     // a key whose low bits are one of the table's
      DataItem(116, {1, 0, 0}),              // codes read bytes 2 and 3
      DataItem(137, {1, 2, 3, 4, 5, 6, 7}),  // numbers read 8 bytes
      DataItem(147, {1, 2, 3}),              // a duration reads 4
      DataItem(148, {1}),                    // a unit reads 2
      DataItem(99, {1, 2, 3}),               // a text reads a 4-byte reference
      DataItem(172, {1, 2}),
      DataItem(236, {1, 2, 3}),
  };
  LegacyTaskSpec plain = Task(1, 1);
  LegacyTaskSpec withItems = plain;
  withItems.items = items;
  LegacyTaskReading plainReading(PlanOf({plain}));
  LegacyTaskReading itemsReading(PlanOf({withItems}));
  const LoadedRow a = plainReading.Row(), b = itemsReading.Row();
  // The records match but for the text holders' buffers.
  TaskRecord& ra = *a.record;
  TaskRecord& rb = *b.record;
  // The two rows live in different instances, so the buffers of the same name "T" have different
  // addresses. The other holders stay in the comparison and must be equal, which they are only if
  // no item has put a text there.
  ra.name = rb.name = {};
  EXPECT_EQ(std::memcmp(&ra, &rb, sizeof ra), 0);
  EXPECT_TRUE(b.propsText.empty());
  EXPECT_TRUE(b.linkAddress.empty());
  EXPECT_TRUE(itemsReading.aborts().empty());
}

// The item-list reference is a complement of an offset into the deferred
// stream; that stream, not the task stream, bounds it. A plan's heap soon
// outgrows its task records: the item lists of its later rows lie past the
// length of the task stream, and are read all the same.
TEST(LegacyTaskItems, ListsArePlacedByTheDeferredStreamAlone) {
  std::vector<LegacyTaskSpec> tasks;
  // Every text is 400 units long, 800 bytes in UTF-16, so twelve of them take 9600 bytes. Each row
  // repeats a letter of its own, so text taken from another row's list would be noticed.
  for (uint32_t k = 1; k <= 12; ++k) {
    LegacyTaskSpec task = Task(k, k, u"Task " + std::u16string(1, static_cast<char16_t>(u'A' + k)));
    task.items = {TextItem(106, std::u16string(400, static_cast<char16_t>(u'a' + k)))};
    tasks.push_back(task);
  }
  const LegacyPlanSpec plan = PlanOf(tasks);
  const std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
  const std::vector<uint8_t>& fixFix = streams.at("TBkndTask/FixFix   0");
  uint32_t lastReference = 0;
  // Row 12 starts at 1238 + 11 x 316 = 4714. The offset added to that is larger than the record,
  // because the reference lies beyond the record it belongs to.
  std::memcpy(&lastReference, fixFix.data() + 1238 + 11 * 316 + kLegacyTaskSizeShapes[0].itemListReference, 4);
  // Checks the premise of the test. If the last list lay within the length of the task stream, the
  // rows would read correctly even with the wrong stream as the bound.
  ASSERT_GT(~lastReference, fixFix.size()) << "the last row's list lies past the task stream";
  LegacyTaskReading reading(streams);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 12u);
  for (uint32_t k = 1; k <= 12; ++k)
    EXPECT_EQ(rows[k - 1].customTexts[1], std::u16string(400, static_cast<char16_t>(u'a' + k))) << "row " << k;
}

// A row's item-list reference follows its record, 22 bytes into the next
// one, in both record sizes: the 366-byte records that the 2003 version
// writes hold the word 4 at their own offset 338, in every record, and each
// row's list (Number1 of task 1, Number2 of task 2, ...) is named 22 bytes
// into the record after it; the last row's lies in the 26 bytes that end
// the stream.
TEST(LegacyTaskItems, EachRowsListIsNamedAfterItsRecordInBothSizes) {
  for (uint32_t size : kRecordSizes) {
    std::vector<LegacyTaskSpec> tasks;
    for (uint32_t k = 1; k <= 3; ++k) {
      LegacyTaskSpec task = Task(k, k);
      std::vector<uint8_t> number(8, 0);
      const double value = k;
      std::memcpy(number.data(), &value, sizeof value);
      // Key 136 + k is Number k, so row 1 sets Number1 and row 3 sets Number3. The loop at the end
      // checks all nine combinations, and a list taken from a neighbouring row would put a value
      // in the wrong column.
      task.items = {DataItem(136 + k, number)};
      // 338 is 316 + 22, the place where a 316-byte record's reference is found. A reader that
      // used that offset for the long records would take this 4 for the reference instead of the
      // row's own.
      if (size == kLegacyLongTaskRecordBytes) task.bytes[338] = Le(4, 4);
      tasks.push_back(task);
    }
    LegacyTaskReading reading(PlanOf(tasks, size));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 3u) << size;
    for (uint32_t k = 1; k <= 3; ++k)
      for (uint32_t n = 1; n <= 3; ++n)
        EXPECT_EQ(Slot::Value(&rows[k - 1].record->numbers[n - 1]), n == k ? double(k) : 0.0)
            << size << "-byte records, row " << k << ", Number" << n;
    EXPECT_TRUE(reading.aborts().empty()) << size;
  }
}

// The list reference is also a complement. Whatever it holds, the name must still be read, since
// only the items depend on it, and only an offset past the deferred stream is reported.
TEST(LegacyTaskItems, ListReferencesThatNameNothingOrLieOutOfRangeReadNoItems) {
  struct Case {
    const char* name;
    uint32_t reference;  // 0: past the deferred stream
  };
  // The 1 is a marker and not a reference to be written: the real value needs the size of the
  // deferred stream, which is known only once the streams have been made. The last case is an
  // offset of 4, which lies inside the stream and yet yields no items.
  const Case cases[] = {{"0", 0u}, {"all ones", 0xFFFFFFFFu}, {"past the deferred stream", 1u}, {"complement 4", ~4u}};
  for (const Case& c : cases) {
    LegacyTaskSpec task = Task(1, 1, u"Named");
    task.items = {TextItem(104, u"wbs")};
    LegacyPlanSpec plan = PlanOf({task}, kLegacyLongTaskRecordBytes);
    std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
    const uint32_t heapBytes = static_cast<uint32_t>(streams["TBkndTask/FixDeferFix   0"].size());
    // One byte past the end of the deferred stream, stored as its complement.
    const uint32_t reference = c.reference == 1u ? ~(heapBytes + 1) : c.reference;
    const std::vector<uint8_t> replaced = Le(reference, 4);
    std::vector<uint8_t>& fixFix = streams["TBkndTask/FixFix   0"];
    // The reference lies 366 + 22 bytes after the start of the record, behind the task's own
    // record. Index 1 and the start 1438 both belong to the 366-byte records and have to change
    // together with the size passed to PlanOf.
    std::copy(replaced.begin(), replaced.end(), fixFix.begin() + 1438 + kLegacyTaskSizeShapes[1].itemListReference);
    LegacyTaskReading reading(streams);
    const LoadedRow row = reading.Row();
    EXPECT_EQ(row.name, u"Named") << c.name;
    EXPECT_TRUE(row.text78.empty()) << c.name;
    EXPECT_EQ(reading.aborts().empty(), c.reference != 1u) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Damage.

// The item-list reference lies in the next record's first bytes: the last
// record of a stream that ends with it has its list
// cut off, and reads the end of data there.
TEST(LegacyTaskDamage, ARecordCutShortByTheStreamReadsEndOfData) {
  std::vector<LegacyTaskSpec> tasks = {Task(1, 1, u"One"), Task(2, 2, u"Two")};
  for (LegacyTaskSpec& task : tasks) task.items = {TextItem(104, u"wbs")};
  LegacyPlanSpec plan = PlanOf(tasks);
  // Without the end record the stream stops right after row 2. The reference of row 1 lies in the
  // first bytes of row 2's record and is still there, so only row 2 loses its list.
  plan.taskEndRecord = false;
  LegacyTaskReading reading(plan);
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text78, u"wbs");
  EXPECT_EQ(rows[1].name, u"Two");
  EXPECT_TRUE(rows[1].text78.empty());
  // Running into the end of the data is not reported as an abort; the row just has no items.
  EXPECT_TRUE(reading.aborts().empty());
}

// An index entry whose record lies wholly or partly past the stream's end:
// its bytes read as 0xFF, so the unique id names no task and the section
// ends; nothing is read past the stream.
TEST(LegacyTaskDamage, ARecordPastTheStreamEndsTheSection) {
  const LegacyPlanSpec plan = PlanOf({Task(1, 1)});
  const std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
  const uint32_t length = static_cast<uint32_t>(streams.at("TBkndTask/FixFix   0").size());
  // The first offset leaves two bytes of the record inside the stream and the next leaves none.
  // With 0xFFFFFFF0, adding a member's offset of 16 or more in 32 bits would wrap around to the
  // start of the stream, where real bytes lie.
  for (uint32_t dataOffset : {length - 2, length, length + 1000, 0xFFFFFFF0u}) {
    LegacyTaskReading reading(streams);
    VwInstance* in = reading.instance();
    // The index built by the constructor points at the real record. It is replaced by one with a
    // single entry whose data offset the test chooses.
    FixedIndex::Release(&in->state.indexes.task);
    // Taken from the process heap and not freed here, because the entry passes to the index, which
    // is released when the reading is destroyed.
    auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(FixedRowEntry)));
    ASSERT_NE(entry, nullptr);
    entry->rowId = 1;
    entry->uniqueId = 1;
    entry->dataOffset = dataOffset;
    ASSERT_EQ(FixedIndex::Insert(&in->state.indexes.task, entry, 1, in), 1u);
    EXPECT_TRUE(reading.Rows().empty()) << "record at " << dataOffset;
  }
}

// Loads the same twelve rows again and again with one allocation made to fail each time. A failure
// may cost a text or a derived value, but not a row, and no member may come out with a wrong
// value.
TEST(LegacyTaskDamage, ExhaustedMemoryIsReportedAndLosesOnlyWhatItCouldNotHold) {
  std::vector<LegacyTaskSpec> tasks;
  for (uint32_t k = 1; k <= 12; ++k) {
    LegacyTaskSpec task = Task(k, k, u"Task");
    task.items = {TextItem(104, u"wbs"), TextItem(106, u"text"), TextItem(172, u"1234567"),
                  LegacyItem{.key = 236, .blob = planfixtures::HyperlinkBlob({{1, u"addr"}})}};
    tasks.push_back(task);
  }
  const std::map<std::string, std::vector<uint8_t>> streams = PlanOf(tasks).Streams();
  bool reported = false;
  const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
    // Failures are switched off while the instance, its readers and the index are set up, switched
    // on with n for the loading alone, and off again before the checks, which allocate memory
    // themselves.
    PlatformFailAllocation(0);
    LegacyTaskReading reading(streams);
    PlatformFailAllocation(n);
    const std::vector<LoadedRow> rows = reading.Rows();
    PlatformFailAllocation(0);
    for (uint32_t code : reading.aborts()) {
      EXPECT_EQ(code, kAbortOutOfMemory) << n;
      reported = true;
    }
    // The rows are counted even when a failure was reported, so running out of memory must not
    // look like the end of the section.
    EXPECT_EQ(rows.size(), 12u) << n;
    // What memory allowed is right.
    for (const LoadedRow& row : rows) {
      // Either the whole text or nothing: a text cut off in the middle would fail here.
      EXPECT_TRUE(row.text78.empty() || row.text78 == u"wbs") << n;
      EXPECT_TRUE(row.customTexts[1].empty() || row.customTexts[1] == u"text") << n;
      EXPECT_TRUE(row.linkAddress.empty() || row.linkAddress == u"addr") << n;
      EXPECT_TRUE(row.record->value66 == 0 || row.record->value66 == 2) << n;
    }
  });
  EXPECT_NE(clean, 0u);
  // Without this the test would pass even if no failure had ever hit an allocation of the loader.
  EXPECT_TRUE(reported);
}

// ---------------------------------------------------------------------------
// Whole documents.

planhost::DocumentReading ReadPlan(const LegacyPlanSpec& plan, planhost::BreakPolicy policy = {}) {
  const planfixtures::PlanFixture fixture = plan.Fixture();
  // The document is opened on these bytes, which stay in place until the stream has been closed.
  const std::vector<uint8_t> file = fixture.Bytes();
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/legacy.mpp");
  EXPECT_NE(document, nullptr);
  planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, fixture.fileId, "legacy.mpp", policy);
  planhost::CloseStream(document);
  return reading;
}

LegacyPlanSpec OutlinePlan(uint32_t recordBytes) {
  std::vector<LegacyTaskSpec> tasks = {Task(10, 1, u"Phase"), Task(11, 2, u"Step a"), Task(12, 3, u"Step b"),
                                       Task(13, 4, u"Wrap up")};
  // Only the two steps are set to level 2. The rows around them keep the default level, which
  // shows as "1" and "2" in the document.
  tasks[1].outlineLevel = tasks[2].outlineLevel = 2;
  // Notes: an RTF document of several blocks.
  tasks[0].items = {BlobItem(247, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 The phase ends when both "
                                  "steps are done.\\par}")};
  // Duration1 arrives through the keyed items 147 and 148, while the duration of Step b is written
  // into the fixed record below. The document test thus covers both ways, with unit code 5, shown
  // as hours.
  tasks[1].items = {TextItem(106, u"note a"), DataItem(147, Le(4800, 4)), DataItem(148, Le(5, 2))};
  tasks[2].bytes[kLayout.duration1] = Le(2400, 4);
  tasks[2].bytes[kLayout.unit1] = Le(5, 2);
  return PlanOf(tasks, recordBytes);
}

TEST(LegacyTaskDocument, TaskRecordsShowOutlineNumberedNamesAndTheirFields) {
  for (uint32_t size : kRecordSizes) {
    const planhost::DocumentReading reading = ReadPlan(OutlinePlan(size));
    ASSERT_TRUE(reading.run.reachedDocumentEnd) << size;
    ASSERT_GE(reading.document.sections.size(), 2u) << size;
    // The tasks are the second section, hence the check for at least two sections before it.
    const planhost::Section& tasks = reading.document.sections[1];
    ASSERT_EQ(tasks.records.size(), 4u) << size;
    // The displayed name is made of four blanks for each outline level, the outline number, a
    // blank and the name, so level 2 rows start with eight blanks.
    const char* const names[] = {"    1 Phase", "        1.1 Step a", "        1.2 Step b", "    2 Wrap up"};
    const char* const numbers[] = {"1", "1.1", "1.2", "2"};
    const double uniqueIds[] = {10, 11, 12, 13};
    for (size_t i = 0; i < 4; ++i) {
      // Has to stop the test on a wrong count, since the checks below index fields up to 199, the
      // notes.
      ASSERT_EQ(tasks.records[i].size(), 200u) << size;
      EXPECT_EQ(tasks.records[i][0].text, names[i]) << size;
      EXPECT_EQ(tasks.records[i][10].number, uniqueIds[i]) << size;
      EXPECT_EQ(tasks.records[i][11].number, static_cast<double>(i + 1)) << size;
      EXPECT_EQ(tasks.records[i][68].text, numbers[i]) << size;
    }
    EXPECT_EQ(tasks.records[1][169].text, "note a") << size;  // Text1
    // 4800 tenths are 480 minutes, which is 8 hours. The number and the unit " hrs" are separate
    // parts of one field. In the same way the 2400 of Step b become 4 hours.
    EXPECT_EQ(tasks.records[1][99].number, 8) << size;        // Duration1: 4800 tenths of a minute in hours
    EXPECT_EQ(tasks.records[1][99].text, " hrs") << size;
    EXPECT_EQ(tasks.records[2][1].number, 4) << size;  // Duration
    // Notes: the text of the RTF value, gathered from its blocks; a blank
    // where a task has none.
    EXPECT_EQ(tasks.records[0][199].text, "The phase ends when both steps are done.") << size;
    EXPECT_EQ(tasks.records[1][199].text, " ") << size;
    EXPECT_TRUE(reading.document.warnings.empty()) << size;
  }
}

// A host that asks the filter to return after every record gets the same
// task records as one that never asks, whether or not it puts the save area
// back between the calls.
TEST(LegacyTaskDocument, StoppingAfterEveryRecordGivesTheSameTasks) {
  const LegacyPlanSpec plan = OutlinePlan(kLegacyShortTaskRecordBytes);
  const planhost::DocumentReading whole = ReadPlan(plan);
  ASSERT_GE(whole.document.sections.size(), 2u);
  // Both policies stop after one record and differ only in whether the save area is put back.
  // Everything needed to go on must therefore survive between calls, with the outline counters
  // among it, or the later names would be numbered differently.
  for (const planhost::BreakPolicy policy : {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true}}) {
    const planhost::DocumentReading stopped = ReadPlan(plan, policy);
    ASSERT_TRUE(stopped.run.reachedDocumentEnd);
    ASSERT_GE(stopped.document.sections.size(), 2u);
    const planhost::Section& a = whole.document.sections[1];
    const planhost::Section& b = stopped.document.sections[1];
    ASSERT_EQ(a.records.size(), b.records.size()) << "save and restore " << policy.saveAndRestore;
    for (size_t i = 0; i < a.records.size(); ++i) {
      // The record and field counts are asserted first, because the loops take their bounds from
      // the uninterrupted reading and index the other one with them.
      ASSERT_EQ(a.records[i].size(), b.records[i].size());
      for (size_t f = 0; f < a.records[i].size(); ++f) {
        EXPECT_EQ(a.records[i][f].text, b.records[i][f].text) << "record " << i << " field " << f;
        EXPECT_EQ(a.records[i][f].number, b.records[i][f].number) << "record " << i << " field " << f;
      }
    }
  }
}

}  // namespace
}  // namespace planfilter_test
