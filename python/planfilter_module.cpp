// python (the planfilter package): the host layer as the extension module
// planfilter._planfilter. Every reading runs with the GIL released; the
// package's Python side (python/planfilter/__init__.py) turns outcomes
// into exceptions and JSON text into objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/conversion.h"
#include "platform/platform.h"
#include "host/compound/gsf_support.h"
#include "host/compound/file_identification.h"
#include "host/document/document_builder.h"
#include "host/engine/filter_library.h"
#include "host/views/field_keys.h"
#include "host/views/json_text.h"
#include "host/views/json_writer.h"
#include "host/views/jsonl_writer.h"
#include "planfilter/exit_codes.h"

namespace py = pybind11;

namespace {

using plancli::Outcome;

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

py::dict OutcomeDict(const Outcome& outcome) {
  py::dict dict;
  dict["exit_code"] = outcome.exitCode;
  dict["reason"] = outcome.reason;
  dict["timed_out"] = outcome.timedOut;
  dict["over_memory"] = outcome.overMemory;
  dict["warnings"] = outcome.warnings;
  dict["records"] = outcome.records;
  dict["unmatched_sections"] = outcome.unmatchedSections;
  return dict;
}

// The settings every reading takes from Python: the filter to load (empty
// for the one beside libplanhost) and the memory ceiling (0: none).
plancli::ConversionSettings SettingsOf(const std::string& filter, uint64_t maxMemory) {
  plancli::ConversionSettings settings;
  settings.filterPath = filter;
  settings.maxMemoryBytes = maxMemory;
  return settings;
}

// Loads the filter of the settings, or says why in the outcome.
std::unique_ptr<planhost::FilterLibrary> LoadFilter(const plancli::ConversionSettings& settings, Outcome& failure) {
  const std::string path =
      settings.filterPath.empty() ? planhost::FilterLibrary::DefaultPath() : settings.filterPath;
  std::string error;
  std::unique_ptr<planhost::FilterLibrary> library = planhost::FilterLibrary::Load(path, &error);
  if (library == nullptr) {
    failure.exitCode = kExitFilterFailure;
    failure.reason = "cannot load the filter: " + error;
  }
  return library;
}

// Sets cancel once seconds have passed, unless it is ended first.
class Deadline {
 public:
  Deadline(double seconds, std::atomic<bool>& cancel) {
    if (seconds <= 0) return;
    watcher_ = std::thread([this, seconds, &cancel] {
      std::unique_lock lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return ended_; }))
        cancel = true;
    });
  }
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;
  std::thread watcher_;
};

// The tool's outcome of a reading that the deadline ended.
void NameTimeout(Outcome& outcome, double seconds) {
  if (!outcome.timedOut) return;
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  outcome.reason = std::string("took longer than ") + limit + " s (timeout)";
}

// The formats convert takes: "json, jsonl, csv, text or html".
std::string FormatList() {
  std::string list;
  const size_t count = std::size(plancli::kFormatNames);
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) list += i + 1 == count ? " or " : ", ";
    list += plancli::kFormatNames[i].name;
  }
  return list;
}

// A text that a reading keeps whole (the JSON of read(), the tables of
// to_pandas) charges its growth to the thread's memory ceiling: the ceiling
// bounds what the module holds for a file, as it bounds the filter's heap.
void ChargeGrowth(size_t capacityBefore, const std::string& text) {
  if (text.capacity() > capacityBefore) PlatformChargeThreadHeap(static_cast<int64_t>(text.capacity() - capacityBefore));
}

// GLib's and libgsf's messages that no file's reading took (those it takes
// are the document's warnings). They may come on any thread, so they are
// kept until a call of this module, holding the GIL, hands them to Python's
// warnings; a flood keeps its first lines.
std::mutex glibMessagesMutex;
std::vector<std::string> glibMessages;

void KeepGLibMessage(const std::string& line) {
  constexpr size_t kMostKept = 100;
  std::lock_guard lock(glibMessagesMutex);
  if (glibMessages.size() < kMostKept) glibMessages.push_back(line);
}

void WarnOfGLibMessages() {
  std::vector<std::string> lines;
  {
    std::lock_guard lock(glibMessagesMutex);
    lines.swap(glibMessages);
  }
  for (const std::string& line : lines)
    if (PyErr_WarnEx(PyExc_RuntimeWarning, ("planfilter: " + line).c_str(), 1) != 0) throw py::error_already_set();
}

