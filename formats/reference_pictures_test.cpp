// Reference pictures read from files: every picture kind through the
// registry's entries, by their opening bytes or their names, and a sentence
// for everything else.
#include "formats/reference_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "document/tests/allocation_watch.h"
#include "document/picture_import.h"
#include "document/tests/png_test_support.h"
#include "export/ilbm_degas_test_support.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

std::filesystem::path Temp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("qrl_refimg_" + name);
}

void WriteFileBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(ReferenceImages, FilesAreReadAsRgbaAndTooLargeOnesRefusedFromTheirHeader) {
  // A 3 x 2 picture made by ImageMagick, read back pixel for pixel.
  const auto png = Temp("small.png");
  const std::vector<uint8_t> raw = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128,
                                    1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 255};
  WriteFileBytes(Temp("small.rgba"), raw);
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
  WriteFileBytes(Temp("big.png"), big);
  WriteFileBytes(Temp("text.png"), {'h', 'e', 'l', 'l', 'o'});
  WriteFileBytes(Temp("text.dat"), {'h', 'e', 'l', 'l', 'o'});
  struct Bad {
    std::string file, message;
  } bad[] = {{"big.png", "Couldn't read qrl_refimg_big.png as a picture."},
             {"text.png", "Couldn't read qrl_refimg_text.png as a picture."},
             {"text.dat",
              "Couldn't read qrl_refimg_text.dat as a picture: reference images are read from PNG, GIF, JPEG, TIFF, "
              "WebP, HEIC, BMP, PCX, TGA, PPM, PGM, IFF and Degas pictures, and Spectrum, Next and C64 files."},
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

// Pictures are read known by their opening bytes, and the file dialog
// offers every kind that opens; a damaged picture gets the plain sentence.
TEST(ReferenceImages, OnlyTheKindsOfferedAreReadAndOthersAreNamed) {
  EXPECT_EQ(ReferencePictureFilter().patterns, kReferencePicturePattern);
  EXPECT_EQ(ReferencePictureFilter().label, kReferencePictureFilter);
  for (const char* kind : {"*.png;", "*.jpg;", "*.gif;", "*.pcx;", "*.tga;", "*.ppm;", "*.iff;", "*.pi1;", "*.scr;"})
    EXPECT_NE(std::string(kReferencePicturePattern).find(kind), std::string::npos) << kind;
  const std::vector<uint8_t> png = EncodeClipboardPng(std::vector<uint8_t>{10, 20, 30, 255}, 1, 1);
  // A 1 x 1 24-bit BMP: file header, information header, one padded row.
  std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              30, 20, 10, 0};
  // A 1 x 1 TIFF of the same colour, uncompressed, and the same named .dat:
  // its opening bytes tell the kind.
  const std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0,                        //
                                     0, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                       // width 1
                                     1, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                       // height 1
                                     2, 1, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,                       // 8 bits
                                     6, 1, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                       // RGB
                                     17, 1, 4, 0, 1, 0, 0, 0, 110, 0, 0, 0,                    // strip at 110
                                     21, 1, 3, 0, 1, 0, 0, 0, 3, 0, 0, 0,                      // 3 samples
                                     22, 1, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                      // rows a strip
                                     23, 1, 4, 0, 1, 0, 0, 0, 3, 0, 0, 0,                      // strip bytes
                                     0, 0, 0, 0, 10, 20, 30};
  struct Case {
    std::string file;
    std::vector<uint8_t> bytes;
    std::string error;  // empty: read
  } cases[] = {
      {"one.png", png, ""},
      {"one.bmp", bmp, ""},
      {"one.tif", tiff, ""},
      {"one.dat", tiff, ""},
      {"photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "as a picture."},
      {"anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, "as a picture."},
      {"scan.tif", {'I', 'I', 42, 0, 8, 0, 0, 0}, "as a picture."},
      {"scan2.tiff", {'M', 'M', 0, 42, 0, 0, 0, 8}, "as a picture."},
      {"web.webp", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'}, "as a picture."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFileBytes(Temp(c.file), c.bytes);
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    std::string error;
    const bool read = ReadReferencePicture(Temp(c.file), rgba, w, h, error);
    if (c.error.empty()) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(rgba, (std::vector<uint8_t>{10, 20, 30, 255}));
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, "Couldn't read qrl_refimg_" + c.file + " " + c.error);
    }
  }
}

