// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The host's output routines: every routine the filter calls, installed by id,
// each decoding its C arguments once and handing them to the host's sinks (a
// call trace, a document builder) as one typed call, sink by sink in the
// order they were added.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/engine/output_sink.h"
#include "planfilter/host_interface.h"

namespace planhost {

struct InstalledRoutine {
  uint16_t id;
  const char* name;
  SoRoutine routine;
};

class OutputHost {
 public:
  // The largest text buffer a lease is granted; larger requests are refused.
  static constexpr uint32_t kMaxLeaseUnits = 1u << 20;
  // What SODescribeObject's record can hold at most.
  static constexpr uint32_t kMaxObjectRecordBytes = 84;

  OutputHost() = default;
  OutputHost(const OutputHost&) = delete;
  OutputHost& operator=(const OutputHost&) = delete;

  // Every routine of this host, by id, for VwSetSoRtn.
  static std::span<const InstalledRoutine> Routines();
  static const char* RoutineName(uint16_t id);

  SoUserWord UserWord1() const { return reinterpret_cast<SoUserWord>(this); }
  SoUserWord UserWord2() const { return kUserWord2; }

  // The sink hears every call from now on, after the sinks added before it.
  void AddSink(OutputSink* sink) { sinks_.push_back(sink); }
  // The answer to the Nth record break (N from 1); without one, never stop.
  void SetRecordBreakAnswer(std::function<uint16_t(uint64_t)> answer) { recordAnswer_ = std::move(answer); }
  void SetRefuseTextBuffers(bool refuse) { refuseTextBuffers_ = refuse; }
  // What names the stream the filter read last, told to the sinks with each
  // abort; without one they are told none.
  void SetLastStreamSource(std::function<std::string()> source) { lastStream_ = std::move(source); }
  std::string LastStream() const { return lastStream_ ? lastStream_() : std::string(); }

  uint64_t Breaks() const { return breaks_; }
  uint64_t RecordBreaks() const { return recordBreaks_; }
  uint64_t SectionBreaks() const { return sectionBreaks_; }
  uint64_t DocumentBreaks() const { return documentBreaks_; }
  uint64_t Aborts() const { return aborts_; }

  // Used by the routines.
  static OutputHost* FromUserWords(SoUserWord userWord1, SoUserWord userWord2) {
    if (userWord2 != kUserWord2 || userWord1 == 0) return nullptr;
    return reinterpret_cast<OutputHost*>(userWord1);
  }
  std::span<OutputSink* const> Sinks() const { return sinks_; }
  uint16_t AnswerBreak(uint16_t kind);
  uint16_t* LeaseTextBuffer(uint32_t capacity);
  std::u16string ReturnTextBuffer(uint32_t unitsWritten);
  void CountAbort() { ++aborts_; }
  uint32_t NextStringId() { return ++lastStringId_; }

 private:
  static constexpr SoUserWord kUserWord2 = 0x504C414E48535457;  // tells this host's calls apart
  std::vector<OutputSink*> sinks_;
  std::function<uint16_t(uint64_t)> recordAnswer_;
  std::function<std::string()> lastStream_;
  bool refuseTextBuffers_ = false;
  std::vector<uint16_t> leased_;
  uint32_t leaseCapacity_ = 0;
  bool leaseOpen_ = false;
  uint32_t lastStringId_ = 0;
  uint64_t breaks_ = 0, recordBreaks_ = 0, sectionBreaks_ = 0, documentBreaks_ = 0, aborts_ = 0;
};

// Tells the sinks of the host behind these user words the size of the
// content a support filter runs over (OutputSink::NestedContent); user words
// of no host are ignored. ReportNestedWarning likewise hands on a support
// filter's warning (OutputSink::NestedWarning).
void ReportNestedContent(SoUserWord userWord1, SoUserWord userWord2, uint64_t byteCount);
void ReportNestedWarning(SoUserWord userWord1, SoUserWord userWord2, std::string_view message);

}  // namespace planhost
