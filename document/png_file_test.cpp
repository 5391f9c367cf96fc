// Writing PNG files, checked by outside tools: pngcheck for the file's
// structure and Pillow for the colour numbers, palette and transparency.
#include "document/png_file.h"
#include "document/png_rows.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "document/document.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"

namespace qrl {
namespace {

using testing::DescribePngs;
using testing::TempFolder;

// Each test encodes a small synthetic picture, then has independent readers decode the result and
// compares what they return with the source pixels. Palette pictures start here; they go through
// Document::EncodePng to a file in a temporary folder, or straight through the in-memory encoders,
// whose bytes are then examined with LodePNG and zlib. Expectations on filtering come from calling
// FilterRows directly, and those on colour types from encoding the same pixels with LodePNG. The
// effort setting is shared by the whole process, so tests that switch it to quick set it back to
// smallest for whatever runs next.
std::unique_ptr<Document> PalettePicture(int32_t w, int32_t h, int32_t colours) {
  auto doc = DocumentFromImage(w, h);
  doc->palettes[0].colours.clear();
  // The channels step by 11, -3 and 7, so neighbouring entries differ and a shifted or reordered
  // palette shows up. Entry 1, for example, is (11, 252, 7). Large indices wrap to a byte.
  for (int32_t i = 0; i < colours; ++i)
    doc->palettes[0].colours.push_back(Rgb{uint8_t(i * 11), uint8_t(255 - i * 3), uint8_t(i * 7 % 256)});
  // Two numbers now share one colour, so an encoder that looked numbers up by colour, or merged
  // equal entries, would return 2 where the picture holds 6.
  if (colours > 6) doc->palettes[0].colours[6] = doc->palettes[0].colours[2];  // one colour twice
  // The numbers step by 7 along the picture, plus one more for each row, so rows do not simply
  // repeat. At width 17 with 20 colours, pixel 16 is 112 % 20 = 12 and pixel 17, first of the next
  // row, is (119 + 1) % 20 = 0.
  for (size_t i = 0; i < doc->layers[0].pixels.size(); ++i)
    doc->layers[0].pixels[i] = uint8_t((i * 7 + i / size_t(w)) % size_t(colours));
  return doc;
}

bool PngcheckPasses(const std::filesystem::path& file, std::string& output) {
  int status = -1;
  // Error output is merged into the text so that a failed expectation can print all that pngcheck
  // said. Both the exit status and the closing phrase must agree before the file counts as sound.
  output = testing::RunCommand("pngcheck -v " + testing::Quoted(file) + " 2>&1", &status);
  return status == 0 && output.find("No errors detected") != std::string::npos;
}

std::vector<int> Numbers(const json::Value& array) {
  std::vector<int> out;
  for (const json::Value& v : array.items) out.push_back(int(v.number));
  return out;
}

// The same document is written twice, the second argument of EncodePng being true only for the
// first file. Indices and colours must match in both, and only the alpha table may differ.
TEST(PngWriter, PalettePictureIsAnEightBitPaletteFileOfItsOwnNumbers) {
  TempFolder dir("png_writer");
  auto doc = PalettePicture(17, 9, 20);
  doc->seeThrough = 3;
  const std::vector<std::filesystem::path> files = {dir / "clear.png", dir / "opaque.png"};
  for (size_t k = 0; k < files.size(); ++k) {
    std::string error;
    ASSERT_TRUE(doc->EncodePng(files[k], k == 0, 0, doc->VisibleLayerMask(), error)) << error;
    std::string check;
    EXPECT_TRUE(PngcheckPasses(files[k], check)) << check;
  }
  // One call describes all the files, in the order given, so described[k] belongs to files[k].
  const std::vector<json::Value> described = DescribePngs(files);
  for (size_t k = 0; k < files.size(); ++k) {
    const bool clear = k == 0;
    SCOPED_TRACE(clear ? "see-through clear" : "all opaque");
    const json::Value& v = described[k];
    EXPECT_EQ(v.GetNumber("colourType", -1), 3);
    EXPECT_EQ(v.GetNumber("bitDepth", -1), 8);
    EXPECT_EQ(v.GetString("mode", ""), "P");
    ASSERT_TRUE(v.Find("indices"));
    const std::vector<int> indices = Numbers(*v.Find("indices"));
    EXPECT_EQ(indices, std::vector<int>(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end()));
    const auto& palette = v.Find("palette")->items;
    // Further entries are tolerated, but the loop below reads the first 20, so a shorter palette
    // has to stop the test here.
    ASSERT_GE(palette.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
      const Rgb c = doc->palettes[0].colours[i];
      EXPECT_EQ(Numbers(palette[i]), (std::vector<int>{c.r, c.g, c.b})) << "entry " << i;
    }
    const json::Value* alpha = v.Find("alpha");
    if (clear) {
      ASSERT_TRUE(alpha);
      const std::vector<int> a = Numbers(*alpha);
      // Entry 3 is the see-through number set above. Any other entry the reader lists must be
      // opaque.
      for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], i == 3 ? 0 : 255) << "entry " << i;
    } else {
      EXPECT_FALSE(alpha) << "no tRNS chunk when nothing is see-through";
    }
  }
}

