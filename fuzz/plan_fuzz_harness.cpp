/*
 * Turns a fuzz input into a compound document, reads it through the linked filter and reports what
 * the run left behind. InputWriter writes the layout that InputDocument reads, and both number a
 * chunk's target by its place in StreamPaths followed by StoragePaths, so a change to the order or
 * length of those lists changes what stored inputs mean. RunPlanInput builds the document, sets
 * the host's options, drives the filter with the chosen allocation failing, measures what leaked,
 * puts the options back and replays the result through the HTML and diff views. RunFault then
 * turns the result into one line of text.
 */
#include "fuzz/plan_fuzz_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "filter/entry_points.h"
#include "host/views/call_trace.h"
#include "host/diff/diff_report.h"
#include "host/diff/kept_plan.h"
#include "host/diff/plan_diff.h"
#include "host/views/document_replay.h"
#include "host/views/html_writer.h"
#include "fixtures/compound_writer.h"
#include "host/document/document_builder.h"
#include "host/compound/file_identification.h"
#include "host/engine/filter_library.h"
#include "host/engine/host_services.h"
#include "host/compound/host_stream.h"
#include "host/views/json_writer.h"
#include "host/engine/output_host.h"
#include "host/engine/support_filters.h"
#include "host/rtf/rtf_support_filter.h"
#include "platform/heap_test_controls.h"

