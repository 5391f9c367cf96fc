// PackBits, IFF ILBM, Degas, Koala, Art Studio, the frame sheet and raw
// pixels. The IFF and Degas files are read back by netpbm (ilbmtoppm,
// pi1toppm) where it is installed.
#include "retro/picture_encoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "machines/colour_model.h"
#include "retro/tests/judge_support.h"

namespace qrl::exporter {
namespace {

using judge::Be16;

// A w x h picture whose colour numbers run through 0..colours-1 in a pattern
// without long runs, and a palette of `paletteSize` colours whose guns all
// differ in their low bits.
Image NumberPatternImage(int32_t w, int32_t h, int32_t colours, size_t paletteSize) {
  // Pixels go in row by row, so pixel (x, y) sits at y * w + x. The palette size is independent of
  // `colours`, which lets a test use numbers past the end of the palette.
  Image image;
  image.width = w;
  image.height = h;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      image.pixels.push_back(uint8_t((x / 3 + y * 5 + (x * y) % 7 + (x % 11 == 0 ? 3 : 0)) % colours));
  // Each gun wraps modulo 256. 37 is odd, so red alone tells any 256 entries apart: entry 7 has 7
  // x 37 + 5 = 264, stored as 8.
  for (size_t i = 0; i < paletteSize; ++i)
    image.palette.push_back(Rgb{uint8_t(i * 37 + 5), uint8_t(255 - i * 13), uint8_t(i * 71 + 90)});
  return image;
}

// The image's colours as RGB triples through its palette.
std::vector<uint8_t> RgbThroughPalette(const Image& image) {
  std::vector<uint8_t> rgb;
  for (uint8_t v : image.pixels) {
    // A number past the palette becomes a default Rgb, the same filler the ILBM colour map test
    // expects after a short palette.
    const Rgb c = v < image.palette.size() ? image.palette[v] : Rgb{};
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

// Restores the process-wide colour rounding when a test ends.
struct DegasRoundingScope {
  // Initialised before the constructor body runs, so it holds the method in force before the
  // change. Scopes must not overlap out of order, or a stale value would be put back.
  int32_t saved = ColourRounding();
  explicit DegasRoundingScope(int32_t method) { SetColourRounding(method); }
  ~DegasRoundingScope() { SetColourRounding(saved); }
};

TEST(PackBits, RunsAndLiterals) {
  // Takes ints so that the cases can show control bytes as signed numbers: -3 is stored as 0xFD.
  const auto bytes = [](std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (int x : values) v.push_back(uint8_t(x));
    return v;
  };
  // 130 different values leave nothing to pack as a run. The first literal is full at 128 bytes
  // (control byte 128 - 1 = 127), and the two left over follow as control byte 1, then 128 and
  // 129.
  std::vector<uint8_t> literal130;
  for (int i = 0; i < 130; ++i) literal130.push_back(uint8_t(i));
  std::vector<uint8_t> literal130Packed = {127};
  literal130Packed.insert(literal130Packed.end(), literal130.begin(), literal130.begin() + 128);
  literal130Packed.insert(literal130Packed.end(), {1, 128, 129});

  struct Case {
    const char* name;
    std::vector<uint8_t> row, packed;
  };
  // A run's control byte is 1 - n, so 128 equal bytes give -127. The 129th byte no longer fits and
  // becomes a literal of one, written as 0 and 9.
  const std::vector<Case> cases = {
      {"four equal", bytes({1, 1, 1, 1}), bytes({-3, 1})},
      {"a pair is a literal", bytes({1, 1, 2}), bytes({2, 1, 1, 2})},
      {"128 equal", std::vector<uint8_t>(128, 9), bytes({-127, 9})},
      {"129 equal", std::vector<uint8_t>(129, 9), bytes({-127, 9, 0, 9})},
      {"literal stops before three equal", bytes({5, 6, 7, 7, 7, 8}), bytes({1, 5, 6, -2, 7, 0, 8})},
      {"literal keeps a trailing pair", bytes({5, 7, 7}), bytes({2, 5, 7, 7})},
      {"literal of 128 at most", literal130, literal130Packed},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out = {0xAA};  // appended to, never cleared
    PackBits(c.row, out);
    ASSERT_EQ(out.front(), 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), c.packed);
  }
}

TEST(PackBits, UnpacksToTheRowAndNeverWritesMinus128) {
  // A fixed seed makes each run of the test build the same rows, so a failing trial number can be
  // reproduced.
  uint32_t seed = 7;
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> row;
    // The lengths start at 0, climb in threes to 399 at trial 133 and then wrap to 2, so the empty
    // row and rows well past 128 bytes both occur.
    const size_t length = size_t(trial * 3 % 400);
    while (row.size() < length) {
      seed = seed * 1664525u + 1013904223u;
      // About one draw in four repeats a value 0 to 299 times, which crosses the 128-byte limit of
      // a run; the others add a single byte. A repeat of 0 adds nothing and the loop simply draws
      // again.
      const size_t repeat = (seed >> 24) % 4 == 0 ? (seed >> 8) % 300 : 1;
      // The repeat is cut at the wanted length. With three possible values, neighbouring draws
      // often match, so short runs and pairs also form by chance.
      row.insert(row.end(), std::min(repeat, length - row.size()), uint8_t((seed >> 16) % 3));
    }
    std::vector<uint8_t> packed;
    PackBits(row, packed);
    // Unpack moves `at` past what it reads. Ending at packed.size() shows that no surplus bytes
    // follow the row.
    size_t at = 0;
    EXPECT_EQ(judge::Unpack(packed, at, row.size()), row) << "trial " << trial;
    EXPECT_EQ(at, packed.size());
    // Steps from control byte to control byte, because a data byte may well be 0x80. A literal
    // takes 1 + (n + 1) bytes and a run takes 2, so the packed row 2, 1, 1, 2 is one step of 4.
    for (size_t i = 0; i < packed.size();) {
      const int8_t n = int8_t(packed[i]);
      ASSERT_NE(n, -128);
      i += n >= 0 ? size_t(n) + 2 : 2;
    }
  }
}

TEST(Degas, RefusesOtherSizesAndColoursPastTheResolution) {
  struct Case {
    int32_t w, h;
    uint8_t colour;
    const char* error;  // empty: written
  };
  // For each resolution the highest allowed colour is paired with the first one refused. The last
  // case uses colour 0, so its size is at fault before any colour matters.
  const std::vector<Case> cases = {
      {320, 200, 15, ""},
      {320, 200, 16, "This resolution has 16 colours, but the picture uses colour 16."},
      {640, 200, 3, ""},
      {640, 200, 4, "This resolution has 4 colours, but the picture uses colour 4."},
      {640, 400, 1, ""},
      {640, 400, 2, "This resolution has 2 colours, but the picture uses colour 2."},
      {320, 201, 0, "A Degas picture is 320 x 200 (16 colours), 640 x 200 (4 colours) or 640 x 400 (2 colours)."},
  };
  for (const Case& c : cases)
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << " colour " << int(c.colour)
                                        << (compressed ? " compressed" : ""));
      Image image;
      image.width = c.w;
      image.height = c.h;
      image.pixels.assign(size_t(c.w) * size_t(c.h), 0);
      image.pixels[size_t(c.w) * 7 + 3] = c.colour;
      // For colour 16 the last pixel becomes 17, so the message must name the first offender in
      // reading order and not the highest or last.
      image.pixels.back() = uint8_t(c.colour + 1);  // a later offender is not the one named
      // A case that must be written cannot keep that second value: with colour 15 it would be 16
      // and the picture would be refused.
      if (std::string(c.error).empty()) image.pixels.back() = 0;
      // Stale bytes at the start show that a refusal empties `out`, and that a success replaces
      // its contents instead of appending to them.
      std::vector<uint8_t> out = {1, 2, 3};
      std::string error;
      const bool written = WriteDegas(image, compressed, out, error);
      EXPECT_EQ(written, std::string(c.error).empty());
      EXPECT_EQ(error, c.error);
      if (!written) {
        EXPECT_TRUE(out.empty());
      } else {
        if (!compressed) {
          // 34 is the resolution word and 16 palette words. The planes take 32,000 bytes in each
          // resolution, for example 320 x 200 x 4 / 8, and the cycling block takes 32. A
          // compressed picture has no fixed size, so it is not checked here.
          EXPECT_EQ(out.size(), 34u + 32000u + 32u);
        }
        EXPECT_EQ(Be16(out, 0), uint32_t(c.w == 320 ? 0 : c.h == 200 ? 1 : 2) | (compressed ? 0x8000 : 0));
      }
    }
}

