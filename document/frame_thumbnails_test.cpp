#include "document/frame_thumbnails.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(FrameThumbnails, SizesKeepTheShapeWithinSixtyFourPixels) {
  const struct {
    int32_t w, h, tw, th;
  } cases[] = {{320, 200, 64, 40}, {16, 256, 4, 64}, {64, 64, 64, 64}, {1, 1000, 1, 64}, {2, 2, 64, 64},
               {100, 30, 64, 19}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    int32_t tw = 0, th = 0;
    ThumbnailSize(c.w, c.h, tw, th);
    EXPECT_EQ(tw, c.tw);
    EXPECT_EQ(th, c.th);
  }
}

Rgb At(const FrameThumbnails& t, int32_t frame, int32_t x, int32_t y) {
  const size_t i = (size_t(y) * size_t(t.frames * t.width) + size_t(frame * t.width + x)) * 4;
  EXPECT_EQ(t.rgba[i + 3], 255);
  return {t.rgba[i], t.rgba[i + 1], t.rgba[i + 2]};
}

// A 4 x 2 picture of two frames: its thumbnails are 64 x 32, each picture
// pixel a 16 x 16 square, sampled at pixel centres.
TEST(FrameThumbnails, PalettePicturesShowEachFramesColoursAndGreyForSeeThrough) {
  auto d = testing::PalettePicture(4, 2, {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}}, 1);
  d->AddFrame(1, false);
  d->layers[0].pixels = {1, 2, 0, 1, 2, 2, 1, 0};
  d->SetCurrentFrame(1);
  d->layers[0].pixels = {2, 2, 2, 2, 9, 1, 1, 1};  // 9: past the colours, the last one
  d->SetCurrentFrame(0);
  const FrameThumbnails t = MakeFrameThumbnails(*d, d->VisibleLayerMask(), nullptr);
  ASSERT_EQ(t.width, 64);
  ASSERT_EQ(t.height, 32);
  ASSERT_EQ(t.frames, 2);
  ASSERT_EQ(t.rgba.size(), size_t(2 * 64 * 32 * 4));
  const Rgb grey{60, 60, 60}, red{200, 10, 10}, green{10, 200, 10};
  const struct {
    int32_t frame, x, y;
    Rgb want;
  } cases[] = {{0, 0, 0, red},     {0, 15, 15, red},    {0, 16, 0, green}, {0, 40, 5, grey},
               {0, 63, 31, grey},  {0, 48, 5, red},    {1, 0, 16, green}, {1, 20, 31, red},
               {1, 63, 0, green}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame) + ": " + std::to_string(c.x) + ", " + std::to_string(c.y));
    EXPECT_EQ(At(t, c.frame, c.x, c.y), c.want);
  }
  // A chosen palette set shows in place of the frames' colours.
  const std::vector<Rgb> other{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  EXPECT_EQ(At(MakeFrameThumbnails(*d, d->VisibleLayerMask(), &other), 0, 0, 0), (Rgb{1, 1, 1}));
}

TEST(FrameThumbnails, TrueColourPicturesShowTheirTrueColoursNotTheirColourNumbers) {
  auto d = testing::PalettePicture(2, 1, {{0, 0, 0}, {200, 10, 10}}, 1);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].pixels = {1, 1};
  d->layers[0].rgba = {PackRgba(20, 120, 220, 255), PackRgba(255, 255, 255, 128)};
  const FrameThumbnails t = MakeFrameThumbnails(*d, d->VisibleLayerMask(), nullptr);
  EXPECT_EQ(At(t, 0, 0, 0), (Rgb{20, 120, 220}));
  // Half see-through white over the grey of nothing.
  EXPECT_EQ(At(t, 0, 63, 0), (Rgb{158, 158, 158}));
}

// A stroke changes only its own frame's thumbnail: the others keep their
// keys and are not drawn again; a change of the picture as a whole redraws
// every one; and the strip always equals one made from scratch.
TEST(ThumbnailStrip, AStrokeRedrawsOnlyItsOwnFrame) {
  auto d = testing::PalettePicture(128, 96, {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}});
  for (int i = 1; i < 6; ++i) d->AddFrame(i, true);
  UndoStack undo;
  ThumbnailStrip strip;
  const uint32_t mask = d->VisibleLayerMask();
  uint64_t edits = 0;
  auto update = [&] { return UpdateThumbnailStrip(strip, *d, mask, nullptr, 0, undo, edits); };
  auto paint = [&](uint8_t colour) {
    undo.BeginStroke(*d, "Paint");
    undo.TouchRect(*d, IntRect{0, 0, 127, 95});
    std::fill(d->layers[0].pixels.begin(), d->layers[0].pixels.end(), colour);
    ++edits;
    undo.EndStroke(*d);
  };
  auto same = [&] {
    const FrameThumbnails fresh = MakeFrameThumbnails(*d, mask, nullptr);
    return fresh.rgba == strip.pictures.rgba;
  };
  EXPECT_TRUE(update());
  EXPECT_EQ(strip.rebuilt.size(), 6u);
  EXPECT_FALSE(update()) << "nothing changed";

  struct Case {
    const char* name;
    int32_t frame;
    uint8_t colour;
  } cases[] = {{"frame 2", 2, 1}, {"frame 5", 5, 2}, {"frame 0", 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Going to another frame moves the document's stamps: every thumbnail.
    d->SetCurrentFrame(c.frame);
    update();
    const std::vector<uint64_t> before = strip.frameKeys;
    paint(c.colour);
    EXPECT_TRUE(update());
    EXPECT_EQ(strip.rebuilt, std::vector<int32_t>{c.frame});
    for (int32_t f = 0; f < 6; ++f) EXPECT_EQ(strip.frameKeys[size_t(f)] != before[size_t(f)], f == c.frame) << f;
    EXPECT_TRUE(same());
  }
  // Undoing a stroke redraws its frame.
  undo.Undo();
  EXPECT_TRUE(update());
  EXPECT_EQ(strip.rebuilt, std::vector<int32_t>{0});
  EXPECT_TRUE(same());
  // Painting under way (the canvas's edit counter) redraws the frame shown.
  d->layers[0].pixels[0] = 2;
  ++edits;
  EXPECT_TRUE(update());
  EXPECT_EQ(strip.rebuilt, std::vector<int32_t>{d->currentFrame});
  // A step that is not a stroke may have changed any frame.
  undo.Push("Edit", [] {}, [] {});
  EXPECT_TRUE(update());
  EXPECT_EQ(strip.rebuilt.size(), 6u);
  // So does a change of the palette.
  ++d->paletteVersion;
  EXPECT_TRUE(update());
  EXPECT_EQ(strip.rebuilt.size(), 6u);
  EXPECT_TRUE(same());
}

}  // namespace
}  // namespace qrl
