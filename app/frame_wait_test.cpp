#include "app/frame_wait.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(NextFrameWait, AnIdleWaitThatRunsOutDrawsNothing) {
  struct Case {
    const char* name;
    FrameClock clock;
    uint32_t ms;
    bool due;
  } cases[] = {
      {"idle", {100000, 50000, 50000, false, false, 0, 0, false}, 10000, false},
      {"input 200 ms ago, last frame 5 ms ago", {100000, 99995, 99800, false, false, 0, 0, false}, 11, true},
      {"input just now, a frame overdue", {100000, 99000, 99999, false, false, 0, 0, false}, 0, true},
      {"playback", {100000, 99990, 50000, true, false, 0, 0, false}, 6, true},
      {"the splash", {100000, 50000, 50000, false, true, 0, 0, false}, 16, true},
      {"a status message ending 2.5 s after the last frame", {100000, 100000, 50000, false, false, 40, 42.5, false},
       2520, true},
      {"a status message ending 30 s after the last frame", {100000, 100000, 50000, false, false, 40, 70, false},
       10000, false},
      // The interface's clock stood still through an idle wait of 25 s.
      {"the same 25 s later", {125000, 100000, 50000, false, false, 40, 70, false}, 5020, true},
      {"a status message past its end", {200000, 100000, 50000, false, false, 40, 70, false}, 0, true},
      {"a test counting frames", {100000, 50000, 50000, false, false, 0, 0, true}, 0, true},
  };
  for (const Case& c : cases) {
    const FrameWait wait = NextFrameWait(c.clock);
    EXPECT_EQ(wait.ms, c.ms) << c.name;
    EXPECT_EQ(wait.frameDue, c.due) << c.name;
  }
}

}  // namespace
}  // namespace qrl
