// The task loaders of the block-table generations and the project summary
// task, on task tables the plan builder writes: the numbering with its gaps
// and flagged rows, the fixed record in each layout and the record sizes that
// select none, the variable items of both item forms, and resumable reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/var_index.h"
#include "filter/file_types.h"
#include "filter/vw_instance.h"
#include "fixtures/assignment_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/resource_table_writer.h"
#include "fixtures/task_table_writer.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/engine/host_services.h"
#include "platform/heap_test_controls.h"
#include "tasks/project_summary.h"
#include "tasks/task_fixed_layouts.h"
#include "tasks/task_loader.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/holder_text.h"
#include "tests/support/recording_host.h"
#include "tests/support/table_streams.h"

namespace planfilter_test {
namespace {

using planfixtures::AssignmentSpec;
using planfixtures::ResourceSpec;
using planfixtures::TaskSpec;
using planfixtures::TaskTablePlan;
using planfixtures::VarItem;

// One loaded row: what the loader returned, the record's values (its text
// holders are not to be followed) and its texts.
struct LoadedRow {
  uint32_t returned = 0;
  std::unique_ptr<TaskRecord> record = std::make_unique<TaskRecord>();
  std::u16string name, text56, text78, linkText, linkAddress, linkSubAddress;
  std::array<std::u16string, 31> customTexts;
  bool nameVisible = false;
  uint32_t notesStart = 0, notesEnd = 0;
};

// The streams the readings below install, by path.
PlanStreamReaders::Slots TaskTableSlots() {
  return {
      {"TBkndTask/FixedMeta", &StreamSlots::taskFixedMeta},          {"TBkndTask/FixedData", &StreamSlots::taskFixedData},
      {"TBkndTask/VarMeta", &StreamSlots::taskVarMeta},              {"TBkndTask/Var2Data", &StreamSlots::taskVar2Data},
      {"TBkndTask/Fixed2Meta", &StreamSlots::taskFixed2Meta},        {"TBkndTask/Fixed2Data", &StreamSlots::taskFixed2Data},
      {"TBkndCal/FixedMeta", &StreamSlots::calendarFixedMeta},       {"TBkndCal/FixedData", &StreamSlots::calendarFixedData},
      {"TBkndCal/VarMeta", &StreamSlots::calendarVarMeta},           {"TBkndCal/Var2Data", &StreamSlots::calendarVar2Data},
      {"TBkndCal/Fixed2Meta", &StreamSlots::calendarFixed2Meta},     {"TBkndCal/Fixed2Data", &StreamSlots::calendarFixed2Data},
      {"TBkndOutlCode/FixedMeta", &StreamSlots::outlineCodeFixedMeta}, {"TBkndOutlCode/FixedData", &StreamSlots::outlineCodeFixedData},
      {"TBkndOutlCode/VarMeta", &StreamSlots::outlineCodeVarMeta},   {"TBkndOutlCode/Var2Data", &StreamSlots::outlineCodeVar2Data},
      {"Props", &StreamSlots::props},
  };
}

// The task streams of a plan under an instance of its generation, indexed
// as the task section indexes them, read row by row as section sequencing
// reads them.
class TaskTableReading {
 public:
  explicit TaskTableReading(const TaskTablePlan& plan) : TaskTableReading(plan.fileId, plan.Streams()) {}
  // The streams of a plan, as the builder wrote them or edited afterwards.
  TaskTableReading(uint16_t fileId, const std::map<std::string, std::vector<uint8_t>>& planStreams)
      : host_(fileId), readers_(host_.get(), planStreams, TaskTableSlots()) {
    VwInstance* in = host_.get();
    StreamSlots& s = in->state.streams;
    FixedIndex::Build(&in->state.indexes.task, s.taskFixedMeta.reader, s.taskFixedData.reader,
                      *DocumentGeneration(in->state.document).fixedMeta->tasks, &in->state.indexes.taskBuilt, in);
    VarIndex::Build(&in->state.indexes.task, kTableTasks, s.taskVarMeta.reader, in);
  }
  ~TaskTableReading() {
    VwInstance* in = host_.get();
    ReleaseTaskStrings(in);
    ReleaseTaskTables(in);
    ReleaseTaskVarItems(in);
    ProjectTitle& title = in->state.taskTables.projectTitle;
    if (title.buffer != nullptr) HeapFree(GetProcessHeap(), 0, title.buffer);  // should the release have left it
    title = {};
    FixedIndex::Release(&in->state.indexes.task);
  }
  TaskTableReading(const TaskTableReading&) = delete;
  TaskTableReading& operator=(const TaskTableReading&) = delete;

  VwInstance* instance() const { return host_.get(); }
  const std::vector<uint32_t>& aborts() const { return host_.aborts(); }
  ScriptedStream* taskVarMeta() const { return readers_.StreamOf("TBkndTask/VarMeta"); }
  ScriptedStream* taskVar2Data() const { return readers_.StreamOf("TBkndTask/Var2Data"); }

  // The project summary task; the record keeps its values afterwards (the
  // writer released its texts).
  const TaskRecord& Summary() {
    ClearTaskRecord(instance());
    WriteProjectSummary(instance());
    return instance()->state.taskRecord;
  }

  std::vector<LoadedRow> Rows(size_t limit = 10000) {
    VwInstance* in = instance();
    SectionProgress& progress = in->save.progress;
    std::vector<LoadedRow> rows;
    while (rows.size() < limit) {
      ClearTaskRecord(in);
      in->state.taskTables.notesStart = in->state.taskTables.notesEnd = 0;
      const bool rows2013 = DocumentGeneration(in->state.document).rowLoaders == RowLoaders::kProject2013;
      const uint32_t returned = rows2013 ? LoadTaskRow1233(in, 0) : LoadTaskRow(in, 0);
      if (returned == kNoFurtherRow) break;
      rows.push_back(Capture(returned));
      ReleaseTaskStrings(in);
      const uint32_t number = TaskRecordRowNumber(in);
      progress.currentTaskNumber = number != 0 ? number : 1;
      progress.currentTaskIndexNode = in->state.indexes.task.cursor;
    }
    ClearTaskRecord(in);
    return rows;
  }

 private:
  LoadedRow Capture(uint32_t returned) const {
    const TaskRecord& record = instance()->state.taskRecord;
    LoadedRow row;
    row.returned = returned;
    std::memcpy(row.record.get(), &record, sizeof record);
    row.name = TextOf(record.name);
    row.nameVisible = record.name.cursor != nullptr;
    row.text56 = TextOf(record.text56);
    row.text78 = TextOf(record.text78);
    row.linkText = TextOf(record.linkText);
    row.linkAddress = TextOf(record.linkAddress);
    row.linkSubAddress = TextOf(record.linkSubAddress);
    for (size_t i = 0; i < row.customTexts.size(); ++i) row.customTexts[i] = TextOf(record.customTexts[i]);
    row.notesStart = instance()->state.taskTables.notesStart;
    row.notesEnd = instance()->state.taskTables.notesEnd;
    return row;
  }

