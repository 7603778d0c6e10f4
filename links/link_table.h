// LinkTable: the task links of a block-table plan, read once per document
// from "TBkndCons" and kept by task, so that each task record can show its
// predecessors and its successors.
#pragma once

#include <cstdint>

#include "links/link_lists.h"
#include "tasks/uid_map.h"

struct VwInstance;

// One task's lists: its predecessors and its successors, each with the
// link's type and lag, in the order the links were read. The same link read
// twice is listed twice. A list is allocated when its first item is filed.
struct LinkRecord {
  uint32_t taskId;
  LinkItem* predecessors;
  LinkItem* successors;
  uint32_t predecessorCount, successorCount;
  uint32_t predecessorCapacity, successorCapacity;
};

// The records are kept in the order their tasks were first named, and found
// by task id through the map, whose value is the record's index; the array
// and the lists double when full, so that filing a link and finding a task
// cost the same however many links a plan has.
struct LinkTable {
  LinkRecord* records;  // null until the first link is filed
  uint32_t capacity;
  uint32_t count;
  UidMap recordOfTask;
  // Set when memory ran out while filing a link: the table keeps what it
  // holds and takes no further link.
  uint32_t outOfMemory;

  // Reads "TBkndCons" ("FixedMeta" and "FixedData") into the document's
  // table. Exhausted memory is reported with 30.
  static void Build(VwInstance* instance);
  // Appends successor to the successor list of predecessor's record, and
  // predecessor to the predecessor list of successor's record, each with the
  // link's type and lag (link.taskId is not read).
  static void AddSuccessor(uint32_t predecessor, uint32_t successor, const LinkItem& link, VwInstance* instance);
  static void AddPredecessor(uint32_t predecessor, uint32_t successor, const LinkItem& link, VwInstance* instance);
  // The first record of taskId, or null.
  static const LinkRecord* Find(const LinkTable* table, uint32_t taskId);
  // Frees every list, the record array and the map, and leaves the table
  // empty.
  static void Release(LinkTable* table);
};
