// HAM pictures as IFF ILBM: the chunks, the body's plane rows, and netpbm's
// ilbmtoppm as the judge of what an Amiga shows.
#include "retro/ham_ilbm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retro/tests/judge_support.h"

namespace qrl::exporter {
namespace {

using judge::Be16;

// A w x h RGBA picture of smooth ramps with hard edges and a few
// see-through pixels.
std::vector<uint8_t> HamTestPicture(int32_t w, int32_t h) {
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Blocks are 9 wide and 5 high, in diagonal bands: x 0..8 with y 0..4 gives 0 and is a
      // block, x 9..17 beside it gives 1 and is ramp.
      const bool block = (x / 9 + y / 5) % 3 == 0;
      // The max keeps a picture one pixel wide from dividing by zero.
      rgba.push_back(uint8_t(block ? 240 : x * 255 / std::max(1, w - 1)));
      rgba.push_back(uint8_t(block ? 30 : y * 255 / std::max(1, h - 1)));
      rgba.push_back(uint8_t((x * 7 + y * 13) % 256));
      rgba.push_back(uint8_t((x + y) % 17 == 0 ? 0 : 255));
    }
  return rgba;
}

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

TEST(HamIlbm, BigEndian32Appends) {
  // The 9 already there has to survive, which shows that the bytes are appended; 0xFF shows that
  // leading zero bytes are written too.
  std::vector<uint8_t> bytes = {9};
  WriteBigEndian32(bytes, 0x12345678u);
  WriteBigEndian32(bytes, 0xFF);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0xFF}));
}

TEST(HamIlbm, RefusesEmptyAndOversizedPictures) {
  for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, 0}, {4097, 1}, {1, 4097}, {-3, 2}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h);
    // Sides below 1 count as 1 here, since a negative one would become a huge size_t: -3 x 2 gives
    // 1 * 2 * 4 = 8 bytes.
    const std::vector<uint8_t> rgba(size_t(std::max(w, 1)) * size_t(std::max(h, 1)) * 4, 200);
    // Starts with a byte in it, so that the empty check below proves the refusal cleared it.
    std::vector<uint8_t> out = {1};
    std::string error;
    std::vector<Rgb> base;
    EXPECT_FALSE(WriteHamIlbm(rgba, w, h, false, 1, 1, out, error, base, HamOptions{}));
    EXPECT_EQ(error, "The picture is empty or too large for HAM.");
    EXPECT_TRUE(out.empty());
  }
}

TEST(HamIlbm, ChunksAndPlaneRows) {
  struct Case {
    bool ham8;
    int32_t aspectX, aspectY;
    uint32_t camg;
    size_t baseGiven;
  };
  // Aspect 0:-1 is clamped to 1:1 and 3:1 has no mode bit of its own, so both expect the plain
  // 0x800. The base counts cover none, some and all of the 16 or 64 colours.
  const std::vector<Case> cases = {
      {false, 1, 1, 0x800, 16}, {false, 1, 2, 0x8800, 3}, {true, 2, 1, 0x804, 0},
      {true, 0, -1, 0x800, 64}, {false, 3, 1, 0x800, 0},  {true, 1, 2, 0x8800, 5},
  };
  // 45 is a multiple of neither 8 nor 16, so each plane row has a partly filled last byte: 48 bits
  // with 3 of padding.
  const int32_t w = 45, h = 12;
  const std::vector<uint8_t> rgba = HamTestPicture(w, h);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.ham8 ? "HAM8" : "HAM6") << " aspect " << c.aspectX << ":" << c.aspectY
                                      << ", " << c.baseGiven << " base colours");
    std::vector<Rgb> base;
    for (size_t i = 0; i < c.baseGiven; ++i)
      base.push_back(HamBasePalette({Rgb{uint8_t(i * 40), uint8_t(250 - i * 30), uint8_t(i * 90)}}, c.ham8)[0]);
    // A separate copy, because EncodeHam and WriteHamIlbm each take their base colours in and out;
    // both have to start from the same ones.
    std::vector<Rgb> used = base;
    HamOptions options;
    options.dither = c.baseGiven == 3;
    // Encoding the picture directly gives the values the body must hold, so the checks below are
    // about the file's layout and not the quality of the encoding.
    const std::vector<uint8_t> values = EncodeHam(rgba, w, h, c.ham8, used, options);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteHamIlbm(rgba, w, h, c.ham8, c.aspectX, c.aspectY, out, error, base, options)) << error;
    EXPECT_EQ(base, used);  // the colours the encoding used come back

    const auto chunks = judge::IffChunks(out);
    const uint8_t planes = c.ham8 ? 8 : 6;
    const uint8_t ax = uint8_t(std::max(c.aspectX, 1)), ay = uint8_t(std::max(c.aspectY, 1));
    // Width and height are below 256, so each 16-bit field is a 0 and then the number itself.
    EXPECT_EQ(chunks.find("BMHD")->second,
              (std::vector<uint8_t>{0, w, 0, h, 0, 0, 0, 0, planes, 0, 1, 0, 0, 0, ax, ay, 0, w, 0, h}));
    const std::vector<uint8_t>& cmap = chunks.find("CMAP")->second;
    // Three bytes a colour: 64 * 3 = 192 and 16 * 3 = 48.
    ASSERT_EQ(cmap.size(), c.ham8 ? 192u : 48u);
    for (size_t i = 0; i < cmap.size() / 3; ++i)
      EXPECT_EQ(Rgb({cmap[3 * i], cmap[3 * i + 1], cmap[3 * i + 2]}), i < used.size() ? used[i] : Rgb{}) << i;
    EXPECT_EQ(Be32(chunks.find("CAMG")->second, 0), c.camg);
    EXPECT_EQ(chunks.count("CRNG"), 0u);

    const std::vector<uint8_t>& body = chunks.find("BODY")->second;
    // Runs on through the whole body: each plane row starts where the one before it ended.
    size_t at = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t plane = 0; plane < planes; ++plane) {
        const size_t start = at;
        const std::vector<uint8_t> bits = judge::Unpack(body, at, 6);
        ASSERT_EQ(bits.size(), 6u);
        // Goes on to 48 to check that the padding bits are 0. Pixel 45, the first of them, is bit
        // 2 of byte 5.
        for (int32_t x = 0; x < 48; ++x) {
          const bool want = x < w && ((values[size_t(y * w + x)] >> plane) & 1);
          ASSERT_EQ(bool((bits[size_t(x / 8)] >> (7 - x % 8)) & 1), want) << "row " << y << " plane " << plane;
        }
        // Pairs of equal bytes are runs: no literal holds one.
        for (size_t i = start; i < at;) {
          // The control byte is signed: a negative n is a run of 1 - n copies of the one byte
          // after it, so -1 stands for two; otherwise n + 1 literal bytes follow.
          const int8_t n = int8_t(body[i]);
          if (n < 0) {
            EXPECT_LE(n, -1);
            i += 2;
            continue;
          }
          // The literal's bytes are at i + 1 .. i + n + 1, so comparing starts with the second;
          // for n = 0 there is nothing to compare.
          for (size_t k = i + 2; k <= i + size_t(n) + 1; ++k) EXPECT_NE(body[k], body[k - 1]) << "literal at " << i;
          i += size_t(n) + 2;
        }
      }
    // The last plane row has to end the chunk exactly, with no bytes left over.
    EXPECT_EQ(at, body.size());
  }
}

