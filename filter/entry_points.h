// The filter's exported entry points, and the shapes a host calls them by.
#pragma once

#include <cstdint>

#include "filter/host_interface.h"

struct VwInstance;

#define VW_ENTRY extern "C" __attribute__((visibility("default")))

VW_ENTRY int32_t VwGetInfo(void* answer, uint16_t request);
// An entry of the host's entry-point table: a 64-bit slot holding an entry point.
using VwEntryPoint = void (*)();

VW_ENTRY void VwGetRtns(VwEntryPoint* table, uint16_t version);
VW_ENTRY VwInstance* VwAllocProc(void);
VW_ENTRY void VwFreeProc(VwInstance* instance);
VW_ENTRY void VwGetData(void* saveBuffer, VwInstance* instance);
VW_ENTRY void VwSetData(const void* saveBuffer, VwInstance* instance);
VW_ENTRY void VwLocalUp(uint64_t value, uint64_t* cell, VwInstance* instance);
VW_ENTRY void VwLocalDown(uint64_t value, uint64_t* cell);
VW_ENTRY void VwSetUser(SoUserWord userWord1, SoUserWord userWord2, VwInstance* instance);
VW_ENTRY void VwSetSoRtn(uint16_t routineId, SoRoutine routine, VwInstance* instance);
VW_ENTRY uint16_t VwStreamOpen(HostStream* document, uint16_t fileId, uint64_t reserved,
                               VwFileInformation* fileInformation, VwInstance* instance);
VW_ENTRY int32_t VwStreamSection(HostStream* document, VwInstance* instance);
VW_ENTRY int32_t VwStreamRead(HostStream* document, VwInstance* instance);
VW_ENTRY void VwStreamClose(HostStream* document, VwInstance* instance);
// Exported also as VwStreamSeek and VwStreamTell.
VW_ENTRY int32_t VwDoSpecial(void);
// Does nothing. Exported also as VwGetSectionDataFunc, VwSetSectionDataFunc
// and VwStreamReadRecord; stands in for every routine the host has not given.
VW_ENTRY void SODummy(void);

using VwGetInfoFn = decltype(&VwGetInfo);
using VwGetRtnsFn = decltype(&VwGetRtns);
using VwAllocProcFn = decltype(&VwAllocProc);
using VwFreeProcFn = decltype(&VwFreeProc);
using VwGetDataFn = decltype(&VwGetData);
using VwSetDataFn = decltype(&VwSetData);
using VwLocalUpFn = decltype(&VwLocalUp);
using VwLocalDownFn = decltype(&VwLocalDown);
using VwSetUserFn = decltype(&VwSetUser);
using VwSetSoRtnFn = decltype(&VwSetSoRtn);
using VwStreamOpenFn = decltype(&VwStreamOpen);
using VwStreamSectionFn = decltype(&VwStreamSection);
using VwStreamReadFn = decltype(&VwStreamRead);
using VwStreamCloseFn = decltype(&VwStreamClose);
using VwDoSpecialFn = decltype(&VwDoSpecial);
using SODummyFn = decltype(&SODummy);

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
