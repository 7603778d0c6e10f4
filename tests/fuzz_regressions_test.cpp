// Replays every input the plan fuzzer has found (fuzz/regressions) through the
// fuzz harness: each must end without a crash, a sanitizer report, a leak or
// a stall. Inputs the harness builds itself are replayed too, so that the
// harness is exercised when the folder holds nothing yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "fuzz/plan_fuzz_harness.h"
#include "host/engine/filter_library.h"
#include "fixtures/property_set_writer.h"
#include "fixtures/task_table_writer.h"
#include "planfilter/host_interface.h"
#include "platform/heap_test_controls.h"
#include "tests/support/fake_support_filter.h"
#include "tests/support/recording_host.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

planfuzz::PlanRunResult Replay(const std::vector<uint8_t>& input) {
  return planfuzz::RunPlanInput(input.data(), input.size());
}

std::vector<uint8_t> Summary() {
  planfixtures::PropertySection summary(planfixtures::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddString(2, "Replayed plan").AddFiletime(13, 133497810000000000ull);
  return planfixtures::PropertySetStream({summary});
}

// The harness drives the filter linked into the program; it must answer as
// the library a host loads does.
TEST(FuzzRegressions, InProcessFilterAnswersAsTheLoadedLibrary) {
  std::string error;
  const auto linked = planhost::FilterLibrary::FromEntryPoints(&VwGetInfo, &VwGetRtns, &error);
  ASSERT_NE(linked, nullptr) << error;
  const planhost::FilterLibrary& loaded = planfilter_test::Filter();
  EXPECT_EQ(linked->fileIds, loaded.fileIds);
  EXPECT_EQ(linked->saveAreaBytes, loaded.saveAreaBytes);
  EXPECT_EQ(linked->Symbol("VwGetInfo"), nullptr);
  EXPECT_EQ(planhost::FilterLibrary::FromEntryPoints(nullptr, &VwGetRtns, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

// Notes reach the document through the host's own RTF filter nested in the
// plan filter, even where a fake was registered in its place, and through
// none when the input takes it away; either way every support filter the
// plan filter opened is closed.
TEST(FuzzRegressions, NotesRunTheHostsRtfFilterUnlessTheInputTakesItAway) {
  using planfixtures::TaskSpec;
  using planfixtures::VarItem;
  constexpr uint16_t fileId = kFileIdProject2010;
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  plan.tasks.push_back(TaskSpec{.uniqueId = 1,
                                .name = u"Design",
                                .extraItems = {VarItem::Notes(fileId, R"({\rtf1\ansi Plain \b words\b0\par})")}});
  auto input = [&](uint8_t moreOptions) {
    planfuzz::InputWriter writer(fileId);
    writer.Options(0, moreOptions);
    EXPECT_TRUE(writer.AddStream("\x05" "SummaryInformation", Summary()));
    for (const auto& [path, bytes] : plan.Streams())
      EXPECT_TRUE(writer.AddStream(planfuzz::PlanStorageName(fileId) + "/" + path, bytes)) << path;
    return writer.Bytes();
  };

  planfilter_test::FakeSupportFilter fake;
  const planfuzz::PlanRunResult nested = Replay(input(0));
  EXPECT_EQ(planfuzz::RunFault(nested), "");
  EXPECT_NE(nested.json.find("\"Plain words\""), std::string::npos) << nested.json;
  EXPECT_TRUE(fake.runs().empty());

  const planfuzz::PlanRunResult alone = Replay(input(planfuzz::kNoSupportFilter));
  EXPECT_EQ(planfuzz::RunFault(alone), "");
  EXPECT_NE(alone.json.find("Design\""), std::string::npos) << alone.json;  // after its outline indentation
  EXPECT_EQ(alone.json.find("Plain"), std::string::npos) << alone.json;
}

// Header byte 3 reaches the allocations late in a plan with tasks, resources
// and assignments, past the first 255: the last one fails in the assignment
// section, is reported as exhausted memory and leaves nothing behind; a byte
// past the plan's allocations fails none.
TEST(FuzzRegressions, TheAllocationByteReachesTheLateAllocationsOfAStaffedPlan) {
  using planfixtures::VarItem;
  constexpr uint16_t fileId = kFileIdProject2010;
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  for (uint32_t k = 1; k <= 60; ++k) {
    plan.tasks.push_back(planfixtures::TaskSpec{.uniqueId = k, .name = u"Task"});
    plan.resources.push_back(planfixtures::ResourceSpec{.uniqueId = k, .name = u"Resource"});
    plan.assignments.push_back(planfixtures::AssignmentSpec{
        .uniqueId = k, .taskUniqueId = k, .resourceUniqueId = k, .items = {VarItem::Text(16484, u"text")}});
  }
  auto input = [&](uint8_t failAllocation) {
    planfuzz::InputWriter writer(fileId);
    writer.Options(0, 0, failAllocation);
    EXPECT_TRUE(writer.AddStream("\x05" "SummaryInformation", Summary()));
    for (const auto& [path, bytes] : plan.Streams())
      EXPECT_TRUE(writer.AddStream(planfuzz::PlanStorageName(fileId) + "/" + path, bytes)) << path;
    return writer.Bytes();
  };
  const std::string outOfMemory = "{\"code\": " + std::to_string(kAbortOutOfMemory) + ",";

  PlatformResetAllocationCalls();
  const planfuzz::PlanRunResult clean = Replay(input(0));
  const auto allocations = static_cast<uint32_t>(PlatformAllocationCalls());
  ASSERT_EQ(planfuzz::RunFault(clean), "");
  ASSERT_EQ(clean.json.find(outOfMemory), std::string::npos);
  ASSERT_GT(allocations, 255u) << "the plan makes too few allocations to show the late ones";

  const uint8_t late = planfuzz::FailAllocationByte(allocations);
  EXPECT_GT(planfuzz::FailedAllocation(late), allocations - planfuzz::kFailAllocationStep);
  EXPECT_LE(planfuzz::FailedAllocation(late), allocations);
  const planfuzz::PlanRunResult failed = Replay(input(late));
  EXPECT_EQ(planfuzz::RunFault(failed), "");
  EXPECT_NE(failed.json.find(outOfMemory), std::string::npos);
  // The failure came late: everything before the assignments is as read.
  const auto beforeAssignments = [](const std::string& json) { return json.substr(0, json.find("\"Assignments\"")); };
  EXPECT_EQ(beforeAssignments(failed.json), beforeAssignments(clean.json));

  const planfuzz::PlanRunResult beyond = Replay(input(0xFF));
  EXPECT_GT(planfuzz::FailedAllocation(0xFF), allocations);
  EXPECT_EQ(beyond.json.find(outOfMemory), std::string::npos);
  EXPECT_EQ(planfuzz::RunFault(beyond), "");
}

TEST(FuzzRegressions, FoundInputsEndCleanly) {
  const fs::path folder = PLANFILTER_FUZZ_REGRESSIONS;
  std::vector<fs::path> inputs;
  if (fs::is_directory(folder))
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().filename() != "README.md") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const planfuzz::PlanRunResult result = Replay(ReadFile(input));
    EXPECT_TRUE(result.documentWritten);
    EXPECT_EQ(planfuzz::RunFault(result), "");
  }
}

TEST(FuzzRegressions, GeneratedInputsReachTheFilterAndEndCleanly) {
  for (uint16_t fileId : planfuzz::kGenerationFileIds) {
    SCOPED_TRACE(fileId);
    // Every table there and empty, the host stopping after every record and
    // saving the save area in between.
    planfuzz::InputWriter tables(fileId);
    tables.Options(1 | planfuzz::kSaveAndRestore, planfuzz::kKeepTrace);
    for (const std::string& path : planfuzz::StreamPaths(fileId))
      ASSERT_TRUE(tables.AddStream(path, path == "\x05" "SummaryInformation" ? Summary() : std::vector<uint8_t>{}));
    planfuzz::PlanRunResult result = Replay(tables.Bytes());
    ASSERT_TRUE(result.documentWritten);
    EXPECT_EQ(result.fileId, fileId);
    EXPECT_TRUE(result.run.fileIdHandled);
    EXPECT_NE(result.run.openStatus, 0xFFFF) << "VwStreamOpen was not called";
    EXPECT_EQ(planfuzz::RunFault(result), "");

    // The same with every table stream full of one repeated byte, a small
    // reader buffer and 32-bit positions.
    planfuzz::InputWriter damaged(fileId);
    damaged.Options(planfuzz::k32BitPositions, 2);
    for (const std::string& path : planfuzz::StreamPaths(fileId))
      damaged.AddStream(path, path == "\x05" "SummaryInformation" ? Summary() : std::vector<uint8_t>(3000, 0xFF));
    result = Replay(damaged.Bytes());
    EXPECT_EQ(planfuzz::RunFault(result), "");
  }
  // Inputs cut short: no header at all, a header alone, a chunk whose length
  // runs past the end.
  for (const std::vector<uint8_t>& input :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 0, 0, 0}, std::vector<uint8_t>{1, 0, 0, 0, 0, 0xFF, 0xFF, 7}})
    EXPECT_EQ(planfuzz::RunFault(Replay(input)), "");
}

}  // namespace
