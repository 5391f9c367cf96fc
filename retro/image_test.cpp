// The picture the encoders are given and the pieces they share: the size
// check, the colour census of a cell, the clash message and the data text.
#include "retro/image.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/compositing.h"
#include "document/tests/test_pictures.h"

namespace qrl::exporter {
namespace {

std::string DataTextOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(EncoderImage, TakesTheCurrentFrameShownLayersAndClampedPaletteSet) {
  auto d = qrl::testing::PalettePicture(4, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}, 2, 0);
  d->palettes.push_back(d->palettes[0]);
  d->palettes[1].colours = {{1, 2, 3}, {4, 5, 6}};
  d->layers[0].pixels = {1, 1, 1, 1, 1, 1, 1, 1};
  d->layers[1].pixels = {0, 2, 0, 0, 0, 0, 0, 2};  // 0 is see-through

  struct Case {
    uint32_t mask;
    int32_t set;
    std::vector<uint8_t> pixels;
    std::vector<Rgb> palette;
  };
  const std::vector<Case> cases = {
      {3u, 5, {1, 2, 1, 1, 1, 1, 1, 2}, d->palettes[1].colours},  // past the last set: the last
      {1u, -2, {1, 1, 1, 1, 1, 1, 1, 1}, d->palettes[0].colours},  // negative: the first
      {2u, 0, {0, 2, 0, 0, 0, 0, 0, 2}, d->palettes[0].colours},   // see-through where nothing covers
      {0u, 1, std::vector<uint8_t>(8, 0), d->palettes[1].colours},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " set " << c.set);
    const Image image(d.get(), c.mask, c.set);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, c.pixels);
    EXPECT_EQ(image.palette, c.palette);
    EXPECT_EQ(image.paletteSet, c.set);
    EXPECT_EQ(image.document, d.get());
  }

  // Another frame current: its pictures are the ones flattened.
  d->AddFrame(1, false);
  d->SetCurrentFrame(1);
  d->layers[0].pixels.assign(8, 2);
  EXPECT_EQ(Image(d.get(), 1u, 0).pixels, std::vector<uint8_t>(8, 2));
}

TEST(EncoderImage, BitsNeededByHighestColour) {
  const std::vector<std::pair<std::vector<uint8_t>, int32_t>> cases = {
      {{}, 1}, {{0, 1}, 1}, {{0, 2}, 2}, {{3, 1}, 2}, {{4}, 4}, {{15, 0}, 4}, {{16}, 8}, {{255}, 8}};
  for (const auto& c : cases) {
    Image image;
    image.pixels = c.first;
    image.width = int32_t(c.first.size());
    image.height = 1;
    EXPECT_EQ(image.BitsNeeded(), c.second) << ::testing::PrintToString(c.first);
  }
}

TEST(EncoderImage, ExactSizeCheck) {
  Image image;
  image.width = 256;
  image.height = 191;
  std::string error;
  EXPECT_FALSE(NeedExactSize(image, 256, 192, "A Spectrum screen", error));
  EXPECT_EQ(error, "A Spectrum screen needs an image of exactly 256 x 192 pixels; this one is 256 x 191.");
  error.clear();
  EXPECT_TRUE(NeedExactSize(image, 256, 191, "A Spectrum screen", error));
  EXPECT_EQ(error, "");
}

TEST(EncoderImage, CellCensusMostUsedFirstTiesByNumber) {
  Image image;
  image.width = 16;
  image.height = 16;
  image.pixels.assign(256, 9);  // the cells around the one counted
  // The cell at (8, 8): colour 3 on 40 pixels, 7 and 1 on 12 each (7 first in
  // pixel order, so only the colour number can put 1 before it).
  int32_t n = 0;
  for (int32_t y = 8; y < 16; ++y)
    for (int32_t x = 8; x < 16; ++x, ++n) image.pixels[size_t(y * 16 + x)] = n < 12 ? 7 : n < 24 ? 1 : 3;
  struct Case {
    int32_t x, y, width, excluded;
    std::vector<int32_t> colours;
  };
  const std::vector<Case> cases = {
      {8, 8, 8, -1, {3, 1, 7}},
      {8, 8, 8, 1, {3, 7}},
      {8, 8, 4, -1, {3, 7, 1}},  // the left half: 7 on 12, 1 on 12, 3 on 8
      {0, 0, 8, -1, {9}},
      {0, 0, 8, 9, {}},          // a cell of the excluded colour alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " width " << c.width << " excluding " << c.excluded);
    EXPECT_EQ(CellColours(image, c.x, c.y, c.width, c.excluded), c.colours);
  }
}

