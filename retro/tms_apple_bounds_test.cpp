// The TMS9918 and Apple II encoders on awkward pictures: sizes around their
// own and the small odd ones, palettes empty, of one colour or 256, pixels
// using every colour number (past the palette's end too). Each call gives
// bytes and no error, or one sentence and no bytes; the sanitizer build
// catches any read outside the picture or its palette.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "retro/apple2_encoders.h"
#include "retro/tms9918_encoders.h"

namespace qrl::exporter::tms_apple_bounds {

using Bytes = std::vector<uint8_t>;
using Encode = std::function<bool(const Image&, Bytes&, std::string&)>;

Encode BothTables(bool (*encode)(const Image&, Bytes&, Bytes&, std::string&)) {
  return [encode](const Image& image, Bytes& out, std::string& error) {
    Bytes second{7};
    const bool ok = encode(image, out, second, error);
    // Refused, nothing; written, both tables (or neither, for no sprites).
    EXPECT_EQ(second.empty(), !ok || out.empty());
    return ok;
  };
}

TEST(TmsAppleBounds, AwkwardPicturesGiveBytesOrASentence) {
  struct Target {
    const char* name;
    int32_t width, height;
    Encode encode;
  } targets[] = {
      {"Graphics II", 256, 192, BothTables(WriteTmsScreen)},
      {"screen 2 file", 256, 192, WriteMsxScreen2File},
      {"MSX tape", 256, 192, [](const Image& i, Bytes& o, std::string& e) { return WriteMsxTape(i, "", o, e); }},
      {"sprites", 32, 32, BothTables(WriteTmsSprites)},
      {"multicolour", 64, 48, BothTables(WriteTmsMulticolour)},
      {"hi-res", 280, 192, WriteAppleHiRes},
      {"lo-res", 40, 48, WriteAppleLoRes},
      {"double hi-res", 140, 192, WriteAppleDoubleHiRes},
  };
  for (const Target& t : targets) {
    std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 0}, {1, 1}, {16, 16}, {17, 15}, {0, 16}, {16, 0}};
    for (int32_t dw = -1; dw <= 1; ++dw)
      for (int32_t dh = -1; dh <= 1; ++dh)
        if (dw == 0 || dh == 0) sizes.push_back({t.width + dw, t.height + dh});
    for (const auto& size : sizes) {
      for (const int32_t colours : {0, 1, 256}) {
        for (const bool spread : {false, true}) {
          SCOPED_TRACE(std::string(t.name) + " " + std::to_string(size.first) + " x " + std::to_string(size.second) +
                       ", " + std::to_string(colours) + " colours" + (spread ? ", every number" : ""));
          Image image;
          image.width = size.first;
          image.height = size.second;
          image.pixels.assign(size_t(size.first) * size_t(size.second), 0);
          if (spread)
            for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * 7 + i / 13) & 255);
          for (int32_t i = 0; i < colours; ++i)
            image.palette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
          Bytes out{1, 2, 3};
          std::string error;
          const bool ok = t.encode(image, out, error);
          const bool ownSize = size.first == t.width && size.second == t.height;
          if (ok) {
            EXPECT_TRUE(error.empty()) << error;
            EXPECT_EQ(out.empty(), size.first * size.second == 0);
          } else {
            EXPECT_TRUE(out.empty());
            EXPECT_GT(error.size(), 2u);
            EXPECT_TRUE(std::isupper(uint8_t(error.front())) || std::isdigit(uint8_t(error.front()))) << error;
            EXPECT_EQ(error.back(), '.') << error;
          }
          // Pictures of one colour number always fit their own screen.
          if (ownSize && !spread) {
            EXPECT_TRUE(ok) << error;
          }
        }
      }
    }
  }
}

}  // namespace qrl::exporter::tms_apple_bounds
