// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// Lead bytes of the double-byte code pages: the bytes that open a two-byte
// character.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

namespace planhost {


// True when byte opens a two-byte character in the charset (932, 936, 949
// and 950; every other charset has none).
bool IsLeadByte(uint32_t charset, uint8_t byte);

}  // namespace planhost
