/*
 * Turns one fuzz input into byte streams and back, and sets up a filter instance whose stream
 * slots read from memory. A ReaderInstance is built for a file id, given streams through Install,
 * used by the caller's readers and rendered by Finish; its destructor closes the document.
 * LeakFault compares the live heap blocks with a count taken beforehand, so it belongs after the
 * instance is gone.
 */
#include "fuzz/fuzz_streams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/document_lifecycle.h"
#include "filter/entry_points.h"
#include "host/views/json_writer.h"
#include "platform/heap_test_controls.h"
#include "storage/buffered_stream.h"

namespace planfuzz {

Streams CutStreams(const uint8_t* data, size_t size, size_t count) {
  Streams streams(count);
  size_t position = 0;
  for (size_t i = 0; i < count && position < size; ++i) {
    size_t length = size - position;
    if (i + 1 < count) {
      // A lone last byte is the low byte of a length whose high byte is 0. The input 03 00 41 42
      // cut into two streams asks for 3 bytes but gives the first stream the 2 that are left, and
      // the second stays empty.
      const size_t stored = data[position] | (position + 1 < size ? static_cast<size_t>(data[position + 1]) << 8 : 0);
      position = std::min(size, position + 2);
      length = std::min(stored, size - position);
    }
    streams[i].assign(data + position, data + position + length);
    position += length;
  }
  return streams;
}

std::vector<uint8_t> JoinStreams(const Streams& streams) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < streams.size(); ++i) {
    size_t length = streams[i].size();
    if (i + 1 < streams.size()) {
      length = std::min<size_t>(length, 0xFFFF);
      bytes.push_back(static_cast<uint8_t>(length & 0xFF));
      bytes.push_back(static_cast<uint8_t>(length >> 8));
    }
    bytes.insert(bytes.end(), streams[i].begin(), streams[i].begin() + static_cast<std::ptrdiff_t>(length));
  }
  return bytes;
}

ReaderInstance::ReaderInstance(uint16_t fileId) : instance_(VwAllocProc()) {
  if (instance_ == nullptr) return;
  for (const planhost::InstalledRoutine& r : planhost::OutputHost::Routines()) VwSetSoRtn(r.id, r.routine, instance_);
  VwSetUser(host_.UserWord1(), host_.UserWord2(), instance_);
  host_.AddSink(&builder_);
  host_.AddSink(&trace_);
  DocumentInfo& info = instance_->state.document;
  info.fileId = fileId;
  info.generation = &GenerationTraitsOf(fileId);
  info.blockTableFormat = info.generation->BlockTableFormat() ? 1 : 0;
}

ReaderInstance::~ReaderInstance() {
  if (instance_ == nullptr) return;
  // Closing works on the instance's document state, so it must come before the instance is freed.
  CloseDocument(instance_);
  VwFreeProc(instance_);
}

BufferedStream* ReaderInstance::Install(StreamSlot StreamSlots::*slot, std::vector<uint8_t> bytes) {
  if (instance_ == nullptr) return nullptr;
  StreamSlot& target = instance_->state.streams.*slot;
  if (target.reader != nullptr) return target.reader;
  // The reader keeps the address of ops; holding the stream by unique_ptr keeps that address fixed
  // when streams_ grows.
  streams_.push_back(std::make_unique<planfixtures::MemoryStream>(std::move(bytes), true));
  target.reader = BufferedStream::Create(&streams_.back()->ops);
  return target.reader;
}

std::string ReaderInstance::Finish() {
  builder_.Finish();
  static_cast<void>(trace_.Text());
  return planhost::DocumentJson(builder_.Result());
}

std::string LeakFault(const char* target, int64_t liveBlocksBefore) {
  // A negative difference, more blocks given back than taken, is reported too.
  const int64_t leaked = PlatformLiveBlocks() - liveBlocksBefore;
  if (leaked == 0) return {};
  return std::string(target) + ": " + std::to_string(leaked) + " filter heap blocks still allocated after the run";
}

void AbortOnFault(const char* target, const std::string& fault) {
  if (fault.empty()) return;
  std::fprintf(stderr, "%s: %s\n", target, fault.c_str());
  std::abort();
}

}  // namespace planfuzz
