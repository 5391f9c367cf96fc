// New tile maps: the opener of the New tile map dialog, the map canvas made
// from a tile set and a grid, and the document a map shows.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/maps/new_map.h"
#include "app/module.h"
#include "app/session.h"
#include "document/map_layers.h"

namespace qrl {

// Only fills in newTileMap and asks for the dialog, which opens at the next frame. Both early
// returns come before the first write, so a refusal leaves the last choices as they were.
void MapModule::OpenNewTileMapDialog() {
  Session* q = context_.ActiveSession();
  if (!q) return;
  Session* t = q;
  if (q->Kind().Has(ContentPart::Map)) {
    // The active layer may have a tile set of its own. LayerTileSet gives null when that one is
    // closed, and the next line then tries the map's tile set.
    t = context_.LayerTileSet(*q, q->map->activeLayer);
    if (!t) t = FindTileSetSession(context_.Sessions(), q->map->tileSet);
  }
  if (!t || t->Kind().Has(ContentPart::Map)) {
    context_.SetStatus("This map's tile set isn't open: open it first (or make a map from any palette picture).");
    return;
  }
  NewTileMapChoices& c = newTileMap;
  c.tileSetId = t->id;
  if (q->Kind().Has(ContentPart::Map)) {
    const TileMap& live = q->map->liveMap;
    c.tileWidth = std::max(1, live.tileWidth);
    c.tileHeight = std::max(1, live.tileHeight);
    c.shape = live.shape;
    c.mapWidth = live.width;
    c.mapHeight = live.height;
  } else {
    c.tileWidth = std::max(1, q->gridWidth);
    c.tileHeight = std::max(1, q->gridHeight);
    // The choices last for the whole run, so an isometric shape left from an earlier map has to be
    // reset here.
    c.shape = MapShape{};
    // Two screens of 256 x 192 pixels.
    c.mapWidth = std::clamp(2 * (256 / c.tileWidth), 1, 256);
    // Tiles 8 high give 2 * 24 = 48 rows. Tiles 1 high would give 384, cut to 256, and tiles over
    // 192 high give 0, raised to 1.
    c.mapHeight = std::clamp(2 * (192 / c.tileHeight), 1, 256);
  }
  c.openRequest = true;
}

std::unique_ptr<Document> MapModule::NewMapDocument(const CanvasHead& source, const TileMap& map) const {
  const int32_t tw = std::max(1, map.tileWidth), th = std::max(1, map.tileHeight);
  ScreenMode mode = source.mode;
  mode.name = "Tile map";
  mode.width = tw;
  mode.height = th;
  mode.ClearCellRules();
  std::unique_ptr<Document> document = MakeDocument(source.system, mode);
  document->palettes = source.palettes;
  document->seeThrough = source.seeThrough;
  document->copper = source.copper;
  // The map's size in pixels: it may pass the picture limit, as no layer
  // keeps pixels.
  document->width = int32_t(std::min<int64_t>(int64_t(map.width) * tw, TileMap::kMaxPixelSide));
  // Multiplied in 64 bits and capped before narrowing, so the product can't overflow int32_t on
  // the way.
  document->height = int32_t(std::min<int64_t>(int64_t(map.height) * th, TileMap::kMaxPixelSide));
  // MakeDocument was given a mode of one tile, which kept its layers small; only now does the mode
  // take the whole map's size.
  document->mode.width = document->width;
  document->mode.height = document->height;
  for (Layer& layer : document->layers) {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(layer.pixels);
    std::vector<uint32_t>().swap(layer.rgba);
  }
  std::vector<uint16_t>().swap(document->preview);
  std::vector<uint32_t>().swap(document->previewRgba);
  if (!document->layers.empty()) {
    document->layers[0].name = kHeadOnlyLayer;
    document->layers[0].locked = true;
  }
  return document;
}

Session* MapModule::NewMapSession(Session& tileSet, TileMap map) {
  // Has to come before the cells are allocated and the document is sized: 70000 x 70000 becomes
  // 65535 x 256 here.
  ClampMapSize(map.width, map.height);
  map.cells.assign(size_t(map.width) * size_t(map.height), EmptyTileCell());
  const TileSetHandle handle = tileSet.tileSetHandle;
  const std::string base = tileSet.DisplayName() + " map";
  // Reads the tile set's document, so tileSet must be a picture: a map's document is null.
  Session* session = context_.OpenCanvas(NewMapDocument(*tileSet.document, map), base);
  session->Head().copper = CopperList{};
  session->Head().copper.on = true;
  // Gives the session its map data, which a picture lacks, so it must precede every use of
  // session->map below.
  session->SetKind(MapContent());
  session->map->tileSet = handle;
  session->gridWidth = map.tileWidth;
  session->gridHeight = map.tileHeight;
  session->map->liveMap = std::move(map);
  EnsureMapLayer(*session->map);
  session->gridShown = true;

  // The first name no other canvas shows: base, then base 2, base 3 ...
  for (int32_t n = 2;; ++n) {
    // With base and base 2 taken, the third map gets base 3. Each new name is checked against all
    // the other canvases again.
    bool taken = false;
    for (const auto& s : context_.Sessions())
      if (s.get() != session && s->DisplayName() == session->name) taken = true;
    if (!taken) break;
    session->name = base + " " + std::to_string(n);
  }

  session->MarkChanged();
  context_.SetStatus("Right-click a tile on the map (or drag) to pick it up as a brush, or choose one in the Tiles panel; "
            "left button paints.");
  return session;
}

}  // namespace qrl
