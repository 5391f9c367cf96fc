/*
 * Turns a map's layers and tile sets into the text of a Tiled map, as TMX or as JSON.
 * WriteTiledMap first makes a plan (gid ranges, the tile set of each layer, sizes, shape and the
 * shifts of an infinite map), then completes the context that the object writers need, and after
 * that has TmxText or TmjText build the whole text in one string. Both forms share the plan and
 * the conversion of cells to gids, so a change to what one form writes often needs its match in
 * the other. Two flags go by reference down to that conversion and become notes once the text is
 * done.
 */
#include "interchange/tiled_writer.h"

#include <algorithm>
#include <cstdio>
#include <locale>
#include <sstream>

#include "base/json.h"
#include "interchange/tiled_layer_data.h"
#include "interchange/tiled_map.h"
#include "interchange/tiled_text.h"

namespace qrl {
// This file's helpers, in a namespace of their own (batched builds).
namespace tmapw {

const char kAttributesNote[] =
    "The cells' attributes aren't in Tiled's map (it has no per-cell bits): they stay in the .qrx.";
const char kBanksNote[] = "The cells' palette banks aren't in Tiled's map: the tiles show in bank 0's colours there.";

// Names, classes and file names in TMX: & < > and " escaped, everything else
// (line feeds included) copied.
std::string XmlName(std::string_view text) { return TiledXmlEscape(text, false); }

// A number as a standard output stream writes it: general notation, six
// significant digits (0.5, 0.33).
std::string StreamNumber(double value) {
  // The classic locale keeps the decimal point whatever the program's global locale is; with a
  // decimal comma, 0.5 would come out as "0,5", which doesn't read back as that number. The
  // stream's default precision gives the six digits: a third becomes 0.333333.
  std::ostringstream s;
  s.imbue(std::locale::classic());
  s << value;
  return s.str();
}

// Objects' numbers, and every fraction of the JSON form: the shortest text
// that reads back the same (a float's own shortest for single-precision
// values: parallax factors, Wang colour probabilities).
std::string Num(double value) { return TiledNumber(value); }
// Floats need their own form: widened to double first, 0.1f would be written as
// 0.10000000149011612 instead of 0.1.
std::string Num(float value) { return TiledNumber(value); }

std::string HexRgb(Rgb c) { return TiledHexColour(c.r, c.g, c.b); }

// The numbers 0, 2 and 1 give "0,2,1", with no spaces or brackets. TMX takes this as an attribute,
// and the JSON form puts it between brackets to make an array of it.
std::string WangIdText(const WangId& id) {
  std::string text;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i) text += ',';
    text += std::to_string(id[i]);
  }
  return text;
}


std::string Quote(std::string_view text) { return json::QuoteString(text); }

// Kinds above kText count as rectangles, so a kind this writer has no shape for still comes out as
// a plain box with its size.
bool IsRectangleShape(uint8_t kind) { return kind == MapObject::kRectangle || kind > MapObject::kText; }
bool HasSize(uint8_t kind) { return IsRectangleShape(kind) || kind == MapObject::kEllipse; }

// A missing table and a missing tile both give null, so callers need a single test. The pointer
// leads into the table itself and holds as long as that entry does.
template <typename Table>
const typename Table::mapped_type* Lookup(const Table* table, int32_t tile) {
  if (!table) return nullptr;
  const auto found = table->find(tile);
  return found == table->end() ? nullptr : &found->second;
}

// What one tile of a tile set carries beyond its picture.
struct TileExtras {
  // Borrowed from the tile set's tables, not owned. QualifyingTiles leaves a pointer null for an
  // empty list as well, so a set pointer means there is something to write.
  const std::vector<Property>* properties = nullptr;
  const TileAnimation* animation = nullptr;
  const std::vector<MapObject>* shapes = nullptr;
  bool Any() const { return properties || animation || shapes; }
};

// The tiles below `tileCount` that have properties, frames or collision
// shapes, in ascending order.
std::vector<std::pair<int32_t, TileExtras>> QualifyingTiles(const TiledExportTileset& set, int64_t tileCount) {
  // A tile may stand in several tables, so its number can be gathered more than once. The sort has
  // to come before unique, which drops equal neighbours only: properties on 5 and 2 and frames on
  // 5 give 5, 2, 5, then 2, 5, 5, then 2, 5.
  std::vector<int32_t> numbers;
  auto gather = [&](const auto* table) {
    if (!table) return;
    for (const auto& entry : *table)
      if (entry.first >= 0 && entry.first < tileCount) numbers.push_back(entry.first);
  };
  gather(set.tileProperties);
  gather(set.animations);
  gather(set.collisionShapes);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::pair<int32_t, TileExtras>> tiles;
  for (int32_t n : numbers) {
    TileExtras e;
    const std::vector<Property>* props = Lookup(set.tileProperties, n);
    if (props && !props->empty()) e.properties = props;
    const TileAnimation* anim = Lookup(set.animations, n);
    if (anim && !anim->frames.empty()) e.animation = anim;
    const std::vector<MapObject>* shapes = Lookup(set.collisionShapes, n);
    if (shapes && !shapes->empty()) e.shapes = shapes;
    // A tile whose entries are all empty lists was gathered above and drops out here.
    if (e.Any()) tiles.emplace_back(n, e);
  }
  return tiles;
}

// A duration of zero or less is written as 1, so that every frame has some length; 100 stays 100.
int32_t FrameDuration(const TileAnimation::Frame& f) { return f.duration < 1 ? 1 : f.duration; }

// Everything worked out before the text is written.
struct MapPlan {
  // This list, `used` and `tileOffsets` are indexed like the tile sets, with an entry for unused
  // sets too. `positions` is indexed like the layers and holds indexes into these three.
  std::vector<TiledGidRange> ranges;
  std::vector<bool> used;
  // Per tile set: its tiles' drawing offset, from the first layer drawing
  // from it with one.
  std::vector<MapPixel> tileOffsets;
  std::vector<int32_t> positions;  // per layer; -1 none
  // The largest width and height among the layers; 0 when there are no layers or none has a
  // positive size.
  int32_t width = 0, height = 0;
  MapShape shape;
  int32_t nextObjectId = 1;
  // Written as Tiled's infinite kind: where layer cell (0, 0) lies among the
  // file's cells, the size the map's attributes state, and how far image
  // layers move with the cells (screen pixels).
  bool infinite = false;
  int64_t originX = 0, originY = 0;
  int32_t statedWidth = 0, statedHeight = 0;
  MapPixel imageShift;
};