namespace planfuzz {
namespace {

// The tables each generation keeps below its plan storage, and the streams of
// each, as the filter opens them.
struct TableStreams {
  const char* storage;
  std::vector<const char*> streams;
};

const std::vector<TableStreams>& BlockTableStreams() {
  // The order here is part of the input layout, since StreamPaths numbers the streams in it: the
  // assignment streams take selectors 0 to 3, the resource streams 4 to 9 and the task streams 10
  // to 15.
  static const std::vector<TableStreams> tables = {
      {"TBkndAssn", {"FixedMeta", "FixedData", "VarMeta", "Var2Data"}},
      {"TBkndRsc", {"FixedMeta", "FixedData", "VarMeta", "Var2Data", "Fixed2Meta", "Fixed2Data"}},
      {"TBkndTask", {"FixedMeta", "FixedData", "VarMeta", "Var2Data", "Fixed2Meta", "Fixed2Data"}},
      {"TBkndCal", {"FixedMeta", "FixedData", "VarMeta", "Var2Data", "Fixed2Meta", "Fixed2Data"}},
      {"TBkndCons", {"FixedMeta", "FixedData"}},
      {"TBkndOutlCode", {"FixedMeta", "FixedData", "VarMeta", "Var2Data"}},
  };
  return tables;
}

const std::vector<TableStreams>& LegacyTableStreams() {
  static const std::vector<TableStreams> tables = {
      {"TBkndRsc", {"FixFix   0", "FixDeferFix   0"}},
      {"TBkndAssn", {"FixFix   0", "FixDeferFix   0"}},
      {"TBkndTask", {"FixFix   0", "FixDeferFix   0"}},
      {"TBkndCons", {"FixFix   0"}},
      {"TBkndCal", {"FixFix   0", "FixDeferFix   0"}},
  };
  return tables;
}

// Offered for each generation, so an input can also make a storage whose table its generation has
// no streams for, such as TBkndOutlCode beside the legacy tables.
constexpr const char* kSubStorages[] = {"TBkndCal", "TBkndRsc", "TBkndAssn", "TBkndTask", "TBkndCons", "TBkndOutlCode"};
// The storages below the document that any generation opens: every plan
// storage, then every view storage, each once, in the order of the traits.
const std::vector<std::string>& TopStorages() {
  static const std::vector<std::string> storages = [] {
    std::vector<std::string> names;
    // A trait may hold a null name, which adds nothing. A name that several generations share
    // keeps the place of its first use.
    auto add = [&](const char* name) {
      if (name != nullptr && std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
    };
    for (const GenerationTraits& generation : kGenerations) add(generation.planStorage);
    for (const GenerationTraits& generation : kGenerations) add(generation.nextGenerationPlanStorage);
    for (const GenerationTraits& generation : kGenerations) add(generation.viewStorage);
    return names;
  }();
  return storages;
}
// The literals are split after the escape because the D and the C that follow are hex digits and
// would be read as part of it.
constexpr const char* kRootStreams[] = {"\x05" "SummaryInformation", "\x05" "DocumentSummaryInformation",
                                        "\x01" "CompObj"};

std::string ViewStorageName(uint16_t fileId) { return GenerationTraitsOf(fileId).viewStorage; }

// Option 112 by the three bits of header byte 2.
constexpr std::optional<uint32_t> kReaderBufferChoices[] = {planhost::kDefaultReaderBufferKiB, std::nullopt, 1, 2, 4,
                                                            16, 64, 0};

// Bound on first use and kept for the life of the process, so the runs share one library. If the
// entry points can't be bound no input could be run, hence the abort.
const planhost::FilterLibrary& LinkedFilter() {
  static const planhost::FilterLibrary* library = [] {
    std::string error;
    auto bound = planhost::FilterLibrary::FromEntryPoints(&VwGetInfo, &VwGetRtns, &error);
    if (bound == nullptr) {
      std::fprintf(stderr, "plan fuzz harness: %s\n", error.c_str());
      std::abort();
    }
    return bound.release();
  }();
  return *library;
}

// With this an empty input is valid: it reads as generation entry 0 with no option set and no
// chunks.
uint8_t At(const uint8_t* data, size_t size, size_t index) { return index < size ? data[index] : 0; }

}  // namespace

std::string PlanStorageName(uint16_t fileId) { return GenerationTraitsOf(fileId).planStorage; }

// A path's index is its chunk selector. A block table generation has 28 table streams, two view
// streams, Props and three root streams, 34 in all; a legacy one has 9 table streams and the three
// root streams, 12 in all.
std::vector<std::string> StreamPaths(uint16_t fileId) {
  const std::string plan = PlanStorageName(fileId) + "/";
  std::vector<std::string> paths;
  const bool blockTables = GenerationTraitsOf(fileId).BlockTableFormat();
  for (const TableStreams& table : blockTables ? BlockTableStreams() : LegacyTableStreams())
    for (const char* stream : table.streams) paths.push_back(plan + table.storage + "/" + stream);
  if (blockTables) {
    const std::string view = ViewStorageName(fileId) + "/CV_iew/";
    paths.push_back(view + "VarMeta");
    paths.push_back(view + "Var2Data");
    paths.push_back(plan + "Props");
  }
  for (const char* stream : kRootStreams) paths.emplace_back(stream);
  return paths;
}

// Selectors go on here where StreamPaths ends, so in a block table generation selector 34 is the
// first storage.
std::vector<std::string> StoragePaths(uint16_t fileId) {
  std::vector<std::string> paths = TopStorages();
  const std::string plan = PlanStorageName(fileId) + "/";
  for (const char* storage : kSubStorages) paths.push_back(plan + storage);
  paths.push_back(ViewStorageName(fileId) + "/CV_iew");
  return paths;
}

InputWriter::InputWriter(uint16_t fileId) : fileId_(fileId) {
  // Byte 0 holds the index in the table of ids, not the id itself; InputFileId maps it back.
  const auto* id = std::find(std::begin(kGenerationFileIds), std::end(kGenerationFileIds), fileId);
  bytes_.assign(kHeaderBytes, 0);
  bytes_[0] = static_cast<uint8_t>(id - std::begin(kGenerationFileIds));
}

InputWriter& InputWriter::Options(uint8_t byte1, uint8_t byte2, uint8_t failAllocation) {
  bytes_[1] = byte1;
  bytes_[2] = byte2;
  bytes_[3] = failAllocation;
  return *this;
}

// The length field has 16 bits and the selector 8, so the caller must keep size within
// kMaxChunkBytes and selector below 256; higher bits would be lost.
void InputWriter::AddChunk(size_t selector, const uint8_t* data, size_t size) {
  bytes_.push_back(static_cast<uint8_t>(selector));
  bytes_.push_back(static_cast<uint8_t>(size & 0xFF));
  bytes_.push_back(static_cast<uint8_t>(size >> 8));
  bytes_.insert(bytes_.end(), data, data + size);
}

bool InputWriter::AddStream(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::vector<std::string> paths = StreamPaths(fileId_);
  const auto found = std::find(paths.begin(), paths.end(), path);
  if (found == paths.end()) return false;
  const auto selector = static_cast<size_t>(found - paths.begin());
  size_t offset = 0;
  // The body runs at least once, so an empty stream still gets a chunk and exists in the document.
  // A stream of 70000 bytes becomes chunks of 65535 and 4465 bytes, which InputDocument appends to
  // each other again.
  do {
    const size_t size = std::min(kMaxChunkBytes, bytes.size() - offset);
    AddChunk(selector, bytes.data() + offset, size);
    offset += size;
  } while (offset < bytes.size());
  return true;
}

bool InputWriter::AddStorage(const std::string& path) {
  const std::vector<std::string> storages = StoragePaths(fileId_);
  const auto found = std::find(storages.begin(), storages.end(), path);
  if (found == storages.end()) return false;
  // The selector alone makes the storage. InputDocument steps over the bytes of a storage chunk,
  // so none are written.
  AddChunk(StreamPaths(fileId_).size() + static_cast<size_t>(found - storages.begin()), nullptr, 0);
  return true;
}

uint16_t InputFileId(const uint8_t* data, size_t size) {
  return kGenerationFileIds[At(data, size, 0) % std::size(kGenerationFileIds)];
}

std::vector<uint8_t> InputDocument(const uint8_t* data, size_t size) {
  const uint16_t fileId = InputFileId(data, size);
  const uint8_t moreOptions = At(data, size, 2);

  // The selectors of one input are few; resolve them once.
  const std::vector<std::string> streams = StreamPaths(fileId);
  const std::vector<std::string> storages = StoragePaths(fileId);
  std::vector<std::vector<uint8_t>> streamBytes(streams.size());
  // Kept apart from the bytes because a stream named by an empty chunk is written empty, while one
  // that was not named is left out of the document.
  std::vector<bool> streamNamed(streams.size(), false);
  std::vector<bool> storageNamed(storages.size(), false);
  size_t position = kHeaderBytes;
  while (position < size) {
    const size_t selector = data[position] % (streams.size() + storages.size());
    const size_t length = At(data, size, position + 1) | static_cast<size_t>(At(data, size, position + 2)) << 8;
    // Moves past the header, or to the end when the header is cut short, so each turn advances and
    // the loop ends.
    position = std::min(size, position + kChunkHeaderBytes);
    // A final chunk 02 05 00 AA BB selects entry 2 and asks for 5 bytes; 2 are left, so taken is
    // 2.
    const size_t taken = std::min(length, size - position);
    if (selector < streams.size()) {
      streamNamed[selector] = true;
      streamBytes[selector].insert(streamBytes[selector].end(), data + position, data + position + taken);
    } else {
      storageNamed[selector - streams.size()] = true;
    }
    position += taken;
  }

  planfixtures::CompoundDocumentWriter writer;
  // Without this a plan storage would exist just when a chunk names it or something below it.
  if ((moreOptions & kNoPlanStorage) == 0) writer.AddStorage(PlanStorageName(fileId));
  for (size_t i = 0; i < storages.size(); ++i)
    if (storageNamed[i]) writer.AddStorage(storages[i]);
  for (size_t i = 0; i < streams.size(); ++i)
    if (streamNamed[i]) writer.AddStream(streams[i], std::move(streamBytes[i]));
  return writer.Bytes();
}

PlanRunResult RunPlanInput(const uint8_t* data, size_t size) {
  PlanRunResult result;
  const uint16_t fileId = InputFileId(data, size);
  result.fileId = fileId;
  const uint8_t options = At(data, size, 1);
  const uint8_t moreOptions = At(data, size, 2);
  const uint32_t failAllocation = FailedAllocation(At(data, size, 3));

  const std::vector<uint8_t> file = InputDocument(data, size);
  // The early returns leave the leak counts at 0 and sameAsItself true; documentWritten tells
  // whether the writer or the opening of the stream gave up.
  if (file.empty()) return result;
  result.documentWritten = true;

  planhost::HostStreamOptions streamOptions;
  streamOptions.offer64BitPositions = (options & k32BitPositions) == 0;
  const std::string displayPath = (moreOptions & kNoDisplayPath) != 0 ? std::string() : "/fuzz/plan.mpp";
  HostStream* document = planhost::OpenDocumentMemory(file, displayPath, streamOptions);
  if (document == nullptr) return result;
  // The result isn't used: the filter is driven with the file id the input chose, whatever is
  // identified here.
  planhost::IdentifyPlanFile(document);

  planhost::OutputHost output;
  planhost::DocumentBuilder builder;
  output.AddSink(&builder);
  std::unique_ptr<planhost::CallTrace> trace;
  if ((moreOptions & kKeepTrace) != 0) {
    trace = std::make_unique<planhost::CallTrace>();
    output.AddSink(trace.get());
  }
  output.SetRefuseTextBuffers((options & kRefuseTextBuffers) != 0);
  planhost::BreakPolicy policy;
  policy.stopEveryRecords = options & kStopEveryMask;
  policy.saveAndRestore = (options & kSaveAndRestore) != 0;

  // The reader buffer option outlives the run, so the value found is kept and put back below;
  // otherwise one input would change how the next one reads.
  const std::optional<uint32_t> readerBufferBefore = planhost::ReaderBufferOption();
  // The low three bits index the choices: 3 gives 2 KiB, 5 gives 16 KiB and 1 leaves the option
  // unset.
  planhost::SetReaderBufferOption(kReaderBufferChoices[moreOptions & kReaderBufferMask]);
  // The notes and the view objects run the host's own RTF filter nested in
  // the plan filter, whatever a test registered before; or none at all.
  if ((moreOptions & kNoSupportFilter) != 0)
    planhost::UnregisterSupportFilter(kSupportFilterFileId);
  else
    planhost::RegisterSupportFilter(kSupportFilterFileId, planhost::RtfSupportFilterRoutines());
  const int64_t supportFiltersBefore = planhost::OpenSupportFilterCount();
  // Counted with the document already open and compared before it is closed, so blocks its stream
  // took on opening are in both counts and cancel out.
  const int64_t liveBefore = PlatformLiveBlocks();
  // Armed just around the drive. It is set back to 0 before the counts are compared and the views
  // run, so a failure that was not reached can't strike later code.
  PlatformFailAllocation(failAllocation);
  result.run = planhost::DriveDocument(LinkedFilter(), document, fileId, output, policy, trace.get());
  PlatformFailAllocation(0);
  result.leakedBlocks = PlatformLiveBlocks() - liveBefore;
  result.leakedSupportFilters = planhost::OpenSupportFilterCount() - supportFiltersBefore;
  planhost::RestoreDefaultSupportFilters();
  planhost::SetReaderBufferOption(readerBufferBefore);
  planhost::CloseStream(document);

  // As the host's own reading does: what is still owed (the open section, an
  // object whose block never closed, the warnings) is handed on.
  builder.Finish();
  const planhost::Document& built = builder.Result();
  result.json = planhost::DocumentJson(built);
  // The rendered text is dropped; the call is there to run the rendering.
  if (trace != nullptr) trace->Text();

  // The views that take the document whole: the HTML page, and diff, of
  // the plan against itself (which must find nothing) and against none.
  size_t written = 0;
  // The views write into this counter, so their whole output is produced without being stored.
  const auto count = [&written](std::string_view text) { written += text.size(); };
  planhost::HtmlWriter page(built.file, built.formatId, built.formatName, count);
  planhost::ReplayDocument(built, page);
  page.Flush();
  planhost::PlanKeeper keeper;
  planhost::ReplayDocument(built, keeper);
  result.sameAsItself = planhost::ComparePlans(keeper.plan, keeper.plan).Same();
  // The empty plan is on the left for the text and on the right for the JSON, so the comparison
  // runs with a side missing in both directions.
  const planhost::KeptPlan none;
  planhost::WriteDiffText(planhost::ComparePlans(none, keeper.plan), count);
  planhost::WriteDiffJson(planhost::ComparePlans(keeper.plan, none), count);
  return result;
}

// The checks run in a fixed order and the first that fails is the one reported, so a leak hides a
// stall or a failed self-comparison of the same run.
std::string RunFault(const PlanRunResult& result) {
  if (result.leakedBlocks != 0)
    return "file id " + std::to_string(result.fileId) + ": " + std::to_string(result.leakedBlocks) +
           " filter heap blocks still allocated after the document was closed";
  if (result.leakedSupportFilters != 0)
    return "file id " + std::to_string(result.fileId) + ": " + std::to_string(result.leakedSupportFilters) +
           " support filters opened and not closed";
  if (result.run.stalled) return "file id " + std::to_string(result.fileId) + ": " + result.run.stallReason;
  if (!result.sameAsItself) return "file id " + std::to_string(result.fileId) + ": diff found the plan not the same as itself";
  return {};
}

}  // namespace planfuzz
