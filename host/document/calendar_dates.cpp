/*
 * Turns day counts from a Julian day number into ISO 8601 text. Both date writers shift their
 * count to days since 1970 and pass one formatter a day and a second of that day, which must
 * already lie in 0 to 86399.
 */
#include "host/document/calendar_dates.h"

#include <cmath>
#include <cstdio>

namespace planhost {
namespace {

// Writes value as exactly width digits, from the end.
void PutDigits(char* at, unsigned width, unsigned value) {
  for (unsigned i = width; i > 0; --i, value /= 10) at[i - 1] = static_cast<char>('0' + value % 10);
}

std::string IsoText(int64_t dayNumber, int64_t secondOfDay, const char* zone) {
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(dayNumber, &year, &month, &day);
  // PutDigits would drop a fifth digit or a sign, so other years take the slower path.
  if (year >= 0 && year <= 9999) {
    // The usual years, as the format below writes them, without its cost.
    char text[] = "0000-00-00T00:00:00";
    PutDigits(text, 4, static_cast<unsigned>(year));
    PutDigits(text + 5, 2, month);
    PutDigits(text + 8, 2, day);
    PutDigits(text + 11, 2, static_cast<unsigned>(secondOfDay / 3600));
    PutDigits(text + 14, 2, static_cast<unsigned>(secondOfDay / 60 % 60));
    PutDigits(text + 17, 2, static_cast<unsigned>(secondOfDay % 60));
    return std::string(text, sizeof text - 1) + zone;
  }
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02u:%02u:%02u%s", static_cast<long long>(year), month, day,
                static_cast<unsigned>(secondOfDay / 3600), static_cast<unsigned>(secondOfDay / 60 % 60),
                static_cast<unsigned>(secondOfDay % 60), zone);
  return buffer;
}

}  // namespace

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day) {
  days += 719468;  // from 1970-01-01 to 0000-03-01
  // Rounds down for negative days too, which keeps dayOfEra within 0 to 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March, so the leap day ends the year: dayOfYear 306 gives mp 10, day 1,
  // January of the next year.
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2 ? 1 : 0);
}

std::string IsoDateTimeUtc(uint32_t dateBase, double days) {
  // Rounding before the split lets 23:59:59.6 carry into the next day.
  const double seconds = std::round((static_cast<double>(dateBase - kJulianDayOf1970) + days) * 86400.0);
  // The bound also keeps the cast to int64_t defined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return {};
  auto total = static_cast<int64_t>(seconds);
  int64_t dayNumber = total / 86400;
  int64_t secondOfDay = total % 86400;
  // Division truncates toward zero: a total of -1 becomes day -1, second 86399.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --dayNumber;
  }
  return IsoText(dayNumber, secondOfDay, "Z");
}

std::string IsoDayStart(uint32_t dateBase, uint32_t day) {
  return IsoText(static_cast<int64_t>(dateBase) - kJulianDayOf1970 + day, 0, "");
}

}  // namespace planhost
