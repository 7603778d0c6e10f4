// The layout of an OLE property-set stream, decoded in one place for every
// reader of it: the stream header, the section list and a section's
// property table.
//
// Stream: a 0xFFFE byte-order mark and format 0 at byte 0, the section count
// at byte 24, and from byte 28 one 16-byte format id and 32-bit offset per
// section. Section: its byte size, its property count, then one
// (id, offset-from-section-start) pair per property; each value starts with
// its 32-bit type.
//
// Positions are 64-bit: a section start plus a value offset that passes
// 4 GiB lies past the end of the stream, and reads there give EndOfData, as
// every read past the end does. Nothing wraps around to the stream's head.
#pragma once

#include <cstdint>

struct BufferedStream;

// What a property-set reader made of its stream or section.
enum class PropertySetStatus : uint32_t {
  Ok = 0,
  // Not a property set, or a section the stream cannot hold: nothing of it
  // was read and nothing is reported.
  NotRead = 1,
  // A value whose length is out of range.
  Damaged = 9,
};

// Bytes 0-3: the byte-order mark 0xFFFE and format 0.
inline constexpr uint32_t kPropertySetMark = 0x0000FFFE;
inline constexpr uint32_t kSectionCountPosition = 24;
inline constexpr uint32_t kSectionListPosition = 28;
// A format id and a 32-bit offset.
inline constexpr uint32_t kSectionListEntryBytes = 20;
inline constexpr uint32_t kFormatIdBytes = 16;
// Section + 0: byte size; + 4: property count; + 8: the table.
inline constexpr uint32_t kSectionTablePosition = 8;
// A property id and the offset of its value.
inline constexpr uint32_t kPropertyEntryBytes = 8;
// Value + 0: the 32-bit type; the data follows.
inline constexpr uint32_t kValueTypeBytes = 4;

struct PropertySetHeader {
  uint32_t streamLength;
  uint32_t sectionCount;  // as stored
};

// Reads the mark, the stream's length and the section count: false when the
// stream is not a property set (the mark is wrong or cannot be reached).
bool ReadPropertySetHeader(BufferedStream* reader, PropertySetHeader* header);

struct SectionListEntry {
  uint8_t formatId[kFormatIdBytes];
  uint32_t offset;  // of the section, from the stream's head
};

// Entry index of the section list, wherever it lies: past the end of the
// stream its bytes read as EndOfData.
SectionListEntry ReadSectionListEntry(BufferedStream* reader, uint32_t index);

struct PropertySectionTable {
  uint64_t start;  // of the section, from the stream's head
  uint32_t size;   // as stored
  uint32_t count;  // as stored: not bounded by anything
  // Entries whose id word lies inside the stream, at most count. Only the
  // last of them can have its offset word cut off by the end of the stream.
  // Entries after them would read as ids of 0xFF000000 or more.
  uint32_t entriesInStream;
  uint32_t streamLength;
};

// Reads the size and count of the section at start. A section at or past the
// end of the stream reads as size and count 0xFFFFFFFF, with no entries.
PropertySectionTable ReadSectionTable(BufferedStream* reader, uint32_t start, uint32_t streamLength);

struct PropertyEntry {
  uint32_t id;
  uint32_t offset;         // as stored
  uint64_t valuePosition;  // section start + offset
  bool whole;              // false when the offset word runs past the end of the stream
};

// Entry index of the table, index below entriesInStream.
PropertyEntry ReadPropertyEntry(BufferedStream* reader, const PropertySectionTable& table, uint32_t index);

// Moves the reader to a position in the stream. One that a 32-bit reader
// cannot address goes to the last position it can, where no stream of a
// 32-bit length has a byte: every read there gives EndOfData.
void SeekPropertyPosition(BufferedStream* reader, uint64_t position);
