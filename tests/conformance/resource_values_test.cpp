// Resource and assignment values as a user sees them, against the XML export
// of every block-table plan that has one: each resource's max units, standard
// rate, cost, cost per use, work, regular and remaining work, peak, and its
// Flag1..20, Cost1..10 and Number1..20; each assignment's units, work and
// cost. The export writes units as a fraction (1 for 100%), rates per hour
// in the currency unit, costs in hundredths, work as an ISO 8601 duration,
// and leaves out the custom fields a resource does not have. Which rows come
// out at all is the sections' own conformance test; this one compares the
// values of the rows both sides have. The feature plans (one export beside
// the plans of every generation) are compared too. One case per plan, so
// that a failure names the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// Resource fields of the catalogue.
constexpr size_t kResourceMaxUnits = 3;
constexpr size_t kResourceStandardRate = 4;
constexpr size_t kResourceCostPerUse = 6;
constexpr size_t kResourceUniqueId = 10;
constexpr size_t kResourceWork = 13;
constexpr size_t kResourceCost = 14;
constexpr size_t kResourceRemainingWork = 26;
constexpr size_t kResourceRegularWork = 31;
constexpr size_t kResourceCost1 = 51;
constexpr size_t kResourceFlag1 = 91;
constexpr size_t kResourceNumber1 = 111;
constexpr size_t kResourcePeak = 234;

// The application's field numbers of Flag1..20, Cost1..10 and Number1..20
// (the export's FieldIDs, in the resource block).
uint32_t ResourceFieldId(uint32_t field) { return kResourceFieldIdBlock << 16 | field; }
uint32_t FlagFieldId(unsigned k) { return ResourceFieldId(k == 10 ? 126 : k < 10 ? 126 + k : 184 + k); }
uint32_t CostFieldId(unsigned k) { return ResourceFieldId(k <= 3 ? 122 + k : 162 + k); }
uint32_t NumberFieldId(unsigned k) { return ResourceFieldId(k <= 5 ? 111 + k : 199 + k); }

// Resource values the plan does not hold as the export has them.
constexpr KnownRowDifference kKnownResourceDifferences[] = {
    {"assignment-text-project2013-mpp14.mpp", kEveryRow, "", "80", "0 hrs",
     "the resource record holds no work for these rows; the application sums it from the assignments (80 hrs)"},
    {"assignment-text-project2016-mpp14.mpp", kEveryRow, "", "80", "0 hrs",
     "the resource record holds no work for these rows; the application sums it from the assignments (80 hrs)"},
    {"assignment-text-project2019-mpp14.mpp", kEveryRow, "", "80", "0 hrs",
     "the resource record holds no work for these rows; the application sums it from the assignments (80 hrs)"},
    {"mpp9assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0",
     "the resource record holds no cost; the application sums it from the assignments (8961, 3909.78)"},
    {"mpp12assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0",
     "the resource record holds no cost; the application sums it from the assignments (8961, 3909.78)"},
    {"mpp14assignmentcustom.mpp", kEveryRow, "Cost", nullptr, "0",
     "the resource record holds no cost; the application sums it from the assignments (8961, 3909.78)"},
    {"sample.mpp", kEveryRow, "Work", nullptr, nullptr,
     "the record holds 240 and 340 hrs, the export 200 and 300: the application works the totals out anew"},
    {"sample.mpp", kEveryRow, "RegularWork", nullptr, nullptr,
     "the record holds 240 and 340 hrs, the export 200 and 300: the application works the totals out anew"},
    {"sample.mpp", kEveryRow, "RemainingWork", nullptr, nullptr,
     "the record holds 240 and 340 hrs, the export 200 and 300: the application works the totals out anew"},
};
// Assignment fields: the task's ID, the resource's ID, and the values.
constexpr size_t kAssignmentTaskId = 0;
constexpr size_t kAssignmentResourceId = 3;
constexpr size_t kAssignmentCost = 8;
constexpr size_t kAssignmentWork = 9;
constexpr size_t kAssignmentUnits = 40;

std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

