/*
 * Checks the conversion from Unix seconds to UTC calendar fields from two sides: a short table of
 * chosen edges and 20000 random instants compared with gmtime_r. The later tests cover the
 * eight-digit text built on that conversion, first around a fixed midnight and then for the
 * current moment. Each failure in the first two prints the seconds value, so the instant can be
 * tried alone.
 */
#include "platform/dates.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>

namespace qrl {
namespace {

TEST(Dates, KnownInstantsGiveTheirUtcCalendarTime) {
  struct Case {
    int64_t seconds;
    int64_t year;
    uint32_t month, day, hour, minute, second;
  };
  // The -1 row covers rounding below zero: C++ division gives 0 days and -1 second, which must
  // become day -1 and second 86399, or 23:59:59.
  const Case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0},
      {-1, 1969, 12, 31, 23, 59, 59},
      {951782400, 2000, 2, 29, 0, 0, 0},       // leap day of a year divisible by 400
      {1709164800, 2024, 2, 29, 0, 0, 0},
      {4102444800, 2100, 1, 1, 0, 0, 0},       // 2100 is no leap year
      {253402300799, 9999, 12, 31, 23, 59, 59},
  };
  for (const Case& c : cases) {
    const UtcTime t = UtcFromUnixSeconds(c.seconds);
    EXPECT_EQ(t.year, c.year) << c.seconds;
    EXPECT_EQ(t.month, c.month) << c.seconds;
    EXPECT_EQ(t.day, c.day) << c.seconds;
    EXPECT_EQ(t.hour, c.hour) << c.seconds;
    EXPECT_EQ(t.minute, c.minute) << c.seconds;
    EXPECT_EQ(t.second, c.second) << c.seconds;
  }
}

TEST(Dates, AgreesWithTheCLibraryAcrossCenturies) {
  std::mt19937_64 random(12345);
  std::uniform_int_distribution<int64_t> pick(-2208988800LL, 7258118400LL);  // 1900..2200
  for (int i = 0; i < 20000; ++i) {
    const int64_t seconds = pick(random);
    const time_t value = static_cast<time_t>(seconds);
    tm expected{};
    ASSERT_NE(gmtime_r(&value, &expected), nullptr);
    const UtcTime t = UtcFromUnixSeconds(seconds);
    // tm_year counts from 1900 and tm_mon from 0, so February 2024 arrives as 124 and 1.
    ASSERT_EQ(t.year, expected.tm_year + 1900) << seconds;
    ASSERT_EQ(t.month, static_cast<uint32_t>(expected.tm_mon + 1)) << seconds;
    ASSERT_EQ(t.day, static_cast<uint32_t>(expected.tm_mday)) << seconds;
    ASSERT_EQ(t.hour, static_cast<uint32_t>(expected.tm_hour)) << seconds;
    ASSERT_EQ(t.minute, static_cast<uint32_t>(expected.tm_min)) << seconds;
    ASSERT_EQ(t.second, static_cast<uint32_t>(expected.tm_sec)) << seconds;
  }
}

TEST(Dates, JustAfterMidnightUtcIsAlreadyTheNextDay) {
  // 2025-01-01 00:00:01 UTC is still 31 December in the Americas.
  EXPECT_EQ(YmdFromUnixSeconds(1735689600 + 1), "20250101");
  EXPECT_EQ(YmdFromUnixSeconds(1735689600 - 1), "20241231");
  EXPECT_EQ(YmdFromUnixSeconds(0), "19700101");
}

TEST(Dates, TodayIsTheUtcDateOfNow) {
  // Midnight may pass between the calls, so today's text has to match one of the two dates taken
  // around it.
  const std::string before = YmdFromUnixSeconds(static_cast<int64_t>(time(nullptr)));
  const std::string today = TodayYmd();
  const std::string after = YmdFromUnixSeconds(static_cast<int64_t>(time(nullptr)));
  EXPECT_EQ(today.size(), 8u);
  EXPECT_TRUE(today == before || today == after) << today;
}

}  // namespace
}  // namespace qrl
