// The current-row records of the three table sections and the cells they are
// built from. Sizes and the offsets hosts and section sequencing rely on are
// asserted where the records are declared; these tests check what the code
// does with them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "assignments/assignment_loader.h"
#include "filter/entry_points.h"
#include "filter/record_cells.h"
#include "filter/vw_instance.h"
#include "resources/resource_loader.h"
#include "tasks/task_loader.h"

namespace {

constexpr uint8_t kStale = 0x5A;

struct Instance {
  VwInstance* p = VwAllocProc();
  ~Instance() { VwFreeProc(p); }
};

TEST(Slot, HoldsTheDoubleFirstAndAZeroWordAfterIt) {
  Slot slot{};
  Slot::SetValue(&slot, 2.5);
  EXPECT_EQ(Slot::Value(&slot), 2.5);
  const double expected = 2.5;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&slot);
  EXPECT_EQ(std::memcmp(bytes, &expected, sizeof expected), 0);
  for (size_t i = 8; i < sizeof slot; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

struct ClearCase {
  const char* name;
  void (*clear)(VwInstance*);
  size_t offset;  // in the document state
  size_t bytes;   // the record's size, fixed by the instance layout
  // Per-row state beside the record that the clear also resets (the notes
  // range; for tasks and resources the third GUID holder, for resources the
  // base-calendar name); 0 bytes for none.
  struct Region {
    size_t offset = 0;
    size_t bytes = 0;
    bool Holds(size_t i) const { return i >= offset && i < offset + bytes; }
  };
  Region beside[3] = {};
};

// The clear frees the resource row's base-calendar name: the holder must
// hold a heap block or nothing, never stale bytes.
void EmptyHeldBesideTheRecords(VwInstance* instance) { instance->state.resourceTables.baseCalendarName = {}; }

constexpr size_t kThirdGuid = offsetof(VwDocumentState, rowGuids) + offsetof(RowGuids, third);
constexpr size_t kNotesRange = offsetof(VwDocumentState, taskTables) + offsetof(TaskTables, notesStart);
constexpr size_t kBaseCalendarName =
    offsetof(VwDocumentState, resourceTables) + offsetof(ResourceTables, baseCalendarName);

// Each clear rewrites every byte of its record (zeros, and in time the absent
// markers) and of the per-row state beside it, and leaves the rest of the
// document state as it was.
TEST(RecordClear, RewritesExactlyTheRecord) {
  static_assert(offsetof(TaskTables, notesEnd) == offsetof(TaskTables, notesStart) + sizeof(uint32_t));
  const ClearCase cases[] = {
      {"task",
       &ClearTaskRecord,
       offsetof(VwDocumentState, taskRecord),
       5840,
       {{kThirdGuid, sizeof(RecordGuid)}, {kNotesRange, 2 * sizeof(uint32_t)}}},
      {"resource",
       &ClearResourceRecord,
       offsetof(VwDocumentState, resourceRecord),
       2696,
       {{kThirdGuid, sizeof(RecordGuid)}, {kNotesRange, 2 * sizeof(uint32_t)}, {kBaseCalendarName, sizeof(StringHolder)}}},
      {"assignment", &ClearAssignmentRecord, offsetof(VwDocumentState, assignmentRecord), 2448,
       {{kNotesRange, 2 * sizeof(uint32_t)}}},
  };
  for (const ClearCase& c : cases) {
    Instance instance;
    ASSERT_NE(instance.p, nullptr);
    std::memset(&instance.p->state, kStale, sizeof instance.p->state);
    EmptyHeldBesideTheRecords(instance.p);
    c.clear(instance.p);
    const auto* state = reinterpret_cast<const uint8_t*>(&instance.p->state);
    for (size_t i = 0; i < sizeof instance.p->state; ++i) {
      const bool inRecord = (i >= c.offset && i < c.offset + c.bytes) || c.beside[0].Holds(i) || c.beside[1].Holds(i) ||
                            c.beside[2].Holds(i);
      if (c.beside[2].bytes == 0 && i >= kBaseCalendarName && i < kBaseCalendarName + sizeof(StringHolder)) continue;
      if (inRecord)
        ASSERT_NE(state[i], kStale) << c.name << " record, state byte " << i;
      else
        ASSERT_EQ(state[i], kStale) << c.name << " record, state byte " << i;
    }
  }
}

bool Empty(const StringHolder& holder) { return holder.buffer == nullptr && holder.length == 0; }

// What a writer sees in a cleared record, whatever absent markers the reset
// sets: no row number, no text, no value and no gap.
TEST(RecordClear, LeavesRecordsThatReadAsEmpty) {
  Instance instance;
  ASSERT_NE(instance.p, nullptr);
  std::memset(&instance.p->state, kStale, sizeof instance.p->state);
  EmptyHeldBesideTheRecords(instance.p);
  ClearTaskRecord(instance.p);
  ClearResourceRecord(instance.p);
  ClearAssignmentRecord(instance.p);

  const TaskRecord& task = instance.p->state.taskRecord;
  EXPECT_EQ(TaskRecordRowNumber(instance.p), 0u);
  EXPECT_TRUE(Empty(task.name) && Empty(task.notesText) && Empty(task.propsText) && Empty(task.linkAddress));
  for (const StringHolder& text : task.customTexts) EXPECT_TRUE(Empty(text));
  EXPECT_EQ(Slot::Value(&task.field5Value), 0.0);
  for (const Slot& number : task.numbers) EXPECT_EQ(Slot::Value(&number), 0.0);
  EXPECT_EQ(task.outlineNumber[0], '\0');
  EXPECT_EQ(task.blankRow, 0);

  const ResourceRecord& resource = instance.p->state.resourceRecord;
  EXPECT_EQ(resource.rowNumber, 0u);
  EXPECT_EQ(resource.uniqueId, 0u);
  EXPECT_TRUE(Empty(resource.name) && Empty(resource.unitLabel) && Empty(resource.linkSubAddress));
  for (const StringHolder& text : resource.texts) EXPECT_TRUE(Empty(text));
  EXPECT_EQ(Slot::Value(&resource.rateA), 0.0);
  EXPECT_EQ(resource.blankRow, 0);

  const AssignmentRecord& assignment = instance.p->state.assignmentRecord;
  EXPECT_EQ(assignment.taskUniqueId, 0u);
  EXPECT_EQ(assignment.resourceUniqueId, 0u);
  EXPECT_TRUE(Empty(assignment.spareText) && Empty(assignment.notesText) && Empty(assignment.linkText));
  for (const StringHolder& text : assignment.texts) EXPECT_TRUE(Empty(text));
  EXPECT_EQ(Slot::Value(&assignment.units), 0.0);
}

}  // namespace
