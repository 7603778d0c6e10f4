// Deferred data of the legacy format: each table's "FixDeferFix   0" stream,
// a heap of 36-byte blocks chained by offsets that holds everything of
// variable length. A value at offset V starts with a block of
// { u32 next block, u32 byte count N, the first 28 bytes }; each further
// block is { u32 next block, the next 32 bytes }, until N bytes are taken.
//
// A row's fixed record names its item list, a value whose bytes are items
// back to back: { u32 data size S, u32 key K, S data bytes }. Item data
// names other values (texts, hyperlink blobs) by the bitwise complement of
// their offset; a complement of 0 or 0xFFFFFFFF names none.
#pragma once

#include <cstdint>

struct BufferedStream;
struct Slot;
struct StringHolder;
struct VwInstance;

// A value's first block starts with its next-block offset and its byte
// count: a value named at V lies in the stream only if V + 8 does.
inline constexpr uint32_t kDeferredValueHeadBytes = 8;

// The deferred streams of the legacy tables, each with its own read budget.
enum class DeferredStream : uint8_t { kTasks = 0, kResources = 1, kAssignments = 2, kCalendars = 3 };
inline constexpr unsigned kDeferredStreamCount = 4;

// The value bytes a stream's readers may still take, set on the first read
// from the stream's length. Distinct values lie apart in the stream, so a
// sound plan never reads more than the stream holds; damage (values named
// again and again) runs the budget out, is reported once with 9, and reads
// nothing more.
struct DeferredReadBudget {
  uint8_t set;
  uint8_t refused;  // reported once
  uint32_t length;  // the stream's, measured with the budget
  uint32_t bytesLeft;
};

// Hands one item of a row's list to the table's item reader: its key, its
// data size and its data (size bytes, valid for the call only).
using DeferredItemReader = void (*)(uint32_t key, uint32_t size, const uint8_t* data, VwInstance* instance);

// The reader of the stream, or null when the table has none.
BufferedStream* DeferredReader(DeferredStream stream, VwInstance* instance);

// The stream's length, measured once with its read budget; 0 when the table
// has no such stream.
uint32_t DeferredStreamLength(DeferredStream stream, VwInstance* instance);

// Reads the item list at offset and hands its items, in list order, to
// itemReader. A list cut short ends with its last whole item. A list that
// starts at or past the stream's end, or whose byte count (0xFFFFFFFF
// included) is more than the stream holds, gives no item and is reported
// with 9; one of byte count 0 gives none.
void ReadDeferredItems(DeferredStream stream, uint32_t offset, DeferredItemReader itemReader, VwInstance* instance);

// Reads the value at offset as UTF-16 text into the holder (released first):
// every unit of the value, zero units included; an odd last byte still makes
// a unit. The holder stays empty for an offset at or past the stream's end
// or a value that runs past the stream (both reported with 9), and for a
// byte count of 0 or 0xFFFFFFFF.
void ReadDeferredText(DeferredStream stream, StringHolder* holder, uint32_t offset, VwInstance* instance);

// Whether the value at offset lies in the stream and holds nothing: its byte
// count is 0 or 0xFFFFFFFF. Reads the value's head alone.
bool DeferredValueIsEmpty(DeferredStream stream, uint32_t offset, VwInstance* instance);

// The bytes of the value at offset, block after block, in a new buffer that
// the caller frees (HeapFree); null, with *byteCount 0, for a byte count of
// 0 or 0xFFFFFFFF, an offset at or past the stream's end or a byte count
// more than the stream holds (each reported with 9), or a spent read budget
// (reported once with 9). Memory exhausted is reported with 30.
uint8_t* ReadDeferredValue(DeferredStream stream, uint32_t offset, uint32_t* byteCount, VwInstance* instance);

// The first min(size, 8) data bytes into the slot's 8-byte part, the rest
// zero; all zero when the first byte is 0. The slot's word is not touched.
void CopyDeferredValue(const uint8_t* data, uint32_t size, Slot* slot);

// Reads the hyperlink blob that the item's data names (a value reference in
// its first four bytes) into the text (kind 0), address (kind 1) and
// sub-address (kind 2) holders. A blob of 12 bytes or fewer, or a reference
// that names none, fills no holder; an entry without text leaves its holder
// as it was; an entry of another kind is passed over by its header alone.
// Entries start below the blob's length and no text runs past it, so an
// entry whose header reaches it empties its holder. Nothing is read past the
// bytes the value holds.
void ReadDeferredLink(DeferredStream stream, const uint8_t* data, uint32_t size, StringHolder* text,
                      StringHolder* address, StringHolder* subAddress, VwInstance* instance);

// The offset a value reference names: its complement, or 0 for a reference
// that names none (a complement of 0 or 0xFFFFFFFF).
inline uint32_t DeferredOffsetOf(uint32_t reference) {
  const uint32_t offset = ~reference;
  return offset == 0xFFFFFFFF ? 0 : offset;
}