py::tuple ReadJson(const std::string& path, const std::string& filter, uint64_t maxMemory) {
  Outcome outcome;
  std::string json;
  {
    py::gil_scoped_release release;
    const plancli::ConversionSettings settings = SettingsOf(filter, maxMemory);
    if (std::unique_ptr<planhost::FilterLibrary> library = LoadFilter(settings, outcome)) {
      std::optional<planhost::JsonDocumentWriter> writer;
      const auto consumerFor = [&](uint16_t fileId) -> planhost::DocumentConsumer& {
        writer.emplace(FileNameOf(path), fileId, planhost::FormatName(fileId),
                       [&json](std::string_view text) {
                         const size_t capacity = json.capacity();
                         json += text;
                         ChargeGrowth(capacity, json);
                       });
        return *writer;
      };
      outcome = plancli::ReadFile(path, consumerFor, settings, *library);
      if (writer && outcome.exitCode == kExitOk) writer->Flush();
    }
  }
  WarnOfGLibMessages();
  return py::make_tuple(OutcomeDict(outcome), py::bytes(json));
}

py::dict Convert(const std::string& path, const std::string& outPath, const std::string& format,
                 const std::string& filter, uint64_t maxMemory, double timeout) {
  const plancli::FormatName* chosen = nullptr;
  for (const plancli::FormatName& name : plancli::kFormatNames)
    if (format == name.name) chosen = &name;
  if (chosen == nullptr) throw py::value_error("unknown format '" + format + "' (" + FormatList() + ")");
  Outcome outcome;
  {
    py::gil_scoped_release release;
    plancli::ConversionSettings settings = SettingsOf(filter, maxMemory);
    settings.format = chosen->format;
    if (std::unique_ptr<planhost::FilterLibrary> library = LoadFilter(settings, outcome)) {
      std::atomic<bool> cancel{false};
      const plancli::OutputTarget target{outPath, chosen->format == plancli::Format::Csv, true};
      {
        Deadline deadline(timeout, cancel);
        outcome = plancli::ConvertFile(path, target, settings, *library, &cancel);
      }
      NameTimeout(outcome, timeout);
    }
  }
  WarnOfGLibMessages();
  return OutcomeDict(outcome);
}

py::tuple PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, const std::string& format) {
  plancli::Format chosen = plancli::Format::Json;
  bool known = false;
  for (const plancli::FormatName& name : plancli::kFormatNames)
    if (format == name.name) chosen = name.format, known = true;
  if (!known) throw py::value_error("unknown format '" + format + "' (" + FormatList() + ")");
  plancli::BatchPlan plan;
  {
    py::gil_scoped_release release;
    plan = plancli::PlanBatch(inputs, outDir, chosen);
  }
  py::list jobs, rejected;
  for (const plancli::Job& job : plan.jobs) jobs.append(py::make_tuple(job.input, job.target.path));
  for (const plancli::Rejection& rejection : plan.rejected)
    rejected.append(py::make_tuple(rejection.input, OutcomeDict(rejection.outcome)));
  return py::make_tuple(jobs, rejected);
}

// The lines of the JSON lines view that are records ({"section": ...}),
// each handed on whole as the view writes it.
class RecordLines {
 public:
  using Line = std::function<void(std::string_view line)>;
  explicit RecordLines(Line line) : line_(std::move(line)) {}

  void Write(std::string_view text) {
    while (!text.empty()) {
      const size_t end = text.find('\n');
      pending_ += text.substr(0, end);
      if (end == std::string_view::npos) return;
      if (pending_.starts_with("{\"section\": ")) line_(pending_);
      pending_.clear();
      text.remove_prefix(end + 1);
    }
  }

 private:
  Line line_;
  std::string pending_;
};

// The views write a record's text as soon as it ends with chunks of a byte.
constexpr size_t kLineChunkBytes = 1;

// The value types of a catalogue's fields, by name ("date", "hours", ...),
// which decide the columns' dtypes: the same for every plan of a generation,
// whatever its values.
std::vector<std::string> ValueTypeNames(const std::vector<planhost::FieldDefinition>& fields) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const planhost::FieldDefinition& field : fields) names.emplace_back(planhost::NameOfValueType(field.valueType));
  return names;
}

// Each section whole, for data frames: its keys, the value types of its
// fields and its records as one JSON array of arrays, a typed value per
// field of the catalogue in the JSON view's forms (as the JSON lines view
// writes them, without the keys).
class SectionTables : public planhost::DocumentConsumer {
 public:
  struct Table {
    std::string name;
    std::vector<std::string> keys;
    std::vector<std::string> types;  // by field, its value type
    std::string rows = "[";
  };

