/*
 * Runs the filter over a document with a builder listening to its output, either streaming the
 * result to a consumer or gathering that same stream into one Document.
 */
#include "host/document/read_document.h"

#include <utility>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/engine/filter_library.h"
#include "host/engine/output_host.h"

namespace planhost {

DocumentRun StreamDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                           DocumentConsumer& consumer, const BreakPolicy& policy) {
  OutputHost output;
  DocumentBuilder builder(&consumer);
  output.AddSink(&builder);
  const DocumentRun run = DriveDocument(library, document, fileId, output, policy);
  // Added whatever the run's outcome, and before Finish, since the consumer must hear End last.
  for (std::string& problem : ContainerProblems(document))
    builder.AddWarning({kWarningDamagedContainer, std::move(problem)});
  builder.Finish();
  return run;
}

DocumentReading ReadDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId,
                             const std::string& fileName, const BreakPolicy& policy) {
  DocumentReading reading;
  DocumentCollector collector;
  reading.run = StreamDocument(library, document, fileId, collector, policy);
  // Moved before the fields below are set: the assignment replaces the whole document and would
  // overwrite a file name or format set earlier.
  reading.document = std::move(collector.document);
  reading.document.file = fileName;
  reading.document.formatId = fileId;
  reading.document.formatName = FormatName(fileId);
  return reading;
}

}  // namespace planhost
