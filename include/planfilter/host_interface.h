// The contract between the filter and the host engine that loads it, and
// the one place its numbers are defined: the entry points and their table,
// the host stream handle, the host's output routines (ids and shapes), what
// the filter's output means (breaks, abort codes, charsets, block tags,
// value formats, attributes, field descriptors, word-string ids), and the
// host services the filter imports. The filter, the host layer and the tool
// all include this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct VwInstance;  // opaque to hosts: they learn its figures through VwGetInfo

// ---------------------------------------------------------------------------
// Host stream and storage handle. The first members are its operations, in
// slot order; a host's own state follows them.

struct HostStream;

// Type codes of the open operation.
inline constexpr uint32_t kHostOpenByteRange = 8;
inline constexpr uint32_t kHostOpenStream = 11;
inline constexpr uint32_t kHostOpenStorage = 12;

// Get-info requests.
inline constexpr uint32_t kHostInfoIsStorage = 4;        // 0: a compound-document storage
inline constexpr uint32_t kHostInfoHas64BitPositions = 24;  // 0: seek64 and tell64 work

inline constexpr uint16_t kHostSeekStart = 0;
inline constexpr uint16_t kHostSeekCurrent = 1;
inline constexpr uint16_t kHostSeekEnd = 2;

inline constexpr size_t kHostOpenNameBytes = 256;

// Request record of open types 11 and 12: the parent, then the NUL-terminated
// 8-bit name in a zeroed 256-byte field.
struct HostOpenNameRequest {
  HostStream* parent;
  char name[kHostOpenNameBytes];
};

// Request record of open type 8: a byte range [start, end) of a stream.
struct HostOpenRangeRequest {
  HostStream* parent;
  uint64_t start;
  uint64_t end;
};

using HostCloseFn = int32_t (*)(HostStream* self);
using HostReadFn = int32_t (*)(HostStream* self, void* buffer, uint32_t count, uint32_t* countRead);
using HostUnusedFn = int32_t (*)(HostStream* self);
using HostSeekFn = int32_t (*)(HostStream* self, uint16_t origin, uint32_t offset);
using HostTellFn = int32_t (*)(HostStream* self, uint32_t* position);
using HostGetInfoFn = int32_t (*)(HostStream* self, uint32_t request, uint64_t zero);
// Called through a parent's slot without the parent as first argument.
using HostOpenFn = int32_t (*)(HostStream** opened, uint32_t type, void* request, uint32_t one);
using HostSeek64Fn = int32_t (*)(HostStream* self, uint16_t origin, int64_t offset);
using HostTell64Fn = int32_t (*)(HostStream* self, int64_t* position);

struct HostStream {
  HostCloseFn close;      // slot 0
  HostReadFn read;        // slot 1: 0 and the count read, else nothing was read
  HostUnusedFn unused;    // slot 2
  HostSeekFn seek;        // slot 3: 0 on success
  HostTellFn tell;        // slot 4: 0 on success
  HostGetInfoFn getInfo;  // slot 5
  HostOpenFn open;        // slot 6
  HostSeek64Fn seek64;    // slot 7: may be null
  HostTell64Fn tell64;    // slot 8: may be null
};
static_assert(sizeof(HostStream) == 9 * 8, "host stream operations are nine 64-bit slots");

// ---------------------------------------------------------------------------
// Output routines. Every routine takes the two host user words as its last
// two arguments. Routines travel as this generic pointer type and are cast
// back to their own shape (below) at the call.

using SoRoutine = void (*)();
using SoUserWord = uint64_t;

inline constexpr uint16_t kRoutineIdMin = 1;
inline constexpr uint16_t kRoutineIdMax = 150;
inline constexpr size_t kRoutineSlotCount = 150;

