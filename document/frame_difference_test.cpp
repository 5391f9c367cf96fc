#include "document/frame_difference.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 8 x 6 picture of two layers and two frames, frame 1 a copy of frame 0,
// shown at frame 1.
std::unique_ptr<Document> TwoFrames() {
  auto d = testing::PalettePicture(8, 6, std::vector<Rgb>(16, Rgb{1, 2, 3}), 2);
  d->layers[0].pixels[2] = 5;
  d->AddFrame(1, true);
  d->SetCurrentFrame(1);
  return d;
}

TEST(FrameDifference, BoundsThePixelsWhereAShownLayerDiffers) {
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
  EXPECT_EQ(FrameDifference(*d, 1, 3), IntRect{});
  EXPECT_EQ(FrameDifference(*d, 2, 3), (IntRect{0, 0, 7, 5}));
  EXPECT_EQ(FrameDifference(*d, -1, 3), (IntRect{0, 0, 7, 5}));
}

TEST(FrameDifference, TrueColourComparesTheColours) {
  auto d = TwoFrames();
  d->colourMode = ColourMode::TrueColour;
  for (Layer& l : d->layers) l.rgba.assign(d->PixelCount(), 0xFF000000u);
  for (Frame& f : d->frames)
    for (const Layer& l : d->layers) f.rgbaCels[l.id] = l.rgba;
  d->frames[1].rgbaCels.clear();  // frame 1 is current: its colours are the layers'
  d->layers[0].rgba[2 * 8 + 3] = 0xFF0000FFu;
  d->layers[0].pixels[5 * 8 + 5] = 9;  // colour numbers do not show in a true-colour picture
  EXPECT_EQ(FrameDifference(*d, 0, 3), (IntRect{3, 2, 3, 2}));
}

}  // namespace
}  // namespace qrl