// Three palettes make 0 to 2 the valid range. The later palettes are one flat colour each, so a
// single entry is enough to tell which set was written.
TEST(PngWriter, PaletteSetIsClampedAndOnlyMaskedLayersAreComposited) {
  TempFolder dir("png_sets");
  auto doc = PalettePicture(5, 4, 8);
  doc->seeThrough = 0;
  Palette second = doc->palettes[0];
  for (Rgb& c : second.colours) c = Rgb{1, 2, 3};
  Palette third = doc->palettes[0];
  for (Rgb& c : third.colours) c = Rgb{9, 8, 7};
  doc->palettes.push_back(second);
  doc->palettes.push_back(third);
  // Pairs of the set asked for and the set expected: 9 is past the end and falls to the last, 2;
  // -1 rises to 0; 1 is in range and stays.
  const std::vector<std::pair<int, int>> sets = {{9, 2}, {-1, 0}, {1, 1}};
  std::vector<std::filesystem::path> files;
  std::string error;
  for (auto [asked, used] : sets) {
    files.push_back(dir / ("set" + std::to_string(asked) + ".png"));
    ASSERT_TRUE(doc->EncodePng(files.back(), false, asked, 1, error)) << error;
  }
  const int32_t top = doc->AddLayer("Top");
  // Number 5 is not the see-through number 0, so this layer hides everything beneath it wherever
  // it is composited.
  doc->layers[size_t(top)].pixels.assign(doc->PixelCount(), 5);
  files.push_back(dir / "bottom.png");
  // The mask has one bit for each layer, the lowest for layer 0. Mask 1 leaves the new layer out
  // although it exists, and mask 3 below takes both.
  ASSERT_TRUE(doc->EncodePng(files.back(), false, 0, 1, error));
  files.push_back(dir / "both.png");
  ASSERT_TRUE(doc->EncodePng(files.back(), false, 0, 3, error));

  const std::vector<json::Value> v = DescribePngs(files);
  for (size_t k = 0; k < sets.size(); ++k) {
    // Entry 1 is (11, 252, 7), (1, 2, 3) or (9, 8, 7) in sets 0, 1 and 2, so the three cannot be
    // confused.
    const Rgb c = doc->palettes[size_t(sets[k].second)].colours[1];
    ASSERT_TRUE(v[k].Find("palette"));
    EXPECT_EQ(Numbers(v[k].Find("palette")->items[1]), (std::vector<int>{c.r, c.g, c.b})) << sets[k].first;
  }
  // The files after the three palette sets are bottom.png at 3 and both.png at 4.
  ASSERT_TRUE(v[3].Find("indices") && v[4].Find("indices"));
  EXPECT_EQ(Numbers(*v[3].Find("indices")),
            std::vector<int>(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end()));
  EXPECT_EQ(Numbers(*v[4].Find("indices")), std::vector<int>(20, 5));
}