TEST(Degas, PaletteWordsAtThreeBitsAGun) {
  Image image = NumberPatternImage(320, 200, 2, 0);
  // Replaces the empty palette with two colours, leaving 14 of the file's 16 entries without a
  // source.
  image.palette = {{255, 128, 0}, {0, 36, 73}};
  std::vector<uint8_t> out;
  std::string error;
  {
    // The braces matter: this scope must restore the old method before the next one saves it.
    DegasRoundingScope cut(kRoundMask);
    ASSERT_TRUE(WriteDegas(image, false, out, error)) << error;
    // Red sits in bits 8 to 10, green in 4 to 6 and blue in 0 to 2. The top three bits of 255, 128
    // and 0 are 7, 4 and 0, hence 0x0740; those of 0, 36 and 73 are 0, 1 and 2.
    EXPECT_EQ(Be16(out, 2), 0x0740u);
    EXPECT_EQ(Be16(out, 4), 0x0012u);
  }
  {
    DegasRoundingScope nearest(kRoundNearest);
    ASSERT_TRUE(WriteDegas(image, false, out, error)) << error;
    EXPECT_EQ(Be16(out, 2), 0x0740u);  // 128 x 7 / 255 = 3.5 rounds to 4
    EXPECT_EQ(Be16(out, 4), 0x0012u);
  }
  for (size_t i = 2; i < 16; ++i) EXPECT_EQ(Be16(out, 2 + 2 * i), 0u) << "colour " << i << " past the palette";
}

