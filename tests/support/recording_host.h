// A recording host for tests: the real driver and output host over the real
// filter library, loaded once per test process, keeping the call trace of
// every document it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/views/call_trace.h"
#include "host/engine/driver.h"
#include "host/engine/filter_library.h"
#include "host/compound/host_stream.h"

namespace planfilter_test {

// The filter library built with the tests, loaded with dlopen as a host does.
const planhost::FilterLibrary& Filter();

struct Recording {
  planhost::DocumentRun run;
  planhost::CallTrace trace;
  // The output routine calls alone, as trace lines.
  std::vector<std::string> Routines() const { return trace.RoutineLines(); }
};

// Reads a compound document held in memory as fileId.
Recording ReadDocument(const std::vector<uint8_t>& file, uint16_t fileId, planhost::BreakPolicy policy = {},
                       const std::string& path = "/plans/test.mpp", planhost::HostStreamOptions options = {});
// Reads a document stream the test made itself; the stream stays the test's.
Recording ReadStream(HostStream* document, uint16_t fileId, planhost::BreakPolicy policy = {});

// The folder of real plan files, or nullopt when this checkout has none.
std::optional<std::string> SharedPlansFolder();
// Every .mpp file below the folder, sorted.
std::vector<std::string> SharedPlanFiles(const std::string& folder);
// Opens a shared plan file and identifies it as a host does; null, with a
// test failure, when either fails. The caller closes the stream.
HostStream* OpenSharedPlan(const std::string& file, uint16_t* fileId);

}  // namespace planfilter_test
