// A program built against an installed planfilter, as a user's would be: it
// reads the plan named on its command line through the installed host layer
// and the filter installed beside it, and prints each section's name and
// record count, one a line. Built with CONSUMER_FILTER_PATH, the filter the
// installed tree describes, it first checks that this is the one the host
// layer finds.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/engine/filter_library.h"
#include "planfilter/host_interface.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: consumer PLAN\n");
    return 2;
  }
  const std::string path = argv[1];
  std::string error;
  HostStream* document = planhost::OpenDocumentFile(path, &error);
  if (document == nullptr) {
    std::fprintf(stderr, "consumer: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (!identification.fileId) {
    std::fprintf(stderr, "consumer: %s: not a plan file (%s)\n", path.c_str(), identification.reason.c_str());
    planhost::CloseStream(document);
    return 1;
  }
  const std::string filterPath = planhost::FilterLibrary::DefaultPath();
#ifdef CONSUMER_FILTER_PATH
  std::error_code failure;
  if (!std::filesystem::equivalent(filterPath, CONSUMER_FILTER_PATH, failure)) {
    std::fprintf(stderr, "consumer: the host layer finds the filter %s, not the installed %s\n", filterPath.c_str(),
                 CONSUMER_FILTER_PATH);
    planhost::CloseStream(document);
    return 1;
  }
#endif
  auto library = planhost::FilterLibrary::Load(filterPath, &error);
  if (library == nullptr) {
    std::fprintf(stderr, "consumer: cannot load the filter %s: %s\n", filterPath.c_str(), error.c_str());
    planhost::CloseStream(document);
    return 1;
  }
  const planhost::DocumentReading reading =
      planhost::ReadDocument(*library, document, *identification.fileId, path);
  planhost::CloseStream(document);
  if (reading.run.openStatus != kOpenOk || !reading.run.reachedDocumentEnd) {
    std::fprintf(stderr, "consumer: %s: the filter did not read the document (open status %u)\n", path.c_str(),
                 static_cast<unsigned>(reading.run.openStatus));
    return 1;
  }
  for (const planhost::Section& section : reading.document.sections)
    std::printf("%s %zu\n", section.name.c_str(), section.records.size());
  return 0;
}
