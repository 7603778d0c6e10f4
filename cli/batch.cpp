/*
 * Turns input paths into conversion jobs, runs them on a pool of threads and puts the results into
 * words. PlanBatch settles each output path before anything runs, so that no two jobs write to the
 * same place. RunBatch then starts threads that take jobs by index from one shared Batch, while
 * the calling thread watches the clock, cancels slow files and draws progress. A job's outcome is
 * recorded once, under the batch's mutex, either by its worker or by the watching thread that gave
 * the worker up. SummarizeBatch and the live counts sort failures through the same table of kinds,
 * so both agree on what is a refusal.
 */
#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/engine/filter_library.h"
#include "planfilter/exit_codes.h"

namespace plancli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a worker asked to stop has to come back before it is left behind.
constexpr std::chrono::seconds kCancelGrace{1};
// How often the progress line is drawn at most.
constexpr std::chrono::milliseconds kProgressInterval{200};
// The longest RunBatch sleeps between checks when no file finishes, and so about how late a passed
// timeout can be noticed.
constexpr std::chrono::milliseconds kWatchInterval{100};

// Goes by the name alone and is asked about files found in a folder walk; a file given directly
// skips this test.
bool IsPlanFileName(const fs::path& path) {
  std::string extension = path.extension().string();
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can have in non-ASCII names.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mpp" || extension == ".mpt";
}

const char* ExtensionOf(Format format) {
  for (const FormatName& name : kFormatNames)
    if (name.format == format) return name.extension;
  return ".json";
}

Outcome Rejected(int exitCode, std::string reason) {
  Outcome outcome;
  outcome.exitCode = exitCode;
  outcome.reason = std::move(reason);
  return outcome;
}

}  // namespace

