// Builds OLE property-set streams (SummaryInformation and friends) for test
// documents and the example plan.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace planhost {

using FormatId = std::array<uint8_t, 16>;

// Format ids of the two standard property sets, as stored (little-endian
// first three groups).
extern const FormatId kSummaryInformationFormatId;
extern const FormatId kDocumentSummaryInformationFormatId;
extern const FormatId kUserDefinedPropertiesFormatId;

// Value types.
inline constexpr uint32_t kVtI2 = 2;
inline constexpr uint32_t kVtI4 = 3;
inline constexpr uint32_t kVtLpstr = 30;
inline constexpr uint32_t kVtR8 = 5;
inline constexpr uint32_t kVtBool = 11;
inline constexpr uint32_t kVtLpwstr = 31;
inline constexpr uint32_t kVtFiletime = 64;
inline constexpr uint32_t kVtVectorVariant = 0x100C;
inline constexpr uint32_t kVtVectorLpstr = 0x101E;

// How the names of a user-defined section's dictionary are stored.
enum class DictionaryNames { Bytes, Utf16 };

class PropertySection {
 public:
  explicit PropertySection(const FormatId& formatId) : formatId_(formatId) {}
  // The value bytes after the 4-byte type word, padded to 4 bytes.
  PropertySection& Add(uint32_t id, uint32_t type, std::vector<uint8_t> value);
  PropertySection& AddI2(uint32_t id, int16_t value);
  PropertySection& AddI4(uint32_t id, int32_t value);
  // A code-page string: u32 byte count including the NUL, the bytes, the NUL.
  PropertySection& AddString(uint32_t id, const std::string& value);
  PropertySection& AddFiletime(uint32_t id, uint64_t value);
  PropertySection& AddDouble(uint32_t id, double value);
  PropertySection& AddBool(uint32_t id, bool value);
  // u32 unit count including the NUL, the units, the NUL.
  PropertySection& AddUnicodeString(uint32_t id, const std::u16string& value);
  // u32 element count, then each element as AddString stores it; an empty
  // element is stored with length 0.
  PropertySection& AddStringVector(uint32_t id, const std::vector<std::string>& elements);
  // Heading pairs (id 12 of the document summary): a variant vector of
  // (heading string, 32-bit count) pairs.
  PropertySection& AddHeadingPairs(const std::vector<std::pair<std::string, int32_t>>& pairs);
  // Titles of parts (id 13): a vector of 8-bit strings.
  PropertySection& AddTitlesOfParts(const std::vector<std::string>& titles);
  // A value without a type word, such as the dictionary (id 0).
  PropertySection& AddUntyped(uint32_t id, std::vector<uint8_t> bytes);
  // The dictionary of a user-defined section: (property id, name) pairs. Byte
  // names are stored with their NUL (their length counts it); UTF-16 names
  // are given as UTF-8 and stored as units with a NUL, padded to 4 bytes.
  PropertySection& AddDictionary(const std::vector<std::pair<uint32_t, std::string>>& names,
                                 DictionaryNames form = DictionaryNames::Bytes);

  const FormatId& formatId() const { return formatId_; }
  std::vector<uint8_t> Bytes() const;

 private:
  struct Property {
    uint32_t id;
    uint32_t type;
    std::vector<uint8_t> value;
    bool typed = true;
  };
  FormatId formatId_;
  std::vector<Property> properties_;
};

// A whole property-set stream: the 28-byte header, the section list, the
// sections.
std::vector<uint8_t> PropertySetStream(const std::vector<PropertySection>& sections);

}  // namespace planhost
