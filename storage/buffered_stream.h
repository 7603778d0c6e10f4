// BufferedStream: the filter's one way to read bytes of a host stream. It
// serves bytes from a buffer and goes back to the host only when a read runs
// past the buffer or a seek leaves it. A read past the end gives EndOfData,
// so every loop over file data ends however short the stream is.
#pragma once

#include <cstdint>

#include "planfilter/host_interface.h"

// What a byte read returns at the end of the data: no byte value is this big.
inline constexpr uint16_t EndOfData = 0xFFFF;

inline constexpr uint32_t kDefaultReaderBufferKiB = 2;

// A position worked out in 64 bits (an offset from the file plus a step),
// as the 32-bit position of Seek: one past 4 GiB stays at its last byte,
// which is past the end of every stream, rather than wrapping to its start.
constexpr uint32_t PositionBelow4GiB(uint64_t position) {
  return position > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
}

struct BufferedStream {
  int32_t avail;      // bytes left ahead of the cursor; decremented before each byte read
  uint32_t filled;    // bytes the last refill put in the buffer
  int64_t base;       // stream position of the buffer's first byte
  const uint8_t* cursor;
  HostStream* stream;  // owned by the caller; handed back by Release
  void* self;          // the record's own allocation
  uint8_t* buffer;
  uint32_t size;       // the buffer's capacity in bytes

  // A new reader over stream, or null when memory runs out. The buffer size
  // comes from the host's option 112 (KiB), 2 KiB when the host has none,
  // and is no more than mostBytes (one byte at least): a reader over a
  // stream known to be short, such as a byte range, needs no room past it.
  static BufferedStream* Create(HostStream* stream, uint64_t mostBytes = UINT64_MAX);
  // Frees the reader and returns its stream, which the caller closes.
  static HostStream* Release(BufferedStream* reader);
  // 0 on success, -1 on failure. Origin 0 from the start, 1 from the current
  // position, 2 from the end. A target inside the buffer costs no host call.
  static int32_t Seek(BufferedStream* reader, uint32_t offset, uint16_t origin);
  static int64_t Position(const BufferedStream* reader) {
    return reader->base + reader->filled - reader->avail;
  }

  // A byte (0..255) or EndOfData. The refill is the only call.
  static inline uint16_t ReadByte(BufferedStream* reader) {
    if (__builtin_expect(--reader->avail < 0, 0)) return Refill(reader);
    return *reader->cursor++;
  }
  static inline void SkipByte(BufferedStream* reader) {
    if (__builtin_expect(--reader->avail < 0, 0)) {
      Refill(reader);
      return;
    }
    ++reader->cursor;
  }
  // Low byte, then high byte. Past the end each missing byte reads as 0xFF.
  static inline uint16_t ReadU16(BufferedStream* reader) {
    const uint32_t low = ReadByte(reader);
    const uint32_t high = ReadByte(reader);
    return static_cast<uint16_t>((high << 8) | low);
  }
  static inline uint32_t ReadU32(BufferedStream* reader) {
    const uint32_t low = ReadU16(reader);
    const uint32_t high = ReadU16(reader);
    return (high << 16) | low;
  }
  // Four byte reads, each cut to 8 bits, assembled little-endian.
  static inline uint32_t ReadU32Bytes(BufferedStream* reader) {
    uint32_t value = 0;
    for (unsigned shift = 0; shift < 32; shift += 8) value |= static_cast<uint32_t>(ReadByte(reader) & 0xFF) << shift;
    return value;
  }
  // A low 32-bit value, then a high 16-bit value: high * 2^32 + low.
  static inline double ReadU48AsDouble(BufferedStream* reader) {
    const uint32_t low = ReadU32(reader);
    const uint32_t high = ReadU16(reader);
    return static_cast<double>(high) * 4294967296.0 + static_cast<double>(low);
  }

  // Refills the buffer from the stream position just past its contents and
  // returns its first byte, or EndOfData when the stream has nothing there.
  static uint16_t Refill(BufferedStream* reader);
};
