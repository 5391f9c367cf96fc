/*
 * Checks MergeDown mainly against the document's own flattening: two layers are flattened first,
 * then merged, and the layer that is left must look the same. Smaller cases pin results worked out
 * by hand for transparency, refusals, pooled objects, rasterising and an adjustment. The random
 * pixels come from fixed seeds, so a failure can be repeated.
 */
#include "document/merge_down.h"

#include <gtest/gtest.h>

#include <random>

#include "document/compositing.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

std::vector<Rgb> Colours16() {
  std::vector<Rgb> c;
  // Red climbs by 17 from 0 to 255, so no two entries are equal; entry 1 is 17, 242, 71.
  for (int i = 0; i < 16; ++i) c.push_back(Rgb{uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t((i * 71) % 256)});
  return c;
}

// 32-bit colours as they show: every fully transparent pixel is the same.
std::vector<uint32_t> Shown(std::vector<uint32_t> colours) {
  for (uint32_t& c : colours)
    if (c >> 24 == 0) c = 0;
  return colours;
}

// Two layers of mixed pixels: some see-through, some half transparent.
std::unique_ptr<Document> TwoLayers(bool trueColour, uint32_t seed) {
  auto d = testing::PalettePicture(13, 7, Colours16(), 2);
  std::mt19937 rng(seed);
  if (trueColour) d->colourMode = ColourMode::TrueColour;
  for (Layer& l : d->layers) {
    // Both planes are filled whatever the colour mode, so that a true-colour layer has real colour
    // numbers to merge too.
    l.rgba.assign(d->PixelCount(), 0);
    for (size_t i = 0; i < d->PixelCount(); ++i) {
      l.pixels[i] = uint8_t(rng() % 16);
      // Alpha 0 and 255 take the early returns of the plain overlay, 1 and 254 lie just inside
      // them, and the others fall well between.
      const uint32_t alphas[] = {0, 255, 255, 128, 1, 254, 77};
      l.rgba[i] = (rng() & 0xFFFFFFu) | alphas[rng() % 7] << 24;
    }
  }
  return d;
}

TEST(MergeDown, EveryBlendModeAndOpacityGivesTheCompositeOfTheTwo) {
  for (bool trueColour : {false, true})
    for (int mode = 0; mode < kBlendModeCount; ++mode)
      for (int opacity : {255, 200, 128, 37, 0}) {
        SCOPED_TRACE(::testing::Message() << "true colour " << trueColour << " mode " << mode << " opacity " << opacity);
        // Opacity stays below 1000, so each pairing of mode and opacity gets a seed of its own.
        auto d = TwoLayers(trueColour, uint32_t(mode * 1000 + opacity));
        d->layers[1].blend = BlendMode(mode);
        d->layers[1].opacity = uint8_t(opacity);
        d->currentLayer = 1;
        // Taken before the merge, since afterwards the upper layer is gone. The mask 3u has a bit
        // for each of the two layers.
        const auto flat = d->FlattenFrame(0, 3u);
        const auto flatRgba = d->FlattenFrameRgba(0, 3u);
        const uint64_t version = d->layersVersion, paletteVersion = d->paletteVersion;
        std::string error;
        ASSERT_TRUE(MergeDown(*d, 1, error)) << error;
        ASSERT_EQ(d->layers.size(), 1u);
        EXPECT_EQ(d->currentLayer, 0);
        EXPECT_TRUE(d->changed);
        EXPECT_EQ(d->layersVersion, version + 2);
        EXPECT_EQ(d->paletteVersion, paletteVersion + 1);
        if (trueColour) EXPECT_EQ(Shown(d->layers[0].rgba), Shown(flatRgba));
        else EXPECT_EQ(d->layers[0].pixels, flat);
      }
}

TEST(MergeDown, OtherFramesMergeTheirStoredPlanes) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour);
    auto d = TwoLayers(trueColour, 7);
    d->layers[1].blend = BlendMode::Screen;
    d->layers[1].opacity = 150;
    d->AddFrame(1, true);
    // The layers hold the planes of the current frame, so frame 1 is edited by making it current.
    // Reversing its planes sets it apart from frame 0, and a merge that mixed up the frames would
    // show.
    d->SetCurrentFrame(1);
    for (Layer& l : d->layers) {
      std::reverse(l.pixels.begin(), l.pixels.end());
      std::reverse(l.rgba.begin(), l.rgba.end());
    }
    // Back on frame 0, frame 1 is no longer current, so MergeDown has to find its planes in the
    // stored cels.
    d->SetCurrentFrame(0);
    const auto other = d->FlattenFrame(1, 3u);
    const auto otherRgba = d->FlattenFrameRgba(1, 3u);
    const int32_t upperId = d->layers[1].id;
    std::string error;
    ASSERT_TRUE(MergeDown(*d, 1, error));
    for (const Frame& f : d->frames) {
      EXPECT_EQ(f.cels.count(upperId), 0u);
      EXPECT_EQ(f.rgbaCels.count(upperId), 0u);
    }
    if (trueColour) EXPECT_EQ(Shown(d->FlattenFrameRgba(1, 1u)), Shown(otherRgba));
    else EXPECT_EQ(d->FlattenFrame(1, 1u), other);
  }
}

