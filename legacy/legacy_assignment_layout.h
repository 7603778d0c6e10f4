// The fixed records of the legacy assignment "FixFix   0" stream: records
// back to back from byte 0, in one of two sizes per document. Both sizes
// share every member's offset; the record's last word names its item list
// in "FixDeferFix   0".
#pragma once

#include <cstdint>

// A record size, where its item-list reference lies, and whether its words
// at 4 to 15 are the assignment's flag words.
struct LegacyAssignmentShape {
  uint16_t recordBytes;
  uint16_t itemListReference;  // the record's last word
  bool holdsFlagWords;
};

// The files of the oldest versions write 204-byte records; the later
// versions that still save this generation write 238 bytes, keeping a word
// (1 in every file seen) at offset 200, where the shorter records have
// their reference. The longer records carry no flags at 4 to 15: every
// record of every such file seen holds there the same 12 bytes, left from
// other data of the writing program (part of a shell folder id, whose
// remains also fill bytes 168 to 201, past every member read), while the
// same plans' own exports set no assignment flag. Their flags read as
// clear.
inline constexpr LegacyAssignmentShape kLegacyAssignmentShapes[] = {
    {204, 200, true},
    {238, 234, false},
};
inline constexpr const LegacyAssignmentShape& kShortLegacyAssignment = kLegacyAssignmentShapes[0];
inline constexpr const LegacyAssignmentShape& kLongLegacyAssignment = kLegacyAssignmentShapes[1];
static_assert(kShortLegacyAssignment.itemListReference == kShortLegacyAssignment.recordBytes - 4 &&
              kLongLegacyAssignment.itemListReference == kLongLegacyAssignment.recordBytes - 4);

// The largest record, for a buffer that holds any of them.
inline constexpr uint16_t kLegacyAssignmentMostBytes = kLongLegacyAssignment.recordBytes;

// The record size is chosen from the first records of the stream: this many
// at most are looked at.
inline constexpr uint32_t kLegacyAssignmentRecordsSampled = 32;

// The members of a record, by offset from its start (both sizes). Values of
// 48 bits are a u32 low part and a u16 high part, of which only the low part
// is kept.
namespace legacy_assignment {
inline constexpr uint16_t kFirstWord = 0;  // returned as the row; 0xFFFFFFFF ends the table
inline constexpr uint16_t kFlags3 = 4, kFlags1 = 8, kFlags2 = 12;  // in the records that hold them
inline constexpr uint16_t kTaskUniqueId = 16;
inline constexpr uint16_t kResourceUniqueId = 20;  // 32 bits: -65535 for no resource
inline constexpr uint16_t kStamp6 = 24, kStamp7 = 28;
inline constexpr uint16_t kDuration39 = 36, kDurationUnit = 40, kDuration42 = 42;
inline constexpr uint16_t kLetterCode = 62;
inline constexpr uint16_t kStamp12 = 64, kStamp15 = 68;
inline constexpr uint16_t kUnits = 80;
inline constexpr uint16_t kField9Value = 84, kField21Value = 90, kField19Value = 96, kField22Value = 102,
                          kField24Value = 108, kField20Value = 114, kField23Value = 120, kField18Value = 126,
                          kField8Value = 132, kField27Value = 138, kField28Value = 144, kField29Value = 150,
                          kField31Value = 156, kField26Value = 162;
}  // namespace legacy_assignment
