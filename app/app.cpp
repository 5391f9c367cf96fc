#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/life_cycle/life_cycle.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/map_objects/map_objects_module.h"
#include "app/exports/export_module.h"
#include "app/filters/filter_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/machines/machine_module.h"
#include "app/model_module.h"
#include "app/module_host.h"
#include "app/picture/picture_module.h"
#include "app/palettes/palette_module.h"
#include "app/tilesets/tilesets_module.h"
#include "app/sprites/sprite_module.h"
#include "base/version.h"
#include "app/games/game_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/strokes/strokes_module.h"

#include "panels/animation_windows.h"
#include "panels/palettes/colour_cycling_panel.h"
#include "panels/palettes/copper_window.h"
#include "panels/dock_space.h"
#include "panels/frames_panel.h"
#include "panels/history_panel.h"
#include "panels/layers_window.h"
#include "panels/palettes/palette_panel.h"
#include "panels/properties_panel.h"
#include "panels/references_panel.h"
#include "panels/welcome_panel.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

namespace qrl {

bool g_customTitleBar = true;

struct App::WindowParts {
  Renderer renderer;
  GpuPipeline pipeline;
  DockSpace dock;
  WelcomePanel welcome;
  ColourCyclingPanel colourCycling;
  CopperWindow copperWindow;
  LayersWindow layersWindow;
  PalettePanel palettePanel;
  ReferencesPanel references;
  PropertiesPanel properties;
  AnimationWindows animation;
  FramesPanel framesPanel;
  HistoryPanel historyPanel;
};

App::App()
    : windowParts_(std::make_unique<WindowParts>()),
      renderer(windowParts_->renderer),
      pipeline(windowParts_->pipeline),
      dock(windowParts_->dock),
      welcome(windowParts_->welcome),
      colourCycling(windowParts_->colourCycling),
      copperWindow(windowParts_->copperWindow),
      layersWindow(windowParts_->layersWindow),
      palettePanel(windowParts_->palettePanel),
      references(windowParts_->references),
      properties(windowParts_->properties),
      animation(windowParts_->animation),
      framesPanel(windowParts_->framesPanel),
      historyPanel(windowParts_->historyPanel) {
  lifeCycle = std::make_unique<LifeCycle>(*this);
  lifeCycle->MakeParts();
}

App::~App() = default;

double App::UiTime() const { return hooks.uiClock ? hooks.uiClock() : 0.0; }

bool App::InitHeadless(const HeadlessOptions& options) { return lifeCycle->InitHeadless(options); }

void App::Shutdown() { lifeCycle->Shutdown(); }

void App::AdvancePlayback(double milliseconds) { picture->playback.Advance(*this, milliseconds); }

void App::SnapDrawingColours() {
  const Session* session = ActiveSession();
  const Document* document = session ? session->document.get() : nullptr;
  if (document && !session->Kind().Has(ContentPart::Map)) tools.SnapToLockedColours(*document);
}

std::string AppVersionText() { return std::string(QuorelVersion()) + " (Linux build)"; }

std::string AppVersion() {
  const std::string text = AppVersionText();
  return text.substr(0, text.find(' '));
}

void App::SaveSettingsNow() {
  if (!lifeCycle->keepSettings) return;
  std::string error;
  if (!settings.Save(error)) SetStatus(error);
}

}  // namespace qrl
