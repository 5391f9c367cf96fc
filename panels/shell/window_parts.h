#pragma once
// The window side's own state: the renderer, the graphics card's passes and
// the panels' structs. The window side makes it when it first reaches it
// (`Window(app)`) and the App's shell keeps it (`Shell::windowParts`, of a
// type the shell only names), so that no source of app/ needs these headers;
// a window-side file that reaches a part includes this one. The panels' state that the core side
// reads too (the palette library, copper, reference images, animation
// helpers) is held by the modules instead (app/palettes/, app/picture_extras/).
#include <iosfwd>

#include "panels/animation/frames_panel.h"
#include "panels/dock_space.h"
#include "panels/history/history_panel.h"
#include "panels/layers/layers_window.h"
#include "panels/palettes/colour_cycling_panel.h"
#include "panels/welcome_panel.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

namespace qrl {

class App;

struct WindowParts {
  Renderer renderer;
  GpuPipeline pipeline;
  DockSpace dock;                     // the panel areas
  WelcomePanel welcome;               // the start window
  ColourCyclingPanel colourCycling;
  LayersWindow layersWindow;
  FramesPanel framesPanel;
  HistoryPanel historyPanel;
};

// The App's window-side parts, made the first time they are asked for.
WindowParts& Window(App& app);

// Where the panels drew in the last frame, as lines of words for a test that
// drives the program (app/canvas_window.h): "box cycling", "framespanel",
// "opacitybox", one "layerrow" a row, and "focusedwindow" with the name of
// the window that has the keys.
void WriteWindowTestState(const WindowParts& parts, std::ostream& out);

}  // namespace qrl
