// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The host's output routines: every routine the filter calls, installed by id,
// each turning its arguments into one OutputCall that goes to the listeners
// (a call trace, a document builder) in call order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "filter/host_interface.h"

namespace planhost {

// One output routine call as the host received it.
struct OutputCall {
  uint16_t id = 0;
  std::array<uint64_t, 4> args{};  // the integer arguments, in order
  uint8_t argCount = 0;
  std::u16string text;        // units handed over with the call
  std::vector<uint8_t> data;  // bytes behind the call's value or record pointer
  bool nullPointer = false;   // the call's value or record pointer was null
  bool hasResult = false;
  uint64_t result = 0;        // what the routine answered or wrote back
};

class OutputListener {
 public:
  virtual ~OutputListener() = default;
  virtual void OnOutputCall(const OutputCall& call) = 0;
};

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
  // Bytes of the value cell behind SOEmitFieldValue's pointer.
  static constexpr uint32_t kFieldValueBytes = 12;

  OutputHost() = default;
  OutputHost(const OutputHost&) = delete;
  OutputHost& operator=(const OutputHost&) = delete;

  // Every routine of this host, by id, for VwSetSoRtn.
  static std::span<const InstalledRoutine> Routines();
  static const char* RoutineName(uint16_t id);

  SoUserWord UserWord1() const { return reinterpret_cast<SoUserWord>(this); }
  SoUserWord UserWord2() const { return kUserWord2; }

  void AddListener(OutputListener* listener) { listeners_.push_back(listener); }
  // The answer to the Nth record break (N from 1); without one, never stop.
  void SetRecordBreakAnswer(std::function<uint16_t(uint64_t)> answer) { recordAnswer_ = std::move(answer); }
  void SetRefuseTextBuffers(bool refuse) { refuseTextBuffers_ = refuse; }

  uint64_t Breaks() const { return breaks_; }
  uint64_t RecordBreaks() const { return recordBreaks_; }
  uint64_t SectionBreaks() const { return sectionBreaks_; }
  uint64_t DocumentBreaks() const { return documentBreaks_; }
  uint64_t Aborts() const { return aborts_; }

  // Used by the routines.
  static OutputHost* FromUserWords(SoUserWord userWord1, SoUserWord userWord2);
  void Deliver(const OutputCall& call);
  uint16_t AnswerBreak(uint16_t kind);
  uint16_t* LeaseTextBuffer(uint32_t capacity);
  std::u16string ReturnTextBuffer(uint32_t unitsWritten);
  void CountAbort() { ++aborts_; }
  uint32_t NextStringId() { return ++lastStringId_; }

 private:
  static constexpr SoUserWord kUserWord2 = 0x504C414E48535457;  // tells this host's calls apart
  std::vector<OutputListener*> listeners_;
  std::function<uint16_t(uint64_t)> recordAnswer_;
  bool refuseTextBuffers_ = false;
  std::vector<uint16_t> leased_;
  uint32_t leaseCapacity_ = 0;
  bool leaseOpen_ = false;
  uint32_t lastStringId_ = 0;
  uint64_t breaks_ = 0, recordBreaks_ = 0, sectionBreaks_ = 0, documentBreaks_ = 0, aborts_ = 0;
};

}  // namespace planhost
