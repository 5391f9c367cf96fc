#pragma once
// The tile map's own editing and viewing: map layers and their placement,
// column scroll, the Tiles panel's grid, the map overview, map grids, new
// maps, a map's tile sets and superimposed maps, the tile brush and drops,
// the map as one picture, other editors' maps and tile sets kept inside a
// map's project; its Register adds the Tiles menu. The App owns one
// MapModule (`app.maps`), which holds the state those parts keep between
// frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/amiga_map_open.h"
#include "app/canvas_view_maths.h"
#include "app/maps/column_scroll_state.h"
#include "app/maps/map_grid.h"
#include "app/maps/map_layer_panel.h"
#include "app/maps/map_overview.h"
#include "app/maps/map_render_state.h"
#include "app/maps/new_map.h"
#include "app/maps/tiles_panel_state.h"
#include "app/module.h"
#include "base/rgb.h"
#include "document/map_picture.h"
#include "mapobjects/map_layer.h"
#include "mapobjects/property.h"
#include "tilemap/cell_journal.h"
#include "tilemap/tile_map.h"
#include "tilemap/tile_renumbering.h"
#include "tileset/tile_brush.h"

namespace qrl {

class Document;
struct EditState;
class MapObjectModule;
struct PaintTools;
class PictureExtrasModule;
class SelectionModule;
class TileSetModule;
struct SavedSessionState;
struct Session;
struct TiledMap;
struct View;

// A project with a tile map being opened: the state read, the map's session,
// the project's path and the embedded tile sets opened so far.
struct MapOpeningContext {
  const SavedSessionState* state = nullptr;
  Session* map = nullptr;
  std::filesystem::path projectPath;
  std::vector<std::pair<std::string, Session*>> opened;
};

class MapModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  // `context`, `tools` and `edit` are what the files that no longer reach the
  // App use (the App's ModuleContext, paint tools and edit state).
  // The tile map's kind hands its file steps to the context here.
  MapModule(ModuleContext& context, PaintTools& tools, EditState& edit);
  ~MapModule();
  MapModule(const MapModule&) = delete;
  MapModule& operator=(const MapModule&) = delete;

  ModuleContext& Context() const { return context_; }
  // The modules the map tools reach that are made after this one, since each
  // takes it at construction: the map-object module (the object tool on
  // object layers, blocks and chunks, the stamps' variations), the tile-set
  // module (terrain, automapping while drawing) and the selection module
  // (selections of cells, a tile selected in its tile set). The life cycle
  // hands them over once they are made, before any stroke.
  void ReachLaterModules(MapObjectModule& mapObjects, TileSetModule& tilesets, SelectionModule& selection);
  // Whether a stroke is being painted (the paint tools'): the layer list
  // isn't edited meanwhile (app/maps/map_layer_panel.cpp).
  bool StrokeHeld() const;

  ColumnScrollUi columnScroll;         // the "Column scroll" section's tools and clock
  MapRenderState render;               // the tile-animation clock of maps
  MapLayersPanel layersPanel;          // the Map layers panel
  MapGridState grid;                   // map grid and tile-number settings, their window
  NewTileMapChoices newTileMap;        // the New tile map dialog
  ChangeTileSetChoices changeTileSet;  // the Change the tile set dialog
  SuperimposeChoices superimpose;      // the Superimpose maps dialog
  TilesPanelState tilesPanel;          // the Tiles panel's pick, pending move, switches, zoom
  MapOverviewState overview;           // the map overview's settings, result and window
  TameReopen tameReopen;               // the last Tame map opened
  // Map projects opened or saved this session: where tile moves look for
  // the closed maps that draw from a tile set (with the recent files and the
  // tile set's folder).
  std::vector<std::filesystem::path> knownFiles;
  // Adds a map project's path to `knownFiles` (once).
  void RememberMapFile(const std::filesystem::path& path);

