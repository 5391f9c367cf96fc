#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/background_jobs.h"
#include "app/session.h"
#include "commands/registry.h"
#include "machines/system_profile.h"
#include "base/rgb.h"
#include "panels/dock_layout.h"
#include "platform/settings.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

struct SDL_Window;

namespace qrl {

// The program draws its own title bar: the menu bar is the window's caption,
// with the window buttons at its right end. Set from the setting `title_bar`
// before the main window is made, and by the Appearance menu.
extern bool g_customTitleBar;

// The one application object. It owns everything that lives longer than a
// frame: the window side (renderer, interface), the settings, the open canvases
// and their windows, the drawing state the tools share, the command registry
// and the state of every panel. A plain class whose members are open to the
// program's own code; methods are grouped by their first word (Cmd, Draw,
// Register, Edit, Push, Start, Script) and live with their subsystem.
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

  struct HeadlessOptions {
    bool loadSettings = true;      // read "settings.ini" from the user-data folder
    bool firstCanvas = true;       // open the "Untitled" canvas a windowed start opens
    bool registerCommands = true;  // register every command group
  };
  // Starts without a window: settings, machines, the first canvas and the
  // commands. Message boxes go to `showMessage` (standard error unless set).
  // Returns true.
  bool InitHeadless(const HeadlessOptions& options);
  bool InitHeadless() { return InitHeadless(HeadlessOptions()); }

  // One frame of the whole interface (window side only). Returns at once when
  // the App is not ready or a frame is already running.
  void Frame();

  // Stops everything Init or InitHeadless started, saves the settings, frees
  // every view and session and releases the window side. Does nothing unless
  // ready; leaves every member destructible.
  void Shutdown();

  // True while something moves on screen by itself (playback, cycling, a
  // pending request for the next frame), so the loop should not wait for input.
  bool NeedsFrames() const;

  // Advances animation playback by a frame time in milliseconds: stops it when
  // its canvas is gone, a stroke is under way or the picture has fewer than two
  // frames; else steps frames while the elapsed time covers the current frame's
  // duration, at most one loop's worth.
  void AdvancePlayback(double milliseconds);

  // A true-colour picture whose palette is locked paints only in the locked
  // colours: while the active view shows one (not a tile map), the two
  // true-colour drawing colours become the nearest locked colours, the
  // see-through colour number skipped, each keeping its alpha.
  void SnapDrawingColours();

  // ---- Sessions and views -----------------------------------------------

  // Takes the document over as a new canvas named "Untitled N" (N counts every
  // session made) and returns it.
  Session* AddSession(std::unique_ptr<Document> document);
  // Opens a canvas window on the session and makes it active. With a view to
  // copy from (of the same session) its palette set and layer visibility are
  // copied; without one the drawing colours are chosen for the picture.
  View* NewView(Session* session, const View* copyFrom = nullptr);
  // For a changed canvas asks whether to save it first (Yes, No, Cancel).
  // False when the user cancels or saving fails; true otherwise, at once for an
  // unchanged canvas or none.
  bool AskSaveChanges(Session* session);
  // Closes a canvas window, and its session with its last window (asking to
  // save first). A view no longer open is ignored. Call only between frames:
  // windows ask for it through `pendingCloses`.
  void CloseView(View* view);
  // Bit i set when the view shows layer i (of the first 32).
  uint32_t ViewLayerMask(const View* view) const;
  // The colours the view shows now (its palette set, clamped).
  std::vector<Rgb> ShownPalette(const View* view) const;
  // The view's window title: the canvas name, " (n)" with several views,
  // " - " and the palette set's name with several sets, then "###view" + id.
  std::string ViewWindowTitle(const View* view) const;
  // While the App asks to keep a view in front (`focusView`, `focusFrames` at
  // least 1) its window makes it the active view (the one active before is
  // remembered) and answers true: the window then takes the focus.
  bool ApplyFocusRequest(View* view);
  // The active view's session, or null.
  Session* ActiveSession() const;
  // Sets the main window's title from the active canvas ("name * - Quorel").
  void UpdateWindowTitle();
  // The title UpdateWindowTitle gives now.
  std::string MainWindowTitle() const;
  // Shows a text in the status line for 5 seconds.
  void SetStatus(const std::string& text);
  // A warning box over the main window.
  void ShowWarning(const std::string& caption, const std::string& text);
  // Opens a second window on the active canvas, docked beside it.
  void NewViewOfImage();
  // Switches to the previous canvas, or makes and shows the spare page.
  void SwapSparePage();
  // Exchanges the left and right drawing colours.
  void SwapColours();
  // Runs a command line through the registry; a failure or a message goes to
  // the status line. Returns the result.
  cmd::Result RunCommandLine(const std::string& line);

