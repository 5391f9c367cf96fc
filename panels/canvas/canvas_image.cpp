// The canvas image of a view: which part of the canvas is rendered for the
// window (its render region, at the zoom's step), and the rendered texture
// drawn into the window: once, repeated for a wrap-around picture, or cut at
// the cell boundaries when cells are drawn apart.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/app.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/maps/map_cell_gap.h"
#include "render/canvas_textures.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/content_kind_panels.h"
#include "panels/shell/window_parts.h"

namespace qrl {

namespace {

int64_t CiFloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The first canvas pixel at or after x where a cell of size c, shifted by d,
// starts.
int64_t NextBoundary(int64_t x, int64_t c, int64_t d) { return (CiFloorDiv(x + d, c) + 1) * c - d; }

}  // namespace

void canvas_windows::DrawCanvasImage(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                                     float zoomY, float clipX0, float clipY0, float clipX1, float clipY1) {
  view->region = {};
  Session* session = view->session;
  const CanvasHead* document = session ? &session->Head() : nullptr;
  if (!document || zoomX <= 0 || zoomY <= 0) return;
  const int64_t W = document->width, H = document->height;
  const float z = ZoomFactor(view->zoom);
  const int64_t step = z < 1.0f ? std::max<int64_t>(1, std::lround(1.0f / z)) : 1;
  const float gap = float(ViewCellGap(*app.maps, *view));
  const bool gapped = z >= 1.0f && gap > 0;

  // The visible span in canvas pixels.
  int64_t x0 = int64_t(std::floor((clipX0 - originX) / zoomX)), x1 = int64_t(std::ceil((clipX1 - originX) / zoomX));
  int64_t y0 = int64_t(std::floor((clipY0 - originY) / zoomY)), y1 = int64_t(std::ceil((clipY1 - originY) / zoomY));
  if (gapped) {
    x0 = UngappedX(*app.maps, *view, clipX0 - originX, zoomX);
    x1 = UngappedX(*app.maps, *view, clipX1 - originX, zoomX) + 1;
    y0 = UngappedY(*app.maps, *view, clipY0 - originY, zoomY);
    y1 = UngappedY(*app.maps, *view, clipY1 - originY, zoomY) + 1;
  }
  const bool wrap = session->document && session->document->wrapAround && session->Kind().Has(ContentPart::Pixels) && !gapped && W >= 1 && H >= 1;
  int64_t rx0 = std::clamp<int64_t>(x0, 0, W), rx1 = std::clamp<int64_t>(x1, 0, W);
  int64_t ry0 = std::clamp<int64_t>(y0, 0, H), ry1 = std::clamp<int64_t>(y1, 0, H);
  if (wrap) {
    if (x1 - x0 < W && CiFloorDiv(x0, W) == CiFloorDiv(x1 - 1, W)) {
      rx0 = x0 - CiFloorDiv(x0, W) * W;
      rx1 = rx0 + (x1 - x0);
    } else {
      rx0 = 0, rx1 = W;
    }
    if (y1 - y0 < H && CiFloorDiv(y0, H) == CiFloorDiv(y1 - 1, H)) {
      ry0 = y0 - CiFloorDiv(y0, H) * H;
      ry1 = ry0 + (y1 - y0);
    } else {
      ry0 = 0, ry1 = H;
    }
  }
  rx0 = rx0 / step * step;
  ry0 = ry0 / step * step;
  const int64_t width = rx1 > rx0 ? (rx1 - rx0 + step - 1) / step : 0;
  const int64_t height = ry1 > ry0 ? (ry1 - ry0 + step - 1) / step : 0;
  view->region = {float(rx0), float(ry0), float(width), float(height), float(step)};
  if (width < 1 || height < 1) return;

  if (!view->target) view->target = std::make_shared<CanvasTarget>();
  CanvasTarget& target = *view->target;
  if (!target.ReserveTarget(Window(app).pipeline, int32_t(width), int32_t(height)) || !target.target) return;
  const int64_t w = std::min<int64_t>(width, target.width), h = std::min<int64_t>(height, target.height);
  // The last texel of a row may reach past the canvas's edge.
  const int64_t spanX = std::min(w * step, W - rx0), spanY = std::min(h * step, H - ry0);
  const ImTextureID texture = reinterpret_cast<ImTextureID>(intptr_t(target.target));
  const float tw = float(target.width), th = float(target.height);
  // Canvas pixels [cx0, cx1) x [cy0, cy1) of the region, drawn at screen (ax, ay).
  const auto piece = [&](int64_t cx0, int64_t cx1, int64_t cy0, int64_t cy1, float ax, float ay) {
    const ImVec2 uv0(float(cx0 - rx0) / float(step) / tw, float(cy0 - ry0) / float(step) / th);
    const ImVec2 uv1(float(cx1 - rx0) / float(step) / tw, float(cy1 - ry0) / float(step) / th);
    draw->AddImage(texture, ImVec2(ax, ay), ImVec2(ax + float(cx1 - cx0) * zoomX, ay + float(cy1 - cy0) * zoomY), uv0,
                   uv1);
  };

  if (wrap) {
    const int64_t i0 = CiFloorDiv(int64_t(std::floor((clipX0 - originX) / zoomX)), W);
    const int64_t i1 = CiFloorDiv(int64_t(std::floor((clipX1 - originX) / zoomX)), W);
    const int64_t j0 = CiFloorDiv(int64_t(std::floor((clipY0 - originY) / zoomY)), H);
    const int64_t j1 = CiFloorDiv(int64_t(std::floor((clipY1 - originY) / zoomY)), H);
    int64_t copies = 0;
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t i = i0; i <= i1 && copies < 4096; ++i, ++copies)
        piece(rx0, rx0 + spanX, ry0, ry0 + spanY, originX + float(rx0 + i * W) * zoomX,
              originY + float(ry0 + j * H) * zoomY);
    return;
  }
  if (gapped && step == 1) {
    // Cut at the cell boundaries: the kind's cells (a map's, with the active
    // layer's offset), or the picture's tile grid.
    CanvasCellCut cut;
    if (const auto cells = PanelsOf(session->Kind()).canvas.gapCells) {
      cut = cells(*session);
    } else {
      cut.width = std::max(session->gridWidth, 1);
      cut.height = std::max(session->gridHeight, 1);
    }
    const int64_t cw = cut.width, ch = cut.height, dx = cut.dx, dy = cut.dy;
    for (int64_t py = ry0; py < ry0 + spanY;) {
      const int64_t py1 = std::min(ry0 + spanY, NextBoundary(py, ch, dy));
      const float ay = originY + GappedY(*app.maps, *view, py, zoomY);
      if (ay <= clipY1 && ay + float(py1 - py) * zoomY >= clipY0)
        for (int64_t px = rx0; px < rx0 + spanX;) {
          const int64_t px1 = std::min(rx0 + spanX, NextBoundary(px, cw, dx));
          const float ax = originX + GappedX(*app.maps, *view, px, zoomX);
          if (ax <= clipX1 && ax + float(px1 - px) * zoomX >= clipX0) piece(px, px1, py, py1, ax, ay);
          px = px1;
        }
      py = py1;
    }
    return;
  }
  piece(rx0, rx0 + spanX, ry0, ry0 + spanY, originX + float(rx0) * zoomX, originY + float(ry0) * zoomY);
}

}  // namespace qrl
