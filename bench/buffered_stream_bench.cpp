// The byte-read hot path of BufferedStream over a stream in memory: byte,
// 16- and 32-bit reads through a whole stream, seeks back and forth inside
// the buffer, and the cost of refills at the host's buffer sizes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "host/engine/host_services.h"
#include "fixtures/memory_stream.h"
#include "storage/buffered_stream.h"

namespace {

constexpr size_t kStreamBytes = 1 << 20;

using planfixtures::MemoryStream;

// Bytes that are not all alike, so that reads see varying values.
std::vector<uint8_t> PatternBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  return bytes;
}

// A reader with the given buffer size (KiB) over a fresh 1 MiB stream; the
// host option is put back when the reader goes.
class Reader {
 public:
  explicit Reader(std::optional<uint32_t> kib = std::nullopt) : saved_(planhost::ReaderBufferOption()) {
    if (kib) planhost::SetReaderBufferOption(kib);
    reader_ = BufferedStream::Create(&stream_.ops);
    planhost::SetReaderBufferOption(saved_);
  }
  ~Reader() {
    if (reader_ != nullptr) BufferedStream::Release(reader_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  BufferedStream* get() { return reader_; }

 private:
  MemoryStream stream_{PatternBytes(kStreamBytes), true};
  std::optional<uint32_t> saved_;
  BufferedStream* reader_ = nullptr;
};

void ReadBytes(benchmark::State& state, BufferedStream* reader) {
  for (auto _ : state) {
    BufferedStream::Seek(reader, 0, kHostSeekStart);
    uint32_t sum = 0;
    for (uint16_t byte; (byte = BufferedStream::ReadByte(reader)) != EndOfData;) sum += byte;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}

void BM_ReadByte(benchmark::State& state) {
  Reader reader;
  ReadBytes(state, reader.get());
}
BENCHMARK(BM_ReadByte);

void BM_ReadU16(benchmark::State& state) {
  Reader reader;
  for (auto _ : state) {
    BufferedStream::Seek(reader.get(), 0, kHostSeekStart);
    uint32_t sum = 0;
    for (size_t i = 0; i < kStreamBytes / 2; ++i) sum += BufferedStream::ReadU16(reader.get());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_ReadU16);

void BM_ReadU32(benchmark::State& state) {
  Reader reader;
  for (auto _ : state) {
    BufferedStream::Seek(reader.get(), 0, kHostSeekStart);
    uint32_t sum = 0;
    for (size_t i = 0; i < kStreamBytes / 4; ++i) sum += BufferedStream::ReadU32(reader.get());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_ReadU32);

// An index walk: seek to a record in a small region, read a 32-bit field,
// seek elsewhere in the region. Every seek lands in the buffer.
void BM_SeekInBuffer(benchmark::State& state) {
  Reader reader;
  constexpr uint32_t kRegion = 512;
  constexpr uint32_t kSeeksPerIteration = 1024;
  BufferedStream::SkipByte(reader.get());
  for (auto _ : state) {
    uint32_t sum = 0;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < kSeeksPerIteration; ++i) {
      offset = (offset + 200) % (kRegion - 4);  // forwards and, on the wrap, back
      BufferedStream::Seek(reader.get(), offset, kHostSeekStart);
      sum += BufferedStream::ReadU32(reader.get());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSeeksPerIteration);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSeeksPerIteration * 4);
}
BENCHMARK(BM_SeekInBuffer);

// The byte read through the whole stream at the host's buffer sizes (KiB):
// the smaller the buffer, the more refills.
void BM_ReadByteBufferSize(benchmark::State& state) {
  Reader reader(static_cast<uint32_t>(state.range(0)));
  state.counters["buffer_bytes"] = reader.get()->size;
  ReadBytes(state, reader.get());
}
BENCHMARK(BM_ReadByteBufferSize)->Arg(2)->Arg(8)->Arg(64);

}  // namespace