  // ---- Work on other threads (app/background_jobs.h) ----------------------
  // Starts the work as the foreground job, shown in the modal "Working"
  // window with its title; dropped without a message while a job runs.
  void StartJob(const std::string& title, Work work);
  // Starts the work as a background task owned by the caller, recognised by
  // its tag; null (with a status line) when no thread could be started.
  std::unique_ptr<BgTask> StartBackground(Work work, uint64_t tag);
  // Gives a task up: asks it to stop; it is destroyed once its work has ended.
  void RetireBackground(std::unique_ptr<BgTask> task);

  // ---- The window's panels (window side) --------------------------------

  // Draws the main menu bar (and in title-bar mode the window buttons).
  void DrawMainMenu();
  // Builds the default panel arrangement when needed and draws the panel areas
  // with their tab strips and splitters.
  void DefaultDockLayout();
  // Wipes the saved layout, brings floating windows back to the middle and has
  // the default arrangement built again.
  void ResetPanelLayout();
  // The start window shown in the central area while no canvas is open.
  void DrawWelcome();
  // The minimise, maximise and close buttons at the bar's right end.
  void DrawWindowChrome();
  void DrawChromeButton(int which, float left, float width, float height, bool hovered);
  // Begins a panel window: a docked panel is drawn in its area when its tab
  // shows (true) and skipped otherwise (false); a window the layout does not
  // dock floats as an ordinary window. EndPanel must follow either way.
  bool BeginPanel(const char* name, bool* open = nullptr, int windowFlags = 0);
  void EndPanel();
  // Shows a docked panel's tab and gives the panel the keyboard focus.
  void FocusPanel(const char* name);
  // Ends the frame's docking: docked windows go behind floating ones.
  void FinishDockFrame();
  // The "Colour cycling" panel.
  void DrawColourCyclingWindow();
  // The canvas windows: one tab of the central area for every view
  // (app/canvas_window.cpp).
  void DrawCanvasWindows();
  void DrawCanvasWindow(View* view);
  // The picture as the view shows it: the current frame through the view's
  // layer mask and colours, RGBA bytes with alpha 255; see-through pixels and
  // colour numbers past the colours take the first colour. Empty without a
  // picture.
  std::vector<uint8_t> ViewPictureRgba(const View* view) const;

  // ---- Tool strokes on a canvas (the painting tools define these) ---------
  // A press of button 0 (left) or 1 (right) at a picture pixel; every frame
  // the button stays held; the release; the stroke into the macro recorded.
  void BeginStroke(View* view, int32_t x, int32_t y, bool rightButton);
  void UpdateStroke(int32_t x, int32_t y);
  void EndStroke();
  void RecordStroke();

  // ---- Work of other parts of the program, called in the frame's order ----
  // (app/pending.cpp holds the ones not written yet; each moves to its own
  // file when its part is built.)
  void DrawShortcuts();
  void ScriptEventsFrame();
  void FitMapCanvas(Session* session);
  void DrawToolsWindow();
  void DrawPaletteWindow();
  void DrawLayersWindow();
  void DrawTilesPanel();
  void DrawFramesWindow();
  void DrawReferencesWindow();
  void DrawHistoryWindow();
  void DrawPropertiesWindow();
  void DrawTerrainsWindow();
  void DrawBlockMapWindow();
  void DrawOpenLevelDialog();
  void DrawCycling(Document& document, int32_t paletteIndex);
  void DrawSpritesWindow();
  void DrawTimelineWindow();
  void DrawJobWindow();
  void DrawAnimatedMoveWindow();
  void DrawCameraMoveWindow();
  void DrawGameControllers();
  void DrawCubesWindow();
  void DrawMapGridWindow();
  void DrawPackSheetWindow();
  void DrawSuperimposeDialog();
  void DrawStoryboardWindow();
  void DrawMorphBrushWindow();
  void DrawObjectPaintChoice();
  void DrawFixClashesDialog();
  void DrawTileSetMadeWindow();
  void DrawFilterWindow();
  void DrawImageDialogs();
  void DrawExportWindow();
  void DrawPrintWindow();
  void DrawModelWindow();
  void DrawPaletteLibrary();
  void UpdateToolPreview();
  void DrawNewImageDialog();
  void DrawAbout();
  void DrawTextDialog();
  void DrawTileSetDialog();
  void DrawHardwareCheckPopup();
  void DrawSystemsWindow();
  void DrawNewSystemWizard();
  void DrawTransformBrushDialog();
  void DrawRecoverWindow();
  void AutosaveTick();
  void DrawNewTileMapDialog();
  void DrawChangeTilesetDialog();
  void RenderCanvases();
  void PumpMcp();
  void PollAiModels();
  void PollAi();
  void PollPads(double time);

