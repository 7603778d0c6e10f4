// libplanreader: the reading API over the tool's own reading of one file
// (cli/conversion.h), so that a program and the tool read a plan alike.
#include "planfilter/read_plan.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "cli/conversion.h"
#include "host/compound/file_identification.h"
#include "host/document/document_builder.h"
#include "host/engine/filter_library.h"
#include "host/views/json_text.h"
#include "platform/platform.h"

namespace planfilter {
namespace {

// The filters loaded so far, by path, kept loaded for the process's life:
// a program that reads many plans loads the filter once. One library
// serves readings on any number of threads, as the tool's batch shares it.
const planhost::FilterLibrary* LoadedFilter(const std::string& requested, std::string* error) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<planhost::FilterLibrary>> loaded;
  const std::string path = requested.empty() ? planhost::FilterLibrary::DefaultPath() : requested;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = loaded.find(path);
  if (found != loaded.end()) return found->second.get();
  std::unique_ptr<planhost::FilterLibrary> library = planhost::FilterLibrary::Load(path, error);
  if (library == nullptr) return nullptr;
  return loaded.emplace(path, std::move(library)).first->second.get();
}

plancli::ConversionSettings SettingsOf(const ReadOptions& options) {
  plancli::ConversionSettings settings;
  settings.selection.sections = options.sections;
  settings.selection.fields = options.fields;
  settings.values = options.values;
  settings.populated = options.populated;
  settings.maxMemoryBytes = options.maxMemoryBytes;
  settings.strict = options.strict;
  settings.filterPath = options.filterPath;
  return settings;
}

// Takes a reading's outcome into the API's, with the warnings the
// document handed over. A reading the caller stopped ended well, and what
// it did not reach is not missing.
void Conclude(const plancli::Outcome& outcome, bool stopped, std::vector<planhost::Warning> warnings,
              ReadOutcome& result) {
  result.warnings = std::move(warnings);
  if (stopped && !outcome.overMemory && (outcome.exitCode == kExitOk || outcome.timedOut)) return;
  if (outcome.exitCode != kExitOk) {
    result.exitCode = outcome.exitCode;
    result.reason = outcome.overMemory ? "needed more memory than maxMemoryBytes allows" : outcome.reason;
    return;
  }
  // A name of the options that the plan lacks is a bad option, as it is
  // for the tool, and the reason lists the names there are.
  result.unmatchedSections = outcome.unmatchedSections;
  result.unmatchedFields = outcome.unmatchedFields;
  std::string error = plancli::UnmatchedNamesError(outcome.unmatchedSections, outcome.sectionNames, "section");
  if (error.empty()) error = plancli::UnmatchedNamesError(outcome.unmatchedFields, outcome.fieldKeys, "field");
  if (!error.empty()) {
    result.exitCode = kExitUsage;
    result.reason = std::move(error);
  }
}

bool LoadFailed(const std::string& filterPath, const planhost::FilterLibrary*& library, ReadOutcome& result) {
  std::string error;
  library = LoadedFilter(filterPath, &error);
  if (library != nullptr) return false;
  result.exitCode = kExitFilterFailure;
  result.reason = "cannot load the filter: " + error;
  return true;
}

// Keeps the whole document, named as the tool names it. Under a memory
// ceiling, what it keeps of each record is charged to it beside the
// filter's heap, so that the ceiling bounds the document too.
class Collector : public planhost::DocumentCollector {
 public:
  explicit Collector(bool charging) : charging_(charging) {}

  void Name(const std::string& path, uint16_t fileId) {
    document.file = std::filesystem::path(path).filename().string();
    document.formatId = fileId;
    document.formatName = planhost::FormatName(fileId);
  }

  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    if (charging_) PlatformChargeThreadHeap(static_cast<int64_t>(BytesKept(values)));
    DocumentCollector::Record(section, values);
  }

 private:
  static size_t BytesKept(const std::vector<planhost::FieldValue>& values) {
    const size_t inPlace = std::string().capacity();  // a short text takes no block of its own
    size_t bytes = sizeof(values) + values.capacity() * sizeof(planhost::FieldValue);
    for (const planhost::FieldValue& value : values)
      if (value.text.capacity() > inPlace) bytes += value.text.capacity() + 1;
    return bytes;
  }

  const bool charging_;
};

// Hands each record to the callback until it asks to stop, and then asks
// the reading to stop at its next record.
class RecordHandOver : public planhost::DocumentConsumer {
 public:
  RecordHandOver(const RecordCallback& callback, planhost::ValueMode mode, std::atomic<bool>& stop)
      : callback_(callback), mode_(mode), stop_(stop) {}

