/*
 * Checks the magic wand on tiny pictures whose right answer can be read off by eye. The picture
 * tests turn a document into values with WandValues, hand WandSelect the clicked value with its
 * point, and compare the selection with a text mask, a flood fill or a second run on another
 * thread count. The last test covers the percentage conversion and its label.
 */
#include "paint/magic_wand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base/shape_spans.h"
#include "document/tests/test_pictures.h"
#include "base/worker_pool.h"

namespace qrl {
namespace {

// A 6 x 3 palette picture drawn with digits; colours 1 and 2 look the same,
// 3 is close to 1 (each channel within 10).
std::unique_ptr<Document> Drawn(std::initializer_list<const char*> rows) {
  std::vector<Rgb> colours(8, Rgb{200, 0, 200});
  colours[0] = {0, 0, 0};
  colours[1] = colours[2] = {100, 100, 100};
  colours[3] = {110, 92, 105};
  // The first row sets the width and the number of rows the height, so at least one row is needed
  // and all must be equally long; the running index i below relies on it.
  auto doc = testing::PalettePicture(int(std::strlen(*rows.begin())), int(rows.size()), colours);
  size_t i = 0;
  for (const char* r : rows)
    for (const char* c = r; *c; ++c) doc->layers[0].pixels[i++] = uint8_t(*c - '0');
  return doc;
}

// Draws the selection as text, '#' for a selected pixel and '|' after each row, so that a failed
// comparison shows the shape.
std::string Mask(const Document& doc, const Selection& s) {
  std::string out;
  for (int32_t y = 0; y < doc.height; ++y) {
    for (int32_t x = 0; x < doc.width; ++x) out += s.Selected(x, y) ? '#' : '.';
    out += '|';
  }
  return out;
}

TEST(MagicWand, PaletteMatching) {
  // With 4 per cent the tolerance is 10: colour 2 looks the same as 1, and colour 3 differs by 10,
  // 8 and 5, so both join the 1s, while 4 stays out. Colour 0 matches only itself, even at 255.
  auto doc = Drawn({"110022", "013300", "000041"});
  const struct {
    const char* name;
    int32_t x, y, tolerance;
    bool joined;
    const char* mask;
  } cases[] = {
      {"same number only", 0, 0, 0, false, "##....|.#....|.....#|"},
      {"joined", 0, 0, 0, true, "##....|.#....|......|"},
      {"tolerance takes look-alikes", 0, 0, WandOptions::ToleranceFromPercent(4), false, "##..##|.###..|.....#|"},
      {"see-through click ignores tolerance", 2, 0, 255, false, "..##..|#...##|####..|"},
      {"a one-pixel island", 5, 2, 0, true, "......|......|.....#|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WandOptions o;
    o.tolerance = c.tolerance;
    o.joined = c.joined;
    const std::vector<uint32_t> v = WandValues(*doc, o);
    EXPECT_EQ(Mask(*doc, WandSelect(*doc, v, v[size_t(c.y) * doc->width + c.x], c.x, c.y, o)), c.mask);
  }
}

TEST(MagicWand, TrueColourMatching) {
  auto doc = testing::BlankPicture(4, 1);
  doc->colourMode = ColourMode::TrueColour;
  // The top byte is the opacity. The two clear pixels hide different colours yet count as alike,
  // and the two opaque ones differ by 10, 10 and 15, so a tolerance of 15 just takes in both.
  doc->layers[0].rgba = {0x00112233u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF0A0AF0u};
  const struct {
    const char* name;
    int32_t x, tolerance;
    bool joined;
    const char* mask;
  } cases[] = {
      {"clear click: every clear pixel", 0, 0, false, "#.#.|"},
      {"clear click, joined", 0, 200, true, "#...|"},
      {"exact colour", 1, 0, false, ".#..|"},
      {"within the tolerance", 1, 15, false, ".#.#|"},
      {"tolerance 255: every opaque pixel", 3, 255, false, ".#.#|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WandOptions o;
    o.tolerance = c.tolerance;
    o.joined = c.joined;
    const std::vector<uint32_t> v = WandValues(*doc, o);
    EXPECT_EQ(Mask(*doc, WandSelect(*doc, v, v[size_t(c.x)], c.x, 0, o)), c.mask);
  }
}

TEST(MagicWand, AllVisibleLayersSkipHiddenOnes) {
  auto doc = Drawn({"0000", "0000"});
  doc->AddLayer("top");
  doc->layers[1].pixels.assign(8, 0);
  doc->layers[1].pixels[1] = 5;
  doc->layers[0].pixels[2] = 5;
  // The layer must be hidden before the mask is taken below; its 5 at x = 1 then stays out and
  // only the 5 at x = 2 is found.
  doc->layers[1].visible = false;
  WandOptions o;
  o.allVisible = true;
  o.joined = false;
  o.layerMask = doc->VisibleLayerMask();
  const std::vector<uint32_t> v = WandValues(*doc, o);
  EXPECT_EQ(Mask(*doc, WandSelect(*doc, v, 5, 2, 0, o)), "..#.|....|");
}

TEST(MagicWand, JoinedMatchesTheFloodFillAndThreadsAgree) {
  // The four colours are all equal, so a wand that compared colours instead of numbers at
  // tolerance 0 would select too much and differ from the flood fill.
  auto doc = testing::PalettePicture(97, 61, std::vector<Rgb>(4));
  std::mt19937 random(5);
  for (uint8_t& p : doc->layers[0].pixels) p = uint8_t(random() % 3);
  WandOptions o;
  const std::vector<uint32_t> v = WandValues(*doc, o);
  for (Point at : {Point{0, 0}, Point{50, 30}, Point{96, 60}}) {
    std::vector<Span> flood;
    FloodFillSpans(doc->layers[0].pixels.data(), 97, 61, at.x, at.y, flood);
    Selection expected;
    expected.SetFromSpans(flood, 97, 61);
    EXPECT_EQ(WandSelect(*doc, v, v[size_t(at.y) * 97 + at.x], at.x, at.y, o), expected);
  }
  // Only the unjoined search uses the worker pool, so it is the one to compare across thread
  // counts.
  o.joined = false;
  WorkerPool::OverrideThreadCount(1);
  const Selection one = WandSelect(*doc, v, 1, 0, 0, o);
  WorkerPool::OverrideThreadCount(8);
  const Selection eight = WandSelect(*doc, v, 1, 0, 0, o);
  WorkerPool::OverrideThreadCount(0);
  EXPECT_EQ(one, eight);
}

TEST(MagicWand, ToleranceWords) {
  EXPECT_EQ(WandOptions::ToleranceFromPercent(100), 255);
  EXPECT_EQ(WandOptions::ToleranceFromPercent(-5), 0);
  // Half of 255 is 127.5, which rounds up.
  EXPECT_EQ(WandOptions::ToleranceFromPercent(50), 128);
  EXPECT_EQ(WandToleranceLabel(0), "Tolerance: the same colour");
  EXPECT_EQ(WandToleranceLabel(12), "Tolerance 12%");
}

}  // namespace
}  // namespace qrl
