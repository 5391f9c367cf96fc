// The Mega Drive and SNES rows of the export table: which tile set, layer and
// palette each takes, its file as bytes, a C array or assembler with its
// comment, the refusals without a tile set or a map layer, the files of every
// layer, and the warnings of the map rows' checkers.
#include "export/export_console_rows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "machines/colour_model.h"
#include "retro/console_tiles.h"
#include "retro/image.h"

namespace qrl::export_console_test {

using qrl::testing::PalettePicture;
using qrl::testing::ReadBytes;
using qrl::testing::TempFolder;
using Bytes = std::vector<uint8_t>;

// Looks up the Mega Drive and SNES rows of the export table, runs their writers and checkers on
// small documents built in memory, and compares the results with bytes worked out by hand or with
// the encoders called directly. ConsoleRow finds a row, RunConsoleRow calls its writer and gathers
// the outputs, and the tests check them. For most rows the path merely picks the output kind and
// the symbol name, so plain file names do. The every-layer rows write to disk themselves and are
// given a temporary folder.
const char* const kNoTileSetText = "This map's tile set isn't open.";
const char* const kNoMapText =
    "Needs a tile map: open one, or make one with Tiles > Make tile set (with \"Also open a map\").";

// Matches group and name exactly, so renaming a row breaks its tests here. ADD_FAILURE doesn't
// stop the test: the first row is returned to have something valid to refer to, and later failures
// in that test may simply follow from the missing row.
const ExportFormat& ConsoleRow(const char* group, const char* name) {
  for (const ExportFormat& row : ExportFormats()) {
    if (std::string(row.group) == group && std::string(row.name) == name) return row;
  }
  ADD_FAILURE() << "no row " << group << " / " << name;
  return ExportFormats()[0];
}

// What one writer call left behind. Everything starts false or empty, so a refusal that touches
// nothing but the error shows up as empty bytes and wroteFiles false.
struct ConsoleWritten {
  bool ok = false;
  Bytes bytes;
  bool wroteFiles = false;
  std::string error;
};

// Asserts nothing itself, so the same helper serves both the tests that expect success and those
// that expect a refusal.
ConsoleWritten RunConsoleRow(const ExportFormat& row, const ExportSource& source, const std::filesystem::path& path) {
  ConsoleWritten w;
  w.ok = row.writer(source, path, w.bytes, w.wroteFiles, w.error);
  return w;
}

// Sets the program-wide colour rounding to nearest and puts the former setting back when the scope
// ends, also when an ASSERT leaves the test early.
class RoundingScopeForRows {
 public:
  RoundingScopeForRows() { SetColourRounding(kRoundNearest); }
  ~RoundingScopeForRows() { SetColourRounding(saved_); }