TEST(Degas, CompressedRowsHoldTheSamePlanesAsTheWords) {
  for (int32_t size = 0; size < 3; ++size) {
    // From 4 planes to 2 to 1 as the pixels double, so the picture data stays at 32,000 bytes
    // while the layout of the words changes.
    const int32_t w = size == 0 ? 320 : 640, h = size == 2 ? 400 : 200, planes = size == 0 ? 4 : size == 1 ? 2 : 1;
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    Image image = NumberPatternImage(w, h, 1 << planes, 16);
    // Colour 1 sets the first plane and clears the others along the whole row. At 320 pixels each
    // of those plane rows is 40 equal bytes, which pack to two: -39 and the value.
    for (int32_t x = 0; x < w; ++x) image.pixels[size_t(5 * w + x)] = 1;  // a row of long runs
    std::vector<uint8_t> plain, packed;
    std::string error;
    ASSERT_TRUE(WriteDegas(image, false, plain, error)) << error;
    ASSERT_TRUE(WriteDegas(image, true, packed, error)) << error;
    // The palettes are compared from byte 2 on, because the first word differs by the compression
    // bit.
    EXPECT_EQ(std::vector<uint8_t>(plain.begin() + 2, plain.begin() + 34),
              std::vector<uint8_t>(packed.begin() + 2, packed.begin() + 34));
    // Runs on through the whole file. Compressed plane rows have no stored length, so each one is
    // found only by unpacking those before it.
    size_t at = 34;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t plane = 0; plane < planes; ++plane) {
        const size_t before = at;
        const std::vector<uint8_t> bits = judge::Unpack(packed, at, size_t(w) / 8);
        ASSERT_EQ(bits.size(), size_t(w) / 8);
        // A plane row is packed on its own: its data ends exactly there.
        std::vector<uint8_t> alone;
        PackBits(bits, alone);
        // Packing the row again by itself must give the same bytes. A run carried over from one
        // plane row into the next would unpack correctly as a stream but fail here.
        ASSERT_EQ(std::vector<uint8_t>(packed.begin() + long(before), packed.begin() + long(at)), alone);
        for (int32_t x = 0; x < w; ++x) {
          // Every 16 pixels hold one word for each plane, side by side. At 320 x 200, row 1, pixel
          // 17, plane 2 is at 34 + 160 + (1 x 4 + 2) x 2 = 206. The order x / 16 * planes matters:
          // the division must drop the remainder first.
          const size_t word = 34 + size_t(y) * size_t(w / 16 * planes * 2) + size_t(x / 16 * planes + plane) * 2;
          // The leftmost pixel is the highest bit, bit 15 of a word here and bit 7 of a byte in
          // the unpacked row below.
          const bool fromWords = (Be16(plain, word) >> (15 - x % 16)) & 1;
          const bool fromRow = (bits[size_t(x) / 8] >> (7 - x % 8)) & 1;
          ASSERT_EQ(fromRow, fromWords) << "row " << y << " plane " << plane << " pixel " << x;
          ASSERT_EQ(fromWords, bool((image.pixels[size_t(y * w + x)] >> plane) & 1));
        }
      }
    // After the last plane row nothing but the 32-byte cycling block may remain, and it is the
    // same in both forms.
    EXPECT_EQ(packed.size(), at + 32);
    EXPECT_EQ(std::vector<uint8_t>(packed.end() - 32, packed.end()), std::vector<uint8_t>(plain.end() - 32, plain.end()));
  }
}

TEST(Degas, LowResolutionReadByNetpbm) {
  const std::string tool = judge::FindTool("pi1toppm");
  if (tool.empty()) GTEST_SKIP() << "pi1toppm is not installed";
  // The rounding is process-wide, so it is fixed before writing and stays in force for
  // ReduceToBits below; otherwise the two could reduce a gun differently.
  DegasRoundingScope nearest(kRoundNearest);
  Image image = NumberPatternImage(320, 200, 16, 16);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteDegas(image, false, out, error)) << error;
  judge::ScratchFolder folder("degas");
  judge::WriteFile(folder.path / "picture.pi1", out);
  judge::Ppm ppm;
  std::string why;
  ASSERT_TRUE(judge::Decode(tool, folder.path / "picture.pi1", ppm, why)) << why;
  ASSERT_EQ(ppm.width, 320);
  ASSERT_EQ(ppm.height, 200);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const GunLevels l = ReduceToBits(image.palette[image.pixels[i]], 3, 3, 3);
    const int levels[3] = {l.r, l.g, l.b};
    for (int g = 0; g < 3; ++g)
      ASSERT_EQ(ppm.rgb[i * 3 + size_t(g)], (levels[g] * 255 + 3) / 7) << "pixel " << i << " gun " << g;
  }
}

// The rate can also come from framesPerStep and rateHz. Callers that set those pass 0 steps here.
CycleRange PlainCycle(int32_t first, int32_t last, float steps, bool on = true, bool reverse = false) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = steps;
  r.enabled = on;
  r.reverse = reverse;
  return r;
}

