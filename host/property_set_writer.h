// Builds OLE property-set streams (SummaryInformation and friends) for test
// documents and the example plan.
#pragma once

#include <array>
#include <cstdint>
#include <string>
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
inline constexpr uint32_t kVtFiletime = 64;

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

  const FormatId& formatId() const { return formatId_; }
  std::vector<uint8_t> Bytes() const;

 private:
  struct Property {
    uint32_t id;
    uint32_t type;
    std::vector<uint8_t> value;
  };
  FormatId formatId_;
  std::vector<Property> properties_;
};

// A whole property-set stream: the 28-byte header, the section list, the
// sections.
std::vector<uint8_t> PropertySetStream(const std::vector<PropertySection>& sections);

}  // namespace planhost