// The one document is written three times while its pixels are edited in place: opaque with many
// colours, then with a single pixel not quite opaque, then all one colour.
TEST(PngWriter, TrueColourIsRgbWhenOpaqueAndRgbaOtherwise) {
  TempFolder dir("png_true");
  auto doc = DocumentFromImage(20, 20);
  doc->colourMode = ColourMode::TrueColour;
  std::vector<uint32_t>& rgba = doc->layers[0].rgba;
  rgba.resize(doc->PixelCount());
  // Green repeats after 256 pixels, but blue has moved on by 128 by then, which keeps all 400
  // colours distinct. Pixels 44 and 300 share red 92 and green 44, yet have blue 22 and 150.
  for (size_t i = 0; i < rgba.size(); ++i)  // 400 colours: too many for a palette file
    rgba[i] = uint32_t(i * 37 % 256) | uint32_t(i % 256) << 8 | uint32_t(i / 2 % 256) << 16 | 0xFF000000u;
  const std::vector<std::filesystem::path> files = {dir / "rgb.png", dir / "rgba.png", dir / "red.png"};
  std::vector<std::vector<uint32_t>> written;
  std::string error;
  ASSERT_TRUE(doc->EncodePng(files[0], true, 0, doc->VisibleLayerMask(), error)) << error;
  // This stores a copy, which matters because `rgba` refers to the layer itself and is changed
  // before the next file is written.
  written.push_back(rgba);
  // Alpha 254 is the smallest step away from opaque, so one such pixel among 400 must be enough to
  // bring in an alpha channel.
  rgba[57] = (rgba[57] & 0x00FFFFFFu) | 254u << 24;
  ASSERT_TRUE(doc->EncodePng(files[1], true, 0, doc->VisibleLayerMask(), error)) << error;
  written.push_back(rgba);
  // With few colours LodePNG may choose a smaller type, but never one with
  // an alpha channel for an opaque picture.
  for (uint32_t& c : rgba) c = 0xFF0000FFu;
  ASSERT_TRUE(doc->EncodePng(files[2], true, 0, 1, error));
  written.push_back(rgba);

  const std::vector<json::Value> described = DescribePngs(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k].filename().string());
    std::string check;
    EXPECT_TRUE(PngcheckPasses(files[k], check)) << check;
    const json::Value& v = described[k];
    if (k < 2) {
      EXPECT_EQ(v.GetNumber("colourType", -1), k == 1 ? 6 : 2);
      EXPECT_EQ(v.GetNumber("bitDepth", -1), 8);
    } else {
      // Types 6 and 4 are the two with an alpha channel. The exact type is left open, since a
      // single colour can be stored losslessly in more than one way.
      EXPECT_NE(v.GetNumber("colourType", -1), 6);
      EXPECT_NE(v.GetNumber("colourType", -1), 4);
    }
    ASSERT_TRUE(v.Find("rgba"));
    const auto& pixels = v.Find("rgba")->items;
    ASSERT_EQ(pixels.size(), written[k].size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t c = written[k][i];
      ASSERT_EQ(Numbers(pixels[i]),
                (std::vector<int>{int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)}))
          << "pixel " << i;
    }
  }
}

// The colour mode and raw pixels LodePNG reads from a file.
struct Stored {
  // Comparing two of these compares how the pixels are stored as well as their values. Compressed
  // bytes are left out, because two encoders may deflate the same rows differently.
  LodePNGColorType type = LCT_GREY;
  unsigned depth = 0;
  std::vector<uint8_t> palette;  // RGBA
  bool key = false;
  // These stay 0 when no key is defined, so two files without a key compare equal.
  unsigned keyRed = 0, keyGreen = 0, keyBlue = 0;
  std::vector<uint8_t> raw;
  bool operator==(const Stored&) const = default;
};

Stored Read(const std::vector<uint8_t>& png) {
  lodepng::State state;
  // With conversion off, the decoder hands back samples in the file's own type and depth, which is
  // what makes `raw` show the stored form, not a common RGBA one.
  state.decoder.color_convert = 0;
  Stored s;
  unsigned w = 0, h = 0;
  EXPECT_EQ(lodepng::decode(s.raw, w, h, state, png), 0u);
  const LodePNGColorMode& m = state.info_png.color;
  s.type = m.colortype;
  s.depth = m.bitdepth;
  // The palette belongs to `state`, which is destroyed on return, so its entries are copied, four
  // bytes each.
  s.palette.assign(m.palette, m.palette + m.palettesize * 4);
  s.key = m.key_defined;
  if (s.key) {
    s.keyRed = m.key_r;
    s.keyGreen = m.key_g;
    s.keyBlue = m.key_b;
  }
  return s;
}

// The inflated picture data of a non-interlaced PNG: its rows with their
// filter bytes.
std::vector<uint8_t> Scanlines(const std::vector<uint8_t>& png, size_t size) {
  std::vector<uint8_t> data;
  // Chunks start after the 8-byte signature, and each has 12 bytes around its data: length, type
  // and CRC. An IHDR at 8 with 13 bytes of data thus puts the next chunk at 8 + 12 + 13 = 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    // The zlib stream may be split over several IDAT chunks at any byte, so their contents are
    // joined before inflating.
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) data.insert(data.end(), &png[at + 8], &png[at + 8 + length]);
    at += 12 + length;
  }
  std::vector<uint8_t> rows(size);
  uLongf made = uLongf(size);
  // `size` must be the exact length of the rows: a longer stream does not fit and makes uncompress
  // fail, while a shorter one is caught by the check of `made`.
  EXPECT_EQ(uncompress(rows.data(), &made, data.data(), uLong(data.size())), Z_OK);
  EXPECT_EQ(made, size);
  return rows;
}