  void Properties(std::vector<planhost::Property>) override {}
  void OpenSection() override {}
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    if (stopped_) return;
    bool goOn = false;
    // Nothing may unwind through the filter's frames: the callback's
    // exception waits until the reading is over.
    try {
      goOn = callback_(section, reader_.Read(section, values, mode_));
    } catch (...) {
      thrown_ = std::current_exception();
    }
    ++records_;
    if (!goOn) {
      stopped_ = true;
      stop_.store(true, std::memory_order_relaxed);
    }
  }
  void CloseSection(const planhost::Section&) override {}
  void Object(const planhost::EmbeddedObject&) override {}
  void End(std::vector<planhost::Warning> warnings) override { warnings_ = std::move(warnings); }

  std::vector<planhost::Warning> TakeWarnings() { return std::move(warnings_); }
  size_t Records() const { return records_; }
  bool Stopped() const { return stopped_; }
  std::exception_ptr Thrown() const { return thrown_; }

 private:
  const RecordCallback& callback_;
  const planhost::ValueMode mode_;
  std::atomic<bool>& stop_;
  RecordValues reader_;
  std::vector<planhost::Warning> warnings_;
  size_t records_ = 0;
  bool stopped_ = false;
  std::exception_ptr thrown_;
};

}  // namespace

ReadResult ReadPlan(const std::string& path, const ReadOptions& options) {
  ReadResult result;
  const planhost::FilterLibrary* library = nullptr;
  if (LoadFailed(options.filterPath, library, result)) return result;
  Collector collector(options.maxMemoryBytes != 0);
  const plancli::ConsumerFor consumerFor = [&](uint16_t fileId) -> planhost::DocumentConsumer& {
    collector.Name(path, fileId);
    return collector;
  };
  const plancli::Outcome outcome = plancli::ReadFile(path, consumerFor, SettingsOf(options), *library);
  Conclude(outcome, false, collector.document.warnings, result);
  if (result.ok()) result.document = std::move(collector.document);
  return result;
}

StreamResult StreamPlan(const std::string& path, const RecordCallback& callback, const ReadOptions& options) {
  StreamResult result;
  const planhost::FilterLibrary* library = nullptr;
  if (LoadFailed(options.filterPath, library, result)) return result;
  std::atomic<bool> stop{false};
  RecordHandOver handOver(callback, options.values, stop);
  const plancli::ConsumerFor consumerFor = [&](uint16_t) -> planhost::DocumentConsumer& { return handOver; };
  const plancli::Outcome outcome = plancli::ReadFile(path, consumerFor, SettingsOf(options), *library, &stop);
  if (handOver.Thrown()) std::rethrow_exception(handOver.Thrown());
  result.records = handOver.Records();
  result.stopped = handOver.Stopped();
  Conclude(outcome, result.stopped, handOver.TakeWarnings(), result);
  return result;
}

std::span<const planhost::TypedValue> RecordValues::Read(const planhost::Section& section,
                                                         const std::vector<planhost::FieldValue>& record,
                                                         planhost::ValueMode mode) {
  using planhost::FieldValue;
  using planhost::TypedValue;
  const size_t count = section.fields.size();
  values_.assign(count, TypedValue{});
  if (mode == planhost::ValueMode::kTyped) {
    for (size_t f = 0; f < count && f < record.size(); ++f)
      values_[f] = planhost::TypedValueOf(section.fields[f].valueType, record[f]);
    return values_;
  }
  // The display texts of numbers are written into texts_ first and viewed
  // once it has stopped growing.
  texts_.clear();
  spans_.assign(count, {0, 0});
  for (size_t f = 0; f < count && f < record.size(); ++f) {
    const FieldValue& value = record[f];
    TypedValue& shown = values_[f];
    switch (value.kind) {
      case FieldValue::Kind::Empty:
      case FieldValue::Kind::Text:
      case FieldValue::Kind::DateTime:
        shown = {TypedValue::Kind::Text, value.text, 0};
        break;
      case FieldValue::Kind::Number:
      case FieldValue::Kind::Quantity: {
        if (!std::isfinite(value.number)) break;  // no number: null, as the JSON view writes it
        char number[planhost::kMostJsonNumberBytes];
        const size_t start = texts_.size();
        texts_.append(number, planhost::WriteJsonFieldNumber(number, value));
        if (value.kind == FieldValue::Kind::Quantity) texts_ += value.text;
        shown.kind = TypedValue::Kind::Text;
        spans_[f] = {start, texts_.size() - start};
        break;
      }
    }
  }
  for (size_t f = 0; f < count; ++f)
    if (spans_[f].second != 0) values_[f].text = std::string_view(texts_).substr(spans_[f].first, spans_[f].second);
  return values_;
}

}  // namespace planfilter