  HostedInstance host_;
  PlanStreamReaders readers_;
};

TaskSpec Task(uint32_t uniqueId, std::u16string name) { return TaskSpec{.uniqueId = uniqueId, .name = std::move(name)}; }

TaskTablePlan PlanOf(uint16_t fileId, std::vector<TaskSpec> tasks) {
  TaskTablePlan plan{.fileId = fileId};
  plan.projectSummary = Task(0, u"Project");
  plan.tasks = std::move(tasks);
  return plan;
}

constexpr uint16_t kBlockTableIds[] = {kFileIdProject2000, kFileIdProject2007, kFileIdProject2010,
                                       kFileIdProject2013};

// ---------------------------------------------------------------------------

TEST(TaskRecordClear, CodesAndDaysStartAbsentTheOtherMembersZero) {
  HostedInstance host;
  VwInstance* in = host.get();
  std::memset(&in->state.taskRecord, 0x5A, sizeof in->state.taskRecord);
  std::memset(&in->state.rowGuids.third, 0x5A, sizeof in->state.rowGuids.third);
  ClearTaskRecord(in);
  const TaskRecord& r = in->state.taskRecord;
  for (const Stamp* stamp : {&r.stamp55, &r.stamp57, &r.stamp2, &r.stamp3, &r.stamp22, &r.stamp23, &r.stamp24,
                             &r.stamp25, &r.stamp13, &r.stamp16, &r.stamp12, &r.stamp15, &r.stamp71}) {
    EXPECT_EQ(stamp->day, kAbsentCode);
    EXPECT_EQ(stamp->time, 0);
  }
  EXPECT_EQ(r.day70, kAbsentCode);
  for (const uint16_t* codes : {r.codes89, r.codes159, r.codes109, r.codes220, r.codes230, r.codes252, r.codes262,
                                r.codes362, r.codes352})
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(codes[i], kAbsentCode);
  for (uint16_t code : {r.code335, r.code336, r.code274, r.code250, r.code251, r.code376, r.code377, r.code374})
    EXPECT_EQ(code, kAbsentCode);
  // Numbers that index word tables or choices, and the two that start at 0.
  for (uint16_t number : {r.code54, r.code76, r.code7, r.accrualCode, r.code373}) EXPECT_EQ(number, 0);
  for (uint16_t code : r.accrualCodes) EXPECT_EQ(code, 0);
  EXPECT_EQ(r.blankRow, 0);
  EXPECT_EQ(r.rowNumber, 0u);
  const RecordGuid& guid = in->state.rowGuids.third;
  EXPECT_EQ(guid.group1 | guid.group2 | guid.group3 | guid.group4 | guid.group5High | guid.group5Low, 0u);
}

// ---------------------------------------------------------------------------
// The numbering.

struct Numbered {
  uint32_t returned;
  bool blank;
  uint32_t uniqueId;  // 0 for a gap
  bool operator==(const Numbered&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Numbered& n) {
  return out << "{" << n.returned << (n.blank ? " blank" : "") << " uid " << n.uniqueId << "}";
}

std::vector<Numbered> Numbering(const std::vector<LoadedRow>& rows) {
  std::vector<Numbered> numbering;
  for (const LoadedRow& row : rows)
    numbering.push_back({row.returned, row.record->blankRow != 0, row.record->uniqueId});
  return numbering;
}

TaskSpec NumberedTask(uint32_t uniqueId, uint32_t rowNumber) {
  TaskSpec task = Task(uniqueId, u"T" + std::u16string(1, static_cast<char16_t>(u'0' + uniqueId % 10)));
  task.rowNumber = rowNumber;
  return task;
}

TEST(TaskNumbering, GapsAndFlaggedRowsComeAsEmptyRecordsInEveryGeneration) {
  struct Case {
    const char* name;
    std::vector<TaskSpec> tasks;
    std::vector<Numbered> expected;
  };
  TaskSpec flagged = NumberedTask(12, 2);
  flagged.flags = {planfixtures::TaskItemFlag::kFlaggedEmpty};
  const std::vector<Case> cases = {
      {"rows 1, 2, 4", {NumberedTask(11, 1), NumberedTask(12, 2), NumberedTask(14, 4)},
       {{1, false, 11}, {2, false, 12}, {3, true, 0}, {4, false, 14}}},
      {"first row numbered 2", {NumberedTask(12, 2), NumberedTask(13, 3)}, {{1, true, 0}, {2, false, 12}, {3, false, 13}}},
      {"first row numbered 3", {NumberedTask(13, 3)}, {{1, true, 0}, {2, true, 0}, {3, false, 13}}},
      {"row 2 flagged empty", {NumberedTask(11, 1), flagged, NumberedTask(13, 3)},
       {{1, false, 11}, {2, true, 12}, {3, false, 13}}},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      const bool flags = std::string(c.name).find("flagged") != std::string::npos;
      if (flags && GenerationTraitsOf(fileId).rowLoaders == RowLoaders::kProject2013) continue;  // no such flag
      TaskTableReading reading(PlanOf(fileId, c.tasks));
      reading.Summary();
      EXPECT_EQ(Numbering(reading.Rows()), c.expected) << c.name << ", file id " << fileId;
    }
  }
}

TEST(TaskNumbering, AFlaggedRowStillHasItsItemsButNoFixedRecord) {
  TaskSpec flagged = NumberedTask(12, 2);
  flagged.flags = {planfixtures::TaskItemFlag::kFlaggedEmpty};
  flagged.fixed.duration1 = 4800;
  TaskTableReading reading(PlanOf(kFileIdProject2007, {NumberedTask(11, 1), flagged}));
  reading.Summary();
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, u"T2");
  EXPECT_EQ(rows[1].record->duration1, 0u);
}

// A row number that the numbering never reaches, or reaches only past every
// row the table can hold, must not make the section emit gaps without end.
TEST(TaskNumbering, RowNumbersBeyondTheTableGiveNoRunOfGaps) {
  struct Case {
    const char* name;
    std::vector<TaskSpec> tasks;
    std::vector<Numbered> expected;
  };
  const std::vector<Case> cases = {
      {"numbered 0xFFFFFFFF", {NumberedTask(11, 1), NumberedTask(12, 0xFFFFFFFF)}, {{1, false, 11}, {2, true, 0}}},
      {"numbered far above the rows", {NumberedTask(11, 1), NumberedTask(12, 1000000), NumberedTask(13, 1000001)},
       {{1, false, 11}, {1000000, false, 12}, {1000001, false, 13}}},
      {"only a row numbered 0xFFFFFFFF", {NumberedTask(12, 0xFFFFFFFF)}, {{1, true, 0}}},
      // Gaps before rows the table can hold stay.
      {"a gap within the table", {NumberedTask(11, 1), NumberedTask(15, 5)},
       {{1, false, 11}, {2, true, 0}, {3, true, 0}, {4, true, 0}, {5, false, 15}}},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      TaskTableReading reading(PlanOf(fileId, c.tasks));
      reading.Summary();
      EXPECT_EQ(Numbering(reading.Rows(100)), c.expected) << c.name << ", file id " << fileId;
    }
  }
}

// ---------------------------------------------------------------------------
// The fixed record.

// Distinct values for every member a layout can hold.
planfixtures::TaskFixedValues DistinctFixedValues(uint16_t seed) {
  planfixtures::TaskFixedValues v;
  uint16_t n = seed;
  auto stamp = [&n] { n = static_cast<uint16_t>(n + 7); return planfixtures::Stamp{static_cast<uint16_t>(n * 3 % 14400), n}; };
  for (planfixtures::Stamp* s : {&v.stamp2, &v.stamp3, &v.stamp22, &v.stamp23, &v.stamp24, &v.stamp25, &v.stamp13,
                                 &v.stamp16, &v.stamp12, &v.stamp15, &v.stamp55, &v.stamp57, &v.stamp71})
    *s = stamp();
  v.day70 = ++n;
  v.duration26 = 1000u + n++;
  v.duration27a = 2000u + n++;
  v.duration27b = 3000u + n++;
  v.outlineLevel = 3;
  v.duration1 = 4800;  // bit 0x2 clear
  v.unit1 = 7;
  v.duration19 = 5000u + n++;
  v.duration20 = 6000u + n++;
  v.duration18 = 9600;
  v.code54 = 5;
  v.duration28 = 7000u + n++;
  v.unit28 = 9;
  v.code7 = 3;
  v.value8 = 41;
  v.value9 = 42;
  v.code76 = 2;
  v.accrualCode = 1;
  v.code335 = 335;
  v.code336 = 336;
  v.calendarUid = 0;
  v.code274 = 274;
  v.word2013 = 0x2013;
  double x = seed;
  for (double* d : {&v.field5Value, &v.field29Value, &v.field30Value, &v.field31Value, &v.field6Value,
                    &v.field37Value, &v.field39Value, &v.field40Value, &v.field38Value, &v.field279Value})
    *d = (x += 1.25);
  return v;
}

