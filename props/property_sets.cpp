// The SummaryInformation and DocumentSummaryInformation property sets, whose
// headers and property tables are decoded by props/property_section.h.
// Every property goes to the host as a tagged block 0xa0010004 whose tag is
// the host's property number (plus the type in the high half for non-string
// values); numbers and dates go through value formats defined once per
// document.
#include "props/property_sets.h"

#include <algorithm>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "props/property_section.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kMaxStringLength = 65535;
constexpr uint32_t kHostNumberEditTime = 28;
constexpr uint32_t kHostNumberTitlesOfParts = 74;
constexpr uint32_t kHostNumberHeadingPairs = 75;
constexpr uint32_t kRunUnits = 256;

enum ValueType : uint32_t {
  kTypeEmpty = 0,
  kTypeI4 = 3,
  kTypeDouble = 5,
  kTypeBool = 11,
  kTypeString8 = 30,
  kTypeString16 = 31,
  kTypeFiletime = 64,
  kTypeStringVector = 0x101E,
  kTypeEditTime = 0xFFFF0040,  // a filetime read as a duration
};

constexpr uint8_t kSummaryFormatId[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                          0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// The same id with its first three groups stored most significant byte first.
constexpr uint8_t kSummaryFormatIdReversed[16] = {0xF2, 0x9F, 0x85, 0xE0, 0x4F, 0xF9, 0x10, 0x68,
                                                  0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
constexpr uint8_t kDocumentSummaryFormatId[16] = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                  0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
constexpr uint8_t kUserDefinedFormatId[16] = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                              0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// Host property numbers by property id; 0 is not handed over.
constexpr uint32_t kSummaryHostNumbers[20] = {0, 0, 6, 5, 4, 2, 1, 234, 3, 48, 28, 33, 23, 62, 21, 22, 20, 0, 52, 51};
constexpr uint32_t kDocumentSummaryHostNumbers[24] = {0,  0,  16, 63, 64, 65, 66, 67, 69, 68, 70, 72,
                                                      75, 74, 60, 61, 73, 71, 0,  0,  0,  0,  0,  0};

// Everything one stream's parse shares.
struct ParseState {
  BufferedStream* reader;
  uint32_t* charset;
  uint32_t* flags;
  VwInstance* instance;
  uint32_t length;  // of the stream
  // Bytes that the stream's strings may still take. The values of a
  // property set do not overlap, so its strings together hold no more than
  // the stream: entries that all point at one long string would otherwise
  // hand it over once per entry, megabytes of text from a few kilobytes.
  mutable uint64_t textBudget;
};

// Charges a string of so many bytes to the stream; false when the stream's
// strings would hold more than the stream, and the string is not read.
bool TakeTextBudget(const ParseState& s, uint64_t bytes) {
  if (bytes > s.textBudget) return false;
  s.textBudget -= bytes;
  return true;
}

uint32_t Position32(const BufferedStream* reader) { return static_cast<uint32_t>(BufferedStream::Position(reader)); }

uint16_t ReadU16Bytes(BufferedStream* reader) {
  const uint32_t low = BufferedStream::ReadByte(reader) & 0xFF;
  const uint32_t high = BufferedStream::ReadByte(reader) & 0xFF;
  return static_cast<uint16_t>(high << 8 | low);
}

bool SameFormatId(const uint8_t (&read)[kFormatIdBytes], const uint8_t (&known)[kFormatIdBytes]) {
  for (unsigned i = 0; i < kFormatIdBytes; ++i)
    if (read[i] != known[i]) return false;
  return true;
}

void ReplaceUtf8Marker(uint32_t* charset) {
  if (*charset == kCharsetUtf8Marker) *charset = kCharsetUtf16;
}

// The charset texts are emitted in: UTF-8 texts go out as UTF-16.
uint32_t OutputCharset(uint32_t charset) { return charset == kCharsetUtf8Marker ? kCharsetUtf16 : charset; }

// ---------------------------------------------------------------------------
// Code pages.

uint32_t StandardCharsetOfCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: return (0x1000 + codePage) << 16;
    case 1200: return 0x14b00002;
    case 65001: return kCharsetUtf16;
    case 65000: return 0xb000c;
    case 500: case 870: case 1026: return codePage << 16 | 0x40000100;
    case 20273: case 20277: case 20278: case 20280: case 20284: case 20297: case 20871:
      return (codePage - 20000) << 16 | 0x40000100;
    case 1299: return 0x30100;
    case 10000: return 0x80000100;
    case 10001: return 0x800b0000;
    case 10002: case 10003: case 10009: case 10011: case 10017: return 0x20100;
    case 10004: return 0x800a0100;
    case 10005: return 0x80090100;
    case 10006: return 0x80060100;
    case 10007: return 0x80050100;
    case 10010: return 0x80020100;
    case 10008: return 0xf050000;
    case 10029: return 0x80070100;
    case 10079: return 0x80040100;
    case 10081: return 0x80030100;
    case 10082: return 0x80010100;
    case 20000: return 0xf030000;
    case 20001: return 0x13b60000;
    case 20002: return 0x13a80000;
    case 20003: case 20004: case 20005: return 0x50000;
    case 20127: return 0x11b50100;
    default: return codePage << 16 | 0x10000100;
  }
}

