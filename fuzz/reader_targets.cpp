/*
 * Runs five families of readers on fuzzed bytes and makes seed inputs for them. A family has a Run
 * function, which takes options from byte 0 and streams from the rest, and an Inputs function that
 * writes the same layout from a plan's streams, so the two must change together; kReaderTargets
 * pairs them under a name. The property set, row index and deferred data runs call the readers
 * directly on a ReaderInstance and count heap blocks around it. The table and link runs put the
 * fuzzed streams into a sound plan and go through RunPlanInput.
 */
#include "fuzz/reader_targets.h"

#include <algorithm>
#include <iterator>

#include "blocks/fixed_index.h"
#include "blocks/legacy_deferred.h"
#include "blocks/legacy_index.h"
#include "blocks/var_index.h"
#include "fixtures/example_plan.h"
#include "fixtures/legacy_example_plan.h"
#include "fixtures/link_table_writer.h"
#include "fixtures/plan_fixture.h"
#include "fuzz/fuzz_streams.h"
#include "fuzz/plan_fuzz_harness.h"
#include "platform/heap_test_controls.h"
#include "platform/platform.h"
#include "props/property_sets.h"
#include "props/summary_section.h"
#include "storage/storage_layout.h"

namespace planfuzz {
namespace {

constexpr const char* kSummaryInformation = "\x05" "SummaryInformation";
// Split after the escape, since D is a hex digit and would be taken into it.
constexpr const char* kDocumentSummaryInformation = "\x05" "DocumentSummaryInformation";

// An empty input counts as options 0; Rest and RestSize then give an empty range instead of
// stepping past the end.
uint8_t First(const uint8_t* data, size_t size) { return size > 0 ? data[0] : 0; }
// The input past byte 0.
const uint8_t* Rest(const uint8_t* data, size_t size) { return size > 0 ? data + 1 : data; }
size_t RestSize(size_t size) { return size > 0 ? size - 1 : 0; }

// Wraps, so any value of the option bits names a generation.
uint16_t GenerationOf(uint8_t choice) { return kGenerationFileIds[choice % kGenerationFileIds.size()]; }
// The inverse of GenerationOf, used for seeds. The id must be in the table; another id gives the
// count, which GenerationOf would wrap to entry 0.
uint8_t GenerationIndex(uint16_t fileId) {
  return static_cast<uint8_t>(std::find(kGenerationFileIds.begin(), kGenerationFileIds.end(), fileId) -
                              kGenerationFileIds.begin());
}
bool IsBlockTable(uint16_t fileId) { return GenerationTraitsOf(fileId).BlockTableFormat(); }

// Keeps the order of the traits. The block table target stores an index into this shorter list,
// not into kGenerationFileIds.
std::vector<uint16_t> BlockTableGenerations() {
  std::vector<uint16_t> ids;
  for (uint16_t fileId : kGenerationFileIds)
    if (IsBlockTable(fileId)) ids.push_back(fileId);
  return ids;
}

// Builds what First and Rest take apart: the options byte, then the streams.
std::vector<uint8_t> WithFirst(uint8_t first, const std::vector<uint8_t>& rest) {
  std::vector<uint8_t> input(rest.size() + 1, first);
  std::copy(rest.begin(), rest.end(), input.begin() + 1);
  return input;
}

// The streams found at the paths, in order; a missing one is empty.
Streams Pick(const PlanStreams& streams, const std::vector<std::string>& paths) {
  Streams picked;
  for (const std::string& path : paths) {
    const auto found = streams.find(path);
    // A missing stream must keep its place, because CutStreams hands streams out by position and
    // the later ones would otherwise land in the wrong slot.
    picked.push_back(found != streams.end() ? found->second : std::vector<uint8_t>{});
  }
  return picked;
}
bool AnyOf(const PlanStreams& streams, const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return streams.contains(path); });
}

// ---------------------------------------------------------------------------
// Property sets: both readers over one stream, as the first section call
// reads them, with the summary entries read first.

}  // namespace

