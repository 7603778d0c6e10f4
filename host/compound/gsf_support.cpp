/*
 * Starts libgsf and converts names one character at a time between 8-bit text and UTF-8.
 */
#include "host/compound/gsf_support.h"

#include <gsf/gsf.h>

#include <mutex>

namespace planhost {

void EnsureGsfInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

std::string Latin1ToUtf8(const char* name, size_t length) {
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // The first byte carries the top two bits and the second the low six: 0xE9 becomes 0xC3
      // 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const char* name) {
  std::string out;
  for (const char* p = name; *p != '\0';) {
    const gunichar c = g_utf8_get_char_validated(p, -1);
    // -1 is an invalid sequence, -2 a truncated one; stepping a single byte cannot jump over the
    // terminating NUL.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out.push_back('?');
      ++p;
      continue;
    }
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    p = g_utf8_next_char(p);
  }
  return out;
}

}  // namespace planhost
