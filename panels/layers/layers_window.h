#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The look-up table chooser and its label, ChooseLutFile and LutLabel, which
// the adjustment section uses, run without a window.
#include "app/filters/filter_recipes.h"

namespace qrl {

class App;
struct FilterSettings;

// What the Layers window and its objects section keep between frames; the
// window draws everything else afresh from the document each frame.
struct LayersWindow {
  int32_t renameLayerIndex = -1;     // the layer whose name the rename box edits
  char renameLayerBuffer[64] = {};   // at most 63 bytes of a name
  bool renameRequest = false;        // a double click asked for the rename box this frame
  uint8_t opacityAtDragStart = 255;  // the active layer's opacity before the slider was grabbed
  bool opacityHeld = false;          // the opacity slider is held
  char objectTextBuffer[1024] = {};  // the text box's buffer
  int32_t objectTextIndex = -1;      // the object the buffer was last filled from
  bool objectTextActive = false;     // the text box was being edited last frame
  // Where the window drew its opacity slider and its rows in the last frame
  // (x0, y0, x1, y1 in window pixels; a row first names its layer position),
  // for tests that drive the program.
  std::array<float, 4> opacityBox{};
  std::vector<std::array<float, 5>> rowBoxes;
};

}  // namespace qrl
