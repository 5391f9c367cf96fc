#pragma once

namespace qrl {

class App;
struct Session;

// Animation playback: the canvas that plays and how far its clock has run
// into the current frame. The App holds one (App::playback); the Frames panel
// starts and stops it and the frame moves it on (Playback::Advance).
// Interface thread only.
struct Playback {
  bool playing = false;
  Session* session = nullptr;  // the canvas that plays
  double elapsed = 0;          // milliseconds into the current frame
  double lastTick = -1;        // the clock reading Tick last saw; -1 none yet

  // True while `s` plays.
  bool Plays(const Session* s) const { return playing && session == s; }

  // Stops playing and forgets the canvas.
  void Stop();

  // Moves playback on by a frame time in milliseconds: stops it when its
  // canvas is no longer open, a stroke is under way or the picture has fewer
  // than two frames; else steps frames while the elapsed time covers the
  // current frame's duration, at most one loop's worth.
  void Advance(App& app, double milliseconds);

  // Moves playback on by the time since the last call, read from a clock in
  // milliseconds (the first call after a start moves nothing). The main loop
  // sleeps between the frames it shows, so the time comes from this clock
  // rather than from the interface's frame time.
  void Tick(App& app, double nowMs);
};

}  // namespace qrl