inline constexpr uint16_t kSOEmitCode = 1;
inline constexpr uint16_t kSOEmitControl = 2;
inline constexpr uint16_t kSOSignalEnd = 5;
inline constexpr uint16_t kSOEmitFieldValue = 9;
inline constexpr uint16_t kSOOpenCatalogue = 13;
inline constexpr uint16_t kSOCloseCatalogue = 17;
inline constexpr uint16_t kSOOpenSection = 18;
inline constexpr uint16_t kSOAbort = 20;
inline constexpr uint16_t kSOOpenBlock = 49;
inline constexpr uint16_t kSOCloseBlock = 50;
inline constexpr uint16_t kSORegisterText = 51;
inline constexpr uint16_t kSOApplyFormat = 61;
inline constexpr uint16_t kSOEmitTypedValue = 62;
inline constexpr uint16_t kSOEmitObjectRef = 73;
inline constexpr uint16_t kSODescribeObject = 76;
inline constexpr uint16_t kSOSelectCharset = 90;
inline constexpr uint16_t kSOEmitWordText = 97;
inline constexpr uint16_t kSOAssignAttribute = 99;
inline constexpr uint16_t kSODeclareFieldName = 100;
inline constexpr uint16_t kSODeclareFieldType = 101;
inline constexpr uint16_t kSONameSection = 102;
inline constexpr uint16_t kSONextField = 103;
inline constexpr uint16_t kSOAnnounceProperty = 105;
inline constexpr uint16_t kSOEmitRun = 129;
inline constexpr uint16_t kSOLeaseTextBuffer = 131;
inline constexpr uint16_t kSOReturnTextBuffer = 132;
inline constexpr uint16_t kSOToggleAttribute = 141;

using SOEmitCodeFn = void (*)(uint16_t character, SoUserWord, SoUserWord);
using SOEmitControlFn = void (*)(uint32_t code, SoUserWord, SoUserWord);
using SOSignalEndFn = uint16_t (*)(uint16_t kind, uint16_t zero, SoUserWord, SoUserWord);
using SOEmitFieldValueFn = void (*)(const void* value, SoUserWord, SoUserWord);
using SOOpenCatalogueFn = void (*)(SoUserWord, SoUserWord);
using SOCloseCatalogueFn = void (*)(SoUserWord, SoUserWord);
using SOOpenSectionFn = void (*)(uint32_t a, uint32_t b, uint32_t c, SoUserWord, SoUserWord);
using SOAbortFn = void (*)(uint32_t code, SoUserWord, SoUserWord);
using SOOpenBlockFn = void (*)(uint32_t tagKind, uint32_t tagId, const void* data, SoUserWord, SoUserWord);
using SOCloseBlockFn = void (*)(uint32_t tagKind, uint32_t tagId, SoUserWord, SoUserWord);
using SORegisterTextFn = void (*)(const uint16_t* units, uint32_t charset, uint32_t unitCount,
                                  uint32_t* stringId, SoUserWord, SoUserWord);
using SOApplyFormatFn = void (*)(uint32_t a, uint32_t b, uint32_t formatId, SoUserWord, SoUserWord);
using SOEmitTypedValueFn = void (*)(uint32_t kind, uint32_t zero, const void* value, SoUserWord, SoUserWord);
using SOEmitObjectRefFn = void (*)(uint32_t zero, uint32_t objectId, uint32_t objectNumber, SoUserWord,
                                   SoUserWord);
using SODescribeObjectFn = void (*)(uint32_t attribute, uint32_t objectNumber, const void* record,
                                    SoUserWord, SoUserWord);
using SOSelectCharsetFn = void (*)(uint32_t charset, SoUserWord, SoUserWord);
using SOEmitWordTextFn = void (*)(uint32_t wordId, SoUserWord, SoUserWord);
using SOAssignAttributeFn = void (*)(uint32_t attribute, uint32_t value, uint32_t word3, uint32_t word4,
                                     SoUserWord, SoUserWord);
