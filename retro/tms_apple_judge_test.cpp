// The TMS9918 tables, the MSX files and the Apple II screens read back by an
// outside decoder written from the machines' layouts (tests/tms_apple_decode.py):
// each file gives back the colour numbers of the picture written. The MSX
// tape's blocks are parsed and its viewer run on a small Z80 subset, so the
// picture is what the machine would show after BLOAD "CAS:",R.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/tests/png_test_support.h"
#include "retro/apple2_encoders.h"
#include "retro/screen_helpers.h"
#include "retro/tms9918_encoders.h"

namespace qrl::exporter::tms_apple_judge {

using qrl::testing::Noise;
using qrl::testing::Quoted;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;
using Bytes = std::vector<uint8_t>;

const char* const kJudgePython = "/usr/bin/python3";

std::string Hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

Image JudgePicture(int32_t width, int32_t height, std::vector<Rgb> palette) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height), 0);
  image.palette = std::move(palette);
  return image;
}

// Graphics II: every 8 x 1 line two colours from 1-15 (0 now and then, which
// the screen shows as black), the dots from noise.
Image JudgeTmsScreen() {
  Image image = JudgePicture(256, 192, MachineColours("Texas Instruments", "TI-99/4A"));
  const Bytes noise = Noise(256 * 192 / 8 * 3, 37);
  for (int32_t y = 0; y < 192; ++y) {
    for (int32_t c = 0; c < 32; ++c) {
      const size_t n = size_t(y * 32 + c) * 3;
      const uint8_t a = uint8_t(noise[n] % 16), b = uint8_t(1 + noise[n + 1] % 15);
      for (int32_t i = 0; i < 8; ++i)
        image.pixels[size_t(y * 256 + c * 8 + i)] = (noise[n + 2] >> i & 1) ? a : b;
    }
  }
  return image;
}

// 48 x 32 of sprites: each one colour of 2-15 where solid, see-through
// elsewhere.
Image JudgeTmsSprites() {
  Image image = JudgePicture(48, 32, MachineColours("Texas Instruments", "TI-99/4A"));
  const Bytes noise = Noise(48 * 32, 91);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const uint8_t colour = uint8_t(2 + (x / 16 * 5 + y / 16 * 3) % 14);
      image.pixels[size_t(y * 48 + x)] = noise[size_t(y * 48 + x)] % 3 == 0 ? 0 : colour;
    }
  return image;
}

// Hi-res drawn as the machine shows colour: pairs of pixels, each 14-pixel
// stretch (two bytes) from one palette group: black, white, and green and
// violet or orange and blue.
Image JudgeHiRes() {
  Image image = JudgePicture(280, 192, MachineColours("Apple", "II", "Hi-res"));
  const Bytes noise = Noise(140 * 192, 5);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t pair = 0; pair < 140; ++pair) {
      const bool orangeBlue = noise[size_t(y * 140 + pair / 7 * 7)] & 0x80;
      const uint8_t choices[2][4] = {{0, 3, 1, 2}, {0, 3, 5, 6}};
      const uint8_t colour = choices[orangeBlue ? 1 : 0][noise[size_t(y * 140 + pair)] % 4];
      image.pixels[size_t(y * 280 + pair * 2)] = image.pixels[size_t(y * 280 + pair * 2 + 1)] = colour;
    }
  return image;
}

Image JudgeSixteen(int32_t width, int32_t height, std::vector<Rgb> palette, uint32_t seed) {
  Image image = JudgePicture(width, height, std::move(palette));
  image.pixels = Noise(image.pixels.size(), seed);
  for (uint8_t& p : image.pixels) p &= 15;
  return image;
}

struct JudgeCase {
  const char* name;
  const char* kind;
  Image image;
  std::function<bool(const Image&, Bytes&, std::string&)> encode;
  Bytes expected;  // the colour numbers the machine shows
  // What the file's headers must say, as key and number.
  std::vector<std::pair<const char*, int32_t>> facts;
};

// The picture's numbers with one colour number shown as another.
Bytes Shown(const Image& image, uint8_t from, uint8_t to) {
  Bytes numbers = image.pixels;
  for (uint8_t& n : numbers)
    if (n == from) n = to;
  return numbers;
}