// Checks every member a shape holds against the values written, and every
// member it does not hold against the reset value.
void ExpectFixedMembers(const TaskRecord& r, const planfixtures::TaskFixedValues& v, const TaskFixedShape& shape,
                        const std::string& what) {
  SCOPED_TRACE(what);
  auto stamp = [&](const Stamp& got, const planfixtures::Stamp& want, uint16_t at, bool whole) {
    if (at == kNotInLayout) {
      EXPECT_EQ(got.day, kAbsentCode);
      return;
    }
    EXPECT_EQ(got.day, want.day);
    EXPECT_EQ(got.time, whole ? want.time : 0);
  };
  stamp(r.stamp2, v.stamp2, shape.stamp2, true);
  stamp(r.stamp3, v.stamp3, shape.stamp3, true);
  stamp(r.stamp13, v.stamp13, shape.stamp13, true);
  stamp(r.stamp16, v.stamp16, shape.stamp16, true);
  stamp(r.stamp12, v.stamp12, shape.stamp12, true);
  stamp(r.stamp15, v.stamp15, shape.stamp15, true);
  stamp(r.stamp55, v.stamp55, shape.stamp55, true);
  stamp(r.stamp57, v.stamp57, shape.stamp57, true);
  stamp(r.stamp22, v.stamp22, shape.stamp22, shape.stamps22To25Whole);
  stamp(r.stamp23, v.stamp23, shape.stamp23, shape.stamps22To25Whole);
  stamp(r.stamp24, v.stamp24, shape.stamp24, shape.stamps22To25Whole);
  stamp(r.stamp25, v.stamp25, shape.stamp25, shape.stamps22To25Whole);
  stamp(r.stamp71, v.stamp71, shape.stamp71, shape.stamp71Whole);
  auto number = [&](uint64_t got, uint64_t want, uint16_t at, uint64_t reset, const char* name) {
    EXPECT_EQ(got, at == kNotInLayout ? reset : want) << name;
  };
  number(r.day70, v.day70, shape.day70, kAbsentCode, "day70");
  number(r.duration26, v.duration26, shape.duration26, 0, "duration26");
  number(r.duration27a, v.duration27a, shape.duration27a, 0, "duration27a");
  number(r.duration27b, v.duration27b, shape.duration27b, 0, "duration27b");
  number(r.outlineLevel, v.outlineLevel, shape.outlineLevel, 0, "outlineLevel");
  number(r.duration1, v.duration1, shape.duration1, 0, "duration1");
  number(r.unit1, v.unit1, shape.unit1, 0, "unit1");
  number(r.duration19, v.duration19, shape.duration19, 0, "duration19");
  number(r.duration20, v.duration20, shape.duration20, 0, "duration20");
  number(r.duration18, v.duration18, shape.duration18, 0, "duration18");
  number(r.code54, v.code54, shape.code54, 0, "code54");
  number(r.duration28, v.duration28, shape.duration28, 0, "duration28");
  number(r.unit28, v.unit28, shape.unit28, 0, "unit28");
  number(r.code7, v.code7, shape.code7, 0, "code7");
  number(r.value8, v.value8, shape.value8, 0, "value8");
  number(r.value9, v.value9, shape.value9, 0, "value9");
  number(r.code76, v.code76, shape.code76, 0, "code76");
  number(r.accrualCode, v.accrualCode, shape.accrualCode, 0, "accrualCode");
  number(r.code335, v.code335, shape.code335, kAbsentCode, "code335");
  number(r.code336, v.code336, shape.code336, kAbsentCode, "code336");
  number(r.code274, v.code274, shape.code274, kAbsentCode, "code274");
  number(r.word2013, v.word2013, shape.word2013, 0, "word2013");
  auto real = [&](const Slot& got, double want, uint16_t at, const char* name) {
    EXPECT_EQ(Slot::Value(&got), at == kNotInLayout ? 0.0 : want) << name;
  };
  real(r.field5Value, v.field5Value, shape.field5Value, "field5Value");
  real(r.field29Value, v.field29Value, shape.field29Value, "field29Value");
  real(r.field30Value, v.field30Value, shape.field30Value, "field30Value");
  real(r.field31Value, v.field31Value, shape.field31Value, "field31Value");
  real(r.field6Value, v.field6Value, shape.field6Value, "field6Value");
  real(r.field37Value, v.field37Value, shape.field37Value, "field37Value");
  real(r.field39Value, v.field39Value, shape.field39Value, "field39Value");
  real(r.field40Value, v.field40Value, shape.field40Value, "field40Value");
  real(r.field38Value, v.field38Value, shape.field38Value, "field38Value");
  real(r.field279Value, v.field279Value, shape.field279Value, "field279Value");
  // What the plan budgets less what it has.
  EXPECT_EQ(Slot::Value(&r.field36Value), Slot::Value(&r.field5Value) - Slot::Value(&r.field29Value));
  EXPECT_EQ(Slot::Value(&r.field45Value), Slot::Value(&r.field6Value) - Slot::Value(&r.field38Value));
  // The layouts other than the long one give the scheduled copies.
  const bool copies = shape.layout != TaskFixedLayout::kLong;
  EXPECT_EQ(r.duration375, copies ? r.duration1 : 0u);
  EXPECT_EQ(r.code376, copies ? r.stamp2.day : kAbsentCode);
  EXPECT_EQ(r.code377, copies ? r.stamp3.day : kAbsentCode);
}

// Every layout, for the summary record and the rows alike: the summary is
// read at the layout's offsets like every row.
TEST(TaskFixedRecord, EveryLayoutReadsEachMemberAtItsOffset) {
  struct Case {
    uint16_t fileId;
    uint32_t recordBytes;  // 0: the generation's usual size
    TaskFixedLayout layout;
  };
  const Case cases[] = {
      {kFileIdProject2000, 0, TaskFixedLayout::kLong},       {kFileIdProject2000, 206, TaskFixedLayout::kShort},
      {kFileIdProject2007, 0, TaskFixedLayout::kLong},       {kFileIdProject2007, 206, TaskFixedLayout::kShort},
      {kFileIdProject2010, 0, TaskFixedLayout::kLong},       {kFileIdProject2010, 206, TaskFixedLayout::kShort},
      {kFileIdProject2013, 0, TaskFixedLayout::kProject2013},
  };
  for (const Case& c : cases) {
    TaskTablePlan plan = PlanOf(c.fileId, {Task(21, u"First"), Task(22, u"Second")});
    plan.recordBytes = c.recordBytes;
    plan.projectSummary->fixed = DistinctFixedValues(100);
    plan.tasks[0].fixed = DistinctFixedValues(200);
    plan.tasks[1].fixed = DistinctFixedValues(300);
    ASSERT_EQ(plan.Layout(), c.layout);
    const TaskFixedShape& shape = *TaskFixedShapeOf(c.layout);
    const std::string what = "file id " + std::to_string(c.fileId) + ", size " + std::to_string(plan.RecordBytes());

    TaskTableReading reading(plan);
    const TaskRecord& summary = reading.Summary();
    EXPECT_EQ(reading.instance()->state.taskTables.fixedRecordBytes, plan.RecordBytes()) << what;
    if (GenerationTraitsOf(c.fileId).projectSummaryTask) ExpectFixedMembers(summary, plan.projectSummary->fixed, shape, what + ", summary");
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u) << what;
    ExpectFixedMembers(*rows[0].record, plan.tasks[0].fixed, shape, what + ", row 1");
    ExpectFixedMembers(*rows[1].record, plan.tasks[1].fixed, shape, what + ", row 2");
  }
}

