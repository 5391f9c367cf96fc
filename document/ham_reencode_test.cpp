// Making a true-colour picture HAM: the base colours it gets and what stays.
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "machines/ham.h"

namespace qrl {
namespace {

// The picture's current frame of all layers as RGBA bytes.
std::vector<uint8_t> ReencodeRgbaOf(const Document& d) {
  // Flattens and unpacks in the same way as ReencodeHam, so that ChooseHamPalette can be given the
  // same bytes and its answer compared entry by entry.
  std::vector<uint8_t> rgba;
  for (uint32_t c : d.FlattenFrameRgba(d.currentFrame, ~0u))
    rgba.insert(rgba.end(), {RedOf(c), GreenOf(c), BlueOf(c), AlphaOf(c)});
  return rgba;
}

TEST(ReencodeHam, RefusesOtherDepthsAndPalettePictures) {
  auto photo = testing::PhotoPicture(24, 10);
  auto flat = testing::PalettePicture(24, 10, {{1, 2, 3}, {200, 10, 0}});
  for (Document* d : {photo.get(), flat.get()})
    for (int32_t depth : {0, 4, 7, 9, 6, 8}) {
      // These two depths are accepted for true colour, so they stay in the list for the palette
      // picture alone, where the colour mode is what refuses them.
      if (d == photo.get() && (depth == 6 || depth == 8)) continue;
      SCOPED_TRACE(::testing::Message() << (d == photo.get() ? "true colour" : "palette") << ", depth " << depth);
      // A whole copy, since a refusal must leave colours, depth and both version counters as they
      // were.
      const Document before = *d;
      EXPECT_FALSE(d->ReencodeHam(depth));
      EXPECT_EQ(d->palettes, before.palettes);
      EXPECT_EQ(d->hamDepth, before.hamDepth);
      EXPECT_EQ(d->layersVersion, before.layersVersion);
      EXPECT_EQ(d->paletteVersion, before.paletteVersion);
    }
}

TEST(ReencodeHam, BaseColoursOverTheFirstPalette) {
  struct Case {
    int32_t depth;
    size_t firstColours, secondColours;
  };
  // Depth 6 needs 16 entries and depth 8 needs 64. 4 and 2 both grow to 16; with 4 and 70 the
  // first grows to 64 and the second is long enough; with 100 and 3 nothing grows, so the second
  // stays at 3; 16 is exactly enough.
  for (const Case& c : std::vector<Case>{{6, 4, 2}, {8, 4, 70}, {8, 100, 3}, {6, 16, 20}}) {
    SCOPED_TRACE(::testing::Message() << "HAM" << c.depth << ", palettes of " << c.firstColours << " and "
                                      << c.secondColours);
    auto d = testing::PhotoPicture(40, 16);
    d->palettes[0].colours.assign(c.firstColours, Rgb{7, 7, 7});
    d->palettes.push_back(d->palettes[0]);
    d->palettes[1].colours.assign(c.secondColours, Rgb{9, 9, 9});
    // A hidden layer takes part too.
    d->AddLayer("");
    d->layers[1].visible = false;
    d->layers[1].rgba.assign(d->PixelCount(), 0);
    // Every third pixel is opaque red and the others fully see-through, so the flattened input
    // mixes both layers.
    for (size_t i = 0; i < d->PixelCount(); i += 3) d->layers[1].rgba[i] = PackRgba(250, 20, 20, 255);
    // Starts nonzero so that the reset to 0 shows.
    d->hamDither = 1;
    const uint64_t layers = d->layersVersion, palette = d->paletteVersion;

    const size_t count = c.depth == 8 ? 64 : 16;
    // Worked out before the call, from the picture as it stands then.
    std::vector<Rgb> want = ChooseHamPalette(ReencodeRgbaOf(*d), d->width, d->height, c.depth == 8);
    ASSERT_FALSE(want.empty());
    want.resize(count, want.back());
    ASSERT_TRUE(d->ReencodeHam(c.depth));
    const std::vector<Rgb>& first = d->palettes[0].colours;
    ASSERT_EQ(first.size(), std::max(count, c.firstColours));
    EXPECT_EQ(std::vector<Rgb>(first.begin(), first.begin() + long(count)), want);
    for (size_t i = count; i < first.size(); ++i) EXPECT_EQ(first[i], (Rgb{7, 7, 7})) << i;
    const std::vector<Rgb>& second = d->palettes[1].colours;
    // The second palette grows only when the first was too short, and it never shrinks: 70 stays
    // 70.
    const size_t secondSize = c.firstColours < count ? std::max(count, c.secondColours) : c.secondColours;
    ASSERT_EQ(second.size(), secondSize);
    for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i], (i < c.secondColours ? Rgb{9, 9, 9} : Rgb{})) << i;
    EXPECT_EQ(d->hamDepth, c.depth);
    EXPECT_EQ(d->hamDither, 0);
    EXPECT_EQ(d->layersVersion, layers + 1);
    EXPECT_EQ(d->paletteVersion, palette + 1);
  }
}

}  // namespace
}  // namespace qrl
