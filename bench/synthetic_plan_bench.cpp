// Whole conversions (filter, host and JSON) of synthetic plans of 1 000,
// 10 000 and 100 000 tasks written by the test-plan builder, in each
// generation's usual layout. "per_task" is the time per task row;
// "peak_rss_MiB" the process's peak resident size while it converts (the
// plan's bytes, which it holds, included), beside the plan's size. The
// "links" benchmarks give the 2010 plan one link per task (task k+1 after
// task k), stored first to last, last to first, or shuffled; the "notes"
// ones give each of its tasks notes, an RTF document of about 500 bytes
// that the host's support filter turns into the field's text.
//
// The "people" benchmarks give the plan resources and assignments as well:
// one resource per 10 tasks, each with its own calendar on one of the base
// calendars, texts and a GUID, every fifth a material resource with a unit
// label and every twentieth a cost resource; two assignments per task, to
// resources spread across the table, one in a hundred without a resource,
// those of every tenth task with variable items (in the 2000 generation,
// whose items carry the low half of the unique id, the 100 000-task plan's
// assignments share their items' ids past 65 535). "per_row" is the time per row of the three
// tables (the records the document gets), "per_assignment" the time per
// assignment; "floor_per_row" is the floor's time per row, the same file's
// streams read through libgsf without converting them, timed in the same
// iterations, and "x_floor" the ratio of the two. The "98" benchmark is the
// same in the legacy format (see SyntheticLegacyPlan); "98_shuffled" is that
// plan with its task and resource records stored in shuffled order, which the
// readers must put back in row order (the document is the same).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "assignments/assignment_item_types.h"
#include "bench/conversion.h"
#include "bench/synthetic_plans.h"
#include "fixtures/assignment_table_writer.h"
#include "fixtures/byte_layout.h"
#include "fixtures/legacy_plan_writer.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/resource_table_writer.h"
#include "fixtures/task_table_writer.h"
#include "resources/resource_item_types.h"
#include "resources/resource_kinds.h"

namespace {

using planbench::LinkOrder;
using planbench::PlanShape;
using planbench::SyntheticLegacyPlan;
using planbench::SyntheticPlan;

// A synthetic plan written to a file of its own, which the conversions
// read as the tool reads a plan; removed when the process ends.
struct PlanFile {
  std::string path;
  size_t bytes = 0;
  ~PlanFile() {
    if (!path.empty()) std::remove(path.c_str());
  }
};

// The plan file of the running benchmark, one at a time.
const PlanFile& CachedPlan(uint16_t fileId, uint32_t n, const PlanShape& shape) {
  static std::tuple<uint16_t, uint32_t, PlanShape> key;
  static PlanFile file;
  if (key == std::make_tuple(fileId, n, shape) && !file.path.empty()) return file;
  if (!file.path.empty()) std::remove(file.path.c_str());
  const char* folder = std::getenv("TMPDIR");
  file.path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/planfilter-bench-" +
              std::to_string(getpid()) + "-" + std::to_string(fileId) + "-" + std::to_string(n) + ".mpp";
  const std::vector<uint8_t> bytes =
      fileId == kFileIdProject98 ? SyntheticLegacyPlan(n, shape.shuffledRecords) : SyntheticPlan(fileId, n, shape);
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "synthetic plan benchmark: cannot write %s\n", file.path.c_str());
    std::abort();
  }
  file.bytes = bytes.size();
  key = {fileId, n, shape};
  return file;
}

using planbench::PeakResidentMiB;
using planbench::RestartPeakResident;

