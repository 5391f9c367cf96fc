// The tile map and map layers of a project file: whole round trips through
// WriteProject and ReadProject, and the block's own bytes for the cases that
// need a hand-made file (older versions, bad counts and sizes).
#include <gtest/gtest.h>

#include <cstring>

#include "document/byte_io.h"
#include "document/project_blocks.h"
#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"

namespace qrl {
namespace {

using testing::Dice;
using testing::ExpectSameMap;
using testing::MakeSampleDocument;
using testing::MakeSampleMapState;
using testing::MapSampleOptions;
using testing::SampleOptions;
using testing::Write;


std::unique_ptr<Document> SmallDocument() {
  SampleOptions o;
  o.width = 8;
  o.height = 8;
  o.layers = 3;
  o.frames = 1;
  o.sprites = false;
  return MakeSampleDocument(o);
}

SavedSessionState ReadBack(const std::vector<uint8_t>& bytes) {
  SavedSessionState read;
  std::string error;
  auto doc = ReadProject(bytes, error, &read);
  EXPECT_TRUE(doc) << error;
  return read;
}

std::vector<uint8_t> MapBlock(const SavedSessionState& state) {
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteTileMapBlock(sink, state);
  return out;
}

// Reads a tile-map block alone, as a file of `version` would hold it.
SavedSessionState ReadMapBlock(const std::vector<uint8_t>& bytes, uint32_t version, bool& ok) {
  ByteReader in(bytes);
  SavedSessionState state;
  ReadTileMapBlock(in, version, state);
  ok = in.ok;
  return state;
}

TEST(ProjectTileMap, RichMapReadsBackEqualAndWritesTheSameBytesAgain) {
  const auto doc = SmallDocument();
  const SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  const auto bytes = Write(*doc, &state);
  const SavedSessionState read = ReadBack(bytes);
  ExpectSameMap(state, read);

  std::string error;
  SavedSessionState again;
  const auto back = ReadProject(bytes, error, &again);
  ASSERT_TRUE(back);
  EXPECT_TRUE(Write(*back, &again) == bytes);
}

TEST(ProjectTileMap, ManyObjectsRoundTripAsOneLongText) {
  MapSampleOptions o;
  o.objects = 400;  // a JSON text far beyond 4096 bytes
  const SavedSessionState state = MakeSampleMapState(o);
  std::vector<uint8_t> block = MapBlock(state);
  ASSERT_GT(block.size(), 20000u);
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(block, kProjectVersion, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(read.map.layers.size(), state.map.layers.size());
  ASSERT_TRUE(read.map.layers[2].ObjectPart());
  EXPECT_EQ(read.map.layers[2].ObjectPart()->objects.size(), 400u);
  EXPECT_EQ(read.map.layers[2].content, state.map.layers[2].content);
}

TEST(ProjectTileMap, EmptyCellIsWrittenAsMinusOneAndOldFilesRead65535AsEmpty) {
  SavedSessionState state;
  state.map.liveMap.width = 2;
  state.map.liveMap.height = 1;
  state.map.liveMap.cells = {EmptyTileCell(), TileCell{5, 1, 0, 2, 1, 1, 9}};
  const auto block = MapBlock(state);
  // Tile width, tile height, map width, map height, then the first cell.
  const uint8_t first[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(block.data() + 8, first, 7));
  const uint8_t second[] = {5, 0, 0, 0, 1 | 4 | 8, 2, 9};
  EXPECT_EQ(0, std::memcmp(block.data() + 15, second, 7));

  // Version 17: a u16 tile (65535 empty), flags and bank; no attribute yet.
  std::vector<uint8_t> old;
  for (uint16_t v : {8, 8, 2, 1}) PutU16(old, v);
  PutU16(old, 65535);
  old.insert(old.end(), {0, 0});
  PutU16(old, 12);
  old.insert(old.end(), {2, 3});
  PutString(old, "tiles.png");
  PutU16(old, 4);  // colours per bank, clamped to 2
  PutU16(old, 0);  // no map layers
  PutU16(old, 0);
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(old, 17, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(read.map.liveMap.cells.size(), 2u);
  EXPECT_EQ(read.map.liveMap.cells[0], EmptyTileCell());
  EXPECT_EQ(read.map.liveMap.cells[1], (TileCell{12, 0, 1, 3, 0, 0, 0}));
  EXPECT_EQ(read.map.liveMap.bankSize, 4);
  EXPECT_EQ(read.map.tileSetPath, "tiles.png");
}

// A cell of a hexagonal map turned 60 and 120 degrees keeps both turns: the
// 120-degree one in bit 4 of the flags byte.
TEST(ProjectTileMap, BothTurnsOfAHexagonalCellComeBack) {
  SavedSessionState state;
  state.map.liveMap.width = 2;
  state.map.liveMap.height = 1;
  state.map.liveMap.shape.kind = MapShape::kHexagonal;
  state.map.liveMap.cells = {TileCell{3, 0, 1, 0, kHexTurn120, 0, 0}, TileCell{4, 1, 0, 0, kHexTurn60 | kHexTurn120, 0, 0}};
  const auto block = MapBlock(state);
  EXPECT_EQ(block[8 + 4], 2 | 16);
  EXPECT_EQ(block[15 + 4], 1 | 4 | 16);
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(block, kProjectVersion, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.map.liveMap.cells, state.map.liveMap.cells);
}

TEST(ProjectTileMap, OneLayerMapTakesItsGridFromTheLiveMap) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  state.map.SetActiveLayer(0);
  state.map.layers.resize(1);
  const auto read = ReadBack(Write(*SmallDocument(), &state));
  ExpectSameMap(state, read);
  // The overrides of layer 0 went to the live map.
  EXPECT_EQ(read.map.liveMap.artWidth, state.map.liveMap.artWidth);
  EXPECT_TRUE(read.map.layers[0].map.cells.empty());
}

TEST(ProjectTileMap, ShapeByteKeepsItsBitsAndUnknownKindsReadSquare) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  auto block = MapBlock(state);
  // The shape byte follows the map's size in pixels; find it by writing a
  // state whose shape differs only there.
  SavedSessionState other = state;
  other.map.LayerGrid(0)->shape.kind = MapShape::kIsometric;
  const auto block2 = MapBlock(other);
  size_t at = 0;
  while (at < block.size() && block[at] == block2[at]) ++at;
  ASSERT_LT(at, block.size());
  block[at] = 0x17;
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(block, kProjectVersion, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.map.liveMap.shape.kind, MapShape::kSquare);
  EXPECT_EQ(read.map.liveMap.shape.staggerAxis, 1);
  EXPECT_EQ(read.map.liveMap.shape.staggerIndex, 0);
  for (int32_t i = 0; i < read.map.LayerCount(); ++i) EXPECT_EQ(read.map.LayerGrid(i)->shape, read.map.liveMap.shape);
}

TEST(ProjectTileMap, ChunkEntryOfNoBlockIsWrittenAsMinusOneAndReadAsEmptyCell) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  MapLayerInfo& l = state.map.layers[1];
  l.chunks.blocks[0].cells = {EmptyTileCell(), EmptyTileCell()};
  const auto block = MapBlock(state);
  const std::string name = "Chunk A";
  auto it = std::search(block.begin(), block.end(), name.begin(), name.end());
  ASSERT_NE(it, block.end());
  const size_t refs = size_t(it - block.begin()) + name.size();
  const uint8_t none[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(block.data() + refs, none, 7));
  EXPECT_EQ(0, std::memcmp(block.data() + refs + 7, none, 7));
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(block, kProjectVersion, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.map.layers[1].chunks.blocks[0].cells, l.chunks.blocks[0].cells);
}

// The record of one plain map layer after the first, with its own 1 x 1 map.
void PutPlainLayer(std::vector<uint8_t>& out, const std::string& name, int linked) {
  PutString(out, name);
  out.push_back(3);
  PutS32(out, 0);
  PutS32(out, 0);
  PutPlusOneU16(out, linked);
  PutS32(out, 1000);
  PutS32(out, 1000);
}

// A version-10 map block with `count` layers (each after the first with a
// 1 x 1 map of its own) and the given active layer and links.
std::vector<uint8_t> Version10Block(uint16_t count, uint16_t active, const std::vector<int>& links) {
  std::vector<uint8_t> b;
  for (uint16_t v : {8, 8, 1, 1}) PutU16(b, v);
  PutU16(b, 3);
  b.insert(b.end(), {0, 0});
  PutString(b, "");
  PutU16(b, 16);
  PutU16(b, count);
  PutU16(b, active);
  for (uint16_t i = 0; i < count; ++i) {
    PutPlainLayer(b, "L" + std::to_string(i), i < links.size() ? links[i] : -1);
    if (i > 0) {
      for (uint16_t v : {8, 8, 1, 1, 16}) PutU16(b, v);
      PutU16(b, uint16_t(i));
      b.insert(b.end(), {0, 0});
    }
  }
  return b;
}

TEST(ProjectTileMap, LayerCountsAndIndicesAreCheckedAtBothEnds) {
  bool ok = false;
  // 65 layers is damage.
  ReadMapBlock(Version10Block(65, 0, {}), 10, ok);
  EXPECT_FALSE(ok);
  // 64 read; a map keeps its first 16.
  SavedSessionState read = ReadMapBlock(Version10Block(64, 40, {}), 10, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(read.map.layers.size(), 16u);
  EXPECT_EQ(read.map.layers[15].name, "L15");
  EXPECT_EQ(read.map.LayerGrid(15)->cells[0].tile, 15);
  EXPECT_EQ(read.map.activeLayer, 15);
  // The current map layer 7 of a 3-layer map reads as 2.
  read = ReadMapBlock(Version10Block(3, 7, {}), 10, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.map.activeLayer, 2);
  // Links: past the list, to itself, and round a loop are dropped; a
  // plain link stays.
  read = ReadMapBlock(Version10Block(6, 0, {3, 5, 2, 4, 3, 100}), 10, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(read.map.layers.size(), 6u);
  EXPECT_EQ(read.map.layers[5].linkedLayer, -1);  // beyond the layers
  EXPECT_EQ(read.map.layers[2].linkedLayer, -1);  // itself
  EXPECT_EQ(read.map.layers[1].linkedLayer, 5);   // 5 is unlinked now
  // 3 -> 4 -> 3 is a loop, broken at its first layer; 0 still follows 3.
  EXPECT_EQ(read.map.layers[3].linkedLayer, -1);
  EXPECT_EQ(read.map.layers[4].linkedLayer, 3);
  EXPECT_EQ(read.map.layers[0].linkedLayer, 3);
  // A link to a layer past the 16 kept is dropped.
  std::vector<int> links(20, -1);
  links[2] = 18;
  read = ReadMapBlock(Version10Block(20, 0, links), 10, ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(read.map.layers[2].linkedLayer, -1);
}

TEST(ProjectTileMap, BlockNumbersPastTheirListsNameNoBlock) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  MapLayerInfo& l = state.map.layers[1];
  l.blockPlacements[0].block = 3;  // three blocks: 0 to 2
  l.chunks.blocks[0].cells[0].tile = 70;
  l.chunkPlacements[0].block = 1;  // one chunk
  bool ok = false;
  const SavedSessionState read = ReadMapBlock(MapBlock(state), kProjectVersion, ok);
  ASSERT_TRUE(ok);
  const MapLayerInfo& r = read.map.layers[1];
  EXPECT_EQ(r.blockPlacements[0].block, -1);
  EXPECT_EQ(r.blockPlacements[1], l.blockPlacements[1]);
  EXPECT_EQ(r.chunks.blocks[0].cells[0], EmptyTileCell());
  EXPECT_EQ(r.chunkPlacements[0], BlockPlacement{});
  EXPECT_EQ(r.chunkPlacements[2], l.chunkPlacements[2]);
}

TEST(ProjectTileMap, BadSizesAndCountsAreDamage) {
  const SavedSessionState good = MakeSampleMapState(MapSampleOptions{});
  // A map 0 cells wide, and one of more than 16,777,216 cells.
  for (uint16_t w : {uint16_t(0), uint16_t(65535)}) {
    std::vector<uint8_t> b;
    for (uint16_t v : {8, 8, int(w), 65535}) PutU16(b, v);
    b.resize(b.size() + 64, 0);
    bool ok = true;
    ReadMapBlock(b, kProjectVersion, ok);
    EXPECT_FALSE(ok) << w;
  }
  // A block size of 257.
  {
    SavedSessionState s = good;
    s.map.layers[1].blocks.width = 256;
    auto block = MapBlock(s);
    bool ok = false;
    ReadMapBlock(block, kProjectVersion, ok);
    ASSERT_TRUE(ok);
    SavedSessionState t = s;
    t.map.layers[1].blocks.width = 255;
    const auto other = MapBlock(t);
    size_t at = 0;
    while (block[at] == other[at]) ++at;
    block[at] = 1;  // 256 + 1
    block[at + 1] = 1;
    ReadMapBlock(block, kProjectVersion, ok);
    EXPECT_FALSE(ok);
  }
}

TEST(ProjectTileMap, MapsAndLayersBeyondTheLimitsAreNeverWritten) {
  // Seventeen layers: the file keeps 16, and they read back.
  SavedSessionState s = MakeSampleMapState(MapSampleOptions{});
  s.map.SetActiveLayer(0);
  while (s.map.layers.size() < 17) s.map.layers.push_back(s.map.layers[3]);
  s.map.layers.back().name = "seventeenth";
  s.map.SetActiveLayer(16);
  const auto read = ReadBack(Write(*SmallDocument(), &s));
  ASSERT_EQ(read.map.layers.size(), 16u);
  EXPECT_EQ(read.map.activeLayer, 15);
  // A layer whose grid was left blank still reads back (as one empty cell).
  SavedSessionState b = MakeSampleMapState(MapSampleOptions{});
  b.map.layers[2].map = TileMap{};
  const auto back = ReadBack(Write(*SmallDocument(), &b));
  ASSERT_EQ(back.map.layers.size(), b.map.layers.size());
  EXPECT_EQ(back.map.layers[2].map.cells, std::vector<TileCell>{EmptyTileCell()});
}

}  // namespace
}  // namespace qrl
