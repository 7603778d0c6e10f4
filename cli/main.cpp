// planfilter: reads a plan file through the filter library.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/exit_codes.h"
#include "planfilter/generation_traits.h"
#include "planfilter/host_interface.h"
#include "host/views/call_trace.h"
#include "host/document/document_builder.h"
#include "host/document/read_document.h"
#include "host/engine/driver.h"
#include "fixtures/example_plan.h"
#include "host/compound/file_identification.h"
#include "host/engine/filter_library.h"
#include "host/compound/host_stream.h"
#include "host/views/json_writer.h"
#include "host/engine/output_host.h"

namespace {

constexpr const char* kUsageHead =
    "Usage: planfilter [OPTIONS] FILE\n"
    "       planfilter --write-example FILE\n"
    "\n"
    "Reads a plan file (.mpp) of a project-planning application, of any of its\n"
    "six generations, through the planfilter library, and writes what it holds\n"
    "as one JSON object: its document properties, and its sections (summary,\n"
    "tasks, resources, assignments), each with its fields and records.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE    write the JSON to FILE instead of standard output\n"
    "  --trace              instead of JSON, print every entry-point call the host\n"
    "                       makes and every output call the filter makes, one\n"
    "                       call a line\n"
    "  --type ID            read the file as file id ID (";
constexpr const char* kUsageTail =
    ") instead of identifying it\n"
    "  --stop-every N       ask the filter to return after every N records\n"
    "  --save-restore       save the filter's save area after each read call and\n"
    "                       put it back before the next\n"
    "  --filter PATH        the filter library to load (default: the one installed\n"
    "                       beside this program)\n"
    "  --write-example FILE write a small example plan file and exit\n"
    "  --help               show this help and exit\n"
    "  --version            show the version and exit\n"
    "\n"
    "Exit codes:\n"
    "  0  the document was read\n"
    "  2  bad options\n"
    "  3  the file is missing or cannot be read\n"
    "  4  the file is not a compound document, or not a plan file\n"
    "  5  the plan is password-protected\n"
    "  6  the plan's summary properties are missing or unreadable\n"
    "  7  the file is of another generation than its file id says\n"
    "  8  the filter library could not be loaded, or stopped making progress\n"
    "  9  the output could not be written\n";

// The help text; the file ids are those of the generations the filter reads.
std::string Usage() {
  std::string ids;
  for (size_t i = 0; i < kGenerationCount; ++i) {
    if (i != 0) ids += i + 1 == kGenerationCount ? " or " : i % 4 == 0 ? ",\n                       " : ", ";
    ids += std::to_string(kGenerations[i].fileId);
  }
  return std::string(kUsageHead) + ids + kUsageTail;
}

struct Options {
  bool trace = false;
  std::string output;
  std::optional<uint16_t> fileId;
  uint32_t stopEvery = 0;
  bool saveRestore = false;
  std::string filterPath;
  std::string file;
  std::string writeExample;
};

int UsageError(const std::string& message) {
  std::cerr << "planfilter: " << message << "\nTry 'planfilter --help'.\n";
  return kExitUsage;
}

std::optional<unsigned long> ParseNumber(const std::string& text, unsigned long max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10)
    return std::nullopt;
  const unsigned long value = std::stoul(text);
  if (value > max) return std::nullopt;
  return value;
}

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

std::string MessageOfStatus(uint16_t status) {
  switch (status) {
    case kOpenPropertiesUnreadable: return "its summary properties are missing or unreadable";
    case kOpenPasswordProtected: return "the plan is password-protected";
    case kOpenNotAPlanFile: return "not a plan file of that generation";
    case kOpenGenerationMismatch: return "the file is of a later generation than its file id says";
    default: return "the filter refused it (status " + std::to_string(status) + ")";
  }
}

int WriteExample(const std::string& path) {
  std::string error;
  if (!planfixtures::ExamplePlan().WriteFile(path, &error)) {
    std::cerr << "planfilter: " << error << "\n";
    return kExitCannotWrite;
  }
  return kExitOk;
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the output goes: standard output when path is empty, otherwise the
// file. The text goes to a temporary file beside it, created when the first
// text comes (a run that writes nothing creates none), and takes the file's
// name when closed: the output is never half written under its name, and an
// output path that names the input does not overwrite the plan while it is
// still being read. After the first failure nothing more is written; Close
// reports it and removes the temporary file.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() {
    if (file_ != nullptr) {
      std::fclose(file_);
      std::remove(temporary_.c_str());
    }
  }

  void Write(std::string_view text) {
    if (failed_ || text.empty()) return;
    if (path_.empty()) {
      std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
      if (!std::cout) Fail("cannot write the output", errno);
      return;
    }
    if (file_ == nullptr && !Open()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) Fail(path_, errno);
  }

  // True when everything was written; otherwise says why on standard error.
  bool Close() {
    if (path_.empty() && !failed_) {
      std::cout.flush();
      if (!std::cout) Fail("cannot write the output", errno);
    }
    if (file_ != nullptr) {
      const bool closed = std::fclose(file_) == 0;
      file_ = nullptr;
      if (!closed && !failed_) Fail(path_, errno);
      if (!failed_ && std::rename(temporary_.c_str(), path_.c_str()) != 0) Fail(path_, errno);
      if (failed_) std::remove(temporary_.c_str());
    }
    if (failed_) std::cerr << "planfilter: " << what_ << ": " << std::strerror(errno_) << "\n";
    return !failed_;
  }

 private:
  // The temporary file, in the output's folder (so that the rename stays on
  // one file system), with the permissions a newly created file would get.
  bool Open() {
    temporary_ = path_ + ".XXXXXX";
    const int descriptor = mkstemp(temporary_.data());
    if (descriptor < 0) {
      Fail(path_, errno);
      return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(descriptor, 0666 & ~mask);
    file_ = fdopen(descriptor, "wb");
    if (file_ == nullptr) {
      Fail(path_, errno);
      close(descriptor);
      std::remove(temporary_.c_str());
      return false;
    }
    return true;
  }

  void Fail(const std::string& what, int error) {
    failed_ = true;
    what_ = what;
    errno_ = error;
  }

  std::string path_;
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::string what_;
  int errno_ = 0;
};

