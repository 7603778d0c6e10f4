#include "format/value_formatting.h"

#include <cstdint>
#include <cstring>

#include "filter/routine_table.h"
#include "filter/vw_instance.h"
#include "platform/platform.h"
#include "tasks/task_side_tables.h"

namespace {

// The cell SOEmitFieldValue reads: twelve bytes, whatever the value's width.
struct FloatCell {
  float value;
  uint8_t zero[8];
};
static_assert(sizeof(FloatCell) == sizeof(Slot));

// PutDuration: the divisor and the two suffixes of each unit. A day is 24
// hours and a week 168, not working days or weeks.
struct DurationScale {
  uint16_t firstUnit, lastUnit;
  double divisor;
  const char* plainSuffix;
  const char* elapsedSuffix;
};
constexpr DurationScale kDurationScales[] = {
    {5, 6, 600.0, " hrs", " ehrs"},
    {7, 8, 14400.0, " days", " edays"},
    {10, 10, 100800.0, " wks", " ewks"},
};
constexpr DurationScale kDurationMinutes{0, 0, 10.0, " mins", " emins"};

// PutLag: a whole number (the magnitude divided) and its suffix.
struct LagScale {
  uint16_t unit;
  uint32_t divisor;
  const char* suffix;
};
constexpr LagScale kLagScales[] = {
    {kUnitMinutes, 10, " mins"},
    {kUnitHours, kTenthsPerHour, " hrs"},
    {7, kTenthsPerHour, " hrs"},
    {9, kTenthsPerHour, " hrs"},
    {kUnitPercent, 1, "%"},
};
constexpr LagScale kLagDefault{0, 1, " default"};

constexpr const char* kLinkTypeTexts[] = {"FF", "FS", "SF", "SS"};

// PutVarianceHours: a day number modulo 7 is 0 on a Saturday and 1 on a
// Sunday (day 0 is 31 December 1983); a working day has 8 hours.
constexpr uint16_t kNoDay = 0;
constexpr uint16_t kAbsentDay = 0xFFFF;
constexpr uint16_t kSaturday = 0;
constexpr uint16_t kSunday = 1;
constexpr float kHoursPerWorkingDay = 8.0f;
constexpr float kWeekendHours = 16.0f;  // the hours of a week that are not worked on a five-day week

float PointHours(uint16_t day, uint16_t time) {
  return kHoursPerWorkingDay * static_cast<float>(day) + static_cast<float>(time / kTenthsPerHour);
}

// Saturday and Sunday count back to the Friday before: -16 and -8 hours.
float WeekendAdjustment(uint16_t day) {
  switch (day % 7) {
    case kSaturday: return -kWeekendHours;
    case kSunday: return -kHoursPerWorkingDay;
    default: return 0.0f;
  }
}

RecordGuid* GuidHolder(uint16_t kind, VwInstance* instance) {
  switch (kind) {
    case kGuidTask: return &instance->state.taskRecord.taskGuid;
    case kGuidResource: return &instance->state.resourceRecord.resourceGuid;
    case kGuidThird: return &instance->state.rowGuids.third;
    default: return nullptr;
  }
}

}  // namespace

void EmitFloatValue(float value, VwInstance* instance) {
  FloatCell cell{};
  cell.value = value;
  SOEmitFieldValue(instance, &cell);
}

// Text goes a character a call; the routine is looked up once per text.
void EmitUnits(const uint16_t* units, uint32_t count, VwInstance* instance) {
  if (units == nullptr) return;
  const auto emit = RoutineInSlot<SOEmitCodeFn>(instance, kSOEmitCode);
  if (emit == nullptr) return;
  for (uint32_t i = 0; i < count && units[i] != 0; ++i) emit(units[i], instance->userWord1, instance->userWord2);
}

void PutAnsiTextWithin(const char* text, size_t capacity, VwInstance* instance) {
  if (text == nullptr) return;
  const auto emit = RoutineInSlot<SOEmitCodeFn>(instance, kSOEmitCode);
  if (emit == nullptr) return;
  for (size_t i = 0; i < capacity && text[i] != '\0'; ++i)
    emit(static_cast<uint8_t>(text[i]), instance->userWord1, instance->userWord2);
}

