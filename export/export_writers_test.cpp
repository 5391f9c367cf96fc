// The export rows' writers: the file each row makes for a path (bytes, a C
// array or assembler by the extension), which pixels each writer takes, the
// Next's files, the HAM rows' base colours, the files of every map layer, and
// every picture row's file decoded by Pillow and ImageMagick to the pixels
// meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "document/machine_pictures.h"
#include "export/export_rows.h"
#include "export/platform_codecs.h"
#include "machines/builtin_systems.h"
#include "machines/ham.h"
#include "retro/picture_encoders.h"
#include "retro/spectrum_encoders.h"

namespace qrl::export_writers_test {

using qrl::testing::PalettePicture;
using qrl::testing::Quoted;
using qrl::testing::ReadBytes;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;
using Bytes = std::vector<uint8_t>;

// The table's row with this group and name.
const ExportFormat& Row(const char* group, const char* name) {
  // Both sides are compared as std::string, so the text decides and not the address of a literal.
  for (const ExportFormat& row : ExportFormats()) {
    if (std::string(row.group) == group && std::string(row.name) == name) return row;
  }
  // ADD_FAILURE is used because ASSERT macros can't stand in a function that returns a value. A
  // misspelt name marks the test as failed, yes, but the test still goes on with the table's first
  // row, so look for this message before the failures after it.
  ADD_FAILURE() << "no row " << group << " / " << name;
  return ExportFormats()[0];
}

// A writer's return value and its out parameters in one place. Each run starts from these
// defaults, so nothing carries over from an earlier row.
struct Written {
  bool ok = false;
  Bytes bytes;
  bool wroteFiles = false;
  std::string error;
};

// The path is handed on as it is and nothing is saved here. A writer either fills the bytes, or
// puts files at the path itself and sets wroteFiles.
Written RunRow(const ExportFormat& row, const ExportSource& source, const std::filesystem::path& path) {
  Written w;
  w.ok = row.writer(source, path, w.bytes, w.wroteFiles, w.error);
  return w;
}

// The source only points at the document, so the document must outlive it. The same picture also
// serves as the tile set; tests that need another one, or none, replace that pointer afterwards.
ExportSource SourceOf(Document& document) {
  ExportSource source;
  source.document = &document;
  source.tileSetDocument = &document;
  return source;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// `count` colours, all different.
std::vector<Rgb> Colours(int32_t count) {
  std::vector<Rgb> colours;
  // 37 is odd, so i * 37 % 256 gives a different red for each i from 0 to 255; past 256 colours
  // the list would repeat. Entry 0 is (0, 0, 255) and entry 1 is (37, 91, 242).
  for (int32_t i = 0; i < count; ++i)
    colours.push_back(Rgb{uint8_t(i * 37 % 256), uint8_t(i * 91 % 256), uint8_t(255 - i * 13 % 256)});
  return colours;
}

// A picture of w x h whose pixel (x, y) is number(x, y).
template <typename F>
std::unique_ptr<Document> Picture(int32_t w, int32_t h, int32_t colours, F number) {
  auto picture = PalettePicture(w, h, Colours(colours));
  // Pixels lie row by row, so (x, y) is at y * w + x. The number is cut to a byte and isn't
  // checked against the palette's length.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      picture->layers[0].pixels[size_t(y) * size_t(w) + size_t(x)] = uint8_t(number(x, y));
  return picture;
}

TEST(ExportDataRows, TheExtensionChoosesBytesACArrayOrAssembler) {
  auto picture = Picture(320, 256, 256, [](int32_t x, int32_t y) { return (x + y) % 256; });
  const ExportSource source = SourceOf(*picture);
  const ExportFormat& layer2 = Row("ZX Spectrum Next", "Layer 2 pixel data (.bin, .h, .asm)");
  Bytes encoded;
  std::string error;
  // The encoder is called directly to get the reference bytes. The test is then about what the row
  // wraps around them, not about the encoding.
  ASSERT_TRUE(exporter::WriteNextLayer2(exporter::Image(picture.get(), 0xFFFFFFFFu, 0), encoded, error)) << error;

  const Written bin = RunRow(layer2, source, "screen.bin");
  ASSERT_TRUE(bin.ok) << bin.error;
  EXPECT_EQ(bin.bytes, encoded);
  EXPECT_FALSE(bin.wroteFiles);

  // The array's name comes from the file name alone: the folder and the extension go, and the
  // space becomes an underscore. The 81920 in the brackets is 320 x 256, one byte a pixel.
  const Written c = RunRow(layer2, source, "/tmp/my picture.h");
  ASSERT_TRUE(c.ok) << c.error;
  const std::string cText = AsText(c.bytes);
  // Cutting at the first 0x checks the header and the indent without depending on any pixel's
  // value.
  EXPECT_EQ(cText.substr(0, cText.find("0x")),
            "// Next Layer 2, hardware order\nconst unsigned char my_picture[81920] = {\n    ");
  EXPECT_EQ(cText.substr(cText.size() - 3), "};\n");

  // Two cases at once: the extension is matched in capitals too, and a name that starts with a
  // digit can't be a label, so it gets image_ in front.
  const Written asmText = RunRow(layer2, source, "1st.ASM");
  ASSERT_TRUE(asmText.ok) << asmText.error;
  const std::string a = AsText(asmText.bytes);
  EXPECT_EQ(a.substr(0, a.find("$")), "; Next Layer 2, hardware order\nimage_1st:\n    db ");

  // A picture the encoder refuses leaves no bytes.
  auto small = Picture(16, 16, 4, [](int32_t, int32_t) { return 1; });
  // The .h path matters here: a refusal must not leave an array's header and braces around
  // nothing.
  const Written refused = RunRow(layer2, SourceOf(*small), "screen.h");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Layer 2 data needs an image of 256 x 192, 320 x 256 or 640 x 256 pixels.");
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(ExportDataRows, RawPixelsTakeTheFewestBitsAndSayHowMany) {
  auto picture = Picture(16, 8, 4, [](int32_t x, int32_t y) { return (x + y) % 4; });
  const ExportFormat& raw = Row("Data", "Raw pixels (.bin, .h, .asm)");
  const Written bin = RunRow(raw, SourceOf(*picture), "pixels.bin");
  ASSERT_TRUE(bin.ok) << bin.error;
  ASSERT_EQ(bin.bytes.size(), 32u);  // 2 bits a pixel, four bytes a row
  // The leftmost pixel takes the highest bits: 00 01 10 11 is 0x1B. Row 1 starts at byte 4 because
  // 16 pixels x 2 bits are 32 bits, and its 01 10 11 00 is 0x6C.
  EXPECT_EQ(bin.bytes[0], 0x1B);      // 0, 1, 2, 3
  EXPECT_EQ(bin.bytes[4], 0x6C);      // 1, 2, 3, 0

  const Written c = RunRow(raw, SourceOf(*picture), "pixels.h");
  ASSERT_TRUE(c.ok) << c.error;
  // 69 is the exact length of the expected text, so the two must be changed together.
  EXPECT_EQ(AsText(c.bytes).substr(0, 69),
            "// 16 x 8, 2 bits per pixel\nconst unsigned char pixels[32] = {\n    0x");

  // 200 is far past the four palette colours and needs 8 bits. One such pixel widens the whole
  // picture, which shows that the depth follows the pixels and not the palette's length.
  picture->layers[0].pixels[5] = 200;
  const Written wide = RunRow(raw, SourceOf(*picture), "pixels.asm");
  ASSERT_TRUE(wide.ok) << wide.error;
  EXPECT_EQ(AsText(wide.bytes).substr(0, 29), "; 16 x 8, 8 bits per pixel\npi");
}

TEST(ExportDataRows, FileRowsHandOverTheEncodersBytesWhateverThePath) {
  auto koala = Picture(160, 200, 16, [](int32_t x, int32_t) { return x < 80 ? 0 : 1; });
  Bytes encoded;
  std::string error;
  ASSERT_TRUE(exporter::WriteKoala(exporter::Image(koala.get(), 0xFFFFFFFFu, 0), encoded, error)) << error;
  // With this extension a data row would make a C array. A file row must ignore it and give the
  // encoder's bytes.
  const Written viaRow = RunRow(Row("Commodore 64", "Koala multicolour (.koa)"), SourceOf(*koala), "pic.h");
  ASSERT_TRUE(viaRow.ok) << viaRow.error;
  EXPECT_EQ(viaRow.bytes, encoded);

  auto degas = Picture(640, 200, 4, [](int32_t x, int32_t) { return x % 4; });
  // These two rows are found by their place in the table, not by name, so a row added or removed
  // before them shifts both numbers. The size and header checks below would then fail.
  const Written plain = RunRow(ExportFormats()[28], SourceOf(*degas), "pic.pi2");
  const Written elite = RunRow(ExportFormats()[29], SourceOf(*degas), "pic.pc2");
  ASSERT_TRUE(plain.ok) << plain.error;
  ASSERT_TRUE(elite.ok) << elite.error;
  // 2 bytes of resolution, 32 of palette, 32,000 of screen and 32 of colour cycling make 32,066.
  EXPECT_EQ(plain.bytes.size(), 32066u);  // with the colour-cycling block
  EXPECT_EQ(plain.bytes[1], 1);     // medium resolution
  // The high bit of the first byte marks the compressed form; the resolution is in the second
  // byte.
  EXPECT_EQ(elite.bytes[0], 0x80);  // compressed
}

TEST(ExportNextRows, NxiIsThePaletteThenThePixels) {
  auto picture = Picture(256, 192, 20, [](int32_t x, int32_t y) { return (x ^ y) % 20; });
  const ExportFormat& nxi = Row("ZX Spectrum Next", "Layer 2 picture with palette (.nxi)");
  const Written w = RunRow(nxi, SourceOf(*picture), "pic.nxi");
  ASSERT_TRUE(w.ok) << w.error;
  // 256 palette entries of two bytes are 512, and 256 x 192 pixels are 49,152: together 49,664.
  ASSERT_EQ(w.bytes.size(), 49664u);
  const exporter::Image image(picture.get(), 0xFFFFFFFFu, 0);
  EXPECT_EQ(Bytes(w.bytes.begin(), w.bytes.begin() + 512), exporter::NextPaletteBytes(image, true));
  EXPECT_EQ(Bytes(w.bytes.begin() + 512, w.bytes.end()), picture->layers[0].pixels);

  // 320 x 256 is a size the Layer 2 pixel data row accepts, so this shows that the .nxi row has a
  // stricter rule of its own.
  auto wrong = Picture(320, 256, 4, [](int32_t, int32_t) { return 0; });
  const Written refused = RunRow(nxi, SourceOf(*wrong), "pic.nxi");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "A Next .nxi (Layer 2) needs an image of exactly 256 x 192 pixels; this one is 320 x 256.");
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(ExportNextRows, PaletteFilesHaveEveryEntryWhateverThePalettesLength) {
  // One palette shorter than the hardware's 256 entries and one that fills them.
  for (const int32_t colours : {4, 256}) {
    SCOPED_TRACE(colours);
    auto picture = Picture(8, 8, colours, [](int32_t, int32_t) { return 0; });
    // White in entry 1 gives known bytes. In 8 bits all of them are set, 0xFF. In 9 bits the entry
    // takes bytes 2 and 3: 0xFF, then the ninth bit, the lowest of blue, as 0x01.
    picture->palettes[0].colours[1] = Rgb{255, 255, 255};
    const Written nine = RunRow(Row("ZX Spectrum Next", "Palette, 9-bit (.pal)"), SourceOf(*picture), "p.pal");
    const Written eight = RunRow(Row("ZX Spectrum Next", "Palette, 8-bit (.pal)"), SourceOf(*picture), "p.pal");
    ASSERT_TRUE(nine.ok && eight.ok);
    ASSERT_EQ(nine.bytes.size(), 512u);
    ASSERT_EQ(eight.bytes.size(), 256u);
    EXPECT_EQ(eight.bytes[1], 0xFF);
    EXPECT_EQ(nine.bytes[2], 0xFF);
    EXPECT_EQ(nine.bytes[3], 0x01);
    // Entries 4 to 255 are padding here and must be zero: from byte 4 with one byte an entry, from
    // byte 8 with two. With 256 colours the same bytes hold real colours, so they aren't checked.
    if (colours == 4) {
      EXPECT_TRUE(std::all_of(eight.bytes.begin() + 4, eight.bytes.end(), [](uint8_t b) { return b == 0; }));
      EXPECT_TRUE(std::all_of(nine.bytes.begin() + 8, nine.bytes.end(), [](uint8_t b) { return b == 0; }));
    }
  }
}

TEST(ExportNextRows, SpritesComeFromThePictureOrOneAFrame) {
  auto picture = Picture(32, 16, 16, [](int32_t x, int32_t) { return x / 16 + 1; });
  const ExportFormat& eightBit = Row("ZX Spectrum Next", "Sprites, 8-bit (.spr)");
  const ExportFormat& fourBit = Row("ZX Spectrum Next", "Sprites, 4-bit (.spr)");
  const Written one = RunRow(eightBit, SourceOf(*picture), "s.spr");
  ASSERT_TRUE(one.ok) << one.error;
  // A 16 x 16 pattern is 256 bytes at 8 bits a pixel and 128 at 4 bits, so two of them make 512
  // here and 256 below.
  EXPECT_EQ(one.bytes.size(), 512u);  // two patterns cut from the one picture
  const Written four = RunRow(fourBit, SourceOf(*picture), "s.spr");
  ASSERT_TRUE(four.ok) << four.error;
  EXPECT_EQ(four.bytes.size(), 256u);

  // Three frames: one sprite a frame, each the frame's top-left 16 x 16.
  auto frames = Picture(16, 16, 16, [](int32_t, int32_t) { return 2; });
  // AddFrame gives the new frame's position, or a negative number when it can't add one.
  ASSERT_GE(frames->AddFrame(1, true), 0);
  ASSERT_GE(frames->AddFrame(2, true), 0);
  Bytes want;
  std::string error;
  ASSERT_TRUE(exporter::WriteNextSpritesAllFrames(*frames, 0xFFFFFFFFu, false, want, error)) << error;
  const Written all = RunRow(eightBit, SourceOf(*frames), "s.spr");
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_EQ(all.bytes, want);
  EXPECT_EQ(all.bytes.size(), 768u);
}

TEST(ExportNextRows, TilesComeFromTheTileSetAndTheTilemapIsCheckedAgainstIt) {
  auto tiles = Picture(16, 8, 16, [](int32_t x, int32_t) { return x < 8 ? 1 : 15; });
  auto picture = Picture(8, 8, 16, [](int32_t, int32_t) { return 0; });
  ExportSource source = SourceOf(*picture);
  // The tile set is a different document from the picture, whose pixels are all 0. A row that read
  // the wrong one would give 0x00 and not 0x11.
  source.tileSetDocument = tiles.get();
  const Written w = RunRow(Row("ZX Spectrum Next", "Tile definitions, 4-bit 8 x 8 (.til)"), source, "check.bin");
  ASSERT_TRUE(w.ok) << w.error;
  // An 8 x 8 tile at two pixels a byte is 32 bytes. Tile 0 is all colour 1, so 0x11, and tile 1,
  // from byte 32, is all colour 15, so 0xFF.
  ASSERT_EQ(w.bytes.size(), 64u);
  EXPECT_EQ(w.bytes[0], 0x11);
  EXPECT_EQ(w.bytes[32], 0xFF);

  // Without a tile set the row must fail with a message, not read through the null pointer.
  source.tileSetDocument = nullptr;
  const Written none = RunRow(Row("ZX Spectrum Next", "Tile definitions, 4-bit 8 x 8 (.til)"), source, "check.bin");
  EXPECT_FALSE(none.ok);
  EXPECT_FALSE(none.error.empty());

  // The tilemap's checker: nothing without an active layer, the hardware's
  // own warnings with one.
  const ExportFormat& tilemap = Row("ZX Spectrum Next", "Tilemap, the active layer (.map)");
  ASSERT_TRUE(tilemap.checker);
  EXPECT_TRUE(tilemap.checker(source).empty());
  source.tileSetDocument = tiles.get();
  source.mapLayers.resize(1);
  source.mapLayers[0].map.Reset(10, 4);
  const std::vector<std::string> warnings = tilemap.checker(source);
  TileMap map;
  map.Reset(10, 4);
  // The 2 is the number of 8 x 8 tiles in the 16 x 8 tile set. Equal lists show that the row
  // passes on the active layer's map and that count.
  EXPECT_EQ(warnings, exporter::CheckNextTilemap(map, 2));
  EXPECT_FALSE(warnings.empty());  // 10 x 4 is neither 40 x 32 nor 80 x 32
  // There is one layer, so 3 is past the end. The checker must take it as no active layer and not
  // index the list with it.
  source.activeMapLayer = 3;
  EXPECT_TRUE(tilemap.checker(source).empty());
}

// ---------------------------------------------------------------------------
// Which pixels the picture rows take.

TEST(ExportPictureRows, BuiltInPicturesUseTheRowsKindAndAClampedPalette) {
  auto picture = Picture(4, 2, 4, [](int32_t x, int32_t) { return x; });
  picture->AddPalette("second", 0);
  picture->palettes[1].colours[1] = Rgb{1, 2, 3};
  ExportSource source = SourceOf(*picture);
  // The path says .png on purpose: the row chosen decides the format, not the extension, so the
  // bytes still begin with BM.
  const Written bmp = RunRow(Row("Pictures", "BMP"), source, "looks like.png");
  ASSERT_TRUE(bmp.ok) << bmp.error;
  EXPECT_EQ(AsText(Bytes(bmp.bytes.begin(), bmp.bytes.begin() + 2)), "BM");

  const Rgb first = picture->palettes[0].colours[1];
  // There are two palettes, so -5 and 0 must use the first and 1 and 9 the second.
  for (const int32_t set : {-5, 0, 1, 9}) {
    SCOPED_TRACE(set);
    source.paletteSet = set;
    const Written ppm = RunRow(Row("Pictures", "PPM"), source, "p.ppm");
    ASSERT_TRUE(ppm.ok) << ppm.error;
    // The second pixel: the pixels are the file's last 8 x 3 bytes.
    const size_t at = ppm.bytes.size() - 8 * 3 + 3;
    // The second pixel has number 1, the entry that was changed in the second palette, so its
    // colour tells which palette was used.
    const Rgb seen{ppm.bytes[at], ppm.bytes[at + 1], ppm.bytes[at + 2]};
    const Rgb want = set >= 1 ? Rgb{1, 2, 3} : first;
    EXPECT_EQ(seen, want);
  }
}

TEST(ExportPictureRows, PngOfATrueColourPictureComesFromTheOpenPicture) {
  TempFolder dir("export_png_open");
  auto open = qrl::testing::PhotoPicture(24, 12);
  auto copy = Picture(24, 12, 4, [](int32_t, int32_t) { return 1; });
  ExportSource source = SourceOf(*copy);
  // The open picture is the true-colour original and the copy is one flat colour. If the row took
  // the copy, the comparison at the end would fail.
  source.openDocument = open.get();
  const Written w = RunRow(Row("Pictures", "PNG"), source, dir / "photo.png");
  ASSERT_TRUE(w.ok) << w.error;
  // This row writes its file itself, so the bytes stay empty and the result has to be read back
  // from the folder.
  EXPECT_TRUE(w.wroteFiles);
  EXPECT_TRUE(w.bytes.empty());
  std::vector<uint32_t> colours;
  uint32_t width = 0, height = 0;
  ASSERT_EQ(DecodePngColours(ReadBytes(dir / "photo.png"), colours, width, height), 0u);
  EXPECT_EQ(colours, open->layers[0].rgba);
}

TEST(ExportPictureRows, PngOfAPalettePictureMakesTheSeeThroughColourTransparentWhenAsked) {
  TempFolder dir("export_png_see_through");
  auto picture = Picture(4, 2, 4, [](int32_t x, int32_t) { return x; });
  picture->seeThrough = 2;
  ExportSource source = SourceOf(*picture);
  for (const bool seeThrough : {true, false}) {
    SCOPED_TRACE(seeThrough);
    source.transparentSeeThrough = seeThrough;
    const Written w = RunRow(Row("Pictures", "PNG"), source, dir / "p.png");
    ASSERT_TRUE(w.ok) << w.error;
    Bytes numbers, paletteRgba;
    uint32_t width = 0, height = 0;
    ASSERT_EQ(DecodePngIndexed(ReadBytes(dir / "p.png"), numbers, paletteRgba, width, height), 0u);
    // The colour numbers are the same with and without transparency; only the palette entry's
    // alpha differs. Entry n's alpha is at byte n * 4 + 3, so at 11 for entry 2.
    EXPECT_EQ(numbers, picture->layers[0].pixels);
    ASSERT_GE(paletteRgba.size(), 16u);
    EXPECT_EQ(paletteRgba[2 * 4 + 3], seeThrough ? 0 : 255);
    EXPECT_EQ(paletteRgba[1 * 4 + 3], 255);
  }
}

TEST(ExportPictureRows, CopperPngNeedsCopperAndKeepsOrDropsTransparency) {
  auto picture = Picture(6, 4, 4, [](int32_t x, int32_t) { return x % 2 == 0 ? 0 : 2; });
  ExportSource source = SourceOf(*picture);
  const ExportFormat& copper = Row("Pictures", "PNG with the copper (true colour)");
  Written w = RunRow(copper, source, "c.png");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "This picture has no copper changes: use PNG.");

  picture->copper.changes.push_back(CopperChange::ColourChange(2, 2, Rgb{250, 10, 20}));
  // A change is still in the list, but with the copper switched off the row must answer as if
  // there were none.
  picture->copper.on = false;
  w = RunRow(copper, source, "c.png");
  EXPECT_EQ(w.error, "This picture has no copper changes: use PNG.");
  picture->copper.on = true;

  for (const bool seeThrough : {true, false}) {
    SCOPED_TRACE(seeThrough);
    source.transparentSeeThrough = seeThrough;
    w = RunRow(copper, source, "c.png");
    ASSERT_TRUE(w.ok) << w.error;
    // Unlike the plain PNG row, this one hands back bytes and leaves the saving to its caller.
    EXPECT_FALSE(w.wroteFiles);
    Bytes rgba;
    uint32_t width = 0, height = 0;
    ASSERT_EQ(DecodePngRgba(w.bytes, rgba, width, height), 0u);
    ASSERT_EQ(rgba.size(), 6u * 4u * 4u);
    EXPECT_EQ(rgba[3], seeThrough ? 0 : 255);  // pixel 0: the see-through colour
    EXPECT_EQ(rgba[4 * 1 + 3], 255);
    const size_t below = (2 * 6 + 1) * 4;  // row 2, colour 2: the copper's colour
    const Bytes copperColour(rgba.begin() + below, rgba.begin() + below + 3);
    EXPECT_EQ(copperColour, Bytes({250, 10, 20}));
  }
}

// The GIF rows: the see-through colour is the GIF's transparent one only when
// the source says so; the cycling row needs a cycle switched on.
TEST(ExportPictureRows, GifRowsFollowTheSeeThroughSettingAndTheCycles) {
  auto picture = Picture(8, 4, 4, [](int32_t x, int32_t) { return x % 4; });
  picture->seeThrough = 2;
  ExportSource source = SourceOf(*picture);
  const ExportFormat& gif = Row("Pictures", "GIF");
  for (const bool seeThrough : {true, false}) {
    SCOPED_TRACE(seeThrough);
    source.transparentSeeThrough = seeThrough;
    const Written w = RunRow(gif, source, "g.gif");
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_FALSE(w.wroteFiles);
    Bytes want;
    std::string error;
    // -1 stands for no transparent colour. Comparing whole files also covers the frame data, not
    // only the transparency flag.
    ASSERT_TRUE(exporter::WriteAnimatedGif(*picture, 0xFFFFFFFFu, 0, seeThrough ? 2 : -1, want, error)) << error;
    EXPECT_EQ(w.bytes, want);
  }

  const ExportFormat& cycling = Row("Animation", "Colour cycling as GIF");
  Written w = RunRow(cycling, source, "c.gif");
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "This palette has no colour cycling ranges switched on.");
  // A new range counts as switched on, since the row accepts it below without any other setting.
  CycleRange range;
  range.firstSlot = 0;
  range.lastSlot = 3;
  picture->palettes[0].cycles.push_back(range);
  w = RunRow(cycling, source, "c.gif");
  ASSERT_TRUE(w.ok) << w.error;
  Bytes want;
  std::string error;
  // -1 is right because the loop above ended with transparentSeeThrough set to false. If its order
  // changes, this argument has to change too.
  ASSERT_TRUE(exporter::WriteCyclingGif(*picture, 0xFFFFFFFFu, 0, -1, want, error)) << error;
  EXPECT_EQ(w.bytes, want);
}

// JPEG and TIFF take the open true-colour picture's own colours, or the
// copper's colours of a palette picture. TIFF keeps them exactly.
TEST(ExportPictureRows, PlatformPicturesShowWhatTheScreenShows) {
  TempFolder dir("export_platform_rows");
  const ExportFormat& tiff = Row("Pictures", "TIFF");
  const auto decode = [](const std::filesystem::path& file) {
    int32_t width = 0, height = 0;
    Bytes rgba;
    EXPECT_TRUE(codec::DecodeWithPlatform(ReadBytes(file), 4096, width, height, rgba)) << file;
    return rgba;
  };

  auto open = qrl::testing::PhotoPicture(20, 10);
  auto copy = Picture(20, 10, 4, [](int32_t, int32_t) { return 1; });
  ExportSource source = SourceOf(*copy);
  source.openDocument = open.get();
  Written w = RunRow(tiff, source, dir / "photo.tif");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(w.wroteFiles);
  Bytes want;
  // The decoder gives four bytes a pixel, so an alpha of 255 is added to each of the picture's
  // colours before the lists are compared.
  for (const uint32_t c : open->layers[0].rgba) want.insert(want.end(), {RedOf(c), GreenOf(c), BlueOf(c), 255});
  EXPECT_EQ(decode(dir / "photo.tif"), want);

  // A palette picture: its palette's colours, and below line 5 the copper's
  // colour for number 1.
  source = SourceOf(*copy);
  copy->palettes[0].colours[1] = Rgb{10, 20, 30};
  copy->copper.changes.push_back(CopperChange::ColourChange(5, 1, Rgb{200, 100, 50}));
  // Off comes first and on last: the JPEG check after the loop relies on the copper still being
  // on.
  for (const bool copperOn : {false, true}) {
    SCOPED_TRACE(copperOn);
    copy->copper.on = copperOn;
    w = RunRow(tiff, source, dir / "copper.tif");
    ASSERT_TRUE(w.ok) << w.error;
    const Bytes rgba = decode(dir / "copper.tif");
    ASSERT_EQ(rgba.size(), 20u * 10u * 4u);
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 3), Bytes({10, 20, 30}));
    // Pixel (3, 7) is number 143, byte 572, two rows below the line where the copper's colour
    // starts.
    const size_t below = size_t(7 * 20 + 3) * 4;
    const Bytes seen(rgba.begin() + below, rgba.begin() + below + 3);
    EXPECT_EQ(seen, copperOn ? Bytes({200, 100, 50}) : Bytes({10, 20, 30}));
  }

  // JPEG: the same pixels within its loss, and the file is written by the row.
  w = RunRow(Row("Pictures", "JPEG"), source, dir / "copper.jpg");
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_TRUE(w.wroteFiles);
  const Bytes jpeg = decode(dir / "copper.jpg");
  ASSERT_EQ(jpeg.size(), 20u * 10u * 4u);
  // Only red is compared, with 12 either way for the loss. Row 2 is above the change and has red
  // 10; row 8 is below it and has red 200.
  EXPECT_NEAR(jpeg[(2 * 20 + 10) * 4], 10, 12);
  EXPECT_NEAR(jpeg[(8 * 20 + 10) * 4], 200, 12);
}