int Run(const Options& options) {
  // A missing or unreadable file gets its own message before anything else.
  if (access(options.file.c_str(), R_OK) != 0) {
    std::cerr << "planfilter: " << options.file << ": " << std::strerror(errno) << "\n";
    return kExitCannotRead;
  }
  std::string error;
  HostStream* document = planhost::OpenDocumentFile(options.file, &error);
  if (document == nullptr) {
    std::cerr << "planfilter: " << options.file << ": " << error << "\n";
    return kExitCannotRead;
  }

  uint16_t fileId;
  if (options.fileId) {
    fileId = *options.fileId;
  } else {
    const planhost::Identification identification = planhost::IdentifyPlanFile(document);
    if (!identification.fileId) {
      planhost::CloseStream(document);
      std::cerr << "planfilter: " << options.file << ": not a plan file (" << identification.reason << ")\n";
      return kExitNotAPlan;
    }
    fileId = *identification.fileId;
  }

  planhost::CallTrace trace;
  const std::string filterPath = options.filterPath.empty() ? planhost::FilterLibrary::DefaultPath() : options.filterPath;
  auto library = planhost::FilterLibrary::Load(filterPath, &error, &trace);
  if (library == nullptr) {
    planhost::CloseStream(document);
    std::cerr << "planfilter: cannot load the filter: " << error << "\n";
    return kExitFilterFailure;
  }
  if (!library->HandlesFileId(fileId)) {
    planhost::CloseStream(document);
    std::cerr << "planfilter: " << options.file << ": file id " << fileId << " is not one the filter reads\n";
    return kExitUsage;
  }

  const planhost::BreakPolicy policy{options.stopEvery, options.saveRestore};
  planhost::DocumentRun run;
  OutputFile out(options.output);
  if (options.trace) {
    planhost::OutputHost output;
    output.AddSink(&trace);
    run = planhost::DriveDocument(*library, document, fileId, output, policy, &trace);
    out.Write(trace.Text());
  } else {
    // The JSON is written as the document comes; a document the filter
    // could not open writes none.
    planhost::JsonDocumentWriter json(FileNameOf(options.file), fileId, planhost::FormatName(fileId),
                                      [&out](std::string_view text) { out.Write(text); });
    run = planhost::StreamDocument(*library, document, fileId, json, policy);
    if (run.openStatus == kOpenOk) json.Flush();
  }
  planhost::CloseStream(document);

  if (!out.Close()) return kExitCannotWrite;
  if (!run.allocated) {
    std::cerr << "planfilter: the filter could not allocate an instance\n";
    return kExitFilterFailure;
  }
  if (run.openStatus != kOpenOk) {
    std::cerr << "planfilter: " << options.file << ": " << MessageOfStatus(run.openStatus) << "\n";
    return ExitCodeOfStatus(run.openStatus);
  }
  if (run.stalled) {
    std::cerr << "planfilter: " << options.file << ": " << run.stallReason << "\n";
    return kExitFilterFailure;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << Usage();
      return kExitOk;
    } else if (arg == "--version") {
      std::cout << "planfilter " << PLANFILTER_VERSION << "\n";
      return kExitOk;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--save-restore") {
      options.saveRestore = true;
    } else if (arg == "--type" || arg == "--stop-every" || arg == "--filter" || arg == "--write-example" ||
               arg == "-o" || arg == "--output") {
      const auto text = value();
      if (!text) return UsageError(arg + " needs a value");
      if (arg == "--type") {
        const auto id = ParseNumber(*text, 0xFFFF);
        if (!id) return UsageError("--type takes a file id such as " + std::to_string(kFileIdProject2007));
        options.fileId = static_cast<uint16_t>(*id);
      } else if (arg == "--stop-every") {
        const auto n = ParseNumber(*text, 0xFFFFFFFFul);
        if (!n) return UsageError("--stop-every takes a number of records");
        options.stopEvery = static_cast<uint32_t>(*n);
      } else if (arg == "--filter") {
        options.filterPath = *text;
      } else if (arg == "-o" || arg == "--output") {
        options.output = *text;
      } else {
        options.writeExample = *text;
      }
    } else if (arg == "--") {
      if (i + 1 < argc) options.file = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      return UsageError("one file at a time");
    }
  }
  if (!options.writeExample.empty()) return WriteExample(options.writeExample);
  if (options.file.empty()) return UsageError("no file given");
  return Run(options);
}
