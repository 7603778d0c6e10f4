#include "cli/conversion.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "cli/output_file.h"
#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/engine/driver.h"
#include "host/engine/filter_library.h"
#include "host/engine/output_host.h"
#include "host/views/call_trace.h"
#include "host/views/chunked_text.h"
#include "host/views/csv_writer.h"
#include "host/views/document_replay.h"
#include "host/views/html_writer.h"
#include "host/views/json_writer.h"
#include "host/views/jsonl_writer.h"
#include "host/views/text_writer.h"
#include "planfilter/exit_codes.h"
#include "platform/platform.h"

namespace plancli {
namespace {

int ExitCodeOfStatus(uint16_t status) {
  switch (status) {
    case kOpenOk: return kExitOk;
    case kOpenPropertiesUnreadable: return kExitBadProperties;
    case kOpenPasswordProtected: return kExitPasswordProtected;
    case kOpenNotAPlanFile: return kExitNotAPlan;
    case kOpenGenerationMismatch: return kExitWrongGeneration;
    default: return kExitFilterFailure;
  }
}

std::string ReasonOfStatus(uint16_t status) {
  switch (status) {
    case kOpenPropertiesUnreadable: return "its summary properties are missing or unreadable";
    case kOpenPasswordProtected: return "the plan is password-protected";
    case kOpenNotAPlanFile: return "not a plan file of that generation";
    case kOpenGenerationMismatch: return "the file is of a later generation than its file id says";
    default: return "the filter refused it (status " + std::to_string(status) + ")";
  }
}

Outcome Failed(int exitCode, std::string reason) {
  Outcome outcome;
  outcome.exitCode = exitCode;
  outcome.reason = std::move(reason);
  return outcome;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Keeps the warnings' messages on their way to the writer.
class WarningCounter : public planhost::RelayingConsumer {
 public:
  using RelayingConsumer::RelayingConsumer;
  void End(std::vector<planhost::Warning> warnings) override {
    for (const planhost::Warning& warning : warnings) messages_.push_back(warning.message);
    RelayingConsumer::End(std::move(warnings));
  }
  size_t Warnings() const { return messages_.size(); }
  std::vector<std::string> TakeMessages() { return std::move(messages_); }
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    ++records_;
    RelayingConsumer::Record(section, values);
  }
  size_t Records() const { return records_; }

 private:
  std::vector<std::string> messages_;
  size_t records_ = 0;
};

// The outputs of one conversion: one, or one per section for csv into a
// folder. They are committed together when the conversion succeeds.
class Outputs {
 public:
  explicit Outputs(OutputTarget target) : target_(std::move(target)) {}

  OutputFile& Single() {
    if (files_.empty()) {
      if (target_.createParents) CreateFolder(std::filesystem::path(target_.path).parent_path());
      files_.push_back(std::make_unique<OutputFile>(target_.path));
    }
    return *files_.front();
  }

  // The file of a csv table: in the target folder, named after the section
  // (a second section of the same name gets "-2" and so on).
  OutputFile& ForSection(const std::string& sectionName) {
    if (!target_.folder) return Single();
    std::string name = planhost::SectionFileName(sectionName);
    const std::string stem = name.substr(0, name.size() - 4);
    for (int n = 2; !names_.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + ".csv";
    CreateFolder(target_.path);
    files_.push_back(std::make_unique<OutputFile>((std::filesystem::path(target_.path) / name).string()));
    return *files_.back();
  }

  // The first failure of any output, as "PATH: reason".
  std::optional<std::string> Failure() const {
    for (const auto& file : files_)
      if (file->Failed()) return file->Error();
    return std::nullopt;
  }

  std::optional<std::string> Commit() {
    // A document without sections still gets its folder.
    if (target_.folder && files_.empty() && !CreateFolder(target_.path)) return folderError_;
    for (const auto& file : files_)
      if (!file->Commit()) {
        Discard();
        return file->Error();
      }
    return std::nullopt;
  }

  void Discard() {
    for (const auto& file : files_) file->Discard();
  }

 private:
  // A failure shows when the file in it cannot be created.
  bool CreateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || std::filesystem::create_directories(folder, error) || !error) return true;
    folderError_ = folder.string() + ": " + error.message();
    return false;
  }

