// The game views' rules on small maps: colours, walls, doors and moving
// walls, sprites, the raised view's geometry, and bad cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/worker_pool.h"
#include "games/gpu_raycast_data.h"
#include "games/mode7.h"
#include "games/raised.h"
#include "games/raycast.h"
#include "games/walls.h"

namespace qrl {
namespace {

// A map from rows of text: '.' empty, a digit a tile. Tile t is filled with
// one colour, (t + 1) * 20 in red, opaque.
MapSnapshot MapOf(const std::vector<std::string>& rows, int tile = 4) {
  MapSnapshot s;
  s.height = int(rows.size());
  s.width = int(rows[0].size());
  s.tileWidth = s.tileHeight = tile;
  for (const std::string& row : rows) {
    for (char c : row) s.tiles.push_back(c == '.' ? -1 : c - '0');
  }
  s.attributes.assign(s.tiles.size(), 0);
  s.flips.assign(s.tiles.size(), 0);
  s.tileCount = 10;
  for (int t = 0; t < 10; ++t) s.tilePixels.insert(s.tilePixels.end(), size_t(tile) * tile, RgbaColour((t + 1) * 20, 0, 0));
  return s;
}

TEST(ViewColours, OverMixAndShadeFollowTheRoundingRules) {
  EXPECT_EQ(ColourOver(RgbaColour(10, 20, 30), RgbaColour(1, 2, 3, 255)), RgbaColour(1, 2, 3, 255));
  EXPECT_EQ(ColourOver(RgbaColour(10, 20, 30), RgbaColour(1, 2, 3, 0)), RgbaColour(10, 20, 30));
  // (0 * 127 + 255 * 128 + 127) / 255 = 128.
  EXPECT_EQ(ColourOver(RgbaColour(0, 0, 0, 7), RgbaColour(255, 255, 255, 128)), RgbaColour(128, 128, 128, 255));
  EXPECT_EQ(MixColour(RgbaColour(0, 0, 0, 9), RgbaColour(255, 1, 3), 0.5), RgbaColour(128, 1, 2, 9));
  EXPECT_EQ(MixColour(RgbaColour(5, 5, 5), RgbaColour(255, 255, 255), 7), RgbaColour(255, 255, 255));
  EXPECT_EQ(MixColour(RgbaColour(5, 5, 5), RgbaColour(255, 255, 255), -1), RgbaColour(5, 5, 5));
  EXPECT_EQ(ShadeColour(RgbaColour(2, 10, 255, 4), 0.75), RgbaColour(2, 8, 191, 4));
  MapSnapshot s = MapOf({"0"}, 2);
  s.tilePixels = {1, 2, 3, 4};
  EXPECT_EQ(SnapshotTexel(s, 0, 0, 0, 1), 2u);
  EXPECT_EQ(SnapshotTexel(s, 0, 0, 0, 3), 4u);
  EXPECT_EQ(SnapshotTexel(s, 0, -1, 5, 0), 4u);  // wrapped into the tile
  EXPECT_EQ(SnapshotTexel(s, 1, 0, 0, 0), 0u);   // past the tile set
  EXPECT_EQ(SnapshotTexel(s, -1, 0, 0, 0), 0u);
}

TEST(Walls, DoorsMovingWallsAndTheOpenList) {
  // A door at (2, 1) with open floor left and right of it (walls only above
  // and below) slides along y.
  const MapSnapshot s = MapOf({"11111", "1.3.1", "11111"});
  RaycastOptions o;
  o.doors = {{2, 1, 0.8, 0}};
  DoorCells cells = BuildDoorCells(s, o);
  ASSERT_EQ(cells.boxes.count(DoorCells::Key(2, 1)), 1u);
  const WallBox& box = cells.boxes[DoorCells::Key(2, 1)][0];
  EXPECT_DOUBLE_EQ(box.x0, 2.48);  // along y: a thin box across the middle
  EXPECT_DOUBLE_EQ(box.y0, 1.8);
  // Drawn while open 0.8, but the player passes (three quarters open).
  EXPECT_FALSE(WallAt(s, o, 2.5 * 4, 1.5 * 4));
  o.doors[0].open = 0.5;
  EXPECT_TRUE(WallAt(s, o, 2.5 * 4, 1.5 * 4));
  o.doors[0].open = 1;
  EXPECT_TRUE(BuildDoorCells(s, o).boxes.empty());

  // Walls on its left and right: the door slides along x.
  const MapSnapshot side = MapOf({"1.1", "131", "1.1"});
  RaycastOptions o2;
  o2.doors = {{1, 1, 0, 0}};
  const WallBox b = BuildDoorCells(side, o2).boxes.at(DoorCells::Key(1, 1))[0];
  EXPECT_DOUBLE_EQ(b.y0, 1.48);
  EXPECT_DOUBLE_EQ(b.x0, 1.0);
  // Its floor comes from the cell below.
  EXPECT_EQ(BuildDoorCells(side, o2).floorSource.at(DoorCells::Key(1, 1)), 2 * 3 + 1);

  // A wall pushed half a cell stands across two cells and is hit from either.
  const MapSnapshot room = MapOf({"111111", "1....1", "1.2..1", "1....1", "111111"});
  RaycastOptions o3;
  o3.moving = {{2, 2, 0.5, 0}};
  DoorCells moved = BuildDoorCells(room, o3);
  EXPECT_EQ(moved.boxes.count(DoorCells::Key(2, 2)), 1u);
  EXPECT_EQ(moved.boxes.count(DoorCells::Key(3, 2)), 1u);
  EXPECT_EQ(moved.floorSource.at(DoorCells::Key(2, 2)), 2 * 6 + 1);  // the cell it moved away from
  BoxHit hit;
  ASSERT_TRUE(HitWallBoxes(moved, 3, 2, 4.9, 2.5, -1, 0, 0, 10, hit));
  EXPECT_NEAR(hit.distance, 4.9 - 3.5, 1e-12);
  EXPECT_TRUE(WallAt(room, o3, 3.2 * 4, 2.5 * 4));
  EXPECT_TRUE(WallAt(room, o3, 2.6 * 4, 2.5 * 4));
  EXPECT_FALSE(WallAt(room, o3, 2.2 * 4, 2.5 * 4));  // the part it left
  o3.moving[0].dx = 100;  // held to 64
  EXPECT_EQ(BuildDoorCells(room, o3).boxes.count(DoorCells::Key(66, 2)), 1u);

  // An open list holding -3 makes tile 0 never a wall; a mask counts only
  // cells whose attribute meets it.
  MapSnapshot zero = MapOf({"0"});
  RaycastOptions o4;
  o4.open = {0};
  EXPECT_FALSE(IsRaycastWall(zero, o4, 0, 0));
  RaycastOptions o5;
  o5.solid = 1;
  EXPECT_FALSE(WallAt(zero, o5, 1, 1));
  zero.attributes[0] = 1;
  EXPECT_TRUE(WallAt(zero, o5, 1, 1));
  EXPECT_FALSE(WallAt(zero, RaycastOptions{}, -1, 1));  // outside the map
}

TEST(Raycast, BadCamerasGiveDefinedPictures) {
  const MapSnapshot s = MapOf({"1111", "1..1", "1..1", "1111"});
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  RaycastOptions o;
  o.w = 32, o.h = 20;
  const auto reference = RenderRaycast(s, 8, 8, 0, o, {});
  struct Case {
    const char* name;
    double x, y, angle;
  } cases[] = {
      {"NaN angle", 8, 8, nan}, {"infinite angle", 8, 8, inf}, {"huge angle", 8, 8, 1e300},
      {"NaN position", nan, nan, 30}, {"far outside", -1e12, 1e12, 45}, {"inside a wall", 1, 1, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = RenderRaycast(s, c.x, c.y, c.angle, o, {});
    EXPECT_EQ(out.size(), size_t(32 * 20));
  }
  EXPECT_EQ(RenderRaycast(s, 8, 8, nan, o, {}), reference);  // a NaN angle reads as 0
  EXPECT_EQ(RenderRaycast(s, 8, 8, 720, o, {}), reference);
  // An empty map shows ceiling and floor only; a map with no tile set the
  // fog colour on its walls.
  MapSnapshot empty = MapOf({"...", "..."});
  const auto plain = RenderRaycast(empty, 4, 4, 0, o, {});
  EXPECT_EQ(plain[0], o.ceiling);
  EXPECT_EQ(plain.back(), o.floor);
  // The view's side is held to 4096.
  RaycastOptions huge;
  huge.w = 100000, huge.h = 1;
  EXPECT_EQ(RenderRaycast(s, 8, 8, 0, huge, {}).size(), size_t(4096));
}

TEST(Raycast, SpritesStandBehindWallsAndNotAtTheCamera) {
  // A wall column in the middle of the view at x = 3; the camera looks right.
  const MapSnapshot s = MapOf({".......", ".......", "...1...", ".......", "......."});
  RaycastOptions o;
  o.w = 64, o.h = 32;
  const uint8_t green[4] = {0, 255, 0, 255};
  auto count = [&](double sx, double sy) {
    std::vector<ViewSprite> sprites = {{sx, sy, green, 1, 1, 1, 0}};
    const auto out = RenderRaycast(s, 0.5 * 4, 2.5 * 4, 0, o, sprites);
    return std::count(out.begin(), out.end(), RgbaColour(0, 255, 0));
  };
  EXPECT_GT(count(2.5 * 4, 2.5 * 4), 0);   // in front of the wall
  EXPECT_EQ(count(5.5 * 4, 2.5 * 4), 0);   // behind it
  EXPECT_EQ(count(0.52 * 4, 2.5 * 4), 0);  // at the camera (depth 0.02)
  EXPECT_EQ(count(-3 * 4, 2.5 * 4), 0);    // behind the camera
}

// The card's sprite list: the 64 nearest in view, the deepest first, none
// wider or higher than 1,024; their images packed in rows of 2,048 pixels.
TEST(GpuSprites, NearestSixtyFourPackedIntoTheAtlas) {
  const MapSnapshot s = MapOf({"..........", "..........", ".........."});
  RaycastOptions o;
  o.w = 64, o.h = 32;
  o.distance = 200;
  std::vector<std::vector<uint8_t>> images;
  std::vector<ViewSprite> sprites;
  auto add = [&](double cellX, int w, int h) {
    std::vector<uint8_t>& px = images.emplace_back(size_t(w) * h * 4, uint8_t(images.size()));
    sprites.push_back({cellX * 4, 1.5 * 4, px.data(), w, h, 1, 0});
  };
  images.reserve(80);
  add(1.5, 1025, 10);  // too wide for the card
  for (int i = 0; i < 70; ++i) add(2 + i, 300, 2 + i % 3);
  const GpuSprites g = PackRaycastSprites(s, 0.5 * 4, 1.5 * 4, 0, o, sprites);
  ASSERT_EQ(g.quads.size(), 64u * 12);
  const auto placed = PlaceRaycastSprites(s, 0.5 * 4, 1.5 * 4, 0, o, sprites);
  ASSERT_EQ(placed.size(), 71u);
  // Deepest first: the 6 deepest and the wide one are left out.
  for (size_t i = 0; i < 64; ++i) {
    const float* q = &g.quads[i * 12];
    const RaycastSpriteQuad& p = placed[i + 6];
    EXPECT_FLOAT_EQ(q[0], float(p.left));
    EXPECT_FLOAT_EQ(q[4], float(p.depth));
    EXPECT_EQ(q[7], 300);
    // Six images of 300 a row: rows of at most 2,048 pixels.
    EXPECT_EQ(q[5], float(i % 6 * 300)) << i;
    const ViewSprite& sp = sprites[p.index];
    EXPECT_EQ(g.atlas[size_t(q[6]) * size_t(g.atlasWidth) + size_t(q[5])], uint32_t(sp.pixels[0]) * 0x01010101u);
  }
  EXPECT_EQ(g.atlasWidth, 1800);
  EXPECT_GT(g.quads[12 * 6 + 6], 0);  // the seventh starts the second row
  EXPECT_EQ(g.atlas.size(), size_t(g.atlasWidth) * size_t(g.atlasHeight));

  const GpuSprites none = PackRaycastSprites(s, 0.5 * 4, 1.5 * 4, 180, o, sprites);  // all behind
  EXPECT_TRUE(none.quads.empty());
  EXPECT_EQ(none.atlas, std::vector<uint32_t>{0u});
}

TEST(Raised, FlatMapsGeometryAndSprites) {
  const MapSnapshot s = MapOf({"01", "23"}, 16);
  RaisedOptions o;
  RaisedGeometry iso = MakeRaisedGeometry(s, o, 16, 16);
  EXPECT_EQ(iso.cellW, 32);
  EXPECT_EQ(iso.cellH, 16);
  EXPECT_EQ(iso.step, 8);
  auto [cx, cy] = iso.Project(1, 1, 0);
  EXPECT_DOUBLE_EQ(cx, 160);
  EXPECT_DOUBLE_EQ(cy, 100);
  o.iso = false;
  RaisedGeometry angled = MakeRaisedGeometry(s, o, 16, 16);
  EXPECT_EQ(angled.cellW, 16);
  EXPECT_EQ(angled.cellH, 12);
  // Heights: the cells list first, then the tile pairs, then the attribute bits.
  RaisedOptions h;
  h.cells = {-1, 255, -1, -1};
  h.heights = {{0, 2}};
  h.heightBits = 6;
  MapSnapshot a = s;
  a.attributes = {0, 0, 4, 6};
  EXPECT_EQ(RaisedCellHeight(a, h, 0, 0), 2);
  EXPECT_EQ(RaisedCellHeight(a, h, 1, 0), 255);
  EXPECT_EQ(RaisedCellHeight(a, h, 0, 1), 2);
  EXPECT_EQ(RaisedCellHeight(a, h, 1, 1), 3);
  EXPECT_EQ(RaisedCellHeight(a, h, 5, 5), 0);
  // A flat angled view is the map itself, 16 x 12 a cell; the middle pixel
  // of cell (0, 0) shows tile 0.
  RaisedOptions flat;
  flat.iso = false;
  flat.w = 64, flat.h = 48;
  const auto out = RenderRaised(s, 16, 16, flat, {});
  const double left = 32 - 16, top = 24 - 12;
  EXPECT_EQ(out[size_t(top + 6) * 64 + size_t(left + 8)], RgbaColour(20, 0, 0));
  EXPECT_EQ(out[size_t(top + 6) * 64 + size_t(left + 24)], RgbaColour(40, 0, 0));
  EXPECT_EQ(out[0], RgbaColour(0, 0, 0));
  // A sprite stands on its cell, over it.
  const uint8_t blue[4] = {0, 0, 255, 255};
  const auto withSprite = RenderRaised(s, 16, 16, flat, {{8, 8, blue, 1, 1, 2, 0}});
  EXPECT_EQ(std::count(withSprite.begin(), withSprite.end(), RgbaColour(0, 0, 255)), 4);
}

// Drawn in bands of rows on every thread, the raised view is the picture one
// thread draws, pixel for pixel: tall overlapping cells, half-clear texels
// and sprites that cross the bands' edges.
TEST(Raised, AllThreadsDrawTheOneThreadPicture) {
  MapSnapshot s = MapOf({"0123456", "6543210", "1.3.5.0", "2222222", "3456012"}, 8);
  for (size_t i = 0; i < s.tilePixels.size(); i += 3) s.tilePixels[i] = RgbaColour(uint32_t(i % 256), 90, 30, i % 2 ? 128 : 0);
  const uint8_t px[4 * 6] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 9, 9, 9, 255, 50, 60, 70, 200, 1, 2, 3, 255};
  const std::vector<ViewSprite> sprites = {{20, 20, px, 2, 3, 7, 0.5}, {30, 12, px, 3, 2, 5, 2}, {50, 33, px, 1, 6, 9, 0}};
  for (bool iso : {true, false}) {
    RaisedOptions o;
    o.iso = iso;
    o.w = 160, o.h = 130;
    o.heights = {{1, 3}, {2, 6}, {5, 1}};
    WorkerPool::OverrideThreadCount(1);
    const auto one = RenderRaised(s, 28, 20, o, sprites);
    WorkerPool::OverrideThreadCount(0);
    EXPECT_EQ(RenderRaised(s, 28, 20, o, sprites), one) << (iso ? "iso" : "angled");
  }
}

TEST(Mode7, HorizonFogWrapAndSprites) {
  const MapSnapshot s = MapOf({"12", "34"});
  Mode7Options o;
  o.w = 32, o.h = 200;
  // The default horizon of a 200-row view is row 66: rows up to it are sky.
  auto out = RenderMode7(s, 4, 4, 90, o);
  EXPECT_EQ(out[size_t(66) * 32], o.sky);
  o.horizon = 300;
  out = RenderMode7(s, 4, 4, 90, o);
  EXPECT_EQ(std::count(out.begin(), out.end(), o.sky), 32 * 200);
  // Looking off the map without wrap: the outside colour; with wrap the map repeats.
  o.horizon = 10;
  o.h = 40;
  out = RenderMode7(s, -100, -100, 180, o);
  EXPECT_EQ(out.back(), o.outside);
  o.wrap = true;
  out = RenderMode7(s, -100, -100, 180, o);
  EXPECT_NE(out.back(), o.outside);
  // fog 1 leaves the last row untouched and turns the first ground row
  // nearly into the sky.
  o.fog = 1;
  const auto fogged = RenderMode7(s, -100, -100, 180, o);
  EXPECT_EQ(fogged.back(), out.back());
  // A sprite of alpha 127 shows nothing; of alpha 128 shows.
  o.fog = 0;
  const uint8_t faint[4] = {0, 255, 0, 127}, solid[4] = {0, 255, 0, 128};
  for (const uint8_t* px : {faint, solid}) {
    std::vector<uint32_t> view = RenderMode7(s, 4, 4, 0, o);
    DrawMode7Sprites(view, 4, 4, 0, o, {{200, 4, px, 1, 1, 40, 0}});
    EXPECT_EQ(std::count(view.begin(), view.end(), RgbaColour(0, 255, 0)) > 0, px == solid);
  }
}

}  // namespace
}  // namespace qrl