TEST(MergeDown, HalfTransparentOverOpaqueLaysOver) {
  auto d = TwoLayers(true, 1);
  std::fill(d->layers[0].rgba.begin(), d->layers[0].rgba.end(), PackRgba(0, 0, 255, 255));
  std::fill(d->layers[1].rgba.begin(), d->layers[1].rgba.end(), PackRgba(255, 0, 0, 128));
  std::string error;
  ASSERT_TRUE(MergeDown(*d, 1, error));
  // Red's share is 128/255 and blue keeps the other 127/255. The two add up to 1, so the result is
  // opaque with red 128 and blue 127.
  EXPECT_EQ(d->layers[0].rgba[0], PackRgba(128, 0, 127, 255));
}

TEST(MergeDown, RefusesWithASentenceAndChangesNothing) {
  // Index 0 has nothing below it, 2 is one past the end and -1 is negative. Index 1 is in range,
  // so that case gets as far as the test of the lower layer's kind.
  struct Case {
    int32_t index;
    bool adjustmentBelow;
    const char* error;
  } cases[] = {
      {0, false, "There's no layer below to merge onto."},
      {2, false, "There's no layer below to merge onto."},
      {-1, false, "There's no layer below to merge onto."},
      {1, true, "The layer below is an adjustment layer: it has no pixels to merge onto."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    auto d = TwoLayers(false, 3);
    if (c.adjustmentBelow) d->layers[0].kind = LayerKind::Adjustment;
    const Document before = *d;
    std::string error;
    EXPECT_FALSE(MergeDown(*d, c.index, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(d->layers.size(), 2u);
    EXPECT_EQ(d->layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(d->layersVersion, before.layersVersion);
    // Relies on a new picture starting with changed unset.
    EXPECT_FALSE(d->changed);
  }
}

TEST(MergeDown, TwoObjectLayersPoolTheirObjectsInEveryFrame) {
  auto d = testing::PalettePicture(40, 30, Colours16(), 2);
  for (Layer& l : d->layers) l.kind = LayerKind::Objects;
  LayerObject a, b;
  a.kind = b.kind = LayerObject::Shape;
  a.width = 5, b.x = 10, b.width = 4, b.colourIndex = 3;
  d->layers[0].objects = {a};
  d->layers[1].objects = {b};
  d->AddFrame(1, false);
  // Only the upper layer is given objects in frame 1, so the pool there must be b twice, without
  // the a of frame 0.
  d->frames[1].objectCels[d->layers[1].id] = {b, b};
  d->currentLayer = 1;
  std::string error;
  ASSERT_TRUE(MergeDown(*d, 1, error));
  ASSERT_EQ(d->layers.size(), 1u);
  EXPECT_EQ(d->layers[0].kind, LayerKind::Objects);
  EXPECT_EQ(d->layers[0].objects, (std::vector<LayerObject>{a, b}));
  EXPECT_EQ(d->frames[1].objectCels[d->layers[0].id], (std::vector<LayerObject>{b, b}));
  // Index 10 is column 10 of the top row, where b begins.
  EXPECT_EQ(d->layers[0].pixels[10], 3);  // generated again from the pooled objects
}

TEST(MergeDown, PixelsOntoAnObjectLayerRasteriseItFirst) {
  auto d = testing::PalettePicture(40, 30, Colours16(), 2);
  d->layers[0].kind = LayerKind::Objects;
  LayerObject a;
  a.kind = LayerObject::Shape;
  a.colourIndex = 5;
  d->layers[0].objects = {a};
  d->RenderGeneratedLayer(0);
  // Pixel 0 is drawn on and must win, while pixel 1 stays see-through and must still show the
  // shape's 5.
  d->layers[1].pixels[0] = 9;
  std::string error;
  ASSERT_TRUE(MergeDown(*d, 1, error));
  EXPECT_EQ(d->layers[0].kind, LayerKind::Pixels);
  EXPECT_TRUE(d->layers[0].objects.empty());
  EXPECT_EQ(d->layers[0].pixels[0], 9);
  EXPECT_EQ(d->layers[0].pixels[1], 5);
}

TEST(MergeDown, InvertAdjustmentMapsEachColourToTheNearestOfItsInverse) {
  auto d = testing::PalettePicture(4, 1, {{0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {250, 10, 10}}, 2);
  d->layers[0].pixels = {1, 2, 3, 0};
  d->layers[1].kind = LayerKind::Adjustment;
  d->layers[1].adjustment = FilterSettings::ForKind(4);  // Invert
  std::string error;
  ASSERT_TRUE(MergeDown(*d, 1, error));
  // Black 1 turns white, 2. White turns black and lands on 1, not on 0, though both are black. The
  // inverse of 3 is 5, 245, 245, whose squared distance is 62700 from white and 120075 from black,
  // so it becomes 2. Number 0 stays put.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{2, 1, 2, 0}));
}

}  // namespace
}  // namespace qrl
