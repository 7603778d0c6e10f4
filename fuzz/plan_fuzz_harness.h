// The plan fuzz harness: one input, laid out as a description of a plan file,
// becomes a real compound document that the host layer reads through the
// filter linked into this program, with a document builder listening.
//
// Input layout (every part may be cut short; what is missing is zero):
//   byte 0  generation: the entry of the generation traits (value % their count)
//   byte 1  bits 0-4  ask the filter to stop every N records (0: never)
//           bit 5     save and restore the save area between read calls
//           bit 6     host streams with 32-bit positions only
//           bit 7     the host refuses text buffers
//   byte 2  bits 0-2  the reader buffer option: 8 (the default), unset, 1, 2, 4, 16, 64, 0 KiB
//           bit 3     no display path (IOFillDPathNameA fails)
//           bit 4     no plan storage unless a chunk names it
//           bit 5     keep a call trace as well
//           bit 6     no support filter for 1028 (FAOpenSupportFilter fails)
//   byte 3  make the Nth filter allocation fail (0: none): N is the byte up
//           to 127, then 128 + 8 x (byte - 128) up to 1144, so that the
//           allocations late in a plan with all its sections (a few
//           hundred) fail as well (FailedAllocation)
//   then chunks: selector (1 byte), length (u16, little-endian), that many
//   bytes. The selector picks, modulo their count, one of the generation's
//   stream paths (StreamPaths) or else one of its storage paths
//   (StoragePaths); a stream's bytes are appended to what earlier chunks gave
//   it, a storage chunk only makes the storage.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/engine/driver.h"
#include "planfilter/generation_traits.h"

namespace planfuzz {

inline constexpr size_t kHeaderBytes = 4;
inline constexpr size_t kChunkHeaderBytes = 3;
inline constexpr size_t kMaxChunkBytes = 0xFFFF;

// The file ids of the generations, in the order of their traits.
inline constexpr std::array<uint16_t, kGenerationCount> kGenerationFileIds = [] {
  std::array<uint16_t, kGenerationCount> ids{};
  for (size_t i = 0; i < kGenerationCount; ++i) ids[i] = kGenerations[i].fileId;
  return ids;
}();

// Bits of header byte 1 and byte 2.
inline constexpr uint8_t kStopEveryMask = 0x1F;
inline constexpr uint8_t kSaveAndRestore = 0x20;
inline constexpr uint8_t k32BitPositions = 0x40;
inline constexpr uint8_t kRefuseTextBuffers = 0x80;
inline constexpr uint8_t kReaderBufferMask = 0x07;
inline constexpr uint8_t kNoDisplayPath = 0x08;
inline constexpr uint8_t kNoPlanStorage = 0x10;
inline constexpr uint8_t kKeepTrace = 0x20;
inline constexpr uint8_t kNoSupportFilter = 0x40;

// The allocation that header byte 3 makes fail (0: none), and the byte for
// the last such allocation at or before n.
inline constexpr uint32_t kFailAllocationLinear = 128;
inline constexpr uint32_t kFailAllocationStep = 8;
constexpr uint32_t FailedAllocation(uint8_t byte) {
  return byte < kFailAllocationLinear ? byte : kFailAllocationLinear + kFailAllocationStep * (byte - kFailAllocationLinear);
}
constexpr uint8_t FailAllocationByte(uint32_t n) {
  if (n < kFailAllocationLinear) return static_cast<uint8_t>(n);
  const uint32_t steps = (n - kFailAllocationLinear) / kFailAllocationStep;
  return static_cast<uint8_t>(kFailAllocationLinear + (steps < 127 ? steps : 127));
}

// Paths as CompoundDocumentWriter takes them ("   19/TBkndTask/FixedMeta").
std::vector<std::string> StreamPaths(uint16_t fileId);
std::vector<std::string> StoragePaths(uint16_t fileId);
// The storage the filter opens first for the file id ("   19").
std::string PlanStorageName(uint16_t fileId);

// Builds inputs in the layout above (for seeds and tests).
class InputWriter {
 public:
  // fileId must be one of kGenerationFileIds.
  explicit InputWriter(uint16_t fileId);
  // failAllocation is header byte 3 as stored (FailAllocationByte).
  InputWriter& Options(uint8_t byte1, uint8_t byte2 = 0, uint8_t failAllocation = 0);
  // False when the path is none of the generation's. Streams longer than a
  // chunk take several chunks.
  bool AddStream(const std::string& path, const std::vector<uint8_t>& bytes);
  bool AddStorage(const std::string& path);
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void AddChunk(size_t selector, const uint8_t* data, size_t size);
  uint16_t fileId_;
  std::vector<uint8_t> bytes_;
};

struct PlanRunResult {
  bool documentWritten = false;  // the compound document could be built
  uint16_t fileId = 0;
  planhost::DocumentRun run;
  // Filter heap blocks still allocated after the document was closed.
  int64_t leakedBlocks = 0;
  // Support-filter handles the filter opened and did not close.
  int64_t leakedSupportFilters = 0;
  // The document the output described, as JSON.
  std::string json;
  // diff of the document against itself found no change, as it must.
  bool sameAsItself = true;
};

// The file id an input chooses, and the compound document it describes
// (empty when the writer fails).
uint16_t InputFileId(const uint8_t* data, size_t size);
std::vector<uint8_t> InputDocument(const uint8_t* data, size_t size);

// Runs one input through the whole read path, with the host's RTF filter
// registered for 1028 (or none, as the input asks); the host's own support
// filters are registered again afterwards.
PlanRunResult RunPlanInput(const uint8_t* data, size_t size);

// What went wrong in a run that the sanitizers cannot see: filter heap blocks
// or support-filter handles left behind, or a filter that stopped making progress (a host without
// the driver's guard would call it forever). Empty for a clean run.
std::string RunFault(const PlanRunResult& result);

}  // namespace planfuzz
