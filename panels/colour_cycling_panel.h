#pragma once

namespace qrl {

class App;

// The "Colour cycling" panel: which palette set the active canvas cycles, and
// the cycle ranges of that set (App::DrawCycling). The App holds one
// (App::colourCycling); App::DrawColourCyclingWindow only calls Draw.
struct ColourCyclingPanel {
  void Draw(App& app);
};

}  // namespace qrl
