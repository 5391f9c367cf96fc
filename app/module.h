#pragma once
// How a part of the program adds to it: its commands, its menu entries and
// the work it does each frame (polls, clocks, windows), registered through a
// ModuleContext, the way a plugin adds its own at run time. The App asks each
// of its modules to register once as it starts (app/module_list.cpp lists
// them); a module added after the start registers the same way and what it
// adds is there at once.
//
// Everything goes to a named place, so that the program's order stays the
// same whichever module adds it: commands to a command place (the registry
// lists them in the order of kCommandPlaces, then the places it doesn't name
// in the order they came), menu entries to a place in the menu table
// (app/menu_items.cpp names its places; a menu's name is its end), frame
// parts to a slot of the frame (panels/shell/frame.cpp runs each slot where it
// belongs).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "app/files/file_openers.h"
#include "commands/registration.h"
#include "document/jobs.h"

namespace qrl {

class App;
struct CanvasTool;
struct ContentKind;
struct ContentKindFileSteps;
struct SavedSessionState;
struct BackgroundJobs;
class Document;
class ModuleHost;
class UndoStack;
struct MenuEntry;
struct Session;
struct Settings;
struct StatusLine;
class TileSetAssets;
struct ToolSurfaceSteps;
class ToolTable;
enum class ToolSurface : uint8_t;
struct View;
struct WindowHooks;
namespace cmd {
class Registry;
struct Result;
}

class ModuleContext;

class Module {
 public:
  virtual ~Module() = default;
  // Adds the module's commands, menu entries and frame parts.
  virtual void Register(ModuleContext& context) = 0;
};

// Where a frame part runs in the frame.
enum class FrameSlot : uint8_t {
  Start,      // first of all: answers from outside (the MCP server, the assistant, the updater)
  Clocks,     // with the canvases' clocks, before the interface's frame begins
  Interface,  // in the interface's frame, after the keys and before the menus
  Windows,    // among the windows, after the plugins' windows
  Dialogs,    // after the dialogs, before the message boxes
};

// A frame part, given the seconds since the last frame.
using FramePartFn = std::function<void(double seconds)>;
// Entries a module builds afresh each time the menu is asked for, appended
// at its place.
using MenuBuilder = std::function<void(std::vector<MenuEntry>& entries)>;

// What a module reaches of the rest of the program, and where it registers.
// The App keeps one for its whole life (ModuleHost::Of(app).Context()); a
// module may hold it from its construction. A module that needs another
// module takes that module by reference at construction, not through here.
// It is the program's Registration (commands/registration.h): the plugin
// manager is handed it and adds a plugin's commands, menu items, panels and
// filters through the calls a module makes.
class ModuleContext : public Registration {
 public:
  explicit ModuleContext(App& app);

  cmd::Registry& Registry() const;
  // The canvases: the open sessions and views in opening order, the one in
  // front (null without one).
  const std::vector<std::unique_ptr<Session>>& Sessions() const;
  const std::vector<std::unique_ptr<View>>& Views() const;
  View* ActiveView() const;
  Session* ActiveSession() const;
  // The tile set a map layer draws from (the map's own when the layer names
  // none); null when it isn't open.
  Session* LayerTileSet(const Session& map, int32_t layer) const;
  // The layers a view shows (its own choice, or the document's visible ones),
  // and the palette it shows (a filter's preview palette while one shows).
  uint32_t ViewLayerMask(const View* view) const;
  std::vector<Rgb> ShownPalette(const View* view) const;
  // A made document opened as a new canvas named `name` (empty: the name a
  // new canvas gets), with a view in front.
  Session* OpenCanvas(std::unique_ptr<Document> document, const std::string& name) const;
  // The one document that shows a preview overlay (the tool preview, a
  // filter's), null for none.
  Document* OverlayDocument() const;
  void SetOverlayDocument(Document* document) const;
  UndoStack* Undo() const;  // the history of the canvas in front; null without one
  void SetStatus(const std::string& text) const;
  const std::string& StatusText() const;  // what the status line shows now
  // Runs a command line as a menu item does; a refusal or a message goes to
  // the status line.
  cmd::Result RunCommandLine(const std::string& line) const;
  // A warning box, through the window side's hooks.
  void ShowWarning(const std::string& caption, const std::string& text) const;
  BackgroundJobs& Jobs() const;
  // Work on another thread owned by the caller (BackgroundJobs::StartBackground);
  // null, with a note in the status line, when no thread could start.
  std::unique_ptr<BgTask> StartBackground(Work work, uint64_t tag) const;
  // The one foreground job, shown in the "Working" window (BackgroundJobs::StartJob).
  void StartJob(const std::string& title, Work work) const;
  // Waits for the foreground job's work to end and finishes it (its
  // finishing function runs): for a command whose caller needs the outcome
  // before it is answered. Nothing without a job.
  void FinishJobNow() const;
  // Asks for one more frame (work came in that the window should show).
  void RequestFrame() const;
  // The user's settings, and writing them out now (when the program keeps them).
  Settings& UserSettings() const;
  void SaveSettings() const;
  // What the window side does for the rest: message boxes, file dialogs,
  // opening a folder or a link, the interface clock.
  WindowHooks& Hooks() const;

