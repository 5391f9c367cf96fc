#pragma once
// The arithmetic of a canvas window: zoom steps, zooming about a point,
// fitting, the picture pixel under the pointer, the part of the picture that
// is composited, and the status text. Kept apart from the window's drawing so
// that each rule can be checked on its own.
#include <cstdint>
#include <memory>
#include <string>

namespace qrl {

class App;
class Document;
struct View;

// Sixteen zoom steps: screen pixels per picture pixel, before the screen
// mode's pixel shape: 1/16, 1/8, 1/4, 1/2, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32,
// 48, 64.
constexpr int32_t kZoomStepCount = 16;
// The factor of a step, the step clamped to 0..15.
float ZoomFactor(int32_t step);

// Sets the view's zoom step (clamped to 0..15) keeping the picture point under
// (x, y), a point measured from the canvas area's top-left corner, where it is
// on the screen, and turns fitting off. Asking for the current step changes
// nothing. Needs the view's session and document.
void ZoomViewTo(View& view, int32_t step, float x, float y);

// The highest step at which the picture, with margin m on each axis, fits an
// area of width x height; 0 when none does.
int32_t FitZoomStep(const Document& document, float width, float height, float margin);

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
// the view's colours cycle.
std::string CanvasStatusText(const View& view, uint32_t layerMask);

// Test driving, only when the environment asks for it (app/canvas_test_hook.cpp):
// QUOREL_TEST_PICTURE opens MakeTestPicture as a canvas on the first call;
// QUOREL_TEST_HOOK names a folder into which every frame writes "canvas.txt"
// (each view's zoom, pan, canvas area, pointer pixel and status text) and from
// which the lines of "commands.txt" run once ("new-view", "fit",
// "screenshot PATH", "job FRACTION LINGER SECONDS" for a test job in the
// Working window, "grid W H" or "grid off" for the active canvas's grid,
// "focus VIEW FRAMES" for the App's focus request); it also writes the job
// window's state and the status message. Called once a frame before the
// canvas windows.
void RunCanvasTestHook(App& app);

// A 16 x 16 palette picture whose pixel (x, y) holds colour number
// 16 y + x, coloured (16 x + 8, 16 y + 8, 100); colour 0 is see-through.
std::unique_ptr<Document> MakeTestPicture();

}  // namespace qrl
