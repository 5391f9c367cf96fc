// Opening files as documents: PNG pictures of every kind (written by Pillow,
// or put together by hand where Pillow cannot), the header checks, the size
// limit, pictures turned into palette documents, projects, and the dispatch
// by extension.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstring>

#include "document/picture_document.h"
#include "formats/open_file.h"
#include "document/picture_import.h"
#include "export/picture_readers.h"
#include "document/png_file.h"
#include "document/project_file.h"
#include "document/selection.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Every test starts from the default import options and leaves them so.
class PictureOpening : public ::testing::Test {
 protected:
  // Both settings are globals, so a value set by one test would reach the next. TearDown runs this
  // again because a test may leave a reader behind that captured its own locals by reference, and
  // those are gone once the test body returns.
  void SetUp() override {
    PictureImport() = PictureImportOptions{};
    ExtraPictureReader = nullptr;
  }
  void TearDown() override { SetUp(); }
};

// The colour a document shows at pixel i of its first layer, with alpha.
std::array<int, 4> Shown(const Document& d, size_t i) {
  // A true-colour pixel is one 32-bit number with red in the lowest byte and alpha in the highest:
  // 0xFF102030 gives red 0x30, green 0x20, blue 0x10, alpha 255.
  if (d.IsTrueColour()) {
    const uint32_t c = d.layers[0].rgba[i];
    return {int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)};
  }
  // Palette pictures have no partial alpha, so a pixel is either the see-through number (alpha 0)
  // or opaque. at() throws for a number past the palette instead of reading beyond it.
  const uint8_t n = d.layers[0].pixels[i];
  const Rgb c = d.palettes[0].colours.at(n);
  return {c.r, c.g, c.b, n == d.seeThrough ? 0 : 255};
}

// Passing -1 as the transparent number writes a palette with no clear entry. A failed encode is
// recorded by EXPECT and the helper still returns, so a test may go on with incomplete bytes.
std::vector<uint8_t> PalettePng(const std::vector<uint8_t>& numbers, int32_t w, int32_t h,
                                const std::vector<Rgb>& palette, int32_t transparent) {
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(EncodePngIndexed(numbers, w, h, palette, transparent, png, error)) << error;
  return png;
}

TEST_F(PictureOpening, PicturesPillowWritesOpenWithTheirPixels) {
  TempFolder dir("png_samples");
  // Starting at -1 makes the check below fail if the command never sets a status. The tool's error
  // output is folded into its normal output, so the failure message shows what it complained
  // about.
  int status = -1;
  const std::string out =
      testing::RunCommand(testing::PythonTool("png_make_samples.py") + " " + testing::Quoted(dir.path()) + " 2>&1",
                          &status);
  ASSERT_EQ(status, 0) << out;
  json::Value expect;
  const std::vector<uint8_t> text = ReadBytes(dir / "expect.json");
  ASSERT_TRUE(json::Parse(std::string(text.begin(), text.end()), expect));
  // A short or empty list would let the loop below pass without testing anything, so at least ten
  // samples are demanded.
  ASSERT_GE(expect.items.size(), 10u);
  for (const json::Value& e : expect.items) {
    const std::string name = e.GetString("file", "");
    SCOPED_TRACE(name);
    std::string error, note;
    const auto doc = DecodePng(dir / name, error, &note);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->width, int32_t(e.GetNumber("width", 0)));
    EXPECT_EQ(doc->height, int32_t(e.GetNumber("height", 0)));
    // A decoded picture carries no path and counts as unchanged, whereas an opened project takes
    // the path of its file.
    EXPECT_TRUE(doc->path.empty());
    EXPECT_FALSE(doc->changed);
    if (e.GetString("kind", "") == "palette") {
      // Palette files keep their numbers exactly, duplicates in the palette
      // or not.
      ASSERT_FALSE(doc->IsTrueColour());
      const auto& indices = e.Find("indices")->items;
      ASSERT_EQ(indices.size(), doc->layers[0].pixels.size());
      for (size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(doc->layers[0].pixels[i], indices[i].number) << i;
      const auto& palette = e.Find("palette")->items;
      // A file without a transparent entry gains a spare see-through one.
      ASSERT_GE(doc->palettes[0].colours.size(), palette.size());
      // The spare goes right after the file's own entries, so its number equals the old count: a
      // palette of 4 grows to 5 and number 4 becomes see-through.
      if (doc->palettes[0].colours.size() > palette.size()) {
        ASSERT_EQ(doc->palettes[0].colours.size(), palette.size() + 1);
        EXPECT_EQ(doc->seeThrough, palette.size());
      }
      for (size_t i = 0; i < palette.size(); ++i) {
        const Rgb c = doc->palettes[0].colours[i];
        EXPECT_EQ(c, (Rgb{uint8_t(palette[i].items[0].number), uint8_t(palette[i].items[1].number),
                          uint8_t(palette[i].items[2].number)}));
      }
      // -1 stands for a sample with no clear entry. No pixel may then hold the document's
      // see-through number, or part of an opaque picture would vanish.
      const int see = int(e.GetNumber("seeThrough", -1));
      if (see >= 0) {
        EXPECT_EQ(doc->seeThrough, see);
      } else {
        EXPECT_EQ(std::count(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end(), doc->seeThrough), 0);
      }
    } else {
      // Just the presence of this key counts, not its value. A sample without it may open as
      // either kind, and the comparison below follows the kind the document turned out to be.
      if (e.Find("trueColour")) {
        EXPECT_TRUE(doc->IsTrueColour());
      }
      const auto& rgba = e.Find("rgba")->items;
      ASSERT_EQ(rgba.size(), doc->PixelCount());
      for (size_t i = 0; i < rgba.size(); ++i) {
        const std::array<int, 4> want = {int(rgba[i].items[0].number), int(rgba[i].items[1].number),
                                         int(rgba[i].items[2].number), int(rgba[i].items[3].number)};
        const std::array<int, 4> got = Shown(*doc, i);
        // Alpha below 128 has to become the see-through number. From 128 up the pixel is opaque in
        // a palette picture, so red, green and blue are compared and the alpha is left out.
        if (!doc->IsTrueColour() && want[3] < 128) {
          // A see-through pixel of a picture made a palette picture.
          EXPECT_EQ(doc->layers[0].pixels[i], doc->seeThrough) << i;
        } else if (!doc->IsTrueColour()) {
          EXPECT_EQ((std::array<int, 3>{got[0], got[1], got[2]}), (std::array<int, 3>{want[0], want[1], want[2]}))
              << "pixel " << i;
        } else {
          // ASSERT ends the whole test at the first wrong pixel, which keeps a badly decoded
          // picture from printing a failure for each of its pixels.
          ASSERT_EQ(got, want) << "pixel " << i;
        }
      }
    }
  }
}

