#include "blocks/legacy_deferred.h"

#include <cstring>

#include "blocks/var_index.h"
#include "filter/record_cells.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "storage/buffered_stream.h"
#include "storage/storage_layout.h"

namespace {

// The block chain: the first block's header, then its data; every further
// block's next-block offset, then its data.
struct DeferredBlockShape {
  uint32_t bytes;
  uint32_t firstHeader;     // next offset and byte count
  uint32_t furtherHeader;   // next offset
  uint32_t FirstData() const { return bytes - firstHeader; }
  uint32_t FurtherData() const { return bytes - furtherHeader; }
};
inline constexpr DeferredBlockShape kDeferredBlock{36, kDeferredValueHeadBytes, 4};

// An item of a list: data size, key, then the data.
inline constexpr uint32_t kItemHeaderBytes = 8;

// A hyperlink blob: its length, then from byte 12 entries of { u32 text
// bytes, u32 kind, 4 bytes not read, the text }.
struct HyperlinkBlobShape {
  uint32_t firstEntry;
  uint32_t entryHeader;
  uint32_t shortestBlob;  // a blob shorter than this holds no entry
};
inline constexpr HyperlinkBlobShape kHyperlinkBlob{12, 12, 13};

// A byte count of 0xFFFFFFFF: a value the row's items name holds nothing,
// while a row's item list of that count runs past any stream.
enum class AllOnesCount : uint8_t { kNamesNoValue, kDamage };

uint32_t U32At(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

DeferredReadBudget& BudgetOf(DeferredStream stream, VwInstance* instance) {
  return instance->save.carry.legacyDeferred[static_cast<unsigned>(stream)];
}

// The stream's length, measured on the first read and kept with its budget.
uint32_t OpenBudget(DeferredStream stream, BufferedStream* reader, VwInstance* instance) {
  DeferredReadBudget& budget = BudgetOf(stream, instance);
  if (budget.set == 0) {
    budget.set = 1;
    budget.length = StreamLength(reader);
    budget.bytesLeft = budget.length;
  }
  return budget.length;
}

bool TakeBytes(DeferredStream stream, uint32_t bytes, VwInstance* instance) {
  DeferredReadBudget& budget = BudgetOf(stream, instance);
  if (bytes > budget.bytesLeft) {
    if (budget.refused == 0) SOAbort(instance, kAbortDamagedData);
    budget.refused = 1;
    return false;
  }
  budget.bytesLeft -= bytes;
  return true;
}

// The first block's header of the value at offset.
struct ValueHead {
  uint32_t next;
  uint32_t byteCount;
};

ValueHead ReadValueHead(BufferedStream* reader, uint32_t offset) {
  BufferedStream::Seek(reader, offset, kHostSeekStart);
  ValueHead head{};
  head.next = BufferedStream::ReadU32(reader);
  head.byteCount = BufferedStream::ReadU32(reader);
  return head;
}

// Hands the value's bytes, block after block, to take(index, byte), the
// reader standing on the first block's data. Blocks that lie past the
// stream's end give EndOfData bytes, so that a chain that leaves the
// stream still ends: every block taken yields at least 28 bytes of the
// count.
template <typename Take>
void ReadChain(BufferedStream* reader, ValueHead head, Take take) {
  const uint32_t count = head.byteCount;
  uint32_t taken = 0;
  for (uint32_t i = 0; i < kDeferredBlock.FirstData() && taken < count; ++i)
    take(taken++, BufferedStream::ReadByte(reader));
  uint32_t next = head.next;
  while (taken < count) {
    BufferedStream::Seek(reader, next, kHostSeekStart);
    next = BufferedStream::ReadU32(reader);
    for (uint32_t i = 0; i < kDeferredBlock.FurtherData() && taken < count; ++i)
      take(taken++, BufferedStream::ReadByte(reader));
  }
}

// Whether a value named at offset starts inside the stream; one that starts
// at or past its end is damage, reported with 9.
bool StartsInside(uint32_t offset, uint32_t length, VwInstance* instance) {
  if (offset < length) return true;
  SOAbort(instance, kAbortDamagedData);
  return false;
}

// The value at offset into a new buffer of its byte count; null when the
// offset lies at or past the stream's end, the count is 0 (or 0xFFFFFFFF
// where that names no value), or the stream could not hold that many bytes,
// or the budget is spent. An offset or a count that the stream cannot hold
// is reported with 9, memory exhausted with 30.
uint8_t* ReadValueBytes(DeferredStream stream, BufferedStream* reader, uint32_t offset, uint32_t* byteCount,
                        AllOnesCount allOnes, VwInstance* instance) {
  const uint32_t length = OpenBudget(stream, reader, instance);
  if (!StartsInside(offset, length, instance)) return nullptr;
  const ValueHead head = ReadValueHead(reader, offset);
  if (head.byteCount == 0) return nullptr;
  if (head.byteCount == 0xFFFFFFFF && allOnes == AllOnesCount::kNamesNoValue) return nullptr;
  // A value holds no more bytes than the stream.
  if (head.byteCount > length) {
    SOAbort(instance, kAbortDamagedData);
    return nullptr;
  }
  if (!TakeBytes(stream, head.byteCount, instance)) return nullptr;
  auto* bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, head.byteCount));
  if (bytes == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return nullptr;
  }
  ReadChain(reader, head, [bytes](uint32_t index, uint16_t byte) { bytes[index] = static_cast<uint8_t>(byte); });
  *byteCount = head.byteCount;
  return bytes;
}

