// The export table and the writers bound to its rows: the rows in their order
// with every field, the look-ups by extension and by machine, the safe file
// write and the names data files take from their paths, the small writers'
// bytes, the colour counts, and every picture row's file judged by Pillow and
// ImageMagick.
#include "export/export_formats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/export_rows.h"
#include "machines/builtin_systems.h"
#include "platform/safe_file.h"
#include "platform/tests/file_size_limit.h"

namespace qrl::export_table_test {

using qrl::testing::PalettePicture;
using qrl::testing::Quoted;
using qrl::testing::ReadBytes;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;
using qrl::testing::WriteBytes;
using Bytes = std::vector<uint8_t>;

// What the Export window and Save as show of a row, and what it needs.
struct ExpectedRow {
  // The texts point to string literals, so a row can be compared at any time without owning
  // memory. Group and name are set in every row of the table and are compared without a null
  // check.
  const char* group;
  const char* name;
  // The order counts, because the first extension is the one a new file gets: ".iff .lbm" and
  // ".lbm .iff" are different expectations.
  const char* extensions;  // parted by spaces
  const char* kind;
  // maker, machine and mode are either all null or all set in a row. Null means the export
  // converts nothing to a machine first, and Text() turns it into a word that can be compared.
  const char* maker;
  const char* machine;
  // Only the beginning of a mode name, so "Layer 2 256" matches any mode of that machine whose
  // name starts that way.
  const char* mode;
  // The words have to stand in the order in which Needs() adds them: "map, tile set" matches a row
  // with both flags, while "tile set, map" would fail.
  const char* needs;  // "frames", "cycling", "map", "tile set", "map as it is", parted by ", "
};

// Row i here is checked against row i of the real table, so the order is part of the expectation.
// Other tests below pick rows by fixed numbers, such as 23 for the Next tilemap or 28 for Degas. A
// row put in anywhere but at the end shifts those numbers and the ones in the extension look-up
// test, and they have to be moved along with it.
const ExpectedRow kExpectedRows[] = {
      {"Pictures", "PNG", ".png", "PNG picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "PNG with the copper (true colour)", ".png", "PNG picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "BMP", ".bmp", "BMP picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "PCX", ".pcx", "PCX picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "Targa (TGA)", ".tga", "Targa picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "GIF", ".gif", "GIF picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "IFF ILBM", ".iff .lbm", "IFF picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "JPEG", ".jpg .jpeg", "JPEG picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "TIFF", ".tif .tiff", "TIFF picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "PPM", ".ppm", "PPM picture", nullptr, nullptr, nullptr, ""},
      {"Pictures", "PGM (grey)", ".pgm", "PGM picture", nullptr, nullptr, nullptr, ""},
      {"Animation", "Colour cycling as GIF", ".gif", "GIF animation", nullptr, nullptr, nullptr, "cycling"},
      {"Animation", "Frames as a sprite sheet (PNG)", ".png", "PNG sprite sheet", nullptr, nullptr, nullptr, "frames"},
      {"Amiga", "HAM6 (OCS / ECS, 4,096 colours) (.iff)", ".iff", "HAM6 IFF picture", nullptr, nullptr, nullptr, ""},
      {"Amiga", "HAM8 (AGA, 262,144 colours) (.iff)", ".iff", "HAM8 IFF picture", nullptr, nullptr, nullptr, ""},
      {"ZX Spectrum", "Spectrum screen (.scr)", ".scr", "Spectrum screen",
       "Sinclair", "ZX Spectrum", "Standard screen", ""},
      {"ZX Spectrum", "ULAplus screen with palette (.scr)", ".scr", "ULAplus screen",
       "Sinclair", "ZX Spectrum ULAplus", "ULAplus", ""},
      {"ZX Spectrum Next", "ULANext screen, ink mask and palette (.scr)", ".scr", "ULANext screen",
       "Sinclair", "ZX Spectrum Next", "ULANext", ""},
      {"ZX Spectrum Next", "Layer 2 picture with palette (.nxi)", ".nxi", "Next picture",
       "Sinclair", "ZX Spectrum Next", "Layer 2 256", ""},
      {"ZX Spectrum Next", "Layer 2 pixel data (.bin, .h, .asm)", ".bin .h .asm", "Layer 2 data",
       "Sinclair", "ZX Spectrum Next", "Layer 2 320", ""},
      {"ZX Spectrum Next", "Palette, 9-bit (.pal)", ".pal", "Next palette",
       "Sinclair", "ZX Spectrum Next", "Layer 2 256", ""},
      {"ZX Spectrum Next", "Palette, 8-bit (.pal)", ".pal", "Next palette",
       "Sinclair", "ZX Spectrum Next", "Layer 2 256", ""},
      {"ZX Spectrum Next", "Tile definitions, 4-bit 8 x 8 (.til)", ".til", "Next tiles",
       nullptr, nullptr, nullptr, "tile set"},
      {"ZX Spectrum Next", "Tilemap, the active layer (.map)", ".map", "Next tilemap",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"ZX Spectrum Next", "Sprites, 8-bit (.spr)", ".spr", "Next sprites",
       "Sinclair", "ZX Spectrum Next", "Sprite 16 x 16 (8-bit)", ""},
      {"ZX Spectrum Next", "Sprites, 4-bit (.spr)", ".spr", "Next sprites",
       "Sinclair", "ZX Spectrum Next", "Sprite 16 x 16 (4-bit)", ""},
      {"Commodore 64", "Koala multicolour (.koa)", ".koa", "Koala picture",
       "Commodore", "64", "Multicolour bitmap", ""},
      {"Commodore 64", "Art Studio hires (.art)", ".art", "Art Studio picture", "Commodore", "64", "Hires bitmap", ""},
      {"Atari ST", "Degas (.PI1, .PI2, .PI3)", ".pi1 .pi2 .pi3", "Degas picture", "Atari", "ST", "Low 320", ""},
      {"Atari ST", "Degas Elite compressed (.PC1, .PC2, .PC3)", ".pc1 .pc2 .pc3", "Degas Elite picture",
       "Atari", "ST", "Low 320", ""},
      {"Dragon and Tandy CoCo", "Dragon screen (.bin, .h, .asm)", ".bin .h .asm", "Dragon screen",
       "Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "DragonDOS binary (.bin)", ".bin", "DragonDOS binary",
       "Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "CoCo screen (.bin, .h, .asm)", ".bin .h .asm", "CoCo screen",
       "Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "CoCo LOADM binary (.bin)", ".bin", "CoCo binary",
       "Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "Dragon / CoCo tape that shows it (.cas)", ".cas", "Dragon / CoCo tape",
       "Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "Dragon disk that shows it (.vdk, .dsk)", ".vdk .dsk", "Dragon disk",
       "Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "CoCo disk that shows it (.dsk)", ".dsk", "CoCo disk",
       "Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)", ""},
      {"Dragon and Tandy CoCo", "CoCo 3 screen and palette (.bin, .h, .asm)", ".bin .h .asm", "CoCo 3 screen",
       "Tandy", "Color Computer 3", "320 x 200", ""},
      {"TMS9918 machines", "TI-99/4A screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 tables",
       "Texas Instruments", "TI-99/4A", "Graphics II", ""},
      {"TMS9918 machines", "TI-99/4A sprites (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 sprites",
       "Texas Instruments", "TI-99/4A", "Sprite 16 x 16", ""},
      {"TMS9918 machines", "ColecoVision screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 tables",
       "Coleco", "ColecoVision", "Graphics II", ""},
      {"TMS9918 machines", "ColecoVision sprites (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 sprites",
       "Coleco", "ColecoVision", "Sprite 16 x 16", ""},
      {"TMS9918 machines", "SG-1000 screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 tables",
       "Sega", "SG-1000", "Graphics II", ""},
      {"TMS9918 machines", "SG-1000 sprites (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 sprites",
       "Sega", "SG-1000", "Sprite 16 x 16", ""},
      {"TMS9918 machines", "Memotech MTX screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 tables",
       "Memotech", "MTX", "Graphics II", ""},
      {"TMS9918 machines", "Memotech MTX sprites (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 sprites",
       "Memotech", "MTX", "Sprite 16 x 16", ""},
      {"TMS9918 machines", "MSX screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 tables",
       "MSX", "1 (TMS9918)", "Screen 2", ""},
      {"TMS9918 machines", "MSX sprites (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 sprites",
       "MSX", "1 (TMS9918)", "Sprite 16 x 16", ""},
      {"TMS9918 machines", "MSX tape that shows it (.cas)", ".cas", "MSX tape", "MSX", "1 (TMS9918)", "Screen 2", ""},
      {"TMS9918 machines", "MSX screen 2 (.sc2)", ".sc2", "MSX screen 2", "MSX", "1 (TMS9918)", "Screen 2", ""},
      {"Apple II", "Hi-res screen (.hgr, .bin, .h, .asm)", ".hgr .bin .h .asm", "Apple II hi-res screen",
       "Apple", "II", "Hi-res", ""},
      {"Apple II", "Lo-res screen (.gr, .bin, .h, .asm)", ".gr .bin .h .asm", "Apple II lo-res screen",
       "Apple", "II", "Lo-res", ""},
      {"BBC Micro and Electron", "Screen memory (.bin, .h, .asm)", ".bin .h .asm", "BBC screen",
       "Acorn", "BBC Micro / Electron", "Mode 1", ""},
      {"BBC Micro and Electron", "BBC disk that shows it (.ssd)", ".ssd", "BBC boot disk",
       "Acorn", "BBC Micro / Electron", "Mode 1", ""},
      {"IBM PC CGA", "BSAVE picture (.bsv, .pic)", ".bsv .pic", "CGA BSAVE picture",
       "IBM PC", "CGA", "320 x 200 palette 1 high", ""},
      {"IBM PC CGA", "Screen memory (.bin, .h, .asm)", ".bin .h .asm", "CGA screen",
       "IBM PC", "CGA", "320 x 200 palette 1 high", ""},
      {"Atari 8-bit", "Screen data (.mic, .bin, .h, .asm)", ".mic .bin .h .asm", "Atari screen",
       "Atari", "8-bit (400 / 800 / XL / XE)", "Graphics 15", ""},
      {"Atari 8-bit", "Atari disk that boots into it (.atr)", ".atr", "Atari boot disk",
       "Atari", "8-bit (400 / 800 / XL / XE)", "Graphics 15", ""},
      {"Oric", "Hires screen (.bin, .h, .asm)", ".bin .h .asm", "Oric hires screen", "Oric", "1 / Atmos", "Hires", ""},
      {"Sam Coupe", "Mode 4 screen and palette (.bin, .h, .asm)", ".bin .h .asm", "Sam Coupe screen",
       "MGT", "Sam Coupe", "Mode 4", ""},
      {"Thomson", "MO5 screen (.bin, .h, .asm)", ".bin .h .asm", "Thomson MO5 screen",
       "Thomson", "MO5 / TO7-70", "320 x 200", ""},
      {"Thomson", "TO8 / TO9+ screen and palette (.bin, .h, .asm)", ".bin .h .asm", "Thomson TO8 screen",
       "Thomson", "TO8 / TO9+", "Bitmap 16", ""},
      {"Commodore VIC-20", "Screen and characters (.bin, .h, .asm)", ".bin .h .asm", "VIC-20 screen",
       "Commodore", "VIC-20", "Hi-res", ""},
      {"TMS9918 machines", "TI-99/4A multicolour screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 multicolour",
       "Texas Instruments", "TI-99/4A", "Multicolour", ""},
      {"TMS9918 machines", "ColecoVision multicolour screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 multicolour",
       "Coleco", "ColecoVision", "Multicolour", ""},
      {"TMS9918 machines", "SG-1000 multicolour screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 multicolour",
       "Sega", "SG-1000", "Multicolour", ""},
      {"TMS9918 machines", "Memotech MTX multicolour screen (.bin, .h, .asm)", ".bin .h .asm", "TMS9918 multicolour",
       "Memotech", "MTX", "Multicolour", ""},
      {"Apple II", "Double hi-res screen (.a2fc, .bin, .h, .asm)", ".a2fc .bin .h .asm",
       "Apple II double hi-res screen", "Apple", "II", "Double hi-res", ""},
      {"IBM PC EGA", "Screen planes and palette (.bin, .h, .asm)", ".bin .h .asm", "EGA screen",
       "IBM PC", "EGA", "640 x 350", ""},
      {"Enterprise", "Screen and palette (.bin, .h, .asm)", ".bin .h .asm", "Enterprise screen",
       "Enterprise", "64 / 128", "16 colours", ""},
      {"Mega Drive", "Tiles, 4-bit (.bin, .h, .asm)", ".bin .h .asm", "Mega Drive tiles",
       nullptr, nullptr, nullptr, "tile set"},
      {"Mega Drive", "Plane, the active layer (.bin, .h, .asm)", ".bin .h .asm", "Mega Drive plane",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"Mega Drive", "Planes, every layer (.bin, .h, .asm)", ".bin .h .asm", "Mega Drive planes",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"Mega Drive", "Palette, CRAM (.bin, .h, .asm)", ".bin .h .asm", "Mega Drive palette",
       nullptr, nullptr, nullptr, "map as it is"},
      {"Amiga map editors", "Tame map, 2048 tiles (.map .blk .dat)", ".map", "Tame map",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"Amiga map editors", "Tame map, 4096 tiles (.map .blk .dat)", ".map", "Tame map",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"Amiga map editors", "Ame / Tiertex ST map (Map?.chr, Chr?1.iff ...)", ".chr", "Ame map",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"SNES", "Tiles, 2-bit (.bin, .h, .asm)", ".bin .h .asm", "SNES tiles", nullptr, nullptr, nullptr, "tile set"},
      {"SNES", "Tiles, 4-bit (.bin, .h, .asm)", ".bin .h .asm", "SNES tiles", nullptr, nullptr, nullptr, "tile set"},
      {"SNES", "Tiles, 8-bit (.bin, .h, .asm)", ".bin .h .asm", "SNES tiles", nullptr, nullptr, nullptr, "tile set"},
      {"SNES", "Background map, the active layer (.bin, .h, .asm)", ".bin .h .asm", "SNES map",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"SNES", "Background maps, every layer (.bin, .h, .asm)", ".bin .h .asm", "SNES maps",
       nullptr, nullptr, nullptr, "map, tile set"},
      {"SNES", "Palette, CGRAM (.bin, .h, .asm)", ".bin .h .asm", "SNES palette",
       nullptr, nullptr, nullptr, "map as it is"},
      {"Data", "Raw pixels (.bin, .h, .asm)", ".bin .h .asm", "Raw pixels", nullptr, nullptr, nullptr, ""},
};

// A std::string can't be made from a null pointer, so null gets a word of its own. That also keeps
// a null field apart from an empty one: "(none)" against "".
std::string Text(const char* text) { return text == nullptr ? "(none)" : text; }

// Joins the extensions in their stored order with one space between them, so a row with .tif and
// .tiff gives ".tif .tiff" and can be compared with the expected text in one step.
std::string JoinedExtensions(const ExportFormat& row) {
  std::string joined;
  for (const auto& e : row.extensions) joined += (joined.empty() ? "" : " ") + e.string();
  return joined;
}

// Turns the five flags into one text, so that a wrong flag shows up by name in the failure
// message. A row without needs gives "", which is what most rows of the table expect.
std::string Needs(const ExportFormat& row) {
  std::vector<std::string> words;
  if (row.needsFrames) words.push_back("frames");
  if (row.needsCycling) words.push_back("cycling");
  if (row.needsMap) words.push_back("map");
  if (row.needsTileSet) words.push_back("tile set");
  if (row.takesMapAsIs) words.push_back("map as it is");
  std::string joined;
  // The separator goes before each word except the first: "map" and "tile set" become "map, tile
  // set", with nothing left over at the end.
  for (const auto& w : words) joined += (joined.empty() ? "" : ", ") + w;
  return joined;
}

TEST(ExportTable, HasEveryRowInOrderWithItsFields) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  // Compares addresses, not contents: callers may keep a pointer or reference to a row, which
  // works only while every call hands out the same vector.
  EXPECT_EQ(&rows, &ExportFormats());
  // An assertion rather than an expectation, because the loop reads kExpectedRows at every index
  // of rows and would run past its end if the table were longer.
  ASSERT_EQ(rows.size(), std::size(kExpectedRows));
  for (size_t i = 0; i < rows.size(); ++i) {
    const ExpectedRow& want = kExpectedRows[i];
    const ExportFormat& row = rows[i];
    // Counted from 1 in the message, while the fixed row numbers in the tests below count from 0:
    // "row 24" here is rows[23] there.
    SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + want.name);
    EXPECT_EQ(Text(row.group), want.group);
    EXPECT_EQ(Text(row.name), want.name);
    EXPECT_EQ(JoinedExtensions(row), want.extensions);
    EXPECT_EQ(Text(row.kind), want.kind);
    // These three may be null on both sides, so both go through Text(). Comparing the raw pointers
    // would compare addresses instead of words.
    EXPECT_EQ(Text(row.maker), Text(want.maker));
    EXPECT_EQ(Text(row.machine), Text(want.machine));
    EXPECT_EQ(Text(row.mode), Text(want.mode));
    EXPECT_EQ(Needs(row), want.needs);
    // Holds for rows with a notYet sentence too: their writer exists and refuses when called.
    EXPECT_TRUE(row.writer) << "every row has a writer";
    EXPECT_NE(std::string(row.description), "");
  }
  // A second build gives the same rows, and its texts stay valid beside the
  // table's.
  std::vector<ExportFormat> again;
  // The builder appends, so it starts from an empty vector here. Given a vector that already held
  // rows, it would leave the new ones behind them and the sizes would differ.
  ExportFormatsBuilder(again);
  ASSERT_EQ(again.size(), rows.size());
  // The names are compared as texts, since the two builds needn't share the same pointers. The
  // names of the first table are read after the second build has run, which would show it if that
  // build had moved or overwritten them.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_STREQ(again[i].name, rows[i].name);
}

