// The resource row being written: filled by the resource loaders (the
// block-table loaders and the legacy reader alike), read by the resource
// writer, cleared before every row.
//
// Most members are named after the resource field that shows them
// (field3Value is field 3). Groups of ten or twenty are numbered from 1 in
// the item tables; entry k of a group sits at index k - 1, except texts,
// whose index 0 is never filled so that index k is entry k. Days are u16
// day numbers (kAbsentCode when absent), durations u32 tenths of a minute.
#pragma once

#include <cstddef>
#include <cstdint>

#include "blocks/var_index.h"
#include "filter/record_cells.h"

inline constexpr unsigned kResourceRecordBytes = 2696;

// The members are listed once and measured with their padding, so that the
// spare bytes take up exactly the rest of the record.
#define RESOURCE_RECORD_MEMBERS                                                            \
  uint32_t rowNumber;                                                                      \
  uint32_t uniqueId;                                                                       \
  StringHolder name;                                                                       \
  StringHolder text2;                                                                      \
  StringHolder text3;                                                                      \
  StringHolder text10;                                                                     \
  StringHolder linkText, linkAddress, linkSubAddress;                                      \
  uint8_t kindCode;                                                                        \
  uint8_t kindCode2;  /* legacy reader only */                                             \
  uint16_t indexFlag12;  /* 1 when the index entry's flags1 has bit 0x1000 */              \
  uint16_t time32, time33;  /* the times of the two stamps, not shown */                   \
  uint16_t day32, day33;                                                                   \
  uint32_t percentOfWork;  /* field 25 of field 13, in percent */                          \
  Slot field3Value, field234Value, field13Value, field31Value, field25Value, field24Value; \
  Slot field26Value, field29Value;                                                         \
  Slot field30Value;  /* derived: 13 - 24 */                                               \
  Slot field28Value, field27Value, field14Value, field17Value, field16Value, field18Value; \
  Slot field21Value, field19Value, field20Value;                                           \
  Slot field22Value;  /* derived: 14 - 16 */                                               \
  Slot field6Value;                                                                        \
  Slot rateA, rateB;  /* fields 4 and 5 */                                                 \
  Slot costs[10];  /* Cost1..Cost10 */                                                     \
  Slot numbers[20];                                                                        \
  uint16_t timesC[10];  /* the times of the stamps whose days are daysC, not shown */      \
  uint16_t daysC[10];                                                                      \
  uint32_t durations[10];                                                                  \
  uint16_t durationUnits[10];                                                              \
  uint16_t daysA[10];                                                                      \
  uint16_t daysB[10];                                                                      \
  StringHolder text35;                                                                     \
  StringHolder texts[31];                                                                  \
  uint32_t legacyFlagWord;  /* legacy reader only */                                       \
  uint32_t flags;  /* block tables: Flag1..Flag20 in bits 0..19 */                         \
  uint32_t calendarId;  /* key of the base calendar */                                     \
  uint32_t entryCount87;  /* byte size of the row's item 87 divided by 12 */               \
  uint32_t indexFlag14;  /* 0x80000 when the index entry's flags2 has bit 0x4000 */        \
  Slot single757, single756, single754, single753;                                         \
  Slot valuesC[10];                                                                        \
  Slot valuesD[10];                                                                        \
  Slot valuesE[10];                                                                        \
  Slot valuesF[10];                                                                        \
  StringHolder notesText;                                                                  \
  StringHolder unitLabel;  /* also the unit written after work values */                   \
  StringHolder text311;                                                                    \
  StringHolder text801;                                                                    \
  StringHolder text252;                                                                    \
  uint8_t kindFlags;  /* from the row's "Fixed2Meta" entry */                              \
  uint8_t kindFlags2;                                                                      \
  uint16_t nonWorkKind;  /* one byte of the fixed record, widened */                       \
  RecordGuid resourceGuid;  /* from "Fixed2Data"; PutGuidText kind 1 */                    \
  uint32_t keyedValues[10];                                                                \
  uint8_t blankRow;  /* a gap in the numbering */


struct ResourceRecordMembers {
  RESOURCE_RECORD_MEMBERS
};

struct ResourceRecord {
  RESOURCE_RECORD_MEMBERS
  uint8_t spare[kResourceRecordBytes - sizeof(ResourceRecordMembers)];
};
#undef RESOURCE_RECORD_MEMBERS
static_assert(sizeof(ResourceRecord) == kResourceRecordBytes);
// After a stop in the legacy format, section sequencing reads the next
// record's first word (its unique id) into the record's second word.
static_assert(offsetof(ResourceRecord, uniqueId) == 4);
