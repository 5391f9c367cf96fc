#pragma once
// The References, Properties and Property types windows, drawn from the
// active canvas and `app.pictureExtras->references` / `app.pictureExtras->properties`,
// and what the canvas windows draw over a picture of the picture extras
// (panels/picture_extras/picture_extras_overlays.cpp).

struct ImDrawList;

namespace qrl {

class App;
struct View;

namespace picture_extras_windows {

void DrawReferencesWindow(App& app);
void DrawPropertiesWindow(App& app);
void DrawTypesWindow(App& app);
// The reference images over a canvas window: canvas pixel (0, 0) at
// (originX, originY), the zoom across and down; the Animated move and
// Camera move windows' paths and frames over the canvas in front while
// they are open.
void DrawReferenceImages(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX,
                         float zoomY);
void DrawMoveOverlay(const App& app, ImDrawList* draw, float originX, float originY, float zoom);
void DrawCameraMoveOverlay(const App& app, ImDrawList* draw, float originX, float originY, float zoom);

}  // namespace picture_extras_windows
}  // namespace qrl
