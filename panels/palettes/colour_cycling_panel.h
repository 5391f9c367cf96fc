#pragma once
#include <cstdint>

namespace qrl {

class App;

// The "Colour cycling" panel: the active canvas's play controls, the cycle
// ranges of the palette set it shows (DrawCycling) and the section for
// games (DrawCycleGameData). The App holds one (App::colourCycling);
// the frame's list of windows calls Draw. The settings here last for
// the run, are shared by all canvases and are not saved.
struct ColourCyclingPanel {
  // The selected step of a colour list: range index x 1000 + step number.
  int32_t selectedStep = 0;
  // The section for games: palette-table format (0..5), display rate (50 or
  // 60), only the colours that change, each step led by its frames.
  int32_t tableFormat = 0;
  int32_t frameRate = 50;
  bool onlyChanging = true;
  bool leadWithFrames = true;
  // Where the panel was drawn last (left, top, right, bottom), for tests.
  float box[4] = {0, 0, 0, 0};

  void Draw(App& app);
};

}  // namespace qrl
