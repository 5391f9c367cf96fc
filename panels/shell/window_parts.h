#pragma once
// The window side's own state that the App holds as one member
// (`App::window`): the renderer, the graphics card's passes and the panels'
// structs. The App's header only names the type, so that headless code never
// needs these headers; a file that reaches a part includes this one.
#include "panels/animation/animation_windows.h"
#include "panels/animation/frames_panel.h"
#include "panels/dock_space.h"
#include "panels/history/history_panel.h"
#include "panels/layers/layers_window.h"
#include "panels/palettes/colour_cycling_panel.h"
#include "panels/palettes/copper_window.h"
#include "panels/palettes/palette_panel.h"
#include "panels/picture_extras/properties_panel.h"
#include "panels/picture_extras/references_panel.h"
#include "panels/welcome_panel.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

namespace qrl {

struct WindowParts {
  Renderer renderer;
  GpuPipeline pipeline;
  DockSpace dock;                     // the panel areas
  WelcomePanel welcome;               // the start window
  ColourCyclingPanel colourCycling;
  CopperWindow copperWindow;
  LayersWindow layersWindow;
  PalettePanel palettePanel;          // the Palette window and library
  ReferencesPanel references;
  PropertiesPanel properties;
  AnimationWindows animation;         // the animation helpers' windows
  FramesPanel framesPanel;
  HistoryPanel historyPanel;
};

}  // namespace qrl
