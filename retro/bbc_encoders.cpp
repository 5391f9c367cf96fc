#include "retro/bbc_encoders.h"

#include <algorithm>
#include <array>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace bbc_detail {

constexpr int32_t kTeletextColumns = 40;
constexpr int32_t kTeletextRows = 25;
constexpr uint8_t kTeletextSpace = 32;
constexpr uint8_t kGraphicsColour = 0x90;  // + colour 1-7: mosaics in that colour from here on
constexpr uint8_t kMosaic = 0xA0;          // + the bits of the blocks shown

// The bit of each block of a character, in reading order: top-left,
// top-right, middle-left, middle-right, bottom-left, bottom-right.
constexpr std::array<uint8_t, 6> kBlockBits = {1, 2, 4, 8, 16, 64};

// The picture's width in the bitmap mode `mode`; 0 for other numbers.
int32_t BbcModeWidth(int32_t mode) {
  switch (mode) {
    case 0:
      return 640;
    case 1:
    case 4:
      return 320;
    case 2:
    case 5:
      return 160;
    default:
      return 0;
  }
}

int32_t BbcBitsAPixel(int32_t mode) { return mode == 0 || mode == 4 ? 1 : mode == 2 ? 4 : 2; }

}  // namespace bbc_detail

std::vector<Rgb> BbcColours() { return MachineColours("Acorn", "BBC Micro / Electron"); }

int32_t BbcModeName(const Image& image) {
  if (image.width == 80 && image.height == 75) return 7;
  if (image.height != 256) return -1;
  const int32_t named = ModeNumberAfter(ScreenModeName(image), "Mode");
  if (named >= 0 && bbc_detail::BbcModeWidth(named) == image.width) return named;
  const size_t colours = std::max(size_t(CountUsedColours(image)), image.palette.size());
  switch (image.width) {
    case 160:
      return colours < 5 ? 5 : 2;
    case 320:
      return colours < 3 ? 4 : 1;
    case 640:
      return 0;
    default:
      return -1;
  }
}

bool WriteTeletextScreen(const Image& image, std::vector<uint8_t>& out, int32_t& count, std::string& error) {
  using namespace bbc_detail;
  out.clear();
  count = 0;
  if (image.width != 80 || image.height != 75) {
    error = ScreenSizeMessage("A mode 7 (teletext) screen", "exactly 80 x 75 mosaic blocks", image);
    return false;
  }
  const std::vector<Rgb> table = BbcColours();
  ColourMap map{};
  MapToModeColours(image, 8, &table, map, error);
  out.assign(size_t(kTeletextColumns * kTeletextRows), kTeletextSpace);
  for (int32_t r = 0; r < kTeletextRows; ++r) {
    uint8_t* row = out.data() + size_t(r * kTeletextColumns);
    int32_t current = -1;  // no graphics colour yet
    bool previousBlank = false;
    for (int32_t c = 0; c < kTeletextColumns; ++c) {
      std::array<int32_t, 6> blocks{};
      std::array<int32_t, 8> counts{};
      for (size_t b = 0; b < blocks.size(); ++b) {
        const int32_t x = 2 * c + int32_t(b % 2);
        const int32_t y = 3 * r + int32_t(b / 2);
        blocks[b] = map[image.pixels[size_t(y) * size_t(image.width) + size_t(x)]] & 7;
        ++counts[size_t(blocks[b])];
      }
      int32_t colour = 0;  // the most used colour other than black, the lower on ties
      int32_t kinds = 0;
      for (int32_t k = 1; k < 8; ++k) {
        if (counts[size_t(k)] == 0) continue;
        ++kinds;
        if (colour == 0 || counts[size_t(k)] > counts[size_t(colour)]) colour = k;
      }
      if (colour == 0) {
        previousBlank = true;
        continue;
      }
      // A character is counted once, however many ways it differs.
      bool differs = kinds > 1;
      bool drawn = true;
      if (colour != current) {
        if (previousBlank) {
          row[c - 1] = uint8_t(kGraphicsColour + colour);
        } else {
          row[c] = uint8_t(kGraphicsColour + colour);
          drawn = false;
          differs = true;
        }
        current = colour;
      }
      if (drawn) {
        uint8_t bits = 0;
        for (size_t b = 0; b < blocks.size(); ++b)
          if (blocks[b] == colour) bits |= kBlockBits[b];
        row[c] = uint8_t(kMosaic + bits);
      }
      if (differs) ++count;
      previousBlank = false;
    }
  }
  return true;
}

bool WriteBbcScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  using namespace bbc_detail;
  out.clear();
  const int32_t mode = BbcModeName(image);
  if (mode == 7) {
    int32_t count = 0;
    return WriteTeletextScreen(image, out, count, error);
  }
  if (mode < 0) {
    error = ScreenSizeMessage("A BBC Micro screen", "640, 320 or 160 x 256 (modes 0, 1, 4, 2 and 5)", image);
    return false;
  }
  const int32_t bits = BbcBitsAPixel(mode);
  ColourMap map{};
  if (!MapToModeColours(image, 1 << bits, nullptr, map, error)) {
    if (mode != 2) return false;
    // Mode 2's sixteen logical colours start as the eight physical ones (and
    // their flashing pairs): colours beyond go to the nearest of the eight.
    const std::vector<Rgb> table = BbcColours();
    MapToModeColours(image, 16, &table, map, error);
    error.clear();
  }
  const int32_t perByte = 8 / bits;
  const size_t lineBytes = size_t(bits * image.width / 8);
  out.assign(lineBytes * 256, 0);
  const uint8_t mask = uint8_t((1u << bits) - 1);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* pixels = image.pixels.data() + size_t(y) * size_t(image.width);
    const size_t lineStart = size_t(y / 8) * lineBytes * 8 + size_t(y % 8);
    for (int32_t x = 0; x < image.width; ++x) {
      const uint32_t c = uint32_t(map[pixels[x]]) & mask;
      const int32_t f = x % perByte;
      // The pixel's bits from its highest, each in its own group of
      // `perByte` bits counted from the top of the byte.
      uint32_t placed = 0;
      for (int32_t bit = 0; bit < bits; ++bit)
        if (c & (1u << bit)) placed |= 1u << (7 - f - (bits - 1 - bit) * perByte);
      out[lineStart + size_t(x / perByte) * 8] |= uint8_t(placed);
    }
  }
  return true;
}

}  // namespace qrl::exporter
