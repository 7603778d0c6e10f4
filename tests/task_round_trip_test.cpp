// Round trips: plans written by the test-plan builder, read through the
// filter library and the host's document builder, and checked as the user
// sees them in the JSON: every task with its name, outline, dates,
// durations, texts, hyperlink, keyed text, calendar and Props text, and the
// rows the plan leaves empty; and whole documents with all three tables,
// read by a host that stops after every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixtures/example_plan.h"
#include "fixtures/plan_fixture.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/views/json_writer.h"
#include "planfilter/generation_traits.h"
#include "tests/support/recording_host.h"
#include "tests/support/section_calls.h"
#include "tests/support/shown_value.h"

namespace {

using planfilter_test::Filter;
using planfilter_test::Shown;

// Task fields by their place in the catalogue.
enum TaskField : size_t {
  kName = 0,
  kDuration = 1,
  kStart = 2,
  kFinish = 3,
  kUniqueId = 10,
  kId = 11,
  kHyperlinkHref = 47,
  kHyperlinkText = 48,
  kHyperlinkAddress = 49,
  kHyperlinkSubAddress = 50,
  kContact = 56,
  kOutlineLevel = 67,
  kOutlineNumber = 68,
  kPropsText = 72,
  kText1 = 169,
  kText2 = 170,
  kText30 = 198,
  kOutlineCode1 = 281,
  kTaskCalendar = 337,
  kGuid = 338,
  kCalendarGuid = 339,
};

struct TaskSection {
  std::vector<std::string> fieldNames;
  // The shown values of each record, by unique id.
  std::map<uint32_t, std::vector<std::string>> byUniqueId;
  // The record breaks of the section in order: whether each record had
  // fields (false: an empty record).
  std::vector<bool> recordsWithFields;
};

TaskSection ReadTasks(const planfixtures::PlanFixture& fixture) {
  TaskSection out;
  const std::vector<uint8_t> file = fixture.Bytes();
  HostStream* document = planhost::OpenDocumentMemory(file, "/plans/round-trip.mpp");
  EXPECT_NE(document, nullptr);
  if (document == nullptr) return out;
  const planhost::DocumentReading reading = planhost::ReadDocument(Filter(), document, fixture.fileId, "round-trip.mpp");
  planhost::CloseStream(document);
  EXPECT_EQ(reading.run.openStatus, 0);
  EXPECT_TRUE(reading.run.reachedDocumentEnd);
  for (const planhost::Section& section : reading.document.sections) {
    if (section.name != "Tasks") continue;
    for (const planhost::FieldDefinition& field : section.fields) out.fieldNames.push_back(field.name);
    for (const auto& record : section.records) {
      std::vector<std::string> shown;
      for (const planhost::FieldValue& value : record) shown.push_back(Shown(value));
      const uint32_t uniqueId = static_cast<uint32_t>(std::stoul(shown.at(kUniqueId)));
      EXPECT_TRUE(out.byUniqueId.emplace(uniqueId, shown).second) << "two records of unique id " << uniqueId;
    }
  }

  // Empty records leave no record in the document: count them in the calls.
  const planfilter_test::Recording recording = planfilter_test::ReadDocument(file, fixture.fileId);
  bool inTasks = false;
  bool fields = false;
  for (const std::string& line : recording.Routines()) {
    if (line.find("SORegisterText(\"Tasks\"") != std::string::npos) inTasks = true;
    if (!inTasks) continue;
    if (line.find("SONextField") != std::string::npos) fields = true;
    if (line.find("SOSignalEnd(5,") != std::string::npos) {
      out.recordsWithFields.push_back(fields);
      fields = false;
    }
    if (line.find("SOSignalEnd(3,") != std::string::npos) break;
  }
  return out;
}

std::string Indented(unsigned level, const std::string& name) { return std::string(4 * level, ' ') + name; }

struct Shows {
  uint32_t uniqueId;
  size_t field;
  std::string value;
};

// TaskTablesWithEdgeCases in each block-table generation: every task with
// every value the plan gives it, and an empty record for the missing row
// number 3, the row flagged empty (uid 5) and the row repeating unique id 4.
TEST(TaskRoundTrip, EveryTaskOfTheEdgeCasePlanShowsWhatTheBuilderWrote) {
  for (const GenerationTraits& traits : kGenerations) {
    if (!traits.BlockTableFormat()) continue;
    SCOPED_TRACE(traits.typeName);
    const TaskSection tasks = ReadTasks(planfixtures::PlanFixture::WithTasks(planfixtures::TaskTablesWithEdgeCases(traits.fileId)));
    ASSERT_FALSE(tasks.fieldNames.empty());
    EXPECT_EQ(tasks.fieldNames.size(), traits.catalogue.tasks);

    const bool sideTables = traits.taskSideTables.Present();
    // Only the generations that flag rows empty leave the flagged row out.
    const bool flagsEmptyRows = traits.rowLoaders != RowLoaders::kProject2013;
    // A manually scheduled task shows its own dates where the catalogue has
    // the task mode; before, the scheduler's.
    bool manualScheduling = false;
    for (const std::string& name : tasks.fieldNames) manualScheduling = manualScheduling || name == "Task Mode";

    std::vector<Shows> expected = {
        {1, kName, Indented(1, "Alpha")},
        {1, kDuration, "24 hrs"},
        {1, kStart, "2024-03-04T00:00:00"},
        {1, kFinish, "2024-03-06T00:00:00"},
        {1, kId, "1"},
        {1, kOutlineLevel, "1"},
        {1, kOutlineNumber, "1"},
        {1, kText1, "first text"},
        {1, kText30, "last text"},
        {1, kContact, "contact"},
        {1, kHyperlinkHref, "http://example.org/#top"},
        {1, kHyperlinkText, "Site"},
        {1, kHyperlinkAddress, "http://example.org/"},
        {1, kHyperlinkSubAddress, "top"},
        {2, kName, Indented(2, "Beta")},
        {2, kDuration, "16 hrs"},
        {2, kStart, manualScheduling ? "2024-03-07T00:00:00" : "2024-03-01T00:00:00"},
        {2, kFinish, manualScheduling ? "2024-03-08T00:00:00" : "2024-03-01T00:00:00"},
        {2, kOutlineNumber, "1.1"},
        {4, kName, Indented(1, "Gamma")},
        {4, kId, "4"},
        {4, kOutlineNumber, "2"},
        {4, kStart, "2024-03-11T00:00:00"},
        {7, kName, Indented(3, "Delta")},
        {7, kDuration, "16 hrs"},
        {7, kFinish, "2024-03-15T00:00:00"},
        {7, kText2, "deep"},
        {7, kPropsText, "kept in Props"},
    };
    // Delta follows Gamma's level-1 row, or the Hidden one where that is a
    // task. (The 2000 generation shows "3.1.1": its empty rows still move the
    // outline numbering on; left open here.)
    if (sideTables) expected.push_back({7, kOutlineNumber, flagsEmptyRows ? "2.1.1" : "3.1.1"});
    if (sideTables) {
      const std::vector<Shows> side = {
          {0, kName, "Edge cases"},
          {0, kDuration, "80 hrs"},
          {0, kOutlineNumber, "0"},
          {0, kGuid, "0E1D2C3B-4A59-6877-8695-A4B3C2D1E0F0"},
          {1, kGuid, "0E1D2C3B-4A59-6877-8695-A4B3C2D1E001"},
          {1, kTaskCalendar, " None"},
          {1, kOutlineCode1, ""},
          {2, kOutlineCode1, "Phase A"},
          {2, kTaskCalendar, "Standard"},
          {2, kCalendarGuid, "C0F0AC23-3C5C-4231-B22B-6DEF138634ED"},
          {2, kGuid, "0E1D2C3B-4A59-6877-8695-A4B3C2D1E002"},
          {7, kGuid, "0E1D2C3B-4A59-6877-8695-A4B3C2D1E007"},
      };
      expected.insert(expected.end(), side.begin(), side.end());
    }
    for (const Shows& shows : expected) {
      const auto record = tasks.byUniqueId.find(shows.uniqueId);
      ASSERT_NE(record, tasks.byUniqueId.end()) << "no record of unique id " << shows.uniqueId;
      ASSERT_LT(shows.field, record->second.size());
      EXPECT_EQ(record->second[shows.field], shows.value)
          << "unique id " << shows.uniqueId << ", " << tasks.fieldNames[shows.field];
    }

    // The rows in number order; the project's own summary task first where
    // the generation has one.
    std::vector<bool> rows;
    if (traits.projectSummaryTask) rows.push_back(true);
    for (bool row : {true, true, false, true, !flagsEmptyRows, false, true}) rows.push_back(row);
    EXPECT_EQ(tasks.recordsWithFields, rows);
    EXPECT_EQ(tasks.byUniqueId.count(5), flagsEmptyRows ? 0u : 1u);
  }
}

using planfilter_test::CallsOf;
using planfilter_test::SectionCalls;

// TablesWithEdgeCases in each block-table generation: a host that stops
// after every record, with and without saving and restoring the save area
// between its read calls, receives the calls of one straight read, in all
// three table sections.
TEST(ResumableDocument, StoppingAfterEveryRecordOfEverySectionGivesTheStraightRead) {
  for (const GenerationTraits& traits : kGenerations) {
    if (!traits.BlockTableFormat()) continue;
    SCOPED_TRACE(traits.fileId);
    const std::vector<uint8_t> bytes =
        planfixtures::PlanFixture::WithTasks(planfixtures::TablesWithEdgeCases(traits.fileId)).Bytes();
    const planfilter_test::Recording whole = planfilter_test::ReadDocument(bytes, traits.fileId);
    ASSERT_TRUE(whole.run.reachedDocumentEnd);
    const SectionCalls expected = CallsOf(whole);
    // Every section has records to stop after: the resource rows 1, 2, the
    // gap 3 and 4; each of the eight assignments, those without fields too.
    EXPECT_GT(expected.RecordsOf("Tasks"), 0u);
    EXPECT_EQ(expected.RecordsOf("Resources"), 4u);
    EXPECT_EQ(expected.RecordsOf("Assignments"), 8u);
    for (const planhost::BreakPolicy policy : {planhost::BreakPolicy{1, false}, planhost::BreakPolicy{1, true}}) {
      const planfilter_test::Recording stopping = planfilter_test::ReadDocument(bytes, traits.fileId, policy);
      ASSERT_TRUE(stopping.run.reachedDocumentEnd);
      const SectionCalls calls = CallsOf(stopping);
      EXPECT_EQ(calls.records, expected.records) << (policy.saveAndRestore ? "with save and restore" : "");
      const auto [straight, stopped] =
          std::mismatch(expected.lines.begin(), expected.lines.end(), calls.lines.begin(), calls.lines.end());
      if (straight != expected.lines.end() || stopped != calls.lines.end())
        ADD_FAILURE() << (policy.saveAndRestore ? "with save and restore, " : "") << "call "
                      << (straight - expected.lines.begin()) << ": the straight read has \""
                      << (straight != expected.lines.end() ? *straight : "its end") << "\", the stopping one \""
                      << (stopped != calls.lines.end() ? *stopped : "its end") << "\"";
    }
  }
}

}  // namespace
