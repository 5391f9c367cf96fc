/*
 * Builds the fixed table of export formats and answers look-ups on it. The first call to
 * ExportFormats() has ExportFormatsBuilder() append the rows, made one at a time with the chained
 * FormatRow helper, and keeps the finished vector for the rest of the run. The look-ups below it
 * work on that table or on one of its rows, giving an index, a pointer, file patterns, a file
 * extension or a list of names. A row's index is its identity, so adding, removing or moving a row
 * renumbers the ones after it. FindSystemByName() stands apart: it searches a list the caller
 * passes in.
 */
#include "export/export_formats.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "document/document.h"
#include "export/export_atari_vic_rows.h"
#include "export/export_bbc_oric_rows.h"
#include "export/export_coco_rows.h"
#include "export/export_console_rows.h"
#include "export/export_palreg_rows.h"
#include "export/export_rows.h"
#include "export/export_tms_apple_rows.h"
#include "machines/system_profile.h"
#include "retro/apple2_encoders.h"
#include "retro/atari8_encoders.h"
#include "retro/bbc_encoders.h"
#include "retro/coco_encoders.h"
#include "retro/console_tiles.h"
#include "retro/palette_register_screens.h"
#include "retro/picture_encoders.h"
#include "retro/spectrum_encoders.h"
#include "retro/thomson_encoders.h"
#include "retro/tms9918_encoders.h"
namespace qrl {

namespace export_table {

// One row as the builder makes it: what the user sees first, then what
// the row converts to and needs, its writer and its checker.
class FormatRow {
 public:
  // The group and the name are kept as bare pointers, not copies, so the text behind them must
  // outlive the table. String literals do, and so do the function-local static strings the TMS9918
  // rows use; the c_str() of a temporary string would dangle as soon as the row was finished.
  FormatRow(const char* group, const char* name, std::vector<std::filesystem::path> extensions, const char* kind,
            const char* description) {
    row_.group = group;
    row_.name = name;
    // The list's order matters: ExportExtensionFor() gives the first entry as the row's default
    // extension, and the Degas rows depend on the position of all three of theirs.
    row_.extensions = std::move(extensions);
    row_.kind = kind;
    row_.description = description;
  }
  // The three texts name one target system and mode, even where the row's description covers
  // several. The Degas rows, for example, describe three resolutions but give "Low 320" here. A
  // row that skips this call leaves the three fields as ExportFormat sets them up.
  FormatRow& Converts(const char* maker, const char* machine, const char* mode) {
    row_.maker = maker;
    row_.machine = machine;
    row_.mode = mode;
    return *this;
  }
  // This and the three setters after it raise one flag each and clear none, so their order in a
  // chain makes no difference. Returning the row by reference lets the chain run on the temporary
  // builder, which lives until the end of the full expression; Take() therefore has to come within
  // that same expression.
  FormatRow& Frames() {
    row_.needsFrames = true;
    return *this;
  }
  FormatRow& Cycling() {
    row_.needsCycling = true;
    return *this;
  }
  // Separate from TileSet(): a row that exports tile numbers sets both, because its entries mean
  // nothing without the tiles, while a row that exports just the tiles sets TileSet() alone.
  FormatRow& Map() {
    row_.needsMap = true;
    return *this;
  }
  FormatRow& TileSet() {
    row_.needsTileSet = true;
    return *this;
  }
  // Sets a permission rather than a need, unlike the flags above. The palette rows of the Mega
  // Drive and the SNES use it.
  FormatRow& MapAsIs() {
    row_.takesMapAsIs = true;
    return *this;
  }
  // Taken by value and moved in, so plain functions such as exporter::WriteCopperPng, the lambdas
  // made below and the results of the writer factories all pass through the same conversion to
  // ExportWriter. A second call would replace the first writer.
  FormatRow& Writes(ExportWriter writer) {
    row_.writer = std::move(writer);
    return *this;
  }
  // Optional, unlike the writer: rows without this call keep the checker that a new ExportFormat
  // has.
  FormatRow& Checks(ExportChecker checker) {
    row_.checker = std::move(checker);
    return *this;
  }
  // The row's writer isn't part of this build: it is listed, says so, and
  // can't be used.
  FormatRow& NotYet() {
    row_.writer = NotYetWriter();
    row_.notYet = kExportNotYet;
    return *this;
  }
  // Moves the finished row out, which saves copying its extension list and its writer. The builder
  // is spent afterwards, so this is the last call of a chain.
  ExportFormat Take() { return std::move(row_); }