void BM_SyntheticPlan(benchmark::State& state, uint16_t fileId, LinkOrder order = LinkOrder::kNone,
                      bool notes = false) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const PlanFile& plan = CachedPlan(fileId, n, PlanShape{.order = order, .notes = notes});
  RestartPeakResident();
  uint32_t records = 0;
  for (auto _ : state) {
    const planbench::Conversion conversion = planbench::ConvertFile(plan.path);
    records = conversion.records;
    benchmark::DoNotOptimize(conversion.jsonBytes);
  }
  state.counters["records"] = records;
  state.counters["per_task"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["plan_MiB"] = static_cast<double>(plan.bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

using Clock = std::chrono::steady_clock;

void BM_SyntheticPlanWithPeople(benchmark::State& state, uint16_t fileId, bool shuffledRecords = false,
                                planbench::View view = planbench::View::kJson) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const PlanFile& plan = CachedPlan(fileId, n, PlanShape{.people = true, .shuffledRecords = shuffledRecords});
  RestartPeakResident();
  uint32_t records = 0;
  double convertSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const planbench::Conversion conversion = planbench::ConvertFile(plan.path, view);
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(planbench::ReadFloor(plan.path));
    const auto end = Clock::now();
    records = conversion.records;
    benchmark::DoNotOptimize(conversion.jsonBytes);
    const double convert = std::chrono::duration<double>(middle - start).count();
    convertSeconds += convert;
    floorSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(convert);
  }
  const auto inverseRate = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
  state.counters["records"] = records;
  state.counters["per_row"] = benchmark::Counter(records, inverseRate);
  state.counters["per_assignment"] = benchmark::Counter(2.0 * n, inverseRate);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["floor_per_row"] =
      records > 0 && iterations > 0 ? floorSeconds / iterations / records : 0;
  state.counters["x_floor"] = floorSeconds > 0 ? convertSeconds / floorSeconds : 0;
  state.counters["plan_MiB"] = static_cast<double>(plan.bytes) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

// The 100 000-task plan of the 2010 generation under memory ceilings from
// 8 MiB up (the argument, in MiB): a reading either converts or ends soon
// after the ceiling refuses, never reading on slowly to fail anyway.
// "converted" is 1 or 0; "x_unbounded" the time against the same reading
// without a ceiling.
void BM_SyntheticPlanUnderCeiling(benchmark::State& state) {
  const PlanFile& plan = CachedPlan(kFileIdProject2010, 100000, PlanShape{});
  static double unboundedSeconds = 0;
  if (unboundedSeconds == 0) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(planbench::ConvertFile(plan.path).jsonBytes);
    unboundedSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  const uint64_t ceiling = static_cast<uint64_t>(state.range(0)) << 20;
  bool converted = false;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const planbench::Conversion conversion = planbench::ConvertFileWithin(plan.path, ceiling);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    converted = !conversion.overMemory && conversion.openStatus == 0;
  }
  state.counters["converted"] = converted ? 1 : 0;
  state.counters["x_unbounded"] = seconds / static_cast<double>(state.iterations()) / unboundedSeconds;
}
BENCHMARK(BM_SyntheticPlanUnderCeiling)
    ->Arg(8)->Arg(16)->Arg(24)->Arg(32)->Arg(40)->Arg(48)->Arg(64)->Arg(128)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_SyntheticPlan, 2000, kFileIdProject2000)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2007, kFileIdProject2007)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010, kFileIdProject2010)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2013, kFileIdProject2013)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010_links, kFileIdProject2010, LinkOrder::kForward)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010_links_reversed, kFileIdProject2010, LinkOrder::kReverse)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010_links_shuffled, kFileIdProject2010, LinkOrder::kShuffled)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010_notes, kFileIdProject2010, LinkOrder::kNone, true)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010_links_notes, kFileIdProject2010, LinkOrder::kForward, true)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2000, kFileIdProject2000)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010, kFileIdProject2010)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2013, kFileIdProject2013)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
// The same 2010 plan written in the tool's other formats.
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_jsonl, kFileIdProject2010, false, planbench::View::kJsonLines)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_csv, kFileIdProject2010, false, planbench::View::kCsv)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
// Display texts (--values display) beside the typed values of the same views.
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_json_display, kFileIdProject2010, false,
                  planbench::View::kJsonDisplay)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_csv_display, kFileIdProject2010, false,
                  planbench::View::kCsvDisplay)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_text, kFileIdProject2010, false, planbench::View::kText)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_html, kFileIdProject2010, false, planbench::View::kHtml)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
// diff of the plan against itself: two readings and the comparison, beside
// the floor of one reading.
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 2010_diff, kFileIdProject2010, false, planbench::View::kDiff)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 98, kFileIdProject98)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 98_shuffled, kFileIdProject98, true)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
