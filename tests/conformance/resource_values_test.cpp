// Resource and assignment values as a user sees them, against the XML export
// of every block-table plan that has one: each resource's max units, standard
// rate and cost, and each assignment's units, work and cost. The export
// writes units as a fraction (1 for 100%), rates per hour in the currency
// unit, costs in hundredths and work as an ISO 8601 duration. Which rows come
// out at all is the sections' own conformance test; this one compares the
// values of the rows both sides have. One case per plan, so that a failure
// names the file.
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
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
constexpr size_t kResourceUniqueId = 10;
constexpr size_t kResourceCost = 14;
// Assignment fields: the task's ID, the resource's ID, and the values.
constexpr size_t kAssignmentTaskId = 0;
constexpr size_t kAssignmentResourceId = 3;
constexpr size_t kAssignmentCost = 8;
constexpr size_t kAssignmentWork = 9;
constexpr size_t kAssignmentUnits = 40;

// The export's ResourceUID of an assignment without a resource.
constexpr int64_t kNoResource = -65535;

// The few values of one exported row that this test compares, as the export
// writes them; an element the row does not have stays empty.
struct ExportedRow {
  std::map<std::string, std::string> values;
  std::optional<std::string> Value(const char* name) const {
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

struct ExportedValues {
  std::map<int64_t, ExportedRow> resources;  // by UID
  std::map<int64_t, int64_t> taskIds;        // task UID → ID
  std::map<int64_t, int64_t> resourceIds;    // resource UID → ID
  std::vector<ExportedRow> assignments;
};

std::optional<double> Number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

std::optional<int64_t> Whole(const std::optional<std::string>& text) {
  const auto value = Number(text);
  if (!value || *value != std::floor(*value)) return std::nullopt;
  return static_cast<int64_t>(*value);
}

struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* Child(const xmlNode* parent, const char* name) {
  if (parent == nullptr) return nullptr;
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next)
    if (Named(child, name)) return child;
  return nullptr;
}

// The rows of one list of the export, each with its direct child elements'
// texts.
std::vector<ExportedRow> RowsOf(const xmlNode* project, const char* list, const char* element) {
  std::vector<ExportedRow> rows;
  const xmlNode* parent = Child(project, list);
  if (parent == nullptr) return rows;
  for (const xmlNode* row = parent->children; row != nullptr; row = row->next) {
    if (!Named(row, element)) continue;
    ExportedRow& exported = rows.emplace_back();
    for (const xmlNode* value = row->children; value != nullptr; value = value->next) {
      if (value->type != XML_ELEMENT_NODE) continue;
      xmlChar* text = xmlNodeGetContent(value);
      exported.values.emplace(reinterpret_cast<const char*>(value->name),
                              text != nullptr ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
  }
  return rows;
}

std::optional<ExportedValues> ReadValues(const std::filesystem::path& xml) {
  const std::unique_ptr<xmlDoc, DocumentFree> document(
      xmlReadFile(xml.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  const xmlNode* project = document != nullptr ? xmlDocGetRootElement(document.get()) : nullptr;
  if (project == nullptr) return std::nullopt;
  ExportedValues values;
  for (const ExportedRow& task : RowsOf(project, "Tasks", "Task")) {
    const auto uid = Whole(task.Value("UID"));
    const auto id = Whole(task.Value("ID"));
    if (uid && id) values.taskIds.emplace(*uid, *id);
  }
  for (ExportedRow& resource : RowsOf(project, "Resources", "Resource")) {
    const auto uid = Whole(resource.Value("UID"));
    const auto id = Whole(resource.Value("ID"));
    if (!uid || *uid == 0) continue;  // the unnamed resource
    if (id) values.resourceIds.emplace(*uid, *id);
    values.resources.emplace(*uid, std::move(resource));
  }
  values.assignments = RowsOf(project, "Assignments", "Assignment");
  return values;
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

// The hundredths in which the export writes costs.
constexpr double kCostHundredths = 0.01;
// The export's units are a fraction of the resource; the field shows percent.
constexpr double kPercent = 100;

class RealPlanResourceValues : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanResourceValues, MaxUnitsRatesUnitsWorkAndCostsAgreeWithTheExport) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  if (!plan) return;
  const auto exported = ReadValues(*ExportBeside(file));
  ASSERT_TRUE(exported) << file;

  std::vector<std::string> differences;
  ValueCheck check(&differences);
  const auto field = [](const std::vector<planhost::FieldValue>& record,
                        size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };

  if (const planhost::Section* resources = plan->SectionNamed("Resources")) {
    for (const auto& record : resources->records) {
      const planhost::FieldValue& uid = field(record, kResourceUniqueId);
      if (uid.kind != planhost::FieldValue::Kind::Number) continue;
      const auto row = exported->resources.find(static_cast<int64_t>(uid.number));
      if (row == exported->resources.end()) continue;
      const std::string name = "resource " + Shown(uid);
      check.Quantity(name, "MaxUnits", Number(row->second.Value("MaxUnits")), field(record, kResourceMaxUnits),
                     kPercent, "%");
      check.Quantity(name, "StandardRate", Number(row->second.Value("StandardRate")),
                     field(record, kResourceStandardRate), 1, "/hr");
      check.Quantity(name, "Cost", Number(row->second.Value("Cost")), field(record, kResourceCost),
                     kCostHundredths, "");
    }
  }

  if (const planhost::Section* assignments = plan->SectionNamed("Assignments")) {
    // An assignment is its task's and its resource's: the record shows both
    // IDs, the resource's empty when it has none.
    std::map<std::pair<int64_t, std::string>, const ExportedRow*> byIds;
    for (const ExportedRow& row : exported->assignments) {
      const auto task = exported->taskIds.find(Whole(row.Value("TaskUID")).value_or(-1));
      const auto resourceUid = Whole(row.Value("ResourceUID"));
      if (task == exported->taskIds.end() || !resourceUid) continue;
      const auto resource = exported->resourceIds.find(*resourceUid);
      std::string resourceId;
      if (*resourceUid != kNoResource) {
        if (resource == exported->resourceIds.end()) continue;
        resourceId = std::to_string(resource->second);
      }
      byIds.emplace(std::pair(task->second, resourceId), &row);
    }
    for (const auto& record : assignments->records) {
      const planhost::FieldValue& taskId = field(record, kAssignmentTaskId);
      if (taskId.kind != planhost::FieldValue::Kind::Number) continue;
      const std::string resourceId = Shown(field(record, kAssignmentResourceId));
      const auto row = byIds.find(std::pair(static_cast<int64_t>(taskId.number), resourceId));
      if (row == byIds.end()) continue;
      const std::string name = "assignment of task " + Shown(taskId) + " to resource \"" + resourceId + "\"";
      check.Quantity(name, "Units", Number(row->second->Value("Units")), field(record, kAssignmentUnits), kPercent,
                     "%");
      // The exports of the 2007 version and older give an assignment
      // without a resource no work, where its record holds the task's: work
      // and cost are compared where the assignment has a resource.
      if (resourceId.empty()) continue;
      const auto work = row->second->Value("Work");
      check.Quantity(name, "Work", work ? IsoDurationHours(*work) : std::nullopt, field(record, kAssignmentWork), 1,
                     " hrs");
      check.Quantity(name, "Cost", Number(row->second->Value("Cost")), field(record, kAssignmentCost),
                     kCostHundredths, "");
    }
  }

  // A plan whose export has resources has them compared.
  if (!exported->resources.empty()) {
    EXPECT_GT(check.compared(), 0u) << file;
  }
  std::string listed;
  for (const std::string& difference : differences) listed += "\n  " + difference;
  EXPECT_TRUE(differences.empty()) << file << ": " << differences.size() << " of " << check.compared()
                                   << " values differ from the export:" << listed;
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanResourceValues, testing::ValuesIn(PlansWithExports()), CaseName);

}  // namespace
}  // namespace planfilter_test
