// The task side tables per task row, for plans of 1 000 to 100 000 tasks:
// the task table (a row entered, then looked up as the assignment section
// does), the calendar ordinals of rows spread over 1 000 calendars, and the
// text in "Props" of plans that keep one for every task, the keyed texts and
// the calendar names. "per_row" should not grow with the plan.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "filter/entry_points.h"
#include "filter/vw_instance.h"
#include "fixtures/task_table_writer.h"
#include "fixtures/memory_stream.h"
#include "storage/buffered_stream.h"
#include "tasks/task_side_tables.h"
#include "tasks/uid_map.h"
#include "tasks/task_writer.h"

namespace {

using planfixtures::MemoryStream;

// An instance of the 2010 generation over some of a plan's streams.
class Document {
 public:
  explicit Document(const planfixtures::TaskTablePlan& plan) : instance_(VwAllocProc()) {
    instance_->state.document.fileId = plan.fileId;
    streams_ = plan.Streams();
  }
  ~Document() {
    ReleaseTaskTables(instance_);
    ReleaseTaskStrings(instance_);
    instance_->state.streams = {};
    for (auto& [reader, stream] : readers_) {
      BufferedStream::Release(reader);
      delete stream;
    }
    VwFreeProc(instance_);
  }
  void Open(const std::string& path, StreamSlot StreamSlots::*slot) {
    auto* stream = new MemoryStream(streams_.at(path));
    BufferedStream* reader = BufferedStream::Create(&stream->ops);
    readers_.emplace_back(reader, stream);
    (instance_->state.streams.*slot).reader = reader;
  }
  VwInstance* get() const { return instance_; }

 private:
  VwInstance* instance_;
  std::map<std::string, std::vector<uint8_t>> streams_;
  std::vector<std::pair<BufferedStream*, MemoryStream*>> readers_;
};

void Report(benchmark::State& state, uint32_t rows) {
  state.counters["per_row"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * rows, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

// Rows of scattered unique ids entered one by one, each then looked up.
void BM_TaskTableRows(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    Document document(planfixtures::TaskTablePlan{});
    TaskRecord& record = document.get()->state.taskRecord;
    for (uint32_t i = 1; i <= rows; ++i) {
      record.rowNumber = i;
      record.uniqueId = (i * 2654435761u) | 1;
      AddToTaskTable(document.get());
      benchmark::DoNotOptimize(FindTaskTableEntry(document.get(), record.uniqueId));
    }
  }
  Report(state, rows);
}
BENCHMARK(BM_TaskTableRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows whose calendars cycle through 1 000 calendars.
void BM_CalendarOrdinalRows(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  constexpr uint32_t kCalendars = 1000;
  planfixtures::TaskTablePlan plan;
  for (uint32_t c = 1; c <= kCalendars; ++c) plan.calendars.push_back({.uniqueId = c, .name = u"Calendar"});
  for (auto _ : state) {
    Document document(plan);
    document.Open("TBkndCal/FixedMeta", &StreamSlots::calendarFixedMeta);
    document.Open("TBkndCal/FixedData", &StreamSlots::calendarFixedData);
    for (uint32_t i = 0; i < rows; ++i) benchmark::DoNotOptimize(FindCalendarIndex(1 + i % kCalendars, document.get()));
  }
  Report(state, rows);
}
BENCHMARK(BM_CalendarOrdinalRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows that each have a text in "Props".
void BM_PropsTextRows(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  planfixtures::TaskTablePlan plan;
  for (uint32_t i = 1; i <= rows; ++i) plan.propsTexts[i] = u"A note kept in Props";
  for (auto _ : state) {
    Document document(plan);
    document.Open("Props", &StreamSlots::props);
    TaskRecord& record = document.get()->state.taskRecord;
    for (uint32_t i = 1; i <= rows; ++i) {
      record.uniqueId = i;
      LoadPropsText(document.get());
      ReleaseStringHolder(&record.propsText);
    }
  }
  Report(state, rows);
}
BENCHMARK(BM_PropsTextRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The ten keyed fields of every row, over an outline-code table of as many
// keyed texts as the plan has rows. Second argument 1: without the index of
// keys, the search from the table's start that answers when memory ran out
// (and that answered every field before the index).
void BM_KeyedTextRows(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const bool searched = state.range(1) != 0;
  planfixtures::TaskTablePlan plan;
  for (uint32_t key = 1; key <= rows; ++key) plan.keyedTexts.emplace_back(key, u"Phase");
  for (auto _ : state) {
    Document document(plan);
    document.Open("TBkndOutlCode/VarMeta", &StreamSlots::outlineCodeVarMeta);
    document.Open("TBkndOutlCode/Var2Data", &StreamSlots::outlineCodeVar2Data);
    BuildKeyedTextTable(document.get());
    KeyedTextTable& table = document.get()->state.taskTables.keyedTexts;
    if (searched) UidMap::Release(&table.firstOfKey);
    for (uint32_t i = 0; i < rows; ++i)
      for (uint32_t field = 0; field < 10; ++field)
        benchmark::DoNotOptimize(FindKeyedText(table, 1 + (i * 10 + field) % rows));
  }
  Report(state, rows);
}
BENCHMARK(BM_KeyedTextRows)
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})
    ->Args({1000, 1})->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// The calendar name of every row, the rows spread over 1 000 calendars.
// Second argument 1: every row searches the calendar items, as when memory
// ran out (and as every row did before the index).
void BM_CalendarNameRows(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const bool searched = state.range(1) != 0;
  constexpr uint32_t kCalendars = 1000;
  planfixtures::TaskTablePlan plan;
  for (uint32_t c = 1; c <= kCalendars; ++c) plan.calendars.push_back({.uniqueId = c, .name = u"Calendar"});
  for (auto _ : state) {
    Document document(plan);
    document.Open("TBkndCal/FixedMeta", &StreamSlots::calendarFixedMeta);
    document.Open("TBkndCal/FixedData", &StreamSlots::calendarFixedData);
    document.Open("TBkndCal/VarMeta", &StreamSlots::calendarVarMeta);
    document.Open("TBkndCal/Var2Data", &StreamSlots::calendarVar2Data);
    if (searched) {
      document.get()->state.taskTables.calendars.namesIndexed = 1;
      document.get()->state.taskTables.calendars.namesUnavailable = 1;
    }
    TaskRecord& record = document.get()->state.taskRecord;
    for (uint32_t i = 0; i < rows; ++i) {
      record.calendarUid = 1 + i % kCalendars;
      StringHolder name{};
      LoadCalendarName(&name, document.get());
      ReleaseStringHolder(&name);
    }
  }
  Report(state, rows);
}
BENCHMARK(BM_CalendarNameRows)
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})
    ->Args({1000, 1})->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
