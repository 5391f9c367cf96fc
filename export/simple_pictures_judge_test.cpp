// The standard variants of BMP, PCX and TGA that other programs write, read
// with ours and compared pixel by pixel with what netpbm, ImageMagick or
// Pillow make of the same files. Skipped without the tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/picture_import.h"
#include "document/tests/png_test_support.h"
#include "export/simple_pictures.h"
#include "retro/tests/judge_support.h"
#include "export/picture_readers.h"

namespace qrl::simple_pictures_judge_test {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteBytes;

bool HaveTool(const char* name) { return !exporter::judge::FindTool(name).empty(); }
bool HavePillow() {
  int status = 0;
  RunCommand("/usr/bin/python3 -c 'import PIL' 2>/dev/null", &status);
  return status == 0;
}

// A w x h picture of `colours` colours in stripes and steps, as a PPM.
std::string Ppm(int w, int h, int colours) {
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (x / 3 + y * 2 + (x == y ? 1 : 0)) % colours;
      ppm += char(k * 97 % 256), ppm += char(k * 53 % 256), ppm += char(255 - k * 29 % 256);
    }
  return ppm;
}

// Our reading of a file: RGBA bytes.
std::vector<uint8_t> Ours(const fs::path& file, int& w, int& h) {
  DecodedImage picture = DecodedImage::Prepared(16384);
  std::string error;
  EXPECT_TRUE(ReadSimplePicture(ReadBytes(file), file.extension().string(), picture, error)) << error;
  std::vector<uint8_t> rgba;
  PictureToRgba(picture, rgba);
  w = picture.width;
  h = picture.height;
  return rgba;
}

