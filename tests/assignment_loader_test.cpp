// The assignment loaders of the block-table generations, on assignment
// tables the plan builder writes: the rows in unique-id order, the fixed
// record in each layout, the derived values, the variable items of both item
// forms, the notes range, and an empty index and exhausted memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assignments/assignment_fixed_layouts.h"
#include "assignments/assignment_loader.h"
#include "assignments/assignment_tables.h"
#include "assignments/assignment_writer.h"
#include "blocks/fixed_index.h"
#include "blocks/meta_streams.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/vw_instance.h"
#include "fixtures/byte_layout.h"
#include "fixtures/task_table_writer.h"
#include "platform/heap_test_controls.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::AssignmentSpec;
using planfixtures::TaskTablePlan;
using planfixtures::VarItem;

constexpr uint32_t kEnd = 0xFFFFFFFF;
constexpr uint16_t kBlockTableIds[] = {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010,
                                       kFileIdProject2013};

// One loaded row: what the loader returned, the record's values (its text
// holders are not to be followed), its texts and the notes range.
struct LoadedRow {
  uint32_t returned = 0;
  std::unique_ptr<AssignmentRecord> record = std::make_unique<AssignmentRecord>();
  std::map<unsigned, std::u16string> texts;  // the filled ones, by index
  std::u16string linkText, linkAddress, linkSubAddress;
  uint32_t notesStart = 0, notesEnd = 0;
};

// The streams the readings below install, by path.
PlanStreamReaders::Slots AssignmentTableSlots() {
  return {
      {"TBkndAssn/FixedMeta", &StreamSlots::assignmentFixedMeta},
      {"TBkndAssn/FixedData", &StreamSlots::assignmentFixedData},
      {"TBkndAssn/VarMeta", &StreamSlots::assignmentVarMeta},
      {"TBkndAssn/Var2Data", &StreamSlots::assignmentVar2Data},
  };
}

// The assignment streams of a plan under an instance of its generation,
// indexed as the assignment section indexes them, read row by row as
// section sequencing reads them.
class AssignmentTableReading {
 public:
  explicit AssignmentTableReading(const TaskTablePlan& plan) : AssignmentTableReading(plan.fileId, plan.Streams()) {}
  // The streams of a plan, as the builder wrote them or edited afterwards.
  AssignmentTableReading(uint16_t fileId, const std::map<std::string, std::vector<uint8_t>>& planStreams)
      : host_(fileId), readers_(host_.get(), planStreams, AssignmentTableSlots()) {
    VwInstance* in = host_.get();
    StreamSlots& s = in->state.streams;
    TableIndexes& indexes = in->state.indexes;
    FixedIndex::Build(&indexes.assignment, s.assignmentFixedMeta.reader, s.assignmentFixedData.reader,
                      *DocumentGeneration(in->state.document).fixedMeta->assignments, &indexes.assignmentBuilt, in);
    VarIndex::Build(&indexes.assignment, kTableAssignments, s.assignmentVarMeta.reader, in);
  }
  ~AssignmentTableReading() {
    VwInstance* in = host_.get();
    ReleaseAssignmentStrings(in);
    ReleaseAssignmentTables(in);
    FixedIndex::Release(&in->state.indexes.assignment);
  }
  AssignmentTableReading(const AssignmentTableReading&) = delete;
  AssignmentTableReading& operator=(const AssignmentTableReading&) = delete;

