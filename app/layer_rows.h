#pragma once
// What the Layers window shows and keeps that needs no window: opacity as a
// per cent, a layer row's label, and a view's own hidden-layer list.
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"

namespace qrl {

// Opacity 0..255 as a whole per cent, rounded halves away from zero.
int32_t OpacityPercent(uint8_t opacity);
// A per cent 0..100 as opacity: percent x 2.55 rounded halves away from zero
// (70 gives 179), clamped to 0..255.
uint8_t OpacityFromPercent(int32_t percent);

// The row label: the name, "  (objects)" or "  (adjustment)", then for a
// layer that is not an adjustment layer and is not plain Normal at full
// opacity, two spaces, the blend mode's name unless Normal and the opacity
// per cent unless full ("Sky  Multiply 50%", "Sky  50%").
std::string LayerRowLabel(const Layer& layer);

// The ids of the layers whose `visible` flag is clear, in layer order: what a
// view's own list starts from when "Own visibility" is ticked.
std::vector<int32_t> HiddenLayerIds(const Document& document);

// A visibility click in a view with its own list: every copy of the id is
// removed, and it is appended when the layer was shown, so it becomes hidden.
void ToggleOwnHidden(std::vector<int32_t>& hiddenLayers, int32_t id);

}  // namespace qrl
