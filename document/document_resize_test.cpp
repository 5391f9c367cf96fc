// Resizing a whole document: refusals that change nothing, every layer and
// frame, and a true-colour layer's two planes kept in step.
#include <gtest/gtest.h>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The picture is copied before the call, so its size, planes and version stamp can be compared
// afterwards: a refusal must leave them as if Resize had not been called.
TEST(DocumentResize, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* what;
    int32_t w, h;
    bool trueColour;
    ResizeKind kind;
    int32_t newW, newH;
    std::string error;
  };
  const std::string colourNumbers =
      "Scale2x, Scale3x and Scale4x work on colour numbers: convert the picture to a palette first (Image > "
      "Convert to a palette).";
  // The enlargers work out their own size, so the 1 x 1 passed to them is ignored: 1025 x 10 at
  // Scale4x becomes 4100 x 40, and the message names that size. The last two cases would come to 8
  // x 8 and 16 x 16, which fit, so they get past the size check and are refused for the colour
  // mode.
  const Case cases[] = {
      {"Scale4x past 4096", 1025, 10, false, ResizeKind::Scale4x, 1, 1,
       "The new size would be 4100 x 40: the most is 4096."},
      {"Scale3x past 4096", 1500, 100, false, ResizeKind::Scale3x, 1, 1,
       "The new size would be 4500 x 300: the most is 4096."},
      {"a width of 0", 4, 4, false, ResizeKind::Nearest, 0, 3, "The new size would be 0 x 3: the most is 4096."},
      {"too tall a shrink", 4, 4, true, ResizeKind::Shrink, 2, 4097,
       "The new size would be 2 x 4097: the most is 4096."},
      {"Scale2x on true colour, size fits", 4, 4, true, ResizeKind::Scale2x, 1, 1, colourNumbers},
      {"Scale4x on true colour", 4, 4, true, ResizeKind::Scale4x, 1, 1, colourNumbers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = testing::BlankPicture(c.w, c.h);
    if (c.trueColour) {
      doc->colourMode = ColourMode::TrueColour;
      doc->layers[0].rgba.assign(doc->PixelCount(), 0xFF123456u);
    }
    const Document before = *doc;
    std::string error;
    EXPECT_FALSE(doc->Resize(c.kind, c.newW, c.newH, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(doc->width, before.width);
    EXPECT_EQ(doc->layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(doc->layers[0].rgba, before.layers[0].rgba);
    EXPECT_EQ(doc->layersVersion, before.layersVersion);
    EXPECT_FALSE(doc->changed);
  }
}

TEST(DocumentResize, EveryLayerAndFrameOfAPalettePicture) {
  auto doc = testing::PalettePicture(2, 2, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}, 2);
  doc->layers[0].pixels = {1, 0, 0, 0};
  doc->layers[1].pixels = {2, 2, 2, 2};
  // Frame 0 stays current, so the copy at index 1 exists only as stored cels, which Resize reaches
  // through Frame::cels and not through the layers.
  doc->AddFrame(1, true);
  doc->SetCurrentFrame(0);
  // Read after the set-up, so that the + 2 and + 1 below count the resize alone.
  const uint64_t layers = doc->layersVersion, palette = doc->paletteVersion;
  std::string error;
  ASSERT_TRUE(doc->Resize(ResizeKind::Scale2x, 1, 1, error)) << error;
  EXPECT_EQ(doc->width, 4);
  EXPECT_EQ(doc->height, 4);
  EXPECT_EQ(doc->mode.width, 4);
  EXPECT_EQ(doc->mode.height, 4);
  EXPECT_EQ(doc->layers[0].pixels, Scale2x({1, 0, 0, 0}, 2, 2));
  EXPECT_EQ(doc->layers[1].pixels, std::vector<uint8_t>(16, 2));
  // The other frame's stored planes follow.
  const auto* cel = doc->CelPixels(1, 0);
  ASSERT_TRUE(cel);
  EXPECT_EQ(*cel, doc->layers[0].pixels);
  EXPECT_EQ(doc->preview.size(), 16u);
  // The rectangle includes its last column, so a picture 4 wide is dirty up to x = 3.
  EXPECT_EQ(doc->previewDirty.x1, 3);
  EXPECT_EQ(doc->layersVersion, layers + 2);
  EXPECT_EQ(doc->paletteVersion, palette + 1);
  EXPECT_TRUE(doc->changed);

  // The shrink back: the see-through number where a cell is mostly empty.
  ASSERT_TRUE(doc->Resize(ResizeKind::Shrink, 2, 2, error, 50));
  EXPECT_EQ(doc->layers[0].pixels, std::vector<uint8_t>({1, 0, 0, 0}));
}

// The picks come from the 32-bit colours alone and are applied to both planes. Where the shrink
// sees nothing painted the pick is negative, which gives 0 in rgba and the see-through number in
// pixels.
TEST(DocumentResize, TrueColourPlanesTakeTheSamePicks) {
  auto doc = testing::BlankPicture(2, 1);
  doc->colourMode = ColourMode::TrueColour;
  // Alpha 40 on the right: the shrink sees it as unpainted.
  doc->layers[0].rgba = {0xFF0000FFu, 0x2800FF00u};
  doc->layers[0].pixels = {5, 6};
  std::string error;
  ASSERT_TRUE(doc->Resize(ResizeKind::Shrink, 4, 2, error));
  const uint32_t red = 0xFF0000FFu;
  // Going from 2 x 1 to 4 x 2 turns each old pixel into a 2 x 2 block, so both rows read red, red,
  // nothing, nothing.
  EXPECT_EQ(doc->layers[0].rgba, std::vector<uint32_t>({red, red, 0, 0, red, red, 0, 0}));
  const uint8_t t = doc->seeThrough;
  EXPECT_EQ(doc->layers[0].pixels, std::vector<uint8_t>({5, 5, t, t, 5, 5, t, t}));
  // Nearest copies every pixel, see-through or not.
  ASSERT_TRUE(doc->Resize(ResizeKind::Nearest, 2, 1, error));
  EXPECT_EQ(doc->layers[0].rgba, std::vector<uint32_t>({red, 0}));
}

}  // namespace
}  // namespace qrl
