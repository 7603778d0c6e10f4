// The layouts that every table of the block-table format shares (tasks,
// resources, assignments, calendars, outline codes): the headers of its
// "FixedMeta", "VarMeta" and "Fixed2Meta" streams and the items that follow
// them, and the start of a "FixedData" record and of a "Var2Data" value.
// Each table's own item sizes and flags live with the table (the FixedMeta
// shapes in planfilter/generation_traits.h; the calendar entries in
// tasks/side_table_layouts.h). The readers and the test-plan writer both go
// through these names.
#pragma once

#include <cstdint>

// The word every meta stream opens with, as the application writes it. The
// readers do not check it.
inline constexpr uint32_t kMetaStreamMagic = 0xFADFADBA;

// ---------------------------------------------------------------------------
// "FixedMeta": a u32 item count at byte 8 and the u32 end bound of
// "FixedData" at 12; the items follow from byte 16 (a table may start its
// indexed rows at a later item: FixedTableShape::firstItemOffset).
struct FixedMetaHeaderLayout {
  uint32_t itemCount;
  uint32_t dataEndBound;
  uint32_t firstItem;
};
inline constexpr FixedMetaHeaderLayout kFixedMetaHeader{8, 12, 16};

// A task, resource or assignment "FixedMeta" item: u32 item flags (0, or a
// bit of the table's skip mask: no live row), u32 "FixedData" offset of the
// row, u32 flags1, u16 flags2, u32 word3. The table's extra word lies at its
// own offset (FixedTableShape::extraWordOffset).
struct FixedMetaItemLayout {
  uint32_t itemFlags;
  uint32_t dataOffset;
  uint32_t flags1;
  uint32_t flags2;  // a u16
  uint32_t word3;
};
inline constexpr FixedMetaItemLayout kFixedMetaItem{0, 4, 8, 12, 14};
// (ReadFixedMetaItem in blocks/fixed_index.h reads one.)

// A "FixedData" record opens with two u32 identifier words (the unique id
// and the row id, in the order of the table's shape); its members follow.
inline constexpr uint32_t kFixedDataIdentifierBytes = 8;

// ---------------------------------------------------------------------------
// "VarMeta": a u32 item count at byte 8 and the size of "Var2Data" at 20;
// the items follow from byte 24, in one of two forms (VarMetaForm).
struct VarMetaHeaderLayout {
  uint32_t itemCount;
  uint32_t var2DataBytes;
  uint32_t firstItem;
};
inline constexpr VarMetaHeaderLayout kVarMetaHeader{8, 20, 24};

// 12-byte items: u32 owning row's unique id (0: none), u32 "Var2Data"
// offset, u16 value type, two bytes not read.
struct IndexedVarItemLayout {
  uint32_t bytes;
  uint32_t uniqueId;
  uint32_t dataOffset;
  uint32_t type;
};
inline constexpr IndexedVarItemLayout kIndexedVarItem{12, 0, 4, 8};

// 8-byte items of the 2000 generation: u16 low half of the row's unique id,
// u16 key, u32 "Var2Data" offset.
struct KeyedVarItemLayout {
  uint32_t bytes;
  uint32_t rowId;
  uint32_t key;
  uint32_t dataOffset;
};
inline constexpr KeyedVarItemLayout kKeyedVarItem{8, 0, 2, 4};

// Every value in "Var2Data" opens with its u32 byte count; the value's bytes
// follow.
inline constexpr uint32_t kVar2DataValueStart = 4;

// A hyperlink value, from the item's "Var2Data" offset: the u32 byte count
// of the link's text at 16 and the text from 28; then the address and the
// sub-address, each a u32 byte count followed, partGap bytes after the
// count, by its text. An empty part has count 0 and no text. Tasks,
// resources and assignments keep their hyperlinks alike.
struct HyperlinkValueLayout {
  uint32_t textCount;
  uint32_t text;
  uint32_t partGap;
};
inline constexpr HyperlinkValueLayout kHyperlinkValue{16, 28, 8};

// ---------------------------------------------------------------------------
// "Fixed2Meta" (task and calendar tables): a u32 entry count at byte 8 and
// the size of "Fixed2Data" at 12; the entries follow from byte 16. An
// entry's bytes 4..7 are the offset of its block in "Fixed2Data", whose
// first 16 bytes are the row's GUID; a task entry holds its schedule flags
// in bytes 8 and 9.
struct Fixed2MetaLayout {
  uint32_t entryCount;
  uint32_t dataBytes;
  uint32_t firstEntry;
  uint32_t entryBlockOffset;    // in an entry
  uint32_t entryScheduleFlags;  // in a task entry
};
inline constexpr Fixed2MetaLayout kFixed2Meta{8, 12, 16, 4, 8};
inline constexpr uint32_t kFixed2GuidBytes = 16;
