/*
 * Pins the built-in palette table, the writer that turns colours into the bytes of a file, and the
 * reader that turns bytes back into colours, a name or an error sentence. The writer's output is
 * compared byte for byte first, and the round trip then feeds that output to the reader, so a
 * change of format has to be made on both sides. The last test goes through refused input and
 * compares whole sentences, so rewording a message breaks it too.
 */
#include "palette/palette_file.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// The loop takes each preset by reference, so the pointer leads into the shared table and not to a
// local copy. Null when no name matches.
const PalettePreset* Preset(const std::string& name) {
  for (const PalettePreset& p : PalettePresets())
    if (p.name == name) return &p;
  return nullptr;
}

TEST(PalettePresets, TableAndGeneratedPalettes) {
  const auto& t = PalettePresets();
  ASSERT_EQ(t.size(), 19u);
  // Both calls must give the same object: Preset hands out pointers into it, and the references
  // kept below lean on that.
  EXPECT_EQ(&t, &PalettePresets());
  struct Case { const char* name; size_t count; } cases[] = {
      {"PICO-8", 16}, {"Lumenward 32", 32}, {"Varrowen 32", 32}, {"Amstrad CPC", 27}, {"Game Boy (green)", 4},
      {"Greyscale 4", 4}, {"Greyscale 256", 256}, {"Web-safe (216)", 216}, {"RGB332 (256)", 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An assert and not an expect, as the next line follows the pointer.
    ASSERT_NE(Preset(c.name), nullptr);
    EXPECT_EQ(Preset(c.name)->colours.size(), c.count);
  }
  EXPECT_EQ(t[0].group, "Artists' palettes");
  EXPECT_EQ(t[18].name, "RGB332 (256)");
  const auto& rgb = Preset("RGB332 (256)")->colours;
  EXPECT_EQ(rgb[255], (Rgb{255, 255, 255}));
  // 224 is 7 * 32, so red fills the top three bits of the index and the other two guns are zero.
  EXPECT_EQ(rgb[224], (Rgb{255, 0, 0}));
  // Four greys lie 255 / 3 = 85 apart, and sixteen lie 255 / 15 = 17 apart.
  EXPECT_EQ(Preset("Greyscale 4")->colours, (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}}));
  EXPECT_EQ(Preset("Greyscale 16")->colours[1], (Rgb{17, 17, 17}));
  // Blue runs fastest, in steps of 255 / 5 = 51: six levels a gun, and 6 * 6 * 6 = 216.
  EXPECT_EQ(Preset("Web-safe (216)")->colours[1], (Rgb{0, 0, 51}));
  EXPECT_EQ(Preset("Amstrad CPC")->colours[5], (Rgb{0x80, 0x00, 0xFF}));
  EXPECT_EQ(Preset("PICO-8")->colours[8], (Rgb{0xFF, 0x00, 0x4D}));
  EXPECT_EQ(PaletteFileFilters()[0].second, "*.pal;*.gpl;*.hex;*.txt;*.act;*.png");
}

