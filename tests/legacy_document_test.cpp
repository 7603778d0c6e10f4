// A whole legacy plan (LegacyTablesWithEdgeCases) read through the filter:
// every task, resource and assignment comes out with its outline, links,
// base calendar and joins; and a host that stops after every record, with
// and without saving and restoring the save area between its read calls,
// receives the calls of one straight read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fixtures/legacy_example_plan.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"
#include "tests/support/section_calls.h"
#include "tests/support/shown_value.h"

namespace {

using planfilter_test::CallsOf;
using planfilter_test::SectionCalls;

// The records of each section, by section name, as shown values.
using ShownRecords = std::vector<std::vector<std::string>>;
// Flattens one straight read into text so the test can compare plain strings. Sections are keyed
// by name, and records and fields keep the order in which the reading holds them, so a position in
// the result is also a position in the record. If the stream can't be opened the map comes back
// empty, and the caller's ASSERT on the section counts then ends the test.
std::map<std::string, ShownRecords> ReadSections(const std::vector<uint8_t>& file) {
  std::map<std::string, ShownRecords> sections;
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/legacy.mpp");
  // An ASSERT macro returns without a value, which doesn't compile in a function that returns a
  // map. Hence EXPECT together with an explicit return.
  EXPECT_NE(document, nullptr);
  if (document == nullptr) return sections;
  const planhost::DocumentReading reading =
      planhost::ReadDocument(planfilter_test::Filter(), document, kFileIdProject98, "legacy.mpp");
  planhost::CloseStream(document);
  // These two checks don't stop the function: after a failed or partial read, whatever sections
  // were gathered are still returned.
  EXPECT_EQ(reading.run.openStatus, 0);
  EXPECT_TRUE(reading.run.reachedDocumentEnd);
  for (const planhost::Section& section : reading.document.sections) {
    // The lookup creates the entry even when the section has no records, so count() tells a
    // missing section from an empty one. Sections that share a name would have their records
    // appended to the same list.
    ShownRecords& records = sections[section.name];
    for (const auto& record : section.records) {
      std::vector<std::string> shown;
      for (const planhost::FieldValue& value : record) shown.push_back(planfilter_test::Shown(value));
      records.push_back(shown);
    }
  }
  return sections;
}

// Fields of the catalogues.
constexpr size_t kTaskName = 0, kTaskPredecessors = 4, kTaskUniqueId = 10, kTaskId = 11, kTaskOutlineLevel = 67,
                 kTaskOutlineNumber = 68, kTaskSuccessors = 75, kTaskNotes = 199;
// Zero-based positions within a record, as for the tasks above. They must follow the order of the
// filter's fields; if a field is inserted before one of them, the tests compare the wrong column.
constexpr size_t kResourceName = 0, kResourceBaseCalendar = 8, kResourceUniqueId = 10;
constexpr size_t kAssignmentTaskId = 0, kAssignmentTaskName = 1, kAssignmentResourceName = 2,
                 kAssignmentResourceId = 3;

// A record that is too short yields a text such as "(no field 75)" instead of an out-of-range
// read, so the comparison fails and its message names the field.
std::string At(const std::vector<std::string>& record, size_t field) {
  return field < record.size() ? record[field] : "(no field " + std::to_string(field) + ")";
}

TEST(LegacyDocument, EveryTableShowsItsRowsWithOutlineLinksCalendarsAndJoins) {
  const auto sections = ReadSections(planfixtures::LegacyTablesWithEdgeCases().Fixture().Bytes());
  ASSERT_EQ(sections.count("Tasks"), 1u);
  ASSERT_EQ(sections.count("Resources"), 1u);
  ASSERT_EQ(sections.count("Assignments"), 1u);

  // Tasks in row order: the name field carries the indentation and the
  // outline number; links show their types and lags, a hidden link nothing
  // but the comma before it.
  struct TaskShows {
    const char* uniqueId;
    const char* id;
    const char* level;
    const char* outlineNumber;
    const char* name;
    const char* predecessors;
    const char* successors;
    const char* notes = " ";  // the text of the task's RTF notes; a blank without
  };
  const TaskShows tasks[] = {
      {"1", "1", "1", "1", "    1 Design", "", ""},
      {"2", "2", "2", "1.1", "        1.1 Sketch", "", "5FS,7SS-1 hrs"},
      {"5", "3", "2", "1.2", "        1.2 Review", "2FS", "7FS+8 hrs,8SF+25 mins", "Check the drawings"},
      {"4", "4", "1", "2", "    2 Build", "", ""},
      {"7", "5", "2", "2.1", "        2.1 Frame", "5FS+8 hrs,2SS-1 hrs", "8FF+40 hrs"},
      {"8", "6", "1", "3", "    3 Hand over", "7FF+40 hrs,5SF+25 mins,", ""},
  };
  const ShownRecords& taskRecords = sections.at("Tasks");
  ASSERT_EQ(taskRecords.size(), std::size(tasks));
  for (size_t k = 0; k < std::size(tasks); ++k) {
    const TaskShows& task = tasks[k];
    const std::vector<std::string>& record = taskRecords[k];
    SCOPED_TRACE(std::string("task ") + task.uniqueId);
    EXPECT_EQ(At(record, kTaskUniqueId), task.uniqueId);
    EXPECT_EQ(At(record, kTaskId), task.id);
    EXPECT_EQ(At(record, kTaskOutlineLevel), task.level);
    EXPECT_EQ(At(record, kTaskOutlineNumber), task.outlineNumber);
    EXPECT_EQ(At(record, kTaskName), task.name);
    EXPECT_EQ(At(record, kTaskPredecessors), task.predecessors);
    EXPECT_EQ(At(record, kTaskSuccessors), task.successors);
    EXPECT_EQ(At(record, kTaskNotes), task.notes);
  }

  // Resources with the name of their calendar's base calendar; a calendar
  // without a name shows none.
  struct ResourceShows {
    const char* uniqueId;
    const char* name;
    const char* baseCalendar;
  };
  const ResourceShows resources[] = {{"1", "Ann", "Standard"}, {"2", "Crane", "Night Shift"}, {"3", "Cash", ""}};
  const ShownRecords& resourceRecords = sections.at("Resources");
  ASSERT_EQ(resourceRecords.size(), std::size(resources));
  for (size_t k = 0; k < std::size(resources); ++k) {
    SCOPED_TRACE(std::string("resource ") + resources[k].uniqueId);
    EXPECT_EQ(At(resourceRecords[k], kResourceUniqueId), resources[k].uniqueId);
    EXPECT_EQ(At(resourceRecords[k], kResourceName), resources[k].name);
    EXPECT_EQ(At(resourceRecords[k], kResourceBaseCalendar), resources[k].baseCalendar);
  }

  // Assignments in stream order, joined to their task and resource; one
  // without a resource shows "Unassigned" and no resource ID.
  struct AssignmentShows {
    const char* taskId;
    const char* taskName;
    const char* resourceName;
    const char* resourceId;
  };
  const AssignmentShows assignments[] = {{"2", "Sketch", "Ann", "1"},
                                         {"2", "Sketch", "Crane", "2"},
                                         {"3", "Review", "Unassigned", ""},
                                         {"5", "Frame", "Cash", "3"},
                                         {"6", "Hand over", "Unassigned", ""}};
  const ShownRecords& assignmentRecords = sections.at("Assignments");
  ASSERT_EQ(assignmentRecords.size(), std::size(assignments));
  for (size_t k = 0; k < std::size(assignments); ++k) {
    SCOPED_TRACE("assignment " + std::to_string(k + 1));
    EXPECT_EQ(At(assignmentRecords[k], kAssignmentTaskId), assignments[k].taskId);
    EXPECT_EQ(At(assignmentRecords[k], kAssignmentTaskName), assignments[k].taskName);
    EXPECT_EQ(At(assignmentRecords[k], kAssignmentResourceName).rfind(assignments[k].resourceName, 0), 0u)
        << At(assignmentRecords[k], kAssignmentResourceName);
    EXPECT_EQ(At(assignmentRecords[k], kAssignmentResourceId), assignments[k].resourceId);
  }
}

TEST(LegacyDocument, StoppingAfterEveryRecordOfEverySectionGivesTheStraightRead) {
  const std::vector<uint8_t> bytes = planfixtures::LegacyTablesWithEdgeCases().Fixture().Bytes();
  const planfilter_test::Recording whole = planfilter_test::ReadDocument(bytes, kFileIdProject98);
  ASSERT_TRUE(whole.run.reachedDocumentEnd);
  const SectionCalls expected = CallsOf(whole);
  // Fixed counts, equal to the rows expected in the test above, keep two equally incomplete reads
  // from passing as a match.
  EXPECT_EQ(expected.RecordsOf("Tasks"), 6u);
  EXPECT_EQ(expected.RecordsOf("Resources"), 3u);
  EXPECT_EQ(expected.RecordsOf("Assignments"), 5u);
  // The first policy only stops, the second also saves and restores at the same pace, so a failure
  // in the second alone points to the save area. The third leaves a record between stops.
  for (const planhost::BreakPolicy policy : {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true},
                                             planhost::BreakPolicy{2, true}}) {
    SCOPED_TRACE("stopping every " + std::to_string(policy.stopEveryRecords) + " records" +
                 (policy.saveAndRestore ? ", with save and restore" : ""));
    const planfilter_test::Recording stopping = planfilter_test::ReadDocument(bytes, kFileIdProject98, policy);
    // Fatal for the whole test: if one policy doesn't reach the end, the policies after it aren't
    // tried.
    ASSERT_TRUE(stopping.run.reachedDocumentEnd);
    EXPECT_FALSE(stopping.run.stalled);
    const SectionCalls calls = CallsOf(stopping);
    EXPECT_EQ(calls.records, expected.records);
    // Comparing the difference as text makes a failure print where the two call sequences part.
    EXPECT_EQ(planfilter_test::FirstDifference(expected, calls), "");
  }
}

}  // namespace
