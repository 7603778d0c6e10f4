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
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

#include "assignments/assignment_item_types.h"
#include "bench/conversion.h"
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

using planfixtures::TaskSpec;

// The order of a plan's links in "TBkndCons".
enum class LinkOrder { kNone, kForward, kReverse, kShuffled };

// What a synthetic plan holds beside its tasks.
struct PlanShape {
  LinkOrder order = LinkOrder::kNone;
  bool notes = false;
  bool people = false;  // resources and assignments
  bool shuffledRecords = false;  // legacy task and resource records out of row order
  auto operator<=>(const PlanShape&) const = default;
};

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

// Resources and assignments of a plan of n tasks (see the top of the file).
// The base calendars are those of the tasks, 1..4; resource r's own
// calendar is 1000 + r.
void AddPeople(planfixtures::TaskTablePlan& plan, uint32_t n) {
  using planfixtures::AssignmentSpec;
  using planfixtures::ResourceSpec;
  using planfixtures::VarItem;
  const VarMetaForm form = GenerationTraitsOf(plan.fileId).varMeta;
  const auto type = [&](ResourceItem item, unsigned index = 0) { return ResourceItemType(form, item, index); };
  const uint32_t resources = std::max<uint32_t>(1, n / 10);
  static const char16_t* const kTeams[] = {u"Design", u"Build", u"Test", u"Site"};
  plan.resources.reserve(resources);
  for (uint32_t r = 1; r <= resources; ++r) {
    const std::string number = std::to_string(r);
    plan.calendars.push_back({.uniqueId = 1000 + r, .name = Ascii("Resource " + number), .baseCalendarId = 1 + r % 4});
    ResourceSpec resource{.uniqueId = r, .name = Ascii("Resource " + number)};
    resource.fixed = {.kindCode = 1, .calendarId = 1000 + r, .stamp32 = planfixtures::StampAt(2024, 1, 1, 8),
                      .rateA = 20.0 + r % 30, .rateB = 30.0 + r % 30, .field13Value = 2.0 * 600 * 8,
                      .field14Value = 500.0 * (r % 9), .field16Value = 100.0 * (r % 5), .field24Value = 600};
    resource.texts = {{1, kTeams[r % 4]}, {2, Ascii("R-" + number)}, {5, u"on site"}};
    resource.guid = {.data1 = 0x3B94BA7C + r, .data2 = 0x903A, .data3 = static_cast<uint16_t>(r),
                     .data4 = {0xBC, 0x80, 0xCB, 0x9C, 0x13, 0x79, static_cast<uint8_t>(r >> 8),
                               static_cast<uint8_t>(r)}};
    resource.extraItems.push_back(VarItem::Text(type(ResourceItem::kText2), Ascii("R" + number)));
    if (r % 20 == 0) {  // cost
      resource.fixed.nonWorkKind = 1;
      resource.kindFlags = kResourceCostFlag;
    } else if (r % 5 == 0) {  // material
      resource.fixed.nonWorkKind = 1;
      if (const uint16_t unit = type(ResourceItem::kUnitLabel); unit != 0)
        resource.extraItems.push_back(VarItem::Text(unit, u"t"));
    }
    plan.resources.push_back(std::move(resource));
  }
  plan.assignments.reserve(2 * size_t{n});
  for (uint32_t i = 1; i <= n; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      AssignmentSpec assignment{.uniqueId = 2 * i - 1 + k, .taskUniqueId = i,
                                .resourceUniqueId = (i * 7 + k * (resources / 2)) % resources + 1};
      if (k == 1 && i % 50 == 0) assignment.resourceUniqueId = planfixtures::kUnassignedResourceId;
      const uint16_t day = static_cast<uint16_t>(planfixtures::DayOf(2024, 1, 1) + (i % 2000));
      assignment.fixed = {.stamp6 = {planfixtures::TimeOf(8), day},
                          .stamp7 = {planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2)},
                          .units = 100.0, .field8Value = 100.0 * (i % 13), .field9Value = 3.0 * 600 * 8,
                          .field18Value = 250.0 * (i % 7)};
      if (i % 10 == 0) {
        if (form == VarMetaForm::kKeyedItems) {
          assignment.items.push_back(VarItem::Hyperlink(kKeyedAssignmentItems[0].first, u"Sheet",
                                                        u"http://example.org/sheet", u""));
        } else {
          assignment.items.push_back(VarItem::Text(16484, u"timesheet"));  // Text1
          assignment.items.push_back(VarItem::F64(16444, 12.5 * k));  // Number1
        }
      }
      plan.assignments.push_back(std::move(assignment));
    }
  }
}

