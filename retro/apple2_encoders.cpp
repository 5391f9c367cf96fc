/*
 * Turns indexed pictures into Apple II screen memory for hi-res, lo-res and double hi-res. Each
 * writer empties its output, checks the exact size, maps the palette to machine colours and places
 * bits in a zeroed page, following the machine's interleaved line order. Only hi-res can refuse a
 * picture for its colours; pixels on columns that cannot show them are not refused there, but
 * CountAppleColumnClashes counts them.
 */
#include "retro/apple2_encoders.h"

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace {

// The 192 lines of 40 bytes use 7680 of these; the gaps between them stay 0.
constexpr size_t kAppleHiResPageBytes = 8192;
constexpr size_t kAppleLoResPageBytes = 1024;

// Hi-res colour numbers.
constexpr int32_t kAppleGreen = 1;
constexpr int32_t kAppleViolet = 2;
constexpr int32_t kAppleWhite = 3;
constexpr int32_t kAppleOrange = 5;
constexpr int32_t kAppleBlue = 6;
// Lights the same dots as the other white. Numbers 0 and 4 have no name here and leave their dots
// dark.
constexpr int32_t kAppleWhiteToo = 7;

size_t AppleHiResLineStart(int32_t y) { return size_t((y % 8) * 1024 + ((y / 8) % 8) * 128 + (y / 64) * 40); }

// The same interleaving for text rows: row 9 starts at 128 + 40 = 168.
size_t AppleTextRowStart(int32_t row) { return size_t((row % 8) * 128 + (row / 8) * 40); }

// The palette mapped by nearest colour to `table` (all 0 for an empty one).
ColourMap AppleColourMap(const Image& image, const std::vector<Rgb>& table) {
  ColourMap map{};
  std::string ignored;
  MapToModeColours(image, int32_t(table.size()), &table, map, ignored);
  return map;
}

ColourMap AppleHiResColourMap(const Image& image) {
  return AppleColourMap(image, MachineColours("Apple", "II", "Hi-res"));
}

ColourMap AppleLoResColourMap(const Image& image) { return AppleColourMap(image, MachineColours("Apple", "II")); }

// Black and white belong to neither pair, so they can share a byte with either.
bool AppleIsGreenOrViolet(int32_t colour) { return colour == kAppleGreen || colour == kAppleViolet; }
bool AppleIsOrangeOrBlue(int32_t colour) { return colour == kAppleOrange || colour == kAppleBlue; }

// Whether a pixel of this hi-res colour at column x lights its dot: white
// always, violet and blue on even columns, green and orange on odd ones.
bool AppleDotLit(int32_t colour, int32_t x) {
  if (colour == kAppleWhite || colour == kAppleWhiteToo) return true;
  if (colour == kAppleViolet || colour == kAppleBlue) return x % 2 == 0;
  if (colour == kAppleGreen || colour == kAppleOrange) return x % 2 == 1;
  return false;
}

// Whether a coloured pixel sits on a column where its colour can't show.
bool AppleWrongColumn(int32_t colour, int32_t x) {
  if (colour == kAppleViolet || colour == kAppleBlue) return x % 2 == 1;
  if (colour == kAppleGreen || colour == kAppleOrange) return x % 2 == 0;
  return false;
}

}  // namespace

