// A zeroed instance with the output host's routines installed, and a reader
// over bytes in memory: for tests that call the property-set readers and the
// summary section directly.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "filter/vw_instance.h"
#include "host/views/call_trace.h"
#include "host/engine/driver.h"
#include "host/engine/filter_library.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/engine/output_host.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "tests/support/scripted_stream.h"

namespace planfilter_test {

class InstanceWithHost {
 public:
  InstanceWithHost() {
    instance_ = static_cast<VwInstance*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(VwInstance)));
    for (const planhost::InstalledRoutine& r : planhost::OutputHost::Routines()) VwSetSoRtn(r.id, r.routine, instance_);
    VwSetUser(host_.UserWord1(), host_.UserWord2(), instance_);
    host_.AddSink(&trace_);
  }
  ~InstanceWithHost() { HeapFree(GetProcessHeap(), 0, instance_); }
  InstanceWithHost(const InstanceWithHost&) = delete;
  InstanceWithHost& operator=(const InstanceWithHost&) = delete;

  VwInstance* get() { return instance_; }
  planhost::OutputHost& host() { return host_; }
  std::vector<std::string> Lines() const { return trace_.RoutineLines(); }

 private:
  planhost::OutputHost host_;
  planhost::CallTrace trace_;
  VwInstance* instance_ = nullptr;
};

// A BufferedStream over a copy of bytes; the reader and its stream live as
// long as this object.
class PropertyStreamReader {
 public:
  explicit PropertyStreamReader(std::vector<uint8_t> bytes) : stream_(std::move(bytes)) {
    reader_ = BufferedStream::Create(stream_.stream());
  }
  ~PropertyStreamReader() {
    if (reader_ != nullptr) BufferedStream::Release(reader_);
  }
  PropertyStreamReader(const PropertyStreamReader&) = delete;
  PropertyStreamReader& operator=(const PropertyStreamReader&) = delete;
  BufferedStream* get() { return reader_; }

 private:
  ScriptedStream stream_;
  BufferedStream* reader_ = nullptr;
};

// The properties the filter library gives for a document, through the driver,
// as the document builder has its property decoder read them.
inline std::vector<planhost::Property> DecodedProperties(const planhost::FilterLibrary& library, HostStream* document,
                                                        uint16_t fileId, planhost::DocumentRun* run = nullptr) {
  planhost::OutputHost output;
  planhost::DocumentBuilder builder;
  output.AddSink(&builder);
  const planhost::DocumentRun result = planhost::DriveDocument(library, document, fileId, output, {});
  if (run != nullptr) *run = result;
  return builder.Result().properties;
}

}  // namespace planfilter_test