// Each case is encoded by both our encoder and LodePNG, and the stored forms must be identical. No
// expected type is written down; LodePNG's answer is the reference.
TEST(PngWriter, TrueColourTakesTheColourTypeLodePngWouldChoose) {
  struct Case {
    const char* name;
    unsigned w, h;
    std::function<uint32_t(unsigned)> pixel;  // RGBA, red in the low byte
  };
  // The product wraps at 32 bits and the shift leaves 24 bits of colour under an opaque alpha.
  // Remainder 0 gives black, and 1 gives 0x9E3779, which is red 0x79, green 0x37, blue 0x9E.
  auto colours = [](unsigned n) { return [n](unsigned i) { return 0xFF000000u | ((i % n) * 2654435761u >> 8); }; };
  // The counts lie on both sides of the limits for palettes: 2, 4, 10 and 200 colours fit in 1, 2,
  // 4 and 8 bits, while 300 exceed 256 entries. The very small pictures test whether a palette is
  // worth its own size. In "clear colour also opaque", pixel 5 has the clear pixels' RGB at full
  // alpha, so a colour key could not tell them apart.
  const Case cases[] = {
      {"two colours", 40, 30, colours(2)},
      {"four colours", 40, 30, colours(4)},
      {"ten colours", 40, 30, colours(10)},
      {"two hundred colours", 40, 30, colours(200)},
      {"three hundred colours", 40, 30, colours(300)},
      {"nine colours in nine pixels", 3, 3, colours(9)},
      {"one clear colour", 40, 30, [](unsigned i) { return i % 7 == 0 ? 0x00123456u : 0xFF000000u | (i % 5) * 999u; }},
      {"clear over many colours", 40, 30,
       [](unsigned i) { return i % 7 == 0 ? 0x00123456u : 0xFF000000u | (i * 2654435761u >> 8); }},
      {"clear colour also opaque", 40, 30,
       [](unsigned i) { return i % 7 == 0 ? 0x00123456u : i == 5 ? 0xFF123456u : 0xFF000000u | (i * 40503u); }},
      {"clear in few pixels", 4, 4,
       [](unsigned i) { return i == 0 ? 0x00123456u : 0xFF000000u | (i * 2654435761u >> 8); }},
      {"half clear", 40, 30, [](unsigned i) { return (i % 3 == 0 ? 0x80000000u : 0xFF000000u) | (i % 6) * 77u; }},
      {"grey", 40, 30, [](unsigned i) { return 0xFF000000u | (i % 256) * 0x010101u; }},
      {"black and white", 40, 30, [](unsigned i) { return i % 3 ? 0xFFFFFFFFu : 0xFF000000u; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> pixels(size_t(c.w) * c.h);
    for (unsigned i = 0; i < pixels.size(); ++i) pixels[i] = c.pixel(i);
    const bool opaque = std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p >> 24 == 255; });
    std::vector<uint8_t> rgba(pixels.size() * 4), rgb;
    // Red is in the low byte of each value, so on a little-endian machine the copied bytes come
    // out in the order red, green, blue, alpha.
    std::memcpy(rgba.data(), pixels.data(), rgba.size());
    for (size_t i = 0; i < pixels.size(); ++i) rgb.insert(rgb.end(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]});
    std::vector<uint8_t> ours, lodes;
    ASSERT_EQ(EncodePngPlain(rgba.data(), c.w, c.h, true, ours), 0u);
    ASSERT_EQ(lodepng::encode(lodes, rgba, c.w, c.h, LCT_RGBA, 8), 0u);
    EXPECT_TRUE(Read(ours) == Read(lodes)) << "as RGBA";
    // The remaining checks drop alpha, which loses nothing only when every pixel is opaque.
    if (!opaque) continue;
    ASSERT_EQ(EncodePngPlain(rgb.data(), c.w, c.h, false, ours), 0u);
    ASSERT_EQ(lodepng::encode(lodes, rgb, c.w, c.h, LCT_RGB, 8), 0u);
    EXPECT_TRUE(Read(ours) == Read(lodes)) << "as RGB";
    std::string error;
    // `lodes` still holds LodePNG's RGB encoding, the right reference here because
    // EncodePngTrueColour passes opaque pixels on as RGB.
    ASSERT_TRUE(EncodePngTrueColour(pixels, int32_t(c.w), int32_t(c.h), ours, error)) << error;
    EXPECT_TRUE(Read(ours) == Read(lodes)) << "as opaque colours";
  }
}

