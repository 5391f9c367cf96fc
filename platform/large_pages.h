#pragma once
#include <string>

// The C library's allocator hands out its large blocks (a layer's pixels, a
// decoded picture) on the system's small pages unless told at start that it
// may ask for large ones; on small pages a fresh 64 MB block costs some
// 16,000 page faults, a tenth of a second or more. The setting is read only
// from the environment as the process starts, so the program relaunches
// itself once with it added.
namespace qrl {

// The GLIBC_TUNABLES value with the large-page setting added to `current`
// (null or empty: none set); empty when `current` already says something
// about large pages (kept as the user set it).
std::string TunablesWithLargePages(const char* current);

// Relaunches the running program with the setting added when the kernel
// grants large pages on request and the environment has no word on them yet.
// Returns only when it did not relaunch (nothing to add, large pages off, or
// the relaunch failed): the program then goes on as it is.
void RelaunchWithLargePages(char** argv);

}  // namespace qrl
