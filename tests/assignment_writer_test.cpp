// The assignment writer on rows filled directly in an instance, with the
// task and resource tables filled as their loaders fill them: the join to
// task and resource (missing ones, unassigned assignments, the project
// summary task, unique id 0), the field counts per generation, the kind and
// unit rules, and the legacy branches.
#include "assignments/assignment_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "filter/vw_instance.h"
#include "platform/heap_test_controls.h"
#include "resources/resource_table.h"
#include "tasks/task_side_tables.h"
#include "tasks/task_writer.h"
#include "tests/support/field_recorder.h"

namespace {

using planfilter_test::FieldRecorder;
using planfilter_test::SetText;
using planfilter_test::ValueAs;

// The two ids differ from each other and from the row's own id 9, so a lookup made with the wrong
// id finds no entry and the record loses its fields.
constexpr uint32_t kTaskUid = 40;
constexpr uint32_t kResourceUid = 7;
constexpr uint32_t kUnassigned = 0xFFFF0001;  // as the application stores -65535

void SetValue(Slot* slot, double value) { Slot::SetValue(slot, value); }

// The defaults describe a work resource without a unit label. Tests override members with
// designated initializers, which must follow the declaration order, so reordering the members here
// breaks those calls.
struct ResourceSpec {
  uint32_t uniqueId = kResourceUid;
  uint32_t rowNumber = 3;
  std::u16string name = u"Crane";
  // Zero reads as "Work" in field 219. One reads as "Material", or as "Cost" when kindFlags also
  // has bit 0x10.
  uint16_t nonWorkKind = 0;
  uint8_t kindFlags = 0;
  std::u16string unitLabel;  // none when empty
};

// An instance of a generation with one assignment row, of task kTaskUid and
// resource kResourceUid once those are entered.
class AssignmentRow : public FieldRecorder {
 public:
  // Zeroing the row does not make a day absent; that takes kAbsentCode, which the writer shows as
  // "NA". stampD is not in the list and stays at day 0, so a test that depends on it has to set
  // it.
  explicit AssignmentRow(uint16_t fileId) : FieldRecorder(fileId) {
    AssignmentRecord& row = record();
    row = {};
    for (Stamp* stamp : {&row.stamp6, &row.stamp7, &row.stampC, &row.stamp12, &row.stamp15}) stamp->day = kAbsentCode;
    for (uint16_t* days : {row.stampsL.days, row.stampsP.days, row.daysM, row.daysJ, row.daysK})
      for (int k = 0; k < 10; ++k) days[k] = kAbsentCode;
    row.taskUniqueId = kTaskUid;
    row.resourceUniqueId = kResourceUid;
    // Seen again in field 220, where the writer combines it with a bit that depends on the
    // generation.
    row.uniqueId = 9;
    row.durationUnit = 6;
  }
  // Runs before the base class is destroyed, so get() still yields a live instance. The strings
  // are released here too, for a test that ends without a Write having done it.
  ~AssignmentRow() override {
    ReleaseAssignmentStrings(get());
    ReleaseTaskTables(get());
    ReleaseResourceTable(&get()->state.resourceTables.table);
  }

  AssignmentRecord& record() const { return get()->state.assignmentRecord; }

