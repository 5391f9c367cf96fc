#pragma once
#include <cstdint>
#include <string>

// The History window's texts: a step's age and clock time and a memory size.
namespace qrl {

// How long before `now` a step made at `time` was (both seconds since 1970):
// "just now", "12 s ago", "5 min ago", "2 h 05 min ago", "3 days ago".
std::string DescribeAge(double time, double now);
// The same against the current calendar time.
std::string DescribeAge(double time);
// The local clock time of a step, "14:03:27".
std::string DescribeClock(double time);
// A memory size: "1023 bytes", "1.0 KB", "2.5 MB".
std::string DescribeBytes(uint64_t count);

}  // namespace qrl
