#pragma once
#include <cstdint>
#include <string>

namespace qrl {

// A calendar date and time of day in Coordinated Universal Time.
struct UtcTime {
  int64_t year = 1970;
  uint32_t month = 1;   // 1 to 12
  uint32_t day = 1;     // 1 to 31
  uint32_t hour = 0, minute = 0, second = 0;
};

// The UTC calendar time of a count of seconds since 1970-01-01 00:00:00 UTC
// (negative counts are before it). Pure arithmetic with no locks or allocation,
// so the crash handler may call it.
UtcTime UtcFromUnixSeconds(int64_t seconds) noexcept;

// The date of a count of seconds since 1970 as eight digits, year, month, day
// ("20250131"); a year outside 0 to 9999 is written with as many digits as it needs.
std::string YmdFromUnixSeconds(int64_t seconds);

// Today's date in UTC (not local time) as eight digits, year, month, day.
std::string TodayYmd();

}  // namespace qrl