TEST(Degas, EliteCyclingBlock) {
  auto d = qrl::testing::PalettePicture(320, 200, std::vector<Rgb>(16));
  d->palettes.push_back(d->palettes[0]);
  CycleRange everyThirdFrame = PlainCycle(1, 4, 0, true, true);
  everyThirdFrame.framesPerStep = 3;
  everyThirdFrame.rateHz = 50;
  CycleRange bouncing = PlainCycle(2, 5, 10), smooth = PlainCycle(2, 5, 10), chosen = PlainCycle(2, 5, 10);
  bouncing.bounce = true;
  smooth.smooth = true;
  chosen.kind = 1;
  struct Slot {
    uint32_t left, right, direction, delay;
  };
  // An unused slot has direction 1, which stands for off; 0 is reversed and 2 is forward. An
  // all-zero slot would therefore read as a reversed cycle.
  const Slot none{0, 0, 1, 0};
  struct Case {
    const char* name;
    std::vector<CycleRange> cycles;
    std::vector<Slot> slots;
  };
  // The delays fit 128 - 60 / steps a second, held within 0 to 127: 10 steps give 122, 60 give 127
  // and 50 / 3 give 124. A range that is switched off keeps its ends and delay, and one that
  // cannot be written leaves its own slot empty without moving later ones up.
  const std::vector<Case> cases = {
      {"past slot 15", {PlainCycle(20, 31, 10)}, {none, none, none, none}},
      {"forward", {PlainCycle(2, 5, 10)}, {{2, 5, 2, 122}, none, none, none}},
      {"every third frame at 50 Hz, reversed", {everyThirdFrame}, {{1, 4, 0, 124}, none, none, none}},
      {"off", {PlainCycle(0, 15, 60, false)}, {{0, 15, 1, 127}, none, none, none}},
      {"slow and fast", {PlainCycle(3, 9, 0.0001f), PlainCycle(3, 9, 1000)}, {{3, 9, 2, 0}, {3, 9, 2, 127}, none, none}},
      {"not plain ranges", {bouncing, smooth, chosen, PlainCycle(5, 5, 10)}, {none, none, none, none}},
      {"the first four only",
       {PlainCycle(20, 30, 1), PlainCycle(1, 2, 60), PlainCycle(0, 1, 30), PlainCycle(4, 6, 20), PlainCycle(7, 8, 10)},
       {none, {1, 2, 2, 127}, {0, 1, 2, 126}, {4, 6, 2, 125}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d->palettes[1].cycles = c.cycles;  // the set shown, past the last one given
    Image image(d.get(), 1u, 7);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteDegas(image, false, out, error)) << error;
    // The block is four lists of four words, lefts, rights, directions and delays, so one slot's
    // values lie 8 bytes apart. It is located from the end of the file.
    const size_t block = out.size() - 32;
    for (size_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(::testing::Message() << "slot " << j);
      EXPECT_EQ(Be16(out, block + 2 * j), c.slots[j].left);
      EXPECT_EQ(Be16(out, block + 8 + 2 * j), c.slots[j].right);
      EXPECT_EQ(Be16(out, block + 16 + 2 * j), c.slots[j].direction);
      EXPECT_EQ(Be16(out, block + 24 + 2 * j), c.slots[j].delay);
    }
  }
  // Without a document every slot is empty.
  Image loose = NumberPatternImage(320, 200, 16, 16);
  std::vector<uint8_t> out;
  std::string error;
  // Compressed on purpose: the block must also come last when the length of the planes varies.
  ASSERT_TRUE(WriteDegas(loose, true, out, error));
  for (size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(Be16(out, out.size() - 32 + 2 * j), 0u);
    EXPECT_EQ(Be16(out, out.size() - 16 + 2 * j), 1u);
    EXPECT_EQ(Be16(out, out.size() - 8 + 2 * j), 0u);
  }
}

TEST(Ilbm, PlanesAndColourMapFollowTheColoursUsed) {
  struct Case {
    const char* name;
    int32_t colours;
    size_t palette;
    int32_t planes;
  };
  // The number of planes must cover both the palette and the pixels. 17 palette entries need 5
  // planes though the pixels use 3 colours, and numbers up to 39 need 6 although the palette has 4
  // entries.
  const std::vector<Case> cases = {
      {"two colours", 2, 2, 1},
      {"a 17-colour palette", 3, 17, 5},
      {"colours past a short palette", 40, 4, 6},
      {"256 colours", 256, 256, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = NumberPatternImage(37, 9, c.colours, c.palette);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteIlbm(image, out, error)) << error;
    const auto chunks = judge::IffChunks(out);
    ASSERT_EQ(chunks.count("BMHD"), 1u);
    const std::vector<uint8_t>& bmhd = chunks.find("BMHD")->second;
    ASSERT_EQ(bmhd.size(), 20u);
    // In order: size, origin, planes, masking, compression 1 (ByteRun1), a pad byte, the
    // see-through colour, the pixel aspect and the page size. An image without a document gets
    // masking 2 with colour 0 and square pixels.
    EXPECT_EQ(bmhd, (std::vector<uint8_t>{0, 37, 0, 9, 0, 0, 0, 0, uint8_t(c.planes), 2, 1, 0, 0, 0, 1, 1, 0, 37, 0, 9}));
    const std::vector<uint8_t>& cmap = chunks.find("CMAP")->second;
    // The map is filled up to a full power of two: 17 colours in 5 planes still give 32 entries,
    // 96 bytes.
    ASSERT_EQ(cmap.size(), size_t(3) << c.planes);
    for (size_t i = 0; i < (size_t(1) << c.planes); ++i) {
      const Rgb want = i < image.palette.size() ? image.palette[i] : Rgb{};
      EXPECT_EQ(Rgb({cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2]}), want) << "colour " << i;
    }
    EXPECT_EQ(chunks.find("CAMG")->second, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(chunks.count("CRNG"), 0u);
    // The body: each plane row of 2 x ceil(37 / 16) = 6 bytes packed on its own.
    const std::vector<uint8_t>& body = chunks.find("BODY")->second;
    size_t at = 0;
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t plane = 0; plane < c.planes; ++plane) {
        const std::vector<uint8_t> bits = judge::Unpack(body, at, 6);
        ASSERT_EQ(bits.size(), 6u);
        // Runs to 48, past the picture's 37 pixels, to check that the 11 padding bits of each
        // plane row are zero.
        for (int32_t x = 0; x < 48; ++x) {
          const bool bit = (bits[size_t(x / 8)] >> (7 - x % 8)) & 1;
          const bool want = x < 37 && ((image.pixels[size_t(y * 37 + x)] >> plane) & 1);
          ASSERT_EQ(bit, want) << "row " << y << " plane " << plane << " x " << x;
        }
      }
    EXPECT_EQ(at, body.size());
  }

  // The pixels use just two colours, so it is the palette's 257 entries that cause the refusal.
  Image tooMany = NumberPatternImage(4, 4, 2, 257);
  std::vector<uint8_t> out = {1};
  std::string error;
  EXPECT_FALSE(WriteIlbm(tooMany, out, error));
  EXPECT_EQ(error, "IFF images can have at most 256 colours.");
  EXPECT_TRUE(out.empty());
}

