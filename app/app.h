#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_version.h"
#include "app/background_jobs.h"
// The canvases' module and the life cycle are reached wherever the App is.
#include "app/canvases/canvas_module.h"
#include "app/life_cycle/life_cycle.h"
#include "app/strokes/strokes_module.h"
#include "app/exports/data_export_writer.h"
#include "app/edit_state.h"
#include "app/maps/map_strokes.h"
#include "app/canvas_view_maths.h"
#include "app/macro_state.h"
#include "app/onion_skins.h"
#include "app/paint_tools.h"
#include "app/playback.h"
#include "app/files/save_dialog_hook.h"
#include "app/user_commands.h"
#include "app/session.h"
#include "app/shell.h"
#include "app/timeline_state.h"
#include "app/workspace.h"
#include "base/int_rect.h"
#include "base/rgb.h"
#include "app/command_palette.h"
#include "commands/registry.h"
#include "document/column_scroll.h"
#include "document/machine_pictures.h"
#include "document/map_picture.h"
#include "document/session_state.h"
#include "export/export_source.h"
#include "filters/filter_engine.h"
#include "machines/system_profile.h"
#include "paint/magic_wand.h"
#include "paint/motion_paths.h"
#include "platform/settings.h"
#include "tileset/tile_animation.h"
#include "tileset/tile_collision.h"
#include "script/script_engine.h"

struct SDL_Window;
struct ImDrawList;

namespace qrl {

class MachineModule;
class PaletteModule;
class MapObjectModule;
class PictureModule;
class ModelModule;
class ExportModule;
class FilterModule;
class PictureExtrasModule;
class TileSetModule;
class SpriteModule;
class OnlineModule;
class FileModule;
class GameModule;
class PluginModule;
class ScriptModule;
class MapModule;
class SelectionModule;
class StrokeModule;
class ModuleHost;

// The one application object, the hub that the program's parts reach each
// other through. It owns everything that lives longer than a frame: the window
// side (renderer, interface), the settings, the open canvases and their
// windows, the command registry, and one member for each subsystem that keeps
// that subsystem's state beside its code (the tools' drawing state, playback,
// the title bar, the panel areas, each panel). A plain class whose members are
// open to the program's own code. Its few methods are the hub's own calls
// (the canvases, the status line, command lines, files, jobs) and the window
// side's entry points; everything else is a module's, and callers reach the
// module through its member (`app.maps->...`), never through a forwarder here.
//
// The same App runs with a window (Init, then Frame once a loop turn, then
// Shutdown) or without one (InitHeadless, then commands, then Shutdown): tests
// and the command-line bridge use it so. Without a window nothing here calls
// SDL, OpenGL or Dear ImGui; the window side plugs in through the hooks below.
//
// Construction only gives members their starting values. Main thread only:
// other threads hand work back through jobs and the MCP queue, and may call
// `wakeMainLoop`.
class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- Life cycle -------------------------------------------------------

  // Starts the window side on a made window (hidden, with an OpenGL-capable
  // surface): reads the settings, makes the OpenGL context, the Dear ImGui
  // context with its SDL and OpenGL backends and its layout file, the fonts and
  // the canvas shaders, then the start shared with InitHeadless. When OpenGL
  // 3.3 or the shaders cannot be had, shows an error box and returns false; the
  // caller then ends the program with exit code 1.
  bool Init(SDL_Window* window);
  // Starts without a window: settings, machines, the first canvas and the
  // commands (`lifeCycle`, app/life_cycle/life_cycle.h). Message boxes go to
  // `showMessage` (standard error unless set). Returns true.
  using HeadlessOptions = qrl::HeadlessOptions;
  bool InitHeadless(const HeadlessOptions& options);
  bool InitHeadless() { return InitHeadless(HeadlessOptions()); }

  // One frame of the whole interface (window side only). Returns at once when
  // the App is not ready or a frame is already running.
  void Frame();

  // Stops everything Init or InitHeadless started, saves the settings, frees
  // every view and session and releases the window side. Does nothing unless
  // ready; leaves every member destructible (`lifeCycle`).
  void Shutdown();

  // ---- The hub's own calls ------------------------------------------------
  // Everything else is the modules' own: callers reach a module through its
  // member below (`app.maps->SelectMapLayer(...)`, `app.strokes->BeginStroke(...)`),
  // and each module's header says what its calls do.

  // A new canvas "Untitled N" holding the document; a canvas window on a
  // session, made active; a canvas window closed, and its session with its
  // last window (`canvases`, app/canvases/canvas_module.h).
  Session* AddSession(std::unique_ptr<Document> document);
  View* NewView(Session* session, const View* copyFrom = nullptr);
  void CloseView(View* view);
  // The active view's session, or null.
  Session* ActiveSession() const;
  // Shows a text in the status line for 5 seconds.
  void SetStatus(const std::string& text);
  // A warning box over the main window.
  void ShowWarning(const std::string& caption, const std::string& text);
  // Runs a command line through the registry; a failure or a message goes to
  // the status line. Returns the result.
  cmd::Result RunCommandLine(const std::string& line);
  // Opening a file as File > Open does, and saving a canvas (to its own file,
  // or asking where first) (`files`, app/files/files_module.h).
  Session* OpenFile(const std::string& path);
  bool SaveSession(Session* session);
  bool SaveSessionAs(Session* session);
  // Writes the settings when they came from the user's file (never in a test
  // that read none), shortly, on the settings writer's thread
  // (LifeCycle::SaveSettings).
  void SaveSettingsNow();

