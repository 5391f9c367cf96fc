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
      {"idle", {100000, 50000, 50000, false, false, 0, false}, 10000, false},
      {"input 200 ms ago, last frame 5 ms ago", {100000, 99995, 99800, false, false, 0, false}, 11, true},
      {"input just now, a frame overdue", {100000, 99000, 99999, false, false, 0, false}, 0, true},
      {"playback", {100000, 99990, 50000, true, false, 0, false}, 6, true},
      {"the splash", {100000, 50000, 50000, false, true, 0, false}, 16, true},
      {"a status message ending in 2.5 s", {100000, 50000, 50000, false, false, 2.5, false}, 2520, true},
      {"a status message ending in 30 s", {100000, 50000, 50000, false, false, 30.0, false}, 10000, false},
      {"a test counting frames", {100000, 50000, 50000, false, false, 0, true}, 0, true},
  };
  for (const Case& c : cases) {
    const FrameWait wait = NextFrameWait(c.clock);
    EXPECT_EQ(wait.ms, c.ms) << c.name;
    EXPECT_EQ(wait.frameDue, c.due) << c.name;
  }
}

}  // namespace
}  // namespace qrl
