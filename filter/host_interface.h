// The contract between the filter and the host engine that loads it: the
// host stream handle, the host's output routines (ids and shapes), and the
// host services the filter imports. The host layer of this project includes
// this header to implement its side.
#pragma once

#include <cstddef>
#include <cstdint>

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
// The host's file-information record, filled by VwStreamOpen.

inline constexpr size_t kFileTypeNameBytes = 64;

struct VwFileInformation {
  uint32_t kind;     // receives 122
  uint32_t charset;  // receives 0x14b00000
  char typeName[kFileTypeNameBytes];
};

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

// Break kinds of SOSignalEnd.
inline constexpr uint16_t kBreakRecord = 5;
inline constexpr uint16_t kBreakSection = 3;
inline constexpr uint16_t kBreakDocument = 2;
// SOSignalEnd's answer after a record break that asks the filter to return.
inline constexpr uint16_t kBreakAnswerStop = 1;

// SOAbort codes.
inline constexpr uint32_t kAbortDamagedData = 9;
inline constexpr uint32_t kAbortOutOfMemory = 30;

// Charset code of UTF-16 text.
inline constexpr uint32_t kCharsetUtf16 = 0x14b00000;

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