  VwInstance* instance() const { return host_.get(); }
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }

  // The next row after the row counter, as section sequencing loads it.
  LoadedRow Next() {
    VwInstance* in = instance();
    ClearAssignmentRecord(in);
    const bool rows2013 = DocumentGeneration(in->state.document).rowLoaders == RowLoaders::kProject2013;
    LoadedRow row;
    row.returned = rows2013 ? LoadAssignmentRow1233(in) : LoadAssignmentRow(in);
    in->save.progress.currentAssignmentRow = row.returned;
    const AssignmentRecord& record = in->state.assignmentRecord;
    std::memcpy(row.record.get(), &record, sizeof record);
    for (unsigned i = 0; i < 31; ++i)
      if (record.texts[i].buffer != nullptr) row.texts[i] = TextOf(record.texts[i]);
    row.linkText = TextOf(record.linkText);
    row.linkAddress = TextOf(record.linkAddress);
    row.linkSubAddress = TextOf(record.linkSubAddress);
    row.notesStart = in->state.taskTables.notesStart;
    row.notesEnd = in->state.taskTables.notesEnd;
    ReleaseAssignmentStrings(in);
    return row;
  }

  // Every row up to the end (at most limit).
  std::vector<LoadedRow> Rows(size_t limit = 1000) {
    std::vector<LoadedRow> rows;
    while (rows.size() < limit) {
      LoadedRow row = Next();
      if (row.returned == kEnd) break;
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  HostedInstance host_;
  PlanStreamReaders readers_;
};

AssignmentSpec Assignment(uint32_t uniqueId, std::vector<VarItem> items = {}) {
  return AssignmentSpec{.uniqueId = uniqueId, .taskUniqueId = 1, .resourceUniqueId = 1, .items = std::move(items)};
}

TaskTablePlan PlanOf(uint16_t fileId, std::vector<AssignmentSpec> assignments) {
  TaskTablePlan plan{.fileId = fileId};
  plan.assignments = std::move(assignments);
  return plan;
}

// The one row of a plan with one assignment.
LoadedRow OnlyRow(uint16_t fileId, AssignmentSpec assignment) {
  AssignmentTableReading reading(PlanOf(fileId, {std::move(assignment)}));
  std::vector<LoadedRow> rows = reading.Rows();
  EXPECT_EQ(rows.size(), 1u) << fileId;
  EXPECT_TRUE(reading.aborts().empty()) << fileId;
  return rows.empty() ? LoadedRow{} : std::move(rows[0]);
}

double Value(const Slot& slot) { return Slot::Value(&slot); }

// ---------------------------------------------------------------------------

TEST(AssignmentRecordClear, StampDaysAndDayGroupsStartAbsentTheRestZero) {
  HostedInstance host;
  VwInstance* in = host.get();
  std::memset(&in->state.assignmentRecord, 0x5A, sizeof in->state.assignmentRecord);
  in->state.taskTables.notesStart = in->state.taskTables.notesEnd = 40;
  ClearAssignmentRecord(in);
  const AssignmentRecord& r = in->state.assignmentRecord;
  for (const Stamp* stamp : {&r.stamp6, &r.stamp7, &r.stampC, &r.stamp12, &r.stamp15}) {
    EXPECT_EQ(stamp->day, kAbsentCode);
    EXPECT_EQ(stamp->time, 0);
  }
  // The stamp that field 16 is compared with starts at day 0.
  EXPECT_EQ(r.stampD.day, 0);
  for (const uint16_t* days : {r.stampsL.days, r.stampsP.days, r.daysM, r.daysJ, r.daysK})
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(days[i], kAbsentCode);
  for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(r.stampsL.times[i] | r.stampsP.times[i], 0);
  EXPECT_EQ(r.uniqueId | r.taskUniqueId | r.resourceUniqueId | r.percentOfWork | r.durationUnit, 0u);
  EXPECT_EQ(r.texts[1].buffer, nullptr);
  EXPECT_EQ(in->state.taskTables.notesStart | in->state.taskTables.notesEnd, 0u);
}

// ---------------------------------------------------------------------------
// The rows, in unique-id order.

std::vector<uint32_t> Returned(const std::vector<LoadedRow>& rows) {
  std::vector<uint32_t> ids;
  for (const LoadedRow& row : rows) {
    ids.push_back(row.returned);
    EXPECT_EQ(row.record->uniqueId, row.returned);
  }
  return ids;
}

TEST(AssignmentRows, ComeInUniqueIdOrderWithoutRowsForTheGaps) {
  struct Case {
    const char* name;
    std::vector<uint32_t> stored;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> cases = {
      {"3, 10, 11 stored out of order", {10, 3, 11}, {3, 10, 11}},
      {"far apart", {0x7FFFFFFF, 2, 0xFFFFFFFE}, {2, 0x7FFFFFFF, 0xFFFFFFFE}},
      // A highest unique id of 0xFFFFFFFF ends the table after its first
      // row; a first row of 0xFFFFFFFF is the end itself.
      {"highest 0xFFFFFFFF", {0xFFFFFFFF, 10, 3}, {3}},
      {"only 0xFFFFFFFF", {0xFFFFFFFF}, {}},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      std::vector<AssignmentSpec> assignments;
      for (uint32_t id : c.stored) assignments.push_back(Assignment(id));
      AssignmentTableReading reading(PlanOf(fileId, assignments));
      EXPECT_EQ(Returned(reading.Rows()), c.expected) << c.name << ", file id " << fileId;
      // The end stays the end.
      EXPECT_EQ(reading.Next().returned, kEnd) << c.name << ", file id " << fileId;
    }
  }
}

// A host that puts back an earlier save area hands the loader a row counter
// the index cursor no longer stands on: the next row is still the lowest
// unique id above it.
TEST(AssignmentRows, FollowTheRowCounterWhereverTheCursorStands) {
  AssignmentTableReading reading(PlanOf(kFileIdProject2010, {Assignment(3), Assignment(10), Assignment(11),
                                                             Assignment(20)}));
  SectionProgress& progress = reading.instance()->save.progress;
  EXPECT_EQ(Returned(reading.Rows(3)), (std::vector<uint32_t>{3, 10, 11}));
  const std::vector<std::pair<uint32_t, uint32_t>> cases = {
      {3, 10}, {0, 3}, {12, 20}, {4, 10}, {2, 3}, {11, 20}, {20, kEnd}, {25, kEnd}};
  for (const auto& [counter, expected] : cases) {
    progress.currentAssignmentRow = counter;
    EXPECT_EQ(reading.Next().returned, expected) << "after " << counter;
  }
}

TEST(AssignmentRows, AnEmptyIndexIsReportedAndEndsTheTable) {
  for (uint16_t fileId : kBlockTableIds) {
    AssignmentSpec skipped = Assignment(5);
    skipped.itemFlags = 2;  // not a live row
    AssignmentTableReading reading(PlanOf(fileId, {skipped}));
    ASSERT_TRUE(FixedIndex::Empty(&reading.instance()->state.indexes.assignment)) << fileId;
    EXPECT_EQ(reading.Next().returned, kEnd) << fileId;
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{9}) << fileId;
    uint32_t uniqueId = 0;
    EXPECT_FALSE(SeekNextAssignmentRow(false, 5, &uniqueId, reading.instance())) << fileId;
  }
}

// The application numbers assignments from 0: a row of unique id 0 is
// indexed and read first, and a table of that row alone ends after it.
TEST(AssignmentRows, TheRowOfUniqueIdZeroIsReadFirst) {
  for (uint16_t fileId : kBlockTableIds) {
    AssignmentTableReading both(PlanOf(fileId, {Assignment(3), Assignment(0)}));
    EXPECT_EQ(Returned(both.Rows()), (std::vector<uint32_t>{0, 3})) << fileId;
    EXPECT_EQ(both.Next().returned, kEnd) << fileId;
    AssignmentTableReading alone(PlanOf(fileId, {Assignment(0)}));
    EXPECT_EQ(Returned(alone.Rows()), (std::vector<uint32_t>{0})) << fileId;
    EXPECT_TRUE(alone.aborts().empty()) << fileId;
  }
}

// ---------------------------------------------------------------------------
// The fixed record.

planfixtures::AssignmentFixedValues DistinctFixedValues() {
  planfixtures::AssignmentFixedValues v;
  uint16_t n = 100;
  for (planfixtures::Stamp* s : {&v.stamp6, &v.stamp7, &v.stampC, &v.stampD, &v.stamp12, &v.stamp15}) {
    n = static_cast<uint16_t>(n + 11);
    *s = planfixtures::Stamp{static_cast<uint16_t>(n * 7), n};
  }
  v.duration39 = 4800;
  v.duration42 = 9600;
  v.letterCode = 3;
  double x = 0.5;
  for (double* d : {&v.units, &v.field8Value, &v.field9Value, &v.field18Value, &v.field19Value, &v.field20Value,
                    &v.field24Value, &v.field26Value, &v.field27Value, &v.field28Value})
    *d = (x += 1.25);
  return v;
}

