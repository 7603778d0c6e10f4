// The task flags that a row's "FixedMeta" item carries in its three flag
// words (flags1 at item offset 8, flags2 at 12, word3 at 14). The 2013
// generation moved most of them; each generation's bits are one table here,
// read by the row loader and by the project summary task alike.
#pragma once

#include <cstdint>

#include "planfilter/generation_traits.h"

struct TaskRecord;

enum class IndexFlagWord : uint8_t { kFlags1, kFlags2, kWord3 };

struct IndexFlagBit {
  IndexFlagWord word;
  uint32_t mask;  // 0: the generation has no such bit
};

struct TaskIndexFlagBits {
  IndexFlagBit blankRow;  // the row is flagged empty
  IndexFlagBit flag58, flag65, flag64, flag69, flag60;
  IndexFlagBit flag59;  // set to 8, not 1
  IndexFlagBit flag74;  // a u32
  IndexFlagBit flag61, flag62, flag73, flag272, flag341;
};

inline constexpr TaskIndexFlagBits kTaskIndexFlags{
    .blankRow = {IndexFlagWord::kFlags1, 0x4},
    .flag58 = {IndexFlagWord::kFlags1, 0x40},
    .flag65 = {IndexFlagWord::kFlags1, 0x20},
    .flag64 = {IndexFlagWord::kFlags1, 0x4000},
    .flag69 = {IndexFlagWord::kFlags1, 0x80000},
    .flag60 = {IndexFlagWord::kFlags1, 0x800000},
    .flag59 = {IndexFlagWord::kFlags1, 0x10000000},
    .flag74 = {IndexFlagWord::kFlags1, 0x400},
    .flag61 = {IndexFlagWord::kFlags2, 0x400},
    .flag62 = {IndexFlagWord::kFlags2, 0x200},
    .flag73 = {IndexFlagWord::kFlags2, 0x40},
    .flag272 = {IndexFlagWord::kFlags2, 0x2000},
    .flag341 = {IndexFlagWord::kFlags2, 0x20},
};

// The 2013 generation flags no row empty and has no bits for 272 and 341.
inline constexpr TaskIndexFlagBits kTaskIndexFlags2013{
    .blankRow = {IndexFlagWord::kFlags1, 0},
    .flag58 = {IndexFlagWord::kFlags1, 0x4000},
    .flag65 = {IndexFlagWord::kFlags1, 0x20000},
    .flag64 = {IndexFlagWord::kFlags2, 0x2},
    .flag69 = {IndexFlagWord::kFlags2, 0x4},
    .flag60 = {IndexFlagWord::kFlags2, 0x80},
    .flag59 = {IndexFlagWord::kFlags2, 0x800},
    .flag74 = {IndexFlagWord::kFlags2, 0x8},
    .flag61 = {IndexFlagWord::kWord3, 0x40000},
    .flag62 = {IndexFlagWord::kWord3, 0x20000},
    .flag73 = {IndexFlagWord::kWord3, 0x8000},
    .flag272 = {IndexFlagWord::kFlags2, 0},
    .flag341 = {IndexFlagWord::kFlags2, 0},
};

// The flag bits of a generation's task items: the 2013 loaders read the 2013
// bits.
constexpr const TaskIndexFlagBits& TaskIndexFlagsOf(const GenerationTraits& generation) {
  return generation.rowLoaders == RowLoaders::kProject2013 ? kTaskIndexFlags2013 : kTaskIndexFlags;
}

// Sets the record's flags whose bits are set in the three words; a clear
// bit leaves its flag as it is, so that several items can add theirs.
void SetTaskIndexFlags(const TaskIndexFlagBits& bits, uint32_t flags1, uint16_t flags2, uint32_t word3,
                       TaskRecord* record);