// The CMAP chunk's colours of an IFF file.
std::vector<Rgb> IffColours(const Bytes& iff) {
  // The first 12 bytes are the FORM mark, its length and the file's type. Then come chunks, each
  // with a four-letter name, a length with the highest byte first, and its data.
  for (size_t at = 12; at + 8 <= iff.size();) {
    const std::string id(iff.begin() + at, iff.begin() + at + 4);
    const size_t length =
        size_t(iff[at + 4]) << 24 | size_t(iff[at + 5]) << 16 | size_t(iff[at + 6]) << 8 | iff[at + 7];
    if (id == "CMAP") {
      std::vector<Rgb> colours;
      // Each colour is three bytes, so 48 bytes give 16 colours; a last part of fewer than three
      // is left out.
      for (size_t i = 0; i + 2 < length; i += 3)
        colours.push_back(Rgb{iff[at + 8 + i], iff[at + 9 + i], iff[at + 10 + i]});
      return colours;
    }
    // Chunks are padded to an even length, and the pad byte isn't counted in the length: a chunk
    // of 5 bytes moves on by 8 + 5 + 1 = 14. Without this the next name would be read one byte
    // early.
    at += 8 + length + (length & 1);
  }
  // A file without the chunk gives an empty list, which the callers' size checks catch.
  return {};
}

