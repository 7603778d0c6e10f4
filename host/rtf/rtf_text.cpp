#include "host/rtf/rtf_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

namespace planhost {
namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr uint32_t kFallbackCodePage = 1252;
constexpr uint32_t kMaxCodePage = 65535;

// ---------------------------------------------------------------------------
// Code pages, converted to UTF-16 with the C library's iconv.

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string IconvNameOf(uint32_t codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 10000: return "MACINTOSH";
    default: return "CP" + std::to_string(codePage);
  }
}

// One converter per code page and thread, opened on first use and kept for
// the thread's life; a code page that iconv does not know is kept as such.
// Code pages are numbers up to 65535, which bounds the map.
class CodePageConverters {
 public:
  CodePageConverters() = default;
  CodePageConverters(const CodePageConverters&) = delete;
  CodePageConverters& operator=(const CodePageConverters&) = delete;
  ~CodePageConverters() {
    for (auto& [codePage, cd] : byCodePage_)
      if (cd != kNoConverter) iconv_close(cd);
  }
  iconv_t For(uint32_t codePage) {
    const auto found = byCodePage_.find(codePage);
    if (found != byCodePage_.end()) return found->second;
    const iconv_t cd = iconv_open("UTF-16LE", IconvNameOf(codePage).c_str());
    byCodePage_.emplace(codePage, cd);
    return cd;
  }

 private:
  std::map<uint32_t, iconv_t> byCodePage_;
};

CodePageConverters& Converters() {
  thread_local CodePageConverters converters;
  return converters;
}

// Appends the bytes, read in the converter's code page, as UTF-16. A byte
// that does not convert gives U+FFFD and conversion goes on after it; an
// unfinished character at the end gives one U+FFFD.
void AppendConverted(iconv_t cd, const std::string& bytes, std::u16string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char converted[512];
  const auto take = [&](const char* end) {
    const size_t units = static_cast<size_t>(end - converted) / 2;
    const size_t at = out.size();
    out.resize(at + units);
    std::memcpy(out.data() + at, converted, units * 2);
  };
  while (inLeft > 0) {
    char* outAt = converted;
    size_t outLeft = sizeof converted;
    const size_t result = iconv(cd, &in, &inLeft, &outAt, &outLeft);
    const int error = errno;
    take(outAt);
    if (result != static_cast<size_t>(-1)) break;
    if (error == E2BIG) continue;
    out.push_back(kReplacement);
    if (error != EILSEQ) break;  // a character cut short at the end
    ++in;
    --inLeft;
  }
  // Code pages whose characters may combine with a mark after them (1255,
  // 1258) hold the last character back until told that the input ends.
  char* outAt = converted;
  size_t outLeft = sizeof converted;
  iconv(cd, nullptr, nullptr, &outAt, &outLeft);
  take(outAt);
}

