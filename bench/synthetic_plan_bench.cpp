// Whole conversions (filter, host and JSON) of synthetic plans of 1 000,
// 10 000 and 100 000 tasks written by the test-plan builder, in each
// generation's usual layout. "per_task" is the time per task row;
// "peak_rss_MiB" the process's peak resident size while it converts (the
// plan's bytes, which it holds, included), beside the plan's size. The
// "links" benchmarks give the 2010 plan one link per task (task k+1 after
// task k), stored first to last, last to first, or shuffled; the "notes"
// ones give each of its tasks notes, an RTF document of about 500 bytes
// that the host's support filter turns into the field's text.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/conversion.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fixtures/task_table_writer.h"

namespace {

using planfixtures::TaskSpec;

// The order of a plan's links in "TBkndCons".
enum class LinkOrder { kNone, kForward, kReverse, kShuffled };

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Notes as the application stores them: font and colour tables, the code
// page, a few paragraphs with 8-bit escapes and a Unicode character with
// its fallback; about 500 bytes, the task's number among them.
std::string NotesOf(uint32_t task) {
  return "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
         "{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\froman\\fprq2\\fcharset0 Times New Roman;}}\r\n"
         "{\\colortbl ;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}\r\n"
         "\\viewkind4\\uc1\\pard\\f0\\fs20 Task " +
         std::to_string(task) +
         ": r\\'e9vision of the d\\'e9tailed design, caf\\'e9 team.\\par\r\n"
         "\\cf1\\b Deliverables:\\cf0\\b0\\par\r\n"
         "\\tab - drawings and the bill of quantities \\u8212?\\~signed off;\\par\r\n"
         "\\tab - the na\\'efve estimate, checked against last year\\rquote s figures;\\par\r\n"
         "\\cf2 Risk:\\cf0  the supplier\\rquote s lead time may slip.\\line "
         "\\f1 Ask the site manager.\\f0\\par\r\n}\r\n";
}

// A plan of n tasks: a project summary, phases at level 1 with their tasks at
// levels 2 and 3, dates across working days, durations, texts, calendars;
// with links, task k+1 follows task k.
std::vector<uint8_t> SyntheticPlan(uint16_t fileId, uint32_t n, LinkOrder order, bool notes) {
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
    if (notes) task.extraItems.push_back(planfixtures::VarItem::Notes(fileId, NotesOf(i)));
    plan.tasks.push_back(std::move(task));
  }
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(std::move(plan));
  if (order != LinkOrder::kNone) {
    planfixtures::LinkTableSpec links;
    for (uint32_t i = 1; i < n; ++i) links.links.push_back({i, i + 1});
    if (order == LinkOrder::kReverse) std::reverse(links.links.begin(), links.links.end());
    if (order == LinkOrder::kShuffled) std::shuffle(links.links.begin(), links.links.end(), std::mt19937(20240115));
    planfixtures::AddLinkTable(fixture, links);
  }
  return fixture.Bytes();
}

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
const PlanFile& CachedPlan(uint16_t fileId, uint32_t n, LinkOrder order, bool notes) {
  static std::tuple<uint16_t, uint32_t, LinkOrder, bool> key;
  static PlanFile file;
  if (key == std::make_tuple(fileId, n, order, notes) && !file.path.empty()) return file;
  if (!file.path.empty()) std::remove(file.path.c_str());
  const char* folder = std::getenv("TMPDIR");
  file.path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/planfilter-bench-" +
              std::to_string(getpid()) + "-" + std::to_string(fileId) + "-" + std::to_string(n) + ".mpp";
  const std::vector<uint8_t> bytes = SyntheticPlan(fileId, n, order, notes);
  std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "synthetic plan benchmark: cannot write %s\n", file.path.c_str());
    std::abort();
  }
  file.bytes = bytes.size();
  key = {fileId, n, order, notes};
  return file;
}

// The peak resident size from now on: what the heap holds unused goes back
// to the system (building the plan took far more than the plan), and the
// kernel's high-water mark restarts at what is resident. Where the mark
// cannot be reset, the peak stays the process's.
void RestartPeakResident() {
  malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double PeakResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    double kilobytes = 0;
    if (fields >> kilobytes) return kilobytes / 1024.0;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_SyntheticPlan(benchmark::State& state, uint16_t fileId, LinkOrder order = LinkOrder::kNone,
                      bool notes = false) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const PlanFile& plan = CachedPlan(fileId, n, order, notes);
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

}  // namespace