TEST(ExportPictureRows, HamKeepsThePicturesOwnBaseColoursOnlyForItsOwnDepth) {
  auto picture = Picture(32, 8, 32, [](int32_t x, int32_t y) { return (x + y * 3) % 32; });
  // This leaves no gun with a zero high nibble: 0x00 becomes 0x11 and 0x25 becomes 0x35.
  for (Rgb& c : picture->palettes[0].colours) c = Rgb{uint8_t(c.r | 0x11), uint8_t(c.g | 0x11), uint8_t(c.b | 0x11)};
  const ExportSource source = SourceOf(*picture);
  const std::vector<Rgb> own = HamBasePalette(picture->palettes[0].colours, false);

  // The depth matches the HAM6 row, so the row must keep the base colours worked out above.
  picture->hamDepth = 6;
  const Written ham6 = RunRow(Row("Amiga", "HAM6 (OCS / ECS, 4,096 colours) (.iff)"), source, "h.iff");
  ASSERT_TRUE(ham6.ok) << ham6.error;
  EXPECT_EQ(AsText(Bytes(ham6.bytes.begin() + 8, ham6.bytes.begin() + 12)), "ILBM");
  const std::vector<Rgb> kept = IffColours(ham6.bytes);
  ASSERT_EQ(kept.size(), own.size());
  for (size_t i = 0; i < own.size(); ++i) {
    // The file holds 4-bit guns shown as 8 bits: the same high nibble.
    EXPECT_EQ(kept[i].r >> 4, own[i].r >> 4) << i;
    EXPECT_EQ(kept[i].g >> 4, own[i].g >> 4) << i;
    EXPECT_EQ(kept[i].b >> 4, own[i].b >> 4) << i;
  }

  // Made as HAM8: the HAM6 row chooses its own base colours.
  picture->hamDepth = 8;
  const Written chosen = RunRow(Row("Amiga", "HAM6 (OCS / ECS, 4,096 colours) (.iff)"), source, "h.iff");
  ASSERT_TRUE(chosen.ok) << chosen.error;
  EXPECT_NE(IffColours(chosen.bytes), kept);
  const Written ham8 = RunRow(Row("Amiga", "HAM8 (AGA, 262,144 colours) (.iff)"), source, "h.iff");
  ASSERT_TRUE(ham8.ok) << ham8.error;
  // HAM8 spends two of a pixel's eight bits on the control code. The other six pick one of 64 base
  // colours.
  EXPECT_EQ(IffColours(ham8.bytes).size(), 64u);
}

