// The VIC-20 screen: each cell's ink and lost pixels, the choice of the
// screen's shared colours, the characters and their limit.
#include "retro/vic20_encoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "retro/screen_helpers.h"

namespace qrl::exporter {
namespace {

using Bytes = std::vector<uint8_t>;

// A picture in the VIC-20's own colours: pixel (x, y) is colour `pixel(x, y)`.
Image VicPicture(int32_t width, int32_t height, const std::function<int32_t(int32_t, int32_t)>& pixel) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image.pixels.push_back(uint8_t(pixel(x, y)));
  image.palette = MachineColours("Commodore", "VIC-20");
  return image;
}

Bytes VicCharacter(size_t number, const Vic20Screen& screen) {
  return Bytes(screen.characters.begin() + ptrdiff_t(number * 8),
               screen.characters.begin() + ptrdiff_t(number * 8 + 8));
}

TEST(Vic20Cells, InkIsTheCommonestOwnColourAndTheRestIsLost) {
  const struct {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> counts;  // (colour, pixels)
    int32_t background, border, auxiliary;
    int32_t ink, lost;
  } cases[] = {
      {"equal counts keep the lower colour", {{0, 10}, {1, 5}, {2, 5}}, 0, 0, 0, 1, 5},
      {"the commonest", {{0, 10}, {1, 5}, {2, 6}}, 0, 0, 0, 2, 5},
      {"colour 0 is an ink when no shared colour is 0", {{0, 60}, {1, 4}}, 1, 1, 1, 0, 0},
      {"colours 8-15 are never inks", {{0, 60}, {9, 4}}, 0, 0, 0, -1, 4},
      {"shared colours only", {{3, 16}, {11, 16}}, 10, 3, 11, -1, 0},
      {"multicolour", {{0, 4}, {2, 4}, {5, 4}, {7, 4}, {6, 8}, {15, 8}}, 2, 0, 5, 6, 12},
      {"nothing", {}, 4, 2, 9, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vic20CellCounts cell{};
    for (const auto& [colour, pixels] : c.counts) cell[size_t(colour)] = pixels;
    const int32_t ink = Vic20CellInk(cell, c.background, c.border, c.auxiliary);
    EXPECT_EQ(ink, c.ink);
    EXPECT_EQ(Vic20LostPixels(cell, c.background, c.border, c.auxiliary, ink), c.lost);
  }
  // Without an ink every colour that isn't shared is lost.
  Vic20CellCounts cell{};
  cell[1] = 3, cell[2] = 4, cell[12] = 5;
  EXPECT_EQ(Vic20LostPixels(cell, 1, 1, 1, -1), 9);
  EXPECT_EQ(Vic20LostPixels(cell, 12, 0, 0, 2), 3);
}

TEST(Vic20Screen, RefusesOtherSizesWithAnEmptyResult) {
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{176, 183}, {88, 176}, {0, 0}, {352, 184}}) {
    Vic20Screen screen;
    screen.characters = {1};
    screen.register36879 = 9;
    screen.lostCells = 3;
    std::string error;
    EXPECT_FALSE(WriteVic20Screen(VicPicture(w, h, [](int32_t, int32_t) { return 0; }), screen, error));
    EXPECT_EQ(error, "A VIC-20 screen needs an image of 176 x 184 (hi-res) or 88 x 184 (multicolour); this one is " +
                         std::to_string(w) + " x " + std::to_string(h) + ".");
    EXPECT_TRUE(screen.characters.empty());
    EXPECT_TRUE(screen.screenCodes.empty());
    EXPECT_TRUE(screen.colourRam.empty());
    EXPECT_EQ(screen.register36879, 0);
    EXPECT_EQ(screen.lostCells, 0);
  }
}

TEST(Vic20Screen, BlankPictureIsOneEmptyCharacter) {
  Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(WriteVic20Screen(VicPicture(176, 184, [](int32_t, int32_t) { return 0; }), screen, error)) << error;
  EXPECT_EQ(screen.characters, Bytes(8, 0));
  EXPECT_EQ(screen.screenCodes, Bytes(506, 0));
  EXPECT_EQ(screen.colourRam, Bytes(506, 0));
  EXPECT_EQ(screen.register36879, 8);
  EXPECT_EQ(screen.register36878, 0);
  EXPECT_EQ(screen.lostCells, 0);
}

