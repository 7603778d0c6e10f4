// The predecessor and successor fields of every task of every block-table
// plan that has an XML export beside it: the predecessors are the export's
// PredecessorLink/PredecessorUID of the task, the successors the tasks whose
// predecessor it is. The legacy plans' fields carry each link's type and lag
// too ("7FS+8 hrs"), compared with the export's Type and LinkLag. One case
// per plan, so that a failure names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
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

// A link of a legacy list: the linked task, the type and the lag in tenths
// of a minute, with the unit the lag is shown in (empty without a lag).
struct ListedLink {
  uint32_t uid = 0;
  std::string type;
  int64_t lag = 0;
  std::string lagUnit;
  bool operator==(const ListedLink&) const = default;
};

// The export's Type, as the fields write it.
constexpr const char* kLinkTypes[] = {"FF", "FS", "SF", "SS"};
// The lag units the fields write, in tenths of a minute.
struct LagUnit {
  const char* suffix;
  int64_t tenths;
};
constexpr LagUnit kLagUnits[] = {{" hrs", 600}, {" mins", 10}};
// The export's LagFormat codes, as units of the same names (an elapsed
// format beside each).
struct LagFormat {
  uint32_t first, last;
  const char* suffix;
};
constexpr LagFormat kLagFormats[] = {{3, 4, " mins"}, {5, 6, " hrs"}, {7, 8, " days"}, {9, 10, " wks"}};

// "7FS+8 hrs,9SS": the links of a legacy field; nullopt for text that is
// not such a list. An empty field has none.
std::optional<std::vector<ListedLink>> LegacyLinksOf(const std::string& shown) {
  std::vector<ListedLink> links;
  if (shown.empty()) return links;
  size_t at = 0;
  while (true) {
    ListedLink link;
    const size_t digits = shown.find_first_not_of("0123456789", at);
    if (digits == at || digits == std::string::npos || digits + 2 > shown.size()) return std::nullopt;
    link.uid = static_cast<uint32_t>(std::stoul(shown.substr(at, digits - at)));
    link.type = shown.substr(digits, 2);
    at = digits + 2;
    if (at < shown.size() && (shown[at] == '+' || shown[at] == '-')) {
      const int64_t sign = shown[at] == '+' ? 1 : -1;
      const size_t number = shown.find_first_not_of("0123456789", at + 1);
      if (number == at + 1 || number == std::string::npos) return std::nullopt;
      const int64_t magnitude = std::stoll(shown.substr(at + 1, number - at - 1));
      const LagUnit* unit = nullptr;
      for (const LagUnit& candidate : kLagUnits)
        if (shown.compare(number, std::string(candidate.suffix).size(), candidate.suffix) == 0) unit = &candidate;
      if (unit == nullptr) return std::nullopt;
      link.lag = sign * magnitude * unit->tenths;
      link.lagUnit = unit->suffix;
      at = number + std::string(unit->suffix).size();
    }
    links.push_back(link);
    if (at == shown.size()) return links;
    if (shown[at] != ',') return std::nullopt;
    ++at;
  }
}

std::string Listed(const std::vector<ListedLink>& links) {
  std::string text;
  for (const ListedLink& link : links) {
    if (!text.empty()) text += ",";
    text += std::to_string(link.uid) + link.type;
    if (link.lag != 0) text += (link.lag > 0 ? "+" : "") + std::to_string(link.lag) + link.lagUnit;
  }
  return text;
}

// The exported link as the field lists it, with the unit of its LagFormat.
ListedLink ListedOf(uint32_t uid, const ExportedLink& link) {
  ListedLink listed;
  listed.uid = uid;
  if (link.type && *link.type < std::size(kLinkTypes)) listed.type = kLinkTypes[*link.type];
  listed.lag = link.lag.value_or(0);
  if (listed.lag != 0)
    for (const LagFormat& format : kLagFormats)
      if (link.lagFormat && *link.lagFormat >= format.first && *link.lagFormat <= format.last)
        listed.lagUnit = format.suffix;
  return listed;
}

// Lists that differ only in the units of their lags.
bool SameButLagUnits(std::vector<ListedLink> a, std::vector<ListedLink> b) {
  for (auto* list : {&a, &b})
    for (ListedLink& link : *list) link.lagUnit.clear();
  return a == b;
}

// A lag of lag-unit code 7 (days) or 9 (weeks) is written in whole hours.
constexpr const char* kLagsInHours = "the lag-unit codes 7 (days) and 9 (weeks) are written in whole hours";
constexpr KnownRowDifference kKnownLegacyDifferences[] = {
    {"task-links-", kEveryRow, "LagUnit", nullptr, nullptr, kLagsInHours},
    {"sample98.mpp", kEveryRow, "LagUnit", nullptr, nullptr, kLagsInHours},
};

class LegacyPlanLinks : public testing::TestWithParam<std::string> {};

// Every task of a legacy plan lists the export's predecessors and
// successors, in the export's order, each with its type and lag; a lag is
// compared in tenths of a minute, and its unit with the export's
// LagFormat.
TEST_P(LegacyPlanLinks, EveryTaskListsTheExportsLinksWithTypesAndLags) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  const planhost::Section* tasks = plan->Tasks();
  ASSERT_NE(tasks, nullptr) << "no task section";
  size_t uniqueIdField = 0, predecessorsField = 0, successorsField = 0;
  for (size_t i = 0; i < tasks->fields.size(); ++i) {
    if (tasks->fields[i].name == "Unique ID") uniqueIdField = i;
    if (tasks->fields[i].name == "Predecessors") predecessorsField = i;
    if (tasks->fields[i].name == "Successors") successorsField = i;
  }
  ASSERT_NE(predecessorsField, 0u);
  ASSERT_NE(successorsField, 0u);

  std::map<uint32_t, std::vector<ListedLink>> exportedPredecessors, exportedSuccessors;
  for (const ExportedTask& task : plan->exported.tasks)
    for (const ExportedLink& link : task.predecessorLinks) {
      exportedPredecessors[task.uid].push_back(ListedOf(link.predecessorUid, link));
      exportedSuccessors[link.predecessorUid].push_back(ListedOf(task.uid, link));
    }
  ASSERT_FALSE(exportedPredecessors.empty()) << "an export without links";

  std::vector<RowDifference> differences;
  size_t compared = 0;
  for (const auto& record : tasks->records) {
    if (uniqueIdField >= record.size() || record[uniqueIdField].kind != planhost::FieldValue::Kind::Number) continue;
    const auto uid = static_cast<uint32_t>(record[uniqueIdField].number);
    for (const auto& [name, field, expected] :
         {std::tuple{"Predecessors", predecessorsField, exportedPredecessors[uid]},
          std::tuple{"Successors", successorsField, exportedSuccessors[uid]}}) {
      const std::string shown = Shown(record.at(field));
      const auto links = LegacyLinksOf(shown);
      if (!links)
        differences.push_back({uid, name, Listed(expected), "\"" + shown + "\", no list of links"});
      else if (SameButLagUnits(*links, expected) && *links != expected)
        differences.push_back({uid, std::string("LagUnit of ") + name, Listed(expected), Listed(*links)});
      else if (*links != expected)
        differences.push_back({uid, name, Listed(expected), Listed(*links)});
    }
    ++compared;
  }
  EXPECT_GT(compared, 0u) << "no task record";
  ReportRowDifferences(file, "task", differences, kKnownLegacyDifferences);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanLinks, testing::ValuesIn(LegacyPlans()), CaseName);

}  // namespace
}  // namespace planfilter_test
