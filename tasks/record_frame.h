// The value kinds that the task, resource and assignment writers build their
// fields from. Each writes one field's value; the writer ends every field
// with SOEmitControl (13) itself. Text goes as SONextField and then its
// characters through SOEmitCode; a typed value goes through SOEmitFieldValue
// alone, and a suffix after it through SOEmitCode.
#pragma once

#include <cstdint>

#include "filter/record_cells.h"

struct StringHolder;
struct VwInstance;

// What ends every field of a record.
inline constexpr uint32_t kEndOfField = 13;

// "Yes" and "No" of a flag field.
inline constexpr const char* kFlagYes = "Yes";
inline constexpr const char* kFlagNo = "No";

// SONextField alone.
void WriteEmpty(VwInstance* instance);
// SONextField, then the holder's units: at most its length, stopping before
// a zero unit; nothing more for a null buffer.
void WriteText(const StringHolder& text, VwInstance* instance);
// The holder's units alone, as WriteText writes them.
void EmitHolderUnits(const StringHolder& text, VwInstance* instance);
// SONextField, then the literal's bytes.
void WriteLiteral(const char* literal, VwInstance* instance);
// A numeric cell, passed by address.
void WriteSlot(const Slot& slot, VwInstance* instance);
// A u32 in a value cell of its own.
void WriteU32(uint32_t value, VwInstance* instance);
// The value, then the suffix's bytes.
void WriteSlotWithSuffix(const Slot& slot, const char* suffix, VwInstance* instance);
void WriteU32WithSuffix(uint32_t value, const char* suffix, VwInstance* instance);
// A u16 code: absentText as text when it is kAbsentCode, otherwise the code
// widened into a u32 value.
void WriteCode(uint16_t code, const char* absentText, VwInstance* instance);
// "Yes" when the test holds, otherwise "No".
void WriteFlag(bool test, VwInstance* instance);
// SONextField, then the index-th word-string id of the table; SONextField
// alone for an index past the table.
void WriteWord(const uint32_t* table, uint32_t tableSize, uint32_t index, VwInstance* instance);
// One of two literals, chosen by the test.
void WriteChoice(bool test, const char* whenTrue, const char* whenFalse, VwInstance* instance);
// The accrual choice: 1 "Start", 2 "End", any other code "Prorated".
void WriteAccrual(uint16_t code, VwInstance* instance);
