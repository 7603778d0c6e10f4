// A task's text in the plan's "Props" stream (tasks/side_table_layouts.h):
// blocks of one tag hold a table of entries, each pointing at a unique id
// and at the text stored for it.
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "storage/buffered_stream.h"
#include "tasks/side_table_layouts.h"
#include "tasks/side_table_support.h"
#include "tasks/task_side_tables.h"

using side_tables::CachedLength;
using side_tables::ReadU32At;
using side_tables::SeekTo;

namespace {

struct PropsEntry {
  uint32_t uniqueId;
  uint32_t block;  // B: the position after the block's header
  uint32_t text;   // P2
};

// Walks every entry of a kind that names a text, in stream order, handing
// each to visit until it answers true. Returns whether any block held an
// entry table.
//
// Bounds: each step moves on by at least a header, and a table's entries end
// with its block. Entries that start past the end of the stream read only
// EndOfData bytes and are all alike, so one of them stands for the rest.
template <typename Visit>
bool WalkPropsEntries(BufferedStream* props, uint32_t propsBytes, Visit visit) {
  bool tableSeen = false;
  uint64_t position = kProps.firstBlock;
  while (position < propsBytes) {
    const uint32_t blockBytes = ReadU32At(props, position);
    const uint32_t tag = BufferedStream::ReadU32(props);
    const uint64_t block = position + kProps.blockHeaderBytes;
    if (tag != kProps.taskTextTag) {
      position = block + blockBytes;
      continue;
    }
    const uint32_t tableBytes = ReadU32At(props, block + kProps.tableLength);
    if (tableBytes < kProps.shortestTable) {
      position = block + kProps.blockHeaderBytes;
      continue;
    }
    tableSeen = true;
    const uint32_t limit = tableBytes < blockBytes ? tableBytes : blockBytes;
    const uint64_t entries = limit > kProps.firstEntry ? (limit - kProps.firstEntry + kProps.entryBytes - 1) / kProps.entryBytes : 0;
    const uint64_t firstEntry = block + kProps.firstEntry;
    const uint64_t inStream = firstEntry < propsBytes ? (propsBytes - firstEntry + kProps.entryBytes - 1) / kProps.entryBytes : 0;
    const uint64_t visited = entries <= inStream ? entries : inStream + 1;
    for (uint64_t k = 0; k < visited; ++k) {
      SeekTo(props, firstEntry + kProps.entryBytes * k);
      const uint32_t kindAt = BufferedStream::ReadU32(props) & kProps.entryWordMask;
      const uint32_t uniqueIdAt = BufferedStream::ReadU32(props) & kProps.entryWordMask;
      const uint32_t textAt = BufferedStream::ReadU32(props) & kProps.entryWordMask;
      SeekTo(props, block + kProps.kindOffset + kindAt);
      const uint16_t kind = BufferedStream::ReadByte(props);
      bool namesText = false;
      for (uint8_t textKind : kProps.textKinds) namesText = namesText || kind == textKind;
      if (!namesText) continue;
      const PropsEntry entry{ReadU32At(props, block + uniqueIdAt), static_cast<uint32_t>(block), textAt};
      if (visit(entry)) return tableSeen;
    }
    position = block + blockBytes;
  }
  return tableSeen;
}

void ReadPropsText(BufferedStream* props, uint32_t propsBytes, const PropsEntry& entry, VwInstance* instance) {
  const uint64_t record = static_cast<uint64_t>(entry.block) + kProps.textRecordOffset + entry.text;
  const uint64_t word = record + ReadU32At(props, record) + kProps.textWordSkip;
  const uint32_t textBytes = ReadU32At(props, word) - kProps.textWordExcess;  // 0: the count precedes the text
  const uint64_t text = word + kProps.textOffset;
  if (text > propsBytes) return;
  ReadVarString(props, &instance->state.taskRecord.propsText, static_cast<uint32_t>(text), textBytes, propsBytes,
                instance);
}

}  // namespace

void LoadPropsText(VwInstance* instance) {
  BufferedStream* props = instance->state.streams.props.reader;
  uint32_t& done = instance->save.progress.propsStreamParsed;
  if (props == nullptr || done != 0) return;
  TaskTables& tables = instance->state.taskTables;
  const uint32_t propsBytes = CachedLength(props, &tables.propsBytes, &tables.propsMeasured);
  const uint32_t uniqueId = instance->state.taskRecord.uniqueId;
  PropsTextIndex& index = tables.propsTexts;
  if (index.built == 0) {
    index.built = 1;
    bool complete = true;
    index.tableSeen = WalkPropsEntries(props, propsBytes, [&](const PropsEntry& entry) {
      complete = UidMap::Insert(&index.entries, entry.uniqueId, entry.block, entry.text);
      return !complete;
    });
    if (!complete) {
      SOAbort(instance, kAbortOutOfMemory);
      UidMap::Release(&index.entries);
      index.unavailable = 1;
    }
  }
  if (index.unavailable != 0) {
    // Without the index each row walks the stream for its own id.
    WalkPropsEntries(props, propsBytes, [&](const PropsEntry& entry) {
      if (entry.uniqueId != uniqueId) return false;
      ReadPropsText(props, propsBytes, entry, instance);
      return true;
    });
    return;
  }
  // Without any entry table no row will find a text: later rows do not look.
  if (index.tableSeen == 0) {
    done = 1;
    return;
  }
  if (const UidMapSlot* slot = UidMap::Find(&index.entries, uniqueId))
    ReadPropsText(props, propsBytes, PropsEntry{uniqueId, slot->value, slot->extra}, instance);
}

namespace side_tables {

void ReleasePropsIndex(VwInstance* instance) {
  PropsTextIndex& index = instance->state.taskTables.propsTexts;
  UidMap::Release(&index.entries);
  index = {};
}

}  // namespace side_tables
