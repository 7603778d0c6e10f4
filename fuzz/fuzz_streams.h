// fuzz (plan_fuzz_harness): what the reader fuzz targets share: the framing
// that cuts one input into a few streams, a filter instance with the host's
// output routines over those streams in memory, and the check that a run
// gave back every filter heap block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filter/vw_instance.h"
#include "fixtures/memory_stream.h"
#include "host/document/document_builder.h"
#include "host/engine/output_host.h"
#include "host/views/call_trace.h"

namespace planfuzz {

using Streams = std::vector<std::vector<uint8_t>>;

// Stream framing: each stream but the last is a u16 length (little-endian)
// and that many bytes; the last takes what is left. A length past the end
// takes what is there, and the streams after it are empty.
Streams CutStreams(const uint8_t* data, size_t size, size_t count);
// The framing of the streams given; a stream but the last longer than a u16
// length is cut to 0xFFFF bytes.
std::vector<uint8_t> JoinStreams(const Streams& streams);

// A filter instance with the output host's routines installed, heard by a
// document builder and a call trace, as the driver sets one up. Streams
// installed in its slots are read from memory. The destructor closes the
// document as the filter does, which releases what the readers left in the
// document state, then frees the instance.
class ReaderInstance {
 public:
  explicit ReaderInstance(uint16_t fileId);
  ~ReaderInstance();
  ReaderInstance(const ReaderInstance&) = delete;
  ReaderInstance& operator=(const ReaderInstance&) = delete;

  VwInstance* get() const { return instance_; }
  // Puts a reader over the bytes in the slot (replacing none: each slot once);
  // null when the reader cannot be made.
  BufferedStream* Install(StreamSlot StreamSlots::*slot, std::vector<uint8_t> bytes);
  // Hands on what the builder still owes and renders the trace, so that the
  // host's own routines see the whole output; the document as JSON.
  std::string Finish();

 private:
  planhost::OutputHost host_;
  planhost::DocumentBuilder builder_;
  planhost::CallTrace trace_;
  std::vector<std::unique_ptr<planfixtures::MemoryStream>> streams_;
  VwInstance* instance_ = nullptr;
};

// Empty when the filter heap holds as many blocks as before the run; else
// what the target left behind.
std::string LeakFault(const char* target, int64_t liveBlocksBefore);

// For LLVMFuzzerTestOneInput: a fault no sanitizer reports must stop the run,
// so that libFuzzer keeps the input.
void AbortOnFault(const char* target, const std::string& fault);

}  // namespace planfuzz
