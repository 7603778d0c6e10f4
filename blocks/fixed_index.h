// FixedIndex: a table's live rows, one FixedRowEntry per row of its
// "FixedMeta" stream, in a doubly linked list sorted by a 32-bit key with a
// cursor that the record loaders move along it.
#pragma once

#include <cstdint>

// The table numbers, the key choices and the table shapes.
#include "planfilter/generation_traits.h"

struct BufferedStream;
struct VwInstance;

// The words of one "FixedMeta" item (kFixedMetaItem).
struct FixedMetaItem {
  uint32_t itemFlags;
  uint32_t dataOffset;
  uint32_t flags1;
  uint16_t flags2;
  uint32_t word3;
};

// Reads the item at position; words past the end of the stream read as
// EndOfData does.
FixedMetaItem ReadFixedMetaItem(BufferedStream* fixedMeta, uint32_t position);

struct FixedRowEntry {
  uint32_t rowId;       // the row's number, by which sections step through tasks and resources
  uint32_t uniqueId;    // matched against VarMeta items; copied into the record
  uint32_t dataOffset;  // where the row's FixedData item starts
  uint32_t flags1;      // meta item offset 8
  uint16_t flags2;      // meta item offset 12
  uint32_t word3;       // meta item offset 14
  uint32_t extraWord;   // the word at the table's extra-word offset
  uint32_t highFlagsWord;  // tasks: the word at the shape's high-flags offset; 0 when it has none
  uint32_t ordinal;     // meta item position / item size
  uint32_t varMetaPos;  // VarMeta position of the row's first item; 0 when none
};

struct FixedIndexNode {
  uint32_t key;
  FixedIndexNode* next;  // next higher key
  FixedIndexNode* prev;  // next lower key
  FixedRowEntry* entry;
};

struct FixedIndex {
  FixedIndexNode* cursor;  // any node of the list; null while the table has no row

  // Indexes the live items of a table's FixedMeta stream, laid out and keyed
  // as its shape says. 1 when at least one item passed the skip test, else
  // 0. Sets *builtFlag to 1 in any case. Of rows with the same key the first
  // in the stream stays; rows with unique id 0 are not indexed. The cursor
  // ends on the node of the last row indexed or dropped as a duplicate.
  // Exhausted memory (reported with 30) ends the build with the rows indexed
  // so far.
  static uint32_t Build(FixedIndex* index, BufferedStream* fixedMeta, BufferedStream* fixedData,
                        const FixedTableShape& shape, uint8_t* builtFlag, VwInstance* instance);
  // Links entry in under key, walking from the cursor, and leaves the cursor
  // on the new node: 1. 0 when the key is present (the cursor then rests on
  // its node) or memory ran out (reported with 30); the caller then still
  // owns the entry.
  static uint32_t Insert(FixedIndex* index, FixedRowEntry* entry, uint32_t key, VwInstance* instance);
  // Frees every node and entry and leaves the cursor null.
  static void Release(FixedIndex* index);

  static bool Empty(const FixedIndex* index) { return index->cursor == nullptr; }
};

// The rows of a build into an empty index. Inserting them one by one from
// the cursor costs a walk per row that arrives out of key order, quadratic
// for a stream written against it; collecting them and sorting once gives
// the same list, the same survivor of each duplicate key (the first in
// stream order) and the same final cursor (on the node of the last row
// handed over).
struct FixedIndexCollector {
  struct Slot {
    uint32_t key;
    uint32_t order;  // place in stream order, which decides between duplicate keys
    FixedIndexNode* node;
  };
  Slot* slots = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  uint32_t lastKey = 0;  // key of the row handed over last

  // Takes the entry; rowBound (the rows the stream can hold) caps the
  // growth. false when memory ran out: reported with 30, the entry freed.
  bool Add(FixedRowEntry* entry, uint32_t key, uint32_t rowBound, VwInstance* instance);
  // Links the first row of each key into the empty index in key order, frees
  // the later ones and the slots, and puts the cursor where one-by-one
  // insertion would have left it.
  void LinkInto(FixedIndex* index);

 private:
  bool Grow(uint32_t rowBound);
};