  // Fills the instance's one task record, enters it in the task table and then releases the
  // record's strings. The table entry must not depend on the record afterwards: the name still
  // appears in field 1 once the record's strings are gone.
  void AddTask(uint32_t uniqueId = kTaskUid, uint32_t rowNumber = 5, const std::u16string& name = u"Build",
               uint8_t flag58 = 0) const {
    TaskRecord& task = get()->state.taskRecord;
    task = {};
    task.uniqueId = uniqueId;
    task.rowNumber = rowNumber;
    // Comes out in field 11, as the number 3 in a 2010 file and as a word string in the older
    // ones.
    task.code7 = 3;
    task.outlineLevel = 2;
    task.flag58 = flag58;
    // This bit makes field 43 read "Yes" wherever the value comes from the task and not from the
    // assignment's own legacy flags.
    task.flag63Word = 0x80000;
    if (!name.empty()) SetText(&task.name, name, false);
    AddToTaskTable(get());
    ReleaseTaskStrings(get());
  }
  // Works like AddTask, through the instance's one resource record. It can be called again to
  // enter a second row, as the join test does for a row that carries the unassigned id.
  void AddResource(const ResourceSpec& spec = {}) const {
    ResourceRecord& resource = get()->state.resourceRecord;
    resource = {};
    resource.uniqueId = spec.uniqueId;
    resource.rowNumber = spec.rowNumber;
    resource.nonWorkKind = spec.nonWorkKind;
    resource.kindFlags = spec.kindFlags;
    // The member numbers are not the output field numbers: this value is expected in field 21 and
    // the next one in field 29.
    SetValue(&resource.field27Value, 27);
    SetValue(&resource.field19Value, 19);
    SetText(&resource.name, spec.name);
    SetText(&resource.text3, u"Initials");
    if (!spec.unitLabel.empty()) SetText(&resource.unitLabel, spec.unitLabel);
    AddToResourceTable(get());
    // These are the strings set above, so a string member added to the setup has to join this list
    // or it leaks.
    for (StringHolder* text : {&resource.name, &resource.text3, &resource.unitLabel}) ReleaseStringHolder(text);
  }
  void AddBoth() const {
    AddTask();
    AddResource();
  }

