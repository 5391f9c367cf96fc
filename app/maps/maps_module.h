#pragma once
// The tile map's own editing and viewing: map layers and their placement,
// column scroll, the Tiles panel's grid, the map overview, map grids, new
// maps, a map's tile sets and superimposed maps. The App owns one MapModule
// (`app.maps`), which holds the state those parts keep between frames.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/amiga_map_open.h"
#include "app/canvas_view_maths.h"
#include "app/maps/column_scroll_state.h"
#include "app/maps/map_grid.h"
#include "app/maps/map_layer_panel.h"
#include "app/maps/map_overview.h"
#include "app/maps/map_render_state.h"
#include "app/maps/new_map.h"
#include "app/maps/tiles_panel_state.h"
#include "app/module.h"
#include "mapobjects/map_layer.h"
#include "mapobjects/property.h"
#include "tilemap/tile_map.h"
#include "tilemap/tile_renumbering.h"

namespace qrl {

class App;
class Document;
struct Session;
struct View;

class MapModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;

  explicit MapModule(App& app) : app_(app) {}
  ~MapModule();
  MapModule(const MapModule&) = delete;
  MapModule& operator=(const MapModule&) = delete;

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
                         int32_t beforeActive);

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
  // refusal goes to the status line and changes nothing; an edit that
  // changes nothing makes no step.
  bool EditColumnScroll(Session& session, const std::string& label,
                        const std::function<bool(MapLayerInfo& layer, std::string& error)>& edit);
  // "Export the table...": asks for a file and writes the active layer's
  // table as bytes, C or assembler by the file's extension.
  void ExportColumnScrollTable(Session& session);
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
  // one "Tile properties" step of the tile set (EditDocProperties).
  void EditTileProperties(const Session& map, Session& tileSet, int32_t tile, std::vector<Property> list,
                          const std::string& key);

  // The map overview (app/maps/map_overview_steps.cpp). UpdateMapOverview
  // rebuilds the overview of the view's map when what it shows changed (true
  // when it did); MakeOverviewPicture makes a new picture document of it.
  bool UpdateMapOverview(const View& view);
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
  std::unique_ptr<Document> NewMapDocument(const Document& source, const TileMap& map) const;
  // Points the whole map, or its active layer alone, at `chosen` as one undo
  // step "Change the tile set" and says so on the status line.
  void ChangeMapTileSet(Session& map, Session& chosen, bool onlyActiveLayer, bool usePalette);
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
  // taken) and tells the App's `saveNote` what was saved or what failed.
  void SaveTileSetsBeside(Session& map, const std::filesystem::path& mapPath);
  // What a map's project file keeps as its document: a tile-sized picture of
  // the map's machine, mode and colours, every pixel see-through.
  std::unique_ptr<Document> MapPlaceholderDocument(const Session& map) const;

 private:
  App& app_;
};

}  // namespace qrl