TEST_F(PictureOpening, HeaderIsCheckedBeforeAnythingIsDecoded) {
  TempFolder dir("png_header");
  auto png = PalettePng({0, 1, 2, 3}, 2, 2, {Rgb{}, Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}}, -1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    unsigned code;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 48});
  // The signature (8 bytes) and the header chunk (4 length, 4 type, 13 data, 4 CRC) make 33 bytes,
  // so 32 is the longest file that is still too short.
  cases.push_back({"short", std::vector<uint8_t>(png.begin(), png.begin() + 32), 27});
  auto sig = png;
  sig[1] = 'Q';
  cases.push_back({"signature", sig, 28});
  auto crc = png;
  // Byte 29 is the first byte of the header's CRC. The fields it covers stay as they were, so the
  // mismatch is the one fault in this case.
  crc[29] ^= 1;
  cases.push_back({"crc", crc, 57});
  auto depth = png;
  // The CRC isn't made good after this change, so it no longer matches either. Expecting code 37
  // rather than 57 fixes the order: the depth is judged before the CRC.
  depth[24] = 3;  // bit depth 3 is no depth of a palette PNG
  cases.push_back({"depth", depth, 37});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = dir / (std::string(c.name) + ".png");
    WriteBytes(file, c.bytes);
    std::string error;
    EXPECT_FALSE(DecodePng(file, error, nullptr));
    EXPECT_EQ(error, "Not a valid PNG: " + PngErrorText(c.code));
    // Opening by extension takes the same way.
    std::string opened;
    EXPECT_FALSE(OpenFileByExtension(file, opened, nullptr, nullptr));
    EXPECT_EQ(opened, error);
  }
  std::string error;
  // This is the file the "short" case wrote in the loop above. The sentence is spelled out once
  // here, so the check doesn't rest on PngErrorText alone.
  EXPECT_FALSE(OpenFileByExtension(dir / "short.png", error, nullptr, nullptr));
  EXPECT_EQ(error, "Not a valid PNG: PNG file is smaller than a PNG header");
  EXPECT_FALSE(DecodePng(dir / "missing.png", error, nullptr));
  EXPECT_EQ(error, "Could not open the file.");

  // A broken picture stream behind a sound header.
  auto stream = png;
  const uint8_t idat[] = {'I', 'D', 'A', 'T'};
  auto at = std::search(stream.begin(), stream.end(), std::begin(idat), std::end(idat));
  ASSERT_NE(at, stream.end());
  // The chunk's data starts 4 bytes after the found name, so this is its third byte, just past the
  // two-byte zlib header. The picture header stays intact, so the fault is met when the pixels are
  // decoded.
  at[6] ^= 0x55;
  WriteBytes(dir / "stream.png", stream);
  EXPECT_FALSE(DecodePng(dir / "stream.png", error, nullptr));
  // rfind with position 0 can match at the very start and nowhere else, which makes it a "starts
  // with" test. The rest of the sentence is left open.
  EXPECT_EQ(error.rfind("PNG decoding failed: ", 0), 0u) << error;
}

