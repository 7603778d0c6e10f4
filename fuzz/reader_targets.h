// fuzz (plan_fuzz_harness): the bodies of the reader fuzz targets, one per
// family of readers, callable from the fuzz targets and from the test suite
// that replays their findings. Each takes one input, runs it through its
// readers with the host's output routines recording, and reports what went
// wrong that no sanitizer sees: filter heap blocks left behind, or (for the
// targets that read a whole plan) a stall or a support filter left open.
//
// Input layouts (streams are framed as CutStreams does; what is missing is
// empty):
//   property_sets_fuzzer  byte 0  bit 0     the stream is the
//                                           DocumentSummaryInformation (else
//                                           the SummaryInformation)
//                                 bit 1     the other stream is the same
//                                           bytes (else a sound one)
//                                 bits 2-4  value formats already defined
//                                 bits 5-7  generation (entry % count)
//                         then the stream, unframed
//   row_index_fuzzer      byte 0  bits 0-2  generation (entry % count)
//                                 bits 3-7  table (% 3: tasks, resources,
//                                           assignments; block tables only)
//                         then "FixedMeta", "FixedData", "VarMeta",
//                         "Var2Data"; in the legacy generations the task
//                         "FixFix   0" alone
//   block_table_fuzzer    byte 0  bits 0-3  % 12: generation (of the four
//                                           block-table ones) x 3 + table
//                                 bit 6     stop after every record, saving
//                                           and restoring the save area
//                                 bit 7     host streams with 32-bit positions
//                         then the table's streams (BlockTableStreams); the
//                         other tables are those of a sound plan
//   legacy_fuzzer         byte 0  bit 0     the 2002 generation (else 98)
//                                 bit 1     stop after every record, saving
//                                           and restoring the save area
//                                 bit 2     a 1 KiB reader buffer
//                                 bit 3     the deferred data alone (below)
//                         then "FixFix   0" and "FixDeferFix   0" of the
//                         tasks, resources, assignments and calendars;
//                         with bit 3, three u32: an item list's offset, a
//                         text's offset and a hyperlink's reference, then the
//                         tasks' "FixDeferFix   0", read by the deferred-data
//                         readers straight (every item of the list as a
//                         value, a text and a hyperlink)
//   link_table_fuzzer     byte 0  bits 0-2  generation (entry % count)
//                                 bit 7     stop after every record, saving
//                                           and restoring the save area
//                         then "TBkndCons" "FixedMeta" and "FixedData"; in
//                         the legacy generations its "FixFix   0" alone; the
//                         tasks are those of a sound plan
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace planfuzz {

struct TargetRun {
  // Empty for a clean run.
  std::string fault;
  // What the readers handed the host, as the document's JSON; for the row
  // indexes a line counting rows, items and texts.
  std::string output;
};

TargetRun RunPropertySetsInput(const uint8_t* data, size_t size);
TargetRun RunRowIndexInput(const uint8_t* data, size_t size);
TargetRun RunBlockTableInput(const uint8_t* data, size_t size);
TargetRun RunLegacyInput(const uint8_t* data, size_t size);
TargetRun RunLinkTableInput(const uint8_t* data, size_t size);

// Streams of a plan by path: below the plan storage ("TBkndTask/FixedMeta"),
// the property sets by their own names ("\x05SummaryInformation").
using PlanStreams = std::map<std::string, std::vector<uint8_t>>;

struct ReaderTarget {
  const char* name;  // the fuzz target's, and its folder's below fuzz/regressions
  TargetRun (*run)(const uint8_t* data, size_t size);
  // The inputs this target takes from a plan of the generation: one per
  // table or stream choice the plan has streams for, named by the choice.
  std::map<std::string, std::vector<uint8_t>> (*inputsFrom)(uint16_t fileId, const PlanStreams& streams);
};

extern const std::array<ReaderTarget, 5> kReaderTargets;

// Every path of a generation that some target takes its streams from.
std::vector<std::string> ReaderStreamPaths(uint16_t fileId);

// The plan streams of the project's own fixtures for the generation: the
// edge-case tables (with links) of a block-table generation, the edge-case
// legacy plan, and the property sets.
PlanStreams FixtureStreams(uint16_t fileId);

}  // namespace planfuzz
