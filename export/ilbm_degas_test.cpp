// IFF ILBM / PBM and Degas pictures made in the test from colour numbers,
// opened through ReadNativeBytes, and tables of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "export/ilbm_degas_test_support.h"
#include "export/picture_readers.h"
#include "machines/builtin_systems.h"

namespace qrl {
namespace {

using namespace qrl::testing;

// Steps a linear congruential generator once per pixel, so the same seed gives the same picture
// and a failing test fails again in the same way. `planes` must be 1 to 8: the mask is `(1 <<
// planes) - 1`, which gives 0 to 7 for 3 planes, and 8 planes fill the byte.
std::vector<uint8_t> Numbers(int width, int height, int planes, uint32_t seed) {
  std::vector<uint8_t> n(size_t(width) * size_t(height));
  for (uint8_t& v : n) {
    seed = seed * 1103515245u + 12345u;
    // The value is taken from bit 16 upwards because the low bits of such a generator repeat after
    // very few steps; bit 0 merely alternates.
    v = uint8_t((seed >> 16) & ((1u << planes) - 1));
  }
  return n;
}

// Clears `error` first, so whatever it holds afterwards was written by this read, and goes in by
// the extension as a real file would.
std::unique_ptr<Document> OpenIff(const IffFile& f, std::string& error) {
  error.clear();
  return ReadNativeBytes(f.Bytes(), ".iff", error);
}

// A small picture of `planes` planes with `colours` in its CMAP.
IffFile SmallIlbm(int width, int height, int planes, const std::vector<uint8_t>& numbers, int compression = 1,
                  int masking = 0) {
  // `numbers` must hold width x height entries that fit in `planes` bits. The chunks are added in
  // the order BMHD, CMAP, BODY, and callers may add more after them.
  IffFile f;
  f.Add("BMHD", Bmhd(width, height, planes, masking, compression));
  std::vector<uint32_t> colours;
  // Greys in steps of 0x11, starting again after 16 entries, so both halves of each channel byte
  // are equal. Up to 6 planes the reader therefore takes the Amiga as the machine.
  for (int i = 0; i < (1 << planes); ++i) colours.push_back(0x111111u * uint32_t(i % 16));
  f.Add("CMAP", Cmap(colours));
  // With masking 1 the reader counts one plane more in every row, so the rows have to carry it;
  // without it the body would be refused as too short.
  const std::vector<uint8_t> rows = IlbmRows(numbers, width, height, planes, masking == 1);
  f.Add("BODY", compression == 1 ? PackRuns(rows) : rows);
  return f;
}

// Runs all 48 combinations of 1 to 8 planes, packed or plain data and three maskings. The numbers
// have to come back exactly, whatever the mask plane or the packing did to the layout of the rows.
TEST(IffReader, EveryPlaneCountCompressionAndMaskGivesTheColourNumbers) {
  for (int planes = 1; planes <= 8; ++planes)
    for (int compression : {0, 1})
      for (int masking : {0, 1, 2}) {
        SCOPED_TRACE("planes " + std::to_string(planes) + " compression " + std::to_string(compression) +
                     " masking " + std::to_string(masking));
        // 19 pixels don't fill whole 16-bit words: a plane row takes (19 + 15) / 16 * 2 = 4 bytes,
        // and its last 13 bits are padding that must not turn up as pixels.
        const int w = 19, h = 5;
        const std::vector<uint8_t> numbers = Numbers(w, h, planes, uint32_t(planes * 7 + compression));
        std::string error;
        auto doc = OpenIff(SmallIlbm(w, h, planes, numbers, compression, masking), error);
        ASSERT_TRUE(doc) << error;
        EXPECT_EQ(doc->width, w);
        EXPECT_EQ(doc->height, h);
        EXPECT_EQ(doc->mode.name, "IFF 19 x 5");
        EXPECT_EQ(doc->mode.maxColours, 1 << planes);
        EXPECT_EQ(doc->layers[0].pixels, numbers);
        // Without a mask or see-through colour a spare entry is the
        // see-through one, so no colour of the picture is.
        const int colours = std::max(2, 1 << planes);
        // For example, 3 planes give 8 colours, and 9 entries without masking. At 256 colours a
        // byte can number no further entry, so the palette must not grow.
        EXPECT_EQ(doc->PaletteSize(), masking == 0 && colours < 256 ? colours + 1 : colours);
        if (masking == 0) {
          // This holds for 8 planes too: the 95 pixels can't use all 256 numbers, so one is left
          // to be the see-through colour.
          EXPECT_EQ(std::count(numbers.begin(), numbers.end(), doc->seeThrough), 0);
        }
        EXPECT_FALSE(doc->changed);
      }
}

// A PBM row is one byte a pixel, padded to an even length: 7 pixels take 8 bytes. A reader that
// forgot the pad byte would shift the second and third rows.
TEST(IffReader, ChunkyPbmOfOddWidth) {
  const int w = 7, h = 3;
  std::vector<uint8_t> numbers(w * h);
  // 37 is odd, so the 21 products stay distinct after wrapping to a byte. They reach 228, which
  // needs all 8 bits of a chunky pixel.
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = uint8_t(i * 37);
  for (int compression : {0, 1}) {
    IffFile f;
    f.type = "PBM ";
    f.Add("BMHD", Bmhd(w, h, 8, 0, compression));
    // Bit 0x80 asks for half-brite in an ILBM, where it would force 64 colours; here the palette
    // must still have its 256.
    f.Add("CAMG", Be32Bytes(0x80));  // no half-brite for a PBM
    const std::vector<uint8_t> rows = PbmRows(numbers, w, h);
    f.Add("BODY", compression ? PackRuns(rows) : rows);
    std::string error;
    auto doc = OpenIff(f, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->layers[0].pixels, numbers);
    EXPECT_EQ(doc->mode.maxColours, 256);
    ASSERT_EQ(doc->PaletteSize(), 256);  // no CMAP: a grey ramp of 256
    EXPECT_EQ(doc->palettes[0].colours[1], (Rgb{1, 1, 1}));
    EXPECT_EQ(doc->palettes[0].colours[255], (Rgb{255, 255, 255}));
  }
}

// The machine depends on two things: whether both halves of every channel byte are equal, and
// whether there are at most 6 planes. Each of the last two cases breaks one of these and must fall
// back to the first built-in system.
TEST(IffReader, MachineFollowsTheColours) {
  const int w = 320, h = 256;
  std::vector<uint32_t> ocs;
  for (int i = 0; i < 32; ++i) ocs.push_back(0x111111u * uint32_t(i % 16) + (i >= 16 ? 0x110000u * 0 : 0));
  const SystemProfile& first = BuiltInSystems().front();
  struct Case {
    uint32_t change;  // colour 7 replaced by this, or 0 to keep the list
    int planes;
    const char* group;
    const char* name;
  };
  // In 0x123456 the red byte 0x12 has the halves 1 and 2, so it isn't a 4-bit level widened to 8.
  // That one colour among 32 is enough to rule the Amiga out.
  const Case cases[] = {
      {0, 5, "Commodore", "Amiga (OCS)"},
      {0x123456, 5, first.group.c_str(), first.name.c_str()},
      {0, 7, first.group.c_str(), first.name.c_str()},  // more than 6 planes
  };
  for (const Case& c : cases) {
    IffFile f;
    f.Add("BMHD", Bmhd(w, h, c.planes, 0, 1));
    std::vector<uint32_t> colours = ocs;
    if (c.change) colours[7] = c.change;
    f.Add("CMAP", Cmap(colours));
    // A row of 320 pixels is 40 bytes a plane, already a whole number of words. Every pixel is
    // colour 0, so the pixels play no part in the choice of machine.
    f.Add("BODY", PackRuns(std::vector<uint8_t>(size_t(w / 8) * h * c.planes, 0)));
    std::string error;
    auto doc = OpenIff(f, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->system.group, c.group);
    EXPECT_EQ(doc->system.name, c.name);
    EXPECT_EQ(doc->mode.name, "IFF 320 x 256");
    // Colour 7 has to keep its exact value under either machine; choosing a machine must not round
    // the file's colours to it.
    EXPECT_EQ(doc->palettes[0].colours[7], (Rgb{uint8_t((colours[7] >> 16) & 255), uint8_t((colours[7] >> 8) & 255),
                                                uint8_t(colours[7] & 255)}));
  }
}

TEST(IffReader, ExtraHalfBriteHalvesTheUpperColours) {
  const int w = 16, h = 2;
  std::vector<uint8_t> numbers = Numbers(w, h, 6, 3);
  IffFile f;
  f.Add("BMHD", Bmhd(w, h, 6, 0, 1));
  std::vector<uint32_t> colours;
  // From one colour to the next red falls by 5, green rises by 3 and blue by 1. At entry 39 that
  // is 60, 117 and 39, so no channel borrows from or spills into its neighbour.
  for (int i = 0; i < 40; ++i) colours.push_back(0xFF0000u - uint32_t(i) * 0x050000u + 0x000301u * uint32_t(i));
  f.Add("CMAP", Cmap(colours));  // 40 colours: the upper 8 are replaced
  f.Add("CAMG", Be32Bytes(0x80));
  f.Add("BODY", PackRuns(IlbmRows(numbers, w, h, 6)));
  std::string error;
  auto doc = OpenIff(f, error);
  ASSERT_TRUE(doc) << error;
  const std::vector<Rgb>& p = doc->palettes[0].colours;
  ASSERT_EQ(p.size(), 65u);  // and the spare see-through entry
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(p[i].r, uint8_t(colours[i] >> 16));
    // Halving drops the lowest bit: colour 1 is (250, 3, 1), so entry 33 has to be (125, 1, 0).
    // Entries 32 to 39 would show the CMAP's own colours if the reader didn't overwrite them.
    EXPECT_EQ(p[32 + i], (Rgb{uint8_t(p[i].r >> 1), uint8_t(p[i].g >> 1), uint8_t(p[i].b >> 1)})) << i;
  }
  EXPECT_EQ(doc->layers[0].pixels, numbers);
}

TEST(IffReader, HamOpensThroughTheOpenOptions) {
  // The import options are shared by the whole program, so they are saved here and set to their
  // defaults; the result then doesn't depend on what an earlier test left behind.
  const PictureImportOptions saved = PictureImport();
  PictureImport() = PictureImportOptions{};
  // Four pixels: base colour 5, then red, green and blue modified in turn.
  const int w = 4, h = 1;
  // The upper two bits of a HAM6 number choose what the lower four mean: 0 is a base colour, 1 a
  // new blue, 2 a new red, 3 a new green. The other channels come from the pixel to the left, so
  // the row runs 555, F55, F35, F38 in 4-bit levels.
  const std::vector<uint8_t> ham6 = {0x05, 0x20 | 0xF, 0x30 | 0x3, 0x10 | 0x8};
  IffFile f;
  f.Add("BMHD", Bmhd(w, h, 6, 0, 0));
  std::vector<uint32_t> base;
  for (int i = 0; i < 16; ++i) base.push_back(0x101010u * uint32_t(i) + 0x010101u * uint32_t(i));  // 0x11 steps
  f.Add("CMAP", Cmap(base));
  // 0x800 marks the picture as HAM; 0x8000 without the interlace bit 0x4 makes its pixels twice as
  // high as wide.
  f.Add("CAMG", Be32Bytes(0x800 | 0x8000));
  f.Add("BODY", IlbmRows(ham6, w, h, 6));
  std::string error;
  auto doc = OpenIff(f, error);
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and would
  // carry the changed options into later tests.
  PictureImport() = saved;
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_EQ(doc->mode.name, "HAM6 4 x 1");
  EXPECT_EQ(doc->hamDepth, 6);
  EXPECT_EQ(doc->mode.pixelWidth, 1);
  EXPECT_EQ(doc->mode.pixelHeight, 2);
  ASSERT_GE(doc->PaletteSize(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(doc->palettes[0].colours[i], (Rgb{uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)}));
  // Red is in the lowest byte and alpha in the highest, so the red pixel (FF, 55, 55) reads
  // 0xFF5555FF.
  const std::vector<uint32_t>& px = doc->layers[0].rgba;
  ASSERT_EQ(px.size(), 4u);
  EXPECT_EQ(px[0], 0xFF555555u);
  EXPECT_EQ(px[1], 0xFF5555FFu);
  EXPECT_EQ(px[2], 0xFF5533FFu);
  EXPECT_EQ(px[3], 0xFF8833FFu);
  EXPECT_FALSE(doc->changed);

  // Told to reduce full-colour pictures, the HAM picture becomes a palette
  // picture of its four colours: the mode keeps the HAM name and pixel shape,
  // and no HAM depth or base colours are given.
  PictureImportOptions reduce;
  reduce.keepTrueColour = false;
  reduce.dither = 0;
  PictureImport() = reduce;
  auto reduced = OpenIff(f, error);
  PictureImport() = saved;
  ASSERT_TRUE(reduced) << error;
  EXPECT_FALSE(reduced->IsTrueColour());
  // The reader sets the mode's name and pixel shape for either outcome, but the HAM depth and base
  // colours only when the document is still true colour.
  EXPECT_EQ(reduced->mode.name, "HAM6 4 x 1");
  EXPECT_EQ(reduced->mode.pixelHeight, 2);
  EXPECT_EQ(reduced->hamDepth, 0);
  const std::vector<Rgb>& p = reduced->palettes[0].colours;
  const Rgb want[4] = {{0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0xFF, 0x33, 0x55}, {0xFF, 0x33, 0x88}};
  // Compared through the palette, since the order in which the reduction numbers the four colours
  // isn't part of what is promised.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p[reduced->layers[0].pixels[size_t(x)]], want[x]) << x;
}

// Eight cycle chunks of both kinds go in and four cycles have to come out, in file order. A cycle
// that is switched off is kept with `enabled` false; one without a speed or without a range of at
// least two colours is dropped.
TEST(IffReader, ColourCyclesInFileOrder) {
  IffFile f;
  f.Add("BMHD", Bmhd(8, 1, 4));
  // The reader passes over the first word. The rate counts 16384 as 60 steps a second, so 4096
  // gives 15; bit 0 of the flags is on and bit 1 is reverse.
  auto crng = [](uint32_t rate, uint32_t flags, uint8_t low, uint8_t high) {
    std::vector<uint8_t> c;
    PutBe16(c, 0);
    PutBe16(c, rate);
    PutBe16(c, flags);
    c.push_back(low);
    c.push_back(high);
    return c;
  };
  // Here the file gives the time of one step instead of a rate, and the speed is its inverse:
  // 500000 microseconds make 2 steps a second. The sign of `direction` gives the way, and 0 means
  // off.
  auto ccrt = [](int16_t direction, uint8_t start, uint8_t end, uint32_t seconds, uint32_t micro) {
    std::vector<uint8_t> c;
    PutBe16(c, uint16_t(direction));
    c.push_back(start);
    c.push_back(end);
    PutBe32(c, seconds);
    PutBe32(c, micro);
    // These two bytes bring the chunk to 14, the least the reader accepts for a CCRT.
    PutBe16(c, 0);
    return c;
  };
  f.Add("CRNG", crng(16384, 1, 2, 9));        // 60 a second, on
  f.Add("CRNG", crng(0, 1, 2, 9));            // rate 0: none
  f.Add("CRNG", crng(8192, 3, 9, 9));         // low not below high: none
  f.Add("CCRT", ccrt(-1, 3, 12, 0, 500000));  // 2 a second, reverse
  f.Add("CRNG", crng(4096, 2, 0, 15));        // 15 a second, reverse, off
  f.Add("CCRT", ccrt(0, 1, 4, 2, 0));         // off, half a step a second
  f.Add("CCRT", ccrt(1, 1, 4, 0, 0));         // no time: none
  f.Add("CRNG", {0, 0, 0x40});                // too short: passed over
  f.Add("BODY", std::vector<uint8_t>(8, 0));
  std::string error;
  auto doc = OpenIff(f, error);
  ASSERT_TRUE(doc) << error;
  const std::vector<CycleRange>& c = doc->palettes[0].cycles;
  ASSERT_EQ(c.size(), 4u);
  // Compares whole `CycleRange` values, so any field not set here has to have its default as well.
  auto expect = [](const CycleRange& r, int first, int last, float speed, bool reverse, bool on) {
    CycleRange want;
    want.firstSlot = first;
    want.lastSlot = last;
    want.stepsPerSecond = speed;
    want.reverse = reverse;
    want.enabled = on;
    EXPECT_EQ(r, want) << first << "-" << last << " at " << r.stepsPerSecond;
  };
  expect(c[0], 2, 9, 60.0f, false, true);
  expect(c[1], 3, 12, 2.0f, true, true);
  expect(c[2], 0, 15, 15.0f, true, false);
  expect(c[3], 1, 4, 0.5f, false, false);
}

TEST(IffReader, PixelShapeAndSeeThroughColour) {
  struct Case {
    bool camg;
    uint32_t viewport;
    int xAspect, yAspect;
    int pixelWidth, pixelHeight;
  };
  // Each of the two mode bits stretches the pixel one way, and together they cancel out. With no
  // mode the aspect is reduced: 10:20 becomes 1:2, while 10:11 and 9:1 have a side above 8 and
  // count as square. An aspect of 0 is read as 1, and any mode other than 0, such as 0x1000, makes
  // the reader ignore the aspect.
  const Case cases[] = {
      {true, 0x8000, 10, 11, 1, 2}, {true, 0x4, 10, 11, 2, 1},   {true, 0x8004, 10, 11, 1, 1},
      {false, 0, 10, 20, 1, 2},     {false, 0, 10, 11, 1, 1},    {false, 0, 40, 20, 2, 1},
      {false, 0, 0, 3, 1, 3},       {false, 0, 9, 1, 1, 1},      {true, 0x1000, 10, 20, 1, 1},
  };
  for (const Case& c : cases) {
    IffFile f;
    f.Add("BMHD", Bmhd(8, 1, 1, 0, 0, 0, c.xAspect, c.yAspect));
    if (c.camg) f.Add("CAMG", Be32Bytes(c.viewport));
    f.Add("BODY", {0, 0});
    std::string error;
    auto doc = OpenIff(f, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->mode.pixelWidth, c.pixelWidth) << c.viewport << " " << c.xAspect << ":" << c.yAspect;
    EXPECT_EQ(doc->mode.pixelHeight, c.pixelHeight) << c.viewport << " " << c.xAspect << ":" << c.yAspect;
  }
  // Masking 0 has no see-through colour: the spare entry after the two.
  const int seeThrough[][3] = {{2, 300, 255}, {2, 3, 3}, {0, 3, 2}, {1, 3, 0}};
  // Each row is the masking, the header's transparent number and the see-through number expected.
  // With masking 2 a number of 300 is limited to 255, and the two-colour palette has to grow until
  // that entry exists. With masking 1 the header's number is ignored and 0 stays.
  for (const auto& s : seeThrough) {
    IffFile f;
    f.Add("BMHD", Bmhd(8, 1, 1, s[0], 0, s[1]));
    // One row of 8 pixels is padded to 2 bytes a plane, and masking 1 adds a second plane.
    f.Add("BODY", std::vector<uint8_t>(s[0] == 1 ? 4 : 2, 0));
    std::string error;
    auto doc = OpenIff(f, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->seeThrough, s[2]) << s[0] << " " << s[1];
  }
}

// Two planes and no CMAP give the greys i * 255 / 3, which are 0, 85, 170 and 255. The fifth,
// black entry is the spare see-through one.
TEST(IffReader, GreyRampWithoutColours) {
  IffFile f;
  f.Add("BMHD", Bmhd(8, 1, 2));
  f.Add("BODY", std::vector<uint8_t>(4, 0));
  std::string error;
  auto doc = OpenIff(f, error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->palettes[0].colours,
            (std::vector<Rgb>{{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {255, 255, 255}, {0, 0, 0}}));
  // These greys would all pass as 4-bit Amiga colours (85 is 0x55). The reader has to choose the
  // machine while the colour list is still empty, before it fills in the ramp.
  EXPECT_EQ(doc->system.name, BuiltInSystems().front().name);
}

TEST(IffReader, OddChunksArePaddedAndUnknownOnesPassedOver) {
  const std::vector<uint8_t> numbers = Numbers(9, 2, 3, 5);
  IffFile f;
  // Coming before BMHD, this also shows that the header needn't be the first chunk. If the pad
  // byte weren't skipped, the walk would read every later chunk name one byte off.
  f.Add("ANNO", {'h', 'i', '!'});  // odd: one pad byte follows
  f.Add("BMHD", Bmhd(9, 2, 3));
  f.Add("CMAP", {1, 2, 3, 4, 5, 6, 7});  // two whole colours and a stray byte
  f.Add("BODY", IlbmRows(numbers, 9, 2, 3));
  f.Add("DPI ", {0, 72, 0, 72});
  std::string error;
  auto doc = OpenIff(f, error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->layers[0].pixels, numbers);
  EXPECT_EQ(doc->palettes[0].colours[1], (Rgb{4, 5, 6}));
  // The colours the CMAP lacks are black, as far as the picture's numbers reach.
  const uint8_t highest = *std::max_element(numbers.begin(), numbers.end());
  // If the highest number is 7, the two CMAP colours are lengthened to 8 and the spare entry makes
  // 9. The 2 stands for the CMAP's own colours, which stay even if the pixels don't reach them.
  ASSERT_EQ(doc->PaletteSize(), std::max(2, highest + 1) + 1);  // and the spare see-through entry
  for (int i = 2; i <= highest; ++i) EXPECT_EQ(doc->palettes[0].colours[i], (Rgb{0, 0, 0}));
}

TEST(IffReader, DamagedFilesGiveOneSentence) {
  const std::vector<uint8_t> numbers = Numbers(20, 6, 4, 9);
  const std::vector<uint8_t> good = SmallIlbm(20, 6, 4, numbers).Bytes();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Builds a form from a bare list of chunks, so a case can leave one out or give it a wrong size
  // while the rest of the file stays well formed.
  auto with = [](std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks, std::string type = "ILBM") {
    IffFile f;
    f.type = std::move(type);
    f.chunks = std::move(chunks);
    return f.Bytes();
  };
  // Changes just the length in the FORM header, big-endian, and leaves the chunks as they were.
  // Too small a value cuts BODY off; too large a one has to be limited to the size of the file.
  auto lengthened = [&](uint32_t formLength) {
    std::vector<uint8_t> b = good;
    b[4] = uint8_t(formLength >> 24);
    b[5] = uint8_t(formLength >> 16);
    b[6] = uint8_t(formLength >> 8);
    b[7] = uint8_t(formLength);
    return b;
  };
  // 20 bytes are plenty for 8 x 1 pixels in one plane, which need 2, so those cases fail for the
  // reason they name. At 24 planes the row needs 48 bytes, and the data itself is too short.
  const std::vector<uint8_t> smallBody(20, 0);
  // An empty message means that the file has to open. The order of the reader's checks shows in
  // the sentences: a BODY that crosses the end of the form is not seen at all, so the picture is
  // "incomplete" and not "shorter". In the packed cases 0x81 repeats a byte 128 times, so 4 bytes
  // make at most 256, which is refused before room for the rows is reserved.
  std::vector<Case> cases = {
      {"empty", {}, "That isn't an IFF file."},
      {"eleven bytes", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B'}, "That isn't an IFF file."},
      {"not FORM", {'F', 'O', 'R', 'X', 0, 0, 0, 4, 'I', 'L', 'B', 'M'}, "That isn't an IFF file."},
      {"8SVX", with({}, "8SVX"), "Only IFF ILBM pictures can be opened."},
      {"form too short", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0},
       "The IFF picture is incomplete."},
      {"no BMHD", with({{"BODY", smallBody}}), "The IFF picture is incomplete."},
      {"BMHD too short", with({{"BMHD", std::vector<uint8_t>(19, 1)}, {"BODY", smallBody}}),
       "The IFF picture is incomplete."},
      {"no BODY", with({{"BMHD", Bmhd(8, 1, 1)}}), "The IFF picture is incomplete."},
      {"width 0", with({{"BMHD", Bmhd(0, 1, 1)}, {"BODY", smallBody}}), "The IFF picture is incomplete."},
      {"height 4097", with({{"BMHD", Bmhd(8, 4097, 1)}, {"BODY", smallBody}}), "The IFF picture is incomplete."},
      {"65535 x 65535", with({{"BMHD", Bmhd(65535, 65535, 8, 0, 1)}, {"BODY", smallBody}}),
       "The IFF picture is incomplete."},
      {"BODY past the form's end", lengthened(uint32_t(good.size() - 8 - 10)), "The IFF picture is incomplete."},
      {"form length past the file", lengthened(0x7FFFFFF0), ""},
      {"24 planes with too short a body", with({{"BMHD", Bmhd(8, 1, 24)}, {"BODY", smallBody}}),
       "The IFF picture data is shorter than it should be."},
      {"12 planes", with({{"BMHD", Bmhd(8, 1, 12)}, {"BODY", smallBody}}),
       "Only IFF pictures with 1 to 8, 24 or 32 bitplanes can be opened."},
      {"0 planes", with({{"BMHD", Bmhd(8, 1, 0)}, {"BODY", smallBody}}),
       "Only IFF pictures with 1 to 8, 24 or 32 bitplanes can be opened."},
      {"PBM with HAM", with({{"BMHD", Bmhd(8, 1, 8)}, {"CAMG", Be32Bytes(0x800)}, {"BODY", smallBody}}, "PBM "),
       "This HAM picture has an unusual number of bitplanes (HAM6 and HAM8 are supported)."},
      {"HAM of 5 planes", with({{"BMHD", Bmhd(8, 1, 5)}, {"CAMG", Be32Bytes(0x800)}, {"BODY", smallBody}}),
       "This HAM picture has an unusual number of bitplanes (HAM6 and HAM8 are supported)."},
      {"BODY shorter than BMHD says", with({{"BMHD", Bmhd(64, 64, 4)}, {"BODY", smallBody}}),
       "The IFF picture data is shorter than it should be."},
      {"packed BODY too short", with({{"BMHD", Bmhd(64, 64, 4, 0, 1)}, {"BODY", {0x81, 0, 0x81, 0}}}),
       "The IFF picture data is shorter than it should be."},
      {"4096 x 4096 of 8 planes with a tiny BODY",
       with({{"BMHD", Bmhd(4096, 4096, 8, 1, 1)}, {"BODY", {0x81, 0, 0x81, 0}}}),
       "The IFF picture data is shorter than it should be."},
      {"mask plane missing", with({{"BMHD", Bmhd(16, 1, 1, 1, 0)}, {"BODY", {0, 0}}}),
       "The IFF picture data is shorter than it should be."},
  };
  for (Case& c : cases) {
    std::string error;
    auto doc = ReadNativeBytes(c.bytes, ".lbm", error);
    if (*c.message) {
      EXPECT_FALSE(doc) << c.what;
      EXPECT_EQ(error, c.message) << c.what;
    } else {
      ASSERT_TRUE(doc) << c.what << ": " << error;
      EXPECT_EQ(doc->layers[0].pixels, numbers) << c.what;
    }
  }
}

// Cuts the file at every length short of the whole. A cut inside BODY makes that chunk run past
// the end, so the walk stops and no picture data is found; a picture can still come out when all
// that is lost is the pad byte after an odd BODY.
TEST(IffReader, EveryTruncationEndsInASentenceOrASoundPicture) {
  for (int compression : {0, 1}) {
    const std::vector<uint8_t> good = SmallIlbm(21, 4, 3, Numbers(21, 4, 3, 11), compression).Bytes();
    for (size_t n = 0; n < good.size(); ++n) {
      const std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
      std::string error;
      auto doc = ReadNativeBytes(cut, ".ilbm", error);
      if (doc) {
        EXPECT_EQ(doc->layers[0].pixels.size(), 21u * 4u) << n;
      } else {
        EXPECT_FALSE(error.empty()) << n;
        EXPECT_EQ(error.back(), '.') << n;
      }
    }
  }
}

// --- Degas ---------------------------------------------------------------

std::vector<uint8_t> DegasFile(int resolution, bool compressed, const std::vector<uint16_t>& palette,
                               const std::vector<uint8_t>& numbers) {
  // Indexed by the resolution, as in the reader. All three shapes take the same 32000 bytes: 320 x
  // 200 x 4, 640 x 200 x 2 and 640 x 400 x 1 bits are each 256000.
  static const int kW[3] = {320, 640, 640}, kH[3] = {200, 200, 400}, kP[3] = {4, 2, 1};
  std::vector<uint8_t> out;
  // The low two bits of the first word are the resolution and the top bit says that the data is
  // packed.
  PutBe16(out, uint32_t(resolution) | (compressed ? 0x8000u : 0u));
  // All 16 colour words are written even when fewer are given or used, because the picture data
  // has to begin at byte 34.
  for (int i = 0; i < 16; ++i) PutBe16(out, i < int(palette.size()) ? palette[size_t(i)] : 0);
  // The two forms differ in layout as well as packing: plain data takes one 16-bit word from each
  // plane in turn, while packed data has each plane's part of a row in one piece. The layout
  // therefore has to be settled before the runs are made.
  std::vector<uint8_t> data = DegasData(numbers, kW[resolution], kH[resolution], kP[resolution], compressed);
  if (compressed) data = PackRuns(data);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> CycleBlock(std::vector<uint16_t> left, std::vector<uint16_t> right, std::vector<uint16_t> dir,
                                std::vector<uint16_t> delay) {
  std::vector<uint8_t> b;
  // Writes the four lists one after another, four words each and 0 for those not given, which
  // makes 32 bytes: left at 0, right at 8, direction at 16 and delay at 24.
  for (auto* list : {&left, &right, &dir, &delay})
    for (int i = 0; i < 4; ++i) PutBe16(b, i < int(list->size()) ? (*list)[size_t(i)] : 0);
  return b;
}

TEST(DegasReader, EveryResolutionPlainAndCompressed) {
  static const int kW[3] = {320, 640, 640}, kH[3] = {200, 200, 400}, kP[3] = {4, 2, 1};
  static const char* kMode[3] = {"Low 320", "Medium 640", "High 640"};
  // No word has a bit of 0x888, so the reader takes the 8 levels of the ST, and 0x700 in entry 1
  // becomes full red.
  const std::vector<uint16_t> palette = {0x000, 0x700, 0x070, 0x007, 0x777, 0x123, 0x456, 0x765,
                                         0x001, 0x010, 0x100, 0x111, 0x222, 0x333, 0x444, 0x555};
  for (int res = 0; res < 3; ++res)
    for (bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(kMode[res]) + (compressed ? " compressed" : " plain"));
      const std::vector<uint8_t> numbers = Numbers(kW[res], kH[res], kP[res], uint32_t(res + 1));
      std::string error;
      auto doc = ReadNativeBytes(DegasFile(res, compressed, palette, numbers),
                                 std::string(compressed ? ".pc" : ".pi") + char('1' + res), error);
      ASSERT_TRUE(doc) << error;
      EXPECT_EQ(doc->system.group, "Atari");
      EXPECT_EQ(doc->system.name, "ST");
      EXPECT_EQ(doc->mode.name.compare(0, strlen(kMode[res]), kMode[res]), 0) << doc->mode.name;
      EXPECT_EQ(doc->width, kW[res]);
      EXPECT_EQ(doc->height, kH[res]);
      EXPECT_EQ(doc->layers[0].pixels, numbers);
      // The file has 16 colour words, but only as many as the planes can number are read: 16, 4 or
      // 2, which with the spare entry gives 17, 5 or 3.
      ASSERT_EQ(doc->PaletteSize(), std::max(2, 1 << kP[res]) + 1);  // and the spare see-through entry
      EXPECT_EQ(doc->palettes[0].colours[1], (Rgb{255, 0, 0}));
      // Neither form has anything after its picture data here, so no part of that data may be
      // taken for a cycle block.
      EXPECT_TRUE(doc->palettes[0].cycles.empty());
      EXPECT_FALSE(doc->changed);
    }
}

// One level gives different colours in the two kinds of palette. With 8 levels a blue of 1 is (255
// + 3) / 7 = 36. With 16 levels the bit 8 is the lowest one, so 1 means level 2 and gives 34,
// while 8 means level 1 and gives 17.
TEST(DegasReader, StAndSteLevels) {
  const std::vector<uint8_t> zeros(320 * 200, 0);
  std::string error;
  auto st = ReadNativeBytes(DegasFile(0, false, {0x000, 0x777, 0x001, 0x100}, zeros), ".pi1", error);
  ASSERT_TRUE(st) << error;
  EXPECT_EQ(st->palettes[0].colours[1], (Rgb{255, 255, 255}));
  EXPECT_EQ(st->palettes[0].colours[2], (Rgb{0, 0, 36}));
  // The kind is decided for the whole palette: the 0xFFF in entry 0 turns the 0x777 in entry 1
  // from 255 into level 14, which is 238.
  auto white = ReadNativeBytes(DegasFile(0, false, {0xFFF, 0x777}, zeros), ".pi1", error);
  ASSERT_TRUE(white) << error;
  EXPECT_EQ(white->palettes[0].colours[0], (Rgb{255, 255, 255}));
  EXPECT_EQ(white->palettes[0].colours[1], (Rgb{238, 238, 238}));
  // With a bit of 0x888 anywhere the palette is of 16 levels, the lowest bit on top.
  auto ste = ReadNativeBytes(DegasFile(0, false, {0x000, 0x777, 0x001, 0x800}, zeros), ".pi1", error);
  ASSERT_TRUE(ste) << error;
  EXPECT_EQ(ste->palettes[0].colours[1], (Rgb{238, 238, 238}));
  EXPECT_EQ(ste->palettes[0].colours[2], (Rgb{0, 0, 34}));
  EXPECT_EQ(ste->palettes[0].colours[3], (Rgb{17, 0, 0}));
}

TEST(DegasReader, ColourCycles) {
  const std::vector<uint8_t> numbers = Numbers(320, 200, 4, 8);
  std::vector<uint8_t> plain = DegasFile(0, false, {0x000, 0x777}, numbers);
  // The reader looks for a plain file's cycles at the fixed place 32034, so the block has to be
  // appended exactly there.
  ASSERT_EQ(plain.size(), 32034u);
  // Entry 0 cycles 1..15 forwards; 1 is off; 2 has left not below right; 3 reverse at delay 0.
  const std::vector<uint8_t> block = CycleBlock({1, 2, 5, 3}, {15, 9, 5, 4}, {2, 1, 2, 0}, {120, 0, 0, 0});
  std::string error;
  plain.insert(plain.end(), block.begin(), block.end());
  auto doc = ReadNativeBytes(plain, ".pi1", error);
  ASSERT_TRUE(doc) << error;
  const std::vector<CycleRange>& c = doc->palettes[0].cycles;
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].firstSlot, 1);
  EXPECT_EQ(c[0].lastSlot, 15);
  // The speed is 60 / (128 - delay), so the delay of 120 gives 60 / 8 = 7.5 steps a second.
  EXPECT_FLOAT_EQ(c[0].stepsPerSecond, 7.5f);
  EXPECT_FALSE(c[0].reverse);
  EXPECT_TRUE(c[0].enabled);
  EXPECT_EQ(c[1].firstSlot, 3);
  EXPECT_TRUE(c[1].reverse);
  EXPECT_FLOAT_EQ(c[1].stepsPerSecond, 60.0f / 128.0f);

  // The first entry's right end is past colour 15. Delays of 128 and 0xFFFF are refused because
  // the divisor 128 - delay would be zero or negative. The last one, 127, is the largest delay
  // allowed and gives 60 / 1 steps a second.
  const std::vector<uint8_t> refused = CycleBlock({1, 1, 1, 1}, {16, 15, 4, 4}, {2, 2, 2, 2}, {0, 128, 0xFFFF, 127});
  std::vector<uint8_t> other = DegasFile(0, false, {0x000, 0x777}, numbers);
  other.insert(other.end(), refused.begin(), refused.end());
  doc = ReadNativeBytes(other, ".pi1", error);
  ASSERT_TRUE(doc) << error;
  ASSERT_EQ(doc->palettes[0].cycles.size(), 1u);
  EXPECT_FLOAT_EQ(doc->palettes[0].cycles[0].stepsPerSecond, 60.0f);

  // A compressed file keeps its cycles in its last 32 bytes, read only when
  // they lie wholly after the packed data.
  std::vector<uint8_t> packed = DegasFile(0, true, {0x000, 0x777}, numbers);
  const size_t dataEnd = packed.size();
  packed.insert(packed.end(), block.begin(), block.end());
  doc = ReadNativeBytes(packed, ".pc1", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->palettes[0].cycles.size(), 2u);
  // With 31 bytes after the packed data, the last 32 bytes of the file would begin inside it. The
  // block has to be passed over, but the picture still opens.
  packed.resize(dataEnd + 31);
  doc = ReadNativeBytes(packed, ".pc1", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(doc->palettes[0].cycles.empty());
}

TEST(DegasReader, DamagedFilesGiveOneSentence) {
  const std::vector<uint8_t> numbers = Numbers(320, 200, 4, 4);
  const std::vector<uint8_t> plain = DegasFile(0, false, {}, numbers);
  const std::vector<uint8_t> packed = DegasFile(0, true, {}, numbers);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  std::vector<uint8_t> resolution3 = plain;
  resolution3[1] = 3;
  // The header alone, with the packed bit set. The cases made from it add the beginning of a run,
  // so that unpacking meets the end of the file in the middle of one.
  std::vector<uint8_t> noData(34, 0);
  noData[0] = 0x80;
  const std::vector<uint8_t> repeatsOnly = {0x80, 0, 0, 0};
  std::vector<uint8_t> runEnds = noData;
  runEnds.push_back(0x81);  // a repeat with its byte missing
  std::vector<uint8_t> copyEnds = noData;
  copyEnds.push_back(0x7F);  // a copy of 128 with 2 bytes left
  copyEnds.push_back(1);
  copyEnds.push_back(2);
  const std::vector<Case> cases = {
      {"empty", {}, "That Degas picture is too short."},
      {"33 bytes", std::vector<uint8_t>(33, 0), "That Degas picture is too short."},
      {"resolution 3", resolution3, "That isn't a Degas picture (unknown resolution)."},
      {"no picture data", std::vector<uint8_t>(34, 0), "The Degas picture is incomplete."},
      {"one byte short", std::vector<uint8_t>(plain.begin(), plain.end() - 1), "The Degas picture is incomplete."},
      {"compressed, no data", noData, "The Degas picture is incomplete."},
      {"compressed, repeat cut", runEnds, "The Degas picture is incomplete."},
      {"compressed, copy cut", copyEnds, "The Degas picture is incomplete."},
      {"compressed, cut short", std::vector<uint8_t>(packed.begin(), packed.end() - 1),
       "The Degas picture is incomplete."},
  };
  for (const Case& c : cases) {
    std::string error;
    // The plain files are read under ".pc1" too: the top bit of the first word, not the extension,
    // tells the reader whether the data is packed.
    EXPECT_FALSE(ReadNativeBytes(c.bytes, ".pc1", error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  // Every cut of a small packed file (all zeros: a few repeat runs) ends in
  // the sentence, never a read past its end.
  const std::vector<uint8_t> zeros = DegasFile(2, true, {0x777}, std::vector<uint8_t>(640 * 400, 0));
  // A run of two bytes makes at most 128, so the 32000 bytes take at least 250 runs. Without the
  // last byte the final run makes nothing, and the picture has to be refused.
  for (size_t n = 0; n < zeros.size(); ++n) {
    std::string error;
    EXPECT_FALSE(ReadNativeBytes(std::vector<uint8_t>(zeros.begin(), zeros.begin() + long(n)), ".pc3", error)) << n;
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  // The whole file opens, so the refusals above come from the cuts and not from the file itself.
  EXPECT_TRUE(ReadNativeBytes(zeros, ".pc3", error)) << error;
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Whatever a damaged file gives is a sentence or a sound picture: colour
// numbers and the see-through colour within the palette, layer planes of the
// picture's size.
std::string Unsound(const Document& d) {
  // Gives an empty string for a sound picture and otherwise names the first thing wrong. A
  // true-colour picture has no colour numbers to check, so the size of its plane is enough.
  if (d.IsTrueColour()) return d.layers[0].rgba.size() == d.PixelCount() ? "" : "rgba plane of the wrong size";
  const size_t colours = d.palettes[0].colours.size();
  if (d.layers[0].pixels.size() != d.PixelCount()) return "plane of the wrong size";
  // Anything that draws the picture looks these numbers up in the palette, so a number at or above
  // its size would read past the end.
  for (uint8_t n : d.layers[0].pixels)
    if (n >= colours) return "colour number " + std::to_string(n) + " of " + std::to_string(colours);
  if (d.seeThrough >= colours) return "see-through colour past the palette";
  return "";
}

// Damages five seeds 600 times each. Between them they cover packed and plain ILBM, a mask plane,
// a see-through colour, HAM, the chunky PBM and packed Degas, so that random edits reach the
// different branches of both readers.
TEST(RetroReaders, MutatedFilesGiveASentenceOrASoundPicture) {
  std::vector<std::pair<std::vector<uint8_t>, std::string>> seeds;
  seeds.emplace_back(SmallIlbm(21, 4, 3, Numbers(21, 4, 3, 1), 1, 2).Bytes(), ".iff");
  seeds.emplace_back(SmallIlbm(17, 3, 6, Numbers(17, 3, 6, 2), 0, 1).Bytes(), ".lbm");
  {
    IffFile f = SmallIlbm(9, 2, 6, Numbers(9, 2, 6, 3));
    // Added after BODY, the mode still counts, because the reader walks all the chunks before it
    // decodes any pixels.
    f.Add("CAMG", Be32Bytes(0x800));
    seeds.emplace_back(f.Bytes(), ".ilbm");
  }
  {
    IffFile f;
    f.type = "PBM ";
    // The see-through number 7 is past the two colours of the CMAP below, so even undamaged this
    // file needs its palette lengthened.
    f.Add("BMHD", Bmhd(5, 3, 8, 2, 1, 7));
    f.Add("CMAP", Cmap({0x102030, 0x405060}));
    f.Add("BODY", PackRuns(PbmRows(Numbers(5, 3, 8, 4), 5, 3)));
    seeds.emplace_back(f.Bytes(), ".iff");
  }
  seeds.emplace_back(DegasFile(2, true, {0x777}, Numbers(640, 400, 1, 5)), ".pc3");
  // A fixed start makes every run do the same damage, so the extension and round in a failure
  // message are enough to find the file again.
  uint32_t state = 12345;
  auto random = [&state](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    // Drops the weak low 8 bits of the state. `n` must not be 0, as the remainder would then be
    // undefined.
    return (state >> 8) % n;
  };
  for (const auto& [seed, ext] : seeds)
    for (int round = 0; round < 600; ++round) {
      std::vector<uint8_t> bytes = seed;
      const uint32_t edits = 1 + random(4);
      for (uint32_t e = 0; e < edits; ++e) {
        const uint32_t at = random(uint32_t(bytes.size()));
        // The edits are a random byte, one flipped bit, a cut and a byte set to an extreme. 0x00
        // and 0xFF in a length, size or run byte are likely to reach the reader's limits.
        switch (random(4)) {
          case 0: bytes[at] = uint8_t(random(256)); break;
          case 1: bytes[at] ^= uint8_t(1u << random(8)); break;
          case 2: bytes.resize(at); break;
          default: bytes[at] = random(2) ? 0xFF : 0x00; break;
        }
        // A cut at 0 empties the file, and another edit would then call `random(0)`. The empty
        // file is still given to the reader.
        if (bytes.empty()) break;
      }
      std::string error;
      auto doc = ReadNativeBytes(bytes, ext, error);
      if (doc) {
        EXPECT_EQ(Unsound(*doc), "") << ext << " round " << round;
      } else {
        // An ASSERT and not an EXPECT, because `back()` on the next line may not be called on an
        // empty string.
        ASSERT_FALSE(error.empty()) << ext << " round " << round;
        EXPECT_EQ(error.back(), '.') << error;
      }
    }
}

}  // namespace
}  // namespace qrl
