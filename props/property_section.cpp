#include "props/property_section.h"

#include <algorithm>

#include "planfilter/host_interface.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// The highest position a 32-bit seek reaches. A stream whose length fits in
// 32 bits ends at or before it, so reads there give EndOfData.
constexpr uint64_t kLastAddressablePosition = 0xFFFFFFFFu;

uint32_t ReadU32At(BufferedStream* reader, uint64_t position) {
  SeekPropertyPosition(reader, position);
  return BufferedStream::ReadU32Bytes(reader);
}

}  // namespace

void SeekPropertyPosition(BufferedStream* reader, uint64_t position) {
  BufferedStream::Seek(reader, static_cast<uint32_t>(std::min(position, kLastAddressablePosition)), kHostSeekStart);
}

bool ReadPropertySetHeader(BufferedStream* reader, PropertySetHeader* header) {
  if (BufferedStream::Seek(reader, 0, kHostSeekStart) != 0) return false;
  if (BufferedStream::ReadU32Bytes(reader) != kPropertySetMark) return false;
  header->streamLength = StreamLength(reader);
  header->sectionCount = ReadU32At(reader, kSectionCountPosition);
  return true;
}

SectionListEntry ReadSectionListEntry(BufferedStream* reader, uint32_t index) {
  SectionListEntry entry{};
  SeekPropertyPosition(reader, kSectionListPosition + static_cast<uint64_t>(kSectionListEntryBytes) * index);
  for (uint8_t& b : entry.formatId) b = static_cast<uint8_t>(BufferedStream::ReadByte(reader));
  entry.offset = BufferedStream::ReadU32Bytes(reader);
  return entry;
}

PropertySectionTable ReadSectionTable(BufferedStream* reader, uint32_t start, uint32_t streamLength) {
  PropertySectionTable table{};
  table.start = start;
  table.streamLength = streamLength;
  table.size = ReadU32At(reader, table.start);
  table.count = ReadU32At(reader, table.start + 4);
  // Dividing what lies after the table's head, not multiplying the count,
  // keeps this exact for any count. An entry counts while its id word is
  // whole: (length - head - 4) / 8 + 1 of them.
  const uint64_t head = table.start + kSectionTablePosition;
  const uint64_t fit = streamLength >= head ? (streamLength - head + 4) / kPropertyEntryBytes : 0;
  table.entriesInStream = static_cast<uint32_t>(std::min<uint64_t>(table.count, fit));
  return table;
}

PropertyEntry ReadPropertyEntry(BufferedStream* reader, const PropertySectionTable& table, uint32_t index) {
  const uint64_t at = table.start + kSectionTablePosition + static_cast<uint64_t>(kPropertyEntryBytes) * index;
  PropertyEntry entry{};
  SeekPropertyPosition(reader, at);
  entry.id = BufferedStream::ReadU32Bytes(reader);
  entry.offset = BufferedStream::ReadU32Bytes(reader);
  entry.valuePosition = table.start + entry.offset;
  entry.whole = at + kPropertyEntryBytes <= table.streamLength;
  return entry;
}