// A record size that selects no layout of the generation: names, texts and
// item values, but every fixed member at its reset value.
TEST(TaskFixedRecord, ASizeThatSelectsNoLayoutReadsNoFixedMember) {
  for (const auto& [fileId, recordBytes] : {std::pair{kFileIdProject2007, 202u}, std::pair{kFileIdProject2010, 202u},
                                            std::pair{kFileIdProject2013, 206u}, std::pair{kFileIdProject2013, 264u}}) {
    TaskTablePlan plan = PlanOf(fileId, {Task(21, u"First")});
    plan.recordBytes = recordBytes;
    plan.layout = GenerationTraitsOf(fileId).rowLoaders == RowLoaders::kProject2013 ? TaskFixedLayout::kProject2013
                                                                                    : TaskFixedLayout::kLong;
    plan.tasks[0].fixed = DistinctFixedValues(1);
    plan.tasks[0].Text(1, u"still read");
    TaskTableReading reading(plan);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, u"First");
    EXPECT_EQ(rows[0].customTexts[1], u"still read");
    EXPECT_EQ(rows[0].record->duration1, 0u) << fileId << " " << recordBytes;
    EXPECT_EQ(rows[0].record->stamp2.day, kAbsentCode);
    EXPECT_EQ(rows[0].record->outlineLevel, 0u);
  }
}

// A plan of rowCount rows named "Row", each with distinct fixed values.
TaskTablePlan FewRows(uint16_t fileId, uint32_t rowCount) {
  TaskTablePlan plan = PlanOf(fileId, {});
  for (uint32_t k = 0; k < rowCount; ++k) {
    plan.tasks.push_back(Task(21 + k, u"Row"));
    plan.tasks.back().fixed = DistinctFixedValues(static_cast<uint16_t>(200 + 100 * k));
  }
  return plan;
}

// With one or two rows the distance from the summary record to the next is
// all there is to measure, and a summary record of another size than the
// rows' (206 bytes before rows of 264, or before rows of 202 in 2013) gives a
// size that reads the rows in the wrong layout, or in none. The last record
// runs to the end of "FixedData": its size is the rows' size.
TEST(TaskFixedRecord, FewRowsAreReadInTheSizeOfTheLastRecord) {
  for (uint16_t fileId : kBlockTableIds) {
    for (uint32_t rowCount : {1u, 2u}) {
      const std::string what = "file id " + std::to_string(fileId) + ", " + std::to_string(rowCount) + " rows";
      TaskTablePlan plan = FewRows(fileId, rowCount);
      plan.projectSummary->rawRecord = std::vector<uint8_t>(kShortTaskRecordBytes, 0);
      const TaskFixedShape& shape = *TaskFixedShapeOf(plan.Layout());
      ASSERT_NE(shape.recordBytes, kShortTaskRecordBytes) << what;

      TaskTableReading reading(plan);
      reading.Summary();
      EXPECT_EQ(reading.instance()->state.taskTables.fixedRecordBytes, shape.recordBytes) << what;
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), rowCount) << what;
      for (uint32_t k = 0; k < rowCount; ++k)
        ExpectFixedMembers(*rows[k].record, plan.tasks[k].fixed, shape, what + ", row " + std::to_string(k + 1));
      EXPECT_TRUE(reading.aborts().empty()) << what;
    }
  }
}

// Records whose size is none the generation reads, at the end of the stream
// as between records: no layout is trusted, the rows keep their names and
// items but no fixed member, and the loss is reported with 9. The 2000
// generation used to read its long layout over them, the next record's bytes
// included.
TEST(TaskFixedRecord, RecordsOfNoKnownSizeAreReportedAndNotRead) {
  for (uint16_t fileId : kBlockTableIds) {
    for (uint32_t rowCount : {1u, 2u}) {
      const std::string what = "file id " + std::to_string(fileId) + ", " + std::to_string(rowCount) + " rows";
      TaskTablePlan plan = FewRows(fileId, rowCount);
      plan.recordBytes = 230;
      plan.layout = GenerationTraitsOf(fileId).rowLoaders == RowLoaders::kProject2013 ? TaskFixedLayout::kProject2013
                                                                                      : TaskFixedLayout::kShort;
      TaskTableReading reading(plan);
      reading.Summary();
      EXPECT_EQ(reading.instance()->state.taskTables.fixedRecordBytes, 0u) << what;
      EXPECT_EQ(reading.aborts(), std::vector<uint32_t>{9}) << what;
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), rowCount) << what;
      for (const LoadedRow& row : rows) {
        EXPECT_EQ(row.name, u"Row") << what;
        EXPECT_EQ(row.record->duration1, 0u) << what;
        EXPECT_EQ(row.record->stamp2.day, kAbsentCode) << what;
        EXPECT_EQ(row.record->value8, 0u) << what;
      }
    }
  }
}

// After rows are deleted and added, the record after the summary's in
// "FixedMeta" order need not be the next one in "FixedData", and the item
// count can fall short of the items present: the record size is then the
// smallest distance between records.
TEST(TaskFixedRecord, TheRecordSizeIsMeasuredAgainWhenTheFirstMeasureSelectsNoLayout) {
  struct Case {
    const char* name;
    std::function<void(TaskTablePlan&)> damage;
  };
  const Case cases[] = {
      {"records out of item order", [](TaskTablePlan& p) { p.recordOrder = {2, 0, 1}; }},
      {"item count short of the rows", [](TaskTablePlan& p) { p.itemCount = 4; }},
  };
  for (uint16_t fileId : kBlockTableIds) {
    for (const Case& c : cases) {
      TaskTablePlan plan = PlanOf(fileId, {Task(21, u"A"), Task(22, u"B"), Task(23, u"C")});
      for (uint32_t i = 0; i < 3; ++i) plan.tasks[i].fixed.duration1 = 600 * (i + 1) * 4;
      c.damage(plan);
      TaskTableReading reading(plan);
      reading.Summary();
      EXPECT_EQ(reading.instance()->state.taskTables.fixedRecordBytes, plan.RecordBytes()) << c.name << " " << fileId;
      const std::vector<LoadedRow> rows = reading.Rows();
      ASSERT_EQ(rows.size(), 3u);
      for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].record->duration1, 600 * (i + 1) * 4) << c.name << " " << fileId;
    }
  }
}

TEST(TaskFixedRecord, DurationWordsThatMeanNoneAndTheHighestCode54) {
  struct Case {
    uint32_t word;
    uint32_t stored;
  };
  // A half of all ones means none; bit 1 is an odd number of minutes (10 is
  // one minute, 30 three), not a marker.
  const Case durations[] = {{0xFFFF0000, 0}, {0xFFFF, 0},       {0xFFFFFFFF, 0},           {0xA, 0xA},
                            {0x1E, 0x1E},    {0x4, 4},          {0x10000, 0x10000}, {0xFFFF0004, 0xFFFF0004}};
  for (uint16_t fileId : kBlockTableIds) {
    TaskTablePlan plan = PlanOf(fileId, {});
    uint32_t uniqueId = 30;
    for (const Case& d : durations) {
      TaskSpec task = Task(++uniqueId, u"D");
      task.fixed.duration1 = task.fixed.duration18 = d.word;
      plan.tasks.push_back(task);
    }
    for (uint16_t code54 : {uint16_t{3}, uint16_t{7}, uint16_t{8}, uint16_t{9}, uint16_t{0xFFFF}}) {
      TaskSpec task = Task(++uniqueId, u"C");
      task.fixed.code54 = code54;
      plan.tasks.push_back(task);
    }
    TaskTableReading reading(plan);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), plan.tasks.size());
    const bool long18 = TaskFixedShapeOf(plan.Layout())->duration18 != kNotInLayout;
    for (size_t i = 0; i < std::size(durations); ++i) {
      EXPECT_EQ(rows[i].record->duration1, durations[i].stored) << fileId << " word " << durations[i].word;
      EXPECT_EQ(rows[i].record->duration18, long18 ? durations[i].stored : 0u) << fileId;
    }
    const uint16_t codes[] = {3, 7, 7, 7, 7};
    for (size_t i = 0; i < std::size(codes); ++i)
      EXPECT_EQ(rows[std::size(durations) + i].record->code54, codes[i]) << fileId;
  }
}