TEST(HamIlbm, ReadByNetpbmAsTheAmigaShowsIt) {
  const std::string tool = judge::FindTool("ilbmtoppm");
  if (tool.empty()) GTEST_SKIP() << "ilbmtoppm is not installed";
  judge::ScratchFolder folder("ham");
  // ilbmtoppm starts each row from black where an Amiga starts from base
  // colour 0, so the base colours given here begin with black.
  for (bool ham8 : {false, true})
    for (bool chosen : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (ham8 ? "HAM8" : "HAM6") << (chosen ? ", chosen base" : ", short base"));
      // 83 pixels are padded to 96, so the tool also has to skip 13 padding pixels a row.
      const int32_t w = 83, h = 31;
      const std::vector<uint8_t> rgba = HamTestPicture(w, h);
      std::vector<Rgb> base = {Rgb{}};
      if (chosen) {
        const std::vector<Rgb> picked = ChooseHamPalette(rgba, w, h, ham8);
        // The last chosen colour gives way to the black in front, so the base has as many colours
        // as were chosen.
        base.insert(base.end(), picked.begin(), picked.end() - 1);
      } else {
        // With black this makes seven colours, fewer than either depth holds, so the writer has to
        // fill up the colour map.
        for (int i = 1; i < 7; ++i) base.push_back(Rgb{uint8_t(i * 36), uint8_t(i * 20), uint8_t(255 - i * 30)});
        base = HamBasePalette(base, ham8);
      }
      std::vector<uint8_t> out;
      std::string error;
      ASSERT_TRUE(WriteHamIlbm(rgba, w, h, ham8, 1, 1, out, error, base, HamOptions{})) << error;
      // Encoded again from a copy of the base the writer handed back, then decoded with that same
      // base, to get the picture the file should show.
      std::vector<Rgb> again = base;
      const std::vector<uint8_t> shown = DecodeHam(EncodeHam(rgba, w, h, ham8, again, HamOptions{}), w, h, base, ham8);
      const auto path = folder.path / (std::string(ham8 ? "ham8" : "ham6") + (chosen ? "c" : "s") + ".iff");
      judge::WriteFile(path, out);
      judge::Ppm ppm;
      std::string why;
      ASSERT_TRUE(judge::Decode(tool, path, ppm, why)) << why;
      ASSERT_EQ(ppm.width, w);
      ASSERT_EQ(ppm.height, h);
      // ilbmtoppm shows a modify step as an AGA machine does: it replaces the
      // gun's high bits and keeps the low bits of the colour to the left. The
      // levels at HAM depth are what both agree on.
      const int shift = ham8 ? 2 : 4;
      // The tool's pixels are three bytes and the decoded ones four, hence the two strides. With
      // HAM6's shift of 4, levels 0x4F and 0x40 both count as 4.
      for (size_t i = 0; i < size_t(w * h); ++i)
        for (size_t g = 0; g < 3; ++g)
          ASSERT_EQ(ppm.rgb[3 * i + g] >> shift, shown[4 * i + g] >> shift) << "pixel " << i << " gun " << g;
    }
}

}  // namespace
}  // namespace qrl::exporter
