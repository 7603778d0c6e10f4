// The conformance report: every plan file below a folder that has an XML
// export beside it, read through the filter and compared with its export
// value by value (tests/conformance/value_families.h, the comparison the
// conformance tests use), counted as matching / compared per section, value
// family and generation. Plans of any name and generation are taken; a plan
// without an export, or one that cannot be opened, identified or read, is
// counted and skipped.
//
//   planfilter_conformance_report [--differences] FOLDER
//
// --differences also lists every value that differs, one line each. The
// warnings of the plans read are listed after the table.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/compound/file_identification.h"
#include "host/compound/host_stream.h"
#include "host/document/read_document.h"
#include "planfilter/generation_traits.h"
#include "tests/conformance/value_families.h"
#include "tests/conformance/xml_export.h"
#include "tests/support/recording_host.h"

namespace {

using planfilter_test::ComparedValue;

// One cell of the table. A new cell starts at 0/0, and main raises compared for each value but
// matching only for a value that is the same, so matching never exceeds compared.
struct Tally {
  size_t matching = 0, compared = 0;
};

// The sections in the order of the table's rows. The names are also looked up in the tallies, so
// they must be spelt as the comparison spells a value's section; a value of a section not listed
// here is counted but gets no row.
const char* const kSections[] = {"Tasks", "Resources", "Assignments"};

// The name is both the key of the tallies and the heading of a column. Columns are sorted as text,
// so "98 (1223)" comes after "2013 (1233)". An id without a case gets a column of its own under
// its decimal number.
std::string GenerationName(uint16_t fileId) {
  switch (fileId) {
    case kFileIdProject98: return "98 (1223)";
    case kFileIdProject2000: return "2000 (1224)";
    case kFileIdProject2002: return "2002 (1225)";
    case kFileIdProject2007: return "2007 (1226)";
    case kFileIdProject2010: return "2010 (1228)";
    case kFileIdProject2013: return "2013 (1233)";
    default: return std::to_string(fileId);
  }
}

// The extension is compared in lower case, so "PLAN.MPP" is taken too.
bool IsPlanFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  // The lambda takes an unsigned char because tolower is undefined for a negative char, which a
  // byte above 127 can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".mpp" || extension == ".mpt";
}