MapPlan Plan(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& layerTilesets,
             const std::vector<TiledExportTileset>& tilesets) {
  MapPlan plan;
  // Gids start at 1 because 0 means an empty cell. Each set takes the numbers after the one before
  // it: sets of 4 and 6 tiles get first gids 1 and 5, and a third would start at 11. Sets that no
  // layer draws from take up numbers as well; the file then has a gap, but the ranges stay indexed
  // like the tile sets.
  uint64_t next = 1;
  for (const TiledExportTileset& set : tilesets) {
    const int64_t count = TiledTilesetTileCount(set);
    plan.ranges.push_back({next, count});
    next += uint64_t(count);
  }
  plan.used.assign(tilesets.size(), false);
  plan.tileOffsets.assign(tilesets.size(), MapPixel{});
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    // A layer past the end of layerTilesets falls back to the first tile set, or to no picture if
    // it is an image layer. Whatever lies outside the tile sets then becomes -1, as 0 does when
    // there are no sets, so the writers only have to test for a negative position before they
    // index.
    int32_t position = i < layerTilesets.size() ? layerTilesets[i] : (layer.IsImageLayer() ? -1 : 0);
    if (position < 0 || size_t(position) >= tilesets.size()) position = -1;
    plan.positions.push_back(position);
    // An image layer doesn't make its set used: it writes the picture's name and size itself and
    // holds no gids, so the set needs no entry of its own on its account.
    if (position >= 0 && !layer.IsImageLayer()) {
      plan.used[size_t(position)] = true;
      MapPixel& offset = plan.tileOffsets[size_t(position)];
      // Tiled has one offset per tile set, while here each layer has its own, so the first one
      // that isn't (0, 0) stands for all. Layers with (0, 0), (0, 8) and (4, 4) on the same set
      // give it (0, 8).
      if (offset.x == 0 && offset.y == 0) offset = {layer.tileOffsetX, layer.tileOffsetY};
    }
    plan.width = std::max(plan.width, layer.map.width);
    plan.height = std::max(plan.height, layer.map.height);
  }
  // The first layer's shape stands for the whole map, since the file has one orientation; without
  // layers the default shape stays.
  if (!layers.empty()) plan.shape = layers.front().map.shape;
  plan.nextObjectId = MaxMapObjectId(layers);
  return plan;
}

const char* OrientationWord(const MapShape& shape) {
  // Square maps need Tiled's own word; the other kinds are written under the name MapShapeName
  // gives them.
  return shape.kind == MapShape::kSquare ? "orthogonal" : MapShapeName(shape.kind);
}

// The ratios count only for a layer linked to another one. The others get exactly 1, Tiled's
// default, which the TMX writer compares against to leave the attribute out.
float ParallaxX(const MapLayerInfo& l) { return l.linkedLayer >= 0 ? l.ratioX : 1.0f; }
float ParallaxY(const MapLayerInfo& l) { return l.linkedLayer >= 0 ? l.ratioY : 1.0f; }

// The gids of a tile layer's cells: the first `count` of them in row order
// (cells past the stored ones are empty).
struct LayerCells {
  // All four members are borrowed: the layer, its gid range (null when it has no tile set) and the
  // caller's two flags must outlive this object.
  const MapLayerInfo& layer;
  const TiledGidRange* range;
  bool& attributesNote;
  bool& banksNote;
  // Although const, this raises the caller's note flags through the references, so the flags are
  // complete only when the cells have been written. An index past the stored cells gives gid 0, so
  // callers may go over the full width times height.
  uint32_t Gid(size_t index) const {
    const std::vector<TileCell>& cells = layer.map.cells;
    const TileCell cell = index < cells.size() ? cells[index] : EmptyTileCell();
    return TiledCellGid(cell, range, attributesNote, banksNote, layer.map.shape.kind == MapShape::kHexagonal);
  }
};

// One chunk of an infinite map's tile layer: its first cell among the
// file's cells and its kTiledBlock x kTiledBlock gids, rows first.
struct InfiniteChunk {
  int64_t x = 0, y = 0;
  std::vector<uint32_t> gids;
};

// The chunks a tile layer of an infinite map is written in: every block of
// the file's block grid its cells reach that holds a tile, rows of blocks
// first; when none does, the block of its first cell, empty.
std::vector<InfiniteChunk> InfiniteChunks(const MapLayerInfo& layer, const LayerCells& cells, const MapPlan& plan) {
  // A negative size counts as 0 here, so no cell passes the range tests below and the layer ends
  // up with its one empty chunk.
  const int64_t w = std::max(layer.map.width, 0), h = std::max(layer.map.height, 0);
  // Blocks lie on the file's own grid, not at the layer's first cell, so the first block may begin
  // left of or above the layer. Its cells outside the layer keep the gid 0 they were made with.
  const int64_t left = TiledBlockStart(plan.originX), top = TiledBlockStart(plan.originY);
  std::vector<InfiniteChunk> chunks;
  for (int64_t by = top; by < plan.originY + h; by += kTiledBlock)
    for (int64_t bx = left; bx < plan.originX + w; bx += kTiledBlock) {
      InfiniteChunk chunk{bx, by, std::vector<uint32_t>(size_t(kTiledBlock * kTiledBlock), 0)};
      bool any = false;
      for (int64_t j = 0; j < kTiledBlock; ++j) {
        // The block's start plus the place in the block is the file's row; taking off the origin
        // gives the layer's row. With originY -3, file row -3 is layer row 0, and file row -5
        // gives -2, which lies outside and is skipped. Columns go the same way.
        const int64_t row = by + j - plan.originY;
        if (row < 0 || row >= h) continue;
        for (int64_t i = 0; i < kTiledBlock; ++i) {
          const int64_t column = bx + i - plan.originX;
          if (column < 0 || column >= w) continue;
          // Cells are stored row by row: in a layer 10 wide, column 3 of row 2 is cell 23.
          const uint32_t gid = cells.Gid(size_t(row * w + column));
          chunk.gids[size_t(j * kTiledBlock + i)] = gid;
          any = any || gid != 0;
        }
      }
      // A block without a tile is left out; cells that no chunk covers are empty in Tiled.
      if (any) chunks.push_back(std::move(chunk));
    }
  // At least one chunk always comes back, which TmjText relies on when it starts its bounds from
  // the first one.
  if (chunks.empty()) chunks.push_back({left, top, std::vector<uint32_t>(size_t(kTiledBlock * kTiledBlock), 0)});
  return chunks;
}

// ---- TMX ----