  // Map layers (app/maps/map_layers.cpp). Each does nothing on a session that
  // is no tile map. SelectMapLayer makes layer `index` active; nothing for an
  // index out of range, the active layer, or while a stroke is painted.
  // GatherMapLayers gives the whole layer list with the live grid in the
  // active record (the session unchanged). SetMapLayers takes a list over
  // and makes `active` (held to it) the active layer; an empty list changes
  // nothing. EditMapLayers runs `edit`, which changes the session's layers,
  // and records the change as one map-layers step named `label`;
  // PushMapLayersStep records a change already made, given the gathered
  // list and the active index from before it. Undoing and redoing the step
  // restore whole lists, any number of times, with each layer's cells
  // brought into the present numbering of its tile set.
  void SelectMapLayer(Session& session, int32_t index);
  std::vector<MapLayerInfo> GatherMapLayers(const Session& session) const;
  void SetMapLayers(Session& session, std::vector<MapLayerInfo> layers, int32_t active);
  void EditMapLayers(Session& session, const std::string& label, const std::function<void()>& edit);
  void PushMapLayersStep(Session& session, const std::string& label, std::vector<MapLayerInfo> before,
                         int32_t beforeActive, const std::string& mergeKey = {});
  // The map-layers undo scope (cmd::UndoScope::MapLayers) of a tile map: its
  // gathered layers and active index kept, and the push that records them as
  // a PushMapLayersStep (a step even when nothing changed, as ever). Nothing
  // kept for a picture.
  // EditMapLayers makes its step through it.
  KeptForUndo KeepMapLayers(Session* session);
  // The layer-properties undo scope (cmd::UndoScope::MapLayerProperties) of
  // a tile map: every layer's custom properties kept, and one step of them
  // pushed when any changed. Nothing kept for a picture.
  KeptForUndo KeepLayerProperties(Session* session);
  // Puts `record` right above the active layer (links of the layers above
  // raised to follow the same layers) and makes it active, as one step named
  // `label`; `uploadAll` sends every layer's cells up again. False, with
  // nothing changed, on a session that is no tile map, while a stroke is
  // painted or when the list is full (app/maps/map_layer_panel.cpp).
  bool InsertLayerAboveActive(Session& session, MapLayerInfo record, const std::string& label, bool uploadAll);
  // Map edits (app/maps/map_cells.cpp): an edit of the live map made outside a
  // stroke as one undo step (never merged), undone and redone through the
  // journal's cell delta; pushed even when nothing changed (MapModule::PushMapUndo).
  void PushMapUndo(Session& session, CellJournal journal, const std::string& label);

  // Layer placement (app/maps/map_canvas.cpp). FitMapCanvas, once a frame for
  // every tile map: the canvas becomes the union of the layers that do not
  // repeat, its top-left at the left-most and top-most of them (the layers
  // and the views' pans move with it, so nothing moves on the screen).
  // CanvasToLayerCell turns canvas pixel (x, y) into a pixel of the active
  // layer (its offset, column scroll and repetition included) and answers
  // whether that pixel lies on the layer's grid; MapShape::PixelToCell then
  // gives the cell.
  void FitMapCanvas(Session* session);
  bool CanvasToLayerCell(const Session& session, int32_t& x, int32_t& y) const;
  // The status line's account of a tile map seen in `view`.
  MapStatus MapStatusOf(const Session& session, const View& view) const;

  // Moves tile `from` of tile set `tileSet` to place `to` (or swaps the two)
  // in steps of stepWidth x stepHeight pixels, renumbers the open maps that
  // draw from it and the current tile brush to match, as one undo step of
  // the tile set; the status line says what happened or why nothing did
  // (app/maps/tile_moves.cpp). True when tiles moved.
  bool MoveTile(Session& tileSet, int32_t stepWidth, int32_t stepHeight, int32_t from, int32_t to, bool swap);
  // Renumbers every open map that draws from `tileSet` by the old-to-new
  // table (each logs it) and, when any did, the current tile brush; returns
  // how many maps were renumbered.
  int32_t RenumberMapsOfTileSet(Session& tileSet, const TileTable& table);

