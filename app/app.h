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

struct BlockFormat;
struct BlockPlacement;
struct CellJournal;
struct FileType;
class MachineModule;
class PaletteModule;
struct PictureOnScreen;
struct Stamp;
struct PieceSplitSettings;
struct SheetPackSettings;
enum class PackSource : int32_t;
struct TiledMap;
struct MapOpeningContext;
struct TileSetJobInput;
struct TileSetJobOutput;
struct TileShapesContext;
struct MapPictureJobInput;
struct WangSet;

// The one application object, the hub that the program's parts reach each
// other through. It owns everything that lives longer than a frame: the window
// side (renderer, interface), the settings, the open canvases and their
// windows, the command registry, and one member for each subsystem that keeps
// that subsystem's state beside its code (the tools' drawing state, playback,
// the title bar, the panel areas, each panel). A plain class whose members are
// open to the program's own code; its methods are the entry points that the
// frame, the menus and the commands call (Draw..., Register..., Cmd...), and a
// method whose subsystem has a member only calls into it.
//
// The same App runs with a window (Init, then Frame once a loop turn, then
// Shutdown) or without one (InitHeadless, then commands, then Shutdown): tests
// and the command-line bridge use it so. Without a window nothing here calls
// SDL, OpenGL or Dear ImGui; the window side plugs in through the hooks below.
//
// Construction only gives members their starting values. Main thread only:
// other threads hand work back through jobs and the MCP queue, and may call
// `wakeMainLoop`.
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


  // ---- Sessions and views -----------------------------------------------
  // The canvases' code is `canvases` (app/canvases/canvas_module.h); these
  // are its entry points by the names the rest of the program uses.

  // A new canvas "Untitled N" holding the document.
  Session* AddSession(std::unique_ptr<Document> document);
  // Opens a canvas window on the session and makes it active.
  View* NewView(Session* session, const View* copyFrom = nullptr);
  // Asks whether to save a changed canvas first; `then(mayClose)`.
  void AskSaveChanges(Session* session, std::function<void(bool mayClose)> then);
  // Closes a canvas window, and its session with its last window.
  void CloseView(View* view);
  // What a view shows: its layers (bit i for layer i), its colours, its
  // picture as RGBA bytes, and its window's title.
  uint32_t ViewLayerMask(const View* view) const;
  std::vector<Rgb> ShownPalette(const View* view) const;
  std::vector<uint8_t> ViewPictureRgba(const View* view) const;
  std::string ViewWindowTitle(const View* view) const;
  // The active view's session, or null.
  Session* ActiveSession() const;
  // Sets the main window's title from the active canvas ("name * - Quorel").
  void UpdateWindowTitle();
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

  // ---- The shell's windows (window side) --------------------------------

  // Draws the main menu bar (and in title-bar mode the window buttons).
  void DrawMainMenu();
  // The minimise, maximise and close buttons at the bar's right end, and one
  // button's glyph (`titleBar`: TitleBar::DrawButtons, TitleBar::DrawGlyph).
  void DrawWindowChrome();
  void DrawChromeButton(int which, float left, float width, float height, bool hovered);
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
  // The canvas windows: one tab of the central area for every view
  // (panels/canvas/canvas_window.cpp); then, after the interface is laid out, every
  // view's picture composited into its window's target
  // (panels/canvas/canvas_render_pass.cpp).
  void DrawCanvasWindows();
  // The colour cells over a picture whose screen mode has them: clashing cells
  // in red while "Show clashes" is on, and the cell grid.
  void DrawCellOverlay(View* view, ImDrawList* draw, const PictureOnScreen& picture);
  void DrawCanvasWindow(View* view);
  // Sets the view's render region (the part of the canvas that shows, at the
  // zoom's step) from the screen place of canvas pixel (0, 0), the zoom and
  // the clip rectangle, and draws the rendered texture: once, repeated for a
  // wrap-around picture, or cut at the cells when they are drawn apart
  // (panels/canvas/canvas_image.cpp).
  void DrawCanvasImage(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                       float clipX0, float clipY0, float clipX1, float clipY1);
  void RenderCanvases();
  // Tile maps in the render pass (panels/canvas/map_render_pass.cpp): a map
  // session's cells, sheets and column tables brought up to date on the
  // graphics card by their stamps; then one view's visible layers drawn into
  // its target (on the processor, for the visible part, on software OpenGL).
  void UploadMapTextures(Session& session);
  void RenderMapView(View* view);
  // The keyboard shortcuts once a frame, before any window (panels/shell/shortcuts.cpp,
  // rules in app/shortcut_keys.h); the About window (`about`,
  // panels/shell/about_window.cpp).
  void DrawShortcuts();
  void DrawAbout();
  // The Command palette (`commandPalette`, app/command_palette.h,
  // panels/shell/command_palette_window.cpp): nothing while it is closed.
  void DrawCommandPalette();
  // The offer of autosaved work (panels/files/recover_window.cpp) and the autosave
  // once a frame (`files`, app/files/files_module.h); the tool preview on the
  // canvas (`strokes`, app/strokes/tool_preview.cpp).
  void DrawRecoverWindow();
  void AutosaveTick();
  void UpdateToolPreview();

  // ---- Files (`files`, app/files/files_module.h) ----------------------------

  // Opening and saving: these call into `files`.
  void OpenWithDialog();
  Session* OpenFile(const std::string& path);
  // Other editors' maps: these call `maps` (app/maps/maps_module.h says
  // what each does).
  Session* OpenImportedMap(const TiledMap& map, const std::string& path, const std::string& kind);
  Session* OpenAmigaMap(const std::string& path, int32_t mode);
  bool SaveTiledMap(Session* session, const std::string& path, std::string& error);
  bool SaveGodotScene(Session* session, const std::string& path, const std::string& resourceFolder,
                      std::string& error);
  // Saving, drops and the recent files: these call into `files`.
  bool SaveSession(Session* session);
  bool SaveSessionAs(Session* session);
  bool SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error);
  void DropFiles(const std::vector<std::string>& paths, float x, float y);
  void OpenRecent(uint64_t index);


  // ---- Layers (the picture module, app/picture/layer_commands.cpp) --------
  // Each acts on the active view's session and pushes one undo step. A
  // refusal is shown in the status line and answered as a failure with the
  // same sentence; a silent refusal (no canvas, a stroke held) fails with no
  // sentence. These call `picture`.
  cmd::Result CmdAddLayer(const std::string& name);
  cmd::Result CmdDuplicateLayer();
  cmd::Result CmdDeleteLayer();
  cmd::Result CmdMoveLayer(int offset);
  cmd::Result CmdMoveLayerTo(int from, int to);
  cmd::Result CmdSetLayerBlend(int position, BlendMode mode, int opacity, bool undoable);
  cmd::Result CmdRenameLayer(int position, const std::string& name);
  cmd::Result CmdMergeDown();
  void SetWrapAround(Session& session, bool on);

  // ---- Object and adjustment layers (the picture module, app/picture/object_layer_commands.cpp)
  // Every edit of a layer's object list (or of an adjustment layer's filter)
  // is one step through EditObjects (EditAdjust): a bad position does nothing;
  // a non-empty key merges a run of edits into one step. The adds act on the
  // active view's session; refusals go to the status line. These call `picture`.
  void EditObjects(Session& session, int32_t layer, const std::string& label, const std::string& key,
                   const std::function<void(std::vector<LayerObject>&)>& edit);
  void AddTextObject(Session& session, LayerObject object);
  void MoveObjectToLayer(Session& session, int32_t from, int32_t index, int32_t to);
  void CmdAddAdjustmentLayer(int32_t kind, const FilterSettings* settings, const std::string& name);
  void EditAdjust(Session& session, int32_t layer, const std::string& label, const std::string& key,
                  const std::function<void(FilterSettings&)>& edit);

  // ---- Frames and playback (the picture module, app/picture/frame_operations.cpp)
  // Each acts on the active view's picture and does nothing at all without
  // one, on a tile map or while a stroke is held; a change is one undo step.
  // These call `picture`.
  void CmdAddFrame(bool copy);
  void CmdDeleteFrame();
  void CmdSetFrameDuration(int ms, bool all);
  // Makes the frame `step` places from the current one current, wrapping round.
  void GoToFrame(int step);
  // Starts playing the active picture, or stops whatever plays.
  void TogglePlayback();

  // ---- History (`canvases`, app/canvases/history_steps.cpp; panels/history/history_panel.cpp)
  // Goes to a step of the session's history, or opens the picture as it was
  // there as a new picture (CanvasModule).
  bool GoToHistoryStep(Session& session, int64_t position);
  bool BranchFromHistoryStep(Session& session, int64_t position);
  void DrawHistoryStepMenu(int64_t step);

  // ---- Clipboard, selection and placed pictures --------------------------
  // One-line calls into `selection` (app/selection/selection_module.h, which
  // says what each does).
  void CopyToClipboard();
  void PasteFromClipboard(bool asNewImage);
  void PasteAsNewLayer();
  bool PlaceRgbaAsLayer(View& view, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int x,
                        int y, const std::string& name, const std::string& label);
  std::vector<int32_t> MatchRgbaToPalette(const View* view, const std::vector<uint8_t>& rgba) const;
  void ChangeSelection(Session& session, Selection given, const std::string& label);
  void ApplySelectionChange(Session& session, Selection given, int mode, const std::string& label);
  void MagicWandAt(Session& session, int x, int y, int mode);
  WandOptions CurrentWandOptions(Session& session) const;
  bool DeleteSelection(const std::string& label);
  void CutSelection();
  bool FillSelectionWithTiles();
  // Map edits (app/maps/map_cells.cpp). Ends an edit of the live map made outside
  // a stroke: one undo step (never merged) that undoes and redoes through the
  // journal's cell delta; pushed even when nothing changed.
  void PushMapUndo(Session& session, CellJournal journal, const std::string& label);
  // Applies a map step's delta to the layer that was active when it was made
  // (the live map when it still is, else the layer's record); nothing when
  // that layer is gone. `renumberings` is the length of the map's renumbering
  // log when the delta was made: the cells go back to that numbering for it
  // and forward again (without it: the present numbering). The changed cells
  // are marked for the renderer.
  void ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta);
  void ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta, size_t renumberings);
  // The tile brush, drops and the map as one picture: these call `maps`
  // (app/maps/maps_module.h says what each does).
  TileBrush EffectiveMapBrush() const;
  void DropTileOnMap(View* view, const TileRef& tile, float mouseX, float mouseY);
  void EditTileAt(View* view, int32_t x, int32_t y);
  bool MapToOnePicture(Session& session, std::string& error);
  // The brush one pixel larger on every side, ringed in the left colour.
  void OutlineBrush();
  void NoteRecentColours(const Document& document);
  // Writes the settings when they came from the user's file (never in a test
  // that read none), shortly, on the settings writer's thread
  // (LifeCycle::SaveSettings).
  void SaveSettingsNow();

  // ---- Saved canvas state (`files`, app/files/saved_state.cpp) ------------

  // What a project file keeps of the canvas besides its document.
  SavedSessionState CaptureSessionState(Session* session);
  // Tile sets kept inside a map's project: these call `maps`.
  std::string EmbedTileSet(SavedSessionState& state, Session* tileSet);
  Session* OpenEmbeddedTileSet(MapOpeningContext& context, const std::string& reference);
  // Puts the saved window layouts back on the session's views (making views
  // as needed); the first becomes active.
  void RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts);

  // ---- Tool strokes on a canvas (`strokes`, app/strokes/) ------------------
  // A press of button 0 (left) or 1 (right) at a picture pixel; every frame
  // the button stays held; the release; the stroke into the macro recorded.
  // These call `strokes`.
  void BeginStroke(View* view, int32_t x, int32_t y, bool rightButton);
  void UpdateStroke(int32_t x, int32_t y);
  void EndStroke();
  // The same on a tile map: the map tools' press, drag and release (the
  // canvas input reaches them through the tool table), and the stroke's
  // brush stamped at a cell of the active layer (true when a cell changed).
  void MapStrokeBegin(View* view, int32_t x, int32_t y, bool rightButton);
  void MapStrokeUpdate(int32_t x, int32_t y);
  void MapStrokeEnd(Session& session);
  bool StampMapBrushAt(Session& session, int32_t x, int32_t y);
  void RecordStroke();
  // Escape: abandons an open stroke (its pixels come back, no step remains),
  // an object drag (the object back as at the press, no step), a curve
  // waiting for its bend, a polygon and the lasso.
  void CancelStroke();
  // The polygon tools' click, and the ends of a polygon and of a curve.
  void PolygonClick(View* view, int32_t x, int32_t y, bool rightButton);
  void FinishPolygon();
  void FinishCurve(Point bend);
  // The floating selection (`selection->floating`: lift, put down, drop on
  // another picture) and the selection transform (`selection->transform`):
  // one-line calls into the selection module (app/selection/selection_module.h).
  void LiftSelection(Session* session, bool copy);
  void PutDownSelection(Session* session);
  bool DropSelectionOnPicture(View* source);
  bool SelectionTransformBox(Session* session, double& cx, double& cy, double& halfW, double& halfH) const;
  bool BeginSelectionTransform(Session* session);
  void UpdateSelectionTransform();
  void SetSelectionTransformAngle(int32_t angle);
  std::string SelectionTransformStatus() const;
  void ApplySelectionTransform();
  void CancelSelectionTransform();
  // The handle box of an object as drawn (centre, half-width, half-height in
  // picture pixels), before its turn, which the handles then take about the
  // centre; false when it draws nothing (`strokes`, app/strokes/object_drag.cpp).
  bool TextLayerRect(const LayerObject& object, double& cx, double& cy, double& halfW, double& halfH);
  // The paint options of a stroke on the view's session with a button;
  // `palette` receives the shown colours the options point at (`strokes`).
  PaintOptions CurrentPaintOptions(const View* view, bool rightButton, std::vector<Rgb>& palette) const;
  // Paints a tool's spans on the view's picture (wrapped, blended, written):
  // into the open stroke without a label, else as one undo step of that name.
  bool PaintSpans(View* view, const std::vector<ColourSpan>& spans, bool rightButton, const std::string* label);

  // ---- Other parts of the program -----------------------------------------
  // What the App's start, its frame and its stop call of each part, in their
  // fixed order there. Each group's file holds its bodies; a placeholder that
  // does nothing stands in until the part is built in that file.

  // How pictures open and how colours go to fewer bits, from the settings;
  // the autosaved work found at start (`files`, app/files/files_module.h);
  // the application's commands (appcmd/app_commands.cpp).
  void ApplyGridDefaults();
  void ListAutosaves();
  void RegisterCommands();
  // The ready checks the application's commands share: the empty text when a
  // command may run now, else the lower-case reason (appcmd/).
  std::string PictureReadyCheck() const;
  std::string PixelPictureReadyCheck() const;
  std::string CanvasReadyCheck() const;
  std::string PictureInFrontReadyCheck() const;
  std::string MapInFrontReadyCheck() const;
  std::string StrokeReadyCheck() const;
  std::string ReferenceReadyCheck() const;
  std::string WrapReadyCheck() const;
  std::string MapReadyCheck() const;
  // Machines and picture kinds (app/machines/machine_commands.cpp,
  // panels/machines/machine_windows.cpp).
  void LoadUserSystems();
  void RegisterPictureKindCommands();
  // Picture kind, palette lock and machine fitting (app/machines/machine_fitting.cpp):
  // each returns the empty text on success, else a reason for the user, and
  // changes nothing on failure. Kind 0 true colour, 1 a palette, 2 the opened
  // palette; dither a DitherKind number.
  std::string ChangePictureKind(Session* session, int32_t kind, int32_t dither);
  std::string LockColours(Session* session, int32_t colours);
  // A palette edit on the active view's picture as one undo step (none when
  // nothing changed); false without an active picture (`palettes`).
  bool EditPalette(const std::string& label, const std::string& mergeKey, const std::function<void(Document&)>& edit);
  // The span hook of painting: rewrites spans by the canvas's attribute-cell
  // painting mode on a palette picture whose mode has colour cells.
  void ApplyCellMode(Session* session, std::vector<ColourSpan>& spans);
  void DrawFixClashesDialog();
  // Resize, Convert to another machine, Extract outlines, Amiga HAM picture
  // (panels/machines/machine_dialogs.cpp).
  void DrawResizeDialog();
  void DrawConvertWindow();
  void DrawOutlineDialog();
  void DrawHamDialog();
  // Painting tools (panels/tools/tools_panel.cpp).
  void DrawToolsWindow();
  void DrawTextDialog();
  void DrawTransformBrushDialog();
  // Palette and colour cycling (panels/palettes/palette_window.cpp).
  void DrawPaletteWindow();
  void DrawPaletteLibrary();
  void DrawCycling(Document& document, int32_t paletteIndex);
  // Palette edits, palette files, the library and colour depth
  // (app/palettes/palette_use.cpp), and the Palette window's sections
  // (panels/palettes/palette_window.cpp, palette_library.cpp, colour_editor.cpp,
  // paint_mixer.cpp). Each edit is one undo step on the active view's canvas
  // (EditPalette and LockColours above serve them too).
  // One colour-number map step; its status line (with any cycle-range
  // sentences) shows for success and refusal alike. Nothing with a floating
  // selection held.
  bool ApplyPaletteMap(const std::vector<int32_t>& map, int32_t newSize, const std::string& label,
                       bool keepDrawingColours = false);
  void UsePalette(const std::vector<Rgb>& colours, const std::string& label);
  Rgb SetEditedColour(Document& document, int32_t palette, int32_t number, Rgb colour, const std::string& key);
  void SetDocumentSystem(const SystemProfile& system, bool snap, const std::string& label);
  void DrawPaletteFileButtons(Document& document, int32_t paletteIndex);
  void DrawColourEditor(Document& document, int32_t paletteIndex);
  void DrawTrueColourPicker(Document& document);
  void DrawMixer(Session& session, int32_t paletteIndex);
  void DrawArrangePopup(Document& document, int32_t paletteIndex);
  void DrawColourBlindCheck(Session& session, int32_t paletteIndex);
  void DrawColourDepth(const SystemProfile& system);
  // Plays or pauses colour cycling in the active view (Tab, View menu), with
  // a hint when its palette has no ranges (app/palettes/colour_cycling.cpp).
  void ToggleColourCycling();
  // The Colour cycling window's range editor and its section for games
  // (panels/palettes/colour_cycling_panel.cpp, app/palettes/colour_cycling.h).
  bool DrawCycleRangeEditor(CycleRange& range, int32_t rangeIndex, int32_t n);
  void DrawCycleGameData(Document& document, int32_t paletteIndex);
  // Copper: every edit of a canvas's copper list is one undo step made here
  // (app/palettes/copper_edit.cpp); the Copper window and its exports
  // (panels/palettes/copper_window.cpp).
  void EditCopper(Session& session, const std::string& label, const CopperList& list);
  void DrawCopperExport(bool amiga);
  // Sprites (app/sprites/sprite_edits.cpp, state in `sprites->edits`). Every change the
  // sprite windows and the sheet commands make to the active document's
  // sprite set is one undo step holding the whole set before and after, with
  // `label` as its name; a change that leaves the set equal makes no step and
  // leaves the document unchanged. Without an active view nothing happens.
  // EditSprites runs `edit` on the document's own set at once (a change made
  // at one moment: a button, a checkbox, a command). TrackSpriteEdit follows
  // a widget that edits the set in place over several frames, every frame it
  // is drawn, right after it: the set is kept when the widget becomes active,
  // and the step is made when it is let go after a change. ChosenSprite clamps
  // the chosen-sprite index into the active document's sprites and returns
  // that sprite; null (the index left alone) without sprites or an active view.
  void EditSprites(const std::string& label, const std::function<void(SpriteSet&)>& edit);
  void TrackSpriteEdit(const std::string& label);
  Sprite* ChosenSprite();
  // Joined hardware sprites (app/sprites/joined_sprites.cpp, panels/sprites/joined_section.cpp).
  // Each is one undo step on the chosen sprite, or nothing when what it names
  // does not exist. SplitCelsIntoPoses cuts each listed cel into a pose of
  // pieces ("Split into pieces"; layerMask as ViewLayerMask gives it), makes
  // the steps that showed the cel show the pose, chooses the last pose and
  // reports the counts in the status line; the pose and piece edits are the
  // sprite module's (app/sprites/sprite_module.h). DrawJoinedSection is the
  // Sprites window's section for all of them.
  void SplitCelsIntoPoses(const std::vector<int32_t>& cels, const PieceSplitSettings& options,
                          const Document& document, uint32_t layerMask);
  void DrawJoinedSection(Sprite& sprite);
  // The data exports, forwarded to `exporting` (app/exports/export_module.h).
  void ExportCopper(bool amiga);
  bool SaveDataExport(const std::string& title, const std::vector<FileType>& types, const std::string& label,
                      const DataExportWriter& writer);
  void CmdExportTileMap(bool wide);
  // Layers, frames and history (panels/layers/layers_panel.cpp, frames_panel.cpp,
  // history_panel.cpp, references_panel.cpp, properties_panel.cpp).
  void DrawLayersWindow();
  void DrawObjectPaintChoice();
  void DrawObjectsSection(Session& session);
  void DrawAdjustmentSection(Session& session);
  void DrawTransformPanel();
  void DrawFramesWindow();
  void DrawAnimatedMoveWindow();
  void DrawCameraMoveWindow();
  void DrawStoryboardWindow();
  void DrawMorphBrushWindow();
  void DrawHistoryWindow();
  void DrawReferencesWindow();
  void DrawPropertiesWindow();
  void DrawTypesWindow();
  void DrawMorphBrushRow(const char* name, Brush& slot, bool& set);
  // Reference images, forwarded to `pictureExtras`
  // (app/picture_extras/picture_extras_module.h); the images drawn on a
  // canvas window (panels/picture_extras/picture_extras_overlays.cpp).
  void AddReferenceImage(Session& session, ReferenceImage image);
  bool AddReferenceFromFile(Session& session, const std::filesystem::path& path, bool fitOver, std::string& error);
  void PasteReferenceImage();
  bool PickFromReferences(Session& session, int32_t x, int32_t y, bool rightButton);
  void DrawReferenceImages(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY);
  // The Amiga HAM look over the picture (panels/machines/ham_preview.cpp).
  void DrawHamPreview(View* view, ImDrawList* draw, float originX, float originY, float pixelWidth, float pixelHeight);
  // Custom properties and animation helpers, forwarded to `pictureExtras`
  // (app/picture_extras/picture_extras_module.h); the overlays the canvas
  // draws while the animation windows are open
  // (panels/picture_extras/picture_extras_overlays.cpp).
  void EditDocProperties(Session& session, const std::string& label, const std::function<void(Document&)>& edit,
                         const std::string& mergeKey);
  void EditLayerProperties(Session& session, int32_t layer, const std::string& label, std::vector<Property> properties,
                           const std::string& mergeKey);
  void ApplyMove();
  void AdvanceAnimBrush();
  bool AnimPaintAlong(Session& session, int32_t button, const std::vector<PathPoint>& points);
  void AnimStampAt(Session& session, int32_t button, size_t i, const PathPoint& at, BrushHandle handle,
                   std::vector<ColourSpan>& out);
  void DrawMoveOverlay(ImDrawList* draw, float originX, float originY, float zoom);
  void DrawCameraMoveOverlay(ImDrawList* draw, float originX, float originY, float zoom);
  // Filters and the picture dialogs (panels/filters/filter_windows.cpp,
  // panels/filters/image_menu.cpp).
  void DrawFilterWindow();
  void DrawImageDialogs();
  void DrawImageMenu();
  // The Filter window, its preview, Apply, Recipes and Repeat, forwarded to
  // `filtering` (app/filters/filter_module.h).
  void OpenFilterWindow(int32_t kind);
  void CloseFilterWindow();
  bool FilterTargetsPalette() const;
  uint64_t FilterPreviewKey(bool withShowOriginal) const;
  FilterImage FilterWindowImage() const;
  void UpdateFilterPreview();
  void UpdateFilterPreviewInBackground();
  void ShowFilterPreviewOverlay();
  void ApplyCurrentFilter();
  void LoadRecipes();
  void SaveRecipes();
  void RepeatLastFilter(bool withOptions);
  // The kinds' controls (panels/filters/filter_controls.h): the levels and
  // curves editor and the other custom controls, and the colour row of
  // Outline and Drop shadow.
  bool DrawLevelsCurves(FilterSettings& settings, Document& document);
  void DrawFilterColourField(FilterSettings& settings, Document& document, const char* label);
  // Map layers, layer placement, tile moves, map shapes, new tile maps, a
  // map's tile sets and superimposed maps: the App's names for MapModule's
  // own (app/maps/maps_module.h, described there), each handing on to `maps`.
  void SelectMapLayer(Session& session, int32_t index);
  std::vector<MapLayerInfo> GatherMapLayers(const Session& session) const;
  void SetMapLayers(Session& session, std::vector<MapLayerInfo> layers, int32_t active);
  void EditMapLayers(Session& session, const std::string& label, const std::function<void()>& edit);
  void PushMapLayersStep(Session& session, const std::string& label, std::vector<MapLayerInfo> before,
                         int32_t beforeActive);
  void FitMapCanvas(Session* session);
  bool CanvasToLayerCell(const Session& session, int32_t& x, int32_t& y) const;
  Session* LayerTileSet(const Session& map, int32_t layer) const;
  bool MoveTile(Session& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to, bool swap);
  int32_t RenumberMapsOfTileSet(Session& tileSet, const TileTable& table);
  bool MakeOverviewPicture(Session& session);
  bool SetMapShape(Session& session, const MapShape& shape);
  void OpenNewTileMapDialog();
  Session* NewMapSession(Session& tileSet, TileMap map);
  std::unique_ptr<Document> NewMapDocument(const Document& source, const TileMap& map) const;
  std::string Superimpose(Session& target, Session& other, bool overlay, int32_t opacity);
  void SyncSuperimposedLayers(Session& session);
  void SaveTileSetsBeside(Session& map, const std::filesystem::path& mapPath);
  // Draws the "Column scroll" section for the session's active layer
  // (panels/maps/column_scroll_section.cpp).
  void DrawColumnScroll(Session& session);
  // The Map layers panel: the Layers window's body while the active view is a
  // tile map (panels/maps/map_layers_panel.cpp; its edits in app/maps/map_layer_panel.h).
  void DrawMapLayersPanel(Session& session);
  void DrawTilesPanel();
  // The map overview (panels/maps/map_overview.cpp): DrawMapOverview brings it up
  // to date (MapModule::UpdateMapOverview) and renews the picture on the
  // graphics card, answering whether one exists.
  bool DrawMapOverview(View* view);
  void DrawMapOverviewWindow();
  void DrawMapGridWindow();
  // Map grids and the overlays over a map view (panels/maps/map_overlays.cpp).
  // Each takes the view, the draw list, the screen position of canvas pixel
  // (0, 0) and the zoom across and down; the clip rectangle's corners where
  // it is given. DrawMapLayerGrids draws the cell lines of the visible layers
  // that show their grid (nothing while the view has a cell gap);
  // DrawMapHover what painting needs over the active layer (tile numbers,
  // the stroke's rectangle, the cells the brush covers under the pointer),
  // going on with DrawShapedMapHover on maps that are not square (its origin
  // already moved by the layer's offset); DrawShapedMapSelection outlines the
  // selection's cells on a map that is not square; DrawShapedBlockEdges the
  // block and chunk borders of a block-map layer in the range of cells.
  void DrawMapLayerGrids(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                         float clipX0, float clipY0, float clipX1, float clipY1);
  void DrawMapHover(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY);
  void DrawShapedMapHover(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY);
  void DrawShapedMapSelection(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                              float clipX0, float clipY0, float clipX1, float clipY1);
  void DrawShapedBlockEdges(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY,
                            const CellRange& range);
  void DrawSuperimposeDialog();
  void DrawNewTileMapDialog();
  void DrawChangeTilesetDialog();
  // Tile-set tools: tile animations, random tiles, tile collision shapes,
  // automapping, terrain sets and the tile-set maker. Their state and bodies
  // are the tile-set module's (`tilesets`, app/tilesets/tilesets_module.h);
  // these call it. The sections and windows that draw them are in
  // panels/tilesets/.
  void SetTileAnimations(Session& tileSet, const std::string& label, const TileAnimationTable& before,
                         const TileAnimationTable& after);
  void RegisterTileAnimationCommands();
  void RandomTilesStatus(int32_t tile);
  void RegisterRandomTileCommands();
  void SetTileCollisions(Session& tileSet, const std::string& label, TileCollisionTable before,
                         const TileCollisionTable& after);
  void SetTileShapes(const TileShapesContext& context, const std::string& label, std::vector<MapObject> shapes);
  cmd::Result CmdTileCollision(const cmd::Args& args);
  cmd::Result CmdClearTileCollision(const cmd::Args& args);
  cmd::Result CmdListTileCollisions(const cmd::Args& args);
  cmd::Result CmdCollisionLayer(const cmd::Args& args);
  void RegisterTileCollisionCommands();
  void RunAutomap(std::string& error, Session& map, Session& rules, std::optional<IntRect> rect, bool quiet);
  void RegisterAutomapCommands();
  bool EditTerrains(Session& tileSet, const std::string& label,
                    const std::function<void(std::vector<WangSet>&)>& edit, bool itemHeld = false);
  WangSet* ChosenTerrain(const Session& session);
  bool PaintTerrainAt(Session& session, const std::vector<Point>& cells);
  std::string TerrainReadyCheck() const;
  bool PickTerrainSet(const cmd::Args& args, int32_t& index, std::string& error);
  Finish MakeTileSetJob(std::shared_ptr<TileSetJobInput> input, Progress& progress);
  Session* ShowTileSetResult(const TileSetJobInput& input, TileSetJobOutput& output, double seconds);
  Finish TilesFromFileJob(const std::string& path, Progress& progress);
  void CmdMapToPicture();
  Finish MapToPictureJob(std::shared_ptr<MapPictureJobInput> input, Progress& progress);
  Session* MapToPictureDone(const MapPictureJobInput& input, std::vector<uint8_t> pixels);
  std::vector<int32_t> MatchRgbaToViewPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                              const View* view) const;
  // The Tiles panel's sections for the brush's tile of a tile set (tile
  // sheet `sheetWidth` x `sheetHeight` pixels, `columns` tiles a row, tiles
  // of the live map's tile-art size), the overlays over a map view, the
  // Terrains window and the tile-set maker's windows (panels/tilesets/).
  void DrawTileAnimationSection(Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                                int32_t sheetWidth, int32_t sheetHeight);
  void DrawRandomTilesSection(Session& tileSet, const TileMap& live, int32_t tileCount, int32_t columns,
                              int32_t sheetWidth, int32_t sheetHeight);
  // The collision shapes of the active layer's tiles over a square map view:
  // `originX`, `originY` the screen point of the layer's first cell, `stepX`,
  // `stepY` from one cell to the next, `scaleX`, `scaleY` one map pixel.
  void DrawCollisionOverlay(View* view, ImDrawList* draw, float originX, float originY, float stepX, float stepY,
                            float scaleX, float scaleY);
  void DrawTileCollisionSection(Session& tileSet, const TileMap& map, int32_t tileCount, int32_t tilesPerRow,
                                float textureWidth, float textureHeight);
  void DrawAutomapSection(Session& map);
  void DrawAutomapOverlay(View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY);
  void DrawTerrainsWindow();
  void DrawTileSetMadeWindow();
  void DrawTileSetDialog();
  // Map objects, stamps and block maps (app/map_objects/, panels/map_objects/).
  // Stamps (app/map_objects/stamps.cpp, panels/map_objects/stamps_panel.cpp,
  // appcmd/maps/stamp_commands.cpp). LoadStamps reads the stamps file into
  // the list (once a run; a note on the status line when it couldn't be read
  // whole). SaveStamps writes the list: false with the sentence in `message`,
  // or true with `message` empty or saying where an unread old file was kept.
  // FindStamp loads on first need and gives the stamp of exactly that name.
  // BrushVariationAt is the brush to paint at cell (x, y): one of a stamp's
  // variations, chosen with the random seed. StampBrushProblem is why the
  // tile brush can't become a stamp ("" when it can). The bodies are the
  // map objects module's (app/map_objects/map_objects_module.h).
  void LoadStamps();
  bool SaveStamps(std::string& message);
  Stamp* FindStamp(const std::string& name);
  TileBrush BrushVariationAt(const TileBrush& brush, int32_t x, int32_t y) const;
  std::string StampBrushProblem() const;
  void DrawStampsPanel();
  // Undo steps of map objects (app/map_objects/map_object_steps.cpp). PushObjectsStep
  // records an edit already made to object layer `layer`'s objects, given
  // the list as it was: with `noteOverrides`, every template copy the edit
  // changed makes those fields and properties its own first; no step when
  // the list is unchanged or the index names no object layer.
  // PushTemplatesStep records an edit already made to the templates and to
  // any layers' objects, given the templates and each layer's objects as
  // they were; it always makes a step. A non-empty key joins steps of the
  // same key ("objs:" or "tpl:", the session's id, ":" and the key).
  void PushObjectsStep(Session& session, int32_t layer, const std::string& label, std::vector<MapObject> before,
                       const std::string& key, bool noteOverrides);
  // AddImageLayer puts an image layer showing `picture` (a 256-colour copy,
  // opened beside the map, of a true-colour one) right above the active
  // layer and makes it active, as one step "New image layer"; false, nothing
  // changed, at 16 layers, while a stroke is drawn or when the copy fails (the
  // status line says why). GoToObject chooses object `id`, makes its layer
  // the active one (not while a stroke is drawn), centres every view of the
  // session on it and names it in the status line; false, with "There's no
  // object n on this map.", when no object has the id (app/map_objects/map_object_layers.cpp).
  bool AddImageLayer(Session& map, Session& picture, bool repeatX, bool repeatY, const std::string& name);
  bool GoToObject(Session& session, int32_t id);
  void PushTemplatesStep(Session& session, const std::string& label, std::vector<MapObject> templatesBefore,
                         std::vector<std::vector<MapObject>> objectsBefore, const std::string& key);
  // The object tool on a map view (app/map_objects/map_object_tool.cpp): a press of
  // button 0 (left) or 1 (right) at map pixel (x, y) of the view, the drag,
  // the release (one undo step) and Escape during a drag (the objects as they
  // were at the press). Its keys are shortcuts (app/shortcut_keys.cpp).
  void ObjectToolPress(View* view, int32_t x, int32_t y, int32_t button);
  void DragMapObject(int32_t x, int32_t y);
  void FinishObjectDrag(Session& session);
  // The objects of a map's visible object layers over a view, with names,
  // handles, links and the shape being drawn: map pixel (mx, my) lands at
  // origin + (mx, my) x scale (panels/map_objects/map_objects_draw.cpp).
  void DrawMapObjects(const View& view, ImDrawList* draw, float originX, float originY, float scaleX,
                      float scaleY);
  // The Map layers panel's section for an object layer, the editor of one
  // object's fields (true when changed), the templates list and the
  // Properties window's template and object sections
  // (panels/map_objects/object_layer_section.cpp, panels/map_objects/object_editor.cpp).
  void DrawObjectLayerSection(Session& session);
  bool DrawMapObjectFields(MapObject& object, bool placeEditable, const std::string& prefix);
  void DrawTemplatesList(Session& session);
  void DrawTemplateProperties(Session& session);
  void DrawBlockMapWindow();
  void DrawOpenLevelDialog();
  // Block painting (app/map_objects/block_painting.cpp; the overlay, the window and its
  // export items in panels/map_objects/block_map_window.cpp). CanPaintBlocks: the map
  // tools place blocks (chunks with CanPaintChunks) on the active layer now;
  // BlockPaintStep: the cells one stamp covers. PlaceBlocksInRect places the
  // brush at the grid positions between two corners (every one, or the
  // border only), inside the selection. EditBlockEveryCopy and
  // EditChunkEveryCopy carry a stroke's change into the block (or chunk)
  // itself and every copy of it.
  bool CanPaintBlocks(const Session& session) const;
  bool CanPaintChunks(const Session& session) const;
  Point BlockPaintStep(const Session& session) const;
  void PlaceBlocksInRect(Session& session, Point corner1, Point corner2, bool filled);
  void EditBlockEveryCopy(Session& session, const CellJournal& strokeJournal);
  void EditChunkEveryCopy(Session& session, const std::vector<BlockPlacement>& before);
  std::string BlockMapReadyCheck() const;
  void DrawBlockLabels(View* view, ImDrawList* draw, float originX, float originY, float cellW, float cellH,
                       float pitchX, float pitchY);
  void DrawBlockPalette(const char* id, int32_t count, int32_t width, int32_t height,
                        const std::function<std::vector<TileCell>(int32_t)>& cells, bool chunks);
  void DrawTileCells(ImDrawList* draw, float x, float y, float cellSize, const std::vector<TileCell>& cells,
                     int32_t width, int32_t height, const Session& session);
  // Saved block-map formats (app/map_objects/machine_levels.cpp): the first saved format
  // named exactly `name` (id "user:" + name); every saved text of that name
  // taken out of the settings' list (true when it got shorter; the caller
  // saves the settings).
  bool FindSavedBlockFormat(const std::string& name, BlockFormat& format) const;
  bool RemoveSavedBlockFormats(const std::string& name);
  // Game levels (app/map_objects/machine_levels.cpp). OpenMachineLevel reads the level
  // whose files are `base` + each suffix in `format` and opens it as a
  // tile-set canvas and a block-map canvas drawn from it (returned), with
  // the status line saying what was read; null with a sentence in `error`.
  Session* OpenMachineLevel(const std::string& base, const BlockFormat& format, int32_t acrossHint,
                            std::string& error);
  // Sprites and sprite sheets (app/sprites/sheet_commands.cpp; the windows in panels/sprites/sprites_window.cpp,
  // panels/animation/timeline_window.cpp and panels/sprites/pack_window.cpp).
  void RegisterSheetCommands();
  void DrawSpritesWindow();
  void DrawTimelineWindow();
  void DrawPackSheetWindow();
  // Packing (app/sprites/sheet_pack.cpp): the frames, layers or sprites of the
  // picture in front, or a folder of pictures, packed into new sheet canvases
  // whose regions are sprites. Empty on success, else a sentence.
  std::string CmdPackSheet(PackSource source, const std::filesystem::path& folder,
                           const SheetPackSettings& settings);
  // Sheets with their data files (app/sprites/sheet_sets.cpp). OpenSheetSet opens a
  // data file or a TexturePacker project, with `wholeSet` every numbered
  // sheet beside it; SaveSheetData writes a canvas's sprites in the format
  // `key` (a set: every sheet of it, through SaveSheetSet) and, with `png`,
  // the sheet picture beside. Each returns empty on success (a summary is on
  // the status line), else a sentence. SheetSetCanvases gives the open
  // canvases of a canvas's set in set order, or the canvas alone.
  std::string OpenSheetSet(const std::filesystem::path& path, bool wholeSet);
  std::string SaveSheetData(Session& canvas, const std::filesystem::path& path, const std::string& key, bool png);
  std::string SaveSheetSet(const std::vector<Session*>& canvases, const std::filesystem::path& path,
                           const std::string& key, bool png);
  std::vector<Session*> SheetSetCanvases(Session& canvas);
  // 9-patch cels (app/sprites/nine_patch_cels.cpp, panels/sprites/nine_patch_section.cpp).
  // SaveCelAsNinePatch writes a cel of the active document as an Android
  // .9.png; empty on success, else a sentence. DrawNinePatchCel draws a cel
  // from the cel atlas stretched as a 9-patch to a target size in sprite
  // pixels, each `scale` units.
  std::string SaveCelAsNinePatch(const Cel& cel, const std::filesystem::path& path);
  void DrawNinePatchSection(Sprite& sprite);
  void DrawNinePatchCel(ImDrawList* draw, const Cel& cel, int32_t index, float x, float y, int32_t targetWidth,
                        int32_t targetHeight, float scale);
  // The cel atlas (app/sprites/cel_atlas.cpp; the texture in panels/sprites/sprite_hardware_panels.cpp):
  // one picture of the chosen sprite's cels, remade only when what it shows
  // changes. The sprite module lays it out (SpriteModule::PrepareCelAtlas);
  // RefreshCelAtlas makes the texture from that, once a frame;
  // DrawCelThumbnail draws one cel of it (nothing for a cel without a box).
  void RefreshCelAtlas();
  void DrawCelThumbnail(ImDrawList* draw, int32_t cel, float x, float y, float scale, uint32_t tint, bool mirrorX,
                        bool mirrorY);
  // The "Hardware and scene" section at the foot of the timeline
  // (app/sprites/sprite_checks.cpp; drawn in panels/sprites/sprite_hardware_panels.cpp). The findings
  // of the set's machine for the chosen sprite are made again only when the
  // canvas, the sprite or the machine changes (null: no machine's rules;
  // the findings and the scene's choice are the sprite module's).
  void DrawSpriteChecks(Sprite* sprite, int32_t animation);
  // The scene under the sprite for the rectangle x0, y0, w x h of scene
  // pixels: SpriteModule::PrepareScenePreview says what the texture needs;
  // RenderScenePreview does it.
  void RenderScenePreview(int32_t x0, int32_t y0, int32_t w, int32_t h);
  // The "Export sprites" dialog (panels/sprites/sprite_hardware_panels.cpp) and its files
  // (app/sprites/sprite_export_files.cpp). StartSpriteExport checks every sprite
  // against the row's machine and writes at once, or after "Export anyway"
  // (SpriteModule::StartSpriteExport).
  void DrawSpriteExportDialog();
  void ExportSpriteFiles(int32_t row, const std::filesystem::path& path);
  // Export and printing (panels/exports/export_windows.cpp,
  // panels/print/print_window.cpp): the Export window, its HAM preview for
  // the Amiga HAM rows, the "Hardware check" popup that waits for "Export
  // anyway", and the Print window.
  void DrawExportWindow();
  void DrawHamPreview(bool ham8);
  void DrawHardwareCheckPopup();
  void DrawPrintWindow();
  // The export run, forwarded to `exporting` (app/exports/export_module.h).
  ExportSource MakeExportSource();
  Document* ExportDocumentFor(const Document& doc, const Session& canvas);
  std::string ExportReadiness(int32_t row, bool* convertsFirst);
  std::string CheckExportRow(int32_t row, bool* convertsFirst);
  bool ExportWithFormat(int32_t row, const std::filesystem::path& path, bool convertFirst, bool warningsAccepted,
                        std::string* failure = nullptr, std::optional<bool> mergeColours = std::nullopt);
  void ExportByExtension(const std::filesystem::path& path, int32_t row = -1);
  void ExportAfterHardwareCheck(std::vector<std::string> lines, std::function<void()> then,
                                const std::string& title);
  // 3D models and voxels (`models`, app/model_forwarders.cpp; panels/models/model_windows.cpp).
  void RegisterModelCommands();
  void RegisterVoxelCommands();
  void DrawModelWindow();
  void DrawCubesWindow();
  // Scripts, their events and the script console (app/scripting/script_module.h,
  // whose members these forward to; the window side in panels/scripting/script_windows.cpp
  // and panels/scripting/script_console_window.cpp).
  void RegisterScriptCommands();
  void BuildScriptEngine();
  void ScriptLog(const std::string& text, int kind);
  cmd::Result RunScript(const std::string& text, const std::string& name);
  cmd::Result RunScriptFile(const std::filesystem::path& path);
  std::string ScriptRunReport(const std::string& name, const ScriptEngine::RunResult& result, Session* session);
  void OpenScriptInConsole(const std::filesystem::path& path);
  void StopScripts();
  // Play this level (app/games/game_module.h; the submenu in app/menu_items.cpp).
  void PlayLevel(const std::string& name);
  void PlayLevelAgain();
  void EndPlay();
  bool FireScriptEvent(std::string_view event, const ScriptEngine::ArgPusher& pusher);
  void ReportEventErrors(const std::vector<ScriptEngine::EventError>& errors);
  void ScriptFileEvent(std::string_view event, const std::filesystem::path& path);
  // The keys scripts' "key" and "keyup" handlers hear (panels/scripting/script_windows.cpp);
  // true when a handler claimed a key this frame.
  bool ScriptKeys();
  void RunConsoleScript();
  void StopDebuggedScript();
  bool SaveConsoleScript(bool as);
  void SetConsoleText(std::string text, std::string path);
  bool WriteScriptReference(const std::filesystem::path& path, std::string& error);
  // The script console window (panels/scripting/script_console_window.cpp), the frame's
  // script events, and the Game controllers window (panels/games/game_panels.cpp).
  void DrawScriptConsole();
  void ScriptEventsFrame();
  void DrawGameControllers();
  // Plugins (app/plugins/plugin_module.h; the menu in panels/shell/main_menu.cpp).
  void LoadPlugins();
  void DrawPluginsMenu();
  // Reloads the plugin that holds a file the script console saved.
  void ReloadPlugin(const std::filesystem::path& file);
  // The updater, the MCP server and the AI assistant: `online`
  // (app/online/online_module.h) does the work, these call into it. The
  // update window (panels/online/update_window.cpp).
  void NoteUpdateInstalled();
  void StartUpdateCheck(const std::string& how);
  void PollUpdate();
  void DrawUpdateWindow();
  void StartMcp();
  void PumpMcp();
  void LogMcp(const std::string& client, const std::string& call, bool ok, const std::string& result);
  void BeginAiStep(const std::string& label);
  void EndAiStep();
  // The AI access window (Edit > AI access) and one copyable line of it.
  void DrawAiAccessWindow();
  void DrawCopyLine(const char* id, const std::string& text);
  void AddToClaudeDesktop();
  void PollAiModels();
  void PollAi();
  // A panel's small "AI" button and its popup of the panel's presets
  // (AiPresets of the key), on the line of the item before it unless told
  // otherwise; nothing while the settings hold no ai_account line. A chosen
  // preset asks with AiPresetText of its prompt and the context
  // (panels/online/ai_button.cpp).
  void DrawAiButton(const std::string& key, const std::string& context, bool sameLine = true);
  // Asks the assistant (`online`, app/online/online_module.h).
  void AiAsk(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture);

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
  std::unique_ptr<ModuleHost> modules_;
};

}  // namespace qrl
