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
#include "app/undo_scopes.h"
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

// What a command needs of the canvas in front before it may run
// (ModuleContext::ReadyCheck). Every need but Reference also refuses while a
// tool press is held or the selection in front is being transformed (the
// transform holds that canvas's history open, so a change made meanwhile
// would have no undo step of its own); Idle is that refusal alone.
enum class CanvasNeed : uint8_t {
  Idle,            // nothing more
  Picture,         // a canvas with a picture document
  PixelPicture,    // a picture that is not a tile map
  Canvas,          // any canvas
  PictureInFront,  // a canvas whose kind has pixels
  MapInFront,      // a canvas whose kind has a tile map
  Stroke,          // a canvas window in front
  Reference,       // any canvas, a stroke held or not
  Wrap,            // a canvas whose kind has pixels (map layers have their own wrap)
  Map,             // a tile map
};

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

  // ---- The canvases -------------------------------------------------------
  // The open sessions and views in opening order, the one in front (null
  // without one), the canvas window with an id (null when none has it), the
  // canvas window under the pointer (null when none).
  const std::vector<std::unique_ptr<Session>>& Sessions() const;
  const std::vector<std::unique_ptr<View>>& Views() const;
  View* ActiveView() const;
  Session* ActiveSession() const;
  View* FindView(int32_t id) const;
  View* HoveredView() const;
  // A made document opened as a new canvas named `name` (empty: the name a
  // new canvas gets), with a view in front that takes the focus unless
  // `focus` is false (a canvas opened beside the one worked on).
  Session* OpenCanvas(std::unique_ptr<Document> document, const std::string& name, bool focus = true) const;
  // How many canvases have been given an "Untitled N" name so far (the N of
  // the last; a canvas opened next gets one more); the untouched start canvas
  // when it is the only canvas, which a canvas opened from files replaces
  // (null otherwise).
  int32_t UntitledCount() const;
  Session* ReplaceableStartCanvas() const;
  // Making a window the one in front: as it stands (SetActiveView); brought
  // to the front with the one before remembered and its window focused for
  // the next frames (BringViewToFront); made the one in front (the one before
  // remembered when it is another), its window taking the focus on its next
  // frame and, with `focusFrames`, for that many frames (ActivateView); the
  // first window of a canvas (a new one when it has none) made the one in
  // front with the focus for the next frames, null when no window could be
  // made (FocusCanvasView).
  void SetActiveView(View* view) const;
  void BringViewToFront(View* view) const;
  void ActivateView(View* view, int32_t focusFrames = 0) const;
  View* FocusCanvasView(Session& session) const;
  // Closing: a canvas window now (and its session with its last window), all
  // of a canvas's windows between frames, and a canvas window at the start of
  // the next frame (asking first when its canvas has changes).
  void CloseView(View* view) const;
  void CloseViewsOf(const Session* session) const;
  void CloseViewNextFrame(View* view) const;
  // The history of the canvas in front; null without one.
  UndoStack* Undo() const;
  // The undo steps made by what changes (app/undo_scopes.h): the keeper of a
  // scope, registered once by the module whose data it keeps, which the
  // registry's steps of flagged commands use; and a change reached straight
  // (a window's own control, a tool, a body shared with them) made as one
  // step of its scope on `target` (null: what is in front), or taken into an
  // open step that holds it. True when a step was pushed.
  void AddUndoScope(cmd::UndoScope scope, UndoKeeper keep) const;
  bool UndoAround(cmd::UndoScope scope, Session* target, const std::string& label, const std::string& mergeKey,
                  const std::function<void()>& change) const;
  // The same for a change that answers whether it changed anything: no step
  // when it says it didn't (for a scope whose keeper pushes even then).
  bool UndoAroundIf(cmd::UndoScope scope, Session* target, const std::string& label, const std::string& mergeKey,
                    const std::function<bool()>& change) const;
  // The ready check commands share: empty when the canvas in front has what
  // `need` names, else the lower-case reason ("there's no picture open.").
  std::string ReadyCheck(CanvasNeed need) const;

  // ---- What a view shows --------------------------------------------------
  // The layers a view shows (its own choice, or the document's visible ones),
  // the palette it shows (a filter's preview palette while one shows), its
  // picture as RGBA (its layers, frame and palette; empty without one) and
  // the Amiga HAM look it shows as RGBA (empty when it shows none). The open
  // tile sets, and the tile set a map layer draws from (the map's own when the
  // layer names none; null when it isn't open). The one document that shows
  // a preview overlay (the tool preview, a filter's), null for none.
  uint32_t ViewLayerMask(const View* view) const;
  std::vector<Rgb> ShownPalette(const View* view) const;
  std::vector<uint8_t> ViewPictureRgba(const View* view) const;
  std::vector<uint8_t> ViewHamLookRgba(const View& view) const;
  TileSetAssets& TileSets() const;
  Session* LayerTileSet(const Session& map, int32_t layer) const;
  Document* OverlayDocument() const;
  void SetOverlayDocument(Document* document) const;

  // ---- Messages and command lines -----------------------------------------
  // The status line: a text shown for 5 seconds, what it shows now, and the
  // line itself (its text and how long it shows), for a step that keeps it and
  // puts it back as it was.
  void SetStatus(const std::string& text) const;
  const std::string& StatusText() const;
  StatusLine& Status() const;
  // A warning box, through the window side's hooks.
  void ShowWarning(const std::string& caption, const std::string& text) const;
  // Runs a command line as a menu item does; a refusal or a message goes to
  // the status line.
  cmd::Result RunCommandLine(const std::string& line) const;

  // ---- Files --------------------------------------------------------------
  // A file opened as File > Open opens it (null when it couldn't be); an
  // opener's failure box, as File > Open shows it and the file module keeps
  // it as the last failure; a canvas kind's own steps of a project file (null
  // for none: saved, captured and restored as a picture), which the file
  // module runs, handing them its capture of a canvas's state and its note
  // rather than being called back.
  Session* OpenFile(const std::string& path) const;
  void ShowOpenFailure(const std::string& caption, const std::string& text) const;
  const ContentKindFileSteps* KindFileSteps(const ContentKind& kind) const;

  // ---- Work on other threads ----------------------------------------------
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

  // ---- Settings and the window side ---------------------------------------
  // The user's settings, and writing them out now (when the program keeps them).
  Settings& UserSettings() const;
  void SaveSettings() const;
  // What the window side does for the rest: message boxes, file dialogs,
  // opening a folder or a link, the interface clock.
  WindowHooks& Hooks() const;
  // The interface clock in seconds (App::UiTime), the canvas windows' frame
  // counter and the interface's scale for the screen.
  double UiTime() const;
  int32_t CanvasFrame() const;
  float DpiScale() const;
  // Asks for one more frame (work came in that the window should show); the
  // docked panel of a window name brought to the front in the next frame (the
  // main menu's panel request); the New image dialog opened.
  void RequestFrame() const;
  void BringPanelToFront(const std::string& window) const;
  void OpenNewImageDialog() const;

  // ---- Registration -------------------------------------------------------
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
  // File kinds, into the process's one registry (formats/registry.h): each
  // module adds its own (formats/file_kinds.h) as the App is made, in the
  // registry's order (ModuleFileKinds, app/files/file_openers.h).
  std::string AddFileKind(FileFormat kind) override;
  void RemoveOwned(const std::string& owner) override;
  std::vector<MenuItemRecord> MenuItemsAt(const std::string& place) const override;
  const std::vector<PanelRecord>& Panels() const override;
  const std::vector<FilterRecord>& Filters() const override;
  void AddFramePart(FrameSlot slot, FramePartFn part);
  // The entries modules added at a menu place (AddMenuEntries, AddMenuItem),
  // appended in the order they came.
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
  // A kind's own steps of a project file (content_kind.h), which the file
  // module runs for its canvases (KindFileSteps), handed over by its module
  // (in place of those there).
  void SetKindFileSteps(const ContentKind& kind, ContentKindFileSteps steps);

  // file openers: the kinds opened other than as canvases (app/files/file_openers.h).
  // The opener of `content` a module adds as it registers (in place of one
  // there), bound to what it reaches; the opener of `content` (null for
  // none: the canvases' kinds have none); the contents the program opens,
  // the canvases' and every one with an opener.
  void AddFileOpener(FileContent content, FileOpener opener);
  const FileOpener* FindFileOpener(FileContent content) const;
  FileContents OpenedFileContents() const;

 private:
  App& app_;
  ModuleHost& host_;
};

}  // namespace qrl
