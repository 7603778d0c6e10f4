/*
 * Turns one value at a time into host calls. Text helpers call SONextField before sending
 * characters, while numeric helpers hand a cell to SOEmitFieldValue with no SONextField first.
 * Flags, codes and accruals pick a literal or number and then take one of those two paths. Nothing
 * is kept between calls.
 */
#include "tasks/record_frame.h"

#include <cstring>

#include "blocks/var_index.h"
#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "format/value_formatting.h"

namespace {

// The accrual codes the application stores; any other code shows as
// prorated accrual.
constexpr uint16_t kAccrueAtStart = 1;
constexpr uint16_t kAccrueAtEnd = 2;

}  // namespace

void WriteEmpty(VwInstance* instance) { SONextField(instance); }

void EmitHolderUnits(const StringHolder& text, VwInstance* instance) {
  EmitUnits(text.buffer, text.length, instance);
}

void WriteText(const StringHolder& text, VwInstance* instance) {
  SONextField(instance);
  EmitHolderUnits(text, instance);
}

void WriteLiteral(const char* literal, VwInstance* instance) {
  SONextField(instance);
  PutAnsiText(literal, instance);
}

void WriteSlot(const Slot& slot, VwInstance* instance) { SOEmitFieldValue(instance, &slot); }

void WriteU32(uint32_t value, VwInstance* instance) {
  // Zeroed first, so the cell's members and value bytes beyond the four copied below hold no stack
  // leftovers.
  Slot cell{};
  static_assert(sizeof value <= sizeof cell.value);
  std::memcpy(cell.value, &value, sizeof value);
  SOEmitFieldValue(instance, &cell);
}

void WriteSlotWithSuffix(const Slot& slot, const char* suffix, VwInstance* instance) {
  WriteSlot(slot, instance);
  // Must follow the value, because the suffix goes into the field that the value has just started.
  PutAnsiText(suffix, instance);
}

void WriteU32WithSuffix(uint32_t value, const char* suffix, VwInstance* instance) {
  WriteU32(value, instance);
  PutAnsiText(suffix, instance);
}

void WriteCode(uint16_t code, const char* absentText, VwInstance* instance) {
  if (code == kAbsentCode)
    WriteLiteral(absentText, instance);
  else
    WriteU32(code, instance);
}

void WriteFlag(bool test, VwInstance* instance) { WriteChoice(test, kFlagYes, kFlagNo, instance); }

void WriteWord(const uint32_t* table, uint32_t tableSize, uint32_t index, VwInstance* instance) {
  SONextField(instance);
  // The field is already started, so a bad index leaves it blank instead of dropping it: with
  // tableSize 3, index 2 writes a word and index 3 nothing.
  if (index < tableSize) SOEmitWordText(instance, table[index]);
}

void WriteChoice(bool test, const char* whenTrue, const char* whenFalse, VwInstance* instance) {
  WriteLiteral(test ? whenTrue : whenFalse, instance);
}

void WriteAccrual(uint16_t code, VwInstance* instance) {
  SONextField(instance);
  PutAnsiText(code == kAccrueAtStart ? "Start" : code == kAccrueAtEnd ? "End" : "Prorated", instance);
}