TEST(PaletteFileBytes, FormatsByExtension) {
  // 255, 16 and 1 have three, two and one digits, which shows up the padding of each format.
  std::vector<Rgb> c{{0, 0, 0}, {255, 16, 1}};
  // An empty name is written as Quorel.
  EXPECT_EQ(PaletteFileBytes(c, "", "a.gpl"),
            "GIMP Palette\nName: Quorel\nColumns: 16\n#\n  0   0   0\tColour 0\n255  16   1\tColour 1\n");
  // The extension counts in capitals too, and 1 becomes 01.
  EXPECT_EQ(PaletteFileBytes(c, "x", "a.TXT"), "000000\nff1001\n");
  std::string jasc = "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n255 16 1\r\n";
  // An extension that isn't a text or table format, or none, falls back to JASC.
  for (const char* path : {"a.PAL", "a.png", "noextension"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(PaletteFileBytes(c, "", path), jasc);
  }
  std::vector<Rgb> many(300, Rgb{1, 2, 3});
  std::string act = PaletteFileBytes(many, "", "a.act");
  // 300 colours are cut to 256, which take 768 bytes, and four more follow. Byte 765 is the red of
  // entry 255, and the count 256 stands high byte first as 1, 0.
  ASSERT_EQ(act.size(), 772u);
  EXPECT_EQ(uint8_t(act[765]), 1);
  EXPECT_EQ(uint8_t(act[768]), 1);
  EXPECT_EQ(uint8_t(act[769]), 0);
  EXPECT_EQ(uint8_t(act[771]), 0xFF);
  std::string pal = PaletteFileBytes(many, "", "a.pal");
  EXPECT_EQ(pal.substr(0, 17), "JASC-PAL\r\n0100\r\n3");
  // The text format isn't cut: three header lines and 300 colours.
  EXPECT_EQ(std::count(pal.begin(), pal.end(), '\n'), 303);
  EXPECT_TRUE(PaletteFileBytes({}, "", "a.pal").empty());
}

TEST(ReadPaletteBytes, EveryWrittenFormatReadsBack) {
  std::vector<Rgb> c{{0, 0, 0}, {255, 16, 1}, {7, 8, 9}};
  for (const char* path : {"a.pal", "a.gpl", "a.hex", "a.act"}) {
    SCOPED_TRACE(path);
    std::vector<Rgb> back;
    std::string name, error;
    ASSERT_TRUE(ReadPaletteBytes(PaletteFileBytes(c, "Mine", path), back, name, error)) << error;
    EXPECT_EQ(back, c);
  }
  std::vector<Rgb> back;
  std::string name, error;
  // Blank lines and # lines are passed over, as are blanks before a colour and words after it.
  ASSERT_TRUE(ReadPaletteBytes("GIMP Palette\nName: Sky blue\n#x\n\n 1 2 3 first\n4 5 6\n", back, name, error));
  EXPECT_EQ(name, "Sky blue");
  EXPECT_EQ(back, (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
  // `back` still holds two colours here, so this also shows that a read replaces the list.
  ASSERT_TRUE(ReadPaletteBytes("; comment\n#FF0000\n00ff00\r\n", back, name, error));
  EXPECT_EQ(back, (std::vector<Rgb>{{255, 0, 0}, {0, 255, 0}}));
}

TEST(ReadPaletteBytes, BadFilesGetASentence) {
  std::string tooManyHex;
  // One more than the 4096 a palette may hold.
  for (int i = 0; i < 4097; ++i) tooManyHex += "112233\n";
  std::string actZero(772, '\0');
  std::string actBig(772, '\0');
  // High byte first, 1 * 256 + 1 = 257, one past the table's end.
  actBig[768] = 1;
  actBig[769] = 1;
  struct Case { std::string bytes; const char* sentence; } cases[] = {
      {"", "The palette file is empty."},
      {"JASC-PAL\r\n0100\r\n0\r\n", "The palette file holds no colours."},
      {"JASC-PAL\r\n0100\r\n100000\r\n0 0 0\r\n",
       "The palette file holds 100000 colours, but a palette holds at most 4096 (256 colours and 3840 bank colours)."},
      {"JASC-PAL\r\n0100\r\n999999999999\r\n", "The palette file is damaged: its colour count is missing or not a number."},
      {"JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n", "The palette file is damaged: it names 3 colours but holds fewer."},
      {"JASC-PAL\r\n0100\r\n1\r\n0 0 256\r\n", "The palette file is damaged: colour 0 is not three numbers from 0 to 255."},
      {"GIMP Palette\nName: x\n", "The palette file holds no colours."},
      {"GIMP Palette\n1 2\n", "The palette file is damaged: line 2 is not a colour (three numbers from 0 to 255)."},
      {tooManyHex, "The palette file holds more than 4096 colours, but a palette holds at most 4096 (256 colours and "
                   "3840 bank colours)."},
      {actZero, "The palette file holds no colours."},
      {actBig, "The colour table is damaged: it names 257 colours, but it holds at most 256."},
      {"hello world\n", "This is not a palette file the program knows (JASC, GIMP, a hex list or an Adobe colour table)."},
      {std::string(kMaxPaletteFileBytes + 1, 'a'), "The file is too big to be a palette (more than 4 MiB)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    // Starts with a colour in it, so that the last check proves a failed read empties the list.
    std::vector<Rgb> back{{1, 1, 1}};
    std::string name, error;
    EXPECT_FALSE(ReadPaletteBytes(c.bytes, back, name, error));
    EXPECT_EQ(error, c.sentence);
    EXPECT_TRUE(back.empty());
  }
}

}  // namespace
}  // namespace qrl