  OutputTarget target_;
  std::string folderError_;
  std::vector<std::unique_ptr<OutputFile>> files_;
  std::set<std::string> names_;
};

// The writer of a format, and the same writer as the chunked text that
// hands on its last text when flushed.
struct View {
  std::unique_ptr<planhost::DocumentConsumer> writer;
  planhost::ChunkedText* text = nullptr;

  template <typename Writer, typename... Arguments>
  static View Of(Arguments&&... arguments) {
    auto writer = std::make_unique<Writer>(std::forward<Arguments>(arguments)...);
    View view;
    view.text = writer.get();
    view.writer = std::move(writer);
    return view;
  }
};

View MakeView(const ConversionSettings& settings, const std::string& file, uint16_t fileId, Outputs& outputs) {
  const auto single = [&outputs](std::string_view text) { outputs.Single().Write(text); };
  switch (settings.format) {
    case Format::Json:
      return View::Of<planhost::JsonDocumentWriter>(file, fileId, planhost::FormatName(fileId), single,
                                                    settings.values);
    case Format::JsonLines:
      return View::Of<planhost::JsonLinesWriter>(file, fileId, planhost::FormatName(fileId), single,
                                                 settings.values);
    case Format::Text:
      return View::Of<planhost::TextWriter>(single);
    case Format::Html:
      return View::Of<planhost::HtmlWriter>(file, fileId, planhost::FormatName(fileId), single);
    case Format::Csv:
    case Format::Trace:  // a trace has no view: ConvertFile writes it itself
      break;
  }
  return View::Of<planhost::CsvWriter>(
      [&outputs](const planhost::Section& section) -> planhost::CsvWriter::Output {
        OutputFile* table = &outputs.ForSection(section.name);
        return [table](std::string_view text) { table->Write(text); };
      },
      planhost::CsvOptions{.keepFormulas = settings.keepFormulas, .values = settings.values});
}

// A plan file open for the filter, with the file id it is read as.
struct OpenPlan {
  struct Closer {
    void operator()(HostStream* stream) const { planhost::CloseStream(stream); }
  };
  std::unique_ptr<HostStream, Closer> document;
  uint16_t fileId = 0;
};

// Opens input and finds its file id (or takes the settings'); a file that
// is missing, unreadable, not a plan or of a file id the filter does not
// read gives the outcome of that.
std::optional<Outcome> Open(const std::string& input, const ConversionSettings& settings,
                            const planhost::FilterLibrary& library, OpenPlan& plan) {
  // A missing or unreadable file gets its own reason before anything else.
  if (access(input.c_str(), R_OK) != 0) return Failed(kExitCannotRead, std::strerror(errno));
  std::string error;
  plan.document.reset(planhost::OpenDocumentFile(input, &error));
  if (plan.document == nullptr) return Failed(kExitCannotRead, error);
  if (settings.fileId) {
    plan.fileId = *settings.fileId;
  } else {
    const planhost::Identification identification = planhost::IdentifyPlanFile(plan.document.get());
    if (identification.damaged) return Failed(kExitDamaged, identification.reason);
    if (!identification.fileId) return Failed(kExitNotAPlan, "not a plan file (" + identification.reason + ")");
    plan.fileId = *identification.fileId;
  }
  if (!library.HandlesFileId(plan.fileId))
    return Failed(kExitUsage, "file id " + std::to_string(plan.fileId) + " is not one the filter reads");
  return std::nullopt;
}

// The outcome of a run that did not end well. A refusal or a failure that
// the memory ceiling caused is the ceiling's.
std::optional<Outcome> FailureOf(const planhost::DocumentRun& run, bool overMemory) {
  if (overMemory) {
    Outcome failed = Failed(kExitFilterFailure, "needed more memory than --max-memory allows");
    failed.overMemory = true;
    return failed;
  }
  if (!run.allocated) return Failed(kExitFilterFailure, "the filter could not allocate an instance");
  if (run.openStatus != kOpenOk) return Failed(ExitCodeOfStatus(run.openStatus), ReasonOfStatus(run.openStatus));
  if (run.cancelled) {
    Outcome cancelled = Failed(kExitFilterFailure, "took too long");
    cancelled.timedOut = true;
    return cancelled;
  }
  if (run.stalled) return Failed(kExitFilterFailure, run.stallReason);
  return std::nullopt;
}

// The ceiling holds for this thread while the filter reads the file.
class HeapCeiling {
 public:
  explicit HeapCeiling(uint64_t bytes) { PlatformSetThreadHeapLimit(bytes); }
  ~HeapCeiling() { PlatformSetThreadHeapLimit(0); }
  HeapCeiling(const HeapCeiling&) = delete;
  HeapCeiling& operator=(const HeapCeiling&) = delete;
  bool Reached() const { return PlatformThreadHeapLimitReached() != 0; }
};

// The call trace: the filter is loaded again for it, so that it begins
// with the filter's info and table requests. The trace is the account of
// the run, whatever its end: it is kept.
Outcome TraceFile(const std::string& input, const OutputTarget& target, const ConversionSettings& settings,
                  const planhost::FilterLibrary& library, const std::atomic<bool>* cancel) {
  OpenPlan plan;
  if (std::optional<Outcome> failure = Open(input, settings, library, plan)) return *failure;
  std::string error;
  planhost::CallTrace trace;
  const std::string path = settings.filterPath.empty() ? planhost::FilterLibrary::DefaultPath() : settings.filterPath;
  const std::unique_ptr<planhost::FilterLibrary> traced = planhost::FilterLibrary::Load(path, &error, &trace);
  if (traced == nullptr) return Failed(kExitFilterFailure, "cannot load the filter: " + error);
  planhost::BreakPolicy policy{settings.stopEvery, settings.saveRestore};
  policy.cancel = cancel;
  HeapCeiling ceiling(settings.maxMemoryBytes);
  planhost::OutputHost output;
  output.AddSink(&trace);
  const planhost::DocumentRun run = planhost::DriveDocument(*traced, plan.document.get(), plan.fileId, output, policy, &trace);
  Outputs outputs(target);
  outputs.Single().Write(trace.Text());
  if (std::optional<std::string> failure = outputs.Commit()) return Failed(kExitCannotWrite, *failure);
  if (std::optional<Outcome> failure = FailureOf(run, ceiling.Reached())) return *failure;
  return Outcome{};
}

}  // namespace

