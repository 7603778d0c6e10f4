// host/rtf (libplanhost): the host's support filter for RTF content.
// RTF to the plain text a reader sees: one pass over the bytes, no allocation
// beyond the text it gives (at most one unit per byte) and a group stack of
// bounded depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace planhost {

struct RtfLimits {
  // Groups open at once; deeper groups are left out whole.
  uint32_t groupDepth = 200;
  // A control word's letters (the format allows 32) and its parameter's
  // digits (a 32-bit number has 10); longer ones are read to that length and
  // the rest passed over.
  uint32_t controlWordLetters = 32;
  uint32_t parameterDigits = 10;
  // Fonts the font table may declare, and code pages one content may switch
  // between; past them fonts read as the document's and code pages as 1252.
  uint32_t fonts = 1024;
  uint32_t codePages = 16;
};

struct RtfText {
  // The content starts with "{\rtf"; when not, the rest is empty.
  bool isRtf = false;
  std::u16string text;
  // One line for each kind of damage or limit met, in the order first met.
  std::vector<std::string> warnings;
};

// Paragraph, line, section and page breaks become "\n" (the break that ends
// the last paragraph gives none), tabs stay tabs, \'hh is read in the
// code page of the current font's \fcharset or else of \ansicpg (1252 when
// absent), \uN is read with its \ucN fallback passed over, and the font,
// colour and style tables, the document information, pictures, objects and
// every \* destination are left out.
RtfText ConvertRtfToText(std::span<const uint8_t> content, const RtfLimits& limits = {});

}  // namespace planhost