 private:
  ExportFormat row_;
};

// The machines of the TMS9918 rows, in the table's order.
struct TmsMachine {
  // The display text goes into the menu names alone. The maker and the machine go to Converts()
  // for the screen, sprite and multicolour rows, and the screen mode is used by the screen rows,
  // since the other two kinds name their own mode. That is why the MSX can show as "MSX" yet
  // convert to machine "1 (TMS9918)".
  const char* display;
  const char* maker;
  const char* machine;
  const char* screenMode;
};
// The order is relied on in two places. TmsRowNames() and the builder's loop pair entry i with
// names 2i and 2i + 1, and the multicolour rows take the first four entries, which leaves out the
// MSX because it is last. A new machine therefore belongs before the MSX, and both name arrays
// must grow with it.
constexpr std::array<TmsMachine, 5> kTmsMachines{{
    {"TI-99/4A", "Texas Instruments", "TI-99/4A", "Graphics II"},
    {"ColecoVision", "Coleco", "ColecoVision", "Graphics II"},
    {"SG-1000", "Sega", "SG-1000", "Graphics II"},
    {"Memotech MTX", "Memotech", "MTX", "Graphics II"},
    {"MSX", "MSX", "1 (TMS9918)", "Screen 2"},
}};

// The menu texts of the TMS9918 rows, made once: the rows point into them for
// the rest of the run.
const std::array<std::string, 10>& TmsRowNames() {
  // A function-local static is built on the first call and then stays at one address. The rows
  // hold c_str() pointers into these strings, so the array must not be changed or returned by
  // value.
  static const std::array<std::string, 10> names = [] {
    std::array<std::string, 10> made;
    for (size_t i = 0; i < kTmsMachines.size(); ++i) {
      // Two names for each machine, the screen at the even index and the sprites at the odd one:
      // ColecoVision is entry 1 and fills 2 and 3, and the MSX is entry 4 and fills 8 and 9. The
      // array's 10 is twice the number of machines; with a sixth machine this would write past the
      // end unless the 10 became 12.
      made[i * 2] = std::string(kTmsMachines[i].display) + " screen (.bin, .h, .asm)";
      made[i * 2 + 1] = std::string(kTmsMachines[i].display) + " sprites (.bin, .h, .asm)";
    }
    return made;
  }();
  return names;
}

const std::array<std::string, 4>& TmsMulticolourNames() {
  // Static for the same reason as the names above: the multicolour rows keep pointers into these
  // strings.
  static const std::array<std::string, 4> names = [] {
    std::array<std::string, 4> made;
    // The loop is bounded by the names, not by the machines, so it covers entries 0 to 3 of
    // kTmsMachines and stops before the MSX at entry 4. The array must not be longer than the
    // machine table.
    for (size_t i = 0; i < made.size(); ++i)
      made[i] = std::string(kTmsMachines[i].display) + " multicolour screen (.bin, .h, .asm)";
    return made;
  }();
  return names;
}

// The ULANext screen with the ink mask it chose (the file holds it) left out.
exporter::Encoder UlaNextScreenEncoder() {
  return [](const exporter::Image& image, std::vector<uint8_t>& out, std::string& error) {
    // WriteUlaNextScreen() hands the mask back through a reference, and the Encoder signature has
    // no place for it. The local takes the value and is dropped when the lambda returns.
    int32_t inkMask = 0;
    return exporter::WriteUlaNextScreen(image, out, inkMask, error);
  };
}

exporter::Encoder DegasEncoder(bool compressed) {
  // The flag is captured by value because the encoder is stored in the table and runs long after
  // this function has returned; a reference to the parameter would dangle. This turns a
  // four-argument writer into the three-argument shape that EncoderFileWriter() is given for the
  // other rows.
  return [compressed](const exporter::Image& image, std::vector<uint8_t>& out, std::string& error) {
    return exporter::WriteDegas(image, compressed, out, error);
  };
}

ExportWriter HamRowWriter(bool ham8) {
  // Fixes the HAM6 or HAM8 choice when the table is built, so one WriteHamRow() serves both rows.
  // The capture is by value, since the lambda outlives the loop variable it was made from.
  return [ham8](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                bool& wroteFiles, std::string& error) {
    return exporter::WriteHamRow(ham8, source, path, bytes, wroteFiles, error);
  };
}

ExportWriter SnesTilesRowWriter(int32_t bits) {
  // Carries the bits per pixel into the stored writer by value. The table makes three of these,
  // for 2, 4 and 8 bits, all leading to the same WriteSnesTilesRow().
  return [bits](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                bool& wroteFiles, std::string& error) {
    return exporter::WriteSnesTilesRow(bits, source, path, bytes, wroteFiles, error);
  };
}

// Works on its own copy of the text, so the caller's string is unchanged. It is used for comparing
// extensions, where ".PNG" has to match ".png".
std::string LowerAscii(std::string text) {
  for (char& c : text) {
    // Just A to Z are changed, without asking the locale: 'B' is 66, 66 - 65 + 97 = 98, which is
    // 'b'. The bytes of a multi-byte UTF-8 character lie outside A to Z whether char is signed or
    // not, so such text comes through whole.
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

}  // namespace export_table

using export_table::FormatRow;

// The vector is const and is not touched after it is built, so references and pointers to its
// rows, and the indexes other code holds, stay good for the rest of the run. The language lets one
// thread build it while others that arrive meanwhile wait.
const std::vector<ExportFormat>& ExportFormats() {
  static const std::vector<ExportFormat> table = [] {
    std::vector<ExportFormat> rows;
    // The builder runs while the static is still being initialised, so neither it nor the writer
    // factories it calls may call ExportFormats(): entering the same initialisation again from the
    // same thread is undefined behaviour.
    ExportFormatsBuilder(rows);
    return rows;
  }();
  return table;
}

// The rows in the order the Export window lists them. Everything else finds
// a row by its index, and a look-up by extension takes the first row that
// lists it, so the order is part of the table. Rows whose writer isn't in
// this build keep every field and are marked NotYet.
void ExportFormatsBuilder(std::vector<ExportFormat>& rows) {
  using export_table::DegasEncoder;
  using export_table::HamRowWriter;
  using export_table::kTmsMachines;
  using export_table::TmsMachine;
  using export_table::TmsMulticolourNames;
  using export_table::TmsRowNames;
  using export_table::UlaNextScreenEncoder;

  // Being row 0, this is the one that ".png" leads to; the copper row and the sprite sheet row
  // list ".png" as well but come later.
  rows.push_back(FormatRow("Pictures", "PNG", {".png"}, "PNG picture",
                           "Any image. Keeps the palette and transparency.")
                     .Writes(PngRowWriter())
                     .Take());
  // Shares ".png" with the plain PNG row above, so a look-up by extension does not reach it and it
  // has to be chosen by its index. Moving it above the plain row would make every ".png" look-up
  // land here.
  rows.push_back(FormatRow("Pictures", "PNG with the copper (true colour)", {".png"}, "PNG picture",
                           "A picture or map with copper changes (colours, layers' scroll), as the screen shows them, "
                           "in full colour\n(a palette PNG can't change colours part way down).")
                     .Writes(exporter::WriteCopperPng)
                     .Take());
  // BuiltInPictureWriter() is told the format by extension text, so the string here has to agree
  // with the row's own list. The same goes for the PCX, Targa, PPM and PGM rows.
  rows.push_back(FormatRow("Pictures", "BMP", {".bmp"}, "BMP picture",
                           "Any image (8-bit palette).")
                     .Writes(BuiltInPictureWriter(".bmp"))
                     .Take());
  rows.push_back(FormatRow("Pictures", "PCX", {".pcx"}, "PCX picture",
                           "Any image (8-bit palette).")
                     .Writes(BuiltInPictureWriter(".pcx"))
                     .Take());
  rows.push_back(FormatRow("Pictures", "Targa (TGA)", {".tga"}, "Targa picture",
                           "Any image (8-bit colour-mapped).")
                     .Writes(BuiltInPictureWriter(".tga"))
                     .Take());
  rows.push_back(FormatRow("Pictures", "GIF", {".gif"}, "GIF picture",
                           "Any image. Animated if the image has frames.")
                     .Writes(GifRowWriter())
                     .Take());
  // Comes before the two HAM rows, so ".iff" finds plain ILBM. The first extension is the default:
  // a file saved from this row gets ".iff" unless the caller picks ".lbm".
  rows.push_back(FormatRow("Pictures", "IFF ILBM", {".iff", ".lbm"}, "IFF picture",
                           "Any image up to 256 colours (Amiga).")
                     .Writes(EncoderFileWriter(exporter::WriteIlbm))
                     .Take());
  rows.push_back(FormatRow("Pictures", "JPEG", {".jpg", ".jpeg"}, "JPEG picture",
                           "Any image. Lossy: keep a .qrx or PNG for editing.")
                     .Writes(PlatformPictureWriter(codec::PlatformFormat::Jpeg))
                     .Take());
  rows.push_back(FormatRow("Pictures", "TIFF", {".tif", ".tiff"}, "TIFF picture",
                           "Any image (true colour).")
                     .Writes(PlatformPictureWriter(codec::PlatformFormat::Tiff))
                     .Take());
  rows.push_back(FormatRow("Pictures", "PPM", {".ppm"}, "PPM picture",
                           "Any image (true colour).")
                     .Writes(BuiltInPictureWriter(".ppm"))
                     .Take());
  rows.push_back(FormatRow("Pictures", "PGM (grey)", {".pgm"}, "PGM picture",
                           "Any image, as greys.")
                     .Writes(BuiltInPictureWriter(".pgm"))
                     .Take());
  // The group name "Animation" is more than a heading: ExportFormatForExtension() compares against
  // that exact text to pass over this row and the next. Renaming the group here means changing it
  // there too.
  rows.push_back(FormatRow("Animation", "Colour cycling as GIF", {".gif"}, "GIF animation",
                           "An image with colour cycling switched on.")
                     .Cycling()
                     .Writes(CyclingGifRowWriter())
                     .Take());
  rows.push_back(FormatRow("Animation", "Frames as a sprite sheet (PNG)", {".png"}, "PNG sprite sheet",
                           "An image with more than one frame.")
                     .Frames()
                     .Writes(FrameSheetRowWriter())
                     .Take());
  // HAM6, then HAM8.
  for (const bool ham8 : {false, true}) {
    // The colour counts in the names follow from the levels of a gun: HAM6 has 16 of each, 16 x 16
    // x 16 = 4,096, and HAM8 has 64, 64 x 64 x 64 = 262,144. Both rows list ".iff", which the ILBM
    // row above claims first, so they are reached by index.
    rows.push_back(FormatRow("Amiga",
                             ham8 ? "HAM8 (AGA, 262,144 colours) (.iff)" : "HAM6 (OCS / ECS, 4,096 colours) (.iff)",
                             {".iff"}, ham8 ? "HAM8 IFF picture" : "HAM6 IFF picture",
                             ham8 ? "Any image, as Hold-And-Modify on an AGA Amiga: 64 base colours, each pixel can "
                                    "change one gun of the one before."
                                  : "Any image, as Hold-And-Modify on an OCS / ECS Amiga: 16 base colours, each pixel "
                                    "can change one gun of the one before. Shows far more colours than the 32 those "
                                    "machines otherwise allow.")
                       .Writes(HamRowWriter(ham8))
                       .Take());
  }
  // First of three rows with ".scr", so that extension alone means the standard screen, not the
  // ULAplus or ULANext one.
  rows.push_back(FormatRow("ZX Spectrum", "Spectrum screen (.scr)", {".scr"}, "Spectrum screen",
                           "256 x 192, Spectrum colours, two colours per 8 x 8 cell.")
                     .Converts("Sinclair", "ZX Spectrum", "Standard screen")
                     .Writes(EncoderFileWriter(exporter::WriteSpectrumScreen))
                     .Take());
  // The 6976 bytes are the standard screen plus the palette: 256 x 192 / 8 = 6144 bytes of pixels,
  // 32 x 24 = 768 attributes and 64 registers, and 6144 + 768 + 64 = 6976.
  rows.push_back(FormatRow("ZX Spectrum", "ULAplus screen with palette (.scr)", {".scr"}, "ULAplus screen",
                           "256 x 192 with the 64-colour ULAplus palette: the screen (each cell's FLASH and BRIGHT "
                           "choosing its group of 16, INK from its first eight, PAPER from its second), then the 64 "
                           "palette registers (6976 bytes).")
                     .Converts("Sinclair", "ZX Spectrum ULAplus", "ULAplus")
                     .Writes(EncoderFileWriter(exporter::WriteUlaPlusScreen))
                     .Take());
  // The palette's 512 bytes are 256 colours at two bytes each, since nine bits do not fit in one.
  // The encoder goes through UlaNextScreenEncoder() because the writer beneath it has an extra
  // output argument.
  rows.push_back(FormatRow("ZX Spectrum Next", "ULANext screen, ink mask and palette (.scr)", {".scr"},
                           "ULANext screen",
                           "256 x 192 in ULANext: the screen with each attribute split by the ink mask (inks from "
                           "palette 0, papers from 128), then the mask for register $42 (the smallest that holds the "
                           "picture's inks and papers), then the 256-colour palette (9-bit, 512 bytes).")
                     .Converts("Sinclair", "ZX Spectrum Next", "ULANext")
                     .Writes(EncoderFileWriter(UlaNextScreenEncoder()))
                     .Take());
  rows.push_back(FormatRow("ZX Spectrum Next", "Layer 2 picture with palette (.nxi)", {".nxi"}, "Next picture",
                           "256 x 192 with up to 256 colours.")
                     .Converts("Sinclair", "ZX Spectrum Next", "Layer 2 256")
                     .Writes(NxiRowWriter())
                     .Take());
  // The first row in the table with ".bin", ".h" or ".asm", so a look-up by any of those three
  // gives this row, although many later rows list them too. Placing another data row above it
  // would change that answer. EncoderDataWriter() also takes a text that names the data, where
  // EncoderFileWriter() takes the encoder alone.
  rows.push_back(FormatRow("ZX Spectrum Next", "Layer 2 pixel data (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Layer 2 data",
                           "320 x 256 or 640 x 256 (hardware column order).")
                     .Converts("Sinclair", "ZX Spectrum Next", "Layer 2 320")
                     .Writes(EncoderDataWriter(exporter::WriteNextLayer2, "Next Layer 2, hardware order"))
                     .Take());
  // The flag passed to NextPaletteRowWriter() is what separates this row from the next: true for
  // 9-bit colours, false for 8-bit. Both use ".pal", and the 9-bit row wins the look-up by coming
  // first.
  rows.push_back(FormatRow("ZX Spectrum Next", "Palette, 9-bit (.pal)", {".pal"}, "Next palette",
                           "Any image's palette, as the Next's 9-bit colours.")
                     .Converts("Sinclair", "ZX Spectrum Next", "Layer 2 256")
                     .Writes(NextPaletteRowWriter(true))
                     .Take());
  rows.push_back(FormatRow("ZX Spectrum Next", "Palette, 8-bit (.pal)", {".pal"}, "Next palette",
                           "Any image's palette, as the Next's 8-bit colours.")
                     .Converts("Sinclair", "ZX Spectrum Next", "Layer 2 256")
                     .Writes(NextPaletteRowWriter(false))
                     .Take());
  rows.push_back(FormatRow("ZX Spectrum Next", "Tile definitions, 4-bit 8 x 8 (.til)", {".til"}, "Next tiles",
                           "The tile set's 8 x 8 tiles, 4 bits a pixel (a map's tile set, or this image).")
                     .TileSet()
                     .Writes(NextTilesRowWriter())
                     .Take());
  // Needs a map and a tile set together, as the entries refer to tiles by number. It is also the
  // first row with ".map", ahead of the Tame rows further down.
  rows.push_back(FormatRow("ZX Spectrum Next", "Tilemap, the active layer (.map)", {".map"}, "Next tilemap",
                           "The active map layer as Next tilemap entries.")
                     .Map()
                     .TileSet()
                     .Writes(NextTilemapRowWriter())
                     .Checks(NextTilemapChecker())
                     .Take());
  // 8-bit sprites, then 4-bit.
  for (const bool fourBit : {false, true}) {
    // The flag selects the name, the description, the target mode and the writer together, so the
    // four must stay in step. A 16 x 16 sprite is 256 pixels: 256 bytes at 8 bits each, 128 at 4.
    // The 8-bit row is made first and is what ".spr" finds.
    rows.push_back(FormatRow("ZX Spectrum Next", fourBit ? "Sprites, 4-bit (.spr)" : "Sprites, 8-bit (.spr)", {".spr"},
                             "Next sprites",
                             fourBit ? "16 x 16 sprites, 16 colours; one sprite per frame if the image has frames."
                                     : "16 x 16 sprites; one sprite per frame if the image has frames.")
                       .Converts("Sinclair", "ZX Spectrum Next",
                                 fourBit ? "Sprite 16 x 16 (4-bit)" : "Sprite 16 x 16 (8-bit)")
                       .Writes(NextSpritesRowWriter(fourBit))
                       .Take());
  }
  // The cell size gives the colour limits their scale: 160 / 4 = 40 cells across and 200 / 8 = 25
  // down, 1,000 cells, each with three colours of its own besides the shared background.
  rows.push_back(FormatRow("Commodore 64", "Koala multicolour (.koa)", {".koa"}, "Koala picture",
                           "160 x 200 multicolour, C64 colours, 3 colours per 4 x 8 cell plus background.")
                     .Converts("Commodore", "64", "Multicolour bitmap")
                     .Writes(EncoderFileWriter(exporter::WriteKoala))
                     .Take());
  rows.push_back(FormatRow("Commodore 64", "Art Studio hires (.art)", {".art"}, "Art Studio picture",
                           "320 x 200 hires, C64 colours, 2 colours per 8 x 8 cell.")
                     .Converts("Commodore", "64", "Hires bitmap")
                     .Writes(EncoderFileWriter(exporter::WriteArtStudio))
                     .Take());
  // Plain Degas, then Degas Elite.
  for (const bool compressed : {false, true}) {
    // Each list holds its extensions in the order low, medium, high resolution, because
    // ExportExtensionFor() picks by position and recognises these rows by having three entries
    // that start with ".pi1" or ".pc1". The vector type is spelled out since a bare braced list
    // can't be an operand of the conditional operator. The flag also goes to DegasEncoder(), so
    // the extension and the compression agree.
    rows.push_back(
        FormatRow("Atari ST",
                  compressed ? "Degas Elite compressed (.PC1, .PC2, .PC3)" : "Degas (.PI1, .PI2, .PI3)",
                  compressed ? std::vector<std::filesystem::path>{".pc1", ".pc2", ".pc3"}
                             : std::vector<std::filesystem::path>{".pi1", ".pi2", ".pi3"},
                  compressed ? "Degas Elite picture" : "Degas picture",
                  "320 x 200 with 16 colours, 640 x 200 with 4, or 640 x 400 with 2, in ST colours. Keeps colour "
                  "cycling.")
            .Converts("Atari", "ST", "Low 320")
            .Writes(EncoderFileWriter(DegasEncoder(compressed)))
            .Take());
  }
  // Uses the same WriteCocoScreen encoder as the CoCo screen row below; the two differ in their
  // texts and in the machine they convert to. A change to that encoder therefore reaches both. For
  // PMODE 4 the bare screen is 256 x 192 / 8 = 6144 bytes.
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "Dragon screen (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Dragon screen",
                           "The screen as PMODE 0-4 or Semigraphics 4 leaves it (256 x 192 or 128 x 192 / 96; 64 x 32 "
                           "big pixels): the bytes alone.")
                     .Converts("Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)")
                     .Writes(EncoderDataWriter(exporter::WriteCocoScreen, "Dragon screen"))
                     .Take());
  // Loads at &HC00, while the CoCo LOADM row says &HE00: the first graphics page sits at a
  // different address under each disk system. The two rows have separate writers and their files
  // are not interchangeable.
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "DragonDOS binary (.bin)", {".bin"}, "DragonDOS binary",
                           "The screen with DragonDOS's header, loading at &HC00 (PMODE's first page with DragonDOS): "
                           "LOAD it, then PMODE and SCREEN 1.")
                     .Converts("Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)")
                     .Writes(DragonDosBinaryRowWriter())
                     .Take());
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "CoCo screen (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "CoCo screen",
                           "The screen as PMODE 0-4, artifact colours or Semigraphics 4 leave it: the bytes alone.")
                     .Converts("Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)")
                     .Writes(EncoderDataWriter(exporter::WriteCocoScreen, "CoCo screen"))
                     .Take());
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "CoCo LOADM binary (.bin)", {".bin"}, "CoCo binary",
                           "The screen as a Disk BASIC machine-code file loading at &HE00 (PMODE's first page with a "
                           "disk): LOADM it, then PMODE and SCREEN 1.")
                     .Converts("Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)")
                     .Writes(CocoLoadmRowWriter())
                     .Take());
  // The first row with ".cas", so that extension leads here and not to the MSX tape row further
  // down.
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "Dragon / CoCo tape that shows it (.cas)", {".cas"},
                           "Dragon / CoCo tape",
                           "The screen and a little 6809 viewer as one machine-code file on a cassette image, for the "
                           "Dragon and the CoCo 1 / 2: CLOADM, then EXEC, and the picture shows (until reset).")
                     .Converts("Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)")
                     .Writes(CocoTapeRowWriter())
                     .Take());
  // Lists ".vdk" first, which makes it the default extension. It also takes ".dsk" ahead of the
  // CoCo disk row below, so a look-up by ".dsk" gives the Dragon's disk.
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "Dragon disk that shows it (.vdk, .dsk)", {".vdk", ".dsk"},
                           "Dragon disk",
                           "A DragonDOS disk image (40 tracks, single-sided) with the screen and its viewer as one "
                           "binary: LOAD\"NAME.BIN\" then EXEC shows the picture. .vdk has the usual VDK header; .dsk "
                           "is the bare sectors.")
                     .Converts("Dragon", "32 / 64", "PMODE 4 256 x 192 (black and green)")
                     .Writes(exporter::WriteDragonDiskRow)
                     .Take());
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "CoCo disk that shows it (.dsk)", {".dsk"}, "CoCo disk",
                           "A Disk BASIC (RS-DOS) disk image with the screen and its viewer as one machine-code file: "
                           "LOADM\"NAME\":EXEC shows the picture (the name is the file's, up to 8 letters and digits).")
                     .Converts("Tandy", "Color Computer 1 / 2", "PMODE 4 256 x 192 (black and green)")
                     .Writes(CocoDiskRowWriter())
                     .Take());
  // The palette follows the pixels, so its offset depends on the screen's size: 320 x 200 at 4
  // bits a pixel is 160 bytes a line, 32,000 in all, and the registers come after that.
  rows.push_back(FormatRow("Dragon and Tandy CoCo", "CoCo 3 screen and palette (.bin, .h, .asm)",
                           {".bin", ".h", ".asm"}, "CoCo 3 screen",
                           "A GIME graphics screen (16 colours at 4 bits a pixel, 4 at 2, 2 at 1), then the 16 "
                           "palette registers (as RGB monitor values, or composite TV values for a picture made for "
                           "the CoCo 3 on a composite TV).")
                     .Converts("Tandy", "Color Computer 3", "320 x 200")
                     .Writes(EncoderDataWriter(exporter::WriteCoco3Screen, "CoCo 3 screen, then palette"))
                     .Take());
  // A screen row and a sprites row for each of the TMS9918 machines.
  const std::array<std::string, 10>& tmsNames = TmsRowNames();
  // Uses the same 2i and 2i + 1 pairing as TmsRowNames(), so each machine's screen row is directly
  // followed by its sprites row. The names must come from that static array, as the rows keep the
  // c_str() pointers.
  for (size_t i = 0; i < kTmsMachines.size(); ++i) {
    const TmsMachine& machine = kTmsMachines[i];
    // Each table's 6144 bytes are 32 x 24 = 768 cells of 8 bytes. A name is one byte and reaches
    // 256 patterns, 2048 bytes, so the screen is split into thirds with their own patterns: 3 x
    // 2048 = 6144.
    rows.push_back(FormatRow("TMS9918 machines", tmsNames[i * 2].c_str(), {".bin", ".h", ".asm"}, "TMS9918 tables",
                             "256 x 192 in Graphics II (MSX screen 2): the pattern table (6144 bytes) then the colour "
                             "table (6144), for the name table 0-255 in each third of the screen.")
                       .Converts(machine.maker, machine.machine, machine.screenMode)
                       .Writes(EncoderDataWriter(TmsScreenEncoder(),
                                                 "TMS9918 Graphics II: patterns (6144 bytes), then colours (6144)"))
                       .Take());
    // The 32 pattern bytes are 16 x 16 = 256 pixels at one bit each. The colour bytes come after
    // the last sprite's patterns, not after each sprite: with 4 sprites they start at byte 4 x 32
    // = 128.
    rows.push_back(FormatRow("TMS9918 machines", tmsNames[i * 2 + 1].c_str(), {".bin", ".h", ".asm"},
                             "TMS9918 sprites",
                             "16 x 16 sprites cut from the image in reading order (32 pattern bytes each, in the "
                             "chip's quarter order), then a colour byte for each. Colour 0 is see-through; one other "
                             "colour a sprite.")
                       .Converts(machine.maker, machine.machine, "Sprite 16 x 16")
                       .Writes(EncoderDataWriter(TmsSpritesEncoder(),
                                                 "TMS9918 sprites: 32 pattern bytes each, then a colour byte each"))
                       .Take());
  }
  rows.push_back(FormatRow("TMS9918 machines", "MSX tape that shows it (.cas)", {".cas"}, "MSX tape",
                           "256 x 192 in screen 2 with a little viewer, as a cassette image: BLOAD\"CAS:\",R sets "
                           "screen 2 and shows the picture (on an MSX with 32K or more).")
                     .Converts("MSX", "1 (TMS9918)", "Screen 2")
                     .Writes(MsxTapeRowWriter())
                     .Take());
  // Written with EncoderFileWriter() and listing ".sc2" alone, as the file has the fixed layout
  // BLOAD expects and is not offered as C or assembler source.
  rows.push_back(FormatRow("TMS9918 machines", "MSX screen 2 (.sc2)", {".sc2"}, "MSX screen 2",
                           "256 x 192 in screen 2, as BLOAD \"name.sc2\",S loads it (patterns, names, colours; no "
                           "sprites). Show it with SCREEN 2 first.")
                     .Converts("MSX", "1 (TMS9918)", "Screen 2")
                     .Writes(EncoderFileWriter(exporter::WriteMsxScreen2File))
                     .Take());
  // Puts ".hgr" ahead of ".bin", so it is the default for this row and also leads a look-up here,
  // which ".bin" would not. The 8192 bytes are the whole page: 192 lines of 40 bytes use 7680 of
  // them.
  rows.push_back(FormatRow("Apple II", "Hi-res screen (.hgr, .bin, .h, .asm)", {".hgr", ".bin", ".h", ".asm"},
                           "Apple II hi-res screen",
                           "280 x 192 as hi-res page 1 holds it (8192 bytes: BLOAD it at $2000). Draw colours in "
                           "pairs of pixels: violet and blue show on even columns, green and orange on odd.")
                     .Converts("Apple", "II", "Hi-res")
                     .Writes(EncoderDataWriter(exporter::WriteAppleHiRes, "Apple II hi-res page"))
                     .Checks(exporter::WarnAppleColumns)
                     .Take());
  // Each byte holds two of the big pixels, so 40 x 48 = 1920 pixels take 960 bytes. The page is
  // still 1024 bytes long, because it is kept as it lies in memory.
  rows.push_back(FormatRow("Apple II", "Lo-res screen (.gr, .bin, .h, .asm)", {".gr", ".bin", ".h", ".asm"},
                           "Apple II lo-res screen",
                           "40 x 48 big pixels as text page 1 holds them (1024 bytes, at $400).")
                     .Converts("Apple", "II", "Lo-res")
                     .Writes(EncoderDataWriter(exporter::WriteAppleLoRes, "Apple II lo-res page"))
                     .Take());
  // Mode 7's figures agree with its text screen: a teletext character is 2 x 3 mosaics, so 80 / 2
  // = 40 columns and 75 / 3 = 25 rows make 1000 bytes. This row and the disk row share the
  // WarnTeletext checker.
  rows.push_back(FormatRow("BBC Micro and Electron", "Screen memory (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "BBC screen",
                           "Modes 0, 1, 2, 4 and 5 in screen memory's order (*LOAD it at &3000, or &5800 for modes 4 "
                           "and 5), or mode 7's teletext (80 x 75 mosaics: 1000 bytes at &7C00). Colours are logical "
                           "colours: palette colour numbers.")
                     .Converts("Acorn", "BBC Micro / Electron", "Mode 1")
                     .Writes(EncoderDataWriter(exporter::WriteBbcScreen, "BBC screen memory"))
                     .Checks(exporter::WarnTeletext)
                     .Take());
  rows.push_back(FormatRow("BBC Micro and Electron", "BBC disk that shows it (.ssd)", {".ssd"}, "BBC boot disk",
                           "A DFS disk image with the screen and a !BOOT that sets the mode and colours and loads it: "
                           "SHIFT+BREAK (or *RUN !BOOT) shows the picture.")
                     .Converts("Acorn", "BBC Micro / Electron", "Mode 1")
                     .Writes(BbcDiskRowWriter())
                     .Checks(exporter::WarnTeletext)
                     .Take());
  // The argument to CgaScreenEncoder() is true here, for the row that promises BASIC's header, and
  // false in the next row, which is bare memory. Swapping them would give each file the other's
  // layout.
  rows.push_back(FormatRow("IBM PC CGA", "BSAVE picture (.bsv, .pic)", {".bsv", ".pic"}, "CGA BSAVE picture",
                           "320 x 200 (4 colours) or 640 x 200 (2) with BASIC's header: DEF SEG=&HB800, then BLOAD it.")
                     .Converts("IBM PC", "CGA", "320 x 200 palette 1 high")
                     .Writes(EncoderFileWriter(exporter::CgaScreenEncoder(true)))
                     .Take());
  // The odd lines start at &H2000, which is 8192, although the 100 even lines of 80 bytes use just
  // 8000. The gap is kept, and 2 x 8192 = 16,384 is the size in the description.
  rows.push_back(FormatRow("IBM PC CGA", "Screen memory (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "CGA screen",
                           "320 x 200 or 640 x 200: the even lines, then the odd ones from &H2000 (16,384 bytes).")
                     .Converts("IBM PC", "CGA", "320 x 200 palette 1 high")
                     .Writes(EncoderDataWriter(exporter::CgaScreenEncoder(false), "CGA screen memory"))
                     .Take());
  // Has a row writer of its own instead of EncoderDataWriter(), because the C and assembler forms
  // carry the register values that the binary form leaves out.
  rows.push_back(FormatRow("Atari 8-bit", "Screen data (.mic, .bin, .h, .asm)", {".mic", ".bin", ".h", ".asm"},
                           "Atari screen",
                           "Graphics 15 (as Micro Illustrator's .mic), 8, 7 or 9: 40 bytes a line. Pixels are colour "
                           "registers (palette colours 0-3); C and assembler files add the registers' values (712, "
                           "708, 709, 710).")
                     .Converts("Atari", "8-bit (400 / 800 / XL / XE)", "Graphics 15")
                     .Writes(exporter::WriteAtariRow)
                     .Take());
  rows.push_back(FormatRow("Atari 8-bit", "Atari disk that boots into it (.atr)", {".atr"}, "Atari boot disk",
                           "A single-density disk image that boots straight into the picture (Graphics 15, 8, 7 or 9, "
                           "with its colour registers): no DOS needed. Boot it with no cartridge (hold OPTION on an "
                           "XL or XE).")
                     .Converts("Atari", "8-bit (400 / 800 / XL / XE)", "Graphics 15")
                     .Writes(EncoderFileWriter(exporter::WriteAtariBootDisk))
                     .Take());
  // HIRES puts six pixels in a byte, so a line is 240 / 6 = 40 bytes and 200 lines make 8000. A
  // colour change uses up one of those bytes, which is the cost the description warns of.
  rows.push_back(FormatRow("Oric", "Hires screen (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "Oric hires screen",
                           "240 x 200 as HIRES holds it (8000 bytes at &A000). Colours are serial attributes: a "
                           "change of colour takes a cell, which shows as the background.")
                     .Converts("Oric", "1 / Atmos", "Hires")
                     .Writes(EncoderDataWriter(exporter::OricScreenRowEncoder(), "Oric hires screen"))
                     .Checks(exporter::WarnOricCells)
                     .Take());
  // At 4 bits a pixel a line is 256 / 2 = 128 bytes, and 128 x 192 = 24,576; the palette registers
  // begin at that offset.
  rows.push_back(FormatRow("Sam Coupe", "Mode 4 screen and palette (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Sam Coupe screen",
                           "256 x 192 with 16 colours: 24,576 bytes (128 a line), then the 16 palette registers as "
                           "Sam colour numbers.")
                     .Converts("MGT", "Sam Coupe", "Mode 4")
                     .Writes(EncoderDataWriter(exporter::WriteSamMode4, "Sam Coupe mode 4, then palette"))
                     .Take());
  // Both memories are 320 / 8 = 40 bytes a line for 200 lines, 8000 bytes. A form byte and the
  // colour byte 8000 further on describe the same 8 x 1 group of pixels.
  rows.push_back(FormatRow("Thomson", "MO5 screen (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "Thomson MO5 screen",
                           "320 x 200, two colours per 8 x 1: the form memory (8000 bytes), then the colour memory "
                           "(8000: ink high, paper low).")
                     .Converts("Thomson", "MO5 / TO7-70", "320 x 200")
                     .Writes(EncoderDataWriter(exporter::WriteMo5Screen, "Thomson MO5: form, then colour"))
                     .Take());
  rows.push_back(FormatRow("Thomson", "TO8 / TO9+ screen and palette (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Thomson TO8 screen",
                           "320 x 200 two colours per 8 x 1, bitmap 16 (160 x 200), bitmap 4 (320 x 200) or 80 "
                           "columns (640 x 200): RAM A's 8000 bytes, RAM B's 8000, then the 16 palette registers "
                           "(blue, then green and red: 4 bits a gun).")
                     .Converts("Thomson", "TO8 / TO9+", "Bitmap 16")
                     .Writes(EncoderDataWriter(exporter::WriteTo8Screen, "Thomson TO8: RAM A, RAM B, then the palette"))
                     .Take());
  // The 506 is 22 columns by 23 rows: 176 / 8 = 22 and 184 / 8 = 23. With the two register values
  // after the two tables, the characters start at byte 506 + 506 + 2 = 1014. The text given to
  // EncoderDataWriter() lists the same order, so a change of layout has to be made there as well.
  rows.push_back(FormatRow("Commodore VIC-20", "Screen and characters (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "VIC-20 screen",
                           "Hi-res (176 x 184, 8 x 8 characters) or multicolour (88 x 184, 4 x 8): the screen codes "
                           "(506 bytes), colour RAM (506), the values for 36879 and 36878 (background, border, "
                           "auxiliary), then the characters (8 bytes each, each kept once). The screen's colours are "
                           "chosen to fit the most pixels.")
                     .Converts("Commodore", "VIC-20", "Hi-res")
                     .Writes(EncoderDataWriter(exporter::WriteVic20ScreenBytes,
                                               "VIC-20: screen codes (506), colour RAM (506), 36879, 36878, characters"))
                     .Checks(exporter::WarnVic20Cells)
                     .Take());
  // A multicolour row for each TMS9918 machine but the MSX.
  const std::array<std::string, 4>& multicolourNames = TmsMulticolourNames();
  // The index is shared with kTmsMachines, and stopping at the four names is what leaves out the
  // MSX in fifth place.
  for (size_t i = 0; i < multicolourNames.size(); ++i) {
    const TmsMachine& machine = kTmsMachines[i];
    // These rows belong to the "TMS9918 machines" group but lie well after its other rows, so a
    // group's rows are not all next to each other in the table. The table sizes are 64 x 48 = 3072
    // pixels at two a byte, 1536 bytes, and 32 x 24 = 768 names.
    rows.push_back(FormatRow("TMS9918 machines", multicolourNames[i].c_str(), {".bin", ".h", ".asm"},
                             "TMS9918 multicolour",
                             "64 x 48 big pixels in multicolour mode: the pattern table (1536 bytes) then the name "
                             "table (768) that goes with it.")
                       .Converts(machine.maker, machine.machine, "Multicolour")
                       .Writes(EncoderDataWriter(TmsMulticolourEncoder(),
                                                 "TMS9918 multicolour: patterns (1536 bytes), then names (768)"))
                       .Take());
  }
  // Another row placed apart from the rest of its group: the two earlier Apple II rows come before
  // the BBC ones.
  rows.push_back(FormatRow("Apple II", "Double hi-res screen (.a2fc, .bin, .h, .asm)", {".a2fc", ".bin", ".h", ".asm"},
                           "Apple II double hi-res screen",
                           "140 x 192 in 16 colours (an Apple IIe or IIc with 128K): the auxiliary bank's 8K then the "
                           "main bank's, as a .A2FC file holds them (each BLOADed at $2000 of its bank).")
                     .Converts("Apple", "II", "Double hi-res")
                     .Writes(EncoderDataWriter(exporter::WriteAppleDoubleHiRes,
                                               "Apple II double hi-res: aux 8K, then main 8K"))
                     .Take());
  // The planes are stored whole, one after another, so the second starts a full plane in: at 640 x
  // 350 that is 640 x 350 / 8 = 28,000 bytes, and the palette follows at 112,000. Smaller modes
  // move both.
  rows.push_back(FormatRow("IBM PC EGA", "Screen planes and palette (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "EGA screen",
                           "640 x 350, 640 x 200 or 320 x 200 in 16 colours: the four bit planes (blue, green, red, "
                           "intensity) one after another, then the 16 palette registers (the 350-line mode's from the "
                           "picture's colours).")
                     .Converts("IBM PC", "EGA", "640 x 350")
                     .Writes(EncoderDataWriter(exporter::WriteEgaScreen, "EGA: 4 planes, then 16 palette registers"))
                     .Take());
  // The four modes give the same line length, 640 bits or 80 bytes: 640 x 1, 320 x 2, 160 x 4 and
  // 80 x 8. The pixel data is thus 80 x 256 = 20,480 bytes in each of them, with the palette bytes
  // after it.
  rows.push_back(FormatRow("Enterprise", "Screen and palette (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Enterprise screen",
                           "The Nick chip's pixel modes, 80 bytes a line for 256 lines: 640 wide in 2 colours, 320 in "
                           "4, 160 in 16, 80 in 256. Then the 8 palette bytes for the line parameter table, and "
                           "FIXBIAS for 16 colours.")
                     .Converts("Enterprise", "64 / 128", "16 colours")
                     .Writes(EncoderDataWriter(exporter::EnterpriseScreenEncoder(),
                                               "Enterprise: pixel data, then palette (and FIXBIAS)"))
                     .Checks(exporter::WarnEnterpriseBias)
                     .Take());
  // Sets TileSet() without Map(), as the tiles can be exported without a layer that uses them. A
  // tile is 64 pixels at 4 bits, hence the 32 bytes.
  rows.push_back(FormatRow("Mega Drive", "Tiles, 4-bit (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "Mega Drive tiles",
                           "The tile set's 8 x 8 tiles, 32 bytes each (colours 0-15 of each tile's palette line).")
                     .TileSet()
                     .Writes(exporter::WriteMegaDriveTilesRow)
                     .Take());
  rows.push_back(FormatRow("Mega Drive", "Plane, the active layer (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Mega Drive plane",
                           "The active map layer as plane entries: priority, palette line, flips, tile.")
                     .Map()
                     .TileSet()
                     .Writes(exporter::WriteMegaDrivePlaneRow)
                     .Checks(exporter::WarnMegaDrivePlane)
                     .Take());
  // CheckMegaDrivePlane goes into the writer, while WarnMegaDrivePlane is the row's checker, the
  // same one the single plane row uses. MapLayerFilesWriter() serves the SNES in the same way
  // below; the check and the text passed in are what tell the two consoles apart.
  rows.push_back(FormatRow("Mega Drive", "Planes, every layer (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "Mega Drive planes",
                           "Each visible map layer as its own plane file (name_layer1, name_layer2...: planes A and "
                           "B).")
                     .Map()
                     .TileSet()
                     .Writes(MapLayerFilesWriter(exporter::CheckMegaDrivePlane,
                                                 "Mega Drive plane, 16-bit big-endian entries"))
                     .Checks(exporter::WarnMegaDrivePlane)
                     .Take());
  // Marked MapAsIs() instead of Map(), because a palette can be taken from a map but does not need
  // one. The size is 4 x 16 = 64 colours, 128 bytes as 16-bit words.
  rows.push_back(FormatRow("Mega Drive", "Palette, CRAM (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "Mega Drive palette",
                           "The first 64 colours as 4 palette lines of 16, as CRAM words (3 bits a gun).")
                     .MapAsIs()
                     .Writes(exporter::WriteMegaDriveCramRow)
                     .Take());
  // Tame maps of 2,048 tiles, then 4,096.
  for (const bool tiles4096 : {false, true}) {
    // The files are a set of three, yet just ".map" is listed, so look-ups by ".blk" or ".dat"
    // find no row, and ".map" finds the Next tilemap first. The flag picks the texts and the
    // AmigaMapRow value together; a mismatch would offer one tile limit and write the other.
    rows.push_back(
        FormatRow("Amiga map editors",
                  tiles4096 ? "Tame map, 4096 tiles (.map .blk .dat)" : "Tame map, 2048 tiles (.map .blk .dat)",
                  {".map"}, "Tame map",
                  tiles4096 ? "The active layer and its tiles as Tame's 4096-tile files (Tame calls tiles blocks; "
                              "OstrevanPro reads them): 16 x 16 tiles of colours 0-15, 4 attribute bits a cell, one "
                              "palette."
                            : "The active layer and its tiles as Tame's files (Tame calls tiles blocks; OstrevanPro "
                              "reads them too): 16 x 16 tiles of colours 0-15, 4 attribute bits a cell, palettes A and "
                              "B (cells in palette bank 1 use B).")
            .Map()
            .TileSet()
            .Writes(AmigaMapRowWriter(tiles4096 ? AmigaMapRow::Tame4096 : AmigaMapRow::Tame2048))
            .Take());
  }
  // Lists ".chr" alone, although the tiles go to .iff screens beside it; ".iff" stays with the
  // ILBM row. One such screen holds 20 x 12 = 240 tiles, so 500 tiles need three of them.
  rows.push_back(FormatRow("Amiga map editors", "Ame / Tiertex ST map (Map?.chr, Chr?1.iff ...)", {".chr"}, "Ame map",
                           "The active layer as Ame's Map?.chr (the ? from the file name: Map3.chr) and its tiles as "
                           "Chr?1.iff, Chr?2.iff ... screens of 20 x 12 tiles. 6 attribute bits a cell; with palette "
                           "B or more than 1,024 tiles, Tame's cells.")
                     .Map()
                     .TileSet()
                     .Writes(AmigaMapRowWriter(AmigaMapRow::Ame))
                     .Take());
  // SNES tiles of 2, 4 and 8 bits a pixel.
  constexpr std::array<std::pair<const char*, int32_t>, 3> kSnesTileRows{{
      {"Tiles, 2-bit (.bin, .h, .asm)", 2},
      {"Tiles, 4-bit (.bin, .h, .asm)", 4},
      {"Tiles, 8-bit (.bin, .h, .asm)", 8},
  }};
  // The array of pairs is local to the builder, but the names in it are string literals, which
  // live as long as the program, so the rows may keep the pointers. An 8 x 8 tile takes 8 bytes
  // for each bit of depth: 16, 32 and 64 bytes for the three rows.
  for (const auto& [name, bits] : kSnesTileRows) {
    rows.push_back(FormatRow("SNES", name, {".bin", ".h", ".asm"}, "SNES tiles",
                             "The tile set's 8 x 8 tiles as bitplanes (each tile's colours from its palette).")
                       .TileSet()
                       .Writes(export_table::SnesTilesRowWriter(bits))
                       .Take());
  }
  // An entry is 16 bits and a screen has 32 x 32 = 1024 of them, so each screen takes 2048 bytes.
  // The entries run screen by screen, not straight across a map wider than 32 tiles.
  rows.push_back(FormatRow("SNES", "Background map, the active layer (.bin, .h, .asm)", {".bin", ".h", ".asm"},
                           "SNES map",
                           "The active map layer as SNES map entries (flips, priority, palette, tile), in 32 x 32 "
                           "screens.")
                     .Map()
                     .TileSet()
                     .Writes(exporter::WriteSnesMapRow)
                     .Checks(SnesMapChecker())
                     .Take());
  rows.push_back(FormatRow("SNES", "Background maps, every layer (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "SNES maps",
                           "Each visible map layer as its own map file (name_layer1...: BG1 to BG4).")
                     .Map()
                     .TileSet()
                     .Writes(MapLayerFilesWriter(exporter::CheckSnesMap,
                                                 "SNES map, 16-bit little-endian entries, 32 x 32 screens"))
                     .Checks(SnesMapChecker())
                     .Take());
  // Takes a map without needing one, like the Mega Drive palette row. The full 256 colours come to
  // 512 bytes, one 16-bit word for each.
  rows.push_back(FormatRow("SNES", "Palette, CGRAM (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "SNES palette",
                           "Up to 256 colours as 15-bit CGRAM words.")
                     .MapAsIs()
                     .Writes(exporter::WriteSnesCgramRow)
                     .Take());
  // Names no target machine and sets no needs, which fits its "Any image". Its three extensions
  // are claimed by the Next Layer 2 row long before it, so it is chosen by index.
  rows.push_back(FormatRow("Data", "Raw pixels (.bin, .h, .asm)", {".bin", ".h", ".asm"}, "Raw pixels",
                           "Any image: packed at the fewest bits per pixel its colours need.")
                     .Writes(RawPixelsRowWriter())
                     .Take());
}