using SODeclareFieldNameFn = void (*)(uint32_t kind, uint32_t stringId, uint32_t one, SoUserWord, SoUserWord);
using SODeclareFieldTypeFn = void (*)(uint32_t word1, uint32_t word2, uint32_t word3, SoUserWord, SoUserWord);
using SONameSectionFn = void (*)(uint32_t stringId, uint32_t one, SoUserWord, SoUserWord);
using SONextFieldFn = void (*)(SoUserWord, SoUserWord);
using SOAnnouncePropertyFn = void (*)(uint32_t tag, uint32_t b, uint32_t c, SoUserWord, SoUserWord);
using SOEmitRunFn = void (*)(const uint16_t* units, uint32_t count, uint32_t charset, SoUserWord, SoUserWord);
using SOLeaseTextBufferFn = void (*)(uint16_t** buffer, uint32_t capacity, SoUserWord, SoUserWord);
using SOReturnTextBufferFn = void (*)(uint32_t unitsWritten, uint32_t charset, SoUserWord, SoUserWord);
using SOToggleAttributeFn = void (*)(uint32_t a, uint32_t b, uint32_t on, uint32_t d, SoUserWord, SoUserWord);

// Where each output routine id lives in a routine table: the filter's
// SoRoutineTable, and the copy of it that a nested filter is lent, which the
// host's support filters call through.
inline constexpr int16_t kNoSlot = -1;

// The routine id held by each slot, as runs of rising ids; a run {0, 0} is a
// slot that no id reaches.
struct RoutineIdRun {
  uint16_t first;
  uint16_t last;
};
inline constexpr RoutineIdRun kRoutineSlotOrder[] = {
    {1, 1},     {138, 139}, {129, 129}, {146, 146}, {131, 132}, {2, 26},    {135, 136},
    {27, 30},   {113, 113}, {109, 112}, {31, 35},   {104, 104}, {36, 69},   {122, 122},
    {70, 75},   {114, 114}, {76, 103},  {105, 108}, {115, 118}, {0, 0},     {0, 0},
    {121, 121}, {123, 128}, {130, 130}, {133, 134}, {137, 137}, {140, 140}, {143, 143},
    {141, 142}, {144, 145}, {147, 150},
};

constexpr std::array<int16_t, kRoutineIdMax + 1> BuildSlotOfRoutineId() {
  std::array<int16_t, kRoutineIdMax + 1> slotOf{};
  for (auto& s : slotOf) s = kNoSlot;
  int16_t slot = 0;
  for (const RoutineIdRun& run : kRoutineSlotOrder) {
    if (run.first == 0) {
      ++slot;
      continue;
    }
    for (uint16_t id = run.first; id <= run.last; ++id) slotOf[id] = slot++;
  }
  return slotOf;
}

// Slot of each routine id 0..150; kNoSlot for ids without one (0, 119, 120).
inline constexpr std::array<int16_t, kRoutineIdMax + 1> kSlotOfRoutineId = BuildSlotOfRoutineId();

constexpr int16_t SlotOfRoutineId(uint16_t id) {
  return id <= kRoutineIdMax ? kSlotOfRoutineId[id] : kNoSlot;
}

static_assert(SlotOfRoutineId(1) == 0 && SlotOfRoutineId(138) == 1 && SlotOfRoutineId(2) == 7);
static_assert(SlotOfRoutineId(150) == kRoutineSlotCount - 1, "the slot order fills all 150 slots");
static_assert(SlotOfRoutineId(119) == kNoSlot && SlotOfRoutineId(120) == kNoSlot);
static_assert(SlotOfRoutineId(121) == 129, "two slots that no id reaches precede id 121");

// The head of a nested filter's instance, as the filter lends it for the
// time a nested filter runs: a copy of its SoRoutineTable in slot order, its
// two user words, and the instance they belong to, which
// FASwitchFilterContext hands back.
struct NestedFilterContext {
  SoRoutine routines[kRoutineSlotCount];
  SoUserWord userWord1;
  SoUserWord userWord2;
  VwInstance* owner;
};

// ---------------------------------------------------------------------------
// Host services imported by the filter. They are resolved from the host
// process when the filter is loaded.

#define HOST_SERVICE_API extern "C" __attribute__((visibility("default")))

// Record filled by IOFillDPathNameA: on success path points to the document's
// NUL-terminated path, a block of the process heap that the caller frees.
struct IOPathRecord {
  uint64_t reserved;
  char* path;
};

