// Text the filter hands over: 16-bit units tagged with a host charset code.
// UTF-16 (0x14b00000) units are UTF-16; under a code-page charset each unit
// is a byte, or a lead byte << 8 | trail byte of a double-byte code page.
#pragma once

#include <cstdint>
#include <string>

namespace planhost {

// The Windows code page a charset code names, or 0 when it names none.
uint32_t CodePageOfCharset(uint32_t charset);
// The units as UTF-8; characters that cannot be converted become U+FFFD.
std::string DecodeText(const std::u16string& units, uint32_t charset);

}  // namespace planhost