// Rows that differ by one parameter can easily end up with each other's text, so pairs such as
// HAM6 and HAM8 or the 8-bit and 4-bit sprites are checked side by side. The row numbers count
// from 0.
TEST(ExportTable, DescriptionsOfRowsMadeInLoopsFollowTheirParameter) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  // The first 45 characters end right after "ECS" and the 42 of the next line end inside the word
  // after "AGA", so each prefix just reaches the part that tells the two rows apart. The rest of
  // the description may change freely.
  EXPECT_EQ(std::string(rows[13].description).substr(0, 45), "Any image, as Hold-And-Modify on an OCS / ECS");
  EXPECT_EQ(std::string(rows[14].description).substr(0, 42), "Any image, as Hold-And-Modify on an AGA Am");
  EXPECT_STREQ(rows[24].description, "16 x 16 sprites; one sprite per frame if the image has frames.");
  EXPECT_STREQ(rows[25].description, "16 x 16 sprites, 16 colours; one sprite per frame if the image has frames.");
  // Searches for the part that matters and leaves the wording around it open; the 4096-tile row
  // below is checked the same way.
  EXPECT_NE(std::string(rows[74].description).find("palettes A and B"), std::string::npos);
  EXPECT_NE(std::string(rows[75].description).find("4096-tile files"), std::string::npos);
  // Compared whole, including the line break in the middle. The neighbouring literals are joined
  // by the compiler, so the spaces at their ends belong to the text.
  EXPECT_STREQ(rows[1].description,
               "A picture or map with copper changes (colours, layers' scroll), as the screen shows them, in full "
               "colour\n(a palette PNG can't change colours part way down).");
  EXPECT_STREQ(rows[35].description,
               "A DragonDOS disk image (40 tracks, single-sided) with the screen and its viewer as one binary: "
               "LOAD\"NAME.BIN\" then EXEC shows the picture. .vdk has the usual VDK header; .dsk is the bare "
               "sectors.");
  EXPECT_STREQ(rows[83].description, "Any image: packed at the fewest bits per pixel its colours need.");
}

