/*
 * Builds the catalogue of machines, each a SystemProfile with a colour space and a list of
 * ScreenMode entries. BuiltInSystems builds the list on its first call through
 * BuildBuiltInSystems, which adds the machines in a fixed order. A machine begins as a bit depth
 * or a table of colours, then receives its modes from nested helpers: Mode sets size and pixel
 * shape, Cells adds a colour-cell rule and Own attaches a colour list. Palettes are either hex
 * lists or computed from the bits of the colour index, so the position of an entry carries
 * meaning. Cell rules refer to colours by those positions, so reordering a palette also changes
 * what the modes mean.
 */
#include "machines/builtin_systems.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "palette/colour_convert.h"
#include "palette/palette_file.h"

namespace qrl {

namespace {

// Colours written as RRGGBB words separated by spaces.
std::vector<Rgb> Hex(std::string_view text) { return RgbListFromHex(text); }

// pixelWidth and pixelHeight give the shape of one pixel as a ratio, not a size on screen. For
// example 160 x 200 with 2:1 pixels and 640 x 200 with 1:2 pixels both fill an 8:5 picture
// (320:200 and 640:400).
ScreenMode Mode(const char* name, int32_t width, int32_t height, int32_t pixelWidth,
                int32_t pixelHeight, int32_t maxColours) {
  ScreenMode m;
  m.name = name;
  m.width = width;
  m.height = height;
  m.pixelWidth = pixelWidth;
  m.pixelHeight = pixelHeight;
  m.maxColours = maxColours;
  return m;
}

// The same mode with a colour-cell rule.
ScreenMode Cells(ScreenMode m, int32_t width, int32_t height, int32_t colours,
                 int32_t shared = -1, int32_t group = 0, int32_t free = -1, bool halves = false) {
  // The mode arrives by value, so a caller can wrap a fresh Mode or a copy without changing the
  // original. In the defaults, -1 stands for no shared or free colour, because 0 is a real palette
  // index, while a group size of 0 stands for no grouping.
  m.cellWidth = width;
  m.cellHeight = height;
  // The shared colour is not counted here: Semigraphics 4, labelled as a colour and black, passes
  // 1 colour with index 0 shared.
  m.cellColours = colours;
  m.sharedColour = shared;
  m.groupSize = group;
  m.freeColour = free;
  m.halves = halves;
  return m;
}

// Attaches a colour list to one mode, for screens whose choice is narrower than, or different
// from, the machine's palette. It can wrap the result of Cells, since both take and return a whole
// mode.
ScreenMode Own(ScreenMode m, std::vector<Rgb> colours) {
  m.colours = std::move(colours);
  return m;
}

SystemProfile Machine(const char* group, const char* name) {
  SystemProfile s;
  s.group = group;
  s.name = name;
  return s;
}

// Uses one depth for all three guns, so 3 bits means 8 levels each and 512 colours. The separate
// red, green and blue depths keep their SystemProfile defaults; RgbMachine fills them in.
SystemProfile BitsMachine(const char* group, const char* name, int32_t bits) {
  SystemProfile s = Machine(group, name);
  s.model = ColourModel::Bits;
  s.bits = bits;
  return s;
}

// For guns of unequal depth. The common depth becomes the largest of the three, so 3, 3, 2 stores
// 3 in bits beside the exact per-gun values.
SystemProfile RgbMachine(const char* group, const char* name, int32_t r, int32_t g, int32_t b) {
  SystemProfile s = BitsMachine(group, name, std::max({r, g, b}));
  s.redBits = r;
  s.greenBits = g;
  s.blueBits = b;
  return s;
}

// For machines whose colours are a fixed list. The table is taken by value and moved in, so
// passing a temporary palette costs no copy.
SystemProfile TableMachine(const char* group, const char* name, std::vector<Rgb> table) {
  SystemProfile s = Machine(group, name);
  s.model = ColourModel::Table;
  s.table = std::move(table);
  return s;
}

// The clamp must come before the conversion, because converting a double outside the range of
// uint8_t is undefined. Halves round up here: 0.5 becomes 127.5 and then 128.
uint8_t RoundToByte(double v) { return uint8_t(std::round(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Bit 0 of the index switches blue, bit 1 red and bit 2 green, while bit 3 picks the brighter
// level. Index 6 is therefore D7D700 and index 14 is FFFF00. Indices 0 and 8 are both black, as no
// gun is on in either.
std::vector<Rgb> SpectrumPalette() {
  std::vector<Rgb> out;
  for (int n = 0; n < 16; ++n) {
    uint8_t level = n < 8 ? 0xD7 : 0xFF;
    out.push_back({uint8_t(n & 2 ? level : 0), uint8_t(n & 4 ? level : 0),
                   uint8_t(n & 1 ? level : 0)});
  }
  return out;
}

// Reads the index as three base-3 digits: green is worth 9, red 3 and blue 1. Index 15 is 1 x 9 +
// 2 x 3 + 0, giving green 80, red FF and blue 00, which is orange.
std::vector<Rgb> CpcPalette() {
  static constexpr uint8_t kLevel[3] = {0x00, 0x80, 0xFF};
  std::vector<Rgb> out;
  for (int n = 0; n < 27; ++n) out.push_back({kLevel[(n / 3) % 3], kLevel[n / 9], kLevel[n % 3]});
  return out;
}

// Black has to stay at index 0, which the multicolour bitmap mode names as its shared colour.
std::vector<Rgb> C64Palette() {
  return Hex("000000 FFFFFF 68372B 70A4B2 6F3D86 588D43 352879 B8C76F "
             "6F4F25 433900 9A6759 444444 6C6C6C 9AD284 6C5EB5 959595");
}

// Shared by the CPC and the CPC Plus, so an edit here reaches both. The CPC Plus appends a sprite
// mode to its own copy.
std::vector<ScreenMode> CpcModes() {
  return {Mode("Mode 0 160 x 200 (16 colours)", 160, 200, 2, 1, 16),
          Mode("Mode 1 320 x 200 (4 colours)", 320, 200, 1, 1, 4),
          Mode("Mode 2 640 x 200 (2 colours)", 640, 200, 1, 2, 2)};
}

// Used for both Color Computer 3 entries, which differ in how they describe colour and not in
// their screens.
std::vector<ScreenMode> Coco3Modes() {
  return {Mode("320 x 200 (16 colours)", 320, 200, 1, 1, 16),
          Mode("320 x 225 (16 colours)", 320, 225, 1, 1, 16),
          Mode("256 x 192 (16 colours)", 256, 192, 1, 1, 16),
          Mode("160 x 200 (16 colours)", 160, 200, 2, 1, 16),
          Mode("640 x 200 (4 colours)", 640, 200, 1, 2, 4),
          Mode("640 x 225 (2 colours)", 640, 225, 1, 2, 2)};
}

// Gives a machine the full chip palette and all six chip modes. The MSX entry uses the same
// palette but lists its own shorter set of modes, so changes to Tms9918Modes do not reach it.
SystemProfile Tms9918Machine(const char* group, const char* name) {
  SystemProfile s = TableMachine(group, name, Tms9918Palette());
  s.modes = Tms9918Modes();
  return s;
}

}  // namespace

std::vector<ScreenMode> Tms9918Modes() {
  // Each sprite mode is a single cell as large as the picture, so the one-colour limit covers the
  // whole sprite. Index 0 is shared and comes on top of that one colour; on this chip colour 0 is
  // transparent.
  return {Cells(Mode("Graphics II 256 x 192 (8 x 1 cells)", 256, 192, 1, 1, 16), 8, 1, 2),
          Cells(Mode("Graphics I 256 x 192 (8 x 8 cells)", 256, 192, 1, 1, 16), 8, 8, 2),
          Mode("Multicolour 64 x 48 (4 x 4 big pixels)", 64, 48, 1, 1, 16),
          Mode("Text 240 x 192 (2 colours)", 240, 192, 1, 1, 2),
          Cells(Mode("Sprite 16 x 16 (one colour)", 16, 16, 1, 1, 16), 16, 16, 1, 0),
          Cells(Mode("Sprite 8 x 8 (one colour)", 8, 8, 1, 1, 16), 8, 8, 1, 0)};
}

// The named lists repeat entries of Mc6847Palette: setOne is indices 1 to 4 and setTwo is 5 to 8.
// Change them together, or a mode will offer colours that the machine's table does not hold.
std::vector<ScreenMode> Mc6847Modes(bool artifactMode) {
  const std::vector<Rgb> blackGreen = Hex("000000 07FF00");
  const std::vector<Rgb> setOne = Hex("07FF00 FFFF00 3B08FF CC003B");
  const std::vector<Rgb> setTwo = Hex("FFFFFF 07E399 FF1CFF FF8100");
  // Pixel shapes keep these screens at 4:3. PMODE 3 has 128 x 192 pixels of 2:1, or 256:192, and
  // Semigraphics 4 has 64 x 32 pixels of 2:3, or 128:96. Semigraphics 4 has no list of its own,
  // and its limit of 9 equals the size of Mc6847Palette, with the shared black at index 0.
  std::vector<ScreenMode> modes = {
      Own(Mode("PMODE 4 256 x 192 (black and green)", 256, 192, 1, 1, 2), blackGreen),
      Own(Mode("PMODE 4 256 x 192 (black and buff)", 256, 192, 1, 1, 2), Hex("000000 FFFFFF")),
      Own(Mode("PMODE 3 128 x 192 (green, yellow, blue, red)", 128, 192, 2, 1, 4), setOne),
      Own(Mode("PMODE 3 128 x 192 (buff, cyan, magenta, orange)", 128, 192, 2, 1, 4), setTwo),
      Own(Mode("PMODE 1 128 x 96 (green, yellow, blue, red)", 128, 96, 1, 1, 4), setOne),
      Own(Mode("PMODE 1 128 x 96 (buff, cyan, magenta, orange)", 128, 96, 1, 1, 4), setTwo),
      Own(Mode("PMODE 2 128 x 192 (black and green)", 128, 192, 2, 1, 2), blackGreen),
      Cells(Mode("Semigraphics 4 64 x 32 big pixels (2 x 2: a colour and black)", 64, 32, 2, 3, 9),
            2, 2, 1, 0)};
  // Added last, so the first eight modes keep the same positions whether or not artifact colours
  // are wanted. The blue and orange in this list are not in Mc6847Palette.
  if (artifactMode)
    modes.push_back(
        Own(Mode("PMODE 4 artifact colours 128 x 192 (black, blue, orange, white)", 128, 192, 2, 1, 4),
            Hex("000000 1060FF FF7010 FFFFFF")));
  return modes;
}

// Indices 0 and 1 are both black on purpose: colour 0 is the chip's transparent colour and colour
// 1 its real black. Dropping the duplicate would shift every later colour number.
std::vector<Rgb> Tms9918Palette() {
  return Hex("000000 000000 21C842 5EDC78 5455ED 7D76FC D4524D 42EBF5 "
             "FC5554 FF7978 D4C154 E6CE80 21B03B C95BBA CCCCCC FFFFFF");
}

std::vector<Rgb> Mc6847Palette() {
  return Hex("000000 07FF00 FFFF00 3B08FF CC003B FFFFFF 07E399 FF1CFF FF8100");
}

// Bit 0 is red, bit 1 green and bit 2 blue, so 3 is yellow and 4 is blue. SpectrumPalette orders
// its bits differently, so an index from one does not carry over to the other.
std::vector<Rgb> PrimaryPalette8() {
  std::vector<Rgb> out;
  for (int n = 0; n < 8; ++n)
    out.push_back({uint8_t(n & 1 ? 0xFF : 0), uint8_t(n & 2 ? 0xFF : 0), uint8_t(n & 4 ? 0xFF : 0)});
  return out;
}

std::vector<Rgb> AppleIIPalette() {
  return Hex("000000 DD0033 000099 DD22DD 007722 555555 2222FF 66AAFF "
             "885500 FF6600 AAAAAA FF9988 11DD00 FFFF00 44FF99 FFFFFF");
}

// Two groups of four, each with its own black and white: 0 to 3 hold green and violet, 4 to 7
// orange and blue. The repeated black and white must stay, because the hi-res mode divides this
// list into groups of 4.
std::vector<Rgb> AppleIIHiresColours() {
  return Hex("000000 11DD00 DD22DD FFFFFF 000000 FF6600 2222FF FFFFFF");
}

std::vector<Rgb> Vic20Palette() {
  return Hex("000000 FFFFFF B61F21 4DF0FF B43FFF 44E237 1A34FF DCD71B "
             "CA5400 E9B072 E79293 9AF7FD E09FFF 8FE493 8290FF E5DE85");
}

// The high four bits of the index choose the hue and the low four the brightness. Each colour is
// worked out as brightness plus two colour-difference signals (YIQ), then converted to RGB.
std::vector<Rgb> Atari8BitPalette() {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<Rgb> out;
  for (int n = 0; n < 256; ++n) {
    const int hue = n / 16, luma = n % 16;
    // Brightness runs from 0.06 to 0.94 rather than 0 to 1, so the greys go from 15 at index 0 to
    // 240 at index 15.
    const double y = luma / 15.0 * 0.88 + 0.06;
    double i = 0, q = 0;
    // Hue 0 keeps both colour signals at zero, which makes the three channels equal and gives pure
    // greys.
    if (hue != 0) {
      // Hues 1 to 15 lie 24 degrees apart, from -13 to 323, so together they go once round the
      // colour circle without repeating.
      const double angle = ((hue - 1) * 24 - 13) * kPi / 180.0;
      i = 0.2 * std::cos(angle);
      q = 0.2 * std::sin(angle);
    }
    // Strong colours can leave the 0 to 1 range, and RoundToByte clamps them. Index 16 has hue 1
    // and luma 0: i is about 0.195 and q about -0.045, so red is 56, green 9, and blue comes out
    // negative and becomes 0.
    out.push_back({RoundToByte(y + 0.956 * i + 0.621 * q), RoundToByte(y - 0.272 * i - 0.647 * q),
                   RoundToByte(y - 1.106 * i + 1.703 * q)});
  }
  return out;
}

// Each gun has two bits of its own, worth 4 and 2, and all three share bit 3 as their lowest bit.
// That gives 128 entries with levels from 0 to 7.
std::vector<Rgb> SamCoupePalette() {
  std::vector<Rgb> out;
  for (int n = 0; n < 128; ++n) {
    auto bit = [n](int b) { return (n >> b) & 1; };
    const int bright = bit(3);
    // level is always even here, so the OR simply adds 1 when the bright bit is set. Adding 3
    // before dividing by 7 rounds to the nearest byte: index 34 has red level 6, and (1530 + 3) /
    // 7 is 219. Index 8 has only the bright bit, giving 36 on each gun, a dark grey rather than
    // black.
    auto gun = [bright](int level) { return uint8_t(((level | bright) * 255 + 3) / 7); };
    out.push_back({gun(4 * bit(5) + 2 * bit(1)), gun(4 * bit(6) + 2 * bit(2)),
                   gun(4 * bit(4) + 2 * bit(0))});
  }
  return out;
}

std::vector<Rgb> ThomsonPalette() {
  return Hex("000000 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF "
             "BBBBBB DD7777 77DD77 DDDD77 7777DD DD77EE BBFFFF EEBB00");
}

// Index 6 is brown, AA5500, and breaks the regular pattern that would give AAAA00. The EGA's
// 200-line modes also use this list.
std::vector<Rgb> CgaPalette() {
  return Hex("000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA "
             "555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF");
}

// Four rows of 16: the first column is a grey and the other fifteen are hues. Higher rows are
// brighter and less saturated.
std::vector<Rgb> Coco3CompositePalette() {
  static constexpr float kGrey[4] = {0.0f, 0.33f, 0.66f, 1.0f};
  static constexpr float kSaturation[4] = {0.95f, 0.85f, 0.7f, 0.35f};
  static constexpr float kValue[4] = {0.55f, 0.72f, 0.88f, 1.0f};
  std::vector<Rgb> out;
  for (int n = 0; n < 64; ++n) {
    const int row = n / 16, column = n % 16;
    // Must be tested before the hue case: index 63 is in column 15 and would otherwise become a
    // pale colour with hue 168. Index 48 is white as well, from the grey column.
    if (n == 63) {
      out.push_back({255, 255, 255});
    } else if (column == 0) {
      const auto g = uint8_t(std::round(kGrey[row] * 255.0f));
      out.push_back({g, g, g});
    } else {
      // Hue falls by 24 degrees per column, from 144 in column 1 to 0 in column 7. Column 8 gives
      // -24, which the next line wraps to 336, so the fifteen columns cover the circle once.
      float hue = float((7 - column) * 24);
      if (hue < 0) hue += 360.0f;
      out.push_back(HsvToRgb(hue, kSaturation[row], kValue[row]));
    }
  }
  return out;
}

// Appends without clearing, so a second call on the same list would duplicate every machine. The
// numbers in the comments are positions in a list that starts empty; inserting a machine in the
// middle shifts all later ones and their numbers.
void BuildBuiltInSystems(std::vector<SystemProfile>& out) {
  {  // 0
    SystemProfile s = BitsMachine("", "Generic", 8);
    s.modes = {Mode("320 x 200, 256 colours", 320, 200, 1, 1, 256),
               Mode("320 x 240, 256 colours", 320, 240, 1, 1, 256),
               Mode("640 x 480, 256 colours", 640, 480, 1, 1, 256),
               Mode("320 x 200, 16 colours", 320, 200, 1, 1, 16),
               Mode("Sprite 16 x 16", 16, 16, 1, 1, 256),
               Mode("Sprite 32 x 32", 32, 32, 1, 1, 256),
               Mode("Tile sheet 256 x 256", 256, 256, 1, 1, 256)};
    out.push_back(std::move(s));
  }
  {  // 1
    SystemProfile s = TableMachine("Sinclair", "ZX Spectrum", SpectrumPalette());
    s.exports = "spectrum";
    // Groups of 8 follow the bright bit of SpectrumPalette, so a cell takes its colours from 0 to
    // 7 or from 8 to 15, not a mixture. Black at index 0 is marked free of that rule; index 8 is
    // the same black.
    s.modes = {Cells(Mode("Standard screen 256 x 192", 256, 192, 1, 1, 16), 8, 8, 2, -1, 8, 0),
               Cells(Mode("Timex hi-colour 256 x 192 (8 x 1 cells)", 256, 192, 1, 1, 16), 8, 1, 2, -1,
                     8, 0),
               Mode("Sprite 16 x 16", 16, 16, 1, 1, 16)};
    out.push_back(std::move(s));
  }
  {  // 2
    SystemProfile s = BitsMachine("Sinclair", "ZX Spectrum Next", 3);
    s.exports = "next";
    // In the ULANext mode the group size equals the 256-colour limit, so there is one group and
    // the halves flag applies to the whole palette.
    s.modes = {Mode("Layer 2 256 x 192", 256, 192, 1, 1, 256),
               Mode("Layer 2 320 x 256", 320, 256, 1, 1, 256),
               Mode("Layer 2 640 x 256 (16 colours)", 640, 256, 1, 2, 16),
               Mode("LoRes 128 x 96", 128, 96, 1, 1, 256),
               Mode("Sprite 16 x 16 (8-bit)", 16, 16, 1, 1, 256),
               Mode("Sprite 16 x 16 (4-bit)", 16, 16, 1, 1, 16),
               Mode("Tiles 8 x 8 (4-bit)", 8, 8, 1, 1, 16),
               Cells(Mode("ULANext 256 x 192 (8 x 8 cells)", 256, 192, 1, 1, 256), 8, 8, 2, -1, 256,
                     -1, true)};
    out.push_back(std::move(s));
  }
  {  // 3
    SystemProfile s = TableMachine("Amstrad", "CPC", CpcPalette());
    s.modes = CpcModes();
    out.push_back(std::move(s));
  }
  {  // 4
    SystemProfile s = TableMachine("Commodore", "64", C64Palette());
    s.exports = "c64";
    // A multicolour cell is 4 pixels wide, but its pixels are 2:1, so it covers the same area as
    // an 8 x 8 hires cell. It has three colours of its own plus the shared index 0.
    s.modes = {Cells(Mode("Hires bitmap 320 x 200", 320, 200, 1, 1, 16), 8, 8, 2),
               Cells(Mode("Multicolour bitmap 160 x 200", 160, 200, 2, 1, 16), 4, 8, 3, 0),
               Mode("Hires sprite 24 x 21", 24, 21, 1, 1, 16),
               Mode("Multicolour sprite 12 x 21", 12, 21, 2, 1, 16)};
    out.push_back(std::move(s));
  }
  {  // 5
    SystemProfile s = BitsMachine("Commodore", "Amiga (OCS)", 4);
    // Interlacing doubles the lines, so the pixel shape changes with it: lores goes from 1:1 to
    // 2:1 and hires from 1:2 to 1:1, and all four pictures keep the same proportions.
    s.modes = {Mode("Lores 320 x 256", 320, 256, 1, 1, 32),
               Mode("Hires 640 x 256", 640, 256, 1, 2, 16),
               Mode("Lores interlaced 320 x 512", 320, 512, 2, 1, 32),
               Mode("Hires interlaced 640 x 512", 640, 512, 1, 1, 16)};
    out.push_back(std::move(s));
  }
  {  // 6
    SystemProfile s = BitsMachine("Atari", "ST", 3);
    s.exports = "atari";
    s.modes = {Mode("Low 320 x 200 (16 colours)", 320, 200, 1, 1, 16),
               Mode("Medium 640 x 200 (4 colours)", 640, 200, 1, 2, 4),
               Mode("High 640 x 400 (monochrome)", 640, 400, 1, 1, 2)};
    out.push_back(std::move(s));
  }
  {  // 7
    SystemProfile s = BitsMachine("Sega", "Mega Drive", 3);
    s.modes = {Mode("H40 320 x 224", 320, 224, 1, 1, 64), Mode("H32 256 x 224", 256, 224, 1, 1, 64)};
    out.push_back(std::move(s));
  }
  {  // 8
    SystemProfile s = BitsMachine("Sega", "Master System", 2);
    s.modes = {Mode("Screen 256 x 192", 256, 192, 1, 1, 32)};
    out.push_back(std::move(s));
  }
  {  // 9
    SystemProfile s = RgbMachine("Sinclair", "ZX Spectrum ULAplus", 3, 3, 2);
    // The 64 colours split into four groups of 16, and the halves flag is set for the cells.
    s.modes = {Cells(Mode("ULAplus 256 x 192 (64 colours, 8 x 8 cells)", 256, 192, 1, 1, 64), 8, 8, 2,
                     -1, 16, -1, true)};
    out.push_back(std::move(s));
  }
  {  // 10
    SystemProfile s = BitsMachine("Amstrad", "CPC Plus", 4);
    s.modes = CpcModes();
    s.modes.push_back(Mode("Hardware sprite 16 x 16 (15 colours + transparent)", 16, 16, 1, 1, 16));
    out.push_back(std::move(s));
  }
  {  // 11
    SystemProfile s = TableMachine("MSX", "1 (TMS9918)", Tms9918Palette());
    s.modes = {Cells(Mode("Screen 2 256 x 192 (8 x 1 cells)", 256, 192, 1, 1, 16), 8, 1, 2),
               Cells(Mode("Sprite 16 x 16 (one colour)", 16, 16, 1, 1, 16), 16, 16, 1, 0)};
    out.push_back(std::move(s));
  }
  {  // 12
    SystemProfile s = TableMachine("Dragon", "32 / 64", Mc6847Palette());
    s.modes = Mc6847Modes(false);
    out.push_back(std::move(s));
  }
  {  // 13
    SystemProfile s = TableMachine("Tandy", "Color Computer 1 / 2", Mc6847Palette());
    s.modes = Mc6847Modes(true);
    out.push_back(std::move(s));
  }
  {  // 14
    SystemProfile s = BitsMachine("Tandy", "Color Computer 3", 2);
    s.modes = Coco3Modes();
    out.push_back(std::move(s));
  }
  // These four differ only in group and name, so a change to the shared TMS9918 modes or palette
  // affects them all.
  out.push_back(Tms9918Machine("Texas Instruments", "TI-99/4A"));  // 15
  out.push_back(Tms9918Machine("Coleco", "ColecoVision"));         // 16
  out.push_back(Tms9918Machine("Sega", "SG-1000"));                // 17
  out.push_back(Tms9918Machine("Memotech", "MTX"));                // 18
  {  // 19
    SystemProfile s = TableMachine("Oric", "1 / Atmos", PrimaryPalette8());
    s.modes = {Cells(Mode("Hires 240 x 200 (6 x 1 cells)", 240, 200, 1, 1, 8), 6, 1, 2)};
    out.push_back(std::move(s));
  }
  {  // 20
    SystemProfile s = TableMachine("Acorn", "BBC Micro / Electron", PrimaryPalette8());
    // Teletext has 40 x 25 characters, each 2 x 3 mosaic blocks, which makes 80 x 75. Its 6:5
    // pixels give 480:375, close to the 5:4 of the other modes.
    s.modes = {Mode("Mode 2 160 x 256 (8 colours)", 160, 256, 2, 1, 8),
               Mode("Mode 1 320 x 256 (4 colours)", 320, 256, 1, 1, 4),
               Mode("Mode 0 640 x 256 (2 colours)", 640, 256, 1, 2, 2),
               Mode("Mode 5 160 x 256 (4 colours)", 160, 256, 2, 1, 4),
               Mode("Mode 4 320 x 256 (2 colours)", 320, 256, 1, 1, 2),
               Mode("Mode 7 teletext 80 x 75 (2 x 3 mosaics)", 80, 75, 6, 5, 8)};
    out.push_back(std::move(s));
  }
  {  // 21
    SystemProfile s = TableMachine("Apple", "II", AppleIIPalette());
    // All three modes describe a 280 x 192 picture: lo-res has 40 x 48 blocks of 7:4 and double
    // hi-res 140 x 192 pixels of 2:1. Only hi-res brings its own colour list, and its group size
    // of 4 matches the layout of AppleIIHiresColours.
    s.modes = {Own(Cells(Mode("Hi-res 280 x 192 (7 x 1 cells, HCOLOR 0-7)", 280, 192, 1, 1, 8), 7, 1,
                         4, -1, 4),
                   AppleIIHiresColours()),
               Mode("Lo-res 40 x 48 (16 colours)", 40, 48, 7, 4, 16),
               Mode("Double hi-res 140 x 192 (16 colours)", 140, 192, 2, 1, 16)};
    out.push_back(std::move(s));
  }
  {  // 22
    SystemProfile s = TableMachine("Commodore", "VIC-20", Vic20Palette());
    // Both screens are 22 x 23 cells. Multicolour pixels are twice as wide, so its cells are 4
    // pixels across instead of 8.
    s.modes = {Cells(Mode("Hi-res 176 x 184 (8 x 8 cells)", 176, 184, 1, 1, 16), 8, 8, 2),
               Cells(Mode("Multicolour 88 x 184 (4 x 8 cells)", 88, 184, 2, 1, 16), 4, 8, 4)};
    out.push_back(std::move(s));
  }
  {  // 23
    SystemProfile s = TableMachine("Atari", "8-bit (400 / 800 / XL / XE)", Atari8BitPalette());
    // The 80-column modes use 4:1 pixels to fill the same 320 x 192 area as Graphics 8. The player
    // is one 8 x 32 cell with a single colour plus the shared index 0.
    s.modes = {Mode("Graphics 15 (7+) 160 x 192 (4 colours)", 160, 192, 2, 1, 4),
               Mode("Graphics 7 160 x 96 (4 colours)", 160, 96, 1, 1, 4),
               Mode("Graphics 8 320 x 192 (2 colours)", 320, 192, 1, 1, 2),
               Mode("Graphics 9 80 x 192 (16 shades of one hue)", 80, 192, 4, 1, 16),
               Mode("Graphics 10 80 x 192 (9 colours)", 80, 192, 4, 1, 9),
               Mode("Graphics 11 80 x 192 (16 hues)", 80, 192, 4, 1, 16),
               Cells(Mode("Player 8 x 32 (one colour)", 8, 32, 2, 1, 16), 8, 32, 1, 0)};
    out.push_back(std::move(s));
  }
  {  // 24
    SystemProfile s = TableMachine("MGT", "Sam Coupe", SamCoupePalette());
    // The two cell modes use groups of 8 as on the Spectrum but mark no colour as free. Their 16
    // colours come from a table of 128, so index 0 of a screen need not be black.
    s.modes = {Mode("Mode 4 256 x 192 (16 colours)", 256, 192, 1, 1, 16),
               Mode("Mode 3 512 x 192 (4 colours)", 512, 192, 1, 2, 4),
               Cells(Mode("Mode 2 256 x 192 (8 x 1 cells)", 256, 192, 1, 1, 16), 8, 1, 2, -1, 8),
               Cells(Mode("Mode 1 256 x 192 (8 x 8 cells, as the Spectrum)", 256, 192, 1, 1, 16), 8, 8,
                     2, -1, 8)};
    out.push_back(std::move(s));
  }
  {  // 25
    SystemProfile s = TableMachine("Thomson", "MO5 / TO7-70", ThomsonPalette());
    s.modes = {Cells(Mode("320 x 200 (8 x 1 cells)", 320, 200, 1, 1, 16), 8, 1, 2)};
    out.push_back(std::move(s));
  }
  {  // 26
    SystemProfile s = BitsMachine("Thomson", "TO8 / TO9+", 4);
    s.modes = {Cells(Mode("320 x 200 (8 x 1 cells, 16 of 4,096)", 320, 200, 1, 1, 16), 8, 1, 2),
               Mode("Bitmap 16: 160 x 200 (16 colours)", 160, 200, 2, 1, 16),
               Mode("Bitmap 4: 320 x 200 (4 colours)", 320, 200, 1, 1, 4),
               Mode("80 columns: 640 x 200 (2 colours)", 640, 200, 1, 2, 2)};
    out.push_back(std::move(s));
  }
  {  // 27
    SystemProfile s = RgbMachine("Enterprise", "64 / 128", 3, 3, 2);
    s.modes = {Mode("256 colours 80 x 256", 80, 256, 4, 1, 256),
               Mode("16 colours 160 x 256", 160, 256, 2, 1, 16),
               Mode("4 colours 320 x 256", 320, 256, 1, 1, 4),
               Mode("2 colours 640 x 256", 640, 256, 1, 2, 2)};
    out.push_back(std::move(s));
  }
  {  // 28
    SystemProfile s = TableMachine("IBM PC", "CGA", CgaPalette());
    // The four-colour modes carry fixed lists because this hardware offers only set combinations.
    // Their entries repeat values from CgaPalette, for example indices 0, 11, 13 and 15 in the
    // first, so keep them in step with it.
    s.modes = {Own(Mode("320 x 200 palette 1 high (cyan, magenta, white)", 320, 200, 1, 1, 4),
                   Hex("000000 55FFFF FF55FF FFFFFF")),
               Own(Mode("320 x 200 palette 1 (cyan, magenta, light grey)", 320, 200, 1, 1, 4),
                   Hex("000000 00AAAA AA00AA AAAAAA")),
               Own(Mode("320 x 200 palette 0 high (green, red, yellow)", 320, 200, 1, 1, 4),
                   Hex("000000 55FF55 FF5555 FFFF55")),
               Own(Mode("320 x 200 palette 0 (green, red, brown)", 320, 200, 1, 1, 4),
                   Hex("000000 00AA00 AA0000 AA5500")),
               Mode("640 x 200 (2 colours)", 640, 200, 1, 2, 2),
               Mode("160 x 100 (16 colours, text-mode trick)", 160, 100, 1, 1, 16)};
    out.push_back(std::move(s));
  }
  {  // 29
    SystemProfile s = BitsMachine("IBM PC", "EGA", 2);
    // Two bits per gun give the 64 colours from which the 350-line mode picks 16. The 200-line
    // modes are held to the CGA's sixteen instead, through Own.
    s.modes = {Mode("640 x 350 (16 of 64 colours)", 640, 350, 1, 1, 16),
               Own(Mode("640 x 200 (16 colours)", 640, 200, 1, 2, 16), CgaPalette()),
               Own(Mode("320 x 200 (16 colours)", 320, 200, 1, 1, 16), CgaPalette())};
    out.push_back(std::move(s));
  }
  {  // 30
    // The same screens as entry 14, but with a table of composite colours in place of 2 bits per
    // gun.
    SystemProfile s = TableMachine("Tandy", "Color Computer 3 (composite TV)", Coco3CompositePalette());
    s.modes = Coco3Modes();
    out.push_back(std::move(s));
  }
}

const std::vector<SystemProfile>& BuiltInSystems() {
  // A function-local static is built once, safely from any thread.
  static const std::vector<SystemProfile> systems = [] {
    std::vector<SystemProfile> list;
    BuildBuiltInSystems(list);
    return list;
  }();
  // Callers get a reference to the one shared list, not a copy, and it is const, so a caller that
  // wants to alter a profile must copy it first.
  return systems;
}

}  // namespace qrl