// A plan of n tasks: a project summary, phases at level 1 with their tasks at
// levels 2 and 3, dates across working days, durations, texts, calendars;
// with links, task k+1 follows task k.
std::vector<uint8_t> SyntheticPlan(uint16_t fileId, uint32_t n, const PlanShape& shape) {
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
    if (shape.notes) task.extraItems.push_back(planfixtures::VarItem::Notes(fileId, NotesOf(i)));
    plan.tasks.push_back(std::move(task));
  }
  if (shape.people) AddPeople(plan, n);
  planfixtures::PlanFixture fixture = planfixtures::PlanFixture::WithTasks(std::move(plan));
  const LinkOrder order = shape.order;
  if (order != LinkOrder::kNone) {
    planfixtures::LinkTableSpec links;
    for (uint32_t i = 1; i < n; ++i) links.links.push_back({i, i + 1});
    if (order == LinkOrder::kReverse) std::reverse(links.links.begin(), links.links.end());
    if (order == LinkOrder::kShuffled) std::shuffle(links.links.begin(), links.links.end(), std::mt19937(20240115));
    planfixtures::AddLinkTable(fixture, links);
  }
  return fixture.Bytes();
}

// The legacy (98 generation) plan of n tasks in the same proportions: the
// tasks in an outline with dates, a duration and a text, task k+1 after task
// k with a lag on every third link; one resource per 10 tasks, each on a
// calendar of its own based on one of four base calendars, with a text; two
// assignments per task, one in a hundred without a resource, those of every
// tenth task with a text. Shuffled, the task and resource records lie in
// the streams in an order of their own.
std::vector<uint8_t> SyntheticLegacyPlan(uint32_t n, bool shuffledRecords) {
  using planfixtures::LegacyItem;
  planfixtures::LegacyPlanSpec plan;
  const uint16_t firstDay = planfixtures::DayOf(2024, 1, 1);
  auto stampBytes = [](uint16_t time, uint16_t day) {
    std::vector<uint8_t> bytes;
    planfixtures::AppendU16(bytes, time);
    planfixtures::AppendU16(bytes, day);
    return bytes;
  };
  plan.tasks.reserve(n);
  for (uint32_t i = 1; i <= n; ++i) {
    planfixtures::LegacyTaskSpec task{.uniqueId = i, .rowId = i, .name = Ascii("Task " + std::to_string(i)),
                                      .outlineLevel = static_cast<uint16_t>(i % 10 == 1 ? 1 : i % 3 == 0 ? 3 : 2)};
    const uint16_t day = static_cast<uint16_t>(firstDay + (i % 2000));
    task.bytes[122] = stampBytes(planfixtures::TimeOf(8), day);  // start
    task.bytes[126] = stampBytes(planfixtures::TimeOf(17), static_cast<uint16_t>(day + 2));  // finish
    std::vector<uint8_t> duration;
    planfixtures::AppendU32(duration, planfixtures::Hours(24));
    planfixtures::AppendU16(duration, 7);
    task.bytes[94] = duration;
    task.items = {LegacyItem{.key = 106, .text = u"first text"}, LegacyItem{.key = 107, .text = u"second text"}};
    plan.tasks.push_back(std::move(task));
  }
  for (uint32_t i = 1; i < n; ++i)
    plan.links.push_back({.predecessor = i, .successor = i + 1, .lag = i % 3 == 0 ? 4800 : 0});
  const uint32_t resources = std::max<uint32_t>(1, n / 10);
  for (uint32_t c = 1; c <= 4; ++c) plan.calendars.push_back({.id = c, .name = Ascii("Calendar " + std::to_string(c))});
  plan.resources.reserve(resources);
  for (uint32_t r = 1; r <= resources; ++r) {
    const std::string number = std::to_string(r);
    plan.calendars.push_back({.id = 1000 + r, .baseId = 1 + r % 4, .name = Ascii("Resource " + number)});
    plan.resources.push_back({.uniqueId = r, .rowNumber = r, .name = Ascii("Resource " + number),
                              .text2 = Ascii("R" + number), .calendarId = 1000 + r,
                              .items = {LegacyItem{.key = 64, .text = u"on site"}}});
  }
  plan.assignments.reserve(2 * size_t{n});
  for (uint32_t i = 1; i <= n; ++i) {
    for (uint32_t k = 0; k < 2; ++k) {
      planfixtures::LegacyAssignmentSpec assignment{.firstWord = 2 * i - 1 + k, .taskUniqueId = i,
                                                    .resourceUniqueId = (i * 7 + k * (resources / 2)) % resources + 1};
      if (k == 1 && i % 50 == 0) assignment.resourceUniqueId = planfixtures::kLegacyUnassignedResource;
      if (i % 10 == 0) assignment.items = {LegacyItem{.key = 79, .text = u"timesheet"}};
      plan.assignments.push_back(std::move(assignment));
    }
  }
  if (shuffledRecords) {
    std::mt19937 random(20240115);
    std::shuffle(plan.tasks.begin(), plan.tasks.end(), random);
    std::shuffle(plan.resources.begin(), plan.resources.end(), random);
  }
  return plan.Fixture().Bytes();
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

void BM_SyntheticPlanWithPeople(benchmark::State& state, uint16_t fileId, bool shuffledRecords = false) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const PlanFile& plan = CachedPlan(fileId, n, PlanShape{.people = true, .shuffledRecords = shuffledRecords});
  RestartPeakResident();
  uint32_t records = 0;
  double convertSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const planbench::Conversion conversion = planbench::ConvertFile(plan.path);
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
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 98, kFileIdProject98)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SyntheticPlanWithPeople, 98_shuffled, kFileIdProject98, true)
    ->RangeMultiplier(10)->Range(1000, 100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
