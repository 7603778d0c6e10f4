// host/rtf (libplanhost): the host's support filter for RTF content.
// The support filter for file id 1028: the nested filter that
// FAOpenSupportFilter runs over a byte range (a row's notes, an embedded
// document of the view storage). It reports the range's size to the host,
// then emits the plain text of RTF content through the routine table the
// filter lends it, into the current field; other content gives no text.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

namespace planhost {

// The most bytes of one range read; the rest is left out and reported. Notes
// are text of a few KiB; pictures pasted into them are what runs long.
inline constexpr uint64_t kMaxSupportContentBytes = 8u << 20;

// Its entry points: open (kSupportFilterEntryOpen) reads the range and
// reports its size, run (kSupportFilterEntryRun) converts and emits, close
// (kSupportFilterEntryClose) lets the content go; the others do nothing.
SupportFilterRoutines RtfSupportFilterRoutines();

}  // namespace planhost
