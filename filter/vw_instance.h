// VwInstance: the one block of memory that holds everything the filter knows
// about one document. Hosts see its size and two offsets (VwGetInfo) and copy
// its leading part, VwSaveArea, out and back in to return to an earlier
// reading position, so the figures below are part of the interface.
//
// Every subsystem keeps its state in a record of its own inside one of the
// two regions; each region ends in spare bytes that shrink as records grow,
// so adding a member never moves a fixed boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "assignments/assignment_record.h"
#include "assignments/assignment_tables.h"
#include "blocks/fixed_index.h"
#include "blocks/legacy_deferred.h"
#include "blocks/var_index.h"
#include "links/legacy_link_table.h"
#include "links/link_table.h"
#include "planfilter/host_interface.h"
#include "resources/resource_record.h"
#include "resources/resource_tables.h"
#include "tasks/task_record.h"
#include "tasks/task_tables.h"

struct BufferedStream;
struct LegacyTables;
struct VwInstance;

inline constexpr size_t kInstanceBytes = 64024;
inline constexpr size_t kSaveAreaBytes = 49928;
inline constexpr size_t kRoutineTableOffset = 62792;
inline constexpr size_t kDocumentStateBytes = kRoutineTableOffset - kSaveAreaBytes;
inline constexpr size_t kFileNameBytes = 260;
inline constexpr unsigned kSummaryEntryCount = 7;
inline constexpr unsigned kSummaryPartBytes = 20;

// ---------------------------------------------------------------------------
// Save area records: flags, counters and positions from which VwStreamRead
// continues. Nothing here points outside the document's own heap structures.

struct SectionProgress {
  uint32_t legacyAssignmentPosition;  // byte position of the next legacy assignment record
  uint32_t taskSectionFinished;
  uint32_t resourceSectionFinished;
  uint32_t assignmentSectionFinished;
  uint32_t summarySectionFinished;
  uint32_t legacyCalendarsLoaded;
  uint32_t projectSummaryTaskEmitted;
  uint32_t propsStreamParsed;
  uint32_t currentTaskNumber;     // row number of the task last emitted, at least 1
  uint32_t currentResourceRow;    // resource row last loaded
  uint32_t currentAssignmentRow;  // assignment row last loaded
  // 1 once an assignment row was loaded: from then on the row counter's 0
  // is the unique id 0 of a row, not the start of the table.
  uint32_t assignmentRowsBegun;
  FixedIndexNode* currentTaskIndexNode;
  FixedIndexNode* currentResourceIndexNode;
  // The rows each block-table index holds, counted once it is built, and
  // those the section's walk has loaded: at the section's end, fewer loaded
  // than held is a loss.
  uint32_t taskIndexRows, taskRowsLoaded;
  uint32_t resourceIndexRows, resourceRowsLoaded;
  uint32_t assignmentIndexRows, assignmentRowsLoaded;
};

// The nested support filter's instance, rebuilt on every use: the filter lends
// it its output routines and user words, and the nested filter's output lands
// in the current field.
struct NestedFilterArea {
  SoRoutine routines[kRoutineSlotCount];  // copy of SoRoutineTable, in slot order
  SoUserWord userWord1;
  SoUserWord userWord2;
  VwInstance* owner;
  void* switchContext;
  union {
    HostStream* range;        // the byte range, until the reader is made
    BufferedStream* reader;   // the reader over it, from then on
  } source;
  uint16_t fileId;  // 1028
  SupportFilterRoutines entries;
  void* filterHandle;
  int32_t status;  // of FAOpenSupportFilter
};

// Values carried from one task record to the next, what the resource and
// assignment rows may still read, and the number of embedded documents met
// so far.
struct RecordCarry {
  TaskCarry task;
  uint32_t embeddedObjectNumber;
  RowReadBudgets resource;
  RowReadBudgets assignment;
  // What the legacy readers may still take from each "FixDeferFix   0".
  DeferredReadBudget legacyDeferred[kDeferredStreamCount];
};

// The area starts with the head that the host's FASwitchFilterContext reads.
static_assert(offsetof(NestedFilterArea, routines) == offsetof(NestedFilterContext, routines) &&
              offsetof(NestedFilterArea, userWord1) == offsetof(NestedFilterContext, userWord1) &&
              offsetof(NestedFilterArea, userWord2) == offsetof(NestedFilterContext, userWord2) &&
              offsetof(NestedFilterArea, owner) == offsetof(NestedFilterContext, owner));

struct VwSaveArea {
  SectionProgress progress;
  NestedFilterArea nested;
  RecordCarry carry;
  uint8_t spare[kSaveAreaBytes - sizeof(SectionProgress) - sizeof(NestedFilterArea) -
                sizeof(RecordCarry)];
};
static_assert(sizeof(VwSaveArea) == kSaveAreaBytes, "VwSaveArea is a fixed part of the interface");

// ---------------------------------------------------------------------------
// Document state records: cleared by VwStreamOpen, not saved.

struct DocumentInfo {
  uint32_t charset;           // document character set, a host charset code
  uint16_t fileId;            // as passed to VwStreamOpen
  uint32_t blockTableFormat;  // 1 for the block-table generations
  // The traits of the file id's generation, chosen by VwStreamOpen; read
  // through DocumentGeneration.
  const GenerationTraits* generation;
  char fileName[kFileNameBytes];  // file-name part of the document's path, NUL-terminated
};

