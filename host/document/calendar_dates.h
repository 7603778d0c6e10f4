// host/document (libplandocument): the document the filter's output describes.
// Dates as the host writes them: a count of days from a Julian day number
// (the date base the filter declares) as an ISO 8601 date-time.
#pragma once

#include <cstdint>
#include <string>

namespace planhost {

inline constexpr int64_t kJulianDayOf1970 = 2440588;

// Days since 1 January 1970 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day);

// A day count (with its fraction the time of day) from the Julian day
// dateBase as ISO 8601 UTC, to the second: "2014-11-28T14:28:00Z"; empty
// when the count is not a finite number of reasonable size.
std::string IsoDateTimeUtc(uint32_t dateBase, double days);

// A whole day from the Julian day dateBase as an ISO 8601 date-time at the
// day's start, without a zone: "2014-11-10T00:00:00". The plan's days are
// days of its own calendar, not of a time zone.
std::string IsoDayStart(uint32_t dateBase, uint32_t day);

}  // namespace planhost
