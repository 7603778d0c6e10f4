// The two OLE property-set streams: every property is handed to the host as
// a tagged block, in value formats the filter defines once per document.
#pragma once

#include <cstdint>

struct BufferedStream;
struct VwInstance;

// Bits of the format-defined flags shared by both readers during one parse.
inline constexpr uint32_t kIntegerFormatDefined = 1u << 0;
inline constexpr uint32_t kDateFormatDefined = 1u << 1;
inline constexpr uint32_t kRealFormatsDefined = 1u << 2;

// In the character-set word: the texts are UTF-8.
inline constexpr uint32_t kCharsetUtf8Marker = 0xb000b;

// Both return 0, 1 for a stream that is not a property set or is
// inconsistent, or 9 for a string length out of range; callers ignore it.
uint32_t ReadSummaryInformation(BufferedStream* reader, uint32_t* charset, uint32_t* formatFlags,
                                VwInstance* instance);
uint32_t ReadDocumentSummaryInformation(BufferedStream* reader, uint32_t* charset, uint32_t* formatFlags,
                                        VwInstance* instance);
