/*
 * Turns a view's zoom step, pan and pointer into the numbers that drawing, hit testing and the
 * status line need. A picture pixel p lies at pan + p * scale on the area, and the functions here
 * solve that one relation for the pan, the pixel or the visible range. LayOutView and ZoomViewTo
 * write the view's zoom and pan; the others only read them. Each pan set here is floored to a
 * whole screen pixel.
 */
#include "app/canvas_view_maths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/session.h"

namespace qrl {

namespace {

// The factors must rise, because FitZoomStep takes the first fit found from the top. Those below 1
// are 1 over a whole number, which VisibleRegion turns into its sampling step.
constexpr float kZoomFactors[kZoomStepCount] = {1.0f / 16, 1.0f / 8, 0.25f, 0.5f, 1,  2,  3,  4,
                                                6,         8,         12,    16,   24, 32, 48, 64};

// The smallest canvas area, each way, that fitting and zoom requests act on.
constexpr float kSmallestArea = 32;

// The head of the canvas the view shows: its size, mode and palettes,
// whatever its kind.
const CanvasHead* DocumentOf(const View& view) { return view.session ? &view.session->Head() : nullptr; }

// The clamp also keeps the scale above zero, so dividing by it is sound whatever the mode holds.
float PixelWidth(const CanvasHead* d) { return d ? float(std::clamp(d->mode.pixelWidth, 1, 4)) : 1.0f; }
float PixelHeight(const CanvasHead* d) { return d ? float(std::clamp(d->mode.pixelHeight, 1, 4)) : 1.0f; }

}  // namespace

float ZoomFactor(int32_t step) { return kZoomFactors[std::clamp(step, 0, kZoomStepCount - 1)]; }

PixelScale ViewPixelScale(const View& view) {
  const CanvasHead* d = DocumentOf(view);
  const float f = ZoomFactor(view.zoom);
  return {f * PixelWidth(d), f * PixelHeight(d)};
}

void ZoomViewTo(View& view, int32_t step, float x, float y) {
  step = std::clamp(step, 0, kZoomStepCount - 1);
  if (step == view.zoom) return;
  const CanvasHead* d = DocumentOf(view);
  const float pw = PixelWidth(d), ph = PixelHeight(d);
  const float f0 = ZoomFactor(view.zoom), f1 = ZoomFactor(step);
  // The old factor first turns the point into picture pixels, then the new one places it again.
  // From 6x to 8x with square pixels, x = 411 and pan 13: 398 / 6 * 8 is about 530.67, so the pan
  // becomes floor(-119.67) = -120.
  view.panX = std::floor(x - (x - view.panX) / (pw * f0) * (pw * f1));
  view.panY = std::floor(y - (y - view.panY) / (ph * f0) * (ph * f1));
  view.zoom = step;
  view.fit = false;
}

int32_t FitZoomStep(const CanvasHead& document, float width, float height, float margin) {
  const float pw = PixelWidth(&document), ph = PixelHeight(&document);
  // The margin is the total for an axis, not for each side. A 320 x 200 picture with pixels 2 wide
  // in 1000 x 700, margin 48, needs 1280 of 952 across at 2x, but 640 at 1x, so step 4 is
  // returned.
  for (int32_t s = kZoomStepCount - 1; s >= 0; --s)
    if (document.width * pw * ZoomFactor(s) <= width - margin && document.height * ph * ZoomFactor(s) <= height - margin)
      return s;
  return 0;
}

void LayOutView(View& view, float width, float height, float margin) {
  const CanvasHead* document = DocumentOf(view);
  if (!document) return;
  if (view.fitRequest) {
    view.fitRequest = false;
    view.fit = true;
    // Zero never equals a side above the smallest area, so the fit below runs even at an unchanged
    // size, or waits for the first area that is large enough.
    view.lastWidth = view.lastHeight = 0;
  }
  const bool big = width > kSmallestArea && height > kSmallestArea;
  if (view.fit && big && (width != view.lastWidth || height != view.lastHeight)) {
    view.zoom = FitZoomStep(*document, width, height, margin);
    // Read after the zoom is set, since the scale depends on it.
    const PixelScale s = ViewPixelScale(view);
    view.panX = std::floor(0.5f * (width - document->width * s.x));
    view.panY = std::floor(0.5f * (height - document->height * s.y));
    view.lastWidth = width;
    view.lastHeight = height;
  }
  // Coming after the fit, a zoom request overrides it when both are pending.
  if (view.zoomRequest && big) {
    view.zoomRequest = false;
    view.fit = false;
    view.zoom = std::clamp(view.requestedZoom, 0, kZoomStepCount - 1);
    const PixelScale s = ViewPixelScale(view);
    view.panX = std::floor(width / 2 - s.x * view.requestX);
    view.panY = std::floor(height / 2 - s.y * view.requestY);
  }
}

void PixelAt(const View& view, float x, float y, int32_t& px, int32_t& py) {
  const PixelScale s = ViewPixelScale(view);
  // Floor, not truncation: half a pixel left of the picture must give -1, not 0.
  px = int32_t(std::floor((x - view.panX) / s.x));
  py = int32_t(std::floor((y - view.panY) / s.y));
}

CanvasRegion VisibleRegion(const View& view, float areaWidth, float areaHeight) {
  CanvasRegion r;
  const CanvasHead* d = DocumentOf(view);
  if (!d || d->width < 1 || d->height < 1) return r;
  const float f = ZoomFactor(view.zoom);
  const PixelScale s = ViewPixelScale(view);
  r.step = f < 1.0f ? std::max(1, int32_t(std::lround(1.0f / f))) : 1;
  // The first and last visible pixels, both inclusive. At 8x with pan -1003 and an area 200 wide,
  // floor(125.375) = 125 and ceil(150.375) - 1 = 150.
  const int32_t x0 = std::max(0, int32_t(std::floor(-view.panX / s.x)));
  const int32_t y0 = std::max(0, int32_t(std::floor(-view.panY / s.y)));
  const int32_t x1 = std::min(d->width - 1, int32_t(std::ceil((areaWidth - view.panX) / s.x)) - 1);
  const int32_t y1 = std::min(d->height - 1, int32_t(std::ceil((areaHeight - view.panY) / s.y)) - 1);
  if (x1 < x0 || y1 < y0) return r;
  // Aligning to the step keeps the same picture pixels sampled while the view pans. The size is
  // rounded up: with step 4 and pixels 5 to 20 visible, the origin is 4 and the width (21 - 4 + 3)
  // / 4 = 5.
  r.originX = x0 / r.step * r.step;
  r.originY = y0 / r.step * r.step;
  r.width = (x1 + 1 - r.originX + r.step - 1) / r.step;
  r.height = (y1 + 1 - r.originY + r.step - 1) / r.step;
  return r;
}

std::string CanvasStatusText(const View& view, uint32_t layerMask, const MapStatus* map) {
  const CanvasHead* d = DocumentOf(view);
  if (!d) return {};
  const Document* picture = view.session->document.get();
  std::string text;
  char buffer[256];
  if (view.inside && map) {
    // A map's pixels are its tiles': the cell and its tile say more than a colour.
    std::snprintf(buffer, sizeof buffer, "%d, %d    ", int(view.pointerX), int(view.pointerY));
    text += buffer;
    if (map->onCell) {
      std::snprintf(buffer, sizeof buffer, "cell %d, %d    ", int(map->column), int(map->row));
      text += buffer;
      text += map->tile < 0 ? std::string("no tile    ") : "tile " + std::to_string(map->tile) + "    ";
    }
  } else if (view.inside && picture) {
    int32_t x = view.pointerX, y = view.pointerY;
    if (picture->wrapAround && d->width > 0 && d->height > 0) {
      // The remainder of a negative number is negative in C++, hence the second round: -5 in a
      // width of 8 gives -5, then 3.
      x = ((x % d->width) + d->width) % d->width;
      y = ((y % d->height) + d->height) % d->height;
    }
    std::snprintf(buffer, sizeof buffer, "%d, %d    colour %d    ", x, y, int(picture->ColourAt(x, y, layerMask)));
    text += buffer;
  }
  const int32_t percent = int32_t(std::floor(ZoomFactor(view.zoom) * 100.0f));
  const std::string layer = map                                               ? map->layer
                            : picture && picture->ActiveLayer() ? picture->ActiveLayer()->name
                                                                : "";
  std::string palette;
  // The check for an empty list also keeps the clamp's upper bound from falling below zero.
  if (!d->palettes.empty())
    palette = d->palettes[size_t(std::clamp(view.paletteSet, 0, int32_t(d->palettes.size()) - 1))].name;
  std::snprintf(buffer, sizeof buffer, "%d%%    %d x %d    ", percent, d->width, d->height);
  text += buffer;
  text += layer + "    palette " + palette + (view.cycling ? " (cycling)" : "");
  return text;
}

}  // namespace qrl