// The tail of a short or long record is read group by group while the reader
// stands below the end bound that "FixedMeta" declares.
TEST(TaskFixedRecord, TheTailStopsAtTheEndBound) {
  struct Case {
    uint16_t fileId;
    uint32_t recordBytes;
    uint32_t tailAt;  // record offset at which the end bound lies
    bool field37Read, field279Read;
  };
  const Case cases[] = {
      {kFileIdProject2010, 206, 158, false, false},  // short: stops at the first guarded group
      {kFileIdProject2010, 206, 190, false, false},  // short: stops before field 37
      {kFileIdProject2010, 206, 198, true, false},
      {kFileIdProject2010, 206, 206, true, true},
      {kFileIdProject2007, 264, 240, true, false},  // long: the last group
      {kFileIdProject2007, 264, 264, true, true},
  };
  for (const Case& c : cases) {
    TaskTablePlan plan = PlanOf(c.fileId, {Task(21, u"A"), Task(22, u"Last")});
    plan.recordBytes = c.recordBytes;
    for (TaskSpec& task : plan.tasks) task.fixed = DistinctFixedValues(7);
    TaskTableReading probe(plan);
    probe.Summary();
    const std::vector<LoadedRow> unbounded = probe.Rows();
    ASSERT_EQ(unbounded.size(), 2u);
    // The last record is the last in "FixedData".
    const uint32_t lastRecord = static_cast<uint32_t>(plan.Streams().at("TBkndTask/FixedData").size()) - c.recordBytes;
    plan.fixedDataEndBound = lastRecord + c.tailAt;

    TaskTableReading reading(plan);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u);
    const TaskRecord& last = *rows[1].record;
    const std::string what = std::to_string(c.fileId) + " tail at " + std::to_string(c.tailAt);
    EXPECT_EQ(Slot::Value(&last.field37Value), c.field37Read ? plan.tasks[1].fixed.field37Value : 0.0) << what;
    EXPECT_EQ(Slot::Value(&last.field279Value), c.field279Read ? plan.tasks[1].fixed.field279Value : 0.0) << what;
    EXPECT_EQ(Slot::Value(&last.field5Value), plan.tasks[1].fixed.field5Value) << what;
    // field 45 is computed only when field 37 was read, and so are the short
    // layout's copies of the scheduled duration and days.
    EXPECT_EQ(Slot::Value(&last.field45Value) != 0.0, c.field37Read) << what;
    const bool copies = c.recordBytes == kShortTaskRecordBytes && c.field37Read;
    EXPECT_EQ(last.duration375, copies ? last.duration1 : 0u) << what;
    EXPECT_EQ(last.code376, copies ? last.stamp2.day : kAbsentCode) << what;
    EXPECT_EQ(last.code377, copies ? last.stamp3.day : kAbsentCode) << what;
    // The first record lies wholly below the bound.
    EXPECT_EQ(Slot::Value(&rows[0].record->field279Value), plan.tasks[0].fixed.field279Value) << what;
  }
}

// ---------------------------------------------------------------------------
// Variable items.

std::vector<uint8_t> Utf16(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}
void Append32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The link triple after its value count: 12 bytes, the link text's byte
// count, 8 bytes, the text; then the address and the sub-address, each a
// count, 8 bytes and the text.
VarItem LinkTriple(uint16_t type, std::u16string_view text, std::u16string_view address, std::u16string_view sub) {
  VarItem item{type, std::vector<uint8_t>(12, 0)};
  for (std::u16string_view part : {text, address, sub}) {
    const std::vector<uint8_t> units = part.empty() ? std::vector<uint8_t>{} : Utf16(part);
    Append32(item.bytes, static_cast<uint32_t>(units.size()));
    if (units.empty()) continue;
    item.bytes.insert(item.bytes.end(), 8, 0);
    item.bytes.insert(item.bytes.end(), units.begin(), units.end());
  }
  return item;
}

struct ItemCase {
  const char* name;
  std::vector<VarItem> items;
  std::function<void(const LoadedRow&)> check;
};

void ExpectItems(uint16_t fileId, const std::vector<ItemCase>& cases, uint32_t recordBytes = 0) {
  for (const ItemCase& c : cases) {
    TaskTablePlan plan = PlanOf(fileId, {Task(41, u"Items")});
    plan.recordBytes = recordBytes;
    plan.tasks[0].extraItems = c.items;
    TaskTableReading reading(plan);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    SCOPED_TRACE(c.name);
    c.check(rows[0]);
  }
}

TEST(TaskVarItems, TwelveByteItemsFillTheirMembers) {
  const std::vector<ItemCase> cases = {
      {"487 is both durations 210 and 342", {VarItem::U32(487, 4800), VarItem::U32(593, 1200)},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->durations210[0], 4800u);
         EXPECT_EQ(r.record->durations342[0], 4800u);
         EXPECT_EQ(r.record->durations210[9], 1200u);
         EXPECT_EQ(r.record->durations342[9], 1200u);
       }},
      {"27 is both durations 18 and 372", {VarItem::U32(27, 9600)},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->duration18, 9600u);
         EXPECT_EQ(r.record->duration372, 9600u);
       }},
      {"43 and 44 give a stamp and a code", {VarItem::StampValue(43, {480, 9000}), VarItem::StampValue(44, {1020, 9005})},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->stamp12.time, 480);
         EXPECT_EQ(r.record->stamp12.day, 9000);
         EXPECT_EQ(r.record->code373, 9000);
         EXPECT_EQ(r.record->stamp15.time, 1020);
         EXPECT_EQ(r.record->stamp15.day, 9005);
         EXPECT_EQ(r.record->code374, 9005);
       }},
      {"second u16 codes", {VarItem::SecondU16(483, 17, 99), VarItem::SecondU16(282, 18), VarItem::SecondU16(1245, 19)},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->codes220[0], 17);
         EXPECT_EQ(r.record->codes362[0], 17);
         EXPECT_EQ(r.record->codes159[5], 18);
         EXPECT_EQ(r.record->codes252[9], 19);
       }},
      {"numbers and values", {VarItem::F64(87, 1.5), VarItem::F64(316, 2.5), VarItem::F64(595, 3.5), VarItem::F64(1, 4.5)},
       [](const LoadedRow& r) {
         EXPECT_EQ(Slot::Value(&r.record->numbers[0]), 1.5);
         EXPECT_EQ(Slot::Value(&r.record->numbers[19]), 2.5);
         EXPECT_EQ(Slot::Value(&r.record->values291[9]), 3.5);
         EXPECT_EQ(Slot::Value(&r.record->field29Value), 4.5);
       }},
      {"outline keys with and without their marker",
       {VarItem{417, {0x01, 0x07, 0x78, 0x56, 0x34, 0x12}}, VarItem{419, {0x02, 0x07, 0x78, 0x56, 0x34, 0x12}}},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->keys281[0], 0x12345678u);
         EXPECT_EQ(r.record->keys281[1], 0u);
       }},
      {"118 counts its rows of 12 bytes", {VarItem{118, std::vector<uint8_t>(40, 0)}},
       [](const LoadedRow& r) { EXPECT_EQ(r.record->value66, 3u); }},
      {"15 gives the notes range", {VarItem{15, std::vector<uint8_t>(10, 1)}},
       [](const LoadedRow& r) {
         EXPECT_NE(r.notesStart, 0u);
         EXPECT_EQ(r.notesEnd - r.notesStart, 10u);
       }},
      {"the link triple", {LinkTriple(215, u"Site", u"http://a", u"part")},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.linkText, u"Site");
         EXPECT_EQ(r.linkAddress, u"http://a");
         EXPECT_EQ(r.linkSubAddress, u"part");
       }},
      {"a link without text", {LinkTriple(215, u"", u"http://b", u"")},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.linkText, u"");
         EXPECT_EQ(r.linkAddress, u"http://b");
         EXPECT_EQ(r.linkSubAddress, u"");
       }},
      {"265 to 274 give the days of Date1 to Date10",
       {VarItem::StampValue(265, {540, 10959}), VarItem::StampValue(274, {1080, 10968})},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->codes89[0], 10959);
         EXPECT_EQ(r.record->codes89[9], 10968);
         EXPECT_EQ(r.record->values79[9].value[0], 0) << "Cost10, item 264, is not touched";
         EXPECT_EQ(r.record->durations99[0], 0u) << "Duration1, item 103, is not touched";
       }},
      {"flag bytes and value 273", {VarItem{203, {1}}, VarItem{1122, {1}}, VarItem::U16(1119, 273)},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.record->flag275Source, 1);
         EXPECT_EQ(r.record->flag278, 1);
         EXPECT_EQ(r.record->value273, 273);
       }},
  };
  // The layouts that hold none of the members the items also fill.
  ExpectItems(kFileIdProject2010, cases, kShortTaskRecordBytes);
  ExpectItems(kFileIdProject2013, cases);
}