// Bit 0 of the options puts the fuzzed bytes in the document summary slot instead of the summary
// slot, bit 1 puts them in both, bits 2 to 4 are the starting format flags and bits 5 to 7 choose
// the generation. 0x2D gives the document summary slot, flags 3 and generation entry 1, with the
// fixture's own stream in the summary slot.
TargetRun RunPropertySetsInput(const uint8_t* data, size_t size) {
  const uint8_t options = First(data, size);
  const std::vector<uint8_t> stream(Rest(data, size), Rest(data, size) + RestSize(size));
  const bool document = (options & 0x01) != 0;
  const std::vector<uint8_t> other = (options & 0x02) != 0 ? stream
                                     : document ? planfixtures::PlanFixture::DefaultSummaryInformation()
                                                : planfixtures::PlanFixture::DefaultDocumentSummaryInformation();
  TargetRun run;
  // Taken before the instance exists. The inner block ends the instance before LeakFault counts
  // again, so what the destructor releases is not called a leak.
  const int64_t before = PlatformLiveBlocks();
  {
    ReaderInstance instance(GenerationOf(static_cast<uint8_t>(options >> 5)));
    if (instance.get() == nullptr) return run;
    BufferedStream* summary = instance.Install(&StreamSlots::summaryInformation, document ? other : stream);
    BufferedStream* documentSummary =
        instance.Install(&StreamSlots::documentSummaryInformation, document ? stream : other);
    ReadSummaryEntries(instance.get());
    // Both readers below get the same flags and charset by pointer, so whatever the first one
    // changes there is what the second one starts from.
    uint32_t formatFlags = (options >> 2) & 0x07;
    uint32_t* charset = &instance.get()->state.document.charset;
    static_cast<void>(ReadSummaryInformation(summary, charset, &formatFlags, instance.get()));
    static_cast<void>(ReadDocumentSummaryInformation(documentSummary, charset, &formatFlags, instance.get()));
    run.output = instance.Finish();
  }
  run.fault = LeakFault("property sets", before);
  return run;
}

