#pragma once
// The Map layers panel's state and its edits of a tile map's layer list.
// Every edit here runs without a window: the panel (panels/maps/map_layers_panel.cpp)
// only draws and calls them, and the map commands share them.
//
// Edits of the list itself, of a grid or of a tile-set link are one
// map-layers step each (MapModule::PushMapLayersStep); settings that touch neither
// cells nor the list are set directly and only mark the map unsaved.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/registry.h"
#include "mapobjects/map_layer.h"

namespace qrl {

class MapModule;
struct Session;

// What the panel keeps between frames.
struct MapLayersPanel {
  bool focusActiveLayer = false;  // the map drawing dims the layers but the active one (Ctrl+H)
  bool scrollByDragging = false;  // a drag on the map moves layers instead of painting
  bool newLayerRequest = false;   // opens the "New map layer" popup on the next frame
  // The "New map layer" popup's choices: the tile set (session id; 0 the
  // map's), the tile size and the size in cells (0 or less: fit the map).
  int32_t newTileSet = 0;
  int32_t newTileWidth = 8, newTileHeight = 8;
  int32_t newCellsWide = 0, newCellsHigh = 0;
  // The "New image layer" popup's choices: the picture (session id; 0 none)
  // and its repetition.
  int32_t imagePicture = 0;
  bool imageRepeatAcross = false, imageRepeatDown = false;
  // Where the panel drew its rows in the last frame (layer index, x0, y0, x1,
  // y1 in window pixels), for tests that drive the program.
  std::vector<std::array<float, 5>> rowBoxes;
};

// ---- Edits of the list (each one map-layers step) ---------------------------

// "New map layer": an empty tile layer named "Layer " and n + 1 (or `name`
// when not empty) with the live map's cell size, bank size, shape and size
// in cells, right above the active layer, made active. False, nothing
// changed, at 16 layers or on a session that is no tile map.
bool AddEmptyMapLayer(MapModule& maps, Session& session, const std::string& name = {});
// "Duplicate map layer": a copy of the active layer (cells included) named
// with " copy" appended, right above it, made active. False at 16 layers.
bool DuplicateMapLayer(MapModule& maps, Session& session);
// "New map layer" from the panel's popup: as AddEmptyMapLayer but drawing
// from tile set `tileSet` (0 the map's) with its own tile size and size in
// cells (held to what a map may have); every layer is uploaded again.
bool AddMapLayerWithTileSet(MapModule& maps, Session& session, int32_t tileSet, int32_t tileWidth, int32_t tileHeight,
                            int32_t cellsWide, int32_t cellsHigh);
// "Delete map layer": the active layer goes; the one below becomes active
// (the new bottom one when it was the bottom). Layers that followed it are
// unlinked. False with a single layer.
bool DeleteMapLayer(MapModule& maps, Session& session);
// "Move map layer": the active layer one place up (`up`) or down, staying
// active. False at the top (bottom).
bool MoveMapLayerOnePlace(MapModule& maps, Session& session, bool up);
// "Move map layer" by a drag: layer `from` taken out and put back at `to`,
// links and the active layer following their layers. False, nothing
// changed, when either index is outside the list or they are equal.
bool MoveMapLayerTo(MapModule& maps, Session& session, int32_t from, int32_t to);
// "Image layer repeat" of the active image layer: wrap on when across or
// down; the axes 1 across, 2 down, 3 both (and 3 when neither). False, no
// step, when the active layer is no image layer or nothing changes.
bool SetImageLayerRepeat(MapModule& maps, Session& session, bool across, bool down);
// "Layer size": the active layer's grid resized (held to 1..65535 a side and
// 16,777,216 cells), the top-left block kept, new cells empty. False, no
// step, for the size it already has.
bool ResizeActiveMapLayer(MapModule& maps, Session& session, int32_t width, int32_t height);
// "Layer tile set": the active layer draws from tile set `tileSet` (0 the
// map's); its stored tile-set path is emptied. False, no step, when it
// already does and has no path.
bool SetActiveLayerTileSet(MapModule& maps, Session& session, int32_t tileSet);

// ---- Settings set directly (no step; the map counts as unsaved) -------------

// Each works on layer `index` (nothing for an index outside the list) and
// sets the map's changed flag, except SetMapLayerGrid: the grid is a view
// setting and leaves the map saved.
void SetMapLayerVisible(Session& session, int32_t index, bool visible);
void SetMapLayerLocked(Session& session, int32_t index, bool locked);
void SetMapLayerGrid(Session& session, int32_t index, bool shown);
void SetMapLayerName(Session& session, int32_t index, const std::string& name);
// The scroll, each held to -67,108,864 .. 67,108,864.
void SetMapLayerScroll(Session& session, int32_t index, int32_t scrollX, int32_t scrollY);
// The offset in whole cells of the live map's cell size: the scroll the
// other way round (held to -65535..65535 cells).
void SetMapLayerOffsetCells(Session& session, int32_t index, int32_t cellsX, int32_t cellsY);
// "Wrap (repeat in every direction)": also sets both axes.
void SetMapLayerWrap(Session& session, int32_t index, bool wrap);
// Opacity in per cent, held to 5..100.
void SetMapLayerOpacity(Session& session, int32_t index, int32_t percent);
// "Its tile set's own colours": the layer draws again.
void SetMapLayerOwnColours(Session& session, int32_t index, bool own);
// "Make it this map's own": stops following a superimposed map.
void KeepShownMapCells(Session& session, int32_t index);
// The layer it follows (-1 none; an index outside the list or itself is none).
void SetMapLayerLink(Session& session, int32_t index, int32_t linked);
// The link ratios, each held to -4..4.
void SetMapLayerRatios(Session& session, int32_t index, float ratioX, float ratioY);
// "Keep the tile sets inside this map's file": the map counts as unsaved,
// and every open picture that is the map's tile set or a layer's becomes
// kept inside it (`keep`) or its own file again.
void SetKeepTileSetsInside(MapModule& maps, Session& map, bool keep);

// ---- What the panel shows ---------------------------------------------------

// The offset in cells of a layer scrolled by `scroll` pixels on cells of
// `cell` pixels (at least 1): -(scroll / cell), truncated toward zero.
int32_t MapLayerOffsetCells(int32_t scroll, int32_t cell);
// A row's label: the name, then "  (objects)", "  (picture)" and "  (linked)"
// as they apply.
std::string MapLayerRowLabel(const MapLayerInfo& layer);
// The link combo's preview: "Not linked", or "Follows " and the followed
// layer's name.
std::string MapLayerLinkPreview(const std::vector<MapLayerInfo>& layers, int32_t index);
// The cells the "New map layer" popup shows for stored cells `stored` on a
// map `mapPixels` wide with tiles `tile` wide: the stored number, or the map
// divided by the tile rounded up where the stored one is below 1.
int32_t NewLayerCellsShown(int32_t stored, int32_t mapPixels, int32_t tile);
// The text under the tile-art input: "Tall tiles: %d x %d in the tile set"
// or "Tiles %d x %d in the tile set".
std::string TileArtText(const TileMap& grid);
// The tile-art input's result held to 1..1024 each, as the command line of
// "map.tile_art" with w and h.
std::string TileArtCommandLine(int32_t width, int32_t height);

// ---- The map layer commands' work -------------------------------------------

// "map.tile_art": the tile-art size of layer `layer` (-1 the active one) as
// one "Tall tiles" step; the size of the cell itself makes ordinary tiles.
cmd::Result SetMapTileArt(MapModule& maps, Session& session, int32_t layer, int32_t width, int32_t height);

}  // namespace qrl