  // Column scroll of the active map layer (app/maps/column_scroll_edits.cpp).
  // EditColumnScroll runs one edit of document/column_scroll.h on the active
  // layer's record and makes it one layer-list step with the label; a
  // refusal goes to the status line (and into `error` when given) and
  // changes nothing; an edit that changes nothing makes no step.
  bool EditColumnScroll(Session& session, const std::string& label,
                        const std::function<bool(MapLayerInfo& layer, std::string& error)>& edit,
                        std::string* error = nullptr);
  // "Export the table..." (map.column_export): where its Save dialog starts
  // (the active layer's name and " columns.bin", beside the map's file),
  // and the active layer's table written to `path` as bytes, C or assembler
  // by the file's extension (false when it couldn't be).
  std::string ColumnTableStart(const Session& session) const;
  bool WriteColumnScrollTable(const Session& session, const std::string& path, bool bigEndian) const;
  // The strip drag: StartColumnStrip keeps the table as it is, each
  // DragColumnStrip sets a column (and those between it and the last one)
  // in the layer at once, and EndColumnStrip gives the layer its old table
  // back and makes the drawn one a single "Column scroll" step when it
  // differs.
  void StartColumnStrip(Session& session);
  void DragColumnStrip(Session& session, int32_t column, int32_t value);
  void EndColumnStrip(Session& session);
  // Turns the column-scroll clock on by a frame's seconds while "Play" is on.
  void AdvanceColumnScroll(double seconds);

  // The Tiles panel's grid of tiles (app/maps/tiles_panel.cpp).
  // PickTileAsBrush makes the brush a 1 x 1 brush of `tile` with `bank` and
  // switches random tiles off (tile -1: a single empty cell, which erases);
  // EndTilePick makes the brush of the right-drag pick in a grid of
  // `columns` and ends the pick; AskTileMove notes the move a drop of tile
  // `dropped` on tile `onto` asks for, RunPendingTileMove clears and runs it
  // (MoveTile) in steps of stepW x stepH.
  void PickTileAsBrush(int32_t tile, uint8_t bank);
  void EndTilePick(int32_t columns, int32_t tileCount, uint8_t bank);
  void AskTileMove(const Session& tileSet, int32_t dropped, int32_t onto, int32_t tileCount, bool swap);
  bool RunPendingTileMove(int32_t stepW, int32_t stepH);
  // Makes `list` the properties of tile `tile` of the tile set (none: the
  // tile's entry goes) and gives the tile set the map's property types, as
  // one "Tile properties" step of the tile set (the picture extras'
  // EditDocProperties).
  void EditTileProperties(const Session& map, Session& tileSet, int32_t tile, std::vector<Property> list,
                          const std::string& key, PictureExtrasModule& extras);

  // The map overview (app/maps/map_overview_steps.cpp). UpdateMapOverview
  // rebuilds the overview of the view's map when what it shows changed (true
  // when it did); MakeOverviewPicture makes a new picture document of it.
  bool UpdateMapOverview(const View& view);
  // The overview of the view's map in colour, PackRgba a dot (row by row,
  // as `overview.result`), its numbers shown in `colours`: partly clear
  // colours, tints and layer opacities laid over the layers beneath
  // (OverviewInColour). Brings the overview up to date first. `blended`,
  // when given, tells whether any dot was laid over those beneath.
  std::vector<uint32_t> OverviewRgba(const View& view, const std::vector<Rgb>& colours, bool* blended = nullptr);
  // A palette picture of the dots; a true-colour one of OverviewRgba, as
  // the active view on `session` shows it, when dots are laid over others.
  bool MakeOverviewPicture(Session& session);

  // Gives every layer of a tile map the shape as one undo step "Map shape"
  // (the cells stay as they are) and fits the canvas; false, nothing
  // changed, when the session is no tile map or the shape is the one it has
  // (app/maps/map_shape.cpp).
  bool SetMapShape(Session& session, const MapShape& shape);