namespace {

std::map<std::string, std::vector<uint8_t>> PropertySetsInputs(uint16_t fileId, const PlanStreams& streams) {
  std::map<std::string, std::vector<uint8_t>> inputs;
  // The generation goes into bits 5 to 7, so its index has to stay below 8. The other bits are 0:
  // no format flags, and the fixture's stream in the other slot.
  const auto generation = static_cast<uint8_t>(GenerationIndex(fileId) << 5);
  if (const auto found = streams.find(kSummaryInformation); found != streams.end())
    inputs["summary"] = WithFirst(generation, found->second);
  if (const auto found = streams.find(kDocumentSummaryInformation); found != streams.end())
    inputs["document-summary"] = WithFirst(generation | 0x01, found->second);
  return inputs;
}

// ---------------------------------------------------------------------------
// Row indexes: the table's FixedIndex and VarIndex built as the section
// starts build them, then every row's items scanned and its texts read as
// the loaders do; the legacy task index from its records.

struct TableSlots {
  const char* storage;
  // Pointers to members, not to slots, because each ReaderInstance has its own StreamSlots.
  StreamSlot StreamSlots::*fixedMeta;
  StreamSlot StreamSlots::*fixedData;
  StreamSlot StreamSlots::*varMeta;
  StreamSlot StreamSlots::*var2Data;
};
// Indexed by the same table number that IndexOf, BuiltFlagOf and ShapeOf compare with kTableTasks
// and kTableResources, so the order has to agree with those constants, with assignments last.
constexpr TableSlots kTableSlots[] = {
    {"TBkndTask", &StreamSlots::taskFixedMeta, &StreamSlots::taskFixedData, &StreamSlots::taskVarMeta,
     &StreamSlots::taskVar2Data},
    {"TBkndRsc", &StreamSlots::resourceFixedMeta, &StreamSlots::resourceFixedData, &StreamSlots::resourceVarMeta,
     &StreamSlots::resourceVar2Data},
    {"TBkndAssn", &StreamSlots::assignmentFixedMeta, &StreamSlots::assignmentFixedData,
     &StreamSlots::assignmentVarMeta, &StreamSlots::assignmentVar2Data},
};
// Also the order in which the streams are framed: RunRowIndexInput installs them by position 0 to
// 3.
constexpr const char* kRowIndexStreams[] = {"FixedMeta", "FixedData", "VarMeta", "Var2Data"};
constexpr const char* kLegacyTaskRecords = "TBkndTask/FixFix   0";

// Bounds on the work of one input: a long list walked from every row would
// only measure the fuzzer's patience.
constexpr uint32_t kMaxScannedRows = 512;
constexpr uint32_t kMaxItemsPerRow = 256;

// A number that is neither tasks nor resources means assignments, here and in the two functions
// below.
FixedIndex& IndexOf(TableIndexes& indexes, uint8_t table) {
  return table == kTableTasks ? indexes.task : table == kTableResources ? indexes.resource : indexes.assignment;
}
uint8_t& BuiltFlagOf(TableIndexes& indexes, uint8_t table) {
  return table == kTableTasks ? indexes.taskBuilt : table == kTableResources ? indexes.resourceBuilt
                                                                             : indexes.assignmentBuilt;
}
const FixedTableShape& ShapeOf(uint16_t fileId, uint8_t table) {
  const FixedMetaShapes& shapes = *GenerationTraitsOf(fileId).fixedMeta;
  return table == kTableTasks ? *shapes.tasks : table == kTableResources ? *shapes.resources : *shapes.assignments;
}

// The cursor may stand anywhere in the list, so a full walk has to go back to its start first. The
// limit of 16777216 steps ends the walk even if the prev links form a ring; a null cursor, an
// empty index, gives null.
FixedIndexNode* LowestNode(FixedIndexNode* node) {
  for (uint32_t steps = 0; node != nullptr && node->prev != nullptr && steps < (1u << 24); ++steps) node = node->prev;
  return node;
}

struct RowCounts {
  uint32_t rows = 0, items = 0, texts = 0;
};

// Walks the index from its lowest row and reads the row's variable items in the form of the
// generation: keyed items are looked up by unique id, others are scanned in VarMeta from a start
// position. Nothing is counted when either variable stream has no reader.
void ScanRows(VwInstance* instance, uint16_t fileId, uint8_t table, const TableSlots& slots, RowCounts* counts) {
  StreamSlots& streams = instance->state.streams;
  BufferedStream* varMeta = (streams.*slots.varMeta).reader;
  BufferedStream* var2Data = (streams.*slots.var2Data).reader;
  if (varMeta == nullptr || var2Data == nullptr) return;
  const uint32_t varMetaLength = StreamLength(varMeta);
  const uint32_t var2DataLength = StreamLength(var2Data);
  const bool keyed = GenerationTraitsOf(fileId).varMeta == VarMetaForm::kKeyedItems;
  // Opened once for the whole walk, so all rows draw on one allowance; many rows pointing at the
  // same long text can't each spend it anew.
  RowReadBudgets budgets{};
  OpenReadBudgets(&budgets, var2DataLength, KeyedItemsIn(varMetaLength));
  // This and keyedStarts are handed to the lookups by address and kept from row to row, so they
  // must be released after the loop, not inside it.
  WholeItemStarts wholeItemStarts{};
  uint32_t* keyedStarts = nullptr;
  StringHolder text{};

  uint32_t scanned = 0;
  for (FixedIndexNode* node = LowestNode(IndexOf(instance->state.indexes, table).cursor);
       node != nullptr && scanned < kMaxScannedRows; node = node->next, ++scanned) {
    const FixedRowEntry& entry = *node->entry;
    // Counted before the items are looked up, so a row without items is still a row.
    ++counts->rows;
    auto readText = [&](uint32_t dataOffset) {
      ReadVarString(var2Data, &text, dataOffset, 0, var2DataLength, instance, &budgets.textBytesLeft);
      if (text.buffer != nullptr) ++counts->texts;
    };
    if (keyed) {
      // The lookup takes the low 16 bits of the unique id: 0x12345 is searched as 0x2345. A row
      // for which no first item is found is passed over.
      uint32_t first = 0;
      if (!KeyedItemRun::FirstOf(&keyedStarts, varMeta, varMetaLength, static_cast<uint16_t>(entry.uniqueId), &first,
                                 instance))
        continue;
      KeyedItemRun run = KeyedItemRun::Start(varMeta, varMetaLength, static_cast<uint16_t>(entry.uniqueId), first);
      uint16_t key = 0;
      uint32_t dataOffset = 0;
      for (uint32_t n = 0; n < kMaxItemsPerRow && KeyedItemRun::Next(&run, &key, &dataOffset); ++n) {
        // A spent budget ends the items of this row; the loop over the rows goes on.
        if (!TakeKeyedItem(&budgets, instance)) break;
        ++counts->items;
        readText(dataOffset);
      }
      continue;
    }
    VarItemScan scan{};
    if (table == kTableTasks) {
      scan = VarItemScan::Start(varMeta, entry.uniqueId, entry.varMetaPos, varMetaLength);
    } else {
      // For resources and assignments a position of 0 means the entry holds no start, so it is
      // looked up by unique id. The task branch above hands its stored position on as it is.
      uint32_t position = entry.varMetaPos;
      if (position == 0 &&
          !WholeItemStarts::FirstOf(&wholeItemStarts, varMeta, varMetaLength, entry.uniqueId, &position, instance))
        continue;
      scan = VarItemScan::StartWholeItems(varMeta, entry.uniqueId, position, varMetaLength);
    }
    uint16_t valueType = 0;
    uint32_t dataOffset = 0;
    for (uint32_t n = 0; n < kMaxItemsPerRow && VarItemScan::Next(&scan, &valueType, &dataOffset); ++n) {
      ++counts->items;
      readText(dataOffset);
    }
  }
  // All three are scratch memory of the walk, not part of the document state, so closing the
  // document would not free them and LeakFault would report them.
  ReleaseStringHolder(&text);
  WholeItemStarts::Release(&wholeItemStarts);
  if (keyedStarts != nullptr) HeapFree(GetProcessHeap(), 0, keyedStarts);
}

}  // namespace

