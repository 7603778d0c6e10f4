// host/document (libplandocument): the document the filter's output describes.
// Text the filter hands over: 16-bit units tagged with a host charset code.
// UTF-16 (0x14b00000) units are UTF-16; under a code-page charset each unit
// is a byte, or a lead byte << 8 | trail byte of a double-byte code page.
#pragma once

#include <cstdint>
#include <string>

namespace planhost {

// The Windows code page a charset code names ((0x1000 + code page) << 16,
// low bits flags), or 0 when it names none.
uint32_t CodePageOfCharset(uint32_t charset);
// Whether units below 0x80 alone, under the charset, stand for the ASCII
// characters of the same codes: DecodeText gives them back as they are.
bool ReadsAsciiAsItself(uint32_t charset);
// The units as UTF-8; characters that cannot be converted become U+FFFD.
// A charset that names no code page is read as code page 1252.
std::string DecodeText(const std::u16string& units, uint32_t charset);

}  // namespace planhost
