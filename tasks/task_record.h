// The task row being written: filled by the task loaders (the block-table
// loaders and the legacy reader alike), read by the task writer, cleared
// before every row.
//
// Most members are named after the task field that shows them (field6Value
// is field 6). Groups of ten or twenty are numbered from 1 in the item
// tables; entry k of a group sits at index k - 1, except customTexts, whose
// index 0 is never filled so that index k is entry k. Durations are u32
// counts of tenths of a minute, codes are u16 (kAbsentCode when absent).
#pragma once

#include <cstdint>

#include "blocks/var_index.h"
#include "filter/record_cells.h"

inline constexpr unsigned kTaskRecordBytes = 5840;
// An outline number of the deepest outline (256 levels, each counter of up
// to five digits, joined by dots) with its terminating zero.
inline constexpr unsigned kOutlineNumberBytes = 256 * 6;

// The members are listed once and measured with their padding, so that the
// spare bytes take up exactly the rest of the record.
#define TASK_RECORD_MEMBERS                                                                     \
  uint32_t rowNumber;                                                                           \
  uint32_t uniqueId;                                                                            \
  StringHolder name;                                                                            \
  StringHolder text56;                                                                          \
  StringHolder text78;                                                                          \
  uint16_t code76;  /* one byte of the fixed record, widened */                                 \
  uint16_t code54;  /* at most 7 */                                                             \
  Stamp stamp55, stamp57, stamp2, stamp3, stamp22, stamp23;                                     \
  Stamp stamp24, stamp25, stamp13, stamp16, stamp12, stamp15;                                   \
  uint16_t day70;                                                                               \
  uint16_t word2013;  /* read from the 2013 layout, not shown */                                \
  Stamp stamp71;                                                                                \
  uint32_t duration1;                                                                           \
  uint32_t duration18;                                                                          \
  uint32_t durations210[10];                                                                    \
  uint16_t durationUnits210[10];                                                                \
  uint32_t duration19, duration20;                                                              \
  uint16_t unit1;  /* unit of fields 1, 19, 20 and 21 */                                        \
  uint16_t unit18;  /* legacy reader only */                                                    \
  uint32_t value8;  /* one byte, widened */                                                     \
  uint16_t code7;                                                                               \
  uint8_t flag65, flag58, legacyFlag74, flag69, flag64, flag60, flag73, flag59, flag61, flag62; \
  StringHolder notesText;  /* the legacy notes text */                                          \
  StringHolder linkText, linkAddress, linkSubAddress;                                           \
  StringHolder propsText;  /* the row's text in "Props" */                                      \
  Slot field6Value, field37Value, field39Value, field41Value, field40Value, field38Value;       \
  Slot values200[10];                                                                           \
  Slot field43Value, field42Value, field5Value;                                                 \
  Slot values240[10];                                                                           \
  Slot field36Value, field45Value;  /* derived: 5 - 29 and 6 - 38 */                            \
  Slot field30Value, field33Value, field31Value, field34Value;                                  \
  Slot field29Value, field32Value, field35Value;                                                \
  uint32_t value9;  /* one byte, widened */                                                     \
  uint32_t duration26, duration27legacy, duration27a, duration27b;                              \
  Slot values79[10];                                                                            \
  Slot numbers[20];                                                                             \
  uint16_t codes89[10];  /* the days of Date1..10 */                                            \
  uint32_t durations99[10];                                                                     \
  uint16_t durationUnits99[10];  /* legacy reader only */                                       \
  uint16_t codes159[10];                                                                        \
  uint16_t codes109[10];                                                                        \
  uint16_t codes220[10];                                                                        \
  uint16_t codes230[10];                                                                        \
  uint32_t duration28;                                                                          \
  uint16_t unit28;                                                                              \
  StringHolder customTexts[31];                                                                 \
  uint16_t accrualCode;                                                                         \
  uint32_t flagWord;  /* bits 1..20 are fields 119..138 */                                      \
  uint32_t value66;  /* byte size of the row's item 118 divided by 12 */                        \
  uint32_t flag63Word;  /* 0x80000 when set */                                                  \
  uint32_t flag74;                                                                              \
  uint8_t flag272;  /* while set, hour values carry a question mark */                          \
  uint16_t code335, code336;                                                                    \
  uint16_t value273;                                                                            \
  uint16_t code274;                                                                             \
  uint8_t flag275Source, flag278;                                                               \
  uint16_t code250, code251;                                                                    \
  uint16_t codes252[10];                                                                        \
  uint16_t codes262[10];                                                                        \
  uint16_t accrualCodes[10];  /* start at 0, not kAbsentCode */                                 \
  Slot values291[10];                                                                           \
  Slot field279Value;                                                                           \
  uint32_t keys281[10];                                                                         \
  uint8_t flag341;                                                                              \
  Slot field313Value, field314Value, field311Value, field312Value;                              \
  Slot summaryValues315[10];                                                                    \
  Slot summaryValues325[10];                                                                    \
  uint32_t calendarUid;                                                                         \
  RecordGuid taskGuid;  /* from "Fixed2Data"; PutGuidText kind 0 */                             \
  uint16_t code376, code377;                                                                    \
  uint32_t duration375;                                                                         \
  uint16_t unit375;                                                                             \
  uint16_t code374;                                                                             \
  uint16_t code373;  /* starts at 0, not kAbsentCode */                                         \
  uint32_t duration372;                                                                         \
  uint16_t unit372;                                                                             \
  uint16_t codes362[10];                                                                        \
  uint16_t codes352[10];                                                                        \
  uint32_t durations342[10];                                                                    \
  uint16_t durationUnits342[10];                                                                \
  uint8_t scheduleFlags;  /* from the row's "Fixed2Meta" entry */                               \
  uint32_t outlineLevel;  /* a u16, widened */                                                  \
  char outlineNumber[kOutlineNumberBytes];  /* "1.2.3", zero-terminated */                      \
  uint8_t blankRow;  /* a gap in the numbering, or a row flagged empty */


struct TaskRecordMembers {
  TASK_RECORD_MEMBERS
};

struct TaskRecord {
  TASK_RECORD_MEMBERS
  uint8_t spare[kTaskRecordBytes - sizeof(TaskRecordMembers)];
};
#undef TASK_RECORD_MEMBERS
static_assert(sizeof(TaskRecord) == kTaskRecordBytes);
