// The cases of the conformance tests that compare a plan with its XML
// export: one per block-table plan of the shared folder that has an export
// beside it, named after the plan's file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "planfilter/generation_traits.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"

namespace planfilter_test {

// Block-table plans with an export beside them, identified as a host does;
// a plan that cannot be identified stays in, so that its case fails. Without
// the shared folder, one empty name: its case skips, saying so.
inline std::vector<std::string> PlansWithExports() {
  const auto folder = SharedPlansFolder();
  if (!folder) return {""};
  std::vector<std::string> plans;
  for (const std::string& file : SharedPlanFiles(*folder)) {
    if (!ExportBeside(file)) continue;
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(file, &error);
    if (document == nullptr) {
      plans.push_back(file);
      continue;
    }
    const planhost::Identification identification = planhost::IdentifyPlanFile(document);
    planhost::CloseStream(document);
    if (!identification.fileId || GenerationTraitsOf(*identification.fileId).BlockTableFormat())
      plans.push_back(file);
  }
  return plans;
}

// The legacy plans of the shared folder and the export each is compared
// with. The oldest versions save no XML of their own: the 2003 version's
// export of the same plan stands in, and sample98.mpp is the plan of
// sample.mpp saved by the 98 version (the same tasks, unique ids, outline,
// durations, links, resources and assignments).
struct LegacyExport {
  const char* plan;  // below the shared folder
  const char* xml;   // below the shared folder
  // The plan was made on another day than the exported one: its starts and
  // finishes are not compared.
  bool datesAside;
};
inline constexpr LegacyExport kLegacyExports[] = {
    {"task-links/task-links-project98-mpp8.mpp", "task-links/task-links-project2003-mspdi.xml", false},
    {"task-links/task-links-project2000-mpp8.mpp", "task-links/task-links-project2003-mspdi.xml", true},
    {"task-links/task-links-project2003-mpp8.mpp", "task-links/task-links-project2003-mspdi.xml", false},
    {"misc/sample98.mpp", "misc/sample.xml", false},
    {"task-numbers/Xtask-numbers-project2003-mpp8.mpp", "task-numbers/task-numbers-project2003-mspdi.xml", false},
    {"task-durations/Xtask-durations-project2003-mpp8.mpp", "task-durations/task-durations-project2003-mspdi.xml",
     false},
};

// The legacy plans of the shared folder, identified as a host does, and
// those the table names; a plan found without an entry, or an entry without
// its plan, stays in so that its case fails. Without the shared folder,
// one empty name: its case skips, saying so.
inline std::vector<std::string> LegacyPlans() {
  const auto folder = SharedPlansFolder();
  if (!folder) return {""};
  std::vector<std::string> plans;
  for (const LegacyExport& entry : kLegacyExports)
    plans.push_back((std::filesystem::path(*folder) / entry.plan).lexically_normal().string());
  for (const std::string& file : SharedPlanFiles(*folder)) {
    std::string error;
    HostStream* document = planhost::OpenDocumentFile(file, &error);
    if (document == nullptr) continue;
    const planhost::Identification identification = planhost::IdentifyPlanFile(document);
    planhost::CloseStream(document);
    const std::string normal = std::filesystem::path(file).lexically_normal().string();
    if (identification.fileId && !GenerationTraitsOf(*identification.fileId).BlockTableFormat() &&
        std::find(plans.begin(), plans.end(), normal) == plans.end())
      plans.push_back(normal);
  }
  return plans;
}

// The entry of a legacy plan (a path below the shared folder), or null.
inline const LegacyExport* LegacyExportOf(const std::string& file) {
  const auto folder = SharedPlansFolder();
  if (!folder) return nullptr;
  for (const LegacyExport& entry : kLegacyExports)
    if ((std::filesystem::path(*folder) / entry.plan).lexically_normal() == std::filesystem::path(file).lexically_normal())
      return &entry;
  return nullptr;
}

inline std::string CaseName(const testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "NoSharedPlans";
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// A plan of the shared folder read through the filter, beside its export.
struct PlanBesideExport {
  PlanExport exported;
  planhost::DocumentReading reading;

  // The section of that name, or null.
  const planhost::Section* SectionNamed(const std::string& name) const {
    for (const planhost::Section& section : reading.document.sections)
      if (section.name == name) return &section;
    return nullptr;
  }
  const planhost::Section* Tasks() const { return SectionNamed("Tasks"); }
  const planhost::Section* Resources() const { return SectionNamed("Resources"); }
  const planhost::Section* Assignments() const { return SectionNamed("Assignments"); }
};

// Reads the plan and its export (the one beside it unless another is
// given); a failure is added to the test and gives none.
inline std::optional<PlanBesideExport> ReadPlanBesideExport(
    const std::string& file, std::optional<std::filesystem::path> xml = std::nullopt) {
  std::string error;
  if (!xml) xml = ExportBeside(file);
  auto exported = xml ? ReadExport(*xml, &error) : std::nullopt;
  if (!exported) {
    ADD_FAILURE() << file << ": its export cannot be read: " << error;
    return std::nullopt;
  }
  uint16_t fileId = 0;
  HostStream* document = OpenSharedPlan(file, &fileId);
  if (document == nullptr) {
    ADD_FAILURE() << file << ": cannot be opened";
    return std::nullopt;
  }
  PlanBesideExport plan{std::move(*exported), planhost::ReadDocument(Filter(), document, fileId, file)};
  planhost::CloseStream(document);
  if (plan.reading.run.openStatus != 0) {
    ADD_FAILURE() << file << ": the filter refused it with status " << plan.reading.run.openStatus;
    return std::nullopt;
  }
  return plan;
}

// A legacy plan read beside the export that stands for it; a plan that
// kLegacyExports lacks fails.
inline std::optional<PlanBesideExport> ReadLegacyPlanBesideExport(const std::string& file,
                                                                  const LegacyExport** entry) {
  *entry = LegacyExportOf(file);
  if (*entry == nullptr) {
    ADD_FAILURE() << file << ": a legacy plan that kLegacyExports gives no export to compare with";
    return std::nullopt;
  }
  return ReadPlanBesideExport(file, std::filesystem::path(*SharedPlansFolder()) / (*entry)->xml);
}

// A value on which a plan's record and its export disagree.
struct RowDifference {
  uint32_t uid;       // the row's unique id in the export
  std::string field;  // the export's name of the value ("Text3", "record")
  std::string exported;
  std::string shown;
};

// A disagreement that follows from the file format as the filter reads it,
// not from a fault of the code. A difference listed must still be seen, so
// that one that goes away leaves its table.
inline constexpr uint32_t kEveryRow = ~0u;  // as uid: each row of the plan that differs so
struct KnownRowDifference {
  const char* file;  // the plan's file name, or the start of the names of a family of plans ("task-")
  uint32_t uid;
  const char* field;     // the value's name, or its start ("Text": each of Text1..Text30)
  const char* exported;  // null: any value
  const char* shown;     // null: any value
  const char* reason;
};

// Fails the test for each difference of the plan that the table does not
// list, and for each entry of the plan's that no difference matched.
inline void ReportRowDifferences(const std::string& file, const char* row,
                                 const std::vector<RowDifference>& differences,
                                 std::span<const KnownRowDifference> known) {
  const size_t N = known.size();
  const std::string name = std::filesystem::path(file).filename().string();
  std::vector<bool> seen(N);
  for (const RowDifference& d : differences) {
    bool listed = false;
    for (size_t k = 0; k < N; ++k) {
      const KnownRowDifference& entry = known[k];
      if (name.rfind(entry.file, 0) == 0 && (entry.uid == kEveryRow || d.uid == entry.uid) && d.field.rfind(entry.field, 0) == 0 &&
          (entry.exported == nullptr || d.exported == entry.exported) &&
          (entry.shown == nullptr || d.shown == entry.shown)) {
        seen[k] = listed = true;
        break;
      }
    }
    if (!listed)
      ADD_FAILURE() << row << " " << d.uid << ", " << d.field << ": the export has \"" << d.exported
                    << "\", the filter shows \"" << d.shown << "\"";
  }
  for (size_t k = 0; k < N; ++k)
    if (name.rfind(known[k].file, 0) == 0 && !seen[k])
      ADD_FAILURE() << "known difference no longer seen: " << row << " " << known[k].uid << ", " << known[k].field
                    << " (" << known[k].reason << ")";
}

}  // namespace planfilter_test
