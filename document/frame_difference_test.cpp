/*
 * Checks FrameDifference and FrameDifferenceParts on small two-layer pictures whose current frame
 * 1 starts as a copy of frame 0. Edits go into the layers' own planes, which are what the current
 * frame is compared by, so an edit differs from the cels kept for frame 0. In the masks bit i
 * shows layer i: 3 shows both layers and 1 only the first.
 */
#include "document/frame_difference.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 8 x 6 picture of two layers and two frames, frame 1 a copy of frame 0,
// shown at frame 1.
std::unique_ptr<Document> TwoFrames() {
  auto d = testing::PalettePicture(8, 6, std::vector<Rgb>(16, Rgb{1, 2, 3}), 2);
  // Set before the frame is copied, so both frames hold the 5 and it is no difference.
  d->layers[0].pixels[2] = 5;
  d->AddFrame(1, true);
  d->SetCurrentFrame(1);
  return d;
}

TEST(FrameDifference, BoundsThePixelsWhereAShownLayerDiffers) {
  // Corners are inclusive, so 8 x 6 pixels end at 7, 5.
  const IntRect whole{0, 0, 7, 5};
  struct Case {
    const char* name;
    void (*edit)(Document&);
    uint32_t mask;
    IntRect expected;
  };
  const Case cases[] = {
      {"the same pixels", [](Document&) {}, 3, IntRect{}},
      {"one pixel", [](Document& d) { d.layers[1].pixels[3 * 8 + 4] = 7; }, 3, IntRect{4, 3, 4, 3}},
      {"two pixels far apart",
       [](Document& d) {
         // Planes run row by row: index 1 * 8 + 6 is (6, 1) on one layer and 4 * 8 + 1 is (1, 4)
         // on the other. The bounds must take in both layers, giving 1, 1 to 6, 4.
         d.layers[0].pixels[1 * 8 + 6] = 1;
         d.layers[1].pixels[4 * 8 + 1] = 1;
       },
       3, IntRect{1, 1, 6, 4}},
      {"a change on a hidden layer", [](Document& d) { d.layers[1].pixels[0] = 9; }, 1, IntRect{}},
      {"a frame with colours of its own", [](Document& d) { d.frames[1].hasPalette = true; }, 3, whole},
      {"a shown object layer", [](Document& d) { d.layers[1].kind = LayerKind::Objects; }, 3, whole},
      {"a hidden object layer", [](Document& d) { d.layers[1].kind = LayerKind::Objects; }, 1, IntRect{}},
      {"no cel kept for the other frame: see-through",
       [](Document& d) {
         // With its cel gone, frame 0's plane for this layer counts as all see-through, so only
         // the pixel set next differs.
         d.frames[0].cels.erase(d.layers[1].id);
         d.layers[1].pixels[5 * 8 + 7] = 3;
       },
       3, IntRect{7, 5, 7, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = TwoFrames();
    c.edit(*d);
    EXPECT_EQ(FrameDifference(*d, 0, c.mask), c.expected);
  }
}

TEST(FrameDifference, TheCurrentFrameOrAnUnknownOne) {
  auto d = TwoFrames();
  // A frame compared with itself gives the empty rectangle, while 2 and -1 lie outside the two
  // frames and give the whole picture.
  EXPECT_EQ(FrameDifference(*d, 1, 3), IntRect{});
  EXPECT_EQ(FrameDifference(*d, 2, 3), (IntRect{0, 0, 7, 5}));
  EXPECT_EQ(FrameDifference(*d, -1, 3), (IntRect{0, 0, 7, 5}));
}

TEST(FrameDifference, TrueColourComparesTheColours) {
  auto d = TwoFrames();
  d->colourMode = ColourMode::TrueColour;
  // Frame 0 needs filled planes too: a missing one counts as all 0 and would differ from
  // 0xFF000000 everywhere.
  for (Layer& l : d->layers) l.rgba.assign(d->PixelCount(), 0xFF000000u);
  for (Frame& f : d->frames)
    for (const Layer& l : d->layers) f.rgbaCels[l.id] = l.rgba;
  d->frames[1].rgbaCels.clear();  // frame 1 is current: its colours are the layers'
  d->layers[0].rgba[2 * 8 + 3] = 0xFF0000FFu;
  d->layers[0].pixels[5 * 8 + 5] = 9;  // colour numbers do not show in a true-colour picture
  EXPECT_EQ(FrameDifference(*d, 0, 3), (IntRect{3, 2, 3, 2}));
}

// Frame 1 of a 64 x 48 picture, a copy of frame 0 but for `pixels`
// (x, y, layer) set to 9.
std::unique_ptr<Document> ChangedAt(const std::vector<std::array<int, 3>>& pixels) {
  // Makes 4 x 3 cells of 16 pixels.
  auto d = testing::PalettePicture(64, 48, std::vector<Rgb>(16, Rgb{1, 2, 3}), 2);
  d->AddFrame(1, true);
  d->SetCurrentFrame(1);
  for (const auto& [x, y, layer] : pixels) d->layers[size_t(layer)].pixels[size_t(y * 64 + x)] = 9;
  return d;
}

std::vector<std::array<int, 3>> Block(int x0, int y0, int x1, int y1) {
  std::vector<std::array<int, 3>> pixels;
  // Both corners are included, and the parity of x + y deals the pixels out to the two layers like
  // a chessboard.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) pixels.push_back({x, y, (x + y) % 2});
  return pixels;
}

TEST(FrameDifferenceParts, SpritesApartArePartsOfTheirOwn) {
  struct Case {
    const char* name;
    std::vector<std::array<int, 3>> pixels;
    std::vector<IntRect> expected;
  };
  // The block crosses x = 16 and y = 16, so its four cell rectangles touch and join into one.
  // Pixels (14, 14) and (18, 17) stay apart: grown by one the first reaches only 15, and their
  // joint bounds cover 5 x 4 = 20 pixels against 2.
  const Case cases[] = {
      {"the same pixels", {}, {}},
      {"one pixel", {{5, 7, 1}}, {IntRect{5, 7, 5, 7}}},
      // One sprite across four cells is one part, its own bounds.
      {"a block across cells", Block(10, 12, 21, 19), {IntRect{10, 12, 21, 19}}},
      {"two pixels in cells side by side", {{14, 14, 0}, {18, 17, 1}}, {IntRect{14, 14, 14, 14}, IntRect{18, 17, 18, 17}}},
      {"two far apart", {{1, 1, 0}, {60, 40, 1}}, {IntRect{1, 1, 1, 1}, IntRect{60, 40, 60, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = ChangedAt(c.pixels);
    EXPECT_EQ(FrameDifferenceParts(*d, 0, 3), c.expected);
  }
  auto d = ChangedAt({});
  d->frames[1].hasPalette = true;
  EXPECT_EQ(FrameDifferenceParts(*d, 0, 3), (std::vector<IntRect>{IntRect{0, 0, 63, 47}}))
      << "a frame with colours of its own changes all";
  EXPECT_EQ(FrameDifferenceParts(*ChangedAt({{3, 3, 1}}), 0, 1), std::vector<IntRect>{}) << "a hidden layer";
  EXPECT_EQ(FrameDifferenceParts(*ChangedAt({}), 5, 3), (std::vector<IntRect>{IntRect{0, 0, 63, 47}}))
      << "an unknown frame";
}

// Many changes scattered over the picture: every pixel that differs lies in a
// part, the parts are few and lie within the bounds of the differences.
TEST(FrameDifferenceParts, ManyChangesStayCoveredAndFew) {
  // The picture has only 12 cells, below the limit of 64 at which bounds alone are returned, so
  // the larger counts exercise the joining. Positions repeat after 192 steps, which does no harm
  // to the checks.
  for (const int count : {3, 12, 40, 300}) {
    SCOPED_TRACE(count);
    std::vector<std::array<int, 3>> pixels;
    for (int k = 0; k < count; ++k) pixels.push_back({(k * 37) % 64, (k * 23) % 48, k % 2});
    auto d = ChangedAt(pixels);
    const std::vector<IntRect> parts = FrameDifferenceParts(*d, 0, 3);
    ASSERT_FALSE(parts.empty());
    EXPECT_LE(parts.size(), kMostFrameParts);
    const IntRect bounds = FrameDifference(*d, 0, 3);
    // A part equal to its intersection with the bounds lies wholly inside them.
    for (const IntRect& p : parts) EXPECT_EQ(p.Intersect(bounds), p);
    for (const auto& [x, y, layer] : pixels) {
      bool inside = false;
      for (const IntRect& p : parts) inside = inside || p.Contains(x, y);
      EXPECT_TRUE(inside) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace qrl
