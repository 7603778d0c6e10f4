// The summary section. Its field names are the first seven headings of the
// document summary's heading pairs (property 12) and its one record the first
// seven titles of parts (property 13), each kept as its first 20 bytes in
// the document's code page.
#include "props/summary_section.h"

#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "props/property_section.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

constexpr uint32_t kHeadingPairsId = 12;
constexpr uint32_t kTitlesOfPartsId = 13;
// Past the vector's type and element count.
constexpr uint32_t kVectorHeaderBytes = 8;

// Reads one string of the vector at the reader: a 32-bit length and the
// bytes, the first 20 kept in part. Bytes that the stream does not hold are
// reported once as damage when they lie beyond the kept part.
void ReadPart(VwInstance* instance, BufferedStream* reader, uint32_t streamLength, uint8_t (&part)[kSummaryPartBytes]) {
  const uint32_t length = BufferedStream::ReadU32Bytes(reader);
  std::memset(part, 0, sizeof part);
  const uint32_t kept = length < kSummaryPartBytes ? length : kSummaryPartBytes;
  for (uint32_t i = 0; i < kept; ++i) {
    const uint16_t byte = BufferedStream::ReadByte(reader);
    if (byte == EndOfData) break;
    part[i] = static_cast<uint8_t>(byte);
  }
  if (length <= kSummaryPartBytes) return;
  // The rest of the string is passed over without reading it byte by byte.
  const uint64_t end = BufferedStream::Position(reader) + static_cast<uint64_t>(length - kept);
  if (end > streamLength) {
    SOAbort(instance, kAbortDamagedData);
    BufferedStream::Seek(reader, streamLength, kHostSeekStart);
    return;
  }
  BufferedStream::Seek(reader, static_cast<uint32_t>(end), kHostSeekStart);
}

// In 64 bits, so that a skip from past the end stays past the end.
void Skip(BufferedStream* reader, uint32_t bytes) {
  SeekPropertyPosition(reader, static_cast<uint64_t>(BufferedStream::Position(reader)) + bytes);
}

// Units of a part up to its first 0 byte, a lead byte joined with the byte
// after it. A lead byte in the last position has no trail byte to join.
uint32_t HeadingUnits(uint32_t charset, const uint8_t (&part)[kSummaryPartBytes], uint16_t (&units)[kSummaryPartBytes]) {
  const uint32_t n = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(part), kSummaryPartBytes));
  uint32_t count = 0;
  for (uint32_t i = 0; i < n;) {
    const uint8_t byte = part[i];
    if (UTIsLeadByte(charset, byte) != 0) {
      const uint8_t trail = i + 1 < kSummaryPartBytes ? part[i + 1] : 0;
      units[count++] = static_cast<uint16_t>(byte << 8 | trail);
      i += 2;
    } else {
      units[count++] = byte;
      i += 1;
    }
  }
  return count;
}

}  // namespace

void ReadSummaryEntries(VwInstance* instance) {
  BufferedStream* reader = instance->state.streams.documentSummaryInformation.reader;
  if (reader == nullptr) return;
  const uint32_t length = MoveReaderToEnd(reader);
  if (length == 0) return;

  const uint32_t section = ReadSectionListEntry(reader, 0).offset;
  // A section beyond the stream leaves the entries empty; nothing is reported.
  if (section > length) return;
  const PropertySectionTable table = ReadSectionTable(reader, section, length);
  SummaryEntry* entries = instance->state.summaryEntries;
  for (uint32_t i = 0; i < table.entriesInStream; ++i) {
    const PropertyEntry entry = ReadPropertyEntry(reader, table, i);
    // An entry cut by the end of the stream ends the walk quietly; only the
    // strings' bytes are reported when they run past the end.
    if (!entry.whole) break;
    if (entry.id != kHeadingPairsId && entry.id != kTitlesOfPartsId) continue;
    SeekPropertyPosition(reader, entry.valuePosition + kVectorHeaderBytes);
    for (unsigned e = 0; e < kSummaryEntryCount; ++e) {
      if (entry.id == kHeadingPairsId) {
        Skip(reader, 4);  // the heading's variant type
        ReadPart(instance, reader, length, entries[e].heading);
        Skip(reader, 8);  // the paired count
      } else {
        ReadPart(instance, reader, length, entries[e].partTitle);
      }
    }
  }
}

void DeclareSummaryFields(VwInstance* instance) {
  const uint32_t charset = instance->state.document.charset;
  SOOpenCatalogue(instance);
  for (const SummaryEntry& entry : instance->state.summaryEntries) {
    uint16_t units[kSummaryPartBytes];
    const uint32_t count = HeadingUnits(charset, entry.heading, units);
    uint32_t stringId = 0;
    SORegisterText(instance, units, charset, count, &stringId);
    SODeclareFieldName(instance, kFieldNameKind, stringId, 1);
    SODeclareFieldType(instance, kSummaryFieldDescriptor.word1, kSummaryFieldDescriptor.word2, kSummaryFieldDescriptor.word3);
    SOAssignAttribute(instance, kAttributeEndOfField, 2, 0, 0);
  }
  SOCloseCatalogue(instance);
}

void EmitSummaryRecord(VwInstance* instance) {
  const uint32_t charset = instance->state.document.charset;
  for (const SummaryEntry& entry : instance->state.summaryEntries) {
    SONextField(instance);
    const uint8_t* title = entry.partTitle;
    for (uint32_t i = 0; i < kSummaryPartBytes && title[i] != 0;) {
      const uint8_t byte = title[i];
      if ((charset & kCharsetSingleByteFlag) == 0 && UTIsLeadByte(charset, byte) != 0) {
        uint16_t character = static_cast<uint16_t>(byte << 8);
        if (i + 1 < kSummaryPartBytes) character = static_cast<uint16_t>(character | title[i + 1]);
        SOEmitCode(instance, character);
        i += 2;
      } else {
        SOEmitCode(instance, byte);
        i += 1;
      }
    }
    SOEmitControl(instance, kControlEndOfField);
  }
  SOSignalEnd(instance, kBreakRecord);
}
