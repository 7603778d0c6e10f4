// planfilter: reads plan files through the filter library and writes what
// they hold as JSON, JSON lines, CSV or text, one file or many at once.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/batch.h"
#include "cli/conversion.h"
#include "cli/diff_command.h"
#include "cli/help_format.h"
#include "fixtures/example_plan.h"
#include "host/compound/gsf_support.h"
#include "planfilter/exit_codes.h"
#include "planfilter/generation_traits.h"

namespace {

namespace fs = std::filesystem;
using plancli::Format;

// HelpFormatter prints the usage and description as they stand and wraps only the option texts, so
// the lines here are broken by hand.
constexpr const char* kUsage =
    "Usage: planfilter [OPTIONS] FILE\n"
    "       planfilter [OPTIONS] -o OUTDIR FILE|DIR...\n"
    "       planfilter --write-example FILE\n"
    "       planfilter diff [-f text|json] [-o FILE] [--section NAME] OLD NEW\n";

constexpr const char* kDescription =
    "Reads plan files (.mpp) of a project-planning application, of any of its six\n"
    "generations, and writes what each holds: its document properties and its\n"
    "sections (Summary, Tasks, Resources, Assignments), each with its fields and\n"
    "records.\n"
    "\n"
    "One FILE is written to standard output, or to -o PATH: a file, or when PATH\n"
    "is a folder, PATH/NAME.EXT; with csv, PATH is a folder that receives one\n"
    "SECTION.csv per section. Several inputs, or a folder (walked for files\n"
    "ending in .mpp or .mpt), are converted into -o OUTDIR, one output per input,\n"
    "mirroring the folder tree, by a pool of worker threads.";

constexpr const char* kFooter =
    "Formats:\n"
    "  json   one JSON object per file: properties, then sections with their\n"
    "         fields and records (arrays of values)\n"
    "  jsonl  one JSON object per line: the file and its properties first, then\n"
    "         one per record, {\"section\": NAME, HEADING: VALUE, ...}, and last,\n"
    "         when there are any, the warnings and embedded objects\n"
    "  csv    RFC 4180 tables, one per section, with a header row of headings\n"
    "  text   the words of the document for search indexers: the text of its\n"
    "         properties, then each record's text values, notes included\n"
    "  html   a page to look at: the properties, the tasks beside their Gantt\n"
    "         chart, the resources and the assignments; --section chooses the\n"
    "         parts shown, --fields does not apply\n"
    "A heading that repeats is named \"HEADING (2)\", an empty one \"Field N\".\n"
    "json, jsonl and csv write typed values: a date as YYYY-MM-DD, durations,\n"
    "work and slack in hours, costs in the currency unit, flags as true/false,\n"
    "no value as null (an empty cell in csv); --values display writes the texts\n"
    "the plan shows instead. text and html always show the display texts.\n"
    "\n"
    "Batch conversion goes on past bad files: each is reported on standard error\n"
    "with its reason, and a summary line ends the run. A progress line is shown on\n"
    "standard error when it is a terminal.\n";

constexpr const char* kDiffNote =
    "planfilter diff OLD NEW reports what changed between two versions of a plan\n"
    "and exits with 0 when they are the same, 1 when they differ, 2 and above on\n"
    "errors ('planfilter diff --help'). A file named diff is given as ./diff.\n";

// Joins the ids for the --type help, with a comma between them and "or" before the last: ids 1, 2
// and 3 would give "1, 2 or 3". The first id gets no separator, which also covers a table of one.
std::string FileIdList() {
  std::string ids;
  for (size_t i = 0; i < kGenerationCount; ++i) {
    if (i != 0) ids += i + 1 == kGenerationCount ? " or " : ", ";
    ids += std::to_string(kGenerations[i].fileId);
  }
  return ids;
}

int UsageError(const std::string& message) {
  std::cerr << "planfilter: " << message << "\nTry 'planfilter --help'.\n";
  return kExitUsage;
}

// The command line as parsed, before it is checked as a whole. The parser writes straight into
// these members, so an initial value here is the default for an option that is not given. Run
// translates them into ConversionSettings and RunSettings.
struct Options {
  std::string format = "json";
  std::string output;
  std::vector<std::string> sections;
  std::vector<std::string> fields;
  bool keepFormulas = false;
  std::string values = "typed";
  bool populated = false;
  bool noStreaming = false;
  bool strict = false;
  // hardware_concurrency may return 0 when the number of cores is unknown; the floor of 1 keeps at
  // least one worker.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  double timeout = 60;
  std::string maxMemory;
  bool quiet = false;
  bool trace = false;
  // Empty means that the file is to be identified. It is set after parsing, and only when --type
  // was given.
  std::optional<uint16_t> fileId;
  uint32_t stopEvery = 0;
  bool saveRestore = false;
  std::string filterPath;
  std::string writeExample;
  std::vector<std::string> inputs;
};

int WriteExample(const std::string& path) {
  std::string error;
  if (!planfixtures::ExamplePlan().WriteFile(path, &error)) {
    std::cerr << "planfilter: " << error << "\n";
    return kExitCannotWrite;
  }
  return kExitOk;
}

// Looks the name up in kFormatNames. The parser accepts only names from that same table, so the
// Json at the end is not reached from the command line. Trace has no entry there; Run sets it from
// --trace.
plancli::Format FormatOf(const std::string& name) {
  for (const plancli::FormatName& format : plancli::kFormatNames)
    if (name == format.name) return format.format;
  return Format::Json;
}

// The names that the selection asked for and no file had, in the order of
// the first file's; and the names the files had, each once.
std::vector<std::string> UnmatchedEverywhere(const std::vector<std::vector<std::string>>& perFile) {
  std::vector<std::string> names;
  // The first list supplies the candidates below, and front() needs one to exist. When no file was
  // converted, there is nothing to complain about.
  if (perFile.empty()) return names;
  for (const std::string& name : perFile.front()) {
    // A name missing from every file must be in the first file's list, so checking that list
    // against the others is enough. With {A, B} and {B, C} only B is returned: the second file had
    // A and the first had C.
    bool everywhere = true;
    for (const auto& unmatched : perFile)
      everywhere = everywhere && std::find(unmatched.begin(), unmatched.end(), name) != unmatched.end();
    if (everywhere) names.push_back(name);
  }
  return names;
}

// Keeps the order of first appearance, so the names offered in an error message follow the files:
// {Tasks} with {Links, Tasks} added becomes {Tasks, Links}. The search is linear.
void AppendNew(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const std::string& name : more)
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Carries out a conversion once the options are parsed. It fills the settings, decides between one
// file and a batch, builds the jobs, runs them through RunBatch and reduces the outcomes to one
// exit code. A single file goes through RunBatch too, as a list of one job. There must be at least
// one input, which main checks, since front() is used on the inputs without a test.
int Run(const Options& options) {
  plancli::ConversionSettings settings;
  // --trace wins over --format, whatever that names.
  settings.format = options.trace ? Format::Trace : FormatOf(options.format);
  if (settings.format == Format::Html && !options.fields.empty())
    return UsageError("html shows its own columns: --fields does not apply to it");
  settings.selection.sections = options.sections;
  settings.selection.fields = options.fields;
  settings.keepFormulas = options.keepFormulas;
  settings.values = options.values == "display" ? planhost::ValueMode::kDisplay : planhost::ValueMode::kTyped;
  settings.populated = options.populated;
  settings.streaming = !options.noStreaming;
  settings.strict = options.strict;
  settings.fileId = options.fileId;
  settings.stopEvery = options.stopEvery;
  settings.saveRestore = options.saveRestore;
  settings.filterPath = options.filterPath;
  if (!options.maxMemory.empty()) {
    const std::optional<uint64_t> bytes = plancli::ByteCount(options.maxMemory);
    // A maxMemoryBytes of 0 means no ceiling, so an explicit zero is refused instead of quietly
    // lifting the limit. 2G gives 2 * 1024 * 1024 * 1024 = 2147483648.
    if (!bytes || *bytes == 0) return UsageError("--max-memory takes a size such as 512M or 2G");
    settings.maxMemoryBytes = *bytes;
  }

  std::error_code error;
  bool batch = options.inputs.size() > 1;
  // One folder is enough to make a batch, even if it turns out to hold a single plan. The overload
  // with an error code does not throw: a path that does not exist counts as no folder and, when
  // alone, becomes an ordinary job whose reading reports the failure.
  for (const std::string& input : options.inputs) batch = batch || fs::is_directory(input, error);

  std::vector<plancli::Job> jobs;
  std::vector<plancli::Rejection> rejected;
  if (batch) {
    if (options.trace) return UsageError("--trace reads one file");
    if (options.output.empty()) return UsageError("several files or a folder need -o OUTDIR");
    // Only an existing path that is not a folder is refused here; an OUTDIR that does not exist
    // yet passes.
    if (fs::exists(options.output, error) && !fs::is_directory(options.output, error))
      return UsageError("-o " + options.output + " is not a folder");
    plancli::BatchPlan plan = plancli::PlanBatch(options.inputs, options.output, settings.format);
    jobs = std::move(plan.jobs);
    rejected = std::move(plan.rejected);
    // Inputs that were all rejected do not end here: they go on to be reported one by one and
    // counted in the summary.
    if (jobs.empty() && rejected.empty()) {
      std::cerr << "planfilter: no plan file (.mpp, .mpt) in " << options.inputs.front()
                << (options.inputs.size() > 1 ? " or the other inputs" : "") << "\n";
      return kExitSomeFilesFailed;
    }
  } else {
    const std::string& input = options.inputs.front();
    plancli::OutputTarget target{options.output, false};
    if (settings.format == Format::Csv) {
      // Standard output can take one table, so exactly one section has to be named: none would
      // mean every section, and two would mean two tables. With -o, the path becomes a folder that
      // receives one file per section.
      if (options.output.empty() && options.sections.size() != 1)
        return UsageError("csv to standard output takes one --section; -o DIR writes every section");
      target.folder = !options.output.empty();
    } else if (!options.output.empty() && fs::is_directory(options.output, error)) {
      // An existing folder receives a file named after the input: plans/site.mpp as json with -o
      // out is written to out/site.json. Only the last extension is replaced, so site.v2.mpp
      // becomes site.v2.json.
      fs::path name = fs::path(input).filename();
      for (const plancli::FormatName& format : plancli::kFormatNames)
        if (format.format == settings.format) name.replace_extension(format.extension);
      // Trace is not in kFormatNames, so the loop above leaves the name unchanged and the
      // extension is set here.
      if (settings.format == Format::Trace) name.replace_extension(".trace");
      target.path = (fs::path(options.output) / name).string();
    }
    jobs.push_back({input, target});
  }

  // A single file fails by itself on a name it lacks. In a batch one plan may lack a section that
  // another has, so the files are let through and the names are judged after the run, over all of
  // them.
  settings.unmatchedNamesFail = !batch;
  for (const plancli::Rejection& rejection : rejected)
    std::cerr << "planfilter: " << rejection.input << ": " << rejection.outcome.reason << "\n";
  plancli::RunSettings run;
  run.jobs = options.jobs;
  run.timeoutSeconds = options.timeout;
  // The progress line is kept off when standard error goes to a file or a pipe.
  run.progress = batch && !options.quiet && isatty(STDERR_FILENO);
  run.reportWarnings = batch;
  plancli::BatchResult result = plancli::RunBatch(jobs, settings, run);

  // A single file fails on a name it lacks; a batch, on a name that no file had.
  std::vector<std::vector<std::string>> unmatchedSections, unmatchedFields;
  std::vector<std::string> sectionNames, fieldKeys;
  // Only converted files have a say. If a file that failed counted with its empty lists, it would
  // look like one that lacked no name and would hide a misspelt one.
  for (const plancli::Outcome& outcome : result.outcomes)
    if (outcome.exitCode == kExitOk) {
      unmatchedSections.push_back(outcome.unmatchedSections);
      unmatchedFields.push_back(outcome.unmatchedFields);
      AppendNew(sectionNames, outcome.sectionNames);
      AppendNew(fieldKeys, outcome.fieldKeys);
    }
  // Sections are judged before fields and only one message is kept. The field keys come from the
  // sections chosen, so a wrong section name is the more useful one to report first.
  std::string unmatched = plancli::UnmatchedNamesError(UnmatchedEverywhere(unmatchedSections), sectionNames, "section");
  if (unmatched.empty())
    unmatched = plancli::UnmatchedNamesError(UnmatchedEverywhere(unmatchedFields), fieldKeys, "field");

  int exitCode;
  if (batch) {
    // Rejected inputs join the outcomes only now, after their reasons are printed and the names
    // are judged, so that they count in the summary. With three files converted and one rejected,
    // 3 is compared with 4 and the run ends with kExitSomeFilesFailed.
    for (plancli::Rejection& rejection : rejected) result.outcomes.push_back(std::move(rejection.outcome));
    const plancli::BatchSummary summary = plancli::SummarizeBatch(result.outcomes);
    std::cerr << "planfilter: " << summary.line << "\n";
    exitCode = summary.converted == result.outcomes.size() ? kExitOk : kExitSomeFilesFailed;
  } else {
    exitCode = result.outcomes.front().exitCode;
  }
  // Takes precedence over the code from the summary: a name that no converted file had makes the
  // run a usage error even when every file was converted. A single file needs no such step, as its
  // own outcome already carries the failure.
  if (batch && !unmatched.empty()) {
    std::cerr << "planfilter: " << unmatched << "\n";
    exitCode = kExitUsage;
  }
  if (result.workersAbandoned) {
    // A worker is still inside a file that would not stop: end without it.
    std::cout.flush();
    // _Exit runs no destructors or exit handlers and need not write out buffered streams, so they
    // are flushed by hand first. std::cout goes before this call because it may pass its text on
    // to the C streams.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}

}  // namespace

// GLib's and libgsf's messages that no file's reading took (those it takes
// are that file's warnings): one line each, as the tool's own warnings.
static void WarnOfGLibMessage(const std::string& line) {
  // The line is put together first and written with one call, so that messages from several worker
  // threads are less likely to be mixed within a line.
  const std::string text = "planfilter: warning: " + line + "\n";
  std::fputs(text.c_str(), stderr);
}

int main(int argc, char** argv) {
  // Set before libgsf is initialised, so that messages from the initialisation reach it as well.
  // Both steps come before the branch to diff, which reads plans through the same libraries.
  planhost::SetUncapturedGLibMessageHandler(&WarnOfGLibMessage);
  planhost::EnsureGsfInitialised();
  // Only the first argument is compared, before any parsing. In "planfilter -q diff" and
  // "planfilter ./diff" the word is an ordinary input.
  if (argc > 1 && std::string_view(argv[1]) == "diff") return plancli::RunDiff(argc, argv);
  Options options;
  CLI::App app("", "planfilter");
  app.formatter(std::make_shared<plancli::HelpFormatter>(std::string(kUsage) + "\n" + kDescription + "\n"));
  app.footer(std::string(kFooter) + "\n" + plancli::ExitCodesHelp() + "\n" + kDiffNote);
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("--version", std::string("planfilter ") + PLANFILTER_VERSION, "show the version and exit");

  // Taken from the table that FormatOf searches, so the names the parser accepts and the names
  // that can be looked up stay the same.
  std::vector<std::string> formatNames;
  for (const plancli::FormatName& format : plancli::kFormatNames) formatNames.emplace_back(format.name);
  app.add_option("-f,--format", options.format, "json (default), jsonl, csv, text or html")
      ->option_text("FORMAT")
      ->check(CLI::IsMember(formatNames));
  app.add_option("-o,--output", options.output, "the output file, or folder (see above)")->option_text("PATH");
  // Without allow_extra_args(false), an option that fills a vector would go on taking the words
  // after its first value. With it, "--section Tasks plan.mpp" leaves plan.mpp to the inputs, and
  // a second section needs a second --section.
  app.add_option("--section", options.sections, "write only this section (repeatable; any case)")
      ->option_text("NAME")
      ->take_all()
      ->allow_extra_args(false);
  // The delimiter splits one argument into several headings: "--fields Name,Start --fields Finish"
  // gives three.
  app.add_option("--fields", options.fields, "write only these fields, in this order, by heading (repeatable)")
      ->option_text("A,B,...")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option("--values", options.values,
                 "json, jsonl, csv: typed (default: dates, numbers in their unit, true/false, null; see "
                 "docs/values.md) or display (the texts the plan shows: \"8 hrs?\", \"NA\")")
      ->option_text("KIND")
      ->check(CLI::IsMember({"typed", "display"}));
  app.add_flag("--populated", options.populated,
               "write only the fields that hold a value in at least one record of their section (a section's "
               "records are then written once the whole section is read)");
  app.add_flag("--keep-formulas", options.keepFormulas,
               "csv: leave cells that begin with = + - @ as they are (by default they get a leading ')");
  app.add_flag("--no-streaming", options.noStreaming,
               "build each whole document in memory before writing it (by default records are written as they "
               "arrive)");
  app.add_option("-j,--jobs", options.jobs, "worker threads for several files (default: the number of cores)")
      ->option_text("N")
      ->check(CLI::Range(1u, 1024u));
  app.add_option("--timeout", options.timeout,
                 "a file that takes longer is stopped and reported as failed (default 60; 0 for none)")
      ->option_text("SECONDS")
      ->check(CLI::Range(0.0, 1e9));
  app.add_option("--max-memory", options.maxMemory,
                 "a file whose reading needs more memory than SIZE (K, M or G: 512M) is stopped and reported as failed "
                 "(default: no ceiling)")
      ->option_text("SIZE");
  app.add_flag("--strict", options.strict,
               "a file read with any warning fails (exit 11) and gets no output, for pipelines that must not "
               "accept partial reads");
  app.add_flag("-q,--quiet", options.quiet, "no progress line");
  app.add_flag("--trace", options.trace,
               "instead of the document, print every entry-point call the host makes and every output call the "
               "filter makes, one call a line");
  // Parsed into a wider type than the uint16_t it ends up in, so the range check sees the number
  // as typed and refuses 65536 before the cast could turn it into 0.
  unsigned fileId = 0;
  CLI::Option* type =
      app.add_option("--type", fileId, "read the file as file id ID (" + FileIdList() + ") instead of identifying it")
          ->option_text("ID")
          ->check(CLI::Range(0u, 0xFFFFu));
  app.add_option("--stop-every", options.stopEvery, "ask the filter to return after every N records")->option_text("N");
  app.add_flag("--save-restore", options.saveRestore,
               "save the filter's save area after each read call and put it back before the next");
  app.add_option("--filter", options.filterPath,
                 "the filter library to load (default: the one installed beside the host library)")
      ->option_text("PATH");
  app.add_option("--write-example", options.writeExample, "write a small example plan file and exit")
      ->option_text("FILE");
  app.add_option("inputs", options.inputs, "plan files and folders")->option_text("FILE|DIR...");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& success) {
    // --help and --version arrive here as exceptions that are not failures. Their type derives
    // from ParseError, so this handler has to stand before that one.
    return app.exit(success);
  } catch (const CLI::ParseError& failure) {
    std::string message = failure.what();
    // UsageError adds its own line break, so one at the end of the parser's message is dropped to
    // avoid an empty line.
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return UsageError(message);
  }
  // The count tells whether --type was given. The value cannot, because 0 is within the accepted
  // range and is also the initial value.
  if (type->count() != 0) options.fileId = static_cast<uint16_t>(fileId);
  // Handled before the check for inputs, since writing the example needs none. Options for a
  // conversion have no effect on it.
  if (!options.writeExample.empty()) {
    if (!options.inputs.empty()) return UsageError("--write-example takes no input files");
    return WriteExample(options.writeExample);
  }
  if (options.inputs.empty()) return UsageError("no file given");
  return Run(options);
}