// Which sections are to be skipped, and what one-time work is done.
struct SectionState {
  uint32_t oneTimeWorkDone;
  uint32_t taskLinksLoaded;
  uint32_t viewObjectsEmitted;
  // The id of the embedded objects: 0 until the first view object value is
  // met, then 0x30000000 plus the numbers of the objects emitted.
  uint32_t embeddedObjectId;
  // The bytes of the view "Var2Data" handed out as embedded documents so
  // far. The documents of a sound plan lie apart in the stream, so they never
  // come to more than it holds; more is damage (values named again and
  // again, or overlapping), and no further document is handed out.
  uint64_t viewDocumentBytes;
  uint32_t tasksAbsent;
  uint32_t resourcesAbsent;
  uint32_t assignmentsAbsent;
  uint32_t legacyResourceRecordsStart;  // where resource records begin in the legacy resource stream
};

// The row indexes of the three tables, built when a table's section is
// first declared and kept until the document is closed.
struct TableIndexes {
  FixedIndex task, resource, assignment;
  VarIndex taskVar, resourceVar, assignmentVar;
  uint8_t taskBuilt, resourceBuilt, assignmentBuilt;
  uint16_t legacyTaskRecordSize;  // 316 or 366 bytes, set by the legacy index
  // 204 or 238 bytes, chosen by the legacy assignment reader before its
  // first row; 0 until then.
  uint16_t legacyAssignmentRecordSize;
};

// A stream of the document: the filter's reader and the host's handle.
struct StreamSlot {
  BufferedStream* reader;
  HostStream* stream;
};

struct StorageSlots {
  HostStream* resourceStorage;      // "TBkndRsc"
  HostStream* assignmentStorage;    // "TBkndAssn"
  HostStream* taskStorage;          // "TBkndTask"
  HostStream* constraintStorage;    // "TBkndCons"
  HostStream* calendarStorage;      // "TBkndCal"
  HostStream* outlineCodeStorage;   // "TBkndOutlCode"
  HostStream* viewObjectStorage;    // "CV_iew"
  HostStream* planStorage;
  HostStream* viewStorage;
};

struct StreamSlots {
  // Legacy format ("FixFix   0", "FixDeferFix   0").
  StreamSlot resourceFixFix, resourceFixDeferFix;
  StreamSlot assignmentFixFix, assignmentFixDeferFix;
  StreamSlot taskFixFix, taskFixDeferFix;
  StreamSlot constraintFixFix;
  StreamSlot calendarFixFix, calendarFixDeferFix;
  // Property sets, both formats.
  StreamSlot summaryInformation, documentSummaryInformation;
  // Block-table format.
  StreamSlot assignmentFixedMeta, assignmentFixedData, assignmentVarMeta, assignmentVar2Data;
  StreamSlot resourceFixedMeta, resourceFixedData, resourceVarMeta, resourceVar2Data,
      resourceFixed2Meta, resourceFixed2Data;
  StreamSlot taskFixedMeta, taskFixedData, taskVarMeta, taskVar2Data, taskFixed2Meta,
      taskFixed2Data;
  StreamSlot calendarFixedMeta, calendarFixedData, calendarVarMeta, calendarVar2Data,
      calendarFixed2Meta, calendarFixed2Data;
  StreamSlot constraintFixedMeta, constraintFixedData;
  StreamSlot outlineCodeFixedMeta, outlineCodeFixedData, outlineCodeVarMeta, outlineCodeVar2Data;
  StreamSlot viewVarMeta, viewVar2Data;
  StreamSlot props;
};
static_assert(sizeof(StreamSlots) == (9 + 2 + 31) * sizeof(StreamSlot));

// Seven entries of the summary section: a part title and a heading, each the
// first 20 bytes of its string, neither necessarily NUL-terminated.
struct SummaryEntry {
  uint8_t partTitle[kSummaryPartBytes];
  uint8_t heading[kSummaryPartBytes];
};
static_assert(sizeof(SummaryEntry) == 40);

// The members are listed once and measured with their padding, so that the
// spare bytes take up exactly the rest of the region.
#define VW_DOCUMENT_STATE_MEMBERS            \
  DocumentInfo document;                     \
  SectionState sections;                     \
  StorageSlots storages;                     \
  StreamSlots streams;                       \
  SummaryEntry summaryEntries[kSummaryEntryCount]; \
  TableIndexes indexes;                      \
  TaskRecord taskRecord;                     \
  TaskTables taskTables;                     \
  RowGuids rowGuids;                         \
  ResourceRecord resourceRecord;             \
  ResourceTables resourceTables;             \
  AssignmentRecord assignmentRecord;         \
  AssignmentTables assignmentTables;         \
  LinkTable linkTable;                       \
  LegacyLinkTable legacyLinkTable;           \
  LegacyTables* legacyTables;

struct VwDocumentStateMembers {
  VW_DOCUMENT_STATE_MEMBERS
};

struct VwDocumentState {
  VW_DOCUMENT_STATE_MEMBERS
  uint8_t spare[kDocumentStateBytes - sizeof(VwDocumentStateMembers)];
};
#undef VW_DOCUMENT_STATE_MEMBERS
static_assert(sizeof(VwDocumentState) == kDocumentStateBytes);

// ---------------------------------------------------------------------------
// The host's output routines, in slot order (see filter/routine_table.h).

struct SoRoutineTable {
  SoRoutine slot[kRoutineSlotCount];
};

struct VwInstance {
  VwSaveArea save;
  VwDocumentState state;
  SoRoutineTable routines;
  SoUserWord userWord1;
  SoUserWord userWord2;
  VwInstance* self;  // the block's own address, written by VwAllocProc
  uint8_t reserved[8];
};

static_assert(offsetof(VwInstance, save) == 0);
static_assert(offsetof(VwInstance, state) == kSaveAreaBytes);
static_assert(offsetof(VwInstance, routines) == kRoutineTableOffset,
              "hosts locate SoRoutineTable by this offset");
static_assert(sizeof(VwInstance) == kInstanceBytes, "VwInstance is one block of 64024 bytes");