TEST_F(PictureOpening, PicturesWiderThan4096AreMadeSmallerOnlyWhenOpenedByExtension) {
  TempFolder dir("png_big");
  std::vector<uint8_t> numbers(4097);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = uint8_t(i % 3);
  const std::vector<Rgb> palette = {Rgb{10, 0, 0}, Rgb{0, 20, 0}, Rgb{0, 0, 30}};
  WriteBytes(dir / "wide.png", PalettePng(numbers, 4097, 1, palette, -1));
  // Dropping one number leaves exactly 4096, written as a single column, so this file sits right
  // on the limit and must still open without shrinking.
  numbers.pop_back();
  WriteBytes(dir / "edge.png", PalettePng(numbers, 1, 4096, palette, -1));

  std::string error;
  // DecodePng refuses what is over the limit and doesn't shrink it; the same file goes through
  // OpenFileByExtension below and comes out 4096 wide.
  EXPECT_FALSE(DecodePng(dir / "wide.png", error, nullptr));
  EXPECT_EQ(error, "The image is too large. The maximum size is 4096 x 4096.");
  const auto edge = DecodePng(dir / "edge.png", error, nullptr);
  ASSERT_TRUE(edge) << error;
  EXPECT_EQ(edge->height, 4096);

  std::string note;
  const auto wide = OpenFileByExtension(dir / "wide.png", error, nullptr, &note);
  ASSERT_TRUE(wide) << error;
  EXPECT_EQ(wide->width, 4096);
  EXPECT_EQ(wide->height, 1);
  EXPECT_FALSE(wide->IsTrueColour());
  // A palette PNG without a transparent entry: a spare see-through entry.
  std::vector<Rgb> withSpare = palette;
  withSpare.push_back(Rgb{0, 0, 0});
  EXPECT_EQ(wide->palettes[0].colours, withSpare);
  EXPECT_EQ(wide->seeThrough, palette.size());
  // Each new pixel took the number under its centre.
  EXPECT_EQ(wide->layers[0].pixels[0], 0);
  // The centre of new column 4095 lies at 8191 * 4097 / 8192, cut down to 4096, the last old
  // column. One old column has to be left out on the way: new column 2047 takes old 2047, but 2048
  // takes 2049.
  EXPECT_EQ(wide->layers[0].pixels[4095], 4096 % 3);
  EXPECT_EQ(note.rfind("This picture is 4097 x 1: images can be up to 4096 x 4096, so it was made smaller, to "
                       "4096 x 1 (every pixel kept its exact colour).\n\nTo cut a big picture into a tile set and "
                       "map at full size, use Tiles > Make tile set from a picture file.\n\nOpened ",
                       0),
            0u)
      << note;
}

// A picture made to fit 4096 x 4096 as opening makes it, worked out here
// pixel by pixel: colour numbers (one byte a pixel) take the pixel under each
// new pixel's centre, RGBA pixels the rounded mean of those each covers.
std::vector<uint8_t> FittedByHand(const std::vector<uint8_t>& pixels, int64_t w, int64_t h, bool numbers,
                                  int64_t& nw, int64_t& nh) {
  // The smaller ratio rules, so both sides fit. A picture of 3 x 5000 has the ratio 0.8192 and
  // becomes 2 x 4096, since 2.4576 is cut down; a side that would reach 0 stays 1. Call this with
  // a picture past the limit, as a smaller one would be enlarged.
  const double s = std::min(4096.0 / double(h), 4096.0 / double(w));
  nw = std::max<int64_t>(1, int64_t(std::trunc(double(w) * s)));
  nh = std::max<int64_t>(1, int64_t(std::trunc(double(h) * s)));
  const size_t each = numbers ? 1 : 4;
  std::vector<uint8_t> out(size_t(nw * nh) * each);
  for (int64_t y = 0; y < nh; ++y)
    for (int64_t x = 0; x < nw; ++x) {
      if (numbers) {
        // Doubling both parts keeps the half pixel of the centre in whole numbers. Going from 3
        // columns to 2, x = 0 gives 3 / 4 = 0 and x = 1 gives 9 / 4 = 2, so columns 0 and 2 are
        // taken.
        const int64_t sy = std::min((2 * y + 1) * h / (2 * nh), h - 1), sx = std::min((2 * x + 1) * w / (2 * nw), w - 1);
        out[size_t(y * nw + x)] = pixels[size_t(sy * w + sx)];
        continue;
      }
      // Each block ends where the next begins, so no old pixel is counted twice or left out when
      // shrinking. Going from 3 columns to 2, the first new pixel covers column 0 and the second
      // covers columns 1 and 2.
      const int64_t y0 = y * h / nh, y1 = std::max(y0 + 1, (y + 1) * h / nh);
      const int64_t x0 = x * w / nw, x1 = std::max(x0 + 1, (x + 1) * w / nw);
      for (size_t k = 0; k < 4; ++k) {
        int64_t sum = 0;
        for (int64_t sy = y0; sy < y1; ++sy)
          for (int64_t sx = x0; sx < x1; ++sx) sum += pixels[size_t(sy * w + sx) * 4 + k];
        const int64_t n = (y1 - y0) * (x1 - x0);
        // Adding half the count before dividing rounds halves up: 0 and 255 give (255 + 1) / 2 =
        // 128. Alpha is averaged like the colours and doesn't weight them.
        out[size_t(y * nw + x) * 4 + k] = uint8_t((sum + n / 2) / n);
      }
    }
  return out;
}

