#include "host/document/charset_text.h"

#include <glib.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace planhost {
namespace {

constexpr uint32_t kUtf16CodePage = 1200;
constexpr uint32_t kFallbackCodePage = 1252;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string DecodeUtf16(const std::u16string& units) {
  std::string out;
  out.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out += kReplacement;  // an unpaired surrogate
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// A code page's converter, and whether each byte below 0x80 stands for the
// ASCII character of the same code on its own (as in every Windows ANSI code
// page): units of such bytes alone need no conversion.
struct Converter {
  GIConv cd;
  bool asciiIsItself;
};

// What g_iconv_open gives for a code page it does not know.
const GIConv kNoConverter = reinterpret_cast<GIConv>(-1);

bool ConvertsAsciiToItself(GIConv cd) {
  if (cd == kNoConverter) return true;  // without a converter, ASCII is read as it is
  for (unsigned code = 0; code < 0x80; ++code) {
    char byte = static_cast<char>(code);
    char converted[8];
    char* in = &byte;
    gsize inLeft = 1;
    char* out = converted;
    gsize outLeft = sizeof converted;
    g_iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const gsize result = g_iconv(cd, &in, &inLeft, &out, &outLeft);
    if (result == static_cast<gsize>(-1) || inLeft != 0 || out - converted != 1 || converted[0] != byte)
      return false;
  }
  return true;
}

// One converter per code page and thread, opened on first use; a code page
// that iconv does not know is remembered as unusable.
const Converter& ConverterFor(uint32_t codePage) {
  struct Converters {
    std::map<uint32_t, Converter> byCodePage;
    ~Converters() {
      for (auto& [cp, converter] : byCodePage)
        if (converter.cd != kNoConverter) g_iconv_close(converter.cd);
    }
  };
  thread_local Converters converters;
  auto found = converters.byCodePage.find(codePage);
  if (found != converters.byCodePage.end()) return found->second;
  const std::string name = "CP" + std::to_string(codePage);
  const GIConv cd = g_iconv_open("UTF-8", name.c_str());
  return converters.byCodePage.emplace(codePage, Converter{cd, ConvertsAsciiToItself(cd)}).first->second;
}

// The converter that reads a code page: its own, or the fallback's when
// iconv does not know it.
const Converter& ReaderOf(uint32_t codePage) {
  const Converter& converter = ConverterFor(codePage);
  if (converter.cd == kNoConverter && codePage != kFallbackCodePage) return ConverterFor(kFallbackCodePage);
  return converter;
}

// Charsets that name no Windows code page (none selected yet, or the host's
// own codes) are read as the Western code page.
uint32_t CodePageToRead(uint32_t charset) {
  const uint32_t codePage = CodePageOfCharset(charset);
  return codePage != 0 ? codePage : kFallbackCodePage;
}

// Converts bytes of a code page through iconv. Where a character cannot be
// converted, U+FFFD stands for the unit it came from and conversion goes on
// with the next unit.
std::string DecodeCodePage(const std::u16string& units, uint32_t codePage) {
  const Converter* converter = &ReaderOf(codePage);
  const GIConv cd = converter->cd;
  if (converter->asciiIsItself) {
    bool ascii = true;
    for (char16_t u : units) ascii = ascii && u < 0x80;
    if (ascii) return std::string(units.begin(), units.end());
  }
  std::string bytes;
  std::vector<size_t> unitStarts;  // byte offset at which each unit begins
  bytes.reserve(units.size());
  unitStarts.reserve(units.size() + 1);
  for (char16_t u : units) {
    unitStarts.push_back(bytes.size());
    if (u > 0xFF) bytes.push_back(static_cast<char>(u >> 8));
    bytes.push_back(static_cast<char>(u & 0xFF));
  }
  unitStarts.push_back(bytes.size());

  std::string out;
  if (cd == kNoConverter) {
    for (char16_t u : units) {
      if (u < 0x80) out.push_back(static_cast<char>(u));
      else out += kReplacement;
    }
    return out;
  }
  g_iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
  size_t position = 0;
  size_t unit = 0;
  char buffer[1024];
  while (position < bytes.size()) {
    char* in = bytes.data() + position;
    gsize inLeft = bytes.size() - position;
    char* outPtr = buffer;
    gsize outLeft = sizeof buffer;
    const gsize result = g_iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    position = bytes.size() - inLeft;
    if (result != static_cast<gsize>(-1)) break;
    if (error == E2BIG) continue;
    // An invalid or incomplete sequence: replace the unit it starts in.
    while (unit + 1 < unitStarts.size() && unitStarts[unit + 1] <= position) ++unit;
    out += kReplacement;
    position = unitStarts[unit + 1];
    g_iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

uint32_t CodePageOfCharset(uint32_t charset) {
  const uint32_t high = charset >> 16;
  return high >= 0x1000 && high < 0x2000 ? high - 0x1000 : 0;
}

bool ReadsAsciiAsItself(uint32_t charset) {
  const uint32_t codePage = CodePageToRead(charset);
  return codePage == kUtf16CodePage || ReaderOf(codePage).asciiIsItself;
}

std::string DecodeText(const std::u16string& units, uint32_t charset) {
  const uint32_t codePage = CodePageToRead(charset);
  if (codePage == kUtf16CodePage) return DecodeUtf16(units);
  return DecodeCodePage(units, codePage);
}

}  // namespace planhost
