/*
 * Builds a small plan in memory: an object description, two property sets, empty table storages
 * and an empty Props stream. The property sections are filled first because PropertySetStream
 * turns them into bytes when the streams are added.
 */
#include "host/example_plan.h"

#include "host/file_identification.h"
#include "host/property_set_writer.h"

namespace planhost {

CompoundDocumentWriter ExamplePlan() {
  // 2024-01-15 09:30 UTC as a FILETIME (100 ns since 1601).
  constexpr uint64_t kSaved = 133497810000000000ull;
  PropertySection summary(kSummaryInformationFormatId);
  summary.AddI2(1, 1252)
      .AddString(2, "Example plan")
      .AddString(4, "planfilter")
      .AddString(8, "planfilter")
      .AddFiletime(12, kSaved)
      .AddFiletime(13, kSaved)
      .AddI4(19, 0);
  PropertySection documentSummary(kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252).AddString(15, "planfilter");

  CompoundDocumentWriter writer;
  // The literals are split because a hex escape takes in every hex digit after it: "\x01CompObj"
  // would begin with the character 0x1C.
  writer.AddStream("\x01" "CompObj", CompObjStream("Microsoft Project 9.0", "MSProject.MPP9"))
      .AddStream("\x05" "SummaryInformation", PropertySetStream({summary}))
      .AddStream("\x05" "DocumentSummaryInformation", PropertySetStream({documentSummary}));
  for (const char* table : {"TBkndTask", "TBkndRsc", "TBkndAssn", "TBkndCal", "TBkndCons"})
    writer.AddStorage(std::string("   19/") + table);
  writer.AddStream("   19/Props", {});
  return writer;
}

}  // namespace planhost