TEST_F(PictureOpening, BigPngsAreMadeSmallerRowByRowAsOneByOne) {
  TempFolder dir("png_big_rows");
  struct Case {
    unsigned w, h;
    LodePNGColorType type;
    unsigned depth;
    bool interlace;
  };
  // The cases go past the limit in width or in height, and mix palette numbers packed several to a
  // byte, 16-bit samples, and interlaced files, whose pixels are stored in passes and not in row
  // order.
  const Case cases[] = {{4100, 9, LCT_PALETTE, 8, false}, {4103, 5, LCT_PALETTE, 4, true},
                        {4100, 7, LCT_RGB, 8, true},      {4097, 3, LCT_RGBA, 8, false},
                        {4099, 4, LCT_GREY, 16, true},    {3, 5000, LCT_RGB, 8, false},
                        {2, 4500, LCT_PALETTE, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " type " + std::to_string(c.type) +
                 (c.interlace ? " interlaced" : ""));
    const auto file = dir / "big.png";
    const auto png = testing::LodePngPicture(c.w, c.h, c.type, c.depth, c.interlace);
    WriteBytes(file, png);
    // LodePNG's own pixels, made smaller by hand.
    const bool numbers = c.type == LCT_PALETTE;
    lodepng::State state;
    // Without this LodePNG would turn palette pictures into RGBA, and the colour numbers that must
    // be compared would be lost. The other types are converted to RGBA with 8 bits a channel.
    state.decoder.color_convert = !numbers;
    std::vector<uint8_t> raw;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(raw, w, h, state, png), 0u);
    if (numbers) {
      std::vector<uint8_t> unpacked(size_t(w) * h);
      // LodePNG's unconverted pixels run on from row to row without padding, so the whole picture
      // is unpacked as one run: 4103 x 5 at 4 bits is 20515 numbers in 10258 bytes.
      UnpackColourNumbers(raw.data(), c.depth, unpacked.size(), unpacked.data());
      raw = unpacked;
    }
    int64_t nw = 0, nh = 0;
    const std::vector<uint8_t> want = FittedByHand(raw, w, h, numbers, nw, nh);

    std::string error, note;
    const auto got = OpenFileByExtension(file, error, nullptr, &note);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(got->width, nw);
    EXPECT_EQ(got->height, nh);
    ASSERT_EQ(got->IsTrueColour(), !numbers);
    if (numbers) {
      EXPECT_EQ(got->layers[0].pixels, want);
      ASSERT_GE(got->palettes[0].colours.size(), 2u);
      EXPECT_EQ(got->palettes[0].colours[0], (Rgb{0, 255, 0}));
      EXPECT_EQ(got->seeThrough, 1);  // the first clear entry
    } else {
      ASSERT_EQ(got->layers[0].rgba.size() * 4, want.size());
      // The document holds packed 32-bit pixels and the expected picture holds single bytes. They
      // match byte for byte where the lowest byte comes first in memory, as red is that lowest
      // byte.
      EXPECT_EQ(std::memcmp(got->layers[0].rgba.data(), want.data(), want.size()), 0);
    }
    // The same note as for the whole picture read and then made smaller.
    DecodedImage whole;
    std::string wholeNote;
    ASSERT_TRUE(ReadBuiltInPicture(file, whole, error)) << error;
    // The picture is handed over by move and must not be read afterwards; the loop declares a
    // fresh one for each case.
    ASSERT_TRUE(ShrinkBigPicture(std::move(whole), error, &wholeNote)) << error;
    EXPECT_EQ(note, wholeNote);
  }
  // Faults give the built-in reader's sentences.
  auto png = testing::LodePngPicture(4100, 3, LCT_RGB, 8, false);
  struct Fault {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  std::vector<Fault> faults;
  // The closing IEND chunk takes 12 bytes, so cutting 30 also removes 18 bytes of what stands
  // before it.
  faults.push_back({"cut short", std::vector<uint8_t>(png.begin(), png.end() - 30), "The PNG couldn't be read."});
  auto crc = png;
  // The same damage as in the header test, but a picture past the limit is answered in the
  // built-in reader's words instead of with LodePNG's error text.
  crc[29] ^= 1;
  faults.push_back({"header CRC", crc, "That isn't a PNG file."});
  auto huge = png;
  // The width stands in bytes 16 to 19, highest first. 4100 is 00 00 10 04, and these two changes
  // make it 00 40 01 04, which is 4,194,564.
  huge[17] = 0x40;  // 16385 and more wide, with the header's CRC made good
  huge[18] = 0x01;
  // The CRC covers the chunk's type and data, 17 bytes from offset 12, and is stored highest byte
  // first at 29 to 32. Without a matching one this case would be refused for its CRC and not reach
  // the size check.
  const uint32_t sum = uint32_t(crc32(0, &huge[12], 17));
  for (int k = 0; k < 4; ++k) huge[29 + size_t(k)] = uint8_t(sum >> (24 - 8 * k));
  faults.push_back({"too wide", huge, "The picture is empty or too large (the most is 16384 x 16384)."});
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.name);
    WriteBytes(dir / "fault.png", f.bytes);
    std::string error;
    EXPECT_FALSE(OpenFileByExtension(dir / "fault.png", error, nullptr, nullptr));
    EXPECT_EQ(error, f.error);
  }
}

