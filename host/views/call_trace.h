// host/views (libplandocument): the document and the calls, written out as JSON or a trace.
// A call trace: every entry-point call the driver makes and every output
// routine call the filter makes, one line each, in order. Routine calls are
// indented under the entry-point call they happened in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/engine/entry_call_listener.h"
#include "host/engine/output_host.h"

namespace planhost {

// "SOSignalEnd(5, 0) -> 1", "SORegisterText(\"Tasks\", 0x14b00000, 5) -> 2".
std::string FormatOutputCall(const OutputCall& call);

class CallTrace : public OutputListener, public EntryCallListener {
 public:
  void OnOutputCall(const OutputCall& call) override;

  // An entry-point line is written before the call, so that the routine
  // calls made inside it follow it; its result is filled in afterwards.
  size_t BeginEntryCall(const std::string& text) override;
  void EndEntryCall(size_t line, std::optional<int64_t> result) override;
  void AddNote(const std::string& text) override;

  // Every line, indented.
  std::vector<std::string> Lines() const;
  // The routine-call lines only, without indentation.
  std::vector<std::string> RoutineLines() const;
  std::string Text() const;

 private:
  struct Line {
    std::string text;
    bool routine;
    int depth;
  };
  std::vector<Line> lines_;
  int depth_ = 0;
};

}  // namespace planhost
