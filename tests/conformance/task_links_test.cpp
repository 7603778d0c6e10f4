// The predecessor and successor fields of every task of every plan that has
// an XML export beside it, compared with the export's
// PredecessorLink/PredecessorUID, Type and LinkLag: the successors are the
// tasks whose predecessor a task is. A legacy list writes every link's type
// and lag ("7FS+8 hrs"); a block-table list writes them only where the link
// is not finish to start without lag ("12,15SS+8 hrs"). One case per plan,
// so that a failure names the file.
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

// A link of a list: the linked task, the type and the lag in tenths of a
// minute, with the unit the lag is shown in (empty without a lag).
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

// "7FS+8 hrs,9SS": the links of a field; nullopt for text that is not such
// a list. An empty field has none. Where bareIds, an id without a type is a
// finish-to-start link without lag, as the block-table lists write it.
std::optional<std::vector<ListedLink>> LinksOf(const std::string& shown, bool bareIds) {
  std::vector<ListedLink> links;
  if (shown.empty()) return links;
  size_t at = 0;
  while (true) {
    ListedLink link;
    const size_t digits = std::min(shown.find_first_not_of("0123456789", at), shown.size());
    if (digits == at) return std::nullopt;
    link.uid = static_cast<uint32_t>(std::stoul(shown.substr(at, digits - at)));
    at = digits;
    if (bareIds && (at == shown.size() || shown[at] == ',')) {
      link.type = "FS";
    } else {
      if (at + 2 > shown.size()) return std::nullopt;
      link.type = shown.substr(at, 2);
      at += 2;
    }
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
constexpr KnownRowDifference kKnownDifferences[] = {
    {"task-links-", kEveryRow, "LagUnit", nullptr, nullptr, kLagsInHours},
    {"sample98.mpp", kEveryRow, "LagUnit", nullptr, nullptr, kLagsInHours},
    {"sample.mpp", kEveryRow, "LagUnit", nullptr, nullptr, kLagsInHours},
};

// The field indexes of a task section.
struct LinkFields {
  size_t uniqueId = 0, predecessors = 0, successors = 0;
};
LinkFields LinkFieldsOf(const planhost::Section& tasks) {
  LinkFields fields;
  for (size_t i = 0; i < tasks.fields.size(); ++i) {
    if (tasks.fields[i].name == "Unique ID") fields.uniqueId = i;
    if (tasks.fields[i].name == "Unique ID Predecessors") fields.predecessors = i;
    if (tasks.fields[i].name == "Unique ID Successors") fields.successors = i;
  }
  return fields;
}

// Each task's two lists against the export's, in the export's order; what
// differs is a row difference of the task. A plan with links shows an
// empty list where a task has none; only a plan without them shows the
// blank.
std::vector<RowDifference> CompareLinkLists(const planhost::Section& tasks, const PlanExport& exported,
                                            bool legacy, size_t* compared) {
  const LinkFields fields = LinkFieldsOf(tasks);
  EXPECT_NE(fields.predecessors, 0u);
  EXPECT_NE(fields.successors, 0u);
  std::map<uint32_t, std::vector<ListedLink>> exportedPredecessors, exportedSuccessors;
  std::set<uint32_t> exportedUids;
  for (const ExportedTask& task : exported.tasks) {
    if (!task.isNull) exportedUids.insert(task.uid);
    for (const ExportedLink& link : task.predecessorLinks) {
      exportedPredecessors[task.uid].push_back(ListedOf(link.predecessorUid, link));
      exportedSuccessors[link.predecessorUid].push_back(ListedOf(task.uid, link));
    }
  }
  const bool anyLink = !exportedPredecessors.empty();
  std::vector<RowDifference> differences;
  for (const auto& record : tasks.records) {
    if (fields.uniqueId >= record.size() || record[fields.uniqueId].kind != planhost::FieldValue::Kind::Number)
      continue;
    const auto uid = static_cast<uint32_t>(record[fields.uniqueId].number);
    // The block-table plans are compared on the export's tasks; the task
    // conformance test names records the export lacks.
    if (!legacy && !exportedUids.contains(uid)) continue;
    for (const auto& [name, field, expected] :
         {std::tuple{"Predecessors", fields.predecessors, exportedPredecessors[uid]},
          std::tuple{"Successors", fields.successors, exportedSuccessors[uid]}}) {
      const std::string shown = Shown(record.at(field));
      if (shown == " ") {
        if (anyLink) differences.push_back({uid, name, Listed(expected), "\" \", the blank of a plan without links"});
        continue;
      }
      const auto links = LinksOf(shown, !legacy);
      if (!links)
        differences.push_back({uid, name, Listed(expected), "\"" + shown + "\", no list of links"});
      else if (SameButLagUnits(*links, expected) && *links != expected)
        differences.push_back({uid, std::string("LagUnit of ") + name, Listed(expected), Listed(*links)});
      else if (*links != expected)
        differences.push_back({uid, name, Listed(expected), Listed(*links)});
    }
    ++*compared;
  }
  return differences;
}

class RealPlanLinks : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanLinks, EveryTaskListsTheExportsLinksWithTypesAndLags) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  const planhost::Section* tasks = plan->Tasks();
  if (plan->exported.taskRows == 0) return;  // no task section: the task conformance test checks that
  ASSERT_NE(tasks, nullptr) << "no task section";
  size_t compared = 0;
  const std::vector<RowDifference> differences = CompareLinkLists(*tasks, plan->exported, false, &compared);
  EXPECT_GT(compared, 0u) << "no task of the export has a record";
  ReportRowDifferences(file, "task", differences, kKnownDifferences);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanLinks, testing::ValuesIn(PlansWithExports()), CaseName);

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
  size_t compared = 0;
  const std::vector<RowDifference> differences = CompareLinkLists(*tasks, plan->exported, true, &compared);
  EXPECT_GT(compared, 0u) << "no task record";
  ReportRowDifferences(file, "task", differences, kKnownDifferences);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanLinks, testing::ValuesIn(LegacyPlans()), CaseName);

}  // namespace
}  // namespace planfilter_test
