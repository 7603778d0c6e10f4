// UidMap: a hash table from a 32-bit unique id to two 32-bit values, on the
// process heap, for the per-document tables that are looked up by unique id
// once per row. Any id is a key, 0 and 0xFFFFFFFF included; a key is entered
// once and keeps its first values.
#pragma once

#include <cstdint>

struct UidMapSlot {
  uint32_t key;
  uint32_t value;
  uint32_t extra;
  uint32_t used;
};

struct UidMap {
  UidMapSlot* slots;  // capacity slots, a power of two; null while empty
  uint32_t capacity;
  uint32_t count;

  // The slot of key; null when the key was never entered.
  static const UidMapSlot* Find(const UidMap* map, uint32_t key);
  // The same slot, for a caller that updates the values of a key it has
  // entered (the key itself must stay).
  static UidMapSlot* FindToUpdate(UidMap* map, uint32_t key);
  // Enters key with its values unless it is there already (the values kept
  // are then the first ones). false when memory ran out; the map is then as
  // it was.
  static bool Insert(UidMap* map, uint32_t key, uint32_t value, uint32_t extra);
  // Frees the slots and leaves the map empty.
  static void Release(UidMap* map);
};
