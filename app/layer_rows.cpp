/*
 * Turns a document's layers into the texts and ids a list of them shows, and edits a hidden-id
 * list in place; nothing is kept between calls.
 */
#include "app/layer_rows.h"

#include <algorithm>

#include "document/compositing.h"

namespace qrl {

// Adding half the divisor rounds to nearest: 128 gives (25600 + 255) / 510 = 50.
int32_t OpacityPercent(uint8_t opacity) { return (int32_t(opacity) * 100 * 2 + 255) / (2 * 255); }

uint8_t OpacityFromPercent(int32_t percent) {
  // Clamped first, so 150 counts as 100 and gives 255; 50 gives 12800 / 100 = 128.
  const int32_t p = std::clamp(percent, 0, 100);
  return uint8_t(std::min(255, (p * 255 + 50) / 100));
}

std::string LayerRowLabel(const Layer& layer) {
  std::string label = layer.name;
  if (layer.kind == LayerKind::Objects) label += "  (objects)";
  // An adjustment layer's label ends here, whatever its blend mode and opacity.
  if (layer.kind == LayerKind::Adjustment) return label + "  (adjustment)";
  if (layer.opacity == 255 && layer.blend == BlendMode::Normal) return label;
  label += "  ";
  if (layer.blend != BlendMode::Normal) label += BlendModeName(layer.blend);
  if (layer.opacity < 255) {
    if (layer.blend != BlendMode::Normal) label += " ";
    label += std::to_string(OpacityPercent(layer.opacity)) + "%";
  }
  return label;
}

std::vector<int32_t> HiddenLayerIds(const Document& document) {
  std::vector<int32_t> ids;
  for (const Layer& layer : document.layers)
    if (!layer.visible) ids.push_back(layer.id);
  return ids;
}

void ToggleOwnHidden(std::vector<int32_t>& hiddenLayers, int32_t id) {
  // Read before the erase, after which the id would be absent every time.
  const bool shown = std::find(hiddenLayers.begin(), hiddenLayers.end(), id) == hiddenLayers.end();
  hiddenLayers.erase(std::remove(hiddenLayers.begin(), hiddenLayers.end(), id), hiddenLayers.end());
  if (shown) hiddenLayers.push_back(id);
}

}  // namespace qrl
