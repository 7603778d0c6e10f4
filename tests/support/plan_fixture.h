// Plan files for tests, of any generation, built from a few settings: the
// property sets, the plan and view storages, and table streams with a given
// number of live rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/compound_writer.h"
#include "host/property_set_writer.h"

namespace planfilter_test {

struct PlanFixture {
  uint16_t fileId = 1226;
  // The plan storage's name; by default the generation's own.
  std::optional<std::string> planStorage;
  bool viewStorage = true;
  std::optional<std::vector<uint8_t>> summaryInformation = DefaultSummaryInformation();
  std::optional<std::vector<uint8_t>> documentSummaryInformation = DefaultDocumentSummaryInformation();
  // Live rows of each block-table table; 0 leaves its streams empty.
  uint32_t taskRows = 0, resourceRows = 0, assignmentRows = 0;
  // Further streams and their bytes, by path below the plan storage
  // ("TBkndCons/FixedData").
  std::map<std::string, std::vector<uint8_t>> planStreams;

  static std::vector<uint8_t> DefaultSummaryInformation();
  static std::vector<uint8_t> DefaultDocumentSummaryInformation();
  static std::string PlanStorageOf(uint16_t fileId);
  static std::string ViewStorageOf(uint16_t fileId);

  planhost::CompoundDocumentWriter Writer() const;
  std::vector<uint8_t> Bytes() const { return Writer().Bytes(); }
};

// A summary information stream whose first section holds a document
// security property with this value.
std::vector<uint8_t> SummaryInformationWithSecurity(int32_t security);

}  // namespace planfilter_test