TEST(Ilbm, ReadByNetpbm) {
  const std::string tool = judge::FindTool("ilbmtoppm");
  if (tool.empty()) GTEST_SKIP() << "ilbmtoppm is not installed";
  judge::ScratchFolder folder("ilbm");
  struct Case {
    int32_t w, h, colours;
    size_t palette;
  };
  // Three of the widths are not multiples of 16 and so need row padding. The last case has pixel
  // numbers past its three palette entries, which must read back as the filler colour.
  for (const Case& c : std::vector<Case>{{37, 9, 2, 2}, {64, 30, 17, 17}, {161, 50, 256, 256}, {5, 3, 8, 3}}) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h << ", " << c.colours << " colours");
    const Image image = NumberPatternImage(c.w, c.h, c.colours, c.palette);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteIlbm(image, out, error)) << error;
    // The width is part of the name and differs in each case, so no case can read another's file.
    const auto path = folder.path / ("picture" + std::to_string(c.w) + ".iff");
    judge::WriteFile(path, out);
    judge::Ppm ppm;
    std::string why;
    ASSERT_TRUE(judge::Decode(tool, path, ppm, why)) << why;
    ASSERT_EQ(ppm.width, c.w);
    ASSERT_EQ(ppm.height, c.h);
    EXPECT_EQ(ppm.rgb, RgbThroughPalette(image));
  }
}

TEST(Ilbm, SeeThroughPixelShapeAndCycles) {
  auto d = qrl::testing::PalettePicture(32, 400, std::vector<Rgb>(32), 1, 5);
  d->palettes.push_back(d->palettes[0]);
  CycleRange everyThirdFrame = PlainCycle(9, 3, 0, true, true);  // ends either way round
  everyThirdFrame.framesPerStep = 3;
  everyThirdFrame.rateHz = 50;
  CycleRange bouncing = PlainCycle(2, 5, 10), chosen = PlainCycle(2, 5, 10);
  bouncing.bounce = true;
  chosen.kind = 2;
  // Three of the seven survive. A single-slot range, a bouncing one, one of another kind and one
  // ending at 300, which does not fit in a byte, are left out; the one that is switched off is
  // kept with flags 0.
  d->palettes[1].cycles = {everyThirdFrame, PlainCycle(0, 0, 10), bouncing, PlainCycle(0, 300, 10),
                           chosen,          PlainCycle(0, 255, 60, false), PlainCycle(10, 20, 100000)};
  struct Case {
    int32_t pixelWidth, pixelHeight, height;
    uint32_t camg;
  };
  // 0x8000 is the Amiga's high-resolution flag and 0x4 its interlace flag. The 2:1 shape sets
  // interlace at 400 rows but not at 300, and 400 rows with square pixels set nothing.
  for (const Case& c : std::vector<Case>{{1, 1, 400, 0}, {1, 2, 200, 0x8000}, {2, 1, 400, 0x4}, {2, 1, 300, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.pixelWidth << ":" << c.pixelHeight << ", " << c.height << " rows");
    d->mode.pixelWidth = c.pixelWidth;
    d->mode.pixelHeight = c.pixelHeight;
    Image image(d.get(), 1u, 3);
    // The document stays 400 rows high. The image is cut to the wanted height, and its pixels must
    // be cut with it to keep width x height of them.
    image.height = c.height;
    image.pixels.resize(size_t(32 * c.height));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteIlbm(image, out, error)) << error;
    const auto chunks = judge::IffChunks(out);
    const std::vector<uint8_t>& bmhd = chunks.find("BMHD")->second;
    EXPECT_EQ(bmhd[9], 2);                   // masking: a see-through colour
    EXPECT_EQ(Be16(bmhd, 12), 5u);           // which one
    EXPECT_EQ(bmhd[14], c.pixelWidth);       // x aspect
    EXPECT_EQ(bmhd[15], c.pixelHeight);      // y aspect
    const std::vector<uint8_t>& camg = chunks.find("CAMG")->second;
    EXPECT_EQ(uint32_t(camg[0] << 24 | camg[1] << 16 | camg[2] << 8 | camg[3]), c.camg);
  }
  Image image(d.get(), 1u, 3);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteIlbm(image, out, error)) << error;
  const auto chunks = judge::IffChunks(out);
  std::vector<std::vector<uint8_t>> ranges;
  // A file holds one CRNG chunk for each range, so every chunk with that name is gathered before
  // comparing.
  for (auto [it, end] = chunks.equal_range("CRNG"); it != end; ++it) ranges.push_back(it->second);
  // Each chunk is a pad word, the rate, the flags (1 on, 2 reversed) and the two ends, lower
  // first. 60 steps a second are 16,384, so 50 / 3 steps give 4,551, or 0x11C7, and 100,000 steps
  // stop at 0xFFFF.
  EXPECT_EQ(ranges, (std::vector<std::vector<uint8_t>>{
                        {0, 0, 0x11, 0xC7, 0, 3, 3, 9},  // 16.67 steps a second: 4551, on and reversed
                        {0, 0, 0x40, 0x00, 0, 0, 0, 255},
                        {0, 0, 0xFF, 0xFF, 0, 1, 10, 20},  // the rate at its most
                    }));
}