// units UTF-16 units, low byte first, into the holder (released first).
void FillHolder(StringHolder* holder, const uint8_t* bytes, uint32_t units, VwInstance* instance) {
  ReleaseStringHolder(holder);
  auto* buffer = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, (uint64_t{units} + 1) * 2));
  if (buffer == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  for (uint32_t i = 0; i < units; ++i)
    buffer[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  holder->buffer = buffer;
  holder->cursor = buffer;
  holder->length = units;
}

}  // namespace

BufferedStream* DeferredReader(DeferredStream stream, VwInstance* instance) {
  StreamSlots& streams = instance->state.streams;
  switch (stream) {
    case DeferredStream::kTasks: return streams.taskFixDeferFix.reader;
    case DeferredStream::kResources: return streams.resourceFixDeferFix.reader;
    case DeferredStream::kAssignments: return streams.assignmentFixDeferFix.reader;
    case DeferredStream::kCalendars: return streams.calendarFixDeferFix.reader;
  }
  return nullptr;
}

uint32_t DeferredStreamLength(DeferredStream stream, VwInstance* instance) {
  BufferedStream* reader = DeferredReader(stream, instance);
  return reader != nullptr ? OpenBudget(stream, reader, instance) : 0;
}

void ReadDeferredItems(DeferredStream stream, uint32_t offset, DeferredItemReader itemReader, VwInstance* instance) {
  BufferedStream* reader = DeferredReader(stream, instance);
  if (reader == nullptr || itemReader == nullptr) return;
  uint32_t byteCount = 0;
  uint8_t* list = ReadValueBytes(stream, reader, offset, &byteCount, AllOnesCount::kDamage, instance);
  if (list == nullptr) return;
  uint32_t at = 0;
  while (byteCount - at >= kItemHeaderBytes) {
    const uint32_t size = U32At(list + at);
    const uint32_t key = U32At(list + at + 4);
    const uint32_t left = byteCount - at - kItemHeaderBytes;
    if (size > left) break;
    itemReader(key, size, list + at + kItemHeaderBytes, instance);
    at += kItemHeaderBytes + size;
  }
  HeapFree(GetProcessHeap(), 0, list);
}

uint8_t* ReadDeferredValue(DeferredStream stream, uint32_t offset, uint32_t* byteCount, VwInstance* instance) {
  *byteCount = 0;
  BufferedStream* reader = DeferredReader(stream, instance);
  return reader != nullptr ? ReadValueBytes(stream, reader, offset, byteCount, AllOnesCount::kNamesNoValue, instance)
                           : nullptr;
}