  // Start and stop of other parts (app/pending.cpp until they are built).
  void InstallPlatformHooks();
  void LoadUserSystems();
  void ListAutosaves();
  void RegisterCommands();
  void RegisterScriptCommands();
  void RegisterModelCommands();
  void RegisterVoxelCommands();
  void RegisterSheetCommands();
  void RegisterObjectCommands();
  void RegisterTileAnimationCommands();
  void RegisterRandomTileCommands();
  void RegisterTileCollisionCommands();
  void RegisterAutomapCommands();
  void RegisterStampCommands();
  void RegisterPictureKindCommands();
  void BuildScriptEngine();
  void LoadPlugins();
  void NoteUpdateInstalled();
  void StartUpdateCheck(const std::string& how);
  void StartMcp();
  void StopMcp();
  void ReleasePlugins();
  // The main menu's menus drawn by other parts of the program.
  void DrawTilesMenu();
  void DrawImageMenu();
  void DrawPluginsMenu();
  // Shows the Open dialog and opens the chosen file.
  void ChooseAndOpenFile();
  // Opens a file as a new canvas by its extension; reports failures itself.
  void OpenFile(const std::string& path);
  // Saves a canvas to its file (asking for one when it has none). False when
  // it was not saved; the user has then been told why.
  bool SaveSession(Session* session);
  // Files dropped on the main window at a point in window pixels.
  void DropFiles(const std::vector<std::string>& paths, float x, float y);

  // ---- Hooks the window side sets (defaults work without a window) --------

  enum class MessageKind { Information, Warning, Error };
  enum class Answer { Yes, No, Cancel };
  // Shows a message box (default: standard error).
  std::function<void(MessageKind, const std::string& caption, const std::string& text)> showMessage;
  // Asks a Yes / No / Cancel question (default: Cancel, so nothing is lost).
  std::function<Answer(const std::string& caption, const std::string& text)> askYesNoCancel;
  // Gives the main window a new title (default: nothing).
  std::function<void(const std::string& title)> setWindowTitle;
  // Seconds on the interface clock (default: 0 before the interface exists).
  std::function<double()> uiClock;
  // Releases the window side at shutdown, after the sessions are gone.
  std::function<void()> releaseWindowSide;
  // Wakes the main loop from its wait for input; safe from any thread.
  std::function<void()> wakeMainLoop;
  // Asks the main window to close as its close button does.
  std::function<void()> requestClose;

  // ---- Members, by group ------------------------------------------------

  // Queued message box, shown by the loop after the frame.
  std::string messageBoxCaption, messageBoxText;

  // Window and graphics.
  SDL_Window* mainWindow = nullptr;
  Renderer renderer;
  GpuPipeline pipeline;

  // Settings and the layout file.
  Settings settings;
  std::filesystem::path layoutIniPath;

  // Canvases.
  std::vector<std::unique_ptr<Session>> sessions;  // in opening order
  std::vector<std::unique_ptr<View>> views;        // in opening order
  View* activeView = nullptr;
  View* previousView = nullptr;
  std::vector<View*> pendingCloses;                // closed at the start of the next frame
  int32_t nextSessionId = 1;
  int32_t nextViewId = 1;
  int32_t untitledCount = 0;
  View* focusView = nullptr;
  int32_t focusFrames = 0;

  // Dock layout.
  DockLayout dock;
  bool layoutBuilt = false;    // the default arrangement was looked at in this run
  bool rebuildLayout = false;  // DefaultDockLayout builds the default on its next call