TEST(Vic20Screen, HiresBackgroundIsTheFirstOfLeastLoss) {
  const struct {
    const char* name;
    std::function<int32_t(int32_t, int32_t)> pixel;
    uint8_t register36879;
  } cases[] = {
      // Black and white: either background loses nothing, black comes first.
      {"white on half the cells", [](int32_t x, int32_t y) { return (x / 8 + y / 8) % 2 == 0 ? 1 : 0; },
       0 * 16 + 0 + 8},
      {"white on most cells", [](int32_t x, int32_t y) { return (x / 8 + y / 8) % 5 == 0 ? 0 : 1; }, 8},
      // Light orange can only be the background; the border is its low bits.
      {"light orange with black", [](int32_t x, int32_t y) { return x % 8 == 3 && y % 8 == 4 ? 0 : 9; },
       9 * 16 + 1 + 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vic20Screen screen;
    std::string error;
    ASSERT_TRUE(WriteVic20Screen(VicPicture(176, 184, c.pixel), screen, error)) << error;
    EXPECT_EQ(screen.register36879, c.register36879);
    EXPECT_EQ(screen.register36878, 0);
    EXPECT_EQ(screen.lostCells, 0);
  }
  // The checkerboard of cells: white cells are all set with ink 1, black ones
  // are empty with no ink; two characters, in the order met.
  Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(WriteVic20Screen(VicPicture(176, 184, cases[0].pixel), screen, error)) << error;
  ASSERT_EQ(screen.characters.size(), 16u);
  EXPECT_EQ(VicCharacter(0, screen), Bytes(8, 0xFF));
  EXPECT_EQ(VicCharacter(1, screen), Bytes(8, 0x00));
  for (int32_t cell = 0; cell < 506; ++cell) {
    const bool white = (cell % 22 + cell / 22) % 2 == 0;
    EXPECT_EQ(screen.screenCodes[size_t(cell)], white ? 0 : 1) << cell;
    EXPECT_EQ(screen.colourRam[size_t(cell)], white ? 1 : 0) << cell;
  }
}

TEST(Vic20Screen, HiresCellsThatCantShowTheirColoursAreDrawnAndCounted) {
  // Every cell has a white pixel on black, except two: cell 0 adds red to
  // its white (three colours), cell 1 has only black and light orange.
  const auto pixel = [](int32_t x, int32_t y) {
    const int32_t cell = y / 8 * 22 + x / 8;
    const int32_t px = x % 8, line = y % 8;
    if (cell == 0 && line == 0) return std::vector<int32_t>{1, 1, 1, 2, 2, 0, 0, 0}[size_t(px)];
    if (cell == 1) return line == 2 && px < 3 ? 9 : 0;
    return px == 0 && line == 0 ? 1 : 0;
  };
  Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(WriteVic20Screen(VicPicture(176, 184, pixel), screen, error)) << error;
  EXPECT_EQ(screen.register36879, 8);
  EXPECT_EQ(screen.lostCells, 2);
  // The third colour is drawn as the ink, the commonest of the other two.
  EXPECT_EQ(screen.colourRam[0], 1);
  EXPECT_EQ(VicCharacter(screen.screenCodes[0], screen), (Bytes{0xF8, 0, 0, 0, 0, 0, 0, 0}));
  // No ink: colour RAM 0, and the light orange pixels show black.
  EXPECT_EQ(screen.colourRam[1], 0);
  EXPECT_EQ(VicCharacter(screen.screenCodes[1], screen), (Bytes{0, 0, 0xE0, 0, 0, 0, 0, 0}));
  // The other cells share one character.
  EXPECT_EQ(screen.characters.size(), 3u * 8);
  EXPECT_EQ(VicCharacter(screen.screenCodes[2], screen), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(screen.screenCodes[505], screen.screenCodes[2]);
  EXPECT_EQ(screen.colourRam[505], 1);
}

// Orange and light orange can only be background and auxiliary, and white
// must be the border for cells that need red or green as their ink: the
// search finds background 8, border 1, auxiliary 9.
TEST(Vic20Screen, MulticolourFindsTheSharedColoursAndCodesEachDoublePixel) {
  const auto pixel = [](int32_t x, int32_t y) {
    const int32_t cell = y / 8 * 22 + x / 4;
    const int32_t px = x % 4, line = y % 8;
    const auto pick = [px](std::vector<int32_t> four) { return four[size_t(px)]; };
    switch (cell) {
      case 0:  // border and auxiliary only
        return pick({1, 9, 1, 9});
      case 1:  // and a light blue pixel: nearest to white by plain distance
        return line == 0 ? pick({14, 9, 9, 9}) : pick({1, 9, 1, 9});
      case 2:  // green ink and a light green pixel, nearest to light orange
        return line == 0 ? pick({13, 5, 8, 1}) : pick({8, 5, 5, 1});
      case 3:
        return pick({8, 1, 5, 5});
      default:
        return pick({8, 1, 2, 2});
    }
  };
  Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(WriteVic20Screen(VicPicture(88, 184, pixel), screen, error)) << error;
  EXPECT_EQ(screen.register36879, 8 * 16 + 1 + 8);
  EXPECT_EQ(screen.register36878, 9 * 16);
  EXPECT_EQ(screen.lostCells, 2);
  ASSERT_EQ(screen.characters.size(), 4u * 8);
  EXPECT_EQ(VicCharacter(0, screen), Bytes(8, 0x77));  // codes 1, 3, 1, 3
  Bytes lightBlue(8, 0x77);
  lightBlue[0] = 0x7F;
  EXPECT_EQ(VicCharacter(1, screen), lightBlue);
  Bytes lightGreen(8, 0x29);  // 0, 2, 2, 1
  lightGreen[0] = 0xE1;       // 3, 2, 0, 1
  EXPECT_EQ(VicCharacter(2, screen), lightGreen);
  EXPECT_EQ(VicCharacter(3, screen), Bytes(8, 0x1A));  // 0, 1, 2, 2: green and red cells alike
  EXPECT_EQ((Bytes(screen.screenCodes.begin(), screen.screenCodes.begin() + 6)), (Bytes{0, 1, 2, 3, 3, 3}));
  EXPECT_EQ((Bytes(screen.colourRam.begin(), screen.colourRam.begin() + 6)), (Bytes{8, 8, 13, 13, 10, 10}));
  EXPECT_EQ(screen.colourRam[505], 10);
}

TEST(Vic20Screen, AtMost256DifferentCharacters) {
  const struct {
    int32_t distinct;  // cells 0 .. distinct - 1 differ; the rest repeat them
    bool fits;
  } cases[] = {{255, true}, {256, true}, {257, false}, {506, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distinct);
    // Cell k shows k in white bits on its first two lines.
    const int32_t distinct = c.distinct;
    const auto pixel = [distinct](int32_t x, int32_t y) {
      const int32_t cell = (y / 8 * 22 + x / 8) % distinct;
      const int32_t line = y % 8, bit = 7 - x % 8;
      if (line > 1) return 0;
      return (line == 0 ? cell & 0xFF : cell >> 8) >> bit & 1;
    };
    Vic20Screen screen;
    std::string error;
    EXPECT_EQ(WriteVic20Screen(VicPicture(176, 184, pixel), screen, error), c.fits);
    if (c.fits) {
      EXPECT_EQ(screen.characters.size(), size_t(c.distinct) * 8);
      EXPECT_EQ(screen.screenCodes[300], 300 % c.distinct);
      EXPECT_EQ(VicCharacter(size_t(c.distinct - 1), screen), (Bytes{uint8_t(c.distinct - 1), 0, 0, 0, 0, 0, 0, 0}));
      continue;
    }
    EXPECT_EQ(error, "The picture needs more than 256 different characters (the VIC-20's most).");
    EXPECT_TRUE(screen.characters.empty());
    EXPECT_TRUE(screen.screenCodes.empty());
    EXPECT_TRUE(screen.colourRam.empty());
    EXPECT_EQ(screen.register36879, 0);
    EXPECT_EQ(screen.register36878, 0);
  }
}

// Colours the machine doesn't have go to its nearest; numbers past the
// palette to black.
TEST(Vic20Screen, PictureColoursMapToTheNearestVic20Colour) {
  Image image = VicPicture(176, 184, [](int32_t x, int32_t y) { return x < 8 && y < 8 ? (x < 4 ? 1 : 2) : 0; });
  image.palette = {{10, 10, 10}, {250, 250, 240}};  // black, white; colour 2 is past it
  Vic20Screen screen;
  std::string error;
  ASSERT_TRUE(WriteVic20Screen(image, screen, error)) << error;
  EXPECT_EQ(screen.register36879, 8);
  EXPECT_EQ(screen.colourRam[0], 1);
  EXPECT_EQ(VicCharacter(0, screen), Bytes(8, 0xF0));
  EXPECT_EQ(screen.lostCells, 0);
}

}  // namespace
}  // namespace qrl::exporter
