#include "bench/conversion.h"

#include "platform/platform.h"

#include <benchmark/benchmark.h>
#include <gsf/gsf.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/entry_points.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "host/engine/filter_library.h"
#include "host/diff/diff_report.h"
#include "host/diff/kept_plan.h"
#include "host/diff/plan_diff.h"
#include "host/views/csv_writer.h"
#include "host/views/html_writer.h"
#include "host/views/json_writer.h"
#include "host/views/jsonl_writer.h"
#include "host/views/text_writer.h"

namespace planbench {
namespace {

const planhost::FilterLibrary& LinkedFilter() {
  // Bound once, on the first call, and then shared by every conversion. The first conversion in a
  // process therefore also pays for the binding.
  static const planhost::FilterLibrary* library = [] {
    std::string error;
    auto bound = planhost::FilterLibrary::FromEntryPoints(&VwGetInfo, &VwGetRtns, &error);
    if (bound == nullptr) {
      std::fprintf(stderr, "conversion benchmark: %s\n", error.c_str());
      std::abort();
    }
    // Ownership is given up on purpose: the library lives until the process ends, so the returned
    // reference stays valid.
    return bound.release();
  }();
  return *library;
}

// Counts the records on their way to the view.
class RecordCounter : public planhost::RelayingConsumer {
 public:
  using RelayingConsumer::RelayingConsumer;
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    // Counted before relaying, so a record is included whatever the view does with it.
    ++records;
    RelayingConsumer::Record(section, values);
  }
  uint32_t records = 0;
};

// A view writing into a count of its bytes.
template <typename Writer, typename... Arguments>
uint32_t Write(HostStream* document, uint16_t fileId, Conversion& conversion, Arguments&&... arguments) {
  Writer writer(std::forward<Arguments>(arguments)...);
  // Declared after the writer it relays to, so it is destroyed first.
  RecordCounter counter(writer);
  conversion.openStatus = planhost::StreamDocument(LinkedFilter(), document, fileId, counter).openStatus;
  // Must come before the return, while the writer still exists, so that anything it holds back
  // reaches the byte count.
  writer.Flush();
  return counter.records;
}

// As the tool converts: the view written as the document comes, here into
// a count of its bytes.
Conversion Convert(HostStream* document, const std::string& name, View view) {
  Conversion conversion;
  if (document == nullptr) return conversion;
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (identification.fileId) {
    const uint16_t fileId = *identification.fileId;
    size_t& bytes = conversion.jsonBytes;
    const auto count = [&bytes](std::string_view text) { bytes += text.size(); };
    switch (view) {
      case View::kJson:
      case View::kJsonDisplay:
        conversion.records = Write<planhost::JsonDocumentWriter>(
            document, fileId, conversion, name, fileId, planhost::FormatName(fileId), count,
            view == View::kJson ? planhost::ValueMode::kTyped : planhost::ValueMode::kDisplay);
        break;
      case View::kJsonLines:
        conversion.records = Write<planhost::JsonLinesWriter>(document, fileId, conversion, name, fileId,
                                                              planhost::FormatName(fileId), count);
        break;
      case View::kCsv:
      case View::kCsvDisplay:
        conversion.records = Write<planhost::CsvWriter>(
            document, fileId, conversion, [&count](const planhost::Section&) -> planhost::CsvWriter::Output { return count; },
            planhost::CsvOptions{.values = view == View::kCsv ? planhost::ValueMode::kTyped : planhost::ValueMode::kDisplay});
        break;
      case View::kText:
        conversion.records = Write<planhost::TextWriter>(document, fileId, conversion, count);
        break;
      case View::kHtml:
        conversion.records = Write<planhost::HtmlWriter>(document, fileId, conversion, name, fileId,
                                                         planhost::FormatName(fileId), count);
        break;
      case View::kDiff: {
        // Both sides from the one open document, read one after the other.
        planhost::PlanKeeper sides[2];
        for (planhost::PlanKeeper& side : sides) {
          RecordCounter counter(side);
          conversion.openStatus = planhost::StreamDocument(LinkedFilter(), document, fileId, counter).openStatus;
          conversion.records = counter.records;
        }
        planhost::WriteDiffText(planhost::ComparePlans(sides[0].plan, sides[1].plan), count);
        break;
      }
    }
  }
  planhost::CloseStream(document);
  return conversion;
}

// Reads every byte of every stream below a storage.
uint64_t ReadAllStreams(GsfInfile* storage) {
  uint64_t total = 0;
  const int children = gsf_infile_num_children(storage);
  for (int i = 0; i < children; ++i) {
    GsfInput* child = gsf_infile_child_by_index(storage, i);
    if (child == nullptr) continue;
    // In a compound file libgsf presents plain streams as infiles too, with a child count of -1,
    // so the type test alone would not tell a stream from a storage. An empty storage has 0
    // children and still recurses.
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      total += ReadAllStreams(GSF_INFILE(child));
    } else {
      guint8 buffer[64 * 1024];
      for (gsf_off_t left = gsf_input_remaining(child); left > 0;) {
        // A stream of 150000 bytes is read as 65536, 65536 and 18928.
        const size_t n = static_cast<size_t>(std::min<gsf_off_t>(left, sizeof buffer));
        // A failed read ends this stream only; the bytes already read stay in the total.
        if (gsf_input_read(child, n, buffer) == nullptr) break;
        benchmark::DoNotOptimize(buffer[0]);
        total += n;
        left -= static_cast<gsf_off_t>(n);
      }
    }
    g_object_unref(child);
  }
  return total;
}

}  // namespace

uint64_t ReadFloor(const std::string& path) {
  GsfInput* input = gsf_input_stdio_new(path.c_str(), nullptr);
  if (input == nullptr) return 0;
  GsfInfile* root = gsf_infile_msole_new(input, nullptr);
  // The infile keeps its own reference to the input, so this one can go at once, also when root is
  // null.
  g_object_unref(input);
  // 0 stands for a file that can't be opened or isn't a compound file, the same as for one without
  // stream bytes.
  if (root == nullptr) return 0;
  const uint64_t total = ReadAllStreams(root);
  g_object_unref(root);
  return total;
}

Conversion ConvertFile(const std::string& path, View view) {
  std::string error;
  // The error text is dropped; a failed open shows only as the default Conversion. The path also
  // serves as the document name in the views that take one.
  return Convert(planhost::OpenDocumentFile(path, &error), path, view);
}

Conversion ConvertFileWithin(const std::string& path, uint64_t maxMemoryBytes) {
  Conversion conversion;
  std::string error;
  HostStream* document = planhost::OpenDocumentFile(path, &error);
  if (document == nullptr) return conversion;
  const planhost::Identification identification = planhost::IdentifyPlanFile(document);
  if (identification.fileId) {
    const uint16_t fileId = *identification.fileId;
    planhost::JsonDocumentWriter writer(path, fileId, planhost::FormatName(fileId),
                                        [&conversion](std::string_view text) { conversion.jsonBytes += text.size(); });
    RecordCounter counter(writer);
    planhost::BreakPolicy policy;
    policy.stopAtHeapCeiling = true;
    PlatformSetThreadHeapLimit(maxMemoryBytes);
    conversion.openStatus = planhost::StreamDocument(LinkedFilter(), document, fileId, counter, policy).openStatus;
    conversion.overMemory = PlatformThreadHeapLimitReached() != 0;
    PlatformSetThreadHeapLimit(0);
    writer.Flush();
    conversion.records = counter.records;
  }
  planhost::CloseStream(document);
  return conversion;
}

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

}  // namespace planbench
