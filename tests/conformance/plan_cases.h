// The cases of the conformance tests that compare a plan with its XML
// export: one per block-table plan of the shared folder that has an export
// beside it, named after the plan's file.
#pragma once

#include <gtest/gtest.h>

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

// Reads the plan and its export; a failure is added to the test and gives
// none.
inline std::optional<PlanBesideExport> ReadPlanBesideExport(const std::string& file) {
  std::string error;
  const auto xml = ExportBeside(file);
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
