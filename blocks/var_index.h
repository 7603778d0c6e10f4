// VarIndex: where each row's items begin in a table's "VarMeta" stream, and
// ReadVarString, the reader of one UTF-16 text from a data stream.
#pragma once

#include <cstdint>

#include "tasks/uid_map.h"

struct BufferedStream;
struct FixedIndex;
struct VwInstance;

// One loaded UTF-16 text. Owned by whoever owns the record it sits in.
struct StringHolder {
  uint16_t* buffer;  // heap block; null when empty
  uint16_t* cursor;  // set to buffer when a text is loaded
  uint32_t length;   // units kept, counting a terminating zero unit when one was found
};

// Frees the holder's text and leaves it empty.
void ReleaseStringHolder(StringHolder* holder);

// What a section's rows may still take from its variable streams, set when
// the first row reads them: the bytes of text "Var2Data" holds and, in the
// 2000 generation, the items "VarMeta" holds. A sound plan reads each value
// and each item once, so only damage runs them out.
struct RowReadBudgets {
  uint8_t set;
  uint8_t keyedItemsRefused;  // reported once
  uint32_t textBytesLeft;
  uint32_t keyedItemsLeft;
};

// Sets the budgets when the section's first row reads its streams, and
// leaves them as they stand for every later row.
void OpenReadBudgets(RowReadBudgets* budgets, uint32_t textBytes, uint32_t items);
// The whole 8-byte items of the 2000 generation that a "VarMeta" of this
// length holds from byte 24.
uint32_t KeyedItemsIn(uint32_t varMetaLength);

struct VarIndex {
  uint32_t varMetaLength;   // cached length of the table's VarMeta stream; 0 until measured
  uint32_t var2DataLength;  // cached length of the table's Var2Data stream; 0 until measured

  // Sets varMetaPos of every entry of the table's index whose row has items,
  // measuring and caching the VarMeta length first. Leaves the cursor on the
  // node matched last (the highest node when the last id matched none).
  // Items are read as far as the header's count, within the stream; an item
  // past a lower count that names a row of the index is reported with 9.
  static void Build(FixedIndex* index, uint8_t table, BufferedStream* varMeta, VwInstance* instance);
};

// The (value type, Var2Data offset) pairs of one row, one after the other.
// Until the row's first item is met the scan steps 4 bytes at a time; from
// then on it reads whole 12-byte items and ends at the first of another row.
// No item that starts at or past varMetaLength is read.
struct VarItemScan {
  BufferedStream* varMeta;
  uint32_t uniqueId;
  uint32_t position;
  uint32_t varMetaLength;
  bool matched;  // an item of the row has been met
  uint32_t searchStep;  // how far the scan moves on before the row's first item

  // Starts at byte 24 for unique id 0 (the project's own summary row, which
  // has no index entry), else at varMetaPos (0 when the row has none).
  static VarItemScan Start(BufferedStream* varMeta, uint32_t uniqueId, uint32_t varMetaPos,
                           uint32_t varMetaLength);
  // The scan of the resource and assignment rows: from varMetaPos in whole
  // 12-byte items throughout, the items before the row's first passed over.
  static VarItemScan StartWholeItems(BufferedStream* varMeta, uint32_t uniqueId, uint32_t varMetaPos,
                                     uint32_t varMetaLength);
  // false when the row's run has ended. The VarMeta reader is positioned
  // absolutely on every call, so other reads may come between calls.
  static bool Next(VarItemScan* scan, uint16_t* valueType, uint32_t* dataOffset);
};

// Where a whole-item scan from byte 0 meets each unique id first, from one
// pass over a table's "VarMeta" on the first lookup: for the rows the index
// found no item for, whose scan would otherwise read the whole stream. When
// memory runs out (reported with 30) every such row scans on its own.
struct WholeItemStarts {
  UidMap firstPosition;  // unique id -> position of its first whole item
  uint8_t built;
  uint8_t unavailable;

  // The position where the row's scan meets its first item; false when it
  // meets none. Positions are 12-byte steps from 0 below varMetaLength.
  // Without the map (memory ran out), the position the row's scan starts at
  // (0), found or not: the scan then searches itself.
  static bool FirstOf(WholeItemStarts* starts, BufferedStream* varMeta, uint32_t varMetaLength, uint32_t uniqueId,
                      uint32_t* position, VwInstance* instance);
  static void Release(WholeItemStarts* starts);
};

// Replaces the holder's text with the text at offset of the data stream.
// byteCount 0 takes the count from the stream; offset 0xFFFFFFFF reads on
// from where the reader stands. An offset or count outside the stream
// leaves the holder as it was and is reported with 9 (an item names a text
// the stream does not hold); so does a stored count of 0 (an empty text,
// not reported) and exhausted memory (reported with 30). The
// text ends after the first zero unit, or after byteCount / 2 units.
// With a budget, a text's byte count is taken from it; a text above what is
// left is refused, and so is every later one (the first refusal is
// reported with 9).
// Whether a read budget still holds bytes: when it does not, it is spent
// for good, and the first refusal is reported with 9. The caller takes the
// bytes from it once the read is made.
bool ReadBudgetHolds(uint32_t* budget, uint32_t bytes, VwInstance* instance);


void ReadVarString(BufferedStream* data, StringHolder* holder, uint32_t offset, uint32_t byteCount,
                   uint32_t streamLength, VwInstance* instance, uint32_t* budget = nullptr);

// The 2000 generation's 8-byte "VarMeta" items (kKeyedVarItem) from byte
// 24: a u16 row id (the low half of a unique id), a u16 key and a u32
// "Var2Data" offset. A row's items are the first run of its row id.
struct KeyedItemRun {
  BufferedStream* varMeta;
  uint32_t varMetaLength;
  uint64_t position;
  uint16_t rowId;
  bool matched;  // an item of the row has been met

  // Where the run of rowId's items starts. The position of each row id's
  // first item comes from one pass over the stream, kept in *starts (0x10000
  // words, released with HeapFree) on the first call: a search from byte 24
  // for every row costs the square of the plan. Without starts, or when
  // memory ran out (reported with 30), the search starts at byte 24. False
  // when the row has no item.
  static bool FirstOf(uint32_t** starts, BufferedStream* varMeta, uint32_t varMetaLength, uint16_t rowId,
                      uint32_t* first, VwInstance* instance);
  static KeyedItemRun Start(BufferedStream* varMeta, uint32_t varMetaLength, uint16_t rowId, uint32_t first);
  // false when the row's run has ended; the reader is positioned absolutely
  // on every call.
  static bool Next(KeyedItemRun* run, uint16_t* key, uint32_t* dataOffset);
};

// One more 8-byte item applied, while the section's items last: a sound
// plan applies each item once, so only damage (rows sharing the low half of
// a unique id) runs them out. The first refusal is reported with 9.
bool TakeKeyedItem(RowReadBudgets* budgets, VwInstance* instance);

// Where a row's hyperlink goes: its text, address and sub-address.
struct LinkTriple {
  StringHolder* text;
  StringHolder* address;
  StringHolder* subAddress;
};

// The hyperlink value (kHyperlinkValue) at offset in "Var2Data": each part
// of nonzero count is read as a text within the stream and the budget; a
// part that cannot be read ends the value there, since the next count
// follows its text.
void ReadLinkTriple(BufferedStream* data, uint32_t offset, uint32_t streamLength, const LinkTriple& link,
                    VwInstance* instance, uint32_t* budget);