TEST_F(PictureOpening, ShrinkingAveragesTrueColoursAndKeepsTheShape) {
  DecodedImage p = DecodedImage::Prepared(16384);
  p.width = 8192;
  p.height = 3;
  p.rgba.resize(8192 * 3);
  // Even pixels are clear black and odd ones opaque red. The width is even, so every row starts
  // the same way and each column holds a single kind of pixel.
  for (size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = i % 2 ? 0xFF0000FFu : 0x00000000u;
  ASSERT_TRUE(ShrinkToMaxSize(p));
  EXPECT_EQ(p.width, 4096);
  EXPECT_EQ(p.height, 1);
  ASSERT_EQ(p.rgba.size(), 4096u);
  // Each new pixel covers two columns and the first row: one clear black
  // pixel and one red, averaged with halves rounded up.
  EXPECT_EQ(p.rgba[0], 0x80000080u);
  EXPECT_EQ(p.rgba[4095], 0x80000080u);
  // The shape is kept with each side cut down to a whole number.
  DecodedImage tall = DecodedImage::Prepared(16384);
  tall.isPalette = true;
  tall.width = 3;
  tall.height = 5000;
  tall.indices.assign(15000, 4);
  // The ratio is 4096 / 5000 = 0.8192, so 3 columns become 2.4576, cut down to 2.
  ASSERT_TRUE(ShrinkToMaxSize(tall));
  EXPECT_EQ(tall.width, 2);
  EXPECT_EQ(tall.height, 4096);
  EXPECT_EQ(tall.indices, std::vector<uint8_t>(2 * 4096, 4));
  DecodedImage small = DecodedImage::Prepared(16384);
  small.width = small.height = 4096;
  // False means there was nothing to shrink. The picture has no pixels at all here, so the sides
  // decide alone, and exactly 4096 still fits.
  EXPECT_FALSE(ShrinkToMaxSize(small));
}

TEST_F(PictureOpening, PaletteSeeThroughIsTheFirstClearEntry) {
  TempFolder dir("png_trns");
  // Nine equal colours mean that the see-through entry can't be told by its colour, just by its
  // number, and that merging duplicates would show up at once.
  std::vector<Rgb> palette(9, Rgb{7, 7, 7});
  std::vector<uint8_t> numbers = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  WriteBytes(dir / "five.png", PalettePng(numbers, 3, 3, palette, 5));
  WriteBytes(dir / "none.png", PalettePng(numbers, 3, 3, palette, -1));
  std::string error;
  EXPECT_EQ(DecodePng(dir / "five.png", error, nullptr)->seeThrough, 5);
  // Without a transparent entry nothing is see-through: a spare entry is.
  const auto none = DecodePng(dir / "none.png", error, nullptr);
  EXPECT_EQ(none->seeThrough, 9);
  EXPECT_EQ(none->palettes[0].colours.size(), 10u);
  // Numbers past the palette (a file no sound writer makes) get black
  // entries rather than pointing past the colours.
  WriteBytes(dir / "past.png", PalettePng({0, 1, 9, 2}, 2, 2, {Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}}, -1));
  const auto past = DecodePng(dir / "past.png", error, nullptr);
  ASSERT_TRUE(past) << error;
  // The highest number used is 9, so the palette of 3 is filled up to 10 entries, 0 to 9. The
  // spare then takes number 10, which makes 11.
  ASSERT_EQ(past->palettes[0].colours.size(), 11u);  // and the spare see-through entry
  EXPECT_EQ(past->palettes[0].colours[9], (Rgb{0, 0, 0}));
  EXPECT_EQ(past->layers[0].pixels, (std::vector<uint8_t>{0, 1, 9, 2}));
}