 private:
  // The member initialiser runs before the constructor's body, so this reads the old setting
  // before SetColourRounding replaces it.
  int32_t saved_ = ColourRounding();
};

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A tile-set picture of 20 x 16 (two whole tiles across, two down) whose
// pixels count up 0-15, and a two-colour palette.
std::unique_ptr<Document> TileSetPicture() {
  auto picture = PalettePicture(20, 16, {{255, 0, 0}, {0, 0, 255}});
  // The count runs on across row ends: with 20 pixels a row, the second row starts at 20 % 16 = 4.
  // The numbers go beyond the two-colour palette on purpose, as the tile rows store pixel numbers
  // and need all 16 to exercise 4 bits.
  for (size_t i = 0; i < picture->layers[0].pixels.size(); ++i) picture->layers[0].pixels[i] = uint8_t(i % 16);
  return picture;
}

MapLayerInfo Layer(const char* name, int32_t width, int32_t height, TileCell fill) {
  MapLayerInfo layer;
  layer.name = name;
  layer.map.Reset(width, height);
  // Reset sizes the cell array; assigning its own size back keeps the count and gives each cell
  // the same fill.
  layer.map.cells.assign(layer.map.cells.size(), fill);
  return layer;
}

TileCell Tile(int32_t tile, uint8_t bank = 0) {
  TileCell cell;
  cell.tile = tile;
  cell.bank = bank;
  return cell;
}

const char* const kMegaDrive = "Mega Drive";
const char* const kSnes = "SNES";

TEST(ExportConsoleRows, TileRowsWriteTheTileSetWithTheirComment) {
  auto tiles = TileSetPicture();
  ExportSource source;
  source.document = tiles.get();
  source.tileSetDocument = tiles.get();
  // Flattened with the visible layers, as input for calling the encoders directly; the rows must
  // arrive at the same bytes from the source alone.
  const Bytes pixels = tiles->FlattenCurrentFrame(tiles->VisibleLayerMask());
  const struct {
    const char* group;
    const char* name;
    int32_t bits;  // 0: Mega Drive
    const char* comment;
  } cases[] = {
      {kMegaDrive, "Tiles, 4-bit (.bin, .h, .asm)", 0, "Mega Drive tiles, 4 bits a pixel"},
      {kSnes, "Tiles, 2-bit (.bin, .h, .asm)", 2, "SNES tiles, bitplanes"},
      {kSnes, "Tiles, 4-bit (.bin, .h, .asm)", 4, "SNES tiles, bitplanes"},
      {kSnes, "Tiles, 8-bit (.bin, .h, .asm)", 8, "SNES tiles, bitplanes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.name);
    const ExportFormat& row = ConsoleRow(c.group, c.name);
    EXPECT_EQ(row.notYet, nullptr);
    Bytes want;
    std::string error;
    // Colours 0-15 are too many for 2 bits: that row reports the tile check.
    const bool encodes = c.bits == 0 ? exporter::CheckMegaDriveTiles(pixels, 20, 16, want, error)
                                     : exporter::CheckSnesTiles(pixels, 20, 16, c.bits, want, error);
    const ConsoleWritten bin = RunConsoleRow(row, source, "tiles.bin");
    // The row has to agree with the direct call both ways: same success, and same error text,
    // which is empty when the tiles encode.
    EXPECT_EQ(bin.ok, encodes);
    EXPECT_EQ(bin.error, error);
    EXPECT_FALSE(bin.wroteFiles);
    if (!encodes) {
      EXPECT_TRUE(bin.bytes.empty());
      continue;
    }
    EXPECT_EQ(bin.bytes, want);
    // Four whole tiles, the 4 pixels at the right edge being dropped. A Mega Drive tile takes 32
    // bytes and an SNES tile 8 per bitplane, so the totals are 128 for 4 bits and 256 for 8 bits.
    EXPECT_EQ(bin.bytes.size(), 4u * (c.bits == 0 ? 32 : 8 * size_t(c.bits)));
    const ConsoleWritten header = RunConsoleRow(row, source, "my tiles.h");
    ASSERT_TRUE(header.ok) << header.error;
    // The 1 is the source kind of a .h path, and 2 further down that of .asm. The space in "my
    // tiles" must become an underscore to give a valid C name.
    EXPECT_EQ(header.bytes, exporter::WriteDataText(want, 1, "my_tiles", c.comment));
    // rfind with position 0 can match at the start alone, so this tests that the text begins with
    // the comment line.
    EXPECT_EQ(Text(header.bytes).rfind(std::string("// ") + c.comment + "\n", 0), 0u);

    // Without its tile set the row refuses.
    ExportSource bare;
    bare.document = tiles.get();
    const ConsoleWritten refused = RunConsoleRow(row, bare, "tiles.bin");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, kNoTileSetText);
    EXPECT_TRUE(refused.bytes.empty());
  }
}

TEST(ExportConsoleRows, ActiveLayerRowsWriteItsCellsOrRefuseWithoutIt) {
  auto tiles = TileSetPicture();
  ExportSource source;
  source.document = tiles.get();
  source.tileSetDocument = tiles.get();
  source.mapLayers = {Layer("Back", 2, 1, Tile(1)), Layer("Front", 3, 1, Tile(2, 1))};
  source.activeMapLayer = 1;
  const ConsoleWritten plane =
      RunConsoleRow(ConsoleRow(kMegaDrive, "Plane, the active layer (.bin, .h, .asm)"), source, "plane.asm");
  ASSERT_TRUE(plane.ok) << plane.error;
  EXPECT_EQ(plane.bytes, exporter::WriteDataText({0x20, 0x02, 0x20, 0x02, 0x20, 0x02}, 2, "plane",
                                                 "Mega Drive plane, 16-bit big-endian entries"));
  const ExportFormat& snesRow = ConsoleRow(kSnes, "Background map, the active layer (.bin, .h, .asm)");
  const ConsoleWritten map = RunConsoleRow(snesRow, source, "map.bin");
  ASSERT_TRUE(map.ok) << map.error;
  // One whole screen is written however small the layer is: 32 x 32 entries of 2 bytes make 2048.
  ASSERT_EQ(map.bytes.size(), 2048u);
  // On the SNES the palette number starts at bit 10: 0x0400 + 2 = 0x0402, low byte first. The
  // fourth entry lies outside the 3-cell layer and stays zero.
  EXPECT_EQ(Bytes(map.bytes.begin(), map.bytes.begin() + 8), Bytes({0x02, 0x04, 0x02, 0x04, 0x02, 0x04, 0, 0}));
  const ConsoleWritten mapText = RunConsoleRow(snesRow, source, "map.h");
  ASSERT_TRUE(mapText.ok);
  EXPECT_EQ(Text(mapText.bytes).rfind("// SNES map, 16-bit little-endian entries, 32 x 32 screens\n", 0), 0u);

  // An encoder's refusal comes through as it is.
  source.mapLayers[1].map.cells[2] = Tile(5, 4);
  const ConsoleWritten refused =
      RunConsoleRow(ConsoleRow(kMegaDrive, "Plane, the active layer (.bin, .h, .asm)"), source, "plane.bin");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Mega Drive planes have palette lines 0-3; a cell uses bank 4.");
  EXPECT_TRUE(refused.bytes.empty());

  // No layer, one past the last of the two, and far past it: each must be refused without reading
  // mapLayers out of range.
  for (const int32_t active : {-1, 2, 7}) {
    SCOPED_TRACE("active layer " + std::to_string(active));
    source.activeMapLayer = active;
    for (const ExportFormat* row : {&ConsoleRow(kMegaDrive, "Plane, the active layer (.bin, .h, .asm)"), &snesRow}) {
      const ConsoleWritten none = RunConsoleRow(*row, source, "m.bin");
      EXPECT_FALSE(none.ok);
      EXPECT_EQ(none.error, kNoMapText);
      EXPECT_TRUE(none.bytes.empty());
    }
  }
}

TEST(ExportConsoleRows, PaletteRowsTakeTheTileSetsPaletteElseTheChosenOne) {
  // Needs a name: an unnamed temporary would restore the rounding at the end of this line, before
  // any palette is written.
  const RoundingScopeForRows nearest;
  auto tiles = TileSetPicture();  // red, blue
  auto map = PalettePicture(8, 8, {{0, 255, 0}});
  // Makes a second palette to overwrite, so that paletteSet 1 gives other colours than the first
  // palette's green.
  map->palettes.push_back(map->palettes[0]);
  map->palettes[1].colours = {{255, 255, 255}, {0, 0, 255}, {255, 0, 0}};
  const ExportFormat& cram = ConsoleRow(kMegaDrive, "Palette, CRAM (.bin, .h, .asm)");
  const ExportFormat& cgram = ConsoleRow(kSnes, "Palette, CGRAM (.bin, .h, .asm)");
  EXPECT_TRUE(cram.takesMapAsIs);
  EXPECT_TRUE(cgram.takesMapAsIs);

  ExportSource withTileSet;
  withTileSet.document = map.get();
  withTileSet.tileSetDocument = tiles.get();
  // Palette 1 is chosen here too, to show that the tile set's palette wins over the choice.
  withTileSet.paletteSet = 1;
  ExportSource chosen;
  chosen.document = map.get();
  chosen.paletteSet = 1;
  ExportSource clamped = chosen;
  // The map has palettes 0 and 1, so 9 must come down to 1 and give the same bytes as the case
  // before.
  clamped.paletteSet = 9;
  ExportSource nothing;
  // CRAM is written in full, 64 colours of 2 bytes, with zeros after the last colour. CGRAM below
  // has just 2 bytes for each colour there is, hence nothing at all without a document.
  Bytes redBlue(128, 0), whiteBlueRed(128, 0);
  // A CRAM word holds blue, green and red in its last three hex digits, high byte first: red is
  // 0x000E, blue 0x0E00 and white 0x0EEE. A full gun is E since the lowest bit of each digit is
  // unused.
  redBlue[1] = 0x0E;
  redBlue[2] = 0x0E;
  whiteBlueRed[0] = 0x0E;
  whiteBlueRed[1] = 0xEE;
  whiteBlueRed[2] = 0x0E;
  whiteBlueRed[5] = 0x0E;
  const struct {
    const char* name;
    const ExportSource& source;
    Bytes cram;
    // CGRAM words have red in the low 5 bits and blue from bit 10, low byte first: red 0x001F
    // becomes 1F 00, blue 0x7C00 becomes 00 7C and white 0x7FFF becomes FF 7F.
    Bytes cgram;
  } cases[] = {
      {"the tile set's first palette", withTileSet, redBlue, {0x1F, 0x00, 0x00, 0x7C}},
      {"the document's chosen palette", chosen, whiteBlueRed, {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00}},
      {"the chosen palette clamped", clamped, whiteBlueRed, {0xFF, 0x7F, 0x00, 0x7C, 0x1F, 0x00}},
      {"no document", nothing, Bytes(128, 0), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ConsoleWritten a = RunConsoleRow(cram, c.source, "p.bin");
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.bytes, c.cram);
    const ConsoleWritten b = RunConsoleRow(cgram, c.source, "p.bin");
    ASSERT_TRUE(b.ok) << b.error;
    EXPECT_EQ(b.bytes, c.cgram);
  }
  const ConsoleWritten text = RunConsoleRow(cram, withTileSet, "pal.h");
  EXPECT_EQ(text.bytes, exporter::WriteDataText(redBlue, 1, "pal", "Mega Drive CRAM"));
  const ConsoleWritten asmText = RunConsoleRow(cgram, withTileSet, "pal.asm");
  EXPECT_EQ(asmText.bytes, exporter::WriteDataText({0x1F, 0x00, 0x00, 0x7C}, 2, "pal", "SNES CGRAM"));
}

TEST(ExportConsoleRows, EveryLayerRowsWriteAFileForEachVisibleLayer) {
  TempFolder dir("export_console_layers");
  auto tiles = TileSetPicture();
  ExportSource source;
  source.document = tiles.get();
  source.tileSetDocument = tiles.get();
  source.mapLayers = {Layer("Sky", 1, 1, Tile(3)), Layer("Hidden", 1, 1, Tile(4)), Layer("Ground", 2, 1, Tile(5, 2))};
  // Hiding the middle layer shows that files are numbered by place in the whole list: Ground stays
  // layer3 and no layer2 file appears.
  source.mapLayers[1].visible = false;
  const ExportFormat& planes = ConsoleRow(kMegaDrive, "Planes, every layer (.bin, .h, .asm)");
  const ExportFormat& maps = ConsoleRow(kSnes, "Background maps, every layer (.bin, .h, .asm)");
  ConsoleWritten w = RunConsoleRow(planes, source, dir / "level.bin");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(w.wroteFiles);
  EXPECT_EQ(ReadBytes(dir / "level_layer1.bin"), Bytes({0x00, 0x03}));
  EXPECT_FALSE(std::filesystem::exists(dir / "level_layer2.bin"));
  // Bank 2 from bit 13 is 0x4000, plus tile 5 gives 0x4005 for both cells.
  EXPECT_EQ(ReadBytes(dir / "level_layer3.bin"), Bytes({0x40, 0x05, 0x40, 0x05}));
  w = RunConsoleRow(planes, source, dir / "level.h");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(ReadBytes(dir / "level_layer1.h"),
            exporter::WriteDataText({0x00, 0x03}, 1, "level_layer1", "Mega Drive plane, 16-bit big-endian entries"));

  w = RunConsoleRow(maps, source, dir / "bg.asm");
  ASSERT_TRUE(w.ok) << w.error;
  // Ground as an SNES screen: bank 2 from bit 10 is 0x0800, plus tile 5 gives 0x0805, stored as 05
  // 08 for its two cells; the rest of the 32 x 32 screen is zero.
  Bytes screen(2048, 0);
  screen[0] = 0x05;
  screen[1] = 0x08;
  screen[2] = 0x05;
  screen[3] = 0x08;
  EXPECT_EQ(ReadBytes(dir / "bg_layer3.asm"),
            exporter::WriteDataText(screen, 2, "bg_layer3", "SNES map, 16-bit little-endian entries, 32 x 32 screens"));

  // A layer the encoder refuses is named; the files before it stay.
  source.mapLayers[2].map.cells[1] = Tile(1500);
  // Sky is encoded and saved before Ground is reached, which is why bad_layer1.bin exists although
  // the writer reports failure.
  w = RunConsoleRow(maps, source, dir / "bad.bin");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "Ground: SNES map entries can address tiles 0-1023; this map uses tile 1500.");
  EXPECT_TRUE(std::filesystem::exists(dir / "bad_layer1.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "bad_layer3.bin"));
}

TEST(ExportConsoleRows, MapRowsWarnAboutTheActiveLayerAndColumnScroll) {
  auto tiles = TileSetPicture();  // 2 x 2 whole tiles; red is exact, blue too
  // Red 37 falls between the levels 3 bits a gun can give, so it accounts for the one-colour
  // warning expected below.
  tiles->palettes[0].colours.push_back({37, 0, 0});
  ExportSource source;
  source.document = tiles.get();
  source.tileSetDocument = tiles.get();
  source.mapLayers = {Layer("A", 40, 20, Tile(1)), Layer("B", 32, 32, Tile(1)), Layer("Clouds", 32, 32, Tile(1))};
  // One turned cell is enough for the turn warning; together with the 40 x 20 size and the odd
  // colour, layer A triggers all three.
  source.mapLayers[0].map.cells[0].turn = 1;
  // The scroll values are all zero: having the list is what counts as column scroll. Clouds is the
  // third layer, past planes A and B.
  source.mapLayers[2].columnScrolls.assign(4, 0);
  source.activeMapLayer = 0;
  const ExportFormat& plane = ConsoleRow(kMegaDrive, "Plane, the active layer (.bin, .h, .asm)");
  const ExportFormat& planes = ConsoleRow(kMegaDrive, "Planes, every layer (.bin, .h, .asm)");
  const ExportFormat& map = ConsoleRow(kSnes, "Background map, the active layer (.bin, .h, .asm)");
  const ExportFormat& maps = ConsoleRow(kSnes, "Background maps, every layer (.bin, .h, .asm)");
  for (const ExportFormat* row : {&plane, &planes, &map, &maps}) ASSERT_TRUE(row->checker) << row->name;

  const std::string columns =
      "\"Clouds\" has column scroll, but the Mega Drive scrolls columns on planes A and B only (the first two "
      "layers).";
  std::vector<std::string> want =
      exporter::CheckMegaDrivePlaneSize(source.mapLayers[0].map, 4, tiles->palettes[0].colours);
  ASSERT_EQ(want.size(), 3u);  // size, turn, colour
  // The column warning comes last and is added once, though neither the active layer nor its
  // checks have to do with Clouds. The SNES rows below must not give it.
  want.push_back(columns);
  EXPECT_EQ(plane.checker(source), want);
  // The every-layer row warns about the active layer alone, with the same list as the single-layer
  // row; layer B's and Clouds' colours aren't reported again.
  EXPECT_EQ(planes.checker(source), want);
  EXPECT_EQ(exporter::WarnMegaDrivePlane(source), want);
  const std::vector<std::string> snes =
      exporter::CheckSnesMapSize(source.mapLayers[0].map, 4, tiles->palettes[0].colours);
  ASSERT_EQ(snes.size(), 3u);
  EXPECT_EQ(map.checker(source), snes);
  EXPECT_EQ(maps.checker(source), snes);

  // A clean layer: the colour and the column scroll only.
  source.activeMapLayer = 1;
  EXPECT_EQ(plane.checker(source),
            (std::vector<std::string>{"1 colour isn't one the Mega Drive can show (3 bits a gun): they'll be rounded.",
                                      columns}));
  // The tile count is the tile set's whole tiles: 50 x 31 of them in a
  // picture 7 pixels wider and 7 taller than they need.
  auto big = PalettePicture(8 * 50 + 7, 8 * 31 + 7, {{0, 0, 0}});
  source.tileSetDocument = big.get();
  // 407 / 8 and 255 / 8 round down to 50 and 31, giving 1550; rounding up would give 51 x 32 =
  // 1632. Black is exact on both machines, so no colour warning joins in.
  EXPECT_EQ(plane.checker(source),
            (std::vector<std::string>{
                "1550 tiles: that's most of video memory, leaving little room for the planes and sprites.", columns}));
  EXPECT_EQ(map.checker(source),
            std::vector<std::string>{"More than 1,024 tiles: an SNES background can't address them."});
  // Without a tile set there is no tile count or palette to judge, and a 32 x 32 layer has no size
  // warning, so the column scroll is all that remains.
  source.tileSetDocument = nullptr;
  EXPECT_EQ(plane.checker(source), std::vector<std::string>{columns});
  EXPECT_TRUE(map.checker(source).empty());

  // Without an active layer only the column scroll is checked.
  source.activeMapLayer = 5;
  EXPECT_EQ(planes.checker(source), std::vector<std::string>{columns});
  EXPECT_TRUE(maps.checker(source).empty());
}

}  // namespace qrl::export_console_test
