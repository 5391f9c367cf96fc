// The pieces the 8-bit screen encoders share: the used colours, the colour
// map with its range check, packing, the machines' tables and the nearest
// colour rule.
#include "retro/screen_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"

namespace qrl::exporter {
namespace {

Image PictureOf(int32_t width, int32_t height, std::vector<uint8_t> pixels, std::vector<Rgb> palette) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  image.palette = std::move(palette);
  return image;
}

std::vector<Rgb> Greys(int32_t n) {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < n; ++i) colours.push_back({uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
  return colours;
}

TEST(ScreenHelpers, RangeCheckRefusesOnlyColoursPixelsUse) {
  ColourMap map{};
  std::string error;
  // Sixteen palette colours, pixels only 0-3: a four-colour mode takes it.
  EXPECT_TRUE(MapToModeColours(PictureOf(4, 1, {0, 1, 2, 3}, Greys(16)), 4, nullptr, map, error));
  EXPECT_EQ(map[3], 3);
  EXPECT_EQ(map[200], 200);
  // Colours 2, 5 and 9: the lowest out of range is named.
  const Image image = PictureOf(3, 1, {9, 2, 5}, Greys(16));
  EXPECT_FALSE(MapToModeColours(image, 4, nullptr, map, error));
  EXPECT_EQ(error, "This mode has 4 colours (palette colours 0-3), and the picture uses colour 5.");
  EXPECT_EQ(CountUsedColours(image), 3);
  EXPECT_TRUE(UsedColours(image)[9]);
  EXPECT_FALSE(UsedColours(image)[3]);
}

TEST(ScreenHelpers, TableMapsByNearestColourEarliestOnTies) {
  const std::vector<Rgb> table = {{0, 0, 0}, {100, 0, 0}, {0, 0, 0}, {200, 0, 0}, {0, 100, 0}};
  // Equal distance to entries 1 and 3 (dr = 50): the earlier wins.
  const Image image = PictureOf(2, 1, {0, 1}, {{0, 0, 0}, {150, 0, 0}, {0, 90, 0}});
  ColourMap map{};
  std::string error;
  EXPECT_TRUE(MapToModeColours(image, 2, &table, map, error));
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  EXPECT_EQ(map[2], 4);
  EXPECT_EQ(map[3], 0);  // past the palette
  EXPECT_EQ(map[255], 0);
  EXPECT_EQ(NearestColour({}, {9, 9, 9}), 0);
  // The weights: green counts more than red, red more than blue.
  EXPECT_EQ(NearestColour({{10, 0, 0}, {0, 8, 0}}, {0, 0, 0}), 1);  // 300 against 256
  EXPECT_EQ(NearestColour({{0, 0, 10}, {9, 0, 0}}, {0, 0, 0}), 0);  // 200 against 243
}

TEST(ScreenHelpers, MachineTableOfTheModesSizeSkipsTheRangeCheck) {
  const SystemProfile* apple = nullptr;
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == "Apple" && s.name == "II") apple = &s;
  ASSERT_NE(apple, nullptr);
  ASSERT_EQ(apple->table.size(), 16u);
  auto document = MakeDocument(*apple, apple->modes[1]);
  Image image = PictureOf(2, 1, {20, 1}, apple->table);
  image.palette.resize(21, apple->table[9]);
  image.document = document.get();
  ColourMap map{};
  std::string error;
  EXPECT_TRUE(MapToModeColours(image, 16, nullptr, map, error)) << error;
  EXPECT_EQ(map[20], 9);
  EXPECT_EQ(map[1], 1);
  // Another number of colours: the range check applies.
  EXPECT_FALSE(MapToModeColours(image, 8, nullptr, map, error));
  EXPECT_EQ(ScreenModeName(image), apple->modes[1].name);
  EXPECT_EQ(ScreenModeName(PictureOf(1, 1, {0}, {})), "");
}

TEST(ScreenHelpers, PacksFromTheHighBitsRowByRow) {
  ColourMap map{};
  for (size_t i = 0; i < map.size(); ++i) map[i] = int32_t(i);
  // Three pixels at 2 bits: one byte a row, its last two bits zero.
  const Image image = PictureOf(3, 2, {1, 2, 3, 3, 0, 1}, {});
  EXPECT_EQ(PackPixels(image, map, 2), (std::vector<uint8_t>{0x6C, 0xC4}));
  EXPECT_EQ(PackPixels(image, map, 4), (std::vector<uint8_t>{0x12, 0x30, 0x30, 0x10}));
  EXPECT_EQ(PackPixels(image, map, 8), (std::vector<uint8_t>{1, 2, 3, 3, 0, 1}));
  EXPECT_EQ(PackPixels(image, map, 1), (std::vector<uint8_t>{0xA0, 0xA0}));
  map[3] = 0x1F;  // masked to the bits a pixel
  EXPECT_EQ(PackPixels(image, map, 2), (std::vector<uint8_t>{0x6C, 0xC4}));
}

TEST(ScreenHelpers, MachineColoursByNameAndModePrefix) {
  EXPECT_EQ(MachineColours("Apple", "II").size(), 16u);
  EXPECT_EQ(MachineColours("Apple", "II", "Hi-res").size(), 8u);
  EXPECT_EQ(MachineColours("Apple", "II", "Lo-res").size(), 16u);  // no table of its own: the machine's
  EXPECT_TRUE(MachineColours("Apple", "IIgs").empty());
  EXPECT_TRUE(MachineColours("apple", "II").empty());
}

TEST(ScreenHelpers, SizeMessageAndModeNumbers) {
  EXPECT_EQ(ScreenSizeMessage("A Dragon or CoCo screen", "exactly 256 x 192", PictureOf(10, 20, {}, {})),
            "A Dragon or CoCo screen needs an image of exactly 256 x 192; this one is 10 x 20.");
  EXPECT_EQ(ModeNumberAfter("PMODE 3 128 x 192", "PMODE"), 3);
  EXPECT_EQ(ModeNumberAfter("PMODE4", "PMODE"), 4);
  EXPECT_EQ(ModeNumberAfter("PMODE -1", "PMODE"), -1);
  EXPECT_EQ(ModeNumberAfter("Semigraphics 4", "PMODE"), -1);
  EXPECT_EQ(ModeNumberAfter("Mode 1 320 x 256", "Mode"), 1);
  EXPECT_EQ(ModeNumberAfter("Mode x", "Mode"), -1);
}

}  // namespace
}  // namespace qrl::exporter
