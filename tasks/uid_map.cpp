#include "tasks/uid_map.h"

#include "platform/platform.h"

namespace {

constexpr uint32_t kFirstCapacity = 16;

// Mixes every bit of the id into the low bits, so that ids in runs or with a
// common stride spread over the slots.
uint32_t Mix(uint32_t key) {
  key ^= key >> 16;
  key *= 0x85EBCA6B;
  key ^= key >> 13;
  key *= 0xC2B2AE35;
  key ^= key >> 16;
  return key;
}

// The slot holding key, or the free slot where it belongs. The table is
// never more than half full, so a free slot is always found.
UidMapSlot* Probe(UidMapSlot* slots, uint32_t capacity, uint32_t key) {
  const uint32_t mask = capacity - 1;
  for (uint32_t i = Mix(key) & mask;; i = (i + 1) & mask)
    if (slots[i].used == 0 || slots[i].key == key) return &slots[i];
}

bool Grow(UidMap* map) {
  if (map->capacity > 0x7FFFFFFFu / sizeof(UidMapSlot)) return false;
  const uint32_t capacity = map->capacity == 0 ? kFirstCapacity : map->capacity * 2;
  auto* slots = static_cast<UidMapSlot*>(
      HeapAlloc(GetProcessHeap(), kHeapZeroMemory, static_cast<size_t>(capacity) * sizeof(UidMapSlot)));
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < map->capacity; ++i)
    if (map->slots[i].used != 0) *Probe(slots, capacity, map->slots[i].key) = map->slots[i];
  HeapFree(GetProcessHeap(), 0, map->slots);
  map->slots = slots;
  map->capacity = capacity;
  return true;
}

}  // namespace

const UidMapSlot* UidMap::Find(const UidMap* map, uint32_t key) {
  if (map->slots == nullptr) return nullptr;
  const UidMapSlot* slot = Probe(map->slots, map->capacity, key);
  return slot->used != 0 ? slot : nullptr;
}

UidMapSlot* UidMap::FindToUpdate(UidMap* map, uint32_t key) { return const_cast<UidMapSlot*>(Find(map, key)); }

bool UidMap::Insert(UidMap* map, uint32_t key, uint32_t value, uint32_t extra) {
  if (Find(map, key) != nullptr) return true;
  if ((static_cast<uint64_t>(map->count) + 1) * 2 > map->capacity && !Grow(map)) return false;
  *Probe(map->slots, map->capacity, key) = {key, value, extra, 1};
  ++map->count;
  return true;
}

void UidMap::Release(UidMap* map) {
  HeapFree(GetProcessHeap(), 0, map->slots);
  *map = {};
}