uint32_t CustomCharsetOfCodePage(uint32_t codePage) {
  switch (codePage) {
    case 932: case 936: case 949: case 950: return (0x1000 + codePage) << 16;
    case 1200: case 65001: return kCharsetUtf16;
    default:
      if (codePage >= 10000 && codePage <= 10011) return (codePage - 10000) << 16 | 0x80000100;
      return codePage << 16 | 0x10000100;
  }
}

// Lead bytes of the double-byte charsets the code-page strings can be in.
bool IsDoubleByteLead(uint32_t charset, uint32_t byte) {
  switch (charset) {
    case 0x13a40000: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 0x13a80000: return byte >= 0x81 && byte <= 0xFE;
    case 0x13b50000: return (byte >= 0xA1 && byte <= 0xAC) || (byte >= 0xB0 && byte <= 0xC8) || (byte >= 0xCA && byte <= 0xFD);
    case 0x13b60000: return (byte >= 0xA1 && byte <= 0xC6) || (byte >= 0xC9 && byte <= 0xF9);
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// Value formats.

void EmitControls(VwInstance* instance, uint32_t code, unsigned times) {
  for (unsigned i = 0; i < times; ++i) SOEmitControl(instance, code);
}

void DefineDateFormat(const ParseState& s) {
  const uint32_t charset = OutputCharset(*s.charset);
  SOSelectCharset(s.instance, charset);
  SOAssignAttribute(s.instance, kAttributeDateBase, kDateBaseProperties, 0, 0);
  SOOpenBlock(s.instance, kBlockValueFormat, kFormatDate, nullptr);
  for (uint32_t code : {0x124u, 0x130u, 0x122u, 0x130u, 0x127u}) SOEmitControl(s.instance, code);
  const uint16_t space = 0x20;
  SOEmitRun(s.instance, &space, 1, charset);
  for (uint32_t code : {0x132u, 0x129u, 0x131u, 0x12bu, 0x131u, 0x12du}) SOEmitControl(s.instance, code);
  SOCloseBlock(s.instance, kBlockValueFormat, kFormatDate);
  *s.flags |= kDateFormatDefined;
}

void DefineIntegerFormat(const ParseState& s) {
  if (*s.flags & kIntegerFormatDefined) return;
  SOOpenBlock(s.instance, kBlockValueFormat, kFormatInteger, nullptr);
  EmitControls(s.instance, 0x101, 13);
  SOCloseBlock(s.instance, kBlockValueFormat, kFormatInteger);
  *s.flags |= kIntegerFormatDefined;
}

void DefineRealFormats(const ParseState& s) {
  if (*s.flags & kRealFormatsDefined) return;
  const double widest = 99999999999999.0;
  SOOpenBlock(s.instance, kBlockValueFormat, kFormatReal, nullptr);
  SOAssignAttribute(s.instance, kAttributeFormatPart, 2, 1, kFormatRealWide);
  SOEmitTypedValue(s.instance, kTypedValueDouble, &widest);
  SOAssignAttribute(s.instance, kAttributeFormatPart, 4, 1, kFormatRealNarrow);
  SOEmitTypedValue(s.instance, kTypedValueDouble, &widest);
  SOCloseBlock(s.instance, kBlockValueFormat, kFormatReal);

  SOOpenBlock(s.instance, kBlockValueFormat, kFormatRealWide, nullptr);
  SOEmitControl(s.instance, 0x101);
  SOEmitControl(s.instance, 0x103);
  EmitControls(s.instance, 0x101, 13);
  SOEmitControl(s.instance, 0x10b);
  EmitControls(s.instance, 0x101, 2);
  SOCloseBlock(s.instance, kBlockValueFormat, kFormatRealWide);

  SOOpenBlock(s.instance, kBlockValueFormat, kFormatRealNarrow, nullptr);
  EmitControls(s.instance, 0x101, 13);
  SOEmitControl(s.instance, 0x103);
  EmitControls(s.instance, 0x101, 13);
  SOCloseBlock(s.instance, kBlockValueFormat, kFormatRealNarrow);
  *s.flags |= kRealFormatsDefined;
}

// ---------------------------------------------------------------------------
// Strings.

// Collects units and hands them to the host in runs of up to 256.
struct RunBuffer {
  VwInstance* instance;
  uint32_t charset;
  uint16_t units[kRunUnits];
  uint32_t count;

  void Put(uint16_t unit) {
    units[count++] = unit;
    if (count == kRunUnits) Flush();
  }
  void Flush() {
    if (count != 0) SOEmitRun(instance, units, count, charset);
    count = 0;
  }
};

// An 8-bit string of length bytes in a code page (or UTF-8 under the UTF-16
// charset). A 0 byte or the end of the stream ends it early.
void ReadCodePageString(BufferedStream* reader, uint32_t length, uint32_t charset, VwInstance* instance) {
  RunBuffer run{instance, charset, {}, 0};
  uint32_t remaining = length;
  uint16_t pending = EndOfData;  // a byte read ahead that did not continue a UTF-8 character
  auto next = [&]() -> uint16_t {
    if (pending != EndOfData) {
      const uint16_t b = pending;
      pending = EndOfData;
      return b;
    }
    if (remaining == 0) return 0;
    --remaining;
    return BufferedStream::ReadByte(reader);
  };
  auto more = [&]() { return pending != EndOfData || remaining != 0; };
  while (more()) {
    const uint16_t b = next();
    if (b == 0 || b == EndOfData) break;
    if (IsDoubleByteLead(charset, b)) {
      const uint16_t trail = next();
      if (trail == 0 || trail == EndOfData) break;
      run.Put(static_cast<uint16_t>(b << 8 | trail));
    } else if (charset == kCharsetUtf16 && b >= 0xC0 && b <= 0xEF) {
      // Two bytes: (b & 0x1F) << 6 | next; three: b << 12 | next << 6 | third.
      // A character cut short keeps the bits it has, in place.
      unsigned shift = b <= 0xDF ? 6 : 12;
      uint32_t value = (b <= 0xDF ? (b & 0x1Fu) : b) << shift;
      while (shift != 0 && more()) {
        const uint16_t c = next();
        if (c == EndOfData || (c & 0xC0) != 0x80) {
          pending = c;  // read again as the start of what follows
          break;
        }
        shift -= 6;
        value |= (c & 0x3Fu) << shift;
      }
      run.Put(static_cast<uint16_t>(value));
    } else {
      run.Put(b);
    }
  }
  run.Flush();
}

// Bytes the stream holds from the reader's position on.
uint32_t BytesLeft(const BufferedStream* reader, uint32_t streamLength) {
  const int64_t position = BufferedStream::Position(reader);
  return position >= streamLength ? 0 : static_cast<uint32_t>(streamLength - position);
}

// A UTF-16 string of up to length units, ending at a 0 unit or the end of the
// stream, through a leased buffer.
void ReadUtf16String(BufferedStream* reader, uint32_t length, uint32_t charset, VwInstance* instance) {
  uint16_t* buffer = SOLeaseTextBuffer(instance, length);
  if (buffer == nullptr) return;
  uint32_t count = 0;
  while (count < length) {
    const uint16_t low = BufferedStream::ReadByte(reader);
    const uint16_t high = BufferedStream::ReadByte(reader);
    if (low == EndOfData || high == EndOfData) break;
    const auto unit = static_cast<uint16_t>(high << 8 | low);
    if (unit == 0) break;
    buffer[count++] = unit;
  }
  SOReturnTextBuffer(instance, count, charset);
}

// Decodes the first n - 1 bytes (the last is the terminator) into units;
// false when the bytes are not valid UTF-8 as this reader knows it.
bool DecodeUtf8(const uint8_t* bytes, uint32_t n, uint16_t* units, uint32_t* unitCount) {
  const uint32_t end = n - 1;
  uint32_t count = 0;
  for (uint32_t i = 0; i < end;) {
    const uint32_t b = bytes[i];
    if (b < 0x80) {
      units[count++] = static_cast<uint16_t>(b);
      i += 1;
    } else if (b < 0xC0) {
      return false;
    } else if (i + 1 == end) {
      return false;
    } else if (b < 0xE0) {
      units[count++] = static_cast<uint16_t>((b & 0x1F) << 6 | (bytes[i + 1] & 0x3Fu));
      i += 2;
    } else {
      // The third byte may be the terminator, which lies inside the n bytes.
      units[count++] = static_cast<uint16_t>(b << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu));
      i += 3;
    }
  }
  *unitCount = count;
  return true;
}

// A UTF-8 string of n bytes including its terminator, handed over as UTF-16.
// Text that does not decode goes over byte by byte.
void ReadUtf8String(const ParseState& s, uint32_t n) {
  // Only what the stream holds is read.
  const uint32_t left = BytesLeft(s.reader, s.length);
  if (n > left) n = left;
  if (n == 0) return;
  PlatformHeapHandle heap = GetProcessHeap();
  auto* bytes = static_cast<uint8_t*>(HeapAlloc(heap, 0, n));
  // Each byte gives at most one unit.
  auto* units = static_cast<uint16_t*>(HeapAlloc(heap, 0, static_cast<size_t>(n) * 2 * sizeof(uint16_t)));
  if (bytes == nullptr || units == nullptr) {
    if (bytes != nullptr) HeapFree(heap, 0, bytes);
    if (units != nullptr) HeapFree(heap, 0, units);
    SOAbort(s.instance, kAbortOutOfMemory);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(BufferedStream::ReadByte(s.reader));
  uint32_t unitCount = 0;
  const bool valid = DecodeUtf8(bytes, n, units, &unitCount);
  uint16_t* buffer = SOLeaseTextBuffer(s.instance, n);
  if (buffer != nullptr) {
    uint32_t copied = 0;
    if (valid) {
      SOSelectCharset(s.instance, kCharsetUtf16);
      for (uint32_t i = 0; i < unitCount; ++i)
        if (units[i] != 0) buffer[copied++] = units[i];
    } else {
      for (uint32_t i = 0; i + 1 < n; ++i) buffer[copied++] = bytes[i];
    }
    SOReturnTextBuffer(s.instance, copied, kCharsetUtf16);
  }
  HeapFree(heap, 0, bytes);
  HeapFree(heap, 0, units);
}

// ---------------------------------------------------------------------------
// Values.

uint64_t ReadU64(BufferedStream* reader) {
  const uint64_t low = BufferedStream::ReadU32Bytes(reader);
  const uint64_t high = BufferedStream::ReadU32Bytes(reader);
  return high << 32 | low;
}

void EmitStringVector(const ParseState& s) {
  const uint32_t count = BufferedStream::ReadU32Bytes(s.reader);
  if (count == 0) return;
  const bool utf8 = *s.charset == kCharsetUtf8Marker;
  if (!utf8) SOSelectCharset(s.instance, *s.charset);
  const uint32_t charset = OutputCharset(*s.charset);
  const uint32_t elements = count & 0xFFFF;
  for (uint32_t i = 0; i < elements; ++i) {
    // An element count larger than the stream holds ends with the stream.
    if (BytesLeft(s.reader, s.length) < 4) return;
    const uint32_t length = BufferedStream::ReadU32Bytes(s.reader);
    if (length == 0) continue;
    const uint32_t start = Position32(s.reader);
    if (!TakeTextBudget(s, length)) return;
    if (utf8) {
      if (length > kMaxStringLength) return;
      ReadUtf8String(s, length);
    } else {
      ReadCodePageString(s.reader, length, charset, s.instance);
    }
    if (i + 1 < elements) {
      const uint16_t separator = kVectorSeparator;
      SOEmitRun(s.instance, &separator, 1, charset);
    }
    // The next element follows this one's bytes, however far they were read.
    BufferedStream::Seek(s.reader, start + length, kHostSeekStart);
  }
}

// Emits the value the reader is at (just after its type word): Damaged for a
// string length out of range, which leaves the value out.
[[nodiscard]] PropertySetStatus EmitValue(const ParseState& s, uint32_t type) {
  VwInstance* instance = s.instance;
  switch (type) {
    case kTypeI4: {
      const uint32_t value = BufferedStream::ReadU32Bytes(s.reader);
      DefineIntegerFormat(s);
      SOApplyFormat(instance, 2, 0, kFormatInteger);
      SOEmitTypedValue(instance, kTypedValueInteger, &value);
      return PropertySetStatus::Ok;
    }
    case kTypeDouble: {
      uint8_t bytes[8];
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(BufferedStream::ReadByte(s.reader));
      DefineRealFormats(s);
      SOApplyFormat(instance, 2, 0, kFormatReal);
      SOEmitTypedValue(instance, kTypedValueDouble, bytes);
      return PropertySetStatus::Ok;
    }
    case kTypeBool:
      SOEmitWordText(instance, BufferedStream::ReadU32Bytes(s.reader) == 0 ? kWordFalse : kWordTrue);
      return PropertySetStatus::Ok;
    case kTypeString8: {
      const uint32_t length = BufferedStream::ReadU32Bytes(s.reader);
      if (length == 0) return PropertySetStatus::Ok;
      if (length > kMaxStringLength) return PropertySetStatus::Damaged;
      if (!TakeTextBudget(s, length)) return PropertySetStatus::Ok;
      if (*s.charset == kCharsetUtf8Marker) {
        ReadUtf8String(s, length);
      } else {
        SOSelectCharset(instance, *s.charset);
        ReadCodePageString(s.reader, length, *s.charset, instance);
      }
      return PropertySetStatus::Ok;
    }
    case kTypeString16: {
      const uint32_t length = BufferedStream::ReadU32Bytes(s.reader);
      if (length == 0) return PropertySetStatus::Ok;
      if (length > kMaxStringLength) return PropertySetStatus::Damaged;
      if (!TakeTextBudget(s, 2ull * length)) return PropertySetStatus::Ok;
      SOSelectCharset(instance, kCharsetUtf16);
      ReadUtf16String(s.reader, length, kCharsetUtf16, instance);
      if (*s.charset != kCharsetUtf8Marker) SOSelectCharset(instance, *s.charset);
      return PropertySetStatus::Ok;
    }
    case kTypeFiletime: {
      const double days = static_cast<double>(ReadU64(s.reader)) / 864000000000.0;
      if (days == 0) return PropertySetStatus::Ok;
      SOAssignAttribute(instance, kAttributeDateBase, kDateBaseProperties, 0, 0);
      SOApplyFormat(instance, 2, 0, kFormatDate);
      SOEmitTypedValue(instance, kTypedValueDouble, &days);
      return PropertySetStatus::Ok;
    }
    case kTypeEditTime: {
      // Whole minutes of editing.
      const double minutes = static_cast<double>(ReadU64(s.reader) / 600000000u);
      if (minutes == 0) return PropertySetStatus::Ok;
      DefineIntegerFormat(s);
      SOApplyFormat(instance, 2, 0, kFormatInteger);
      SOEmitTypedValue(instance, kTypedValueDouble, &minutes);
      return PropertySetStatus::Ok;
    }
    case kTypeStringVector:
      EmitStringVector(s);
      return PropertySetStatus::Ok;
    default:
      return PropertySetStatus::Ok;
  }
}

// ---------------------------------------------------------------------------
// Sections.

constexpr uint32_t kDictionaryId = 0;
constexpr uint32_t kCodePageId = 1;
// More properties than this in a standard section are not read.
constexpr uint32_t kMostStandardProperties = 0x15550000;
// More properties than this in a custom section are not read.
constexpr uint32_t kMostCustomProperties = 0xFFFFFF;
// A custom section must hold this much for each property: its table entry
// and the type word of its value.
constexpr uint32_t kCustomPropertyBytes = kPropertyEntryBytes + kValueTypeBytes;

PropertySetStatus ReadStandardSection(const ParseState& s, uint32_t sectionOffset, const uint32_t* hostNumbers,
                                      uint32_t tableSize) {
  const PropertySectionTable table = ReadSectionTable(s.reader, sectionOffset, s.length);
  // A section or a table larger than the stream, both measured from 4 bytes
  // before the section's start, is skipped quietly: the stream reads on.
  const int64_t base = static_cast<int64_t>(table.start) - 4;
  if (base + table.size > s.length || base + int64_t{kPropertyEntryBytes} * table.count > s.length)
    return PropertySetStatus::Ok;
  if (table.count > kMostStandardProperties) return PropertySetStatus::NotRead;

  // An entry whose offset word is cut by the end of the stream is still
  // read: its value lies past the end, and its block stays empty.
  for (uint32_t i = 0; i < table.entriesInStream; ++i) {
    const PropertyEntry entry = ReadPropertyEntry(s.reader, table, i);
    if (entry.id >= tableSize) continue;
    if (entry.id == kCodePageId) {
      SeekPropertyPosition(s.reader, entry.valuePosition + kValueTypeBytes);
      const uint16_t codePage = ReadU16Bytes(s.reader);
      *s.charset = StandardCharsetOfCodePage(codePage);
      SOAnnounceProperty(s.instance, *s.charset);
      if (codePage == 65001 || codePage == 1200) *s.charset = kCharsetUtf8Marker;
      continue;
    }
    const uint32_t hostNumber = hostNumbers[entry.id];
    if (hostNumber == 0 || hostNumber == kHostNumberTitlesOfParts || hostNumber == kHostNumberHeadingPairs) continue;
    SeekPropertyPosition(s.reader, entry.valuePosition);
    uint32_t type = BufferedStream::ReadU32Bytes(s.reader);
    const uint32_t tag = type == kTypeString8 || type == kTypeString16 ? hostNumber : hostNumber + (type << 16);
    if (hostNumber == kHostNumberEditTime && type == kTypeFiletime) {
      type = kTypeEditTime;
    } else if (type == kTypeEmpty) {
      continue;
    }
    if (!(*s.flags & kDateFormatDefined)) DefineDateFormat(s);
    SOOpenBlock(s.instance, kBlockProperty, tag, &hostNumber);
    // A string length out of range only leaves this block empty: in a
    // standard section it drops the one value, and the section reads on.
    static_cast<void>(EmitValue(s, type));
    SOCloseBlock(s.instance, kBlockProperty, tag);
  }
  ReplaceUtf8Marker(s.charset);
  return PropertySetStatus::Ok;
}

struct CustomEntry {
  uint32_t id;
  uint32_t namePosition;   // of the name's length field; 0 for none
  uint64_t valuePosition;  // section start + offset
};

enum class NameForm { CodePage, Utf8, Utf16 };

// The first entry in table order with the id, through an index sorted by
// (id, table position).
const uint32_t* FindCustomEntry(const CustomEntry* entries, const uint32_t* order, uint32_t count, uint32_t id) {
  const uint32_t* found = std::lower_bound(order, order + count, id,
                                           [entries](uint32_t index, uint32_t key) { return entries[index].id < key; });
  return found != order + count && entries[*found].id == id ? found : nullptr;
}

void ReadCustomDictionary(const ParseState& s, CustomEntry* entries, const uint32_t* order, uint32_t count,
                          uint64_t dictionaryPosition, NameForm form) {
  SeekPropertyPosition(s.reader, dictionaryPosition);
  const uint32_t names = BufferedStream::ReadU32Bytes(s.reader);
  // A dictionary that claims more names than the stream has bytes is not
  // read: the properties go without names, and so are not handed over.
  if (dictionaryPosition + names > s.length) return;
  for (uint32_t n = 0; n < names; ++n) {
    // Past the end there are no more names to be had.
    if (BufferedStream::Position(s.reader) >= s.length) break;
    const uint32_t id = BufferedStream::ReadU32Bytes(s.reader);
    const uint32_t lengthPosition = Position32(s.reader);
    const uint32_t length = BufferedStream::ReadU32Bytes(s.reader);
    if (const uint32_t* found = FindCustomEntry(entries, order, count, id))
      entries[*found].namePosition = lengthPosition;
    uint64_t skip = length;
    if (form == NameForm::Utf16) skip = 2ull * length + ((2ull * length + lengthPosition) % 4);
    const uint64_t next = static_cast<uint64_t>(lengthPosition) + 4 + skip;
    if (next >= s.length) break;
    BufferedStream::Seek(s.reader, static_cast<uint32_t>(next), kHostSeekStart);
  }
}

void ReadCustomName(const ParseState& s, uint32_t namePosition, NameForm form) {
  BufferedStream::Seek(s.reader, namePosition, kHostSeekStart);
  uint32_t length = BufferedStream::ReadU32Bytes(s.reader);
  if (length == 0) return;
  if (!TakeTextBudget(s, form == NameForm::Utf16 ? 2ull * length : length)) return;
  switch (form) {
    case NameForm::Utf8: ReadUtf8String(s, length); break;
    case NameForm::CodePage: ReadCodePageString(s.reader, length, *s.charset, s.instance); break;
    case NameForm::Utf16: {
      // A lease no larger than the units the stream holds.
      const uint32_t unitsLeft = BytesLeft(s.reader, s.length) / 2;
      if (length > unitsLeft) length = unitsLeft;
      if (length != 0) ReadUtf16String(s.reader, length, *s.charset, s.instance);
      break;
    }
  }
}

PropertySetStatus ReadCustomSection(const ParseState& s, uint32_t sectionOffset) {
  const PropertySectionTable table = ReadSectionTable(s.reader, sectionOffset, s.length);
  // A section or a table too large for the stream is not read (NotRead);
  // the stream goes on with its next section.
  if (table.count > kMostCustomProperties || table.start + table.size > s.length ||
      table.start + uint64_t{kCustomPropertyBytes} * table.count > s.length)
    return PropertySetStatus::NotRead;
  // Past that check every entry's id word lies in the stream: this is the
  // whole count, and it bounds the tables below.
  const uint32_t count = table.entriesInStream;
  if (count == 0) {
    ReplaceUtf8Marker(s.charset);
    return PropertySetStatus::Ok;
  }

  PlatformHeapHandle heap = GetProcessHeap();
  auto* entries = static_cast<CustomEntry*>(HeapAlloc(heap, 0, static_cast<size_t>(count) * sizeof(CustomEntry)));
  auto* order = static_cast<uint32_t*>(HeapAlloc(heap, 0, static_cast<size_t>(count) * sizeof(uint32_t)));
  if (entries == nullptr || order == nullptr) {
    if (entries != nullptr) HeapFree(heap, 0, entries);
    if (order != nullptr) HeapFree(heap, 0, order);
    SOAbort(s.instance, kAbortOutOfMemory);
    return PropertySetStatus::NotRead;
  }
  bool haveDictionary = false;
  uint64_t dictionaryPosition = 0;
  bool haveCodePage = false;
  uint64_t codePagePosition = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PropertyEntry entry = ReadPropertyEntry(s.reader, table, i);
    entries[i].id = entry.id;
    entries[i].namePosition = 0;
    entries[i].valuePosition = entry.valuePosition;
    order[i] = i;
    if (entry.id == kDictionaryId && !haveDictionary) {
      haveDictionary = true;
      dictionaryPosition = entry.valuePosition;
    } else if (entry.id == kCodePageId && !haveCodePage) {
      haveCodePage = true;
      codePagePosition = entry.valuePosition;
    }
  }
  std::sort(order, order + count, [entries](uint32_t a, uint32_t b) {
    return entries[a].id != entries[b].id ? entries[a].id < entries[b].id : a < b;
  });

  NameForm form = NameForm::CodePage;
  if (haveCodePage) {
    SeekPropertyPosition(s.reader, codePagePosition + kValueTypeBytes);
    const uint16_t codePage = ReadU16Bytes(s.reader);
    form = codePage == 1200 ? NameForm::Utf16 : codePage == 65001 ? NameForm::Utf8 : NameForm::CodePage;
  }
  if (haveDictionary) ReadCustomDictionary(s, entries, order, count, dictionaryPosition, form);

  PropertySetStatus status = PropertySetStatus::Ok;
  for (uint32_t i = 0; i < count; ++i) {
    const CustomEntry& entry = entries[i];
    if (entry.namePosition != 0 && entry.id != kDictionaryId && entry.valuePosition != 0) {
      const uint32_t number = kFirstCustomPropertyNumber + i;
      SeekPropertyPosition(s.reader, entry.valuePosition);
      const uint32_t type = BufferedStream::ReadU32Bytes(s.reader);
      const uint32_t tag = type == kTypeString8 || type == kTypeString16 ? number : number + (type << 16);
      SOOpenBlock(s.instance, kBlockProperty, tag, &number);
      if (*s.charset != kCharsetUtf8Marker) SOSelectCharset(s.instance, *s.charset);
      SOOpenBlock(s.instance, kBlockCustomName, tag, &number);
      ReadCustomName(s, entry.namePosition, form);
      SOCloseBlock(s.instance, kBlockCustomName, 0xFFFFFFFF);
      SeekPropertyPosition(s.reader, entry.valuePosition + kValueTypeBytes);
      const PropertySetStatus result = EmitValue(s, type);
      SOCloseBlock(s.instance, kBlockProperty, tag);
      // In a custom section a value out of range is damage that ends the
      // stream: no property after it is handed over.
      if (result == PropertySetStatus::Damaged) {
        status = PropertySetStatus::Damaged;
        break;
      }
    }
    if (entry.id == kCodePageId) {
      SeekPropertyPosition(s.reader, entry.valuePosition + kValueTypeBytes);
      const uint16_t codePage = ReadU16Bytes(s.reader);
      *s.charset = CustomCharsetOfCodePage(codePage);
      SOAnnounceProperty(s.instance, *s.charset);
      if (codePage == 65001) *s.charset = kCharsetUtf8Marker;
    }
  }
  HeapFree(heap, 0, entries);
  HeapFree(heap, 0, order);
  ReplaceUtf8Marker(s.charset);
  return status;
}

// Section counts beyond these are not read: the summary information may list
// fewer than 0x4000000 sections, and the stream must hold 64 bytes for each
// section either stream lists.
constexpr uint32_t kSummarySectionCountLimit = 0x4000000;
constexpr uint32_t kStreamBytesPerSection = 64;

}  // namespace