TEST(PngWriter, RowsAreFilteredAsLodePngsLeastSumOrRepeatedForPalettes) {
  // True colour: the filter of least sum on every row, as LodePNG's own
  // encoder chooses it, so the rows deflated are LodePNG's exactly.
  const unsigned w = 61, h = 120;
  std::vector<uint8_t> rgb(w * h * 3);
  for (unsigned y = 0; y < h; ++y)  // rows of noise, ramps and steps, each kind calling for its filter
    for (unsigned i = 0; i < w * 3; ++i) {
      const unsigned x = i / 3, noise = (y * 977 + i) * 2654435761u >> 24;
      // The six kinds are noise, a ramp along the row, a ramp along both axes, a curve, a
      // repeating diagonal step and a slightly noisy ramp.
      const unsigned kinds[] = {noise, x * 5 + i % 3, x * 9 + y * 2, x * x / 9 + y * y, (x + y) % 16 * 9,
                                x * 3 + y * 3 + noise % 4};
      // The upper half keeps one kind for four rows at a time, so the row above is usually
      // similar. The lower half changes kind on every row, so it usually is not.
      rgb[y * w * 3 + i] = uint8_t(kinds[y < h / 2 ? y / 4 % 6 : y % 6]);
    }
  std::vector<uint8_t> ours, lodes;
  ASSERT_EQ(EncodePngPlain(rgb.data(), w, h, false, ours), 0u);
  ASSERT_EQ(lodepng::encode(lodes, rgb, w, h, LCT_RGB, 8), 0u);
  // The row length used below assumes three bytes a pixel, so a smaller colour type would make the
  // comparison meaningless.
  ASSERT_EQ(Read(ours).type, LCT_RGB);
  const auto rows = Scanlines(ours, h * (1 + w * 3));
  EXPECT_EQ(rows, Scanlines(lodes, h * (1 + w * 3)));
  std::set<uint8_t> types;
  // The first byte of every row is its filter type. Collecting them shows that Sub (1), Up (2) and
  // Paeth (4) all occur, without which matching rows would say little about how the filter is
  // chosen.
  for (unsigned y = 0; y < h; ++y) types.insert(rows[y * (1 + w * 3)]);
  EXPECT_EQ(types.count(1) + types.count(2) + types.count(4), 3u) << "the picture should call for these filters";

  // Colour numbers: unfiltered, but a row that repeats the one above is
  // stored as Up, all zeros.
  std::vector<uint8_t> numbers(w * h);
  // Rows come in identical groups of three, since y / 3 is the same for all of them. The next
  // group is shifted by 7 modulo 11 and so always differs, which makes rows 0, 3, 6 and so on the
  // ones that do not repeat.
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) numbers[y * w + x] = uint8_t((y / 3 * 7 + x * 5) % 11);
  std::string error;
  ASSERT_TRUE(EncodePngIndexed(numbers, int32_t(w), int32_t(h), std::vector<Rgb>(11), -1, ours, error)) << error;
  const auto stored = Scanlines(ours, h * (1 + w));
  for (unsigned y = 0; y < h; ++y) {
    const uint8_t* row = &stored[y * (1 + w)];
    const bool repeats = y % 3 != 0;
    EXPECT_EQ(row[0], repeats ? 2 : 0) << "row " << y;
    EXPECT_TRUE(repeats ? std::all_of(row + 1, row + 1 + w, [](uint8_t b) { return b == 0; })
                        : std::equal(row + 1, row + 1 + w, &numbers[y * w]))
        << "row " << y;
  }
}

// Colour numbers laid out as the rows FilterRows takes: a filter byte (0)
// before each row.
std::vector<uint8_t> WithFilterBytes(const std::vector<uint8_t>& numbers, unsigned w, unsigned h) {
  std::vector<uint8_t> rows(size_t(h) * (w + 1), 0);
  // Each row moves one byte further along than in the packed numbers, as its filter byte takes the
  // first place: with width 61, row 1 goes from offset 61 to offset 63.
  for (unsigned y = 0; y < h; ++y) std::memcpy(&rows[y * (w + 1) + 1], &numbers[y * w], w);
  return rows;
}

