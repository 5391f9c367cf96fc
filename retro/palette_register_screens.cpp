/*
 * Turns a picture's colour numbers into the screen memory of the CGA, EGA, Sam Coupe, CoCo 3 and
 * Enterprise, followed by palette register bytes where the layout has them. Each writer empties
 * the output, refuses a size the machine lacks with a message in `error`, then gets a table from
 * MapToModeColours that takes picture colours to mode colours. The pixels go through that table,
 * by PackPixels or bit by bit. Registers made from the picture are filled by palette position, not
 * through the table.
 */
#include "retro/palette_register_screens.h"

#include <algorithm>
#include <array>
#include <bitset>

#include "document/document.h"
#include "machines/colour_model.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace palreg_detail {

// Palette colour `i`, black past the palette's end.
Rgb PaletteColourOrBlack(const Image& image, size_t i) { return i < image.palette.size() ? image.palette[i] : Rgb{}; }

// The EGA's rgbRGB: bits 0-2 the high bits of blue, green, red; bits 3-5 the low.
uint8_t EgaRegister(Rgb colour) {
  // Red 3, green 1, blue 0 gives 4 for red's high bit, 32 for its low bit and 16 for green's low
  // bit: 0x34.
  const GunLevels v = ReduceToBits(colour, 2, 2, 2);
  return uint8_t((v.b >> 1) | (v.g >> 1) << 1 | (v.r >> 1) << 2 | (v.b & 1) << 3 | (v.g & 1) << 4 | (v.r & 1) << 5);
}

// The GIME's RGB: bits 5-3 the high bits of red, green, blue; bits 2-0 the low.
uint8_t GimeRegister(Rgb colour) {
  // The same red 3, green 1, blue 0 gives 32 + 4 + 2 = 0x26 here, so the two registers are not
  // interchangeable.
  const GunLevels v = ReduceToBits(colour, 2, 2, 2);
  return uint8_t((v.r >> 1) << 5 | (v.g >> 1) << 4 | (v.b >> 1) << 3 | (v.r & 1) << 2 | (v.g & 1) << 1 | (v.b & 1));
}

// The Nick chip's colour byte: 3 bits of red and green, 2 of blue, from bit 7
// down G0 R0 B0 G1 R1 B1 G2 R2.
uint8_t NickColour(Rgb colour) {
  // Red 5, green 3, blue 2 sets G0, R0, G1, B1 and R2: 128 + 64 + 16 + 4 + 1 = 0xD5.
  const GunLevels v = ReduceToBits(colour, 3, 3, 2);
  const auto bit = [](int32_t level, int32_t n) { return (level >> n) & 1; };
  return uint8_t(bit(v.g, 0) << 7 | bit(v.r, 0) << 6 | bit(v.b, 0) << 5 | bit(v.g, 1) << 4 | bit(v.r, 1) << 3 |
                 bit(v.b, 1) << 2 | bit(v.g, 2) << 1 | bit(v.r, 2));
}

}  // namespace palreg_detail

bool WriteCgaScreen(const Image& image, bool withHeader, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const bool wide = image.width == 640;
  if (image.height != 200 || (image.width != 320 && !wide)) {
    error = ScreenSizeMessage("A CGA screen", "320 x 200 or 640 x 200", image);
    return false;
  }
  ColourMap map{};
  if (!MapToModeColours(image, wide ? 2 : 4, nullptr, map, error)) return false;
  // Both modes come to 80 bytes a row, 320 x 2 / 8 or 640 / 8, so one copy loop serves them.
  const std::vector<uint8_t> rows = PackPixels(image, map, wide ? 1 : 2);
  constexpr size_t kLine = 80;
  const size_t start = withHeader ? 7 : 0;
  out.assign(start + 16384, 0);
  if (withHeader) {
    const uint8_t header[7] = {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40};
    std::copy(header, header + 7, out.begin());
  }
  for (size_t y = 0; y < 200; ++y) {
    const size_t at = start + (y / 2) * kLine + (y % 2) * 8192;
    std::copy_n(rows.begin() + long(y * kLine), kLine, out.begin() + long(at));
  }
  return true;
}

