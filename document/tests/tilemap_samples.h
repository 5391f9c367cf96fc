// A rich tile map (live map, map layers with their own grids, block and chunk
// maps, formats, objects, image layers) and the tile-set tables of the later
// blocks, with member-by-member comparisons. Shared by the tile-map, later
// block and damage tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/session_state.h"
#include "document/tests/project_samples.h"

namespace qrl::testing {

// About one cell in six is empty. An empty cell uses one draw and a filled one eight, so the
// outcome also shifts the numbers of the cells that follow.
inline TileCell SampleCell(Dice& d) {
  if (d.In(0, 5) == 0) return EmptyTileCell();
  TileCell c;
  // Goes past 65535, so some tile numbers need more than 16 bits.
  c.tile = d.In(0, 70000);
  c.flipX = d.Coin();
  c.flipY = d.Coin();
  c.turn = d.Coin();
  c.priority = d.Coin();
  c.bank = d.Byte();
  c.attributes = d.Byte();
  return c;
}

inline TileMap SampleGrid(Dice& d, int32_t w, int32_t h, const MapShape& shape) {
  TileMap m;
  m.tileWidth = d.In(4, 32);
  m.tileHeight = d.In(4, 32);
  m.bankSize = d.In(2, 256);
  m.width = w;
  m.height = h;
  m.shape = shape;
  // Every grid keeps exactly width x height cells. Both sides are widened before multiplying, so
  // the product isn't worked out in 32-bit signed numbers.
  m.cells.resize(size_t(w) * size_t(h));
  for (TileCell& c : m.cells) c = SampleCell(d);
  return m;
}

inline Property SampleProperty(Dice& d, const std::string& name) {
  Property p;
  p.name = name;
  p.kind = PropertyKind::Int;
  // The number is kept as text, as the value of a property is a string whatever its kind.
  p.value = std::to_string(d.In(-1000, 1000));
  return p;
}

// Ids run from 1 in every list, so objects of different lists share ids. What an object has
// depends on its position: odd ones are turned, each fifth is hidden, and a count of 0 gives an
// empty list.
inline std::vector<MapObject> SampleMapObjects(Dice& d, int32_t count) {
  std::vector<MapObject> list;
  for (int32_t i = 0; i < count; ++i) {
    MapObject o;
    o.id = i + 1;
    o.name = "Object " + std::to_string(i) + " " + d.Text(6);
    o.className = i % 3 ? "enemy" : "";
    // Goes through kinds 0 to 6, so it takes seven objects to meet them all; the six of the
    // default options stop at kind 5.
    o.kind = uint8_t(i % 7);
    // Quarters here and eighths below are exact in binary, so equality holds after a round trip.
    o.x = d.In(-500, 500) / 4.0;
    o.y = d.In(-500, 500) / 8.0;
    o.w = d.In(0, 64);
    o.h = d.In(0, 64);
    o.rotation = i % 2 ? 22.5 : 0;
    o.visible = i % 5 != 4;
    if (o.kind == MapObject::kPolygon || o.kind == MapObject::kPolyline)
      o.points = {{0, 0}, {double(d.In(1, 40)), 0.5}, {3.25, double(d.In(1, 40))}};
    if (o.kind == MapObject::kTile) {
      o.tile = d.In(0, 300);
      o.flipX = d.Coin();
    }
    if (o.kind == MapObject::kText) {
      o.text = "Say " + d.Text(8);
      o.textSize = d.In(6, 40);
      o.colourR = d.Byte();
      o.colourG = d.Byte();
      o.colourB = d.Byte();
      o.alignH = 1;
      o.alignV = 2;
      o.bold = true;
    }
    if (i % 4 == 1) o.properties = {SampleProperty(d, "hp"), SampleProperty(d, "speed")};
    list.push_back(std::move(o));
  }
  return list;
}

// `height` must be at least 2, because the layers after the first get grids one row lower.
struct MapSampleOptions {
  int32_t width = 13;
  int32_t height = 9;
  int32_t layers = 5;  // at least 5: tiles, blocks, objects, image, linked
  int32_t objects = 6;
  uint32_t seed = 11;
};

// A map state as CaptureSessionState makes it: the live map is the active
// layer's grid, whose record keeps a blank grid; the other layers carry their
// own grids.
inline SavedSessionState MakeSampleMapState(const MapSampleOptions& opt) {
  Dice d(opt.seed);
  SavedSessionState s;
  MapShape shape;
  shape.kind = MapShape::kHexagonal;
  shape.staggerAxis = 1;
  shape.staggerIndex = 0;
  shape.hexSide = 6;
  // Serves as the grid of layer 0. The pixel size of the map is worked out from its tile size, so
  // it is made before the layers.
  TileMap first = SampleGrid(d, opt.width, opt.height, shape);
  first.artWidth = first.tileWidth + 4;  // tall tiles: a cell-size override
  s.map.tileSetPath = "embedded:12tiles";
  s.map.pixelWidth = opt.width * first.tileWidth;
  s.map.pixelHeight = opt.height * first.tileHeight;
  s.map.infinite = {true, -48, 16, 30, 20, 0, -8};
  for (int32_t i = 0; i < opt.layers; ++i) {
    MapLayerInfo l;
    // The fourth name has letters that take two bytes each in UTF-8, so its length in bytes
    // differs from its count of letters.
    l.name = "Layer " + std::to_string(i + 1) + (i == 3 ? " \xC3\xA9t\xC3\xA9" : "");
    l.visible = i != 2;
    l.showGrid = i % 2 == 0;
    l.locked = i == 1;
    l.wrap = i == 3;
    l.ownColours = i == 4;
    l.scrollX = d.In(-300, 300);
    l.scrollY = d.In(-300, 300);
    l.tileSetPath = i == 4 ? "C:/tiles/other set.png" : "";
    l.columnWidth = d.In(1, 64);
    l.columnSpeed = i == 4 ? -2.5f : 0.0f;
    l.columnsFollow = uint8_t(i % 3);
    // 100, 90, 80, 70 and 60 for the usual five layers; a twelfth would fall below zero.
    l.opacity = 100 - 10 * i;
    // One tint with eight hex digits, one with six, and none for the other layers.
    l.tintColour = i == 1 ? "#80ff0000" : i == 3 ? "#a0b0c0" : "";
    if (i == 4) {
      l.linkedLayer = 1;
      l.ratioX = 0.5f;
      l.ratioY = 0.25f;
      l.columnScrolls = {0, -3, 7, 32767, -32768};
    }
    if (i == 0) {
      l.map = first;
    } else {
      // Each layer has a size of its own: from 13 x 9, layer 2 gets 15 x 8. A grid that ended up
      // on the wrong layer would not compare equal.
      l.map = SampleGrid(d, opt.width + i, opt.height - 1, shape);
      if (i == 2) l.map.artHeight = l.map.tileHeight * 2;
    }
    if (i == 1) {
      l.blocks.width = 2;
      l.blocks.height = 3;
      for (int b = 0; b < 3; ++b) {
        Block block;
        block.name = b == 1 ? "" : "Block " + std::to_string(b);
        // Two across by three down, as set above. The count must follow if the block size changes.
        block.cells.resize(6);
        for (TileCell& c : block.cells) c = SampleCell(d);
        l.blocks.blocks.push_back(block);
      }
      for (int p = 0; p < 9; ++p) {
        BlockPlacement bp;
        // The fifth placement names no block; the others go round the three blocks made above.
        bp.block = p == 4 ? -1 : p % 3;
        bp.flipX = p % 2;
        bp.flipY = p % 3 == 0;
        bp.paletteAdd = uint8_t(p);
        // 200 to 208, all too large for a signed byte.
        bp.attributes = uint8_t(200 + p);
        l.blockPlacements.push_back(bp);
      }
      l.chunks.width = 2;
      l.chunks.height = 1;
      Block chunk;
      chunk.name = "Chunk A";
      BlockPlacement ref;
      ref.block = 2;
      ref.flipY = 1;
      ref.paletteAdd = 3;
      ref.attributes = 0x81;
      // A chunk is made of blocks, yet its cells are tile cells, so the block reference has to be
      // converted first. Two cells fill the 2 x 1 chunk.
      chunk.cells = {CellFromBlockCell(ref), EmptyTileCell()};
      l.chunks.blocks = {chunk};
      BlockPlacement chunkRef = ref;  // chunk placements name chunks
      // The copy still has block 2 from `ref`, but there is only one chunk, so the number must be
      // 0.
      chunkRef.block = 0;
      l.chunkPlacements = {chunkRef, BlockPlacement{}, chunkRef};
      BlockFormat& f = l.blockFormat;
      f.id = "user:Hill zone";
      f.tileWidth = 8;
      f.tileHeight = 8;
      // The block and chunk sizes here repeat those given to `l.blocks` and `l.chunks` above; keep
      // them in step.
      f.blockWidth = 2;
      f.blockHeight = 3;
      f.chunkWidth = 2;
      f.chunkHeight = 1;
      f.mostTiles = 2047;
      f.mostBlocks = 768;
      f.mostChunks = 256;
      f.layoutMostAcross = 128;
      // Two to the power of 30, which doesn't fit a field of 16 or 24 bits.
      f.layoutMostDown = 1073741824;
      f.banks = 4;
      f.tileFlips = 0;
      f.blockFlips = 1;
      f.spotChanges = 1;
      f.cellWord = 1;
      f.blockWord = 3;
      f.layoutKind = 5;
      f.blocksPack = 4;
      f.chunksPack = 2;
      f.layoutPack = 1;
      f.artKind = 3;
      f.artPack = 4;
      f.paletteKind = 2;
      f.inColumns = 1;
      f.bigEndian = 0;
      f.chunkZeroWritten = 1;
      f.blockZeroEmpty = 1;
    }
    if (i == 2) {
      l.content = ObjectLayerPart{SampleMapObjects(d, opt.objects), Rgb{10, 200, 30}};
    }
    if (i == 3) {
      l.content = ImageLayerPart{};
      l.wrapAxes = 2;
    }
    // The image layer is the one without properties.
    if (i != 3) l.properties = {SampleProperty(d, "depth")};
    s.map.layers.push_back(std::move(l));
  }
  // The order counts. Layer 0 is first made the active one by hand: its grid moves to the live map
  // and its record gets a blank grid. Only then can SetActiveLayer switch properly to another
  // layer, the fourth of five.
  s.map.activeLayer = 0;
  s.map.liveMap = std::move(s.map.layers[0].map);
  s.map.layers[0].map = TileMap();
  s.map.SetActiveLayer(opt.layers - 2);
  return s;
}

// Everything the later blocks keep, on top of a sample document. The objects
// layer's model object (if any) shows asset 7; asset 9 is used by no object.
inline void AddLaterTables(Document& doc, uint32_t seed) {
  // A generator of its own, so these tables depend only on this seed and not on how the document
  // was made. Call this once the layers and frames are complete, as it also rewrites the model
  // objects in them.
  Dice d(seed);
  doc.hamDepth = 8;
  doc.hamOwnBase = true;
  doc.copper.on = false;
  doc.copper.maxPerLine = 4;
  doc.copper.changes = {
      {0, 3, Rgb{1, 2, 3}, CopperKind::Colour, 0, 0},
      {5, 0, Rgb{}, CopperKind::ScrollAcross, 2, -17},
      {5, 4, Rgb{200, 100, 50}, CopperKind::Colour, 0, 0},
      {9, 0, Rgb{}, CopperKind::Hide, 1, 1},
      {65535, 255, Rgb{9, 9, 9}, CopperKind::Colour, 0, 0},
  };
  ModelAsset used;
  used.id = 7;
  used.name = "ship.gltf";
  used.extension = ".gltf";
  used.zUp = true;
  used.data = d.Bytes(300);
  // The second side file has no bytes at all, which must not make it vanish.
  used.sideFiles = {{"ship.bin", d.Bytes(40)}, {"hull.png", d.Bytes(0)}};
  used.colours = d.Colours(3);
  ModelTexture texture;
  texture.index = 1;
  texture.width = 3;
  texture.height = 2;
  // One word and one colour number for each of the 3 x 2 pixels. The texture after it has no
  // colour numbers.
  texture.rgba = d.Words(6);
  texture.colourNumbers = d.Bytes(6);
  ModelTexture plain;
  plain.index = 4;
  plain.width = 2;
  plain.height = 2;
  plain.rgba = d.Words(4);
  used.textures = {texture, plain};
  ModelAsset unused = used;
  unused.id = 9;
  unused.name = "rock.stl";
  // The higher id comes first, so the order of the list is tested too.
  doc.modelAssets = {unused, used};
  // The sample objects were given random model numbers. Those in the layers and those in the
  // frames' cels are both pointed at asset 7, so that none names an asset that doesn't exist.
  for (Layer& l : doc.layers)
    for (LayerObject& o : l.objects)
      if (o.kind == LayerObject::Model) o.modelId = 7;
  for (Frame& f : doc.frames)
    for (auto& [id, objects] : f.objectCels)
      for (LayerObject& o : objects)
        if (o.kind == LayerObject::Model) o.modelId = 7;

  doc.wrapAround = true;
  doc.properties = {SampleProperty(d, "level"), Property{"title", PropertyKind::String, "", "Cave \"one\"", {}}};
  PropertyEnum e;
  e.name = "CellBits";
  e.values = {"solid", "water", "ladder"};
  e.flags = true;
  PropertyClass c;
  c.name = "Spawn";
  c.members = {SampleProperty(d, "count")};
  doc.propertyTypes.enums = {e};
  doc.propertyTypes.classes = {c};
  doc.tileProperties[3] = {SampleProperty(d, "damage")};
  // The tile numbers are far apart, so the table is sparse.
  doc.tileProperties[40000] = {Property{"sound", PropertyKind::File, "", "splash.wav", {}}};
  // Names the enum added above; the two must stay the same.
  doc.attributeEnum = "CellBits";
  WangSet w;
  w.name = "Grass and sand";
  w.kind = WangSetKind::Mixed;
  w.colours = {{"Grass", Rgb{0, 200, 0}, 1.0f}, {"Sand", Rgb{230, 220, 100}, 0.5f}};
  w.wangIds[5] = {1, 1, 2, 2, 2, 1, 1, 1};
  w.wangIds[6] = {2, 2, 2, 2, 2, 2, 2, 2};
  w.tileProbabilities[6] = 0.25f;
  w.tile = 15;
  w.colours[1].tile = 6;
  doc.wangSets = {w};
  ReferenceImage r;
  r.name = "sketch.png";
  r.width = 5;
  r.height = 3;
  // 5 x 3 pixels of four bytes each. The second image below has one pixel and so four bytes.
  r.pixels = d.Bytes(60);
  r.x = -12;
  r.y = 40;
  r.scale = 2.5f;
  r.opacity = 128;
  r.shown = false;
  ReferenceImage r2 = r;
  r2.name = "photo";
  r2.width = 1;
  r2.height = 1;
  r2.pixels = {1, 2, 3, 0};
  r2.scale = 0.125f;
  doc.references = {r, r2};
  doc.templates = SampleMapObjects(d, 3);
  doc.openedPalette = d.Colours(200);
  doc.openedSeeThrough = 7;
  doc.lockedColours = 12;
  // The last time, 600000, needs more than 16 bits.
  doc.tileAnimations[2] = TileAnimation{{{2, 100}, {3, 250}, {4, 600000}}};
  doc.tileAnimations[77] = TileAnimation{{{78, 1}}};
  doc.tileCollisions[2] = SampleMapObjects(d, 2);
  doc.tileCollisions[90] = SampleMapObjects(d, 1);
}

// The later-block members, compared one by one (reference images apart from
// their cache serial, which reading makes afresh).
inline void ExpectSameLaterTables(const Document& a, const Document& b) {
  SCOPED_TRACE("later tables differ");
  EXPECT_EQ(a.hamDepth, b.hamDepth);
  EXPECT_EQ(a.hamOwnBase, b.hamOwnBase);
  EXPECT_EQ(a.copper, b.copper);
  EXPECT_EQ(a.wrapAround, b.wrapAround);
  EXPECT_EQ(a.properties, b.properties);
  EXPECT_EQ(a.propertyTypes, b.propertyTypes);
  EXPECT_EQ(a.tileProperties, b.tileProperties);
  EXPECT_EQ(a.attributeEnum, b.attributeEnum);
  EXPECT_EQ(a.wangSets, b.wangSets);
  ASSERT_EQ(a.references.size(), b.references.size());
  for (size_t i = 0; i < a.references.size(); ++i) {
    ReferenceImage x = a.references[i];
    // The serial is taken over from the other side so that one comparison can cover all the
    // remaining members. It must still not be zero, which is checked apart.
    x.serial = b.references[i].serial;
    EXPECT_EQ(x, b.references[i]) << "reference image " << i;
    EXPECT_NE(b.references[i].serial, 0u);
  }
  EXPECT_EQ(a.templates, b.templates);
  EXPECT_EQ(a.openedPalette, b.openedPalette);
  EXPECT_EQ(a.openedSeeThrough, b.openedSeeThrough);
  EXPECT_EQ(a.lockedColours, b.lockedColours);
  EXPECT_EQ(a.tileAnimations, b.tileAnimations);
  EXPECT_EQ(a.tileCollisions, b.tileCollisions);
}

// The map parts of two states, layer by layer and member by member.
inline void ExpectSameMap(const SavedSessionState& x, const SavedSessionState& y) {
  SCOPED_TRACE("maps differ");
  EXPECT_EQ(x.map.liveMap, y.map.liveMap);
  EXPECT_EQ(x.map.tileSetPath, y.map.tileSetPath);
  EXPECT_EQ(x.map.activeLayer, y.map.activeLayer);
  EXPECT_EQ(x.map.pixelWidth, y.map.pixelWidth);
  EXPECT_EQ(x.map.pixelHeight, y.map.pixelHeight);
  EXPECT_EQ(x.map.infinite, y.map.infinite);
  // Stops here if the counts differ, as the loop indexes both lists.
  ASSERT_EQ(x.map.layers.size(), y.map.layers.size());
  for (size_t i = 0; i < x.map.layers.size(); ++i) {
    SCOPED_TRACE("map layer " + std::to_string(i));
    const MapLayerInfo& a = x.map.layers[i];
    const MapLayerInfo& b = y.map.layers[i];
    // Members are compared singly before the whole record at the end, so that a failure says which
    // one differs.
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.map, b.map);
    EXPECT_EQ(a.visible, b.visible);
    EXPECT_EQ(a.showGrid, b.showGrid);
    EXPECT_EQ(a.locked, b.locked);
    EXPECT_EQ(a.wrap, b.wrap);
    EXPECT_EQ(a.wrapAxes, b.wrapAxes);
    EXPECT_EQ(a.scrollX, b.scrollX);
    EXPECT_EQ(a.scrollY, b.scrollY);
    EXPECT_EQ(a.linkedLayer, b.linkedLayer);
    EXPECT_EQ(a.ratioX, b.ratioX);
    EXPECT_EQ(a.ratioY, b.ratioY);
    EXPECT_EQ(a.tileSetPath, b.tileSetPath);
    EXPECT_EQ(a.columnWidth, b.columnWidth);
    EXPECT_EQ(a.columnScrolls, b.columnScrolls);
    EXPECT_EQ(a.columnSpeed, b.columnSpeed);
    EXPECT_EQ(a.columnsFollow, b.columnsFollow);
    EXPECT_EQ(a.opacity, b.opacity);
    EXPECT_EQ(a.tintColour, b.tintColour);
    EXPECT_EQ(a.ownColours, b.ownColours);
    EXPECT_EQ(a.properties, b.properties);
    EXPECT_EQ(a.blocks, b.blocks);
    EXPECT_EQ(a.blockPlacements, b.blockPlacements);
    EXPECT_EQ(a.chunks, b.chunks);
    EXPECT_EQ(a.chunkPlacements, b.chunkPlacements);
    EXPECT_EQ(a.blockFormat, b.blockFormat);
    EXPECT_EQ(a.Kind(), b.Kind());
    EXPECT_EQ(a.content, b.content);
    EXPECT_EQ(a.ObjectColour(), b.ObjectColour());
    // Not kept in files: they name sessions of the running program.
    EXPECT_FALSE(b.tileSet);
    EXPECT_EQ(b.shownMapId, 0);
    // And with that, the whole record.
    EXPECT_EQ(a, b);
  }
}

}  // namespace qrl::testing