void ReadDeferredText(DeferredStream stream, StringHolder* holder, uint32_t offset, VwInstance* instance) {
  ReleaseStringHolder(holder);
  BufferedStream* reader = DeferredReader(stream, instance);
  if (reader == nullptr) return;
  const uint32_t length = OpenBudget(stream, reader, instance);
  if (!StartsInside(offset, length, instance)) return;
  const ValueHead head = ReadValueHead(reader, offset);
  if (head.byteCount == 0 || head.byteCount == 0xFFFFFFFF) return;
  if (uint64_t{offset} + head.byteCount > length) {
    SOAbort(instance, kAbortDamagedData);  // the text runs past the stream
    return;
  }
  if (!TakeBytes(stream, head.byteCount, instance)) return;
  const uint32_t units = head.byteCount / 2 + head.byteCount % 2;
  auto* buffer = static_cast<uint16_t*>(HeapAlloc(GetProcessHeap(), kHeapZeroMemory, (uint64_t{units} + 1) * 2));
  if (buffer == nullptr) {
    SOAbort(instance, kAbortOutOfMemory);
    return;
  }
  ReadChain(reader, head, [buffer](uint32_t index, uint16_t byte) {
    const uint16_t part = static_cast<uint16_t>((byte & 0xFF) << (index % 2 == 0 ? 0 : 8));
    buffer[index / 2] = static_cast<uint16_t>(buffer[index / 2] | part);
  });
  holder->buffer = buffer;
  holder->cursor = buffer;
  holder->length = units;
}

bool DeferredValueIsEmpty(DeferredStream stream, uint32_t offset, VwInstance* instance) {
  BufferedStream* reader = DeferredReader(stream, instance);
  if (reader == nullptr || offset >= OpenBudget(stream, reader, instance)) return false;
  const uint32_t byteCount = ReadValueHead(reader, offset).byteCount;
  return byteCount == 0 || byteCount == 0xFFFFFFFF;
}

void CopyDeferredValue(const uint8_t* data, uint32_t size, Slot* slot) {
  uint8_t value[sizeof slot->value] = {};
  if (size != 0) std::memcpy(value, data, size < sizeof value ? size : sizeof value);
  if (value[0] == 0) std::memset(value, 0, sizeof value);
  std::memcpy(slot->value, value, sizeof value);
}

void ReadDeferredLink(DeferredStream stream, const uint8_t* data, uint32_t size, StringHolder* text,
                      StringHolder* address, StringHolder* subAddress, VwInstance* instance) {
  if (size < 4) return;
  BufferedStream* reader = DeferredReader(stream, instance);
  if (reader == nullptr) return;
  // A reference of 0xFFFFFFFF names no blob, as it names no text; offset 0
  // holds the heap's own header, not a value.
  const uint32_t offset = DeferredOffsetOf(U32At(data));
  if (offset == 0) return;
  uint32_t byteCount = 0;
  uint8_t* blob = ReadValueBytes(stream, reader, offset, &byteCount, AllOnesCount::kNamesNoValue, instance);
  if (blob == nullptr) return;
  // The blob's own length: an entry starts below it, and its text ends at
  // it. Nothing is read past the bytes the value holds.
  const uint32_t declared = byteCount >= 4 ? U32At(blob) : 0;
  const uint32_t textEnd = declared < byteCount ? declared : byteCount;
  if (declared >= kHyperlinkBlob.shortestBlob) {
    StringHolder* const parts[] = {text, address, subAddress};
    uint32_t at = kHyperlinkBlob.firstEntry;
    while (at < declared && uint64_t{at} + kHyperlinkBlob.entryHeader <= byteCount) {
      const uint32_t textBytes = U32At(blob + at);
      const uint32_t kind = U32At(blob + at + 4);
      at += kHyperlinkBlob.entryHeader;
      // Entries of other kinds are passed over by their header only: the
      // next entry is read from where their text begins.
      if (kind > 2) continue;
      // A header that reaches the blob's length leaves its text no unit: the
      // holder is emptied all the same.
      const uint32_t room = at < textEnd ? textEnd - at : 0;
      const uint32_t within = room < textBytes ? room : textBytes;
      if (textBytes != 0) FillHolder(parts[kind], blob + at, within / 2, instance);
      at += within;
    }
  }
  HeapFree(GetProcessHeap(), 0, blob);
}
