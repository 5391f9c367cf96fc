// The picture the tile thumbnails show of a tile set: partly clear colours as
// they are, walked pixel by pixel against the layers and the palette.
#include "app/tile_set_picture.h"

#include <gtest/gtest.h>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(TileSetPictureRgba, PartlyClearColoursKeepTheirAlphas) {
  auto d = testing::PalettePicture(4, 3, testing::SixteenGreys(), 3, 0);
  // The bottom layer is colour 5 all over; the middle one puts colours 1 to
  // 11 on most pixels; the top one is hidden.
  d->layers[0].pixels.assign(d->PixelCount(), 5);
  for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[1].pixels[i] = uint8_t(i % 12);
  d->layers[2].pixels.assign(d->PixelCount(), 15);
  d->layers[2].visible = false;
  d->palettes[0].alpha = {255, 0, 30, 128, 255, 200, 1, 254};  // past 7: opaque
  const std::vector<uint32_t> rgba = TileSetPictureRgba(*d);
  ASSERT_EQ(rgba.size(), d->PixelCount());
  for (size_t i = 0; i < rgba.size(); ++i) {
    SCOPED_TRACE(i);
    const uint8_t top = d->layers[1].pixels[i] != 0 ? d->layers[1].pixels[i] : 5;
    const uint8_t alpha = top < 8 ? d->palettes[0].alpha[top] : 255;
    EXPECT_EQ(rgba[i], PackRgba(d->palettes[0].colours[top], alpha));
  }

  // Without alphas the picture is the flattened one, the see-through colour clear.
  d->palettes[0].alpha.clear();
  d->layers[0].pixels.assign(d->PixelCount(), 0);
  const std::vector<uint32_t> opaque = TileSetPictureRgba(*d);
  EXPECT_EQ(opaque, d->FlattenCurrentFrameRgba(d->VisibleLayerMask()));
  EXPECT_EQ(opaque[0], 0u);
  EXPECT_EQ(opaque[3], PackRgba(d->palettes[0].colours[3], 255));
}

}  // namespace
}  // namespace qrl
