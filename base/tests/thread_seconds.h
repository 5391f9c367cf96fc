// Processor time, for tests that bound how much work a reader does with a
// hostile file: a machine busy with other work stretches the clock's time
// but not this.
#pragma once
#include <ctime>

namespace qrl {

// The calling thread's.
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The whole process's, its worker threads' included.
inline double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace qrl
