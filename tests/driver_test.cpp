// The host driving whole documents through the loaded filter: the call trace
// of an open and close, refusals, break policies and the progress guard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "fixtures/assignment_table_writer.h"
#include "fixtures/example_plan.h"
#include "fixtures/legacy_example_plan.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/resource_table_writer.h"
#include "fixtures/task_table_writer.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/engine/output_host.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/recording_host.h"
#include "planfilter/generation_traits.h"

namespace {

using planfilter_test::ReadDocument;

// The lines from the first one equal to `from` to the end.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& from) {
  const auto start = std::find(lines.begin(), lines.end(), from);
  return std::vector<std::string>(start, lines.end());
}

TEST(Driver, TracesTheEntryPointAndRoutineCallsOfADocument) {
  const auto recording = ReadDocument(planfixtures::PropertiesOnlyPlan().Bytes(), kFileIdProject2000);
  EXPECT_EQ(recording.run.openStatus, 0);
  EXPECT_TRUE(recording.run.reachedDocumentEnd);
  EXPECT_FALSE(recording.run.stalled);

  const std::vector<std::string> lines = recording.trace.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "VwAllocProc() -> 1");
  EXPECT_EQ(lines[1], "VwLocalUp()");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("VwSetSoRtn(", 0) == 0; }),
            static_cast<long>(planhost::OutputHost::Routines().size()));
  // The entry-point calls: the summary section, then a section call that
  // finds no table with rows, and a read that ends the document.
  std::vector<std::string> entryPoints;
  for (const std::string& line : LinesFrom(lines, "VwSetUser()"))
    if (line.rfind("  ", 0) != 0) entryPoints.push_back(line);
  EXPECT_EQ(entryPoints, (std::vector<std::string>{
                             "VwSetUser()",
                             "VwStreamOpen(1224) -> 0",
                             "VwStreamSection() -> 0",
                             "VwStreamRead() -> 0",
                             "VwStreamSection() -> 0",
                             "VwStreamRead() -> 0",
                             "VwStreamClose()",
                             "VwLocalDown()",
                             "VwFreeProc()",
                         }));
  EXPECT_EQ(lines[lines.size() - 4], "  SOSignalEnd(2, 0) -> 0");
}

TEST(Driver, ARefusedDocumentIsNeitherReadNorClosed) {
  const std::vector<uint8_t> notCompound(600, 'x');
  const auto recording = ReadDocument(notCompound, kFileIdProject2007);
  EXPECT_EQ(recording.run.openStatus, 12);
  EXPECT_FALSE(recording.run.reachedDocumentEnd);
  const std::vector<std::string> lines = recording.trace.Lines();
  EXPECT_EQ(LinesFrom(lines, "VwStreamOpen(1226) -> 12"),
            (std::vector<std::string>{"VwStreamOpen(1226) -> 12", "VwLocalDown()", "VwFreeProc()"}));
}

TEST(Driver, AFileIdTheFilterDoesNotListIsNotOpened) {
  const auto recording = ReadDocument(planfixtures::PropertiesOnlyPlan().Bytes(), 1227);
  EXPECT_FALSE(recording.run.fileIdHandled);
  EXPECT_FALSE(recording.run.allocated);
  EXPECT_EQ(recording.trace.Lines(), (std::vector<std::string>{"# the filter does not handle file id 1227"}));
}

// The routine calls of a reading, with the host's answers to record breaks
// left out: those are what the policies change.
std::vector<std::string> WithoutRecordAnswers(std::vector<std::string> routines) {
  for (std::string& line : routines)
    if (line.rfind("SOSignalEnd(5, 0) -> ", 0) == 0) line = "SOSignalEnd(5, 0)";
  return routines;
}

TEST(Driver, EveryBreakPolicyGivesTheSameOutput) {
  const std::vector<uint8_t> plan = planfixtures::PropertiesOnlyPlan().Bytes();
  const auto reference = WithoutRecordAnswers(ReadDocument(plan, kFileIdProject2000).Routines());
  const planhost::BreakPolicy policies[] = {{1, false}, {1, true}, {2, true}, {0, true}};
  for (const planhost::BreakPolicy& policy : policies) {
    SCOPED_TRACE("stop every " + std::to_string(policy.stopEveryRecords) +
                 (policy.saveAndRestore ? " with save and restore" : ""));
    const auto recording = ReadDocument(plan, kFileIdProject2000, policy);
    EXPECT_TRUE(recording.run.reachedDocumentEnd);
    EXPECT_EQ(WithoutRecordAnswers(recording.Routines()), reference);
  }
}

