/*
 * Serialises typed properties into an OLE property set stream, little-endian throughout. The Add
 * methods encode each value into bytes at once and queue it in call order; PropertySection::Bytes
 * then lays out one section, adding type words, padding and offsets. PropertySetStream puts the
 * stream header and section table in front of the finished sections. Offsets inside a section
 * count from the section's start, while those in the section table count from the stream's start.
 */
#include "host/property_set_writer.h"

#include <cstring>

namespace planhost {
namespace {

// Keeps the low 16 bits and writes the low byte first on any machine: 1252 (0x04E4) becomes E4 04.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}
// Aligns relative to the start of the vector, so the vector itself must land on a multiple of four
// in the section.
void PadTo4(std::vector<uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

const FormatId kSummaryInformationFormatId = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                              0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
const FormatId kDocumentSummaryInformationFormatId = {0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                      0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
const FormatId kUserDefinedPropertiesFormatId = {0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10,
                                                 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// Neither replaces nor rejects an id that is already present: both entries are written. The final
// true makes Bytes put the type word before the value.
PropertySection& PropertySection::Add(uint32_t id, uint32_t type, std::vector<uint8_t> value) {
  properties_.push_back({id, type, std::move(value), true});
  return *this;
}

PropertySection& PropertySection::AddI2(uint32_t id, int16_t value) {
  std::vector<uint8_t> bytes;
  PutU16(bytes, static_cast<uint16_t>(value));
  return Add(id, kVtI2, bytes);
}

PropertySection& PropertySection::AddI4(uint32_t id, int32_t value) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, static_cast<uint32_t>(value));
  return Add(id, kVtI4, bytes);
}

PropertySection& PropertySection::AddString(uint32_t id, const std::string& value) {
  std::vector<uint8_t> bytes;
  // The length counts the closing zero: "planfilter" gives 11, then 11 bytes. Padding is left to
  // Bytes and is not counted.
  PutU32(bytes, static_cast<uint32_t>(value.size() + 1));
  bytes.insert(bytes.end(), value.begin(), value.end());
  bytes.push_back(0);
  return Add(id, kVtLpstr, bytes);
}

PropertySection& PropertySection::AddFiletime(uint32_t id, uint64_t value) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, static_cast<uint32_t>(value));
  PutU32(bytes, static_cast<uint32_t>(value >> 32));
  return Add(id, kVtFiletime, bytes);
}

PropertySection& PropertySection::AddDouble(uint32_t id, double value) {
  uint64_t bits = 0;
  // Copying the bits avoids reading a double through an integer pointer. For 1.0 they are
  // 0x3FF0000000000000, so the low word written first is 0 and the high word is 0x3FF00000.
  std::memcpy(&bits, &value, sizeof bits);
  std::vector<uint8_t> bytes;
  PutU32(bytes, static_cast<uint32_t>(bits));
  PutU32(bytes, static_cast<uint32_t>(bits >> 32));
  return Add(id, kVtR8, bytes);
}

PropertySection& PropertySection::AddBool(uint32_t id, bool value) {
  std::vector<uint8_t> bytes;
  // True is the 16-bit value 0xFFFF; writing it as 32 bits supplies the two zero bytes that fill
  // the word.
  PutU32(bytes, value ? 0xFFFF : 0);
  return Add(id, kVtBool, bytes);
}

PropertySection& PropertySection::AddUnicodeString(uint32_t id, const std::u16string& value) {
  std::vector<uint8_t> bytes;
  // Counts UTF-16 units with the terminator, not bytes: "ab" gives 3, followed by 6 bytes.
  PutU32(bytes, static_cast<uint32_t>(value.size() + 1));
  for (char16_t unit : value) PutU16(bytes, unit);
  PutU16(bytes, 0);
  return Add(id, kVtLpwstr, bytes);
}

namespace {

// Unlike AddString, writes an empty string as length 0 with no terminator. Nothing is padded here,
// so the next element follows directly: "ab" takes 4 + 3 = 7 bytes.
void PutString(std::vector<uint8_t>& out, const std::string& value) {
  if (value.empty()) {
    PutU32(out, 0);
    return;
  }
  PutU32(out, static_cast<uint32_t>(value.size() + 1));
  out.insert(out.end(), value.begin(), value.end());
  out.push_back(0);
}

// UTF-8 to UTF-16 for names given as UTF-8 (no surrogate pairs needed here).
std::u16string Utf16Of(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      i += 1;
    } else if (b < 0xE0 && i + 1 < text.size()) {
      // Five bits of the lead byte and six of the next: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
      out.push_back(static_cast<char16_t>((b & 0x1F) << 6 | (text[i + 1] & 0x3F)));
      i += 2;
    } else if (i + 2 < text.size()) {
      out.push_back(static_cast<char16_t>((b & 0x0F) << 12 | (text[i + 1] & 0x3F) << 6 | (text[i + 2] & 0x3F)));
      i += 3;
    } else {
      // A sequence cut off by the end of the text stops the conversion; the units before it are
      // kept.
      break;
    }
  }
  return out;
}

}  // namespace