  // Writes the record; its fields, each shown with values read as asked.
  std::vector<std::string> Write(ValueAs as = ValueAs::kDouble) {
    // Drops what an earlier Write recorded, so the result holds one record. The row's strings do
    // not survive a Write, however: the writer releases them, so texts must be set again before a
    // second one.
    ClearCalls();
    // A return of 1 does not mean that fields were written. The join test gets 1 with no fields at
    // all when the task or the resource is missing.
    EXPECT_EQ(WriteAssignmentRecord(get()), 1u);
    // In the shown form, text starts with "|" and numbers stand in brackets with a letter for how
    // they were read. A lone "|" is an empty text, while an empty string means that nothing was
    // written for the field.
    std::vector<std::string> shown;
    for (const auto& field : Fields()) shown.push_back(Show(field, as));
    return shown;
  }
  std::string Write(size_t field, ValueAs as = ValueAs::kDouble) {
    const std::vector<std::string> fields = Write(as);
    return field < fields.size() ? fields[field] : "<none>";
  }
};

struct CountCase {
  uint16_t fileId;
  size_t fields;
  // Compared only for records longer than 220 fields, so the zeros of the 166-field generations
  // are placeholders.
  uint32_t field220;
};

TEST(WriteAssignmentRecord, WritesOneValuePerCatalogueFieldAndReleasesTheStrings) {
  // Field 220 holds the unique id 9 with one high bit: 9 | 0x200000 is 2097161 for 2007, and 9 |
  // 0x100000 is 1048585 for 2010 and 2013.
  const CountCase cases[] = {{kFileIdProject98, 166, 0},          {kFileIdProject2000, 166, 0},
                             {kFileIdProject2002, 166, 0},        {kFileIdProject2007, 246, 9 | 0x200000},
                             {kFileIdProject2010, 266, 9 | 0x100000}, {kFileIdProject2013, 266, 9 | 0x100000}};
  for (const CountCase& c : cases) {
    AssignmentRow row(c.fileId);
    row.AddBoth();
    // Expected in field 165, the last one of the 166-field records. A field too many or too few
    // before it would shift this text to another index.
    SetText(&row.record().texts[30], u"Last text");
    SetText(&row.record().spareText, u"spare");
    SetText(&row.record().notesText, u"notes");
    SetText(&row.record().linkAddress, u"http://x");
    const std::vector<std::string> fields = row.Write(ValueAs::kU32);
    // Stops here on a wrong count, since the indexes used below rely on it.
    ASSERT_EQ(fields.size(), c.fields) << c.fileId;
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_FALSE(fields[i].empty()) << c.fileId << " field " << i;
    EXPECT_EQ(fields[165], "|Last text") << c.fileId;
    if (c.fields > 220) {
      EXPECT_EQ(fields[220], "[u " + std::to_string(c.field220) + "]") << c.fileId;
    }
    const AssignmentRecord& record = row.record();
    // A null buffer shows that the holder was released, including spareText, whose value is not
    // compared with any field here.
    for (const StringHolder* text : {&record.texts[30], &record.spareText, &record.notesText, &record.linkAddress})
      EXPECT_EQ(text->buffer, nullptr) << c.fileId;
  }
}

TEST(WriteAssignmentRecord, JoinsTheRowToItsTaskAndResource) {
  struct Case {
    const char* what;
    bool task, resource;  // entered in their tables
    uint32_t resourceUid;
    bool resourceHoldsTheMarker;  // a resource row carries the assignment's resource id
    size_t fields;
    const char* field2;
    const char* field3;
  };
  // A missing task or resource drops the whole record, but the unassigned id is an exception that
  // needs no resource entry. Field 2 then joins "Unassigned" with the resource name, or with a
  // space if no entry has that id, and field 3 stays empty even if an entry has row number 8.
  const Case cases[] = {
      {"both found", true, true, kResourceUid, false, 266, "|Crane", "[u 3]"},
      {"task missing", false, true, kResourceUid, false, 0, "", ""},
      {"resource missing", true, true, 8, false, 0, "", ""},
      {"no resource table", true, false, kResourceUid, false, 0, "", ""},
      {"unassigned, no resource table", true, false, kUnassigned, false, 266, "|Unassigned ", "|"},
      {"unassigned, not in the table", true, true, kUnassigned, false, 266, "|Unassigned ", "|"},
      {"unassigned, a row of that id", true, true, kUnassigned, true, 266, "|UnassignedCrane", "|"},
  };
  for (const Case& c : cases) {
    AssignmentRow row(kFileIdProject2010);
    if (c.task) row.AddTask();
    if (c.resource) row.AddResource();
    // The name is left at its default, which is where "Crane" in the expected "UnassignedCrane"
    // comes from.
    if (c.resourceHoldsTheMarker) row.AddResource({.uniqueId = kUnassigned, .rowNumber = 8, .unitLabel = u""});
    row.record().resourceUniqueId = c.resourceUid;
    SetText(&row.record().texts[1], u"Text1");
    const std::vector<std::string> fields = row.Write(ValueAs::kU32);
    ASSERT_EQ(fields.size(), c.fields) << c.what;
    EXPECT_EQ(row.record().texts[1].buffer, nullptr) << c.what << ": strings released in every case";
    // Indexing the empty vector below would be undefined behaviour, so dropped records end here,
    // after the check that their strings were released.
    if (c.fields == 0) continue;
    EXPECT_EQ(fields[0], "[u 5]") << c.what;
    EXPECT_EQ(fields[1], "|Build") << c.what;
    EXPECT_EQ(fields[2], c.field2) << c.what;
    EXPECT_EQ(fields[3], c.field3) << c.what;
    // Field 4 follows the entry that was found and not the assigned state: an unassigned row still
    // shows the initials when a resource entry carries its id.
    const bool joined = c.resourceUid == kResourceUid || c.resourceHoldsTheMarker;
    EXPECT_EQ(fields[4], joined ? "|Initials" : "|") << c.what;
    EXPECT_EQ(fields[219], "|Work") << c.what;
  }
}

// The join copies the two entries it reads, strings and all, without taking
// memory: it cannot run out of it.
TEST(WriteAssignmentRecord, JoinsWithoutAllocating) {
  AssignmentRow row(kFileIdProject2013);
  row.AddBoth();
  // Read after AddBoth, because filling the tables allocates. The counter must not see the
  // recorder's own strings and vectors, which grow between the two readings.
  const uint64_t before = PlatformAllocationCalls();
  EXPECT_EQ(row.Write().size(), 266u);
  EXPECT_EQ(PlatformAllocationCalls(), before);
}

TEST(WriteAssignmentRecord, NamesTheTaskOrTheProject) {
  struct Case {
    const char* what;
    uint32_t rowNumber;
    std::u16string name;
    std::u16string projectTitle;
    const char* field1;
  };
  // Row number 0 selects the project title in place of the task's name, so "Summary" must not
  // appear in the last two cases. A nameless task gives a single space, whereas a missing title
  // gives an empty text.
  const Case cases[] = {
      {"a task", 5, u"Build", u"Project", "|Build"},
      {"a task without a name", 5, u"", u"Project", "| "},
      {"the project summary task", 0, u"Summary", u"House", "|House"},
      {"the project summary task, no title", 0, u"Summary", u"", "|"},
  };
  for (const Case& c : cases) {
    AssignmentRow row(kFileIdProject2013);
    row.AddTask(kTaskUid, c.rowNumber, c.name);
    row.AddResource();
    ProjectTitle& title = row.get()->state.taskTables.projectTitle;
    if (!c.projectTitle.empty()) {
      StringHolder holder{};
      SetText(&holder, c.projectTitle);
      // The title takes over the holder's buffer, so the holder is not released here; doing so
      // would leave the title pointing at freed memory.
      title = {holder.buffer, holder.buffer, holder.length + 1};
    }
    EXPECT_EQ(row.Write(1), c.field1) << c.what;
  }
}

// An assignment of task uid 0 finds an unused zero entry of the task table:
// the fields that need a task read "NA" or are empty, and field 217 follows
// the last task row loaded.
TEST(WriteAssignmentRecord, AnAssignmentOfNoTaskShowsNoTaskValues) {
  for (const uint8_t lastTaskFlag : {uint8_t{0}, uint8_t{1}}) {
    AssignmentRow row(kFileIdProject2010);
    row.AddBoth();
    row.get()->save.carry.task.lastTaskFlag = lastTaskFlag;
    AssignmentRecord& record = row.record();
    record.taskUniqueId = 0;
    // Complete work, units and present days would give real values if there were a task, so the
    // "NA" and empty fields below can be put down to the missing task.
    record.percentOfWork = 100;
    SetValue(&record.units, 100);
    for (Stamp* stamp : {&record.stamp6, &record.stamp7, &record.stampC, &record.stampD, &record.stamp12,
                         &record.stamp15})
      stamp->day = 300;
    for (uint16_t* days : {record.stampsL.days, record.stampsP.days, record.daysJ, record.daysK})
      for (int k = 0; k < 10; ++k) days[k] = 400;
    const std::vector<std::string> fields = row.Write(ValueAs::kU32);
    ASSERT_EQ(fields.size(), 266u);
    std::vector<size_t> notApplicable = {6, 7, 12, 13, 14, 15, 16, 17};
    // Each start opens a run of ten, such as 76 to 85. The day arrays daysJ and daysK are written
    // twice, from 187 and 197 and again from 246 and 256.
    for (size_t first : {76, 126, 187, 197, 246, 256})
      for (size_t k = 0; k < 10; ++k) notApplicable.push_back(first + k);
    for (size_t field : notApplicable) EXPECT_EQ(fields[field], "|NA") << field;
    EXPECT_EQ(fields[40], "|");
    EXPECT_EQ(fields[44], "|");
    EXPECT_EQ(fields[217], lastTaskFlag == 1 ? "|Yes" : "|No");
    // The zero entry is row 0: the project's title, which it has none of.
    EXPECT_EQ(fields[0], "[u 0]");
    EXPECT_EQ(fields[1], "|");
    EXPECT_EQ(fields[218], "[u 1]");
  }
}

TEST(WriteAssignmentRecord, DatesFollowTheirTests) {
  struct Case {
    const char* what;
    uint32_t percentOfWork;
    uint16_t day6, dayC, dayD, day12;
    const char* field6;
    const char* field12;
    const char* field13;
    const char* field16;
  };
  // Within a row the present days differ, and stamp7 is fixed at 20, so the number shown tells
  // which stamp was used. Field 6 needs a start day and a percentage above 0. Field 12 follows
  // stamp12 alone, where 0xFFFD is still a day (65533) and 0xFFFE is absent. Field 16 shows stamp7
  // only in the finished row: 99 percent is not enough.
  const Case cases[] = {
      {"finished", 100, 10, 11, 12, 13, "[u 10]", "[u 13]", "[u 10]", "[u 20]"},
      {"99 percent", 99, 10, 11, 12, 0xFFFD, "[u 10]", "[u 65533]", "[u 10]", "|NA"},
      {"101 percent", 101, 10, 11, 12, 0xFFFE, "[u 10]", "|NA", "[u 10]", "|NA"},
      {"no finish stamp", 100, 10, 11, kAbsentCode, kAbsentCode, "[u 10]", "|NA", "[u 10]", "|NA"},
      {"not started", 0, 0, 11, 12, 13, "|NA", "[u 13]", "|NA", "|NA"},
      {"no start stamp", 50, kAbsentCode, kAbsentCode, 12, 13, "|NA", "[u 13]", "|NA", "|NA"},
  };
  for (const Case& c : cases) {
    AssignmentRow row(kFileIdProject2007);
    row.AddBoth();
    AssignmentRecord& record = row.record();
    record.percentOfWork = c.percentOfWork;
    record.stamp6.day = c.day6;
    record.stamp7.day = 20;
    record.stampC.day = c.dayC;
    record.stampD.day = c.dayD;
    record.stamp12.day = c.day12;
    const std::vector<std::string> fields = row.Write(ValueAs::kU32);
    EXPECT_EQ(fields[6], c.field6) << c.what;
    EXPECT_EQ(fields[12], c.field12) << c.what;
    EXPECT_EQ(fields[13], c.field13) << c.what;
    EXPECT_EQ(fields[16], c.field16) << c.what;
    EXPECT_EQ(fields[10], "[u " + std::to_string(c.percentOfWork) + "]") << c.what;
  }
}

TEST(WriteAssignmentRecord, WorkAndUnitsFollowTheResourceKind) {
  struct Case {
    const char* what;
    uint16_t nonWorkKind;
    uint8_t kindFlags;
    std::u16string unitLabel;
    const char* field9;
    const char* field21;
    const char* field40;
    const char* field219;
  };
  // A unit label counts only for a material resource. It then replaces "hrs", and units of 50 are
  // shown as 50 / 100 = 0.5 with the label instead of as 50%. Material without a label falls back
  // to the forms used for work, and a label on a work resource changes nothing.
  const Case cases[] = {
      {"work", 0, 0, u"", "[d 480] hrs", "[d 27] hrs", "[d 50]%", "|Work"},
      {"work with a label", 0, 0, u"t", "[d 480] hrs", "[d 27] hrs", "[d 50]%", "|Work"},
      {"material with a label", 1, 0, u"t", "[d 480] t", "[d 27] t", "[d 0.5] t", "|Material"},
      {"material without a label", 1, 0, u"", "[d 480] hrs", "[d 27] hrs", "[d 50]%", "|Material"},
      {"cost", 1, 0x10, u"", "[d 480] hrs", "[d 27] hrs", "[d 50]%", "|Cost"},
  };
  for (const Case& c : cases) {
    AssignmentRow row(kFileIdProject2010);
    row.AddTask();
    row.AddResource({.nonWorkKind = c.nonWorkKind, .kindFlags = c.kindFlags, .unitLabel = c.unitLabel});
    SetValue(&row.record().field9Value, 480);
    SetValue(&row.record().units, 50);
    const std::vector<std::string> fields = row.Write();
    EXPECT_EQ(fields[9], c.field9) << c.what;
    EXPECT_EQ(fields[21], c.field21) << c.what;
    EXPECT_EQ(fields[29], "[d 19]") << c.what;
    EXPECT_EQ(fields[40], c.field40) << c.what;
    EXPECT_EQ(fields[44], c.field40) << c.what;
    EXPECT_EQ(fields[219], c.field219) << c.what;
  }
}

// The alternate-kind values: shown for the resources the kind flags name,
// whose alternate bit differs by generation.
TEST(WriteAssignmentRecord, AlternateKindValuesNeedTheAlternateBit) {
  struct Case {
    const char* what;
    uint16_t fileId;
    uint16_t nonWorkKind;
    uint8_t kindFlags;
    bool costShown, workShown;
  };
  // Bit 0x10 marks cost, while the alternate bit is 0x20 in 2010 and 0x40 in 2013. So 0x30 is
  // alternate cost in 2010 but not alternate in 2013, and 0x50 on a work resource shows neither
  // group in 2010.
  const Case cases[] = {
      {"2010, alternate work", kFileIdProject2010, 0, 0x20, false, true},
      {"2010, alternate cost", kFileIdProject2010, 1, 0x30, true, false},
      {"2010, 2013's bit is not the alternate bit", kFileIdProject2010, 0, 0x50, false, false},
      {"2013, alternate work", kFileIdProject2013, 0, 0x40, false, true},
      {"2013, alternate cost", kFileIdProject2013, 1, 0x50, true, false},
      {"2013, not alternate", kFileIdProject2013, 0, 0x30, false, false},
  };
  for (const Case& c : cases) {
    AssignmentRow row(c.fileId);
    row.AddTask();
    row.AddResource({.nonWorkKind = c.nonWorkKind, .kindFlags = c.kindFlags, .unitLabel = u""});
    AssignmentRecord& record = row.record();
    SetValue(&record.single670, 670);
    SetValue(&record.single669, 669);
    SetValue(&record.single674, 674);
    SetValue(&record.single673, 673);
    // The last element of valuesQ and the first of valuesR land in the neighbouring fields 235 and
    // 236, which pins the border between the two arrays.
    SetValue(&record.valuesQ[9], 9);
    SetValue(&record.valuesR[0], 1);
    const std::vector<std::string> fields = row.Write();
    // A value that does not apply is still written, as an empty text, so the fields after it keep
    // their positions.
    const auto cost = [&](const char* value) { return c.costShown ? std::string(value) : "|"; };
    const auto work = [&](const char* value) { return c.workShown ? std::string(value) : "|"; };
    EXPECT_EQ(fields[222], cost("[d 670]")) << c.what;
    EXPECT_EQ(fields[224], cost("[d 674]")) << c.what;
    EXPECT_EQ(fields[235], cost("[d 9]")) << c.what;
    EXPECT_EQ(fields[223], work("[d 669] hrs")) << c.what;
    EXPECT_EQ(fields[225], work("[d 673] hrs")) << c.what;
    EXPECT_EQ(fields[236], work("[d 1] hrs")) << c.what;
  }
}

TEST(WriteAssignmentRecord, WritesTheRowsOwnFields) {
  AssignmentRow row(kFileIdProject2010);
  // The last argument sets the entry's flag58 to 1 while lastTaskFlag below is 0, so a "Yes" in
  // field 217 can come only from the joined task.
  row.AddTask(kTaskUid, 5, u"Build", 1);
  row.AddResource();
  row.get()->save.carry.task.lastTaskFlag = 0;
  std::strncpy(row.get()->state.document.fileName, "plan.mpp", sizeof row.get()->state.document.fileName);
  AssignmentRecord& record = row.record();
  record.daysM[0] = 17;
  record.stampsP.days[0] = 18;
  record.daysJ[9] = 19;
  record.daysK[0] = 21;
  // The twenty flags start at field 86, so index 19 lands in 86 + 19 = 105, and field 104 shows
  // that its neighbour stays clear.
  record.flags[19] = 1;
  SetText(&record.linkAddress, u"http://a");
  SetText(&record.linkSubAddress, u"b");
  const std::vector<std::string> fields = row.Write(ValueAs::kU32);
  const std::pair<size_t, const char*> expected[] = {
      {11, "[u 3]"},  // the task's code7
      {34, "|http://a#b"}, {36, "|http://a"}, {38, "|Yes"},
      {41, "|No"},   {43, "|Yes"},  // the task's flag63Word
      {45, "|{w 79865}"},  // block-table rows: entry 0
      {56, "[u 17]"}, {57, "|NA"}, {76, "[u 18]"}, {105, "|Yes"}, {104, "|No"},
      {196, "[u 19]"}, {255, "[u 19]"}, {197, "[u 21]"}, {256, "[u 21]"},
      {207, "|"},  // key 0
      {217, "|Yes"},  // the task's flag58, not the last task flag
      {218, "[u 3]"}, {221, "|plan.mpp"},
  };
  for (const auto& [field, shown] : expected) EXPECT_EQ(fields[field], shown) << field;
}

TEST(WriteAssignmentRecord, WritesALetterCodeOnlyForTheFiveLetters) {
  // Codes 0 to 4 map to A to E. Code 5 is the first one past the range, and for it nothing is
  // written, not even an empty text.
  const std::pair<uint16_t, const char*> cases[] = {{0, "|A"}, {2, "|C"}, {4, "|E"}, {5, ""}, {0xFF, ""}};
  for (const auto& [code, shown] : cases) {
    AssignmentRow row(kFileIdProject2000);
    row.AddBoth();
    row.record().letterCode = code;
    EXPECT_EQ(row.Write(33), shown) << code;
  }
}

// Legacy rows keep their own values and flag words for some fields; the
// task's priority and the assignment's kind are word strings, and codes past
// the tables give an empty field.
TEST(WriteAssignmentRecord, LegacyRowsReadTheirOwnMembers) {
  struct Case {
    size_t field;
    std::function<void(AssignmentRecord&)> set;
    const char* legacy;
    const char* block;
  };
  // Legacy files take the flag fields from bits in their own order: field 86 is bit 13 of
  // legacyFlags1, field 94 is bit 21, field 95 goes back to bit 12, and fields 96 and 105 are bits
  // 0 and 9 of legacyFlags2. Field 41 reads legacyFlags1 in both kinds of file, but bit 0x01 in
  // one and 0x80 in the other. For field 45, kind 7 gives word 79865 + 7 = 79872, and kind 8 is
  // past the table. In field 66, 1200 shown as 2 hrs means 600 to the hour.
  const Case cases[] = {
      {21, [](AssignmentRecord& r) { SetValue(&r.legacyField21Value, 2.5); }, "[d 2.5] hrs", "[d 27] hrs"},
      {29, [](AssignmentRecord& r) { SetValue(&r.legacyField29Value, 4); }, "[d 4]", "[d 19]"},
      {41, [](AssignmentRecord& r) { r.legacyFlags1 = 0x01; }, "|Yes", "|No"},
      {41, [](AssignmentRecord& r) { r.legacyFlags1 = 0x80; }, "|No", "|Yes"},
      {43, [](AssignmentRecord& r) { r.legacyFlags3 = 0; }, "|No", "|Yes"},
      {43, [](AssignmentRecord& r) { r.legacyFlags3 = 0x80000; }, "|Yes", "|Yes"},
      {45, [](AssignmentRecord& r) { r.legacyKind = 7; }, "|{w 79872}", "|{w 79872}"},
      {45, [](AssignmentRecord& r) { r.legacyKind = 8; }, "|", "|"},
      {86, [](AssignmentRecord& r) { r.legacyFlags1 = 0x2000; }, "|Yes", "|No"},
      {94, [](AssignmentRecord& r) { r.legacyFlags1 = 0x200000; }, "|Yes", "|No"},
      {95, [](AssignmentRecord& r) { r.legacyFlags1 = 0x1000; }, "|Yes", "|No"},
      {96, [](AssignmentRecord& r) { r.legacyFlags2 = 0x01; }, "|Yes", "|No"},
      {105, [](AssignmentRecord& r) { r.legacyFlags2 = 0x200; }, "|Yes", "|No"},
      {105, [](AssignmentRecord& r) { r.flags[19] = 1; }, "|No", "|Yes"},
      {66, [](AssignmentRecord& r) { r.durationUnits[0] = 5, r.durations[0] = 1200; }, "[f 2] hrs", "[f 2] hrs"},
  };
  for (const Case& c : cases) {
    for (const uint16_t fileId : {kFileIdProject98, kFileIdProject2000}) {
      AssignmentRow row(fileId);
      row.AddBoth();
      c.set(row.record());
      const bool legacy = fileId == kFileIdProject98;
      // Field 66 carries a float, so it has to be read as one to give 2; the other numbers in the
      // table are doubles.
      EXPECT_EQ(row.Write(c.field, c.field == 66 ? ValueAs::kFloat : ValueAs::kDouble),
                legacy ? c.legacy : c.block)
          << "field " << c.field << (legacy ? ", legacy" : ", block");
    }
  }
  // Field 11: the task's code7, a word string in legacy files.
  const std::pair<uint32_t, const char*> priorities[] = {{0, "|{w 79849}"}, {9, "|{w 79858}"}, {10, "|"}};
  for (const auto& [code7, shown] : priorities) {
    AssignmentRow row(kFileIdProject2002);
    // Filled by hand because AddTask fixes code7 at 3. No strings are set in the record, so none
    // need releasing after it enters the table.
    TaskRecord& task = row.get()->state.taskRecord;
    task = {};
    task.uniqueId = kTaskUid;
    task.rowNumber = 1;
    task.code7 = static_cast<uint16_t>(code7);
    AddToTaskTable(row.get());
    row.AddResource();
    EXPECT_EQ(row.Write(11), shown) << code7;
  }
}

}  // namespace
