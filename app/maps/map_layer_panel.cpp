// The Map layers panel's edits of a tile map's layer list, the settings it
// sets directly, and the work of the map layer commands.
#include "app/maps/map_layer_panel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "commands/command_line.h"
#include "mapobjects/map_layer.h"
#include "palette/colour_map.h"

namespace qrl {

namespace {

// The scroll limit in pixels, the same to both sides; each value within it fits an int32_t,
// negated too.
constexpr int32_t kMaxScroll = 67108864;
// The offset limit in cells, applied before they are multiplied by the cell size.
constexpr int32_t kMaxOffsetCells = 65535;

// The session's layer list may change: a tile map, no stroke under way.
bool ListEditable(const MapModule& maps, const Session& session) {
  return session.Kind().Has(ContentPart::Map) && !maps.StrokeHeld();
}

// The settings set directly call this themselves, as they don't go through EditMapLayers().
void MarkUnsaved(Session& session) {
  session.Head().changed = true;
}

// The record of layer `index`, or null outside the list.
MapLayerInfo* LayerAt(Session& session, int32_t index) {
  if (!session.Kind().Has(ContentPart::Map) || index < 0 || size_t(index) >= session.map->layers.size()) return nullptr;
  // Points into the list itself, so it holds only until the list is replaced or grows.
  return &session.map->layers[size_t(index)];
}

// Replaces the list by `list` with layer `active` active, as one step of
// the map's layers.
void ReplaceLayers(MapModule& maps, Session& session, const std::string& label, std::vector<MapLayerInfo> list,
                   int32_t active) {
  // The lambda takes its values by reference and moves `list` away, so it has to run once, before
  // EditMapLayers() returns.
  maps.EditMapLayers(session, label, [&] { maps.SetMapLayers(session, std::move(list), active); });
}

}  // namespace

// ListEditable() asks this, so the edits that go through it return false during a stroke.
bool MapModule::StrokeHeld() const { return tools_.strokeActive; }

// The common end of adding and duplicating a layer. `record` comes with its link in the numbering
// from before the insertion, and the new layer becomes the active one. False, with nothing
// inserted, when the list can't change now or is full.
bool MapModule::InsertLayerAboveActive(Session& session, MapLayerInfo record, const std::string& label,
                                       bool uploadAll) {
  if (!ListEditable(*this, session)) return false;
  EnsureMapLayer(session);
  MapData& map = *session.map;
  if (map.layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return false;
  const int32_t a = map.activeLayer;
  EditMapLayers(session, label, [&] {
    // Layers above the active one move up a number, so links to them must too. With layer 1
    // active, the new layer is 2: a link to 2 becomes 3, a link to 1 stays, and -1 (no link)
    // stays.
    std::vector<MapLayerInfo> list = GatherMapLayers(session);
    for (MapLayerInfo& layer : list)
      if (layer.linkedLayer > a) ++layer.linkedLayer;
    // A duplicate brings its original's link, which needs the same shift, as the record isn't in
    // the list yet.
    if (record.linkedLayer > a) ++record.linkedLayer;
    list.insert(list.begin() + (a + 1), std::move(record));
    SetMapLayers(session, std::move(list), a + 1);
    // Empties the kept copies of all layers, not just the new one's; AddMapLayerWithTileSet() asks
    // for this.
    if (uploadAll) map.layerGpuCopies.clear();
  });
  return true;
}

// ---- Edits of the list ------------------------------------------------------

bool AddEmptyMapLayer(MapModule& maps, Session& session, const std::string& name) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  // Called before the layers are counted and the active one is read, so that there is a record to
  // work with.
  EnsureMapLayer(session);
  const TileMap& live = session.map->liveMap;
  MapLayerInfo record;
  // The number is the count of layers plus one, not a search for a free name: with "Layer 1" and
  // "Layer 3" left after a delete, the next is "Layer 3" again.
  record.name = name.empty() ? "Layer " + std::to_string(session.map->layers.size() + 1) : name;
  // The new grid has as many cells as the active layer, whose cells are in `liveMap`.
  record.map = live.EmptyLike(live.width, live.height);
  return maps.InsertLayerAboveActive(session, std::move(record), "New map layer", false);
}

bool DuplicateMapLayer(MapModule& maps, Session& session) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  EnsureMapLayer(session);
  // Tested here as well as in InsertLayerAboveActive(), so a full list is refused before the cells
  // and objects are copied.
  if (session.map->layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return false;
  MapLayerInfo record = session.map->layers[size_t(session.map->activeLayer)];
  // The active layer's current cells are in `liveMap`, and the record's own may be behind them.
  // Without this line the copy could miss the latest painting.
  record.map = session.map->liveMap;
  record.name += " copy";
  // Ids are unique on a map: the copies of objects take the next free ones.
  if (ObjectLayerPart* part = record.ObjectPart()) {
    int32_t id = MaxMapObjectId(session.map->layers);
    for (MapObject& object : part->objects) object.id = id++;
  }
  return maps.InsertLayerAboveActive(session, std::move(record), "Duplicate map layer", false);
}

bool AddMapLayerWithTileSet(MapModule& maps, Session& session, int32_t tileSet, int32_t tileWidth, int32_t tileHeight,
                            int32_t cellsWide, int32_t cellsHigh) {
  if (!session.Kind().Has(ContentPart::Map)) return false;
  EnsureMapLayer(session);
  const TileMap& live = session.map->liveMap;
  MapLayerInfo record;
  record.name = "Layer " + std::to_string(session.map->layers.size() + 1);
  // The handle is found from the number among the open canvases, and the record keeps the handle.
  record.tileSet = TileSetHandleOf(maps.Context().Sessions(), tileSet);
  // This layer may differ from the active one in both its count of cells and their size. The cell
  // size is held to 1 to 256: a width of 300 becomes 256, and 0 becomes 1.
  TileMap grid = live.EmptyLike(cellsWide, cellsHigh);
  grid.tileWidth = std::clamp(tileWidth, 1, 256);
  grid.tileHeight = std::clamp(tileHeight, 1, 256);
  record.map = std::move(grid);
  return maps.InsertLayerAboveActive(session, std::move(record), "New map layer", true);
}

bool DeleteMapLayer(MapModule& maps, Session& session) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  const int32_t n = int32_t(session.map->layers.size());
  const int32_t a = session.map->activeLayer;
  // The last layer can't be deleted, so a map that has layers keeps at least one.
  if (n < 2) return false;
  std::vector<MapLayerInfo> list = maps.GatherMapLayers(session);
  list.erase(list.begin() + a);
  // Links are put right before the list goes back. With layer 1 deleted, a link to 1 becomes -1, a
  // link to 3 becomes 2 and a link to 0 stays.
  for (MapLayerInfo& layer : list) {
    if (layer.linkedLayer == a)
      layer.linkedLayer = -1;
    else if (layer.linkedLayer > a)
      --layer.linkedLayer;
  }
  // The layer below becomes active. When layer 0 goes, the number stays 0, which is now the layer
  // that was above it.
  ReplaceLayers(maps, session, "Delete map layer", std::move(list), a == 0 ? 0 : a - 1);
  return true;
}

