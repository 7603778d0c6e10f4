// The resource section of every block-table plan that has an XML export
// beside it, resource by resource against the export: the record with the
// resource's unique id shows its ID, name, Text1..Text30 and notes as the
// export has them, and no record shows a resource the export lacks. One
// case per plan, so that a failure names the file. The legacy plans are
// compared the same way beside the export that stands for each, but for the
// notes, which their catalogue has no field for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/document/read_document.h"
#include "tests/conformance/plan_cases.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"
#include "tests/support/shown_value.h"

namespace planfilter_test {
namespace {

// Resource fields of the catalogue that the export also has.
constexpr size_t kFieldName = 0;
constexpr size_t kFieldUniqueId = 10;
constexpr size_t kFieldId = 11;
constexpr size_t kFieldText1 = 141;
constexpr unsigned kTexts = 30;
constexpr size_t kFieldNotes = 211;

constexpr const char* kNoNotesField = "the 2000 generation's resource catalogue ends before the notes field";
constexpr KnownRowDifference kKnownDifferences[] = {
    {"sample.mpp", 2, "Notes", "Test Resource Notes", "no notes field", kNoNotesField},
    {"mpp9resource.mpp", kEveryRow, "Notes", nullptr, "no notes field", kNoNotesField},
};

// What one exported resource and its record disagree on.
void CompareResource(const ExportedResource& resource, const std::vector<planhost::FieldValue>& record,
                     bool legacy, std::vector<RowDifference>* differences) {
  const auto field = [&](size_t index) -> const planhost::FieldValue& {
    static const planhost::FieldValue kNone;
    return index < record.size() ? record[index] : kNone;
  };
  const auto differ = [&](const std::string& name, const std::string& exported, const std::string& shown) {
    differences->push_back({resource.uid, name, exported, shown});
  };
  const auto sameText = [&](const std::string& name, const std::string& exported, size_t index) {
    if (field(index).text != exported) differ(name, exported, Shown(field(index)));
  };

  if (resource.id && Shown(field(kFieldId)) != std::to_string(*resource.id))
    differ("ID", std::to_string(*resource.id), Shown(field(kFieldId)));
  sameText("Name", resource.name.value_or(""), kFieldName);
  // The export leaves out the texts a resource does not have.
  for (unsigned k = 1; k <= kTexts; ++k) {
    const auto value = resource.extendedAttributes.find(ResourceTextFieldId(k));
    sameText("Text" + std::to_string(k), value != resource.extendedAttributes.end() ? value->second : "",
             kFieldText1 + k - 1);
  }
  // The legacy catalogue ends before the notes field.
  if (legacy && record.size() <= kFieldNotes) return;
  const std::string notes = NormalisedNotes(resource.notes.value_or(""));
  if (record.size() <= kFieldNotes) {
    if (!notes.empty()) differ("Notes", notes, "no notes field");
  } else if (NormalisedNotes(field(kFieldNotes).text) != notes) {
    differ("Notes", notes, Shown(field(kFieldNotes)));
  }
}

// Every exported resource of the plan against its record, and no record of
// a resource the export lacks.
void CompareResourcesOfPlan(const std::string& file, const PlanBesideExport& plan, bool legacy) {
  const planhost::Section* resources = plan.Resources();
  // Whether a block-table plan's section is declared at all is the sections
  // test's; a legacy plan with resources has one, and one without shows none.
  if (legacy && plan.exported.resourceRows != 0) {
    EXPECT_NE(resources, nullptr) << "no resource section";
  }
  if ((!legacy && plan.exported.resourceRows == 0) || resources == nullptr) return;

  // The records by unique id; gaps in the numbering have none.
  std::map<uint32_t, const std::vector<planhost::FieldValue>*> byUid;
  for (const auto& record : resources->records) {
    if (record.size() <= kFieldUniqueId || record[kFieldUniqueId].kind != planhost::FieldValue::Kind::Number) continue;
    const auto uid = static_cast<uint32_t>(record[kFieldUniqueId].number);
    if (!byUid.emplace(uid, &record).second) ADD_FAILURE() << "two records with unique id " << uid;
  }

  std::vector<RowDifference> differences;
  std::map<uint32_t, bool> exported;
  for (const ExportedResource& resource : plan.exported.resources) {
    // The unnamed resource of unique id 0 is no row of the table.
    if (resource.uid == 0 || resource.isNull) continue;
    exported[resource.uid] = true;
    const auto record = byUid.find(resource.uid);
    if (record == byUid.end()) {
      differences.push_back({resource.uid, "record", "a resource", "none"});
      continue;
    }
    CompareResource(resource, *record->second, legacy, &differences);
  }
  for (const auto& [uid, record] : byUid)
    if (!exported.count(uid)) differences.push_back({uid, "record", "none", "a resource"});
  ReportRowDifferences(file, "resource", differences, kKnownDifferences);
}

class RealPlanResources : public testing::TestWithParam<std::string> {};

TEST_P(RealPlanResources, EveryExportedResourceAgreesWithItsRecord) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const auto plan = ReadPlanBesideExport(file);
  ASSERT_TRUE(plan);
  CompareResourcesOfPlan(file, *plan, false);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, RealPlanResources, testing::ValuesIn(PlansWithExports()), CaseName);

class LegacyPlanResources : public testing::TestWithParam<std::string> {};

TEST_P(LegacyPlanResources, EveryExportedResourceAgreesWithItsRecord) {
  const std::string& file = GetParam();
  if (file.empty()) GTEST_SKIP() << "no shared plan files in this checkout (" << PLANFILTER_SHARED_PLANS << ")";
  const LegacyExport* entry = nullptr;
  const auto plan = ReadLegacyPlanBesideExport(file, &entry);
  ASSERT_TRUE(plan);
  CompareResourcesOfPlan(file, *plan, true);
}

INSTANTIATE_TEST_SUITE_P(SharedPlans, LegacyPlanResources, testing::ValuesIn(LegacyPlans()), CaseName);

}  // namespace
}  // namespace planfilter_test