// The lists of whole cells against the census, at the processor's best vector
// level and at the basic one: the same colours in the same order, each colour
// exactly where its pixels are, and no list where there are too many colours.
TEST(EncoderImage, CellListsAgreeWithTheCensusAtEveryVectorLevel) {
  // Colour sets for the cells: blacks, the ends of the byte, ties.
  const std::vector<std::vector<uint8_t>> sets = {{5},          {0, 8},      {255, 0},         {3, 11, 7},
                                                  {0, 1, 2, 3}, {9, 200, 9}, {16, 24, 0, 17, 255}};
  std::mt19937 random(7);
  Image image;
  image.width = 64;
  image.height = 24;
  image.pixels.resize(64 * 24);
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      // A cell 4 wide takes its set from its own column, so that 8-wide cells
      // hold two sets side by side.
      const std::vector<uint8_t>& set = sets[size_t(x / 4 + 16 * (y / 8)) % sets.size()];
      const uint32_t pick = (x / 4 + y / 8) % 3 == 0 ? random() : uint32_t(x + y / 3);
      image.pixels[size_t(y * 64 + x)] = set[pick % set.size()];
    }
  const VectorLevel saved = CurrentVectorLevel();
  for (VectorLevel level : {BestVectorLevel(), VectorLevel::Basic}) {
    OverrideVectorLevel(level);
    for (int32_t width : {4, 8})
      for (size_t most : {2, 3, 4})
        for (int32_t excluded : {-1, 0, 9, 255, 300}) {
          const size_t across = size_t(64 / width);
          for (int32_t y = 0; y < 24; y += 8) {
            std::vector<CellColourList> lists(across);
            ListCellColours(image.pixels.data() + size_t(y) * 64, 64, width, excluded, most, lists.data(), across);
            for (size_t cell = 0; cell < across; ++cell) {
              const int32_t x = int32_t(cell) * width;
              SCOPED_TRACE(::testing::Message() << "level " << int32_t(level) << " width " << width << " most "
                                                << most << " excluding " << excluded << " at " << x << "," << y);
              const std::vector<int32_t> census = CellColours(image, x, y, width, excluded);
              const CellColourList& list = lists[cell];
              ASSERT_EQ(list.listed, census.size() <= most);
              if (!list.listed) continue;
              ASSERT_EQ(list.size, census.size());
              for (size_t k = 0; k < most; ++k) {
                if (k < list.size) {
                  EXPECT_EQ(list.colours[k], census[k]);
                }
                for (int32_t at = 0; at < 64; ++at) {
                  // Bits past a narrow cell's width are never set.
                  const bool inside = at % 8 < width;
                  const uint8_t pixel =
                      inside ? image.pixels[size_t((y + at / 8) * 64 + x + width - 1 - at % 8)] : uint8_t(0);
                  EXPECT_EQ(list.where[k] >> at & 1, uint64_t(inside && k < list.size && pixel == list.colours[k]))
                      << at;
                }
              }
            }
          }
        }
  }
  OverrideVectorLevel(saved);
}

TEST(EncoderImage, ClashMessageCountsCells) {
  EXPECT_EQ(CellClashMessage(1, "2 per 8 x 8 cell"),
            "1 cell uses more colours than the hardware allows (2 per 8 x 8 cell). Use Fix in the Attribute cells "
            "section of the Tools panel, or repaint them, then export again.");
  EXPECT_EQ(CellClashMessage(2, "3 per 4 x 8 cell plus the background").substr(0, 70),
            "2 cells use more colours than the hardware allows (3 per 4 x 8 cell pl");
  // The longest rule (ULAplus) still ends with the whole advice.
  const std::string longest = CellClashMessage(
      1000, "an ink from the first eight and a paper from the second eight of one group of 16 per 8 x 8 cell");
  EXPECT_GT(longest.size(), 240u);
  EXPECT_TRUE(longest.ends_with("then export again.")) << longest;
}

TEST(EncoderImage, DataText) {
  std::vector<uint8_t> seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(uint8_t(i * 15 + 10));
  const std::string c =
      "// 17 bytes\n"
      "const unsigned char tiles_1[17] = {\n"
      "    0x0A, 0x19, 0x28, 0x37, 0x46, 0x55, 0x64, 0x73, 0x82, 0x91, 0xA0, 0xAF, 0xBE, 0xCD, 0xDC, 0xEB,\n"
      "    0xFA,\n"
      "};\n";
  const std::string asmText =
      "; 17 bytes\n"
      "tiles_1:\n"
      "    db $0A,$19,$28,$37,$46,$55,$64,$73,$82,$91,$A0,$AF,$BE,$CD,$DC,$EB\n"
      "    db $FA\n";
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t kind;
    std::string text;
  };
  const std::vector<Case> cases = {
      {seventeen, 0, std::string(seventeen.begin(), seventeen.end())},
      {seventeen, 1, c},
      {seventeen, 2, asmText},
      {seventeen, 7, asmText},  // any other kind is assembler
      {{}, 2, "; 17 bytes\ntiles_1:\n"},
      {{}, 1, "// 17 bytes\nconst unsigned char tiles_1[0] = {\n};\n"},
      {std::vector<uint8_t>(16, 0xFF), 1,
       "// 17 bytes\nconst unsigned char tiles_1[16] = {\n    " + [] {
         std::string s;
         for (int i = 0; i < 16; ++i) s += i == 15 ? "0xFF,\n" : "0xFF, ";
         return s;
       }() + "};\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << k.kind << ", " << k.bytes.size() << " bytes");
    EXPECT_EQ(DataTextOf(WriteDataText(k.bytes, k.kind, "tiles_1", "17 bytes")), k.text);
  }
}

TEST(EncoderImage, DataFileTypes) {
  const auto types = DataFileTypes();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0], std::make_pair(std::string("Binary data (*.bin)"), std::string("*.bin")));
  EXPECT_EQ(types[1], std::make_pair(std::string("C array (*.h)"), std::string("*.h")));
  EXPECT_EQ(types[2], std::make_pair(std::string("Assembler data (*.asm)"), std::string("*.asm")));
}

}  // namespace
}  // namespace qrl::exporter
