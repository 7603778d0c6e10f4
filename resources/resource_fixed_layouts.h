// The two layouts of a resource "FixedData" record, as record offsets (the
// first eight bytes of every record are its two identifier words), the
// resource "Fixed2Meta" entries, and the calendar table as the base-calendar
// lookup reads it. The resource loaders read through these shapes and the
// test plans are written through the same shapes, so each offset lives here
// once.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"
#include "tasks/side_table_layouts.h"

// Every member is a double (its 8 bytes as stored) unless its comment says
// otherwise.
struct ResourceFixedShape {
  uint16_t recordBytes;  // what the layout needs; the application may write more
  uint16_t kindCode;     // u8
  uint16_t nonWorkKind;  // u8, widened
  uint16_t calendarId;   // u32
  uint16_t stamp32, stamp33;  // u16 time, then u16 day
  uint16_t rateA, rateB;
  uint16_t field3Value, field6Value, field13Value, field14Value, field17Value, field18Value;
  uint16_t field19Value, field20Value, field21Value, field25Value, field26Value, field27Value;
  uint16_t field28Value, field29Value, field31Value, field234Value;
  // Not in the 2013 layout (kNoResourceMember): variable items supply them.
  uint16_t field24Value, field16Value;
};

inline constexpr uint16_t kNoResourceMember = 0xFFFF;

// 2000, 2007 and 2010.
inline constexpr ResourceFixedShape kResourceLayout{
    .recordBytes = 188,
    .kindCode = 12, .nonWorkKind = 14, .calendarId = 16, .stamp32 = 20, .stamp33 = 24,
    .rateA = 28, .rateB = 36,
    .field3Value = 44, .field6Value = 84, .field13Value = 52, .field14Value = 140, .field17Value = 132,
    .field18Value = 156, .field19Value = 164, .field20Value = 172, .field21Value = 180, .field25Value = 60,
    .field26Value = 92, .field27Value = 76, .field28Value = 108, .field29Value = 116, .field31Value = 100,
    .field234Value = 124,
    .field24Value = 68, .field16Value = 148,
};

inline constexpr ResourceFixedShape kResourceLayout2013{
    .recordBytes = 172,
    .kindCode = 80, .nonWorkKind = 170, .calendarId = 154, .stamp32 = 158, .stamp33 = 162,
    .rateA = 16, .rateB = 24,
    .field3Value = 8, .field6Value = 72, .field13Value = 48, .field14Value = 40, .field17Value = 32,
    .field18Value = 82, .field19Value = 130, .field20Value = 138, .field21Value = 146, .field25Value = 56,
    .field26Value = 90, .field27Value = 64, .field28Value = 114, .field29Value = 122, .field31Value = 106,
    .field234Value = 98,
    .field24Value = kNoResourceMember, .field16Value = kNoResourceMember,
};

// 2000, 2007 and 2010 records as the 2013 and later versions write them:
// 172 bytes, without the two members that the 2013 layout keeps in variable
// items (15 and 17); every member after each of them moves up by 8 bytes.
inline constexpr ResourceFixedShape kResourceLayoutCompact{
    .recordBytes = 172,
    .kindCode = 12, .nonWorkKind = 14, .calendarId = 16, .stamp32 = 20, .stamp33 = 24,
    .rateA = 28, .rateB = 36,
    .field3Value = 44, .field6Value = 76, .field13Value = 52, .field14Value = 132, .field17Value = 124,
    .field18Value = 140, .field19Value = 148, .field20Value = 156, .field21Value = 164, .field25Value = 60,
    .field26Value = 84, .field27Value = 68, .field28Value = 100, .field29Value = 108, .field31Value = 92,
    .field234Value = 116,
    .field24Value = kNoResourceMember, .field16Value = kNoResourceMember,
};

// The shape of a record of recordBytes in a generation's layout. The 2013
// layout has one shape. The older layout has two, told apart by the
// record's size (the distance to the next record, or to the end of
// "FixedData"): a record shorter than the full shape is a compact one.
constexpr const ResourceFixedShape& ResourceFixedShapeOf(ResourceFixedLayout layout,
                                                         uint32_t recordBytes = kResourceLayout.recordBytes) {
  if (layout == ResourceFixedLayout::kProject2013) return kResourceLayout2013;
  return recordBytes < kResourceLayout.recordBytes ? kResourceLayoutCompact : kResourceLayout;
}

// ---------------------------------------------------------------------------
// Flag1..Flag20 of a resource, bits of the extra word of its "FixedMeta"
// item (FixedTableShape::extraWordOffset), in the order of the
// application's own field numbers: Flag10 first (bit 5), then Flag1..Flag9
// (bits 6..14), then Flag11..Flag20 (bits 15..24).
constexpr uint32_t ResourceFlagBit(unsigned flag) {
  const unsigned bit = flag == 10 ? 5 : flag < 10 ? 5 + flag : 4 + flag;
  return uint32_t{1} << bit;
}
inline constexpr unsigned kResourceFlags = 20;

// ---------------------------------------------------------------------------
// "Fixed2Meta" (2007 on): the shared header (kFixed2Meta), then one entry
// per "FixedMeta" item, of the generation's size
// (GenerationTraits::resourceFixed2EntryBytes). Bytes 4..7 of an entry are
// the offset of the row's block in "Fixed2Data", which opens with the row's
// GUID.
struct ResourceFixed2Layout {
  uint32_t kindFlags;   // u8
  uint32_t kindFlags2;  // u8
};
inline constexpr ResourceFixed2Layout kResourceFixed2{8, 35};

// ---------------------------------------------------------------------------
// The calendar table as the base-calendar lookup reads it: a calendar's
// "FixedData" record holds its id and its base calendar's id
// (tasks/side_table_layouts.h), whose name is a text item of the calendar
// "VarMeta" under the base calendar's id.
//
// 2007 on: 10-byte "FixedMeta" entries from byte 16 as many as the header
// counts, u16 ids; the name is the 12-byte item of kCalendarNameType.
//
// 2000: 10-byte "FixedMeta" entries from byte 56 up to the end of the
// stream, each a u16 flag word (an entry with skipFlag set is no calendar),
// 2 bytes, and the u32 "FixedData" offset; u32 ids. The name is the first
// 8-byte item of the base calendar's id whose key has nameKeyBit set.
struct KeyedCalendarLayout {
  uint32_t firstEntry;
  uint16_t skipFlag;
  uint16_t nameKeyBit;
  uint16_t nameKey;  // the key the application writes the name under
};
inline constexpr KeyedCalendarLayout kKeyedCalendars{56, 0x100, 0x100, 0x0100};
