#pragma once
// Waiting in tests for work on another thread: by the clock, with a cap
// generous enough for a loaded two-core machine, never by a count of tries
// (a count of 5 ms pauses is a short clock once the machine is busy).
#include <chrono>
#include <thread>

namespace qrl::testing {

inline constexpr std::chrono::seconds kWaitCap{90};

// Runs `step` (the frame's part of the work: finishing a job, updating a
// preview) until it, or `done`, says the wait is over, pausing `pause`
// between tries; false when the cap passed first.
template <class Step>
bool WaitUntil(Step step, std::chrono::milliseconds pause = std::chrono::milliseconds(5),
               std::chrono::steady_clock::duration cap = kWaitCap) {
  const auto end = std::chrono::steady_clock::now() + cap;
  while (!step()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

}  // namespace qrl::testing