// What "Convert and export" does for every machine row in this build: the
// picture fitted to the row's screen mode and converted to its machine, then
// written. The trial runs of the readiness check write no file, so these
// writers only fill bytes.
TEST(ExportMachineRows, EveryMachineRowWritesTheCopyConvertedForIt) {
  TempFolder dir("export_machine_rows");
  auto photo = qrl::testing::PhotoPicture(200, 150);
  const std::vector<SystemProfile>& machines = BuiltInSystems();
  int32_t written = 0;
  for (const ExportFormat& row : ExportFormats()) {
    // Rows without a maker belong to no machine, and rows marked notYet can't be run.
    if (row.maker == nullptr || row.notYet != nullptr) continue;
    SCOPED_TRACE(std::string(row.group) + " / " + row.name);
    const SystemProfile* machine = FindSystemByName(machines, row.maker, row.machine);
    ASSERT_NE(machine, nullptr);
    const ScreenMode* mode = nullptr;
    for (const ScreenMode& m : machine->modes) {
      // The row's mode need only be the start of the machine's mode name, and the first such mode
      // wins.
      if (mode == nullptr && m.name.rfind(row.mode, 0) == 0) mode = &m;
    }
    ASSERT_NE(mode, nullptr);
    std::unique_ptr<Document> converted;
    std::string message;
    ConvertForMachineExport(converted, *photo, 0xFFFFFFFFu, 0, *machine, *mode, ConvertOptions{}, message);
    // A conversion that fails leaves no document, so the message is the only explanation there is.
    ASSERT_NE(converted, nullptr) << message;
    ExportSource source;
    source.document = converted.get();
    source.layerMask = 1;
    // The extension is asked for with the converted document, since it can depend on the picture
    // and not only on the row.
    const std::filesystem::path path = dir / ("check" + ExportExtensionFor(row, *converted).string());
    const Written w = RunRow(row, source, path);
    EXPECT_TRUE(w.ok) << w.error;
    EXPECT_FALSE(w.wroteFiles);
    // This doesn't stop the test, so the next check also runs on an empty list. That is why it
    // guards its read of the first byte.
    EXPECT_FALSE(w.bytes.empty());
    // The photo comes through: not one byte repeated (a blank screen).
    EXPECT_NE(std::count(w.bytes.begin(), w.bytes.end(), w.bytes.empty() ? 0 : w.bytes[0]),
              std::ptrdiff_t(w.bytes.size()));
    ++written;
  }
  // Without a lower limit the test would also pass if the loop skipped every row.
  EXPECT_GE(written, 13);  // the Spectrum, Next, C64 and Degas rows at least
  // The path was only a name to the writers: not one of them may have left a file in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---------------------------------------------------------------------------
// One file per visible map layer.

TEST(ExportMapLayerFiles, EachVisibleLayerGetsItsNumberedFile) {
  TempFolder dir("export_layer_files");
  ExportSource source;
  source.mapLayers.resize(3);
  for (size_t i = 0; i < 3; ++i) {
    source.mapLayers[i].name = "Layer " + std::to_string(i + 1);
    // The maps are 1, 2 and 3 cells wide and one high, so the count in a file tells which layer it
    // came from.
    source.mapLayers[i].map.Reset(int32_t(i + 1), 1);
  }
  // The middle layer is hidden to show that numbers follow the layer's place in the list: the
  // third stays layer3 and isn't moved up to 2.
  source.mapLayers[1].visible = false;
  // The cell count of the layer's map, as one byte.
  const exporter::MapEncoder count = [](const TileMap& map, Bytes& out, std::string&) {
    out = {uint8_t(map.width * map.height)};
    return true;
  };
  const ExportWriter writer = MapLayerFilesWriter(count, "Cells");
  Bytes bytes;
  bool wrote = false;
  std::string error;
  ASSERT_TRUE(writer(source, dir / "title.h", bytes, wrote, error)) << error;
  EXPECT_TRUE(wrote);
  EXPECT_TRUE(bytes.empty());
  // The chosen path only lends its folder, stem and extension; no file is made under that exact
  // name.
  EXPECT_FALSE(std::filesystem::exists(dir / "title.h"));
  EXPECT_FALSE(std::filesystem::exists(dir / "title_layer2.h"));
  EXPECT_EQ(AsText(ReadBytes(dir / "title_layer1.h")),
            "// Cells\nconst unsigned char title_layer1[1] = {\n    0x01,\n};\n");
  EXPECT_EQ(AsText(ReadBytes(dir / "title_layer3.h")).substr(0, 49),
            "// Cells\nconst unsigned char title_layer3[1] = {\n");

  // A layer the encoder refuses stops the run; the files before it stay.
  std::filesystem::remove(dir / "title_layer1.bin");
  const exporter::MapEncoder refuseWide = [](const TileMap& map, Bytes& out, std::string& why) {
    if (map.width > 2) {
      why = "Too wide.";
      return false;
    }
    out = {1};
    return true;
  };
  // Both are reset so that what is checked next comes from this run and not from the one before.
  error.clear();
  wrote = false;
  EXPECT_FALSE(MapLayerFilesWriter(refuseWide, "x")(source, dir / "t.bin", bytes, wrote, error));
  // Layer 1 was written, layer 2 is hidden and layer 3, 3 cells wide, was refused. wroteFiles is
  // therefore true although the result is false, and a caller can't read a failure as an untouched
  // folder.
  EXPECT_TRUE(wrote);
  EXPECT_EQ(error, "Layer 3: Too wide.");
  EXPECT_EQ(ReadBytes(dir / "t_layer1.bin"), Bytes({1}));

  for (auto& layer : source.mapLayers) layer.visible = false;
  EXPECT_FALSE(writer(source, dir / "none.bin", bytes, wrote, error));
  EXPECT_EQ(error, "No layer is visible.");
  // An empty list must give the same answer as a list of hidden layers, and not count as a success
  // with nothing written.
  source.mapLayers.clear();
  EXPECT_FALSE(writer(source, dir / "none.bin", bytes, wrote, error));
  EXPECT_EQ(error, "No layer is visible.");
}

}  // namespace qrl::export_writers_test
