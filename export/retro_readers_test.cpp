// The retro machines' screen readers, opened through ReadNativeBytes: hand-made
// files checked pixel by pixel from the formats' layouts, and a table of
// damaged files for every reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/picture_readers.h"
#include "export/retro_readers.h"
#include "machines/palette_file.h"

namespace qrl {
namespace {

// These tests feed hand-made byte vectors to the retro readers and check the documents or refusals
// that come back. Most go through Open, which empties `error` and lets ReadNativeBytes choose a
// reader by extension, so a stale sentence from an earlier call can't satisfy a check. At then
// reads single colour numbers from the first layer, while sprite frames other than the current one
// are read through CelPixels. The palette test calls its decoders directly, and the last test goes
// through OpenNativeFile.
std::unique_ptr<Document> Open(const std::vector<uint8_t>& bytes, const std::string& ext, std::string& error) {
  error.clear();
  return ReadNativeBytes(bytes, ext, error);
}

// Pixels lie row by row, so (x, y) is at y * width + x. The first layer's buffer belongs to the
// current frame, and nothing checks the range: x and y must lie inside the picture.
uint8_t At(const Document& d, int x, int y) { return d.layers[0].pixels[size_t(y) * size_t(d.width) + size_t(x)]; }

// `compare` clips the count to the length of `s`, so a name shorter than the prefix compares
// unequal. Mode names are tested by their beginnings because FindBuiltInMachineMode matches them
// that way too.
bool StartsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// The bitmap byte of a Spectrum screen pixel.
size_t SpectrumBitmapByte(int x, int y) { return (y / 64) * 2048 + (y % 8) * 256 + ((y / 8) % 8) * 32 + x / 8; }

TEST(SpectrumScreen, BitmapOrderAttributesAndBrightness) {
  std::vector<uint8_t> scr(6912, 0);
  // One set pixel at (13, 77) and (250, 191), in cells with their own colours.
  scr[SpectrumBitmapByte(13, 77)] |= 0x80 >> (13 % 8);
  // The last byte of the bitmap: for (250, 191) the terms are 2 * 2048 + 7 * 256 + 7 * 32 + 31 =
  // 6143, and the bit is 0x80 >> 2 = 0x20.
  scr[SpectrumBitmapByte(250, 191)] |= 0x80 >> (250 % 8);
  scr[6144 + (77 / 8) * 32 + 13 / 8] = 0x47;  // bright, white ink, black paper
  // Bit 6 is clear here, so neither colour gets the 8 that brightness adds: ink reads as 3 and
  // paper as 2.
  scr[6144 + (191 / 8) * 32 + 250 / 8] = 0x80 | 0x10 | 0x03;  // flash (ignored), red paper, magenta ink
  std::string error;
  auto doc = Open(scr, ".scr", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->system.name, "ZX Spectrum");
  EXPECT_TRUE(StartsWith(doc->mode.name, "Standard screen"));
  EXPECT_EQ(doc->width, 256);
  EXPECT_EQ(doc->height, 192);
  EXPECT_FALSE(doc->changed);
  EXPECT_EQ(At(*doc, 13, 77), 15);
  // Brightness belongs to the whole cell: 0x47 gives ink 7 + 8 = 15 and also paper 0 + 8 = 8, so
  // bright black is 8 and not 0.
  EXPECT_EQ(At(*doc, 12, 77), 8);
  EXPECT_EQ(At(*doc, 14, 77), 8);
  EXPECT_EQ(At(*doc, 13, 78), 8);  // the same cell's paper
  EXPECT_EQ(At(*doc, 13, 80), 0);  // the cell below has its own (zero) colours
  EXPECT_EQ(At(*doc, 250, 191), 3);
  EXPECT_EQ(At(*doc, 251, 191), 2);
  int inked = 0;
  // Colours 15 and 3 can only come from ink in the two chosen cells, so a count of two over the
  // whole picture shows that no set bit landed anywhere else or was doubled.
  for (uint8_t v : doc->layers[0].pixels) inked += v == 15 || v == 3;
  EXPECT_EQ(inked, 2);

  std::vector<uint8_t> bare(6144, 0);
  // Row 64 starts the second third of the screen, so this is byte 2048, not 64 * 32.
  bare[SpectrumBitmapByte(0, 64)] = 0x80;
  doc = Open(bare, ".scr", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(At(*doc, 0, 64), 0);  // black ink
  // Without a colour block the reader uses attribute 56, which is paper 7 and ink 0 with no
  // brightness.
  EXPECT_EQ(At(*doc, 1, 64), 7);  // white paper
  EXPECT_EQ(At(*doc, 0, 0), 7);
}

TEST(NextPicture, SizesPaletteAndColumnOrder) {
  std::string error;
  // 512 palette bytes and 256 * 192 = 49152 pixel bytes. The size alone tells the reader that a
  // palette comes first.
  std::vector<uint8_t> small(49664, 0);
  small[0] = 0xE0;  // colour 0: red 7
  small[1] = 0;
  // The second byte of each pair supplies the lowest blue bit: 3 * 2 + 1 = 7, full blue.
  small[2] = 0x03;  // colour 1: blue 6, plus the lowest bit
  small[3] = 1;
  small[512 + 256 * 5 + 7] = 1;  // pixel (7, 5)
  auto doc = Open(small, ".nxi", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->system.name, "ZX Spectrum Next");
  EXPECT_TRUE(StartsWith(doc->mode.name, "Layer 2 256"));
  EXPECT_EQ(doc->width, 256);
  EXPECT_EQ(doc->height, 192);
  EXPECT_EQ(doc->palettes[0].colours[0], (Rgb{255, 0, 0}));
  EXPECT_EQ(doc->palettes[0].colours[1], (Rgb{0, 0, 255}));
  EXPECT_EQ(At(*doc, 7, 5), 1);
  // The mirrored position must stay empty, or the rows of the small picture were read as columns.
  EXPECT_EQ(At(*doc, 5, 7), 0);

  std::vector<uint8_t> wide(81920, 0);
  // The wide picture is stored in columns of 256 bytes, so byte 256 is the top of the second
  // column. Read as rows of 320 it would land at (256, 0).
  wide[256] = 42;        // pixel (1, 0)
  wide[319 * 256 + 255] = 9;  // pixel (319, 255)
  doc = Open(wide, ".nxi", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(StartsWith(doc->mode.name, "Layer 2 320"));
  EXPECT_EQ(doc->width, 320);
  EXPECT_EQ(doc->height, 256);
  EXPECT_EQ(At(*doc, 1, 0), 42);
  EXPECT_EQ(At(*doc, 0, 1), 0);
  EXPECT_EQ(At(*doc, 319, 255), 9);
  const ScreenMode* mode = nullptr;
  const SystemProfile* next = FindBuiltInMachineMode("Sinclair", "ZX Spectrum Next", "Layer 2 320", &mode);
  ASSERT_TRUE(next);
  // With no palette in the file, the document must keep the colours that a new document of the
  // same mode starts with.
  EXPECT_EQ(doc->palettes[0].colours, MakeDocument(*next, *mode)->palettes[0].colours);

  doc = Open(std::vector<uint8_t>(82432, 0), ".nxi", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->width, 320);
}

TEST(NextPalette, OneAndTwoByteColours) {
  EXPECT_EQ(ReadNextPalette(std::vector<uint8_t>(256, 0x03))[0], (Rgb{0, 0, 255}));
  // A one-byte colour has only two blue bits. The expected 109 is level 3 of 7 (3 * 255 / 7), so
  // blue 01 widens to 011, just as 11 widens to 111 above.
  EXPECT_EQ(ReadNextPalette(std::vector<uint8_t>(256, 0x01))[0], (Rgb{0, 0, 109}));
  EXPECT_EQ(ReadNextPalette(std::vector<uint8_t>(256, 0xE0))[0], (Rgb{255, 0, 0}));
  std::vector<uint8_t> nine(512, 0);
  nine[2] = 0x1C;  // green 7
  nine[4] = 0x02;  // blue 4 without its lowest bit
  nine[6] = 0x02;
  nine[7] = 0x01;  // blue 5
  // The decoder takes a bare pointer and reads 512 bytes from it, so `nine` has to be full size
  // although only four colours are set.
  const std::vector<Rgb> c = DecodeNextPalette(nine.data());
  ASSERT_EQ(c.size(), 256u);
  EXPECT_EQ(c[1], (Rgb{0, 255, 0}));
  // Three-bit levels are spread over 0 to 255 and rounded: 4 * 255 / 7 gives 146, and 5 * 255 / 7
  // gives 182.
  EXPECT_EQ(c[2], (Rgb{0, 0, 146}));
  EXPECT_EQ(c[3], (Rgb{0, 0, 182}));
}

TEST(NextSprites, PatternsBecomeFrames) {
  std::string error;
  // 512 divides by both 256 and 128. The larger pattern size wins, so this is two 8-bit patterns
  // and not four 4-bit ones.
  std::vector<uint8_t> eight(512, 0);
  eight[3] = 200;        // pattern 0, pixel (3, 0)
  eight[256 + 17] = 77;  // pattern 1, pixel (1, 1)
  auto doc = Open(eight, ".spr", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(StartsWith(doc->mode.name, "Sprite 16 x 16 (8-bit)"));
  ASSERT_EQ(doc->FrameCount(), 2);
  // The reader moves through the frames while filling them and must end on the first, which At
  // relies on below.
  EXPECT_EQ(doc->currentFrame, 0);
  EXPECT_EQ(At(*doc, 3, 0), 200);
  EXPECT_EQ((*doc->CelPixels(1, 0))[17], 77);
  EXPECT_EQ((*doc->CelPixels(1, 0))[3], 0);

  // 384 is three times 128 but no multiple of 256, which is what makes the file 4-bit.
  std::vector<uint8_t> four(384, 0);
  four[0] = 0xA5;          // pattern 0: pixels 0 and 1 are 10 and 5
  four[256 + 127] = 0x3C;  // pattern 2: pixels 254 and 255 are 3 and 12
  doc = Open(four, ".spr", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(StartsWith(doc->mode.name, "Sprite 16 x 16 (4-bit)"));
  ASSERT_EQ(doc->FrameCount(), 3);
  EXPECT_EQ(At(*doc, 0, 0), 10);
  EXPECT_EQ(At(*doc, 1, 0), 5);
  EXPECT_EQ((*doc->CelPixels(2, 0))[254], 3);
  EXPECT_EQ((*doc->CelPixels(2, 0))[255], 12);
  // The pattern between the two marked ones must be blank, so no pixels carry over from the frame
  // filled before it.
  EXPECT_EQ((*doc->CelPixels(1, 0)), std::vector<uint8_t>(256, 0));
}

// A Koala file of four cells' worth of chosen bytes: cell 0's first row holds
// the bit pairs 0, 1, 2, 3; cell 41 (row 1, column 1) is all pair 3.
std::vector<uint8_t> KoalaBody() {
  // The layout is 8000 bitmap bytes, 1000 screen bytes, 1000 colour memory bytes and one
  // background byte.
  std::vector<uint8_t> k(10001, 0);
  k[0] = 0x1B;  // 00 01 10 11
  for (int r = 0; r < 8; ++r) k[41 * 8 + r] = 0xFF;
  k[8000] = 0x52;       // screen colours of cell 0: 5 and 2
  // The high half is set on purpose: the reader must drop it and keep 9. The background byte below
  // does the same with 6.
  k[9000] = 0xF9;       // colour memory of cell 0: 9
  k[9000 + 41] = 0x0E;  // colour memory of cell 41: 14
  k[10000] = 0xF6;      // background 6
  return k;
}

TEST(Koala, CellsColourChoicesAndLoadAddress) {
  std::string error;
  const std::vector<uint8_t> bare = KoalaBody();
  // Two bytes of load address, which the reader skips without looking at their value.
  std::vector<uint8_t> loaded = {0x00, 0x60};
  loaded.insert(loaded.end(), bare.begin(), bare.end());
  for (const auto& [bytes, ext] : {std::pair{bare, std::string(".kla")}, std::pair{loaded, std::string(".koa")}}) {
    auto doc = Open(bytes, ext, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->system.group, "Commodore");
    EXPECT_EQ(doc->system.name, "64");
    EXPECT_TRUE(StartsWith(doc->mode.name, "Multicolour bitmap"));
    EXPECT_EQ(doc->width, 160);
    EXPECT_EQ(doc->height, 200);
    // The background is kept in the document's mode as well as in the pixels drawn with it.
    EXPECT_EQ(doc->mode.sharedColour, 6);
    EXPECT_EQ(At(*doc, 0, 0), 6);
    EXPECT_EQ(At(*doc, 1, 0), 5);
    EXPECT_EQ(At(*doc, 2, 0), 2);
    EXPECT_EQ(At(*doc, 3, 0), 9);
    EXPECT_EQ(At(*doc, 0, 1), 6);
    // Cell 41 is column 1 of row 1, so it covers x 4 to 7 and y 8 to 15. The pixel at (8, 8) is
    // already in cell 42, whose zero bits show the background.
    EXPECT_EQ(At(*doc, 4, 8), 14);
    EXPECT_EQ(At(*doc, 7, 15), 14);
    EXPECT_EQ(At(*doc, 8, 8), 6);
  }
}

TEST(ArtStudio, HiresCells) {
  std::string error;
  std::vector<uint8_t> a(9009, 0);
  // Cells are stored one after another, eight bytes each, so this is bitmap byte 319 after the two
  // address bytes.
  a[2 + 39 * 8 + 7] = 0x81;    // cell 39 (top right), last row: first and last pixel set
  a[2 + 8000 + 39] = 0x3A;     // set: 3, clear: 10
  auto doc = Open(a, ".art", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(StartsWith(doc->mode.name, "Hires bitmap"));
  EXPECT_EQ(doc->width, 320);
  EXPECT_EQ(At(*doc, 312, 7), 3);
  EXPECT_EQ(At(*doc, 319, 7), 3);
  EXPECT_EQ(At(*doc, 313, 7), 10);
  EXPECT_EQ(At(*doc, 312, 6), 10);
  // Cell 38 has a zero screen byte, so its pixels are colour 0. A 10 here would mean that cell
  // 39's colours had spread left.
  EXPECT_EQ(At(*doc, 311, 7), 0);
  // Dropping the load address leaves the 9,007-byte form, which must give the very same pixels.
  a.erase(a.begin(), a.begin() + 2);
  auto bare = Open(a, ".art", error);
  ASSERT_TRUE(bare) << error;
  EXPECT_EQ(bare->layers[0].pixels, doc->layers[0].pixels);
}

TEST(RetroScreens, WrongSizesAndExtensionsAreRefusedWithTheirSentence) {
  struct Case {
    size_t size;
    const char* ext;
    const char* message;
  };
  // The two oversized sprite files reach the limit by different ways: 129 * 256 counts as 129
  // 8-bit patterns, and 257 * 128, no multiple of 256, as 257 4-bit ones. The 20-byte files with
  // Degas sentences show which extensions get as far as that reader.
  const Case cases[] = {
      {0, ".scr", "A Spectrum screen file is 6,912 bytes (or 6,144 without colours)."},
      {6911, ".scr", "A Spectrum screen file is 6,912 bytes (or 6,144 without colours)."},
      {6913, ".scr", "A Spectrum screen file is 6,912 bytes (or 6,144 without colours)."},
      {49151, ".nxi", "A Next .nxi picture is 256 x 192 or 320 x 256 pixels (with or without a 512-byte palette)."},
      {49153, ".nxi", "A Next .nxi picture is 256 x 192 or 320 x 256 pixels (with or without a 512-byte palette)."},
      {0, ".nxi", "A Next .nxi picture is 256 x 192 or 320 x 256 pixels (with or without a 512-byte palette)."},
      {0, ".spr", "A Next sprite file holds 16 x 16 sprites of 256 bytes (8-bit) or 128 bytes (4-bit)."},
      {255, ".spr", "A Next sprite file holds 16 x 16 sprites of 256 bytes (8-bit) or 128 bytes (4-bit)."},
      {129 * 256, ".spr", "That's more than the Next's 128 sprite patterns."},
      {257 * 128, ".spr", "That's more than the Next's 128 sprite patterns."},
      {10002, ".koa", "A Koala picture is 10,003 bytes."},
      {10004, ".kla", "A Koala picture is 10,003 bytes."},
      {9008, ".art", "An Art Studio hires picture is 9,009 bytes."},
      {0, ".art", "An Art Studio hires picture is 9,009 bytes."},
      {6912, ".pi12", "Quorel can't open that kind of file."},
      {20, ".pix", "That Degas picture is too short."},
      {6912, ".sc", "Quorel can't open that kind of file."},
      {6912, ".pi", "Quorel can't open that kind of file."},
      {20, ".pcx", "That Degas picture is too short."},
      {20, ".pi9", "That Degas picture is too short."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Open(std::vector<uint8_t>(c.size, 0), c.ext, error)) << c.ext << " " << c.size;
    EXPECT_EQ(error, c.message) << c.ext << " " << c.size;
  }
  // 128 patterns is the most, and is taken.
  std::string error;
  auto doc = Open(std::vector<uint8_t>(128 * 256, 0), ".spr", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->FrameCount(), 128);
}

// Every length of the fixed-size files but the accepted ones is refused with
// the reader's sentence (the sprite and Next files near their sizes).
TEST(RetroScreens, EveryOtherLengthIsRefused) {
  struct Reader {
    const char* ext;
    // Must be in ascending order, because the sweep takes the last entry as the largest.
    std::vector<size_t> accepted;
    std::vector<size_t> lengths;  // empty: 0 to the largest accepted + 2
    // The first sentence is for a wrong length. A second one, if given, is for lengths that are
    // whole patterns but too many.
    std::vector<std::string> messages;
  };
  const std::string spectrum = "A Spectrum screen file is 6,912 bytes (or 6,144 without colours).";
  const std::string koala = "A Koala picture is 10,003 bytes.";
  const std::string studio = "An Art Studio hires picture is 9,009 bytes.";
  const std::string next = "A Next .nxi picture is 256 x 192 or 320 x 256 pixels (with or without a 512-byte palette).";
  const std::string sprites = "A Next sprite file holds 16 x 16 sprites of 256 bytes (8-bit) or 128 bytes (4-bit).";
  const std::string patterns = "That's more than the Next's 128 sprite patterns.";
  const Reader readers[] = {
      {".scr", {6144, 6912}, {}, {spectrum}},
      {".koa", {10001, 10003}, {}, {koala}},
      {".art", {9007, 9009}, {}, {studio}},
      {".nxi", {49152, 49664, 81920, 82432}, {49150, 49151, 49153, 49663, 49665, 81919, 81921, 82431, 82433, 82434}, {next}},
      {".spr", {128, 256, 384, 512, 128 * 256}, {1, 127, 129, 200, 255, 257, 383, 385, 128 * 256 + 1, 128 * 256 + 128},
       {sprites, patterns}},
  };
  for (const Reader& r : readers) {
    std::vector<size_t> lengths = r.lengths;
    if (lengths.empty())
      for (size_t n = 0; n <= r.accepted.back() + 2; ++n) lengths.push_back(n);
    else
      lengths.insert(lengths.end(), r.accepted.begin(), r.accepted.end());
    for (size_t n : lengths) {
      std::string error;
      // The filler is not zero, so acceptance is seen to depend on the length and not on blank
      // content.
      auto doc = Open(std::vector<uint8_t>(n, 0x5A), r.ext, error);
      const bool accepted = std::find(r.accepted.begin(), r.accepted.end(), n) != r.accepted.end();
      EXPECT_EQ(doc != nullptr, accepted) << r.ext << " " << n << ": " << error;
      if (accepted) continue;
      // A refused multiple of 128 in the sprite list can only be too many patterns, such as 128 *
      // 256 + 128. Zero would break this rule and is therefore left to the table in the test
      // above.
      const std::string want = n % 128 == 0 && r.messages.size() > 1 ? r.messages[1] : r.messages[0];
      EXPECT_EQ(error, want) << r.ext << " " << n;
    }
  }
}

TEST(RetroScreens, OpenNativeFileReadsTheFile) {
  std::string error;
  // The path must not exist, so the failure comes from opening the file and not from a reader's
  // size check.
  EXPECT_FALSE(OpenNativeFile("/nonexistent/quorel/screen.scr", ".scr", error));
  EXPECT_EQ(error, "Could not open the file.");
}

}  // namespace
}  // namespace qrl