// What each \fcharset reads as; charsets not listed (0 ANSI, 1 default,
// 2 symbol among them) read in the document's code page.
struct CharsetCodePage {
  int32_t charset;
  uint32_t codePage;
};
constexpr CharsetCodePage kCharsetCodePages[] = {
    {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
    {238, 1250}, {254, 437},  {255, 850},
};

uint32_t CodePageOfCharset(int32_t charset) {
  for (const CharsetCodePage& entry : kCharsetCodePages)
    if (entry.charset == charset) return entry.codePage;
  return 0;
}

// ---------------------------------------------------------------------------
// Control words.

enum class WordKind : uint8_t {
  Break,           // ends a line: "\n"
  Character,       // stands for one character
  Skipped,         // a destination that holds no text a reader sees
  FontTable,       // the font table: read for the fonts' charsets, not shown
  Unicode,         // \uN
  FallbackLength,  // \ucN
  Binary,          // \binN: N bytes of binary data follow
  Font,            // \fN
  FontCharset,     // \fcharsetN, in the font table
  DefaultFont,     // \deffN
  AnsiCodePage,    // \ansicpgN
  CharacterSet,    // \ansi, \mac, \pc, \pca: the document's code page
  Hidden,          // \v, \v0
  Plain,           // \plain: character formatting back to its default
};

struct ControlWord {
  std::string_view name;
  WordKind kind;
  uint32_t value;  // the character, or the code page of a character set
};

// Sorted by name. Paragraph, line, section, page and column breaks and the
// end of a table row are all a new line; the end of a table cell is a tab.
constexpr ControlWord kControlWords[] = {
    {"ansi", WordKind::CharacterSet, 1252},
    {"ansicpg", WordKind::AnsiCodePage, 0},
    {"bin", WordKind::Binary, 0},
    {"bkmkend", WordKind::Skipped, 0},
    {"bkmkstart", WordKind::Skipped, 0},
    {"bullet", WordKind::Character, 0x2022},
    {"cell", WordKind::Character, '\t'},
    {"colorschememapping", WordKind::Skipped, 0},
    {"colortbl", WordKind::Skipped, 0},
    {"column", WordKind::Break, 0},
    {"datafield", WordKind::Skipped, 0},
    {"datastore", WordKind::Skipped, 0},
    {"deff", WordKind::DefaultFont, 0},
    {"emdash", WordKind::Character, 0x2014},
    {"emspace", WordKind::Character, 0x2003},
    {"endash", WordKind::Character, 0x2013},
    {"enspace", WordKind::Character, 0x2002},
    {"f", WordKind::Font, 0},
    {"fcharset", WordKind::FontCharset, 0},
    {"filetbl", WordKind::Skipped, 0},
    {"fldinst", WordKind::Skipped, 0},
    {"fonttbl", WordKind::FontTable, 0},
    {"generator", WordKind::Skipped, 0},
    {"info", WordKind::Skipped, 0},
    {"latentstyles", WordKind::Skipped, 0},
    {"ldblquote", WordKind::Character, 0x201C},
    {"line", WordKind::Break, 0},
    {"listoverridetable", WordKind::Skipped, 0},
    {"listtable", WordKind::Skipped, 0},
    {"lquote", WordKind::Character, 0x2018},
    {"mac", WordKind::CharacterSet, 10000},
    {"nestcell", WordKind::Character, '\t'},
    {"nestrow", WordKind::Break, 0},
    {"nonshppict", WordKind::Skipped, 0},
    {"objdata", WordKind::Skipped, 0},
    {"object", WordKind::Skipped, 0},
    {"page", WordKind::Break, 0},
    {"par", WordKind::Break, 0},
    {"pc", WordKind::CharacterSet, 437},
    {"pca", WordKind::CharacterSet, 850},
    {"pgdsctbl", WordKind::Skipped, 0},
    {"pict", WordKind::Skipped, 0},
    {"plain", WordKind::Plain, 0},
    {"qmspace", WordKind::Character, 0x2005},
    {"rdblquote", WordKind::Character, 0x201D},
    {"revtbl", WordKind::Skipped, 0},
    {"row", WordKind::Break, 0},
    {"rquote", WordKind::Character, 0x2019},
    {"rsidtbl", WordKind::Skipped, 0},
    {"sect", WordKind::Break, 0},
    {"sp", WordKind::Skipped, 0},
    {"stylesheet", WordKind::Skipped, 0},
    {"tab", WordKind::Character, '\t'},
    {"themedata", WordKind::Skipped, 0},
    {"u", WordKind::Unicode, 0},
    {"uc", WordKind::FallbackLength, 0},
    {"userprops", WordKind::Skipped, 0},
    {"v", WordKind::Hidden, 0},
    {"xmlnstbl", WordKind::Skipped, 0},
};
static_assert(std::is_sorted(std::begin(kControlWords), std::end(kControlWords),
                             [](const ControlWord& a, const ControlWord& b) { return a.name < b.name; }));

// Where the words of each first letter begin in kControlWords (entry 26:
// its end); a word is looked for only among those of its letter, a handful
// at most, and compared by length before its letters.
struct ControlWordIndex {
  uint8_t begin[27];
};
constexpr ControlWordIndex IndexControlWords() {
  ControlWordIndex index{};
  size_t at = 0;
  for (int letter = 0; letter < 26; ++letter) {
    index.begin[letter] = static_cast<uint8_t>(at);
    while (at < std::size(kControlWords) && kControlWords[at].name[0] == 'a' + letter) ++at;
  }
  index.begin[26] = static_cast<uint8_t>(at);
  return index;
}
constexpr ControlWordIndex kControlWordIndex = IndexControlWords();
static_assert(std::size(kControlWords) < 256 && kControlWordIndex.begin[26] == std::size(kControlWords),
              "every control word starts with a lower-case letter");

const ControlWord* FindControlWord(std::string_view name) {
  if (name.empty() || name[0] < 'a' || name[0] > 'z') return nullptr;
  const int letter = name[0] - 'a';
  for (unsigned at = kControlWordIndex.begin[letter]; at < kControlWordIndex.begin[letter + 1]; ++at)
    if (kControlWords[at].name == name) return &kControlWords[at];
  return nullptr;
}

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsPlainText(uint8_t c) { return c >= 0x20 && c != '{' && c != '}' && c != '\\'; }
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---------------------------------------------------------------------------
// The reader.

enum class Destination : uint8_t { Text, FontTable, Skipped };

constexpr int32_t kNoFont = INT32_MIN;  // the group names no font: the default font's

// What a group sets, restored when it ends.
struct GroupState {
  Destination destination = Destination::Text;
  bool hidden = false;
  int32_t font = kNoFont;
  uint32_t fallbackLength = 1;  // characters after \uN that stand in for it
};

enum Warning : uint32_t {
  kWarnDeepGroups,
  kWarnOpenGroups,
  kWarnLongControlWord,
  kWarnLongParameter,
  kWarnFallbackPastEnd,
  kWarnBinaryPastEnd,
  kWarnLoneBackslash,
  kWarnBadHexByte,
  kWarnManyFonts,
  kWarnManyCodePages,
  kWarnUnknownCodePage,
};

class RtfReader {
 public:
  RtfReader(std::span<const uint8_t> content, const RtfLimits& limits, RtfText& out)
      : bytes_(content), limits_(limits), out_(out) {}

  void Read() {
    while (pos_ < bytes_.size() && !ended_) {
      const uint8_t c = bytes_[pos_++];
      switch (c) {
        case '{': OpenGroup(); break;
        case '}': CloseGroup(); break;
        case '\\': ReadControl(); break;
        case '\r':
        case '\n': break;  // line ends in the file are not text
        default:
          if (c >= 0x20 && fallbackLeft_ == 0) {
            PlainText();
          } else {
            TextByte(c);
          }
          break;
      }
    }
    Flush();
    if (lastWasBreak_ && !out_.text.empty() && out_.text.back() == u'\n') out_.text.pop_back();
    if (!ended_) {
      const size_t open = stack_.size() + skippedGroups_;
      Warn(kWarnOpenGroups, "RTF content ends inside " + std::to_string(open) + " open groups");
    }
  }

 private:
  void Warn(Warning kind, const std::string& message) {
    const uint32_t bit = 1u << kind;
    if (warned_ & bit) return;
    warned_ |= bit;
    out_.warnings.push_back(message);
  }

  bool Emitting() const { return skippedGroups_ == 0 && state_.destination == Destination::Text && !state_.hidden; }

  // A character of a \uN fallback is passed over; the fallback ends at a
  // group's start or end.
  bool PassedOverAsFallback() {
    if (fallbackLeft_ == 0) return false;
    --fallbackLeft_;
    return true;
  }

  void OpenGroup() {
    fallbackLeft_ = 0;
    if (skippedGroups_ > 0) {
      ++skippedGroups_;
      return;
    }
    if (stack_.size() >= limits_.groupDepth) {
      Warn(kWarnDeepGroups, "RTF groups nested deeper than " + std::to_string(limits_.groupDepth) + " left out");
      skippedGroups_ = 1;
      return;
    }
    stack_.push_back(state_);
  }

  void CloseGroup() {
    fallbackLeft_ = 0;
    if (skippedGroups_ > 0) {
      --skippedGroups_;
      return;
    }
    state_ = stack_.back();
    stack_.pop_back();
    // The document is its outermost group; whatever follows it is not read.
    if (stack_.empty()) ended_ = true;
  }

  // Text bytes other than braces, backslashes and control characters, the
  // first just read: all of one code page, taken (or passed over) at once.
  void PlainText() {
    const size_t start = pos_ - 1;
    while (pos_ < bytes_.size() && IsPlainText(bytes_[pos_])) ++pos_;
    if (Emitting()) AppendCodePageBytes(bytes_.subspan(start, pos_ - start));
  }

  void TextByte(uint8_t c) {
    if (PassedOverAsFallback() || !Emitting()) return;
    if (c == '\t') return EmitUnit(u'\t');
    if (c < 0x20) return;
    AppendCodePageByte(c);
  }

  void ReadControl() {
    if (pos_ >= bytes_.size()) return Warn(kWarnLoneBackslash, "RTF content ends with a lone backslash");
    const uint8_t c = bytes_[pos_];
    if (IsLetter(c)) return ReadControlWord();
    ++pos_;
    switch (c) {
      case '\'': return ReadHexByte();
      case '\\':
      case '{':
      case '}': return TextByte(c);
      case '\r':
      case '\n':  // a backslash before a line end is a paragraph break
        if (!PassedOverAsFallback()) Break();
        return;
      case '*':  // an ignorable destination: none of them holds text shown here
        if (skippedGroups_ == 0) state_.destination = Destination::Skipped;
        return;
      case '~': return Symbol(0x00A0);  // non-breaking space
      case '_': return Symbol(0x2011);  // non-breaking hyphen
      default: Symbol(0); return;       // \- (optional hyphen) and the rest: nothing a reader sees
    }
  }

  void Symbol(char16_t unit) {
    if (PassedOverAsFallback() || unit == 0 || !Emitting()) return;
    EmitUnit(unit);
  }

  void ReadHexByte() {
    if (bytes_.size() - pos_ < 2) {
      pos_ = bytes_.size();
      return Warn(kWarnBadHexByte, "RTF \\' not followed by two hex digits");
    }
    const int high = HexValue(bytes_[pos_]);
    const int low = HexValue(bytes_[pos_ + 1]);
    if (high < 0 || low < 0) return Warn(kWarnBadHexByte, "RTF \\' not followed by two hex digits");
    pos_ += 2;
    if (PassedOverAsFallback() || !Emitting()) return;
    AppendCodePageByte(static_cast<uint8_t>(high << 4 | low));
  }

  void ReadControlWord() {
    const size_t nameStart = pos_;
    while (pos_ < bytes_.size() && IsLetter(bytes_[pos_])) ++pos_;
    std::string_view name(reinterpret_cast<const char*>(bytes_.data()) + nameStart, pos_ - nameStart);
    if (name.size() > limits_.controlWordLetters) {
      Warn(kWarnLongControlWord,
           "RTF control word longer than " + std::to_string(limits_.controlWordLetters) + " letters passed over");
      name = {};
    }
    bool negative = false;
    if (bytes_.size() - pos_ >= 2 && bytes_[pos_] == '-' && IsDigit(bytes_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    const size_t digitsStart = pos_;
    int64_t magnitude = 0;
    while (pos_ < bytes_.size() && IsDigit(bytes_[pos_])) {
      if (pos_ - digitsStart < limits_.parameterDigits && magnitude <= INT32_MAX)
        magnitude = magnitude * 10 + (bytes_[pos_] - '0');
      ++pos_;
    }
    const size_t digits = pos_ - digitsStart;
    if (digits > limits_.parameterDigits) {
      Warn(kWarnLongParameter, "RTF control word parameter longer than " +
                                   std::to_string(limits_.parameterDigits) + " digits: the word is passed over");
      name = {};
    }
    magnitude = std::min<int64_t>(magnitude, negative ? -int64_t{INT32_MIN} : INT32_MAX);
    const auto parameter = static_cast<int32_t>(negative ? -magnitude : magnitude);
    if (pos_ < bytes_.size() && bytes_[pos_] == ' ') ++pos_;  // the word's delimiter
    ApplyControlWord(name, digits > 0, parameter);
  }

  void SkipBinary(bool hasParameter, int32_t parameter) {
    const size_t length = hasParameter && parameter > 0 ? static_cast<size_t>(parameter) : 0;
    const size_t left = bytes_.size() - pos_;
    if (length > left) Warn(kWarnBinaryPastEnd, "RTF \\bin data runs past the end of the content");
    pos_ += std::min(length, left);
  }

  void ApplyControlWord(std::string_view name, bool hasParameter, int32_t parameter) {
    const ControlWord* word = FindControlWord(name);
    if (word != nullptr && word->kind == WordKind::Binary) {
      SkipBinary(hasParameter, parameter);
      PassedOverAsFallback();
      return;
    }
    // Groups left out change nothing of the groups around them.
    if (skippedGroups_ > 0 || PassedOverAsFallback() || word == nullptr) return;
    switch (word->kind) {
      case WordKind::Break: return Break();
      case WordKind::Character: return Symbol(static_cast<char16_t>(word->value));
      case WordKind::Skipped: state_.destination = Destination::Skipped; return;
      case WordKind::FontTable:
        if (state_.destination == Destination::Text) state_.destination = Destination::FontTable;
        return;
      case WordKind::Unicode: return Unicode(hasParameter, parameter);
      case WordKind::FallbackLength: return SetFallbackLength(hasParameter, parameter);
      case WordKind::Font:
        if (state_.destination == Destination::FontTable) {
          fontBeingDefined_ = hasParameter ? parameter : kNoFont;
        } else if (state_.destination == Destination::Text) {
          state_.font = hasParameter ? parameter : kNoFont;
        }
        return;
      case WordKind::FontCharset:
        if (state_.destination == Destination::FontTable && fontBeingDefined_ != kNoFont && hasParameter)
          DefineFontCharset(fontBeingDefined_, parameter);
        return;
      case WordKind::DefaultFont:
        defaultFont_ = hasParameter ? parameter : kNoFont;
        ++fontsVersion_;
        return;
      case WordKind::AnsiCodePage:
        if (hasParameter && parameter > 0 && static_cast<uint32_t>(parameter) <= kMaxCodePage) {
          documentCodePage_ = static_cast<uint32_t>(parameter);
          ++fontsVersion_;
        }
        return;
      case WordKind::CharacterSet:
        documentCodePage_ = word->value;
        ++fontsVersion_;
        return;
      case WordKind::Hidden: state_.hidden = !hasParameter || parameter != 0; return;
      case WordKind::Plain:
        state_.hidden = false;
        state_.font = kNoFont;
        return;
      case WordKind::Binary: return;
    }
  }

  void Unicode(bool hasParameter, int32_t parameter) {
    if (!hasParameter) return;
    // Values above 32767 are written as negative numbers.
    const int64_t value = parameter < 0 ? int64_t{parameter} + 65536 : parameter;
    const char16_t unit = value >= 0 && value <= 0xFFFF ? static_cast<char16_t>(value) : kReplacement;
    if (Emitting()) EmitUnit(unit);
    fallbackLeft_ = state_.fallbackLength;
  }

  // A fallback can be no longer than what is left of the content.
  void SetFallbackLength(bool hasParameter, int32_t parameter) {
    uint64_t length = hasParameter ? static_cast<uint64_t>(std::max(parameter, 0)) : 1;
    const size_t left = bytes_.size() - pos_;
    if (length > left) {
      Warn(kWarnFallbackPastEnd, "RTF \\uc count larger than the content left, cut to it");
      length = left;
    }
    state_.fallbackLength = static_cast<uint32_t>(length);
  }

  void DefineFontCharset(int32_t font, int32_t charset) {
    const auto found = fontCharsets_.find(font);
    if (found != fontCharsets_.end()) {
      found->second = charset;
    } else if (fontCharsets_.size() < limits_.fonts) {
      fontCharsets_.emplace(font, charset);
    } else {
      return Warn(kWarnManyFonts, "RTF font table declares more than " + std::to_string(limits_.fonts) +
                                      " fonts; the others read in the document's code page");
    }
    ++fontsVersion_;
  }

  void Break() {
    if (!Emitting()) return;
    EmitUnit(u'\n');
    lastWasBreak_ = true;
  }

  // The code page of the current font: its \fcharset's, else the document's.
  uint32_t CurrentCodePage() {
    if (state_.font == knownFont_ && fontsVersion_ == knownVersion_) return knownCodePage_;
    const int32_t font = state_.font != kNoFont ? state_.font : defaultFont_;
    uint32_t codePage = 0;
    if (const auto found = fontCharsets_.find(font); found != fontCharsets_.end())
      codePage = CodePageOfCharset(found->second);
    knownFont_ = state_.font;
    knownVersion_ = fontsVersion_;
    knownCodePage_ = codePage != 0 ? codePage : documentCodePage_;
    return knownCodePage_;
  }

  void AppendCodePageByte(uint8_t byte) { AppendCodePageBytes(std::span<const uint8_t>(&byte, 1)); }

  void AppendCodePageBytes(std::span<const uint8_t> text) {
    const uint32_t codePage = CurrentCodePage();
    if (!run_.empty() && codePage != runCodePage_) Flush();
    runCodePage_ = codePage;
    run_.append(reinterpret_cast<const char*>(text.data()), text.size());
    runIsAscii_ = runIsAscii_ && std::all_of(text.begin(), text.end(), [](uint8_t byte) { return byte < 0x80; });
    lastWasBreak_ = false;
  }

  void EmitUnit(char16_t unit) {
    Flush();
    out_.text.push_back(unit);
    lastWasBreak_ = false;
  }

  // Bytes of one code page are converted together, so that the two bytes of
  // a double-byte character meet whether they came as \'hh or as text.
  void Flush() {
    if (run_.empty()) return;
    if (runIsAscii_) {
      out_.text.append(run_.begin(), run_.end());
    } else {
      AppendConverted(ConverterFor(runCodePage_), run_, out_.text);
    }
    run_.clear();
    runIsAscii_ = true;
  }

  iconv_t ConverterFor(uint32_t codePage) {
    if (std::find(codePagesUsed_.begin(), codePagesUsed_.end(), codePage) == codePagesUsed_.end()) {
      if (codePagesUsed_.size() >= limits_.codePages) {
        Warn(kWarnManyCodePages, "RTF content switches between more than " + std::to_string(limits_.codePages) +
                                     " code pages; the others read as 1252");
        return Converters().For(kFallbackCodePage);
      }
      codePagesUsed_.push_back(codePage);
    }
    const iconv_t cd = Converters().For(codePage);
    if (cd != kNoConverter) return cd;
    Warn(kWarnUnknownCodePage, "RTF code page " + std::to_string(codePage) + " unknown, read as 1252");
    return Converters().For(kFallbackCodePage);
  }

  std::span<const uint8_t> bytes_;
  const RtfLimits& limits_;
  RtfText& out_;
  size_t pos_ = 0;
  bool ended_ = false;
  uint32_t warned_ = 0;

  GroupState state_;
  std::vector<GroupState> stack_;  // the states of the enclosing groups, at most limits_.groupDepth
  size_t skippedGroups_ = 0;       // groups open past the depth limit
  size_t fallbackLeft_ = 0;
  bool lastWasBreak_ = false;

  uint32_t documentCodePage_ = kFallbackCodePage;
  int32_t defaultFont_ = kNoFont;
  int32_t fontBeingDefined_ = kNoFont;
  std::map<int32_t, int32_t> fontCharsets_;  // font number to \fcharset, at most limits_.fonts
  uint64_t fontsVersion_ = 0;                 // advances whenever a font's code page may change
  int32_t knownFont_ = kNoFont;
  uint64_t knownVersion_ = UINT64_MAX;
  uint32_t knownCodePage_ = kFallbackCodePage;
  std::vector<uint32_t> codePagesUsed_;

  std::string run_;  // text bytes of one code page not yet converted
  uint32_t runCodePage_ = kFallbackCodePage;
  bool runIsAscii_ = true;
};

constexpr std::string_view kRtfSignature = "{\\rtf";

}  // namespace

RtfText ConvertRtfToText(std::span<const uint8_t> content, const RtfLimits& limits) {
  RtfText out;
  if (content.size() < kRtfSignature.size() ||
      std::memcmp(content.data(), kRtfSignature.data(), kRtfSignature.size()) != 0)
    return out;
  out.isRtf = true;
  RtfReader(content, limits, out).Read();
  return out;
}

}  // namespace planhost
