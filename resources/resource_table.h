// The resource table: every resource row loaded, kept for the whole document
// so that the assignment section can show each assignment's resource.
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "filter/record_cells.h"
#include "tasks/uid_map.h"

struct VwInstance;

// What an assignment shows of its resource. The strings are the table's own
// zero-terminated copies (length = units + 1); a copy is present only when
// the row's holder had a buffer.
struct ResourceTableEntry {
  uint32_t rowNumber;
  uint32_t uniqueId;
  uint16_t nonWorkKind;
  uint8_t kindFlags;
  StringHolder name;
  StringHolder text3;
  StringHolder text2;
  StringHolder unitLabel;
  Slot field27Value, field28Value, field29Value, field19Value, field20Value, field21Value, field234Value;
};

// Entries in load order. Lookups see the table as if it grew by ten entries
// whenever a row found it full: capacity entries, the unused ones zero. The
// allocation behind it grows geometrically and is always at least that.
struct ResourceTable {
  ResourceTableEntry* entries;  // null until the first row is entered
  uint32_t capacity;
  uint32_t count;
  uint32_t allocated;
  UidMap byUniqueId;  // unique id -> entry
};

// Enters the current resource row, unless a row of its unique id is there
// already (the first one stays). Exhausted memory is reported with 30.
void AddToResourceTable(VwInstance* instance);
// The first entry, up to the capacity and unused entries included, that
// holds the unique id; null when there is none or no table.
const ResourceTableEntry* FindResourceTableEntry(const VwInstance* instance, uint32_t uniqueId);
// Frees every entry's strings and the table, and leaves it empty.
void ReleaseResourceTable(ResourceTable* table);
