// The output calls of a reading, for comparing a straight read with one whose
// host stops after records: the answers to record breaks made alike (a
// stopping host answers 1), and the records of each section counted by the
// section's name.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tests/support/recording_host.h"

namespace planfilter_test {

struct SectionCalls {
  std::vector<std::string> lines;
  std::map<std::string, size_t> records;
  size_t RecordsOf(const std::string& section) const {
    const auto found = records.find(section);
    return found != records.end() ? found->second : 0;
  }
};

// The record breaks after a section is named are that section's.
inline SectionCalls CallsOf(const Recording& recording) {
  SectionCalls calls;
  // A section is named by the text registered just before.
  std::string registered, section;
  for (std::string line : recording.Routines()) {
    if (line.find("SOSignalEnd(5, 0)") != std::string::npos) {
      line = "SOSignalEnd(5, 0)";
      ++calls.records[section];
    }
    if (line.rfind("SORegisterText(\"", 0) == 0) registered = line.substr(16, line.find('"', 16) - 16);
    if (line.rfind("SONameSection(", 0) == 0) section = registered;
    calls.lines.push_back(line);
  }
  return calls;
}

// The first call at which two readings part, or the empty text when they
// agree throughout.
inline std::string FirstDifference(const SectionCalls& expected, const SectionCalls& calls) {
  size_t k = 0;
  while (k < expected.lines.size() && k < calls.lines.size() && expected.lines[k] == calls.lines[k]) ++k;
  if (k == expected.lines.size() && k == calls.lines.size()) return "";
  return "call " + std::to_string(k) + ": the straight read has \"" +
         (k < expected.lines.size() ? expected.lines[k] : "its end") + "\", the other \"" +
         (k < calls.lines.size() ? calls.lines[k] : "its end") + "\"";
}

}  // namespace planfilter_test
