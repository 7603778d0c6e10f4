// host/document (libplandocument): the document the filter's output describes.
// Reading one document: the driver runs the filter over it with a document
// builder listening, and the document comes back with the driver's account
// of the run, whole or handed to a consumer as it comes.
#pragma once

#include <cstdint>
#include <string>

#include "host/document/document.h"
#include "host/engine/driver.h"

namespace planhost {

class DocumentConsumer;
class FilterLibrary;

// Reads one document through the filter, handing it to the consumer as it
// comes (host/document/document_builder.h); the consumer hears End last,
// whatever the run.
DocumentRun StreamDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                           DocumentConsumer& consumer, const BreakPolicy& policy = {});

// Reads one document through the filter and builds it.
struct DocumentReading {
  DocumentRun run;
  Document document;
};
DocumentReading ReadDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                             const std::string& fileName, const BreakPolicy& policy = {});

}  // namespace planhost