TEST(AssignmentFixedRecord, EachLayoutGivesTheMembersItHoldsAndTheDaysWithoutTheirTimes) {
  for (uint16_t fileId : kBlockTableIds) {
    const AssignmentFixedShape& shape = *AssignmentFixedShapeOf(GenerationTraitsOf(fileId).assignmentLayouts.Native());
    const planfixtures::AssignmentFixedValues v = DistinctFixedValues();
    AssignmentSpec spec{.uniqueId = 7, .taskUniqueId = 0x00012345, .resourceUniqueId = 0x00010002, .fixed = v};
    const LoadedRow row = OnlyRow(fileId, spec);
    const AssignmentRecord& r = *row.record;
    SCOPED_TRACE(fileId);
    EXPECT_EQ(r.uniqueId, 7u);
    EXPECT_EQ(r.taskUniqueId, 0x00012345u);
    EXPECT_EQ(r.resourceUniqueId, 0x00010002u);
    auto day = [&](const Stamp& got, const planfixtures::Stamp& want, uint16_t at, uint16_t reset, const char* name) {
      EXPECT_EQ(got.day, at == kNotInLayout ? reset : want.day) << name;
      EXPECT_EQ(got.time, 0) << name;
    };
    day(r.stamp6, v.stamp6, shape.day6, kAbsentCode, "stamp6");
    day(r.stamp7, v.stamp7, shape.day7, kAbsentCode, "stamp7");
    day(r.stampC, v.stampC, shape.dayC, kAbsentCode, "stampC");
    day(r.stampD, v.stampD, shape.dayD, 0, "stampD");
    day(r.stamp12, v.stamp12, shape.day12, kAbsentCode, "stamp12");
    day(r.stamp15, v.stamp15, shape.day15, kAbsentCode, "stamp15");
    EXPECT_EQ(r.duration39, 4800u);
    EXPECT_EQ(r.duration42, 9600u);
    EXPECT_EQ(r.durationUnit, 6);
    EXPECT_EQ(r.letterCode, 3);
    auto real = [&](const Slot& got, double want, uint16_t at, const char* name) {
      EXPECT_EQ(Value(got), at == kNotInLayout ? 0.0 : want) << name;
      EXPECT_EQ(got.word, 0u) << name;
    };
    real(r.units, v.units, shape.units, "units");
    real(r.field8Value, v.field8Value, shape.field8Value, "field8Value");
    real(r.field9Value, v.field9Value, shape.field9Value, "field9Value");
    real(r.field18Value, v.field18Value, shape.field18Value, "field18Value");
    real(r.field19Value, v.field19Value, shape.field19Value, "field19Value");
    real(r.field20Value, v.field20Value, shape.field20Value, "field20Value");
    real(r.field24Value, v.field24Value, shape.field24Value, "field24Value");
    real(r.field26Value, v.field26Value, shape.field26Value, "field26Value");
    real(r.field27Value, v.field27Value, shape.field27Value, "field27Value");
    real(r.field28Value, v.field28Value, shape.field28Value, "field28Value");
  }
}

// The resource's unique id is read whole in every generation: the marker of
// an assignment without a resource (-65535, bytes 01 00 FF FF) is not cut to
// resource 1, and a unique id above 65535 keeps its high half.
TEST(AssignmentFixedRecord, TheResourceUniqueIdIsThirtyTwoBitsWide) {
  for (uint16_t fileId : kBlockTableIds) {
    for (uint32_t resource : {planfixtures::kUnassignedResourceId, 70000u, 1u}) {
      AssignmentSpec spec = Assignment(4);
      spec.resourceUniqueId = resource;
      EXPECT_EQ(OnlyRow(fileId, spec).record->resourceUniqueId, resource) << fileId;
    }
  }
}

