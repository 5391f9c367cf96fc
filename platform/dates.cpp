#include "platform/dates.h"

#include <cstdio>
#include <ctime>

namespace qrl {

UtcTime UtcFromUnixSeconds(int64_t seconds) noexcept {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days to a civil date in the proleptic Gregorian calendar, counting in
  // 400-year eras that start on 1 March so that the leap day falls last.
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 = March
  UtcTime t;
  t.day = static_cast<uint32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  t.month = static_cast<uint32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  t.year = yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<uint32_t>(rest / 3600);
  t.minute = static_cast<uint32_t>(rest / 60 % 60);
  t.second = static_cast<uint32_t>(rest % 60);
  return t;
}

std::string YmdFromUnixSeconds(int64_t seconds) {
  const UtcTime t = UtcFromUnixSeconds(seconds);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld%02u%02u", static_cast<long long>(t.year), t.month, t.day);
  return text;
}

std::string TodayYmd() {
  return YmdFromUnixSeconds(static_cast<int64_t>(time(nullptr)));
}

}  // namespace qrl
