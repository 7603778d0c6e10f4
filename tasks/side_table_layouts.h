// The layouts of the tables a task row looks up beside its own: the calendar
// table ("TBkndCal"), the outline-code table ("TBkndOutlCode") and the task
// texts of "Props". Their meta streams open with the shared headers of
// blocks/meta_streams.h. The readers (tasks/task_side_tables.cpp,
// tasks/props_text.cpp) and the test-plan writer go through these names.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

// Calendar "FixedMeta": entries of 10 bytes from kFixedMetaHeader.firstItem,
// bytes 4..7 the offset of the calendar's "FixedData" record. Its "Fixed2Meta" entries take their size from the stream.
struct CalendarFixedMetaLayout {
  uint32_t entryBytes;
  uint32_t dataOffset;
};
inline constexpr CalendarFixedMetaLayout kCalendarFixedMeta{10, 4};
// A calendar "FixedData" record holds the calendar's id and the id of its
// base calendar (0 for a base calendar itself); the 2013 generation keeps
// the base calendar's id first and the calendar's own at byte 8.
struct CalendarRecordLayout {
  uint32_t calendarId;
  uint32_t baseId;
};
inline constexpr CalendarRecordLayout kCalendarRecord{0, 4};
inline constexpr CalendarRecordLayout kCalendarRecord2013{8, 0};
constexpr const CalendarRecordLayout& CalendarRecordLayoutOf(RowLoaders loaders) {
  return loaders == RowLoaders::kProject2013 ? kCalendarRecord2013 : kCalendarRecord;
}
// A calendar's name: a text item of this type in the calendar "VarMeta".
inline constexpr uint16_t kCalendarNameType = 1;

// The outline-code table's keyed texts: text items of this type in its
// "VarMeta", the key in the item's unique-id word.
inline constexpr uint16_t kKeyedTextType = 22;

// "Props": blocks of a 12-byte header (u32 size, u32 tag, 4 bytes) from byte
// 16. In a block of the task-text tag, from the end of its header (B): a
// u32 table length at B + 8 (a length below 13 holds no entries, and the
// next header follows it), then 16-byte entries from B + 12. An entry's
// three words are each cut to 17 bits: X (the entry's kind is the byte at
// B + 16 + X), P1 (its unique id is the u32 at B + P1) and P2 (its text is
// found from Q = B + 18 + P2). From Q: a u32 length L; T = Q + L + 28 holds a
// u32 W; the text starts at T + 10 and is W - 6 bytes long, or, when that is
// 0, takes its byte count from the u32 at T + 10.
struct PropsLayout {
  uint32_t firstBlock;
  uint32_t blockHeaderBytes;
  uint32_t taskTextTag;
  uint32_t tableLength;
  uint32_t shortestTable;
  uint32_t firstEntry;
  uint32_t entryBytes;
  uint32_t entryWordMask;
  uint32_t kindOffset;
  uint32_t textRecordOffset;
  uint32_t textWordSkip;
  uint32_t textOffset;
  uint32_t textWordExcess;
  uint8_t textKinds[2];  // the entry kinds that name a text
};
inline constexpr PropsLayout kProps{16, 12, 0x024000A2, 8, 13, 12, 16, 0x1FFFF, 16, 18, 28, 10, 6, {1, 8}};
