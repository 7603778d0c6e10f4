/*
 * Accepts output calls without changing the list that Properties returns.
 */
#include "host/property_blocks.h"

namespace planhost {

void PropertyBlockDecoder::OnCall(const OutputCall&) {}

}  // namespace planhost