// A document of 160 x 200 whose screen mode shares colour `shared`.
std::unique_ptr<Document> C64TestPicture(int32_t w, int32_t h, int32_t shared) {
  auto d = qrl::testing::PalettePicture(w, h, std::vector<Rgb>(256));
  d->mode.sharedColour = shared;
  return d;
}

void FillC64Cell(Image& image, int32_t left, int32_t top, int32_t cellWidth, const std::vector<uint8_t>& colours) {
  // `left` and `top` are in pixels, not cells. `colours` must hold 8 x cellWidth values in reading
  // order, and the cell must lie inside the image, as no bounds are checked.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < cellWidth; ++x)
      image.pixels[size_t((top + y) * image.width + left + x)] = colours[size_t(y * cellWidth + x)];
}

TEST(Koala, CellsTakeTheirThreeColoursAndTheBackground) {
  auto d = C64TestPicture(160, 200, 6);
  d->layers[0].pixels.assign(160 * 200, 6);
  Image image(d.get(), 1u, 0);
  // Cell (1, 2), i = 81: 2 most used, then 19 (shown as 3), then 5; the
  // background where the pixel is 6.
  std::vector<uint8_t> cell(32, 2);
  // The cell ends up with 21 pixels of colour 2, 8 of 19 and 2 of 5, so the order by use has no
  // ties. The one pixel of 6 belongs to the background and takes none of the three places.
  for (size_t i = 0; i < 8; ++i) cell[i] = 19;
  cell[8] = 5;
  cell[9] = 6;
  cell[31] = 5;
  // Pixel (4, 16) is column 1 of cell row 2, and with 40 cells a row that is 2 x 40 + 1 = 81.
  FillC64Cell(image, 4, 16, 4, cell);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteKoala(image, out, error)) << error;
  ASSERT_EQ(out.size(), 10003u);
  // The load address 0x6000, low byte first. After it come 8,000 bitmap bytes, 1,000 screen bytes
  // from 8002, 1,000 colour bytes from 9002 and the background at 10002.
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x60);
  EXPECT_EQ(out[10002], 6);
  // The most used colour goes in the high half and the second in the low half; 19 keeps its low
  // four bits, 3.
  EXPECT_EQ(out[8002 + 81], 0x23);
  EXPECT_EQ(out[9002 + 81], 5);
  const std::vector<uint8_t> bitmap(out.begin() + 2 + 8 * 81, out.begin() + 2 + 8 * 82);
  // Two bits a pixel: 00 background, 01 the screen byte's high half, 10 its low half, 11 the
  // colour byte. The third row is 5, 6, 2, 2, which gives 11 00 01 01 = 0xC5.
  EXPECT_EQ(bitmap, (std::vector<uint8_t>{0xAA, 0xAA, 0xC5, 0x55, 0x55, 0x55, 0x55, 0x57}));
  // Every other cell is the background alone: all zeros.
  for (size_t i = 0; i < 1000; ++i) {
    if (i == 81) continue;
    ASSERT_EQ(out[8002 + i], 0) << i;
    ASSERT_EQ(out[9002 + i], 0) << i;
    for (size_t row = 0; row < 8; ++row) ASSERT_EQ(out[2 + 8 * i + row], 0) << i;
  }
}