bool WriteEgaScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const bool sizeOk = (image.width == 640 && (image.height == 350 || image.height == 200)) ||
                      (image.width == 320 && image.height == 200);
  if (!sizeOk) {
    error = ScreenSizeMessage("An EGA screen", "640 x 350, 640 x 200 or 320 x 200", image);
    return false;
  }
  const bool lines350 = image.height == 350;
  ColourMap map{};
  if (lines350) {
    if (!MapToModeColours(image, 16, nullptr, map, error)) return false;
  } else {
    // The registers written below are fixed in these modes, so the picture's colours have to be
    // fitted to the CGA's list.
    const std::vector<Rgb> cga = MachineColours("IBM PC", "CGA");
    MapToModeColours(image, 16, &cga, map, error);
  }
  const size_t rowBytes = size_t(image.width) / 8;
  const size_t plane = rowBytes * size_t(image.height);
  out.assign(plane * 4 + 16, 0);
  for (size_t y = 0; y < size_t(image.height); ++y) {
    const uint8_t* row = image.pixels.data() + y * size_t(image.width);
    for (size_t x = 0; x < size_t(image.width); ++x) {
      // The four planes lie one after another, each a whole picture of one bit a pixel. Colour 5
      // at x = 10 sets bit 0x20 of the row's byte 1 in planes 0 and 2.
      const int32_t colour = map[row[x]];
      const uint8_t bit = uint8_t(0x80 >> (x % 8));
      for (size_t p = 0; p < 4; ++p)
        if ((colour >> p) & 1) out[p * plane + y * rowBytes + x / 8] |= bit;
    }
  }
  uint8_t* registers = out.data() + plane * 4;
  for (size_t j = 0; j < 16; ++j) {
    if (lines350)
      registers[j] = palreg_detail::EgaRegister(palreg_detail::PaletteColourOrBlack(image, j));
    else
      registers[j] = uint8_t(j < 8 ? j : 16 + (j - 8));
  }
  return true;
}

bool WriteSamMode4(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (image.width != 256 || image.height != 192) {
    error = ScreenSizeMessage("A Sam Coupe mode 4 screen", "exactly 256 x 192", image);
    return false;
  }
  ColourMap map{};
  if (!MapToModeColours(image, 16, nullptr, map, error)) return false;
  out = PackPixels(image, map, 4);
  const std::vector<Rgb> sam = MachineColours("MGT", "Sam Coupe");
  // A register holds a place in the machine's colour list, so each palette colour is looked up
  // there; registers past the palette's end get 0.
  for (size_t i = 0; i < 16; ++i)
    out.push_back(i < image.palette.size() ? uint8_t(NearestColour(sam, image.palette[i])) : 0);
  return true;
}

bool WriteCoco3Screen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const int32_t w = image.width, h = image.height;
  const bool narrow = (w == 160 || w == 256 || w == 320) && (h == 192 || h == 200 || h == 225);
  const bool wide = w == 640 && (h == 200 || h == 225);
  if (!narrow && !wide) {
    error = ScreenSizeMessage("A CoCo 3 screen", "320, 256 or 160 x 200 / 225 / 192 (16 colours) or 640 x 200 / 225",
                              image);
    return false;
  }
  int32_t bits = 4;
  if (wide) {
    // The palette's length counts as well as the colours used: a picture of two colours with a
    // palette of four still gets 2 bits at 200 lines.
    const int32_t colours = std::max(CountUsedColours(image), int32_t(image.palette.size()));
    bits = h == 200 && colours > 2 ? 2 : 1;
  }
  ColourMap map{};
  if (!MapToModeColours(image, 1 << bits, nullptr, map, error)) return false;
  out = PackPixels(image, map, bits);
  // A picture made for the machine on a composite television gets the
  // register values of the 64 colours such a set shows.
  const bool composite =
      image.document != nullptr && image.document->system.name.find("composite") != std::string::npos;
  std::vector<Rgb> tv;
  if (composite) tv = MachineColours("Tandy", "Color Computer 3 (composite TV)");
  // All sixteen registers are written at every depth, so the file's tail has one length.
  for (size_t i = 0; i < 16; ++i) {
    const Rgb colour = palreg_detail::PaletteColourOrBlack(image, i);
    out.push_back(composite ? uint8_t(NearestColour(tv, colour)) : palreg_detail::GimeRegister(colour));
  }
  return true;
}

