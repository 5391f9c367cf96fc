// The machine screens our encoders write, read back two ways: by our own
// readers of those files (where there is one) and by a small Python decoder
// written from the files' memory layouts alone. Both must give every pixel's
// colour number as it was drawn. The fixtures keep each machine's colour
// rules, so nothing is refused or changed on the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "export/retro_readers.h"
#include "retro/picture_encoders.h"
#include "retro/spectrum_encoders.h"

namespace qrl::retro_judge_test {

using exporter::Image;
using qrl::testing::Quoted;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;
using Bytes = std::vector<uint8_t>;
using Reader = std::unique_ptr<Document> (*)(const Bytes&, std::string&);

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

// A cheap, fixed scramble of a cell's position, to vary colours and pixels.
uint32_t Mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

// A picture whose cells of cellW x cellH take their colours from `choose`
// (cell column, cell row, which of the cell's colours 0..2): each pixel
// picks one of `perCell` colours, the first the most used.
Image CellPicture(int32_t width, int32_t height, int32_t cellW, int32_t cellH, int32_t perCell, int32_t paletteSize,
                  const std::function<uint8_t(int32_t, int32_t, int32_t)>& choose) {
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t i = 0; i < paletteSize; ++i)
    image.palette.push_back(Rgb{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 91)});
  image.pixels.resize(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = x / cellW, cy = y / cellH;
      const uint32_t r = Mix(uint32_t(x * 131 + y), uint32_t(cx * 7 + cy)) % 10;
      // 6 in 10 the first colour, then 3 the second, 1 the third.
      int32_t which = r < 6 ? 0 : r < 9 ? 1 : 2;
      if (which >= perCell) which = 0;
      image.pixels[size_t(y) * size_t(width) + size_t(x)] = choose(cx, cy, which);
    }
  return image;
}

// Every pixel its own colour number below `colours`.
Image FreePicture(int32_t width, int32_t height, int32_t colours) {
  return CellPicture(width, height, 1, 1, 1, colours, [colours](int32_t x, int32_t y, int32_t) {
    return uint8_t(Mix(uint32_t(x), uint32_t(y)) % uint32_t(colours));
  });
}

// A reader's document as one sheet of colour numbers: frames (16 x 16 sprite
// patterns) laid out in reading order across `width`.
Bytes ReaderNumbers(Document& copy, int32_t width, int32_t height) {
  if (copy.FrameCount() == 1) return copy.layers[0].pixels;
  Bytes sheet(size_t(width) * size_t(height));
  for (int32_t f = 0; f < copy.FrameCount(); ++f) {
    copy.SetCurrentFrame(f);
    const int32_t left = (f % (width / copy.width)) * copy.width, top = (f / (width / copy.width)) * copy.height;
    for (int32_t y = 0; y < copy.height; ++y)
      for (int32_t x = 0; x < copy.width; ++x)
        sheet[size_t(top + y) * size_t(width) + size_t(left + x)] =
            copy.layers[0].pixels[size_t(y) * size_t(copy.width) + size_t(x)];
  }
  return sheet;
}

struct ScreenCase {
  const char* name;
  const char* kind;  // the Python decoder's name of the layout
  Image image;
  std::function<bool(const Image&, Bytes&, std::string&)> encode;
  Reader reader;  // null: we have no reader of this file
};