// Bits 0 to 2 of the options choose the generation and the bits above them the table, modulo 3.
// 0x0A is generation entry 2 and table 1, the resources. In a legacy generation the table bits
// have no effect and the whole rest of the input is the task record stream.
TargetRun RunRowIndexInput(const uint8_t* data, size_t size) {
  const uint8_t options = First(data, size);
  const uint16_t fileId = GenerationOf(options & 0x07);
  const auto table = static_cast<uint8_t>((options >> 3) % 3);
  TargetRun run;
  // Declared outside the inner block because the output is put together from it after the instance
  // is gone.
  RowCounts counts;
  const int64_t before = PlatformLiveBlocks();
  {
    ReaderInstance instance(fileId);
    if (instance.get() == nullptr) return run;
    TableIndexes& indexes = instance.get()->state.indexes;
    if (IsBlockTable(fileId)) {
      Streams streams = CutStreams(Rest(data, size), RestSize(size), std::size(kRowIndexStreams));
      const TableSlots& slots = kTableSlots[table];
      BufferedStream* fixedMeta = instance.Install(slots.fixedMeta, std::move(streams[0]));
      BufferedStream* fixedData = instance.Install(slots.fixedData, std::move(streams[1]));
      BufferedStream* varMeta = instance.Install(slots.varMeta, std::move(streams[2]));
      instance.Install(slots.var2Data, std::move(streams[3]));
      FixedIndex& index = IndexOf(indexes, table);
      // The order matters: VarIndex::Build is given the index that this call builds, and ScanRows
      // then walks its nodes.
      FixedIndex::Build(&index, fixedMeta, fixedData, ShapeOf(fileId, table), &BuiltFlagOf(indexes, table),
                        instance.get());
      VarIndex::Build(&index, table, varMeta, instance.get());
      ScanRows(instance.get(), fileId, table, slots, &counts);
    } else {
      instance.Install(&StreamSlots::taskFixFix, std::vector<uint8_t>(Rest(data, size), Rest(data, size) + RestSize(size)));
      LegacyIndex::Build(*GenerationTraitsOf(fileId).legacyTaskRecords, instance.get());
      // A second build in the same document adds nothing.
      LegacyIndex::Build(*GenerationTraitsOf(fileId).legacyTaskRecords, instance.get());
      // Legacy records have no VarMeta to scan, so just the rows are counted, up to the same
      // limit.
      for (FixedIndexNode* node = LowestNode(indexes.task.cursor); node != nullptr && counts.rows < kMaxScannedRows;
           node = node->next)
        ++counts.rows;
    }
    // The JSON is dropped, as this target's output is its counts; the call still makes the host
    // routines' sinks finish their work.
    static_cast<void>(instance.Finish());
  }
  run.fault = LeakFault("row indexes", before);
  run.output = "rows " + std::to_string(counts.rows) + ", items " + std::to_string(counts.items) + ", texts " +
               std::to_string(counts.texts);
  return run;
}

