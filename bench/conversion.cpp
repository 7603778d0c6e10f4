#include "bench/conversion.h"

#include <cstdio>
#include <cstdlib>

#include "filter/entry_points.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/engine/filter_library.h"
#include "host/views/json_writer.h"

namespace planbench {
namespace {

const planhost::FilterLibrary& LinkedFilter() {
  static const planhost::FilterLibrary* library = [] {
    std::string error;
    auto bound = planhost::FilterLibrary::FromEntryPoints(&VwGetInfo, &VwGetRtns, &error);
    if (bound == nullptr) {
      std::fprintf(stderr, "conversion benchmark: %s\n", error.c_str());
      std::abort();
    }
    return bound.release();
  }();
  return *library;
}

Conversion Convert(HostStream* document, const std::string& name) {
  Conversion conversion;
  if (document == nullptr) return conversion;
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (identification.fileId) {
    const planhost::DocumentReading reading =
        planhost::ReadDocument(LinkedFilter(), document, *identification.fileId, name);
    conversion.openStatus = reading.run.openStatus;
    for (const planhost::Section& section : reading.document.sections)
      conversion.records += static_cast<uint32_t>(section.records.size());
    conversion.jsonBytes = planhost::DocumentJson(reading.document).size();
  }
  planhost::CloseStream(document);
  return conversion;
}

}  // namespace

Conversion ConvertFile(const std::string& path) {
  std::string error;
  return Convert(planhost::OpenDocumentFile(path, &error), path);
}

Conversion ConvertBytes(const std::vector<uint8_t>& bytes) {
  return Convert(planhost::OpenDocumentMemory(bytes, "synthetic.mpp"), "synthetic.mpp");
}

}  // namespace planbench