TEST(RetroEncoderJudges, ScreensReadBackToTheirColourNumbers) {
  int status = 0;
  RunCommand("/usr/bin/python3 -c 'import json' >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "Python is not installed";

  // Spectrum cells: two colours 1-7, both normal or both BRIGHT; some cells
  // normal with black. (Black in a BRIGHT cell reads back as 8, the same
  // black, so the fixture keeps it out.)
  const auto spectrum = [](int32_t cx, int32_t cy, int32_t which) {
    const uint32_t m = Mix(uint32_t(cx), uint32_t(cy));
    const uint8_t a = uint8_t(1 + m % 7), b = uint8_t(1 + (a + m / 7 % 6) % 7);
    const bool bright = m / 97 % 2 == 1;
    if (!bright && m / 13 % 4 == 0) return uint8_t(which == 0 ? 0 : a);
    return uint8_t((which == 0 ? a : b) + (bright ? 8 : 0));
  };
  // ULAplus: one group of 16 a cell, an ink 0-7 and a paper 8-15 of it.
  const auto ulaPlus = [](int32_t cx, int32_t cy, int32_t which) {
    const uint32_t m = Mix(uint32_t(cx), uint32_t(cy));
    const uint32_t group = m % 4;
    return uint8_t(group * 16 + (which == 0 ? 8 + m / 4 % 8 : m / 32 % 8));
  };
  // ULANext: inks 0-15 and papers 128-143 (an ink mask of 15).
  const auto ulaNext = [](int32_t cx, int32_t cy, int32_t which) {
    const uint32_t m = Mix(uint32_t(cx), uint32_t(cy));
    return uint8_t(which == 0 ? 128 + m % 16 : m / 16 % 16);
  };
  // Koala: up to three colours 1-15 a 4 x 8 cell besides background 0.
  const auto koala = [](int32_t cx, int32_t cy, int32_t which) {
    const uint32_t m = Mix(uint32_t(cx), uint32_t(cy));
    const uint8_t first = uint8_t(1 + m % 15);
    if (which == 0) return m / 15 % 3 == 0 ? uint8_t(0) : first;
    return uint8_t(1 + (first + which * (1 + m / 45 % 6)) % 15);
  };
  // Art Studio: two colours 0-15 an 8 x 8 cell.
  const auto artStudio = [](int32_t cx, int32_t cy, int32_t which) {
    const uint32_t m = Mix(uint32_t(cx), uint32_t(cy));
    const uint8_t a = uint8_t(m % 16);
    return which == 0 ? a : uint8_t((a + 1 + m / 16 % 15) % 16);
  };
  const auto layer2 = [](const Image& i, Bytes& o, std::string& e) { return exporter::WriteNextLayer2(i, o, e); };
  const auto degas = [](bool packed) {
    return [packed](const Image& i, Bytes& o, std::string& e) { return exporter::WriteDegas(i, packed, o, e); };
  };
  const auto sprites = [](bool four) {
    return [four](const Image& i, Bytes& o, std::string& e) { return exporter::WriteNextSprites(i, four, o, e); };
  };

  std::vector<ScreenCase> cases = {
      {"Spectrum screen", "scr", CellPicture(256, 192, 8, 8, 2, 16, spectrum), exporter::WriteSpectrumScreen,
       ReadSpectrumScreen},
      {"ULAplus screen", "ulaplus", CellPicture(256, 192, 8, 8, 2, 64, ulaPlus), exporter::WriteUlaPlusScreen,
       nullptr},
      {"ULANext screen", "ulanext", CellPicture(256, 192, 8, 8, 2, 256, ulaNext),
       [](const Image& i, Bytes& o, std::string& e) {
         int32_t mask = 0;
         return exporter::WriteUlaNextScreen(i, o, mask, e) && mask == 15;
       },
       nullptr},
      {"Layer 2 256 x 192", "layer2", FreePicture(256, 192, 256), layer2, ReadNextPicture},
      {"Layer 2 320 x 256", "layer2", FreePicture(320, 256, 256), layer2, ReadNextPicture},
      // Our reader takes 81,920 bytes as 320 x 256, so only the decoder judges.
      {"Layer 2 640 x 256", "layer2", FreePicture(640, 256, 16), layer2, nullptr},
      {"Next sprites, 8-bit", "spr8", FreePicture(64, 48, 256), sprites(false), ReadNextSprites},
      // An odd count of 4-bit patterns: an even count fills whole 256-byte
      // patterns, which our reader (by size alone) takes as 8-bit.
      {"Next sprites, 4-bit", "spr4", FreePicture(48, 48, 16), sprites(true), ReadNextSprites},
      {"Koala", "koala", CellPicture(160, 200, 4, 8, 3, 16, koala), exporter::WriteKoala, ReadKoala},
      {"Art Studio", "artstudio", CellPicture(320, 200, 8, 8, 2, 16, artStudio), exporter::WriteArtStudio,
       ReadArtStudio},
      {"Degas 320 x 200", "degas", FreePicture(320, 200, 16), degas(false), ReadDegas},
      {"Degas 640 x 200", "degas", FreePicture(640, 200, 4), degas(false), ReadDegas},
      {"Degas 640 x 400", "degas", FreePicture(640, 400, 2), degas(false), ReadDegas},
      {"Degas Elite 320 x 200", "degas", FreePicture(320, 200, 16), degas(true), ReadDegas},
      {"Degas Elite 640 x 200", "degas", FreePicture(640, 200, 4), degas(true), ReadDegas},
      {"Degas Elite 640 x 400", "degas", FreePicture(640, 400, 2), degas(true), ReadDegas},
  };

  TempFolder dir("retro_encoder_judges");
  std::string command = "/usr/bin/python3 " + std::string(QRL_SOURCE_DIR) + "/export/tests/retro_screens_decode.py";
  for (size_t i = 0; i < cases.size(); ++i) {
    const ScreenCase& c = cases[i];
    SCOPED_TRACE(c.name);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(c.encode(c.image, bytes, error)) << error;
    const std::filesystem::path path = dir / ("screen" + std::to_string(i));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    command += " " + Quoted(std::string(c.kind) + ":" + std::to_string(c.image.width) + ":" +
                            std::to_string(c.image.height) + ":" + path.string());

    if (c.reader) {
      std::string readError;
      std::unique_ptr<Document> read = c.reader(bytes, readError);
      ASSERT_NE(read, nullptr) << readError;
      EXPECT_EQ(Hex(ReaderNumbers(*read, c.image.width, c.image.height)), Hex(c.image.pixels)) << "our reader";
    }
  }

  const std::string text = RunCommand(command + " 2>&1");
  json::Value decoded;
  ASSERT_TRUE(json::Parse(text, decoded)) << text;
  ASSERT_EQ(decoded.items.size(), cases.size()) << text;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const json::Value& d = decoded.items[i];
    ASSERT_EQ(d.GetString("error", ""), "");
    EXPECT_EQ(d.GetNumber("w", 0), cases[i].image.width);
    EXPECT_EQ(d.GetNumber("h", 0), cases[i].image.height);
    EXPECT_EQ(d.GetString("numbers", ""), Hex(cases[i].image.pixels)) << "the layout decoder";
  }
}

}  // namespace qrl::retro_judge_test
