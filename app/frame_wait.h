#pragma once
// When the main loop draws its next frame. While something moves (input in
// the last second and the first frames after it, playback, cycling, the
// splash) frames come about sixty a second; otherwise the loop sleeps until an event comes, another thread wakes
// it, or the next thing on a clock is due (the status message's end, the next
// autosave pass), and at the latest after ten seconds it looks again. A wait that merely ran out
// draws nothing: an idle editor draws no frame at all, which matters where
// every frame is drawn by the processor. Kept free of SDL and Dear ImGui so
// that it can be checked on its own.
#include <algorithm>
#include <cstdint>

namespace qrl {

constexpr uint64_t kActiveAfterInputMs = 1000;  // frames keep coming this long after an event
// and for at least this many frames: the interface needs a few frames to
// settle after a change (a new window is laid out over two or three), however
// slowly a busy machine draws them.
constexpr uint32_t kSettleFrames = 8;
constexpr uint64_t kFrameIntervalMs = 16;
constexpr uint64_t kIdleWaitMs = 10000;

// What the loop knows when it is about to wait (times in milliseconds).
struct FrameClock {
  uint64_t now = 0;
  uint64_t lastFrame = 0;     // when the last frame began
  uint64_t lastEvent = 0;     // when the last event came
  uint32_t framesSinceEvent = 0;  // frames begun since then (the start counts as an event)
  // How long frames keep coming after an event. Window tests, which send
  // their own events whenever they wait for something, shorten it to spare
  // the processor frames nobody looks at; the settle frames still come.
  uint64_t activeAfterInputMs = kActiveAfterInputMs;
  bool needsFrames = false;   // the App asks for frames (playback, cycling, a window being sized)
  bool splash = false;        // the splash is up
  // The interface's clock (seconds), which stands still between frames: its
  // time when the last frame began, and when the status message ends (at or
  // before that time: none showing).
  double uiTime = 0;
  double statusUntil = 0;
  // When the last frame that built the interface began (0: the last frame).
  // A played frame that keeps the last frame's interface leaves the
  // interface's clock where it was, so its times count from then.
  uint64_t lastBuiltFrame = 0;
  // When the next autosave pass has work, on the same clock (below 0: none).
  double autosaveDue = -1;
  bool countingFrames = false;  // a test runs a set number of frames: no waiting
  // Playback shows its next frame in this many milliseconds (-1: nothing
  // plays). Between its frames the loop sleeps, so an animation of 10 frames a
  // second draws 10 frames a second, not 60.
  int64_t playbackDueMs = -1;
};

struct FrameWait {
  uint32_t ms = 0;        // how long to wait for an event
  bool frameDue = false;  // whether a frame is due when the wait runs out without one
  bool playbackOnly = false;  // that frame is due only because playback shows its next frame
};

inline FrameWait NextFrameWait(const FrameClock& c) {
  if (c.countingFrames) return {0, true};
  FrameWait wait{uint32_t(kIdleWaitMs), false};
  if (c.needsFrames || c.now - c.lastEvent < c.activeAfterInputMs || c.framesSinceEvent < kSettleFrames) {
    const uint64_t next = c.lastFrame + kFrameIntervalMs;
    wait = {uint32_t(next > c.now ? next - c.now : 0), true};
  }
  if (c.playbackDueMs >= 0 && (!wait.frameDue || uint64_t(c.playbackDueMs) < wait.ms))
    wait = {uint32_t(std::min<int64_t>(c.playbackDueMs, int64_t(kIdleWaitMs))), true, !wait.frameDue};
  if (c.splash && wait.ms >= kFrameIntervalMs) wait = {uint32_t(kFrameIntervalMs), true};
  // A time on the interface's clock: a frame is due once it has passed.
  auto dueAt = [&](double uiSeconds) {
    const uint64_t built = c.lastBuiltFrame ? c.lastBuiltFrame : c.lastFrame;
    const double since = double(c.now > built ? c.now - built : 0);
    const double left = (uiSeconds - c.uiTime) * 1000.0 - since;
    const uint64_t end = left > 0 ? uint64_t(left) + 20 : 0;
    if (end <= wait.ms) wait = {uint32_t(end), true};
  };
  if (c.statusUntil > c.uiTime) dueAt(c.statusUntil);
  if (c.autosaveDue >= 0) dueAt(c.autosaveDue);
  return wait;
}

}  // namespace qrl