// The nested filter's entry points, as FAOpenSupportFilter hands them out.
using SupportFilterEntry = int32_t (*)(uint32_t argument, void* nestedInstance);
inline constexpr size_t kSupportFilterEntryCount = 8;
struct SupportFilterRoutines {
  SupportFilterEntry entry[kSupportFilterEntryCount];
};
// The entry points a filter calls, by their place in that table, in the
// order it calls them: open (with kSupportFilterOpenArgument), run (with 0)
// and, after FASwitchFilterContext, close (with 0).
inline constexpr unsigned kSupportFilterEntryOpen = 0;
inline constexpr unsigned kSupportFilterEntryRun = 1;
inline constexpr unsigned kSupportFilterEntryClose = 4;
inline constexpr uint32_t kSupportFilterOpenArgument = 0x102010;

HOST_SERVICE_API int32_t UTGetWordString(uint32_t id, uint16_t* buffer, uint32_t capacity, uint32_t zero);
HOST_SERVICE_API int32_t UTGetGlobalOption(uint32_t option, void* value, uint32_t* size);
HOST_SERVICE_API int32_t IOFillDPathNameA(HostStream* stream, IOPathRecord* record);
HOST_SERVICE_API const char* UTGetFileNameFromPath(const char* path);
HOST_SERVICE_API int32_t UTIsLeadByte(uint32_t charset, uint32_t byte);
HOST_SERVICE_API int32_t FAOpenSupportFilter(HostStream* range, uint16_t fileId, SupportFilterRoutines* routines,
                                             void** filterHandle);
HOST_SERVICE_API void* FASwitchFilterContext(void* contextArea, void* routineTableCopy);
HOST_SERVICE_API void FACloseSupportFilter(void* filterHandle);

inline constexpr uint32_t kOptionReaderBufferKiB = 112;
inline constexpr uint16_t kSupportFilterFileId = 1028;

// ---------------------------------------------------------------------------
// Opening a document: VwStreamOpen's statuses and the host's file-information
// record it fills.

inline constexpr uint16_t kOpenOk = 0;
inline constexpr uint16_t kOpenPropertiesUnreadable = 9;  // no summary information, or its table is unreadable
inline constexpr uint16_t kOpenPasswordProtected = 11;
inline constexpr uint16_t kOpenNotAPlanFile = 12;         // no compound document, or no plan storage
inline constexpr uint16_t kOpenGenerationMismatch = 14;   // a 2000-generation file holds the 2007 layout

inline constexpr size_t kFileTypeNameBytes = 64;
inline constexpr uint32_t kFileInformationKind = 122;

struct VwFileInformation {
  uint32_t kind;     // receives kFileInformationKind
  uint32_t charset;  // receives kCharsetUtf16
  char typeName[kFileTypeNameBytes];
};

// ---------------------------------------------------------------------------
// Entry points: their shapes, the host's table that VwGetRtns fills, and the
// VwGetInfo requests.

// An entry of the host's entry-point table: a 64-bit slot holding an entry point.
using VwEntryPoint = void (*)();

using VwGetInfoFn = int32_t (*)(void* answer, uint16_t request);
using VwGetRtnsFn = void (*)(VwEntryPoint* table, uint16_t version);
using VwAllocProcFn = VwInstance* (*)(void);
using VwFreeProcFn = void (*)(VwInstance* instance);
using VwGetDataFn = void (*)(void* saveBuffer, VwInstance* instance);
using VwSetDataFn = void (*)(const void* saveBuffer, VwInstance* instance);
using VwLocalUpFn = void (*)(uint64_t value, uint64_t* cell, VwInstance* instance);
using VwLocalDownFn = void (*)(uint64_t value, uint64_t* cell);
using VwSetUserFn = void (*)(SoUserWord userWord1, SoUserWord userWord2, VwInstance* instance);
using VwSetSoRtnFn = void (*)(uint16_t routineId, SoRoutine routine, VwInstance* instance);
using VwStreamOpenFn = uint16_t (*)(HostStream* document, uint16_t fileId, uint64_t reserved,
                                    VwFileInformation* fileInformation, VwInstance* instance);