Outcome ReadFile(const std::string& input, const ConsumerFor& consumerFor, const ConversionSettings& settings,
                 const planhost::FilterLibrary& library, const std::atomic<bool>* cancel) {
  OpenPlan plan;
  if (std::optional<Outcome> failure = Open(input, settings, library, plan)) return *failure;
  planhost::BreakPolicy policy{settings.stopEvery, settings.saveRestore};
  policy.cancel = cancel;
  policy.stopAtHeapCeiling = settings.maxMemoryBytes != 0;
  planhost::DocumentConsumer* head = &consumerFor(plan.fileId);
  std::optional<planhost::PopulatedFields> populated;
  if (settings.populated) {
    populated.emplace(*head);
    head = &*populated;
  }
  std::optional<planhost::SelectingConsumer> selecting;
  if (!settings.selection.sections.empty() || !settings.selection.fields.empty()) {
    selecting.emplace(settings.selection, *head);
    head = &*selecting;
  }
  WarningCounter counter(*head);
  planhost::DocumentRun run;
  bool overMemory;
  {
    HeapCeiling ceiling(settings.maxMemoryBytes);
    if (settings.streaming) {
      run = planhost::StreamDocument(library, plan.document.get(), plan.fileId, counter, policy);
    } else {
      planhost::DocumentReading reading =
          planhost::ReadDocument(library, plan.document.get(), plan.fileId, FileNameOf(input), policy);
      run = reading.run;
      if (run.openStatus == kOpenOk && !run.cancelled) planhost::ReplayDocument(reading.document, counter);
    }
    overMemory = ceiling.Reached();
  }
  if (std::optional<Outcome> failure = FailureOf(run, overMemory)) return *failure;
  Outcome outcome;
  outcome.warnings = counter.Warnings();
  outcome.warningMessages = counter.TakeMessages();
  outcome.records = counter.Records();
  if (settings.strict && outcome.warnings != 0) {
    outcome.exitCode = kExitWarnings;
    outcome.reason = "read with " + std::to_string(outcome.warnings) +
                     (outcome.warnings == 1 ? " warning" : " warnings") + " (--strict)";
  }
  if (selecting) {
    outcome.unmatchedSections = selecting->UnmatchedSections();
    outcome.unmatchedFields = selecting->UnmatchedFields();
    outcome.sectionNames = selecting->SectionNames();
    outcome.fieldKeys = selecting->FieldKeys();
  }
  return outcome;
}

