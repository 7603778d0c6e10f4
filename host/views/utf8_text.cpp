/*
 * Checks UTF-8 one sequence at a time and copies text with the unacceptable bytes replaced. Both
 * append functions walk the text with Utf8SequenceLength and copy the stretches between
 * replacements in one piece, with copied marking how far the output has come.
 */
#include "host/views/utf8_text.h"

#include <cstdint>

namespace planhost {

// i must be less than text.size(), as the lead byte is read unchecked.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  uint32_t minimum;
  uint32_t cp;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) { length = 2; minimum = 0x80; cp = lead & 0x1F; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; minimum = 0x800; cp = lead & 0x0F; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; minimum = 0x10000; cp = lead & 0x07; }
  else return 0;
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, and is refused, while E2
  // 82 AC gives 0x20AC, above 0x800, and passes.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

void AppendValidUtf8(std::string& out, std::string_view text) {
  size_t copied = 0;  // text before this is in out
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(text, i);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(text.substr(copied, i - copied));
    out.append(kReplacementCharacter);
    // Moves on by one byte only, so a valid sequence right after a bad byte is still found. A text
    // ending in E2 82 gets two replacements.
    copied = ++i;
  }
  out.append(text.substr(copied));
}

bool IsObeyedControl(uint32_t codePoint) {
  if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r') return false;
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

void AppendInertText(std::string& out, std::string_view text) {
  size_t copied = 0;  // text before this is in out
  const auto replace = [&](size_t at, size_t length) {
    out.append(text.substr(copied, at - copied));
    out.append(kReplacementCharacter);
    copied = at + length;
  };
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      if (IsObeyedControl(lead)) replace(i, 1);
      ++i;
      continue;
    }
    const size_t length = Utf8SequenceLength(text, i);
    // The C1 controls are the two-byte sequences C2 80 to C2 9F.
    if (length == 0 || (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
      // A C1 control is replaced as a whole, so C2 85 becomes one U+FFFD; replacing C2 alone would
      // leave 85 to be replaced again.
      replace(i, length == 0 ? 1 : length);
      i += length == 0 ? 1 : length;
      continue;
    }
    i += length;
  }
  out.append(text.substr(copied));
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  AppendValidUtf8(out, text);
  return out;
}

}  // namespace planhost
