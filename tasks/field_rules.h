// What the record writers' field tables share. A writer lists its fields as
// runs, each a range of field indexes under one rule whose members step
// through an array of the record, and the table of one rule per field is
// built from them at compile time: the block-table rules, and the legacy
// rules as a copy of them in which a second list of runs replaces some.
// Rules name their members by byte offset and read them through IntegerAt.
//
// A rule type has the members kind (its default value: no rule yet),
// member, member2 and mask; its runs and its table are Run and Table of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace field_rules {

template <typename Member>
constexpr uint8_t WidthOf() {
  static_assert(sizeof(Member) == 1 || sizeof(Member) == 2 || sizeof(Member) == 4);
  return static_cast<uint8_t>(sizeof(Member));
}

// A run of fields [first, last] under one rule; entry k of the run (from 0)
// reads the members member + k * memberStep and member2 + k * member2Step,
// and tests mask << (k * maskShift).
template <typename FieldRule>
struct Run {
  uint16_t first, last;
  FieldRule rule;
  uint16_t memberStep = 0;
  uint16_t member2Step = 0;
  uint8_t maskShift = 0;
};

// The rule of every field, for the block-table formats and for the legacy
// format.
template <typename FieldRule, size_t Fields>
struct Table {
  FieldRule block[Fields];
  FieldRule legacy[Fields];
  bool complete;  // every field has exactly one rule, and no member lies past what it reads
};

// The integer of width bytes (1, 2 or 4) at bytes, widened to a u32.
inline uint32_t IntegerAt(const uint8_t* bytes, uint8_t width) {
  switch (width) {
    case 1: return *bytes;
    case 2: {
      uint16_t value;
      std::memcpy(&value, bytes, sizeof value);
      return value;
    }
    default: {
      uint32_t value;
      std::memcpy(&value, bytes, sizeof value);
      return value;
    }
  }
}

// Gives every field of the runs its rule: entry k (from 0) of a run reads
// member + k * memberStep and member2 + k * member2Step, and tests
// mask << (k * maskShift). false when a run lies past the table, a field
// has a rule already (or, overriding, none yet), or fits refuses a rule.
template <typename Rule, size_t Fields, typename Run, size_t N, typename Fits>
constexpr bool ApplyRuns(Rule (&rules)[Fields], const Run (&runs)[N], bool overriding, Fits fits) {
  for (const Run& run : runs) {
    if (run.first > run.last || run.last >= Fields) return false;
    for (uint16_t field = run.first; field <= run.last; ++field) {
      const bool set = rules[field].kind != Rule{}.kind;
      if (set != overriding) return false;
      const uint32_t k = field - run.first;
      Rule rule = run.rule;
      rule.member = static_cast<uint16_t>(rule.member + k * run.memberStep);
      rule.member2 = static_cast<uint16_t>(rule.member2 + k * run.member2Step);
      rule.mask = rule.mask << (k * run.maskShift);
      if (!fits(rule)) return false;
      rules[field] = rule;
    }
  }
  return true;
}

// The table of both formats; complete when every field has exactly one
// block-table rule, the legacy runs replace only rules that exist, and fits
// takes every rule.
template <typename Table, typename Run, size_t N, size_t M, typename Fits>
constexpr Table BuildTable(const Run (&runs)[N], const Run (&legacyRuns)[M], Fits fits) {
  Table table{};
  table.complete = ApplyRuns(table.block, runs, false, fits);
  for (size_t field = 0; field < std::size(table.block); ++field) {
    table.legacy[field] = table.block[field];
    if (table.block[field].kind == decltype(table.block[field].kind){}) table.complete = false;
  }
  table.complete = table.complete && ApplyRuns(table.legacy, legacyRuns, true, fits);
  return table;
}

}  // namespace field_rules