using VwStreamSectionFn = int32_t (*)(HostStream* document, VwInstance* instance);
using VwStreamReadFn = int32_t (*)(HostStream* document, VwInstance* instance);
using VwStreamCloseFn = void (*)(HostStream* document, VwInstance* instance);
using VwDoSpecialFn = int32_t (*)(void);
using SODummyFn = void (*)(void);

// Slots of the host's entry-point table that VwGetRtns fills.
enum VwRoutineTableSlot : unsigned {
  kRtnStreamOpen = 0,
  kRtnStreamSection = 1,
  kRtnStreamRead = 2,
  kRtnStreamSeek = 3,
  kRtnStreamTell = 4,
  kRtnGetInfo = 5,
  kRtnGetData = 6,
  kRtnSetData = 7,
  kRtnLocalUp = 8,
  kRtnLocalDown = 9,
  kRtnAllocProc = 10,
  kRtnFreeProc = 11,
  kRtnSetUser = 12,
  kRtnSetSoRtn = 13,
  kRtnStreamClose = 14,
  kRtnDummy = 17,
  kRtnDoSpecial = 18,
  kRtnTableSlots = 36,
};

// VwGetInfo requests.
inline constexpr uint16_t kInfoSaveAreaSize = 1;
inline constexpr uint16_t kInfoRoutineTableOffset = 2;
inline constexpr uint16_t kInfoFileIdCount = 6;
inline constexpr uint16_t kInfoFileIds = 7;
inline constexpr uint16_t kInfoBuildDate = 8;
inline constexpr uint16_t kInfoBuildTime = 9;

// ---------------------------------------------------------------------------
// What the output means.

// Break kinds of SOSignalEnd.
inline constexpr uint16_t kBreakRecord = 5;
inline constexpr uint16_t kBreakSection = 3;
inline constexpr uint16_t kBreakDocument = 2;
// SOSignalEnd's answer after a record break that asks the filter to return.
inline constexpr uint16_t kBreakAnswerStop = 1;

// SOAbort codes.
inline constexpr uint32_t kAbortDamagedData = 9;
inline constexpr uint32_t kAbortOutOfMemory = 30;

// Charset codes tag every text: (0x1000 + Windows code page) << 16 for UTF-16
// and the double-byte code pages; the low bits are flags.
constexpr uint32_t CharsetOfCodePage(uint32_t codePage) { return (0x1000 + codePage) << 16; }
inline constexpr uint32_t kCharsetUtf16 = CharsetOfCodePage(1200);  // 0x14b00000
static_assert(kCharsetUtf16 == 0x14b00000);
// Set in the charsets of single-byte code pages: every byte is a character.
inline constexpr uint32_t kCharsetSingleByteFlag = 0x100;

// SOEmitControl codes: the end of a field's text. (Format definitions use
// codes 0x101 to 0x132, whose meaning is the host's.)
inline constexpr uint32_t kControlEndOfField = 13;
// SOEmitRun unit between the elements of a vector of texts.
inline constexpr uint16_t kVectorSeparator = 14;

// SOEmitTypedValue kinds.
inline constexpr uint32_t kTypedValueInteger = 1;  // 32-bit integer
inline constexpr uint32_t kTypedValueDouble = 4;   // 8-byte IEEE double

// SOOpenBlock and SOCloseBlock tag kinds.
inline constexpr uint32_t kBlockProperty = 0xa0010004;     // one document property; id: its tag
inline constexpr uint32_t kBlockValueFormat = 0xa0100000;  // a value format definition; id: the format
inline constexpr uint32_t kBlockCustomName = 0x201c0000;   // a custom property's name, inside its property
inline constexpr uint32_t kBlockEmbeddedObject = 0xa00a0000;  // an embedded document; id: the object's id

