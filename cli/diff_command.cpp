/*
 * Compares two plans and turns the result into a report and an exit code. RunDiff parses the
 * options, loads the filter library once and has KeepPlan read both plans at the same time, one of
 * them on a second thread. KeepPlan lends a PlanKeeper to ReadFile and, on success, moves the kept
 * plan out to its caller. The plans are compared and the report written only when both readings
 * have succeeded. Usage mistakes return before the filter is loaded, and the report is committed
 * before the exit code tells same from different.
 */
#include "cli/diff_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/conversion.h"
#include "cli/help_format.h"
#include "cli/output_file.h"
#include "host/compound/file_identification.h"
#include "host/diff/diff_report.h"
#include "host/diff/kept_plan.h"
#include "host/diff/plan_diff.h"
#include "host/engine/filter_library.h"
#include "planfilter/exit_codes.h"

namespace plancli {
namespace {

constexpr const char* kDiffUsage =
    "Usage: planfilter diff [OPTIONS] OLD NEW\n"
    "\n"
    "Compares two versions of a plan and reports what changed from OLD to NEW:\n"
    "the document properties, the summary's fields, the tasks, resources and\n"
    "assignments (matched by their Unique ID: added +, removed -, changed ~ with\n"
    "each changed field as OLD → NEW), and the links between tasks. The two\n"
    "plans may be of different generations: the fields only one of them carries\n"
    "are named once per section as not comparable. A task that moved in the\n"
    "outline is reported once, as a move of its ID, outline number and level.\n"
    "The report ends with the counts of tasks, resources and assignments added,\n"
    "removed and changed. Plans that are the same write an empty text report.\n";

constexpr const char* kDiffFooter =
    "Values are compared and shown typed, as JSON writes them (8 for 8 hours,\n"
    "\"Design\", null); a duration whose estimate mark alone changed (\"8 hrs?\" to\n"
    "\"8 hrs\") is shown as 8? -> 8, a change of its mark. The GUID fields are left\n"
    "out unless --guids or --fields names them.\n";

// Returns the code so that a caller can report and leave in one statement. It is 2, which keeps
// bad options apart from the 1 that means the plans differ.
int Usage(const std::string& message) {
  std::cerr << "planfilter: diff: " << message << "\nTry 'planfilter diff --help'.\n";
  return kExitUsage;
}

// Reads a plan through the filter, as the tool reads one to convert it,
// and keeps it for comparing.
Outcome KeepPlan(const std::string& path, const planhost::FilterLibrary& library, uint64_t maxMemoryBytes,
                 planhost::KeptPlan& plan) {
  planhost::PlanKeeper keeper;
  uint16_t formatId = 0;
  // ReadFile calls this once the file id is known. The keeper is only lent by reference, so it has
  // to outlive that call; the id is noted here because the outcome does not carry it.
  const ConsumerFor keeperFor = [&](uint16_t fileId) -> planhost::DocumentConsumer& {
    formatId = fileId;
    return keeper;
  };
  // The defaults select the whole document and leave strict off, so warnings alone do not keep a
  // plan from being compared.
  ConversionSettings settings;
  settings.maxMemoryBytes = maxMemoryBytes;
  Outcome outcome = ReadFile(path, keeperFor, settings, library);
  if (outcome.exitCode != kExitOk) return outcome;
  // The move replaces the whole of plan, so the name and format are filled in after it. A failed
  // reading has already returned and leaves plan as the caller passed it.
  plan = std::move(keeper.plan);
  plan.file = std::filesystem::path(path).filename().string();
  plan.formatId = formatId;
  plan.formatName = planhost::FormatName(formatId);
  return outcome;
}

}  // namespace

int RunDiff(int argc, char** argv) {
  std::string format = "text";
  std::string output;
  std::vector<std::string> sections;
  std::vector<std::string> fields;
  std::vector<std::string> ignored;
  bool guids = false;
  std::string filterPath;
  std::string maxMemory;
  std::vector<std::string> files;

  CLI::App app("", "planfilter diff");
  app.formatter(std::make_shared<HelpFormatter>(kDiffUsage));
  app.footer(std::string(kDiffFooter) + "\n" + ExitCodesHelp(true));
  app.set_help_flag("-h,--help", "show this help and exit");
  app.add_option("-f,--format", format, "text (default) or json")
      ->option_text("FORMAT")
      ->check(CLI::IsMember({"text", "json"}));
  app.add_option("-o,--output", output, "write the report to this file")->option_text("FILE");
  app.add_option("--section", sections,
                 "compare only this part: Properties, Summary, Tasks, Resources, Assignments or Links "
                 "(repeatable; any case)")
      ->option_text("NAME")
      ->take_all()
      ->allow_extra_args(false);
  app.add_option("--fields", fields,
                 "compare only these fields, by heading (links for the links between tasks; repeatable); "
                 "schedule: Start, Finish, Duration, % Complete, links, Work and Cost")
      ->option_text("A,B,...")
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_option("--ignore", ignored, "do not compare this field, by heading (links for the links; repeatable)")
      ->option_text("FIELD")
      ->allow_extra_args(false);
  app.add_flag("--guids", guids, "compare the GUID fields too (they tell copies of a plan apart)");
  app.add_option("--filter", filterPath, "the filter library to load")->option_text("PATH");
  app.add_option("--max-memory", maxMemory,
                 "a plan whose reading and keeping needs more memory than SIZE (K, M or G: 512M) is not compared "
                 "(exit 8); each plan has the ceiling (default: none)")
      ->option_text("SIZE");
  app.add_option("plans", files, "the old plan, then the new one")->option_text("OLD NEW");
  try {
    // Starting at argv[1] puts "diff" where the parser expects the program name, so the word is
    // not taken for a plan.
    app.parse(argc - 1, argv + 1);
  } catch (const CLI::Success& success) {
    // CLI::Success derives from CLI::ParseError, so it is caught first; otherwise --help would end
    // as a usage error.
    return app.exit(success);
  } catch (const CLI::ParseError& failure) {
    std::string message = failure.what();
    if (!message.empty() && message.back() == '\n') message.pop_back();
    return Usage(message);
  }
  if (files.size() != 2) return Usage("needs two plans, OLD and NEW");
  uint64_t maxMemoryBytes = 0;
  if (!maxMemory.empty()) {
    const std::optional<uint64_t> bytes = ByteCount(maxMemory);
    // Zero is refused because a maxMemoryBytes of 0 means no ceiling. 512M comes back as 512 *
    // 1024 * 1024 = 536870912.
    if (!bytes || *bytes == 0) return Usage("--max-memory takes a size such as 512M or 2G");
    maxMemoryBytes = *bytes;
  }

  std::string error;
  const std::string path = filterPath.empty() ? planhost::FilterLibrary::DefaultPath() : filterPath;
  const std::unique_ptr<planhost::FilterLibrary> library = planhost::FilterLibrary::Load(path, &error);
  if (library == nullptr) {
    std::cerr << "planfilter: diff: cannot load the filter: " << error << "\n";
    return kExitFilterFailure;
  }
  // The two plans are read at once, each through its own instance of the
  // filter: the reading is most of a diff's time.
  planhost::KeptPlan plans[2];
  Outcome readings[2];
  // Each thread writes only its own elements of readings and plans, so they need no lock; the
  // library is shared. The memory ceiling applies to the thread that reads, which gives each plan
  // its own. Neither result for the old plan may be looked at before the join.
  std::thread oldReader([&] { readings[0] = KeepPlan(files[0], *library, maxMemoryBytes, plans[0]); });
  readings[1] = KeepPlan(files[1], *library, maxMemoryBytes, plans[1]);
  oldReader.join();
  const char* sides[2] = {"old plan", "new plan"};
  // The old plan is checked first: when both readings failed, its reason is the one printed and
  // its code the one returned.
  for (int side = 0; side < 2; ++side) {
    const Outcome& reading = readings[side];
    if (reading.exitCode != kExitOk) {
      std::cerr << "planfilter: diff: " << sides[side] << " " << files[side] << ": " << reading.reason << "\n";
      return reading.exitCode;
    }
  }

  planhost::DiffOptions options;
  options.parts = sections;
  for (const std::string& field : fields) {
    // "schedule" stands for a group and is replaced in place by the headings in kScheduleFields,
    // so "Notes,schedule" becomes Notes followed by those. The match is exact; other spellings go
    // through as ordinary field names.
    if (field != "schedule") {
      options.fields.push_back(field);
      continue;
    }
    for (std::string_view scheduled : planhost::kScheduleFields) options.fields.emplace_back(scheduled);
  }
  options.ignored = ignored;
  options.guids = guids;
  const planhost::PlanDiff diff = planhost::ComparePlans(plans[0], plans[1], options);
  OutputFile file(output);
  const planhost::DiffOutput write = [&file](std::string_view text) { file.Write(text); };
  if (format == "json")
    planhost::WriteDiffJson(diff, write);
  else
    planhost::WriteDiffText(diff, write);
  // Output failures are looked for here, after the last write, so a report that could not be
  // written returns kExitCannotWrite and never passes for a finished comparison.
  if (!file.Commit()) {
    std::cerr << "planfilter: diff: " << file.Error() << "\n";
    return kExitCannotWrite;
  }
  return diff.Same() ? kExitOk : kExitPlansDiffer;
}

}  // namespace plancli