TEST(TmsAppleJudge, TheDecoderReadsBackTheColourNumbers) {
  if (!std::filesystem::exists(kJudgePython)) GTEST_SKIP() << "no /usr/bin/python3";
  const auto two = [](bool (*encode)(const Image&, Bytes&, Bytes&, std::string&)) {
    return [encode](const Image& image, Bytes& out, std::string& error) {
      Bytes second;
      if (!encode(image, out, second, error)) return false;
      out.insert(out.end(), second.begin(), second.end());
      return true;
    };
  };
  const Image screen = JudgeTmsScreen();
  const Image sprites = JudgeTmsSprites();
  const Image multicolour = JudgeSixteen(64, 48, MachineColours("Texas Instruments", "TI-99/4A"), 17);
  const Image hiRes = JudgeHiRes();
  const Image loRes = JudgeSixteen(40, 48, MachineColours("Apple", "II"), 23);
  const Image doubleHiRes = JudgeSixteen(140, 192, MachineColours("Apple", "II"), 29);
  const std::vector<JudgeCase> cases = {
      {"Graphics II tables", "tms", screen, two(WriteTmsScreen), Shown(screen, 0, 1), {}},
      {"MSX screen 2 file", "sc2", screen, WriteMsxScreen2File, Shown(screen, 0, 1),
       {{"start", 0}, {"end", 0x37FF}, {"run", 0}, {"sprites", 0}}},
      {"MSX tape", "cas", screen,
       [](const Image& image, Bytes& out, std::string& error) { return WriteMsxTape(image, "PIC", out, error); },
       Shown(screen, 0, 1),
       {{"start", 0x9000}, {"end", 0xC029}, {"run", 0x9000}, {"mode", 2}, {"border", 1}, {"background", 1},
        {"sprites", 0}}},
      {"TMS9918 sprites", "sprites", sprites, two(WriteTmsSprites), sprites.pixels, {}},
      // Black (1) is nearest the chip's first black, transparent 0.
      {"TMS9918 multicolour", "multi", multicolour, two(WriteTmsMulticolour), Shown(multicolour, 1, 0), {}},
      {"Apple II hi-res", "hgr", hiRes, WriteAppleHiRes, hiRes.pixels, {}},
      {"Apple II lo-res", "gr", loRes, WriteAppleLoRes, loRes.pixels, {}},
      {"Apple II double hi-res", "dhgr", doubleHiRes, WriteAppleDoubleHiRes, doubleHiRes.pixels, {}},
  };

  TempFolder dir("tms_apple_judge");
  std::string command = std::string(kJudgePython) + " " + QRL_SOURCE_DIR + "/retro/tests/tms_apple_decode.py";
  for (size_t i = 0; i < cases.size(); ++i) {
    const JudgeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(c.encode(c.image, bytes, error)) << error;
    const std::filesystem::path path = dir / ("file" + std::to_string(i));
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    command += " " + Quoted(std::string(c.kind) + ":" + std::to_string(c.image.width) + ":" +
                            std::to_string(c.image.height) + ":" + path.string());
  }

  const std::string text = RunCommand(command + " 2>&1");
  json::Value decoded;
  ASSERT_TRUE(json::Parse(text, decoded)) << text;
  ASSERT_EQ(decoded.items.size(), cases.size()) << text;
  for (size_t i = 0; i < cases.size(); ++i) {
    const JudgeCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const json::Value& d = decoded.items[i];
    ASSERT_EQ(d.GetString("error", "?"), "");
    EXPECT_EQ(d.GetString("numbers", ""), Hex(c.expected));
    for (const auto& fact : c.facts) EXPECT_EQ(d.GetNumber(fact.first, -1), fact.second) << fact.first;
  }
  EXPECT_EQ(decoded.items[2].GetString("name", ""), "PIC   ");
  // The hi-res picture keeps to colour pairs: one pixel of each coloured
  // pair is on its colour's column and the other isn't.
  int32_t colouredPairs = 0;
  for (size_t i = 0; i < hiRes.pixels.size(); i += 2)
    if (hiRes.pixels[i] != 0 && hiRes.pixels[i] != 3) ++colouredPairs;
  EXPECT_EQ(CountAppleColumnClashes(hiRes), colouredPairs);
}

// The decoder itself catches what it is there for: a tape cut short, a
// sprite table with a byte missing, a hole written in the hi-res page.
TEST(TmsAppleJudge, TheDecoderRefusesBrokenFiles) {
  if (!std::filesystem::exists(kJudgePython)) GTEST_SKIP() << "no /usr/bin/python3";
  const Image screen = JudgeTmsScreen();
  Bytes tape, hiRes, patterns, colours;
  std::string error;
  ASSERT_TRUE(WriteMsxTape(screen, "PIC", tape, error)) << error;
  ASSERT_TRUE(WriteAppleHiRes(JudgeHiRes(), hiRes, error)) << error;
  ASSERT_TRUE(WriteTmsSprites(JudgeTmsSprites(), patterns, colours, error)) << error;
  const Bytes cut(tape.begin(), tape.end() - 8);
  Bytes viewer = tape;
  viewer[24 + 8 + 6 + 10] = 0x76;  // HALT in place of CALL CHGMOD
  hiRes[120] = 1;                  // past the end of the first line
  patterns.insert(patterns.end(), colours.begin(), colours.end() - 1);
  TempFolder dir("tms_apple_judge_broken");
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"cas:256:192", cut},
      {"cas:256:192", viewer},
      {"hgr:280:192", hiRes},
      {"sprites:48:32", patterns},
  };
  std::string command = std::string(kJudgePython) + " " + QRL_SOURCE_DIR + "/retro/tests/tms_apple_decode.py";
  for (size_t i = 0; i < files.size(); ++i) {
    const std::filesystem::path path = dir / ("broken" + std::to_string(i));
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(files[i].second.data(), 1, files[i].second.size(), f);
    std::fclose(f);
    command += " " + Quoted(files[i].first + ":" + path.string());
  }
  const std::string text = RunCommand(command + " 2>&1");
  json::Value decoded;
  ASSERT_TRUE(json::Parse(text, decoded)) << text;
  ASSERT_EQ(decoded.items.size(), files.size()) << text;
  for (size_t i = 0; i < files.size(); ++i) EXPECT_NE(decoded.items[i].GetString("error", ""), "") << i;
}

}  // namespace qrl::exporter::tms_apple_judge
