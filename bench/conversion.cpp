#include "bench/conversion.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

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

// The JSON writer, counting the records it is handed.
class CountingWriter : public planhost::JsonDocumentWriter {
 public:
  using JsonDocumentWriter::JsonDocumentWriter;
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    ++records;
    JsonDocumentWriter::Record(section, values);
  }
  uint32_t records = 0;
};

// As the tool converts: the JSON written as the document comes, here into
// a count of its bytes.
Conversion Convert(HostStream* document, const std::string& name) {
  Conversion conversion;
  if (document == nullptr) return conversion;
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (identification.fileId) {
    const uint16_t fileId = *identification.fileId;
    size_t jsonBytes = 0;
    CountingWriter json(name, fileId, planhost::FormatName(fileId),
                        [&jsonBytes](std::string_view text) { jsonBytes += text.size(); });
    conversion.openStatus = planhost::StreamDocument(LinkedFilter(), document, fileId, json).openStatus;
    json.Flush();
    conversion.records = json.records;
    conversion.jsonBytes = jsonBytes;
  }
  planhost::CloseStream(document);
  return conversion;
}

}  // namespace

Conversion ConvertFile(const std::string& path) {
  std::string error;
  return Convert(planhost::OpenDocumentFile(path, &error), path);
}

}  // namespace planbench
