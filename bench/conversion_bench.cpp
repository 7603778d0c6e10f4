// Whole conversions: a plan read through the host layer and the filter
// linked in, the document built and written as JSON.
//
// Real plans (the shared sample, when it is present beside the checkout):
// each conversion is timed beside the floor of reading every byte of the
// same file's streams through libgsf, interleaved in the same iterations, and
// the ratio of the two is reported as the counter "x_floor".
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/conversion.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

void BM_RealPlan(benchmark::State& state, const std::string& path) {
  double convertSeconds = 0;
  double floorSeconds = 0;
  size_t jsonBytes = 0;
  uint32_t records = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const planbench::Conversion conversion = planbench::ConvertFile(path);
    const auto middle = Clock::now();
    benchmark::DoNotOptimize(planbench::ReadFloor(path));
    const auto end = Clock::now();
    jsonBytes = conversion.jsonBytes;
    records = conversion.records;
    const double convert = std::chrono::duration<double>(middle - start).count();
    convertSeconds += convert;
    floorSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(convert);
  }
  state.counters["records"] = records;
  state.counters["json_bytes"] = static_cast<double>(jsonBytes);
  state.counters["x_floor"] = floorSeconds > 0 ? convertSeconds / floorSeconds : 0;
}

// The shared plans folder beside the checkout, or PLANFILTER_PLANS.
fs::path PlansFolder() {
  if (const char* env = std::getenv("PLANFILTER_PLANS")) return env;
  return fs::path(PLANFILTER_SOURCE_DIR) / ".." / "shared" / "plans";
}

const bool kRegistered = [] {
  std::error_code error;
  const fs::path folder = PlansFolder();
  if (!fs::is_directory(folder, error)) return false;
  std::vector<fs::path> plans;
  for (const auto& entry : fs::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file() && entry.path().extension() == ".mpp") plans.push_back(entry.path());
  std::sort(plans.begin(), plans.end());
  for (const fs::path& plan : plans) {
    const std::string name = "BM_RealPlan/" + plan.parent_path().filename().string() + "/" + plan.stem().string();
    benchmark::RegisterBenchmark(name.c_str(), BM_RealPlan, plan.string())
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
