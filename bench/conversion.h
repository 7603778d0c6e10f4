// One whole conversion, as the tool makes it: the host opens the plan, the
// filter linked into the benchmark reads it, the document is built and
// written as JSON as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace planbench {

struct Conversion {
  int32_t openStatus = -1;
  uint32_t records = 0;  // records of the table sections
  size_t jsonBytes = 0;  // the bytes the view wrote
  bool overMemory = false;  // the memory ceiling ended the reading
};

// The view the document is written as: the tool's formats (json, jsonl and
// csv with typed values, and json and csv with --values display); or, for
// kDiff, the plan kept twice as diff keeps it, compared with itself and the
// (empty) report written.
enum class View { kJson, kJsonLines, kCsv, kText, kHtml, kDiff, kJsonDisplay, kCsvDisplay };

Conversion ConvertFile(const std::string& path, View view = View::kJson);
// The JSON conversion with the filter's heap held to maxMemoryBytes, as the
// tool's --max-memory holds it: a reading that reaches the ceiling ends at
// its next record.
Conversion ConvertFileWithin(const std::string& path, uint64_t maxMemoryBytes);

// The floor beneath a conversion: the compound document opened through
// libgsf and every byte of every stream read, converting nothing. Returns
// the bytes read.
uint64_t ReadFloor(const std::string& path);

// The peak resident size from now on: what the heap holds unused goes back
// to the system (building the plan took far more than the plan), and the
// kernel's high-water mark restarts at what is resident. Where the mark
// cannot be reset, the peak stays the process's.
void RestartPeakResident();
// The process's peak resident size since then, in MiB.
double PeakResidentMiB();

}  // namespace planbench
