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

#include "tasks/record_frame.h"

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

// A flag set by any nonzero value of its member.
inline constexpr uint32_t kAnyBit = 0xFFFFFFFF;

// The rule builders the writers share. Each makes a rule of the kind its
// name says, from the enumerator of that name in the writer's kind type
// (kText, kLiteral, ...); a builder a writer does not use is never
// instantiated, so a writer needs only the kinds it builds. A writer names
// the ones it uses with FIELD_RULE_BUILDER, and adds its own beside them.
template <typename FieldRule>
struct Builders {
  using Kind = decltype(FieldRule{}.kind);

  static constexpr FieldRule Rule(Kind kind, uint16_t member = 0, uint16_t member2 = 0) {
    FieldRule rule;
    rule.kind = kind;
    rule.member = member;
    rule.member2 = member2;
    return rule;
  }
  static constexpr FieldRule Text(uint16_t member) { return Rule(Kind::kText, member); }
  static constexpr FieldRule Literal(const char* text) {
    FieldRule rule = Rule(Kind::kLiteral);
    rule.text = text;
    return rule;
  }
  // An integer of width bytes, then the suffix.
  static constexpr FieldRule Integer(uint16_t member, uint8_t width, const char* suffix = nullptr) {
    FieldRule rule = Rule(Kind::kInteger, member);
    rule.width = width;
    rule.text = suffix;
    return rule;
  }
  // A value, then the suffix.
  static constexpr FieldRule Value(uint16_t member, const char* suffix = nullptr) {
    FieldRule rule = Rule(Kind::kValue, member);
    rule.text = suffix;
    return rule;
  }
  static constexpr FieldRule Code(uint16_t member, const char* absentText) {
    FieldRule rule = Rule(Kind::kCode, member);
    rule.text = absentText;
    return rule;
  }
  static constexpr FieldRule Choice(uint16_t member, uint8_t width, uint32_t mask, const char* whenSet,
                                    const char* otherwise) {
    FieldRule rule = Rule(Kind::kChoice, member);
    rule.width = width;
    rule.mask = mask;
    rule.text = whenSet;
    rule.otherText = otherwise;
    return rule;
  }
  static constexpr FieldRule Flag(uint16_t member, uint8_t width, uint32_t mask) {
    return Choice(member, width, mask, kFlagYes, kFlagNo);
  }
  template <size_t N>
  static constexpr FieldRule Word(uint16_t member, uint8_t width, const uint32_t (&words)[N]) {
    FieldRule rule = Rule(Kind::kWord, member);
    rule.width = width;
    rule.words = words;
    rule.wordCount = static_cast<uint8_t>(N);
    return rule;
  }
  static constexpr FieldRule Hours(uint16_t unitMember, uint16_t durationMember) {
    return Rule(Kind::kHours, unitMember, durationMember);
  }
  // PutGuidText of the holder kind.
  static constexpr FieldRule Guid(uint16_t holderKind) {
    FieldRule rule = Rule(Kind::kGuid);
    rule.mask = holderKind;
    return rule;
  }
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

// Whether a rule's members lie inside a Record, each read as at most a
// value's bytes.
template <typename Record, typename FieldRule>
constexpr bool FitsIn(const FieldRule& rule) {
  return rule.member + sizeof(Slot) <= sizeof(Record) && rule.member2 + sizeof(Slot) <= sizeof(Record);
}

// A record's member at a rule's byte offset, read whole or as an integer.
template <typename Record>
const uint8_t* MemberBytes(const Record& record, uint16_t member) {
  return reinterpret_cast<const uint8_t*>(&record) + member;
}
template <typename Member, typename Record>
const Member& MemberAt(const Record& record, uint16_t member) {
  return *reinterpret_cast<const Member*>(MemberBytes(record, member));
}
template <typename Record>
uint32_t IntegerAt(const Record& record, uint16_t member, uint8_t width) {
  return IntegerAt(MemberBytes(record, member), width);
}
template <typename Record>
uint16_t U16At(const Record& record, uint16_t member) {
  return static_cast<uint16_t>(IntegerAt(record, member, 2));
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

// Declares the builder Name of field_rules::Builders<FieldRule> under its
// plain name where it stands, so that a writer's runs read Text(MEMBER(name)).
#define FIELD_RULE_BUILDER(FieldRule, Name)                     \
  template <typename... Args>                                   \
  constexpr FieldRule Name(const Args&... args) {               \
    return field_rules::Builders<FieldRule>::Name(args...);     \
  }