namespace {

std::map<std::string, std::vector<uint8_t>> RowIndexInputs(uint16_t fileId, const PlanStreams& streams) {
  std::map<std::string, std::vector<uint8_t>> inputs;
  // RunRowIndexInput reads three bits for the generation, so the index must stay below 8. Entry 3
  // with table 2 is stored as 3 | 2 << 3, which is 0x13.
  const uint8_t generation = GenerationIndex(fileId);
  if (!IsBlockTable(fileId)) {
    if (const auto found = streams.find(kLegacyTaskRecords); found != streams.end())
      inputs["legacy-tasks"] = WithFirst(generation, found->second);
    return inputs;
  }
  constexpr const char* kNames[] = {"tasks", "resources", "assignments"};
  for (uint8_t table = 0; table < 3; ++table) {
    std::vector<std::string> paths;
    for (const char* stream : kRowIndexStreams) paths.push_back(std::string(kTableSlots[table].storage) + "/" + stream);
    if (AnyOf(streams, paths))
      inputs[kNames[table]] = WithFirst(static_cast<uint8_t>(generation | table << 3), JoinStreams(Pick(streams, paths)));
  }
  return inputs;
}

// ---------------------------------------------------------------------------
// The targets that read a whole plan: the fuzzed streams among those of a
// sound plan, through the plan harness and so through the section calls
// that load the rows.

const PlanStreams& CachedFixtureStreams(uint16_t fileId) {
  // Building a fixture for each input would slow the fuzzer, so one is kept per file id. A
  // std::map leaves its elements in place when others are added, so the references returned stay
  // valid.
  static std::map<uint16_t, PlanStreams> cache;
  auto found = cache.find(fileId);
  if (found == cache.end()) found = cache.emplace(fileId, FixtureStreams(fileId)).first;
  return found->second;
}

// Runs the plan made of the fuzzed streams (paths below the plan storage)
// and, for every other path, the sound plan's; header is the plan harness's
// option bytes 1 and 2.
TargetRun RunPlanWith(uint16_t fileId, const PlanStreams& fuzzed, uint8_t byte1, uint8_t byte2) {
  InputWriter writer(fileId);
  writer.Options(byte1, byte2);
  const std::string plan = PlanStorageName(fileId) + "/";
  auto add = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
    // The property sets and CompObj start with a control character and lie at the root of the
    // document; other paths go below the plan storage. A path the generation doesn't have is
    // refused by AddStream and so left out.
    writer.AddStream(path.starts_with('\x05') || path.starts_with('\x01') ? path : plan + path, bytes);
  };
  for (const auto& [path, bytes] : fuzzed) add(path, bytes);
  // A sound stream is added just where no fuzzed one has its path. The harness appends chunks of
  // the same stream, so adding both would put the sound bytes behind the fuzzed ones.
  for (const auto& [path, bytes] : CachedFixtureStreams(fileId))
    if (!fuzzed.contains(path)) add(path, bytes);
  const PlanRunResult result = RunPlanInput(writer.Bytes().data(), writer.Bytes().size());
  return {RunFault(result), result.json};
}

// The table must be 0 to 2. The order of the paths is the order of framing, and their number
// differs: six streams for tasks and resources, four for assignments.
const std::vector<std::string>& BlockTablePaths(uint8_t table) {
  static const std::vector<std::string> paths[] = {
      {"TBkndTask/FixedMeta", "TBkndTask/FixedData", "TBkndTask/VarMeta", "TBkndTask/Var2Data",
       "TBkndTask/Fixed2Meta", "TBkndTask/Fixed2Data"},
      {"TBkndRsc/FixedMeta", "TBkndRsc/FixedData", "TBkndRsc/VarMeta", "TBkndRsc/Var2Data", "TBkndRsc/Fixed2Meta",
       "TBkndRsc/Fixed2Data"},
      {"TBkndAssn/FixedMeta", "TBkndAssn/FixedData", "TBkndAssn/VarMeta", "TBkndAssn/Var2Data"},
  };
  return paths[table];
}

// Needs at least as many streams as paths; the callers cut the input with paths.size().
PlanStreams Named(const std::vector<std::string>& paths, Streams streams) {
  PlanStreams named;
  for (size_t i = 0; i < paths.size(); ++i) named[paths[i]] = std::move(streams[i]);
  return named;
}

// The low five bits ask for a stop after every record and the save bit is added, which makes 0x21.
// The save area is thus exercised between as many read calls as possible.
constexpr uint8_t kStopEveryRecord = 1 | kSaveAndRestore;

}  // namespace

// The low four bits, modulo three times the number of block table generations, choose generation
// and table together: with two or more generations the value 5 is list entry 1 and table 2, the
// assignments. Bit 6 stops after every record and bit 7 limits the host streams to 32-bit
// positions.
TargetRun RunBlockTableInput(const uint8_t* data, size_t size) {
  const uint8_t options = First(data, size);
  static const std::vector<uint16_t> generations = BlockTableGenerations();
  const size_t choice = (options & 0x0Fu) % (generations.size() * 3);
  const uint16_t fileId = generations[choice / 3];
  const std::vector<std::string>& paths = BlockTablePaths(static_cast<uint8_t>(choice % 3));
  const uint8_t byte1 = ((options & 0x40) != 0 ? kStopEveryRecord : 0) | ((options & 0x80) != 0 ? k32BitPositions : 0);
  return RunPlanWith(fileId, Named(paths, CutStreams(Rest(data, size), RestSize(size), paths.size())), byte1, 0);
}

