// The predecessor and successor fields of every task of every block-table
// plan that has an XML export beside it: the predecessors are the export's
// PredecessorLink/PredecessorUID of the task, the successors the tasks whose
// predecessor it is. One case per plan, so that a failure names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// The lists as the field shows them, "12,15"; a plan without a link table
// shows one blank in every task, which is no id either.
std::vector<uint32_t> IdsOf(const std::string& shown, bool* malformed) {
  std::vector<uint32_t> ids;
  if (shown.empty() || shown == " ") return ids;
  size_t at = 0;
  while (at <= shown.size()) {
    const size_t comma = std::min(shown.find(',', at), shown.size());
    const std::string digits = shown.substr(at, comma - at);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
      *malformed = true;
      return ids;
    }
    ids.push_back(static_cast<uint32_t>(std::stoul(digits)));
    at = comma + 1;
  }
  return ids;
}

std::string Listed(const std::vector<uint32_t>& ids) {
  std::string text;
  for (uint32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

class RealPlanLinks : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanLinks, EveryTaskListsTheExportsLinks) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  const PlanExport* exported = &plan->exported;
  const planhost::Section* tasks = plan->Tasks();
  if (exported->taskRows == 0) return;  // no task section: the task conformance test checks that
  ASSERT_NE(tasks, nullptr) << "no task section";
  size_t uniqueIdField = 0, predecessorsField = 0, successorsField = 0;
  for (size_t i = 0; i < tasks->fields.size(); ++i) {
    if (tasks->fields[i].name == "Unique ID") uniqueIdField = i;
    if (tasks->fields[i].name == "Predecessors") predecessorsField = i;
    if (tasks->fields[i].name == "Successors") successorsField = i;
  }
  ASSERT_NE(predecessorsField, 0u);
  ASSERT_NE(successorsField, 0u);

  // The export's successors of each task, in the export's task order.
  std::map<uint32_t, std::vector<uint32_t>> exportedSuccessors;
  bool anyLink = false;
  for (const ExportedTask& task : exported->tasks)
    for (uint32_t predecessor : task.predecessorUids) {
      exportedSuccessors[predecessor].push_back(task.uid);
      anyLink = true;
    }

  std::map<uint32_t, const std::vector<planhost::FieldValue>*> byUid;
  for (const auto& record : tasks->records)
    if (uniqueIdField < record.size() && record[uniqueIdField].kind == planhost::FieldValue::Kind::Number)
      byUid.emplace(static_cast<uint32_t>(record[uniqueIdField].number), &record);

  size_t compared = 0;
  for (const ExportedTask& task : exported->tasks) {
    if (task.isNull) continue;
    const auto record = byUid.find(task.uid);
    if (record == byUid.end()) continue;  // the task conformance test names missing records
    const std::vector<planhost::FieldValue>& values = *record->second;
    struct List {
      const char* name;
      size_t field;
      std::vector<uint32_t> expected;
    } const lists[] = {{"predecessors", predecessorsField, task.predecessorUids},
                       {"successors", successorsField, exportedSuccessors[task.uid]}};
    for (const List& list : lists) {
      const std::string shown = Shown(values.at(list.field));
      bool malformed = false;
      const std::vector<uint32_t> ids = IdsOf(shown, &malformed);
      EXPECT_FALSE(malformed) << "task " << task.uid << ", " << list.name << ": \"" << shown << "\"";
      // A plan with links shows an empty list where a task has none; only
      // a plan without them shows the blank.
      EXPECT_EQ(shown == " ", !anyLink) << "task " << task.uid << ", " << list.name << ": \"" << shown << "\"";
      // The order of the file's links is the order of the export.
      EXPECT_EQ(Listed(ids), Listed(list.expected)) << "task " << task.uid << ", " << list.name;
    }
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "no task of the export has a record";
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanLinks, testing::ValuesIn(PlansWithExports()), CaseName);

}  // namespace
}  // namespace planfilter_test
