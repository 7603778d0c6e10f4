// A plain HostStream over bytes in memory with no other work, so that what a
// benchmark measures is the filter's reading. It offers 64-bit positions
// only when asked to, as a host may or may not.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "planfilter/host_interface.h"

namespace planbench {

// Answers a host stream's calls from a byte vector. The constructor fills the callback table, and
// each callback that needs the object recovers it from the HostStream pointer it is given. Reads
// and seeks share one position, and both seek widths end in the same routine.
struct MemoryStream {
  HostStream ops;  // first, as every host stream
  std::vector<uint8_t> bytes;
  int64_t position = 0;

  // Valid only while ops is the first member, so that its address is also the object's.
  static MemoryStream* Self(HostStream* s) { return reinterpret_cast<MemoryStream*>(s); }

  explicit MemoryStream(std::vector<uint8_t> data, bool has64BitPositions = false) : bytes(std::move(data)) {
    ops = HostStream{};
    ops.close = [](HostStream*) -> int32_t { return 0; };
    ops.read = [](HostStream* s, void* buffer, uint32_t count, uint32_t* countRead) -> int32_t {
      MemoryStream* self = Self(s);
      const int64_t left = static_cast<int64_t>(self->bytes.size()) - self->position;
      // With 10 bytes and position 8, a request for 4 gives 2; at or past the end it gives 0,
      // still with status 0.
      const uint32_t n = left <= 0 ? 0 : left < count ? static_cast<uint32_t>(left) : count;
      if (n > 0) std::memcpy(buffer, self->bytes.data() + self->position, n);
      self->position += n;
      *countRead = n;
      return 0;
    };
    ops.unused = [](HostStream*) -> int32_t { return -1; };
    ops.seek = [](HostStream* s, uint16_t origin, uint32_t offset) -> int32_t {
      // From the start the offset is unsigned; otherwise it is signed, so 0xFFFFFFFC from the end
      // means 4 bytes before it.
      return Seek64(s, origin, origin == kHostSeekStart ? int64_t{offset} : int64_t{static_cast<int32_t>(offset)});
    };
    ops.tell = [](HostStream* s, uint32_t* out) -> int32_t {
      *out = static_cast<uint32_t>(Self(s)->position);
      return 0;
    };
    ops.open = [](HostStream**, uint32_t, void*, uint32_t) -> int32_t { return -1; };
    if (has64BitPositions) {
      ops.getInfo = [](HostStream*, uint32_t request, uint64_t) -> int32_t {
        return request == kHostInfoHas64BitPositions ? 0 : 1;
      };
      ops.seek64 = &Seek64;
      ops.tell64 = [](HostStream* s, int64_t* out) -> int32_t {
        *out = Self(s)->position;
        return 0;
      };
    } else {
      // Nonzero answers no to every request; seek64 and tell64 keep their value-initialized state.
      ops.getInfo = [](HostStream*, uint32_t, uint64_t) -> int32_t { return 1; };
    }
  }

  static int32_t Seek64(HostStream* s, uint16_t origin, int64_t offset) {
    MemoryStream* self = Self(s);
    const int64_t target = origin == kHostSeekStart ? offset
                           : origin == kHostSeekEnd ? static_cast<int64_t>(self->bytes.size()) + offset
                                                    : self->position + offset;
    // A refused seek leaves the position unchanged; a target past the end is accepted.
    if (target < 0) return -1;
    self->position = target;
    return 0;
  }
};

}  // namespace planbench
