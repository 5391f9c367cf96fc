#pragma once
// Small drawing helpers the Palette window's sections share (window side).
#include <string>

#include "base/rgb.h"
#include "machines/system_profile.h"

namespace qrl {

class App;

// A small button, disabled unless `enabled`, with a tooltip shown also while
// disabled (none for null). True when clicked while enabled.
bool PaletteSmallButton(const char* label, bool enabled, const char* tooltip = nullptr);
// The same for a button that runs `line`: true when it ran.
bool PaletteCommandButton(App& app, const char* label, const std::string& line, bool enabled,
                          const char* tooltip = nullptr);
// The colour as a packed Dear ImGui colour, opaque.
unsigned int PackedColour(Rgb colour, unsigned int alpha = 255);

// The colour-depth editor on a machine, edited in place: presets, the model
// kind (a fixed table offered only with `allowTable`), gun bits or hue steps,
// and the model in words; controls at most 260 x `scale` wide. True when the
// user changed anything this frame.
bool DrawColourDepthEditor(SystemProfile& system, bool allowTable, float scale);

}  // namespace qrl