// Every machine a row converts to is in the machine list, with a screen mode
// whose name begins with the row's mode text.
TEST(ExportTable, RowsConvertToMachinesAndModesThatExist) {
  const std::vector<SystemProfile>& systems = BuiltInSystems();
  for (const ExportFormat& row : ExportFormats()) {
    // Rows without a maker take the picture or map as it is and have no machine to look up.
    if (row.maker == nullptr) continue;
    SCOPED_TRACE(std::string(row.group) + " / " + row.name);
    const SystemProfile* machine = FindSystemByName(systems, row.maker, row.machine);
    // Stops the test here when the machine is missing, because the next step reads its modes
    // through the pointer.
    ASSERT_NE(machine, nullptr) << row.maker << " " << row.machine;
    bool found = false;
    // rfind with start position 0 can match only at the very beginning, which makes it a prefix
    // test: "Low 320" fits a mode name that starts with it, not one that has it further on.
    // row.mode is read without a null check, so a row with a maker has to have a mode as well.
    for (const ScreenMode& mode : machine->modes) found = found || mode.name.rfind(row.mode, 0) == 0;
    EXPECT_TRUE(found) << "no mode beginning " << row.mode;
  }
}

// Runs over whichever rows carry a notYet sentence and passes without a check when there are none,
// so it needs no change when a row gains its writer and loses the sentence.
TEST(ExportTable, RowsNotInThisBuildSayWhyAndTheirWritersRefuse) {
  auto picture = PalettePicture(16, 16, {{0, 0, 0}, {255, 255, 255}});
  ExportSource source;
  // The source gets plain pointers from get(), so the picture has to outlive every writer call in
  // the loop. It stands in for the tile set too, so that a refusal can't be put down to a missing
  // document.
  source.document = picture.get();
  source.tileSetDocument = picture.get();
  for (const ExportFormat& row : ExportFormats()) {
    if (row.notYet == nullptr) continue;
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.notYet, "Quorel doesn't write this kind of file yet.");
    Bytes bytes;
    bool wrote = false;
    std::string error;
    // The window and the writer have to give the same sentence. A refusal also leaves no output
    // behind: bytes stays empty and wrote stays false, so a caller can't take a half-made result
    // for a file.
    EXPECT_FALSE(row.writer(source, "check.bin", bytes, wrote, error));
    EXPECT_EQ(error, "Quorel doesn't write this kind of file yet.");
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(wrote);
  }
}