// Creates nothing on disk. For csv with outDir "out", the input folder "plans" holding
// "plans/a/x.mpp" gives the relative path "a/x.mpp" and so the output folder "out/a/x".
BatchPlan PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, Format format) {
  BatchPlan plan;
  // Each output path once: a second input that would write there is rejected.
  std::map<std::string, std::string> owners;
  const auto add = [&](const fs::path& input, const fs::path& relative) {
    fs::path output = fs::path(outDir) / relative;
    const bool folder = format == Format::Csv;
    output.replace_extension(folder ? "" : ExtensionOf(format));
    // Normalized as text, so that "out/./x" and "out/x" count as one path; the file system is not
    // consulted.
    const std::string key = output.lexically_normal().string();
    const auto [owner, added] = owners.emplace(key, input.string());
    // The first input keeps the path. The files "a/x.mpp" and "b/x.mpt", both named directly, lead
    // to the same output, and the second is rejected with the first one's name in the reason.
    if (!added) {
      plan.rejected.push_back(
          {input.string(), Rejected(kExitCannotWrite, "its output " + key + " is that of " + owner->second)});
      return;
    }
    plan.jobs.push_back({input.string(), {output.string(), folder, true}});
  };
  for (const std::string& input : inputs) {
    std::error_code error;
    // A path that does not exist is no folder either, so it becomes a job and gets its reason when
    // the conversion tries to open it.
    if (!fs::is_directory(input, error)) {
      add(input, fs::path(input).filename());
      continue;
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator walk(input, error), end;
    if (error) {
      plan.rejected.push_back({input, Rejected(kExitCannotRead, "cannot read the folder: " + error.message())});
      continue;
    }
    for (; walk != end; walk.increment(error)) {
      if (error) {
        // The folder that could not be read is reported and skipped; the walk goes on past it.
        plan.rejected.push_back({walk->path().string(), Rejected(kExitCannotRead, "cannot read the folder: " + error.message())});
        error.clear();
        walk.disable_recursion_pending();
        continue;
      }
      std::error_code typeError;
      if (walk->is_regular_file(typeError) && IsPlanFileName(walk->path())) files.push_back(walk->path());
    }
    // Directory iteration has no defined order; sorting makes the job order, and which file wins a
    // contested output, the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) add(file, file.lexically_relative(input));
  }
  return plan;
}

namespace {

// The kinds of refusal and failure, in the order the summary names them.
struct Kind {
  int exitCode;
  bool timedOut;
  bool refusal;
  const char* words;
  bool overMemory = false;
};
// A row is matched on exit code, timedOut and overMemory together, which is what separates the
// three rows sharing kExitFilterFailure. A new cause with an existing exit code needs a flag of
// its own, or it is counted under the row already there.
constexpr Kind kKinds[] = {
    {kExitPasswordProtected, false, true, "password-protected"},
    {kExitNotAPlan, false, true, "not a plan file"},
    {kExitDamaged, false, true, "damaged or truncated"},
    {kExitBadProperties, false, true, "summary properties unreadable"},
    {kExitWrongGeneration, false, true, "of another generation"},
    {kExitCannotRead, false, false, "cannot be read"},
    {kExitFilterFailure, true, false, "timed out"},
    {kExitFilterFailure, false, false, "over the memory ceiling", true},
    {kExitFilterFailure, false, false, "the filter failed"},
    {kExitCannotWrite, false, false, "output not written"},
    {kExitWarnings, false, false, "with warnings under --strict"},
    {kExitUsage, false, false, "file id not read"},
};

// The kind of a failed outcome: the first that fits, the last when none does.
size_t KindOf(const Outcome& outcome) {
  size_t kind = 0;
  // Stopping one short of the end keeps the index valid for any outcome, so callers can index
  // kKinds without a check.
  while (kind + 1 < std::size(kKinds) &&
         !(kKinds[kind].exitCode == outcome.exitCode && kKinds[kind].timedOut == outcome.timedOut &&
           kKinds[kind].overMemory == outcome.overMemory))
    ++kind;
  return kind;
}

bool IsRefusal(const Outcome& outcome) { return kKinds[KindOf(outcome)].refusal; }

// One worker thread's state. The fields other than cancel are guarded by
// the batch's mutex.
struct Worker {
  // Atomic because the conversion reads it through a pointer without the mutex while RunBatch sets
  // it.
  std::atomic<bool> cancel{false};
  bool busy = false;
  size_t job = 0;
  Clock::time_point started;
  bool cancelSent = false;
  Clock::time_point cancelSentAt;
  // Set by RunBatch and not cleared again. From then on the job's outcome has been recorded for
  // the worker, which must not record it a second time.
  bool abandoned = false;
};

// Held by shared_ptr and keeping its own copies of jobs and settings, so that an abandoned thread
// still has valid data after RunBatch has returned.
struct Batch {
  Batch(const std::vector<Job>& j, const ConversionSettings& s, const RunSettings& r)
      : jobs(j), settings(s), run(r), outcomes(j.size()) {}

  // Under mutex: the outcome of a job, reported when it is not a success.
  void Record(size_t job, Outcome outcome) {
    // Must run once per job: done ends the loop in RunBatch, and a second call would end it with
    // other jobs still unrecorded.
    if (outcome.exitCode != kExitOk) {
      ++(IsRefusal(outcome) ? refused : failed);
      Report("planfilter: " + jobs[job].input + ": " + outcome.reason);
    } else if (outcome.warnings != 0 && run.reportWarnings) {
      Report("planfilter: " + jobs[job].input + ": converted with " + std::to_string(outcome.warnings) +
             (outcome.warnings == 1 ? " warning" : " warnings"));
    }
    for (const std::string& message : outcome.warningMessages)
      Report("planfilter: " + jobs[job].input + ": warning: " + message);
    outcomes[job] = std::move(outcome);
    ++done;
    changed.notify_all();
  }

  // Under mutex: a line on standard error, over the progress line if one is drawn.
  void Report(const std::string& line) {
    // The carriage return and erase sequence wipe the progress line first, so the message does not
    // run into its remains.
    std::string text = progressShown ? "\r\033[K" : "";
    text += line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    progressShown = false;
  }

  const std::vector<Job> jobs;
  const ConversionSettings settings;
  const RunSettings run;
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;
  // A slot stays empty until its job is recorded; jobs finish in any order but keep their index.
  std::vector<std::optional<Outcome>> outcomes;
  size_t done = 0;
  size_t refused = 0;
  size_t failed = 0;
  bool progressShown = false;
};

Outcome TimedOut(double seconds) {
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  Outcome outcome = Rejected(kExitFilterFailure, std::string("took longer than ") + limit + " s (--timeout)");
  // Without this flag KindOf would count the file as "the filter failed" instead of "timed out".
  outcome.timedOut = true;
  return outcome;
}

// Takes both pointers by value to share ownership for the thread's whole life. If the filter does
// not load, the worker still takes jobs and fails each with that reason; leaving early would keep
// done short of the total and RunBatch waiting.
void Work(std::shared_ptr<Batch> batch, std::shared_ptr<Worker> self) {
  std::string error;
  const std::string& chosen = batch->settings.filterPath;
  const std::string path = chosen.empty() ? planhost::FilterLibrary::DefaultPath() : chosen;
  const std::unique_ptr<planhost::FilterLibrary> library = planhost::FilterLibrary::Load(path, &error);
  for (;;) {
    size_t job;
    {
      std::lock_guard lock(batch->mutex);
      if (self->abandoned || batch->next >= batch->jobs.size()) return;
      job = batch->next++;
      self->busy = true;
      self->job = job;
      self->started = Clock::now();
      self->cancelSent = false;
      // Clears a request meant for the previous file, which may have finished just as it was
      // cancelled.
      self->cancel = false;
    }
    // Runs without the mutex, so that other workers and the watch in RunBatch go on meanwhile.
    Outcome outcome = library != nullptr
                          ? ConvertFile(batch->jobs[job].input, batch->jobs[job].target, batch->settings, *library,
                                        &self->cancel)
                          : Rejected(kExitFilterFailure, "cannot load the filter: " + error);
    if (outcome.timedOut) outcome = TimedOut(batch->run.timeoutSeconds);
    std::lock_guard lock(batch->mutex);
    if (self->abandoned) return;  // its file has been reported already
    self->busy = false;
    batch->Record(job, std::move(outcome));
  }
}

}  // namespace

BatchResult RunBatch(const std::vector<Job>& jobs, const ConversionSettings& settings, const RunSettings& run) {
  auto batch = std::make_shared<Batch>(jobs, settings, run);
  std::vector<std::pair<std::thread, std::shared_ptr<Worker>>> workers;
  const auto startWorker = [&] {
    auto worker = std::make_shared<Worker>();
    workers.emplace_back(std::thread(Work, batch, worker), worker);
  };
  // At least one thread and no more than there are files: 8 wanted for 3 files gives 3, and 0
  // wanted gives 1.
  const size_t threads = std::max<size_t>(1, std::min<size_t>(run.jobs, jobs.size()));
  const auto timeout = std::chrono::duration<double>(run.timeoutSeconds);
  const Clock::time_point begun = Clock::now();
  Clock::time_point lastDrawn = begun;

  const auto drawProgress = [&](Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - begun).count();
    const std::string line = "\r\033[K" + ProgressLine(batch->done, jobs.size(), batch->refused, batch->failed, seconds);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    batch->progressShown = true;
    lastDrawn = now;
  };

  // Held from here on except while wait_for sleeps, which is when workers can take jobs and record
  // outcomes.
  std::unique_lock lock(batch->mutex);
  if (run.progress && !jobs.empty()) drawProgress(begun);
  for (size_t i = 0; i < threads && !jobs.empty(); ++i) startWorker();
  while (batch->done < jobs.size()) {
    batch->changed.wait_for(lock, kWatchInterval);
    const Clock::time_point now = Clock::now();
    size_t replacements = 0;
    for (auto& [thread, worker] : workers) {
      if (worker->abandoned || !worker->busy) continue;
      if (!worker->cancelSent) {
        // First of two steps: with a timeout of 60, a file is asked to stop just after 60 s, and
        // its worker is given up just after 61 s if it is still busy. A timeout of 0 turns both
        // off.
        if (run.timeoutSeconds > 0 && now - worker->started > timeout) {
          worker->cancel = true;
          worker->cancelSent = true;
          worker->cancelSentAt = now;
        }
      } else if (now - worker->cancelSentAt > kCancelGrace) {
        worker->abandoned = true;
        batch->Record(worker->job, TimedOut(run.timeoutSeconds));
        ++replacements;
      }
    }
    // Started after the loop above, because adding to workers while iterating over it could
    // invalidate the iteration.
    for (; replacements > 0; --replacements)
      if (batch->next < jobs.size()) startWorker();
    if (run.progress && batch->done < jobs.size() && now - lastDrawn >= kProgressInterval) drawProgress(now);
  }
  if (batch->progressShown) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    batch->progressShown = false;
  }
  // Workers need the mutex to find that no jobs are left and return; joining them with it held
  // would deadlock.
  lock.unlock();

  BatchResult result;
  for (auto& [thread, worker] : workers) {
    if (worker->abandoned) {
      // Joining would wait for a thread that may never return, and destroying a std::thread that
      // is neither joined nor detached ends the process.
      thread.detach();
      result.workersAbandoned = true;
    } else {
      thread.join();
    }
  }
  // Every slot is filled by now, since the loop ended when done reached the number of jobs.
  for (std::optional<Outcome>& outcome : batch->outcomes) result.outcomes.push_back(std::move(*outcome));
  return result;
}