TEST(Driver, EndsADocumentWhoseFilterStopsMakingProgress) {
  std::string error;
  auto stalling = planhost::FilterLibrary::Load(PLANFILTER_STALLING_FILTER_PATH, &error);
  ASSERT_NE(stalling, nullptr) << error;
  HostStream* document = planhost::OpenDocumentMemory(planfixtures::PropertiesOnlyPlan().Bytes(), "/plans/stall.mpp");
  planhost::OutputHost output;
  planhost::CallTrace trace;
  const planhost::DocumentRun run =
      planhost::DriveDocument(*stalling, document, kFileIdProject2000, output, planhost::BreakPolicy{1, true}, &trace);
  planhost::CloseStream(document);

  EXPECT_TRUE(run.stalled);
  EXPECT_EQ(run.stallReason, "a read call emitted no break");
  EXPECT_EQ(run.readCalls, 1u);
  EXPECT_FALSE(run.reachedDocumentEnd);
  const std::vector<std::string> lines = trace.Lines();
  EXPECT_EQ(LinesFrom(lines, "VwStreamRead() -> 0"),
            (std::vector<std::string>{"VwStreamRead() -> 0", "# document ended by the host: a read call emitted no break",
                                      "VwStreamClose()", "VwLocalDown()", "VwFreeProc()"}));
}

TEST(Driver, EveryAllocationFailureEndsCleanly) {
  const std::vector<uint8_t> plan = planfixtures::PropertiesOnlyPlan().Bytes();
  const auto reference = ReadDocument(plan, kFileIdProject2000).Routines();
  const uint64_t runs = planfilter_test::ForEachAllocationFailure([&](uint64_t n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    const auto recording = ReadDocument(plan, kFileIdProject2000);
    // Without an instance there is no document. With one, a reader that
    // could not be made is reported, and the document is refused (its
    // summary information is unreadable) or read to its end without the
    // table concerned; when nothing failed it is whole.
    if (!recording.run.allocated) {
      EXPECT_TRUE(recording.Routines().empty());
    } else if (recording.run.openStatus != 0) {
      EXPECT_EQ(recording.run.openStatus, 9);
      EXPECT_EQ(recording.Routines(), std::vector<std::string>{"SOAbort(30)"});
    } else {
      EXPECT_TRUE(recording.run.reachedDocumentEnd);
      const auto routines = recording.Routines();
      if (routines != reference) {
        EXPECT_EQ(routines.front(), "SOAbort(30)");
      }
    }
  });
  EXPECT_GT(runs, 1u);
}

// Memory running out in the table sections and in legacy documents:
// tests/out_of_memory_test.cpp.

TEST(Driver, LoadRefusesWhatIsNotAFilter) {
  std::string error;
  EXPECT_EQ(planhost::FilterLibrary::Load("/nonexistent/libplanfilter.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
  // A shared library without the filter's entry points: the platform layer beside it.
  std::string platform = PLANFILTER_LIBRARY_PATH;
  platform.replace(platform.rfind('/') + 1, std::string::npos, "libplanplatform.so");
  error.clear();
  EXPECT_EQ(planhost::FilterLibrary::Load(platform, &error), nullptr);
  EXPECT_NE(error.find("is not a filter"), std::string::npos) << error;
}

}  // namespace

// A caller's cancel flag ends the document at the next record break (the
// host answers a break before its sinks hear of it, so the record after the
// one that set the flag still comes): the filter is asked to return, no read
// call follows, and the document is closed and freed as after a whole reading.
TEST(Driver, ACancelFlagEndsTheDocumentAtTheNextRecord) {
  class CancelAfterRecords : public planhost::DocumentCollector {
   public:
    CancelAfterRecords(std::atomic<bool>& cancel, size_t records) : cancel_(cancel), left_(records) {}
    void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
      DocumentCollector::Record(section, values);
      if (--left_ == 0) cancel_ = true;
    }

   private:
    std::atomic<bool>& cancel_;
    size_t left_;
  };
  std::string error;
  auto library = planhost::FilterLibrary::Load(PLANFILTER_LIBRARY_PATH, &error);
  ASSERT_NE(library, nullptr) << error;
  for (const bool saveAndRestore : {false, true}) {
    std::atomic<bool> cancel{false};
    CancelAfterRecords consumer(cancel, 3);
    HostStream* document = planhost::OpenDocumentMemory(planfixtures::ExamplePlan().Bytes(), "/plans/example.mpp");
    planhost::BreakPolicy policy{0, saveAndRestore};
    policy.cancel = &cancel;
    const planhost::DocumentRun run =
        planhost::StreamDocument(*library, document, planfixtures::kExamplePlanFileId, consumer, policy);
    planhost::CloseStream(document);
    EXPECT_TRUE(run.cancelled);
    EXPECT_FALSE(run.reachedDocumentEnd);
    EXPECT_FALSE(run.stalled);
    size_t records = 0;
    for (const planhost::Section& section : consumer.document.sections) records += section.records.size();
    EXPECT_EQ(records, 4u);
  }
}
