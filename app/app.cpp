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
#include "app/models/model_module.h"
#include "app/module_host.h"
#include "app/picture/picture_module.h"
#include "app/palettes/palette_module.h"
#include "app/tilesets/tilesets_module.h"
#include "app/sprites/sprite_module.h"
#include "base/version.h"
#include "app/games/game_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"


namespace qrl {

bool g_customTitleBar = true;

App::App() {
  lifeCycle = std::make_unique<LifeCycle>(*this);
  lifeCycle->MakeParts();
}

App::~App() {
  // The modules made with the modules' context go before the module host
  // that keeps it (the App's last member, so otherwise the first to go), in
  // the order their members would take; the sprite module first, then the
  // models and the file module, as they keep references to the others, then the export
  // module, which keeps references to the palette, machine and map modules;
  // the script module after the file, plugin and game modules that keep it;
  // the map module once the modules that keep a reference to it are gone.
  sprites.reset();
  models.reset();
  files.reset();
  exporting.reset();
  tilesets.reset();
  mapObjects.reset();
  machines.reset();
  palettes.reset();
  selection.reset();
  maps.reset();
  picture.reset();
  plugins.reset();
  games.reset();
  scripts.reset();
  online.reset();
  pictureExtras.reset();
  filtering.reset();
}

double App::UiTime() const { return shell.hooks.uiClock ? shell.hooks.uiClock() : 0.0; }

bool App::InitHeadless(const HeadlessOptions& options) { return lifeCycle->InitHeadless(options); }

void App::Shutdown() { lifeCycle->Shutdown(); }


std::string AppVersionText() { return std::string(QuorelVersion()) + " (Linux build)"; }

std::string AppVersion() {
  const std::string text = AppVersionText();
  return text.substr(0, text.find(' '));
}

void App::SaveSettingsNow() { lifeCycle->SaveSettings(); }

}  // namespace qrl