// The extension needs its leading dot, as in ".png"; "png" or an empty path gives -1. Letter case
// makes no difference, as both sides go through LowerAscii().
int32_t ExportFormatForExtension(const std::filesystem::path& extension) {
  const std::string wanted = export_table::LowerAscii(PathToUtf8(extension));
  const std::vector<ExportFormat>& rows = ExportFormats();
  for (size_t i = 0; i < rows.size(); ++i) {
    // The comparison goes through string_view because the group is a bare pointer, and == on two
    // pointers would compare addresses. It needs a group that isn't null, which the builder gives
    // to each row. Today's order would already find the picture rows for ".gif" and ".png" first;
    // this test keeps that so if the rows are moved.
    if (std::string_view(rows[i].group) == "Animation") continue;
    for (const std::filesystem::path& own : rows[i].extensions) {
      // Returns at the first match, so a shared extension goes to the earliest row: ".pal" gives
      // the 9-bit Next palette and ".map" the Next tilemap. The result is an index into
      // ExportFormats().
      if (export_table::LowerAscii(PathToUtf8(own)) == wanted) return int32_t(i);
    }
  }
  return -1;
}

const ExportFormat* ExportRowForExtension(const std::filesystem::path& extension) {
  const int32_t row = ExportFormatForExtension(extension);
  // The -1 has to be caught before the cast, since size_t(-1) would be a huge index. The pointer
  // refers into the static table, so callers neither own nor free it, and null means that no row
  // matched.
  return row < 0 ? nullptr : &ExportFormats()[size_t(row)];
}