void TmxCollisionShapes(std::string& out, const std::vector<MapObject>& shapes) {
  const WriteTmxProperties writeProperties;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const MapObject& s = shapes[i];
    out += "    <object";
    // Ids count from 1 within each tile's list, apart from the ids of the map's objects;
    // TmjCollisionShape is given the same numbers.
    TiledXmlAttr(out, "id", std::to_string(i + 1));
    if (!s.name.empty()) TiledXmlAttr(out, "name", XmlName(s.name));
    if (!s.className.empty()) TiledXmlAttr(out, "type", XmlName(s.className));
    TiledXmlAttr(out, "x", Num(s.x));
    TiledXmlAttr(out, "y", Num(s.y));
    // Points, polygons and polylines have no size of their own, so both attributes are left out
    // for them.
    if (HasSize(s.kind)) {
      TiledXmlAttr(out, "width", Num(s.w));
      TiledXmlAttr(out, "height", Num(s.h));
    }
    if (s.rotation != 0) TiledXmlAttr(out, "rotation", Num(s.rotation));
    // Tiled reads an object without a shape element as a rectangle, so a rectangle with no
    // properties has nothing to hold and can close at once. Other kinds need the long form,
    // because the element inside is what tells them apart.
    if (IsRectangleShape(s.kind) && s.properties.empty()) {
      out += "/>\n";
      continue;
    }
    out += ">\n";
    writeProperties(out, s.properties, "     ");
    if (s.kind == MapObject::kEllipse) {
      out += "     <ellipse/>\n";
    } else if (s.kind == MapObject::kPoint) {
      out += "     <point/>\n";
    } else if (s.kind == MapObject::kPolygon || s.kind == MapObject::kPolyline) {
      out += s.kind == MapObject::kPolygon ? "     <polygon" : "     <polyline";
      // Pairs joined by commas and parted by spaces: three corners come out as "0,0 16,0 16,8".
      std::string points;
      for (size_t p = 0; p < s.points.size(); ++p) {
        if (p) points += ' ';
        points += Num(s.points[p].x) + "," + Num(s.points[p].y);
      }
      TiledXmlAttr(out, "points", points);
      out += "/>\n";
    }
    out += "    </object>\n";
  }
}

// A tile that stands for a terrain set or a terrain, as the written tile set
// numbers it: -1 for none, or for one past the tiles written.
int32_t ShownTile(int32_t tile, const TiledGidRange& range) {
  return tile >= 0 && int64_t(tile) < range.tileCount ? tile : -1;
}

// The first gid and the tile count come from the plan's range, the same one the cells' gids are
// made from. Take either from elsewhere and the cells could point at the wrong tiles. The blocks
// for the offset, the single tiles and the terrain sets appear only when they have something to
// say.
void TmxTileset(std::string& out, const TiledExportTileset& set, const TiledGidRange& range, MapPixel offset) {
  const WriteTmxProperties writeProperties;
  out += " <tileset";
  TiledXmlAttr(out, "firstgid", std::to_string(range.firstGid));
  TiledXmlAttr(out, "name", XmlName(set.name));
  TiledXmlAttr(out, "tilewidth", std::to_string(set.tileWidth));
  TiledXmlAttr(out, "tileheight", std::to_string(set.tileHeight));
  TiledXmlAttr(out, "tilecount", std::to_string(range.tileCount));
  TiledXmlAttr(out, "columns", std::to_string(TiledTilesetColumns(set)));
  out += ">\n";
  if (offset.x != 0 || offset.y != 0) {
    out += "  <tileoffset";
    TiledXmlAttr(out, "x", std::to_string(offset.x));
    TiledXmlAttr(out, "y", std::to_string(offset.y));
    out += "/>\n";
  }
  out += "  <image";
  TiledXmlAttr(out, "source", XmlName(set.image));
  TiledXmlAttr(out, "width", std::to_string(set.imageWidth));
  TiledXmlAttr(out, "height", std::to_string(set.imageHeight));
  out += "/>\n";
  // Limited to the range's tile count, so data kept for a tile beyond the picture's last one isn't
  // written.
  for (const auto& [number, extras] : QualifyingTiles(set, range.tileCount)) {
    out += "  <tile";
    TiledXmlAttr(out, "id", std::to_string(number));
    out += ">\n";
    if (extras.properties) writeProperties(out, *extras.properties, "   ");
    if (extras.animation) {
      out += "   <animation>\n";
      for (const TileAnimation::Frame& f : extras.animation->frames) {
        out += "    <frame";
        TiledXmlAttr(out, "tileid", std::to_string(f.tile));
        TiledXmlAttr(out, "duration", std::to_string(FrameDuration(f)));
        out += "/>\n";
      }
      out += "   </animation>\n";
    }
    if (extras.shapes) {
      out += "   <objectgroup draworder=\"index\" id=\"2\">\n";
      TmxCollisionShapes(out, *extras.shapes);
      out += "   </objectgroup>\n";
    }
    out += "  </tile>\n";
  }
  if (set.wangSets && !set.wangSets->empty()) {
    out += "  <wangsets>\n";
    for (const WangSet& w : *set.wangSets) {
      out += "   <wangset";
      TiledXmlAttr(out, "name", XmlName(w.name));
      TiledXmlAttr(out, "type", WangSetKindName(w.kind));
      TiledXmlAttr(out, "tile", std::to_string(ShownTile(w.tile, range)));
      out += ">\n";
      for (const WangColour& c : w.colours) {
        out += "    <wangcolor";
        TiledXmlAttr(out, "name", XmlName(c.name));
        TiledXmlAttr(out, "color", HexRgb(c.colour));
        TiledXmlAttr(out, "tile", std::to_string(ShownTile(c.tile, range)));
        // Six digits here, the float's shortest text in the JSON form: a third is 0.333333 in TMX
        // and 0.33333334 in JSON.
        TiledXmlAttr(out, "probability", StreamNumber(c.probability));
        out += "/>\n";
      }
      for (const auto& [tile, id] : w.wangIds) {
        // Tiled refuses the whole map over a tile naming a terrain its set lacks.
        if (int64_t(tile) >= range.tileCount || !WangIdFits(w, id)) continue;
        out += "    <wangtile";
        TiledXmlAttr(out, "tileid", std::to_string(tile));
        TiledXmlAttr(out, "wangid", WangIdText(id));
        out += "/>\n";
      }
      out += "   </wangset>\n";
    }
    out += "  </wangsets>\n";
  }
  out += " </tileset>\n";
}

// A layer's offset as Tiled has it, the image layers of an infinite map
// moved with its cells.
MapPixel LayerOffset(const MapLayerInfo& l, const MapPlan& plan) {
  // Scroll and offset run in opposite directions: a scrollX of 5 gives an offset of -5. The scroll
  // is widened to 64 bits before it is subtracted, so that turning its sign can't overflow. The
  // shift applies to image layers because they have no cells that could carry the map's origin; on
  // a finite map it stays at its default.
  const MapPixel shift = l.IsImageLayer() ? plan.imageShift : MapPixel{};
  return {shift.x - int64_t(l.scrollX), shift.y - int64_t(l.scrollY)};
}

