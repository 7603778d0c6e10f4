/*
 * Tells by charset and byte range whether a byte starts a pair.
 */
#include "host/engine/lead_bytes.h"

namespace planhost {

bool IsLeadByte(uint32_t charset, uint8_t byte) {
  // Any bit set in the low half rules out a lead byte before the page is compared.
  if ((charset & 0xFFFF) != 0) return false;
  switch (charset) {
    case CharsetOfCodePage(932):  // Shift JIS
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case CharsetOfCodePage(936):  // GBK
    case CharsetOfCodePage(949):  // Unified Hangul
    case CharsetOfCodePage(950):  // Big5
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

}  // namespace planhost
