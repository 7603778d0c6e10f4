// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The registry of support filters: nested filters that the host runs over a
// byte range for the filter (FAOpenSupportFilter and friends). The host's RTF
// support filter is registered for file id 1028 from the start.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

namespace planhost {

// Makes FAOpenSupportFilter hand out these entry points for fileId; a second
// registration for the same id replaces the first.
void RegisterSupportFilter(uint16_t fileId, const SupportFilterRoutines& routines);
void UnregisterSupportFilter(uint16_t fileId);
// Puts the host's own support filters back (after tests replaced them).
void RestoreDefaultSupportFilters();

// The byte range of the support filter opened on this thread and not yet
// closed, or null. A support filter's entry points get only the nested
// instance; the filter opens, runs and closes a support filter within one
// call on its own thread and never two at once, so this is the range they
// were opened on.
HostStream* SupportRangeOfThisThread();

// Support-filter handles opened and not yet closed (for leak checks in tests).
int64_t OpenSupportFilterCount();

}  // namespace planhost