// Writes only what differs from Tiled's defaults, since a missing attribute means visible,
// unlocked, opaque, no offset and a parallax of 1. TmjCommonMembers writes most of the same values
// every time.
void TmxCommonAttributes(std::string& out, const MapLayerInfo& l, const MapPlan& plan) {
  if (!l.visible) TiledXmlAttr(out, "visible", "0");
  if (l.locked) TiledXmlAttr(out, "locked", "1");
  // Opacity is held in percent and written as a fraction: 33 becomes 0.33. At 100 or more nothing
  // is written, which means opaque.
  if (l.opacity < 100) TiledXmlAttr(out, "opacity", StreamNumber(l.opacity / 100.0));
  if (!l.tintColour.empty()) TiledXmlAttr(out, "tintcolor", XmlName(l.tintColour));
  const MapPixel offset = LayerOffset(l, plan);
  if (offset.x != 0) TiledXmlAttr(out, "offsetx", std::to_string(offset.x));
  if (offset.y != 0) TiledXmlAttr(out, "offsety", std::to_string(offset.y));
  if (ParallaxX(l) != 1.0f) TiledXmlAttr(out, "parallaxx", StreamNumber(ParallaxX(l)));
  if (ParallaxY(l) != 1.0f) TiledXmlAttr(out, "parallaxy", StreamNumber(ParallaxY(l)));
}

// Builds the document from top to bottom: the map's attributes, its properties, the used tile
// sets, then the layers in their given order. The tile sets come before the layers whose gids
// refer to them. The two note flags are raised while cells are written, so they mean something
// only after the return.
std::string TmxText(const std::vector<MapLayerInfo>& layers, const std::vector<TiledExportTileset>& tilesets,
                    const MapPlan& plan, const TiledWriteContext& context, int32_t tileWidth, int32_t tileHeight,
                    const std::vector<Property>* mapProperties, bool& attributesNote, bool& banksNote) {
  const WriteTmxProperties writeProperties;
  const WriteTmxObject writeObject{context};
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map";
  TiledXmlAttr(out, "version", "1.10");
  TiledXmlAttr(out, "tiledversion", "1.11.0");
  TiledXmlAttr(out, "orientation", OrientationWord(plan.shape));
  TiledXmlAttr(out, "renderorder", "right-down");
  // An infinite map states the size it came with, which needn't match its layers; a finite one
  // states the largest width and height among them.
  TiledXmlAttr(out, "width", std::to_string(plan.infinite ? plan.statedWidth : plan.width));
  TiledXmlAttr(out, "height", std::to_string(plan.infinite ? plan.statedHeight : plan.height));
  TiledXmlAttr(out, "tilewidth", std::to_string(tileWidth));
  TiledXmlAttr(out, "tileheight", std::to_string(tileHeight));
  if (plan.shape.kind == MapShape::kHexagonal)
    TiledXmlAttr(out, "hexsidelength", std::to_string(plan.shape.HexSideLength()));
  if (plan.shape.HasStagger()) {
    TiledXmlAttr(out, "staggeraxis", plan.shape.staggerAxis ? "x" : "y");
    TiledXmlAttr(out, "staggerindex", plan.shape.staggerIndex ? "even" : "odd");
  }
  TiledXmlAttr(out, "infinite", plan.infinite ? "1" : "0");
  // Layer ids are the layers' places counted from 1, so three layers take 1 to 3 and the next free
  // one is 4.
  TiledXmlAttr(out, "nextlayerid", std::to_string(layers.size() + 1));
  TiledXmlAttr(out, "nextobjectid", std::to_string(plan.nextObjectId));
  out += ">\n";
  if (mapProperties) writeProperties(out, *mapProperties, " ");
  for (size_t t = 0; t < tilesets.size(); ++t)
    if (plan.used[t]) TmxTileset(out, tilesets[t], plan.ranges[t], plan.tileOffsets[t]);

  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& l = layers[i];
    const int32_t position = plan.positions[i];
    const std::string id = std::to_string(i + 1);
    if (l.IsImageLayer()) {
      out += " <imagelayer";
      TiledXmlAttr(out, "id", id);
      TiledXmlAttr(out, "name", XmlName(l.name));
      TmxCommonAttributes(out, l, plan);
      // Bit 1 of wrapAxes repeats the picture across and bit 2 down, so 3 does both; without
      // `wrap` the bits are ignored.
      if (l.wrap && (l.wrapAxes & 1)) TiledXmlAttr(out, "repeatx", "1");
      if (l.wrap && (l.wrapAxes & 2)) TiledXmlAttr(out, "repeaty", "1");
      // With neither properties nor a picture the element has no content and closes itself; the
      // continue passes over the closing tag below.
      if (l.properties.empty() && position < 0) {
        out += "/>\n";
        continue;
      }
      out += ">\n";
      writeProperties(out, l.properties, "  ");
      if (position >= 0) {
        // The picture is named directly from the tile set, which may have no tileset element in
        // the file if no tile or object layer draws from it.
        const TiledExportTileset& set = tilesets[size_t(position)];
        out += "  <image";
        TiledXmlAttr(out, "source", XmlName(set.image));
        TiledXmlAttr(out, "width", std::to_string(set.imageWidth));
        TiledXmlAttr(out, "height", std::to_string(set.imageHeight));
        out += "/>\n";
      }
      out += " </imagelayer>\n";
    } else if (l.IsObjectLayer()) {
      const std::vector<MapObject>& objects = l.ObjectPart()->objects;
      out += " <objectgroup";
      TiledXmlAttr(out, "id", id);
      TiledXmlAttr(out, "name", XmlName(l.name));
      TiledXmlAttr(out, "color", HexRgb(l.ObjectColour()));
      TmxCommonAttributes(out, l, plan);
      if (l.properties.empty() && objects.empty()) {
        out += "/>\n";
        continue;
      }
      out += ">\n";
      writeProperties(out, l.properties, "  ");
      for (const MapObject& o : objects)
        writeObject(out, o, position, TiledTemplateLink(context, o), true, "  ");
      out += " </objectgroup>\n";
    } else {
      const int32_t w = std::max(l.map.width, 0), h = std::max(l.map.height, 0);
      out += " <layer";
      TiledXmlAttr(out, "id", id);
      TiledXmlAttr(out, "name", XmlName(l.name));
      TiledXmlAttr(out, "width", std::to_string(plan.infinite ? plan.statedWidth : l.map.width));
      TiledXmlAttr(out, "height", std::to_string(plan.infinite ? plan.statedHeight : l.map.height));
      TmxCommonAttributes(out, l, plan);
      out += ">\n";
      writeProperties(out, l.properties, "  ");
      out += "  <data encoding=\"csv\">\n";
      // With no tile set the range is null and each cell becomes 0, so the layer keeps its size
      // and shows nothing.
      const LayerCells cells{l, position >= 0 ? &plan.ranges[size_t(position)] : nullptr, attributesNote,
                             banksNote};
      if (plan.infinite) {
        for (const InfiniteChunk& chunk : InfiniteChunks(l, cells, plan)) {
          out += "   <chunk";
          TiledXmlAttr(out, "x", std::to_string(chunk.x));
          TiledXmlAttr(out, "y", std::to_string(chunk.y));
          TiledXmlAttr(out, "width", std::to_string(kTiledBlock));
          TiledXmlAttr(out, "height", std::to_string(kTiledBlock));
          out += ">\n";
          for (size_t c = 0; c < chunk.gids.size(); ++c) {
            out += std::to_string(chunk.gids[c]);
            // The comma follows every gid but the chunk's last, so the rows in between end in a
            // comma and a line feed. Each chunk is a list of its own and begins again without one.
            if (c + 1 < chunk.gids.size()) out += ',';
            if ((c + 1) % size_t(kTiledBlock) == 0) out += '\n';
          }
          out += "</chunk>\n";
        }
        out += "  </data>\n </layer>\n";
        continue;
      }
      // Counted in size_t, because a 32-bit product would overflow for large layers: 70000 by
      // 70000 is 4900000000 cells.
      const size_t total = size_t(w) * size_t(h);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const size_t index = size_t(y) * size_t(w) + size_t(x);
          out += std::to_string(cells.Gid(index));
          // Commas run on across the row ends and stop before the very last cell: a layer of 2 by
          // 2 gives "1,2," on the first line and "3,4" on the second.
          if (index + 1 < total) out += ',';
        }
        out += '\n';
      }
      out += "  </data>\n </layer>\n";
    }
  }
  out += "</map>\n";
  return out;
}