BatchSummary SummarizeBatch(const std::vector<Outcome>& outcomes) {
  BatchSummary summary;
  std::vector<size_t> counts(std::size(kKinds), 0);
  for (const Outcome& outcome : outcomes) {
    if (outcome.exitCode == kExitOk) {
      ++summary.converted;
      if (outcome.warnings != 0) ++summary.withWarnings;
      continue;
    }
    const size_t kind = KindOf(outcome);
    ++counts[kind];
    ++(kKinds[kind].refusal ? summary.refused : summary.failed);
  }
  // Gives, for example, " (2 password-protected, 1 not a plan file)", or nothing when no kind of
  // that group occurred.
  const auto detail = [&](bool refusal) {
    std::string text;
    for (size_t k = 0; k < std::size(kKinds); ++k) {
      if (kKinds[k].refusal != refusal || counts[k] == 0) continue;
      text += (text.empty() ? " (" : ", ") + std::to_string(counts[k]) + " " + kKinds[k].words;
    }
    return text.empty() ? text : text + ")";
  };
  summary.line = std::to_string(outcomes.size()) + (outcomes.size() == 1 ? " file: " : " files: ") +
                 std::to_string(summary.converted) + " converted" +
                 (summary.withWarnings != 0 ? " (" + std::to_string(summary.withWarnings) + " with warnings)" : "") +
                 ", " + std::to_string(summary.refused) + " refused" + detail(true) + ", " +
                 std::to_string(summary.failed) + " failed" + detail(false);
  return summary;
}

