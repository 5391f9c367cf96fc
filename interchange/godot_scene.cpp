/*
 * Turns the text of a Godot 4 scene into a TiledMap, in stages that have to run in order.
 * ReadGodotSceneNodes walks the node sections into GodotLayer records and reads their tile sets
 * into the reader. SceneGrid then picks one tile set as the grid, PlaceCellsOnGrid decodes the
 * 12-byte records into grid pairs with map ids, and GodotCellsToColumnsAndRows moves those pairs
 * to start at 0. The map's size is known and checked after that, and AddGodotMapLayers fills the
 * dense layers. Placed cells are matched to layers by index, and notes go straight into map.notes.
 */
#include "interchange/godot_scene.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>

#include "base/utf8.h"
#include "interchange/tiled_layer_data.h"

namespace qrl {

namespace {

// Every layer's cells together within this many (as Tiled maps are held).
constexpr int64_t kGodotMaxMapCells = int64_t(1) << 28;

// A decoded cell on its way to the map. PlaceCellsOnGrid sets a and b to the pair from
// GodotCellToGrid; GodotCellsToColumnsAndRows overwrites them with column and row, so their
// meaning depends on the stage.
struct GodotPlacedCell {
  int64_t a = 0;
  int64_t b = 0;
  uint32_t id = 0;
};

bool GodotKeyStarts(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

// from_chars stops at the first character that isn't a digit, so "2/tile_data" gives 2. Text
// without a number, or with one past 32 bits, gives 0.
int32_t GodotLayerNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return problem == std::errc() ? value : 0;
}

// Shape 0, and shape 1 with layout 4 or 5, have straight axes. The other combinations shift
// alternate lines by half a tile and need the doubled coordinate that GodotCellToGrid makes.
bool GodotOffsetGrid(int32_t shape, int32_t layout) {
  return !(shape == 0 || (shape == 1 && (layout == 4 || layout == 5)));
}

// The fourth number of a colour value multiplied into `alpha`.
void GodotTakeAlpha(const std::string* value, float& alpha) {
  if (!value) return;
  const std::vector<double> numbers = GodotNumbers(*value);
  if (numbers.size() >= 4) alpha = float(double(alpha) * numbers[3]);
}

// Rounds halves away from zero (2.5 gives 3). The clamp comes before the cast because casting a
// double outside int32_t's range is undefined.
int32_t GodotWholePixels(double v) {
  const double r = std::round(v);
  // NaN is the one value that differs from itself, and clamp would hand it on to the cast.
  if (!(r == r)) return 0;
  constexpr double kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
  return int32_t(std::clamp(r, kLow, kHigh));
}

uint16_t GodotU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Takes the cell bytes of a layer value: true with the records, false when
// the value is no packed array. A tail shorter than a record is noted.
bool GodotLayerCells(const std::string& value, bool dropFormat, std::vector<uint8_t>& cells) {
  if (!GodotPackedBytes(value, cells)) {
    cells.clear();
    return false;
  }
  // tile_map_data opens with a two-byte format number, which would push every record out of step
  // by two bytes. The older tile_data has none.
  if (dropFormat && cells.size() >= 2) cells.erase(cells.begin(), cells.begin() + 2);
  return true;
}

void GodotNoteShortCells(std::vector<std::string>& notes, const std::string& layerName, size_t size) {
  // A record is 12 bytes, so 15 bytes hold one cell and a tail of 3. PlaceCellsOnGrid divides by
  // 12 and so skips the tail; this just reports it.
  if (size % 12 != 0)
    AddNoteOnce(notes, "The layer \"" + layerName +
                           "\"'s cell data ends part-way through a cell: the bytes after its last whole cell were left "
                           "out.");
}

}  // namespace

// On an offset grid the first number counts the shifted lines and the second is the place within a
// line, doubled so that a half-tile shift is a whole 1. The two have equal parity in each offset
// layout but 1, where they differ; the stagger index is worked out from that.
std::pair<int64_t, int64_t> GodotCellToGrid(int32_t shape, int32_t layout, int32_t offsetAxis, int64_t x, int64_t y) {
  if (!GodotOffsetGrid(shape, layout)) {
    if (shape == 1 && layout == 4) return {y, -x};
    return {x, y};
  }
  const bool across = offsetAxis != 0;
  switch (layout) {
    case 1:
      // x & 1 is 1 for odd negatives too, where % would give -1. With across set, (-1, 0) gives
      // (-1, 0) and (0, 0) gives (0, 1): the even lines are the shifted ones.
      return across ? std::pair{x, 2 * y + 1 - (x & 1)} : std::pair{y, 2 * x + 1 - (y & 1)};
    case 2:
      return across ? std::pair{2 * x + y, y} : std::pair{y, 2 * x + y};
    case 3:
      return across ? std::pair{x, x + 2 * y} : std::pair{x + 2 * y, x};
    case 4:
      return across ? std::pair{x + y, y - x} : std::pair{y - x, x + y};
    case 5:
      return across ? std::pair{x - y, x + y} : std::pair{x + y, x - y};
    default:
      // A layout without a case of its own, 0 included, shifts the odd lines: with across set, (1,
      // 2) gives (1, 2 * 2 + 1) = (1, 5).
      return across ? std::pair{x, 2 * y + (x & 1)} : std::pair{y, 2 * x + (y & 1)};
  }
}

std::filesystem::path GodotProjectFolder(const std::filesystem::path& folder, const GodotFiles& files) {
  for (std::filesystem::path at = folder;;) {
    if (files.exists && files.exists(at / GodotProjectFileName)) return at;
    const std::filesystem::path parent = at.parent_path();
    // The parent of a root is the root itself, and a relative path runs out as an empty one.
    // Without this test the loop would not end when no project file is found.
    if (parent == at || at.empty()) return folder;
    at = parent;
  }
}

namespace {

// A TileMap node's layers (each kept under layer_N/ in the node), one
// GodotLayer each, on the node's tile set.
void AddOldTileMapLayers(GodotSceneReader& reader, const GodotResource& scene, const GodotSection& node,
                         const std::string& layerName, const GodotNodePlace& place, std::vector<GodotLayer>& layers) {
  const std::string* tileSetText = node.FindProperty("tile_set");
  const int32_t tileSet = tileSetText ? ReadGodotTileSet(reader, scene, *tileSetText) : -1;
  const int32_t format = GodotInt(node.FindProperty("format"), 2);
  if (format < 2)
    AddNoteOnce(reader.notes,
                "A TileMap in an older data format (from Godot 3) was left out: open and save it in Godot 4 "
                "first.");
  struct OldLayer {
    std::string name;
    bool enabled = true;
    float alpha = 1.0f;
    std::vector<uint8_t> cells;
  };
  // Keyed by number, so the layers come out in number order even when layer_2's lines are written
  // before layer_0's.
  std::map<int32_t, OldLayer> old;
  for (const auto& [key, value] : node.properties) {
    const size_t slash = key.find('/');
    if (!GodotKeyStarts(key, "layer_") || slash == std::string::npos) continue;
    // Looking a number up creates its record, so a layer with just an enabled or modulate line
    // still comes in, without cells. The 6 skips "layer_".
    OldLayer& layer = old[GodotLayerNumber(std::string_view(key).substr(6))];
    const std::string_view sub = std::string_view(key).substr(slash + 1);
    if (sub == "name") {
      layer.name = GodotUnquote(value);
    } else if (sub == "enabled") {
      layer.enabled = GodotBool(&value, true);
    } else if (sub == "modulate") {
      const std::vector<double> numbers = GodotNumbers(value);
      if (numbers.size() >= 4) layer.alpha = float(numbers[3]);
    } else if (sub == "tile_data" && format >= 2) {
      if (!GodotLayerCells(value, false, layer.cells)) AddNoteOnce(reader.notes, "A layer's cells couldn't be read.");
    }
  }
  for (auto& [number, record] : old) {
    GodotLayer layer;
    // A lone unnamed layer takes the node's own name. Otherwise the node's name goes in front, as
    // in "Two/Layer 2" for unnamed layer 2 of a node Two.
    layer.name = old.size() == 1 && record.name.empty()
                     ? layerName
                     : layerName + "/" + (record.name.empty() ? "Layer " + std::to_string(number) : record.name);
    layer.enabled = record.enabled && place.visible;
    layer.alpha = place.alpha * record.alpha;
    layer.x = place.x;
    layer.y = place.y;
    layer.tilesetIndex = tileSet;
    layer.cells = std::move(record.cells);
    GodotNoteShortCells(reader.notes, layer.name, layer.cells.size());
    layers.push_back(std::move(layer));
  }
}

// Every layer's cells as map ids at their places on the grid, with the
// least of each grid coordinate (0 at most); cells of tiles the tile sets
// don't have are left out with a note.
std::vector<std::vector<GodotPlacedCell>> PlaceCellsOnGrid(GodotSceneReader& reader,
                                                           const std::vector<GodotLayer>& layers, int32_t shape,
                                                           int32_t layout, int32_t axis, int64_t& leastA,
                                                           int64_t& leastB) {
  // One list per layer, kept even when empty, because AddGodotMapLayers pairs lists with layers by
  // index. leastA and leastB come in as 0 and can only go down, so a lone cell at (1, 1) keeps an
  // empty first row and column.
  std::vector<std::vector<GodotPlacedCell>> placed(layers.size());
  int64_t missing = 0;
  for (size_t l = 0; l < layers.size(); ++l) {
    const GodotLayer& layer = layers[l];
    const GodotTileSet* tileSet = layer.tilesetIndex >= 0 ? &reader.tileSets[size_t(layer.tilesetIndex)] : nullptr;
    const size_t records = layer.cells.size() / 12;
    for (size_t r = 0; r < records; ++r) {
      const uint8_t* p = layer.cells.data() + r * 12;
      // The cast to int16_t brings back negative places: 0xFFFE becomes -2. The source and atlas
      // numbers stay unsigned.
      const int16_t x = int16_t(GodotU16(p)), y = int16_t(GodotU16(p + 2));
      const uint16_t source = GodotU16(p + 4), atlasX = GodotU16(p + 6), atlasY = GodotU16(p + 8);
      const uint16_t alternative = GodotU16(p + 10);
      const GodotAtlas* atlas = nullptr;
      if (tileSet)
        if (const auto found = tileSet->sources.find(source); found != tileSet->sources.end()) atlas = &found->second;
      // Covers a layer with no tile set, an unknown source and a place past the atlas's edge. The
      // cell is skipped before the least coordinates are updated, so it doesn't stretch the map.
      if (!atlas || atlasX >= atlas->columns || atlasY >= atlas->rows) {
        ++missing;
        continue;
      }
      // Bits 12 to 14 are flips set on the placed cell, and bits 0 to 11 pick an alternative tile
      // that may have flips of its own. XOR joins the two, so a flip in both cancels: 0x1001 on an
      // alternative 1 that has 0x1000 leaves none.
      int32_t bits = alternative & 0x7000;
      if (const auto found = atlas->alternatives.find({atlasX, atlasY, alternative & 0x0FFF});
          found != atlas->alternatives.end())
        bits ^= found->second & 0x7000;
      // Ids run row by row through the atlas: with a first id of 1 and 4 columns, atlas cell (1,
      // 1) is 1 + 1 * 4 + 1 = 6.
      uint32_t id = uint32_t(atlas->firstId + int64_t(atlasY) * atlas->columns + atlasX);
      if (bits & 0x1000) id |= kTiledFlipX;
      if (bits & 0x2000) id |= kTiledFlipY;
      if (bits & 0x4000) id |= kTiledFlipDiagonal;
      const auto [a, b] = GodotCellToGrid(shape, layout, axis, x, y);
      placed[l].push_back({a, b, id});
      leastA = std::min(leastA, a);
      leastB = std::min(leastB, b);
    }
  }
  if (missing > 0)
    AddNoteOnce(reader.notes, std::to_string(missing) + " cells used tiles the tile sets don't have: they're empty.");
  return placed;
}

// The grid of the first layer with a tile set, which every layer is drawn
// on: the map takes its tile size. Null (with the reason) when no layer has a
// tile set or its tile size can't be used.
const GodotTileSet* SceneGrid(const GodotSceneReader& reader, const std::vector<GodotLayer>& layers, TiledMap& map,
                              std::string& error) {
  // Will point into reader.tileSets, so all tile sets have to be read before this runs and none
  // added while the result is in use.
  const GodotTileSet* grid = nullptr;
  for (const GodotLayer& layer : layers)
    if (layer.tilesetIndex >= 0) {
      grid = &reader.tileSets[size_t(layer.tilesetIndex)];
      break;
    }
  if (!grid) {
    error = "None of the scene's tile map layers has a tile set.";
    return nullptr;
  }
  if (grid->tileWidth < 1 || grid->tileHeight < 1 || grid->tileWidth > TileMap::kMaxCellPixels ||
      grid->tileHeight > TileMap::kMaxCellPixels) {
    error = "The scene's tile set has a tile size that can't be used.";
    return nullptr;
  }
  map.tileWidth = grid->tileWidth;
  map.tileHeight = grid->tileHeight;
  for (const GodotLayer& layer : layers) {
    if (layer.tilesetIndex < 0) continue;
    const GodotTileSet& own = reader.tileSets[size_t(layer.tilesetIndex)];
    // GodotCellToGrid ignores layout and offset axis for shape 0, so they are compared for other
    // shapes only. A mismatch is noted and not refused; the layer's cells are still placed by the
    // first grid.
    if (own.tileWidth != grid->tileWidth || own.tileHeight != grid->tileHeight || own.tileShape != grid->tileShape ||
        (grid->tileShape != 0 && (own.tileLayout != grid->tileLayout || own.tileOffsetAxis != grid->tileOffsetAxis)))
      AddNoteOnce(reader.notes, "The layer \"" + layer.name +
                                    "\" has a tile set of another grid: it's drawn on the first layer's.");
  }
  return grid;
}

// A TileMapLayer node as a layer: its place, visibility, tile set and cells.
GodotLayer GodotTileMapLayerNode(GodotSceneReader& reader, const GodotResource& scene, const GodotSection& node,
                                 const std::string& layerName, const GodotNodePlace& place) {
  GodotLayer layer;
  layer.name = layerName;
  // place.visible already includes this node's own visible property and its parents'. The enabled
  // property applies to this layer alone and isn't passed on.
  layer.enabled = place.visible && GodotBool(node.FindProperty("enabled"), true);
  layer.alpha = place.alpha;
  layer.x = place.x;
  layer.y = place.y;
  if (const std::string* tileSet = node.FindProperty("tile_set"))
    layer.tilesetIndex = ReadGodotTileSet(reader, scene, *tileSet);
  if (const std::string* data = node.FindProperty("tile_map_data")) {
    if (!GodotLayerCells(*data, true, layer.cells))
      AddNoteOnce(reader.notes, "The layer \"" + layerName + "\"'s cells couldn't be read.");
    else
      GodotNoteShortCells(reader.notes, layerName, layer.cells.size());
  }
  return layer;
}

// The scene's nodes in order, each placed within its parent (position,
// visibility, alpha added up the tree): the map layers of its TileMapLayer
// and TileMap nodes; the other nodes are counted in a note.
std::vector<GodotLayer> ReadGodotSceneNodes(GodotSceneReader& reader, const GodotResource& scene) {
  // Each node's accumulated place by its path: "." for the root, "Box" for its child, "Box/B" for
  // a grandchild, as parent attributes are written. A parent has to come before its children in
  // the file; when it isn't found, the child starts from the default place.
  std::map<std::string, GodotNodePlace> places;
  std::vector<GodotLayer> layers;
  int64_t others = 0;
  for (const GodotSection& node : scene.sections) {
    if (node.name != "node") continue;
    const std::string* nameText = node.FindAttribute("name");
    const std::string name = nameText ? GodotUnquote(*nameText) : "Node";
    const std::string* parentText = node.FindAttribute("parent");
    std::string nodePath = ".", layerName = name;
    GodotNodePlace place;
    if (parentText) {
      const std::string parent = GodotUnquote(*parentText);
      nodePath = parent == "." ? name : parent + "/" + name;
      layerName = nodePath;
      if (const auto found = places.find(parent); found != places.end()) place = found->second;
    }
    const std::vector<double> position =
        node.FindProperty("position") ? GodotNumbers(*node.FindProperty("position")) : std::vector<double>();
    if (position.size() >= 2) {
      place.x += position[0];
      place.y += position[1];
    }
    // Can only switch visibility off, so a child of a hidden node stays hidden whatever its own
    // value.
    if (!GodotBool(node.FindProperty("visible"), true)) place.visible = false;
    GodotTakeAlpha(node.FindProperty("modulate"), place.alpha);
    GodotTakeAlpha(node.FindProperty("self_modulate"), place.alpha);
    // Stored whatever the node's type, since a node that is no layer itself can still be the
    // parent of one.
    places[nodePath] = place;

    const std::string* typeText = node.FindAttribute("type");
    const std::string type = typeText ? GodotUnquote(*typeText) : std::string();
    if (type == "TileMapLayer") {
      layers.push_back(GodotTileMapLayerNode(reader, scene, node, layerName, place));
    } else if (type == "TileMap") {
      AddOldTileMapLayers(reader, scene, node, layerName, place, layers);
    } else if (type.empty() || type == "Node2D" || type == "Node" || type == "CanvasLayer") {
      // Plain containers are passed over without being counted. A node without a type counts as
      // left out when it has an instance attribute.
      if (type.empty() && node.FindAttribute("instance")) ++others;
    } else {
      ++others;
    }
  }
  if (others > 0)
    AddNoteOnce(reader.notes, std::to_string(others) + " other node" +
                                  (others == 1 ? " (a sprite, camera, scene...) isn't"
                                               : "s (sprites, cameras, scenes...) aren't") +
                                  " a map layer: left out.");
  return layers;
}

// The map's shape from the grid's tile shape, layout and offset axis.
void SetGodotMapShape(TiledMap& map, const GodotTileSet& grid) {
  const int32_t shape = grid.tileShape, layout = grid.tileLayout, axis = grid.tileOffsetAxis;
  const int32_t side = axis != 0 ? grid.tileWidth : grid.tileHeight;
  if (shape == 1) {
    map.shape.kind = layout == 4 || layout == 5 ? MapShape::kIsometric : MapShape::kStaggered;
  } else if (shape == 2 || shape == 3) {
    map.shape.kind = MapShape::kHexagonal;
    // Shape 2 takes the whole tile length, which leaves no slanted edges and so gives rectangles
    // in shifted lines. Shape 3 takes half: a 16-pixel tile gets a side of 8.
    map.shape.hexSide = shape == 2 ? side : side / 2;
  }
  if (GodotOffsetGrid(shape, layout)) map.shape.staggerAxis = axis == 1 ? 1 : 0;
}

// Turns the placed cells' grid pairs into columns and rows from 0 (an offset
// grid's rows halved, and its stagger index set), giving the map's size.
void GodotCellsToColumnsAndRows(TiledMap& map, const GodotTileSet& grid,
                                std::vector<std::vector<GodotPlacedCell>>& placed, int64_t leastA, int64_t leastB,
                                int64_t& width, int64_t& height) {
  const int32_t shape = grid.tileShape, layout = grid.tileLayout, axis = grid.tileOffsetAxis;
  const bool offset = GodotOffsetGrid(shape, layout);
  int64_t least = leastB;
  if (offset) {
    const auto [a0, b0] = GodotCellToGrid(shape, layout, axis, 0, 0);
    // Moving the least line to 0 can change which parity is shifted. In layout 0 a least of -1
    // gives ((0 + 1) ^ 0) & 1 = 1, so the even lines are the shifted ones; a least of 0 gives 0,
    // and the odd lines are.
    map.shape.staggerIndex = uint8_t(((a0 - leastA) ^ b0) & 1);
    // leastB was measured in doubled units, so the least is found afresh after halving.
    least = 0;
    for (auto& cells : placed)
      for (GodotPlacedCell& cell : cells) {
        // Dividing by 2 would turn -1 and 1 both into 0 and put two cells of one line in the same
        // place; the shift gives -1 and 0.
        cell.b >>= 1;  // halved, rounding down
        least = std::min(least, cell.b);
      }
  }
  // Starting from 1 makes a scene without placed cells a 1 x 1 map.
  width = 1;
  height = 1;
  for (auto& cells : placed)
    for (GodotPlacedCell& cell : cells) {
      const int64_t along = cell.a - leastA, across = cell.b - least;
      // With offset axis 0 the first number of the pair counts rows, so the two trade places.
      const bool swap = offset && axis == 0;
      cell.a = swap ? across : along;  // column
      cell.b = swap ? along : across;  // row
      width = std::max(width, cell.a + 1);
      height = std::max(height, cell.b + 1);
    }
}

// The map's layers, every one the map's size, offset from the first.
void AddGodotMapLayers(TiledMap& map, const std::vector<GodotLayer>& layers,
                       const std::vector<std::vector<GodotPlacedCell>>& placed) {
  const int64_t width = map.width, height = map.height;
  for (size_t l = 0; l < layers.size(); ++l) {
    const GodotLayer& layer = layers[l];
    TiledLayer out;
    out.name = layer.name;
    out.visible = layer.enabled;
    // NaN fails both comparisons and so ends at 0.
    out.opacity = layer.alpha > 1.0f ? 1.0f : layer.alpha >= 0.0f ? layer.alpha : 0.0f;
    // Offsets are measured from layer 0, whose own is therefore 0: a layer at x 116 with the first
    // at 3 gets 113.
    out.offsetX = GodotWholePixels(layer.x - layers[0].x);
    out.offsetY = GodotWholePixels(layer.y - layers[0].y);
    out.width = map.width;
    out.height = map.height;
    out.cells.assign(size_t(width * height), 0);
    // Row by row, and in range because width and height were grown to take in each placed cell.
    // When two records name one place, the later one wins.
    for (const GodotPlacedCell& cell : placed[l]) out.cells[size_t(cell.b * width + cell.a)] = cell.id;
    map.layers.push_back(std::move(out));
  }
}

}  // namespace

bool ReadGodotSceneText(std::string_view text, const std::filesystem::path& path, TiledMap& map, std::string& error,
                        const GodotFiles& files) {
  map = TiledMap();
  std::vector<std::string>& notes = map.notes;
  GodotResource scene;
  scene.path = path;
  if (!ParseGodotResourceText(text, scene.sections)) {
    error = "The scene couldn't be read.";
    return false;
  }
  IndexGodotResource(scene);
  // Empty text parses to no sections, so it is refused here and not as unreadable. The empty test
  // also has to come before sections[0] is touched.
  if (scene.sections.empty() || scene.sections[0].name != "gd_scene") {
    error = "This isn't a Godot scene (.tscn).";
    return false;
  }
  if (GodotInt(scene.sections[0].FindAttribute("format"), 3) < 3) {
    error = "This is a Godot 3 scene: Quorel reads Godot 4's (4.0 and later).";
    return false;
  }

  GodotSceneReader reader(map, notes);
  reader.resolver.projectFolder = GodotProjectFolder(path.parent_path(), files);
  reader.resolver.scenePath = path;
  reader.resolver.files = &files;

  // The nodes come first: reading them fills reader.tileSets, which the grid and the cell
  // placement depend on.
  const std::vector<GodotLayer> layers = ReadGodotSceneNodes(reader, scene);
  if (layers.empty()) {
    error = "The scene has no tile map layers (TileMapLayer or TileMap nodes).";
    return false;
  }
  const GodotTileSet* grid = SceneGrid(reader, layers, map, error);
  if (!grid) return false;
  SetGodotMapShape(map, *grid);

  int64_t leastA = 0, leastB = 0;
  std::vector<std::vector<GodotPlacedCell>> placed =
      PlaceCellsOnGrid(reader, layers, grid->tileShape, grid->tileLayout, grid->tileOffsetAxis, leastA, leastB);
  int64_t width = 1, height = 1;
  GodotCellsToColumnsAndRows(map, *grid, placed, leastA, leastB, width, height);
  // Checked before the narrowing casts and before a dense layer is allocated. On a square grid,
  // cells at (-32768, -32768) and (32767, 32767) would make 65536 * 65536 = 2^32 cells a layer,
  // well over the 2^28 held for all layers together.
  if (TiledLayerTooLarge(width, height) || width * height * int64_t(layers.size()) > kGodotMaxMapCells) {
    error = kTiledSizeError;
    return false;
  }
  map.width = int32_t(width);
  map.height = int32_t(height);
  AddGodotMapLayers(map, layers, placed);
  map.orientation = "godot";
  return true;
}

bool LoadGodotScene(const std::filesystem::path& path, TiledMap& map, std::string& error, const GodotFiles& files) {
  map = TiledMap();
  std::string text;
  if (!files.readText || !files.readText(path, text)) {
    error = "The scene couldn't be read.";
    return false;
  }
  return ReadGodotSceneText(text, path, map, error, files);
}

bool LoadGodotScene(const std::string& path, TiledMap& map, std::string& error) {
  std::error_code failed;
  // Made absolute so that the search for the project file can climb above the working folder. If
  // that fails, the path is used as given.
  std::filesystem::path full = std::filesystem::absolute(PathFromUtf8(path), failed);
  if (failed) full = PathFromUtf8(path);
  return LoadGodotScene(full, map, error, GodotDiskFiles());
}

}  // namespace qrl
