#pragma once
#include "app/frame_damage.h"

namespace qrl {

// What the window side's frame keeps between frames and what the rest of the
// program asks of the next one (`App::shell.frameState`; the frame is App::Frame in
// panels/shell/frame.cpp, the loop in panels/shell/main.cpp). Without a window nothing reads
// it, so a headless App may set the flags freely.
struct FrameState {
  bool themeDirty = true;          // apply the theme again before the next frame
  bool fontsDirty = false;         // the `freetype` setting changed: build the fonts again
  bool resetLayout = false;        // reset the panel layout before the next frame
  bool frameRequested = false;     // something asked for one more frame soon
  bool inFrame = false;            // App::Frame is running
  bool layoutOnlyFrame = false;    // lay out at a new size, draw nothing
  // The window's picture may have been lost or resized (it was shown,
  // uncovered, restored, moved to another display): the next frame draws it
  // all. Otherwise a frame redraws only what changed since the last one.
  bool redrawWindow = true;
  bool skipRender = false;         // the window is minimised
  bool inSizeMove = false;         // the window is being moved or sized: keep drawing
  bool showImGuiDemo = false;      // Dear ImGui's own demo window is open
  // The loop draws this frame only because playback shows its next picture:
  // no input, no message, nothing else asked for it.
  bool playbackOnlyFrame = false;
  // No event came before this frame: the loop's wait ran out (playback's next
  // picture, a frame the last one asked for to settle, a message ending).
  bool quietFrame = false;
  DrawnFrame lastDrawn;            // what the last frame drew
  FrameSettle settle;              // frames until the interface comes to rest
  PlaybackRest playbackRest;       // whether such frames may keep the last frame's interface
  uint64_t keptFrames = 0;         // frames shown so, counted for the window tests
  // Frames shown while a canvas window's picture plays, counted for the
  // window tests: those that redrew the played picture whole (the window
  // whole, or no parts of the picture known to have changed) and those that
  // redrew only the parts of it that changed (none, when none did).
  uint64_t playedWhole = 0, playedInParts = 0;
};

}  // namespace qrl
