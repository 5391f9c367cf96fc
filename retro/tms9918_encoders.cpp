/*
 * Packs pictures into the byte tables that the TMS9918 reads from video memory, and wraps the
 * Graphics II tables for MSX. Each encoder first empties its outputs, then checks the picture's
 * size, maps the palette to the chip's 16 colours and fills its tables cell by cell. Cells with
 * too many colours are counted over the whole picture before the export is refused, so the message
 * can give the total. The two MSX writers get their tables from WriteTmsScreen and pass its
 * refusals on, adding headers, names or a viewer around the bytes. No state is kept between calls.
 */
#include "retro/tms9918_encoders.h"

#include <array>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace {

// 32 columns x 24 rows x 8 lines. MsxViewer has this length written into its code as $1800, so the
// two must change together.
constexpr size_t kTmsTableBytes = 6144;
// 192 names x 8 bytes: WriteTmsMulticolour uses names 0 to 5 x 32 + 31 = 191.
constexpr size_t kTmsMulticolourPatternBytes = 1536;
constexpr size_t kTmsNameBytes = 768;
constexpr size_t kTmsSpriteBytes = 32;

// Where the MSX viewer sits in memory, and how long it is.
constexpr uint16_t kMsxTapeStart = 0x9000;
// Must equal the number of bytes listed in MsxViewer, since the tables' addresses are worked out
// from it. Too small a number won't compile, but too large a one would quietly add zeros after the
// final jump.
constexpr size_t kMsxViewerBytes = 42;

// The picture's palette mapped to the chip's 16 colours by nearest colour
// (all 0 when the built-in machine is missing).
ColourMap TmsColourMap(const Image& image) {
  const std::vector<Rgb> table = MachineColours("Texas Instruments", "TI-99/4A");
  ColourMap map{};
  // The mapping's message is dropped: callers get a map in every case, and it starts as zeros.
  std::string ignored;
  MapToModeColours(image, 16, &table, map, ignored);
  return map;
}

// Background and foreground of one 8 x 1 line of mapped colours: the most
// used first, then the next; equal counts keep the lower colour number.
// Returns how many different colours the line has.
int32_t TmsLineColours(const std::array<int32_t, 8>& line, int32_t& background, int32_t& foreground) {
  // Passes a bare pointer with no length, so the line must hold eight mapped colours.
  const GroupColourCounts group = TwoMostUsedColours(line.data());
  background = group.first;
  foreground = group.second;
  return group.different;
}

// Low byte first, as the Z80 reads words: 0x37FF is written as FF 37. Bits above the low 16 are
// dropped.
void TmsPutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}

// The viewer: sets the background and border colour to black, switches to
// screen 2 through the BIOS and copies the two tables, which follow it in
// memory, into video memory; then loops for ever.
std::array<uint8_t, kMsxViewerBytes> MsxViewer(uint16_t start) {
  // The tables lie straight after the code: with a start of 0x9000 the patterns are at 0x902A and
  // the colours 0x1800 further on, at 0xA82A. WriteMsxTape has to write the three parts in this
  // order without gaps.
  const uint16_t patterns = uint16_t(start + kMsxViewerBytes);
  const uint16_t colours = uint16_t(patterns + kTmsTableBytes);
  return {{
      0x3E, 0x01,                                            // LD A,1
      0x32, 0xEA, 0xF3,                                      // LD (BAKCLR),A
      0x32, 0xEB, 0xF3,                                      // LD (BDRCLR),A
      0x3E, 0x02,                                            // LD A,2
      0xCD, 0x5F, 0x00,                                      // CALL CHGMOD
      0xCD, 0x62, 0x00,                                      // CALL CHGCLR
      0x21, uint8_t(patterns & 0xFF), uint8_t(patterns >> 8),  // LD HL,patterns
      0x11, 0x00, 0x00,                                      // LD DE,$0000
      0x01, 0x00, 0x18,                                      // LD BC,$1800
      0xCD, 0x5C, 0x00,                                      // CALL LDIRVM
      0x21, uint8_t(colours & 0xFF), uint8_t(colours >> 8),  // LD HL,colours
      0x11, 0x00, 0x20,                                      // LD DE,$2000
      0x01, 0x00, 0x18,                                      // LD BC,$1800
      0xCD, 0x5C, 0x00,                                      // CALL LDIRVM
      0x18, 0xFE,                                            // JR $
  }};
}

constexpr std::array<uint8_t, 8> kMsxTapeBlockHeader{{0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74}};

// Counts from the start of the whole image, not of the current block. The name block ends at byte
// 24 and the finished image at 12,368, both multiples of 8, so nothing is added with the present
// sizes.
void MsxPadToEight(std::vector<uint8_t>& out) {
  while (out.size() % 8 != 0) out.push_back(0);
}

}  // namespace