  // Drawing colours and tool. The left and right colours are colour numbers;
  // the RGBA pair serves true-colour pictures (red in the low byte).
  int32_t tool = 0;
  int32_t leftColour = 1;
  int32_t rightColour = 0;
  uint32_t leftRgba = 0xFFFFFFFFu;
  uint32_t rightRgba = 0;
  int32_t editSlot = 1;  // the palette slot the colour editor edits

  // Title bar: eight client-pixel values written by the menu bar each frame:
  // bar height, end of the menus, start and end of the window buttons, start
  // and end of the maximise button, start and end of one further region.
  float titleBar[8] = {};
  int32_t maxButtonHover = 0;
  bool maxButtonPressed = false;

  // Machines: the built-in table followed by the user's profiles, and one
  // path each (empty for a built-in machine). LoadUserSystems rebuilds both
  // from `systemsFolder`, which stays empty (no user machines) in a headless
  // App that reads no settings.
  std::vector<SystemProfile> systems;
  std::vector<std::filesystem::path> systemPaths;
  std::filesystem::path systemsFolder;
  SystemProfile newSystem;           // the machine the New system wizard makes
  int32_t systemsLoadedIndex = -1;   // the Systems window's entry being edited
  std::string systemsMessage;        // the Systems window's last message
  // Saves a user machine to `path`, or to a new file in the Systems folder
  // when `path` is empty; `outPath` receives the file written. False with
  // the reason in `systemsMessage`.
  bool SaveUserSystem(const SystemProfile& system, const std::filesystem::path& path,
                      std::filesystem::path& outPath);
  // Resets `newSystem` to the fresh machine the wizard starts from.
  void NewDefaultSystem();

  // Command registry and the last command run.
  cmd::Registry registry;
  std::string lastCommandLine;
  cmd::Result lastCommandResult;

  // Animation playback and canvas state shared by the panels.
  bool playing = false;
  Session* playingSession = nullptr;
  double playElapsed = 0;     // milliseconds
  bool strokeActive = false;  // a paint stroke or drag is in progress on a canvas
  View* strokeView = nullptr; // the canvas of that stroke
  int32_t strokeButton = 0;   // 0 left, 1 right
  View* hoveredView = nullptr;  // the canvas under the pointer this frame
  int32_t canvasFrame = 0;      // counts the frames the canvas windows were drawn
  // Onion skins, for the life of the process (the Frames panel edits them).
  int32_t onionBefore = 1, onionAfter = 0;  // 0..3 frames each way
  int32_t onionStrength = 45;               // per cent of the nearest frame
  bool onionTint = false, onionWrap = true;
  int32_t colourVision = 0;   // 0 normal vision, 1 to 4 simulated
  Document* overlayDocument = nullptr;
  bool showImGuiDemo = false;
  bool showNewImage = false;  // the New image dialog opens on its next frame
  bool crosshairCursor = false;

  // Frame flags.
  float dpiScale = 1.0f;
  bool themeDirty = true;
  bool resetLayout = false;    // reset the panel layout before the next frame
  bool ready = false;          // Init succeeded and Shutdown has not run
  bool inFrame = false;
  bool layoutOnlyFrame = false;  // lay out at a new size, draw nothing
  bool inSizeMove = false;
  bool fontsDirty = false;     // the `freetype` setting changed
  bool skipRender = false;     // the window is minimised
  bool frameRequested = false; // something asked for one more frame soon

  // The foreground job and the background tasks given up.
  BackgroundJobs jobs;

  // Status line: the text and the interface time until which it shows.
  std::string statusText;
  double statusUntil = 0;

  // Crash report file.
  std::filesystem::path crashReportPath;

 private:
  void StartShared(bool withWindow, bool registerCommands, bool firstCanvas);
  void MakeFirstCanvas();
  double UiTime() const;

  // Docking at run time: the content rectangle of each area this frame, the
  // docked windows drawn (Dear ImGui windows), their ids last frame, and for
  // each BeginPanel whether it began a window.
  std::array<DockRect, kDockAreaCount> dockContent_{};
  std::vector<void*> dockedWindows_;
  std::vector<uint32_t> lastDockedIds_;
  std::vector<bool> panelBegun_;
  void* dockHost_ = nullptr;
  int32_t splitDragged_ = -1;
  float splitGrab_ = 0;

  bool keepSettings_ = false;
  std::string windowTitle_;  // the title last given to the main window  // the settings came from the user's file and go back there
};

}  // namespace qrl
