// LegacyLinkTable: the task links of a legacy plan, read once per document
// from the links storage's "FixFix   0" stream. Unlike the block-table links
// they carry the link's type and lag, which the task's predecessor and
// successor fields show.
#pragma once

#include <cstdint>

#include "links/link_lists.h"
#include "tasks/uid_map.h"

struct VwInstance;

// A hidden link keeps its place in the list but shows nothing.
inline constexpr uint16_t kHiddenLinkType = 0xFFFF;

// Every link read makes a record whose predecessor-list key is the link's
// successor and whose successor-list key is its predecessor. A link's items
// go to the first record of each key, so a later record of the same key
// keeps empty lists. A list holds each task once: the same link read again
// adds nothing. A list is allocated when its first item is filed, and the
// ids it holds are also kept in a set once it is longer than a few items,
// so that a task with thousands of predecessors is filed as fast as one
// with two.
struct LegacyLinkRecord {
  uint32_t predecessorKey;  // the task whose predecessors the record lists
  uint32_t successorKey;    // the task whose successors it lists
  LinkItem* predecessors;
  LinkItem* successors;
  uint32_t predecessorCount, successorCount;
  uint32_t predecessorCapacity, successorCapacity;
  UidMap predecessorIds, successorIds;  // empty while the list is short
};

// The records in the order read, and the first record of each key through
// the two maps (the value is the record's index). The array and the lists
// double when full.
struct LegacyLinkTable {
  LegacyLinkRecord* records;  // null until the first link is read
  uint32_t capacity;
  uint32_t count;
  UidMap recordOfPredecessorKey;
  UidMap recordOfSuccessorKey;
  // Set when memory ran out while filing a link: the table keeps what it
  // holds and takes no further link.
  uint32_t outOfMemory;

  // Reads the legacy link stream into the document's table, up to the
  // record whose first word is 0xFFFFFFFF or the end of the stream.
  // Exhausted memory is reported with 30.
  static void Build(VwInstance* instance);
  // The first record listing taskId's predecessors (or successors), or null.
  static const LegacyLinkRecord* FindPredecessors(const LegacyLinkTable* table, uint32_t taskId);
  static const LegacyLinkRecord* FindSuccessors(const LegacyLinkTable* table, uint32_t taskId);
  // Frees every list and set, the record array and the maps, and leaves the
  // table empty.
  static void Release(LegacyLinkTable* table);
};
