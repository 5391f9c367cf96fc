// Hostile picture files through the two ways the program reads a picture
// file, opening it and taking it as a reference image: each ends in one
// sentence (a frame off the screen opens at the screen's size), with no
// allocation much beyond the file itself.
#include <gtest/gtest.h>

#include "document/tests/allocation_watch.h"
#include "document/tests/png_test_support.h"
#include "export/ilbm_degas_test_support.h"
#include "export/platform_codecs.h"
#include "export/tests/tiny_tiff.h"
#include "formats/open_file.h"
#include "formats/reference_pictures.h"
#include "platform/tests/huge_png.h"

namespace qrl {
namespace {

using qrl::testing::TinyTiff;

// A GIF of a 1 x 1 screen, two colours, one image placed and sized as given
// with these bytes of picture data (minimum code size 2).
std::vector<uint8_t> BadPicturesGif(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                    std::vector<uint8_t> data) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','};
  for (uint16_t v : {left, top, width, height}) b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
  b.insert(b.end(), {0, 2, uint8_t(data.size())});
  b.insert(b.end(), data.begin(), data.end());
  b.insert(b.end(), {0, 0x3B});
  return b;
}

TEST(BadPictures, EachEndsInASentenceWithLittleMemory) {
  using namespace testing;
  TempFolder dir("bad_pictures");
  std::vector<uint8_t> rgb(64 * 48 * 3, 90), jpeg;
  std::string error;
  ASSERT_TRUE(codec::EncodeWithPlatform(codec::PlatformFormat::Jpeg, 64, 48, rgb, 0.9f, jpeg, error)) << error;
  jpeg.resize(jpeg.size() / 2);
  IffFile shortBody;
  shortBody.Add("BMHD", Bmhd(4096, 4096, 8, 0, 1));
  shortBody.Add("BODY", {0x81, 0, 0x81, 0});
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    bool opens;  // at the screen's size, 1 x 1
  } cases[] = {
      {"huge.png", test::PngClaiming(100000, 100000), false},
      {"huge.tif", TinyTiff({{256, 4, 1, 100000}, {257, 4, 1, 100000}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                    {273, 4, 1, 8}, {277, 3, 1, 1}, {279, 4, 1, 64}}),
       false},
      {"cut.jpg", jpeg, false},
      // After a clear code (4), code 7 is past the table.
      {"past.gif", BadPicturesGif(0, 0, 1, 1, {0x04 | 7 << 3}), false},
      {"off.gif", BadPicturesGif(60000, 60000, 65535, 65535, {0x04 | 5 << 3}), true},
      {"short.iff", shortBody.Bytes(), false},
      {"strips.tif", TinyTiff({{256, 4, 1, 16}, {257, 4, 1, 16}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                      {273, 4, 0x40000000u, 8}, {277, 3, 1, 1}, {278, 4, 1, 1},
                                      {279, 4, 0x40000000u, 8}}),
       false},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(dir / c.file, c.bytes);
    size_t largest = 0;
    std::unique_ptr<Document> doc;
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    std::string opened, referenced;
    bool asReference = false;
    {
      AllocationWatch watch;
      doc = OpenDocumentFile(dir / c.file, opened, nullptr, nullptr);
      asReference = ReadReferencePicture(dir / c.file, rgba, w, h, referenced);
      largest = watch.Largest();
    }
    EXPECT_LE(largest, c.bytes.size() + 256 * 1024);
    if (c.opens) {
      ASSERT_TRUE(doc) << opened;
      EXPECT_EQ(doc->width * doc->height, 1);
      EXPECT_TRUE(asReference) << referenced;
      EXPECT_EQ(rgba.size(), 4u);
      continue;
    }
    EXPECT_FALSE(doc);
    EXPECT_FALSE(asReference);
    EXPECT_TRUE(rgba.empty());
    // One sentence each.
    for (const std::string& s : {opened, referenced}) {
      ASSERT_FALSE(s.empty());
      EXPECT_EQ(s.back(), '.') << s;
      EXPECT_EQ(s.find(". "), std::string::npos) << s;
    }
    EXPECT_EQ(referenced, "Couldn't read " + std::string(c.file) + " as a picture.");
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace qrl