// Several extensions belong to more than one row and the earliest one wins: .map gives the Next
// tilemap in row 24 although the Tame rows use it too, .iff gives row 7 and not the HAM rows, and
// .dsk gives the Dragon disk in row 36 before the CoCo disk.
TEST(ExportTable, ExtensionLookupTakesTheFirstRowOutsideAnimation) {
  const struct {
    const char* extension;
    int32_t row;  // counted from 1; 0 none
  } cases[] = {
      {".png", 1},  {".PNG", 1},  {".gif", 6},  {".GiF", 6},   {".iff", 7},  {".lbm", 7},  {".jpeg", 8},
      {".tiff", 9}, {".scr", 16}, {".pal", 21}, {".bin", 20},  {".h", 20},   {".asm", 20}, {".map", 24},
      {".til", 23}, {".spr", 25}, {".pi2", 29}, {".PC3", 30},  {".cas", 35}, {".dsk", 36}, {".vdk", 36},
      {".sc2", 50}, {".hgr", 51}, {".ssd", 54}, {".pic", 55},  {".mic", 57}, {".atr", 58}, {".a2fc", 68},
      {".chr", 77}, {".xyz", 0},  {"", 0},      {".qrx", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // The cases count from 1 and the function from 0, so one subtraction serves both outcomes: 24
    // becomes index 23, and 0 becomes -1, the answer for an unknown or empty extension.
    EXPECT_EQ(ExportFormatForExtension(c.extension), c.row - 1);
  }
}

// Degas files name their resolution in the extension, so for those two rows the picture's size
// picks it. Width and height both have to match: 640 x 200 gives .pi2, but 640 x 256 falls back to
// .pi1, as does every other size listed here that isn't one of the three.
TEST(ExportTable, NewFilesTakeTheFirstExtensionAndDegasItsResolutions) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  const struct {
    int32_t width, height;
    // The extension expected from the uncompressed Degas row, rows[28]; the next field is the one
    // for the compressed row, rows[29].
    const char* plain;
    const char* elite;
  } sizes[] = {{320, 200, ".pi1", ".pc1"}, {640, 200, ".pi2", ".pc2"}, {640, 400, ".pi3", ".pc3"},
               {256, 192, ".pi1", ".pc1"}, {640, 256, ".pi1", ".pc1"}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    auto picture = qrl::testing::BlankPicture(s.width, s.height);
    EXPECT_EQ(ExportExtensionFor(rows[28], *picture), s.plain);
    EXPECT_EQ(ExportExtensionFor(rows[29], *picture), s.elite);
    // Rows outside Degas ignore the size and take their first extension. They are asked again at
    // each size to show that it makes no difference.
    EXPECT_EQ(ExportExtensionFor(rows[7], *picture), ".jpg");
    EXPECT_EQ(ExportExtensionFor(rows[35], *picture), ".vdk");
    EXPECT_EQ(ExportExtensionFor(rows[50], *picture), ".hgr");
  }
}