TEST(PngWriter, RowsTakeTheWayOfFilteringThatDeflatesSmaller) {
  // Colour numbers in horizontal ramps deflate far smaller as differences
  // (least sum: Sub, Up, Paeth...); scattered numbers deflate smaller as they
  // are. Small pictures are deflated whole both ways, large ones (over a
  // megabyte of rows) judged on a sample; either way the file holds exactly
  // the rows of the way that wins, reads back as the same numbers, and is
  // no larger than the quick way's.
  struct Case {
    const char* name;
    unsigned w, h;
    bool leastSum;  // the way that must win
    std::function<uint8_t(unsigned, unsigned)> number;
  };
  // The slope is between 1/16 and 13/16 a pixel, so neighbours differ by 0 or 1, even across the
  // wrap from 255 to 0. Taken as differences, a row is therefore nearly all zeros and ones.
  auto ramps = [](unsigned x, unsigned y) { return uint8_t((x * (y % 13 + 1) / 16 + y / 8 * 3) % 256); };
  // Only the top four bits of the wrapped product are kept, giving numbers 0 to 15 with little
  // relation between neighbours, so differences would only spread the values wider.
  auto scattered = [](unsigned x, unsigned y) { return uint8_t(((x * 7919u + y * 104729u) * 2654435761u) >> 28); };
  // With a filter byte a row, the small pictures come to 37 x 62 = 2294 bytes and the large ones
  // to 1003 x 1202 = 1205606, which puts them on either side of the megabyte.
  const Case cases[] = {{"small ramps", 61, 37, true, ramps},
                        {"small scattered", 61, 37, false, scattered},
                        {"large ramps", 1201, 1003, true, ramps},
                        {"large scattered", 1201, 1003, false, scattered}};
  TempFolder dir("png_ways");
  std::vector<std::filesystem::path> files;
  std::vector<std::vector<uint8_t>> pictures;
  // All entries are alike because only the numbers are under test; 256 of them cover every value a
  // ramp can reach.
  const std::vector<Rgb> palette(256, Rgb{10, 20, 30});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> numbers(size_t(c.w) * c.h);
    for (unsigned y = 0; y < c.h; ++y)
      for (unsigned x = 0; x < c.w; ++x) numbers[y * c.w + x] = c.number(x, y);
    std::vector<uint8_t> png, quick;
    std::string error;
    // The effort applies to every later call, so it is set before each encoding. Finishing with
    // the smallest leaves the default in force for the next case and for other tests.
    SetPngEffort(PngEffort::kQuick);
    ASSERT_TRUE(EncodePngIndexed(numbers, int32_t(c.w), int32_t(c.h), palette, -1, quick, error)) << error;
    SetPngEffort(PngEffort::kSmallest);
    ASSERT_TRUE(EncodePngIndexed(numbers, int32_t(c.w), int32_t(c.h), palette, -1, png, error)) << error;
    const std::vector<uint8_t> in = WithFilterBytes(numbers, c.w, c.h);
    std::vector<uint8_t> kept(in.size()), leastSum(in.size());
    // These calls produce the two candidates the encoder chooses between: true keeps the numbers
    // except in repeated rows, false takes the least sum on each row.
    FilterRows(in.data(), c.h, c.w, 1, true, kept.data());
    FilterRows(in.data(), c.h, c.w, 1, false, leastSum.data());
    EXPECT_TRUE(Scanlines(png, in.size()) == (c.leastSum ? leastSum : kept)) << "the rows of the winning way";
    EXPECT_TRUE(Scanlines(quick, in.size()) == kept) << "the quick way keeps the numbers";
    EXPECT_LE(png.size(), quick.size());
    if (c.leastSum) {
      // In whole numbers this asks for less than three quarters of the quick size: against 1000
      // bytes, 749 passes and 750 does not.
      EXPECT_LT(png.size() * 4, quick.size() * 3) << "ramps should pack smaller as differences";
    }
    const std::filesystem::path file = dir / (std::string(c.name) + ".png");
    testing::WriteBytes(file, png);
    std::string check;
    EXPECT_TRUE(PngcheckPasses(file, check)) << check;
    // At 8 bits a pixel the unconverted samples are the colour numbers themselves, one byte each,
    // so they compare directly.
    EXPECT_TRUE(Read(png).raw == numbers) << "as LodePNG reads it";
    if (c.w * c.h < 10000) {  // Pillow's list of numbers is slow to pass on for the large ones
      files.push_back(file);
      pictures.push_back(numbers);
    }
  }
  const std::vector<json::Value> described = DescribePngs(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k].filename().string());
    ASSERT_TRUE(described[k].Find("indices"));
    EXPECT_TRUE(Numbers(*described[k].Find("indices")) == std::vector<int>(pictures[k].begin(), pictures[k].end()));
  }
}

