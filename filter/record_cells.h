// The value cells that the task, resource and assignment records are built
// from. Their layouts are what the record writers hand to the host, so each
// is fixed here once.
#pragma once

#include <cstdint>
#include <cstring>

// A code: a 16-bit value, or this when the row has none. The per-row reset
// sets the codes and the stamp days of a record to it.
inline constexpr uint16_t kAbsentCode = 0xFFFF;

// The cell of every numeric record value: an IEEE double, then a 32-bit word
// that stays zero. SOEmitFieldValue takes the whole cell by address. The
// double is kept as bytes because cells sit on 4-byte boundaries; the legacy
// readers store a 32-bit integer in its first four bytes instead.
struct Slot {
  uint8_t value[8];
  uint32_t word;

  static double Value(const Slot* slot) {
    double value;
    std::memcpy(&value, slot->value, sizeof value);
    return value;
  }
  static void SetValue(Slot* slot, double value) { std::memcpy(slot->value, &value, sizeof value); }
};
static_assert(sizeof(Slot) == 12 && alignof(Slot) == 4);

// part / whole x 100 truncated toward zero as a signed 32-bit number, the
// percentage the resource and assignment rows derive; 0 for a whole of 0. A
// quotient outside the 32-bit range, or one that is no number, gives the
// integer indefinite 0x80000000, as the processor's truncation does.
inline uint32_t TruncatedPercent(double part, double whole) {
  if (whole == 0.0) return 0;
  const double percent = part / whole * 100.0;
  if (!(percent > -2147483649.0 && percent < 2147483648.0)) return 0x80000000u;
  return static_cast<uint32_t>(static_cast<int32_t>(percent));
}

// A date and time: tenths of a minute since midnight, then the day counted
// from the table sections' date base (31 December 1983); day kAbsentCode is
// no date.
struct Stamp {
  uint16_t time;
  uint16_t day;
};
static_assert(sizeof(Stamp) == 4);

// A GUID held for output as its six hexadecimal groups, the last one split
// into a 32-bit high and a 16-bit low part. Each member holds the number
// whose upper-case digits are the group's text.
struct RecordGuid {
  uint32_t group1;
  uint16_t group2;
  uint16_t group3;
  uint16_t group4;
  uint32_t group5High;
  uint16_t group5Low;
};