bool WriteTmsScreen(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& colours,
                    std::string& error) {
  // Emptied before the size check, so that this early return also leaves no old bytes behind.
  patterns.clear();
  colours.clear();
  if (image.width != 256 || image.height != 192) {
    error = ScreenSizeMessage("A TMS9918 Graphics II screen", "exactly 256 x 192", image);
    return false;
  }
  // Merging colour 0 into 1 has to come before the counting. A line with both then counts as one
  // black, not as two colours that could push it over the limit.
  ColourMap map = TmsColourMap(image);
  // Transparent would show the backdrop: write it as black.
  for (int32_t& colour : map)
    if (colour == 0) colour = 1;

  patterns.assign(kTmsTableBytes, 0);
  colours.assign(kTmsTableBytes, 0);
  int32_t clashes = 0;
  std::array<int32_t, 8> line{};
  for (int32_t y = 0; y < 192; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * 256;
    for (int32_t column = 0; column < 32; ++column) {
      for (size_t i = 0; i < 8; ++i) line[i] = map[row[column * 8 + int32_t(i)]];
      int32_t background = 0, foreground = 0;
      const int32_t different = TmsLineColours(line, background, foreground);
      // The loop goes on after a clash to count the rest; what it writes from here on is thrown
      // away below.
      if (different > 2) ++clashes;
      // Bytes run down a cell before moving to the next one. For y = 109 and column 7 this is (13
      // x 32 + 7) x 8 + 5 = 3,389.
      const size_t at = size_t(((y / 8) * 32 + column) * 8 + y % 8);
      // The pattern byte stays 0, so just the background half shows; both halves get the colour
      // and `foreground` isn't used.
      if (different < 2) {
        colours[at] = uint8_t(background * 16 + background);
        continue;
      }
      uint8_t bits = 0;
      // The leftmost pixel is the top bit. Five pixels of 12 followed by three of 2 give bits 0x07
      // and the colour byte 2 x 16 + 12 = 0x2C.
      for (size_t i = 0; i < 8; ++i)
        if (line[i] == foreground) bits |= uint8_t(0x80 >> i);
      patterns[at] = bits;
      colours[at] = uint8_t(foreground * 16 + background);
    }
  }
  if (clashes != 0) {
    patterns.clear();
    colours.clear();
    error = CellClashMessage(clashes, "2 per 8 x 1 row of each cell");
    return false;
  }
  return true;
}

bool WriteMsxScreen2File(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::vector<uint8_t> patterns, colours;
  if (!WriteTmsScreen(image, patterns, colours, error)) return false;
  out.reserve(7 + 0x3800);
  out.push_back(0xFE);
  TmsPutLe16(out, 0x0000);  // start
  // The end address is inclusive, so 0x0000 to 0x37FF stands for 0x3800 bytes after the 7-byte
  // header.
  TmsPutLe16(out, 0x37FF);  // end
  TmsPutLe16(out, 0x0000);  // run
  out.insert(out.end(), patterns.begin(), patterns.end());
  // A name is one byte and can't count to 767, so each third of the screen starts again at 0.
  for (int32_t third = 0; third < 3; ++third)
    for (int32_t name = 0; name < 256; ++name) out.push_back(uint8_t(name));
  // The sprite attribute table: a vertical position of 0xD0 ends the list.
  for (int32_t sprite = 0; sprite < 32; ++sprite) out.insert(out.end(), {0xD0, 0, 0, 0});
  // The sprite table ends at 0x1B80. Zeros fill the gap so that the colours land at video address
  // 0x2000; the 7 is the header.
  out.resize(7 + 0x2000, 0);
  out.insert(out.end(), colours.begin(), colours.end());
  return true;
}