PropertySetStatus ReadSummaryInformation(BufferedStream* reader, uint32_t* charset, uint32_t* formatFlags,
                                         VwInstance* instance) {
  PropertySetHeader header{};
  if (reader == nullptr || !ReadPropertySetHeader(reader, &header)) return PropertySetStatus::NotRead;
  const ParseState s{reader, charset, formatFlags, instance, header.streamLength, header.streamLength};
  const uint32_t count = header.sectionCount;
  if (count >= kSummarySectionCountLimit || uint64_t{kStreamBytesPerSection} * count > s.length)
    return PropertySetStatus::NotRead;
  // The stream's status is that of the last section read.
  PropertySetStatus status = PropertySetStatus::Ok;
  for (uint32_t i = 0; i < count; ++i) {
    const SectionListEntry section = ReadSectionListEntry(reader, i);
    if (!SameFormatId(section.formatId, kSummaryFormatId) && !SameFormatId(section.formatId, kSummaryFormatIdReversed))
      continue;
    status = ReadStandardSection(s, section.offset, kSummaryHostNumbers, 20);
  }
  ReplaceUtf8Marker(charset);
  return status;
}

PropertySetStatus ReadDocumentSummaryInformation(BufferedStream* reader, uint32_t* charset, uint32_t* formatFlags,
                                                 VwInstance* instance) {
  PropertySetHeader header{};
  if (reader == nullptr || !ReadPropertySetHeader(reader, &header)) return PropertySetStatus::NotRead;
  const ParseState s{reader, charset, formatFlags, instance, header.streamLength, header.streamLength};
  const uint32_t count = header.sectionCount;
  // Past the 4-byte mark (integer division; none in a stream under 68 bytes).
  const uint32_t most = s.length < kStreamBytesPerSection + 4 ? 0 : (s.length - 4) / kStreamBytesPerSection;
  if (count > most) return PropertySetStatus::NotRead;
  // The stream's status is that of the last section read.
  PropertySetStatus status = PropertySetStatus::Ok;
  for (uint32_t i = 0; i < count; ++i) {
    const SectionListEntry section = ReadSectionListEntry(reader, i);
    if (SameFormatId(section.formatId, kDocumentSummaryFormatId)) {
      status = ReadStandardSection(s, section.offset, kDocumentSummaryHostNumbers, 24);
    } else if (SameFormatId(section.formatId, kUserDefinedFormatId)) {
      status = ReadCustomSection(s, section.offset);
      if (status == PropertySetStatus::Damaged) break;
    }
  }
  ReplaceUtf8Marker(charset);
  return status;
}