// Value formats, defined once per document and applied with SOApplyFormat.
inline constexpr uint32_t kFormatDate = 0xefffffff;
inline constexpr uint32_t kFormatInteger = 0xdfffffff;
inline constexpr uint32_t kFormatReal = 0xcfffffff;
inline constexpr uint32_t kFormatRealWide = 0xbfffffff;    // a part of kFormatReal
inline constexpr uint32_t kFormatRealNarrow = 0xafffffff;  // a part of kFormatReal

// The embedded documents of the view storage, framed in kBlockEmbeddedObject
// blocks: the SODescribeObject attributes of the first two groups' documents
// (a document of the third group is neither described nor referenced), and
// the id that the object ids count up from: each document framed adds its
// object number to the id of the one framed before it.
inline constexpr uint32_t kObjectAttributeGroup0 = 14;
inline constexpr uint32_t kObjectAttributeGroup1 = 22;
inline constexpr uint32_t kEmbeddedObjectIdBase = 0x30000000;

// SOAssignAttribute ids.
inline constexpr uint32_t kAttributeEndOfField = 79;  // with 2: closes a field definition
inline constexpr uint32_t kAttributeDateBase = 84;    // with a Julian day number: day 0 of the dates that follow
inline constexpr uint32_t kAttributeFormatPart = 128;  // inside a format definition

// Date bases (Julian day numbers).
inline constexpr uint32_t kDateBaseProperties = 2305814;  // 1 January 1601
inline constexpr uint32_t kDateBaseTables = 2445700;      // 31 December 1983

// Property numbers of the tags of property blocks: the standard properties
// have the host's own numbers; the custom properties count up from here.
inline constexpr uint32_t kFirstCustomPropertyNumber = 500;

// SODeclareFieldName kind.
inline constexpr uint32_t kFieldNameKind = 10;

// A field's type descriptor: the three words of SODeclareFieldType, given by
// the field's type code (0..15) and the file's format.
struct FieldTypeDescriptor {
  uint32_t word1, word2, word3;
  constexpr bool operator==(const FieldTypeDescriptor&) const = default;
};
inline constexpr uint8_t kFieldTypeCodeCount = 16;
inline constexpr uint8_t kFieldTypeText = 5;

constexpr FieldTypeDescriptor FieldTypeDescriptorOf(uint8_t typeCode, bool blockTableFormat) {
  auto words = [](uint32_t high, uint32_t low) { return high << 16 | low; };
  const uint32_t b = blockTableFormat ? 1 : 0;
  switch (typeCode) {
    case 0:
    case 10: return {words(1, 2), 24, words(1, b ? 4 : 1)};
    case 1: return {words(6, 0x689), 0xa14100, words(1, 1)};
    case 2:
    case 13: return {words(0, 2), 184, words(1, b ? 4 : 1)};
    case 3: return {0, 0, words(1, 4)};
    case 6:
    case 14: return {words(2, 0), b ? 24u : 168u, words(1, 1)};
    case 7: return {words(1, 2), 8, words(1, 4)};
    case 8: return {words(0, 2), 8, words(1, 2)};
    case 9: return {0, 200, words(1, b ? 0 : 1)};
    case 11: return {0, 184, words(1, 0)};
    case 12: return {words(0, 2), 24, words(1, b ? 4 : 1)};
    case 15: return {0, 0, words(1, 20)};
    default: return {0, 0, words(1, 0)};  // 4, 5: text
  }
}
// The summary section's seven text fields.
inline constexpr FieldTypeDescriptor kSummaryFieldDescriptor = {0, 0, 0x1000b};

// Host word-string ids the filter asks for or emits.
inline constexpr uint32_t kWordSummarySection = 79757;
inline constexpr uint32_t kWordTaskSection = 79758;
inline constexpr uint32_t kWordResourceSection = 79759;
inline constexpr uint32_t kWordAssignmentSection = 79760;
inline constexpr uint32_t kWordTrue = 65837;
inline constexpr uint32_t kWordFalse = 65838;
// The heading of each table section's unique id field.
inline constexpr uint32_t kWordUniqueIdHeading = 79546;
