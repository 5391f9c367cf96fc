#include "app/app.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/files/file_openers.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/map_objects/map_objects_module.h"
#include "app/exports/export_module.h"
#include "app/filters/filter_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/machines/machine_module.h"
#include "app/model_module.h"
#include "app/picture/picture_module.h"
#include "app/palettes/palette_module.h"
#include "app/tilesets/tilesets_module.h"
#include "app/sprites/sprite_module.h"
#include "base/version.h"
#include "app/games/game_module.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "commands/app/app_command_frame.h"

#include <cstdio>

#include "panels/shell/window_parts.h"
#include "platform/clipboard.h"
#include "platform/folders.h"

namespace qrl {

bool g_customTitleBar = true;

namespace {

const char* KindWord(App::MessageKind kind) {
  switch (kind) {
    case App::MessageKind::Warning: return "warning";
    case App::MessageKind::Error: return "error";
    default: return "note";
  }
}

}  // namespace

App::App()
    : windowParts_(std::make_unique<WindowParts>()), window(*windowParts_) {
  showMessage = [](MessageKind kind, const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s (%s): %s\n", caption.c_str(), KindWord(kind), text.c_str());
  };
  askYesNoCancel = [](const std::string&, const std::string&) { return Answer::Cancel; };
  openExternal = OpenWithDesktop;
  models = std::make_unique<ModelModule>(*this);
  picture = std::make_unique<PictureModule>(*this);
  mapObjects = std::make_unique<MapObjectModule>(*this);
  exporting = std::make_unique<ExportModule>(*this);
  filtering = std::make_unique<FilterModule>(*this);
  pictureExtras = std::make_unique<PictureExtrasModule>(*this);
  machines = std::make_unique<MachineModule>(*this);
  palettes = std::make_unique<PaletteModule>(*this);
  tilesets = std::make_unique<TileSetModule>(*this);
  sprites = std::make_unique<SpriteModule>(*this);
  files = std::make_unique<FileModule>(*this);
  online = std::make_unique<OnlineModule>(*this);
  games = std::make_unique<GameModule>(*this);
  plugins = std::make_unique<PluginModule>();
  scripts = std::make_unique<ScriptModule>(*this);
  maps = std::make_unique<MapModule>(*this);
  RegisterModuleFileKinds();
}

App::~App() = default;

double App::UiTime() const { return uiClock ? uiClock() : 0.0; }

bool App::InitHeadless(const HeadlessOptions& options) {
  if (ready) return true;
  if (options.loadSettings) {
    settings.Load();
    layoutIniPath = UserDataDir() / "layout.ini";
    machines->folder = UserDataDir() / "Systems";
  }
  keepSettings_ = options.loadSettings;
  StartShared(options.registerCommands, options.firstCanvas);
  ready = true;
  return true;
}

void App::StartShared(bool registerCommands, bool firstCanvas) {
  files->InstallPlatformHooks();
  ApplyGridDefaults();
  maps->grid.settings = ParseMapGridSettings(settings.map_overlay);
  LoadUserSystems();
  if (firstCanvas) MakeFirstCanvas();
  if (registerCommands) {
    RegisterCommands();
    RegisterScriptCommands();
    games->RegisterCommands();
    RegisterModelCommands();
    RegisterVoxelCommands();
    RegisterSheetCommands();
    RegisterObjectCommands();
    RegisterTileAnimationCommands();
    RegisterRandomTileCommands();
    RegisterTileCollisionCommands();
    RegisterAutomapCommands();
    RegisterStampCommands();
    RegisterPictureKindCommands();
    exporting->printing.Register(*this);
    appcmd::AddInvokeSteps(*this);
  }
  registry.on_finished = [this](const std::string& line, const cmd::Result& result) {
    lastCommandLine = line;
    lastCommandResult = result;
  };
  BuildScriptEngine();
  scripts->RunScriptStartSwitches();
  LoadPlugins();
}

void App::StartAfterFirstFrame() {
  if (!ready) return;
  ListAutosaves();
  NoteUpdateInstalled();
  StartUpdateCheck("automatic");
  StartMcp();
  // The recovery window, when there is work to offer back, shows in the next frame.
  frameState.frameRequested = true;
}

void App::MakeFirstCanvas() {
  if (machines->systems.empty()) LoadUserSystems();
  const SystemProfile& system = machines->systems[size_t(FindSystemIndex(machines->systems, settings.last_system))];
  const ScreenMode mode = system.modes.empty()
                              ? StandardScreenMode()
                              : system.modes[size_t(system.FindMode(settings.last_mode))];
  Session* session = AddSession(MakeDocument(system, mode));
  session->isStartCanvas = true;
  NewView(session, nullptr);
}

void App::Shutdown() {
  if (!ready) return;
  online->StopMcp();
  plugins->Release();
  if (keepSettings_) {
    std::string error;
    settings.Save(error);  // a settings file that cannot be written is not worth a box at exit
  }
  jobs.StopAll();
  ReleaseClipboard();  // hands an owned picture to the clipboard manager
  files->WaitForAutosave();
  files->autosave.ReleaseLock();
  workspace.pendingCloses.clear();
  activeView = workspace.previousView = workspace.focusView = nullptr;
  workspace.overlayDocument = nullptr;
  playback.Stop();
  views.clear();
  sessions.clear();
  if (releaseWindowSide) releaseWindowSide();
  releaseWindowSide = nullptr;
  ready = false;
}

bool App::NeedsFrames() const {
  const FrameState& f = frameState;
  if (f.frameRequested || f.themeDirty || f.fontsDirty || f.resetLayout || window.dock.rebuildLayout ||
      !workspace.pendingCloses.empty() || workspace.focusFrames > 0 || jobs.Busy() || files->autosave.copying ||
      messageBoxes.AnswersWaiting() || online->assistant.busy || online->assistant.ModelsAsked())
    return true;
  for (const auto& view : views)
    if (view->cycling) return true;
  return false;
}

void App::AdvancePlayback(double milliseconds) { playback.Advance(*this, milliseconds); }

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
  if (!keepSettings_) return;
  std::string error;
  if (!settings.Save(error)) SetStatus(error);
}

Session* App::ReplaceableStartCanvas() const {
  if (sessions.size() != 1) return nullptr;
  const Session* s = sessions[0].get();
  if (!s->isStartCanvas || !s->document || !s->document->path.empty() || s->document->changed) return nullptr;
  // An open stroke counts as something to undo.
  if (!s->undo.UndoList().empty() || !s->undo.RedoList().empty() || s->undo.StrokeOpen()) return nullptr;
  if (tools.strokeActive && tools.strokeView && tools.strokeView->session == s) return nullptr;
  return sessions[0].get();
}

}  // namespace qrl
