#include "host/compound/file_identification.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "host/compound/host_stream.h"

namespace planhost {
namespace {

// CompObj layout: a 28-byte header (reserved word, version, reserved word,
// class id), then the user type as a length-prefixed 8-bit string, then the
// clipboard format: a length-prefixed string, or a marker (0xFFFFFFFF or
// 0xFFFFFFFE) followed by a standard format number.
constexpr size_t kCompObjHeaderBytes = 28;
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
  const std::string& format = names.clipboardFormat;
  if (format == "MSProject.MPP8") return 1223;
  if (format == "MSProject.MPP9") return 1224;
  if (format == "MSProject.MPP12") return 1226;
  if (format == "MSProject.MPP14") {
    // Versions after 14 keep the format name and raise the user type's version.
    const std::optional<unsigned> version = UserTypeVersion(names.userType);
    if (version == 14u) return 1228;
    if (version && *version > 14) return 1233;
  }
  return std::nullopt;
}

struct StorageRule {
  const char* name;
  uint16_t fileId;
};
// Newest first: a file may carry more than one.
constexpr StorageRule kPlanStorages[] = {
    {"   114", 1228},
    {"   112", 1226},
    {"   19", 1224},
    {"   1", 1223},
};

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
    result.reason = "not a compound document";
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
  for (const StorageRule& rule : kPlanStorages) {
    if (std::find(children.begin(), children.end(), rule.name) != children.end()) {
      result.fileId = rule.fileId;
      result.reason = std::string("plan storage \"") + rule.name + "\"";
      return result;
    }
  }
  result.reason = "no plan storage and no plan format in CompObj";
  return result;
}

std::string FormatName(uint16_t fileId) {
  switch (fileId) {
    case 1223: return "Microsoft Project98";
    case 1224: return "Microsoft Project 2000";
    case 1225: return "Microsoft Project 2002";
    case 1226: return "Microsoft Project 2007";
    case 1228: return "Microsoft Project 2010";
    case 1233: return "Microsoft Project 2013";
    default: return "";
  }
}

}  // namespace planhost