// Later versions write the 2010 records (110 bytes) into the 2000 and
// 2007 generations, and a 2010 plan may hold the older 142-byte records:
// the spacing of the records, a multiple of their size where rows were
// deleted in between, chooses the layout.
TEST(AssignmentFixedRecord, TheSpacingOfTheRecordsChoosesTheirLayout) {
  struct Case {
    const char* name;
    uint16_t fileId;
    AssignmentFixedLayout written;
    bool deletedRowBetween;
  };
  const Case cases[] = {
      {"2007 with 2010 records", kFileIdProject2007, AssignmentFixedLayout::kProject2010, false},
      {"2000 with 2010 records", kFileIdProject2000, AssignmentFixedLayout::kProject2010, false},
      {"2010 with 2000 records", kFileIdProject2010, AssignmentFixedLayout::kProject2000, false},
      {"2007 with 2010 records and a deleted row", kFileIdProject2007, AssignmentFixedLayout::kProject2010, true},
      {"2010 with 2000 records and a deleted row", kFileIdProject2010, AssignmentFixedLayout::kProject2000, true},
      {"2007 in its own records and a deleted row", kFileIdProject2007, AssignmentFixedLayout::kProject2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssignmentSpec first = Assignment(2);
    first.fixed.units = 10000;      // 100%
    first.fixed.field9Value = 4800000;  // 80 hours
    first.fixed.field8Value = 409000;
    AssignmentSpec deleted = Assignment(3);
    deleted.itemFlags = 2;
    AssignmentSpec last = first;
    last.uniqueId = 4;
    TaskTablePlan plan = PlanOf(c.fileId, c.deletedRowBetween ? std::vector{first, deleted, last}
                                                              : std::vector{first, last});
    plan.assignmentLayout = c.written;
    AssignmentTableReading reading(plan);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(Returned(rows), (std::vector<uint32_t>{2, 4}));
    for (const LoadedRow& row : rows) {
      EXPECT_EQ(Value(row.record->units), 10000);
      EXPECT_EQ(Value(row.record->field9Value), 4800000);
      EXPECT_EQ(Value(row.record->field8Value), 409000);
    }
    EXPECT_TRUE(reading.aborts().empty());
  }
}

// Records of a size that no layout has are read as the generation's own,
// as before their size was measured, and reported: their values cannot be
// trusted.
TEST(AssignmentFixedRecord, RecordsOfAnUnknownSizeAreReported) {
  for (uint16_t fileId : kBlockTableIds) {
    const AssignmentFixedShape& own = *AssignmentFixedShapeOf(GenerationTraitsOf(fileId).assignmentLayouts.Native());
    std::vector<uint8_t> record(own.recordBytes + 30, 0);
    PutU32(record, 0, 5);
    PutU32(record, own.taskUniqueId, 1);
    AssignmentSpec spec = Assignment(5);
    spec.rawRecord = record;
    AssignmentSpec next = spec;
    PutU32(*next.rawRecord, 0, 6);
    AssignmentTableReading reading(PlanOf(fileId, {spec, next}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(Returned(rows), (std::vector<uint32_t>{5, 6})) << fileId;
    EXPECT_EQ(rows[1].record->taskUniqueId, 1u) << fileId;
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << fileId << ": once for the table";
  }
}

// The 2010 record holds the cost, the actual cost and the remaining cost
// one after another, as the 2013 record does: a finished assignment holds
// its cost twice, then 0.
TEST(AssignmentFixedRecord, The2010RecordHoldsCostActualCostAndRemainingCostInThatOrder) {
  struct Case {
    uint16_t fileId;
    uint16_t cost, actualCost, remainingCost;
  };
  for (const Case& c : {Case{kFileIdProject2010, 86, 94, 102}, Case{kFileIdProject2013, 68, 76, 84}}) {
    std::vector<uint8_t> record(kAssignmentRecordBytes2010, 0);
    PutU32(record, 0, 5);
    planfixtures::PutF64(record, c.cost, 120000);
    planfixtures::PutF64(record, c.actualCost, 80000);
    planfixtures::PutF64(record, c.remainingCost, 40000);
    AssignmentSpec spec = Assignment(5);
    spec.rawRecord = record;
    const LoadedRow row = OnlyRow(c.fileId, spec);
    EXPECT_EQ(Value(row.record->field8Value), 120000) << c.fileId;
    EXPECT_EQ(Value(row.record->field27Value), 80000) << c.fileId;
    EXPECT_EQ(Value(row.record->field28Value), 40000) << c.fileId;
  }
}

// A record that the end of "FixedData" cuts off gives the members it holds;
// those past the end are left as they were (not bytes from beyond the
// stream) and the row says so.
TEST(AssignmentFixedRecord, MembersPastTheEndOfTheStreamAreNotReadAndAreReported) {
  for (uint16_t fileId : kBlockTableIds) {
    const AssignmentFixedShape& shape = *AssignmentFixedShapeOf(GenerationTraitsOf(fileId).assignmentLayouts.Native());
    AssignmentSpec first = Assignment(5);
    first.fixed = DistinctFixedValues();
    AssignmentSpec cut = first;
    cut.uniqueId = 6;
    std::map<std::string, std::vector<uint8_t>> streams = PlanOf(fileId, {first, cut}).Streams();
    std::vector<uint8_t>& data = streams["TBkndAssn/FixedData"];
    // The second record keeps its ids and the units, not the work.
    const uint16_t keep = std::max<uint16_t>(shape.units, shape.resourceUniqueId) + 8;
    ASSERT_LT(keep, shape.field9Value + 8u);
    data.resize(shape.recordBytes + keep);
    AssignmentTableReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(Returned(rows), (std::vector<uint32_t>{5, 6})) << fileId;
    EXPECT_EQ(Value(rows[1].record->units), first.fixed.units) << fileId;
    EXPECT_EQ(Value(rows[1].record->field9Value), 0.0) << fileId;
    EXPECT_EQ(Value(rows[0].record->field9Value), first.fixed.field9Value) << fileId;
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << fileId;
  }
}

// ---------------------------------------------------------------------------
// The derived values.

TEST(AssignmentDerivedValues, RemainingWorkAndCostFollowTheLayoutsOrder) {
  struct Case {
    const char* name;
    uint16_t fileId;
    std::vector<VarItem> items;
    double field18, field25, field26, field32;
  };
  // Fixed record: work 9 = 10, actual work 18 = 4 (where held), cost 8 = 100,
  // actual cost 26 = 30 (where held).
  const std::vector<Case> cases = {
      {"1228 without items", kFileIdProject2010, {}, 0, 10, 0, 100},
      {"1228 with items 16 and 32", kFileIdProject2010, {VarItem::F64(16, 6), VarItem::F64(32, 45)}, 6, 4, 45, 55},
      {"1233 with items 16 and 32", kFileIdProject2013, {VarItem::F64(16, 6), VarItem::F64(32, 45)}, 6, 4, 45, 55},
      {"1226 without items", kFileIdProject2007, {}, 4, 6, 30, 70},
      // The remaining cost keeps the fixed record's actual cost.
      {"1226 with items 16 and 32", kFileIdProject2007, {VarItem::F64(16, 6), VarItem::F64(32, 45)}, 6, 4, 45, 70},
  };
  for (const Case& c : cases) {
    AssignmentSpec spec = Assignment(5, c.items);
    spec.fixed.field9Value = 10;
    spec.fixed.field18Value = 4;
    spec.fixed.field8Value = 100;
    spec.fixed.field26Value = 30;
    const LoadedRow row = OnlyRow(c.fileId, spec);
    const AssignmentRecord& r = *row.record;
    EXPECT_EQ(Value(r.field18Value), c.field18) << c.name;
    EXPECT_EQ(Value(r.field25Value), c.field25) << c.name;
    EXPECT_EQ(Value(r.field26Value), c.field26) << c.name;
    EXPECT_EQ(Value(r.field32Value), c.field32) << c.name;
    EXPECT_EQ(r.field25Value.word | r.field32Value.word, 0u) << c.name;
  }
}

TEST(AssignmentDerivedValues, PercentOfWorkIsTruncatedTowardZero) {
  struct Case {
    double actual, work;
    int32_t percent;
  };
  const double huge = std::numeric_limits<double>::max();
  const Case cases[] = {
      {4.0, 8.0, 50},   {1.0, 3.0, 33},   {-1.0, 3.0, -33}, {5.0, 0.0, 0},  {0.0, 0.0, 0},
      {2.0, 1.0, 200},
      // Outside the 32-bit range, or no number: the integer indefinite.
      {huge, 1.0, std::numeric_limits<int32_t>::min()}, {-huge, 1.0, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 1.0, std::numeric_limits<int32_t>::min()},
  };
  for (const Case& c : cases) {
    AssignmentSpec spec = Assignment(5);
    spec.fixed.field19Value = c.actual;
    spec.fixed.field9Value = c.work;
    EXPECT_EQ(static_cast<int32_t>(OnlyRow(kFileIdProject2013, spec).record->percentOfWork), c.percent)
        << c.actual << " of " << c.work;
  }
}

// ---------------------------------------------------------------------------
// The variable items.

struct ItemCase {
  const char* name;
  VarItem item;
  std::function<uint64_t(const AssignmentRecord&)> member;
  uint64_t expected;
};

uint64_t Bits(const Slot& slot) {
  uint64_t bits = 0;
  std::memcpy(&bits, slot.value, sizeof bits);
  return bits;
}
uint64_t BitsOf(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST(AssignmentItems, EachTypeFillsItsMemberInEveryIndexedGeneration) {
  using R = const AssignmentRecord&;
  const std::vector<ItemCase> cases = {
      {"16404 is flag 11", VarItem::U16(16404, 1), [](R r) { return r.flags[10]; }, 1},
      {"16413 is flag 20", VarItem::U16(16413, 1), [](R r) { return r.flags[19]; }, 1},
      {"16394 is flag 1", VarItem::U16(16394, 1), [](R r) { return r.flags[0]; }, 1},
      {"290 is valuesG 1", VarItem::F64(290, 2.5), [](R r) { return Bits(r.valuesG[0]); }, BitsOf(2.5)},
      {"362 is valuesG 9", VarItem::F64(362, 2.5), [](R r) { return Bits(r.valuesG[8]); }, BitsOf(2.5)},
      {"371 is valuesG 10", VarItem::F64(371, 2.5), [](R r) { return Bits(r.valuesG[9]); }, BitsOf(2.5)},
      {"361 is valuesH 9", VarItem::F64(361, 3.5), [](R r) { return Bits(r.valuesH[8]); }, BitsOf(3.5)},
      {"370 is valuesH 10", VarItem::F64(370, 3.5), [](R r) { return Bits(r.valuesH[9]); }, BitsOf(3.5)},
      {"367 is daysJ 9", VarItem::SecondU16(367, 9000, 77), [](R r) { return r.daysJ[8]; }, 9000},
      {"376 is daysJ 10", VarItem::SecondU16(376, 9000, 77), [](R r) { return r.daysJ[9]; }, 9000},
      {"368 is daysK 9", VarItem::SecondU16(368, 9100, 77), [](R r) { return r.daysK[8]; }, 9100},
      {"377 is daysK 10", VarItem::SecondU16(377, 9100, 77), [](R r) { return r.daysK[9]; }, 9100},
      {"a keyed value with its marker", VarItem::OutlineCodeKey(16465, 0xABCDE), [](R r) { return r.keyedValues[1]; },
       0xABCDE},
      {"a keyed value without the marker", VarItem::U32(16465, 0xABCDE), [](R r) { return r.keyedValues[1]; }, 0},
      {"16474: the time of stampsL 1", VarItem::StampValue(16474, {480, 9200}),
       [](R r) { return r.stampsL.times[0]; }, 480},
      {"16474: the day of stampsL 1", VarItem::StampValue(16474, {480, 9200}), [](R r) { return r.stampsL.days[0]; },
       9200},
      {"16443: the day of stampsP 10", VarItem::StampValue(16443, {480, 9300}), [](R r) { return r.stampsP.days[9]; },
       9300},
      {"16384 is daysM 1", VarItem::SecondU16(16384, 9400, 1), [](R r) { return r.daysM[0]; }, 9400},
      {"16423 is valuesN 10", VarItem::F64(16423, 4.5), [](R r) { return Bits(r.valuesN[9]); }, BitsOf(4.5)},
      {"16424 is duration 1", VarItem::U32(16424, 2400), [](R r) { return r.durations[0]; }, 2400},
      {"16463 is number 20", VarItem::F64(16463, 5.5), [](R r) { return Bits(r.numbers[19]); }, BitsOf(5.5)},
      {"714 is valuesQ 10", VarItem::F64(714, 6.5), [](R r) { return Bits(r.valuesQ[9]); }, BitsOf(6.5)},
      {"677 is valuesR 1", VarItem::F64(677, 7.5), [](R r) { return Bits(r.valuesR[0]); }, BitsOf(7.5)},
      {"669", VarItem::F64(669, 8.5), [](R r) { return Bits(r.single669); }, BitsOf(8.5)},
      {"674", VarItem::F64(674, 8.5), [](R r) { return Bits(r.single674); }, BitsOf(8.5)},
      {"146: the day of stamp12", VarItem::StampValue(146, {600, 9500}), [](R r) { return r.stamp12.day; }, 9500},
      {"147 keeps the time of stamp15 at 0", VarItem::StampValue(147, {600, 9500}),
       [](R r) { return r.stamp15.time; }, 0},
      {"a type of no rule", VarItem::U16(16514, 1),
       [](R r) { return uint64_t{r.flags[19]} + r.durations[9] + r.texts[30].length; }, 0},
  };
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    for (const ItemCase& c : cases) {
      const LoadedRow row = OnlyRow(fileId, Assignment(5, {c.item}));
      EXPECT_EQ(c.member(*row.record), c.expected) << c.name << ", file id " << fileId;
    }
  }
}

TEST(AssignmentItems, TextsAndTheHyperlink) {
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    const LoadedRow row = OnlyRow(
        fileId, Assignment(5, {VarItem::Text(16484, u"first"), VarItem::Text(16513, u"thirtieth"),
                               VarItem::Hyperlink(150, u"Site", u"http://a", u"part")}));
    EXPECT_EQ(row.texts, (std::map<unsigned, std::u16string>{{1, u"first"}, {30, u"thirtieth"}})) << fileId;
    EXPECT_EQ(row.linkText, u"Site") << fileId;
    EXPECT_EQ(row.linkAddress, u"http://a") << fileId;
    EXPECT_EQ(row.linkSubAddress, u"part") << fileId;
  }
}

// 2000 generation: the 8-byte items under the low half of the unique id,
// by key: the hyperlink and the custom fields, each family a run of keys
// 0x100 apart; the indexed types mean nothing here.
TEST(AssignmentItems, TheKeyedFormReadsTheHyperlinkAndTheCustomFieldKeys) {
  const LoadedRow row = OnlyRow(
      kFileIdProject2000,
      Assignment(0x00010005, {VarItem::Text(16484, u"not a text here"), VarItem::U16(16404, 1),
                              VarItem::Hyperlink(0x7F00, u"Site", u"", u"part"),
                              // The resource table's hyperlink key.
                              VarItem::Hyperlink(0x7B00, u"Other", u"", u""), VarItem::Text(0x0F00, u"first"),
                              VarItem::Text(0x2C00, u"thirtieth"), VarItem::StampValue(0x2D00, {480, 9200}),
                              VarItem::StampValue(0x4000, {600, 9300}), VarItem::F64(0x4100, 1.5),
                              VarItem::F64(0x5400, 20.5), VarItem::U32(0x5500, 600), VarItem::U32(0x5E00, 6000),
                              VarItem::SecondU16(0x6C00, 9400, 4800), VarItem::SecondU16(0x7500, 9410, 4800),
                              VarItem::F64(0x8000, 1), VarItem::F64(0x8900, 10)}));
  const AssignmentRecord& r = *row.record;
  EXPECT_EQ(row.linkText, u"Site");
  EXPECT_EQ(row.linkAddress, u"");
  EXPECT_EQ(row.linkSubAddress, u"part");
  EXPECT_EQ(row.texts, (std::map<unsigned, std::u16string>{{1, u"first"}, {30, u"thirtieth"}}));
  EXPECT_EQ(r.flags[10], 0);
  EXPECT_EQ(r.stampsL.times[0], 480);
  EXPECT_EQ(r.stampsL.days[0], 9200);
  EXPECT_EQ(r.stampsP.days[9], 9300);
  EXPECT_EQ(Value(r.numbers[0]), 1.5);
  EXPECT_EQ(Value(r.numbers[19]), 20.5);
  EXPECT_EQ(r.durations[0], 600u);
  EXPECT_EQ(r.durations[9], 6000u);
  EXPECT_EQ(r.daysM[0], 9400);
  EXPECT_EQ(r.daysM[9], 9410);
  EXPECT_EQ(Value(r.valuesN[0]), 1);
  EXPECT_EQ(Value(r.valuesN[9]), 10);
}

// Versions that save a later generation write the 2000 generation's keys
// 0x0500 higher, with items of their own below: the table's keys tell the
// form (the item every row has under 0x0C00 and no 0x0700), so that a row
// without such items reads its keys in the form of the table, and the
// hyperlink under 0x8400 is no Cost5 of the usual form.
TEST(AssignmentItems, TheKeyedFormOfLaterVersionsIsReadFromItsKeys) {
  const VarItem everyRow{0x0C00, std::vector<uint8_t>(68, 0)};
  AssignmentTableReading reading(PlanOf(
      kFileIdProject2000,
      {Assignment(3, {VarItem::U32(0x0100, 0xFFFFFFFF), VarItem::F64(0x0500, 7), VarItem::Hyperlink(0x8400, u"Site", u"", u"part"),
                      everyRow, VarItem::Text(0x1400, u"first"), VarItem::Text(0x3100, u"thirtieth"),
                      VarItem::StampValue(0x3200, {480, 9200}), VarItem::F64(0x4600, 1.5), VarItem::U32(0x5A00, 600),
                      VarItem::SecondU16(0x7100, 9400, 4800), VarItem::F64(0x8500, 1), VarItem::F64(0x8E00, 10)}),
       Assignment(4, {VarItem::Text(0x1400, u"of a row without the writer's items")})}));
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(reading.aborts().empty());
  const AssignmentRecord& r = *rows[0].record;
  EXPECT_EQ(rows[0].texts, (std::map<unsigned, std::u16string>{{1, u"first"}, {30, u"thirtieth"}}));
  EXPECT_EQ(rows[0].linkText, u"Site");
  EXPECT_EQ(rows[0].linkSubAddress, u"part");
  EXPECT_EQ(r.stampsL.days[0], 9200);
  EXPECT_EQ(Value(r.numbers[0]), 1.5);
  EXPECT_EQ(r.durations[0], 600u);
  EXPECT_EQ(r.daysM[0], 9400);
  EXPECT_EQ(Value(r.valuesN[0]), 1);
  EXPECT_EQ(Bits(r.valuesN[4]), 0u);  // the hyperlink's bytes are no cost
  EXPECT_EQ(Value(r.valuesN[9]), 10);
  EXPECT_EQ(rows[1].texts, (std::map<unsigned, std::u16string>{{1, u"of a row without the writer's items"}}));

  // The usual form as soon as its every-row key occurs, and without a key
  // below the offset: 0x1400 is Text6 there.
  const std::vector<std::pair<const char*, std::vector<VarItem>>> usual = {
      {"beside the usual every-row key",
       {VarItem{0x0700, std::vector<uint8_t>(68, 0)}, VarItem::U32(0x0100, 1), everyRow}},
      {"without an item below the offset", {everyRow}},
  };
  for (const auto& [name, items] : usual) {
    std::vector<VarItem> row = items;
    row.push_back(VarItem::Text(0x1400, u"sixth"));
    EXPECT_EQ(OnlyRow(kFileIdProject2000, Assignment(3, row)).texts,
              (std::map<unsigned, std::u16string>{{6, u"sixth"}}))
        << name;
  }
}

// Later versions keep the custom fields under the fields' own numbers (the
// low half of the field ids the XML export writes), each family in two
// runs: they fill the same members as the types from 16384 on.
TEST(AssignmentItems, CustomFieldsUnderTheirOwnNumbersFillTheirMembers) {
  using R = const AssignmentRecord&;
  const std::vector<ItemCase> cases = {
      {"98: the day of Start1", VarItem::StampValue(98, {480, 9200}), [](R r) { return r.stampsL.days[0]; }, 9200},
      {"98: the time of Start1", VarItem::StampValue(98, {480, 9200}), [](R r) { return r.stampsL.times[0]; }, 480},
      {"102 is Start5", VarItem::StampValue(102, {480, 9201}), [](R r) { return r.stampsL.days[4]; }, 9201},
      {"213 is Start6", VarItem::StampValue(213, {480, 9202}), [](R r) { return r.stampsL.days[5]; }, 9202},
      {"217 is Start10", VarItem::StampValue(217, {480, 9203}), [](R r) { return r.stampsL.days[9]; }, 9203},
      {"103 is Finish1", VarItem::StampValue(103, {600, 9300}), [](R r) { return r.stampsP.days[0]; }, 9300},
      {"183 is Finish6", VarItem::StampValue(183, {600, 9301}), [](R r) { return r.stampsP.days[5]; }, 9301},
      {"187 is Finish10", VarItem::StampValue(187, {600, 9302}), [](R r) { return r.stampsP.days[9]; }, 9302},
      {"119 is Cost1", VarItem::F64(119, 1), [](R r) { return Bits(r.valuesN[0]); }, BitsOf(1)},
      {"121 is Cost3", VarItem::F64(121, 3), [](R r) { return Bits(r.valuesN[2]); }, BitsOf(3)},
      {"159 is Cost4", VarItem::F64(159, 4), [](R r) { return Bits(r.valuesN[3]); }, BitsOf(4)},
      {"165 is Cost10", VarItem::F64(165, 10), [](R r) { return Bits(r.valuesN[9]); }, BitsOf(10)},
      {"166 is Date1", VarItem::SecondU16(166, 9400, 480), [](R r) { return r.daysM[0]; }, 9400},
      {"175 is Date10", VarItem::SecondU16(175, 9401, 480), [](R r) { return r.daysM[9]; }, 9401},
      {"108 is Number1", VarItem::F64(108, 1.5), [](R r) { return Bits(r.numbers[0]); }, BitsOf(1.5)},
      {"112 is Number5", VarItem::F64(112, 5.5), [](R r) { return Bits(r.numbers[4]); }, BitsOf(5.5)},
      {"198 is Number6", VarItem::F64(198, 6.5), [](R r) { return Bits(r.numbers[5]); }, BitsOf(6.5)},
      {"212 is Number20", VarItem::F64(212, 20.5), [](R r) { return Bits(r.numbers[19]); }, BitsOf(20.5)},
      {"113 is Duration1", VarItem::U32(113, 600), [](R r) { return r.durations[0]; }, 600},
      {"115 is Duration3", VarItem::U32(115, 1800), [](R r) { return r.durations[2]; }, 1800},
      {"176 is Duration4", VarItem::U32(176, 2400), [](R r) { return r.durations[3]; }, 2400},
      {"182 is Duration10", VarItem::U32(182, 6000), [](R r) { return r.durations[9]; }, 6000},
      {"122 is Flag10", VarItem::U16(122, 1), [](R r) { return r.flags[9]; }, 1},
      {"123 is Flag1", VarItem::U16(123, 1), [](R r) { return r.flags[0]; }, 1},
      {"131 is Flag9", VarItem::U16(131, 1), [](R r) { return r.flags[8]; }, 1},
      {"188 is Flag11", VarItem::U16(188, 1), [](R r) { return r.flags[10]; }, 1},
      {"197 is Flag20", VarItem::U16(197, 1), [](R r) { return r.flags[19]; }, 1},
  };
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    for (const ItemCase& c : cases) {
      const LoadedRow row = OnlyRow(fileId, Assignment(5, {c.item}));
      EXPECT_EQ(c.member(*row.record), c.expected) << c.name << ", file id " << fileId;
    }
    const LoadedRow row =
        OnlyRow(fileId, Assignment(5, {VarItem::Text(88, u"first"), VarItem::Text(97, u"tenth"),
                                       VarItem::Text(218, u"eleventh"), VarItem::Text(237, u"thirtieth")}));
    EXPECT_EQ(row.texts, (std::map<unsigned, std::u16string>{
                             {1, u"first"}, {10, u"tenth"}, {11, u"eleventh"}, {30, u"thirtieth"}}))
        << fileId;
  }
}

// Where the items hold no flags, the row's "FixedMeta" item does: the word
// at its byte 28, Flag10 first and then Flag1..9 and Flag11..20, from bit 6
// in the 2000 and 2007 generations and from bit 1 in 2010. The 2013 items
// keep other bits there.
TEST(AssignmentFlags, TheFixedMetaItemHoldsTheFlagsInFieldNumberOrder) {
  struct Case {
    uint16_t fileId;
    uint8_t flag10Bit;
  };
  for (const Case& c : {Case{kFileIdProject2000, 6}, Case{kFileIdProject2007, 6}, Case{kFileIdProject2010, 1}}) {
    SCOPED_TRACE(c.fileId);
    const auto bit = [&](unsigned n) { return 1u << (c.flag10Bit + n); };
    AssignmentSpec spec = Assignment(5);
    // Flag10, Flag1, Flag9, Flag11, Flag20, and the bits on either side of
    // the twenty, which are none of them.
    spec.flagWord = bit(0) | bit(1) | bit(9) | bit(10) | bit(19) | bit(20) | (1u << (c.flag10Bit - 1));
    const LoadedRow row = OnlyRow(c.fileId, spec);
    std::vector<unsigned> set;
    for (unsigned k = 1; k <= 20; ++k)
      if (row.record->flags[k - 1] != 0) set.push_back(k);
    EXPECT_EQ(set, (std::vector<unsigned>{1, 9, 10, 11, 20}));
  }
  AssignmentSpec spec = Assignment(5);
  spec.flagWord = 0x00000600;  // as the 2013 items of real plans without flags hold
  const LoadedRow row = OnlyRow(kFileIdProject2013, spec);
  for (unsigned k = 0; k < 20; ++k) EXPECT_EQ(row.record->flags[k], 0) << "flag " << k + 1;
}

// A number is read only from the bytes of its own value: one whose byte
// count is smaller than the number, or whose bytes run past the end of
// "Var2Data", leaves its member as it was and is reported.
TEST(AssignmentItems, ANumberIsReadOnlyFromItsOwnValue) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    const uint16_t number1 = fileId == kFileIdProject2000 ? 0x4100 : 16444;
    const uint16_t text1 = fileId == kFileIdProject2000 ? 0x0F00 : 16484;
    const LoadedRow sound = OnlyRow(fileId, Assignment(5, {VarItem::F64(number1, 2.5)}));
    EXPECT_EQ(Value(sound.record->numbers[0]), 2.5) << fileId;

    AssignmentTableReading shortValue(
        PlanOf(fileId, {Assignment(5, {VarItem{number1, {0, 0, 0, 0}}, VarItem::Text(text1, u"after it")})}));
    std::vector<LoadedRow> rows = shortValue.Rows();
    ASSERT_EQ(rows.size(), 1u) << fileId;
    EXPECT_EQ(Bits(rows[0].record->numbers[0]), 0u) << fileId;
    EXPECT_EQ(shortValue.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << fileId;

    std::map<std::string, std::vector<uint8_t>> streams =
        PlanOf(fileId, {Assignment(5, {VarItem::F64(number1, 2.5)})}).Streams();
    std::vector<uint8_t>& var2Data = streams["TBkndAssn/Var2Data"];
    var2Data.resize(var2Data.size() - 3);
    // The header counts the bytes the stream now has.
    PutU32(streams["TBkndAssn/VarMeta"], kVarMetaHeader.var2DataBytes, static_cast<uint32_t>(var2Data.size()));
    AssignmentTableReading cut(fileId, streams);
    rows = cut.Rows();
    ASSERT_EQ(rows.size(), 1u) << fileId;
    EXPECT_EQ(Bits(rows[0].record->numbers[0]), 0u) << fileId;
    EXPECT_EQ(cut.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << fileId;
  }
}

// A row's items are its first run: those of other rows before it are passed
// over and a later run of its own is not read. A row without items reads
// nothing, and finds nothing of the others'.
TEST(AssignmentItems, EachRowReadsItsFirstRunOfItems) {
  for (uint16_t fileId : kBlockTableIds) {
    const uint16_t linkType = fileId == kFileIdProject2000 ? 0x7F00 : 150;
    auto link = [&](std::u16string_view text) { return VarItem::Hyperlink(linkType, text, u"", u""); };
    // A second record of unique id 9 is dropped by the index, but its item
    // stays in the stream after the others.
    AssignmentTableReading reading(PlanOf(fileId, {Assignment(9, {link(u"nine")}), Assignment(4, {link(u"four")}),
                                                   Assignment(6), Assignment(9, {link(u"late")})}));
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(Returned(rows), (std::vector<uint32_t>{4, 6, 9})) << fileId;
    EXPECT_EQ(rows[0].linkText, u"four") << fileId;
    EXPECT_EQ(rows[1].linkText, u"") << fileId;
    EXPECT_EQ(rows[2].linkText, u"nine") << fileId;
  }
}

// A "VarMeta" whose header counts no items leaves every row without an
// index position: each row's scan from byte 0 still finds its first run.
TEST(AssignmentItems, RowsTheIndexFoundNoItemForScanFromTheStart) {
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    auto link = [](std::u16string_view text) { return VarItem::Hyperlink(150, text, u"", u""); };
    const TaskTablePlan plan = PlanOf(fileId, {Assignment(9, {link(u"nine")}), Assignment(4, {link(u"four")}),
                                               Assignment(6), Assignment(9, {link(u"late")})});
    std::map<std::string, std::vector<uint8_t>> streams = plan.Streams();
    PutU32(streams["TBkndAssn/VarMeta"], 8, 0);
    AssignmentTableReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(Returned(rows), (std::vector<uint32_t>{4, 6, 9})) << fileId;
    EXPECT_EQ(rows[0].linkText, u"four") << fileId;
    EXPECT_EQ(rows[1].linkText, u"") << fileId;
    EXPECT_EQ(rows[2].linkText, u"nine") << fileId;
  }
}

