// SoRoutineTable: where each output routine id lives, and the typed calls
// through which the filter reaches the host's routines.
#pragma once

#include <array>
#include <cstdint>

#include "filter/entry_points.h"
#include "filter/vw_instance.h"

inline constexpr int16_t kNoSlot = -1;

// The routine id held by each slot, as runs of rising ids; a run {0, 0} is a
// slot that no id reaches. The nested filter receives the table in this order.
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

// The routine installed for an id, cast back to its own shape, or null when
// the slot holds SODummy or nothing: calling SODummy through another shape
// would be a call through the wrong function type, and doing nothing is what
// it would do.
template <typename Fn>
inline Fn RoutineInSlot(const VwInstance* instance, uint16_t id) {
  const SoRoutine routine = instance->routines.slot[kSlotOfRoutineId[id]];
  if (routine == nullptr || routine == &SODummy) return nullptr;
  return reinterpret_cast<Fn>(routine);
}

#define PLANFILTER_CALL_ROUTINE(Type, id, instance, ...)                      \
  do {                                                                        \
    if (auto routine = RoutineInSlot<Type>((instance), (id)))              \
      routine(__VA_ARGS__, (instance)->userWord1, (instance)->userWord2);     \
  } while (0)

inline void SOEmitCode(VwInstance* in, uint16_t character) {
  PLANFILTER_CALL_ROUTINE(SOEmitCodeFn, kSOEmitCode, in, character);
}
inline void SOEmitControl(VwInstance* in, uint32_t code) {
  PLANFILTER_CALL_ROUTINE(SOEmitControlFn, kSOEmitControl, in, code);
}
// The host's answer; 0 when no routine is installed.
inline uint16_t SOSignalEnd(VwInstance* in, uint16_t kind) {
  if (auto routine = RoutineInSlot<SOSignalEndFn>(in, kSOSignalEnd))
    return routine(kind, 0, in->userWord1, in->userWord2);
  return 0;
}
inline void SOEmitFieldValue(VwInstance* in, const void* value) {
  PLANFILTER_CALL_ROUTINE(SOEmitFieldValueFn, kSOEmitFieldValue, in, value);
}
inline void SOOpenCatalogue(VwInstance* in) {
  if (auto routine = RoutineInSlot<SOOpenCatalogueFn>(in, kSOOpenCatalogue))
    routine(in->userWord1, in->userWord2);
}
inline void SOCloseCatalogue(VwInstance* in) {
  if (auto routine = RoutineInSlot<SOCloseCatalogueFn>(in, kSOCloseCatalogue))
    routine(in->userWord1, in->userWord2);
}
inline void SOOpenSection(VwInstance* in, uint32_t a, uint32_t b, uint32_t c) {
  PLANFILTER_CALL_ROUTINE(SOOpenSectionFn, kSOOpenSection, in, a, b, c);
}
inline void SOAbort(VwInstance* in, uint32_t code) {
  PLANFILTER_CALL_ROUTINE(SOAbortFn, kSOAbort, in, code);
}
inline void SOOpenBlock(VwInstance* in, uint32_t tagKind, uint32_t tagId, const void* data) {
  PLANFILTER_CALL_ROUTINE(SOOpenBlockFn, kSOOpenBlock, in, tagKind, tagId, data);
}
inline void SOCloseBlock(VwInstance* in, uint32_t tagKind, uint32_t tagId) {
  PLANFILTER_CALL_ROUTINE(SOCloseBlockFn, kSOCloseBlock, in, tagKind, tagId);
}
// Leaves *stringId as it was when no routine is installed.
inline void SORegisterText(VwInstance* in, const uint16_t* units, uint32_t charset, uint32_t unitCount,
                           uint32_t* stringId) {
  PLANFILTER_CALL_ROUTINE(SORegisterTextFn, kSORegisterText, in, units, charset, unitCount, stringId);
}
inline void SOApplyFormat(VwInstance* in, uint32_t a, uint32_t b, uint32_t formatId) {
  PLANFILTER_CALL_ROUTINE(SOApplyFormatFn, kSOApplyFormat, in, a, b, formatId);
}
inline void SOEmitTypedValue(VwInstance* in, uint32_t kind, const void* value) {
  PLANFILTER_CALL_ROUTINE(SOEmitTypedValueFn, kSOEmitTypedValue, in, kind, 0u, value);
}
inline void SOEmitObjectRef(VwInstance* in, uint32_t objectId, uint32_t objectNumber) {
  PLANFILTER_CALL_ROUTINE(SOEmitObjectRefFn, kSOEmitObjectRef, in, 0u, objectId, objectNumber);
}
inline void SODescribeObject(VwInstance* in, uint32_t attribute, uint32_t objectNumber, const void* record) {
  PLANFILTER_CALL_ROUTINE(SODescribeObjectFn, kSODescribeObject, in, attribute, objectNumber, record);
}
inline void SOSelectCharset(VwInstance* in, uint32_t charset) {
  PLANFILTER_CALL_ROUTINE(SOSelectCharsetFn, kSOSelectCharset, in, charset);
}
inline void SOEmitWordText(VwInstance* in, uint32_t wordId) {
  PLANFILTER_CALL_ROUTINE(SOEmitWordTextFn, kSOEmitWordText, in, wordId);
}
inline void SOAssignAttribute(VwInstance* in, uint32_t attribute, uint32_t value, uint32_t word3,
                              uint32_t word4) {
  PLANFILTER_CALL_ROUTINE(SOAssignAttributeFn, kSOAssignAttribute, in, attribute, value, word3, word4);
}
inline void SODeclareFieldName(VwInstance* in, uint32_t kind, uint32_t stringId, uint32_t one) {
  PLANFILTER_CALL_ROUTINE(SODeclareFieldNameFn, kSODeclareFieldName, in, kind, stringId, one);
}
inline void SODeclareFieldType(VwInstance* in, uint32_t word1, uint32_t word2, uint32_t word3) {
  PLANFILTER_CALL_ROUTINE(SODeclareFieldTypeFn, kSODeclareFieldType, in, word1, word2, word3);
}
inline void SONameSection(VwInstance* in, uint32_t stringId, uint32_t one) {
  PLANFILTER_CALL_ROUTINE(SONameSectionFn, kSONameSection, in, stringId, one);
}
inline void SONextField(VwInstance* in) {
  if (auto routine = RoutineInSlot<SONextFieldFn>(in, kSONextField)) routine(in->userWord1, in->userWord2);
}
inline void SOAnnounceProperty(VwInstance* in, uint32_t tag) {
  PLANFILTER_CALL_ROUTINE(SOAnnouncePropertyFn, kSOAnnounceProperty, in, tag, 0u, 0u);
}
inline void SOEmitRun(VwInstance* in, const uint16_t* units, uint32_t count, uint32_t charset) {
  PLANFILTER_CALL_ROUTINE(SOEmitRunFn, kSOEmitRun, in, units, count, charset);
}
// Null when the host refuses or has no routine installed.
inline uint16_t* SOLeaseTextBuffer(VwInstance* in, uint32_t capacity) {
  uint16_t* buffer = nullptr;
  PLANFILTER_CALL_ROUTINE(SOLeaseTextBufferFn, kSOLeaseTextBuffer, in, &buffer, capacity);
  return buffer;
}
inline void SOReturnTextBuffer(VwInstance* in, uint32_t unitsWritten, uint32_t charset) {
  PLANFILTER_CALL_ROUTINE(SOReturnTextBufferFn, kSOReturnTextBuffer, in, unitsWritten, charset);
}
inline void SOToggleAttribute(VwInstance* in, uint32_t a, uint32_t b, uint32_t on, uint32_t d) {
  PLANFILTER_CALL_ROUTINE(SOToggleAttributeFn, kSOToggleAttribute, in, a, b, on, d);
}

#undef PLANFILTER_CALL_ROUTINE