bool WriteTmsSprites(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& colours,
                     std::string& error) {
  patterns.clear();
  colours.clear();
  // A width of 0 is refused, but a height of 0 passes and gives two empty tables with a true
  // result.
  if (image.width == 0 || image.width % 16 != 0 || image.height % 16 != 0) {
    error = ScreenSizeMessage("TMS9918 sprites", "a multiple of 16 x 16", image);
    return false;
  }
  const ColourMap map = TmsColourMap(image);
  const size_t sprites = size_t(image.width / 16) * size_t(image.height / 16);
  patterns.reserve(sprites * kTmsSpriteBytes);
  colours.reserve(sprites);
  int32_t clashes = 0;
  for (int32_t top = 0; top < image.height; top += 16) {
    for (int32_t left = 0; left < image.width; left += 16) {
      // -1 means no solid pixel has been met yet.
      int32_t colour = -1;
      bool twoColours = false;
      // Quarters in the chip's order: left half top then bottom, then the right.
      for (int32_t quarter = 0; quarter < 4; ++quarter) {
        // Quarters 0 to 3 start at (0, 0), (0, 8), (8, 0) and (8, 8) within the sprite.
        const int32_t x = left + (quarter / 2) * 8;
        const int32_t y0 = top + (quarter % 2) * 8;
        for (int32_t y = y0; y < y0 + 8; ++y) {
          const uint8_t* pixels = image.pixels.data() + size_t(y) * size_t(image.width) + size_t(x);
          uint8_t bits = 0;
          for (int32_t i = 0; i < 8; ++i) {
            // Tests the picture's own colour number, not the mapped one, so a black that maps to 0
            // remains solid.
            if (pixels[i] == 0) continue;  // see-through
            bits |= uint8_t(0x80 >> i);
            // A solid pixel mapped to the chip's 0 would vanish, so it becomes black, 1. That also
            // lets it share a sprite with colour 1.
            const int32_t shown = map[pixels[i]] <= 1 ? 1 : map[pixels[i]];
            if (colour < 0)
              colour = shown;
            else if (shown != colour)
              twoColours = true;
          }
          // Clear lines are stored too, which keeps each sprite at 32 bytes.
          patterns.push_back(bits);
        }
      }
      if (twoColours) ++clashes;
      colours.push_back(uint8_t(colour < 0 ? 1 : colour));
    }
  }
  if (clashes != 0) {
    patterns.clear();
    colours.clear();
    error = CellClashMessage(clashes, "one colour per sprite, with colour 0 see-through");
    return false;
  }
  return true;
}

bool WriteTmsMulticolour(const Image& image, std::vector<uint8_t>& patterns, std::vector<uint8_t>& names,
                         std::string& error) {
  patterns.clear();
  names.clear();
  if (image.width != 64 || image.height != 48) {
    error = ScreenSizeMessage("A TMS9918 multicolour screen", "exactly 64 x 48 big pixels", image);
    return false;
  }
  const ColourMap map = TmsColourMap(image);
  patterns.assign(kTmsMulticolourPatternBytes, 0);
  names.assign(kTmsNameBytes, 0);
  // One big pixel as a four-bit colour. A mapped 0 is kept as it is, unlike in WriteTmsScreen.
  const auto big = [&](int32_t x, int32_t y) { return uint8_t(map[image.pixels[size_t(y) * 64 + size_t(x)]] & 15); };
  for (int32_t nameRow = 0; nameRow < 24; ++nameRow) {
    for (int32_t column = 0; column < 32; ++column) {
      const int32_t name = (nameRow / 4) * 32 + column;
      names[size_t(nameRow * 32 + column)] = uint8_t(name);
      const size_t at = size_t(name * 8 + (nameRow % 4) * 2);
      for (int32_t half = 0; half < 2; ++half) {
        const int32_t y = nameRow * 2 + half;
        patterns[at + size_t(half)] = uint8_t(big(column * 2, y) << 4 | big(column * 2 + 1, y));
      }
    }
  }
  return true;
}

bool WriteMsxTape(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  std::vector<uint8_t> patterns, colours;
  if (!WriteTmsScreen(image, patterns, colours, error)) return false;
  const std::array<uint8_t, kMsxViewerBytes> viewer = MsxViewer(kMsxTapeStart);
  const size_t size = viewer.size() + patterns.size() + colours.size();

  out.insert(out.end(), kMsxTapeBlockHeader.begin(), kMsxTapeBlockHeader.end());
  out.insert(out.end(), 10, 0xD0);  // a binary file
  // Always six bytes: a longer name is cut and an empty one becomes six spaces. With the header
  // and the ten type bytes this block is 24 long.
  for (size_t i = 0; i < 6; ++i) out.push_back(i < name.size() ? uint8_t(name[i]) : uint8_t(' '));
  MsxPadToEight(out);
  out.insert(out.end(), kMsxTapeBlockHeader.begin(), kMsxTapeBlockHeader.end());
  TmsPutLe16(out, kMsxTapeStart);
  // The last address is inclusive: 42 + 2 x 6,144 = 12,330 bytes from 0x9000 end at 0xC029.
  TmsPutLe16(out, uint32_t(kMsxTapeStart + size - 1));
  TmsPutLe16(out, kMsxTapeStart);
  out.insert(out.end(), viewer.begin(), viewer.end());
  out.insert(out.end(), patterns.begin(), patterns.end());
  out.insert(out.end(), colours.begin(), colours.end());
  MsxPadToEight(out);
  return true;
}

}  // namespace qrl::exporter
