/*
 * Derives code pages from charset values and flattens UTF-16 to ASCII.
 */
#include "host/charset_text.h"

namespace planhost {

uint32_t CodePageOfCharset(uint32_t charset) {
  const uint32_t high = charset >> 16;
  // The check prevents unsigned wraparound; 0x14E40000 gives 0x4E4, or 1252.
  return high >= 0x1000 ? high - 0x1000 : 0;
}

std::string DecodeText(const std::u16string& units, uint32_t) {
  std::string out;
  // A surrogate pair yields two question marks.
  for (char16_t u : units) out.push_back(u < 0x80 ? static_cast<char>(u) : '?');
  return out;
}

}  // namespace planhost
