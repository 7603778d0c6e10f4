// The filter's exported entry points, and the shapes a host calls them by.
#pragma once

#include <cstdint>
#include <type_traits>

#include "planfilter/host_interface.h"

// C linkage keeps the names unmangled, so that a host can look them up as written and the alias
// attributes can name their targets. Default visibility exports them even when the library is
// built with hidden symbols.
#define VW_ENTRY extern "C" __attribute__((visibility("default")))

VW_ENTRY int32_t VwGetInfo(void* answer, uint16_t request);
VW_ENTRY void VwGetRtns(VwEntryPoint* table, uint16_t version);
// A null result means the allocation failed. Otherwise the usual order is VwLocalUp, VwSetSoRtn
// for each host routine, VwStreamOpen, the section and read calls, VwStreamClose and finally
// VwFreeProc.
VW_ENTRY VwInstance* VwAllocProc(void);
VW_ENTRY void VwFreeProc(VwInstance* instance);
VW_ENTRY void VwGetData(void* saveBuffer, VwInstance* instance);
VW_ENTRY void VwSetData(const void* saveBuffer, VwInstance* instance);
VW_ENTRY void VwLocalUp(uint64_t value, uint64_t* cell, VwInstance* instance);
VW_ENTRY void VwLocalDown(uint64_t value, uint64_t* cell);
VW_ENTRY void VwSetUser(SoUserWord userWord1, SoUserWord userWord2, VwInstance* instance);
VW_ENTRY void VwSetSoRtn(uint16_t routineId, SoRoutine routine, VwInstance* instance);
// Returns kOpenOk or the status of the refusal; reserved is ignored.
VW_ENTRY uint16_t VwStreamOpen(HostStream* document, uint16_t fileId, uint64_t reserved,
                               VwFileInformation* fileInformation, VwInstance* instance);
// This and VwStreamRead return 0 in all cases, so the result says nothing about how the call went.
VW_ENTRY int32_t VwStreamSection(HostStream* document, VwInstance* instance);
VW_ENTRY int32_t VwStreamRead(HostStream* document, VwInstance* instance);
VW_ENTRY void VwStreamClose(HostStream* document, VwInstance* instance);
// Exported also as VwStreamSeek and VwStreamTell.
VW_ENTRY int32_t VwDoSpecial(void);
// Does nothing. Exported also as VwGetSectionDataFunc, VwSetSectionDataFunc
// and VwStreamReadRecord; stands in for every routine the host has not given.
VW_ENTRY void SODummy(void);

// The shapes the host calls them by are the contract's.
static_assert(std::is_same_v<decltype(&VwGetInfo), VwGetInfoFn>);
// Parameters and return type must match exactly. VwGetRtns casts the types away, so without these
// checks a changed signature would still compile and go wrong only when a host calls it.
static_assert(std::is_same_v<decltype(&VwGetRtns), VwGetRtnsFn>);
static_assert(std::is_same_v<decltype(&VwAllocProc), VwAllocProcFn>);
static_assert(std::is_same_v<decltype(&VwFreeProc), VwFreeProcFn>);
static_assert(std::is_same_v<decltype(&VwGetData), VwGetDataFn>);
static_assert(std::is_same_v<decltype(&VwSetData), VwSetDataFn>);
static_assert(std::is_same_v<decltype(&VwLocalUp), VwLocalUpFn>);
static_assert(std::is_same_v<decltype(&VwLocalDown), VwLocalDownFn>);
static_assert(std::is_same_v<decltype(&VwSetUser), VwSetUserFn>);
static_assert(std::is_same_v<decltype(&VwSetSoRtn), VwSetSoRtnFn>);
static_assert(std::is_same_v<decltype(&VwStreamOpen), VwStreamOpenFn>);
static_assert(std::is_same_v<decltype(&VwStreamSection), VwStreamSectionFn>);
static_assert(std::is_same_v<decltype(&VwStreamRead), VwStreamReadFn>);
static_assert(std::is_same_v<decltype(&VwStreamClose), VwStreamCloseFn>);
static_assert(std::is_same_v<decltype(&VwDoSpecial), VwDoSpecialFn>);
static_assert(std::is_same_v<decltype(&SODummy), SODummyFn>);
