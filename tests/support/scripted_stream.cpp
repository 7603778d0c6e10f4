/*
 * Implements a host stream over a byte vector that counts the calls made on it and can be told to
 * fail reads or seeks. The constructor fills a table of function pointers, and these get back to
 * their ScriptedStream from the HostStream pointer they are handed. The 32-bit and 64-bit seeks
 * and tells share one 64-bit position.
 */
#include "tests/support/scripted_stream.h"

#include <algorithm>
#include <cstring>

namespace planfilter_test {
namespace {

// Valid only while the HostStream handed out has the same address as its ScriptedStream.
ScriptedStream* Self(HostStream* s) { return reinterpret_cast<ScriptedStream*>(s); }

int32_t Close(HostStream* s) {
  ++Self(s)->closes;
  return 0;
}

int32_t Read(HostStream* s, void* buffer, uint32_t count, uint32_t* countRead) {
  ScriptedStream* self = Self(s);
  ++self->reads;
  *countRead = 0;
  if (self->failReads) return -1;
  const auto size = static_cast<int64_t>(self->bytes.size());
  // A seek may leave the position past the end: with 10 bytes and position 12 the difference is
  // -2, which becomes a successful read of 0 bytes.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, size - self->position));
  if (n > 0) std::memcpy(buffer, self->bytes.data() + self->position, static_cast<size_t>(n));
  // Advances by the bytes really copied, although the reported count may be raised by claimExtra;
  // at the end of the data it still reports 0.
  self->position += n;
  *countRead = static_cast<uint32_t>(n) + (n > 0 ? self->claimExtra : 0);
  return 0;
}

int32_t Unused(HostStream*) { return -1; }

int32_t SeekTo(ScriptedStream* self, uint16_t origin, int64_t offset) {
  if (self->failSeeks) return -1;
  int64_t target = origin == kHostSeekStart   ? offset
                   : origin == kHostSeekEnd   ? static_cast<int64_t>(self->bytes.size()) + offset
                                              : self->position + offset;
  // A failed seek leaves the position as it was.
  if (target < 0) return -1;
  self->position = target;
  return 0;
}

int32_t Seek(HostStream* s, uint16_t origin, uint32_t offset) {
  ++Self(s)->seeks;
  // The offset is unsigned from the start but signed otherwise: 0xFFFFFFFC from the end means 4
  // bytes before it.
  const int64_t delta = origin == kHostSeekStart ? static_cast<int64_t>(offset)
                                                 : static_cast<int64_t>(static_cast<int32_t>(offset));
  return SeekTo(Self(s), origin, delta);
}

int32_t Tell(HostStream* s, uint32_t* position) {
  ++Self(s)->tells;
  *position = static_cast<uint32_t>(Self(s)->position);
  return 0;
}

int32_t GetInfo(HostStream* s, uint32_t request, uint64_t) {
  ++Self(s)->infos;
  // Answers from answer24 rather than from the table, so a test can make the answer and the 64-bit
  // pointers disagree.
  if (request == kHostInfoHas64BitPositions) return Self(s)->answer24 ? 0 : 1;
  return 1;
}

int32_t Open(HostStream**, uint32_t, void*, uint32_t) { return -1; }

int32_t Seek64(HostStream* s, uint16_t origin, int64_t offset) {
  ++Self(s)->seeks64;
  return SeekTo(Self(s), origin, offset);
}

int32_t Tell64(HostStream* s, int64_t* position) {
  ++Self(s)->tells64;
  *position = Self(s)->position;
  return 0;
}

}  // namespace

ScriptedStream::ScriptedStream(std::vector<uint8_t> data, bool with64) : bytes(std::move(data)), offer64(with64) {
  ops.close = &Close;
  ops.read = &Read;
  ops.unused = &Unused;
  ops.seek = &Seek;
  ops.tell = &Tell;
  ops.getInfo = &GetInfo;
  ops.open = &Open;
  ops.seek64 = with64 ? &Seek64 : nullptr;
  ops.tell64 = with64 ? &Tell64 : nullptr;
}

std::vector<uint8_t> CountingBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  // Values wrap after 255, so bytes 0 and 256 are both 0.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

}  // namespace planfilter_test
