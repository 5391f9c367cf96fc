// The cel atlas: where each cel sits, its pixels as the picture shows them,
// and the App's copy that is made once and kept while nothing it shows
// changes.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/sprites/cel_atlas.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "base/rgb.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Checks the atlas at three levels: the layout by its numbers alone, the painting by reading
// single pixels back through the boxes the layout gave, and the module's kept copy by counting its
// repaints. The first two call the free functions on small hand-made cels and need no App. The
// last runs on a fixture with a headless App, whose Frame helper plays the window's part by
// recording a texture after each repaint; without that step every call would paint again.
Cel CelAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  Cel c;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

struct Box4 {
  float x0, y0, x1, y1;
};

// One row of the layout table: the cels going in, and the atlas size and boxes that must come out,
// one box per cel in the same order.
struct LayoutCase {
  std::string name;
  std::vector<Cel> cels;
  int32_t width, height;
  std::vector<Box4> boxes;  // x0 >= x1: no place
};

TEST(CelAtlasLayout, PlacesCelsInRowsAsWideAsTheWidestOne) {
  Cel turned = CelAt(0, 0, 8, 24);
  turned.rotated = true;
  // In the second case the 32-wide cel can't follow the first, so it starts at 16 + 1 = 17 and
  // ends at 25, and the third runs from 26 to 42. In the last case the 4-high cel would end at
  // 4094 + 4 = 4098 and is refused; the 1-high one would end at 4095, yet gets no box because the
  // layout has already stopped.
  const std::vector<LayoutCase> cases = {
      {"no cels", {}, 1, 1, {}},
      {"the three cels", {CelAt(0, 0, 16, 16), CelAt(0, 0, 32, 8), CelAt(0, 0, 16, 16)}, 32, 42,
       {{0, 0, 16, 16}, {0, 17, 32, 25}, {0, 26, 16, 42}}},
      {"side by side, one pixel apart", {CelAt(0, 0, 16, 8), CelAt(0, 0, 8, 8), CelAt(0, 0, 7, 4)}, 16, 17,
       {{0, 0, 16, 8}, {0, 9, 8, 17}, {9, 9, 16, 13}}},
      {"a turned cel shows its sides swapped", {turned}, 24, 8, {{0, 0, 24, 8}}},
      {"a very wide cel keeps its first 2048 columns", {CelAt(0, 0, 3000, 2)}, 2048, 2, {{0, 0, 2048, 2}}},
      {"cels below 4096 pixels get no place",
       {CelAt(0, 0, 4, 4000), CelAt(0, 0, 4, 92), CelAt(0, 0, 4, 4), CelAt(0, 0, 4, 1)}, 4, 4094,
       {{0, 0, 4, 4000}, {0, 4001, 4, 4093}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CelAtlasLayout layout = LayOutCelAtlas(c.cels);
    EXPECT_EQ(layout.width, c.width);
    EXPECT_EQ(layout.height, c.height);
    ASSERT_EQ(layout.boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      SCOPED_TRACE(i);
      const CelAtlas::Box& got = layout.boxes[i];
      // Only the emptiness of such a box is promised, so its coordinates aren't compared.
      if (c.boxes[i].x0 >= c.boxes[i].x1) {
        EXPECT_GE(got.x0, got.x1);
        continue;
      }
      EXPECT_EQ(got.x0, c.boxes[i].x0);
      EXPECT_EQ(got.y0, c.boxes[i].y0);
      EXPECT_EQ(got.x1, c.boxes[i].x1);
      EXPECT_EQ(got.y1, c.boxes[i].y1);
    }
  }
}

// The RGBA bytes of atlas pixel (x, y).
std::array<uint8_t, 4> AtlasPixel(const std::vector<uint8_t>& rgba, const CelAtlasLayout& layout, int32_t x, int32_t y) {
  // Rows follow each other without padding, four bytes a pixel. There is no bounds check, so x and
  // y must lie inside the layout.
  const size_t at = (size_t(y) * size_t(layout.width) + size_t(x)) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

// A 3 x 2 palette picture whose pixels are the numbers 1 to 6, row by row,
// colour k being (10k, 20k, 30k); number 0 is see-through.
std::unique_ptr<Document> NumberedPicture() {
  // Eight colours for six pixel numbers: 7 is used by no pixel, which lets a later test recognise
  // the palette's last colour. The largest component is 30 x 7 = 210, so nothing wraps in a byte.
  std::vector<Rgb> colours;
  for (int k = 0; k < 8; ++k) colours.push_back(Rgb{uint8_t(10 * k), uint8_t(20 * k), uint8_t(30 * k)});
  auto d = testing::PalettePicture(3, 2, colours);
  for (uint8_t i = 0; i < 6; ++i) d->layers[0].pixels[i] = uint8_t(i + 1);
  return d;
}

std::array<uint8_t, 4> Colour(int k) { return {uint8_t(10 * k), uint8_t(20 * k), uint8_t(30 * k), 255}; }
constexpr std::array<uint8_t, 4> kClear = {0, 0, 0, 0};

// Each pixel has its own number, so a wrong turn, a mirrored cel or a shifted box shows up as a
// wrong colour.
TEST(CelAtlasPixels, TurnedCelsStandUprightAndOnlyTheirOutlineShows) {
  auto d = NumberedPicture();
  // The picture as stored:   1 2 3
  //                          4 5 6
  Cel plain = CelAt(0, 0, 3, 2);
  Cel clockwise = plain;
  clockwise.rotated = true;
  Cel anticlockwise = clockwise;
  anticlockwise.anticlockwise = true;
  Cel triangle = plain;  // the left and bottom half: pixel centres left of the diagonal
  // Pixel (0, 1) has its centre at (0.5, 1.5), left of the diagonal, which is at x = 2.25 there,
  // so it shows. Pixel (2, 0), centred at (2.5, 0.5), lies right of x = 0.75 and stays clear.
  triangle.outline = {{0, 0}, {3, 2}, {0, 2}};
  const std::vector<Cel> cels = {plain, clockwise, anticlockwise, triangle};
  // The widest cel is 3, so every cel gets its own row, with tops at 0, 3, 7 and 11.
  const CelAtlasLayout layout = LayOutCelAtlas(cels);
  const std::vector<uint8_t> rgba = PaintCelAtlas(*d, cels, layout, 0);
  struct Expect {
    size_t cel;
    int32_t k, j;
    std::array<uint8_t, 4> pixel;
  };
  // Shown (k, j) of a clockwise-stored cel is stored (w - 1 - j, k); of an
  // anticlockwise one (j, h - 1 - k).
  const std::vector<Expect> expected = {
      {0, 0, 0, Colour(1)}, {0, 2, 1, Colour(6)},
      {1, 0, 0, Colour(3)}, {1, 1, 0, Colour(6)}, {1, 0, 2, Colour(1)}, {1, 1, 2, Colour(4)},
      {2, 0, 0, Colour(4)}, {2, 1, 0, Colour(1)}, {2, 0, 2, Colour(6)}, {2, 1, 2, Colour(3)},
      {3, 0, 1, Colour(4)}, {3, 2, 0, kClear},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(::testing::Message() << "cel " << e.cel << " at " << e.k << ", " << e.j);
    const CelAtlas::Box& box = layout.boxes[e.cel];
    // Positions are relative to the cel's box, so the expectations hold wherever the layout puts
    // it.
    EXPECT_EQ(AtlasPixel(rgba, layout, int32_t(box.x0) + e.k, int32_t(box.y0) + e.j), e.pixel);
  }
}

TEST(CelAtlasPixels, SeeThroughAndClearPixelsStayTransparentAndOffPictureToo) {
  auto d = NumberedPicture();
  d->layers[0].pixels[1] = 0;  // see-through
  d->layers[0].pixels[2] = 200;  // past the palette: its last colour
  // Its columns are picture columns 1 to 4, and the picture ends at column 2.
  const std::vector<Cel> cels = {CelAt(1, 0, 4, 1)};  // reaches two columns off the picture
  const CelAtlasLayout layout = LayOutCelAtlas(cels);
  const std::vector<uint8_t> rgba = PaintCelAtlas(*d, cels, layout, 5);  // palette 5 is palette 0
  EXPECT_EQ(AtlasPixel(rgba, layout, 0, 0), kClear);
  EXPECT_EQ(AtlasPixel(rgba, layout, 1, 0), Colour(7));
  EXPECT_EQ(AtlasPixel(rgba, layout, 2, 0), kClear);
  EXPECT_EQ(AtlasPixel(rgba, layout, 3, 0), kClear);

  // In true colour only alpha 0 is dropped: the first pixel's colour bytes must not leak into the
  // atlas, and the second keeps alpha 128 as it is.
  auto photo = testing::PhotoPicture(4, 1);
  photo->layers[0].rgba[0] = PackRgba(1, 2, 3, 0);
  photo->layers[0].rgba[1] = PackRgba(9, 8, 7, 128);
  const std::vector<Cel> one = {CelAt(0, 0, 2, 1)};
  const CelAtlasLayout small = LayOutCelAtlas(one);
  const std::vector<uint8_t> colours = PaintCelAtlas(*photo, one, small, 0);
  EXPECT_EQ(AtlasPixel(colours, small, 0, 0), kClear);
  EXPECT_EQ(AtlasPixel(colours, small, 1, 0), (std::array<uint8_t, 4>{9, 8, 7, 128}));
}

// The App's atlas: the chosen sprite of the active picture.
struct CelAtlasApp : ::testing::Test, testing::HeadlessApp {
  // Kept between frames, since PrepareCelAtlas fills it only when it repaints.
  std::vector<uint8_t> rgba;

  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(64, 64, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
    picture->layers[0].pixels.assign(picture->PixelCount(), 1);
    SpriteSet set;
    Sprite& many = set.AddSprite();
    // The cels' corners differ but all stay on the 64 x 64 picture: the furthest column is 47 + 16
    // = 63.
    for (int32_t i = 0; i < 500; ++i) many.cels.push_back(CelAt(i % 48, i / 48, 16, 16));
    Sprite& other = set.AddSprite();
    other.cels.push_back(CelAt(0, 0, 8, 8));
    picture->sprites = set;
    Open(std::move(picture));
  }

  // One frame of a window asking for the atlas; the texture is stood in for,
  // as the window side would make it.
  bool Frame() {
    const bool made = app.sprites->PrepareCelAtlas(rgba);
    if (made) app.sprites->edits.celAtlas.texture = 1;
    return made;
  }
  uint64_t Rebuilds() const { return app.sprites->edits.celAtlas.rebuilds; }
};

TEST_F(CelAtlasApp, FiveHundredCelsAreDrawnOnceAndKeptWhileNothingChanges) {
  EXPECT_TRUE(Frame());
  // Boxes are counted per cel, placed or not. At 17 pixels a row, the 241st cel ends at 240 x 17 +
  // 16 = 4096 and is the last to fit; the other 259 have empty boxes.
  EXPECT_EQ(app.sprites->edits.celAtlas.boxes.size(), 500u);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(Frame());
  EXPECT_EQ(Rebuilds(), 1u);
}

TEST_F(CelAtlasApp, WhatTheAtlasShowsChangingMakesItAgain) {
  Frame();
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes run in this order on one App and build on each other: the undo takes back the move
  // just before it. Several are written straight into the data without an undo step, so the key
  // has to catch them through its other values.
  const std::vector<Change> changes = {
      {"a cel moved (one undo step)",
       [this] { app.sprites->EditSprites("Move cel", [](SpriteSet& s) { s.sprites[0].cels[3].x += 1; }); }},
      {"undoing it", [this] { undo().Undo(); }},
      {"a cel turned", [this] { doc().sprites.sprites[0].cels[0].rotated = true; }},
      {"another sprite chosen", [this] { app.sprites->edits.chosenSprite = 1; }},
      {"the view showing another palette", [this] { view->paletteSet = 1; }},
      {"the palette changed", [this] { ++head().paletteVersion; }},
      {"a layer added", [this] { ++doc().layersVersion; }},
      {"the layer hidden (no undo step)", [this] { doc().layers[0].visible = false; }},
      {"and shown again", [this] { doc().layers[0].visible = true; }},
  };
  // Compared with a running count, so each change must cause exactly one repaint: the first Frame
  // makes it, the second finds the key unchanged.
  uint64_t rebuilds = Rebuilds();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(Frame());
    EXPECT_EQ(Rebuilds(), ++rebuilds);
  }
}

TEST_F(CelAtlasApp, WithoutATextureItIsMadeAgainAndWithoutASpriteItHasNoBoxes) {
  Frame();
  app.sprites->edits.celAtlas.texture = 0;  // the graphics card refused it
  // Nothing shown has changed since the last frame, so the missing texture alone causes this
  // repaint.
  EXPECT_TRUE(app.sprites->PrepareCelAtlas(rgba));
  app.sprites->edits.celAtlas.texture = 1;
  doc().sprites.sprites.clear();
  // With no sprite to choose, the call returns before it looks at the key, clearing the boxes and
  // painting nothing.
  EXPECT_FALSE(Frame());
  EXPECT_TRUE(app.sprites->edits.celAtlas.boxes.empty());
  EXPECT_EQ(app.sprites->edits.celAtlas.texture, 1u);  // the texture stays
}

// A chosen sprite with no cels still counts as something to paint: the layout falls back to 1 x 1,
// which makes four zero bytes, so the caller never gets an empty picture to make a texture from.
TEST_F(CelAtlasApp, ASpriteWithoutCelsGivesATransparentPixel) {
  doc().sprites.sprites[0].cels.clear();
  EXPECT_TRUE(Frame());
  EXPECT_EQ(app.sprites->edits.celAtlas.width, 1);
  EXPECT_EQ(app.sprites->edits.celAtlas.height, 1);
  EXPECT_TRUE(app.sprites->edits.celAtlas.boxes.empty());
  EXPECT_EQ(rgba, std::vector<uint8_t>(4, 0));
}

}  // namespace
}  // namespace qrl