PropertySection& PropertySection::AddStringVector(uint32_t id, const std::vector<std::string>& elements) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, static_cast<uint32_t>(elements.size()));
  for (const std::string& element : elements) PutString(bytes, element);
  return Add(id, kVtVectorLpstr, bytes);
}

PropertySection& PropertySection::AddHeadingPairs(const std::vector<std::pair<std::string, int32_t>>& pairs) {
  std::vector<uint8_t> bytes;
  // Each pair becomes two vector elements, a string and a number, each with its own type word, so
  // two pairs give a count of 4.
  PutU32(bytes, static_cast<uint32_t>(2 * pairs.size()));
  for (const auto& [heading, count] : pairs) {
    PutU32(bytes, kVtLpstr);
    PutString(bytes, heading);
    PutU32(bytes, kVtI4);
    PutU32(bytes, static_cast<uint32_t>(count));
  }
  return Add(12, kVtVectorVariant, bytes);
}

PropertySection& PropertySection::AddTitlesOfParts(const std::vector<std::string>& titles) {
  return AddStringVector(13, titles);
}

// The 0 stored as type is never written, because the final false makes Bytes omit the type word.
// The dictionary needs this, as its value starts directly with the entry count.
PropertySection& PropertySection::AddUntyped(uint32_t id, std::vector<uint8_t> bytes) {
  properties_.push_back({id, 0, std::move(bytes), false});
  return *this;
}

PropertySection& PropertySection::AddDictionary(const std::vector<std::pair<uint32_t, std::string>>& names,
                                                DictionaryNames form) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, static_cast<uint32_t>(names.size()));
  for (const auto& [id, name] : names) {
    PutU32(bytes, id);
    if (form == DictionaryNames::Bytes) {
      PutU32(bytes, static_cast<uint32_t>(name.size() + 1));
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.push_back(0);
    } else {
      const std::u16string units = Utf16Of(name);
      PutU32(bytes, static_cast<uint32_t>(units.size() + 1));
      for (char16_t unit : units) PutU16(bytes, unit);
      PutU16(bytes, 0);
      // Each entry in this form is padded so the next id starts on a multiple of four. "ab" has a
      // count of 3 and 6 bytes of text, then 2 bytes of padding that the count leaves out.
      PadTo4(bytes);
    }
  }
  return AddUntyped(0, bytes);
}

std::vector<uint8_t> PropertySection::Bytes() const {
  // Size word, count word, the id/offset table, then the values.
  std::vector<uint8_t> values;
  std::vector<uint32_t> offsets;
  // Two header words and 8 bytes per property come before the values. With two properties the
  // first value is at 24; if it is an I2, its type word, 2 bytes and 2 of padding put the second
  // at 32.
  const auto tableEnd = static_cast<uint32_t>(8 + 8 * properties_.size());
  for (const Property& p : properties_) {
    offsets.push_back(tableEnd + static_cast<uint32_t>(values.size()));
    if (p.typed) PutU32(values, p.type);
    values.insert(values.end(), p.value.begin(), p.value.end());
    PadTo4(values);
  }
  std::vector<uint8_t> out;
  PutU32(out, tableEnd + static_cast<uint32_t>(values.size()));
  PutU32(out, static_cast<uint32_t>(properties_.size()));
  for (size_t i = 0; i < properties_.size(); ++i) {
    PutU32(out, properties_[i].id);
    PutU32(out, offsets[i]);
  }
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

std::vector<uint8_t> PropertySetStream(const std::vector<PropertySection>& sections) {
  std::vector<uint8_t> out;
  PutU16(out, 0xFFFE);  // byte order
  PutU16(out, 0);       // format version
  PutU32(out, 0x00020006);  // originating system version
  out.resize(out.size() + 16, 0);  // class id
  PutU32(out, static_cast<uint32_t>(sections.size()));
  std::vector<std::vector<uint8_t>> bodies;
  // The header written above is 28 bytes, and each table entry is a 16-byte format id plus a
  // 4-byte offset. One section therefore starts at 48; with two, the first starts at 68 and the
  // second at 68 plus the first one's size.
  auto offset = static_cast<uint32_t>(28 + 20 * sections.size());
  for (const PropertySection& section : sections) {
    out.insert(out.end(), section.formatId().begin(), section.formatId().end());
    PutU32(out, offset);
    // Bodies are held back until the table is complete, since each size is needed for the next
    // section's offset.
    bodies.push_back(section.Bytes());
    offset += static_cast<uint32_t>(bodies.back().size());
  }
  for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace planhost
