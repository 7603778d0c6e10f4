// host/document (libplandocument): the document the filter's output describes.
// Reading one document: the driver runs the filter over it with a document
// builder listening, and the document comes back with the driver's account
// of the run.
#pragma once

#include <cstdint>
#include <string>

#include "host/document/document.h"
#include "host/engine/driver.h"

namespace planhost {

class FilterLibrary;

// Reads one document through the filter and builds it.
struct DocumentReading {
  DocumentRun run;
  Document document;
};
DocumentReading ReadDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                             const std::string& fileName, const BreakPolicy& policy = {});

}  // namespace planhost
