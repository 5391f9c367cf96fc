#include "retro/coco_encoders.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace coco_detail {

const char* const kCocoScreenWhat = "A Dragon or CoCo screen";
const char* const kCocoScreenSizes = "256 x 192, 128 x 192, 128 x 96, or 64 x 32 big pixels (Semigraphics 4)";

bool IsArtifactMode(std::string_view modeName) { return modeName.find("artifact") != std::string_view::npos; }

// Whether a 128-wide picture outside an artifact mode takes 2 bits a pixel:
// an odd PMODE in the mode's name says so, an even one says 1 bit; without a
// number, more than two colours (used, or in the palette) do.
bool CocoTwoBitsFor128(const Image& image, std::string_view modeName) {
  const int32_t pmode = ModeNumberAfter(modeName, "PMODE");
  if (pmode >= 0) return pmode % 2 == 1;
  return std::max<size_t>(size_t(CountUsedColours(image)), image.palette.size()) > 2;
}

// 512 characters, 32 a row for 16 rows. A character's four pixels (2 x 2)
// set bits 3 (top left) to 0 (bottom right) where they aren't black, and its
// colour code comes from the last of them that isn't black.
bool WriteSemigraphics4(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  // Black, then the chip's eight colours in the order of their codes.
  const std::vector<Rgb> table = MachineColours("Dragon", "32 / 64");
  ColourMap map{};
  MapToModeColours(image, 9, &table, map, error);
  out.assign(512, 0);
  int32_t clashes = 0;
  for (int32_t row = 0; row < 16; ++row) {
    for (int32_t column = 0; column < 32; ++column) {
      const uint8_t* top = image.pixels.data() + size_t(row * 2) * size_t(image.width) + size_t(column * 2);
      const uint8_t* bottom = top + image.width;
      const int32_t quarters[4] = {map[top[0]], map[top[1]], map[bottom[0]], map[bottom[1]]};
      int32_t bits = 0;
      int32_t colour = 0;
      for (int32_t q = 0; q < 4; ++q) {
        if (quarters[q] == 0) continue;
        bits |= 8 >> q;
        colour = quarters[q];
      }
      bool clash = false;
      for (const int32_t quarter : quarters) clash = clash || (quarter != 0 && quarter != colour);
      clashes += clash ? 1 : 0;
      const int32_t code = colour == 0 ? 0 : ((colour - 1) & 7) << 4;
      out[size_t(row * 32 + column)] = uint8_t(0x80 | code | bits);
    }
  }
  if (clashes > 0) {
    out.clear();
    error = CellClashMessage(clashes, "one colour and black per 2 x 2 character");
    return false;
  }
  return true;
}

}  // namespace coco_detail

bool WriteCocoScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  const std::string modeName = ScreenModeName(image);
  const bool artifact = IsArtifactMode(modeName);
  if (image.width == 64 && image.height == 32) return WriteSemigraphics4(image, out, error);
  const bool full = image.width == 256 && image.height == 192;
  const bool tall = image.width == 128 && image.height == 192;
  const bool low = image.width == 128 && image.height == 96 && !artifact;
  if (!full && !tall && !low) {
    error = ScreenSizeMessage(kCocoScreenWhat, kCocoScreenSizes, image);
    return false;
  }
  ColourMap map{};
  int32_t bits = 1;
  if (artifact) {
    // Black, blue, orange and white: the 256-wide screen writes each pixel's
    // low bit (PackPixels masks it), the 128-wide one both bits.
    const std::vector<Rgb> table = MachineColours("Tandy", "Color Computer 1 / 2", "PMODE 4 artifact");
    MapToModeColours(image, 4, &table, map, error);
    bits = full ? 1 : 2;
  } else {
    bits = full ? 1 : (CocoTwoBitsFor128(image, modeName) ? 2 : 1);
    if (!MapToModeColours(image, 1 << bits, nullptr, map, error)) return false;
  }
  out = PackPixels(image, map, bits);
  return true;
}

int32_t PmodeForLoader(const Image& image, int32_t& colourSet) {
  using namespace coco_detail;
  const std::string modeName = ScreenModeName(image);
  const bool artifact = IsArtifactMode(modeName);
  const auto has = [&modeName](const char* word) { return modeName.find(word) != std::string::npos; };
  colourSet = has("buff") || has("cyan") || artifact ? 1 : 0;
  if (image.width == 64 && image.height == 32) {
    colourSet = 0;
    return -1;
  }
  if ((image.width == 256 && image.height == 192) || artifact) return 4;
  if (image.width == 128 && (image.height == 192 || image.height == 96))
    return (CocoTwoBitsFor128(image, modeName) ? 1 : 0) + (image.height == 192 ? 2 : 0);
  return -2;
}

std::array<uint8_t, kCocoViewerSize> CocoViewerCode(int32_t pmode, int32_t colourSet, uint16_t screenStart) {
  std::array<uint8_t, kCocoViewerSize> code{};
  size_t at = 0;
  const auto put = [&code, &at](std::initializer_list<int32_t> bytes) {
    for (const int32_t b : bytes) code[at++] = uint8_t(b);
  };
  // The video chip's mode bits (A/G, GM2-GM0, CSS) in bits 7-3 of $FF22.
  int32_t video = pmode >= 0 ? ((pmode + 3) | 8) << 4 : 0;
  if (colourSet == 1) video |= 0x08;
  // The address generator's display mode: 6 for the 6 KB screens.
  const int32_t sam = pmode < 0 ? 0 : (pmode == 4 ? 6 : pmode + 3);
  const int32_t offset = screenStart / 512;
  put({0x1A, 0x50});                                    // ORCC #$50
  put({0xB6, 0xFF, 0x22, 0x84, 0x07, 0x8A, video});     // LDA $FF22; ANDA #$07; ORA #video
  put({0xB7, 0xFF, 0x22});                              // STA $FF22
  // Each bit of the address generator is set by a write to the odd address
  // of its pair and cleared by one to the even address.
  for (int32_t i = 0; i < 3; ++i) put({0xB7, 0xFF, 0xC0 + 2 * i + ((sam >> i) & 1)});
  for (int32_t i = 0; i < 7; ++i) put({0xB7, 0xFF, 0xC6 + 2 * i + ((offset >> i) & 1)});
  put({0x20, 0xFE});  // BRA *
  return code;
}

}  // namespace qrl::exporter
