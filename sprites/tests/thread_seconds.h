// The calling thread's processor time, for tests that bound how much work a
// reader does with a hostile text: a machine busy with other work stretches
// the clock's time but not this.
#pragma once
#include <ctime>

namespace qrl {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace qrl
