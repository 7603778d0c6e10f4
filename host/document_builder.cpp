/*
 * Passes each output call unchanged to the property block decoder.
 */
#include "host/document_builder.h"

namespace planhost {

void DocumentBuilder::OnOutputCall(const OutputCall& call) { properties_.OnCall(call); }

}  // namespace planhost
