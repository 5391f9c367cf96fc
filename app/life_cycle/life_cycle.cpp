// The App's start, its first frame, its frames' need and its shutdown.
#include "app/life_cycle/life_cycle.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/exports/export_module.h"
#include "app/files/files_module.h"
#include "app/filters/filter_module.h"
#include "app/games/game_module.h"
#include "app/machines/machine_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_strokes.h"
#include "app/maps/maps_module.h"
#include "app/models/model_module.h"
#include "app/module_host.h"
#include "app/online/online_module.h"
#include "app/palettes/palette_module.h"
#include "app/picture/picture_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/selection/selection_module.h"
#include "app/sprites/sprite_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tilesets/tilesets_module.h"
#include "platform/clipboard.h"
#include "platform/folders.h"
#include "platform/settings_writer.h"
#include "plugins/plugin_manager.h"

namespace qrl {

namespace {

// The script engine, what the start switches ask of it, and the plugins.
void StartScripts(App& app, bool engineNow) {
  if (engineNow || !app.scripts->engine) app.scripts->BuildScriptEngine();
  app.scripts->RunScriptStartSwitches();
  app.plugins->Load();
}

// Plugins in their folder, to be loaded before the window's first frame: they
// may add to it, or answer the opening of the file the program started with.
bool PluginsWaiting() {
  std::error_code ec;
  return !std::filesystem::is_empty(PluginsFolder(), ec) && !ec;
}

const char* KindWord(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return "warning";
    case MessageKind::Error: return "error";
    default: return "note";
  }
}

}  // namespace

void LifeCycle::MakeParts() {
  App& app = app_;
  app.shell.hooks.showMessage = [](MessageKind kind, const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s (%s): %s\n", caption.c_str(), KindWord(kind), text.c_str());
  };
  app.shell.hooks.askYesNoCancel = [](const std::string&, const std::string&) { return MessageAnswer::Cancel; };
  app.shell.hooks.openExternal = OpenWithDesktop;
  ModuleContext& context = ModuleHost::Of(app).Context();
  // Made first: the modules below take them (the selection module takes the
  // picture and map modules, the map-object module the map module, the
  // tile-set module the map and map-object modules), and
  // the tools' state the strokes module keeps, at construction. The sprite
  // module, which takes the picture, export, file and map modules, is made
  // last. The strokes module, made before the modules it works with, is
  // handed them once they are made.
  app.strokes = std::make_unique<StrokeModule>(context);
  app.picture = std::make_unique<PictureModule>(context, app.strokes->tools, app.strokes->edit);
  app.maps = std::make_unique<MapModule>(context, app.strokes->tools, app.strokes->edit);
  app.selection = std::make_unique<SelectionModule>(context, *app.strokes, *app.picture, *app.maps);
  app.models = std::make_unique<ModelModule>(context, app.strokes->tools, app.strokes->edit, *app.picture,
                                             *app.selection);
  app.filtering = std::make_unique<FilterModule>(context, app.strokes->tools);
  app.pictureExtras = std::make_unique<PictureExtrasModule>(context, app.strokes->tools, app.strokes->edit, *app.strokes);
  app.palettes = std::make_unique<PaletteModule>(context, app.strokes->tools, *app.selection);
  app.mapObjects = std::make_unique<MapObjectModule>(context, app.strokes->tools, app.strokes->edit, *app.maps);
  app.tilesets = std::make_unique<TileSetModule>(context, app.strokes->tools, app.strokes->edit, *app.maps,
                                                 *app.mapObjects);
  // The map tools reach the modules made after the map module that take it.
  app.maps->ReachLaterModules(*app.mapObjects, *app.tilesets, *app.selection);
  app.machines = std::make_unique<MachineModule>(context, app.strokes->tools, *app.palettes);
  app.strokes->Connect(*app.picture, *app.selection, *app.filtering, *app.pictureExtras, *app.machines);
  // The canvas tools are there from the App's making (a bare App paints too):
  // the strokes module adds the picture tools and the map module's strokes
  // the map tools, each once the modules they reach are made.
  app.strokes->RegisterTools(context);
  RegisterMapTools(context, *app.maps);
  app.online = std::make_unique<OnlineModule>(context);
  app.scripts = std::make_unique<ScriptModule>(context, app.strokes->tools);
  app.games = std::make_unique<GameModule>(context, *app.scripts);
  app.plugins = std::make_unique<PluginModule>(context, *app.scripts);
  app.exporting = std::make_unique<ExportModule>(context, *app.machines, *app.maps, *app.palettes);
  app.canvases = std::make_unique<CanvasModule>(app);
  app.files = std::make_unique<FileModule>(context, app.strokes->tools, *app.selection, *app.picture, *app.palettes,
                                           *app.scripts, *app.canvases, *app.exporting);
  app.sprites = std::make_unique<SpriteModule>(context, *app.picture, *app.exporting, *app.files, *app.maps);
  AddModuleFileKinds(app);
  AddBuiltInPanels(app);
}

