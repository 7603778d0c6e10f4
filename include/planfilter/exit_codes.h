// Exit codes of the planfilter tool, and the one table of what each means:
// --help and diff's --help are written from it, and the tests check the man
// page and the Python package against it.
#pragma once

#include <string>
#include <string_view>

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFilesFailed = 1;  // several files: at least one was refused or failed
inline constexpr int kExitUsage = 2;             // bad options
inline constexpr int kExitCannotRead = 3;        // the file is missing or unreadable
inline constexpr int kExitNotAPlan = 4;          // not a compound document, or not a plan file
inline constexpr int kExitPasswordProtected = 5; // the plan is password-protected
inline constexpr int kExitBadProperties = 6;     // the summary properties are missing or unreadable
inline constexpr int kExitWrongGeneration = 7;   // the file is of another generation than its id says
inline constexpr int kExitFilterFailure = 8;     // the filter could not be loaded or stopped early
inline constexpr int kExitCannotWrite = 9;       // the output could not be written
inline constexpr int kExitDamaged = 10;          // a damaged or truncated compound document
inline constexpr int kExitWarnings = 11;         // --strict: the file was read with warnings
inline constexpr int kExitPlansDiffer = 1;       // diff: the two plans differ

struct ExitCodeMeaning {
  int code;
  const char* name;     // the key of the Python package's EXIT_CODES
  const char* meaning;  // for the tool, as --help and the man page say it
  // For diff; nullptr where a plan that cannot be read gets the code as one
  // file would, "" for a code diff never gives.
  const char* diffMeaning;
};

inline constexpr ExitCodeMeaning kExitCodeMeanings[] = {
    {kExitOk, "ok", "every file was read and written", "the plans are the same"},
    {kExitSomeFilesFailed, "some_files_failed", "batch: at least one file was refused or failed",
     "the plans differ"},
    {kExitUsage, "usage", "bad options", "bad options"},
    {kExitCannotRead, "cannot_read", "the file is missing or cannot be read", nullptr},
    {kExitNotAPlan, "not_a_plan", "the file is not a compound document, or not a plan file", nullptr},
    {kExitPasswordProtected, "password_protected", "the plan is password-protected", nullptr},
    {kExitBadProperties, "bad_properties", "the plan's summary properties are missing or unreadable", nullptr},
    {kExitWrongGeneration, "wrong_generation", "the file is of another generation than its file id says", nullptr},
    {kExitFilterFailure, "filter_failure",
     "the filter library could not be loaded or stopped making progress, or the file took longer than "
     "--timeout or needed more than --max-memory",
     nullptr},
    {kExitCannotWrite, "cannot_write", "the output could not be written", "the report could not be written"},
    {kExitDamaged, "damaged", "the file begins as a compound document but is damaged or cut short", nullptr},
    {kExitWarnings, "warnings", "--strict: the file was read with warnings", ""},
};

namespace plancli {

// The "Exit codes:" paragraph of --help (diff's with forDiff), each meaning
// wrapped to the help's width under its code.
inline std::string ExitCodesHelp(bool forDiff = false) {
  constexpr size_t kWidth = 79;
  std::string text = "Exit codes:\n";
  auto add = [&](const std::string& code, std::string_view meaning) {
    const std::string head = "  " + code + "  ";
    std::string line = head;
    const std::string indent(head.size(), ' ');
    size_t at = 0;
    while (at < meaning.size()) {
      size_t end = meaning.find(' ', at);
      if (end == std::string_view::npos) end = meaning.size();
      const std::string_view word = meaning.substr(at, end - at);
      if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
        text += line + "\n";
        line = indent;
      } else if (line.size() > indent.size()) {
        line += ' ';
      }
      line += word;
      at = end + 1;
    }
    text += line + "\n";
  };
  // diff gives the codes of a plan that cannot be read as one line, in
  // runs ("3 to 8, 10"), where the first of them stands.
  std::string unreadable;
  for (size_t i = 0; i < std::size(kExitCodeMeanings); ++i) {
    if (kExitCodeMeanings[i].diffMeaning != nullptr) continue;
    size_t last = i;
    while (last + 1 < std::size(kExitCodeMeanings) && kExitCodeMeanings[last + 1].diffMeaning == nullptr) ++last;
    if (!unreadable.empty()) unreadable += ", ";
    unreadable += std::to_string(kExitCodeMeanings[i].code);
    if (last != i) unreadable += " to " + std::to_string(kExitCodeMeanings[last].code);
    i = last;
  }
  bool unreadableAdded = false;
  for (const ExitCodeMeaning& entry : kExitCodeMeanings) {
    if (!forDiff) {
      add(std::to_string(entry.code), entry.meaning);
    } else if (entry.diffMeaning == nullptr) {
      if (!unreadableAdded) add(unreadable, "a plan could not be read (as for one file; the message names it)");
      unreadableAdded = true;
    } else if (*entry.diffMeaning != '\0') {
      add(std::to_string(entry.code), entry.diffMeaning);
    }
  }
  return text;
}

}  // namespace plancli
