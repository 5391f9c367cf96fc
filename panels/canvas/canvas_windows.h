#pragma once
// The canvas windows and the render pass that fills their pictures, drawn
// from the App's views and sessions.

#include <imgui.h>

namespace qrl {

class App;
struct PictureOnScreen;
class Selection;
struct Session;
struct View;

namespace canvas_windows {

// Every open canvas window, then one of them (panels/canvas/canvas_window.cpp).
void DrawCanvasWindows(App& app);
void DrawCanvasWindow(App& app, View* view);
// Begin draws a window's background as the first rectangle of its list
// (colour `background`). Where an opaque fill drawn later (`fill`, its
// rectangle as clipped, in whole pixels, `fillMin` to `fillMax`) covers the
// top of it across its whole width, the background is kept only below the
// fill: the same pixels, one layer fewer over most of the window, which a
// software driver draws at the swap. Anything else leaves the list as it is.
void KeepBackgroundBelowFill(ImDrawList& draw, ImU32 background, const ImVec2& fillMin, const ImVec2& fillMax,
                             ImU32 fill);
// The cell grid and the cells' marks over a picture.
void DrawCellOverlay(App& app, View* view, ImDrawList* draw, const PictureOnScreen& picture);
// Sets the view's render region from the screen place of canvas pixel (0, 0),
// the zoom and the clip rectangle, and draws the rendered texture
// (panels/canvas/canvas_image.cpp).
void DrawCanvasImage(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                     float clipX0, float clipY0, float clipX1, float clipY1);
// The render pass: every view's picture composited into its target
// (panels/canvas/canvas_render_pass.cpp).
void RenderCanvases(App& app);
// A selection's outline: white, with black dashes that crawl at 12 pixels a
// second, for a grid of cells of scaleX x scaleY screen pixels from
// (originX, originY).
void DrawSelectionOutline(const Selection& selection, ImDrawList* draw, float originX, float originY, float scaleX,
                          float scaleY);

}  // namespace canvas_windows
}  // namespace qrl
