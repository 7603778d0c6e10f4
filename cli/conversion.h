// cli (the planfilter tool): converting one plan file into one format.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/document/typed_value.h"
#include "host/views/document_selection.h"

namespace planhost {
class FilterLibrary;
}

namespace plancli {

enum class Format { Json, JsonLines, Csv, Text, Trace, Html };

// The output formats by name, as --format takes them, and the extension of
// a batch's output files (none for csv, whose output is a folder).
struct FormatName {
  const char* name;
  Format format;
  const char* extension;
};
inline constexpr FormatName kFormatNames[] = {
    {"json", Format::Json, ".json"},
    {"jsonl", Format::JsonLines, ".jsonl"},
    {"csv", Format::Csv, ""},
    {"text", Format::Text, ".txt"},
    {"html", Format::Html, ".html"},
};

struct ConversionSettings {
  Format format = Format::Json;
  planhost::DocumentSelection selection;
  bool keepFormulas = false;
  // json, jsonl and csv: typed values, or the display texts.
  planhost::ValueMode values = planhost::ValueMode::kTyped;
  // Only the fields that hold a value in some record of their section.
  bool populated = false;
  // Write records as they arrive; otherwise build the whole document first.
  bool streaming = true;
  // Any warning makes the file fail (kExitWarnings), with no output.
  bool strict = false;
  // A --section or --fields name that the document lacks makes the file
  // fail (kExitUsage), with no output.
  bool unmatchedNamesFail = false;
  std::optional<uint16_t> fileId;  // read as this file id instead of identifying the file
  uint32_t stopEvery = 0;
  bool saveRestore = false;
  // The filter library to load; empty for the default.
  std::string filterPath;
  // A ceiling on the filter's memory for the file, in bytes (0: none).
  uint64_t maxMemoryBytes = 0;
};

// Where one file's output goes: standard output (an empty path), a file, or
// for csv a folder that receives one file per section.
struct OutputTarget {
  std::string path;
  bool folder = false;
  // Create the folders the path lies in (a batch's mirrored tree).
  bool createParents = false;
};

// How a conversion ended: the tool's exit code for it and, when it is not
// 0, the reason, one line without the file's name.
struct Outcome {
  int exitCode = 0;
  std::string reason;
  bool timedOut = false;    // ended because it took too long
  bool overMemory = false;  // the filter needed more than the ceiling
  size_t warnings = 0;      // damage and cuts the document reports
  std::vector<std::string> warningMessages;  // those warnings, one line each
  size_t records = 0;       // the records the document had, before any selection
  // The requested section and field names that this document had none of.
  std::vector<std::string> unmatchedSections;
  std::vector<std::string> unmatchedFields;
  // The names there are: the document's sections, and the field keys of the
  // sections chosen.
  std::vector<std::string> sectionNames;
  std::vector<std::string> fieldKeys;
};

// A size in bytes, as --max-memory takes it: a whole number with an optional
// K, M or G (powers of 1024); nullopt for anything else.
std::optional<uint64_t> ByteCount(const std::string& text);

// "no section named 'X' (the sections are: A, B)" for the names that matched
// nothing; empty when every name matched.
std::string UnmatchedNamesError(const std::vector<std::string>& unmatched, const std::vector<std::string>& there,
                                const char* what);

// Reads input through library and writes it to target. cancel, when given
// and set, ends the reading at the next record, and the outcome is then
// that of a file that took too long; nothing is left at a file target. With
// a memory ceiling, the filter's allocations on the calling thread are
// bounded while it reads (it reports the refusals as exhausted memory and
// goes on), and a file that reached the ceiling fails and leaves nothing.
Outcome ConvertFile(const std::string& input, const OutputTarget& target, const ConversionSettings& settings,
                    const planhost::FilterLibrary& library, const std::atomic<bool>* cancel = nullptr);

}  // namespace plancli

namespace planhost {
class DocumentConsumer;
}

namespace plancli {

// The consumer a reading hands its document to, made once the file id is
// known (the views name the format in their first line); owned by the caller.
using ConsumerFor = std::function<planhost::DocumentConsumer&(uint16_t fileId)>;

// Reads input through library as ConvertFile does, with the settings'
// selection, file id and memory ceiling, and hands the document to the
// consumer that consumerFor makes, instead of writing a view of it. The
// outcome is ConvertFile's, output failures aside. A file that cannot be
// opened or identified makes no consumer; one that is made hears End last.
Outcome ReadFile(const std::string& input, const ConsumerFor& consumerFor, const ConversionSettings& settings,
                 const planhost::FilterLibrary& library, const std::atomic<bool>* cancel = nullptr);

}  // namespace plancli
