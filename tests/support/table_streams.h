// Helpers for tests of the table indexes: an instance with the output host's
// routines installed that keeps the codes of its SOAbort calls, readers over
// scripted streams, and little-endian writers for building stream bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filter/entry_points.h"
#include "filter/vw_instance.h"
#include "host/engine/output_host.h"
#include "storage/buffered_stream.h"
#include "tests/support/scripted_stream.h"
#include "planfilter/generation_traits.h"

namespace planfilter_test {

// A zeroed instance whose routines are those of an OutputHost, which it
// hears as a sink.
class HostedInstance : public planhost::OutputSink {
 public:
  explicit HostedInstance(uint16_t fileId = kFileIdProject2007) : instance_(VwAllocProc()) {
    EXPECT_NE(instance_, nullptr);
    for (const planhost::InstalledRoutine& r : planhost::OutputHost::Routines())
      VwSetSoRtn(r.id, r.routine, instance_);
    VwSetUser(host_.UserWord1(), host_.UserWord2(), instance_);
    host_.AddSink(this);
    instance_->state.document.fileId = fileId;
  }
  ~HostedInstance() override { VwFreeProc(instance_); }
  HostedInstance(const HostedInstance&) = delete;
  HostedInstance& operator=(const HostedInstance&) = delete;

  VwInstance* get() const { return instance_; }
  TableIndexes& indexes() const { return instance_->state.indexes; }
  // Codes of the SOAbort calls since the last Clear.
  const std::vector<uint32_t>& aborts() const { return aborts_; }
  void ClearAborts() { aborts_.clear(); }

  void Abort(uint32_t code) override { aborts_.push_back(code); }

 private:
  planhost::OutputHost host_;
  VwInstance* instance_;
  std::vector<uint32_t> aborts_;
};

// A BufferedStream over bytes in memory; the reader and its stream live as
// long as this object.
class MemoryReader {
 public:
  explicit MemoryReader(std::vector<uint8_t> bytes)
      : stream_(std::make_unique<ScriptedStream>(std::move(bytes))), reader_(BufferedStream::Create(stream_->stream())) {
    EXPECT_NE(reader_, nullptr);
  }
  ~MemoryReader() {
    if (reader_ != nullptr) BufferedStream::Release(reader_);
  }
  MemoryReader(const MemoryReader&) = delete;
  MemoryReader& operator=(const MemoryReader&) = delete;

  BufferedStream* get() const { return reader_; }
  uint32_t size() const { return static_cast<uint32_t>(stream_->bytes.size()); }

 private:
  std::unique_ptr<ScriptedStream> stream_;
  BufferedStream* reader_;
};

// Readers over the streams of a plan, each installed in the instance's slot
// that its path ("TBkndTask/VarMeta", ...) is listed with; streams whose
// path is not listed are left out. The readers are released with this
// object, after the tables that read them.
class PlanStreamReaders {
 public:
  using Slots = std::vector<std::pair<std::string, StreamSlot StreamSlots::*>>;

  PlanStreamReaders(VwInstance* instance, const std::map<std::string, std::vector<uint8_t>>& planStreams,
                    const Slots& slots) {
    for (const auto& [path, bytes] : planStreams) {
      for (const auto& [listed, member] : slots) {
        if (path != listed) continue;
        streams_.push_back(std::make_unique<ScriptedStream>(bytes));
        StreamSlot& slot = instance->state.streams.*member;
        slot.reader = BufferedStream::Create(streams_.back()->stream());
        readers_.push_back(slot.reader);
        paths_.push_back(path);
        break;
      }
    }
  }
  ~PlanStreamReaders() {
    for (BufferedStream* reader : readers_) BufferedStream::Release(reader);
  }
  PlanStreamReaders(const PlanStreamReaders&) = delete;
  PlanStreamReaders& operator=(const PlanStreamReaders&) = delete;

  // The stream installed for path; null when the plan had none.
  ScriptedStream* StreamOf(const std::string& path) const {
    for (size_t i = 0; i < paths_.size(); ++i)
      if (paths_[i] == path) return streams_[i].get();
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<ScriptedStream>> streams_;
  std::vector<BufferedStream*> readers_;
  std::vector<std::string> paths_;
};

// Writes little-endian values at an offset, growing the bytes as needed.
inline void PutBytes(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, unsigned width) {
  if (bytes.size() < offset + width) bytes.resize(offset + width);
  for (unsigned i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
inline void PutU16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) { PutBytes(bytes, offset, value, 2); }
inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) { PutBytes(bytes, offset, value, 4); }

}  // namespace planfilter_test