// ---- JSON ----

std::string TmjCollisionShape(const MapObject& s, size_t number) {
  std::string out = "{";
  bool first = true;
  // The number comes from the caller, counted from 1 within the tile, and not from the object's
  // own id.
  TiledJsonMember(out, first, "id", std::to_string(number));
  TiledJsonMember(out, first, "name", Quote(s.name));
  TiledJsonMember(out, first, "type", Quote(s.className));
  TiledJsonMember(out, first, "x", Num(s.x));
  TiledJsonMember(out, first, "y", Num(s.y));
  // Kinds without a size still get both members here, as 0, whereas the TMX form leaves them out.
  TiledJsonMember(out, first, "width", HasSize(s.kind) ? Num(s.w) : "0");
  TiledJsonMember(out, first, "height", HasSize(s.kind) ? Num(s.h) : "0");
  TiledJsonMember(out, first, "rotation", Num(s.rotation));
  TiledJsonMember(out, first, "visible", "true");
  if (s.kind == MapObject::kEllipse) {
    TiledJsonMember(out, first, "ellipse", "true");
  } else if (s.kind == MapObject::kPoint) {
    TiledJsonMember(out, first, "point", "true");
  } else if (s.kind == MapObject::kPolygon || s.kind == MapObject::kPolyline) {
    std::string points = "[";
    // Each point is an object with x and y, not a pair of numbers as in TMX. A shape without
    // points gives an empty array.
    for (size_t p = 0; p < s.points.size(); ++p) {
      points += p ? ", " : " ";
      points += "{ \"x\": " + Num(s.points[p].x) + ", \"y\": " + Num(s.points[p].y) + " }";
    }
    TiledJsonMember(out, first, s.kind == MapObject::kPolygon ? "polygon" : "polyline", points + " ]");
  }
  if (!s.properties.empty()) TiledJsonMember(out, first, "properties", WriteTmjProperties(s.properties));
  return out + " }";
}

// A one-line JSON array of already written items.
std::string TmjArray(const std::vector<std::string>& items) {
  // No items give "[ ]", two give "[ a, b ]". The items go in as they stand, so each must already
  // be valid JSON.
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += i ? ", " : " ";
    out += items[i];
  }
  return out + " ]";
}

