// cli (the planfilter tool): converting many files at once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/conversion.h"

namespace plancli {

struct Job {
  std::string input;
  OutputTarget target;
};

// A file the batch could not even start on (an unreadable folder, an
// output name another input takes), with its reason.
struct Rejection {
  std::string input;
  Outcome outcome;
};

struct BatchPlan {
  std::vector<Job> jobs;
  std::vector<Rejection> rejected;
};

// The jobs for inputs written into outDir: a file is converted whatever its
// name; a folder is walked recursively (symbolic links to folders are not
// followed) for files whose names end in .mpp or .mpt, any case, each written
// at its path relative to the folder, its extension replaced by the
// format's (csv: a folder of that name). In the order given, each folder's
// files sorted by path.
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, Format format);

struct RunSettings {
  unsigned jobs = 1;
  double timeoutSeconds = 60;  // 0: none
  bool progress = false;       // draw a progress line on standard error
  bool reportWarnings = false; // name each file converted with warnings on standard error
};

struct BatchResult {
  std::vector<Outcome> outcomes;  // one per job, in the order of the jobs
  // A worker that did not come back from a file that took too long is
  // still running: the process must end without waiting for it.
  bool workersAbandoned = false;
};

// Converts the jobs with a pool of worker threads, each with its own filter
// and no state shared with the others. A file that takes longer than the
// timeout is asked to stop at its next record and reported as failed; a
// worker that does not come back within a second of that is left behind
// and another takes its place. Each failure is reported on standard error
// as it happens.
BatchResult RunBatch(const std::vector<Job>& jobs, const ConversionSettings& settings, const RunSettings& run);

// The exit code and summary of a batch.
struct BatchSummary {
  size_t converted = 0;
  size_t withWarnings = 0;
  size_t refused = 0;
  size_t failed = 0;
  std::string line;  // "12 files: 9 converted, 2 refused (...), 1 failed (...)"
};
BatchSummary SummarizeBatch(const std::vector<Outcome>& outcomes);

// "planfilter: 120/10000 files: 115 converted, 2 refused, 3 failed, 45.2 files/s,
// 3m38s left", in the words of the summary line
std::string ProgressLine(size_t done, size_t total, size_t refused, size_t failed, double seconds);

}  // namespace plancli
