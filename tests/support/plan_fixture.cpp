/*
 * Turns the fixture's settings into a compound document: property-set streams, six table storages
 * below the plan storage and, for four of the file ids, generated streams for tasks, resources and
 * assignments. A generated row is spread over FixedMeta, FixedData, VarMeta and Var2Data, which
 * are tied together by byte offsets and by a unique id of 100 plus the row number. The test's own
 * streams are added after the generated ones.
 */
#include "tests/support/plan_fixture.h"

#include "host/file_identification.h"

namespace planfilter_test {
namespace {

// Little-endian. The vector grows on demand, so writing at its current size appends, and a gap
// before the position is filled with zeros.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  if (bytes.size() < at + 2) bytes.resize(at + 2);
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first: 0x00010002 is stored as 02 00 01 00.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  PutU16(bytes, at, static_cast<uint16_t>(value));
  PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

struct TableLayout {
  const char* storage;
  uint32_t firstItemOffset;
  uint32_t itemSize;
  bool uniqueIdFirst;  // FixedData's first word is the unique id
};

// FixedMeta items with flags 1 (live), FixedData items of 8 bytes, and one
// VarMeta item per row.
void AddTable(planhost::CompoundDocumentWriter& writer, const std::string& plan, const TableLayout& layout,
              uint32_t rows, uint16_t fileId) {
  const std::string base = plan + "/" + layout.storage + "/";
  std::vector<uint8_t> meta(layout.firstItemOffset, 0), data, varMeta(24, 0), var2Data;
  // The row number leads only for 1233, and there not in tables marked uniqueIdFirst. Row 3 of a
  // 1233 task table begins 3, 103; its assignment table has 103, 3.
  const bool rowIdFirst = fileId == 1233 && !layout.uniqueIdFirst;
  for (uint32_t row = 1; row <= rows; ++row) {
    const size_t item = meta.size();
    // Sized to the whole item up front, because the two writes below would extend it by only 8
    // bytes.
    meta.resize(item + layout.itemSize, 0);
    PutU32(meta, item, 1);
    // Taken before the row's data is appended, so it is the offset where that data will start: 0
    // for row 1, 8 for row 2.
    PutU32(meta, item + 4, static_cast<uint32_t>(data.size()));
    const uint32_t uniqueId = 100 + row;
    const size_t at = data.size();
    PutU32(data, at, rowIdFirst ? row : uniqueId);
    PutU32(data, at + 4, rowIdFirst ? uniqueId : row);
    // Items of 12 bytes follow the 24-byte header. Each one's offset points at a zero 32-bit word
    // in Var2Data, so row 3 has offset 8.
    const size_t v = varMeta.size();
    PutU32(varMeta, v, uniqueId);
    PutU32(varMeta, v + 4, static_cast<uint32_t>(var2Data.size()));
    PutU16(varMeta, v + 8, 1);
    PutU16(varMeta, v + 10, 0);
    PutU32(var2Data, var2Data.size(), 0);
  }
  PutU32(varMeta, 8, rows);
  // Without rows the buffers still hold their headers, so empty ones are written instead; all four
  // streams then have no bytes.
  writer.AddStream(base + "FixedMeta", rows == 0 ? std::vector<uint8_t>{} : meta);
  writer.AddStream(base + "FixedData", data);
  writer.AddStream(base + "VarMeta", rows == 0 ? std::vector<uint8_t>{} : varMeta);
  writer.AddStream(base + "Var2Data", var2Data);
}

}  // namespace

std::vector<uint8_t> PlanFixture::DefaultSummaryInformation() {
  planhost::PropertySection summary(planhost::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddString(2, "Fixture").AddString(4, "planfilter tests");
  return planhost::PropertySetStream({summary});
}

std::vector<uint8_t> PlanFixture::DefaultDocumentSummaryInformation() {
  planhost::PropertySection documentSummary(planhost::kDocumentSummaryInformationFormatId);
  documentSummary.AddI2(1, 1252).AddString(15, "planfilter");
  return planhost::PropertySetStream({documentSummary});
}

std::vector<uint8_t> SummaryInformationWithSecurity(int32_t security) {
  planhost::PropertySection summary(planhost::kSummaryInformationFormatId);
  summary.AddI2(1, 1252).AddString(2, "Locked").AddI4(19, security).AddString(4, "planfilter tests");
  return planhost::PropertySetStream({summary});
}

std::string PlanFixture::PlanStorageOf(uint16_t fileId) {
  switch (fileId) {
    case 1228:
    case 1233: return "   114";
    case 1226: return "   112";
    case 1224: return "   19";
    default: return "   1";
  }
}

std::string PlanFixture::ViewStorageOf(uint16_t fileId) {
  switch (fileId) {
    case 1228:
    case 1233: return "   214";
    case 1226: return "   212";
    case 1224: return "   29";
    default: return "   1";
  }
}

planhost::CompoundDocumentWriter PlanFixture::Writer() const {
  planhost::CompoundDocumentWriter writer;
  // The literals are split because a \x escape takes in every hex digit that follows: joined to
  // DocumentSummaryInformation, it would swallow the D.
  if (summaryInformation) writer.AddStream("\x05" "SummaryInformation", *summaryInformation);
  if (documentSummaryInformation)
    writer.AddStream("\x05" "DocumentSummaryInformation", *documentSummaryInformation);
  const std::string plan = planStorage.value_or(PlanStorageOf(fileId));
  for (const char* table : {"TBkndTask", "TBkndRsc", "TBkndAssn", "TBkndCal", "TBkndCons", "TBkndOutlCode"})
    writer.AddStorage(plan + "/" + table);
  // Other ids get the bare storages, and their row counts have no effect.
  const bool blockTable = fileId == 1224 || fileId == 1226 || fileId == 1228 || fileId == 1233;
  if (blockTable) {
    // The numbers are the offset of the first FixedMeta item and the item size: task row 2 has its
    // item at 204 + 47 = 251.
    AddTable(writer, plan, {"TBkndTask", 204, 47, false}, taskRows, fileId);
    AddTable(writer, plan, {"TBkndRsc", 53, 37, false}, resourceRows, fileId);
    AddTable(writer, plan, {"TBkndAssn", 16, 34, true}, assignmentRows, fileId);
    writer.AddStream(plan + "/Props", {});
  }
  for (const auto& [path, bytes] : planStreams) writer.AddStream(plan + "/" + path, bytes);
  // Ids outside the switches have the same default name for plan and view, so no separate view
  // storage is added for them.
  if (viewStorage && ViewStorageOf(fileId) != plan) writer.AddStorage(ViewStorageOf(fileId) + "/CV_iew");
  return writer;
}

}  // namespace planfilter_test