  void Properties(std::vector<planhost::Property>) override {}
  void OpenSection() override {
    open_ = true;
    begun_ = false;
  }
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    if (!open_) return;
    if (!begun_) Begin(section);
    static const planhost::FieldValue kEmpty;
    const auto value = [&](size_t f) -> const planhost::FieldValue& { return f < values.size() ? values[f] : kEmpty; };
    Table& table = tables_.back();
    const size_t fields = table.keys.size();
    size_t most = 3 + 2 * fields;
    for (size_t f = 0; f < fields; ++f) most += planhost::MostJsonFieldValueBytes(value(f));
    const bool first = table.rows.size() == 1;
    const size_t capacity = table.rows.capacity();
    planhost::AppendWritten(table.rows, most, [&](char* to) {
      to = planhost::WriteJsonBytes(to, first ? "[" : ",[");
      for (size_t f = 0; f < fields; ++f) {
        if (f != 0) to = planhost::WriteJsonBytes(to, ", ");
        const planhost::ValueType type =
            f < section.fields.size() ? section.fields[f].valueType : planhost::ValueType::kText;
        to = planhost::WriteJsonRecordValue(to, planhost::ValueMode::kTyped, type, value(f));
      }
      return planhost::WriteJsonBytes(to, "]");
    });
    ChargeGrowth(capacity, table.rows);
  }
  void CloseSection(const planhost::Section& section) override {
    if (!open_) return;
    if (!begun_) Begin(section);
    open_ = false;
    tables_.back().rows += ']';
  }
  void Object(const planhost::EmbeddedObject&) override {}
  void End(std::vector<planhost::Warning>) override {}
  std::vector<Table>& Tables() { return tables_; }

 private:
  void Begin(const planhost::Section& section) {
    begun_ = true;
    tables_.push_back({section.name, planhost::UniqueFieldKeys(section.fields), ValueTypeNames(section.fields)});
  }

  bool open_ = false;
  bool begun_ = false;
  std::vector<Table> tables_;
};

py::tuple ReadTables(const std::string& path, const std::string& filter, uint64_t maxMemory, bool populated) {
  Outcome outcome;
  std::vector<SectionTables::Table> tables;
  {
    py::gil_scoped_release release;
    plancli::ConversionSettings settings = SettingsOf(filter, maxMemory);
    settings.populated = populated;
    if (std::unique_ptr<planhost::FilterLibrary> library = LoadFilter(settings, outcome)) {
      SectionTables sections;
      outcome = plancli::ReadFile(path, [&sections](uint16_t) -> planhost::DocumentConsumer& { return sections; },
                                  settings, *library);
      tables = std::move(sections.Tables());
    }
  }
  WarnOfGLibMessages();
  py::list list;
  for (const SectionTables::Table& table : tables) {
    py::dict dict;
    dict["name"] = table.name;
    dict["keys"] = table.keys;
    dict["types"] = table.types;
    dict["rows"] = py::bytes(table.rows);
    list.append(dict);
  }
  return py::make_tuple(OutcomeDict(outcome), list);
}

// Tells the catalogue of the first section that comes before its first
// record goes on.
class CatalogueTypes : public planhost::RelayingConsumer {
 public:
  using Told = std::function<void(const planhost::Section& section)>;
  CatalogueTypes(planhost::DocumentConsumer& next, Told told) : RelayingConsumer(next), told_(std::move(told)) {}
  void Record(const planhost::Section& section, std::vector<planhost::FieldValue>& values) override {
    if (told_) {
      told_(section);
      told_ = nullptr;
    }
    next_.Record(section, values);
  }

 private:
  Told told_;
};

// The records of one section, read on a thread of their own and handed to
// Python through a queue of at most `capacity` lines: the reader waits while
// the queue is full, Python (without the GIL) while it is empty. Closing
// cancels the reading at its next record and joins the thread.
class RecordStream {
 public:
  RecordStream(std::string path, std::string section, std::string filter, uint64_t maxMemory, size_t capacity)
      : capacity_(std::max<size_t>(1, capacity)) {
    thread_ = std::thread([this, path = std::move(path), section = std::move(section), filter = std::move(filter),
                           maxMemory] { Read(path, section, filter, maxMemory); });
  }
  ~RecordStream() { Close(); }
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;