// Pictures of many megabytes of colour numbers are deflated in pieces side
// by side, each reaching back into the bytes before it: pngcheck finds the
// file sound, and Pillow (through zlib) and our own reader get every number
// back, at either effort.
TEST(PngWriter, BigPalettePicturesDeflatedInPiecesReadBackWhole) {
  TempFolder dir("png_pieces");
  constexpr int32_t kWidth = 2304, kHeight = 2000;  // 4.6 MB of rows: five pieces
  auto doc = PalettePicture(kWidth, kHeight, 64);
  std::vector<uint8_t>& pixels = doc->layers[0].pixels;
  const std::vector<uint8_t> noise = testing::Noise(pixels.size(), 7);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      // Bands are 48 rows high and the four kinds recur every 192 rows, so row 50 lies in the
      // repeated tile and row 100 among the random cells. Cells are 16 pixels square, 144 to a
      // row, and each takes its tile, 0 to 5, from its own noise byte.
      const size_t i = size_t(y) * kWidth + size_t(x);
      // Bands of noise, of one repeated tile, of cells of a few tiles picked
      // at random (as a map's picture) and flat, so that matches cross the
      // joins between pieces.
      const size_t tile = noise[size_t(y / 16) * (kWidth / 16) + size_t(x / 16)] % 6;
      if ((y / 48) % 4 == 0) pixels[i] = uint8_t(noise[i] % 64);
      else if ((y / 48) % 4 == 1) pixels[i] = uint8_t(noise[size_t(y % 16) * kWidth + size_t(x % 16)] % 64);
      else if ((y / 48) % 4 == 2) pixels[i] = uint8_t(noise[tile * 256 + size_t(y % 16) * 16 + size_t(x % 16)] % 64);
      else pixels[i] = uint8_t(x / 100 % 64);
    }
  // The bare numbers go to a file so that the Python process can compare all 4.6 million itself,
  // with only a short verdict coming back as text.
  const std::filesystem::path raw = dir / "numbers.raw";
  testing::WriteBytes(raw, pixels);
  for (const PngEffort effort : {PngEffort::kSmallest, PngEffort::kQuick}) {
    SCOPED_TRACE(effort == PngEffort::kQuick ? "quick" : "smallest");
    SetPngEffort(effort);
    const std::filesystem::path file = dir / "big.png";
    std::string error;
    ASSERT_TRUE(doc->EncodePng(file, false, 0, 1, error)) << error;
    std::string check;
    EXPECT_TRUE(PngcheckPasses(file, check)) << check;
    int status = -1;
    const std::string same = testing::RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.mode, im.size, im.tobytes() == open(sys.argv[2], 'rb').read())\" " +
            testing::Quoted(file) + " " + testing::Quoted(raw) + " 2>&1",
        &status);
    // Mode P shows that Pillow read palette indices, which tobytes gives one byte a pixel. Error
    // output is merged in, so a warning would also break this exact match.
    EXPECT_EQ(same, "P (2304, 2000) True\n");
    std::vector<uint8_t> numbers, palette;
    uint32_t w = 0, h = 0;
    ASSERT_EQ(DecodePngIndexed(testing::ReadBytes(file), numbers, palette, w, h), 0u);
    EXPECT_TRUE(numbers == pixels);
  }
  // The loop ends on quick, so the default has to be restored for the tests that follow.
  SetPngEffort(PngEffort::kSmallest);
}