// Every row's hyperlink item pointed at one long hyperlink (damage: a sound
// plan's items name values of their own): the rows together read no more
// text than "Var2Data" holds, in both item forms.
TEST(AssignmentItems, RowsNamingOneValueReadNoMoreTextThanTheStreamHolds) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    const bool keyed = fileId == kFileIdProject2000;
    const uint16_t linkType = keyed ? 0x7F00 : 150;
    const std::u16string longText(300, u'x');
    std::vector<AssignmentSpec> assignments = {Assignment(5, {VarItem::Hyperlink(linkType, longText, u"", u"")})};
    for (uint32_t k = 1; k <= 40; ++k)
      assignments.push_back(Assignment(5 + k, {VarItem::Hyperlink(linkType, u"b", u"", u"")}));
    std::map<std::string, std::vector<uint8_t>> streams = PlanOf(fileId, assignments).Streams();
    std::vector<uint8_t>& meta = streams["TBkndAssn/VarMeta"];
    const uint32_t itemBytes = keyed ? kKeyedVarItem.bytes : kIndexedVarItem.bytes;
    const uint32_t typeAt = keyed ? kKeyedVarItem.key : kIndexedVarItem.type;
    const uint32_t offsetAt = keyed ? kKeyedVarItem.dataOffset : kIndexedVarItem.dataOffset;
    size_t firstLink = 0;
    for (size_t item = kVarMetaHeader.firstItem; item + itemBytes <= meta.size(); item += itemBytes) {
      if ((meta[item + typeAt] | meta[item + typeAt + 1] << 8) != linkType) continue;
      if (firstLink == 0) firstLink = item;
      std::memcpy(&meta[item + offsetAt], &meta[firstLink + offsetAt], 4);
    }
    ASSERT_NE(firstLink, 0u) << fileId;
    AssignmentTableReading reading(fileId, streams);
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), assignments.size()) << fileId;
    EXPECT_EQ(rows[0].linkText, longText) << fileId;
    size_t textBytes = 0;
    for (const LoadedRow& row : rows) textBytes += row.linkText.size() * 2;
    EXPECT_LE(textBytes, streams["TBkndAssn/Var2Data"].size()) << fileId;
    EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{kAbortDamagedData}) << fileId << ": reported once";
  }
}