bool SameNumber(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

// A record's value against the export's: the shown number is the exported
// one times scale, followed by unit.
class ValueCheck {
 public:
  explicit ValueCheck(std::vector<std::string>* differences) : differences_(differences) {}

  void Quantity(const std::string& row, const char* name, const std::optional<double>& exported,
                const planhost::FieldValue& shown, double scale, const char* unit) {
    if (!exported) return;
    ++compared_;
    const bool same = *unit == '\0' ? shown.kind == planhost::FieldValue::Kind::Number
                                    : shown.kind == planhost::FieldValue::Kind::Quantity && shown.text == unit;
    if (!same || !SameNumber(shown.number, *exported * scale))
      differences_->push_back(row + " " + name + ": export " + std::to_string(*exported) + ", shown \"" +
                              Shown(shown) + "\"");
  }
  size_t compared() const { return compared_; }

 private:
  std::vector<std::string>* differences_;
  size_t compared_ = 0;
};

// A resource record's values against the export's, as row differences.
class ResourceCheck {
 public:
  ResourceCheck(uint32_t uid, std::vector<RowDifference>* differences, size_t* compared)
      : uid_(uid), differences_(differences), compared_(compared) {}

  // within: how far apart the two may be, beside the rounding of doubles.
  void Quantity(const char* name, const std::optional<double>& exported, const planhost::FieldValue& shown,
                double scale, const char* unit, double within = 0) {
    if (!exported) return;
    ++*compared_;
    const bool same = *unit == '\0' ? shown.kind == planhost::FieldValue::Kind::Number
                                    : shown.kind == planhost::FieldValue::Kind::Quantity && shown.text == unit;
    const double expected = *exported * scale;
    if (!same || !(SameNumber(shown.number, expected) || std::fabs(shown.number - expected) <= within))
      differences_->push_back({uid_, name, planhost::JsonNumber(*exported * scale), Shown(shown)});
  }
  void Text(const std::string& name, const std::string& exported, const planhost::FieldValue& shown) {
    ++*compared_;
    if (Shown(shown) != exported) differences_->push_back({uid_, name, exported, Shown(shown)});
  }

 private:
  uint32_t uid_;
  std::vector<RowDifference>* differences_;
  size_t* compared_;
};

// The hundredths in which the export writes costs.
constexpr double kCostHundredths = 0.01;
// The export's units are a fraction of the resource; the field shows percent.
constexpr double kPercent = 100;

// A plan of the feature folder, named after its generation and feature
// ("mpp12resource-from14.mpp"), which shares one export per feature.
bool IsFeaturePlan(const std::string& file) {
  return std::regex_match(std::filesystem::path(file).stem().string(), std::regex("mpp[0-9]+([a-z]+)(-from[0-9]+)?"));
}

class RealPlanResourceValues : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanResourceValues, MaxUnitsRatesUnitsWorkAndCostsAgreeWithTheExport) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  const PlanExport& exported = plan->exported;

  std::vector<std::string> differences;
  ValueCheck check(&differences);
  const auto field = [](const std::vector<planhost::FieldValue>& record,
                        size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };

  std::map<int64_t, const ExportedResource*> resources;  // by UID, the unnamed resource left out
  for (const ExportedResource& resource : exported.resources)
    if (resource.uid != 0) resources.emplace(resource.uid, &resource);
  std::vector<RowDifference> resourceDifferences;
  size_t resourcesCompared = 0;
  if (const planhost::Section* section = plan->Resources()) {
    for (const auto& record : section->records) {
      const planhost::FieldValue& uid = field(record, kResourceUniqueId);
      if (uid.kind != planhost::FieldValue::Kind::Number) continue;
      const auto found = resources.find(static_cast<int64_t>(uid.number));
      if (found == resources.end()) continue;
      const ExportedResource& resource = *found->second;
      ResourceCheck values(resource.uid, &resourceDifferences, &resourcesCompared);
      values.Quantity("MaxUnits", Number(resource.maxUnits), field(record, kResourceMaxUnits), kPercent, "%");
      // A work resource's rate is per hour, a material's per unit; a cost
      // resource shows none.
      const planhost::FieldValue& work = field(record, kResourceWork);
      const bool workResource = work.kind == planhost::FieldValue::Kind::Quantity && work.text == " hrs";
      const planhost::FieldValue& rate = field(record, kResourceStandardRate);
      if (rate.kind != planhost::FieldValue::Kind::Empty)
        values.Quantity("StandardRate", Number(resource.standardRate), rate, 1, workResource ? "/hr" : "");
      values.Quantity("Cost", Number(resource.cost), field(record, kResourceCost), kCostHundredths, "");
      values.Quantity("CostPerUse", Number(resource.costPerUse), field(record, kResourceCostPerUse), kCostHundredths,
                      "");
      const auto hours = [](const std::optional<std::string>& iso) {
        return iso ? IsoDurationHours(*iso) : std::nullopt;
      };
      // Work resources only: the others show their work in their own unit.
      // The export gives work to the minute; the plan holds tenths of one.
      constexpr double kHalfAMinute = 1.0 / 120;
      if (workResource) {
        values.Quantity("Work", hours(resource.work), work, 1, " hrs", kHalfAMinute);
        values.Quantity("RegularWork", hours(resource.regularWork), field(record, kResourceRegularWork), 1, " hrs",
                        kHalfAMinute);
        values.Quantity("RemainingWork", hours(resource.remainingWork), field(record, kResourceRemainingWork), 1,
                        " hrs", kHalfAMinute);
        // The 2000 generation's catalogue ends before the peak.
        if (record.size() > kResourcePeak)
          values.Quantity("PeakUnits", Number(resource.peakUnits), field(record, kResourcePeak), kPercent, "%");
      }
      const auto attribute = [&](uint32_t fieldId) -> std::optional<std::string> {
        const auto value = resource.extendedAttributes.find(fieldId);
        if (value == resource.extendedAttributes.end()) return std::nullopt;
        return value->second;
      };
      for (unsigned k = 1; k <= 20; ++k) {
        const std::string flag = "Flag" + std::to_string(k);
        values.Text(flag, attribute(FlagFieldId(k)).value_or("0") == "1" ? "Yes" : "No",
                    field(record, kResourceFlag1 + k - 1));
        values.Quantity(("Number" + std::to_string(k)).c_str(), Number(attribute(NumberFieldId(k)).value_or("0")),
                        field(record, kResourceNumber1 + k - 1), 1, "");
      }
      for (unsigned k = 1; k <= 10; ++k)
        values.Quantity(("Cost" + std::to_string(k)).c_str(), Number(attribute(CostFieldId(k)).value_or("0")),
                        field(record, kResourceCost1 + k - 1), kCostHundredths, "");
    }
  }
  ReportRowDifferences(file, "resource", resourceDifferences, kKnownResourceDifferences);

  // The feature plans' assignments are compared by the assignment tests.
  const planhost::Section* assignments = IsFeaturePlan(file) ? nullptr : plan->Assignments();
  if (const planhost::Section* section = assignments) {
    // An assignment is its task's and its resource's: the record shows both
    // IDs, the resource's empty when it has none.
    std::map<uint32_t, uint32_t> taskIds;
    for (const ExportedTask& task : exported.tasks)
      if (task.id) taskIds.emplace(task.uid, *task.id);
    std::map<std::pair<uint32_t, std::string>, const ExportedAssignment*> byIds;
    for (const ExportedAssignment& assignment : exported.assignments) {
      const auto task = taskIds.find(assignment.taskUid);
      if (task == taskIds.end()) continue;
      std::string resourceId;
      if (assignment.resourceUid != kExportedUnassigned) {
        const auto resource = resources.find(assignment.resourceUid);
        if (resource == resources.end() || !resource->second->id) continue;
        resourceId = std::to_string(*resource->second->id);
      }
      byIds.emplace(std::pair(task->second, resourceId), &assignment);
    }
    for (const auto& record : section->records) {
      const planhost::FieldValue& taskId = field(record, kAssignmentTaskId);
      if (taskId.kind != planhost::FieldValue::Kind::Number) continue;
      const std::string resourceId = Shown(field(record, kAssignmentResourceId));
      const auto found = byIds.find(std::pair(static_cast<uint32_t>(taskId.number), resourceId));
      if (found == byIds.end()) continue;
      const ExportedAssignment& assignment = *found->second;
      const std::string name = "assignment of task " + Shown(taskId) + " to resource \"" + resourceId + "\"";
      check.Quantity(name, "Units", Number(assignment.units), field(record, kAssignmentUnits), kPercent, "%");
      // The exports of the 2007 version and older give an assignment
      // without a resource no work, where its record holds the task's: work
      // and cost are compared where the assignment has a resource.
      if (resourceId.empty()) continue;
      check.Quantity(name, "Work", assignment.work ? IsoDurationHours(*assignment.work) : std::nullopt,
                     field(record, kAssignmentWork), 1, " hrs");
      check.Quantity(name, "Cost", Number(assignment.cost), field(record, kAssignmentCost), kCostHundredths, "");
    }
  }

  // A plan whose export has resources has them compared.
  if (!resources.empty()) {
    EXPECT_GT(resourcesCompared, 0u) << file;
  }
  std::string listed;
  for (const std::string& difference : differences) listed += "\n  " + difference;
  EXPECT_TRUE(differences.empty()) << file << ": " << differences.size() << " of " << check.compared()
                                   << " values differ from the export:" << listed;
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanResourceValues, testing::ValuesIn(PlansWithExports()), CaseName);

}  // namespace
}  // namespace planfilter_test
