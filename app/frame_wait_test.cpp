#include "app/frame_wait.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(NextFrameWait, AnIdleWaitThatRunsOutDrawsNothing) {
  // Idle: the last event and the last frame long ago, many frames since.
  const FrameClock idle{.now = 100000, .lastFrame = 50000, .lastEvent = 50000, .framesSinceEvent = 100};
  auto with = [&](auto change) {
    FrameClock c = idle;
    change(c);
    return c;
  };
  struct Case {
    const char* name;
    FrameClock clock;
    uint32_t ms;
    bool due;
  } cases[] = {
      {"idle", idle, 10000, false},
      {"input 200 ms ago, last frame 5 ms ago", with([](FrameClock& c) { c.lastFrame = 99995; c.lastEvent = 99800; }),
       11, true},
      {"input just now, a frame overdue", with([](FrameClock& c) { c.lastFrame = 99000; c.lastEvent = 99999; }), 0,
       true},
      // However long a frame takes, the first frames after an event come.
      {"input 5 s ago, three slow frames since",
       with([](FrameClock& c) { c.lastFrame = 99000; c.lastEvent = 95000; c.framesSinceEvent = 3; }), 0, true},
      // A window test that shortened the frames after input still gets the settle frames.
      {"input 200 ms ago, frames after input cut to 100 ms",
       with([](FrameClock& c) { c.lastFrame = 99995; c.lastEvent = 99800; c.activeAfterInputMs = 100; }), 10000,
       false},
      {"input 200 ms ago, frames after input cut to 100 ms, five frames since",
       with([](FrameClock& c) {
         c.lastFrame = 99995;
         c.lastEvent = 99800;
         c.activeAfterInputMs = 100;
         c.framesSinceEvent = 5;
       }),
       11, true},
      {"playback", with([](FrameClock& c) { c.lastFrame = 99990; c.needsFrames = true; }), 6, true},
      {"playback due in 40 ms, idle otherwise", with([](FrameClock& c) { c.playbackDueMs = 40; }), 40, true},
      {"playback due in 40 ms, input 200 ms ago",
       with([](FrameClock& c) { c.lastFrame = 99995; c.lastEvent = 99800; c.playbackDueMs = 40; }), 11, true},
      {"playback overdue", with([](FrameClock& c) { c.playbackDueMs = 0; }), 0, true},
      {"the splash", with([](FrameClock& c) { c.splash = true; }), 16, true},
      {"a status message ending 2.5 s after the last frame",
       with([](FrameClock& c) { c.lastFrame = 100000; c.uiTime = 40; c.statusUntil = 42.5; }), 2520, true},
      {"a status message ending 30 s after the last frame",
       with([](FrameClock& c) { c.lastFrame = 100000; c.uiTime = 40; c.statusUntil = 70; }), 10000, false},
      // The interface's clock stood still through an idle wait of 25 s.
      {"the same 25 s later",
       with([](FrameClock& c) { c.now = 125000; c.lastFrame = 100000; c.uiTime = 40; c.statusUntil = 70; }), 5020,
       true},
      {"a status message past its end",
       with([](FrameClock& c) { c.now = 200000; c.lastFrame = 100000; c.uiTime = 40; c.statusUntil = 70; }), 0, true},
      // The next autosave pass: the loop wakes for it with no input at all.
      {"an autosave pass due 60 s after the last frame",
       with([](FrameClock& c) { c.lastFrame = 100000; c.uiTime = 10; c.autosaveDue = 70; }), 10000, false},
      {"the same 55 s later",
       with([](FrameClock& c) { c.now = 155000; c.lastFrame = 100000; c.uiTime = 10; c.autosaveDue = 70; }), 5020,
       true},
      {"an autosave pass overdue",
       with([](FrameClock& c) { c.now = 180000; c.lastFrame = 100000; c.uiTime = 10; c.autosaveDue = 70; }), 0, true},
      // Frames that kept the interface since: its clock stood still from the last one that built it.
      {"a status message ending 4.9 s after the last built frame, 5 s ago, kept frames since",
       with([](FrameClock& c) {
         c.lastFrame = 99950;
         c.lastBuiltFrame = 95000;
         c.uiTime = 40;
         c.statusUntil = 44.9;
       }),
       0, true},
      {"no autosave pass has work", with([](FrameClock& c) { c.lastFrame = 100000; c.uiTime = 10; }), 10000, false},
      {"a test counting frames", with([](FrameClock& c) { c.countingFrames = true; }), 0, true},
  };
  for (const Case& c : cases) {
    const FrameWait wait = NextFrameWait(c.clock);
    EXPECT_EQ(wait.ms, c.ms) << c.name;
    EXPECT_EQ(wait.frameDue, c.due) << c.name;
    // Only a frame that nothing but playback asked for may redraw just what playback changes.
    const std::string name = c.name;
    EXPECT_EQ(wait.playbackOnly, name == "playback due in 40 ms, idle otherwise" || name == "playback overdue")
        << c.name;
  }
}

}  // namespace
}  // namespace qrl