// Nothing compared shows as "-", which also keeps the division from a zero divisor. The percentage
// is rounded to one decimal: 2999 of 3000 reads "2999/3000 100.0%", so only the counts tell
// whether everything matched.
std::string Cell(const Tally& tally) {
  if (tally.compared == 0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%zu/%zu %.1f%%", tally.matching, tally.compared,
                100.0 * static_cast<double>(tally.matching) / static_cast<double>(tally.compared));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  bool listDifferences = false;
  std::string folder;
  // Any argument other than the option is taken as the folder, and the last one wins. A misspelt
  // option therefore ends in the usage message, unless a folder has that name.
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--differences") listDifferences = true;
    else folder = arg;
  }
  if (folder.empty() || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "usage: %s [--differences] FOLDER\n", argv[0]);
    return 2;
  }

  std::vector<std::filesystem::path> plans;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error) && IsPlanFile(it->path())) plans.push_back(it->path());
  // The directory walk has no specified order; sorting makes the lists of two runs over the same
  // folder comparable.
  std::sort(plans.begin(), plans.end());

  std::map<std::tuple<std::string, std::string, std::string>, Tally> tallies;  // section, family, generation
  std::set<std::string> generations;
  std::map<std::string, size_t> plansRead, plansWithWarnings;
  size_t withoutExport = 0, unreadable = 0;
  std::vector<std::string> unreadablePlans, warningLines, sectionsLost;
  for (const std::filesystem::path& plan : plans) {
    const auto xml = planfilter_test::ExportBeside(plan);
    if (!xml) {
      ++withoutExport;
      continue;
    }
    // Filled by whichever of the next steps fails: reading the export, opening the plan or
    // identifying it.
    std::string reason;
    const auto exported = planfilter_test::ReadExport(*xml, &reason);
    // The plan is opened only once its export has been read, so a failed export leaves no stream
    // to close.
    HostStream* document = exported ? planhost::OpenDocumentFile(plan.string(), &reason) : nullptr;
    std::optional<uint16_t> fileId;
    if (document != nullptr) {
      const planhost::Identification identification = planhost::IdentifyPlanFile(document);
      fileId = identification.fileId;
      if (!fileId) reason = identification.reason;
    }
    // Three failures meet here, but only a plan that was opened and not identified still holds a
    // stream.
    if (document == nullptr || !fileId) {
      if (document != nullptr) planhost::CloseStream(document);
      ++unreadable;
      unreadablePlans.push_back(plan.string() + ": " + reason);
      continue;
    }
    const planhost::DocumentReading reading =
        planhost::ReadDocument(planfilter_test::Filter(), document, *fileId, plan.filename().string());
    // Closed before the status is looked at, so that a refused plan releases its stream as well.
    // From here on only the reading is used.
    planhost::CloseStream(document);
    if (reading.run.openStatus != 0) {
      ++unreadable;
      unreadablePlans.push_back(plan.string() + ": the filter refused it with status " +
                                std::to_string(reading.run.openStatus));
      continue;
    }
    const std::string generation = GenerationName(*fileId);
    generations.insert(generation);
    ++plansRead[generation];
    if (!reading.document.warnings.empty()) ++plansWithWarnings[generation];
    for (const planhost::Warning& warning : reading.document.warnings)
      warningLines.push_back(plan.string() + ": " + warning.message);
    const bool legacy = !GenerationTraitsOf(*fileId).BlockTableFormat();
    // A section whose exported rows have no record at all: the plan lost it.
    std::map<std::string, std::pair<size_t, size_t>> rows;  // section → rows of the export, of them shown
    for (const ComparedValue& value : planfilter_test::CompareValueFamilies(*exported, reading.document, legacy)) {
      // A "record" value stands for a whole row, and same tells whether its record was found. It
      // is counted in the tallies below like any other value.
      if (value.field == "record") {
        ++rows[value.section].first;
        if (value.same) ++rows[value.section].second;
      }
      Tally& tally = tallies[{value.section, value.family, generation}];
      ++tally.compared;
      if (value.same) ++tally.matching;
      // Printed while the plans are still being read, so these lines come before the table.
      if (!value.same && listDifferences)
        std::printf("differs: %s: %s %u %s: export \"%s\", shown \"%s\"\n", plan.string().c_str(),
                    value.section.c_str(), value.uid, value.field.c_str(), value.exported.c_str(),
                    value.shown.c_str());
    }
    // Only a total loss is listed: 5 exported rows with none shown are, 5 rows with 1 shown are
    // not.
    for (const auto& [section, counts] : rows)
      if (counts.first != 0 && counts.second == 0)
        sectionsLost.push_back(plan.string() + ": " + section + ": the export has " + std::to_string(counts.first) +
                               " rows, none has a record that matches it");
  }

  // The table: a row per section and family, a column per generation.
  std::vector<std::string> columns(generations.begin(), generations.end());
  std::printf("%-12s %-16s", "section", "family");
  for (const std::string& column : columns) std::printf(" %-22s", column.c_str());
  std::printf(" %-22s\n", "all");
  for (const char* section : kSections) {
    for (const std::string& family : planfilter_test::ValueFamilies()) {
      Tally all;
      std::vector<Tally> row;
      for (const std::string& column : columns) {
        // Looked up with find, so that a family a generation lacks adds no entry; it shows as an
        // empty tally.
        const auto it = tallies.find({section, family, column});
        row.push_back(it != tallies.end() ? it->second : Tally{});
        // The last column adds up counts and does not average percentages: 1/2 and 98/98 give
        // 99/100, 99.0%, not 75%.
        all.matching += row.back().matching;
        all.compared += row.back().compared;
      }
      if (all.compared == 0) continue;
      std::printf("%-12s %-16s", section, family.c_str());
      for (const Tally& tally : row) std::printf(" %-22s", Cell(tally).c_str());
      std::printf(" %-22s\n", Cell(all).c_str());
    }
  }
  std::printf("\nplans read:");
  for (const std::string& column : columns) std::printf(" %s %zu;", column.c_str(), plansRead[column]);
  std::printf("\nplans with warnings:");
  // A generation whose plans gave no warning has no entry yet; the subscript adds one with 0.
  for (const std::string& column : columns) std::printf(" %s %zu;", column.c_str(), plansWithWarnings[column]);
  std::printf("\n");
  for (const std::string& line : warningLines) std::printf("  %s\n", line.c_str());
  std::printf("sections whose exported rows have no record: %zu\n", sectionsLost.size());
  for (const std::string& line : sectionsLost) std::printf("  %s\n", line.c_str());
  std::printf("plans without an export beside them (skipped): %zu\n", withoutExport);
  std::printf("plans that could not be read (skipped): %zu\n", unreadable);
  for (const std::string& line : unreadablePlans) std::printf("  %s\n", line.c_str());
  // Differences and unreadable plans do not change the exit status; only wrong usage returns 2.
  return 0;
}
