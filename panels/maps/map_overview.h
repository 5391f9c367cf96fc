#pragma once
// The map overview drawn over a map canvas in place of the map, while
// MapOverviewState::onCanvas is on (View > Map overview on the canvas).
struct ImDrawList;

namespace qrl {

class App;
struct View;

// Draws the overview of the view's map stretched over the screen rectangle
// (x0, y0)-(x1, y1), the map's place on the screen; nothing without one.
void DrawMapOverviewOnCanvas(App& app, View* view, ImDrawList* draw, float x0, float y0, float x1, float y1);

}  // namespace qrl
