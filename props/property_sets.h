// The two OLE property-set streams: every property is handed to the host as
// a tagged block, in value formats the filter defines once per document.
#pragma once

#include <cstdint>

#include "props/property_section.h"

struct BufferedStream;
struct VwInstance;

// Bits of the format-defined flags shared by both readers during one parse.
inline constexpr uint32_t kIntegerFormatDefined = 1u << 0;
inline constexpr uint32_t kDateFormatDefined = 1u << 1;
inline constexpr uint32_t kRealFormatsDefined = 1u << 2;

// In the character-set word: the texts are UTF-8.
inline constexpr uint32_t kCharsetUtf8Marker = 0xb000b;

// Both hand over every property they can read, and return NotRead when the
// stream is not a property set or lists more sections than it can hold.
// Otherwise the status is the last section's: NotRead for a custom section
// too large for the stream or a standard one of more than 0x15550000
// properties, Damaged for a custom value out of range, which ends the stream.
[[nodiscard]] PropertySetStatus ReadSummaryInformation(BufferedStream* reader, uint32_t* charset,
                                                       uint32_t* formatFlags, VwInstance* instance);
[[nodiscard]] PropertySetStatus ReadDocumentSummaryInformation(BufferedStream* reader, uint32_t* charset,
                                                               uint32_t* formatFlags, VwInstance* instance);