  // New tile maps, a map's tile sets and superimposed maps
  // (app/maps/new_map.cpp, app/maps/map_tile_sets.cpp,
  // app/maps/superimpose.cpp). OpenNewTileMapDialog fills the New tile map
  // dialog from the canvas in front and asks for it, or says on the status
  // line why it can't. NewMapSession makes a map canvas drawing from
  // `tileSet`: the map's size clamped, its cells empty, named after the tile
  // set, changed, in a new active view. NewMapDocument builds the document a
  // map of `map`'s tile and cell size shows, from `source`'s machine, mode
  // and colours, with no pixels.
  void OpenNewTileMapDialog();
  Session* NewMapSession(Session& tileSet, TileMap map);
  std::unique_ptr<Document> NewMapDocument(const CanvasHead& source, const TileMap& map) const;
  // Points the whole map, or its active layer alone, at `chosen` as one undo
  // step "Change the tile set" (the tile-set link's scope) and says so on the
  // status line.
  void ChangeMapTileSet(Session& map, Session& chosen, bool onlyActiveLayer, bool usePalette);
  // The tile-set link of `map` (cmd::UndoScope::TileSetLink): its tile sets
  // and the colours it takes from them, kept before, and one step of them
  // before and after when they changed. Nothing kept for another kind.
  KeptForUndo KeepTileSetLink(Session* map);
  // Adds `other`'s visible layers on top of `target`'s as one map-layers
  // step: copies (`overlay` false) or see-through overlay layers that follow
  // `other`. Empty on success, else the reason (lower case, full stop).
  std::string Superimpose(Session& target, Session& other, bool overlay, int32_t opacity);
  // The dialog's "Copy it in as layers": Superimpose, then the other map's
  // windows close when asked and it has nothing unsaved; the status line
  // names what the copy left out. Empty on success, else the reason.
  std::string CopyMapInAsLayers(Session& target, Session& other, bool closeAfterwards);
  // Brings the overlay layers of a map up to date with the maps they show,
  // and drops the link of those whose map or layer is gone (the layer keeps
  // the cells it showed last). The render pass calls it once a frame a map.
  void SyncSuperimposedLayers(Session& session);
  // Saves each unsaved tile set of the map (not one kept inside another
  // map's file) beside the map file as "<map> tiles.qrx" (" 2", " 3" ... when
  // taken), each with the state `captureOther` captures, and adds to the
  // save's `note` (the file module's `saveNote`) what was saved or what failed.
  void SaveTileSetsBeside(Session& map, const std::filesystem::path& mapPath, const CaptureCanvasState& captureOther,
                          std::string& note);
  // What a map's project file keeps as its document: a tile-sized picture of
  // the map's machine, mode and colours, every pixel see-through.
  std::unique_ptr<Document> MapPlaceholderDocument(const Session& map) const;

  // Other editors' maps (app/maps/imported_maps.cpp, app/maps/amiga_map_open.cpp,
  // app/maps/godot_scenes.cpp). OpenImportedMap opens a map read from another
  // map editor as canvases: its tile-set pictures, its image-layer pictures
  // and the map, named after the file at `path`; `kind` ("Tiled map") names
  // it in the messages. Null, after File > Open's warning box, when nothing
  // could be opened. OpenMapFile reads a file of another editor's map
  // `format` and opens it so (File > Open's opener of those kinds).
  // OpenAmigaMap opens an Ame or Tame map as its tile set and the map drawn
  // from it; `mode` 0 lets a Tame map's cells decide its mode, 2048 or 4096
  // force one. Null after telling the user why.
  Session* OpenImportedMap(const TiledMap& map, const std::string& path, const std::string& kind);
  Session* OpenMapFile(const FileFormat& format, const std::filesystem::path& path);
  Session* OpenAmigaMap(const std::string& path, int32_t mode);
  // SaveTiledMap writes a tile map as a Tiled map at `path` (JSON for ".tmj"
  // and ".json", TMX otherwise) with its tile-set pictures and object
  // templates beside it; SaveGodotScene writes it as a Godot 4 scene with its
  // tile-set pictures beside it, named in the scene as res:// +
  // `resourceFolder` + their file names. The status line says what was
  // written; false with a sentence in `error`.
  bool SaveTiledMap(Session* session, const std::string& path, std::string& error);
  bool SaveGodotScene(Session* session, const std::string& path, const std::string& resourceFolder,
                      std::string& error);

