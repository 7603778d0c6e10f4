// wsprintfA over nothing but the C library: a formatter of its own rather
// than vsnprintf, because the interface's integers are 32-bit whatever the
// size prefix says ("%lX" takes a 32-bit value), which vsnprintf on an LP64
// system would read as 64-bit.
#include "platform/platform.h"

#include <cstdarg>
#include <cstring>

namespace {

struct Output {
  char* out;
  size_t length = 0;
  void Put(char c) {
    if (length < kWsprintfMaxChars) out[length++] = c;
  }
  void Pad(size_t count, char c) {
    for (size_t i = 0; i < count; ++i) Put(c);
  }
};

// Writes digits of value in the given base, with sign, width and padding.
void PutNumber(Output& o, uint32_t value, bool negative, unsigned base, bool upper,
               size_t width, bool leftAlign, bool zeroPad) {
  char digits[12];
  size_t count = 0;
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[count++] = alphabet[value % base];
    value /= base;
  } while (value != 0);
  const size_t length = count + (negative ? 1 : 0);
  const size_t padding = width > length ? width - length : 0;
  if (!leftAlign && !zeroPad) o.Pad(padding, ' ');
  if (negative) o.Put('-');
  if (!leftAlign && zeroPad) o.Pad(padding, '0');
  while (count > 0) o.Put(digits[--count]);
  if (leftAlign) o.Pad(padding, ' ');
}

}  // namespace

PLATFORM_API int32_t wsprintfA(char* out, const char* format, ...) {
  Output o{out};
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      o.Put(*p);
      continue;
    }
    ++p;
    bool leftAlign = false;
    bool zeroPad = false;
    for (;; ++p) {
      if (*p == '-') leftAlign = true;
      else if (*p == '0') zeroPad = true;
      else break;
    }
    size_t width = 0;
    while (*p >= '0' && *p <= '9') {
      if (width < kWsprintfMaxChars) width = width * 10 + static_cast<size_t>(*p - '0');
      ++p;
    }
    while (*p == 'l' || *p == 'h') ++p;
    switch (*p) {
      case 'd':
      case 'i': {
        const int32_t v = va_arg(args, int32_t);
        const uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        PutNumber(o, magnitude, v < 0, 10, false, width, leftAlign, zeroPad);
        break;
      }
      case 'u':
        PutNumber(o, va_arg(args, uint32_t), false, 10, false, width, leftAlign, zeroPad);
        break;
      case 'x':
      case 'X':
        PutNumber(o, va_arg(args, uint32_t), false, 16, *p == 'X', width, leftAlign, zeroPad);
        break;
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        if (!leftAlign) o.Pad(width > 1 ? width - 1 : 0, ' ');
        o.Put(c);
        if (leftAlign) o.Pad(width > 1 ? width - 1 : 0, ' ');
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        if (s == nullptr) s = "(null)";
        const size_t length = strnlen(s, kWsprintfMaxChars);
        const size_t padding = width > length ? width - length : 0;
        if (!leftAlign) o.Pad(padding, ' ');
        for (size_t i = 0; i < length; ++i) o.Put(s[i]);
        if (leftAlign) o.Pad(padding, ' ');
        break;
      }
      case '%':
        o.Put('%');
        break;
      case '\0':
        --p;  // a lone '%' at the end: stop at the terminator
        break;
      default:
        o.Put(*p);  // unknown conversion: the character stands for itself
        break;
    }
  }
  va_end(args);
  out[o.length] = '\0';
  return static_cast<int32_t>(o.length);
}
