#pragma once
// What the window side draws of each kind of canvas (app/content_kind.h)
// that is the kind's own: its entries in the canvas window, the render pass,
// the frame and the panels. app/ draws nothing, so the kind's record cannot
// hold them; the window side keeps this table beside it, one entry a kind,
// found by the kind's key. A kind's module sets its entry once, before the
// first look-up (the tile map's, panels/maps/map_kind_panels.cpp); an entry
// left null does what a picture does, so the picture needs none.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ImDrawList;

namespace qrl {

class App;
struct ContentKind;
struct MapLayerInfo;
struct PictureOnScreen;
struct PropertyEditorContext;
struct PropertyTypes;
struct Session;
struct View;

// Where the canvas's picture is cut when it is drawn with gaps between its
// cells: cells of `width` x `height` canvas pixels whose corners lie at
// (`dx`, `dy`) plus whole cells.
struct CanvasCellCut {
  int64_t width = 1, height = 1, dx = 0, dy = 0;
};

// The kind's own steps in the canvas window (panels/canvas/canvas_window.cpp).
struct KindCanvasEntries {
  // The status line's own text for a view of the kind; null: the picture's.
  std::string (*statusLine)(App& app, View& view) = nullptr;
  // Drawn over the canvas's image, before the HAM look and the grids (a
  // map's overview on the canvas); null: nothing.
  void (*drawOverImage)(App& app, View& view, ImDrawList* draw, const PictureOnScreen& picture) = nullptr;
  // The kind's grids and marks after the badges (a map's cell lines, its
  // selection on a grid that is not square, the hover); null: the picture's
  // (its own grid, the reference images, the animation helpers' paths).
  void (*drawMarks)(App& app, View& view, ImDrawList* draw, const PictureOnScreen& picture) = nullptr;
  // The outline of the canvas's selection, which is not empty (a map's, in
  // cells of its active layer); null: the picture's, in its pixels.
  void (*drawSelection)(App& app, View& view, ImDrawList* draw, const PictureOnScreen& picture) = nullptr;
  // What the canvas takes when something is dropped on it over pixel (x, y)
  // (a tile from the Tiles panel); null: the picture's (a new object dragged
  // from the Layers window).
  void (*acceptDrop)(App& app, View& view, int32_t x, int32_t y) = nullptr;
  // The canvas a Ctrl+click on this one's window would join it with (the
  // active map, for another map), null for an ordinary click; `join` asks
  // for the joining and `joinTooltip` says what the click does. Null: none.
  Session* (*joinTarget)(App& app, Session& session) = nullptr;
  void (*join)(App& app, Session& target, Session& other) = nullptr;
  void (*joinTooltip)(const Session& target) = nullptr;
  // The cells a view drawn with gaps between its cells is cut at (a map's
  // tiles, from its active layer's offset); null: the canvas's own grid.
  CanvasCellCut (*gapCells)(const Session& session) = nullptr;
};

// The kind's own steps in the render pass (panels/canvas/canvas_render_pass.cpp)
// and the frame (panels/shell/frame.cpp).
struct KindPassEntries {
  // Brings the session's copies on the graphics card up to date, then draws
  // one view of it into its target (a map's cells, sheets and layers). Both
  // run before every picture's; null: the picture's layers, onion skins and
  // composite.
  void (*upload)(App& app, Session& session) = nullptr;
  void (*render)(App& app, View& view) = nullptr;
  // True when the pass knows which texels of the view's target it drew again
  // this frame (`CanvasTarget::changedTexels`: a map drawn without gaps
  // between its cells); null: not known.
  bool (*knowsChangedTexels)(const App& app, const View& view) = nullptr;
  // Each frame before the main menu is drawn (a map's canvas fitted to its
  // layers); null: nothing.
  void (*beforeMenus)(App& app, Session& session) = nullptr;
};

// The kind's own parts of the panels.
struct KindPanelEntries {
  // The Layers window's body (the Map layers panel); null: the picture's.
  void (*drawLayers)(App& app, Session& session) = nullptr;
  // The names of the canvas's layers by position, as the copper's layer
  // changes count them (a map's layers); null: the picture's.
  std::vector<std::string> (*layerNames)(const Session& session) = nullptr;
  // Whether the Print window's "What" row `what` (a PrintWhat) can be printed
  // from the kind; null: the picture's rows.
  bool (*prints)(int32_t what) = nullptr;
  // What a panel that has nothing for the kind shows in its place; null:
  // the panel's own contents.
  const char* noFrames = nullptr;         // the Frames window
  const char* noSprites = nullptr;        // the Sprites window
  const char* noColourCycling = nullptr;  // the Colour cycling panel
};

// The kind's own parts of the Properties and Property types windows
// (panels/picture_extras/properties_panel.cpp).
struct KindPropertiesEntries {
  // The heading of the canvas's own properties.
  const char* heading = "Picture###doc";
  // The layers an object property picks its object from; null: none.
  const std::vector<MapLayerInfo>* (*objectLayers)(const Session& session) = nullptr;
  // The kind's sections after the canvas's own properties (a map's layer,
  // templates and picked tile); null: none.
  void (*drawSections)(App& app, Session& session, PropertyEditorContext& context) = nullptr;
  // The kind's part of the Property types window after the classes (what
  // names a map's cell attribute bits), setting `changed` when it changes
  // `attributeEnum`; null: none.
  void (*drawTypes)(App& app, const PropertyTypes& types, std::string& attributeEnum, bool& changed) = nullptr;
};

struct KindPanels {
  KindCanvasEntries canvas;
  KindPassEntries pass;
  KindPanelEntries panels;
  KindPropertiesEntries properties;
};

// The window side's entry for `kind`: the one set for its key, else one that
// does what a picture does.
const KindPanels& PanelsOf(const ContentKind& kind);
// Sets the entry of the kind with key `kindKey` (a module's, once at start;
// the built-in kinds' are set before the first look-up).
void SetKindPanels(std::string_view kindKey, KindPanels panels);

}  // namespace qrl
