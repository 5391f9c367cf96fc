#pragma once
// The arithmetic of a canvas window: zoom steps, zooming about a point,
// fitting, the picture pixel under the pointer, the part of the picture that
// is composited, and the status text. No window is needed for any of it, so
// each rule is checked on its own (app_tests).
#include <cstdint>
#include <string>

namespace qrl {

class Document;
struct CanvasHead;
struct View;

// Sixteen zoom steps: screen pixels per picture pixel, before the screen
// mode's pixel shape: 1/16, 1/8, 1/4, 1/2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32,
// 48, 64.
constexpr int32_t kZoomStepCount = 16;
// The step that shows one screen pixel a picture pixel (View > Actual pixels).
constexpr int32_t kActualPixelsZoom = 4;
// The factor of a step, the step clamped to 0..15.
float ZoomFactor(int32_t step);

// Screen pixels per picture pixel across (x) and down (y) at the view's zoom
// step, the screen mode's pixel shape (1 to 4 each way) included; the shape
// counts as 1 x 1 without a document.
struct PixelScale {
  float x = 1, y = 1;
};
PixelScale ViewPixelScale(const View& view);

// Sets the view's zoom step (clamped to 0..15) keeping the picture point under
// (x, y), a point measured from the canvas area's top-left corner, where it is
// on the screen, and turns fitting off. Asking for the current step changes
// nothing. Needs the view's session and document.
void ZoomViewTo(View& view, int32_t step, float x, float y);

// The highest step at which the picture, with margin m on each axis, fits an
// area of width x height; 0 when none does.
int32_t FitZoomStep(const CanvasHead& document, float width, float height, float margin);

// The view's zoom and pan for a canvas area of width x height, worked out
// before the window draws, in this order:
// - a "Fit to window" request (`fitRequest`) turns fitting on and forgets the
//   area's last size;
// - while fitting, an area of a new size (both sides above 32) gets the step
//   FitZoomStep gives with `margin`, the picture centred (the pan rounded
//   down), and its size is kept;
// - a pending zoom request (`zoomRequest`, both sides above 32) sets its step
//   (clamped) with the picture point (requestX, requestY) at the area's
//   centre (rounded down), and turns fitting off.
// Needs the view's session and document.
void LayOutView(View& view, float width, float height, float margin);

// The picture pixel under a point measured from the canvas area's top-left
// corner (not clamped to the picture).
void PixelAt(const View& view, float x, float y, int32_t& px, int32_t& py);

// The part of the picture a view composites: `step` picture pixels per target
// pixel (1, or 1 / zoom rounded when zoomed out), from `originX`, `originY`
// (the first visible picture pixel, rounded down to a multiple of the step),
// `width` x `height` target pixels covering what is visible of the picture in
// an area of areaWidth x areaHeight. Empty (0 x 0) when nothing shows.
struct CanvasRegion {
  int32_t step = 1;
  int32_t originX = 0, originY = 0;
  int32_t width = 0, height = 0;
};
CanvasRegion VisibleRegion(const View& view, float areaWidth, float areaHeight);

// The window's own status text: "x, y    colour n    " while the pointer is
// over the picture (the pixel wrapped when wrap-around painting is on), then
// "zoom%    width x height    layer    palette name" with " (cycling)" while
// the view's colours cycle. On a tile map (with `map`): "x, y    cell c, r
// tile n    " (or "no tile") in place of the colour, and the map layer.
// What the status line says of a tile map: the active layer's name, and the
// cell under the pointer with its tile (-1 for an empty cell) when the
// pointer is on that layer's grid and it is a tile layer.
struct MapStatus {
  std::string layer;
  bool onCell = false;
  int32_t column = 0, row = 0, tile = -1;
};
std::string CanvasStatusText(const View& view, uint32_t layerMask, const MapStatus* map = nullptr);

}  // namespace qrl
