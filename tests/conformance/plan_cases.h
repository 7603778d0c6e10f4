// The cases of the conformance tests that compare a plan with its XML
// export: one per block-table plan of the shared folder that has an export
// beside it, named after the plan's file.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>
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

}  // namespace planfilter_test