bool MoveMapLayerOnePlace(MapModule& maps, Session& session, bool up) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  const int32_t n = int32_t(session.map->layers.size());
  const int32_t a = session.map->activeLayer;
  // Up is towards the higher number. At either end of the list the move is refused and no step is
  // made.
  const int32_t b = up ? a + 1 : a - 1;
  if (b < 0 || b >= n) return false;
  std::vector<MapLayerInfo> list = maps.GatherMapLayers(session);
  std::swap(list[size_t(a)], list[size_t(b)]);
  // Links name places, so those to the two swapped layers change over: moving layer 1 up turns
  // links to 1 into 2 and links to 2 into 1. The moved layer stays active at its new place.
  for (MapLayerInfo& layer : list) {
    if (layer.linkedLayer == a)
      layer.linkedLayer = b;
    else if (layer.linkedLayer == b)
      layer.linkedLayer = a;
  }
  ReplaceLayers(maps, session, "Move map layer", std::move(list), b);
  return true;
}

bool MoveMapLayerTo(MapModule& maps, Session& session, int32_t from, int32_t to) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  const int32_t n = int32_t(session.map->layers.size());
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  // Gives each old number its new one, and must agree with the erase and insert below. For five
  // layers with `from` 1 and `to` 3, the order becomes 0, 2, 3, 1, 4, so old 1 is now 3, old 2 is
  // 1 and old 3 is 2.
  const ColourNumberMap moved = MakeMoveColourMap(n, from, to);
  std::vector<MapLayerInfo> list = maps.GatherMapLayers(session);
  MapLayerInfo taken = std::move(list[size_t(from)]);
  list.erase(list.begin() + from);
  // `to` is the place in the finished list, so it needs no correction for the layer just taken
  // out.
  list.insert(list.begin() + to, std::move(taken));
  for (MapLayerInfo& layer : list)
    if (layer.linkedLayer >= 0 && layer.linkedLayer < n) layer.linkedLayer = moved[size_t(layer.linkedLayer)];
  // The active layer needn't be the one moved: in the example above, an active layer 2 stays
  // active as number 1.
  const int32_t active = moved[size_t(session.map->activeLayer)];
  ReplaceLayers(maps, session, "Move map layer", std::move(list), active);
  return true;
}

