#pragma once
// The animation windows, drawn from the App and `app.pictureExtras->animation`: the
// Frames window, the Timeline, the animated move, the camera move, the
// storyboard and the morph brush.

namespace qrl {

class App;
struct Brush;

namespace animation_panels {

// The Frames window (panels/animation/frames_panel.cpp).
void DrawFramesWindow(App& app);
// The Timeline window (panels/animation/timeline_window.cpp).
void DrawTimelineWindow(App& app);
// The animation helpers' windows (panels/animation/animation_windows.cpp).
void DrawAnimatedMoveWindow(App& app);
void DrawCameraMoveWindow(App& app);
void DrawStoryboardWindow(App& app);
void DrawMorphBrushWindow(App& app);
// One row of the morph brush window: the brush kept in `slot`.
void DrawMorphBrushRow(App& app, const char* name, Brush& slot, bool& set);

}  // namespace animation_panels
}  // namespace qrl