TEST(Koala, RefusalsAndTheBackgroundWithoutASharedColour) {
  struct Case {
    const char* name;
    int32_t shared;  // -2: no document
    int32_t offenders;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no shared colour: 0", -1, 0, ""},
      {"no document: 0", -2, 0, ""},
      {"one cell of four", 0, 1, "1 cell uses more colours than the hardware allows (3 per 4 x 8 cell plus the "
                                 "background). Use Fix in the Attribute cells section of the Tools panel, or "
                                 "repaint them, then export again."},
      {"three cells of four", 0, 3, "3 cells use more colours than the hardware allows (3 per 4 x 8 cell plus the "
                                    "background). Use Fix in the Attribute cells section of the Tools panel, or "
                                    "repaint them, then export again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = C64TestPicture(160, 200, c.shared);
    // Size and pixels are then set by hand in every case, because an image without a document has
    // none to take them from.
    Image image(c.shared == -2 ? nullptr : d.get(), 1u, 0);
    image.width = 160;
    image.height = 200;
    image.pixels.assign(160 * 200, 0);
    for (int32_t k = 0; k < c.offenders; ++k) {
      // Colours 1 to 4 with no pixel of background 0: one more than the three allowed, even though
      // the background goes unused in the cell.
      std::vector<uint8_t> cell(32, 1);
      cell[0] = 2;
      cell[1] = 3;
      cell[2] = 4;
      // The offenders sit at cell column 10k + 3 of cell row k, so each falls in a different cell
      // and the count in the message is exact.
      FillC64Cell(image, 4 * (10 * k + 3), 8 * k, 4, cell);
    }
    std::vector<uint8_t> out = {1};
    std::string error;
    EXPECT_EQ(WriteKoala(image, out, error), c.offenders == 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out.size(), c.offenders == 0 ? 10003u : 0u);
    if (c.offenders == 0) {
      EXPECT_EQ(out.back(), 0);
    }
  }
  Image wrong;
  wrong.width = 320;
  wrong.height = 200;
  wrong.pixels.assign(320 * 200, 0);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(WriteKoala(wrong, out, error));
  EXPECT_EQ(error, "A Koala multicolour picture needs an image of exactly 160 x 200 pixels; this one is 320 x 200.");
}

TEST(ArtStudio, TwoColoursACell) {
  Image image;
  image.width = 320;
  image.height = 200;
  image.pixels.assign(320 * 200, 11);
  std::vector<uint8_t> cell(64, 4);  // cell (2, 1), i = 42: 4 the background, 17 the foreground (shown as 1)
  // One pixel a row along the diagonal: 8 pixels of 17 against 56 of 4, which leaves 4 as the more
  // used colour. Each row's bitmap byte then has a single bit, 0x80 >> row.
  for (size_t row = 0; row < 8; ++row) cell[row * 8 + row] = 17;
  FillC64Cell(image, 16, 8, 8, cell);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteArtStudio(image, out, error)) << error;
  ASSERT_EQ(out.size(), 9009u);
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x20);
  // The foreground is the high half and the background the low half. The screen bytes start at 2 +
  // 8000, and cell (2, 1) is 1 x 40 + 2 = 42.
  EXPECT_EQ(out[8002 + 42], 0x14);
  for (size_t row = 0; row < 8; ++row) EXPECT_EQ(out[2 + 8 * 42 + row], 0x80 >> row);
  // A cell of one colour: that colour both ways round and an empty bitmap.
  EXPECT_EQ(out[8002], 0xBB);
  for (size_t row = 0; row < 8; ++row) EXPECT_EQ(out[2 + row], 0);
  // The load address, bitmap and screen bytes end at 9002; seven zero bytes fill the file to
  // 9,009.
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 7, out.end()), std::vector<uint8_t>(7, 0));

  for (int32_t offenders : {1, 2}) {
    Image clashing = image;
    for (int32_t k = 0; k < offenders; ++k) {
      // Rows 3 and 4 of the same cell each get one foreign pixel. The cell has three colours but
      // must be counted once, so the message counts cells and not pixels.
      clashing.pixels[size_t(3 * 320 + 40 * k)] = 9;  // cells 5k across: 11, 9 and 12
      clashing.pixels[size_t(4 * 320 + 40 * k + 1)] = 12;
    }
    out = {1};
    EXPECT_FALSE(WriteArtStudio(clashing, out, error));
    EXPECT_EQ(error, std::string(offenders == 1 ? "1 cell uses" : "2 cells use") +
                         " more colours than the hardware allows (2 per 8 x 8 cell). Use Fix in the Attribute "
                         "cells section of the Tools panel, or repaint them, then export again.");
    EXPECT_TRUE(out.empty());
  }
  // The text from the last refusal is still in `error`, so the comparison also shows that a new
  // message replaces it.
  image.height = 199;
  EXPECT_FALSE(WriteArtStudio(image, out, error));
  EXPECT_EQ(error, "An Art Studio hires picture needs an image of exactly 320 x 200 pixels; this one is 320 x 199.");
}