bool SetImageLayerRepeat(MapModule& maps, Session& session, bool across, bool down) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  const int32_t a = session.map->activeLayer;
  MapLayerInfo* layer = LayerAt(session, a);
  if (!layer || !layer->IsImageLayer()) return false;
  const bool wrap = across || down;
  // Bit 1 is across and bit 2 is down, so 3 is both. With neither, `wrap` is false and the axes go
  // back to 3, the value SetMapLayerWrap() also sets.
  const uint8_t axes = across && down ? 3 : across ? 1 : down ? 2 : 3;
  // The same setting again returns false and makes no step.
  if (layer->wrap == wrap && layer->wrapAxes == axes) return false;
  maps.EditMapLayers(session, "Image layer repeat", [&session, a, wrap, axes] {
    MapLayerInfo& l = session.map->layers[size_t(a)];
    l.wrap = wrap;
    l.wrapAxes = axes;
  });
  return true;
}

bool ResizeActiveMapLayer(MapModule& maps, Session& session, int32_t width, int32_t height) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  MapData& map = *session.map;
  // Held to the allowed size before the comparison, so a request that comes out at the present
  // size makes no step.
  ClampMapSize(width, height);
  const TileMap& live = map.liveMap;
  if (width == live.width && height == live.height) return false;
  const int32_t a = map.activeLayer;
  maps.EditMapLayers(session, "Layer size", [&map, a, width, height] {
    TileMap& grid = map.liveMap;
    // Rows are stored one after another, so a new width moves the cells and they are copied one by
    // one. From 4 x 3 to 6 x 2, cell (1, 1) goes from place 5 to place 7, the two new columns are
    // empty and the third row is lost.
    std::vector<TileCell> cells(size_t(width) * size_t(height), EmptyTileCell());
    const int32_t keepW = std::min(width, grid.width), keepH = std::min(height, grid.height);
    for (int32_t y = 0; y < keepH; ++y)
      for (int32_t x = 0; x < keepW; ++x) cells[size_t(y) * size_t(width) + size_t(x)] = grid.At(x, y);
    // The size and the cells change together, and only after the copy, which still reads the old
    // grid.
    grid.width = width;
    grid.height = height;
    grid.cells = std::move(cells);
    // Marked last, so that the area is asked for at the new size.
    MarkMapLayerChanged(map, a, WholeMapLayer(map, a));
  });
  return true;
}

bool SetActiveLayerTileSet(MapModule& maps, Session& session, int32_t tileSet) {
  if (!ListEditable(maps, session)) return false;
  EnsureMapLayer(session);
  MapData& map = *session.map;
  const int32_t a = map.activeLayer;
  const TileSetHandle id = TileSetHandleOf(maps.Context().Sessions(), tileSet);
  const MapLayerInfo& layer = map.layers[size_t(a)];
  // A layer with this handle that still holds a path isn't yet as wanted: the step clears the path
  // too.
  if (layer.tileSet == id && layer.tileSetPath.empty()) return false;
  maps.EditMapLayers(session, "Layer tile set", [&map, a, id] {
    MapLayerInfo& l = map.layers[size_t(a)];
    l.tileSet = id;
    l.tileSetPath.clear();
    MarkMapLayerChanged(map, a, WholeMapLayer(map, a));
  });
  return true;
}

// ---- Settings set directly --------------------------------------------------

void SetMapLayerVisible(Session& session, int32_t index, bool visible) {
  // A number outside the list changes nothing, here and in the setters below. They don't call
  // EnsureMapLayer(), so a map with no layer records yet isn't touched either.
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->visible = visible;
    MarkUnsaved(session);
  }
}

void SetMapLayerLocked(Session& session, int32_t index, bool locked) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->locked = locked;
    MarkUnsaved(session);
  }
}

void SetMapLayerGrid(Session& session, int32_t index, bool shown) {
  // Showing the grid doesn't mark the map unsaved, unlike the other settings here.
  if (MapLayerInfo* layer = LayerAt(session, index)) layer->showGrid = shown;
}