// The fixed record is read after the items: a member both fill keeps the
// record's value.
TEST(TaskVarItems, TheFixedRecordWinsOverAnItemOfTheSameMember) {
  TaskTablePlan plan = PlanOf(kFileIdProject2007, {Task(41, u"Both")});
  plan.tasks[0].fixed.duration18 = 1200;
  plan.tasks[0].fixed.stamp12 = {600, 9100};
  plan.tasks[0].fixed.field29Value = 2.0;
  plan.tasks[0].extraItems = {VarItem::U32(27, 9600), VarItem::StampValue(43, {480, 9000}), VarItem::F64(1, 4.5)};
  TaskTableReading reading(plan);
  reading.Summary();
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 1u);
  const TaskRecord& r = *rows[0].record;
  EXPECT_EQ(r.duration18, 1200u);
  EXPECT_EQ(r.duration372, 9600u);
  EXPECT_EQ(r.stamp12.day, 9100);
  EXPECT_EQ(r.code373, 9000);
  EXPECT_EQ(Slot::Value(&r.field29Value), 2.0);
}

// Each of Text1..Text30 lands in its own custom text, in both item forms.
TEST(TaskVarItems, EveryCustomTextInBothItemForms) {
  for (uint16_t fileId : kBlockTableIds) {
    TaskTablePlan plan = PlanOf(fileId, {Task(41, u"Texts")});
    for (unsigned k = 1; k <= 30; ++k) plan.tasks[0].Text(k, u"text " + std::u16string(1, static_cast<char16_t>(u'@' + k)));
    TaskTableReading reading(plan);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].customTexts[0], u"");
    for (unsigned k = 1; k <= 30; ++k)
      EXPECT_EQ(rows[0].customTexts[k], plan.tasks[0].texts[k]) << fileId << " Text" << k;
  }
}

TEST(TaskVarItems, KeyedItemsOfThe2000Generation) {
  const std::vector<ItemCase> cases = {
      // Key 0x1A00 is a date in the application's files, never the name.
      {"0x1A00 after the name", {VarItem::StampValue(0x1A00, {480, 9000})},
       [](const LoadedRow& r) { EXPECT_EQ(r.name, u"Items"); }},
      {"0x4D00 sets flag 63", {VarItem{0x4D00, {}}}, [](const LoadedRow& r) { EXPECT_EQ(r.record->flag63Word, 0x80000u); }},
      {"0x4E00 counts rows of 12 bytes", {VarItem{0x4E00, std::vector<uint8_t>(24, 0)}},
       [](const LoadedRow& r) { EXPECT_EQ(r.record->value66, 2u); }},
      {"numbers, durations and codes",
       {VarItem::F64(0x2D00, 1.5), VarItem::F64(0x7700, 2.5), VarItem::U32(0x4900, 4800), VarItem::SecondU16(0x1800, 5),
        VarItem::SecondU16(0x2B00, 6), VarItem::SecondU16(0x5900, 7)},
       [](const LoadedRow& r) {
         EXPECT_EQ(Slot::Value(&r.record->numbers[0]), 1.5);
         EXPECT_EQ(Slot::Value(&r.record->numbers[19]), 2.5);
         EXPECT_EQ(r.record->durations99[9], 4800u);
         EXPECT_EQ(r.record->codes159[0], 5);
         EXPECT_EQ(r.record->codes109[9], 6);
         EXPECT_EQ(r.record->codes89[9], 7);
       }},
      {"the link triple", {LinkTriple(0x8500, u"Site", u"http://a", u"")},
       [](const LoadedRow& r) {
         EXPECT_EQ(r.linkText, u"Site");
         EXPECT_EQ(r.linkAddress, u"http://a");
       }},
      {"no notes range", {VarItem{15, std::vector<uint8_t>(10, 1)}},
       [](const LoadedRow& r) { EXPECT_EQ(r.notesStart, 0u); }},
  };
  ExpectItems(kFileIdProject2000, cases);

  // A row whose only text item is 0x1A00 has no name.
  TaskTablePlan plan = PlanOf(kFileIdProject2000, {TaskSpec{.uniqueId = 41}});
  plan.tasks[0].extraItems = {VarItem::Text(0x1A00, u"not a name")};
  TaskTableReading reading(plan);
  reading.Summary();
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, u"");
}

// Versions that save a later generation write the 2000 generation with
// every task key 0x0F00 higher, and 206-byte records. The names tell the
// form: while one item has the usual name key, the keys are the usual ones.
TEST(TaskVarItems, The2000GenerationOfLaterVersionsKeepsItsKeys0x0F00Higher) {
  constexpr uint16_t kHigher = 0x0F00;
  const auto laterPlan = [] {
    TaskTablePlan plan = PlanOf(kFileIdProject2000, {Task(1, u"First"), Task(2, u"Second")});
    plan.keyedKeyOffset = kHigher;
    plan.recordBytes = kShortTaskRecordBytes;
    plan.tasks[0].Text(1, u"text one").Text(30, u"text thirty");
    plan.tasks[0].fixed.duration1 = 10;
    // A number and a link, and items of the writer's own below the offset:
    // 0x0A00 would be the usual text78.
    plan.tasks[1].extraItems = {VarItem::Text(0x0A00, u"own item"), VarItem::F64(0x2D00 + kHigher, 2.5),
                                LinkTriple(0x8500 + kHigher, u"Site", u"http://a", u"")};
    return plan;
  };
  {
    TaskTableReading reading(laterPlan());
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, u"First");
    EXPECT_EQ(rows[0].customTexts[1], u"text one");
    EXPECT_EQ(rows[0].customTexts[30], u"text thirty");
    EXPECT_EQ(rows[0].record->duration1, 10u);
    EXPECT_EQ(rows[1].name, u"Second");
    EXPECT_EQ(rows[1].text78, u"");
    EXPECT_EQ(Slot::Value(&rows[1].record->numbers[0]), 2.5);
    EXPECT_EQ(rows[1].linkText, u"Site");
    EXPECT_TRUE(reading.aborts().empty());
  }
  // One usual name among them: the usual keys, and 0x1A00 fills nothing.
  TaskTablePlan mixed = laterPlan();
  mixed.tasks.push_back(TaskSpec{.uniqueId = 3, .extraItems = {VarItem::Text(0x0B00, u"Usual")}});
  TaskTableReading reading(mixed);
  reading.Summary();
  const std::vector<LoadedRow> rows = reading.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, u"");
  EXPECT_EQ(rows[1].text78, u"own item");
  EXPECT_EQ(rows[2].name, u"Usual");
}

