#pragma once
// The Layers window of a picture and its sections, drawn from the App and
// `Window(app).layersWindow`.

namespace qrl {

class App;
struct Session;

namespace layers_windows {

// The Layers window (panels/layers/layers_panel.cpp); the choice of what an
// objects layer's paint goes to.
void DrawLayersWindow(App& app);
void DrawObjectPaintChoice(App& app);
// The active layer's sections: an objects layer's objects
// (panels/layers/layers_objects.cpp) and an adjustment layer's filter
// (panels/layers/layers_adjustment.cpp).
void DrawObjectsSection(App& app, Session& session);
void DrawAdjustmentSection(App& app, Session& session);

}  // namespace layers_windows
}  // namespace qrl