void SetMapLayerName(Session& session, int32_t index, const std::string& name) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->name = name;
    MarkUnsaved(session);
  }
}

void SetMapLayerScroll(Session& session, int32_t index, int32_t scrollX, int32_t scrollY) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->scrollX = std::clamp(scrollX, -kMaxScroll, kMaxScroll);
    layer->scrollY = std::clamp(scrollY, -kMaxScroll, kMaxScroll);
    MarkUnsaved(session);
  }
}

void SetMapLayerOffsetCells(Session& session, int32_t index, int32_t cellsX, int32_t cellsY) {
  // An offset to the right is a negative scroll: 3 cells of 16 pixels give -48, which
  // MapLayerOffsetCells() turns back into 3. The cell size is the active layer's, even when
  // `index` is another layer. This test comes first because the lines below read the session's
  // map.
  if (!LayerAt(session, index)) return;
  const int64_t w = std::max(session.map->liveMap.tileWidth, 1), h = std::max(session.map->liveMap.tileHeight, 1);
  const int64_t x = std::clamp(cellsX, -kMaxOffsetCells, kMaxOffsetCells);
  const int64_t y = std::clamp(cellsY, -kMaxOffsetCells, kMaxOffsetCells);
  // Big cells times many cells leave the 32-bit range: the scroll is held to its own.
  SetMapLayerScroll(session, index, int32_t(std::clamp<int64_t>(-w * x, -kMaxScroll, kMaxScroll)),
                    int32_t(std::clamp<int64_t>(-h * y, -kMaxScroll, kMaxScroll)));
}

void SetMapLayerWrap(Session& session, int32_t index, bool wrap) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->wrap = wrap;
    // Both axes again, whether wrapping goes on or off, so a single axis chosen by
    // SetImageLayerRepeat() is lost.
    layer->wrapAxes = 3;
    MarkUnsaved(session);
  }
}

void SetMapLayerOpacity(Session& session, int32_t index, int32_t percent) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    // The lowest is 5 percent, so 0 becomes 5; a layer is hidden by `visible`, not by its opacity.
    layer->opacity = std::clamp(percent, 5, 100);
    MarkUnsaved(session);
  }
}

void SetMapLayerOwnColours(Session& session, int32_t index, bool own) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    layer->ownColours = own;
    // The cells stay the same but their colours change, so the map's change counter goes up as
    // well.
    ++session.map->mapChangeCounter;
    MarkUnsaved(session);
  }
}

void KeepShownMapCells(Session& session, int32_t index) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    // Only the record's `shownMapId` is cleared; no cell is written.
    layer->shownMapId = 0;
    MarkUnsaved(session);
  }
}

void SetMapLayerLink(Session& session, int32_t index, int32_t linked) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    // A layer can't follow itself, and a number outside the list means no link: all such values
    // are stored as -1.
    const bool valid = linked >= 0 && linked != index && size_t(linked) < session.map->layers.size();
    layer->linkedLayer = valid ? linked : -1;
    MarkUnsaved(session);
  }
}

void SetMapLayerRatios(Session& session, int32_t index, float ratioX, float ratioY) {
  if (MapLayerInfo* layer = LayerAt(session, index)) {
    // Negative ratios are allowed, down to -4.
    layer->ratioX = std::clamp(ratioX, -4.0f, 4.0f);
    layer->ratioY = std::clamp(ratioY, -4.0f, 4.0f);
    MarkUnsaved(session);
  }
}

void SetKeepTileSetsInside(MapModule& maps, Session& map, bool keep) {
  if (!map.Kind().Has(ContentPart::Map)) return;
  map.map->embedTileSets = keep;
  MarkUnsaved(map);
  for (auto& s : maps.Context().Sessions()) {
    if (s->Kind().Has(ContentPart::Map)) continue;
    // Only tile sets this map draws from are touched. With `keep` on, one that belongs to another
    // map passes to this one; an owner of 0 means none.
    if (!map.map->DrawsFrom(s->tileSetHandle)) continue;
    // Clearing the box lets go only of the tile sets this map keeps, never another map's.
    if (keep)
      s->ownerSessionId = map.id;
    else if (s->ownerSessionId == map.id)
      s->ownerSessionId = 0;
  }
}

// ---- What the panel shows ---------------------------------------------------

