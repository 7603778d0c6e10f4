// host/engine (libplanhost): loads the filter and drives it as a host engine does.
// The driver: reads one document through a loaded filter as a host engine
// does, with every output call going to an OutputHost.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "planfilter/host_interface.h"

namespace planhost {

class EntryCallListener;
class FilterLibrary;
class OutputHost;

// The host's answer to record breaks.
struct BreakPolicy {
  // Ask the filter to return after every this many records; 0 never asks.
  uint32_t stopEveryRecords = 0;
  // After each read call, save VwSaveArea (VwGetData) and put it back
  // (VwSetData) before the next call.
  bool saveAndRestore = false;
  // When this becomes true, the host answers the next record break with a
  // stop, makes no further read call and closes the document: how a caller
  // ends a document that takes too long. The flag is read, never written.
  const std::atomic<bool>* cancel = nullptr;
  // When true, a refusal of the calling thread's heap ceiling
  // (PlatformSetThreadHeapLimit) cancels as the flag does: a caller that
  // fails every document that reached its ceiling has it end at once, not
  // after the rest of the plan read in whatever slower way the filter falls
  // back to.
  bool stopAtHeapCeiling = false;
};

struct DocumentRun {
  bool fileIdHandled = false;   // the filter lists the file id
  bool allocated = false;       // VwAllocProc gave an instance
  uint16_t openStatus = 0xFFFF; // VwStreamOpen's status, when it was called
  bool reachedDocumentEnd = false;
  // The driver ended the document because the filter stopped making
  // progress; stallReason says how.
  bool stalled = false;
  std::string stallReason;
  // The document was ended early because the policy's cancel flag was set.
  bool cancelled = false;
  uint32_t sectionCalls = 0;
  uint32_t readCalls = 0;
};

// A read call that emits no break makes no progress; the sections of a
// document are few, so more section calls than this means a filter that
// declares nothing and never ends.
inline constexpr uint32_t kMaxSectionCalls = 16;

DocumentRun DriveDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId, OutputHost& output,
                          const BreakPolicy& policy, EntryCallListener* trace = nullptr);

}  // namespace planhost