bool WriteEnterpriseScreen(const Image& image, std::vector<uint8_t>& out, int32_t& mismatches, std::string& error) {
  out.clear();
  // Set before the size check, so the caller has a defined count even on failure.
  mismatches = 0;
  const int32_t w = image.width;
  if (image.height != 256 || (w != 640 && w != 320 && w != 160 && w != 80)) {
    error = ScreenSizeMessage("An Enterprise screen", "640, 320, 160 or 80 x 256", image);
    return false;
  }
  const int32_t colours = w == 640 ? 2 : w == 320 ? 4 : w == 160 ? 16 : 256;
  ColourMap map{};
  // At 80 wide a pixel is a colour byte, not a number, so the table stays unused.
  if (colours < 256 && !MapToModeColours(image, colours, nullptr, map, error)) return false;
  std::array<uint8_t, 256> nick{};
  for (size_t i = 0; i < nick.size(); ++i)
    nick[i] = palreg_detail::NickColour(palreg_detail::PaletteColourOrBlack(image, i));

  out.assign(80 * 256, 0);
  for (size_t y = 0; y < 256; ++y) {
    const uint8_t* row = image.pixels.data() + y * size_t(w);
    uint8_t* line = out.data() + y * 80;
    for (size_t x = 0; x < size_t(w); ++x) {
      if (colours == 256) {
        line[x] = nick[row[x]];
        continue;
      }
      const int32_t c = map[row[x]];
      const auto bit = [c](int32_t n) { return (c >> n) & 1; };
      if (colours == 2) {
        line[x / 8] |= uint8_t(bit(0) << (7 - x % 8));
      } else if (colours == 4) {
        const size_t f = x % 4;
        // Bit 0 goes to the upper half of the byte and bit 1 to the lower: colour 3 at x = 1 gives
        // 0x40 | 0x04 = 0x44.
        line[x / 4] |= uint8_t(bit(0) << (7 - f) | bit(1) << (3 - f));
      } else {
        const size_t f = x % 2;
        // The colour's bits are spread in the order 0, 2, 1, 3, two places apart: colour 6 at x =
        // 0 gives 0x20 | 0x08 = 0x28.
        line[x / 2] |= uint8_t(bit(0) << (7 - f) | bit(2) << (5 - f) | bit(1) << (3 - f) | bit(3) << (1 - f));
      }
    }
  }
  if (colours == 256) return true;

  out.insert(out.end(), nick.begin(), nick.begin() + 8);
  if (colours == 16) {
    // Colours 8 to 15 have no registers of their own: they are eight colour bytes in a row,
    // sharing their upper five bits. Those are taken from colour 8, so a bias of 5 gives bytes 40
    // to 47.
    const int32_t fixBias = nick[8] >> 3;
    out.push_back(uint8_t(fixBias));
    const std::bitset<256> used = UsedColours(image);
    for (int32_t k = 8; k < 16; ++k) {
      // Counts the colours the picture uses that the bias can't show exactly: with a bias of 5,
      // colour 10 must be byte 42. The screen is still written and the caller gets the count.
      if (used[size_t(k)] && size_t(k) < image.palette.size() && nick[size_t(k)] != fixBias * 8 + (k - 8)) ++mismatches;
    }
  }
  return true;
}

}  // namespace qrl::exporter