  // The next record's line, or None once the reading has ended.
  py::object Next() {
    std::optional<std::string> line;
    {
      py::gil_scoped_release release;
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !lines_.empty() || ended_; });
      if (!lines_.empty()) {
        line = std::move(lines_.front());
        lines_.pop_front();
      }
    }
    changed_.notify_all();
    WarnOfGLibMessages();
    if (!line) return py::none();
    return py::bytes(*line);
  }

  void Close() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      cancel_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
      py::gil_scoped_release release;
      thread_.join();
    }
  }

  // {key: value type} of the section's fields, once its first record has come.
  py::dict Types() {
    std::lock_guard lock(mutex_);
    py::dict types;
    for (size_t f = 0; f < keys_.size() && f < types_.size(); ++f) types[py::str(keys_[f])] = types_[f];
    return types;
  }

  // The records the reader has handed on so far.
  size_t Handed() {
    std::lock_guard lock(mutex_);
    return handed_;
  }
  bool Ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  // The outcome of the reading, once it has ended; None before.
  py::object OutcomeOrNone() {
    std::lock_guard lock(mutex_);
    if (!ended_) return py::none();
    return OutcomeDict(outcome_);
  }

 private:
  void Read(const std::string& path, const std::string& section, const std::string& filter, uint64_t maxMemory) {
    Outcome outcome;
    plancli::ConversionSettings settings = SettingsOf(filter, maxMemory);
    settings.selection.sections = {section};
    if (std::unique_ptr<planhost::FilterLibrary> library = LoadFilter(settings, outcome)) {
      RecordLines lines([this](std::string_view line) { Push(line); });
      std::optional<planhost::JsonLinesWriter> writer;
      std::optional<CatalogueTypes> types;
      const auto consumerFor = [&](uint16_t fileId) -> planhost::DocumentConsumer& {
        writer.emplace(FileNameOf(path), fileId, planhost::FormatName(fileId),
                       [&lines](std::string_view text) { lines.Write(text); }, planhost::ValueMode::kTyped,
                       kLineChunkBytes);
        types.emplace(*writer, [this](const planhost::Section& chosen) {
          std::lock_guard lock(mutex_);
          keys_ = planhost::UniqueFieldKeys(chosen.fields);
          types_ = ValueTypeNames(chosen.fields);
        });
        return *types;
      };
      outcome = plancli::ReadFile(path, consumerFor, settings, *library, &cancel_);
    }
    {
      std::lock_guard lock(mutex_);
      outcome_ = std::move(outcome);
      ended_ = true;
    }
    changed_.notify_all();
  }

  void Push(std::string_view line) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return lines_.size() < capacity_ || closing_; });
      if (closing_) return;
      lines_.emplace_back(line);
      ++handed_;
    }
    changed_.notify_all();
  }

  const size_t capacity_;
  std::atomic<bool> cancel_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  size_t handed_ = 0;
  bool closing_ = false;
  bool ended_ = false;
  Outcome outcome_;
  std::vector<std::string> keys_, types_;
  std::thread thread_;
};

// The filter takes the host services from the process it is loaded into,
// as from a host program linked with libplanhost. Python loads this module
// and so libplanhost with local symbols: libplanhost is made global here,
// before any filter is loaded.
void MakeHostServicesGlobal() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&planhost::FilterLibrary::DefaultPath), &info) == 0 ||
      info.dli_fname == nullptr)
    throw std::runtime_error("cannot find libplanhost in the process");
  if (dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_GLOBAL) == nullptr)
    throw std::runtime_error(std::string("cannot make libplanhost's symbols global: ") + dlerror());
}

}  // namespace

PYBIND11_MODULE(_planfilter, module) {
  module.doc() = "The planfilter host layer; use the planfilter package, not this module.";
  MakeHostServicesGlobal();
  module.attr("__version__") = PLANFILTER_VERSION;
  planhost::SetUncapturedGLibMessageHandler(&KeepGLibMessage);
  planhost::EnsureGsfInitialised();
  module.def("read_json", &ReadJson, py::arg("path"), py::arg("filter"), py::arg("max_memory"),
             "(outcome, JSON text of the document as the json view writes it)");
  module.def("read_tables", &ReadTables, py::arg("path"), py::arg("filter"), py::arg("max_memory"),
             py::arg("populated"),
             "(outcome, [{name, keys, types, rows}] one per section, rows a JSON array of arrays)");
  module.def("convert", &Convert, py::arg("path"), py::arg("out_path"), py::arg("format"), py::arg("filter"),
             py::arg("max_memory"), py::arg("timeout"), "the outcome of writing one file as the tool's batch does");
  module.def("plan_batch", &PlanBatch, py::arg("inputs"), py::arg("out_dir"), py::arg("format"),
             "([(input, output)], [(input, outcome)]): the tool's batch of these inputs into out_dir");
  py::class_<RecordStream>(module, "RecordStream")
      .def(py::init<std::string, std::string, std::string, uint64_t, size_t>(), py::arg("path"),
           py::arg("section"), py::arg("filter"), py::arg("max_memory"), py::arg("capacity"))
      .def("next", &RecordStream::Next)
      .def("close", &RecordStream::Close)
      .def_property_readonly("types", &RecordStream::Types)
      .def_property_readonly("handed", &RecordStream::Handed)
      .def_property_readonly("ended", &RecordStream::Ended)
      .def_property_readonly("outcome", &RecordStream::OutcomeOrNone);
  py::dict exitCodes;
  for (const ExitCodeMeaning& entry : kExitCodeMeanings) exitCodes[entry.name] = entry.code;
  module.attr("EXIT_CODES") = exitCodes;
}