TEST(FrameSheet, FramesInReadingOrder) {
  struct Case {
    int32_t frames, w, h;
    int32_t columns, sheetWidth, sheetHeight;
  };
  // Frames across are 4096 / width, at least 1 and at most the number of frames: 100 frames of 64
  // give 64 across and two rows. Five frames of 2000 x 1500 would need 4,500 rows, so the height
  // stops at 4,096.
  const std::vector<Case> cases = {
      {10, 64, 4, 10, 640, 4},
      {100, 64, 3, 64, 4096, 6},
      {10, 1000, 2, 4, 4000, 6},  // the last row partly see-through
      {1, 5000, 2, 1, 5000, 2},   // wider than 4,096: one a row
      {5, 2000, 1500, 2, 4000, 4096},  // the third row of frames does not fit under 4,096
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames of " << c.w << " x " << c.h);
    auto d = qrl::testing::PalettePicture(c.w, c.h, {{1, 2, 3}, {4, 5, 6}}, 2, 200);
    d->palettes.push_back(d->palettes[0]);
    // Makes the two palette sets differ, so that copying one set twice would be noticed.
    d->palettes[1].colours[0] = {9, 9, 9};
    d->mode.name = "Bitmap";
    // The sheet must take over the pixel shape but drop the cells and shared colour, so the source
    // is given all of them.
    d->mode.cellWidth = 8;
    d->mode.cellHeight = 8;
    d->mode.sharedColour = 3;
    d->mode.pixelWidth = 2;
    for (int32_t f = 1; f < c.frames; ++f) d->AddFrame(f, false);
    for (int32_t f = 0; f < c.frames; ++f) {
      d->SetCurrentFrame(f);
      // Each frame is filled with its own number. The highest is 99, so no frame can be mistaken
      // for the see-through colour 200.
      d->layers[0].pixels.assign(d->PixelCount(), uint8_t(f));
      d->layers[1].pixels.assign(d->PixelCount(), 200);
      d->layers[1].pixels[0] = 250;  // on the hidden layer only
    }
    int32_t columns = 0;
    const std::unique_ptr<Document> sheet = WriteFrameSheet(*d, 1u, columns);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(columns, c.columns);
    ASSERT_EQ(sheet->width, c.sheetWidth);
    ASSERT_EQ(sheet->height, c.sheetHeight);
    EXPECT_EQ(sheet->mode.name, "Sprite sheet");
    EXPECT_EQ(sheet->mode.width, c.sheetWidth);
    EXPECT_EQ(sheet->mode.pixelWidth, 2);
    EXPECT_FALSE(sheet->mode.HasCells());
    EXPECT_EQ(sheet->mode.sharedColour, -1);
    EXPECT_EQ(sheet->palettes, d->palettes);
    EXPECT_EQ(sheet->seeThrough, 200);
    ASSERT_EQ(sheet->layers.size(), 1u);
    const std::vector<uint8_t>& p = sheet->layers[0].pixels;
    for (int32_t y = 0; y < sheet->height; ++y)
      for (int32_t x = 0; x < sheet->width; ++x) {
        const int32_t frame = (y / c.h) * c.columns + x / c.w;
        // A row of frames counts only if its bottom edge fits. In the 2000 x 1500 case the third
        // row would end at 4,500, so the rows from 3000 on must be see-through even though frame 4
        // exists.
        const bool whole = (y / c.h + 1) * c.h <= sheet->height;
        const int32_t want = frame < c.frames && whole ? frame : 200;
        ASSERT_EQ(p[size_t(y) * size_t(sheet->width) + size_t(x)], want) << x << "," << y;
      }
  }
}

TEST(RawPixels, PackedFromTheHighBits) {
  struct Case {
    std::vector<uint8_t> pixels;
    int32_t width, bits;
    std::vector<uint8_t> out;
    const char* error;
  };
  // Two-bit pixels 0, 1, 2, 3 make 00 01 10 11 = 0x1B, and the fifth starts a new byte, 01 and six
  // zero bits = 0x40. The nine one-bit pixels appear at widths 9 and 3 to show that each row, not
  // just the picture, is padded to a whole byte.
  const std::vector<Case> cases = {
      {{0, 1, 2, 3, 1}, 5, 2, {0x1B, 0x40}, ""},
      {{0, 1, 2, 3, 1, 3, 3, 3, 0, 3}, 5, 2, {0x1B, 0x40, 0xFC, 0xC0}, ""},
      {{1, 0, 1, 1, 1, 0, 0, 0, 1}, 9, 1, {0xB8, 0x80}, ""},
      {{1, 0, 1, 1, 1, 0, 0, 0, 1}, 3, 1, {0xA0, 0xC0, 0x20}, ""},
      {{15, 2, 9}, 3, 4, {0xF2, 0x90}, ""},
      {{15, 2, 9}, 3, 8, {15, 2, 9}, ""},
      {{0, 1, 2}, 3, 1, {}, "The image uses colours above 1, which don't fit in 1 bits per pixel."},
      {{16}, 1, 4, {}, "The image uses colours above 15, which don't fit in 4 bits per pixel."},
      {{0}, 1, 3, {}, "Bits per pixel must be 1, 2, 4 or 8."},
      {{0}, 1, 0, {}, "Bits per pixel must be 1, 2, 4 or 8."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.pixels) << " at " << c.bits << " bits");
    Image image;
    image.width = c.width;
    // The height follows from the number of pixels, so each case must list a whole number of rows.
    image.height = int32_t(c.pixels.size()) / c.width;
    image.pixels = c.pixels;
    // The 7 must be gone afterwards in every case: a success replaces it and a refusal leaves
    // `out` empty.
    std::vector<uint8_t> out = {7};
    std::string error;
    EXPECT_EQ(WriteRawPixels(image, c.bits, out, error), std::string(c.error).empty());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace qrl::exporter
