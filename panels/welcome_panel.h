#pragma once

namespace qrl {

class App;

// The start window, shown in the central area while no canvas is open, with
// "New image..." and "Open...". The App holds one (App::welcome); the frame's
// list of windows calls Draw.
struct WelcomePanel {
  void Draw(App& app);
};

}  // namespace qrl