namespace {

std::map<std::string, std::vector<uint8_t>> BlockTableInputs(uint16_t fileId, const PlanStreams& streams) {
  std::map<std::string, std::vector<uint8_t>> inputs;
  const std::vector<uint16_t> generations = BlockTableGenerations();
  const auto generation = std::find(generations.begin(), generations.end(), fileId);
  if (generation == generations.end()) return inputs;
  constexpr const char* kNames[] = {"tasks", "resources", "assignments"};
  for (uint8_t table = 0; table < 3; ++table) {
    if (!AnyOf(streams, BlockTablePaths(table))) continue;
    // The reverse of the split in RunBlockTableInput, list index times 3 plus table. It must stay
    // below 16, since four bits are read back and bit 6 is used for the stopping variant.
    const auto choice = static_cast<uint8_t>((generation - generations.begin()) * 3 + table);
    const std::vector<uint8_t> framed = JoinStreams(Pick(streams, BlockTablePaths(table)));
    inputs[kNames[table]] = WithFirst(choice, framed);
    inputs[std::string(kNames[table]) + "-stop-every-record"] = WithFirst(choice | 0x40, framed);
  }
  return inputs;
}

// Eight streams in their order of framing; the last one, the calendars' deferred data, has no
// length in front. The TBkndCons stream is not among them because the link table target fuzzes it.
const std::vector<std::string> kLegacyPaths = {
    "TBkndTask/FixFix   0", "TBkndTask/FixDeferFix   0", "TBkndRsc/FixFix   0", "TBkndRsc/FixDeferFix   0",
    "TBkndAssn/FixFix   0", "TBkndAssn/FixDeferFix   0", "TBkndCal/FixFix   0", "TBkndCal/FixDeferFix   0"};

}  // namespace

namespace {

// What the deferred-data readers made of one input.
struct DeferredCounts {
  uint32_t items = 0;
  uint32_t texts = 0;  // texts that held units
  uint32_t links = 0;  // hyperlinks that gave an address or sub-address
};
// The callback that ReadDeferredItems takes has no parameter for data of the caller, so the counts
// reach ReadDeferredItem through this pointer. It must point at live counts before the items are
// read.
thread_local DeferredCounts* deferredCounts = nullptr;

// Little-endian, with bytes past the end read as 0: a final 34 12 gives 0x1234.
uint32_t U32At(const uint8_t* data, size_t size, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && at + i < size; ++i) value |= static_cast<uint32_t>(data[at + i]) << (8 * i);
  return value;
}

// Each item of a list as the row readers take it: its data as a value, as
// the reference of a text and as that of a hyperlink blob.
void ReadDeferredItem(uint32_t, uint32_t size, const uint8_t* data, VwInstance* instance) {
  ++deferredCounts->items;
  Slot slot{};
  // The copy is made to run the conversion on any item size; the slot itself is not looked at.
  CopyDeferredValue(data, size, &slot);
  StringHolder text{}, address{}, subAddress{};
  // A text reference takes 4 bytes, so a shorter item is not tried as a text. The link reader
  // below gets the item whatever its size, along with that size.
  if (size >= 4) {
    ReadDeferredText(DeferredStream::kTasks, &text, DeferredOffsetOf(U32At(data, size, 0)), instance);
    // Has to be counted here, because ReadDeferredLink is given the same holder next.
    if (text.length != 0) ++deferredCounts->texts;
  }
  ReadDeferredLink(DeferredStream::kTasks, data, size, &text, &address, &subAddress, instance);
  if (address.length != 0 || subAddress.length != 0) ++deferredCounts->links;
  for (StringHolder* holder : {&text, &address, &subAddress}) ReleaseStringHolder(holder);
}

// The deferred data alone: the input (after its options byte) is an item
// list's offset, a text's offset and a hyperlink's reference, then the
// tasks' "FixDeferFix   0"; each is read through the readers the rows use.
TargetRun RunDeferredInput(uint16_t fileId, const uint8_t* data, size_t size) {
  constexpr size_t kOffsetBytes = 12;
  TargetRun run;
  DeferredCounts counts;
  deferredCounts = &counts;
  const int64_t before = PlatformLiveBlocks();
  {
    ReaderInstance instance(fileId);
    if (instance.get() == nullptr) return run;
    // An input of 12 bytes or fewer leaves the stream empty. With 10 bytes the first two words are
    // whole and the upper half of the third is 0.
    const size_t streamAt = std::min(size, kOffsetBytes);
    instance.Install(&StreamSlots::taskFixDeferFix, std::vector<uint8_t>(data + streamAt, data + size));
    ReadDeferredItems(DeferredStream::kTasks, U32At(data, size, 0), &ReadDeferredItem, instance.get());
    StringHolder text{}, address{}, subAddress{};
    // The word is used as an offset as it stands, while ReadDeferredItem first passes a word from
    // the data through DeferredOffsetOf.
    ReadDeferredText(DeferredStream::kTasks, &text, U32At(data, size, 4), instance.get());
    if (text.length != 0) ++counts.texts;
    // Rebuilt from the word instead of pointing into the input, which may end before byte 12.
    uint8_t reference[4];
    for (size_t i = 0; i < 4; ++i) reference[i] = static_cast<uint8_t>(U32At(data, size, 8) >> (8 * i));
    ReadDeferredLink(DeferredStream::kTasks, reference, sizeof reference, &text, &address, &subAddress,
                     instance.get());
    if (address.length != 0 || subAddress.length != 0) ++counts.links;
    for (StringHolder* holder : {&text, &address, &subAddress}) ReleaseStringHolder(holder);
    run.output = instance.Finish();
  }
  deferredCounts = nullptr;
  run.fault = LeakFault("deferred data", before);
  // Appended to the JSON, so a run that found an item, a text or a link differs in its output from
  // one that found nothing. LegacyInputs relies on that to choose seeds.
  run.output += "items " + std::to_string(counts.items) + ", texts " + std::to_string(counts.texts) + ", links " +
                std::to_string(counts.links);
  return run;
}

}  // namespace

