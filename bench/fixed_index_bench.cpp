// Building the row indexes of a 100k-row task table: FixedIndex::Build over
// rows in key order and in an order that sends every insertion from the
// cursor across the list, the walking insertion itself on the same orders,
// and VarIndex::Build over shuffled row ids. Each iteration builds and
// releases the index. BM_LegacyIndexBuild builds the legacy task index over
// a task stream of 100k records stored in the same two orders.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "blocks/fixed_index.h"
#include "blocks/legacy_index.h"
#include "blocks/var_index.h"
#include "filter/entry_points.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "fixtures/memory_stream.h"
#include "fixtures/legacy_plan_writer.h"
#include "storage/buffered_stream.h"
#include "planfilter/generation_traits.h"

namespace {

constexpr uint32_t kRows = 100000;
// The task table's FixedMeta items.
constexpr uint32_t kFirstItem = kTaskFixedMeta.firstItemOffset;
constexpr uint32_t kItemSize = kTaskFixedMeta.itemSize;

using planfixtures::MemoryStream;

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Row ids 1..rows in key order, or growing outwards from the middle, one
// below and one above, so that each insertion from the cursor crosses the list.
std::vector<uint32_t> RowIds(bool hostile, uint32_t rows) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < rows / 2; ++i) {
    if (hostile) {
      ids.push_back(rows / 2 - i);
      ids.push_back(rows / 2 + 1 + i);
    } else {
      ids.push_back(2 * i + 1);
      ids.push_back(2 * i + 2);
    }
  }
  return ids;
}

// FixedMeta and FixedData of a task table of the 2007 generation (unique id
// first, then row id).
struct TaskTable {
  MemoryStream meta, data;
  explicit TaskTable(const std::vector<uint32_t>& rowIds)
      : meta(std::vector<uint8_t>(kFirstItem + rowIds.size() * kItemSize, 0)),
        data(std::vector<uint8_t>(rowIds.size() * 8, 0)) {
    for (size_t i = 0; i < rowIds.size(); ++i) {
      const size_t at = kFirstItem + i * kItemSize;
      PutU32(meta.bytes, at, 1);
      PutU32(meta.bytes, at + 4, static_cast<uint32_t>(8 * i));
      PutU32(data.bytes, 8 * i, 1000000 + rowIds[i]);
      PutU32(data.bytes, 8 * i + 4, rowIds[i]);
    }
  }
};

struct Instance {
  VwInstance* p = VwAllocProc();
  Instance() { p->state.document.fileId = kFileIdProject2007; }
  ~Instance() { VwFreeProc(p); }
};

void BM_FixedIndexBuild(benchmark::State& state) {
  const bool hostile = state.range(0) != 0;
  TaskTable table(RowIds(hostile, kRows));
  Instance instance;
  BufferedStream* meta = BufferedStream::Create(&table.meta.ops);
  BufferedStream* data = BufferedStream::Create(&table.data.ops);
  TableIndexes& indexes = instance.p->state.indexes;
  for (auto _ : state) {
    indexes.taskBuilt = 0;
    const uint32_t built =
        FixedIndex::Build(&indexes.task, meta, data, kTaskFixedMeta, &indexes.taskBuilt, instance.p);
    benchmark::DoNotOptimize(built);
    FixedIndex::Release(&indexes.task);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.SetLabel(hostile ? "keys growing at both ends" : "keys in order");
  BufferedStream::Release(meta);
  BufferedStream::Release(data);
}
BENCHMARK(BM_FixedIndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The walking insertion alone, for comparison: linear for keys in order,
// quadratic for keys growing at both ends (hence the smaller tables).
void BM_FixedIndexInsertOneByOne(benchmark::State& state) {
  const bool hostile = state.range(0) != 0;
  const auto rows = static_cast<uint32_t>(state.range(1));
  const std::vector<uint32_t> ids = RowIds(hostile, rows);
  Instance instance;
  for (auto _ : state) {
    FixedIndex index{};
    for (const uint32_t id : ids) {
      auto* entry = static_cast<FixedRowEntry*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, sizeof(FixedRowEntry)));
      entry->rowId = id;
      if (FixedIndex::Insert(&index, entry, id, instance.p) == 0) HeapFree(GetProcessHeap(), 0, entry);
    }
    FixedIndex::Release(&index);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rows);
  state.SetLabel(hostile ? "keys growing at both ends" : "keys in order");
}
BENCHMARK(BM_FixedIndexInsertOneByOne)
    ->Args({0, kRows})
    ->Args({1, 10000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond);

// The legacy task "FixFix   0" stream, its records in the order of the row
// ids, written by the test-plan builder.
std::vector<uint8_t> LegacyTaskStream(const std::vector<uint32_t>& rowIds) {
  planfixtures::LegacyPlanSpec plan;
  plan.tasks.reserve(rowIds.size());
  for (const uint32_t id : rowIds) plan.tasks.push_back({.uniqueId = 1000000 + id, .rowId = id});
  return planfixtures::LegacyTaskStreams(plan).fixFix;
}

void BM_LegacyIndexBuild(benchmark::State& state) {
  const bool hostile = state.range(0) != 0;
  MemoryStream stream(LegacyTaskStream(RowIds(hostile, kRows)));
  Instance instance;
  instance.p->state.document.fileId = kFileIdProject98;
  BufferedStream* reader = BufferedStream::Create(&stream.ops);
  instance.p->state.streams.taskFixFix.reader = reader;
  TableIndexes& indexes = instance.p->state.indexes;
  for (auto _ : state) {
    indexes.taskBuilt = 0;
    LegacyIndex::Build(kLegacyTaskRecord, instance.p);
    benchmark::DoNotOptimize(indexes.task.cursor);
    FixedIndex::Release(&indexes.task);
  }
  instance.p->state.streams.taskFixFix.reader = nullptr;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  state.SetLabel(hostile ? "keys growing at both ends" : "keys in order");
  BufferedStream::Release(reader);
}
BENCHMARK(BM_LegacyIndexBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// VarMeta with two items per row, rows in shuffled order.
void BM_VarIndexBuild(benchmark::State& state) {
  TaskTable table(RowIds(false, kRows));
  std::vector<uint32_t> order = RowIds(false, kRows);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  MemoryStream varMeta(std::vector<uint8_t>(24 + 2 * 12 * static_cast<size_t>(kRows), 0));
  PutU32(varMeta.bytes, 8, 2 * kRows);
  for (size_t i = 0; i < order.size(); ++i) {
    PutU32(varMeta.bytes, 24 + 24 * i, 1000000 + order[i]);
    PutU32(varMeta.bytes, 36 + 24 * i, 1000000 + order[i]);
  }
  Instance instance;
  BufferedStream* meta = BufferedStream::Create(&table.meta.ops);
  BufferedStream* data = BufferedStream::Create(&table.data.ops);
  BufferedStream* var = BufferedStream::Create(&varMeta.ops);
  TableIndexes& indexes = instance.p->state.indexes;
  FixedIndex::Build(&indexes.task, meta, data, kTaskFixedMeta, &indexes.taskBuilt, instance.p);
  for (auto _ : state) {
    indexes.taskVar = VarIndex{};
    VarIndex::Build(&indexes.task, kTableTasks, var, instance.p);
    benchmark::DoNotOptimize(indexes.task.cursor);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kRows);
  FixedIndex::Release(&indexes.task);
  BufferedStream::Release(meta);
  BufferedStream::Release(data);
  BufferedStream::Release(var);
}
BENCHMARK(BM_VarIndexBuild)->Unit(benchmark::kMillisecond);

}  // namespace
