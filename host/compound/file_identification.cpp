#include "host/compound/file_identification.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "host/compound/host_stream.h"
#include "planfilter/generation_traits.h"

namespace planhost {
namespace {

// CompObj layout: a 28-byte header (reserved word, version, reserved word,
// class id), then the user type as a length-prefixed 8-bit string, then the
// clipboard format: a length-prefixed string, or a marker (0xFFFFFFFF or
// 0xFFFFFFFE) followed by a standard format number.
constexpr uint32_t kClipboardFormatMarkerA = 0xFFFFFFFF;
constexpr uint32_t kClipboardFormatMarkerB = 0xFFFFFFFE;
// CompObj streams are small; more than this is not one.
constexpr size_t kMaxCompObjBytes = 64 * 1024;

struct ByteCursor {
  const std::vector<uint8_t>& bytes;
  size_t position;
  std::optional<uint32_t> U32() {
    if (position > bytes.size() || bytes.size() - position < 4) return std::nullopt;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[position + static_cast<size_t>(i)];
    position += 4;
    return value;
  }
  // A string of length bytes; the NUL and anything after it are dropped.
  std::optional<std::string> String(uint32_t length) {
    if (length > bytes.size() - position) return std::nullopt;
    const char* start = reinterpret_cast<const char*>(bytes.data() + position);
    position += length;
    return std::string(start, strnlen(start, length));
  }
};

std::optional<std::vector<uint8_t>> ReadWholeStream(HostStream* stream) {
  std::vector<uint8_t> bytes;
  std::array<uint8_t, 4096> chunk;
  while (bytes.size() <= kMaxCompObjBytes) {
    uint32_t count = 0;
    if (stream->read(stream, chunk.data(), chunk.size(), &count) != 0) return std::nullopt;
    if (count == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + std::min<size_t>(count, chunk.size()));
  }
  if (bytes.size() > kMaxCompObjBytes) return std::nullopt;
  return bytes;
}

// The major version of a user type "Microsoft.Project NN.0".
std::optional<unsigned> UserTypeVersion(const std::string& userType) {
  static constexpr std::string_view kPrefix = "Microsoft.Project ";
  if (userType.size() <= kPrefix.size() || userType.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  unsigned version = 0;
  size_t i = kPrefix.size();
  for (; i < userType.size() && i < kPrefix.size() + 4 && userType[i] >= '0' && userType[i] <= '9'; ++i)
    version = version * 10 + static_cast<unsigned>(userType[i] - '0');
  if (i == kPrefix.size() || userType.compare(i, std::string::npos, ".0") != 0) return std::nullopt;
  return version;
}

std::optional<uint16_t> FileIdOfCompObj(const CompObjNames& names) {
  // Versions after 14 keep the format name and raise the user type's version.
  const std::optional<unsigned> version = UserTypeVersion(names.userType);
  for (const GenerationTraits& generation : kGenerations)
    if (NamedByCompObj(generation, names.clipboardFormat.c_str(), version ? &*version : nullptr))
      return generation.fileId;
  return std::nullopt;
}

// A plan storage names the oldest generation that keeps its plan there: the
// CompObj stream alone tells later ones sharing it apart. Newest first: a
// file may carry more than one.
std::vector<const GenerationTraits*> PlanStorageRules() {
  std::vector<const GenerationTraits*> rules;
  for (size_t i = kGenerationCount; i-- > 0;) {
    const GenerationTraits& generation = kGenerations[i];
    bool oldest = true;
    for (size_t j = 0; j < i; ++j)
      if (std::string_view(kGenerations[j].planStorage) == generation.planStorage) oldest = false;
    if (oldest) rules.push_back(&generation);
  }
  return rules;
}

// The signature that opens every compound document.
bool BeginsAsCompoundDocument(HostStream* document) {
  static constexpr uint8_t kSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  uint8_t lead[sizeof kSignature] = {};
  uint32_t count = 0;
  if (document->seek(document, kHostSeekStart, 0) != 0 ||
      document->read(document, lead, sizeof lead, &count) != 0 || count != sizeof lead)
    return false;
  document->seek(document, kHostSeekStart, 0);
  return std::memcmp(lead, kSignature, sizeof lead) == 0;
}

}  // namespace

std::optional<CompObjNames> ParseCompObj(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kCompObjHeaderBytes) return std::nullopt;
  ByteCursor cursor{bytes, kCompObjHeaderBytes};
  CompObjNames names;
  const auto userTypeLength = cursor.U32();
  if (!userTypeLength) return std::nullopt;
  const auto userType = cursor.String(*userTypeLength);
  if (!userType) return std::nullopt;
  names.userType = *userType;
  const auto formatLength = cursor.U32();
  if (!formatLength) return std::nullopt;
  if (*formatLength == kClipboardFormatMarkerA || *formatLength == kClipboardFormatMarkerB) return names;
  const auto format = cursor.String(*formatLength);
  if (!format) return std::nullopt;
  names.clipboardFormat = *format;
  return names;
}

Identification IdentifyPlanFile(HostStream* document) {
  Identification result;
  if (document->getInfo(document, kHostInfoIsStorage, 0) != 0) {
    result.damaged = BeginsAsCompoundDocument(document);
    result.reason = result.damaged ? "a damaged or truncated compound document" : "not a compound document";
    return result;
  }
  HostStream* compObj = nullptr;
  if (OpenChild(document, kHostOpenStream, "\x01" "CompObj", &compObj) == 0) {
    const auto bytes = ReadWholeStream(compObj);
    CloseStream(compObj);
    const auto names = bytes ? ParseCompObj(*bytes) : std::nullopt;
    if (names) {
      if (const auto id = FileIdOfCompObj(*names)) {
        result.fileId = id;
        result.reason = "CompObj names " + names->clipboardFormat + " (" + names->userType + ")";
        return result;
      }
    }
  }
  const std::vector<std::string> children = ChildNames(document);
  static const std::vector<const GenerationTraits*> rules = PlanStorageRules();
  for (const GenerationTraits* rule : rules) {
    if (std::find(children.begin(), children.end(), rule->planStorage) != children.end()) {
      result.fileId = rule->fileId;
      result.reason = std::string("plan storage \"") + rule->planStorage + "\"";
      return result;
    }
  }
  result.reason = "no plan storage and no plan format in CompObj";
  return result;
}

std::string FormatName(uint16_t fileId) {
  const GenerationTraits* generation = FindGeneration(fileId);
  return generation != nullptr ? generation->typeName : "";
}

}  // namespace planhost
