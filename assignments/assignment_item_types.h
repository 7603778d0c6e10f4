// The variable items of an assignment row, as data: which item types fill
// which members of the AssignmentRecord, and how each value is read at its
// "Var2Data" offset. From the 2007 generation on a 12-byte item carries its
// value type; the 2000 generation's 8-byte items carry a key. For every
// item, every rule whose types include it applies, in table order. The
// loader (assignments/assignment_var_items.cpp) reads the table.
//
// The custom fields come in two forms. Plans saved by the versions that
// write the 2007 generation keep every family under the types 16384 and up;
// later versions keep them under the custom fields' own numbers (the low
// half of the field ids the XML export writes: Text1 is 88), some families
// in both forms, the texts in the second alone. Both are read where they
// occur. The flags of those versions are bits of the row's "FixedMeta" item
// (see the assignment FixedMeta shape).
#pragma once

#include <cstdint>

#include "assignments/assignment_record.h"

// What an item holds, read at its "Var2Data" offset after the value's u32
// byte count.
enum class AssignmentItemContent : uint8_t {
  kText,        // UTF-16 text
  kDouble,      // 8 bytes into a slot
  kU32,
  kU16,
  kSecondU16,   // the u16 after the first one
  kKeyedValue,  // a u16 marker, then a u32 taken only after kKeyedValueMarker
  kNotesRange,  // the value's byte range: the row's stored notes
  kLinkTriple,  // the hyperlink's text, address and sub-address
};

// Items of types first, first + step, ..., last fill entries entry,
// entry + 1, ... of one record member; a group's entry k (numbered from 1)
// sits at index k - 1, except texts, whose index k is entry k. Members that
// a value kind names elsewhere (the notes range, the link triple) have none.
struct AssignmentItemRule {
  uint16_t first;
  uint16_t last;
  uint16_t step;
  AssignmentItemContent content;
  uint8_t entry;
  void* (*member)(AssignmentRecord&);

  constexpr bool Holds(uint16_t type) const {
    return type >= first && type <= last && (type - first) % step == 0;
  }
};

inline constexpr uint16_t kKeyedValueMarker = 0x0701;

#define ASSIGNMENT_MEMBER(name) [](AssignmentRecord& r) -> void* { return &r.name; }
#define ASSIGNMENT_ENTRIES(name) [](AssignmentRecord& r) -> void* { return r.name; }

