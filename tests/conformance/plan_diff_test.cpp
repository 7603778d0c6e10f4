// Two versions of a real plan compared: one plan saved in two generations,
// and two different plans.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/diff/diff_report.h"
#include "host/diff/kept_plan.h"
#include "host/diff/plan_diff.h"
#include "host/document/read_document.h"
#include "tests/support/recording_host.h"

namespace planhost {
namespace {

std::string Text(const PlanDiff& diff) {
  std::string text;
  WriteDiffText(diff, [&text](std::string_view piece) { text += piece; });
  return text;
}

std::filesystem::path SharedPlans() { return PLANFILTER_SHARED_PLANS; }

KeptPlan KeepFile(const std::filesystem::path& path) {
  std::string error;
  HostStream* document = OpenDocumentFile(path.string(), &error);
  EXPECT_NE(document, nullptr) << error;
  if (document == nullptr) return {};
  const Identification identification = IdentifyPlanFile(document);
  PlanKeeper keeper;
  StreamDocument(planfilter_test::Filter(), document, identification.fileId.value_or(0), keeper);
  CloseStream(document);
  keeper.plan.file = path.filename().string();
  keeper.plan.formatId = identification.fileId.value_or(0);
  return std::move(keeper.plan);
}

// One version of the application saved the plan in two generations. What
// still differs truly does: the title, which names the file, and so the
// project summary task's name; each task's
// GUID, which the application gives anew on saving in another generation;
// and the preleveled and assignments' baseline dates, which the older
// generation stores as day 0 and the later as no date.
TEST(PlanDiffOnRealPlans, OnePlanInTwoGenerationsDiffersOnlyWhereTheFilesDo) {
  const std::filesystem::path folder = SharedPlans() / "task-text";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no real plans in " << folder;
  const PlanDiff diff = ComparePlans(KeepFile(folder / "task-text-project2010-mpp12.mpp"),
                                     KeepFile(folder / "task-text-project2010-mpp14.mpp"));
  ASSERT_EQ(diff.propertiesChanged.size(), 1u);
  EXPECT_EQ(diff.propertiesChanged[0].key, "Title");
  EXPECT_TRUE(diff.linksAdded.empty() && diff.linksRemoved.empty() && diff.linksChanged.empty());
  const std::set<std::string> explained = {"GUID", "Preleveled Start", "Preleveled Finish", "Baseline Start",
                                           "Baseline Finish"};
  for (const SectionDiff& section : diff.sections) {
    SCOPED_TRACE(section.name);
    EXPECT_TRUE(section.added.empty() && section.removed.empty() && section.recordChanges.empty()) << Text(diff);
    for (const RowChange& row : section.changed) {
      EXPECT_FALSE(row.moved) << row.row.uniqueId;
      for (const ValueChange& field : row.fields) {
        EXPECT_TRUE(explained.contains(field.key) || (row.row.uniqueId == 0 && field.key == "Task Name"))
            << row.row.uniqueId << " " << field.key << ": " << field.oldValue << " -> " << field.newValue;
      }
    }
    if (section.name == "Tasks" || section.name == "Assignments") {
      EXPECT_FALSE(section.newOnlyFields.empty());
    }
  }
}

// The oldest generation lists links as "7FS+8 hrs" by unique id, a later one
// as "7": the same links match, and the names match without the outline
// number the oldest generation writes before them.
TEST(PlanDiffOnRealPlans, LinksAndNamesMatchAcrossTheOldestGeneration) {
  const std::filesystem::path folder = SharedPlans() / "task-links";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no real plans in " << folder;
  const PlanDiff diff = ComparePlans(KeepFile(folder / "task-links-project2003-mpp8.mpp"),
                                     KeepFile(folder / "task-links-project2003-mpp9.mpp"));
  EXPECT_TRUE(diff.linksAdded.empty() && diff.linksRemoved.empty() && diff.linksChanged.empty()) << Text(diff);
  for (const SectionDiff& section : diff.sections)
    for (const RowChange& row : section.changed)
      for (const ValueChange& field : row.fields) EXPECT_NE(field.key, "Task Name") << Text(diff);
}

TEST(PlanDiffOnRealPlans, TwoDifferentPlansDiffer) {
  const std::filesystem::path plans = SharedPlans();
  if (!std::filesystem::exists(plans / "misc")) GTEST_SKIP() << "no real plans in " << plans;
  const PlanDiff diff =
      ComparePlans(KeepFile(plans / "misc/sample98.mpp"), KeepFile(plans / "task-links/task-links-project98-mpp8.mpp"));
  EXPECT_FALSE(diff.Same());
  const std::string text = Text(diff);
  EXPECT_NE(text.find("  - Task "), std::string::npos) << text;
  EXPECT_NE(text.find("\nLinks\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace planhost
