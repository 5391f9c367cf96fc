#include "document/frame_thumbnails.h"

#include <gtest/gtest.h>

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
  d->colourMode = 1;
  d->layers[0].pixels = {1, 1};
  d->layers[0].rgba = {PackRgba(20, 120, 220, 255), PackRgba(255, 255, 255, 128)};
  const FrameThumbnails t = MakeFrameThumbnails(*d, d->VisibleLayerMask(), nullptr);
  EXPECT_EQ(At(t, 0, 0, 0), (Rgb{20, 120, 220}));
  // Half see-through white over the grey of nothing.
  EXPECT_EQ(At(t, 0, 63, 0), (Rgb{158, 158, 158}));
}

}  // namespace
}  // namespace qrl