// Appends one tile set object without a separator after it; the caller adds the comma, since it
// alone knows whether another set follows. The nested parts are built from the inside out as
// strings of their own, and the terrain sets and tiles are left out when there are none.
void TmjTileset(std::string& out, const TiledExportTileset& set, const TiledGidRange& range, MapPixel offset) {
  bool first = true;
  out += "    {";
  TiledJsonMember(out, first, "firstgid", std::to_string(range.firstGid));
  TiledJsonMember(out, first, "name", Quote(set.name));
  TiledJsonMember(out, first, "tilewidth", std::to_string(set.tileWidth));
  TiledJsonMember(out, first, "tileheight", std::to_string(set.tileHeight));
  TiledJsonMember(out, first, "tilecount", std::to_string(range.tileCount));
  TiledJsonMember(out, first, "columns", std::to_string(TiledTilesetColumns(set)));
  TiledJsonMember(out, first, "margin", "0");
  TiledJsonMember(out, first, "spacing", "0");
  TiledJsonMember(out, first, "image", Quote(set.image));
  TiledJsonMember(out, first, "imagewidth", std::to_string(set.imageWidth));
  TiledJsonMember(out, first, "imageheight", std::to_string(set.imageHeight));
  if (offset.x != 0 || offset.y != 0)
    TiledJsonMember(out, first, "tileoffset",
                    "{\"x\": " + std::to_string(offset.x) + ", \"y\": " + std::to_string(offset.y) + "}");
  if (set.wangSets && !set.wangSets->empty()) {
    std::vector<std::string> sets;
    for (const WangSet& w : *set.wangSets) {
      std::vector<std::string> colours, tiles;
      for (const WangColour& c : w.colours) {
        std::string colour = "{";
        // Each nested object needs a flag of its own: with the outer one, already false by now,
        // its first member would start with a comma, which JSON doesn't allow.
        bool f = true;
        TiledJsonMember(colour, f, "name", Quote(c.name));
        TiledJsonMember(colour, f, "color", Quote(HexRgb(c.colour)));
        TiledJsonMember(colour, f, "tile", std::to_string(ShownTile(c.tile, range)));
        TiledJsonMember(colour, f, "probability", Num(c.probability));
        colours.push_back(colour + " }");
      }
      for (const auto& [tile, id] : w.wangIds) {
        // Tiled refuses the whole map over a tile naming a terrain its set lacks.
        if (int64_t(tile) >= range.tileCount || !WangIdFits(w, id)) continue;
        tiles.push_back("{ \"tileid\": " + std::to_string(tile) + ", \"wangid\": [" + WangIdText(id) + "] }");
      }
      std::string text = "{";
      bool f = true;
      TiledJsonMember(text, f, "name", Quote(w.name));
      TiledJsonMember(text, f, "type", Quote(WangSetKindName(w.kind)));
      TiledJsonMember(text, f, "tile", std::to_string(ShownTile(w.tile, range)));
      TiledJsonMember(text, f, "colors", TmjArray(colours));
      TiledJsonMember(text, f, "wangtiles", TmjArray(tiles));
      sets.push_back(text + " }");
    }
    // The comma is written by hand so that the list starts on a new line. That works because the
    // members above are always there before it.
    out += ",\n      \"wangsets\": " + TmjArray(sets);
  }
  // The same choice of tiles as in the TMX form, so both files carry data for the same ones.
  const auto qualifying = QualifyingTiles(set, range.tileCount);
  if (!qualifying.empty()) {
    std::vector<std::string> tiles;
    for (const auto& [number, extras] : qualifying) {
      std::string tile = "{";
      bool f = true;
      TiledJsonMember(tile, f, "id", std::to_string(number));
      if (extras.properties) TiledJsonMember(tile, f, "properties", WriteTmjProperties(*extras.properties));
      if (extras.animation) {
        std::vector<std::string> frames;
        for (const TileAnimation::Frame& fr : extras.animation->frames)
          frames.push_back("{ \"tileid\": " + std::to_string(fr.tile) +
                           ", \"duration\": " + std::to_string(FrameDuration(fr)) + " }");
        TiledJsonMember(tile, f, "animation", TmjArray(frames));
      }
      if (extras.shapes) {
        std::vector<std::string> shapes;
        for (size_t i = 0; i < extras.shapes->size(); ++i)
          shapes.push_back(TmjCollisionShape((*extras.shapes)[i], i + 1));
        // The shapes of a tile sit in an object layer of their own, as in the TMX form, with the
        // usual layer members filled in with fixed values.
        std::string group = "{";
        bool g = true;
        TiledJsonMember(group, g, "type", "\"objectgroup\"");
        TiledJsonMember(group, g, "draworder", "\"index\"");
        TiledJsonMember(group, g, "id", "2");
        TiledJsonMember(group, g, "name", "\"\"");
        TiledJsonMember(group, g, "opacity", "1");
        TiledJsonMember(group, g, "visible", "true");
        TiledJsonMember(group, g, "x", "0");
        TiledJsonMember(group, g, "y", "0");
        TiledJsonMember(group, g, "objects", TmjArray(shapes));
        TiledJsonMember(tile, f, "objectgroup", group + " }");
      }
      tiles.push_back(tile + " }");
    }
    out += ",\n      \"tiles\": " + TmjArray(tiles);
  }
  out += " }";
}

// Shares the caller's `first` flag, so it can follow any members already written. Unlike the TMX
// form it writes visibility, opacity, offsets and parallax even at their defaults; the lock and
// the tint alone depend on being set.
void TmjCommonMembers(std::string& out, bool& first, const MapLayerInfo& l, const MapPlan& plan) {
  TiledJsonMember(out, first, "visible", l.visible ? "true" : "false");
  if (l.locked) TiledJsonMember(out, first, "locked", "true");
  TiledJsonMember(out, first, "opacity", Num(l.opacity / 100.0));
  if (!l.tintColour.empty()) TiledJsonMember(out, first, "tintcolor", Quote(l.tintColour));
  const MapPixel offset = LayerOffset(l, plan);
  TiledJsonMember(out, first, "offsetx", std::to_string(offset.x));
  TiledJsonMember(out, first, "offsety", std::to_string(offset.y));
  TiledJsonMember(out, first, "parallaxx", Num(ParallaxX(l)));
  TiledJsonMember(out, first, "parallaxy", Num(ParallaxY(l)));
}

