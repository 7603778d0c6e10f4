// Whole conversions (filter, host and JSON) of synthetic plans of 1 000,
// 10 000 and 100 000 tasks written by the test-plan builder, in each
// generation's usual layout. "per_task" is the time per task row; "peak_rss"
// the process's peak resident size after the run, beside the plan's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/conversion.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/task_table_writer.h"

namespace {

using planfixtures::TaskSpec;

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A plan of n tasks: a project summary, phases at level 1 with their tasks at
// levels 2 and 3, dates across working days, durations, texts, calendars.
std::vector<uint8_t> SyntheticPlan(uint16_t fileId, uint32_t n) {
  planfixtures::TaskTablePlan plan{.fileId = fileId};
  plan.projectSummary = TaskSpec{.name = u"Synthetic plan"};
  plan.projectSummary->AtLevel(0);
  for (uint32_t c = 1; c <= 4; ++c)
    plan.calendars.push_back({.uniqueId = c, .name = Ascii("Calendar " + std::to_string(c))});
  plan.tasks.reserve(n);
  const uint16_t firstDay = planfixtures::DayOf(2024, 1, 1);
  for (uint32_t i = 1; i <= n; ++i) {
    TaskSpec task{.uniqueId = i, .name = Ascii("Task " + std::to_string(i))};
    const uint16_t day = static_cast<uint16_t>(firstDay + (i % 2000));
    task.Between({planfixtures::TimeOf(8), day}, {planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2)})
        .Lasting(planfixtures::Hours(24), 7)
        .AtLevel(static_cast<uint16_t>(i % 10 == 1 ? 1 : i % 3 == 0 ? 3 : 2))
        .Text(1, u"first text")
        .Text(2, u"second text");
    task.fixed.calendarUid = 1 + i % 4;
    task.fixed.field5Value = 14400.0 * (i % 7);
    task.fixed.field6Value = 100.0 * i;
    plan.tasks.push_back(std::move(task));
  }
  return planfixtures::PlanFixture::WithTasks(std::move(plan)).Bytes();
}

const std::vector<uint8_t>& CachedPlan(uint16_t fileId, uint32_t n) {
  static std::map<std::pair<uint16_t, uint32_t>, std::vector<uint8_t>> plans;
  auto it = plans.find({fileId, n});
  if (it == plans.end()) it = plans.emplace(std::make_pair(fileId, n), SyntheticPlan(fileId, n)).first;
  return it->second;
}

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_SyntheticPlan(benchmark::State& state, uint16_t fileId) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const std::vector<uint8_t>& bytes = CachedPlan(fileId, n);
  uint32_t records = 0;
  for (auto _ : state) {
    const planbench::Conversion conversion = planbench::ConvertBytes(bytes);
    records = conversion.records;
    benchmark::DoNotOptimize(conversion.jsonBytes);
  }
  state.counters["records"] = records;
  state.counters["per_task"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
  state.counters["plan_MiB"] = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  state.counters["peak_rss_MiB"] = PeakResidentMiB();
}

BENCHMARK_CAPTURE(BM_SyntheticPlan, 2000, kFileIdProject2000)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2007, kFileIdProject2007)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2010, kFileIdProject2010)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlan, 2013, kFileIdProject2013)
    ->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
