#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/content_kind.h"
#include "document/document.h"
#include "document/map_data.h"
#include "document/selection.h"
#include "document/tile_set_assets.h"
#include "document/undo_stack.h"
#include "machines/colour_cells.h"
#include "mapobjects/map_layer.h"
#include "palette/mixing_surface.h"
#include "sprites/sheet_packer.h"
#include "tilemap/tile_map.h"

namespace qrl {

struct GpuCanvas;
struct CanvasTarget;
struct MapCopperTables;
struct MapGpu;

// What a picture's canvas keeps beside its Document: none of it is in the
// picture's file, and a canvas of another kind has none of it.
struct PictureSide {
  std::array<bool, 256> stencil{};  // colour numbers protected from painting while stencilOn
  bool stencilOn = false;
  uint64_t stencilChanges = 0;      // raised whenever the stencil flags or stencilOn change
  FloatRgbCanvas mixer;             // the Palette window's paint-mixing surface
  CellPaintMode cellMode = CellPaintMode::Hardware;  // how painting treats attribute cells
  // The sprite sheet the picture is: the data file it was opened from or
  // last saved to (empty: no sheet) and that file's format key ("gideros",
  // "json-hash" ...); the multipack set it belongs to (0 none) and its place
  // in it from 0; and, for a sheet the packer made, the folder of pictures it
  // was packed from (empty for another source) and the settings used.
  std::filesystem::path sheetDataPath;
  std::string sheetFormat;
  int32_t setId = 0, setIndex = 0;
  std::filesystem::path packFolder;
  SheetPackSettings packSettings;
  // The clashing colour cells of the active layer and the picture's state
  // they were found for (Session::ClashMap).
  qrl::ClashMap clashes;
  uint64_t clashKey = 0;
  // For a tile set made from a picture (Tiles > Make tile set), the map of
  // its cells it was made with, for the tile-map exports; empty otherwise.
  TileMap madeWith;
};

// One open canvas: its document with the document's history and selection, and
// what the canvas keeps beside them. Owned by the App (`App::workspace.sessions`); shown in
// one or more Views. Textures on the graphics card and the map tools' working
// data join this record with their own work.
struct Session {
  int32_t id = 0;
  // What the canvas holds, by its kind: a picture's Document (its layers,
  // frames and pixels with its file's head) and what its canvas keeps beside
  // it (`picture`); or, for a kind without pixels, only the head its file
  // keeps, and for a tile map its map (`map`). Exactly one of `document` and
  // `ownHead` is set; Head() is the canvas's head either way.
  std::unique_ptr<Document> document;
  std::unique_ptr<PictureSide> picture;  // set with `document`
  std::unique_ptr<CanvasHead> ownHead;
  std::unique_ptr<MapData> map;          // a tile map's layers, cells and tile-set link; null for other kinds
  CanvasHead& Head() { return document ? *document : *ownHead; }
  const CanvasHead& Head() const { return document ? *document : *ownHead; }
  UndoStack undo;
  std::string name;                 // "Untitled N" until the canvas has a file
  Selection selection;
  int32_t gridWidth = 16, gridHeight = 16;
  bool gridShown = false;
  uint64_t editCounter = 0;         // changes whenever the canvas's pixels change
  bool isStartCanvas = false;       // the canvas made at start
  int32_t ownerSessionId = 0;       // a tile set read out of a map's project file: the map
  // The handle maps name this canvas by when they draw tiles from it, and
  // the table that handed it out (which forgets it when the session goes).
  TileSetHandle tileSetHandle;
  TileSetAssets* tileSetAssets = nullptr;
  int32_t chosenObject = 0;         // the id of the chosen map object; 0 none (not part of undo)
  // The undo change counter the autosave file holds; kNoAutosave until one
  // is written (a canvas can be changed at counter 0, e.g. an imported picture).
  static constexpr uint64_t kNoAutosave = ~uint64_t(0);
  uint64_t autosaveStamp = kNoAutosave;
  std::filesystem::path autosavePath;
  // Removes the autosave file, if any, and forgets it.
  void DeleteAutosave() {
    if (!autosavePath.empty()) {
      std::error_code ec;
      std::filesystem::remove(autosavePath, ec);
    }
    autosavePath.clear();
    autosaveStamp = kNoAutosave;
  }
  // The canvas's textures on the graphics card, made by the render pass (held
  // shared so that the App without a window needs no graphics code).
  std::shared_ptr<GpuCanvas> gpu;
  std::shared_ptr<MapCopperTables> mapCopper;  // a tile map's copper line tables (render/copper_map_tables.h)
  // A tile map's layers on the graphics card (render/map_pass.h).
  std::shared_ptr<MapGpu> mapGpu;

