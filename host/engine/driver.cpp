/*
 * Takes one document through the filter's entry points in a fixed order: allocate an instance, set
 * up its locals, install the output routines and user words, open, read section by section, close,
 * then tear down. Most of what the filter says arrives as output calls made inside those entry
 * points, so the loops find their place by comparing the OutputHost's break counters before and
 * after a call. Cancelling works from two sides: the record-break answer asks the filter to
 * return, and the loops test the same condition before each section and read call.
 */
#include "host/engine/driver.h"

#include "platform/platform.h"

#include <optional>
#include <vector>

#include "host/compound/host_stream.h"
#include "host/engine/entry_call_listener.h"
#include "host/engine/filter_library.h"
#include "host/engine/output_host.h"

namespace planhost {
namespace {

// Writes an entry-point line to the trace around a call.
class EntryTrace {
 public:
  // The entry opens here and closes in the destructor, so each call sits in its own braces: output
  // the filter makes meanwhile falls between the two.
  EntryTrace(EntryCallListener* trace, const std::string& text)
      : trace_(trace), line_(trace != nullptr ? trace->BeginEntryCall(text) : 0) {}
  void Result(int64_t result) { result_ = result; }
  ~EntryTrace() {
    if (trace_ != nullptr) trace_->EndEntryCall(line_, result_);
  }

 private:
  EntryCallListener* trace_;
  size_t line_;
  std::optional<int64_t> result_;
};

void Note(EntryCallListener* trace, const std::string& text) {
  if (trace != nullptr) trace->AddNote(text);
}

}  // namespace

DocumentRun DriveDocument(const FilterLibrary& library, HostStream* document, uint16_t fileId, OutputHost& output,
                          const BreakPolicy& policy, EntryCallListener* trace) {
  DocumentRun run;
  run.fileIdHandled = library.HandlesFileId(fileId);
  if (!run.fileIdHandled) {
    Note(trace, "the filter does not handle file id " + std::to_string(fileId));
    return run;
  }

  VwInstance* instance;
  {
    EntryTrace entry(trace, "VwAllocProc()");
    instance = library.allocProc();
    entry.Result(instance != nullptr ? 1 : 0);
  }
  if (instance == nullptr) return run;
  run.allocated = true;

  // localDown gets both this cell's value and its address, so the cell must outlive the blocks
  // around the calls.
  uint64_t localCell = 0;
  {
    EntryTrace entry(trace, "VwLocalUp()");
    library.localUp(0, &localCell, instance);
  }
  for (const InstalledRoutine& routine : OutputHost::Routines()) {
    EntryTrace entry(trace, "VwSetSoRtn(" + std::to_string(routine.id) + ", " + routine.name + ")");
    library.setSoRtn(routine.id, routine.routine, instance);
  }
  {
    EntryTrace entry(trace, "VwSetUser()");
    library.setUser(output.UserWord1(), output.UserWord2(), instance);
  }

  const uint32_t stopEvery = policy.stopEveryRecords;
  const std::atomic<bool>* cancel = policy.cancel;
  const bool stopAtHeapCeiling = policy.stopAtHeapCeiling;
  // The record-break answer stays in output after this function returns, so it holds copies of the
  // policy's fields, not a reference to policy.
  const auto cancelled = [cancel, stopAtHeapCeiling] {
    return (cancel != nullptr && cancel->load(std::memory_order_relaxed)) ||
           (stopAtHeapCeiling && PlatformThreadHeapLimitReached() != 0);
  };
  output.SetRecordBreakAnswer([stopEvery, cancelled](uint64_t n) -> uint16_t {
    if (cancelled()) return kBreakAnswerStop;
    // With stopEvery 3, records 3, 6 and 9 are answered with a stop. The count n belongs to output
    // and does not restart with a new document.
    return stopEvery != 0 && n % stopEvery == 0 ? kBreakAnswerStop : 0;
  });

  // Every handle the filter opens is the document's or one opened from it:
  // any of them tells the stream read last.
  output.SetLastStreamSource([document] { return LastStreamRead(document); });

  VwFileInformation information{};
  {
    EntryTrace entry(trace, "VwStreamOpen(" + std::to_string(fileId) + ")");
    run.openStatus = library.streamOpen(document, fileId, 0, &information, instance);
    entry.Result(run.openStatus);
  }

  // A failed open skips the close as well, but localDown and freeProc still run.
  if (run.openStatus == 0) {
    std::vector<uint8_t> saved;
    bool haveSaved = false;
    const uint64_t documentBreaksBefore = output.DocumentBreaks();
    auto documentEnded = [&] { return output.DocumentBreaks() != documentBreaksBefore; };
    while (!documentEnded() && !run.stalled && !run.cancelled) {
      if (cancelled()) {
        run.cancelled = true;
        break;
      }
      if (run.sectionCalls == kMaxSectionCalls) {
        run.stalled = true;
        run.stallReason = "the filter declared sections without ending the document";
        break;
      }
      // Taken before the section call, so a section break emitted by that call itself skips the
      // read loop.
      const uint64_t sectionBreaksBefore = output.SectionBreaks();
      {
        EntryTrace entry(trace, "VwStreamSection()");
        entry.Result(library.streamSection(document, instance));
      }
      ++run.sectionCalls;
      while (output.SectionBreaks() == sectionBreaksBefore && !documentEnded()) {
        if (cancelled()) {
          run.cancelled = true;
          break;
        }
        // haveSaved carries over between sections: the first read of a later section also starts
        // from the last saved area.
        if (haveSaved) {
          EntryTrace entry(trace, "VwSetData()");
          library.setData(saved.data(), instance);
        }
        const uint64_t breaksBefore = output.Breaks();
        {
          EntryTrace entry(trace, "VwStreamRead()");
          entry.Result(library.streamRead(document, instance));
        }
        ++run.readCalls;
        // A break of whatever kind counts as progress. Without this test, a filter that returns at
        // once would be called forever.
        if (output.Breaks() == breaksBefore) {
          run.stalled = true;
          run.stallReason = "a read call emitted no break";
          break;
        }
        if (policy.saveAndRestore) {
          saved.assign(library.saveAreaBytes, 0);
          EntryTrace entry(trace, "VwGetData()");
          library.getData(saved.data(), instance);
          haveSaved = true;
        }
      }
    }
    run.reachedDocumentEnd = documentEnded();
    if (run.stalled) Note(trace, "document ended by the host: " + run.stallReason);
    if (run.cancelled) Note(trace, "document ended by the host: cancelled");
    EntryTrace entry(trace, "VwStreamClose()");
    library.streamClose(document, instance);
  }

  {
    EntryTrace entry(trace, "VwLocalDown()");
    library.localDown(localCell, &localCell);
  }
  {
    EntryTrace entry(trace, "VwFreeProc()");
    library.freeProc(instance);
  }
  // The source captured the document pointer, so it must not stay in output; it goes last so that
  // aborts during close or teardown can still name a stream.
  output.SetLastStreamSource(nullptr);
  return run;
}

}  // namespace planhost
