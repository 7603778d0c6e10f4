// The formatting operations of the record writers: each writes one value of
// the current field through the host's output routines, a number as a 32-bit
// float through SOEmitFieldValue and any text after it character by
// character. Durations, work and lags are u32 counts of tenths of a minute.
#pragma once

#include <cstdint>

struct VwInstance;

// Kinds of PutGuidText: which GUID holder is written.
inline constexpr uint16_t kGuidTask = 0;
inline constexpr uint16_t kGuidResource = 1;
inline constexpr uint16_t kGuidThird = 3;

void PutDecimal(uint32_t value, VwInstance* instance);
// plain nonzero: plain unit suffixes; 0: elapsed ones.
void PutDuration(uint8_t plain, uint32_t value, uint16_t unit, VwInstance* instance);
void PutHours(uint16_t unit, uint32_t value, VwInstance* instance);
// Working hours from point B to point A on a week of five 8-hour days.
void PutVarianceHours(uint16_t dayA, uint16_t timeA, uint16_t dayB, uint16_t timeB, VwInstance* instance);
void PutLag(uint32_t magnitude, uint16_t unit, VwInstance* instance);
void PutLinkType(uint16_t type, VwInstance* instance);
// Writes the GUID of the holder of this kind, then clears the holder.
void PutGuidText(uint16_t kind, VwInstance* instance);
void PutAnsiText(const char* text, VwInstance* instance);
void PutKeyedText(uint32_t key, VwInstance* instance);