// Bit 0 chooses between the two legacy file ids, bit 1 stops after every record, bit 2 takes the
// small reader buffer and bit 3 reads the deferred data alone, where bits 1 and 2 have no effect.
// 0x05 reads the tables of kFileIdProject2002 with the small buffer.
TargetRun RunLegacyInput(const uint8_t* data, size_t size) {
  const uint8_t options = First(data, size);
  const uint16_t fileId = (options & 0x01) != 0 ? kFileIdProject2002 : kFileIdProject98;
  if ((options & 0x08) != 0) return RunDeferredInput(fileId, Rest(data, size), RestSize(size));
  const uint8_t byte1 = (options & 0x02) != 0 ? kStopEveryRecord : 0;
  // Entry 2 of the reader buffer choices: 1 KiB.
  const uint8_t byte2 = (options & 0x04) != 0 ? 2 : 0;
  return RunPlanWith(fileId, Named(kLegacyPaths, CutStreams(Rest(data, size), RestSize(size), kLegacyPaths.size())),
                     byte1, byte2);
}

namespace {

std::map<std::string, std::vector<uint8_t>> LegacyInputs(uint16_t fileId, const PlanStreams& streams) {
  std::map<std::string, std::vector<uint8_t>> inputs;
  if (IsBlockTable(fileId) || !AnyOf(streams, kLegacyPaths)) return inputs;
  const uint8_t generation = fileId == kFileIdProject2002 ? 1 : 0;
  const std::vector<uint8_t> framed = JoinStreams(Pick(streams, kLegacyPaths));
  inputs["tables"] = WithFirst(generation, framed);
  inputs["tables-stop-every-record"] = WithFirst(generation | 0x02, framed);
  inputs["tables-small-buffer"] = WithFirst(generation | 0x04, framed);
  // The tasks' deferred data alone, read from blocks where the readers
  // find something: an item list, a text or a hyperlink.
  if (const auto deferred = streams.find("TBkndTask/FixDeferFix   0"); deferred != streams.end()) {
    constexpr uint32_t kBlockBytes = 36;
    constexpr size_t kMostSeeds = 8;
    // Counts whole blocks; a shorter rest at the end is not tried as a starting point, though it
    // stays in the stream.
    const uint32_t blocks = static_cast<uint32_t>(deferred->second.size() / kBlockBytes);
    // The output of an empty input is the measure of a run that found nothing.
    const std::string nothing = RunDeferredInput(fileId, nullptr, 0).output;
    size_t seeds = 0;
    for (uint32_t block = 0; block < blocks && seeds < kMostSeeds; ++block) {
      const uint32_t offset = block * kBlockBytes;
      std::vector<uint8_t> input;
      // The item list and the text take the plain offset, the hyperlink a reference in its stored
      // form, the complement. For block 2 the words are 72, 72 and 0xFFFFFFB7.
      for (const uint32_t word : {offset, offset, ~offset})
        for (int b = 0; b < 4; ++b) input.push_back(static_cast<uint8_t>(word >> (8 * b)));
      // The whole stream follows, not just the block, because the offsets count from its start and
      // the data may continue in other blocks.
      input.insert(input.end(), deferred->second.begin(), deferred->second.end());
      // A block that gives the readers nothing is passed over and doesn't count towards the eight
      // seeds.
      if (RunDeferredInput(fileId, input.data(), input.size()).output == nothing) continue;
      inputs["deferred-block-" + std::to_string(block)] = WithFirst(generation | 0x08, input);
      ++seeds;
    }
  }
  return inputs;
}

// The block table form is framed as two streams, so the first has a length in front. The legacy
// form below is a single stream, which CutStreams fills with the whole rest of the input.
const std::vector<std::string> kLinkPaths = {"TBkndCons/FixedMeta", "TBkndCons/FixedData"};
const std::vector<std::string> kLegacyLinkPaths = {"TBkndCons/FixFix   0"};

}  // namespace

