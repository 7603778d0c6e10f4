// SoRoutineTable: the typed calls through which the filter reaches the
// host's routines, in the slots that the contract's slot order gives them.
#pragma once

#include <array>
#include <cstdint>

#include "filter/entry_points.h"
#include "filter/vw_instance.h"

// The routine installed for an id, cast back to its own shape, or null when
// the slot holds SODummy or nothing: calling SODummy through another shape
// would be a call through the wrong function type, and doing nothing is what
// it would do.
template <typename Fn>
inline Fn RoutineInSlot(const VwInstance* instance, uint16_t id) {
  // An id is not a slot position: kSlotOfRoutineId translates it first. The id indexes that table
  // directly, so it must be one of the contract's routine ids.
  const SoRoutine routine = instance->routines.slot[kSlotOfRoutineId[id]];
  if (routine == nullptr || routine == &SODummy) return nullptr;
  // The compiler cannot check this cast. Fn must be the exact type the routine was defined with,
  // so each wrapper below has to keep its id and its Fn type paired.
  return reinterpret_cast<Fn>(routine);
}

// Calls the routine with the given arguments followed by the instance's two user words, and drops
// any result. At least one argument is needed, since a comma follows __VA_ARGS__. The instance
// expression is evaluated up to three times and the arguments only when a routine is installed, so
// neither should have side effects.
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
  // Written out because the macro would lose the answer, which the row loops compare with
  // kBreakAnswerStop after each record. The second argument is fixed at 0.
  if (auto routine = RoutineInSlot<SOSignalEndFn>(in, kSOSignalEnd))
    return routine(kind, 0, in->userWord1, in->userWord2);
  return 0;
}
// The pointer is untyped, so the compiler accepts any address; numeric record values must pass a
// whole 12-byte Slot, not a bare double.
inline void SOEmitFieldValue(VwInstance* in, const void* value) {
  PLANFILTER_CALL_ROUTINE(SOEmitFieldValueFn, kSOEmitFieldValue, in, value);
}
// With only the user words to pass, the macro would expand to a leading comma, so the lookup is
// spelled out.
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
// Control can come back to the caller, and does whenever no routine is installed. Code after it
// must still cope with the failure, as DoOneTimeWork does by testing each reader again.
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
  // unitCount is in 16-bit units without the terminator: DeclareSection passes 5 for a five-unit
  // name. It also presets its id to 0, so that is what the section is named with if nothing is
  // registered.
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
// The document charset is filled in by the property set readers, so the one-time work has to run
// before a section selects it.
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
// stringId comes from SORegisterText, so the text has to be registered first.
inline void SONameSection(VwInstance* in, uint32_t stringId, uint32_t one) {
  PLANFILTER_CALL_ROUTINE(SONameSectionFn, kSONameSection, in, stringId, one);
}
inline void SONextField(VwInstance* in) {
  if (auto routine = RoutineInSlot<SONextFieldFn>(in, kSONextField)) routine(in->userWord1, in->userWord2);
}
inline void SOAnnounceProperty(VwInstance* in, uint32_t tag) {
  PLANFILTER_CALL_ROUTINE(SOAnnouncePropertyFn, kSOAnnounceProperty, in, tag, 0u, 0u);
}
// The count comes before the charset here, but after it in SORegisterText. Both are uint32_t, so a
// swap compiles silently.
inline void SOEmitRun(VwInstance* in, const uint16_t* units, uint32_t count, uint32_t charset) {
  PLANFILTER_CALL_ROUTINE(SOEmitRunFn, kSOEmitRun, in, units, count, charset);
}
// Null when the host refuses or has no routine installed.
inline uint16_t* SOLeaseTextBuffer(VwInstance* in, uint32_t capacity) {
  // Starting from null makes a missing routine and one that writes nothing look the same to the
  // caller.
  uint16_t* buffer = nullptr;
  // The routine's own result is dropped; the pointer it stores in buffer is the only sign of
  // success.
  PLANFILTER_CALL_ROUTINE(SOLeaseTextBufferFn, kSOLeaseTextBuffer, in, &buffer, capacity);
  return buffer;
}
// The call carries no buffer pointer, so nothing in its own arguments tells two outstanding leases
// apart.
inline void SOReturnTextBuffer(VwInstance* in, uint32_t unitsWritten, uint32_t charset) {
  PLANFILTER_CALL_ROUTINE(SOReturnTextBufferFn, kSOReturnTextBuffer, in, unitsWritten, charset);
}
inline void SOToggleAttribute(VwInstance* in, uint32_t a, uint32_t b, uint32_t on, uint32_t d) {
  PLANFILTER_CALL_ROUTINE(SOToggleAttributeFn, kSOToggleAttribute, in, a, b, on, d);
}

#undef PLANFILTER_CALL_ROUTINE
