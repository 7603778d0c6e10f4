// The reading API on the synthetic 2010 plan with people (tasks, resources
// and assignments; see synthetic_plan_bench.cpp): StreamPlan with typed
// values and with display texts, and ReadPlan building the whole document.
// "per_row" is the time per record handed over; "peak_rss_MiB" the process's
// peak resident size while it reads (the plan's bytes, held once, included).
// The same plan as the tool's JSON lines is BM_SyntheticPlanWithPeople/2010_jsonl.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bench/conversion.h"
#include "bench/synthetic_plans.h"
#include "planfilter/generation_traits.h"
#include "planfilter/read_plan.h"

namespace {

using planbench::PeakResidentMiB;
using planbench::RestartPeakResident;

// The plan of n tasks as a file, written once and removed at exit.
struct PlanFiles {
  std::map<uint32_t, std::string> paths;
  ~PlanFiles() {
    for (const auto& [n, path] : paths) std::remove(path.c_str());
  }
  const std::string& Of(uint32_t n) {
    auto found = paths.find(n);
    if (found != paths.end()) return found->second;
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                             "/planfilter-read-plan-bench-" + std::to_string(getpid()) + "-" + std::to_string(n) +
                             ".mpp";
    const std::vector<uint8_t> bytes = planbench::SyntheticPlan(kFileIdProject2010, n, {.people = true});
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "read_plan benchmark: cannot write %s\n", path.c_str());
      std::abort();
    }
    return paths.emplace(n, path).first->second;
  }
};
PlanFiles planFiles;

void Report(benchmark::State& state, size_t records) {
  state.counters["records"] = static_cast<double>(records);
  state.counters["per_row"] = benchmark::Counter(static_cast<double>(records),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

void BM_StreamPlan(benchmark::State& state, planhost::ValueMode mode) {
  const std::string& path = planFiles.Of(static_cast<uint32_t>(state.range(0)));
  planfilter::ReadOptions options;
  options.values = mode;
  RestartPeakResident();
  size_t records = 0;
  for (auto _ : state) {
    double seen = 0;
    const planfilter::StreamResult result = planfilter::StreamPlan(
        path,
        [&](const planhost::Section&, std::span<const planhost::TypedValue> values) {
          for (const planhost::TypedValue& value : values) seen += value.number + static_cast<double>(value.text.size());
          return true;
        },
        options);
    if (!result.ok()) state.SkipWithError(result.reason.c_str());
    records = result.records;
    benchmark::DoNotOptimize(seen);
  }
  Report(state, records);
}

void BM_ReadPlan(benchmark::State& state) {
  const std::string& path = planFiles.Of(static_cast<uint32_t>(state.range(0)));
  RestartPeakResident();
  size_t records = 0;
  for (auto _ : state) {
    const planfilter::ReadResult result = planfilter::ReadPlan(path);
    if (!result.ok()) state.SkipWithError(result.reason.c_str());
    records = 0;
    for (const planhost::Section& section : result.document.sections) records += section.records.size();
    benchmark::DoNotOptimize(result.document.sections.data());
  }
  Report(state, records);
}

BENCHMARK_CAPTURE(BM_StreamPlan, typed, planhost::ValueMode::kTyped)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StreamPlan, display, planhost::ValueMode::kDisplay)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlan)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