TEST(AssignmentItems, ItemSeventyOneGivesTheNotesRange) {
  for (uint16_t fileId : {kFileIdProject2007, kFileIdProject2010, kFileIdProject2013}) {
    // The notes follow a text of 3 units and its zero (8 bytes, count included: 12).
    const std::string stored = "{\\rtf1 notes}";
    const LoadedRow row = OnlyRow(fileId, Assignment(5, {VarItem::Text(16484, u"abc"),
                                                        VarItem{71, std::vector<uint8_t>(stored.begin(), stored.end())}}));
    EXPECT_EQ(row.notesStart, 12u + 4u) << fileId;
    EXPECT_EQ(row.notesEnd, 12u + 4u + stored.size()) << fileId;
  }
}

// ---------------------------------------------------------------------------

// Memory running out anywhere in the loading (the lookups, the string reads)
// is reported, every row still loads, and nothing leaks.
TEST(AssignmentLoaderMemory, ExhaustedMemoryIsReportedWithoutALeak) {
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    const uint16_t linkType = fileId == kFileIdProject2000 ? 0x7F00 : 150;
    // Row 8 has no item the index found, so that it asks the lookups.
    TaskTablePlan plan = PlanOf(fileId, {Assignment(3, {VarItem::Text(16484, u"text"),
                                                        VarItem::Hyperlink(linkType, u"Site", u"http://a", u"")}),
                                         Assignment(8)});
    bool reported = false;
    const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
      // The failures count from the loading on.
      PlatformFailAllocation(0);
      AssignmentTableReading reading(plan);
      PlatformFailAllocation(n);
      const std::vector<LoadedRow> rows = reading.Rows();
      for (uint32_t code : reading.aborts()) {
        EXPECT_EQ(code, 30u) << n;
        reported = true;
      }
      EXPECT_EQ(rows.size(), 2u) << n;
    });
    EXPECT_NE(clean, 0u) << fileId;
    EXPECT_TRUE(reported) << fileId;
  }
}

}  // namespace
}  // namespace planfilter_test
