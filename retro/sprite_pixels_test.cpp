// The pixels of cels and steps: cels cut from a grid and from the frames, a
// cel's pixels as stored and as the sprite shows them, mirrored blocks, a cel
// cut into hardware pieces that reuse equal or mirrored cels, and whole steps
// drawn into one block.
#include "retro/sprite_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/tests/test_pictures.h"
#include "sprites/sprite_set.h"

namespace qrl {
namespace sprite_pixels_test {

using Bytes = std::vector<uint8_t>;

std::vector<Rgb> Greys() {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < 256; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return colours;
}

// A palette picture of see-through pixels (colour 0 unless told).
std::unique_ptr<Document> Picture(int32_t w, int32_t h, int32_t layers = 1, uint8_t seeThrough = 0) {
  return testing::PalettePicture(w, h, Greys(), layers, seeThrough);
}

void Set(Document& doc, int32_t x, int32_t y, uint8_t colour, size_t layer = 0) {
  doc.layers[layer].pixels[size_t(y) * size_t(doc.width) + size_t(x)] = colour;
}

// Numbers every pixel of layer 0 by its place: 1 + x + y * width (mod 256,
// never 0 for the pictures here).
void Number(Document& doc) {
  for (int32_t y = 0; y < doc.height; ++y)
    for (int32_t x = 0; x < doc.width; ++x) Set(doc, x, y, uint8_t(1 + x + y * doc.width));
}

Cel CelAt(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frame = 0) {
  Cel cel;
  cel.frame = frame;
  cel.x = x;
  cel.y = y;
  cel.w = w;
  cel.h = h;
  return cel;
}

// Draws a w x h block of colours at (x, y) of layer 0.
void Paint(Document& doc, int32_t x, int32_t y, int32_t w, const Bytes& block) {
  for (size_t i = 0; i < block.size(); ++i) Set(doc, x + int32_t(i % size_t(w)), y + int32_t(i / size_t(w)), block[i]);
}

// A block of w x h where every pixel is different: 1, 2, 3 ...
Bytes Distinct(int32_t w, int32_t h, uint8_t first = 1) {
  Bytes b(size_t(w) * size_t(h));
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(first + i);
  return b;
}

TEST(SpritePixels, CelsFromGrid) {
  auto doc = Picture(40, 24, 2);
  ASSERT_EQ(doc->AddFrame(1, false), 1);
  doc->SetCurrentFrame(0);
  Set(*doc, 20, 3, 7, 1);  // only on the second layer, in the second cell

  const std::vector<Cel> grid = CelsFromGrid(*doc, 0, 16, 16, false, 1);
  ASSERT_EQ(grid.size(), 2u);  // the partial column and row are left out
  EXPECT_EQ(grid[0], CelAt(0, 0, 16, 16));
  EXPECT_EQ(grid[1], CelAt(16, 0, 16, 16));

  struct Case {
    const char* what;
    int32_t frame, w, h;
    bool skipEmpty;
    uint32_t mask;
    std::vector<Cel> expected;
  };
  const Case cases[] = {
      {"hidden layer: empty", 0, 16, 16, true, 1, {}},
      {"shown layer: kept", 0, 16, 16, true, 3, {CelAt(16, 0, 16, 16)}},
      {"frame past the last", 9, 20, 24, false, 1, {CelAt(0, 0, 20, 24, 1), CelAt(20, 0, 20, 24, 1)}},
      {"frame before the first", -4, 40, 12, false, 1, {CelAt(0, 0, 40, 12), CelAt(0, 12, 40, 12)}},
      {"cell larger than the picture", 0, 41, 24, false, 1, {}},
      {"row order", 0, 20, 12, false, 1, {CelAt(0, 0, 20, 12), CelAt(20, 0, 20, 12), CelAt(0, 12, 20, 12),
                                            CelAt(20, 12, 20, 12)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CelsFromGrid(*doc, c.frame, c.w, c.h, c.skipEmpty, c.mask), c.expected) << c.what;

  // Sizes below 1 count as 1: a 40 x 24 picture has 960 one-pixel cells,
  // one of them drawn on the second layer.
  EXPECT_EQ(CelsFromGrid(*doc, 0, 0, -5, false, 1).size(), 960u);
  EXPECT_EQ(CelsFromGrid(*doc, 0, 0, -5, true, 3), (std::vector<Cel>{CelAt(20, 3, 1, 1)}));
}

TEST(SpritePixels, CelsFromFrames) {
  auto doc = Picture(12, 5);
  ASSERT_EQ(doc->AddFrame(1, false), 1);
  ASSERT_EQ(doc->AddFrame(2, false), 2);
  EXPECT_EQ(CelsFromFrames(*doc),
            (std::vector<Cel>{CelAt(0, 0, 12, 5, 0), CelAt(0, 0, 12, 5, 1), CelAt(0, 0, 12, 5, 2)}));
}

// As stored, as shown turned back upright, and cut by the outline.
TEST(SpritePixels, ShownPixels) {
  auto doc = Picture(6, 4, 1, 99);
  Number(*doc);  // pixel (x, y) holds 1 + x + 6y

  Cel pastRight = CelAt(4, 1, 5, 1);
  EXPECT_EQ(CelPixels(*doc, pastRight, 1), (Bytes{11, 12, 99, 99, 99}));

  Cel clockwise = CelAt(1, 0, 3, 2);  // stored 3 x 2, shown 2 x 3
  clockwise.rotated = true;
  Cel anticlockwise = clockwise;
  anticlockwise.anticlockwise = true;
  Cel offPicture = clockwise;  // the stored rectangle reaches past the bottom
  offPicture.y = 3;
  Cel triangle = CelAt(0, 0, 4, 4);
  triangle.outline = {{0, 0}, {4, 0}, {0, 4}};
  Cel twoPoints = triangle;
  twoPoints.outline.pop_back();

  struct Case {
    const char* what;
    Cel cel;
    Bytes expected;
  };
  const Case cases[] = {
      {"plain", CelAt(1, 1, 2, 2), {8, 9, 14, 15}},
      // Shown (c, r) comes from (x + w - 1 - r, y + c).
      {"clockwise", clockwise, {4, 10, 3, 9, 2, 8}},
      // Shown (c, r) comes from (x + r, y + h - 1 - c).
      {"anticlockwise", anticlockwise, {8, 2, 9, 3, 10, 4}},
      {"turned, partly off the picture", offPicture, {22, 99, 21, 99, 20, 99}},
      {"triangle",
       triangle,
       {1, 2, 3, 99,  //
        7, 8, 99, 99,  //
        13, 99, 99, 99,  //
        99, 99, 99, 99}},
      {"two outline points: no outline", twoPoints, {1, 2, 3, 4, 7, 8, 9, 10, 13, 14, 15, 16, 19, 20, 21, 22}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CelShownPixels(*doc, c.cel, 1), c.expected) << c.what;
    CelPixelReader reader(*doc, 1);
    EXPECT_EQ(reader.ShownPixels(c.cel), c.expected) << c.what;
  }
  // The stored pixels never apply the turn or the outline.
  EXPECT_EQ(CelPixels(*doc, clockwise, 1), (Bytes{2, 3, 4, 8, 9, 10}));
  EXPECT_EQ(CelPixels(*doc, triangle, 1).size(), 16u);
  EXPECT_EQ(CelPixels(*doc, triangle, 1)[15], 22);
}

TEST(SpritePixels, FlipPixels) {
  const Bytes block = {1, 2, 3,  //
                       4, 5, 6};
  struct Case {
    bool flipX, flipY;
    Bytes expected;
  };
  const Case cases[] = {
      {false, false, {1, 2, 3, 4, 5, 6}},
      {true, false, {3, 2, 1, 6, 5, 4}},
      {false, true, {4, 5, 6, 1, 2, 3}},
      {true, true, {6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(FlipPixels(block, 3, 2, c.flipX, c.flipY), c.expected) << c.flipX << c.flipY;
  EXPECT_EQ(FlipPixels(block, 2, 2, true, true), block);  // not a 2 x 2 block: left as it is
  EXPECT_EQ(FlipPixels(block, 0, 6, true, true), block);
}

// A sprite whose cel 0 is the given rectangle.
Sprite OneCel(const Cel& cel) {
  Sprite s = Sprite::MakeNew("Ship");
  s.cels = {cel};
  return s;
}

TEST(SpritePixels, SplitReusesMirroredPieces) {
  auto doc = Picture(64, 32);
  const Bytes left = Distinct(16, 16);
  Paint(*doc, 0, 0, 16, left);
  Paint(*doc, 16, 0, 16, FlipPixels(left, 16, 16, true, false));
  Sprite s = OneCel(CelAt(0, 0, 32, 16));
  s.originX = 4;
  s.originY = 10;

  PieceSplitSettings settings;
  settings.pieceW = settings.pieceH = 16;
  const Pose pose = SplitCelIntoPose(*doc, s, 0, settings, 1);
  EXPECT_EQ(pose.name, "Cel 0 in 16 x 16");
  ASSERT_EQ(s.cels.size(), 2u);  // one new cel
  EXPECT_EQ(s.cels[1], CelAt(0, 0, 16, 16));
  EXPECT_EQ(pose.pieces, (std::vector<PosePiece>{{1, -4, -10, false, false}, {1, 12, -10, true, false}}));
  EXPECT_TRUE(s.poses.empty());  // the caller adds it

  // The same cel with reuse off: one cel a piece, equal or not.
  Sprite apart = OneCel(CelAt(0, 0, 32, 16));
  settings.reuse = false;
  const Pose unshared = SplitCelIntoPose(*doc, apart, 0, settings, 1);
  EXPECT_EQ(apart.cels, (std::vector<Cel>{CelAt(0, 0, 32, 16), CelAt(0, 0, 16, 16), CelAt(16, 0, 16, 16)}));
  EXPECT_EQ(unshared.pieces, (std::vector<PosePiece>{{1, 0, 0, false, false}, {2, 16, 0, false, false}}));
}

// Which cel a piece shows, and with which flips, in the order of trial.
TEST(SpritePixels, SplitMatchOrder) {
  auto doc = Picture(64, 32);
  const Bytes tile = Distinct(8, 8);
  const Bytes symmetric(64, 5);
  // The same turned half round, but not mirrored either way.
  Bytes halfTurn(64);
  for (size_t i = 0; i < 64; ++i) halfTurn[i] = uint8_t(100 + std::min(i, 63 - i));
  // Cel 0, to be split: five 8 x 8 pieces in a row, then an empty one.
  Paint(*doc, 0, 0, 8, tile);
  Paint(*doc, 8, 0, 8, FlipPixels(tile, 8, 8, false, true));
  Paint(*doc, 16, 0, 8, FlipPixels(tile, 8, 8, true, true));
  Paint(*doc, 24, 0, 8, symmetric);
  Paint(*doc, 32, 0, 8, FlipPixels(halfTurn, 8, 8, true, false));
  // Candidates elsewhere: cel 1 the symmetric block, cel 2 the tile upside
  // down, cel 3 the half-turn block.
  Paint(*doc, 0, 16, 8, symmetric);
  Paint(*doc, 8, 16, 8, FlipPixels(tile, 8, 8, false, true));
  Paint(*doc, 16, 16, 8, halfTurn);
  Sprite s = OneCel(CelAt(0, 0, 48, 8));
  s.cels.push_back(CelAt(0, 16, 8, 8));
  s.cels.push_back(CelAt(8, 16, 8, 8));
  s.cels.push_back(CelAt(16, 16, 8, 8));
  s.cels.push_back(CelAt(8, 16, 8, 9));  // not the piece size: never reused

  PieceSplitSettings settings;  // 8 x 8, skip empty, reuse
  const Pose pose = SplitCelIntoPose(*doc, s, 0, settings, 1);
  EXPECT_EQ(pose.name, "Cel 0 in 8 x 8");
  EXPECT_EQ(s.cels.size(), 5u);  // nothing new
  EXPECT_EQ(pose.pieces, (std::vector<PosePiece>{
                             {2, 0, 0, false, true},    // cel 2 upside down
                             {2, 8, 0, false, false},   // cel 2 itself
                             {2, 16, 0, true, false},   // cel 2 mirrored left to right
                             {1, 24, 0, false, false},  // every flip matches: none, the first tried
                             {3, 32, 0, true, false},   // both single mirrors match: left to right first
                         }));

  settings.skipEmpty = false;
  Sprite keep = s;
  const Pose all = SplitCelIntoPose(*doc, keep, 0, settings, 1);
  ASSERT_EQ(all.pieces.size(), 6u);
  EXPECT_EQ(all.pieces[5], (PosePiece{5, 40, 0, false, false}));  // the empty piece, a new cel
  EXPECT_EQ(keep.cels.back(), CelAt(40, 0, 8, 8));
}

TEST(SpritePixels, SplitEdgesAndNames) {
  auto doc = Picture(20, 20);
  Paint(*doc, 0, 0, 16, Distinct(16, 16));
  Set(*doc, 19, 19, 200);

  // A cel of the piece size shows itself.
  Sprite whole = OneCel(CelAt(0, 0, 16, 16));
  PieceSplitSettings sixteen;
  sixteen.pieceW = sixteen.pieceH = 16;
  EXPECT_EQ(SplitCelIntoPose(*doc, whole, 0, sixteen, 1).pieces, (std::vector<PosePiece>{{0, 0, 0, false, false}}));
  EXPECT_EQ(whole.cels.size(), 1u);

  // Pieces at the right and bottom edges take the full size and reach past
  // the cel and the picture.
  Sprite edge;
  edge.cels.resize(4);
  edge.cels.push_back(CelAt(12, 12, 9, 9));
  const Pose cut = SplitCelIntoPose(*doc, edge, 4, sixteen, 1);
  EXPECT_EQ(cut.name, "Cel 4 in 16 x 16");
  ASSERT_EQ(cut.pieces.size(), 1u);
  ASSERT_EQ(edge.cels.size(), 6u);
  EXPECT_EQ(edge.cels[5], CelAt(12, 12, 16, 16));
  const Bytes edgePixels = CelPixels(*doc, edge.cels[5], 1);
  EXPECT_EQ(edgePixels[7 * 16 + 7], 200);
  EXPECT_EQ(edgePixels[8 * 16 + 8], 0);

  // Sizes below 1 count as 1: a 2 x 1 cel into two one-pixel pieces.
  Sprite tiny = OneCel(CelAt(3, 0, 2, 1));
  PieceSplitSettings none;
  none.pieceW = 0;
  none.pieceH = -3;
  const Pose pixels = SplitCelIntoPose(*doc, tiny, 0, none, 1);
  EXPECT_EQ(pixels.name, "Cel 0 in 1 x 1");
  EXPECT_EQ(pixels.pieces.size(), 2u);
  EXPECT_EQ(tiny.cels.size(), 3u);

  // Pieces lie on the cel's frame and are compared with that frame's pixels.
  ASSERT_EQ(doc->AddFrame(1, false), 1);
  doc->SetCurrentFrame(1);
  Paint(*doc, 0, 0, 16, Distinct(16, 1));
  Sprite later = OneCel(CelAt(0, 0, 16, 16, 1));
  later.cels.push_back(CelAt(0, 0, 16, 16));  // frame 0's different pixels: not reused
  const Pose onFrame1 = SplitCelIntoPose(*doc, later, 0, sixteen, 1);
  EXPECT_EQ(onFrame1.pieces, (std::vector<PosePiece>{{0, 0, 0, false, false}}));
  PieceSplitSettings eights;
  const Pose quarters = SplitCelIntoPose(*doc, later, 0, eights, 1);
  ASSERT_EQ(quarters.pieces.size(), 2u);  // the lower half of frame 1's cel is empty
  EXPECT_EQ(later.cels[2], CelAt(0, 0, 8, 8, 1));
  EXPECT_EQ(later.cels[3], CelAt(8, 0, 8, 8, 1));

  for (int32_t missing : {-1, 1}) {
    Sprite s = OneCel(CelAt(0, 0, 16, 16));
    const Pose empty = SplitCelIntoPose(*doc, s, missing, sixteen, 1);
    EXPECT_EQ(empty.name, "Pose") << missing;
    EXPECT_TRUE(empty.pieces.empty()) << missing;
    EXPECT_EQ(s.cels.size(), 1u) << missing;
  }
}

TEST(SpritePixels, RenderStep) {
  auto doc = Picture(32, 16);
  Paint(*doc, 0, 0, 8, Bytes(64, 1));
  Paint(*doc, 8, 0, 8, Distinct(8, 8, 10));
  Set(*doc, 8, 0, 0);  // a see-through hole in cel 1
  Sprite s;
  s.originX = 2;
  s.originY = 1;
  s.cels = {CelAt(0, 0, 8, 8), CelAt(8, 0, 8, 8)};
  Pose pose;
  pose.pieces = {{0, 0, 0, false, false}, {1, 8, 0, false, false}};
  s.poses.push_back(pose);

  AnimationStep step;
  step.pose = 0;
  step.moves = {{5, 2, 0}};  // names no piece: ignored
  const StepPicture side = RenderStep(*doc, s, step, 1);
  EXPECT_EQ(side.left, 0);
  EXPECT_EQ(side.top, 0);
  EXPECT_EQ(side.width, 16);
  EXPECT_EQ(side.height, 8);
  ASSERT_EQ(side.pixels.size(), 128u);
  EXPECT_EQ(side.pixels[0], 1);
  EXPECT_EQ(side.pixels[8], 0);  // the hole
  EXPECT_EQ(side.pixels[9], 11);
  EXPECT_EQ(side.pixels[7 * 16 + 15], 73);

  step.offsetX = 3;
  step.offsetY = -2;
  const StepPicture moved = RenderStep(*doc, s, step, 1);
  EXPECT_EQ(moved.left, 3);
  EXPECT_EQ(moved.top, -2);
  EXPECT_EQ(moved.width, 16);
  EXPECT_EQ(moved.height, 8);
  EXPECT_EQ(moved.pixels, side.pixels);

  // Later pieces cover earlier ones, but not with see-through pixels;
  // flips mirror the shown cel.
  s.poses[0].pieces = {{1, 0, 0, true, false}, {0, 4, 4, false, false}, {1, 8, 0, false, false}};
  step = AnimationStep();
  step.pose = 0;
  const StepPicture over = RenderStep(*doc, s, step, 1);
  EXPECT_EQ(over.width, 16);
  EXPECT_EQ(over.height, 12);
  EXPECT_EQ(over.pixels[0], 17);  // cel 1 mirrored: its pixel (7, 0)
  EXPECT_EQ(over.pixels[7], 0);   // the hole, mirrored
  EXPECT_EQ(over.pixels[4 * 16 + 4], 1);
  EXPECT_EQ(over.pixels[4 * 16 + 8], 42);  // cel 1 over cel 0
  EXPECT_EQ(over.pixels[11 * 16 + 11], 1);
  EXPECT_EQ(over.pixels[11 * 16 + 12], 0);  // outside every piece

  s.poses[0].pieces = {{0, 0, 0, false, false}, {1, 0, 0, false, false}};
  const StepPicture stacked = RenderStep(*doc, s, step, 1);
  EXPECT_EQ(stacked.pixels[0], 1);  // cel 1's hole shows cel 0 below
  EXPECT_EQ(stacked.pixels[1], 11);

  // A cel step draws at minus the origin, turned back upright.
  s.cels[1].rotated = true;
  s.cels[1].w = 8;
  s.cels[1].h = 2;
  AnimationStep celStep;
  celStep.cel = 1;
  const StepPicture turned = RenderStep(*doc, s, celStep, 1);
  EXPECT_EQ(turned.left, -2);
  EXPECT_EQ(turned.top, -1);
  EXPECT_EQ(turned.width, 2);
  EXPECT_EQ(turned.height, 8);
  EXPECT_EQ(turned.pixels, CelShownPixels(*doc, s.cels[1], 1));

  // Nothing to draw: no cel, or only pieces that name no cel.
  celStep.cel = 7;
  const StepPicture nothing = RenderStep(*doc, s, celStep, 1);
  EXPECT_TRUE(nothing.pixels.empty());
  EXPECT_EQ(nothing.left, 0);
  EXPECT_EQ(nothing.top, 0);
  EXPECT_EQ(nothing.width, 0);
  EXPECT_EQ(nothing.height, 0);
  s.poses[0].pieces = {{9, 0, 0, false, false}};
  EXPECT_TRUE(RenderStep(*doc, s, step, 1).pixels.empty());
}

}  // namespace sprite_pixels_test
}  // namespace qrl
