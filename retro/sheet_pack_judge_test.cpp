// Packed sheets judged from outside: the sheet written as a PNG and its data
// as TexturePacker JSON, and Pillow cuts every sprite back out of the picture
// as the data says (trimmed, turned and outline-packed frames restored) and
// compares it with the sprite's own picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "document/png_file.h"
#include "retro/tests/judge_support.h"
#include "sprites/sheet_data.h"
#include "sprites/sheet_packer.h"
#include "sprites/sheet_sprites.h"
#include "document/tests/png_test_support.h"

namespace qrl {
namespace sheet_pack_judge_test {

namespace judge = exporter::judge;

// The Pillow probe and the cutting script both run under this one path, so a passing probe speaks
// for the interpreter that does the cutting.
constexpr const char* kSheetPython = "/usr/bin/python3";

// The path is looked up first, so the shell runs only when the interpreter exists; exit status 0
// from the import then means Pillow loads.
bool HavePillow() {
  return judge::fs::exists(kSheetPython) &&
         std::system((std::string(kSheetPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
}

// Turns packed pixels into PNG bytes, row order unchanged. A failed encode is recorded as a test
// failure but doesn't stop the caller, which still gets whatever `png` holds.
std::vector<uint8_t> Png(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  std::vector<uint8_t> rgba;
  rgba.reserve(pixels.size() * 4);
  for (uint32_t v : pixels) {
    // See-through values are all 0 in the packer's input; red in the low byte.
    rgba.push_back(uint8_t(v));
    // The shifts fix the byte order whatever the machine's own: 0x80332211 becomes 11 22 33 80,
    // alpha last.
    rgba.push_back(uint8_t(v >> 8));
    rgba.push_back(uint8_t(v >> 16));
    rgba.push_back(uint8_t(v >> 24));
  }
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(EncodePngRgba8(rgba, w, h, png, error)) << error;
  return png;
}

// Round and square sprites with see-through margins, some repeated, one all
// see-through, in colours with full and half alpha.
std::vector<PackSprite> JudgeSprites() {
  // The fixed seed repeats the same sprites on each run with a given standard library; the
  // distributions may give other values under another one.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int32_t> side(3, 40), margin(0, 4);
  std::vector<PackSprite> out;
  for (int32_t i = 0; i < 60; ++i) {
    PackSprite s;
    s.name = "sprite_" + std::to_string(i);
    s.width = side(rng);
    s.height = side(rng);
    s.pixels.assign(size_t(s.width) * s.height, 0);
    // Capped at a third of each side so something is left to draw: a side of 3 allows a margin of
    // 1 at most, leaving one pixel.
    const int32_t m = std::min({margin(rng), s.width / 3, s.height / 3});
    const bool round = i % 2 == 0;
    const double cx = (s.width - 1) / 2.0, cy = (s.height - 1) / 2.0;
    for (int32_t y = m; y < s.height - m; ++y)
      for (int32_t x = m; x < s.width - m; ++x) {
        // The margin is at most a third of the side, so both divisors stay above 0.5. At width 10
        // and margin 2, column 2 gives -2.5 / 3.5, about -0.71.
        const double dx = (x - cx) / (s.width / 2.0 - m + 0.5), dy = (y - cy) / (s.height / 2.0 - m + 0.5);
        if (round && dx * dx + dy * dy > 1.0) continue;
        // Alpha is 0x80 for about one pixel in five and 0xFF otherwise, so even a black drawn
        // pixel differs from the 0 of a see-through one.
        s.pixels[size_t(y) * s.width + x] = (rng() % 5 == 0 ? 0x80000000u : 0xFF000000u) | (rng() & 0xFFFFFF);
      }
    out.push_back(std::move(s));
  }
  // Same pixels under a second name: with this and the blank one the list has 62 sprites, and the
  // frame count below expects all of them.
  out.push_back(out[4]);
  out.back().name = "again_4";
  PackSprite blank;
  blank.name = "blank";
  blank.width = 6;
  blank.height = 5;
  blank.pixels.assign(30, 0);
  out.push_back(blank);
  return out;
}

// The cases fill this by position, so a change in field order silently changes what the rows mean.
struct JudgeCase {
  const char* what;
  bool rotate, polygons, pot, trim;
  int32_t extrude, padding;
};

TEST(SheetPackJudge, PillowCutsEverySpriteBackOut) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::vector<PackSprite> sprites = JudgeSprites();
  const std::vector<JudgeCase> cases = {
      {"rectangles, turned, trimmed", true, false, true, true, 0, 1},
      {"rectangles, extruded", true, false, false, true, 2, 2},
      {"rectangles, untrimmed", false, false, false, false, 0, 0},
      {"outlines", false, true, false, true, 0, 2},
  };
  judge::ScratchFolder folder("sheet_pack");
  const judge::fs::path own = folder.path / "own";
  judge::fs::create_directories(own);
  // The sprite's name is its file name here, so names must stay unique or one picture would
  // replace another.
  for (const PackSprite& s : sprites) judge::WriteFile(own / (s.name + ".png"), Png(s.pixels, s.width, s.height));
  for (const JudgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    SheetPackSettings settings;
    settings.rotate = c.rotate;
    settings.polygons = c.polygons;
    settings.pot = c.pot;
    settings.trim = c.trim;
    settings.extrude = c.extrude;
    settings.padding = c.padding;
    settings.maxWidth = 256;
    settings.maxHeight = 256;
    PackedSheet sheet;
    std::string reason;
    ASSERT_TRUE(PackSheet(sprites, settings, sheet, reason)) << reason;
    // Without this check the turned cases could pass with no turned frame ever cut.
    if (c.rotate) {
      bool anyTurned = false;
      for (const SheetSprite& p : sheet.data.sprites) anyTurned = anyTurned || p.rotated;
      EXPECT_TRUE(anyTurned) << "the fixture should make the packer turn some sprite";
    }
    sheet.data.picture = "sheet.png";
    const judge::fs::path png = folder.path / "sheet.png", data = folder.path / "sheet.json";
    judge::WriteFile(png, Png(sheet.pixels, sheet.width, sheet.height));
    const std::string json = WriteJsonSheet(sheet.data, false);
    judge::WriteFile(data, std::vector<uint8_t>(json.begin(), json.end()));
    // Error output is joined to the normal output so that a Python traceback reaches the checks
    // below.
    const std::string text = testing::RunCommand(std::string(kSheetPython) + " " + QRL_SOURCE_DIR +
                                                "/retro/tests/sheet_cut_pillow.py '" + png.string() + "' '" +
                                                data.string() + "' '" + own.string() + "' 2>&1");
    // This also catches a script that printed nothing, which the two searches below would let
    // through. The newline keeps 62 from matching a longer number.
    EXPECT_NE(text.find("frames " + std::to_string(sprites.size()) + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("bad"), std::string::npos) << text;
    EXPECT_EQ(text.find("Traceback"), std::string::npos) << text;

    // The data read back gives the same sprites as the data written.
    SheetData again;
    std::string error;
    ASSERT_TRUE(ReadJsonSheet(json, again, error)) << error;
    SpriteSet written, read;
    // Both sides take the same conversion with the same arguments, so sprites are compared and not
    // JSON text.
    SheetDataToSprites(sheet.data, 0, written, -1);
    SheetDataToSprites(again, 0, read, -1);
    EXPECT_TRUE(written == read);
  }
}

}  // namespace sheet_pack_judge_test
}  // namespace qrl
