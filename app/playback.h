#pragma once

namespace qrl {

class App;
struct Session;

// Animation playback: the canvas that plays and how far its clock has run
// into the current frame. The App holds one (App::playback); the Frames panel
// starts and stops it and App::AdvancePlayback moves it on once a frame.
// Interface thread only.
struct Playback {
  bool playing = false;
  Session* session = nullptr;  // the canvas that plays
  double elapsed = 0;          // milliseconds into the current frame

  // True while `s` plays.
  bool Plays(const Session* s) const { return playing && session == s; }

  // Stops playing and forgets the canvas.
  void Stop();

  // Moves playback on by a frame time in milliseconds: stops it when its
  // canvas is no longer open, a stroke is under way or the picture has fewer
  // than two frames; else steps frames while the elapsed time covers the
  // current frame's duration, at most one loop's worth.
  void Advance(App& app, double milliseconds);
};

}  // namespace qrl
