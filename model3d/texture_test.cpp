#include <gtest/gtest.h>

#include <lodepng.h>

#include <string>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {
namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A BMP of 2 x 2 pixels, rows from the bottom: 8 bits a pixel with a palette
// of `colours` entries (blue, green, red, 0), or 24 bits.
std::vector<uint8_t> Bmp(int bits, const std::vector<uint8_t>& rowsFromTheBottom, int colours = 0) {
  const uint32_t rowBytes = (uint32_t(bits) * 2 + 31) / 32 * 4, paletteBytes = uint32_t(colours) * 4;
  std::vector<uint8_t> b = {'B', 'M'};
  Put32(b, 54 + paletteBytes + 2 * rowBytes);
  Put32(b, 0);
  Put32(b, 54 + paletteBytes);
  Put32(b, 40);
  Put32(b, 2);
  Put32(b, 2);
  b.insert(b.end(), {1, 0, uint8_t(bits), 0});
  Put32(b, 0);
  Put32(b, 2 * rowBytes);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, uint32_t(colours));
  Put32(b, 0);
  for (int i = 0; i < colours; ++i) b.insert(b.end(), {uint8_t(10 * i), uint8_t(20 * i), uint8_t(30 * i), 0});
  const size_t perRow = size_t(bits / 8) * 2;
  for (size_t row = 0; row < 2; ++row) {
    b.insert(b.end(), rowsFromTheBottom.begin() + ptrdiff_t(row * perRow),
             rowsFromTheBottom.begin() + ptrdiff_t((row + 1) * perRow));
    b.resize(b.size() + rowBytes - perRow, 0);
  }
  return b;
}

std::vector<uint8_t> Png(unsigned w, unsigned h, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> png;
  EXPECT_EQ(lodepng::encode(png, rgba, w, h), 0u);
  return png;
}

// The textures the model readers decode themselves (PNG and BMP), and what
// they leave to the hook.
TEST(DecodeTexture, PngAndBmpWithoutTheHookOthersThroughIt) {
  ASSERT_FALSE(TextureDecoderHook());
  Texture3D t;
  // A palette BMP keeps its colour numbers and has nothing see-through.
  ASSERT_TRUE(DecodeTexture(Bmp(8, {2, 0, 1, 1}, 3), t));
  EXPECT_EQ(t.width, 2);
  EXPECT_EQ(t.indices, (std::vector<uint8_t>{1, 1, 2, 0}));  // rows from the top
  EXPECT_EQ(t.transparentIndex, -1);
  EXPECT_EQ(std::vector<uint8_t>(t.rgba.begin(), t.rgba.begin() + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
  EXPECT_EQ(std::vector<uint8_t>(t.rgba.begin() + 8, t.rgba.begin() + 12), (std::vector<uint8_t>{60, 40, 20, 255}));
  // A true-colour BMP gives its pixels (B, G, R in the file).
  ASSERT_TRUE(DecodeTexture(Bmp(24, {0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9}), t));
  EXPECT_TRUE(t.indices.empty());
  EXPECT_EQ(t.rgba, (std::vector<uint8_t>{0, 0, 255, 255, 9, 9, 9, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
  EXPECT_EQ(t.average, (Rgb{66, 66, 66}));

  // A damaged BMP, a PNG too wide and a kind neither reader knows fail
  // without the hook and leave the texture empty.
  std::vector<uint8_t> cut = Bmp(24, std::vector<uint8_t>(12, 0));
  cut.resize(60);
  const std::vector<uint8_t> wide = Png(4097, 1, std::vector<uint8_t>(4097 * 4, 255));
  const std::vector<uint8_t> other = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
  for (const std::vector<uint8_t>* bytes : std::vector<const std::vector<uint8_t>*>{&cut, &wide, &other}) {
    EXPECT_FALSE(DecodeTexture(*bytes, t));
    EXPECT_EQ(t, Texture3D{});
  }
  int calls = 0;
  TextureDecoderHook() = [&calls](const std::vector<uint8_t>&, Texture3D& out) {
    ++calls;
    out.width = out.height = 1;
    out.rgba = {1, 2, 3, 255};
    return true;
  };
  EXPECT_TRUE(DecodeTexture(other, t));
  EXPECT_TRUE(DecodeTexture(cut, t)) << "a BMP its reader refuses goes on to the hook";
  EXPECT_FALSE(DecodeTexture(wide, t)) << "a PNG never does";
  EXPECT_EQ(calls, 2);
  TextureDecoderHook() = nullptr;

  // Pixels all below alpha 128 average to the default grey.
  ASSERT_TRUE(DecodeTexture(Png(1, 1, {255, 0, 0, 127}), t));
  EXPECT_EQ(t.average, (Rgb{200, 200, 200}));
}

}  // namespace
}  // namespace qrl
