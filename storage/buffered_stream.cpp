/*
 * Serves a host stream's bytes from one heap buffer that covers positions base up to base +
 * filled. Reads take bytes at the cursor until avail runs out, then Refill moves the window on and
 * reads again. Seek either moves the cursor within the window or empties it, leaving the next read
 * to fetch from the host.
 */
#include "storage/buffered_stream.h"

#include <cstring>

#include "platform/platform.h"

namespace {

bool Uses64BitPositions(const HostStream* stream) {
  return stream->getInfo(const_cast<HostStream*>(stream), kHostInfoHas64BitPositions, 0) == 0 &&
         stream->seek64 != nullptr && stream->tell64 != nullptr;
}

}  // namespace

BufferedStream* BufferedStream::Create(HostStream* stream, uint64_t mostBytes) {
  uint32_t kib = 0;
  uint32_t optionSize = 16;
  if (UTGetGlobalOption(kOptionReaderBufferKiB, &kib, &optionSize) != 0) kib = kDefaultReaderBufferKiB;
  // The buffer must hold at least one byte and its size must stay a positive
  // 32-bit count, since avail is signed.
  if (kib == 0) kib = kDefaultReaderBufferKiB;
  if (kib > 0x7FFFFFFFu / 1024) kib = 0x7FFFFFFFu / 1024;
  uint32_t size = kib * 1024;
  // A 300-byte range under a 2 KiB setting gets 300 bytes, and an empty one still gets 1.
  if (mostBytes < size) size = mostBytes > 0 ? static_cast<uint32_t>(mostBytes) : 1;

  auto* reader = static_cast<BufferedStream*>(HeapAlloc(GetProcessHeap(), 0, sizeof(BufferedStream)));
  if (reader == nullptr) return nullptr;
  std::memset(reader, 0, sizeof(BufferedStream));
  reader->self = reader;
  reader->buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, size));
  if (reader->buffer == nullptr) {
    HeapFree(GetProcessHeap(), 0, reader->self);
    return nullptr;
  }
  reader->size = size;
  reader->base = 0;
  // With avail and filled both 0, the first byte read goes straight to Refill, which loads from
  // base 0.
  reader->avail = 0;
  reader->filled = 0;
  reader->cursor = reader->buffer;
  reader->stream = stream;
  return reader;
}

HostStream* BufferedStream::Release(BufferedStream* reader) {
  HostStream* stream = reader->stream;
  if (reader->buffer != nullptr) HeapFree(GetProcessHeap(), 0, reader->buffer);
  HeapFree(GetProcessHeap(), 0, reader->self);
  return stream;
}

uint16_t BufferedStream::Refill(BufferedStream* reader) {
  HostStream* stream = reader->stream;
  const bool wide = Uses64BitPositions(stream);
  // The next window starts where the last ended: base 0 with 2048 filled gives 2048. After a Seek
  // outside the window filled is 0, so base stays at the target.
  reader->base += reader->filled;

  int32_t status = 0;
  if (wide) {
    int64_t position = 0;
    stream->tell64(stream, &position);
    // The host's position may have moved since the last refill, as StreamLength moves it, so it is
    // compared with base before reading.
    if (position != reader->base) status = stream->seek64(stream, kHostSeekStart, reader->base);
  } else {
    uint32_t position = 0;
    stream->tell(stream, &position);
    if (static_cast<int64_t>(position) != reader->base)
      status = stream->seek(stream, kHostSeekStart, static_cast<uint32_t>(reader->base));
  }

  uint32_t count = 0;
  if (status == 0 && stream->read(stream, reader->buffer, reader->size, &count) == 0) {
    // A host that claims more than was asked is held to the buffer.
    reader->filled = count < reader->size ? count : reader->size;
  } else {
    reader->filled = 0;
  }

  // The first byte is returned directly, so the cursor starts at the second and avail is one less
  // than filled.
  reader->cursor = reader->buffer + 1;
  if (reader->filled == 0) {
    reader->avail = 0;
    return EndOfData;
  }
  reader->avail = static_cast<int32_t>(reader->filled - 1);
  return reader->buffer[0];
}

int32_t BufferedStream::Seek(BufferedStream* reader, uint32_t offset, uint16_t origin) {
  HostStream* stream = reader->stream;
  uint32_t target;
  if (origin == kHostSeekCurrent) {
    // The sum wraps at 32 bits, so a step back works: offset 0xFFFFFFFC at position 10 gives 6.
    target = offset + static_cast<uint32_t>(Position(reader));
  } else if (origin == kHostSeekEnd) {
    uint32_t position = 0;
    if (stream->seek(stream, kHostSeekEnd, offset) != 0 || stream->tell(stream, &position) != 0) return -1;
    target = position;
  } else {
    target = offset;
  }

  const int64_t wideTarget = target;
  // With base 2048 and 2048 bytes filled, target 3000 leaves avail 1096 and the cursor 952 bytes
  // in.
  if (reader->base <= wideTarget && wideTarget < reader->base + reader->filled) {
    reader->avail = static_cast<int32_t>(reader->base + reader->filled - wideTarget);
    reader->cursor = reader->buffer + (wideTarget - reader->base);
    return 0;
  }
  reader->avail = 0;
  reader->filled = 0;
  const int32_t status = stream->seek(stream, kHostSeekStart, target);
  // Offsets are unsigned 32-bit: a target at or above 2 GiB stays positive.
  reader->base = wideTarget;
  return status == 0 ? 0 : -1;
}