// A HAM picture keeps its every colour as a reference image even while full
// colour pictures are told to open as palette pictures of two colours.
TEST(ReferenceImages, HamPicturesKeepEveryColour) {
  using namespace testing;
  const int width = 640;
  IffFile f;
  f.Add("BMHD", Bmhd(width, 1, 6));
  std::vector<uint32_t> base;
  for (uint32_t i = 0; i < 16; ++i) base.push_back(0x111111u * i);
  f.Add("CMAP", Cmap(base));
  f.Add("CAMG", Be32Bytes(0x800));
  // Red, green and blue modified in turn to levels from a fixed sequence:
  // hundreds of colours.
  std::vector<uint8_t> ham;
  uint32_t x = 1;
  for (int i = 0; i < width; ++i) {
    x = x * 1103515245u + 12345u;
    ham.push_back(uint8_t((i % 3 == 0 ? 0x20 : i % 3 == 1 ? 0x30 : 0x10) | (x >> 16 & 15)));
  }
  f.Add("BODY", IlbmRows(ham, width, 1, 6));
  WriteFileBytes(Temp("ham.iff"), f.Bytes());
  const PictureImportOptions saved = PictureImport();
  PictureImport().keepTrueColour = false;
  PictureImport().colours = 2;
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  std::string error;
  const bool read = ReadReferencePicture(Temp("ham.iff"), rgba, w, h, error);
  EXPECT_FALSE(PictureImport().keepTrueColour);
  EXPECT_EQ(PictureImport().colours, 2);
  PictureImport() = saved;
  ASSERT_TRUE(read) << error;
  ASSERT_EQ(rgba.size(), size_t(width) * 4);
  std::set<uint32_t> colours;
  for (size_t i = 0; i < rgba.size(); i += 4) colours.insert(uint32_t(rgba[i]) << 16 | rgba[i + 1] << 8 | rgba[i + 2]);
  EXPECT_GT(colours.size(), 500u);
  // The first pixel: base colour 0 with red set to its level, 17 a step.
  EXPECT_EQ(rgba[0] % 17, 0);
  EXPECT_EQ(rgba[1], 0);
}

// Every kind that opens is read as a reference image to the pixels outside
// tools decode: Pillow reads the common kinds ImageMagick writes (a GIF's
// first frame, see-through only where the GIF says so), netpbm the IFF and
// Degas pictures it writes. The picture holds three colours on a 4 x 2
// screen (320 x 200 for the Degas one).
TEST(ReferenceImages, EveryKindThatOpensReadsToTheJudgesPixels) {
  using testing::Quoted;
  using testing::RunCommand;
  testing::TempFolder dir("refimg_kinds");
  const std::string at = "cd " + Quoted(dir.path()) + " && ";
  int status = -1;
  RunCommand(at + "/usr/bin/python3 -c 'import PIL' && "
                  "convert -size 4x2 'xc:rgb(10,20,30)' -fill 'rgb(200,0,0)' -draw 'point 1,0' "
                  "-fill 'rgb(0,120,255)' -draw 'point 2,1' -depth 8 src.ppm && "
                  "convert src.ppm a.pcx && convert src.ppm a.tga && convert src.ppm a.pgm && "
                  "convert src.ppm '(' src.ppm -negate ')' a.gif && "
                  "convert src.ppm -transparent 'rgb(200,0,0)' clear.gif && "
                  "ppmtoilbm src.ppm > a.iff 2>/dev/null && "
                  "convert -size 320x200 xc:black -fill red -draw 'rectangle 0,0 10,10' -fill white "
                  "-draw 'point 319,199' -depth 8 big.ppm && ppmtopi1 big.ppm > a.pi1 2>/dev/null",
             &status);
  if (status != 0) GTEST_SKIP() << "Pillow, ImageMagick or netpbm is not installed";
  const std::string pillow =
      "/usr/bin/python3 -c 'import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert(\"RGBA\").tobytes())' ";
  const std::string netpbm = " 2>/dev/null | convert ppm:- -depth 8 rgba:-";
  for (const char* file : {"src.ppm", "a.pcx", "a.tga", "a.pgm", "a.gif", "clear.gif", "a.iff", "a.pi1"}) {
    SCOPED_TRACE(file);
    const std::string name = file;
    const std::string judge = name == "a.iff"   ? "ilbmtoppm a.iff" + netpbm
                              : name == "a.pi1" ? "pi1toppm a.pi1" + netpbm
                                                : pillow + name;
    const std::string judged = RunCommand(at + judge);
    std::vector<uint8_t> want(judged.begin(), judged.end());
    for (size_t i = 0; i + 3 < want.size(); i += 4)
      if (want[i + 3] == 0) want[i] = want[i + 1] = want[i + 2] = 0;  // see-through is transparent black
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(ReadReferencePicture(dir / file, rgba, w, h, error)) << error;
    ASSERT_EQ(size_t(w) * size_t(h) * 4, want.size());
    EXPECT_EQ(rgba, want);
  }
}

}  // namespace
}  // namespace qrl
