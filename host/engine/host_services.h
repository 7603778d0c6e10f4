// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// Settings of the host services the filter imports (UTGetGlobalOption and
// friends are defined in host_services.cpp). They are process-wide, like the
// host engine's own configuration: set them before documents are read.
#pragma once

#include <cstdint>
#include <optional>

namespace planhost {

inline constexpr uint32_t kDefaultReaderBufferKiB = 8;

// Option 112, the filter's reader buffer size in KiB. nullopt makes the
// option lookup fail, so that the filter falls back to its own default.
void SetReaderBufferOption(std::optional<uint32_t> kib);
std::optional<uint32_t> ReaderBufferOption();

}  // namespace planhost
