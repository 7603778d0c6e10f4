// host/views (libplandocument): a whole document handed on as if it came.
// ReplayDocument hands a built Document to a consumer in the order the
// builder hands a document on as it reads it: the properties, then each
// section (OpenSection, its records, CloseSection), the embedded objects
// after the first section's records and before it closes (where the filter
// frames them; between the properties and End for a document without
// sections), and End with the warnings. A view written from the replay is
// the view written as the document was read.
#pragma once

#include "host/document/document.h"
#include "host/document/document_builder.h"

namespace planhost {

void ReplayDocument(const Document& document, DocumentConsumer& consumer);

}  // namespace planhost