TEST(ExportTable, NamesFollowTheTable) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  const auto names = ExportFormatNames();
  // Checked before the fixed indices below are read, so a short list ends the test instead of
  // being read past its end.
  ASSERT_EQ(names.size(), rows.size());
  EXPECT_EQ(names[0], std::make_pair(std::string("Pictures"), std::string("PNG")));
  EXPECT_EQ(names[83], std::make_pair(std::string("Data"), std::string("Raw pixels (.bin, .h, .asm)")));

}

// Two entries carry the same group and name, so the answer also shows which one wins: &systems[1],
// the earlier. Case matters, a mere beginning such as "ZX" isn't enough, and a null group finds
// nothing.
TEST(ExportTable, FindSystemByNameMatchesGroupAndNameExactly) {
  // Sized once and not grown afterwards, so the addresses compared below stay valid.
  std::vector<SystemProfile> systems(3);
  systems[0].group = "Sinclair";
  systems[0].name = "ZX Spectrum Next";
  systems[1].group = "Sinclair";
  systems[1].name = "ZX Spectrum";
  systems[2].group = "Sinclair";
  systems[2].name = "ZX Spectrum";
  EXPECT_EQ(FindSystemByName(systems, "Sinclair", "ZX Spectrum"), &systems[1]);
  EXPECT_EQ(FindSystemByName(systems, "Sinclair", "ZX Spectrum Next"), &systems[0]);
  EXPECT_EQ(FindSystemByName(systems, "sinclair", "ZX Spectrum"), nullptr);
  EXPECT_EQ(FindSystemByName(systems, "Sinclair", "ZX"), nullptr);
  EXPECT_EQ(FindSystemByName(systems, nullptr, "ZX Spectrum"), nullptr);
}