TEST_F(PictureOpening, PixelsBecomeAPaletteOfAtMost256Colours) {
  // 255 opaque colours and one half-transparent pixel: 256 entries, entry 0
  // black for the see-through pixel.
  std::vector<uint8_t> rgba;
  // The red value differs in each of these 255 pixels, so none share an entry. With entry 0 kept
  // for see-through, pixel i gets number i + 1: pixel 0 gets 1 and pixel 254 gets 255.
  for (int i = 0; i < 255; ++i) rgba.insert(rgba.end(), {uint8_t(i), uint8_t(255 - i), 9, 255});
  rgba.insert(rgba.end(), {200, 200, 200, 127});
  std::string error, note;
  auto doc = DocumentFromPixels(rgba, 16, 16, error, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_FALSE(doc->IsTrueColour());
  ASSERT_EQ(doc->palettes[0].colours.size(), 256u);
  EXPECT_EQ(doc->palettes[0].colours[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(doc->palettes[0].colours[1], (Rgb{0, 255, 9}));
  EXPECT_EQ(doc->seeThrough, 0);
  EXPECT_EQ(doc->layers[0].pixels[255], 0);
  EXPECT_EQ(doc->layers[0].pixels[254], 255);

  // One more opaque colour sends the picture the full-colour way.
  rgba.insert(rgba.end(), {1, 2, 3, 255});
  // The new size has 272 pixels, and the 15 added ones are clear. With 256 opaque colours and a
  // see-through entry 257 would be needed, one more than a byte can number.
  rgba.resize(17 * 16 * 4, 0);
  doc = DocumentFromPixels(rgba, 17, 16, error, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_EQ(note.rfind("Opened ", 0), 0u);
  PictureImport().keepTrueColour = false;
  // Once full colour is switched off, the colours are reduced to this many at most, and the
  // see-through entry counts towards the 16.
  PictureImport().colours = 16;
  doc = DocumentFromPixels(rgba, 17, 16, error, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_FALSE(doc->IsTrueColour());
  EXPECT_LE(doc->palettes[0].colours.size(), 16u);

  // The bytes are too few for 4097 pixels as well, yet the sentence expected is the one about
  // size, whatever else is wrong with the call.
  EXPECT_FALSE(DocumentFromPixels(rgba, 4097, 1, error, nullptr));
  EXPECT_EQ(error, "The image is empty or too large. The maximum size is 4096 x 4096.");
  EXPECT_FALSE(DocumentFromPixels(rgba, 100, 100, error, nullptr));  // too few bytes
  EXPECT_FALSE(DocumentFromPixels(rgba, 0, 5, error, nullptr));
}

TEST_F(PictureOpening, ImportOptionsChooseTheKindOfDocument) {
  TempFolder dir("png_options");
  const std::vector<Rgb> palette = {Rgb{1, 2, 3}, Rgb{4, 5, 6}, Rgb{7, 8, 9}};
  WriteBytes(dir / "pal.png", PalettePng({0, 1, 2, 1}, 2, 2, palette, 2));
  // Red, green, blue and green again, all opaque. The repeated green shows below that equal pixels
  // share one number.
  std::vector<uint32_t> rgb = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u};
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngTrueColour(rgb, 2, 2, png, error));
  WriteBytes(dir / "rgb.png", png);

  // By default a palette file stays a palette picture and an RGB file
  // stays true colour.
  EXPECT_FALSE(DecodePng(dir / "pal.png", error, nullptr)->IsTrueColour());
  auto doc = DecodePng(dir / "rgb.png", error, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_EQ(doc->layers[0].rgba, rgb);

  PictureImport().keepTrueColour = false;
  doc = DecodePng(dir / "rgb.png", error, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->IsTrueColour());
  // Colours are numbered in the order they are first met. No pixel here is clear, so the
  // see-through entry comes last as number 3; in the test above, a clear pixel made it entry 0.
  EXPECT_EQ(doc->palettes[0].colours,
            (std::vector<Rgb>{Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{0, 0, 0}}));  // a spare see-through
  EXPECT_EQ(doc->seeThrough, 3);
  EXPECT_EQ(doc->layers[0].pixels, (std::vector<uint8_t>{0, 1, 2, 1}));

  PictureImport().keepTrueColour = true;
  PictureImport().paletteToTrueColour = true;
  doc = DecodePng(dir / "pal.png", error, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->IsTrueColour());
  // Pixel 1 holds number 1, the colour 4, 5, 6. With red in the lowest byte and full alpha that
  // packs to 0xFF060504.
  EXPECT_EQ(doc->layers[0].rgba[1], 0xFF060504u);
  EXPECT_EQ(doc->layers[0].rgba[2] >> 24, 0u);  // the see-through entry
}

TEST_F(PictureOpening, WrittenPalettePicturesOpenAsTheyWereSaved) {
  TempFolder dir("png_again");
  auto doc = DocumentFromImage(6, 5);
  // Entries 0 and 2 have the same colour, but just 2 is see-through. Matching by colour anywhere
  // between writing and reading would swap or merge them and make opaque pixels clear.
  doc->palettes[0].colours = {Rgb{5, 5, 5}, Rgb{9, 9, 9}, Rgb{5, 5, 5}, Rgb{200, 0, 0}};
  for (size_t i = 0; i < doc->PixelCount(); ++i) doc->layers[0].pixels[i] = uint8_t(i % 4);
  doc->seeThrough = 2;
  std::string error;
  ASSERT_TRUE(doc->EncodePng(dir / "again.png", true, 0, 1, error)) << error;
  std::string note;
  const auto back = OpenDocumentFile(dir / "again.png", error, nullptr, &note);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->layers[0].pixels, doc->layers[0].pixels);
  // The saved file has a clear entry already, so no spare is added and the palettes must be equal
  // in length too.
  EXPECT_EQ(back->palettes[0].colours, doc->palettes[0].colours);
  EXPECT_EQ(back->seeThrough, 2);
  EXPECT_EQ(back->openedPalette, doc->palettes[0].colours);
}

TEST_F(PictureOpening, ExtensionsChooseTheReader) {
  TempFolder dir("png_ext");
  const auto png = PalettePng({1, 0}, 2, 1, {Rgb{}, Rgb{1, 1, 1}}, -1);
  WriteBytes(dir / "SHOUT.PNG", png);
  WriteBytes(dir / "Mixed.Png", png);
  std::string error;
  EXPECT_TRUE(OpenDocumentFile(dir / "SHOUT.PNG", error, nullptr, nullptr)) << error;
  EXPECT_TRUE(OpenDocumentFile(dir / "Mixed.Png", error, nullptr, nullptr)) << error;

  const std::string known =
      "Quorel can open .qrx projects; PNG, GIF, JPEG, TIFF, WebP, HEIC, BMP, PCX, TGA, PPM, PGM, IFF and Degas "
      "pictures, and Spectrum, Next and C64 files.";
  // The bytes are a sound PNG each time, so the refusal shows that the name picks the reader and
  // the content isn't used to rescue an unknown extension.
  for (const char* name : {"noextension", "picture.jfif", "notes.txt"}) {
    WriteBytes(dir / name, png);
    EXPECT_FALSE(OpenDocumentFile(dir / name, error, nullptr, nullptr));
    EXPECT_EQ(error, known) << name;
  }
  // A GIF's reader looks at the bytes: PNG bytes are no GIF.
  WriteBytes(dir / "a.gif", png);
  EXPECT_FALSE(OpenDocumentFile(dir / "a.gif", error, nullptr, nullptr));
  EXPECT_EQ(error, "That isn't a GIF file.");
  // A PNG named as a simple picture kind goes to that kind's reader, which
  // refuses it in its own words (the PNG's "IH" read as a TGA's width).
  const std::pair<const char*, const char*> misnamed[] = {
      {"d.bmp", "That isn't a BMP file."},
      {"e.tga", "The picture is empty or too large (the most is 16384 x 16384)."}};
  for (const auto& [name, sentence] : misnamed) {
    WriteBytes(dir / name, png);
    // The string is shared by many calls, so it is emptied first; otherwise a sentence left by an
    // earlier one could pass for this one's.
    error.clear();
    EXPECT_FALSE(OpenDocumentFile(dir / name, error, nullptr, nullptr));
    EXPECT_EQ(error, sentence) << name;
  }
  // The retro machines' readers, given a PNG, say what they expected.
  const std::pair<const char*, const char*> retro[] = {
      {"b.IFF", "That isn't an IFF file."},
      {"c.scr", "A Spectrum screen file is 6,912 bytes (or 6,144 without colours)."},
      {"f.PC1", "The Degas picture is incomplete."}};
  for (const auto& [name, message] : retro) {
    WriteBytes(dir / name, png);
    error.clear();
    EXPECT_FALSE(OpenDocumentFile(dir / name, error, nullptr, nullptr));
    EXPECT_EQ(error, message) << name;
  }
  EXPECT_FALSE(OpenDocumentFile(dir / "missing.gif", error, nullptr, nullptr));
  EXPECT_EQ(error, "Could not open the file.");
  // JPEG, TIFF, WebP and HEIC have readers of their own, which know a PNG by
  // its bytes and refuse it.
  WriteBytes(dir / "picture.jpg", png);
  EXPECT_FALSE(OpenDocumentFile(dir / "picture.jpg", error, nullptr, nullptr));
  EXPECT_EQ(error, "Quorel can't read that kind of picture.");

  // With a platform reader, unknown kinds go to it and big ones shrink.
  int calls = 0;
  // The counter is captured by reference, so this reader must not outlive the test; TearDown
  // removes it. It ignores the file and makes up a picture of one colour, which averaging can't
  // alter.
  ExtraPictureReader = [&](const std::filesystem::path&, DecodedImage& p, std::string&) {
    ++calls;
    p.width = 5000;
    p.height = 10;
    p.rgba.assign(50000, 0xFF102030u);
    return true;
  };
  std::string note;
  // The loop above wrote this file and saw it refused while no extra reader was set. Now its 5000
  // x 10 pixels shrink by 0.8192, and 8.192 rows are cut down to 8.
  const auto doc = OpenDocumentFile(dir / "picture.jfif", error, nullptr, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(doc->width, 4096);
  EXPECT_EQ(doc->height, 8);
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_EQ(doc->layers[0].rgba[100], 0xFF102030u);
  EXPECT_NE(note.find("(averaging the pixels it combines)."), std::string::npos) << note;
}

TEST_F(PictureOpening, ProjectsOpenAndBigOnesAreMadeSmaller) {
  TempFolder dir("png_projects");
  auto big = testing::BlankPicture(5000, 30);
  // Every row holds one number, its row times 7 modulo 200, so a pixel tells which row it came
  // from: row 28 holds 196 and row 29 holds 3.
  for (size_t i = 0; i < big->PixelCount(); ++i) big->layers[0].pixels[i] = uint8_t(i / 5000 * 7 % 200);
  big->AddFrame(1, true);
  std::vector<uint8_t> bytes;
  std::string error;
  SavedSessionState state;
  state.selection = Selection::Rectangle(1, 1, 10, 10, big->width, big->height);
  ASSERT_TRUE(WriteProject(*big, bytes, error, &state));
  WriteBytes(dir / "big.QRX", bytes);

  SavedSessionState read;
  std::string note;
  const auto doc = OpenDocumentFile(dir / "big.QRX", error, &read, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->width, 4096);
  EXPECT_EQ(doc->height, 24);
  EXPECT_EQ(doc->mode.width, 4096);
  EXPECT_TRUE(doc->changed);
  EXPECT_EQ(doc->path, dir / "big.QRX");
  EXPECT_EQ(doc->layers[0].pixels.size(), doc->PixelCount());
  EXPECT_EQ(doc->preview.size(), doc->PixelCount());
  ASSERT_EQ(doc->frames.size(), 2u);
  // There are exactly two frames, so 1 minus the current one is the other. Its pixels are held
  // apart from the layer's and have to be shrunk as well.
  const auto* other = doc->CelPixels(1 - doc->currentFrame, 0);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->size(), doc->PixelCount());
  // Nearest neighbour: new row y takes old row y * 30 / 24 (integer division).
  EXPECT_EQ(doc->layers[0].pixels[size_t(23) * 4096], big->layers[0].pixels[size_t(28) * 5000]);
  // The saved selection was made for 5000 x 30 pixels and no longer fits, so it comes back empty
  // after shrinking.
  EXPECT_TRUE(read.selection.Empty());
  EXPECT_EQ(note,
            "This project is 5000 x 30: images can be up to 4096 x 4096, so every layer and frame was made "
            "smaller, to 4096 x 24. The file itself hasn't changed unless you save.");

  // A project that fits opens as it was, unchanged.
  auto small = DocumentFromImage(10, 10);
  ASSERT_TRUE(WriteProject(*small, bytes, error));
  WriteBytes(dir / "small.qrx", bytes);
  // The note still holds the big project's text, so without this the check for an empty note would
  // depend on the opening clearing it.
  note.clear();
  const auto s = OpenDocumentFile(dir / "small.qrx", error, nullptr, &note);
  ASSERT_TRUE(s) << error;
  EXPECT_FALSE(s->changed);
  EXPECT_TRUE(note.empty());
  EXPECT_EQ(s->path, dir / "small.qrx");

  // Three bytes are fewer than the four-letter mark a project starts with.
  WriteBytes(dir / "junk.qrx", {1, 2, 3});
  EXPECT_FALSE(OpenDocumentFile(dir / "junk.qrx", error, nullptr, nullptr));
  EXPECT_EQ(error, "This is not a Quorel file.");
}

}  // namespace
}  // namespace qrl