  // The registration, one set of calls for the modules and the plugins
  // (ARCHITECTURE.md's table says which call adds what).
  // Commands: `add` puts a group of commands into the registry at `place`
  // (at once when the program has started); AddCommand one command at once,
  // after those there (a plugin's, or a module's added later).
  void AddCommands(const std::string& place, std::function<void()> add);
  void AddCommand(cmd::Command command) override;
  bool RemoveCommand(const std::string& name) override;
  const cmd::Command* FindCommand(const std::string& name) const override;
  // Menus: a label and its command line at a place, or entries a module
  // builds afresh each time the menu is asked for.
  void AddMenuItem(MenuItemRecord item) override;
  void AddMenuEntries(const std::string& place, MenuBuilder build);
  // Panels and filters, listed by the menus that list them (the Plugins
  // menu's "Panels" and "Filters", the Image menu's "Plugin filters").
  void AddPanel(PanelRecord panel) override;
  void AddFilter(FilterRecord filter) override;
  void RemoveOwned(const std::string& owner) override;
  std::vector<MenuItemRecord> MenuItemsAt(const std::string& place) const override;
  const std::vector<PanelRecord>& Panels() const override;
  const std::vector<FilterRecord>& Filters() const override;
  void AddFramePart(FrameSlot slot, FramePartFn part);

  // The export and file modules: the status line itself (its text and how
  // long it shows), for a step that keeps it and puts it back as it was; the
  // open tile sets; the Amiga HAM look a view shows, as RGBA (empty when it
  // shows none).
  StatusLine& Status() const;
  TileSetAssets& TileSets() const;
  std::vector<uint8_t> ViewHamLookRgba(const View& view) const;

  // The file module: a canvas kind's own steps of a project file (its save,
  // the state it captures, the state it restores: a session restored with
  // them becomes that kind), each run on the program; the interface clock
  // (App::UiTime); the canvas
  // windows' frame counter; the active view set as it stands, or brought to
  // the front (the one before remembered, its window focused for the next
  // frames); a canvas's windows closed between frames; whether the program
  // keeps the user's settings.
  bool SaveCanvasFile(Session& session, const std::filesystem::path& path, std::string& error) const;
  void CaptureCanvasState(const Session& session, SavedSessionState& state) const;
  void RestoreCanvasState(const ContentKind& kind, Session& session, const SavedSessionState& state,
                          const std::filesystem::path& projectPath, bool ownFile) const;
  double UiTime() const;
  int32_t CanvasFrame() const;
  void SetActiveView(View* view) const;
  void BringViewToFront(View* view) const;
  void CloseViewsOf(const Session* session) const;
  bool KeepsSettings() const;
  // The tile-set module: the shared ready checks of the commands on the canvas
  // in front (empty when ready, else the reason): a picture (App::PictureReadyCheck),
  // any canvas (App::CanvasReadyCheck), a tile map (App::MapReadyCheck).
  std::string PictureReadyCheck() const;
  std::string CanvasReadyCheck() const;
  std::string MapReadyCheck() const;
  // For the machine module (app/machines/):
  // The picture a view shows as RGBA (its layers, frame and palette), empty
  // without one; a canvas window closed (and its session with its last
  // window); the New image dialog opened. (The canvases' frame counter is
  // CanvasFrame, above.)
  std::vector<uint8_t> ViewPictureRgba(const View* view) const;
  void CloseView(View* view) const;
  void OpenNewImageDialog() const;

  // For the selection module (app/selection/):
  // The canvas window with this id (null when none has it); SetActiveView,
  // above, makes a window the canvas in front.
  View* FindView(int32_t id) const;

  // The sprite module's (app/sprites/).
  // Brings the docked panel of that window name to the front in the next
  // frame (the main menu's panel request).
  void BringPanelToFront(const std::string& window) const;

  // The selection module's (app/selection/).
  // How many canvases have been given an "Untitled N" name so far (the N of
  // the last; a canvas opened next gets one more).
  int32_t UntitledCount() const;

