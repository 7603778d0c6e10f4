// The reading API (libplanreader): a plan file read in one call, as the
// planfilter tool reads it, with the tool's options and its exit codes.
//
//   planfilter::ReadResult plan = planfilter::ReadPlan("plan.mpp");
//   if (!plan.ok()) std::fprintf(stderr, "%s\n", plan.reason.c_str());
//
// ReadPlan builds the whole document; StreamPlan hands each record to a
// callback as the filter gives it, keeping no more than one record. Both
// open the file, identify its generation, load the filter (the one
// installed beside the library, unless the options name another) and read
// the plan through it. A file that cannot be read, is not a plan, or needs
// more memory than the ceiling allows is an exit code and a one-line reason,
// never an exception; damage the filter read past is a warning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/document/document.h"
#include "host/document/typed_value.h"
#include "planfilter/exit_codes.h"

// What libplanreader shows: the API alone (it is built with everything
// else hidden).
#define PLANFILTER_READER_API __attribute__((visibility("default")))

namespace planfilter {

struct ReadOptions {
  // The sections to read, by name (ASCII case ignored); all when empty.
  std::vector<std::string> sections;
  // The fields to keep of each section, by their keys ("Name", "Start",
  // "Unique ID"), in this order; all when empty.
  std::vector<std::string> fields;
  // How StreamPlan and RecordValues hand over a value: typed by its field's
  // type, or as the display text a user sees, as a text value.
  planhost::ValueMode values = planhost::ValueMode::kTyped;
  // Only the fields that hold a value in at least one record of their
  // section. StreamPlan then keeps each section's records until its end.
  bool populated = false;
  // A ceiling on the memory for the file, in bytes (0: none): the filter's
  // heap, and the document ReadPlan keeps.
  uint64_t maxMemoryBytes = 0;
  // Any warning fails the reading (kExitWarnings), as the tool's --strict.
  bool strict = false;
  // The filter library to load; empty for the one beside libplanreader's
  // host layer.
  std::string filterPath;
};

// How a reading ended. exitCode is the planfilter tool's for the same file
// and options (planfilter/exit_codes.h): kExitOk, or the code of the
// failure with reason saying what went wrong in one line, without the
// file's name. A section or field named in the options that the plan does
// not have is kExitUsage, as for the tool, with the names there are.
struct ReadOutcome {
  int exitCode = kExitOk;
  std::string reason;
  // Damage and cuts the plan was read past, each with where it was met.
  std::vector<planhost::Warning> warnings;
  // The names of the options that matched nothing in this plan.
  std::vector<std::string> unmatchedSections;
  std::vector<std::string> unmatchedFields;

  bool ok() const { return exitCode == kExitOk; }
};

struct ReadResult : ReadOutcome {
  // The plan's document: its properties, sections with their catalogues
  // and records, embedded objects and warnings (the same as above). Empty
  // unless ok().
  planhost::Document document;
};

struct StreamResult : ReadOutcome {
  // The records handed to the callback.
  size_t records = 0;
  // The callback asked to stop: the reading ended early, which is no failure.
  bool stopped = false;
};

// Reads the plan at path into a document.
PLANFILTER_READER_API ReadResult ReadPlan(const std::string& path, const ReadOptions& options = {});

// Called once per record, in the order of the plan: the record's section
// (its name and field catalogue, as chosen by the options; no records of
// its own) and the record's values, one per field of that catalogue. The
// values live until the callback returns. Returning false stops the reading
// at the next record. An exception the callback throws ends the reading
// and is thrown again from StreamPlan.
using RecordCallback =
    std::function<bool(const planhost::Section& section, std::span<const planhost::TypedValue> values)>;

// Reads the plan at path and hands its records to callback, with the values
// read as options.values says.
PLANFILTER_READER_API StreamResult StreamPlan(const std::string& path, const RecordCallback& callback, const ReadOptions& options = {});

// A record's values as StreamPlan hands them over, for the records of a
// document that ReadPlan built: typed by each field's type, or each display
// text as a text value (an empty text for an empty cell). The values view
// into the record and into this object, and live until the next Read.
class PLANFILTER_READER_API RecordValues {
 public:
  std::span<const planhost::TypedValue> Read(const planhost::Section& section,
                                             const std::vector<planhost::FieldValue>& record,
                                             planhost::ValueMode mode = planhost::ValueMode::kTyped);

 private:
  std::vector<planhost::TypedValue> values_;
  std::string texts_;  // the display texts of numbers and quantities
  std::vector<std::pair<size_t, size_t>> spans_;  // where in texts_ each value's text lies
};

}  // namespace planfilter
