// The task sections of the feature plans that versions saving a later
// generation wrote in an earlier one ("mpp9duration-from14.mpp"): each
// exported task has its record, with its name and its duration. Such plans
// keep their tables in forms of their own (the 2000 generation's task keys
// stand higher), so a reader of the usual form alone loses every task. The
// export of a feature plan is "mspdi<feature>.xml" in the same folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/conformance/plan_cases.h"
#include "tests/conformance/value_families.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {
namespace {

constexpr size_t kFieldName = 0;
constexpr size_t kFieldDuration = 1;
constexpr size_t kFieldUniqueId = 10;

// The feature plans written from another generation, each with its export.
std::vector<std::pair<std::string, std::filesystem::path>> PlansFromLaterVersions(const std::string& folder) {
  static const std::regex kName(R"(mpp\d+([a-z]+)-from\d+\.mpp)");
  std::vector<std::pair<std::string, std::filesystem::path>> plans;
  for (const std::string& file : SharedPlanFiles(folder)) {
    const std::filesystem::path path(file);
    std::smatch match;
    const std::string name = path.filename().string();
    if (!std::regex_match(name, match, kName)) continue;
    plans.emplace_back(file, path.parent_path() / ("mspdi" + match[1].str() + ".xml"));
  }
  return plans;
}

TEST(LaterVersionPlans, EveryExportedTaskHasItsRecordWithItsNameAndDuration) {
  const auto folder = SharedPlansFolder();
  if (!folder) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plans = PlansFromLaterVersions(*folder);
  if (plans.empty()) GTEST_SKIP() << "no plan written from another generation in " << *folder;
  for (const auto& [file, xml] : plans) {
    SCOPED_TRACE(file);
    if (!std::filesystem::is_regular_file(xml)) continue;
    const auto plan = ReadPlanBesideExport(file, xml);
    if (!plan) continue;
    if (plan->exported.taskRows == 0) continue;
    const planhost::Section* tasks = plan->Tasks();
    ASSERT_NE(tasks, nullptr) << "no task section";
    std::map<uint32_t, const std::vector<planhost::FieldValue>*> byUid;
    for (const auto& record : tasks->records)
      if (record.size() > kFieldUniqueId && record[kFieldUniqueId].kind == planhost::FieldValue::Kind::Number)
        byUid.emplace(static_cast<uint32_t>(record[kFieldUniqueId].number), &record);
    for (const ExportedTask& task : plan->exported.tasks) {
      if (task.uid == 0 || task.isNull) continue;
      const auto found = byUid.find(task.uid);
      if (found == byUid.end()) {
        ADD_FAILURE() << "task " << task.uid << ": no record";
        continue;
      }
      const std::vector<planhost::FieldValue>& record = *found->second;
      if (task.name) {
        const std::string& shown = record[kFieldName].text;
        EXPECT_EQ(shown.substr(shown.find_first_not_of(' ')), *task.name) << "task " << task.uid;
      }
      if (const auto hours = task.duration ? IsoDurationHours(*task.duration) : std::nullopt) {
        const auto shown = ShownHours(record[kFieldDuration]);
        ASSERT_TRUE(shown.has_value()) << "task " << task.uid << ": duration \"" << record[kFieldDuration].text << "\"";
        EXPECT_NEAR(*shown, *hours, 1e-4) << "task " << task.uid;
      }
    }
  }
}

}  // namespace
}  // namespace planfilter_test