// Bits 0 to 2 of the options choose the generation, which also decides between the two path lists,
// and bit 7 stops after every record. 0x81 is generation entry 1 with stops.
TargetRun RunLinkTableInput(const uint8_t* data, size_t size) {
  const uint8_t options = First(data, size);
  const uint16_t fileId = GenerationOf(options & 0x07);
  const std::vector<std::string>& paths = IsBlockTable(fileId) ? kLinkPaths : kLegacyLinkPaths;
  const uint8_t byte1 = (options & 0x80) != 0 ? kStopEveryRecord : 0;
  return RunPlanWith(fileId, Named(paths, CutStreams(Rest(data, size), RestSize(size), paths.size())), byte1, 0);
}

namespace {

std::map<std::string, std::vector<uint8_t>> LinkTableInputs(uint16_t fileId, const PlanStreams& streams) {
  std::map<std::string, std::vector<uint8_t>> inputs;
  const std::vector<std::string>& paths = IsBlockTable(fileId) ? kLinkPaths : kLegacyLinkPaths;
  // A plan without any of the link streams gives no seeds, rather than seeds of empty streams.
  if (!AnyOf(streams, paths)) return inputs;
  const std::vector<uint8_t> framed = JoinStreams(Pick(streams, paths));
  inputs["links"] = WithFirst(GenerationIndex(fileId), framed);
  inputs["links-stop-every-record"] = WithFirst(GenerationIndex(fileId) | 0x80, framed);
  return inputs;
}

}  // namespace

// The name is what PLANFUZZ_TARGET is compared with in reader_fuzzer.cpp, which aborts when no
// entry matches, so renaming an entry means changing the build's definition too.
const std::array<ReaderTarget, 5> kReaderTargets = {{
    {"property_sets_fuzzer", &RunPropertySetsInput, &PropertySetsInputs},
    {"row_index_fuzzer", &RunRowIndexInput, &RowIndexInputs},
    {"block_table_fuzzer", &RunBlockTableInput, &BlockTableInputs},
    {"legacy_fuzzer", &RunLegacyInput, &LegacyInputs},
    {"link_table_fuzzer", &RunLinkTableInput, &LinkTableInputs},
}};

// The streams the Inputs functions look up, by the same keys: property sets by their root names,
// the rest below the plan storage. The row index and deferred data seeds need no paths of their
// own, as theirs are among the tables' paths. A new target that reads another stream has to add it
// here.
std::vector<std::string> ReaderStreamPaths(uint16_t fileId) {
  std::vector<std::string> paths = {kSummaryInformation, kDocumentSummaryInformation};
  if (!IsBlockTable(fileId)) {
    paths.insert(paths.end(), kLegacyPaths.begin(), kLegacyPaths.end());
    paths.insert(paths.end(), kLegacyLinkPaths.begin(), kLegacyLinkPaths.end());
    return paths;
  }
  for (uint8_t table = 0; table < 3; ++table)
    paths.insert(paths.end(), BlockTablePaths(table).begin(), BlockTablePaths(table).end());
  paths.insert(paths.end(), kLinkPaths.begin(), kLinkPaths.end());
  return paths;
}

PlanStreams FixtureStreams(uint16_t fileId) {
  PlanStreams streams;
  if (IsBlockTable(fileId)) {
    streams = planfixtures::TablesWithEdgeCases(fileId).Streams();
    const planfixtures::LinkTableSpec links{.links = {{1, 2}, {2, 4}, {4, 7}, {1, 7}, {5, 7}}};
    // Assigned by key, so the link streams replace any that the table fixture has at the same
    // paths.
    for (auto& [path, bytes] : links.Streams()) streams[path] = bytes;
  } else {
    // The same tables serve each legacy generation; the file id has no part in them.
    streams = planfixtures::LegacyTablesWithEdgeCases().Streams();
  }
  // Set last, for both formats, so these default property sets win over any the table fixtures
  // brought.
  streams[kSummaryInformation] = planfixtures::PlanFixture::DefaultSummaryInformation();
  streams[kDocumentSummaryInformation] = planfixtures::PlanFixture::DefaultDocumentSummaryInformation();
  return streams;
}

}  // namespace planfuzz
