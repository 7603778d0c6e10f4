// The assignment row being written: filled by the assignment loaders (the
// block-table loaders and the legacy reader alike), read by the assignment
// writer, cleared before every row.
//
// Most members are named after the assignment field that shows them
// (field9Value is field 9). Groups of ten or twenty are numbered from 1 in
// the item tables; entry k of a group sits at index k - 1, except texts,
// whose index 0 is never filled so that index k is entry k. Days are u16
// day numbers (kAbsentCode when absent), durations u32 tenths of a minute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/var_index.h"
#include "filter/record_cells.h"

inline constexpr unsigned kAssignmentRecordBytes = 2448;

// Ten stamps kept as their ten times, then their ten days.
struct StampGroup {
  uint16_t times[10];
  uint16_t days[10];
};

// The members are listed once and measured with their padding, so that the
// spare bytes take up exactly the rest of the record.
#define ASSIGNMENT_RECORD_MEMBERS                                                     \
  uint32_t taskUniqueId;                                                              \
  uint32_t resourceUniqueId;                                                          \
  uint32_t uniqueId;                                                                  \
  Slot units;                                                                         \
  Stamp stamp6, stamp7;                                                               \
  Stamp stampC, stampD;  /* compared with by fields 13 and 16, not shown */           \
  Slot field9Value, field19Value, field20Value, field18Value, field24Value;           \
  Slot field25Value;  /* derived: 9 - 18 */                                           \
  Slot valuesN[10];                                                                   \
  Slot field8Value, field27Value, field28Value, field26Value;                         \
  uint32_t percentOfWork;  /* field 19 of field 9, in percent */                      \
  Slot field32Value;  /* derived: 8 - 26 */                                           \
  Slot numbers[20];                                                                   \
  uint16_t daysM[10];                                                                 \
  uint32_t durations[10];                                                             \
  StampGroup stampsL;                                                                 \
  StampGroup stampsP;                                                                 \
  Stamp stamp12, stamp15;                                                             \
  StringHolder spareText;  /* filled by no block-table loader, not shown */           \
  StringHolder texts[31];                                                             \
  StringHolder linkText, linkAddress, linkSubAddress;                                 \
  uint32_t duration39;                                                                \
  uint16_t durationUnit;  /* of duration39 and duration42 */                          \
  uint32_t duration42;                                                                \
  uint16_t flags[20];                                                                 \
  uint16_t letterCode;  /* one byte, widened: "A" to "E" */                           \
  StringHolder notesText;                                                             \
  Slot valuesG[10];                                                                   \
  Slot valuesH[10];                                                                   \
  uint16_t daysK[10];                                                                 \
  uint16_t daysJ[10];                                                                 \
  uint32_t keyedValues[10];                                                           \
  Slot single674, single673, single670, single669;                                    \
  Slot valuesQ[10];                                                                   \
  Slot valuesR[10];                                                                   \
    /* Read only by the legacy rules of the writer; block-table rows leave them 0. */ \
  Slot legacyField21Value, legacyField22Value, legacyField23Value;                    \
  Slot legacyField29Value, legacyField30Value, legacyField31Value;                    \
  uint16_t durationUnits[10];  /* the units of durations */                           \
  uint32_t legacyFlags1, legacyFlags2, legacyFlags3;                                  \
  uint32_t legacyKind;


struct AssignmentRecordMembers {
  ASSIGNMENT_RECORD_MEMBERS
};

struct AssignmentRecord {
  ASSIGNMENT_RECORD_MEMBERS
  uint8_t spare[kAssignmentRecordBytes - sizeof(AssignmentRecordMembers)];
};
#undef ASSIGNMENT_RECORD_MEMBERS
static_assert(sizeof(AssignmentRecord) == kAssignmentRecordBytes);
// The record's first word is the task's unique id.
static_assert(offsetof(AssignmentRecord, taskUniqueId) == 0);
