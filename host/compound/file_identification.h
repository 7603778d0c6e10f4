// host/compound (libplanhost): compound documents as the host streams the filter reads.
// Deciding a document's file id from the document itself, before the filter
// sees it: the "\x01CompObj" stream names the format; where it is missing or
// unclear, the name of the plan storage decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "planfilter/host_interface.h"

namespace planhost {

// A CompObj stream opens with a header of this size (reserved word, version,
// reserved word, class id); the user type follows it.
inline constexpr size_t kCompObjHeaderBytes = 28;

struct CompObjNames {
  std::string userType;         // "Microsoft.Project 14.0"
  std::string clipboardFormat;  // "MSProject.MPP14"
};

// The two names at the head of a CompObj stream; nullopt when the bytes do
// not hold them.
std::optional<CompObjNames> ParseCompObj(const std::vector<uint8_t>& bytes);

struct Identification {
  std::optional<uint16_t> fileId;
  std::string reason;  // what decided, or why nothing did
  // The file begins as a compound document does but cannot be opened as
  // one: it is damaged or cut short, rather than some other kind of file.
  bool damaged = false;
};

// The file id for a document stream, or none with the reason.
Identification IdentifyPlanFile(HostStream* document);

// The name of a file id's generation, as the file-type table gives it;
// empty for an id that is none of the six.
std::string FormatName(uint16_t fileId);

}  // namespace planhost
