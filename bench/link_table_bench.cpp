// The link table per link, for plans of 100 to 100 000 links (task k+1
// after task k), stored first to last, last to first, or shuffled: the
// table built from "TBkndCons", then both link fields of every task
// written, as the task section writes them. "per_link" should not grow
// with the plan, whatever the order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fixtures/memory_stream.h"
#include "filter/entry_points.h"
#include "filter/vw_instance.h"
#include "fixtures/link_table_writer.h"
#include "host/engine/output_host.h"
#include "links/link_table.h"
#include "links/task_links.h"
#include "storage/buffered_stream.h"

namespace {

using planfixtures::MemoryStream;

enum class LinkOrder { kForward, kReverse, kShuffled };

void BM_LinkTable(benchmark::State& state, LinkOrder order) {
  const auto links = static_cast<uint32_t>(state.range(0));
  planfixtures::LinkTableSpec spec;
  for (uint32_t i = 1; i <= links; ++i) spec.links.push_back({i, i + 1});
  if (order == LinkOrder::kReverse) std::reverse(spec.links.begin(), spec.links.end());
  if (order == LinkOrder::kShuffled) std::shuffle(spec.links.begin(), spec.links.end(), std::mt19937(20240115));
  auto streams = spec.Streams();
  MemoryStream meta(streams.at("TBkndCons/FixedMeta")), data(streams.at("TBkndCons/FixedData"));

  // The host's routines, with nobody listening: the fields cost what the
  // filter's calls cost.
  planhost::OutputHost host;
  VwInstance* instance = VwAllocProc();
  for (const planhost::InstalledRoutine& r : planhost::OutputHost::Routines()) VwSetSoRtn(r.id, r.routine, instance);
  VwSetUser(host.UserWord1(), host.UserWord2(), instance);
  BufferedStream* metaReader = BufferedStream::Create(&meta.ops);
  BufferedStream* dataReader = BufferedStream::Create(&data.ops);
  instance->state.streams.constraintFixedMeta.reader = metaReader;
  instance->state.streams.constraintFixedData.reader = dataReader;

  for (auto _ : state) {
    LinkTable::Build(instance);
    for (uint32_t task = 1; task <= links + 1; ++task) {
      instance->state.taskRecord.uniqueId = task;
      PutPredecessors(instance);
      PutSuccessors(instance);
    }
    LinkTable::Release(&instance->state.linkTable);
  }
  state.counters["per_link"] = benchmark::Counter(static_cast<double>(state.iterations()) * links,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

  instance->state.streams = {};
  BufferedStream::Release(metaReader);
  BufferedStream::Release(dataReader);
  VwFreeProc(instance);
}

BENCHMARK_CAPTURE(BM_LinkTable, forward, LinkOrder::kForward)
    ->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkTable, reversed, LinkOrder::kReverse)
    ->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LinkTable, shuffled, LinkOrder::kShuffled)
    ->RangeMultiplier(10)->Range(100, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