bool WriteAppleHiRes(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width != 280 || image.height != 192) {
    error = ScreenSizeMessage("An Apple II hi-res screen", "exactly 280 x 192", image);
    return false;
  }
  const ColourMap map = AppleHiResColourMap(image);
  out.assign(kAppleHiResPageBytes, 0);
  int32_t clashes = 0;
  for (int32_t y = 0; y < 192; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * 280;
    uint8_t* line = out.data() + AppleHiResLineStart(y);
    for (int32_t j = 0; j < 40; ++j) {
      uint8_t byte = 0;
      bool greenOrViolet = false, orangeOrBlue = false;
      for (int32_t k = 0; k < 7; ++k) {
        // The column is counted across the whole screen because seven is odd: the first pixel of
        // byte 1 is column 7, where violet stays dark though it would light at column 0. The
        // leftmost pixel goes into bit 0.
        const int32_t x = j * 7 + k;
        const int32_t colour = map[row[x]];
        if (AppleDotLit(colour, x)) byte |= uint8_t(1u << k);
        greenOrViolet = greenOrViolet || AppleIsGreenOrViolet(colour);
        orangeOrBlue = orangeOrBlue || AppleIsOrangeOrBlue(colour);
      }
      if (orangeOrBlue) byte |= 0x80;  // the palette bit
      // Counted once a byte, however many pixels are involved, and the scan goes on so that the
      // message can give the total.
      if (greenOrViolet && orangeOrBlue) ++clashes;
      line[j] = byte;
    }
  }
  if (clashes != 0) {
    out.clear();
    error = CellClashMessage(clashes, "green and violet, or orange and blue, per 7 pixels");
    return false;
  }
  return true;
}

// A picture of the wrong size also gives 0, so that result alone does not show that its colours
// fit.
int32_t CountAppleColumnClashes(const Image& image) {
  if (image.width != 280 || image.height != 192) return 0;
  const ColourMap map = AppleHiResColourMap(image);
  int32_t count = 0;
  for (int32_t y = 0; y < 192; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * 280;
    for (int32_t x = 0; x < 280; ++x)
      if (AppleWrongColumn(map[row[x]], x)) ++count;
  }
  return count;
}

bool WriteAppleLoRes(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width != 40 || image.height != 48) {
    error = ScreenSizeMessage("An Apple II lo-res screen", "exactly 40 x 48 big pixels", image);
    return false;
  }
  const ColourMap map = AppleLoResColourMap(image);
  out.assign(kAppleLoResPageBytes, 0);
  for (int32_t row = 0; row < 24; ++row) {
    const uint8_t* upper = image.pixels.data() + size_t(row * 2) * 40;
    const uint8_t* lower = upper + 40;
    uint8_t* text = out.data() + AppleTextRowStart(row);
    // One byte holds two stacked pixels, the upper in the low four bits: upper 3 and lower 12 give
    // 0xC3.
    for (int32_t c = 0; c < 40; ++c) text[c] = uint8_t((map[lower[c]] & 15) << 4 | (map[upper[c]] & 15));
  }
  return true;
}

bool WriteAppleDoubleHiRes(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width != 140 || image.height != 192) {
    error = ScreenSizeMessage("An Apple II double hi-res screen", "exactly 140 x 192", image);
    return false;
  }
  const ColourMap map = AppleLoResColourMap(image);
  // Two pages back to back, the auxiliary bank first and the main bank after it.
  out.assign(kAppleHiResPageBytes * 2, 0);
  uint8_t* aux = out.data();
  uint8_t* main = out.data() + kAppleHiResPageBytes;
  // The colour bit each of a pixel's four dots shows, left to right.
  constexpr int32_t kDotBits[4] = {0, 3, 2, 1};
  for (int32_t y = 0; y < 192; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * 140;
    const size_t start = AppleHiResLineStart(y);
    for (int32_t x = 0; x < 140; ++x) {
      const int32_t colour = map[row[x]];
      for (int32_t i = 0; i < 4; ++i) {
        if ((colour >> kDotBits[i] & 1) == 0) continue;
        const int32_t dot = x * 4 + i;
        // A line has 560 dots, seven a byte, with bytes alternating between the banks. Pixel 5, i
        // = 2 is dot 22: group 3, so main, byte 1, bit 1. A pixel may straddle banks: pixel 1 has
        // dots 4 to 6 in aux and dot 7 in main.
        const int32_t group = dot / 7;
        uint8_t* bank = group % 2 == 0 ? aux : main;
        bank[start + size_t(dot / 14)] |= uint8_t(1u << (dot % 7));
      }
    }
  }
  return true;
}

}  // namespace qrl::exporter