// The name stays out of the writer's sight until the task table enters the
// row; the loader itself never shows it.
TEST(TaskVarItems, TheLoadedNameIsNotYetVisible) {
  for (uint16_t fileId : kBlockTableIds) {
    TaskTableReading reading(PlanOf(fileId, {Task(41, u"Hidden")}));
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, u"Hidden");
  }
}

// A row is not searched for from the start of "VarMeta": one that the index
// found no item for is not searched at all, and the 2000 generation's items
// are found through one pass. Reading every row reads "VarMeta" about once,
// however many rows there are and however many have no items.
TEST(TaskVarItems, ReadingEveryRowReadsVarMetaAboutOnce) {
  // Readers of 1 KiB, so that a search from the start shows as host reads.
  constexpr uint32_t kBufferKiB = 1;
  planhost::SetReaderBufferOption(kBufferKiB);
  for (uint16_t fileId : {kFileIdProject2000, kFileIdProject2010}) {
    TaskTablePlan plan = PlanOf(fileId, {});
    for (uint32_t i = 0; i < 2000; ++i)
      plan.tasks.push_back(i % 2 == 0 ? Task(100 + i, u"named row") : TaskSpec{.uniqueId = 100 + i});
    TaskTableReading reading(plan);
    reading.Summary();
    ScriptedStream* varMeta = reading.taskVarMeta();
    ASSERT_NE(varMeta, nullptr);
    varMeta->ResetCounts();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 2000u);
    EXPECT_EQ(rows[1998].name, u"named row");
    EXPECT_EQ(rows[1999].name, u"");
    const size_t buffers = varMeta->bytes.size() / (kBufferKiB * 1024) + 1;
    EXPECT_LE(static_cast<size_t>(varMeta->reads), 2 * buffers + 2) << fileId;
  }
  planhost::SetReaderBufferOption(planhost::kDefaultReaderBufferKiB);
}

// Item tables whose items lead back to the same bytes again and again, as
// only damage makes them: many name items of one row that all point at one
// long value, and, in the 2000 generation, rows whose unique ids share the
// low half that names a run of items. What the rows take is bounded by what
// the streams hold: the first reading stands, each stream is read about
// once however many items or rows lead back, and the damage is reported
// once. Without the bound, the rows' reads cost items (or rows) times the
// stream.
TEST(TaskVarItems, ItemsThatLeadBackToTheSameBytesReadTheStreamsAboutOnce) {
  constexpr uint32_t kBufferKiB = 1;
  planhost::SetReaderBufferOption(kBufferKiB);
  auto damageReports = [](const TaskTableReading& reading) {
    return std::count(reading.aborts().begin(), reading.aborts().end(), kAbortDamagedData);
  };
  auto buffersOf = [&](const ScriptedStream* stream) { return stream->bytes.size() / (kBufferKiB * 1024) + 1; };

  {
    // The row's name item, then 1000 copies of it: 1001 readings of 8 KiB.
    const std::u16string longName(4095, u'n');
    std::map<std::string, std::vector<uint8_t>> streams = PlanOf(kFileIdProject2010, {Task(41, longName)}).Streams();
    std::vector<uint8_t>& varMeta = streams["TBkndTask/VarMeta"];
    constexpr size_t kFirst = 24, kItem = 12;
    size_t nameItem = kFirst;
    while (nameItem + kItem <= varMeta.size() && !(varMeta[nameItem] == 41 && varMeta[nameItem + 8] == 14)) nameItem += kItem;
    ASSERT_LE(nameItem + kItem, varMeta.size());
    const std::vector<uint8_t> item(varMeta.begin() + static_cast<std::ptrdiff_t>(nameItem),
                                    varMeta.begin() + static_cast<std::ptrdiff_t>(nameItem + kItem));
    for (int copy = 0; copy < 1000; ++copy)
      varMeta.insert(varMeta.begin() + static_cast<std::ptrdiff_t>(nameItem + kItem), item.begin(), item.end());
    const auto items = static_cast<uint32_t>((varMeta.size() - kFirst) / kItem);
    std::memcpy(&varMeta[8], &items, sizeof items);

    TaskTableReading reading(kFileIdProject2010, streams);
    reading.Summary();
    reading.taskVar2Data()->ResetCounts();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, longName);
    EXPECT_LE(static_cast<size_t>(reading.taskVar2Data()->reads), 2 * buffersOf(reading.taskVar2Data()) + 2);
    EXPECT_EQ(damageReports(reading), 1);
  }
  {
    // Unique id 1 has a run of 300 items; 1000 rows numbered 65536 * k + 1
    // have none of their own and find that run.
    TaskTablePlan plan = PlanOf(kFileIdProject2000, {Task(1, u"first")});
    for (uint16_t k = 0; k < 300; ++k) plan.tasks[0].extraItems.push_back(VarItem::F64(0x2D00, k));
    TaskSpec unnamed;
    for (uint32_t k = 1; k <= 1000; ++k) {
      unnamed.uniqueId = 65536 * k + 1;
      plan.tasks.push_back(unnamed);
    }
    TaskTableReading reading(plan);
    reading.Summary();
    reading.taskVarMeta()->ResetCounts();
    const std::vector<LoadedRow> rows = reading.Rows();
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[0].name, u"first");
    EXPECT_EQ(Slot::Value(&rows[0].record->numbers[0]), 299.0);
    EXPECT_LE(static_cast<size_t>(reading.taskVarMeta()->reads), 2 * buffersOf(reading.taskVarMeta()) + 2);
    EXPECT_EQ(damageReports(reading), 1);
  }
  planhost::SetReaderBufferOption(planhost::kDefaultReaderBufferKiB);
}

// ---------------------------------------------------------------------------
// The project summary task.

TEST(ProjectSummaryTask, MeasuresTheTableAndWritesTheSummaryFrom2007On) {
  for (uint16_t fileId : kBlockTableIds) {
    TaskTablePlan plan = PlanOf(fileId, {Task(21, u"A")});
    plan.projectSummary = Task(0, u"My project");
    TaskTableReading reading(plan);
    reading.Summary();
    const VwInstance* in = reading.instance();
    const TaskTables& tables = in->state.taskTables;
    EXPECT_EQ(tables.fixedRecordBytes, plan.RecordBytes()) << fileId;
    EXPECT_EQ(tables.fixedDataEndBound, plan.Streams().at("TBkndTask/FixedData").size()) << fileId;
    EXPECT_EQ(in->save.progress.projectSummaryTaskEmitted, 1u);
    const bool written = GenerationTraitsOf(fileId).projectSummaryTask;
    ASSERT_EQ(tables.projectTitle.buffer != nullptr, written) << fileId;
    if (written) {
      // The name's units with the zero unit the item ends in, and one more.
      EXPECT_EQ(tables.projectTitle.length, 12u);
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(tables.projectTitle.buffer)), u"My project");
    }
  }
}

TEST(ProjectSummaryTask, AFlaggedSummaryIsLoadedEmpty) {
  TaskTablePlan plan = PlanOf(kFileIdProject2007, {Task(21, u"A")});
  plan.projectSummary->flags = {planfixtures::TaskItemFlag::kFlaggedEmpty, planfixtures::TaskItemFlag::kFlag74};
  plan.projectSummary->fixed.duration1 = 4800;
  TaskTableReading reading(plan);
  const TaskRecord& summary = reading.Summary();
  EXPECT_EQ(summary.blankRow, 1);
  EXPECT_EQ(summary.flag74, 1u);
  EXPECT_EQ(summary.duration1, 0u);
  EXPECT_NE(reading.instance()->state.taskTables.projectTitle.buffer, nullptr);
}

