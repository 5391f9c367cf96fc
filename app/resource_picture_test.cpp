// The program's own pictures decoded to premultiplied BGRA, checked against
// Pillow's premultiplied mode and its box filter.
#include "app/resource_picture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <sstream>

#include "document/tests/png_test_support.h"

namespace qrl {
namespace {

// Builds PNGs in memory, passes their bytes to DecodeResourcePicture and compares the BGRA it
// fills in with values from elsewhere. The first test also saves the PNG to disk, so that a small
// Python script run for each size limit reads the same picture. The second needs no Python: it
// uses an average worked out by hand, then input that must be refused. The generated pixels mix
// opaque and partly transparent ones, so a missing premultiply would show.
std::vector<unsigned char> TestPng(unsigned w, unsigned h) {
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  for (unsigned i = 0; i < w * h; ++i) {
    rgba[i * 4 + 0] = uint8_t(i * 37 + 11);
    rgba[i * 4 + 1] = uint8_t(i * 91 + 3);
    rgba[i * 4 + 2] = uint8_t(255 - i * 13);
    // Pixel 5 is opaque, pixel 1 has alpha 29, and pixel 9 wraps to 5 (261 - 256).
    rgba[i * 4 + 3] = uint8_t(i % 5 == 0 ? 255 : i * 29 % 256);
  }
  std::vector<unsigned char> png;
  lodepng::encode(png, rgba, w, h);
  return png;
}

TEST(ResourcePicture, MatchesPillowsPremultipliedBoxScaling) {
  testing::TempFolder dir("resource_picture");
  const std::vector<unsigned char> png = TestPng(10, 6);
  lodepng::save_file(png, (dir / "p.png").string());
  struct Case {
    int32_t limit;
    int32_t width, height;
  };
  // A limit of 0, or one no smaller than the longer side, keeps 10 x 6. Limit 2 scales the height
  // to 6 x 2 / 10 = 1.2, which becomes 1.
  const Case cases[] = {{0, 10, 6}, {20, 10, 6}, {10, 10, 6}, {5, 5, 3}, {2, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    ResourcePicture picture;
    ASSERT_TRUE(DecodeResourcePicture(png.data(), png.size(), c.limit, picture));
    ASSERT_EQ(picture.width, c.width);
    ASSERT_EQ(picture.height, c.height);
    ASSERT_EQ(picture.bgra.size(), size_t(c.width) * size_t(c.height) * 4);
    std::ostringstream script;
    // The conversion comes before the resize, so the box filter averages premultiplied values; the
    // print reorders RGBA to BGRA.
    script << "from PIL import Image\n"
           << "im = Image.open('" << (dir / "p.png").string() << "').convert('RGBa')\n"
           << "im = im.resize((" << c.width << ", " << c.height << "), Image.BOX)\n"
           << "print(' '.join(str(v) for p in im.getdata() for v in (p[2], p[1], p[0], p[3])))\n";
    // The unnamed stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(dir / "judge.py") << script.str();
    std::istringstream values(testing::RunCommand("/usr/bin/python3 " + testing::Quoted(dir / "judge.py")));
    std::vector<int> expected;
    for (int v; values >> v;) expected.push_back(v);
    ASSERT_EQ(expected.size(), picture.bgra.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_NEAR(int(picture.bgra[i]), expected[i], 1) << "byte " << i;
  }
}

TEST(ResourcePicture, UnevenShrinkWeighsPartsAndBadBytesAreRefused) {
  // Three opaque grey pixels 0, 90, 180 shrink to two: 0 x 2/3 + 90 x 1/3 and 90 x 1/3 + 180 x 2/3.
  std::vector<unsigned char> rgba = {0, 0, 0, 255, 90, 90, 90, 255, 180, 180, 180, 255};
  std::vector<unsigned char> png;
  lodepng::encode(png, rgba, 3, 1);
  ResourcePicture picture;
  ASSERT_TRUE(DecodeResourcePicture(png.data(), png.size(), 2, picture));
  EXPECT_EQ(picture.bgra, (std::vector<uint8_t>{30, 30, 30, 255, 150, 150, 150, 255}));

  ResourcePicture untouched;
  // The 7 is a mark: it changes if a refused decode writes to its output.
  untouched.width = 7;
  const uint8_t junk[] = {1, 2, 3};
  EXPECT_FALSE(DecodeResourcePicture(junk, sizeof junk, 0, untouched));
  EXPECT_FALSE(DecodeResourcePicture(nullptr, 0, 0, untouched));
  EXPECT_EQ(untouched.width, 7);
}

}  // namespace
}  // namespace qrl
