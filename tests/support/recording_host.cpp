/*
 * Runs documents through the driver and the filter library, and finds, opens and identifies shared
 * plan files. The library is loaded once and used by all reads, while each read gets a new
 * OutputHost and Recording.
 */
#include "tests/support/recording_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "host/compound/file_identification.h"
#include "host/engine/output_host.h"

namespace planfilter_test {

const planhost::FilterLibrary& Filter() {
  // The static's initializer runs on the first call only. A failed load aborts the process, since
  // there would be no library to return a reference to.
  static const planhost::FilterLibrary* library = [] {
    std::string error;
    auto loaded = planhost::FilterLibrary::Load(PLANFILTER_LIBRARY_PATH, &error);
    if (loaded == nullptr) {
      ADD_FAILURE() << "cannot load the filter: " << error;
      std::abort();
    }
    return loaded.release();  // kept for the whole test process
  }();
  return *library;
}

Recording ReadStream(HostStream* document, uint16_t fileId, planhost::BreakPolicy policy) {
  Recording recording;
  planhost::OutputHost output;
  output.AddSink(&recording.trace);
  // The trace is passed to the driver as well as being a sink of the output host.
  recording.run = planhost::DriveDocument(Filter(), document, fileId, output, policy, &recording.trace);
  return recording;
}

Recording ReadDocument(const std::vector<uint8_t>& file, uint16_t fileId, planhost::BreakPolicy policy,
                       const std::string& path, planhost::HostStreamOptions options) {
  HostStream* document = planhost::OpenDocumentMemory(file, path, options);
  Recording recording = ReadStream(document, fileId, policy);
  // Closed only after the run, which reads from it; the recording is returned by value.
  planhost::CloseStream(document);
  return recording;
}

std::optional<std::string> SharedPlansFolder() {
  const std::filesystem::path folder(PLANFILTER_SHARED_PLANS);
  std::error_code error;
  // With the error_code overload a folder that is absent or cannot be queried gives nullopt
  // instead of an exception.
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder.string();
}

HostStream* OpenSharedPlan(const std::string& file, uint16_t* fileId) {
  std::string error;
  HostStream* document = planhost::OpenDocumentFile(file, &error);
  if (document == nullptr) {
    ADD_FAILURE() << file << ": " << error;
    return nullptr;
  }
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (!identification.fileId) {
    ADD_FAILURE() << file << ": " << identification.reason;
    // The caller receives null and could not close the stream itself; fileId is left unwritten.
    planhost::CloseStream(document);
    return nullptr;
  }
  *fileId = *identification.fileId;
  return document;
}

std::vector<std::string> SharedPlanFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".mpp") files.push_back(entry.path().string());
  // Directory iteration has no specified order, so sorting keeps the order of the files
  // repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace planfilter_test