std::string TmjText(const std::vector<MapLayerInfo>& layers, const std::vector<TiledExportTileset>& tilesets,
                    const MapPlan& plan, const TiledWriteContext& context, int32_t tileWidth, int32_t tileHeight,
                    const std::vector<Property>* mapProperties, bool& attributesNote, bool& banksNote) {
  std::string out = "{";
  bool first = true;
  TiledJsonMember(out, first, "type", "\"map\"");
  TiledJsonMember(out, first, "version", "\"1.10\"");
  TiledJsonMember(out, first, "tiledversion", "\"1.11.0\"");
  TiledJsonMember(out, first, "orientation", Quote(OrientationWord(plan.shape)));
  TiledJsonMember(out, first, "renderorder", "\"right-down\"");
  out += ",\n ";
  // The comma before the new line has just been written by hand, so the flag starts over; left
  // false, the next member would bring a second comma. Width and height always follow, so that
  // comma never stands without a member after it.
  first = true;
  if (plan.shape.kind == MapShape::kHexagonal)
    TiledJsonMember(out, first, "hexsidelength", std::to_string(plan.shape.HexSideLength()));
  if (plan.shape.HasStagger()) {
    TiledJsonMember(out, first, "staggeraxis", plan.shape.staggerAxis ? "\"x\"" : "\"y\"");
    TiledJsonMember(out, first, "staggerindex", plan.shape.staggerIndex ? "\"even\"" : "\"odd\"");
  }
  TiledJsonMember(out, first, "width", std::to_string(plan.infinite ? plan.statedWidth : plan.width));
  TiledJsonMember(out, first, "height", std::to_string(plan.infinite ? plan.statedHeight : plan.height));
  TiledJsonMember(out, first, "tilewidth", std::to_string(tileWidth));
  TiledJsonMember(out, first, "tileheight", std::to_string(tileHeight));
  TiledJsonMember(out, first, "infinite", plan.infinite ? "true" : "false");
  TiledJsonMember(out, first, "nextlayerid", std::to_string(layers.size() + 1));
  TiledJsonMember(out, first, "nextobjectid", std::to_string(plan.nextObjectId));
  out += ",\n";
  if (mapProperties && !mapProperties->empty())
    out += "  \"properties\": " + WriteTmjProperties(*mapProperties) + ",\n";

  out += "  \"tilesets\": [\n";
  // JSON allows no comma after the last item, so the last used set has to be known before writing
  // starts. With sets 0 and 2 used out of 4, set 0 gets a comma and set 2 none. If no set is used,
  // this stays at the size and the array is empty.
  size_t lastUsed = tilesets.size();
  for (size_t t = 0; t < tilesets.size(); ++t)
    if (plan.used[t]) lastUsed = t;
  for (size_t t = 0; t < tilesets.size(); ++t) {
    if (!plan.used[t]) continue;
    TmjTileset(out, tilesets[t], plan.ranges[t], plan.tileOffsets[t]);
    out += t == lastUsed ? "\n" : ",\n";
  }
  out += "  ],\n  \"layers\": [\n";

  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& l = layers[i];
    const int32_t position = plan.positions[i];
    const std::string id = std::to_string(i + 1);
    // Holds no comma of its own, because the layer kinds place it differently; it stays empty for
    // a layer without properties, and the branches test for that.
    std::string propertiesLine;
    if (!l.properties.empty()) propertiesLine = "      \"properties\": " + WriteTmjProperties(l.properties);
    out += "    {";
    // Each layer is a new object, so the shared flag has to start over.
    first = true;
    if (l.IsImageLayer()) {
      TiledJsonMember(out, first, "type", "\"imagelayer\"");
      TiledJsonMember(out, first, "id", id);
      TiledJsonMember(out, first, "name", Quote(l.name));
      TiledJsonMember(out, first, "x", "0");
      TiledJsonMember(out, first, "y", "0");
      TmjCommonMembers(out, first, l, plan);
      TiledJsonMember(out, first, "repeatx", l.wrap && (l.wrapAxes & 1) ? "true" : "false");
      TiledJsonMember(out, first, "repeaty", l.wrap && (l.wrapAxes & 2) ? "true" : "false");
      // Without a picture the members are still written, as an empty name and a size of 0, where
      // TMX leaves the image element out.
      const TiledExportTileset* set = position >= 0 ? &tilesets[size_t(position)] : nullptr;
      TiledJsonMember(out, first, "image", Quote(set ? set->image : std::string()));
      TiledJsonMember(out, first, "imagewidth", std::to_string(set ? set->imageWidth : 0));
      TiledJsonMember(out, first, "imageheight", std::to_string(set ? set->imageHeight : 0));
      if (!propertiesLine.empty()) out += ",\n" + propertiesLine;
      out += " }";
    } else if (l.IsObjectLayer()) {
      TiledJsonMember(out, first, "type", "\"objectgroup\"");
      TiledJsonMember(out, first, "id", id);
      TiledJsonMember(out, first, "name", Quote(l.name));
      TiledJsonMember(out, first, "color", Quote(HexRgb(l.ObjectColour())));
      // Tiled's default, as the TMX form (which names no order) has it.
      TiledJsonMember(out, first, "draworder", "\"topdown\"");
      TiledJsonMember(out, first, "x", "0");
      TiledJsonMember(out, first, "y", "0");
      TmjCommonMembers(out, first, l, plan);
      // The "objects" member always follows, so this comma is right with or without a properties
      // line in between.
      out += ",\n";
      if (!propertiesLine.empty()) out += propertiesLine + ",\n";
      out += "      \"objects\": [";
      const std::vector<MapObject>& objects = l.ObjectPart()->objects;
      for (size_t o = 0; o < objects.size(); ++o) {
        out += o ? ",\n        " : "\n        ";
        WriteTmjObject(out, context, objects[o], position);
      }
      out += "\n      ] }";
    } else {
      TiledJsonMember(out, first, "type", "\"tilelayer\"");
      TiledJsonMember(out, first, "id", id);
      TiledJsonMember(out, first, "name", Quote(l.name));
      TiledJsonMember(out, first, "x", "0");
      TiledJsonMember(out, first, "y", "0");
      const LayerCells cells{l, position >= 0 ? &plan.ranges[size_t(position)] : nullptr, attributesNote,
                             banksNote};
      if (plan.infinite) {
        // Tiled's form: the layer's size and first cell are its chunks' bounds.
        const std::vector<InfiniteChunk> chunks = InfiniteChunks(l, cells, plan);
        // Relies on InfiniteChunks giving at least one chunk. Right and bottom are the first cells
        // past the bounds, so a single chunk gives a width and a height of kTiledBlock.
        int64_t left = chunks[0].x, top = chunks[0].y, right = left, bottom = top;
        // The first chunk needn't be the leftmost: chunks come row by row, and a later row may
        // begin further left than the first.
        for (const InfiniteChunk& chunk : chunks) {
          left = std::min(left, chunk.x), top = std::min(top, chunk.y);
          right = std::max(right, chunk.x + kTiledBlock), bottom = std::max(bottom, chunk.y + kTiledBlock);
        }
        TiledJsonMember(out, first, "width", std::to_string(right - left));
        TiledJsonMember(out, first, "height", std::to_string(bottom - top));
        TiledJsonMember(out, first, "startx", std::to_string(left));
        TiledJsonMember(out, first, "starty", std::to_string(top));
        TmjCommonMembers(out, first, l, plan);
        out += ",\n";
        if (!propertiesLine.empty()) out += propertiesLine + ",\n";
        out += "      \"chunks\": [";
        for (size_t k = 0; k < chunks.size(); ++k) {
          out += k ? ",\n        {" : "\n        {";
          bool f = true;
          TiledJsonMember(out, f, "x", std::to_string(chunks[k].x));
          TiledJsonMember(out, f, "y", std::to_string(chunks[k].y));
          TiledJsonMember(out, f, "width", std::to_string(kTiledBlock));
          TiledJsonMember(out, f, "height", std::to_string(kTiledBlock));
          out += ", \"data\": [";
          for (size_t c = 0; c < chunks[k].gids.size(); ++c) {
            if (c) out += ',';
            // Breaks the line before each block row, after the comma of the row above, so the
            // commas stay right between all the gids.
            if (c % size_t(kTiledBlock) == 0) out += "\n          ";
            out += std::to_string(chunks[k].gids[c]);
          }
          out += "\n        ] }";
        }
        out += "\n      ] }";
        // The continue skips the separator at the end of the loop, so it is written here as well;
        // without it two layers would stand side by side with no comma.
        out += i + 1 < layers.size() ? ",\n" : "\n";
        continue;
      }
      TiledJsonMember(out, first, "width", std::to_string(l.map.width));
      TiledJsonMember(out, first, "height", std::to_string(l.map.height));
      TmjCommonMembers(out, first, l, plan);
      out += ",\n";
      if (!propertiesLine.empty()) out += propertiesLine + ",\n";
      out += "      \"data\": [";
      const size_t width = size_t(std::max(l.map.width, 0));
      for (size_t c = 0; c < l.map.cells.size(); ++c) {
        if (c) out += ',';
        // The test for a width below 2 comes first and keeps a width of 0 away from the remainder,
        // which would divide by zero. At width 1 each cell starts a line anyway.
        if (width < 2 || c % width == 0) out += "\n        ";
        out += std::to_string(cells.Gid(c));
      }
      out += "\n      ] }";
    }
    out += i + 1 < layers.size() ? ",\n" : "\n";
  }
  out += "  ]\n}\n";
  return out;
}

}  // namespace tmapw

