#pragma once
// The window side of games over a tile map: the scripts' overlay drawn over a
// canvas window.
#include <cstdint>

#include "app/background_jobs.h"  // ScreenBox

struct ImDrawList;

namespace qrl {

class App;
struct GameOverlayItem;
struct GpuPipeline;
struct View;

// Makes the graphics card's raycast for game views; false when the card
// can't (views are then drawn on the processor). Release before the context goes.
bool StartGameViews(const GpuPipeline& pipeline);
void ReleaseGameViews();

// Reads the game controllers through SDL into the games' pads, once a frame.
void PollPads(App& app, double time);
// The Game controllers window: the connected pads' sticks, triggers and buttons.
void DrawGameControllersWindow(App& app);

// The canvas window's frame round the active view (when several show) is
// this many screen pixels wide: items placed in the view's own pixels keep
// inside it, so none of a game's screen lies under it.
constexpr float kCanvasFrameWidth = 3.0f;
// Where an item placed in the view's own pixels stands on the screen, in the
// canvas area (x0, y0)-(x1, y1): within the frame, centred when x or y is
// left out, as big as fits at scale 0.
ScreenBox ScreenItemBox(const GameOverlayItem& item, float areaX0, float areaY0, float areaX1, float areaY1);

// Draws the overlay items the scripts queued this frame over the canvas of
// `view`, when it shows the canvas they draw over. Pass 0 draws the items
// placed in picture pixels (picture pixel (0, 0) at ox, oy on the screen, sx
// by sy screen pixels a picture pixel); pass 1 those placed in the view's own
// pixels, within the canvas area.
void DrawScriptOverlay(App& app, const View& view, ImDrawList* draw, float ox, float oy, float sx, float sy,
                       float areaX0, float areaY0, float areaX1, float areaY1, int pass);

}  // namespace qrl