void PutAnsiText(const char* text, VwInstance* instance) { PutAnsiTextWithin(text, SIZE_MAX, instance); }

void PutDecimal(uint32_t value, VwInstance* instance) {
  char digits[11];  // 4294967295 and its NUL
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) SOEmitCode(instance, static_cast<uint8_t>(digits[--count]));
}

void PutDuration(uint8_t plain, uint32_t value, uint16_t unit, VwInstance* instance) {
  const DurationScale* scale = &kDurationMinutes;
  for (const DurationScale& candidate : kDurationScales)
    if (unit >= candidate.firstUnit && unit <= candidate.lastUnit) scale = &candidate;
  EmitFloatValue(static_cast<float>(static_cast<double>(value) / scale->divisor), instance);
  PutAnsiText(plain != 0 ? scale->plainSuffix : scale->elapsedSuffix, instance);
}

void PutHours(uint16_t unit, uint32_t value, VwInstance* instance) {
  if (value == 0) {
    SONextField(instance);
    PutAnsiText("0 hrs", instance);
    return;
  }
  if (unit == kUnitMinutes) {
    EmitFloatValue(static_cast<float>(value / 10.0), instance);
    PutAnsiText(" Mins", instance);
    return;
  }
  // Every other unit shows the exact hours: a part of an hour is data too.
  EmitFloatValue(static_cast<float>(value / static_cast<double>(kTenthsPerHour)), instance);
  // An estimated value carries a question mark, whichever section asks.
  PutAnsiText(instance->state.taskRecord.flag272 != 0 ? " hrs?" : " hrs", instance);
}

void PutVarianceHours(uint16_t dayA, uint16_t timeA, uint16_t dayB, uint16_t timeB, VwInstance* instance) {
  float hours = 0.0f;
  const bool samePoint = dayA == dayB && timeA == timeB;
  const bool bothDated = dayA != kNoDay && dayA != kAbsentDay && dayB != kNoDay && dayB != kAbsentDay;
  if (!samePoint && bothDated) {
    const float hoursA = PointHours(dayA, timeA) + WeekendAdjustment(dayA);
    const float hoursB = PointHours(dayB, timeB) - WeekendAdjustment(dayB);
    const int32_t weeks = static_cast<int32_t>(dayA / 7) - static_cast<int32_t>(dayB / 7);
    hours = hoursA - hoursB - kWeekendHours * static_cast<float>(weeks);
  }
  EmitFloatValue(hours, instance);
  PutAnsiText(" hrs", instance);
}

void PutLag(uint32_t magnitude, uint16_t unit, VwInstance* instance) {
  const LagScale* scale = &kLagDefault;
  for (const LagScale& candidate : kLagScales)
    if (candidate.unit == unit) scale = &candidate;
  PutDecimal(magnitude / scale->divisor, instance);
  PutAnsiText(scale->suffix, instance);
}

void PutLinkType(uint16_t type, VwInstance* instance) {
  if (type < sizeof kLinkTypeTexts / sizeof kLinkTypeTexts[0]) PutAnsiText(kLinkTypeTexts[type], instance);
}

void PutGuidText(uint16_t kind, VwInstance* instance) {
  RecordGuid* holder = GuidHolder(kind, instance);
  const RecordGuid guid = holder != nullptr ? *holder : RecordGuid{};
  char text[kWsprintfMaxChars + 1];
  wsprintfA(text, "%08X-%04X-%04X-%04X-%08X%04X", guid.group1, static_cast<unsigned>(guid.group2),
            static_cast<unsigned>(guid.group3), static_cast<unsigned>(guid.group4), guid.group5High,
            static_cast<unsigned>(guid.group5Low));
  PutAnsiText(text, instance);
  // The resource GUID has a copy in the third holder; both go.
  if (holder != nullptr) *holder = RecordGuid{};
  if (kind == kGuidResource) instance->state.rowGuids.third = RecordGuid{};
}

void PutKeyedText(uint32_t key, VwInstance* instance) {
  // The first entry of the key wins.
  const KeyedTextEntry* entry = FindKeyedText(instance->state.taskTables.keyedTexts, key);
  if (entry != nullptr && entry->text.length != 0) EmitUnits(entry->text.buffer, entry->text.length, instance);
}