  // The map strokes (app/maps/map_strokes.cpp; a press and a drag come
  // through the tool table): MapStrokeEnd ends the stroke under way on
  // `session` as a release does; StampMapBrushAt stamps the stroke's brush at
  // a cell of the active layer into the stroke's journal (true when a cell
  // changed).
  void MapStrokeEnd(Session& session);
  bool StampMapBrushAt(Session& session, int32_t x, int32_t y);

  // The brush map painting uses now: the tile brush, or with random tiles on
  // (and some weight above 0) a 1 x 1 brush carrying them
  // (app/maps/map_cells.cpp).
  TileBrush EffectiveMapBrush() const;
  // A tile dragged from the Tiles panel and dropped on a map view at window
  // position (mouseX, mouseY): placed in the cell there as one "Drop tile"
  // step, and made the tile brush (app/maps/map_strokes_drop.cpp).
  void DropTileOnMap(View* view, const TileRef& tile, float mouseX, float mouseY);
  // Alt with a left press on a map at a pixel of the active layer: the tile
  // of the cell there selected in its tile set, shown in a view of it.
  void EditTileAt(View* view, int32_t x, int32_t y);
  // The tile brush keys on a map view (app/maps/map_brush.cpp): X mirrors the
  // current tile brush across and Y down, with the map's shape; Z turns it 60
  // degrees on a hexagonal map and 90 degrees on a map of square cells that
  // is not staggered, and does nothing on other maps (false then). Nothing
  // when the session is not a tile map.
  void FlipMapBrushX(const Session& session);
  void FlipMapBrushY(const Session& session);
  bool TurnMapBrush(const Session& session);

  // The open canvas whose picture is map layer `layer`'s tile set: the
  // layer's own when it has one, else the map's; null when the canvas is no
  // tile map or that tile set isn't open (app/maps/map_tile_sets.cpp).
  Session* LayerTileSet(const Session& map, int32_t layer) const;
  // Draws the map as one plane of colour numbers, the map's size, for a
  // copy; false with a sentence when the map is too large or uses colours
  // past 255 (app/maps/map_picture.cpp).
  bool MapToOnePicture(Session& session, std::vector<uint8_t>& picture, std::string& error);
  // One tile sheet a map layer, in layer order: the visible layers of the
  // layer's tile set flattened, each tile set once into `store` (cleared
  // first), which must live unchanged while the sheets are drawn from. A
  // layer whose tile set is not open gets a sheet without pixels.
  std::vector<LayerSheet> FlattenLayerSheets(const Session& session, std::vector<std::vector<uint8_t>>& store) const;
  // The colours each of `layers` (the map's gathered layers) shows in: the
  // palette of a layer drawn in its own tile set's colours where that differs
  // from `mapColours` with `seeThrough`, the alphas of partly clear colours,
  // and each layer's tint and opacity.
  MapLayerColours OwnLayerColours(const Session& map, const std::vector<MapLayerInfo>& layers,
                                  const std::vector<Rgb>& mapColours, uint8_t seeThrough) const;

  // Tile sets kept inside a map's project (app/maps/map_content.cpp).
  // EmbedTileSet keeps the tile set's project inside the state once and
  // answers "embedded:" and its name, or empty when there is none or it
  // could not be written; OpenEmbeddedTileSet opens the one a reference
  // names while a project is opened (once, however often it is named).
  std::string EmbedTileSet(SavedSessionState& state, Session* tileSet, const CaptureCanvasState& captureOther);
  Session* OpenEmbeddedTileSet(MapOpeningContext& context, const std::string& reference);

 private:
  // The map strokes' steps and the brush preview's (app/maps/map_strokes.cpp).
  friend struct MapStrokeReach;
  friend TileBrush StrokeBrushVariationAt(const MapModule& maps, const TileBrush& brush, int32_t x, int32_t y);
  friend bool StrokeCanPaintBlocks(const MapModule& maps, const Session& session);

  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
  MapObjectModule* mapObjects_ = nullptr;  // set by ReachLaterModules
  TileSetModule* tilesets_ = nullptr;
  SelectionModule* selection_ = nullptr;
};

}  // namespace qrl