  // ---- Work on other threads (app/background_jobs.h) ----------------------
  // Starts the work as the foreground job, shown in the modal "Working"
  // window with its title; dropped without a message while a job runs.
  void StartJob(const std::string& title, Work work);
  // Starts the work as a background task owned by the caller, recognised by
  // its tag; null (with a status line) when no thread could be started.
  std::unique_ptr<BgTask> StartBackground(Work work, uint64_t tag);
  // Gives a task up: asks it to stop; it is destroyed once its work has ended.
  void RetireBackground(std::unique_ptr<BgTask> task);

  // ---- The window side's entry points ------------------------------------
  // The panel areas (`dock`, panels/dock_space.h): the areas with their tab
  // strips and splitters, the default arrangement built again, a panel's
  // window begun and ended in its area, a panel brought to the front, and the
  // end of the frame's docking.
  void DefaultDockLayout();
  void ResetPanelLayout();
  bool BeginPanel(const char* name, bool* open = nullptr, int windowFlags = 0);
  void EndPanel();
  void FocusPanel(const char* name);
  void FinishDockFrame();

  using MessageKind = qrl::MessageKind;
  using Answer = qrl::MessageAnswer;

  // ---- Members, one group per subsystem ------------------------------------
  // A subsystem keeps its state in its own struct, declared in its own
  // header; the App gains one member for it, never a field per setting.

  // The window shell: the window and its scale, the hooks the window side
  // sets (defaults work without a window), the message boxes, the title bar,
  // the New image dialog, the menu bar's requests, the About window, the
  // frame's flags and the status line (app/shell.h).
  Shell shell;

  // Settings (the layout file's path is `lifeCycle->layoutIniPath`).
  Settings settings;

  // The open canvases: the sessions, the views, the active view and their
  // bookkeeping (app/workspace.h); their code is `canvases`, app/canvases/.
  Workspace workspace;

  // The command registry, the last command run, the palette, macros (app/user_commands.h).
  UserCommands commands;

  // The picture tools' strokes, the tool preview and object drags, with the
  // tools' own state: the tool, drawing colours and stroke (`strokes->tools`)
  // and the object picked, recent colours, clipboard and tile brush
  // (`strokes->edit`) (app/strokes/strokes_module.h). Made first and let go
  // last: the other modules keep references to its state.
  std::unique_ptr<StrokeModule> strokes;
  std::unique_ptr<ScriptModule> scripts;  // the script engine, runs, events and the console (app/scripting/script_module.h)
  std::unique_ptr<ModelModule> models;  // the 3D model window, model commands and voxels (app/models/model_module.h)
  // Map objects, stamps, block painting and game levels (app/map_objects/map_objects_module.h).
  std::unique_ptr<MapObjectModule> mapObjects;
  // Exports, filters and the picture extras, each a module of its own folder.
  std::unique_ptr<ExportModule> exporting;             // export run, data exports, printing (app/exports/)
  std::unique_ptr<FilterModule> filtering;             // Filter window, preview, Repeat, recipes (app/filters/)
  std::unique_ptr<PictureExtrasModule> pictureExtras;  // references, properties, animation helpers (app/picture_extras/)
  // The machine library, the machine dialogs, the HAM look and the Systems
  // window, with the picture-kind and machine-fitting work (app/machines/).
  std::unique_ptr<MachineModule> machines;
  // The palette's edits, palette files and library, colour cycling played
  // and copper edits (app/palettes/).
  std::unique_ptr<PaletteModule> palettes;
  std::unique_ptr<TileSetModule> tilesets;  // tile animations, random tiles, collision, automap, terrains, the tile-set maker (app/tilesets/)
  std::unique_ptr<SpriteModule> sprites;  // sprites, sprite sheets and their windows' state (app/sprites/sprite_module.h)
  std::unique_ptr<FileModule> files;      // opening, saving, autosave and recovery (app/files/files_module.h)
  std::unique_ptr<OnlineModule> online;  // the updater, the MCP server, the AI assistant (app/online/online_module.h)
  std::unique_ptr<GameModule> games;     // games over a tile map (app/games/game_module.h)
  std::unique_ptr<PluginModule> plugins; // the plugin manager, its menu, windows and filter dialog (app/plugins/plugin_module.h)
  // The picture's layers and frames, each edit one undo step (app/picture/).
  std::unique_ptr<PictureModule> picture;
  std::unique_ptr<MapModule> maps;   // tile maps' layers, grids, overview, new maps and the Tiles panel (app/maps/maps_module.h)
  // The canvases: sessions and views made, shown and closed, the questions
  // before closing, the spare page, history steps (app/canvases/canvas_module.h).
  std::unique_ptr<CanvasModule> canvases;
  // The selection, its floating pixels and transform, the clipboard and the
  // Text dialog's actions (app/selection/selection_module.h).
  std::unique_ptr<SelectionModule> selection;
  // The start, the first frame, the frames' need, the foreground job and the
  // background tasks given up (`lifeCycle->jobs`), and the shutdown
  // (app/life_cycle/life_cycle.h). Declared last of the modules, so that
  // the work on other threads ends before any module goes.
  std::unique_ptr<LifeCycle> lifeCycle;

 private:
  friend class ModuleContext;  // the interface clock
  double UiTime() const;
  // The modules' registration: what each module added and where (app/module_host.h).
  friend class ModuleHost;
  // The application's own command groups (appcmd/app_commands.cpp),
  // added by the module host as the App starts.
  void RegisterCommands();
  std::unique_ptr<ModuleHost> modules_;
};

}  // namespace qrl
