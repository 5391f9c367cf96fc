// Reference pictures read from files: PNG and BMP through the registry's
// entries, by their opening bytes, and a sentence for everything else.
#include "formats/reference_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "document/tests/allocation_watch.h"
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
  struct Bad {
    std::string file, message;
  } bad[] = {{"big.png", "Couldn't read qrl_refimg_big.png as a picture."},
             {"text.png",
              "Couldn't read qrl_refimg_text.png as a picture: reference images are read from PNG, BMP, JPEG, TIFF, WebP "
       "and HEIC pictures."},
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

// PNG, BMP, JPEG, TIFF, WebP and HEIC pictures are read, known by their
// opening bytes, and the file dialog offers only them; a GIF gets a sentence
// that names it, a damaged picture of a kind read the plain one.
TEST(ReferenceImages, OnlyTheKindsOfferedAreReadAndOthersAreNamed) {
  EXPECT_STREQ(kReferencePicturePattern, "*.png;*.bmp;*.jpg;*.jpeg;*.tif;*.tiff;*.webp;*.heic;*.heif");
  EXPECT_STREQ(kReferencePictureFilter,
               "Pictures (*.png, *.bmp, *.jpg, *.jpeg, *.tif, *.tiff, *.webp, *.heic, *.heif)");
  EXPECT_EQ(ReferencePictureFilter().patterns, kReferencePicturePattern);
  EXPECT_EQ(ReferencePictureFilter().label, kReferencePictureFilter);
  const std::vector<uint8_t> png = EncodeClipboardPng(std::vector<uint8_t>{10, 20, 30, 255}, 1, 1);
  // A 1 x 1 24-bit BMP: file header, information header, one padded row.
  std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                              1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              30, 20, 10, 0};
  const std::string tail = ", and reference images are read from PNG, BMP, JPEG, TIFF, WebP and HEIC pictures.";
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
      {"anim.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, ": it is a GIF picture"},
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
      const bool named = c.error[0] == ':';
      EXPECT_EQ(error, "Couldn't read qrl_refimg_" + c.file + (named ? c.error + tail : " " + c.error));
    }
  }
}

}  // namespace
}  // namespace qrl