// ---------------------------------------------------------------------------
// Whole documents.

// The task records of a plan read whole, as a host shows them.
std::vector<std::vector<planhost::FieldValue>> TaskRecordsOf(const TaskTablePlan& plan) {
  const std::vector<uint8_t> bytes = planfixtures::PlanFixture::WithTasks(plan).Bytes();
  HostStream* document = planhost::OpenDocumentMemory(bytes, "/plans/test.mpp");
  const planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, plan.fileId, "/plans/test.mpp");
  planhost::CloseStream(document);
  for (const planhost::Section& section : reading.document.sections)
    if (section.name == "Tasks") return section.records;
  ADD_FAILURE() << "no task section";
  return {};
}

constexpr size_t kCriticalField = 58;
constexpr size_t kSummaryField = 74;
constexpr size_t kFlag1Field = 119;

// The summary task's flags are only ever added to while its items are read;
// they must not reach the first row, in every generation that writes it.
TEST(ProjectSummaryTask, ItsFlagsDoNotReachTheFirstRow) {
  for (uint16_t fileId : kBlockTableIds) {
    if (!GenerationTraitsOf(fileId).projectSummaryTask) continue;
    SCOPED_TRACE(fileId);
    TaskTablePlan plan = PlanOf(fileId, {Task(1, u"First"), Task(2, u"Second")});
    plan.projectSummary->flags = {planfixtures::TaskItemFlag::kFlag58, planfixtures::TaskItemFlag::kFlag74};
    const auto records = TaskRecordsOf(plan);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0][kSummaryField].text, "Yes");
    EXPECT_EQ(records[0][kCriticalField].text, "Yes");
    for (size_t row : {1, 2}) {
      EXPECT_EQ(records[row][kSummaryField].text, "No") << "row " << row;
      EXPECT_EQ(records[row][kCriticalField].text, "No") << "row " << row;
    }
  }
}

// Flag1 to Flag20, each on a task of its own, wherever the generation keeps
// them in the item.
TEST(TaskIndexEntry, EachFlagOfTheFlagWordShowsInItsField) {
  constexpr unsigned kFlags = 20;
  for (uint16_t fileId : kBlockTableIds) {
    SCOPED_TRACE(fileId);
    std::vector<TaskSpec> tasks;
    for (unsigned k = 1; k <= kFlags; ++k) {
      TaskSpec task = Task(k, u"Flag");
      task.flagWord = 1u << k;
      tasks.push_back(task);
    }
    const auto records = TaskRecordsOf(PlanOf(fileId, tasks));
    const size_t first = GenerationTraitsOf(fileId).projectSummaryTask ? 1 : 0;
    ASSERT_EQ(records.size(), first + kFlags);
    for (unsigned k = 1; k <= kFlags; ++k)
      for (unsigned field = 1; field <= kFlags; ++field)
        EXPECT_EQ(records[first + k - 1][kFlag1Field + field - 1].text, field == k ? "Yes" : "No")
            << "task " << k << ", Flag" << field;
  }
}

// A plan with gaps, a flagged row and a duplicate unique id among its tasks;
// resources whose numbering opens with two gaps and has one more after
// their first two rows (three items that are no live row make room for the
// numbers); and assignments of both, one without a resource.
planfixtures::PlanFixture ResumableFixture(uint16_t fileId) {
  TaskSpec flagged = NumberedTask(13, 3);
  flagged.flags = {planfixtures::TaskItemFlag::kFlaggedEmpty};
  TaskSpec duplicate = NumberedTask(12, 6);
  TaskTablePlan plan = PlanOf(fileId, {NumberedTask(11, 2), NumberedTask(12, 4), flagged, duplicate, NumberedTask(17, 7)});
  for (TaskSpec& task : plan.tasks) task.Between(planfixtures::StampAt(2024, 3, 4, 8), planfixtures::StampAt(2024, 3, 5, 17));
  plan.resources = {ResourceSpec{.uniqueId = 31, .rowNumber = 3, .name = u"Ann"},
                    ResourceSpec{.uniqueId = 32, .name = u"Bo"},
                    ResourceSpec{.uniqueId = 33, .rowNumber = 6, .name = u"Cy"}};
  for (uint32_t uniqueId : {34u, 35u, 36u})
    plan.resources.push_back(ResourceSpec{.uniqueId = uniqueId, .itemFlags = 4});
  plan.assignments = {
      AssignmentSpec{.uniqueId = 41, .taskUniqueId = 11, .resourceUniqueId = 32},
      AssignmentSpec{.uniqueId = 42, .taskUniqueId = 17, .resourceUniqueId = planfixtures::kUnassignedResourceId}};
  return planfixtures::PlanFixture::WithTasks(plan);
}

TEST(ResumableReading, AHostThatStopsAfterEveryRecordReceivesTheSameRecords) {
  for (uint16_t fileId : kBlockTableIds) {
    const planfixtures::PlanFixture fixture = ResumableFixture(fileId);
    const std::vector<uint8_t> bytes = fixture.Bytes();
    const Recording whole = ReadDocument(bytes, fileId);
    ASSERT_TRUE(whole.run.reachedDocumentEnd);
    std::vector<std::string> expected;
    for (std::string line : whole.trace.RoutineLines()) {
      if (line.find("SOSignalEnd(5, 0)") != std::string::npos) line = "SOSignalEnd(5, 0)";
      expected.push_back(line);
    }
    const size_t records = static_cast<size_t>(std::count(expected.begin(), expected.end(), "SOSignalEnd(5, 0)"));
    // The summary section's record, the project summary task's (from 2007
    // on) and one per row: tasks 2 gaps and 5 rows, resources 3 gaps and 3
    // rows, 2 assignments.
    EXPECT_EQ(records, 1u + (GenerationTraitsOf(fileId).projectSummaryTask ? 1u : 0u) + 7u + 6u + 2u) << fileId;
    for (const planhost::BreakPolicy policy : {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true}}) {
      const Recording stopping = ReadDocument(bytes, fileId, policy);
      ASSERT_TRUE(stopping.run.reachedDocumentEnd);
      std::vector<std::string> lines;
      for (std::string line : stopping.trace.RoutineLines()) {
        if (line.find("SOSignalEnd(5, 0)") != std::string::npos) line = "SOSignalEnd(5, 0)";
        lines.push_back(line);
      }
      EXPECT_EQ(lines, expected) << fileId << (policy.saveAndRestore ? " with save and restore" : "");
    }
  }
}

// Memory running out in the string reads is reported, and nothing leaks.
TEST(TaskLoaderMemory, ExhaustedMemoryInTheStringReadsIsReportedWithoutALeak) {
  TaskTablePlan plan = PlanOf(kFileIdProject2010, {Task(21, u"A"), Task(22, u"B")});
  plan.tasks[0].Text(3, u"three");
  plan.tasks[1].extraItems = {LinkTriple(215, u"Site", u"http://a", u"part")};
  bool reported = false;
  const uint64_t clean = ForEachAllocationFailure([&](uint64_t n) {
    // The failures count from the loading on.
    PlatformFailAllocation(0);
    TaskTableReading reading(plan);
    PlatformFailAllocation(n);
    reading.Summary();
    const std::vector<LoadedRow> rows = reading.Rows();
    for (uint32_t code : reading.aborts()) {
      EXPECT_EQ(code, 30u) << n;
      reported = true;
    }
    EXPECT_EQ(rows.size(), 2u) << n;
  });
  EXPECT_NE(clean, 0u);
  EXPECT_TRUE(reported);
}

}  // namespace
}  // namespace planfilter_test