// Joins the extensions with semicolons and no spaces: the ILBM row gives "*.iff;*.lbm". The first
// one goes in without a separator, found by the text still being empty, and a row with no
// extensions gives an empty string.
std::string ExportPatterns(const ExportFormat& row) {
  std::string patterns;
  for (const std::filesystem::path& extension : row.extensions)
    patterns += (patterns.empty() ? "*" : ";*") + PathToUtf8(extension);
  return patterns;
}

// Most rows answer with their first extension; the document's size matters just for the Degas
// rows. The result is a copy, so it doesn't tie the caller to the row.
std::filesystem::path ExportExtensionFor(const ExportFormat& row, const CanvasHead& document) {
  if (row.extensions.empty()) return {};
  // The Degas rows: the extension says the resolution.
  if (row.extensions.size() == 3 && (row.extensions[0] == ".pi1" || row.extensions[0] == ".pc1")) {
    // For the plain Degas row, 640 x 200 gives ".pi2" and 640 x 400 gives ".pi3". Other sizes, 320
    // x 200 among them, drop through to ".pi1" below; nothing here rejects a size the format can't
    // hold.
    if (document.width == 640 && document.height == 200) return row.extensions[1];
    if (document.width == 640 && document.height == 400) return row.extensions[2];
  }
  return row.extensions[0];
}

// Pair i belongs to row i, since no row is skipped, so a position in this list can be used as an
// index into ExportFormats(). A null group or name becomes an empty string, because building a
// std::string from a null pointer is undefined.
std::vector<std::pair<std::string, std::string>> ExportFormatNames() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const ExportFormat& row : ExportFormats())
    names.emplace_back(row.group ? row.group : "", row.name ? row.name : "");
  return names;
}

// Both the group and the name have to match, and the first such entry wins. The pointer leads into
// the caller's vector, so it holds only while that vector lives and isn't resized. Null comes back
// when nothing matches.
const SystemProfile* FindSystemByName(const std::vector<SystemProfile>& systems, const char* group, const char* name) {
  // Callers may pass null for a target that isn't set; returning early also keeps a null pointer
  // out of the comparisons below.
  if (group == nullptr || name == nullptr) return nullptr;
  for (const SystemProfile& system : systems) {
    if (system.group == group && system.name == name) return &system;
  }
  return nullptr;
}

}  // namespace qrl