  // The history marks the canvas changed whenever it puts a step back or
  // makes it again (the steps change only what they hold), and unchanged when
  // that brings it back to its save point.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The document is as its file holds it (just saved or opened): no "*",
  // and the history's place now is its save point.
  void MarkUnchanged();
  // The document is unsaved work that no step takes back (made changed,
  // recovered): undoing never makes it unchanged.
  void MarkChanged();

  // What the canvas holds: a picture unless its module made it another kind
  // (app/content_kind.h). Code asks the kind for its parts and hooks.
  const ContentKind& Kind() const { return *kind_; }
  // Makes the canvas a canvas of `kind`: a kind without pixels keeps the
  // head of the picture it was made from, and the picture goes; a kind with
  // a map gets an empty one if it has none, and another kind's map goes.
  void SetKind(const ContentKind& kind);

  // The file name of the document's path with its extension (bytes that are
  // not UTF-8 shown as U+FFFD), else `name`.
  std::string DisplayName() const;
  // What the canvas's own files are named after: the document's file name
  // without its extension; for a picture imported from another kind of file,
  // that file's; else `name`.
  std::string BaseName() const;

  // The clashing colour cells of the active layer, recomputed when the
  // picture changed, but not while a stroke paints (app/machine_pictures.cpp).
  // Empty for a canvas without a picture.
  const qrl::ClashMap& ClashMap(bool strokeActive);

  // The cells the canvas's tile-map exports write: a map's live map, or the
  // map a tile set made from a picture keeps; null when it has neither.
  const TileMap* TileCells() const;

 private:
  const ContentKind* kind_ = &PictureContent();
};

// The open session with this id among `sessions`; null for id 0 or when none
// has it (it was closed).
Session* FindSession(const std::vector<std::unique_ptr<Session>>& sessions, int32_t id);

// The open session whose tile-set handle is `handle`; null for the empty
// handle or when none has it (it was closed).
Session* FindTileSetSession(const std::vector<std::unique_ptr<Session>>& sessions, TileSetHandle handle);

// The tile-set handle of the open session with id `sessionId`; empty when
// none has it.
TileSetHandle TileSetHandleOf(const std::vector<std::unique_ptr<Session>>& sessions, int32_t sessionId);

// One canvas window onto a session, with its own zoom, pan, palette set, layer
// visibility and colour-cycling clock. Owned by the App (`App::workspace.views`).
struct View {
  struct Region {
    float x = 0, y = 0, w = 0, h = 0;
    float step = 1;
  };
  struct ScreenRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };

  int32_t id = 0;
  Session* session = nullptr;
  int32_t number = 1;             // 1 + the highest number among the session's other views when made
  int32_t zoom = 8;               // index into the sixteen zoom levels (8: six times)
  float panX = 0, panY = 0;
  bool fit = true;
  bool firstShow = true;
  int32_t paletteSet = 0;
  bool ownVisibility = false;
  std::vector<int32_t> hiddenLayers;  // layer ids this view hides while ownVisibility
  bool cycling = false;
  double cycleClock = 0;
  float cycleSpeed = 1;
  bool focus = true;              // take the focus on the window's next frame
  View* dockBeside = nullptr;     // on its first frame the window joins this view's area
  Region region;                  // the part of the picture rendered for the window
  float lastWidth = 0, lastHeight = 0;
  bool zoomRequest = false;
  int32_t requestedZoom = 4;
  float requestX = 0, requestY = 0;
  ScreenRect screenRect;
  uint32_t windowId = ~0u;        // Dear ImGui id of the window once drawn

  // Canvas window state, written by the window each frame.
  bool fitRequest = false;        // "Fit to window" asked for
  float areaX0 = 0, areaY0 = 0, areaX1 = 0, areaY1 = 0;  // the canvas area on screen
  int32_t areaFrame = -1;         // frame number when the area was last drawn
  bool hovered = false;           // the pointer is over the canvas area
  bool inside = false;            // ... and over the picture (or wrap-around painting is on)
  int32_t pointerX = 0, pointerY = 0;  // picture pixel under the pointer, not clamped
  bool wasFocused = false;        // the window had the focus in the last frame
  std::string statusLine;         // the window's own status text this frame
  // Where the window last drew its picture: the screen position of picture
  // pixel (0, 0) and the size of a picture pixel on screen.
  float pictureX = 0, pictureY = 0, pixelWidth = 0, pixelHeight = 0;
  // What the composite target last showed: the frame (-1 before it showed
  // any), the document and its history's change counter then.
  int32_t compositedFrame = -1;
  uint64_t compositedSerial = 0, compositedEdits = 0;
  // The view's composite target on the graphics card.
  std::shared_ptr<CanvasTarget> target;
};

}  // namespace qrl
