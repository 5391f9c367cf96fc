#include "document/reference_images.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "document/tests/allocation_watch.h"
#include "document/tests/test_pictures.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

std::filesystem::path Temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("qrl_refimg_" + name);
}

void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ReferenceImages, PlacedBesideOrFittedOverThePicture) {
  struct Case {
    int w, h, W, H;
    bool over;
    float scale;
    int x, y;
  } cases[] = {
      {64, 32, 320, 200, false, 6.25f, 330, 0},
      {64, 32, 320, 200, true, 5.0f, 0, 20},
      {10, 10, 60, 40, false, 4.0f, 62, 0},  // the gap is at least 2
      {3, 1, 4, 4, true, 4.0f / 3.0f, 0, 1},  // (4 - 4/3) / 2 = 1.33 rounds to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.over ? " over" : " beside"));
    ReferenceImage r = MakeReferenceImage("a", std::vector<uint8_t>(size_t(c.w) * c.h * 4), c.w, c.h, c.W, c.H, c.over);
    EXPECT_FLOAT_EQ(r.scale, c.scale);
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
    EXPECT_NE(r.serial, 0u);
  }
  // Empty sizes move nothing; negative sizes are stored as 0.
  ReferenceImage r = MakeReferenceImage("b", {}, -5, 4, 320, 200, false);
  EXPECT_EQ(r.width, 0);
  EXPECT_EQ(r.scale, 1.0f);
  EXPECT_EQ(r.x, 0);
  r = MakeReferenceImage("c", std::vector<uint8_t>(16), 2, 2, 0, 200, true);
  EXPECT_EQ(r.scale, 1.0f);
}

TEST(ReferenceImages, FilesAreReadAsRgbaAndTooLargeOnesRefusedFromTheirHeader) {
  // A 3 x 2 picture made by ImageMagick, read back pixel for pixel.
  const auto png = Temp("small.png");
  const std::vector<uint8_t> raw = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128,
                                    1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255};
  WriteBytes(Temp("small.rgba"), raw);
  if (std::system(("convert -size 3x2 -depth 8 rgba:" + Temp("small.rgba").string() + " PNG32:" + png.string() +
                   " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick is not installed";
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(ReadReferencePicture(png, rgba, w, h, error)) << error;
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(rgba, raw);

  // A PNG whose header claims 9000 x 9000 is refused before any pixels are
  // made; so is a file that is no picture, and one that is not there.
  std::vector<uint8_t> big = EncodeClipboardPng(std::vector<uint8_t>(4), 1, 1);
  const uint8_t side[4] = {0, 0, 0x23, 0x28};  // 9000
  std::copy(side, side + 4, big.begin() + 16);
  std::copy(side, side + 4, big.begin() + 20);
  WriteBytes(Temp("big.png"), big);
  WriteBytes(Temp("text.png"), {'h', 'e', 'l', 'l', 'o'});
  struct Bad {
    std::string file, message;
  } bad[] = {{"big.png", "Couldn't read qrl_refimg_big.png as a picture."},
             {"text.png",
              "Couldn't read qrl_refimg_text.png as a picture: reference images are read from PNG and BMP pictures."},
             {"missing.png", "Couldn't open qrl_refimg_missing.png."}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.file);
    testing::AllocationWatch watch;
    EXPECT_FALSE(ReadReferencePicture(Temp(b.file), rgba, w, h, error));
    EXPECT_EQ(error, b.message);
    EXPECT_LT(watch.Largest(), size_t(1) << 20);
    EXPECT_TRUE(rgba.empty());
  }
}

// Only PNG and BMP pictures are read, and the file dialog offers only them;
// the kinds people try most get a sentence that names them.
TEST(ReferenceImages, OnlyTheKindsOfferedAreReadAndOthersAreNamed) {
  EXPECT_STREQ(kReferencePicturePattern, "*.png;*.bmp");
  EXPECT_STREQ(kReferencePictureFilter, "Pictures (*.png, *.bmp)");
  const std::vector<uint8_t> png = EncodeClipboardPng(std::vector<uint8_t>{10, 20, 30, 255}, 1, 1);
  // A 1 x 1 24-bit BMP: file header, information header, one padded row.
  std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              30, 20, 10, 0};
  const std::string tail = ", and reference images are read from PNG and BMP pictures.";
  struct Case {
    std::string file;
    std::vector<uint8_t> bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"one.png", png, ""},
      {"one.bmp", bmp, ""},
      {"photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "it is a JPEG picture"},
      {"anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "it is a GIF picture"},
      {"scan.tif", {'I', 'I', 42, 0, 8, 0, 0, 0}, "it is a TIFF picture"},
      {"scan2.tiff", {'M', 'M', 0, 42, 0, 0, 0, 8}, "it is a TIFF picture"},
      {"web.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}, "it is a WebP picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Temp(c.file), c.bytes);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    std::string error;
    const bool read = ReadReferencePicture(Temp(c.file), rgba, w, h, error);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 255}));
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, "Couldn't read qrl_refimg_" + c.file + ": " + c.error + tail);
    }
  }
}

TEST(ReferenceImages, PickingTakesTheUpperShownImageUnlessItsPixelIsClear) {
  auto d = testing::PalettePicture(8, 8, {{0, 0, 0}, {250, 0, 0}, {0, 0, 250}, {10, 10, 10}}, 1, 0);
  ReferenceImage lower = MakeReferenceImage("lower", std::vector<uint8_t>(4 * 4 * 4, 0), 4, 4, 1, 1, false);
  lower.x = lower.y = 0;
  lower.scale = 2;  // covers picture pixels 0..7
  for (size_t i = 0; i < lower.pixels.size(); i += 4) lower.pixels[i + 2] = 240, lower.pixels[i + 3] = 255;
  ReferenceImage upper = lower;
  upper.scale = 1;  // covers 0..3; its first pixel is clear, the rest red
  for (size_t i = 0; i < upper.pixels.size(); i += 4) upper.pixels[i] = 240, upper.pixels[i + 2] = 0;
  upper.pixels[3] = 0;
  d->references = {lower, upper};
  struct Case {
    int x, y;
    bool hit;
    Rgb colour;
  } cases[] = {{1, 1, true, {240, 0, 0}}, {0, 0, true, {0, 0, 240}}, {6, 6, true, {0, 0, 240}}, {9, 1, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Rgb got;
    EXPECT_EQ(ReferenceColourAt(*d, c.x, c.y, got), c.hit);
    if (c.hit) {
      EXPECT_EQ(got, c.colour);
    }
  }
  d->references[0].shown = d->references[1].shown = false;
  Rgb got;
  EXPECT_FALSE(ReferenceColourAt(*d, 1, 1, got));
  EXPECT_EQ(ReferenceAt(*d, 1, 1), -1);
  d->references[0].shown = true;
  EXPECT_EQ(ReferenceAt(*d, 7.5, 7.5), 0);
  EXPECT_EQ(ReferenceAt(*d, 8, 0), -1);

  // The see-through colour is never the pick, even when it is exact.
  EXPECT_EQ(NearestPickIndex(d->palettes[0].colours, Rgb{0, 0, 0}, 0), 3);
  EXPECT_EQ(NearestPickIndex(d->palettes[0].colours, Rgb{0, 0, 0}, -1), 0);
  EXPECT_EQ(NearestPickIndex({}, Rgb{9, 9, 9}, -1), 0);
}

}  // namespace
}  // namespace qrl
