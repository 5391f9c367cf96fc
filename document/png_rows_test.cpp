// Reading PNG rows: our reader against LodePNG's own decoder, on pictures of
// every colour type, bit depth and interlacing LodePNG writes, and on damaged
// files (which must fail where LodePNG fails, with LodePNG's own code), in
// memory and streamed from a file.
#include "document/png_rows.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/png_file.h"
#include "document/tests/png_test_support.h"

namespace qrl {
namespace {

using testing::LodePngPicture;
using testing::Noise;
using testing::TempFolder;
using testing::WriteBytes;

// Rows gathered into a whole picture, as the readers hand them over.
struct Gathered final : PngRowReceiver {
  // `each` is the bytes a pixel takes: 1 for colour numbers, 4 for RGBA. The pixels start as
  // zeros, so a place that no row reaches stays zero.
  Gathered(uint32_t width, uint32_t height, size_t each) : width(width), each(each), pixels(width * height * each) {}
  // Only Row is overridden, so RowTarget and WholeTarget return null and every row has to come
  // through here. Pixels are placed one at a time because an interlaced pass skips columns: in a
  // picture 37 wide, y = 8, x0 = 4, dx = 8 and i = 2 give pixel 8 * 37 + 4 + 16 = 316, which is
  // byte 1264 in RGBA.
  void Row(uint32_t y, uint32_t x0, uint32_t dx, const uint8_t* row, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(&pixels[((y * width) + x0 + i * dx) * each], row + i * each, each);
  }
  uint32_t width;
  size_t each;
  std::vector<uint8_t> pixels;
};

// LodePNG's own answers: the RGBA decoder, and the raw one for colour numbers.
unsigned LodePngRgba(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba) {
  unsigned w = 0, h = 0;
  // lodepng::decode appends to the vector it is given, so pixels of an earlier call must go first;
  // after a failure the vector stays empty.
  rgba.clear();
  return lodepng::decode(rgba, w, h, png);
}

unsigned LodePngNumbers(const std::vector<uint8_t>& png, std::vector<uint8_t>& numbers) {
  lodepng::State state;
  // Without conversion LodePNG returns the pixels in the file's own form, which for a palette
  // picture means colour numbers packed at its bit depth.
  state.decoder.color_convert = 0;
  std::vector<uint8_t> raw;
  unsigned w = 0, h = 0;
  const unsigned code = lodepng::decode(raw, w, h, state, png);
  if (code) return code;
  numbers.resize(size_t(w) * h);
  // LodePNG packs raw pixels without padding between rows, so the whole picture unpacks as one
  // run: 37 x 23 at 1 bit is 851 numbers in 107 bytes.
  UnpackColourNumbers(raw.data(), state.info_png.color.bitdepth, numbers.size(), numbers.data());
  return 0;
}

TEST(PngRows, EveryKindReadsAsLodePngReadsIt) {
  TempFolder dir("png_rows_kinds");
  struct Kind {
    LodePNGColorType type;
    unsigned depth;
    bool key;
  };
  // Each bit depth the PNG standard allows for each colour type; `key` is set only for grey and
  // RGB, the types whose tRNS chunk holds a single clear colour.
  const Kind kinds[] = {{LCT_GREY, 1, false},      {LCT_GREY, 2, false},      {LCT_GREY, 4, false},
                        {LCT_GREY, 8, true},       {LCT_GREY, 16, false},     {LCT_GREY_ALPHA, 8, false},
                        {LCT_GREY_ALPHA, 16, false}, {LCT_RGB, 8, false},     {LCT_RGB, 8, true},
                        {LCT_RGB, 16, true},       {LCT_RGBA, 8, false},      {LCT_RGBA, 16, false},
                        {LCT_PALETTE, 1, false},   {LCT_PALETTE, 2, false},   {LCT_PALETTE, 4, false},
                        {LCT_PALETTE, 8, false}};
  // A width of 37 leaves a part-filled last byte at low depths (5 bytes with 3 spare bits at 1
  // bit). The tiny sizes leave some interlace passes without pixels, 1 x 1 all but the first.
  const unsigned sizes[][2] = {{37, 23}, {1, 1}, {9, 1}, {1, 9}};
  for (const Kind& k : kinds)
    for (const auto& size : sizes)
      for (bool interlace : {false, true}) {
        SCOPED_TRACE("type " + std::to_string(k.type) + " depth " + std::to_string(k.depth) + " " +
                     std::to_string(size[0]) + "x" + std::to_string(size[1]) + (interlace ? " interlaced" : ""));
        const auto png = LodePngPicture(size[0], size[1], k.type, k.depth, interlace, k.key);
        std::vector<uint8_t> want, got;
        uint32_t w = 0, h = 0;
        ASSERT_EQ(LodePngRgba(png, want), 0u);
        ASSERT_EQ(DecodePngRgba(png, got, w, h), 0u);
        EXPECT_EQ(got, want);
        const bool palette = k.type == LCT_PALETTE;
        if (palette) {
          std::vector<uint8_t> numbers, colours;
          // From here `want` holds colour numbers in place of RGBA, which is also the form the
          // streamed rows below are compared in.
          ASSERT_EQ(LodePngNumbers(png, want), 0u);
          ASSERT_EQ(DecodePngIndexed(png, numbers, colours, w, h), 0u);
          EXPECT_EQ(numbers, want);
        }
        // Streamed from a file: colour numbers for palettes, else RGBA.
        WriteBytes(dir / "p.png", png);
        Gathered rows(size[0], size[1], palette ? 1 : 4);
        std::vector<uint8_t> colours;
        std::string error;
        ASSERT_EQ(StreamPngFile(dir / "p.png", rows, colours, error), 0u) << error;
        EXPECT_EQ(rows.pixels, want);
      }
}

// A PNG's chunks, to put a damaged file together.
struct Chunk {
  std::string type;
  std::vector<uint8_t> data;
  bool keepCrc = false;  // a CRC of its own
  uint32_t crc = 0;
};

// Builds the file from the signature and the chunks in the order given. Lengths and, unless
// keepCrc is set, CRCs are worked out here, so a test can change a chunk's data and still get a
// chunk that passes its CRC check.
std::vector<uint8_t> Join(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [&png](uint32_t v) { png.insert(png.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
  for (const Chunk& c : chunks) {
    be32(uint32_t(c.data.size()));
    // The CRC covers type and data but not the length, so it starts here: 17 bytes for an IHDR
    // with its 13 bytes of data.
    const size_t from = png.size();
    png.insert(png.end(), c.type.begin(), c.type.end());
    png.insert(png.end(), c.data.begin(), c.data.end());
    be32(c.keepCrc ? c.crc : uint32_t(crc32(0, &png[from], uInt(png.size() - from))));
  }
  return png;
}

// zlib data of the given rows (each led by its filter byte).
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& rows) {
  // compressBound gives the worst-case size; compress then replaces `size` with the bytes really
  // written, and the buffer is cut to that.
  uLongf size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, rows.data(), uLong(rows.size())), Z_OK);
  out.resize(size);
  return out;
}

// No case says whether it should fail: LodePNG's result for the same bytes is the expectation, for
// the two in-memory readers and the streaming one.
TEST(PngRows, DamagedFilesFailWhereLodePngFailsWithItsCode) {
  TempFolder dir("png_rows_damage");
  // An 8 x 4 picture in four picture data chunks: RGB, RGBA, and colour
  // numbers (the last two inflated straight into the picture when sound).
  struct Kind {
    const char* name;
    uint8_t colourType;
    size_t rowBytes;
  };
  const Kind kinds[] = {{"RGB", 2, 24}, {"RGBA", 6, 32}, {"palette", 3, 8}};
  std::vector<Chunk> rgbSound;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const bool palette = kind.colourType == 3;
    const size_t rowSize = kind.rowBytes + 1;
    const std::vector<uint8_t> rows = [&] {
      std::vector<uint8_t> r;
      for (int y = 0; y < 4; ++y) {
        r.push_back(uint8_t((y + 2) % 5));  // Up, Average, Paeth, None
        // The noise stands for bytes already filtered, and any byte value is valid there. The
        // first row's Up filter has no row above it and works against zeros.
        const auto noise = Noise(kind.rowBytes, uint32_t(y));
        r.insert(r.end(), noise.begin(), noise.end());
      }
      return r;
    }();
    // Width 8 and height 4 as big-endian numbers, 8 bits a channel, the colour type, then
    // compression, filter method and interlacing, all 0.
    const std::vector<uint8_t> ihdr = {0, 0, 0, 8, 0, 0, 0, 4, 8, kind.colourType, 0, 0, 0};
    auto picture = [&](const std::vector<uint8_t>& zlib) {
      std::vector<Chunk> c = {{"IHDR", ihdr}};
      // 256 entries of 3 bytes, so that any colour number in the noise has an entry.
      if (palette) c.push_back({"PLTE", Noise(768, 9)});
      // The last chunk takes what the division leaves: 110 bytes split into 27, 27, 27 and 29.
      const size_t quarter = zlib.size() / 4;
      for (int k = 0; k < 4; ++k)
        c.push_back({"IDAT", std::vector<uint8_t>(zlib.begin() + ptrdiff_t(k * quarter),
                                                  k == 3 ? zlib.end() : zlib.begin() + ptrdiff_t((k + 1) * quarter))});
      c.push_back({"IEND", {}});
      return c;
    };
    const std::vector<Chunk> sound = picture(Zlib(rows));
    if (!palette && kind.rowBytes == 24) rgbSound = sound;
    const size_t firstData = palette ? 2 : 1;
    struct Case {
      const char* name;
      std::vector<Chunk> chunks;
    };
    std::vector<Case> cases;
    cases.push_back({"sound", sound});
    {
      auto c = sound;
      // Join works out a matching CRC for the changed byte, so the chunk check passes and the
      // damage is left for the inflating to find.
      c[firstData + 1].data[1] ^= 0x5A;
      cases.push_back({"damaged deflate data", c});
    }
    {
      auto c = sound;
      c[firstData + 1].keepCrc = true;
      c[firstData + 1].crc = 12345;
      cases.push_back({"picture data CRC", c});
    }
    {
      auto c = sound;
      c[firstData + 3].data.insert(c[firstData + 3].data.end(), {1, 2, 3, 4, 5});
      cases.push_back({"bytes after the zlib stream", c});
    }
    {
      auto more = rows;
      more.insert(more.end(), rows.begin(), rows.begin() + ptrdiff_t(rowSize));
      cases.push_back({"a row too many", picture(Zlib(more))});
      cases.push_back({"a row too few", picture(Zlib(std::vector<uint8_t>(rows.begin(), rows.end() - ptrdiff_t(rowSize))))});
      auto bad = rows;
      // The filter byte of the second row; PNG defines only types 0 to 4.
      bad[rowSize] = 7;
      cases.push_back({"filter type 7", picture(Zlib(bad))});
    }
    {
      auto c = sound;
      // Inserted after IHDR, which must stay first. An upper-case first letter marks a chunk as
      // critical, a lower-case one, as in the next case, as ancillary.
      c.insert(c.begin() + 1, Chunk{"QXYZ", {1, 2}});
      cases.push_back({"unknown critical chunk", c});
      c = sound;
      c.insert(c.begin() + 1, Chunk{"qxYZ", {1, 2}, true, 99});
      cases.push_back({"unknown ancillary chunk with any CRC", c});
      c = sound;
      c.insert(c.begin() + 1, Chunk{"gAMA", {0, 1}});
      cases.push_back({"gAMA of the wrong length", c});
      c = sound;
      c.insert(c.begin() + 1, Chunk{"tEXt", {}, true, 5});
      cases.push_back({"text chunk CRC", c});
      c = sound;
      c.pop_back();
      cases.push_back({"no IEND", c});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const auto png = Join(c.chunks);
      std::vector<uint8_t> want, got;
      uint32_t w = 0, h = 0;
      const unsigned code = LodePngRgba(png, want);
      EXPECT_EQ(DecodePngRgba(png, got, w, h), code) << PngErrorText(code);
      EXPECT_EQ(got, want);
      if (palette) {
        std::vector<uint8_t> wantNumbers, numbers, colours;
        const unsigned numbersCode = LodePngNumbers(png, wantNumbers);
        EXPECT_EQ(DecodePngIndexed(png, numbers, colours, w, h), numbersCode) << PngErrorText(numbersCode);
        if (numbersCode == 0) {
          EXPECT_EQ(numbers, wantNumbers);
        }
        // Palette rows are streamed as colour numbers, so the RGBA expectation is replaced before
        // that comparison.
        want = wantNumbers;
      }
      WriteBytes(dir / "d.png", png);
      Gathered rowsOut(8, 4, palette ? 1 : 4);
      std::vector<uint8_t> colours;
      std::string error;
      // Only success or failure is compared, since the streaming reader may return a code of its
      // own for damaged picture data. Rows handed over before a failure are not taken back, so
      // pixels count only on success.
      EXPECT_EQ(StreamPngFile(dir / "d.png", rowsOut, colours, error) == 0, code == 0);
      if (code == 0) {
        EXPECT_EQ(rowsOut.pixels, want);
      }
    }
  }
  const std::vector<Chunk>& sound = rgbSound;
  // A file cut inside a chunk, and a palette picture without its palette.
  auto cut = Join(sound);
  // Takes off the 12 bytes of IEND, the last IDAT's CRC and 4 bytes of its data, so that chunk's
  // length runs past the end of the file.
  cut.resize(cut.size() - 20);
  auto noPalette = sound;
  // Byte 9 of IHDR is the colour type; 3 makes it a palette picture although no PLTE follows.
  noPalette[0].data[9] = 3;
  for (const auto& png : {cut, Join(noPalette)}) {
    std::vector<uint8_t> want, got, colours;
    uint32_t w = 0, h = 0;
    const unsigned code = LodePngNumbers(png, want);
    // Guards the comparison below, which would otherwise also pass if both decoders accepted the
    // file.
    ASSERT_NE(code, 0u);
    EXPECT_EQ(DecodePngIndexed(png, got, colours, w, h), code) << PngErrorText(code);
  }
  std::string error;
  Gathered none(1, 1, 4);
  std::vector<uint8_t> colours;
  EXPECT_EQ(StreamPngFile(dir / "missing.png", none, colours, error), kPngFileUnreadable);
  EXPECT_EQ(error, "Could not open the file.");
}

}  // namespace
}  // namespace qrl