int32_t MapLayerOffsetCells(int32_t scroll, int32_t cell) {
  // The division drops the part of a cell: a scroll of -50 with 16-pixel cells shows 3. It is done
  // in 64 bits because the lowest int32_t has no positive counterpart; with a cell of 1 it is held
  // to INT32_MAX.
  const int64_t cells = -(int64_t(scroll) / int64_t(std::max(cell, 1)));
  return int32_t(std::clamp<int64_t>(cells, INT32_MIN, INT32_MAX));
}

std::string MapLayerRowLabel(const MapLayerInfo& layer) {
  std::string label = layer.name;
  if (layer.IsObjectLayer())
    label += "  (objects)";
  else if (layer.IsImageLayer())
    label += "  (picture)";
  // Added after the kind, so a row can read "Trees  (objects)  (linked)".
  if (layer.linkedLayer >= 0) label += "  (linked)";
  return label;
}

std::string MapLayerLinkPreview(const std::vector<MapLayerInfo>& layers, int32_t index) {
  if (index < 0 || size_t(index) >= layers.size()) return "Not linked";
  const int32_t linked = layers[size_t(index)].linkedLayer;
  // The link is tested against the list too, so a stale number reads as not linked.
  if (linked < 0 || size_t(linked) >= layers.size()) return "Not linked";
  return "Follows " + layers[size_t(linked)].name;
}

int32_t NewLayerCellsShown(int32_t stored, int32_t mapPixels, int32_t tile) {
  // A count already chosen is kept; anything below 1 means none was.
  if (stored >= 1) return stored;
  const int64_t t = std::max(tile, 1);
  // Rounded up so the layer covers the whole map: 320 pixels with tiles of 24 give 14 cells, as 13
  // reach only 312. A map of no pixels gives 0.
  return int32_t((std::max<int64_t>(mapPixels, 0) + t - 1) / t);
}

std::string TileArtText(const TileMap& grid) {
  // Any difference from the cell size counts as tall, also art that is only wider or is smaller.
  const bool tall = grid.ArtWidth() != grid.tileWidth || grid.ArtHeight() != grid.tileHeight;
  // Room enough for the longer text with two of the longest numbers, about 54 characters.
  char text[96];
  std::snprintf(text, sizeof text, tall ? "Tall tiles: %d x %d in the tile set" : "Tiles %d x %d in the tile set",
                grid.ArtWidth(), grid.ArtHeight());
  return text;
}

std::string TileArtCommandLine(int32_t width, int32_t height) {
  // The command line carries sizes from 1 to 1024: 2000 by 0 is written as 1024 and 1.
  return cmd::FormatLine("map.tile_art", {{"w", std::to_string(std::clamp(width, 1, 1024))},
                                          {"h", std::to_string(std::clamp(height, 1, 1024))}});
}

// ---- The map layer commands' work -------------------------------------------

cmd::Result SetMapTileArt(MapModule& maps, Session& session, int32_t layer, int32_t width, int32_t height) {
  if (!session.Kind().Has(ContentPart::Map)) return cmd::Result::Fail("This isn't a tile map.");
  EnsureMapLayer(session);
  MapData& map = *session.map;
  // Any negative number means the active layer, which is why only the upper end is tested next.
  const int32_t index = layer < 0 ? map.activeLayer : layer;
  if (index >= int32_t(map.layers.size())) return cmd::Result::Fail("There's no layer " + std::to_string(index) + ".");
  TileMap& grid = LayerTileMap(session, index);
  maps.EditMapLayers(session, "Tall tiles", [&] {
    // Art of the cell's own size is stored as 0 by 0. On 16 x 16 cells, 16 x 32 is stored as it
    // is, while 16 x 16 becomes 0 and 0.
    if (width == grid.tileWidth && height == grid.tileHeight) {
      grid.artWidth = 0;
      grid.artHeight = 0;
    } else {
      grid.artWidth = width;
      grid.artHeight = height;
    }
    MarkMapLayerChanged(map, index, WholeMapLayer(map, index));
  });
  // Read from the grid after the step, where 0 counts as the cell's own size; so 16 x 16 on such
  // cells reports ordinary tiles.
  const bool tall = (grid.artWidth > 0 && grid.artWidth != grid.tileWidth) ||
                    (grid.artHeight > 0 && grid.artHeight != grid.tileHeight);
  const std::string message = tall ? "Tall tiles " + std::to_string(width) + " x " + std::to_string(height) +
                                         " on " + std::to_string(grid.tileWidth) + " x " +
                                         std::to_string(grid.tileHeight) + " cells."
                                   : std::string("Ordinary tiles.");
  return cmd::Result::Ok(message);
}

}  // namespace qrl
