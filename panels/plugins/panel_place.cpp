#include "panels/plugins/panel_place.h"

#include <algorithm>

namespace qrl {

PanelCorner PanelBeside(const ScreenBox& front, float width, float height, const ScreenBox& area, float gap) {
  // Along the side it stands on, the panel starts level with the front
  // window, moved back into the area when that runs past its end.
  auto along = [](float start, float size, float lo, float hi) { return std::max(lo, std::min(start, hi - size)); };
  if (front.x1 + gap + width <= area.x1) return {front.x1 + gap, along(front.y0, height, area.y0, area.y1)};
  if (front.x0 - gap - width >= area.x0) return {front.x0 - gap - width, along(front.y0, height, area.y0, area.y1)};
  if (front.y1 + gap + height <= area.y1) return {along(front.x0, width, area.x0, area.x1), front.y1 + gap};
  if (front.y0 - gap - height >= area.y0) return {along(front.x0, width, area.x0, area.x1), front.y0 - gap - height};
  return {std::max(area.x0, area.x1 - width), std::max(area.y0, area.y1 - height)};
}

}  // namespace qrl