Outcome ConvertFile(const std::string& input, const OutputTarget& target, const ConversionSettings& settings,
                    const planhost::FilterLibrary& library, const std::atomic<bool>* cancel) {
  if (settings.format == Format::Trace) return TraceFile(input, target, settings, library, cancel);
  Outputs outputs(target);
  View view;
  const ConsumerFor viewFor = [&](uint16_t fileId) -> planhost::DocumentConsumer& {
    view = MakeView(settings, FileNameOf(input), fileId, outputs);
    return *view.writer;
  };
  Outcome outcome = ReadFile(input, viewFor, settings, library, cancel);
  if (outcome.exitCode != kExitOk) {
    outputs.Discard();
    return outcome;
  }
  if (settings.unmatchedNamesFail) {
    std::string error = UnmatchedNamesError(outcome.unmatchedSections, outcome.sectionNames, "section");
    if (error.empty()) error = UnmatchedNamesError(outcome.unmatchedFields, outcome.fieldKeys, "field");
    if (!error.empty()) {
      outputs.Discard();
      return Failed(kExitUsage, error);
    }
  }
  view.text->Flush();
  if (std::optional<std::string> failure = outputs.Commit()) return Failed(kExitCannotWrite, *failure);
  return outcome;
}

// A size in bytes: a whole number with an optional K, M or G (powers of 1024).
std::optional<uint64_t> ByteCount(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12 || text.size() > digits + 1) return std::nullopt;
  uint64_t bytes = std::stoull(text.substr(0, digits));
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'K': case 'k': bytes <<= 10; break;
      case 'M': case 'm': bytes <<= 20; break;
      case 'G': case 'g': bytes <<= 30; break;
      default: return std::nullopt;
    }
  }
  return bytes;
}

std::string UnmatchedNamesError(const std::vector<std::string>& unmatched, const std::vector<std::string>& there,
                                const char* what) {
  if (unmatched.empty()) return {};
  std::string error = std::string("no ") + what + (unmatched.size() == 1 ? "" : "s") + " named ";
  for (size_t i = 0; i < unmatched.size(); ++i) error += (i == 0 ? "'" : ", '") + unmatched[i] + "'";
  if (there.empty()) return error + " (the plan has none)";
  // A plan's task section alone has hundreds of fields: the first of them
  // show the form of the names.
  constexpr size_t kMostNamesListed = 40;
  error += std::string(" (the ") + what + "s there are: ";
  for (size_t i = 0; i < there.size() && i < kMostNamesListed; ++i) error += (i == 0 ? "" : ", ") + there[i];
  if (there.size() > kMostNamesListed) error += ", and " + std::to_string(there.size() - kMostNamesListed) + " more";
  return error + ")";
}

}  // namespace plancli