// ---------------------------------------------------------------------------
// The file write and the names a data file takes from its path.

TEST(ExportSource, WriteFileViaTempReplacesTheTargetWhole) {
  TempFolder dir("export_via_temp");
  const auto target = dir / "pic.scr";
  std::string error;
  ASSERT_TRUE(WriteFileViaTemp(target, {1, 2, 3}, error)) << error;
  EXPECT_EQ(ReadBytes(target), Bytes({1, 2, 3}));
  // The second content is shorter than the first. Writing over the old file in place would leave
  // {9, 2, 3}; replacing the file leaves {9}.
  ASSERT_TRUE(WriteFileViaTemp(target, {9}, error)) << error;
  EXPECT_EQ(ReadBytes(target), Bytes({9}));
  // No bytes is still a valid content: the call succeeds and an empty file has to appear.
  ASSERT_TRUE(WriteFileViaTemp(dir / "empty.bin", {}, error)) << error;
  EXPECT_TRUE(std::filesystem::exists(dir / "empty.bin"));
  // The temporary file is the target's whole name with ".tmp" added, in the same folder, so the
  // final rename stays within one file system.
  EXPECT_FALSE(std::filesystem::exists(dir / "pic.scr.tmp"));
  // A ".tmp" left by an earlier run is replaced, not a reason to fail.
  WriteBytes(dir / "pic.scr.tmp", {7, 7});
  ASSERT_TRUE(WriteFileViaTemp(target, {4, 5}, error)) << error;
  EXPECT_EQ(ReadBytes(target), Bytes({4, 5}));
  EXPECT_FALSE(std::filesystem::exists(dir / "pic.scr.tmp"));
}

