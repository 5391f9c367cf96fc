// The Atari 8-bit screens, their colour registers and the disk that boots
// into them; the disk is also read back by an outside reader that boots it.
#include "retro/atari8_encoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "machines/builtin_systems.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter {
namespace {

using Bytes = std::vector<uint8_t>;

// The index into this table is the Atari colour value itself, so tests can name a colour by its
// register value and expect the same value back from the encoders.
const std::vector<Rgb>& AtariTestTable() {
  static const std::vector<Rgb> table = MachineColours("Atari", "8-bit (400 / 800 / XL / XE)");
  return table;
}

// A picture whose pixel (x, y) is `pixel(x, y)`, its palette the Atari
// colours of `values` in order.
template <typename F>
Image AtariPicture(int32_t width, int32_t height, const std::vector<int32_t>& values, F pixel) {
  // Pixels are appended line by line, giving index y x width + x, and `pixel` is called in that
  // order. Its result is cut to eight bits and may exceed the palette, which some tests do on
  // purpose. `values` may be empty when a test sets the palette itself.
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image.pixels.push_back(uint8_t(pixel(x, y)));
  for (int32_t v : values) image.palette.push_back(AtariTestTable()[size_t(v)]);
  return image;
}

// The document of an Atari picture whose screen mode is named `modeName`.
std::unique_ptr<Document> AtariModeDocument(const std::string& modeName) {
  // Takes the profile's first mode and changes just the name in a copy, so the built-in profile
  // stays as it was. Returns null when the profile isn't found, which the caller has to check.
  for (const SystemProfile& s : BuiltInSystems()) {
    if (s.group != "Atari" || s.name != "8-bit (400 / 800 / XL / XE)") continue;
    ScreenMode mode = s.modes[0];
    mode.name = modeName;
    return MakeDocument(s, mode);
  }
  return nullptr;
}

TEST(AtariScreen, ModeComesFromTheNameWhenTheSizeFitsItElseFromTheSize) {
  // A name counts when its number is a known mode and that mode's size fits. "Graphics 10" is no
  // known mode, so 80 x 192 falls back to 9; "Graphics 9" on 320 x 192 is known but doesn't fit,
  // so the size gives 8. "Graphics 15 (7+)" must be read as 15, not 7.
  const struct {
    const char* name;
    int32_t width, height;
    int32_t mode;
  } cases[] = {
      {"", 320, 192, 8},
      {"", 160, 192, 15},
      {"", 160, 96, 7},
      {"", 80, 192, 9},
      {"", 160, 200, -1},
      {"", 0, 0, -1},
      {"Graphics 8 320 x 192 (2 colours)", 160, 192, 15},  // the size wins over the name
      {"Graphics 15 (7+) 160 x 192 (4 colours)", 160, 192, 15},
      {"Graphics 7 160 x 96 (4 colours)", 160, 96, 7},
      {"Graphics 10 80 x 192 (9 colours)", 80, 192, 9},
      {"Graphics 9 80 x 192", 320, 192, 8},
      {"Graphics 8", 100, 100, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
    auto document = AtariModeDocument(c.name);
    ASSERT_NE(document, nullptr);
    Image image = AtariPicture(c.width, c.height, {0}, [](int32_t, int32_t) { return 0; });
    // The image holds a plain pointer, so `document` has to outlive it; declared first in the loop
    // body, it is destroyed last. Rows without a name leave the pointer unset and test the choice
    // by size alone.
    if (*c.name) image.document = document.get();
    EXPECT_EQ(AtariGraphicsMode(image), c.mode);
  }
}

TEST(AtariScreen, PacksFortyBytesALineAtEachModesBits) {
  // Graphics 8: one bit a pixel, colour 1 set.
  const Image g8 =
      AtariPicture(320, 192, {0x00, 0x0E}, [](int32_t x, int32_t y) { return (x == 0 || x == y) ? 1 : 0; });
  // Graphics 15 and 7: colour registers 0-3, two bits a pixel.
  const Image g15 = AtariPicture(160, 192, {0x00, 0x46, 0x88, 0x0E}, [](int32_t x, int32_t y) { return (x + y) % 4; });
  // 3 - x % 4 runs 3, 2, 1, 0, which is 11 10 01 00 in two-bit pixels, or 0xE4. The 96 lines of 40
  // bytes make 3840.
  const Image g7 = AtariPicture(160, 96, {0x00, 0x46, 0x88, 0x0E}, [](int32_t x, int32_t) { return 3 - x % 4; });
  // Graphics 9: each colour's luminance; a colour past the palette gives 0.
  const Image g9 = AtariPicture(80, 192, {0x94, 0x0F, 0x38}, [](int32_t x, int32_t) { return x % 4 == 3 ? 7 : x % 4; });
  const struct {
    const char* name;
    const Image& image;
    size_t size;
    Bytes firstLine;  // its first bytes
    Bytes secondLine;
  } cases[] = {
      {"Graphics 8", g8, 7680, {0x80, 0x00}, {0xC0, 0x00}},
      {"Graphics 15", g15, 7680, {0x1B, 0x1B}, {0x6C, 0x6C}},
      {"Graphics 7", g7, 3840, {0xE4, 0xE4}, {0xE4, 0xE4}},
      {"Graphics 9", g9, 7680, {0x4F, 0x80, 0x4F}, {0x4F, 0x80, 0x4F}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    std::string error;
    ASSERT_TRUE(WriteAtariScreen(c.image, out, error)) << error;
    ASSERT_EQ(out.size(), c.size);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + ptrdiff_t(c.firstLine.size())), c.firstLine);
    // Reading the second line at byte 40 checks the line length as well as the bits; where the two
    // lines differ, a wrong stride shows.
    EXPECT_EQ(Bytes(out.begin() + 40, out.begin() + 40 + ptrdiff_t(c.secondLine.size())), c.secondLine);
  }
}

TEST(AtariScreen, RefusesOtherSizesAndColoursPastTheModesRegisters) {
  // The Graphics 7 row has a palette of one colour and a single kind of bad pixel, number 4. The
  // limit in the message is the mode's four registers, not the palette's size.
  const struct {
    const char* name;
    Image image;
    const char* error;
  } cases[] = {
      {"size", AtariPicture(100, 50, {0}, [](int32_t, int32_t) { return 0; }),
       "An Atari screen needs an image of 320 x 192, 160 x 192, 160 x 96 or 80 x 192 (Graphics 8, 15, 7, 9); this "
       "one is 100 x 50."},
      {"Graphics 8 using colour 2", AtariPicture(320, 192, {0, 1, 2}, [](int32_t x, int32_t) { return x % 3; }),
       "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2."},
      {"Graphics 7 using colour 4", AtariPicture(160, 96, {0}, [](int32_t x, int32_t) { return x == 9 ? 4 : 0; }),
       "This mode has 4 colours (palette colours 0-3), and the picture uses colour 4."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(WriteAtariScreen(c.image, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
    // Filled again because the first call emptied it. The disk writer passes on the screen
    // writer's refusal, so the same sentence is expected.
    out = {1};
    EXPECT_FALSE(WriteAtariBootDisk(c.image, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
  }
  // Graphics 9 maps any colour number: none is out of range.
  Bytes out;
  std::string error;
  // Pixel numbers run from 0 to 79 with one palette colour; those past the palette map to
  // luminance 0 instead of being refused.
  EXPECT_TRUE(WriteAtariScreen(AtariPicture(80, 192, {0x46}, [](int32_t x, int32_t) { return x; }), out, error));
}

TEST(AtariScreen, RegistersAreTheNearestAtariColoursOfColoursZeroToThree) {
  Image image = AtariPicture(1, 1, {0x46, 0x0E}, [](int32_t, int32_t) { return 0; });
  EXPECT_EQ(AtariColourRegisters(image), (std::array<uint8_t, 4>{0x46, 0x0E, 0, 0}));  // two colours: r2 = r3 = 0
  // Five colours, one more than there are registers: the fifth must not affect the result, and
  // index 5 below is the first number past the palette.
  image.palette = {{200, 0, 0}, {0, 0, 200}, {255, 255, 255}, {15, 15, 15}, {0, 255, 0}};
  const std::array<uint8_t, 4> r = AtariColourRegisters(image);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r[size_t(i)], NearestColour(AtariTestTable(), image.palette[size_t(i)])) << i;
    EXPECT_EQ(NearestAtariColour(image, i), r[size_t(i)]) << i;
  }
  EXPECT_EQ(r[3], 0x00);
  EXPECT_EQ(NearestAtariColour(image, 5), 0);
  EXPECT_EQ(NearestAtariColour(image, -1), 0);
}

// ---------------------------------------------------------------------------
// The boot disk.

// Reads the display list from `at` in the boot image: the lines, where the
// memory scans load, the mode bytes met.
struct AtariListRead {
  // `lines` counts mode lines and so is also the number of the next one, while `blanks` counts
  // blank-line instructions, not the eight scan lines each stands for.
  int32_t blanks = 0, lines = 0;
  std::vector<std::pair<int32_t, uint32_t>> scans;  // (line, address)
  std::vector<uint8_t> modes;
  size_t size = 0;
  // Stays false when the walk runs out of bytes before a jump, or when the jump goes anywhere but
  // 0x0900.
  bool closed = false;
};

AtariListRead ReadAtariList(const Bytes& boot, size_t at) {
  AtariListRead read;
  const size_t start = at;
  // An instruction can take two operand bytes, so the walk stops while both are still within the
  // image.
  while (at + 2 < boot.size()) {
    const uint8_t b = boot[at];
    // 0x70 and 0x41 both have bit 0x40 set, so these exact comparisons must come before the test
    // for a memory scan, or blanks and the closing jump would be read as mode lines.
    if (b == 0x70) {
      ++read.blanks, ++at;
    } else if (b == 0x41) {
      read.closed = boot[at + 1] == 0x00 && boot[at + 2] == 0x09;
      at += 3;
      break;
    } else if (b & 0x40) {
      // The scan is noted under the line's number before the count goes up; its address is stored
      // low byte first.
      read.scans.push_back({read.lines++, uint32_t(boot[at + 1] | boot[at + 2] << 8)});
      // Dropping the memory scan bit lets 0x4E and 0x0E count as the same mode, so the caller can
      // compare the modes with one repeated byte.
      read.modes.push_back(b & 0x0F);
      at += 3;
    } else {
      read.modes.push_back(b);
      ++read.lines, ++at;
    }
  }
  // Includes the three bytes of the closing jump, so the caller can check that what follows is
  // empty.
  read.size = at - start;
  return read;
}

TEST(AtariBootDisk, BootRecordProgramDisplayListAndScreenForEachMode) {
  const std::vector<int32_t> colours = {0x00, 0x46, 0x88, 0x0E};
  const auto pattern = [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 4; };
  const Image g9 = AtariPicture(80, 192, {0x0A, 0x46, 0x94}, [](int32_t x, int32_t) { return x % 3; });
  const struct {
    const char* name;
    Image image;
    uint8_t modeByte;
    int32_t lines;
    size_t listSize;
    uint8_t sectors;
    Bytes colourValues;  // COLOR0, COLOR1, COLOR2, COLOR4, GPRIOR
  } cases[] = {
      {"Graphics 15",
       AtariPicture(160, 192, colours, pattern),
       0x0E,
       192,
       3 + 3 + 101 + 3 + 89 + 3,
       77,
       {0x46, 0x88, 0x0E, 0x00, 0x00}},
      {"Graphics 8",
       AtariPicture(320, 192, colours, [](int32_t x, int32_t) { return x % 2; }),
       0x0F,
       192,
       202,
       77,
       {0x46, 0x46, 0x00, 0x00, 0x00}},
      {"Graphics 7",
       AtariPicture(160, 96, colours, pattern),
       0x0D,
       96,
       3 + 3 + 95 + 3,
       47,
       {0x46, 0x88, 0x0E, 0x00, 0x00}},
      // The background is the hue of the most saturated colour, luminance 0.
      {"Graphics 9", g9, 0x0F, 192, 202, 77, {0x46, 0x94, 0x00, 0x90, 0x40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes disk, screen;
    std::string error;
    ASSERT_TRUE(WriteAtariBootDisk(c.image, disk, error)) << error;
    ASSERT_TRUE(WriteAtariScreen(c.image, screen, error)) << error;
    // The ATR header: 720 sectors of 128 bytes, 5760 paragraphs.
    ASSERT_EQ(disk.size(), 92176u);
    // 92160 / 16 = 5760 paragraphs is 0x1680, stored low byte first as 0x80, 0x16; the sector size
    // of 128 follows in the same order.
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 16),
              (Bytes{0x96, 0x02, 0x80, 0x16, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // With the header gone, an offset here is the memory address minus 0x0800: the program at 6,
    // the display list at 256, the screen at 2064.
    const Bytes boot(disk.begin() + 16, disk.end());
    // The boot record: flags, sectors, load address 0x0800, initialisation 0x0835.
    EXPECT_EQ(Bytes(boot.begin(), boot.begin() + 6), (Bytes{0x00, c.sectors, 0x00, 0x08, 0x35, 0x08}));
    const Bytes& v = c.colourValues;
    // Eight stores of five bytes fill 40 bytes from 0x0806, so the loop starts at 0x082E, the
    // target of the final jump. Loop included, the program is 47 bytes, which puts the closing
    // 0x60 at 0x0835, the initialisation address in the boot record.
    const Bytes program = {0xA9, 0x00, 0x8D, 0x30, 0x02, 0xA9, 0x09, 0x8D, 0x31, 0x02, 0xA9, v[0],
                           0x8D, 0xC4, 0x02, 0xA9, v[1], 0x8D, 0xC5, 0x02, 0xA9, v[2], 0x8D, 0xC6,
                           0x02, 0xA9, v[3], 0x8D, 0xC8, 0x02, 0xA9, v[4], 0x8D, 0x6F, 0x02, 0xA9,
                           0x22, 0x8D, 0x2F, 0x02, 0xA9, 0x00, 0x85, 0x4D, 0x4C, 0x2E, 0x08, 0x60};
    EXPECT_EQ(Bytes(boot.begin() + 6, boot.begin() + 54), program);
    EXPECT_EQ(Bytes(boot.begin() + 54, boot.begin() + 256), Bytes(202, 0));
    // The display list at 0x0900.
    const AtariListRead list = ReadAtariList(boot, 256);
    EXPECT_EQ(list.blanks, 3);
    EXPECT_EQ(list.lines, c.lines);
    EXPECT_TRUE(list.closed);
    EXPECT_EQ(list.size, c.listSize);
    EXPECT_EQ(list.modes, Bytes(size_t(c.lines), c.modeByte));
    std::vector<std::pair<int32_t, uint32_t>> scans = {{0, 0x1010}};
    if (c.lines > 102) scans.push_back({102, 0x2000});
    EXPECT_EQ(list.scans, scans);
    EXPECT_EQ(Bytes(boot.begin() + 256 + ptrdiff_t(list.size), boot.begin() + 2064), Bytes(2064 - 256 - list.size, 0));
    // The screen at 0x1010, and nothing after it.
    EXPECT_EQ(Bytes(boot.begin() + 2064, boot.begin() + 2064 + ptrdiff_t(screen.size())), screen);
    EXPECT_EQ(size_t(std::count(boot.begin() + 2064 + ptrdiff_t(screen.size()), boot.end(), 0)),
              boot.size() - 2064 - screen.size());
    // Rounded up to whole sectors: 2064 + 7680 = 9744 bytes fill 76 sectors and part of another,
    // hence 77.
    EXPECT_EQ((2064 + screen.size() + 127) / 128, c.sectors);
  }
}

TEST(AtariBootDisk, Graphics9TakesTheFirstOfEquallySaturatedColoursForItsHue) {
  // Red and blue, each 200 between highest and lowest gun: red comes first.
  Image image = AtariPicture(80, 192, {}, [](int32_t, int32_t) { return 0; });
  // The grey has a spread of 0, so it loses to both colours although it comes first.
  image.palette = {{90, 90, 90}, {200, 0, 0}, {0, 0, 200}};
  const uint8_t red = uint8_t(NearestColour(AtariTestTable(), {200, 0, 0}) & 0xF0);
  // If both colours had the same hue, the swap below would prove nothing.
  ASSERT_NE(red, NearestColour(AtariTestTable(), {0, 0, 200}) & 0xF0);
  Bytes disk;
  std::string error;
  ASSERT_TRUE(WriteAtariBootDisk(image, disk, error)) << error;
  // Past the 16-byte header and the 6-byte boot record, five stores of five bytes come before the
  // one for COLOR4; its value follows the LDA opcode, at program offset 26.
  EXPECT_EQ(disk[16 + 6 + 26], red);  // LDA #hue before STA COLOR4
  // Same colours in the other order: blue must win now, which shows that the order decides a tie.
  std::swap(image.palette[1], image.palette[2]);
  ASSERT_TRUE(WriteAtariBootDisk(image, disk, error)) << error;
  EXPECT_EQ(disk[16 + 6 + 26], NearestColour(AtariTestTable(), {0, 0, 200}) & 0xF0);
}

TEST(AtariBootDisk, AtrImagesPadToWholeSectorsAndAtLeastASingleDensityDisk) {
  // One byte over 720 sectors takes a whole extra sector: 92161 becomes 92288 bytes, or 5768
  // paragraphs (0x1688). An empty input still gives a full disk.
  const struct {
    size_t sectorBytes;
    size_t imageBytes;  // after the header
    Bytes paragraphs;   // header bytes 2, 3 and 6
  } cases[] = {
      {0, 92160, {0x80, 0x16, 0x00}},
      {9744, 92160, {0x80, 0x16, 0x00}},
      {92160, 92160, {0x80, 0x16, 0x00}},
      {92161, 92288, {0x88, 0x16, 0x00}},
      {1048576 + 1, 1048576 + 128, {0x08, 0x00, 0x01}},  // 65,544 paragraphs: bits 16-23 at offset 6
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectorBytes);
    Bytes sectors(c.sectorBytes);
    // A varying pattern, so that shifted or repeated sectors would fail the comparison below.
    // Zeros within it do no harm, as the padding is counted from the end of the data.
    for (size_t i = 0; i < sectors.size(); ++i) sectors[i] = uint8_t(i * 13 + 1);
    const Bytes atr = AtrBootDisk(sectors);
    ASSERT_EQ(atr.size(), 16 + c.imageBytes);
    EXPECT_EQ((Bytes{atr[0], atr[1], atr[4], atr[5]}), (Bytes{0x96, 0x02, 0x80, 0x00}));
    EXPECT_EQ((Bytes{atr[2], atr[3], atr[6]}), c.paragraphs);
    EXPECT_EQ(Bytes(atr.begin() + 7, atr.begin() + 16), Bytes(9, 0));
    EXPECT_TRUE(std::equal(sectors.begin(), sectors.end(), atr.begin() + 16));
    EXPECT_EQ(size_t(std::count(atr.begin() + 16 + ptrdiff_t(sectors.size()), atr.end(), 0)),
              c.imageBytes - c.sectorBytes);
  }
}

// An outside reader boots each disk from the published layouts: the header,
// the boot record, the boot code run on a small 6502, the display list
// walked as ANTIC walks it; the screen and colours it finds are ours.
TEST(AtariBootDisk, OutsideReaderBootsIntoTheScreenAndColoursWritten) {
  const char* const python = "/usr/bin/python3";
  // Without the interpreter the test is skipped, not failed, so a pass elsewhere doesn't prove
  // that this check ran.
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is not installed";
  qrl::testing::TempFolder dir("atari_boot");
  const std::vector<int32_t> colours = {0x94, 0x46, 0x88, 0x0E};
  const auto pattern = [](int32_t x, int32_t y) { return (x * x + y * 5) % 4; };
  const struct {
    const char* name;
    Image image;
    uint8_t mode;
  } cases[] = {
      {"g15", AtariPicture(160, 192, colours, pattern), 0x0E},
      {"g8", AtariPicture(320, 192, colours, [](int32_t x, int32_t y) { return (x ^ y) & 1; }), 0x0F},
      {"g7", AtariPicture(160, 96, colours, pattern), 0x0D},
      {"g9", AtariPicture(80, 192, {0x00, 0x12, 0x46, 0x9C}, pattern), 0x0F},
  };
  // The paths of the four disks are added to one command, and the reader's results are matched to
  // the cases by position, so both must keep the same order.
  std::string command = std::string(python) + " " + QRL_SOURCE_DIR + "/retro/tests/atr_boot_judge.py";
  for (const auto& c : cases) {
    Bytes disk;
    std::string error;
    ASSERT_TRUE(WriteAtariBootDisk(c.image, disk, error)) << error;
    const std::filesystem::path path = dir / (std::string(c.name) + ".atr");
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // reader opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
    command += " " + qrl::testing::Quoted(path);
  }
  // Error output is joined to the result, so a failing script breaks the parse below and its
  // message shows in the assertion.
  const std::string text = qrl::testing::RunCommand(command + " 2>&1");
  json::Value all;
  ASSERT_TRUE(json::Parse(text, all)) << text;
  ASSERT_EQ(all.items.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const json::Value& v = all.items[i];
    SCOPED_TRACE(c.name);
    // The two magic bytes 0x96, 0x02 read as one low-byte-first number. The fallback passed to
    // each getter differs from the expected value, so a missing field fails instead of passing
    // unnoticed.
    EXPECT_EQ(v.GetNumber("magic", 0), 0x0296);
    EXPECT_EQ(v.GetNumber("sector_size", 0), 128);
    EXPECT_EQ(v.GetNumber("sectors", 0), 720);
    EXPECT_TRUE(v.GetBool("size_matches", false));
    EXPECT_TRUE(v.GetBool("header_rest_zero", false));
    EXPECT_TRUE(v.GetBool("rest_zero", false));
    const json::Value* boot = v.Find("boot");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->GetNumber("flags", -1), 0);
    EXPECT_EQ(boot->GetNumber("load", 0), 0x0800);
    EXPECT_EQ(v.GetNumber("init_opcode", 0), 0x60);  // initialisation only returns
    // The boot program has no exit: it ends in a jump that keeps clearing ATRACT, so looping is
    // the right outcome.
    EXPECT_EQ(v.Find("run")->GetString("ending", ""), "loops");

    Bytes screen;
    std::string error;
    ASSERT_TRUE(WriteAtariScreen(c.image, screen, error)) << error;
    EXPECT_EQ(boot->GetNumber("sectors", 0), double((2064 + screen.size() + 127) / 128));
    const std::array<uint8_t, 4> r = AtariColourRegisters(c.image);
    const json::Value* stores = v.Find("stores");
    ASSERT_NE(stores, nullptr);
    EXPECT_EQ(stores->GetNumber("SDMCTL", -1), 0x22);
    EXPECT_EQ(stores->GetNumber("ATRACT", -1), 0);
    EXPECT_EQ(stores->GetNumber("COLOR0", -1), r[1]);
    // Graphics 8 and 9 share mode byte 0x0F, so the width has to tell them apart.
    if (c.mode == 0x0F && c.image.width == 80) {
      EXPECT_EQ(stores->GetNumber("GPRIOR", -1), 0x40);
      EXPECT_EQ(stores->GetNumber("COLOR4", -1), 0x90);  // 0x9C is the most saturated
    } else {
      // In the two-colour mode COLOR1 takes the value of palette colour 1 and COLOR2 that of
      // colour 0. The four-colour modes shift instead: palette colours 1, 2 and 3 go to COLOR0,
      // COLOR1 and COLOR2. Colour 0 goes to COLOR4 in both.
      const bool mono = c.image.width == 320;
      EXPECT_EQ(stores->GetNumber("GPRIOR", -1), 0);
      EXPECT_EQ(stores->GetNumber("COLOR1", -1), mono ? r[1] : r[2]);
      EXPECT_EQ(stores->GetNumber("COLOR2", -1), mono ? r[0] : r[3]);
      EXPECT_EQ(stores->GetNumber("COLOR4", -1), r[0]);
    }
    const json::Value* list = v.Find("display_list");
    ASSERT_NE(list, nullptr);
    // The reader counts scan lines, so the three blank instructions of eight lines make 24.
    EXPECT_EQ(list->GetNumber("blank_lines", 0), 24);
    EXPECT_EQ(list->GetNumber("lines", 0), double(screen.size() / 40));
    ASSERT_EQ(list->Find("modes")->items.size(), 1u);
    EXPECT_EQ(list->Find("modes")->items[0].number, c.mode);
    EXPECT_TRUE(list->Find("end")->GetBool("wait_for_vblank", false));
    EXPECT_EQ(list->Find("end")->GetNumber("target", 0), 0x0900);
    std::string hex;
    for (uint8_t b : screen) {
      // Two hex digits and the terminating zero that snprintf writes.
      char two[3];
      std::snprintf(two, sizeof two, "%02x", b);
      hex += two;
    }
    // The reader collects these bytes by following the display list, so a wrong address in either
    // memory scan would show here even when the screen data itself is right.
    EXPECT_EQ(list->GetString("screen", ""), hex);
  }
}

}  // namespace
}  // namespace qrl::exporter
