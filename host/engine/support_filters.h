// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The registry of support filters: nested filters that the host runs over a
// byte range for the filter (FAOpenSupportFilter and friends).
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

namespace planhost {

// Makes FAOpenSupportFilter hand out these entry points for fileId; a second
// registration for the same id replaces the first.
void RegisterSupportFilter(uint16_t fileId, const SupportFilterRoutines& routines);
void UnregisterSupportFilter(uint16_t fileId);

// Support-filter handles opened and not yet closed (for leak checks in tests).
int64_t OpenSupportFilterCount();

}  // namespace planhost
