#include "interchange/godot_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qrl {

namespace {

void GodotNote(std::vector<std::string>* notes, const std::string& sentence) {
  if (notes && std::find(notes->begin(), notes->end(), sentence) == notes->end()) notes->push_back(sentence);
}

// "%g": six significant digits, no trailing zeros; 0 for anything within
// 1e-9 of zero.
std::string GodotReal(double value) {
  if (std::fabs(value) < 1e-9) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void AppendGodotU16(std::string& bytes, int64_t value) {
  bytes += std::to_string(value & 0xFF);
  bytes += ", ";
  bytes += std::to_string((value >> 8) & 0xFF);
}

int32_t GodotAtlasColumns(const GodotExportTileset& t) {
  return std::max(1, t.pictureWidth / std::max(1, t.tileWidth));
}
int32_t GodotAtlasRows(const GodotExportTileset& t) {
  return std::max(1, t.pictureHeight / std::max(1, t.tileHeight));
}

// The map's grid in Godot's numbers: tile_shape, tile_layout and
// tile_offset_axis (0 each for a square grid).
struct GodotGrid {
  int32_t tileShape = 0, tileLayout = 0, offsetAxis = 0;
};

GodotGrid GodotGridOf(const MapShape& shape, int32_t tileWidth, int32_t tileHeight, std::vector<std::string>* notes) {
  const bool across = shape.staggerAxis == 1;
  const int32_t d = across ? tileWidth : tileHeight;
  const int32_t l = shape.staggerIndex == 1 ? 1 : 0;
  const int32_t a = across ? 1 : 0;
  GodotGrid g;
  if (shape.kind == MapShape::kIsometric) {
    g.tileShape = 1;
    g.tileLayout = 5;
  } else if (shape.kind == MapShape::kStaggered) {
    g.tileShape = 1, g.tileLayout = l, g.offsetAxis = a;
  } else if (shape.kind == MapShape::kHexagonal) {
    const int32_t side = shape.HexSideLength();
    g.tileShape = side < d ? 3 : 2, g.tileLayout = l, g.offsetAxis = a;
    if (g.tileShape == 3 && 2 * side != d)
      GodotNote(notes, "Godot's hexes have the straight edge half the tile; this map's is " + std::to_string(side) +
                           " pixels, so they sit a little apart or overlap.");
  }
  return g;
}

// The collision polygons of one atlas tile, `cell` its "column:row/0" key.
void AppendGodotTileCollision(std::string& out, const std::string& cell, const std::vector<MapObject>& shapes,
                              const GodotExportTileset& t, std::vector<std::string>* notes) {
  int32_t m = 0;
  for (const MapObject& object : shapes) {
    if (object.kind == MapObject::kPoint || object.kind == MapObject::kPolyline) {
      GodotNote(notes, "Collision points and lines aren't written (Godot's tiles collide with polygons).");
      continue;
    }
    const std::vector<MapPoint> outline = MapObjectOutline(object, 24);
    if (outline.size() < 3) continue;
    out += cell + "/physics_layer_0/polygon_" + std::to_string(m++) + "/points = PackedVector2Array(";
    for (size_t p = 0; p < outline.size(); ++p) {
      if (p) out += ", ";
      out += GodotReal(outline[p].x - t.tileWidth / 2.0) + ", " + GodotReal(outline[p].y - t.tileHeight / 2.0);
    }
    out += ")\n";
  }
}

// Tile set `n`: its atlas source (every tile of the picture, raised to sit
// on the map's cells, with its collision) and the TileSet holding it.
void AppendGodotTileSet(std::string& out, const GodotExportTileset& t, const std::string& n, const GodotGrid& grid,
                        int32_t tileWidth, int32_t tileHeight, std::vector<std::string>* notes) {
  out += "[sub_resource type=\"TileSetAtlasSource\" id=\"Atlas_" + n + "\"]\n";
  out += "texture = ExtResource(\"" + n + "_tiles\")\n";
  out += "texture_region_size = Vector2i(" + std::to_string(t.tileWidth) + ", " + std::to_string(t.tileHeight) +
         ")\n";
  const int32_t columns = GodotAtlasColumns(t), rows = GodotAtlasRows(t);
  // Godot draws a tile centred on its cell, moved up and left by its
  // texture origin: a tile bigger than the cell stands on the cell's
  // bottom-left, and the tiles' drawing offset moves it from there. The
  // origin is written whenever either is there, so that a reader tells an
  // offset that cancels the standing from none.
  const int32_t ox = -((t.tileWidth - tileWidth) / 2), oy = (t.tileHeight - tileHeight) / 2;
  const bool origin = ox != 0 || oy != 0 || t.tileOffsetX != 0 || t.tileOffsetY != 0;
  const std::string originText = "/texture_origin = Vector2i(" + std::to_string(int64_t(ox) - t.tileOffsetX) + ", " +
                                 std::to_string(int64_t(oy) - t.tileOffsetY) + ")\n";
  for (int32_t k = 0; k < rows; ++k)
    for (int32_t c = 0; c < columns; ++c) {
      const std::string cell = std::to_string(c) + ":" + std::to_string(k) + "/0";
      out += cell + " = 0\n";
      if (origin) out += cell + originText;
      if (!t.collisions) continue;
      const auto shapes = t.collisions->find(k * columns + c);
      if (shapes == t.collisions->end()) continue;
      AppendGodotTileCollision(out, cell, shapes->second, t, notes);
    }
  out += "\n[sub_resource type=\"TileSet\" id=\"TileSet_" + n + "\"]\n";
  if (grid.tileShape != 0) out += "tile_shape = " + std::to_string(grid.tileShape) + "\n";
  if (grid.tileLayout != 0) out += "tile_layout = " + std::to_string(grid.tileLayout) + "\n";
  if (grid.offsetAxis != 0) out += "tile_offset_axis = " + std::to_string(grid.offsetAxis) + "\n";
  out += "tile_size = Vector2i(" + std::to_string(tileWidth) + ", " + std::to_string(tileHeight) + ")\n";
  if (t.collisions && !t.collisions->empty()) out += "physics_layer_0/collision_layer = 1\n";
  out += "sources/0 = SubResource(\"Atlas_" + n + "\")\n\n";
}

// An image layer as a Sprite2D of its picture (tile set `index`).
void AppendGodotImageLayer(std::string& out, const MapLayerInfo& layer, const std::string& node,
                           const std::string& opacity, int32_t index, std::vector<std::string>* notes) {
  out += "\n[node name=" + node + " type=\"Sprite2D\" parent=\".\"]\n";
  if (!layer.visible) out += "visible = false\n";
  out += opacity;
  out += "texture = ExtResource(\"" + std::to_string(index + 1) + "_tiles\")\n";
  out += "centered = false\n";
  if (layer.scrollX != 0 || layer.scrollY != 0)
    out += "position = Vector2(" + std::to_string(-int64_t(layer.scrollX)) + ", " +
           std::to_string(-int64_t(layer.scrollY)) + ")\n";
  if (layer.wrap)
    GodotNote(notes, "An image layer's repeat isn't written (a Sprite2D shows the picture once; Godot's "
                     "TextureRect or a Parallax2D repeats).");
}

// A tile layer's cells as tile_map_data's bytes (after its format's "0, 0"):
// column, row, source 0, atlas column and row, and the flip bits, 12 bytes a
// cell. `skipped` when cells lay past Godot's 16-bit places, `attributes`
// when some had attributes or palette banks (neither written).
std::string GodotTileMapData(const TileMap& map, int32_t columns, bool& skipped, bool& attributes) {
  std::string bytes = "0, 0";
  const size_t cellCount =
      std::min(map.cells.size(), size_t(std::max(0, map.width)) * size_t(std::max(0, map.height)));
  for (size_t c = 0; c < cellCount; ++c) {
    const TileCell& cell = map.cells[c];
    if (cell.IsEmpty()) continue;
    const int64_t column = int64_t(c % size_t(map.width)), row = int64_t(c / size_t(map.width));
    if (column > 32767 || row > 32767) {
      skipped = true;
      continue;
    }
    if (cell.bank != 0 || cell.attributes != 0) attributes = true;
    int32_t high = 0;
    if (cell.turn) high |= 0x40;
    if (cell.flipY) high |= 0x20;
    if ((cell.flipX != 0) != (cell.turn != 0)) high |= 0x10;
    bytes += ", ";
    AppendGodotU16(bytes, column);
    bytes += ", ";
    AppendGodotU16(bytes, row);
    bytes += ", 0, 0, ";
    AppendGodotU16(bytes, cell.tile % columns);
    bytes += ", ";
    AppendGodotU16(bytes, cell.tile / columns);
    bytes += ", 0, " + std::to_string(high);
  }
  return bytes;
}

// A tile layer as a TileMapLayer node on its tile set (`hasTileSet`: tile set
// `index` exists), with the notes for what Godot can't keep.
void AppendGodotTileLayer(std::string& out, const MapLayerInfo& layer, const std::string& node,
                          const std::string& opacity, const std::vector<GodotExportTileset>& tilesets, int32_t index,
                          bool hasTileSet, const MapShape& shape, int32_t tileWidth, std::vector<std::string>* notes) {
  out += "\n[node name=" + node + " type=\"TileMapLayer\" parent=\".\"]\n";
  if (!layer.visible) out += "visible = false\n";
  out += opacity;
  int64_t x = -int64_t(layer.scrollX);
  int64_t y = -int64_t(layer.scrollY);
  if (shape.kind == MapShape::kIsometric) x += int64_t(std::max(1, layer.map.height) - 1) * (tileWidth / 2);
  // The tiles' drawing offset is in the tile set's texture origins; a layer
  // drawn at another offset than its tile set's first layer is moved by the
  // difference.
  if (hasTileSet) {
    x += int64_t(layer.tileOffsetX) - tilesets[size_t(index)].tileOffsetX;
    y += int64_t(layer.tileOffsetY) - tilesets[size_t(index)].tileOffsetY;
  }
  if (x != 0 || y != 0) out += "position = Vector2(" + std::to_string(x) + ", " + std::to_string(y) + ")\n";
  if (layer.linkedLayer >= 0)
    GodotNote(notes, "Parallax (layers following another's scroll) isn't written: each layer keeps its own place.");
  if (!layer.columnScrolls.empty()) GodotNote(notes, "Column scroll isn't written (Godot has none).");
  if (!hasTileSet) {
    GodotNote(notes, "The layer \"" + layer.name + "\" has no tile set: it's left empty.");
    return;
  }
  bool skipped = false, attributes = false;
  const std::string bytes =
      GodotTileMapData(layer.map, GodotAtlasColumns(tilesets[size_t(index)]), skipped, attributes);
  out += "tile_map_data = PackedByteArray(" + bytes + ")\n";
  out += "tile_set = SubResource(\"TileSet_" + std::to_string(index + 1) + "\")\n";
  if (skipped) GodotNote(notes, "Cells past 32767 across or down are left out (Godot keeps 16-bit places).");
  if (attributes)
    GodotNote(notes, "Cells' attributes and palette banks aren't written (Godot keeps a tile per cell; use custom "
                     "data for game bits).");
}

}  // namespace

std::string GodotQuote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string GodotNodeName(std::string_view name) {
  if (name.empty()) return "Layer";
  std::string out(name);
  for (char& c : out)
    if (c == '.' || c == ':' || c == '@' || c == '/' || c == '"' || c == '%') c = '_';
  return out;
}

std::string WriteGodotScene(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& layerTilesets,
                            const std::vector<GodotExportTileset>& tilesets, const MapShape& shape, int32_t tileWidth,
                            int32_t tileHeight, const std::string& sceneName, std::vector<std::string>* notes) {
  const GodotGrid grid = GodotGridOf(shape, tileWidth, tileHeight, notes);

  const size_t count = tilesets.size();
  std::string out = "[gd_scene load_steps=" + std::to_string(3 * count + 1) + " format=3]\n\n";
  for (size_t i = 1; i <= count; ++i)
    out += "[ext_resource type=\"Texture2D\" path=" + GodotQuote(tilesets[i - 1].picturePath) + " id=\"" +
           std::to_string(i) + "_tiles\"]\n";
  out += "\n";
  for (size_t i = 1; i <= count; ++i)
    AppendGodotTileSet(out, tilesets[i - 1], std::to_string(i), grid, tileWidth, tileHeight, notes);

  out += "[node name=" + GodotQuote(GodotNodeName(sceneName)) + " type=\"Node2D\"]\n";
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    const int32_t index = i < layerTilesets.size() ? layerTilesets[i] : -1;
    const bool hasTileSet = index >= 0 && size_t(index) < count;
    const std::string node = GodotQuote(GodotNodeName(layer.name));
    const std::string opacity =
        layer.opacity < 100 ? "modulate = Color(1, 1, 1, " + GodotReal(layer.opacity / 100.0) + ")\n" : "";
    if (layer.IsObjectLayer()) {
      GodotNote(notes, "Object layers aren't written (Godot has no map objects; place scenes for them in Godot).");
    } else if (layer.IsImageLayer()) {
      if (hasTileSet) AppendGodotImageLayer(out, layer, node, opacity, index, notes);
    } else {
      AppendGodotTileLayer(out, layer, node, opacity, tilesets, index, hasTileSet, shape, tileWidth, notes);
    }
  }
  return out;
}

}  // namespace qrl