// Only whole tiles count: a picture 100 wide with tiles of 16 has 6 columns, and the last 4 pixels
// are left over. A tile width below 2 is taken as 1, which avoids a division by zero, and a
// picture narrower than one tile still has 1 column.
int64_t TiledTilesetColumns(const TiledExportTileset& t) {
  const int64_t side = t.tileWidth < 2 ? 1 : t.tileWidth;
  return std::max<int64_t>(1, int64_t(t.imageWidth) / side);
}

// Counts down the picture as TiledTilesetColumns counts across, with the same lower bounds.
int64_t TiledTilesetRows(const TiledExportTileset& t) {
  const int64_t side = t.tileHeight < 2 ? 1 : t.tileHeight;
  return std::max<int64_t>(1, int64_t(t.imageHeight) / side);
}

// At least 1, since both factors are, so every tile set gets gids of its own in the plan. The
// product is made in 64 bits.
int64_t TiledTilesetTileCount(const TiledExportTileset& t) { return TiledTilesetColumns(t) * TiledTilesetRows(t); }

uint32_t TiledCellGid(const TileCell& cell, const TiledGidRange* range, bool& attributesNote, bool& banksNote,
                      bool hexagonal) {
  if (cell.IsEmpty() || !range) return 0;
  // Raised before the range test below, so a cell whose tile is past the end of its set still
  // counts for the notes; an empty cell, or one without a tile set, does not. The flags are only
  // ever set here, so one call can't undo another's.
  if (cell.attributes != 0) attributesNote = true;
  if (cell.bank != 0) banksNote = true;
  // A tile past the end has to become empty, since its number would fall among the next set's:
  // with a first gid of 1 and 4 tiles, tile 4 would give 5, the first tile of the following set.
  if (cell.tile >= range->tileCount) return 0;
  // Tile numbers count from 0 within the set: tile 3 of a set starting at 5 has gid 8. The flip
  // and turn bits are added on top, in the high bits that Tiled sets aside.
  uint32_t gid = uint32_t(range->firstGid + uint64_t(cell.tile));
  // On hexagonal maps Tiled reads the diagonal bit as a turn by 60 degrees and has a further bit
  // for 120, so flips and turns map to bits one by one, without the mixing needed below.
  if (hexagonal) {
    if (cell.flipX) gid |= kTiledFlipX;
    if (cell.flipY) gid |= kTiledFlipY;
    if (cell.turn & kHexTurn60) gid |= kTiledFlipDiagonal;
    if (cell.turn & kHexTurn120) gid |= kTiledTurn120;
    return gid;
  }
  // Tiled has no bit for a quarter turn and builds it from a diagonal flip and a horizontal one. A
  // turned cell therefore starts with both, 0xA0000000, and its own flipX switches the horizontal
  // bit off again, leaving 0x20000000. Without a turn, flipX alone gives 0x80000000.
  const bool turn = cell.turn != 0;
  if ((cell.flipX != 0) != turn) gid |= 0x80000000u;
  if (cell.flipY != 0) gid |= 0x40000000u;
  if (turn) gid |= 0x20000000u;
  return gid;
}

std::string WriteTiledMap(const std::vector<MapLayerInfo>& layers, const std::vector<int32_t>& layerTilesets,
                          const std::vector<TiledExportTileset>& tilesets, int32_t tileWidth, int32_t tileHeight,
                          bool json, std::vector<std::string>* notes, const std::vector<Property>* mapProperties,
                          const PropertyTypes* /*types*/, const TiledTemplateOut* templates,
                          const InfiniteMapPlace* infinite) {
  // The plan comes first, because the context and both writers take the ranges, shape and sizes
  // from it.
  tmapw::MapPlan plan = tmapw::Plan(layers, layerTilesets, tilesets);
  TiledWriteContext context;
  context.isometric = plan.shape.kind == MapShape::kIsometric;
  context.tileWidth = tileWidth;
  context.tileHeight = tileHeight;
  context.mapHeight = plan.height;
  if (infinite && infinite->infinite) {
    // Back where the cells were read from: the inverse of what reading
    // moved (isometric objects along the cells' axes, a cell being
    // tileHeight each way; the others and image layers in screen pixels).
    plan.infinite = true;
    // The origin may be negative, when the file's cells began left of or above its cell (0, 0).
    // The stated size is passed through unchanged, to be written again as it was.
    plan.originX = infinite->originX;
    plan.originY = infinite->originY;
    plan.statedWidth = infinite->width;
    plan.statedHeight = infinite->height;
    // Measures how far the layers' cell (0, 0) has to move on the screen to lie at the origin cell
    // again. Each position is worked out with the height that goes with it, the stated one for the
    // file and the layers' own for the plan, and the difference is the shift.
    const MapPixel from = plan.shape.CellOrigin(tileWidth, tileHeight, infinite->height, infinite->originX,
                                                infinite->originY);
    const MapPixel to = plan.shape.CellOrigin(tileWidth, tileHeight, plan.height, 0, 0);
    plan.imageShift = {from.x - to.x, from.y - to.y};
    // Isometric objects count along the cells' axes, with tileHeight as the unit for both: an
    // originX of -2 and tiles 16 high give -32. Other objects move by the same screen pixels as
    // the image layers.
    context.shiftX = context.isometric ? double(infinite->originX) * tileHeight : double(plan.imageShift.x);
    context.shiftY = context.isometric ? double(infinite->originY) * tileHeight : double(plan.imageShift.y);
  }
  // The context needs the finished ranges and shifts before MakeTiledTemplateTexts, which is
  // handed the whole context and so has to come last.
  context.tilesets = plan.ranges;
  context.templates = templates;
  MakeTiledTemplateTexts(context);

  bool attributesNote = false, banksNote = false;
  std::string text = json ? tmapw::TmjText(layers, tilesets, plan, context, tileWidth, tileHeight, mapProperties,
                                    attributesNote, banksNote)
                          : tmapw::TmxText(layers, tilesets, plan, context, tileWidth, tileHeight, mapProperties,
                                    attributesNote, banksNote);
  // Read after the text is built, since writing the cells is what sets the flags. Each note is
  // added at most once, however many cells caused it, and a null `notes` means the caller doesn't
  // want them.
  if (notes) {
    if (attributesNote) notes->push_back(tmapw::kAttributesNote);
    if (banksNote) notes->push_back(tmapw::kBanksNote);
  }
  return text;
}

}  // namespace qrl