// RGB of RGBA bytes.
std::vector<uint8_t> Rgb3(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

class SimpleJudge : public ::testing::Test {
 protected:
  TempFolder dir_{"simple_judge"};
  fs::path At(const std::string& name) const { return dir_ / name; }
  void Source(int w, int h, int colours) {
    const std::string ppm = Ppm(w, h, colours);
    WriteBytes(At("in.ppm"), std::vector<uint8_t>(ppm.begin(), ppm.end()));
  }
  // Our RGB of `file` against netpbm's `reader` (to PPM).
  void JudgeNetpbm(const fs::path& file, const std::string& reader) {
    ASSERT_EQ(std::system((reader + " " + Quoted(file) + " > " + Quoted(At("out.ppm")) + " 2>/dev/null").c_str()), 0);
    exporter::judge::Ppm ppm;
    ASSERT_TRUE(exporter::judge::ReadPpm(At("out.ppm"), ppm));
    int w = 0, h = 0;
    const std::vector<uint8_t> ours = Ours(file, w, h);
    ASSERT_EQ(w, ppm.width);
    ASSERT_EQ(h, ppm.height);
    EXPECT_EQ(Rgb3(ours), ppm.rgb);
  }
  // Our RGBA of `file` against ImageMagick's (convert) or Pillow's.
  void JudgeRgba(const fs::path& file, bool pillow) {
    const std::string command =
        pillow ? "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                 "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                     Quoted(file) + " " + Quoted(At("out.rgba"))
               : "convert " + Quoted(file) + " -depth 8 rgba:" + Quoted(At("out.rgba"));
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
    int w = 0, h = 0;
    EXPECT_EQ(Ours(file, w, h), ReadBytes(At("out.rgba")));
  }
};

TEST_F(SimpleJudge, Os2BitmapsAsNetpbmWritesThem) {
  if (!HaveTool("ppmtobmp") || !HaveTool("bmptopnm")) GTEST_SKIP() << "netpbm is not installed";
  for (const auto& [colours, bpp] : {std::pair{2, 1}, {16, 4}, {200, 8}, {300, 24}}) {
    SCOPED_TRACE(std::to_string(bpp) + " bits");
    Source(37, 9, colours);
    const fs::path file = At("os2.bmp");
    ASSERT_EQ(std::system(("ppmtobmp -os2 -bpp " + std::to_string(bpp) + " " + Quoted(At("in.ppm")) + " > " +
                           Quoted(file) + " 2>/dev/null")
                              .c_str()),
              0);
    ASSERT_EQ(ReadBytes(file)[14], 12) << "an OS/2 header";
    JudgeNetpbm(file, "bmptopnm");
  }
}

// A 4-bit run-length BMP (ImageMagick writes only 8-bit runs, so it is made
// here: runs, literals of odd and even length, a row left short, the ends)
// read as ImageMagick reads it.
TEST_F(SimpleJudge, Rle4BitmapsAsImageMagickReadsThem) {
  if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  const int w = 13, h = 4;
  std::vector<uint8_t> data = {
      5, 0x12,                      // 1 2 1 2 1
      0, 5, 0x34, 0x56, 0x70, 0,    // literal 3 4 5 6 7, padded to a word
      3, 0xAB, 0, 0,                // a b a, end of line
      0, 4, 0xCD, 0xEF,             // literal c d e f
      9, 0x99, 0, 0,                // 9 x 9, end of line
      13, 0x77, 0, 0,               // a whole row of 7
      3, 0x88, 0, 0, 0, 1,          // 8 8 8, the rest of the row left, end of picture
  };
  std::vector<uint8_t> bmp(54 + 64, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bmp[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  put32(2, uint32_t(bmp.size() + data.size()));
  put32(10, 54 + 64);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  bmp[26] = 1, bmp[28] = 4;
  put32(30, 2);
  put32(34, uint32_t(data.size()));
  put32(46, 16);
  for (int i = 0; i < 16; ++i) {
    bmp[54 + size_t(i) * 4] = uint8_t(i * 16), bmp[55 + size_t(i) * 4] = uint8_t(255 - i * 16);
    bmp[56 + size_t(i) * 4] = uint8_t(i * 7);
  }
  bmp.insert(bmp.end(), data.begin(), data.end());
  WriteBytes(At("rle4.bmp"), bmp);
  JudgeRgba(At("rle4.bmp"), false);
  // And ImageMagick's own 8-bit runs.
  Source(29, 7, 40);
  ASSERT_EQ(std::system(("convert " + Quoted(At("in.ppm")) + " -compress RLE bmp3:" + Quoted(At("rle8.bmp"))).c_str()), 0);
  JudgeRgba(At("rle8.bmp"), false);
}

TEST_F(SimpleJudge, PcxLayoutsAsNetpbmWritesThem) {
  if (!HaveTool("ppmtopcx") || !HaveTool("pcxtoppm")) GTEST_SKIP() << "netpbm is not installed";
  struct Case {
    int colours;
    const char* options;
    int bits, planes;  // as the header says
  };
  for (const Case& c : {Case{4, "-packed", 2, 1}, Case{16, "-packed", 4, 1}, Case{2, "-packed", 1, 1},
                        Case{16, "-planes 4", 1, 4}, Case{100, "-8bit", 8, 1}}) {
    SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.colours));
    Source(23, 5, c.colours);
    const fs::path file = At("p.pcx");
    ASSERT_EQ(std::system(("ppmtopcx " + std::string(c.options) + " " + Quoted(At("in.ppm")) + " > " +
                           Quoted(file) + " 2>/dev/null")
                              .c_str()),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(bytes[3], c.bits);
    ASSERT_EQ(bytes[65], c.planes);
    JudgeNetpbm(file, "pcxtoppm");
  }
}

// A TGA stored from the top right opens the right way round, and grey with
// alpha keeps its alpha, as Pillow reads them.
TEST_F(SimpleJudge, TgaOriginsAndGreyWithAlpha) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow is not installed";
  const int w = 3, h = 2;
  const auto header = [&](uint8_t type, uint8_t bits, uint8_t descriptor) {
    std::vector<uint8_t> b(18, 0);
    b[2] = type, b[12] = w, b[14] = h, b[16] = bits, b[17] = descriptor;
    return b;
  };
  const uint8_t colours[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, {{255, 255, 0}, {0, 255, 255}, {9, 0, 255}}};
  for (const uint8_t descriptor : {0x00, 0x10, 0x20, 0x30}) {
    SCOPED_TRACE(int(descriptor));
    std::vector<uint8_t> tga = header(2, 24, descriptor);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int y = descriptor & 0x20 ? r : h - 1 - r, x = descriptor & 0x10 ? w - 1 - c : c;
        tga.insert(tga.end(), {colours[y][x][2], colours[y][x][1], colours[y][x][0]});
      }
    WriteBytes(At("o.tga"), tga);
    int rw = 0, rh = 0;
    const std::vector<uint8_t> ours = Ours(At("o.tga"), rw, rh);
    ASSERT_EQ(ours.size(), size_t(w * h * 4));
    EXPECT_EQ(ours[0], 255);  // red at the top left whatever the origin
    EXPECT_EQ(ours[1], 0);
    JudgeRgba(At("o.tga"), true);
  }
  std::vector<uint8_t> grey = header(3, 16, 0x28);
  grey.insert(grey.end(), {10, 255, 20, 128, 30, 0, 40, 255, 50, 64, 60, 200});
  WriteBytes(At("ga.tga"), grey);
  JudgeRgba(At("ga.tga"), true);
  int rw = 0, rh = 0;
  EXPECT_EQ(Ours(At("ga.tga"), rw, rh)[7], 128);
}

}  // namespace qrl::simple_pictures_judge_test