std::string ProgressLine(size_t done, size_t total, size_t refused, size_t failed, double seconds) {
  // The summary's words: "3/10 files: 1 converted, 1 refused, 1 failed".
  std::string line = "planfilter: " + std::to_string(done) + "/" + std::to_string(total) + " files: " +
                     std::to_string(done - refused - failed) + " converted, " + std::to_string(refused) +
                     " refused, " + std::to_string(failed) + " failed";
  // Without a finished file or elapsed time there is no rate, and the divisions below would have a
  // zero divisor.
  if (done == 0 || seconds <= 0) return line;
  const double rate = static_cast<double>(done) / seconds;
  char text[64];
  std::snprintf(text, sizeof text, ", %.1f files/s", rate);
  line += text;
  // Assumes the average rate so far holds: 10 of 100 files in 20 s is 0.5 files/s, so 90 files
  // need 180 s, shown as "3m00s left".
  const auto left = static_cast<long long>(std::llround(static_cast<double>(total - done) / rate));
  // From an hour up the seconds are dropped: 3725 s reads "1h02m left".
  if (left >= 3600)
    std::snprintf(text, sizeof text, ", %lldh%02lldm left", left / 3600, left % 3600 / 60);
  else if (left >= 60)
    std::snprintf(text, sizeof text, ", %lldm%02llds left", left / 60, left % 60);
  else
    std::snprintf(text, sizeof text, ", %llds left", left);
  return line + text;
}

}  // namespace plancli
