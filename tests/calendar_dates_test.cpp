// Dates as the host writes them: the days counted from a Julian day, at
// every kind of year and time of day.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/document/calendar_dates.h"

namespace planhost {
namespace {

// The Julian day of 31 December 1983, the day the plan tables count from.
constexpr uint32_t kTablesBase = 2445700;

TEST(IsoDayStart, WritesTheDayAtItsStart) {
  const struct {
    uint32_t base;
    uint32_t day;
    std::string iso;
  } cases[] = {
      {kTablesBase, 0, "1983-12-31T00:00:00"},
      {kTablesBase, 11273, "2014-11-11T00:00:00"},
      {kTablesBase, 5904, "2000-02-29T00:00:00"},          // a leap day
      {1721426, 0, "0001-01-01T00:00:00"},                 // a year of fewer than four digits
      {1721426, 3652058, "9999-12-31T00:00:00"},           // the last year of four digits
      {1721426, 3652059, "10000-01-01T00:00:00"},          // and the first of five
      {1721060, 0, "0000-01-01T00:00:00"},
      {1721059, 0, "-001-12-31T00:00:00"},                 // before year 0
  };
  for (const auto& c : cases) EXPECT_EQ(IsoDayStart(c.base, c.day), c.iso) << c.base << " " << c.day;
}

TEST(IsoDateTimeUtc, WritesTheTimeOfDayToTheSecond) {
  const struct {
    double days;
    std::string iso;
  } cases[] = {
      {0.0, "1970-01-01T00:00:00Z"},
      {0.5, "1970-01-01T12:00:00Z"},
      {1.0 - 1.0 / 86400, "1970-01-01T23:59:59Z"},
      {-0.25, "1969-12-31T18:00:00Z"},
      {16400.6034722222, "2014-11-26T14:29:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(IsoDateTimeUtc(2440588, c.days), c.iso) << c.days;
  EXPECT_EQ(IsoDateTimeUtc(2440588, 1e300), "");
}

}  // namespace
}  // namespace planhost
