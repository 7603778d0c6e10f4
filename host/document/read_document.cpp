#include "host/document/read_document.h"

#include "host/compound/file_identification.h"
#include "host/document/document_builder.h"
#include "host/engine/filter_library.h"
#include "host/engine/output_host.h"

namespace planhost {

DocumentReading ReadDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                             const std::string& fileName, const BreakPolicy& policy) {
  DocumentReading reading;
  OutputHost output;
  DocumentBuilder builder;
  output.AddSink(&builder);
  reading.run = DriveDocument(library, document, fileId, output, policy);
  reading.document = builder.Result();
  reading.document.file = fileName;
  reading.document.formatId = fileId;
  reading.document.formatName = FormatName(fileId);
  return reading;
}

}  // namespace planhost
