// The formatting operations of the record writers: each writes one value of
// the current field through the host's output routines, a number as a 32-bit
// float through SOEmitFieldValue and any text after it character by
// character. Durations, work and lags are u32 counts of tenths of a minute.
#pragma once

#include <cstddef>
#include <cstdint>

struct VwInstance;

// Kinds of PutGuidText: which GUID holder is written.
inline constexpr uint16_t kGuidTask = 0;
inline constexpr uint16_t kGuidResource = 1;
inline constexpr uint16_t kGuidThird = 3;

// Tenths of a minute in an hour, the unit of every stored duration.
inline constexpr uint32_t kTenthsPerHour = 600;

// Duration unit codes that the operations tell apart; every other code takes
// an operation's default reading.
inline constexpr uint16_t kUnitMinutes = 3;
inline constexpr uint16_t kUnitHours = 5;
inline constexpr uint16_t kUnitPercent = 19;

void PutDecimal(uint32_t value, VwInstance* instance);
// plain nonzero: plain unit suffixes; 0: elapsed ones.
void PutDuration(uint8_t plain, uint32_t value, uint16_t unit, VwInstance* instance);
// Begins the field itself only for a zero value ("0 hrs" as text).
void PutHours(uint16_t unit, uint32_t value, VwInstance* instance);
// Working hours from point B to point A on a week of five 8-hour days.
void PutVarianceHours(uint16_t dayA, uint16_t timeA, uint16_t dayB, uint16_t timeB, VwInstance* instance);
void PutLag(uint32_t magnitude, uint16_t unit, VwInstance* instance);
void PutLinkType(uint16_t type, VwInstance* instance);
// Writes the GUID of the holder of this kind, then clears the holder.
void PutGuidText(uint16_t kind, VwInstance* instance);
void PutAnsiText(const char* text, VwInstance* instance);
// The same for text kept in an array: at most capacity bytes when no zero
// ends it sooner.
void PutAnsiTextWithin(const char* text, size_t capacity, VwInstance* instance);
void PutKeyedText(uint32_t key, VwInstance* instance);

// A number for the host: the float in the first four bytes of a value cell
// whose other bytes are zero, so that the host never reads past it.
void EmitFloatValue(float value, VwInstance* instance);
// UTF-16 units through SOEmitCode: at most count, stopping before a zero
// unit; nothing for a null buffer.
void EmitUnits(const uint16_t* units, uint32_t count, VwInstance* instance);
