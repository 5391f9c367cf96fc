/*
 * Pins the built-in machine table to expected values, so a slip in a colour, a mode field or the
 * order shows up as a failing test. The first test walks the list against a row for each index,
 * the next two spot-check colour tables and mode fields, and the last sends each profile through
 * its text form and back. All of them read the one shared list from BuiltInSystems() and address
 * machines by index, so inserting or moving a machine means renumbering the indices here too.
 */
#include "machines/builtin_systems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machines/system_profile_file.h"

namespace qrl {
namespace {

// Turns colours into one string such as "000000 0000D7", so a whole table is compared in one
// expectation and a mismatch prints readably.
std::string HexList(const std::vector<Rgb>& colours) {
  std::string out;
  // Six hex digits and the terminator need 7 bytes.
  char word[8];
  for (Rgb c : colours) {
    std::snprintf(word, sizeof word, "%02X%02X%02X", c.r, c.g, c.b);
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// Finds a mode by its exact, case-sensitive name and gives null when there is none. The pointer
// leads into the profile's own list, so it lasts only as long as that profile stays unchanged.
const ScreenMode* FindMode(const SystemProfile& s, const std::string& name) {
  for (const ScreenMode& m : s.modes)
    if (m.name == name) return &m;
  return nullptr;
}

TEST(BuiltInSystems, OrderNamesModelsAndModeCounts) {
  // Bits rows carry a table size of 0, as they have no colour table; Table rows all expect 8 bits.
  struct Row {
    const char* fullName;
    ColourModel model;
    int bits, tableSize, modeCount;
    const char* exportId;
  };
  // A row's place is the machine's index, so the order here is part of what is tested.
  const Row rows[] = {
      {"Generic", ColourModel::Bits, 8, 0, 7, ""},
      {"Sinclair ZX Spectrum", ColourModel::Table, 8, 16, 3, "spectrum"},
      {"Sinclair ZX Spectrum Next", ColourModel::Bits, 3, 0, 8, "next"},
      {"Amstrad CPC", ColourModel::Table, 8, 27, 3, ""},
      {"Commodore 64", ColourModel::Table, 8, 16, 4, "c64"},
      {"Commodore Amiga (OCS)", ColourModel::Bits, 4, 0, 4, ""},
      {"Atari ST", ColourModel::Bits, 3, 0, 3, "atari"},
      {"Sega Mega Drive", ColourModel::Bits, 3, 0, 2, ""},
      {"Sega Master System", ColourModel::Bits, 2, 0, 1, ""},
      {"Sinclair ZX Spectrum ULAplus", ColourModel::Bits, 3, 0, 1, ""},
      {"Amstrad CPC Plus", ColourModel::Bits, 4, 0, 4, ""},
      {"MSX 1 (TMS9918)", ColourModel::Table, 8, 16, 2, ""},
      {"Dragon 32 / 64", ColourModel::Table, 8, 9, 8, ""},
      {"Tandy Color Computer 1 / 2", ColourModel::Table, 8, 9, 9, ""},
      {"Tandy Color Computer 3", ColourModel::Bits, 2, 0, 6, ""},
      {"Texas Instruments TI-99/4A", ColourModel::Table, 8, 16, 6, ""},
      {"Coleco ColecoVision", ColourModel::Table, 8, 16, 6, ""},
      {"Sega SG-1000", ColourModel::Table, 8, 16, 6, ""},
      {"Memotech MTX", ColourModel::Table, 8, 16, 6, ""},
      {"Oric 1 / Atmos", ColourModel::Table, 8, 8, 1, ""},
      {"Acorn BBC Micro / Electron", ColourModel::Table, 8, 8, 6, ""},
      {"Apple II", ColourModel::Table, 8, 16, 3, ""},
      {"Commodore VIC-20", ColourModel::Table, 8, 16, 2, ""},
      {"Atari 8-bit (400 / 800 / XL / XE)", ColourModel::Table, 8, 256, 7, ""},
      {"MGT Sam Coupe", ColourModel::Table, 8, 128, 4, ""},
      {"Thomson MO5 / TO7-70", ColourModel::Table, 8, 16, 1, ""},
      {"Thomson TO8 / TO9+", ColourModel::Bits, 4, 0, 4, ""},
      {"Enterprise 64 / 128", ColourModel::Bits, 3, 0, 4, ""},
      {"IBM PC CGA", ColourModel::Table, 8, 16, 6, ""},
      {"IBM PC EGA", ColourModel::Bits, 2, 0, 3, ""},
      {"Tandy Color Computer 3 (composite TV)", ColourModel::Table, 8, 64, 6, ""},
  };
  const std::vector<SystemProfile>& systems = BuiltInSystems();
  // Must stop the test on a mismatch: the loop below indexes rows by the machine's number and
  // would run past the end if there were more machines than rows.
  ASSERT_EQ(systems.size(), std::size(rows));
  EXPECT_EQ(&systems, &BuiltInSystems());  // built once
  for (size_t i = 0; i < systems.size(); ++i) {
    const SystemProfile& s = systems[i];
    SCOPED_TRACE(rows[i].fullName);
    EXPECT_EQ(s.FullName(), rows[i].fullName);
    // Searching by full name must lead back to the same index, since lists and settings use
    // either.
    EXPECT_EQ(FindSystemIndex(systems, rows[i].fullName), int32_t(i));
    EXPECT_EQ(s.model, rows[i].model);
    EXPECT_EQ(s.bits, rows[i].bits);
    EXPECT_EQ(s.table.size(), size_t(rows[i].tableSize));
    EXPECT_EQ(s.modes.size(), size_t(rows[i].modeCount));
    EXPECT_EQ(ExportIdForSystem(s), rows[i].exportId);
    EXPECT_EQ(s.exports, rows[i].exportId);
    EXPECT_EQ(ValidateSystemProfile(s), "");
    // ULAplus (9) and the Enterprise (27) split a colour unevenly, 3 + 3 + 2 bits, which makes 256
    // colours; the others leave the three separate widths at 0.
    const bool rgb = i == 9 || i == 27;
    EXPECT_EQ(s.redBits, rgb ? 3 : 0);
    EXPECT_EQ(s.greenBits, rgb ? 3 : 0);
    EXPECT_EQ(s.blueBits, rgb ? 2 : 0);
    EXPECT_EQ(s.hues, 16);
    EXPECT_TRUE(s.exportFormats.empty());
  }
  EXPECT_EQ(systems[0].group, "");
}

TEST(BuiltInSystems, ColourTablesHoldThePublishedValues) {
  const std::vector<SystemProfile>& s = BuiltInSystems();
  // Entry n + 8 is the bright form of entry n, so black stands at both 0 and 8.
  EXPECT_EQ(HexList(s[1].table),
            "000000 0000D7 D70000 D700D7 00D700 00D7D7 D7D700 D7D7D7 "
            "000000 0000FF FF0000 FF00FF 00FF00 00FFFF FFFF00 FFFFFF");
  // Four colours of six digits and three spaces between them make 27 characters.
  EXPECT_EQ(HexList(s[3].table).substr(0, 27), "000000 000080 0000FF 800000");
  // The index counts levels 00, 80 and FF as 9 x green + 3 x red + blue: 9 is half green alone,
  // and 26 = 18 + 6 + 2 is white.
  EXPECT_EQ(HexList({s[3].table[9], s[3].table[26]}), "008000 FFFFFF");
  EXPECT_EQ(HexList(s[4].table),
            "000000 FFFFFF 68372B 70A4B2 6F3D86 588D43 352879 B8C76F "
            "6F4F25 433900 9A6759 444444 6C6C6C 9AD284 6C5EB5 959595");
  for (int i : {11, 15, 16, 17, 18})
    EXPECT_EQ(HexList(s[i].table),
              "000000 000000 21C842 5EDC78 5455ED 7D76FC D4524D 42EBF5 "
              "FC5554 FF7978 D4C154 E6CE80 21B03B C95BBA CCCCCC FFFFFF");
  for (int i : {12, 13})
    EXPECT_EQ(HexList(s[i].table), "000000 07FF00 FFFF00 3B08FF CC003B FFFFFF 07E399 FF1CFF FF8100");
  for (int i : {19, 20})
    EXPECT_EQ(HexList(s[i].table), "000000 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF");
  EXPECT_EQ(HexList(s[21].table),
            "000000 DD0033 000099 DD22DD 007722 555555 2222FF 66AAFF "
            "885500 FF6600 AAAAAA FF9988 11DD00 FFFF00 44FF99 FFFFFF");
  // Two groups of four, each with its own black and white, so a cell held to one group can still
  // show both.
  EXPECT_EQ(HexList(s[21].modes[0].colours), "000000 11DD00 DD22DD FFFFFF 000000 FF6600 2222FF FFFFFF");
  EXPECT_EQ(HexList(s[22].table),
            "000000 FFFFFF B61F21 4DF0FF B43FFF 44E237 1A34FF DCD71B "
            "CA5400 E9B072 E79293 9AF7FD E09FFF 8FE493 8290FF E5DE85");
  // The index is hue x 16 + luminance: these are the darkest and lightest entries of hue 0, the
  // greys, and of hue 1.
  EXPECT_EQ(HexList({s[23].table[0], s[23].table[15], s[23].table[16], s[23].table[31]}),
            "0F0F0F F0F0F0 380900 FFEAA5");
  // Entry 1 lights blue alone, while entry 8 raises all three channels equally by a smaller step.
  EXPECT_EQ(HexList({s[24].table[1], s[24].table[8], s[24].table[127]}), "000049 242424 FFFFFF");
  EXPECT_EQ(HexList(s[25].table),
            "000000 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF "
            "BBBBBB DD7777 77DD77 DDDD77 7777DD DD77EE BBFFFF EEBB00");
  // Colour 6 is brown, AA5500, and breaks the regular pattern, which would give AAAA00.
  const std::string cga =
      "000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA "
      "555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF";
  EXPECT_EQ(HexList(s[28].table), cga);
  EXPECT_EQ(HexList(s[29].modes[1].colours), cga);
  EXPECT_EQ(HexList(s[29].modes[2].colours), cga);
  EXPECT_TRUE(s[29].modes[0].colours.empty());
  // Steps of 16 climb in brightness: 0, 16, 32 and 48 run from black through two greys to white.
  // Entry 63 is white as well.
  const std::vector<Rgb>& coco = s[30].table;
  EXPECT_EQ(HexList({coco[0], coco[16], coco[32], coco[48], coco[63], coco[1], coco[4]}),
            "000000 545454 A8A8A8 FFFFFF FFFFFF 078C3C 728C07");
}

TEST(BuiltInSystems, ModeFieldsFromTheTable) {
  const std::vector<SystemProfile>& s = BuiltInSystems();
  // pw and ph are the pixel's shape, cw and ch the cell's size, and cc the colours a cell may hold
  // besides the shared one. For shared and free, -1 means none.
  struct Row {
    int machine;
    const char* mode;
    int w, h, pw, ph, colours, cw, ch, cc, shared, group, free;
    bool halves;
  };
  // The Spectrum's group 8 with free colour 0 makes colours 0 and 8 count as the same black in
  // either group. With halves set, ULAplus's group of 16 takes one colour from 0-7 and one from
  // 8-15. Modes without cells have a cell size of 0 x 0 but still expect 2 cell colours.
  const Row rows[] = {
      {0, "Tile sheet 256 x 256", 256, 256, 1, 1, 256, 0, 0, 2, -1, 0, -1, false},
      {1, "Standard screen 256 x 192", 256, 192, 1, 1, 16, 8, 8, 2, -1, 8, 0, false},
      {1, "Timex hi-colour 256 x 192 (8 x 1 cells)", 256, 192, 1, 1, 16, 8, 1, 2, -1, 8, 0, false},
      {2, "Layer 2 640 x 256 (16 colours)", 640, 256, 1, 2, 16, 0, 0, 2, -1, 0, -1, false},
      {2, "ULANext 256 x 192 (8 x 8 cells)", 256, 192, 1, 1, 256, 8, 8, 2, -1, 256, -1, true},
      {4, "Multicolour bitmap 160 x 200", 160, 200, 2, 1, 16, 4, 8, 3, 0, 0, -1, false},
      {9, "ULAplus 256 x 192 (64 colours, 8 x 8 cells)", 256, 192, 1, 1, 64, 8, 8, 2, -1, 16, -1, true},
      {10, "Hardware sprite 16 x 16 (15 colours + transparent)", 16, 16, 1, 1, 16, 0, 0, 2, -1, 0, -1, false},
      {11, "Sprite 16 x 16 (one colour)", 16, 16, 1, 1, 16, 16, 16, 1, 0, 0, -1, false},
      {13, "Semigraphics 4 64 x 32 big pixels (2 x 2: a colour and black)", 64, 32, 2, 3, 9, 2, 2, 1, 0, 0, -1, false},
      {20, "Mode 7 teletext 80 x 75 (2 x 3 mosaics)", 80, 75, 6, 5, 8, 0, 0, 2, -1, 0, -1, false},
      {21, "Hi-res 280 x 192 (7 x 1 cells, HCOLOR 0-7)", 280, 192, 1, 1, 8, 7, 1, 4, -1, 4, -1, false},
      {21, "Lo-res 40 x 48 (16 colours)", 40, 48, 7, 4, 16, 0, 0, 2, -1, 0, -1, false},
      {22, "Multicolour 88 x 184 (4 x 8 cells)", 88, 184, 2, 1, 16, 4, 8, 4, -1, 0, -1, false},
      {23, "Player 8 x 32 (one colour)", 8, 32, 2, 1, 16, 8, 32, 1, 0, 0, -1, false},
      {24, "Mode 1 256 x 192 (8 x 8 cells, as the Spectrum)", 256, 192, 1, 1, 16, 8, 8, 2, -1, 8, -1, false},
      {26, "320 x 200 (8 x 1 cells, 16 of 4,096)", 320, 200, 1, 1, 16, 8, 1, 2, -1, 0, -1, false},
      {27, "256 colours 80 x 256", 80, 256, 4, 1, 256, 0, 0, 2, -1, 0, -1, false},
      {30, "640 x 225 (2 colours)", 640, 225, 1, 2, 2, 0, 0, 2, -1, 0, -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const ScreenMode* m = FindMode(s[r.machine], r.mode);
    // The checks below dereference m, so a misspelt or renamed mode has to end the test here.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, r.w);
    EXPECT_EQ(m->height, r.h);
    EXPECT_EQ(m->pixelWidth, r.pw);
    EXPECT_EQ(m->pixelHeight, r.ph);
    EXPECT_EQ(m->maxColours, r.colours);
    EXPECT_EQ(m->cellWidth, r.cw);
    EXPECT_EQ(m->cellHeight, r.ch);
    EXPECT_EQ(m->cellColours, r.cc);
    EXPECT_EQ(m->sharedColour, r.shared);
    EXPECT_EQ(m->groupSize, r.group);
    EXPECT_EQ(m->freeColour, r.free);
    EXPECT_EQ(m->halves, r.halves);
  }
  // Machine 10 repeats machine 3's modes, machine 13 machine 12's, 30 those of 14.
  EXPECT_EQ(std::vector<ScreenMode>(s[10].modes.begin(), s[10].modes.begin() + 3), s[3].modes);
  EXPECT_EQ(std::vector<ScreenMode>(s[13].modes.begin(), s[13].modes.begin() + 8), s[12].modes);
  EXPECT_EQ(s[30].modes, s[14].modes);
  EXPECT_EQ(s[15].modes, Tms9918Modes());
  // The ninth mode, the artifact-colour one, is what machine 13 has beyond machine 12.
  EXPECT_EQ(HexList(s[13].modes[8].colours), "000000 1060FF FF7010 FFFFFF");
  // These four are entries 1 to 4 of the nine-colour table; black, entry 0, is not among them.
  const ScreenMode* pmode3 = FindMode(s[12], "PMODE 3 128 x 192 (green, yellow, blue, red)");
  ASSERT_NE(pmode3, nullptr);
  EXPECT_EQ(HexList(pmode3->colours), "07FF00 FFFF00 3B08FF CC003B");
  // The expected counts equal the two machines' table sizes, 9 and 16.
  EXPECT_EQ(s[12].ColoursForMode(s[12].modes[7]), 9);
  EXPECT_EQ(s[1].ColoursForMode(s[1].modes[0]), 16);
}

TEST(BuiltInSystems, EveryMachineSurvivesTheProfileText) {
  for (const SystemProfile& system : BuiltInSystems()) {
    SCOPED_TRACE(system.FullName());
    // Declared inside the loop, so nothing read for one machine can carry over and hide a field
    // lost from the next.
    SystemProfile back;
    std::string error;
    // A failed read ends the test with the reader's message, and the machines after it are not
    // tried.
    ASSERT_TRUE(ReadSystemProfile(WriteSystemProfile(system), back, error)) << error;
    EXPECT_EQ(back, system);
  }
}

}  // namespace
}  // namespace qrl