bool LifeCycle::InitHeadless(const HeadlessOptions& options) {
  App& app = app_;
  if (ready) return true;
  if (options.loadSettings) {
    app.settings.Load();
    layoutIniPath = UserDataDir() / "layout.ini";
    app.machines->folder = UserDataDir() / "Systems";
  }
  keepSettings = options.loadSettings;
  StartShared(options.registerCommands, options.firstCanvas);
  ready = true;
  return true;
}

void LifeCycle::StartShared(bool registerCommands, bool firstCanvas) {
  App& app = app_;
  app.files->InstallPlatformHooks();
  app.files->ApplyGridDefaults();
  app.maps->grid.settings = ParseMapGridSettings(app.settings.map_overlay);
  app.machines->LoadUserSystems();
  if (firstCanvas) MakeFirstCanvas();
  ModuleHost::Start(app, registerCommands);
  app.commands.registry.on_finished = [&app](const std::string& line, const cmd::Result& result) {
    app.commands.lastCommandLine = line;
    app.commands.lastCommandResult = result;
    app.canvases->NoticeOutsideChanges();
  };
  // With a window and no plugins, the script engine is built once the first
  // frame is shown (StartAfterFirstFrame); a script run before builds it then.
  if (!app.shell.mainWindow || PluginsWaiting()) StartScripts(app, true);
}

void LifeCycle::StartAfterFirstFrame() {
  App& app = app_;
  if (!ready) return;
  if (!app.plugins->manager) StartScripts(app, false);
  app.files->ListAutosaves();
  app.online->NoteUpdateInstalled();
  app.online->StartUpdateCheck("automatic");
  app.online->StartMcp();
  // The recovery window, when there is work to offer back, shows in the next frame.
  app.shell.frameState.frameRequested = true;
}

void LifeCycle::MakeFirstCanvas() {
  App& app = app_;
  if (app.machines->systems.empty()) app.machines->LoadUserSystems();
  const std::vector<SystemProfile>& systems = app.machines->systems;
  const SystemProfile& system = systems[size_t(FindSystemIndex(systems, app.settings.last_system))];
  const ScreenMode mode = system.modes.empty()
                              ? StandardScreenMode()
                              : system.modes[size_t(system.FindMode(app.settings.last_mode))];
  Session* session = app.AddSession(MakeDocument(system, mode));
  session->isStartCanvas = true;
  app.NewView(session, nullptr);
}

void LifeCycle::Shutdown() {
  App& app = app_;
  if (!ready) return;
  app.online->StopMcp();
  app.plugins->Release();
  if (keepSettings) {
    SaveSettings(true);  // a settings file that cannot be written is not worth a box at exit
  }
  app.lifeCycle->jobs.StopAll();
  ReleaseClipboard();  // hands an owned picture to the clipboard manager
  app.files->WaitForAutosave();
  app.files->autosave.ReleaseLock();
  Workspace& workspace = app.workspace;
  workspace.pendingCloses.clear();
  app.workspace.activeView = workspace.previousView = workspace.focusView = nullptr;
  workspace.overlayDocument = nullptr;
  app.picture->playback.Stop();
  app.workspace.views.clear();
  app.workspace.sessions.clear();
  if (app.shell.hooks.releaseWindowSide) app.shell.hooks.releaseWindowSide();
  app.shell.hooks.releaseWindowSide = nullptr;
  ready = false;
}

LifeCycle::LifeCycle(App& app) : app_(app) {}

LifeCycle::~LifeCycle() = default;

void LifeCycle::SaveSettings(bool wait) {
  if (!keepSettings) return;
  if (!settingsWriter_) {
    settingsWriter_ = std::make_unique<SettingsWriter>();
    settingsWriter_->WaitForMeAtCrash();
  }
  settingsWriter_->Write(UserDataDir() / "settings.ini", app_.settings.ToText());
  std::string error;
  if (wait)
    FlushSettings(error);
  else
    ReportSettingsFailure();
}

bool LifeCycle::FlushSettings(std::string& error) {
  error.clear();
  if (settingsWriter_ && !settingsWriter_->Flush(error)) app_.SetStatus(error);
  return error.empty();
}

void LifeCycle::ReportSettingsFailure() {
  if (!settingsWriter_) return;
  const std::string error = settingsWriter_->TakeError();
  if (!error.empty()) app_.SetStatus(error);
}

bool LifeCycle::NeedsFrames() const {
  const App& app = app_;
  const FrameState& f = app.shell.frameState;
  const bool windowWants = app.shell.hooks.windowWantsFrame && app.shell.hooks.windowWantsFrame();  // a layout to build
  if (f.frameRequested || f.themeDirty || f.fontsDirty || f.resetLayout || windowWants ||
      !app.workspace.pendingCloses.empty() || app.workspace.focusFrames > 0 || app.lifeCycle->jobs.Busy() ||
      app.files->autosave.copying || app.shell.messageBoxes.AnswersWaiting() || app.online->assistant.busy ||
      app.online->assistant.ModelsAsked() || app.scripts->NeedsFrames())
    return true;
  for (const auto& view : app.workspace.views)
    if (view->cycling) return true;
  return false;
}

}  // namespace qrl