// 12-byte items by value type.
inline constexpr AssignmentItemRule kIndexedAssignmentItems[] = {
    {71, 71, 1, AssignmentItemContent::kNotesRange, 0, nullptr},
    {150, 150, 1, AssignmentItemContent::kLinkTriple, 0, nullptr},
    {16, 16, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(field18Value)},
    {32, 32, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(field26Value)},
    {146, 146, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_MEMBER(stamp12.day)},
    {147, 147, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_MEMBER(stamp15.day)},
    {669, 669, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(single669)},
    {670, 670, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(single670)},
    {673, 673, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(single673)},
    {674, 674, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_MEMBER(single674)},
    // Ten types nine apart each: eight, and two more after them.
    {290, 371, 9, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesG)},
    {289, 370, 9, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesH)},
    {295, 376, 9, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(daysJ)},
    {296, 377, 9, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(daysK)},
    {16464, 16473, 1, AssignmentItemContent::kKeyedValue, 0, ASSIGNMENT_ENTRIES(keyedValues)},
    // A time, then a day.
    {16474, 16483, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsL.times)},
    {16474, 16483, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsL.days)},
    {16384, 16393, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(daysM)},
    {16394, 16413, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(flags)},
    {16414, 16423, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesN)},
    {16424, 16433, 1, AssignmentItemContent::kU32, 0, ASSIGNMENT_ENTRIES(durations)},
    {16434, 16443, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsP.times)},
    {16434, 16443, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsP.days)},
    {16444, 16463, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(numbers)},
    {16484, 16513, 1, AssignmentItemContent::kText, 1, ASSIGNMENT_ENTRIES(texts)},
    {678, 714, 4, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesQ)},
    {677, 713, 4, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesR)},
    // The custom fields under their own numbers, each family in two runs.
    {88, 97, 1, AssignmentItemContent::kText, 1, ASSIGNMENT_ENTRIES(texts)},     // Text1..10
    {218, 237, 1, AssignmentItemContent::kText, 11, ASSIGNMENT_ENTRIES(texts)},  // Text11..30
    {98, 102, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsL.times)},  // Start1..5
    {98, 102, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsL.days)},
    {213, 217, 1, AssignmentItemContent::kU16, 5, ASSIGNMENT_ENTRIES(stampsL.times)},  // Start6..10
    {213, 217, 1, AssignmentItemContent::kSecondU16, 5, ASSIGNMENT_ENTRIES(stampsL.days)},
    {103, 107, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsP.times)},  // Finish1..5
    {103, 107, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsP.days)},
    {183, 187, 1, AssignmentItemContent::kU16, 5, ASSIGNMENT_ENTRIES(stampsP.times)},  // Finish6..10
    {183, 187, 1, AssignmentItemContent::kSecondU16, 5, ASSIGNMENT_ENTRIES(stampsP.days)},
    {119, 121, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesN)},   // Cost1..3
    {159, 165, 1, AssignmentItemContent::kDouble, 3, ASSIGNMENT_ENTRIES(valuesN)},   // Cost4..10
    {166, 175, 1, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(daysM)},  // Date1..10
    {108, 112, 1, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(numbers)},   // Number1..5
    {198, 212, 1, AssignmentItemContent::kDouble, 5, ASSIGNMENT_ENTRIES(numbers)},   // Number6..20
    {113, 115, 1, AssignmentItemContent::kU32, 0, ASSIGNMENT_ENTRIES(durations)},    // Duration1..3
    {176, 182, 1, AssignmentItemContent::kU32, 3, ASSIGNMENT_ENTRIES(durations)},    // Duration4..10
    {122, 122, 1, AssignmentItemContent::kU16, 9, ASSIGNMENT_ENTRIES(flags)},        // Flag10
    {123, 131, 1, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(flags)},        // Flag1..9
    {188, 197, 1, AssignmentItemContent::kU16, 10, ASSIGNMENT_ENTRIES(flags)},       // Flag11..20
};

// 8-byte items by key: the hyperlink, and the custom fields, each family a
// run of keys 0x100 apart. The flags are bits of the row's "FixedMeta" item.
inline constexpr AssignmentItemRule kKeyedAssignmentItems[] = {
    {0x7F00, 0x7F00, 1, AssignmentItemContent::kLinkTriple, 0, nullptr},
    {0x0F00, 0x2C00, 0x100, AssignmentItemContent::kText, 1, ASSIGNMENT_ENTRIES(texts)},  // Text1..30
    {0x2D00, 0x3600, 0x100, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsL.times)},  // Start1..10
    {0x2D00, 0x3600, 0x100, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsL.days)},
    {0x3700, 0x4000, 0x100, AssignmentItemContent::kU16, 0, ASSIGNMENT_ENTRIES(stampsP.times)},  // Finish1..10
    {0x3700, 0x4000, 0x100, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(stampsP.days)},
    {0x4100, 0x5400, 0x100, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(numbers)},      // Number1..20
    {0x5500, 0x5E00, 0x100, AssignmentItemContent::kU32, 0, ASSIGNMENT_ENTRIES(durations)},       // Duration1..10
    {0x6C00, 0x7500, 0x100, AssignmentItemContent::kSecondU16, 0, ASSIGNMENT_ENTRIES(daysM)},     // Date1..10
    {0x8000, 0x8900, 0x100, AssignmentItemContent::kDouble, 0, ASSIGNMENT_ENTRIES(valuesN)},      // Cost1..10
};

// The 2000 generation's keys come in two forms. Versions that save a later
// generation write this one with every key 0x0500 above the table's: the
// item every row has (0x0700) under 0x0C00, the table's 0x8A00 item under
// 0x8F00, the hyperlink under 0x8400 (where the usual form keeps Cost5),
// and five items of their own, 0x0100 to 0x0500, below the shifted ones. A
// table holds one form. It is the usual one as soon as a key of the item
// every row has is met; another offset's where its every-row key and an
// item below the offset occur without the usual one.
inline constexpr uint16_t kKeyedAssignmentKeyOffsets[] = {0, 0x0500};
inline constexpr uint16_t kKeyedEveryRowItem = 0x0700;

#undef ASSIGNMENT_MEMBER
#undef ASSIGNMENT_ENTRIES