  // strokes: the strokes module's (app/strokes/).
  // The canvas window under the pointer (null when none); the interface's
  // scale for the screen.
  View* HoveredView() const;
  float DpiScale() const;
  // map objects (app/map_objects/):
  // OpenCanvas with the new window not taking the focus (a canvas opened
  // beside the one worked on); the untouched start canvas when it is the only
  // canvas, which a canvas opened from files replaces (null otherwise); a
  // file opened as File > Open opens it (null when it couldn't be).
  Session* OpenCanvasUnfocused(std::unique_ptr<Document> document, const std::string& name) const;
  Session* ReplaceableStartCanvas() const;
  Session* OpenFile(const std::string& path) const;

  // The map module's painting, saving, opening and panels (app/maps/).
  // The first window of an open canvas (a new one when it has none) made the
  // canvas in front and given the focus for the next frames; null when no
  // window could be made. A canvas's state as its project file keeps it (the
  // file module's CaptureSessionState). Text added to the note the save under
  // way ends its "Saved ..." message with (tile sets saved beside a map). The
  // entries modules added at a menu place (AddMenuEntries, AddMenuItem),
  // appended in the order they came. (The start canvas a file replaces and a
  // canvas opened without the focus are the map objects', above.)
  View* FocusCanvasView(Session& session) const;
  SavedSessionState CaptureSessionState(Session* session) const;
  void AddToSaveNote(const std::string& text) const;
  void AppendMenuPlace(const std::string& place, std::vector<MenuEntry>& entries) const;

  // tools: the canvas tools (app/tools/canvas_tool.h).
  // The program's table of canvas tools, which the canvases, the tool
  // preview, the macro recorder and the Tools window look tools up in; a
  // tool's object added to it on a surface (replacing the one there), and the
  // steps every stroke on a surface shares, as each surface's module does as
  // the App is made and a plugin does for its own tools.
  const ToolTable& CanvasTools() const;
  void AddCanvasTool(ToolSurface surface, const CanvasTool& tool);
  void SetToolSurfaceSteps(ToolSurface surface, const ToolSurfaceSteps& steps);
  // kinds: the tile map's kind record and file steps (app/maps/map_content.cpp).
  // A kind's own steps of a project file (content_kind.h), which
  // SaveCanvasFile, CaptureCanvasState and RestoreCanvasState run for its
  // canvases, handed over by its module (in place of those there); whether
  // an autosave is writing a canvas (the file module's `autosaving`).
  void SetKindFileSteps(const ContentKind& kind, ContentKindFileSteps steps);
  bool Autosaving() const;
  // The picture's object-layer commands: the ready check of a pixel picture
  // in front (App::PixelPictureReadyCheck: a picture, not a tile map).
  std::string PixelPictureReadyCheck() const;
  // The selection, clipboard, brush and copper commands (appcmd/edit/):
  // the ready checks of a pixel picture or a tile map in front
  // (App::PictureInFrontReadyCheck, App::MapInFrontReadyCheck).
  std::string PictureInFrontReadyCheck() const;
  std::string MapInFrontReadyCheck() const;

  // file openers: the kinds opened other than as canvases (app/files/file_openers.h).
  // The opener of `content` a module adds as it registers (in place of one
  // there), bound to what it reaches; the opener of `content` (null for
  // none: the canvases' kinds have none); the contents the program opens,
  // the canvases' and every one with an opener. An opener's failure box, as
  // File > Open shows it and the file module keeps it as the last failure
  // (FileModule::ShowOpenFailure).
  void AddFileOpener(FileContent content, FileOpener opener);
  const FileOpener* FindFileOpener(FileContent content) const;
  FileContents OpenedFileContents() const;
  void ShowOpenFailure(const std::string& caption, const std::string& text) const;
  // The picture's command groups (appcmd/picture/).
  // The ready check of wrap-around painting (App::WrapReadyCheck: a picture in front).
  std::string WrapReadyCheck() const;
  // The ready check of the reference-image commands (App::ReferenceReadyCheck: any canvas in front).
  std::string ReferenceReadyCheck() const;

  // The menus' own commands (appcmd/shell/), with the ready checks of
  // a picture or a map in front above: `view` made the one in front (the one
  // before remembered when it is another), its window taking the focus on its
  // next frame and, with `focusFrames`, for that many frames; a canvas window
  // closed at the start of the next frame (asking first when its canvas has
  // changes), as a window asks between frames.
  void ActivateView(View* view, int32_t focusFrames = 0) const;
  void CloseViewNextFrame(View* view) const;

  // The macro commands and invoke steps (appcmd/macros/): the ready
  // check of a stroke on the canvas in front (App::StrokeReadyCheck); a tile
  // map in front is MapInFrontReadyCheck, above.
  std::string StrokeReadyCheck() const;

 private:
  App& app_;
  ModuleHost& host_;
};

}  // namespace qrl
