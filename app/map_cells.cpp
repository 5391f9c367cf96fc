// Map edits as undo steps (made in the core, document/map_data.h), the brush map painting uses, and the map drawn as
// one picture for a copy.
#include "app/map_cells.h"

#include <algorithm>
#include <memory>

#include "app/app.h"

namespace qrl {

// The step marks the journal's touched cells changed for the renderer, and
// undoing or redoing it marks the cells it changes (MapData::ApplyLayerDelta).
void App::PushMapUndo(Session& session, CellJournal journal, const std::string& label) {
  PushMapCellStep(session.undo, session.map, session.editCounter, journal, label);
  if (session.document) session.document->changed = true;
}

void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta) {
  ApplyLayerCellDelta(session, layerIndex, delta, session.map.tileRenumberings.size());
}

void App::ApplyLayerCellDelta(Session& session, int32_t layerIndex, const CellDelta& delta, size_t renumberings) {
  if (session.map.ApplyLayerDelta(layerIndex, delta, renumberings)) ++session.editCounter;
}

TileBrush App::EffectiveMapBrush() const {
  const TileBrush& current = edit.tileBrush;
  if (!edit.randomTilesOn || !edit.randomTiles.HasWeight()) return current;
  TileBrush brush;
  brush.attributesOnly = current.attributesOnly;
  brush.keepAttributes = current.keepAttributes;
  auto random = std::make_shared<RandomTiles>(edit.randomTiles);
  random->seed = edit.randomTileCounter;
  random->baseCell = TileCell{};
  for (const TileCell& c : current.cells)
    if (!c.IsEmpty()) {
      random->baseCell = c;
      break;
    }
  random->baseCell.flipX = random->baseCell.flipY = random->baseCell.turn = 0;
  brush.randomTiles = std::move(random);
  return brush;
}

namespace {

constexpr int64_t kMaxMapPicturePixels = 8192 * 8192;

// Draws a square map's cells into `out` (width x height colour numbers) from
// the tile sheet: flips, a turn on square tiles, and banks added modulo 256;
// see-through tile pixels are not offset and leave what lies below.
void DrawSquareLayer(const TileMap& map, const std::vector<uint8_t>& sheet, int32_t sheetWidth, int32_t sheetHeight,
                     uint8_t seeThrough, std::vector<uint8_t>& out, int32_t width, int32_t height) {
  const int32_t w = map.ArtWidth(), h = map.ArtHeight(), tw = map.tileWidth, th = map.tileHeight;
  if (w < 1 || h < 1 || tw < 1 || th < 1 || sheetWidth < w) return;
  const int32_t perRow = std::max(sheetWidth / w, 1);
  const int64_t tiles = int64_t(sheetHeight / h) * (sheetWidth / w);
  for (int32_t cy = 0; cy < map.height; ++cy)
    for (int32_t cx = 0; cx < map.width; ++cx) {
      const TileCell cell = map.At(cx, cy);
      if (cell.tile < 0 || cell.tile >= tiles) continue;
      const int32_t sx0 = cell.tile % perRow * w, sy0 = cell.tile / perRow * h;
      // Tall tiles stand on their cell's bottom edge.
      const int32_t ox = cx * tw, oy = cy * th + th - h;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const int32_t px = ox + x, py = oy + y;
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          int32_t tx = cell.flipX ? w - 1 - x : x, ty = cell.flipY ? h - 1 - y : y;
          if (cell.turn && w == h) {
            const int32_t turnedX = ty;
            ty = w - 1 - tx;
            tx = turnedX;
          }
          const uint8_t v = sheet[size_t(sy0 + ty) * sheetWidth + size_t(sx0 + tx)];
          if (v == seeThrough) continue;
          out[size_t(py) * width + px] = uint8_t((v + int32_t(cell.bank) * map.bankSize) & 0xFF);
        }
    }
}

}  // namespace

bool App::MapToOnePicture(Session& session, std::string& error) {
  if (!session.document) return false;
  Document& d = *session.document;
  if (int64_t(d.width) * d.height > kMaxMapPicturePixels) {
    error = "This map is too large to make into one picture (the limit is 8192 x 8192 pixels). Export the tile "
            "map and the tile set instead.";
    return false;
  }
  // The layers bottom first: the live map stands in for the active one; a
  // layer with a tile set of its own draws from that one.
  struct Drawn {
    const TileMap* map;
    bool visible;
    int32_t tileSetId;
  };
  std::vector<Drawn> layers;
  if (session.map.layers.empty()) layers.push_back({&session.map.liveMap, true, session.map.tileSetId});
  for (size_t i = 0; i < session.map.layers.size(); ++i) {
    const MapLayerInfo& info = session.map.layers[i];
    layers.push_back({int32_t(i) == session.map.activeLayer ? &session.map.liveMap : &info.map, info.visible,
                      info.tileSetId != 0 ? info.tileSetId : session.map.tileSetId});
  }
  for (const auto& [map, visible, tileSetId] : layers) {
    if (!visible) continue;
    const int64_t bank = std::max(map->bankSize, 1);
    for (const TileCell& c : map->cells)
      if (!c.IsEmpty() && (int64_t(c.bank) + 1) * bank - 1 > 255) {
        error = "This map uses more than 256 colours (palette banks past colour 255), so it can't become one "
                "picture: a picture's pixels hold colours 0-255. Export its tiles, map and palette instead.";
        return false;
      }
  }
  std::vector<uint8_t> picture(d.PixelCount(), d.seeThrough);
  // Only square grids are drawn here; a layer whose tile set is not open is
  // left out.
  for (const auto& [map, visible, tileSetId] : layers) {
    if (!visible || map->shape.kind != MapShape::kSquare || tileSetId == 0) continue;
    const Session* tiles = FindSession(sessions, tileSetId);
    if (!tiles || !tiles->document) continue;
    const Document& t = *tiles->document;
    const std::vector<uint8_t> sheet = t.FlattenCurrentFrame(t.VisibleLayerMask());
    DrawSquareLayer(*map, sheet, t.width, t.height, t.seeThrough, picture, d.width, d.height);
  }
  for (Layer& layer : d.layers) layer.pixels.assign(d.PixelCount(), d.seeThrough);
  if (!d.layers.empty()) d.layers.front().pixels = std::move(picture);
  return true;
}

}  // namespace qrl