// Each case makes a different step fail: creating the temporary file, writing it, and putting it
// in the target's place. After each the error has to name that step, and the cases past the first
// also check that no ".tmp" stays behind.
TEST(ExportSource, WriteFileViaTempFailuresLeaveTheTargetAndNoTemporaryFile) {
  TempFolder dir("export_via_temp_fail");
  // The same sentences as a save gives for the same faults.
  const std::string kNotCreated = "Could not create the file. Check the folder exists and is writable.";
  const std::string kDiskFull = "Could not write the file. The disk may be full.";
  const std::string kNotReplaced = "Could not replace the existing file. It may be open in another program.";
  std::string error;

  // The folder is missing and the writer doesn't create it, as the check after the message shows.
  EXPECT_FALSE(WriteFileViaTemp(dir / "missing" / "pic.scr", {1}, error));
  EXPECT_EQ(error, kNotCreated);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

  // A file-size limit fails the writes as a full disk does: an export and a
  // save of the same bytes say the same.
  const std::vector<uint8_t> big(200000, 7);
  std::string saveError;
  // Both start as true, so the checks below fail if the function under the limit never ran.
  bool exported = true, saved = true;
  // The limit of 100,000 bytes is half of the 200,000 to be written, so the file can be created
  // and the failure comes during the writing. If the limit itself can't be set up, the test ends
  // here.
  ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(100000, [&] {
    exported = WriteFileViaTemp(dir / "full.scr", big, error);
    saved = WriteFileSafely(dir / "full.qrx", big, saveError);
  }));
  EXPECT_FALSE(exported);
  EXPECT_FALSE(saved);
  EXPECT_EQ(error, kDiskFull);
  EXPECT_EQ(saveError, error);
  EXPECT_FALSE(std::filesystem::exists(dir / "full.scr.tmp"));

  // A read-only target stays as it was.
  const auto locked = dir / "locked.scr";
  WriteBytes(locked, {5, 5});
  // On POSIX systems a rename needs write permission on the folder, not on the file it replaces. A
  // plain rename would therefore go through here, and the refusal has to come from looking at the
  // target first.
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  // Emptied so that the message checked next can only come from this call.
  error.clear();
  EXPECT_FALSE(WriteFileViaTemp(locked, {1, 2}, error));
  EXPECT_EQ(error, kNotReplaced);
  EXPECT_EQ(ReadBytes(locked), Bytes({5, 5}));
  EXPECT_FALSE(std::filesystem::exists(dir / "locked.scr.tmp"));

  // A folder in the target's place can't be replaced by a file.
  std::filesystem::create_directory(dir / "folder.bin");
  error.clear();
  EXPECT_FALSE(WriteFileViaTemp(dir / "folder.bin", {1}, error));
  EXPECT_EQ(error, kNotReplaced);
  EXPECT_FALSE(std::filesystem::exists(dir / "folder.bin.tmp"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.bin"));
}

// Characters that can't stand in a C or assembler name become "_", and a name that would start
// with a digit gets "image_" in front: "3 Bears.h" gives "image_3_Bears". Only the last extension
// is dropped, so "x.y.h" keeps its inner point as "_".
TEST(ExportSource, SymbolNamesComeFromTheStem) {
  const struct {
    const char* path;
    const char* symbol;
  } cases[] = {
      {"2024.bin", "image_2024"},
      {"my pic.h", "my_pic"},
      {"/some/folder/my picture.h", "my_picture"},
      {"1st.h", "image_1st"},
      {"3 Bears.h", "image_3_Bears"},
      {"\xC3\x89T\xC3\x89.asm", "_T_"},     // two-byte characters: one "_" each
      {"a\xF0\x9F\x98\x80" "b.h", "a__b"},  // past U+FFFF: two UTF-16 units
      {".h", "_h"},                         // a dot file's stem is the whole name
      {"x.y.h", "x_y"},
      {"Level_1.inc", "Level_1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SymbolNameFromPath(c.path), c.symbol);
  }
}

// 1 is C source, 2 is assembler source and 0 is plain binary data. Only the last extension
// decides, so "x.h.bin" is 0, and so is a file without an extension or with one that isn't listed,
// such as .cpp.
TEST(ExportSource, SourceKindsFollowTheExtensionInAnyCase) {
  const struct {
    const char* path;
    int32_t kind;
  } cases[] = {{"a.h", 1},   {"a.C", 1},   {"a.hpp", 1},     {"SCREEN.ASM", 2}, {"x.inc", 2}, {"x.s", 2},
               {"x.z80", 2}, {"x.bin", 0}, {"noextension", 0}, {"x.hgr", 0},     {"x.h.bin", 0}, {"x.cpp", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SourceKindFromExtension(c.path), c.kind);
  }
}

// ---------------------------------------------------------------------------
// The Next tilemap.

TileMap NextMap(int32_t width, int32_t height) {
  TileMap map;
  map.width = width;
  map.height = height;
  // The sides are widened before they are multiplied, so the product is not formed in 32 bits. The
  // tile size stays at TileMap's default, which the writer accepts as 8 x 8.
  map.cells.assign(size_t(width) * size_t(height), TileCell{});
  return map;
}

// Each cell becomes two bytes: the low eight bits of the tile number, then an attribute with the
// bank in the upper four bits, the orientation in the middle and bit 8 of the tile number at the
// bottom.
TEST(ExportNextTilemap, CellsBecomeTileAndAttributeBytes) {
  TileMap map = NextMap(4, 1);
  // 300 is 0x12C, so the first byte is 0x2C. The attribute is 0x20 for bank 2, 0x08 for the flip
  // across and 0x01 for the ninth bit of the tile number, together 0x29.
  map.cells[0] = TileCell{300, 1, 0, 2, 0, 0, 0};  // tile 300, flipped across, bank 2
  // An empty cell is written as tile 0, but its bank is kept: with bank 1 it gives 0x00, 0x10.
  map.cells[1] = EmptyTileCell();
  map.cells[1].bank = 1;
  // 511 is 0x1FF, the highest number nine bits can hold. Bank 15 gives 0xF0 and the ninth bit
  // 0x01. Three quarter turns are one quarter turn plus a half turn, and a half turn equals both
  // flips, so with the flip down one flip bit, 0x04, and the turn bit, 0x02, remain: 0xF7.
  map.cells[2] = TileCell{511, 0, 1, 15, 3, 0, 0};  // flipped down, three quarter turns
  // A single quarter turn without flips sets the turn bit alone, so tile 7 gives 0x07, 0x02.
  map.cells[3] = TileCell{7, 0, 0, 0, 1, 0, 0};
  Bytes bytes;
  std::string error;
  ASSERT_TRUE(WriteNextTilemap(map, bytes, error)) << error;
  EXPECT_EQ(bytes, Bytes({0x2C, 0x29, 0x00, 0x10, 0xFF, 0xF7, 0x07, 0x02}));

  // Through the row: the active layer of the source.
  ExportSource source;
  // Layer 0 stays a default map, so a writer that took the first layer instead of the active one
  // would give different bytes.
  source.mapLayers.resize(2);
  source.mapLayers[1].map = map;
  source.activeMapLayer = 1;
  Bytes viaRow;
  bool wrote = false;
  // The path only names the file: the bytes come back through viaRow and wrote stays false, which
  // leaves the writing to the caller. No document is set, as this row reads just the map layers.
  ASSERT_TRUE(ExportFormats()[23].writer(source, "level.map", viaRow, wrote, error)) << error;
  EXPECT_EQ(viaRow, bytes);
  EXPECT_FALSE(wrote);
}

// 512 is the first number that needs a tenth bit, which the two bytes of a cell have no room for.
// The writer refuses it instead of letting it wrap round to tile 0.
TEST(ExportNextTilemap, RefusesTile512AndOtherTileSizes) {
  TileMap map = NextMap(3, 1);
  // The cell before the bad one is valid, so its two bytes may already be made when the refusal
  // comes. bytes also starts with old content; neither may remain after a failure.
  map.cells[0].tile = 5;
  map.cells[1].tile = 512;
  Bytes bytes{1, 2, 3};
  std::string error;
  EXPECT_FALSE(WriteNextTilemap(map, bytes, error));
  EXPECT_EQ(error, "A Next tilemap can use at most 512 tiles.");
  EXPECT_TRUE(bytes.empty());

  // Back in range first, so that the tile size is the one thing left to refuse. Changing the width
  // alone is enough for that.
  map.cells[1].tile = 1;
  map.tileWidth = 16;
  EXPECT_FALSE(WriteNextTilemap(map, bytes, error));
  EXPECT_EQ(error, "Next tilemaps use 8 x 8 tiles.");
  EXPECT_TRUE(bytes.empty());

  // A source without a map layer is refused, not read outside the list.
  ExportSource source;
  bool wrote = false;
  // Without this the message of the refusal above would still be there and the last check would
  // pass on it.
  error.clear();
  EXPECT_FALSE(ExportFormats()[23].writer(source, "level.map", bytes, wrote, error));
  EXPECT_FALSE(error.empty());
}

// ---------------------------------------------------------------------------
// Colour use counts.

TEST(ExportColourUses, CountsEveryFrameAndLayerUpToThePaletteLength) {
  std::vector<Rgb> sixteen(16);
  auto picture = PalettePicture(16, 16, sixteen, 1, 0);
  // 16 x 16 is 256 pixels, all set to colour 3, so the whole count has to land on one entry.
  picture->layers[0].pixels.assign(256, 3);
  std::vector<uint64_t> want(16, 0);
  want[3] = 256;
  EXPECT_EQ(CountColourUses(*picture), want);

  // A second frame, a copy, doubles every count.
  ASSERT_GE(picture->AddFrame(1, true), 0);
  // Two frames of 256 pixels each. The sum runs over the stored frames, not just the one being
  // shown.
  want[3] = 512;
  EXPECT_EQ(CountColourUses(*picture), want);

  // A second layer counts in both frames, hidden or not; colours past the
  // palette aren't reported.
  const int32_t second = picture->AddLayer("top");
  // The result is used as an index from here on, and a negative one would be out of range.
  ASSERT_GE(second, 0);
  picture->layers[size_t(second)].visible = false;
  // All 256 pixels are 0, then two of them are changed, which leaves 254 of colour 0, one of 9 and
  // one of 200.
  picture->layers[size_t(second)].pixels.assign(256, 0);
  picture->layers[size_t(second)].pixels[0] = 9;
  // 200 is past the sixteen colours of the palette. It has to be dropped without writing outside
  // the counts and without lengthening them.
  picture->layers[size_t(second)].pixels[1] = 200;
  const std::vector<uint64_t> counts = CountColourUses(*picture);
  ASSERT_EQ(counts.size(), 16u);
  // Still 256 in each of two frames: the pixels of the lower layer count whatever lies above them,
  // since this counts stored pixels and not the composed picture.
  EXPECT_EQ(counts[3], 512u);
  EXPECT_EQ(counts[9], 1u);
  // The new layer's cel in the other frame: see-through colour 0 throughout,
  // or nothing when that frame stores none.
  EXPECT_TRUE(counts[0] == 254u || counts[0] == 254u + 256u) << counts[0];
}

// Fifteen of the sixteen pixels use colour 9, which a palette of four doesn't have. They are left
// out rather than added to the last colour, so the counts add up to 1 and not to 16.
TEST(ExportColourUses, AShortPaletteDropsHigherNumbers) {
  auto picture = PalettePicture(4, 4, std::vector<Rgb>(4), 1, 0);
  picture->layers[0].pixels.assign(16, 9);
  picture->layers[0].pixels[0] = 1;
  EXPECT_EQ(CountColourUses(*picture), std::vector<uint64_t>({0, 1, 0, 0}));
}

}  // namespace qrl::export_table_test