TEST(PngWriter, FailuresAreSentencesAndLeaveNoFile) {
  TempFolder dir("png_fail");
  auto doc = PalettePicture(4, 4, 4);
  // With no entries at all there is nothing to pad from, and the encoder reports LodePNG's code 68
  // where it would otherwise write a file.
  doc->palettes[0].colours.clear();
  std::string error;
  EXPECT_FALSE(doc->EncodePng(dir / "empty.png", false, 0, 1, error));
  EXPECT_EQ(error, "PNG encoding failed: " + PngErrorText(68));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));

  auto good = PalettePicture(4, 4, 4);
  // The text from the first failure is still here, and unless it is cleared the check below would
  // pass even if this failure said nothing.
  error.clear();
  EXPECT_FALSE(good->EncodePng(dir / "no such folder" / "x.png", false, 0, 1, error));
  EXPECT_FALSE(error.empty());

  std::vector<uint8_t> png;
  // A 4 x 4 picture needs 16 numbers, so 15 is one too few. The RGBA case below is likewise one
  // byte short of 64.
  EXPECT_FALSE(EncodePngIndexed(std::vector<uint8_t>(15), 4, 4, {Rgb{}}, -1, png, error));
  EXPECT_EQ(error, "PNG encoding failed: " + PngErrorText(84));
  EXPECT_FALSE(EncodePngTrueColour(std::vector<uint32_t>(15), 4, 4, png, error));
  // This encoder returns LodePNG's text bare, unlike EncodePngIndexed, which puts "PNG encoding
  // failed: " in front.
  EXPECT_EQ(error, "given image too small to contain all pixels to be encoded");
  EXPECT_FALSE(EncodePngRgba8(std::vector<uint8_t>(63), 4, 4, png, error));
  EXPECT_TRUE(png.empty());
}

// What ImageMagick decodes, as "#RRGGBBAA" a pixel in reading order; empty
// when it refuses the file or says anything on its error output.
std::vector<std::string> ImageMagickPixels(const std::filesystem::path& file, std::string& said) {
  int status = -1;
  const std::string text =
      testing::RunCommand("convert " + testing::Quoted(file) + " -depth 8 txt:- 2>&1", &status);
  std::vector<std::string> pixels;
  size_t at = 0;
  // Each pass moves to just after a line break, so the heading on the first line is never taken
  // for a pixel. Later lines that begin with # are skipped too, as are lines with no colour to
  // find.
  while ((at = text.find('\n', at)) != std::string::npos) {
    const size_t hash = text.find('#', ++at);
    const size_t end = text.find_first_of(" \n", hash);
    if (hash == std::string::npos || end == std::string::npos || text.compare(at, 1, "#") == 0) continue;
    std::string hex = text.substr(hash, end - hash);
    // A picture without alpha is listed as #RRGGBB, seven characters, and is completed as opaque
    // so that callers compare a single form.
    if (hex.size() == 7) hex += "FF";
    pixels.push_back(hex);
  }
  // The first line is handed back for failure messages: it is the heading on success, and usually
  // the complaint otherwise.
  said = text.substr(0, text.find('\n'));
  // Messages share the text with the listing, so anything printed ahead of the heading displaces
  // it and the whole result is dropped.
  if (status != 0 || text.rfind("# ImageMagick pixel enumeration", 0) != 0) pixels.clear();
  return pixels;
}

TEST(PngWriter, ShortPaletteSetIsPaddedUpToTheHighestNumberUsed) {
  TempFolder dir("png_short");
  auto doc = PalettePicture(6, 5, 12);  // numbers 0 to 11
  Palette shortSet = doc->palettes[0];
  // Four entries remain for numbers that run to 11, so entries 4 to 11 must come from padding.
  shortSet.colours.resize(4);
  doc->palettes.push_back(shortSet);
  doc->seeThrough = 9;  // beyond the short set: its padded entry is the clear one
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "see-through clear" : "all opaque");
    const std::filesystem::path file = dir / (clear ? "clear.png" : "opaque.png");
    std::string error;
    ASSERT_TRUE(doc->EncodePng(file, clear, 1, doc->VisibleLayerMask(), error)) << error;
    std::string said;
    const std::vector<std::string> pixels = ImageMagickPixels(file, said);
    ASSERT_EQ(pixels.size(), doc->PixelCount()) << said;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t n = doc->layers[0].pixels[i];
      // Default colours are the black that padding supplies, so numbers from 4 up are expected
      // black whatever the full set holds.
      const Rgb c = n < 4 ? shortSet.colours[n] : Rgb{};
      // This is the exact room needed: the # sign, eight hex digits and the closing zero.
      char want[10];
      std::snprintf(want, sizeof want, "#%02X%02X%02X%02X", c.r, c.g, c.b, clear && n == 9 ? 0 : 255);
      EXPECT_EQ(pixels[i], want) << "pixel " << i << ", colour number " << int(n);
    }
  }
}

// One known code and one far outside the table cover both kinds of answer.
TEST(PngWriter, PngErrorTextsAreLodePngs) {
  EXPECT_EQ(PngErrorText(27), "PNG file is smaller than a PNG header");
  EXPECT_EQ(PngErrorText(99999), "unknown error code");
}

}  // namespace
}  // namespace qrl
