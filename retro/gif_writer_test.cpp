// The GIF writer: the blocks of the file and the LZW code stream checked on
// small cases, the animation and colour-cycling builders over documents, and
// the files it writes decoded by Pillow, ImageMagick and gifsicle.
#include "retro/gif_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "palette/colour_cycle.h"
#include "retro/picture_encoders.h"

namespace qrl::exporter {
namespace {

using qrl::testing::Quoted;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;

// ---- Reading our files back, block by block ----

struct GifImageRead {
  bool control = false;   // a graphic control block came before it
  uint8_t controlPacked = 0;
  int32_t delay = -1;     // hundredths of a second
  int32_t seeThroughIndex = -1;  // the index byte of the control block
  int32_t left = -1, top = -1, width = 0, height = 0;
  uint8_t packed = 0;
  std::vector<Rgb> localTable;
  int32_t codeSize = 0;
  std::vector<uint8_t> data;  // the data sub-blocks' bytes joined
};

struct GifFileRead {
  std::string error;  // empty when the whole file was walked to its trailer
  int32_t width = 0, height = 0;
  uint8_t packed = 0;
  std::vector<Rgb> globalTable;
  int32_t loopBlocks = 0;  // NETSCAPE2.0 blocks asking to loop for ever
  std::vector<GifImageRead> images;
};

GifFileRead GifWalk(const std::vector<uint8_t>& f) {
  GifFileRead r;
  size_t at = 0;
  const auto need = [&](size_t n) { return at + n <= f.size(); };
  const auto u16 = [&](size_t p) { return int32_t(f[p] | f[p + 1] << 8); };
  const auto table = [&](int32_t bits, std::vector<Rgb>& out) {
    const size_t n = size_t(2) << bits;
    if (!need(n * 3)) return false;
    for (size_t k = 0; k < n; ++k) out.push_back(Rgb{f[at + 3 * k], f[at + 3 * k + 1], f[at + 3 * k + 2]});
    at += n * 3;
    return true;
  };
  if (!need(13) || std::string(f.begin(), f.begin() + 6) != "GIF89a") return r.error = "no GIF89a header", r;
  r.width = u16(6), r.height = u16(8), r.packed = f[10];
  at = 13;
  if ((r.packed & 0x80) && !table(r.packed & 7, r.globalTable)) return r.error = "short global table", r;
  GifImageRead pending;
  for (;;) {
    if (!need(1)) return r.error = "no trailer", r;
    const uint8_t mark = f[at++];
    if (mark == 0x3B) break;
    if (mark == 0x21) {
      if (!need(2)) return r.error = "short extension", r;
      const uint8_t label = f[at++];
      if (label == 0xF9) {
        if (!need(6) || f[at] != 4 || f[at + 5] != 0) return r.error = "bad control block", r;
        pending.control = true;
        pending.controlPacked = f[at + 1];
        pending.delay = u16(at + 2);
        pending.seeThroughIndex = f[at + 4];
        at += 6;
        continue;
      }
      if (label == 0xFF && need(17) && f[at] == 11 && std::string(f.begin() + long(at) + 1, f.begin() + long(at) + 12) ==
                                                            "NETSCAPE2.0") {
        if (f[at + 12] == 3 && f[at + 13] == 1 && u16(at + 14) == 0 && f[at + 16] == 0) ++r.loopBlocks;
      }
      while (need(1) && f[at] != 0) at += size_t(f[at]) + 1;
      if (!need(1)) return r.error = "extension runs past the end", r;
      ++at;
      continue;
    }
    if (mark != 0x2C) return r.error = "unknown block " + std::to_string(mark), r;
    if (!need(9)) return r.error = "short image descriptor", r;
    GifImageRead image = pending;
    pending = GifImageRead{};
    image.left = u16(at), image.top = u16(at + 2), image.width = u16(at + 4), image.height = u16(at + 6);
    image.packed = f[at + 8];
    at += 9;
    if ((image.packed & 0x80) && !table(image.packed & 7, image.localTable)) return r.error = "short local table", r;
    if (!need(1)) return r.error = "no code size", r;
    image.codeSize = f[at++];
    for (;;) {
      if (!need(1)) return r.error = "data runs past the end", r;
      const size_t n = f[at++];
      if (n == 0) break;
      if (!need(n)) return r.error = "sub-block runs past the end", r;
      image.data.insert(image.data.end(), f.begin() + long(at), f.begin() + long(at + n));
      at += n;
    }
    r.images.push_back(std::move(image));
  }
  if (at != f.size()) r.error = "bytes after the trailer";
  return r;
}

// A plain LZW decoder that reads every code up to the end code, as a strict
// player does: the codes with the width each was read at, and the pixels.
struct GifCodeRead {
  uint32_t code;
  int32_t width;
};
struct GifDecoded {
  std::string error;  // empty when the stream decoded to its end code
  std::vector<uint8_t> pixels;
  std::vector<GifCodeRead> codes;
};

GifDecoded GifDecodeStream(const std::vector<uint8_t>& data, int32_t m) {
  GifDecoded d;
  const uint32_t clear = 1u << m, end = clear + 1;
  std::vector<uint16_t> prefix(4096);
  std::vector<uint8_t> suffix(4096), stack;
  for (uint32_t c = 0; c < clear; ++c) suffix[c] = uint8_t(c);
  uint32_t next = clear + 2;
  int32_t width = m + 1;
  int64_t previous = -1;
  size_t bit = 0;
  for (;;) {
    if (bit + size_t(width) > data.size() * 8) return d.error = "the data ends before the end code", d;
    uint32_t code = 0;
    for (int32_t k = 0; k < width; ++k, ++bit) code |= uint32_t((data[bit / 8] >> (bit % 8)) & 1) << k;
    d.codes.push_back({code, width});
    if (code == clear) {
      next = clear + 2, width = m + 1, previous = -1;
      continue;
    }
    if (code == end) return d;
    if (previous < 0) {
      if (code >= clear) return d.error = "a first code of " + std::to_string(code), d;
      d.pixels.push_back(uint8_t(code));
      previous = code;
      continue;
    }
    if (code > next || (code == next && next >= 4096)) return d.error = "code " + std::to_string(code) + " past the table", d;
    const uint32_t walk = code == next ? uint32_t(previous) : code;
    stack.clear();
    for (uint32_t c = walk; ; c = prefix[c]) {
      stack.push_back(suffix[c]);
      if (c < clear) break;
    }
    const uint8_t head = stack.back();
    d.pixels.insert(d.pixels.end(), stack.rbegin(), stack.rend());
    if (code == next) d.pixels.push_back(head);
    if (next < 4096) {
      prefix[next] = uint16_t(previous);
      suffix[next] = head;
      ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
    previous = code;
  }
}

// What a strict player shows, frame after frame, run through `loops` times
// without clearing the screen between runs: each pixel 0xFF000000 | its
// colour as 0xBBGGRR, or 0 where the screen is see-through. `shown` is
// called with every frame's index and the screen after it.
void GifPlay(const std::vector<uint8_t>& bytes, int32_t loops,
             const std::function<void(size_t, const std::vector<uint32_t>&)>& shown) {
  const GifFileRead r = GifWalk(bytes);
  ASSERT_EQ(r.error, "");
  std::vector<uint32_t> screen(size_t(r.width) * size_t(r.height), 0);
  for (int32_t loop = 0; loop < loops; ++loop)
    for (size_t j = 0; j < r.images.size(); ++j) {
      const GifImageRead& im = r.images[j];
      SCOPED_TRACE("frame " + std::to_string(j));
      ASSERT_LE(im.left + im.width, r.width);
      ASSERT_LE(im.top + im.height, r.height);
      const GifDecoded d = GifDecodeStream(im.data, im.codeSize);
      ASSERT_EQ(d.error, "");
      ASSERT_EQ(d.pixels.size(), size_t(im.width) * size_t(im.height));
      const std::vector<Rgb>& table = im.localTable.empty() ? r.globalTable : im.localTable;
      const int32_t clear = im.control && (im.controlPacked & 1) ? im.seeThroughIndex : -1;
      for (int32_t y = 0; y < im.height; ++y)
        for (int32_t x = 0; x < im.width; ++x) {
          const uint8_t n = d.pixels[size_t(y) * size_t(im.width) + size_t(x)];
          if (int32_t(n) == clear) continue;
          ASSERT_LT(n, table.size());
          const Rgb c = table[n];
          screen[size_t(im.top + y) * size_t(r.width) + size_t(im.left + x)] =
              0xFF000000u | uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
        }
      shown(j, screen);
      const int32_t disposal = (im.controlPacked >> 2) & 7;
      ASSERT_LE(disposal, 2);  // 0 and 1 leave the frame in place
      if (disposal == 2)
        for (int32_t y = 0; y < im.height; ++y)
          std::fill_n(screen.begin() + long(im.top + y) * r.width + im.left, im.width, 0u);
    }
}

// What a frame of colour numbers should look like, as GifPlay gives it.
uint32_t GifLook(uint8_t n, const std::vector<Rgb>& colours, int32_t seeThrough) {
  if (int32_t(n) == seeThrough) return 0;
  const Rgb c = n < colours.size() ? colours[n] : Rgb{0, 0, 0};
  return 0xFF000000u | uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
}
std::vector<uint32_t> GifLooks(const std::vector<uint8_t>& frame, const std::vector<Rgb>& colours,
                               int32_t seeThrough) {
  std::vector<uint32_t> v;
  for (uint8_t n : frame) v.push_back(GifLook(n, colours, seeThrough));
  return v;
}

// ---- Pictures ----

std::vector<uint8_t> GifNoise(size_t n, uint32_t seed, uint32_t colours) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(((seed = seed * 1664525u + 1013904223u) >> 16) % colours);
  return v;
}

std::vector<Rgb> GifRamp(size_t n, uint8_t tint) {
  std::vector<Rgb> p;
  for (size_t k = 0; k < n; ++k) p.push_back(Rgb{uint8_t(k * 37), uint8_t(255 - k * 11), uint8_t(tint + k * 5)});
  return p;
}

// A sprite of colours 2..5 moving over a checked ground of colours 0 and 1.
std::vector<uint8_t> GifSpriteFrame(int32_t w, int32_t h, int32_t step) {
  std::vector<uint8_t> v(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = x - 3 * step - 2, sy = y - 2 * step - 1;
      const bool sprite = sx >= 0 && sx < 9 && sy >= 0 && sy < 7;
      v[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sprite ? 2 + (sx + sy + step) % 4 : (x / 4 + y / 4) % 2);
    }
  return v;
}

std::unique_ptr<Document> GifDocument(int32_t w, int32_t h, const std::vector<std::vector<uint8_t>>& frames,
                                      const std::vector<int32_t>& durations, const std::vector<Rgb>& palette) {
  ScreenMode mode;
  mode.width = w;
  mode.height = h;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->palettes[0].colours = palette;
  for (size_t f = 1; f < frames.size(); ++f) d->AddFrame(int32_t(f), false);
  for (size_t f = 0; f < frames.size(); ++f) {
    d->SetCurrentFrame(int32_t(f));
    d->layers[0].pixels = frames[f];
    d->frames[f].duration = durations[f];
  }
  d->SetCurrentFrame(0);
  return d;
}

// ---- The LZW code stream ----

// Hand-worked streams. Four pixels of colour 0 are clear, 0, 6, 0 at 3
// bits; a decoder reading the last 0 adds code 7 and widens to 4 bits, so
// the closing clear code is 4 bits wide and the end code 3. Two pixels give
// clear, 0, 0 and the closing codes at 3 bits; no pixels at all give the two
// clear codes and the end code.
TEST(GifLzw, HandWorkedStreams) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    int32_t codeSize;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {"four zeros", {0, 0, 0, 0}, 2, {2, 3, 0x84, 0x41, 0x05, 0}},
      {"two zeros", {0, 0}, 2, {2, 2, 0x04, 0x58, 0}},
      {"no pixels", {}, 2, {2, 2, 0x64, 0x01, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {0xAA};
    GifLzw(c.pixels, c.codeSize, out);
    std::vector<uint8_t> expected = {0xAA};
    expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(out, expected) << c.name;
  }
}

// Pictures of every code size and of every kind of table use decode back to
// themselves through a strict decoder that reads to the end code; the data
// comes in full 255-byte sub-blocks with one shorter last block.
TEST(GifLzw, StreamsDecodeToTheirPixels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
    int32_t codeSize;
  };
  std::vector<uint8_t> oneColour(100000, 3), ramps(70000), stripes(50000);
  for (size_t i = 0; i < ramps.size(); ++i) ramps[i] = uint8_t((i / 3) % 256);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t((i % 317) < 150 ? 1 : 2);
  const std::vector<Case> cases = {
      {"one pixel", {1}, 2},
      {"one colour, 100,000 pixels", oneColour, 2},
      {"noise of 2 colours", GifNoise(30000, 1, 2), 2},
      {"noise of 16 colours", GifNoise(40000, 2, 16), 4},
      {"noise of 256 colours", GifNoise(60000, 3, 256), 8},
      {"noise of 32 colours at code size 8", GifNoise(20000, 4, 32), 8},
      {"ramps", ramps, 8},
      {"stripes", stripes, 2},
  };
  std::vector<Case> all = cases;
  // Every length of two runs of noise, so that the last code lands on each
  // width's last entry, and (the 256 colours fill the dictionary at pixel
  // 3,947) on the dictionary's last code and either side of it.
  for (size_t n = 1; n <= 600; ++n) all.push_back({"4 colours", GifNoise(n, 20, 4), 2});
  for (size_t n = 3900; n <= 4000; ++n) all.push_back({"256 colours", GifNoise(n, 21, 256), 8});
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.pixels.size()) + " pixels");
    std::vector<uint8_t> out;
    GifLzw(c.pixels, c.codeSize, out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], c.codeSize);
    std::vector<uint8_t> data;
    std::vector<size_t> blocks;
    size_t at = 1;
    while (at < out.size() && out[at] != 0) {
      blocks.push_back(out[at]);
      data.insert(data.end(), out.begin() + long(at) + 1, out.begin() + long(at + 1 + out[at]));
      at += size_t(out[at]) + 1;
    }
    EXPECT_EQ(at, out.size() - 1) << "the terminator ends the data";
    for (size_t b = 0; b + 1 < blocks.size(); ++b) ASSERT_EQ(blocks[b], 255u) << "block " << b;
    const GifDecoded d = GifDecodeStream(data, c.codeSize);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pixels, c.pixels);
    ASSERT_GE(d.codes.size(), 2u);
    EXPECT_EQ(d.codes[d.codes.size() - 2].code, 1u << c.codeSize) << "a clear code before the end code";
  }
}

// One colour over 100,000 pixels needs only some 450 codes, each a run one
// longer than the one before; over 8,500,000 pixels the dictionary fills,
// and the writer clears it with a 12-bit clear code once every code from 6
// to 4,095 has been given out, then starts again at 3 bits.
TEST(GifLzw, FullDictionaryIsClearedAtTwelveBits) {
  struct Case {
    size_t pixels;
    size_t clears;
  };
  for (const Case c : {Case{100000, 2}, Case{8500000, 3}}) {
    SCOPED_TRACE(c.pixels);
    const std::vector<uint8_t> pixels(c.pixels, 0);
    std::vector<uint8_t> out;
    GifLzw(pixels, 2, out);
    std::vector<uint8_t> data;
    for (size_t at = 1; out[at] != 0; at += size_t(out[at]) + 1)
      data.insert(data.end(), out.begin() + long(at) + 1, out.begin() + long(at + 1 + out[at]));
    const GifDecoded d = GifDecodeStream(data, 2);
    ASSERT_EQ(d.error, "");
    EXPECT_TRUE(d.pixels == pixels);
    std::vector<size_t> clears;
    int32_t widest = 0;
    for (size_t k = 0; k < d.codes.size(); ++k) {
      if (d.codes[k].code == 4) clears.push_back(k);
      widest = std::max(widest, d.codes[k].width);
    }
    ASSERT_EQ(clears.size(), c.clears);
    EXPECT_EQ(clears.front(), 0u);
    EXPECT_EQ(clears.back(), d.codes.size() - 2);
    if (c.clears == 2) {
      EXPECT_EQ(widest, 9);
      continue;
    }
    EXPECT_EQ(d.codes[clears[1]].width, 12);
    EXPECT_EQ(clears[1], 1u + (4095 - 6 + 1));
    EXPECT_EQ(d.codes[clears[1] + 1].width, 3);
  }
}

// ---- The file ----

// The header, tables, control blocks and descriptors for a table of cases.
TEST(WriteGif, BlocksOfTheFile) {
  struct Case {
    const char* name;
    int32_t frames;
    std::vector<int32_t> delays;  // ms
    size_t paletteSize;
    uint8_t highest;  // the highest colour number drawn
    int32_t palettes;
    int32_t seeThrough;
    // What the file holds:
    int32_t bits;
    std::vector<int32_t> hundredths;
  };
  const std::vector<Case> cases = {
      {"one frame", 1, {370}, 4, 3, 1, -1, 2, {37}},
      {"short delays", 4, {0, 14, 15, 100}, 4, 3, 1, -1, 2, {2, 2, 2, 10}},
      {"long and odd delays", 3, {-40, 700000, 25}, 4, 3, 1, -1, 2, {2, 65535, 3}},
      {"two colours", 1, {100}, 2, 1, 1, -1, 1, {10}},
      {"one colour", 1, {100}, 1, 0, 1, -1, 1, {10}},
      {"17 colours", 2, {100, 100}, 17, 16, 1, 5, 5, {10, 10}},
      {"colour numbers past the palette", 1, {100}, 2, 200, 1, -1, 8, {10}},
      {"a palette longer than 256", 1, {100}, 300, 3, 1, -1, 8, {10}},
      {"tables of their own", 4, {50, 50, 50, 50}, 8, 7, 3, 0, 3, {5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t w = 13, h = 7;
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t f = 0; f < c.frames; ++f) {
      std::vector<uint8_t> px = GifNoise(size_t(w * h), uint32_t(f + 1), uint32_t(c.highest) + 1);
      px[size_t(f)] = c.highest;
      frames.push_back(px);
    }
    std::vector<std::vector<Rgb>> palettes;
    for (int32_t p = 0; p < c.palettes; ++p) palettes.push_back(GifRamp(c.paletteSize, uint8_t(p * 60)));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteGif(w, h, frames, c.delays, palettes, c.seeThrough, out, error));
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.packed, 0x80 | (c.bits - 1) << 4 | (c.bits - 1));
    EXPECT_EQ(out[11], 0);
    EXPECT_EQ(out[12], 0);
    const auto tableOf = [&](const std::vector<Rgb>& colours) {
      std::vector<Rgb> t(size_t(1) << c.bits, Rgb{0, 0, 0});
      for (size_t k = 0; k < t.size() && k < colours.size(); ++k) t[k] = colours[k];
      return t;
    };
    EXPECT_EQ(r.globalTable, tableOf(palettes[0]));
    EXPECT_EQ(r.loopBlocks, c.frames > 1 ? 1 : 0);
    ASSERT_EQ(r.images.size(), size_t(c.frames));
    for (int32_t f = 0; f < c.frames; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const GifImageRead& im = r.images[size_t(f)];
      ASSERT_TRUE(im.control);
      EXPECT_EQ(im.controlPacked, c.seeThrough >= 0 ? 0x09 : 0x08);
      EXPECT_EQ(im.seeThroughIndex, c.seeThrough >= 0 ? c.seeThrough : 0);
      EXPECT_EQ(im.delay, c.hundredths[size_t(f)]);
      EXPECT_EQ(im.left, 0);
      EXPECT_EQ(im.top, 0);
      EXPECT_EQ(im.width, w);
      EXPECT_EQ(im.height, h);
      const bool local = c.palettes > 1 && f > 0;
      EXPECT_EQ(im.packed, local ? 0x80 | (c.bits - 1) : 0);
      if (local) {
        EXPECT_EQ(im.localTable, tableOf(palettes[size_t(std::min(f, c.palettes - 1))]));
      }
      EXPECT_EQ(im.codeSize, std::max(c.bits, 2));
      const GifDecoded d = GifDecodeStream(im.data, im.codeSize);
      EXPECT_EQ(d.error, "");
      EXPECT_EQ(d.pixels, frames[size_t(f)]);
    }
  }
}

TEST(WriteGif, SizesOutsideAGifAreRefused) {
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 5}, {5, 0}, {65536, 1}, {1, 65536}, {-3, 4}}) {
    std::vector<uint8_t> out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(WriteGif(w, h, {std::vector<uint8_t>(5, 0)}, {100}, {GifRamp(2, 0)}, -1, out, error)) << w << "x" << h;
    EXPECT_EQ(error, "The image is too large for a GIF.");
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  }
  // The widest a GIF allows is written.
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(WriteGif(65535, 1, {std::vector<uint8_t>(65535, 1)}, {100}, {GifRamp(2, 0)}, -1, out, error));
  EXPECT_EQ(GifWalk(out).error, "");
}

// ---- The document's frames ----

TEST(WriteAnimatedGif, FramesDurationsAndPalettes) {
  const int32_t w = 24, h = 16;
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t f = 0; f < 3; ++f) pictures.push_back(GifSpriteFrame(w, h, f));
  auto d = GifDocument(w, h, pictures, {40, 120, 1000}, GifRamp(6, 0));
  d->AddPalette("Second", 0);
  d->palettes[1].colours = GifRamp(6, 200);

  struct Case {
    const char* name;
    bool ownPalettes;  // frame 2 has colours of its own
    int32_t paletteSet;
    int32_t transparent;
    std::vector<std::vector<Rgb>> tables;  // the colours each frame shows
  };
  std::vector<Rgb> own = {{9, 9, 9}};  // one colour: padded to two with black
  const std::vector<Case> cases = {
      {"one palette", false, 0, -1, {GifRamp(6, 0), GifRamp(6, 0), GifRamp(6, 0)}},
      {"the second set", false, 1, 4, {GifRamp(6, 200), GifRamp(6, 200), GifRamp(6, 200)}},
      {"a set past the last", false, 9, -1, {GifRamp(6, 200), GifRamp(6, 200), GifRamp(6, 200)}},
      {"frames' own colours", true, 0, -1, {GifRamp(6, 0), GifRamp(6, 0), {{9, 9, 9}, {0, 0, 0}}}},
      {"own colours with a negative set", true, -2, -1, {GifRamp(6, 0), GifRamp(6, 0), {{9, 9, 9}, {0, 0, 0}}}},
      {"own colours but the second set", true, 1, -1, {GifRamp(6, 200), GifRamp(6, 200), GifRamp(6, 200)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d->frames[2].hasPalette = c.ownPalettes;
    d->frames[2].palette = c.ownPalettes ? own : std::vector<Rgb>{};
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteAnimatedGif(*d, 1, c.paletteSet, c.transparent, out, error)) << error;
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.loopBlocks, 1);
    ASSERT_EQ(r.images.size(), 3u);
    const std::vector<int32_t> delays = {4, 12, 100};
    GifPlay(out, 2, [&](size_t f, const std::vector<uint32_t>& screen) {
      EXPECT_EQ(screen, GifLooks(pictures[f], c.tables[f], c.transparent)) << "frame " << f;
    });
    for (size_t f = 0; f < 3; ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const GifImageRead& im = r.images[f];
      EXPECT_EQ(im.delay, delays[f]);
      if (f == 0) {
        // The first frame is whole, with the picture's see-through colour.
        EXPECT_EQ(im.controlPacked & 1, c.transparent >= 0 ? 1 : 0);
        EXPECT_EQ(im.seeThroughIndex, std::max(c.transparent, 0));
        EXPECT_EQ(GifDecodeStream(im.data, im.codeSize).pixels, pictures[f]);
      } else if (c.tables[f] == c.tables[f - 1] && c.transparent < 0) {
        // The others only where the sprite moved, unless their colours
        // changed or the sprite's see-through pixels made the frame before
        // clear the whole picture.
        EXPECT_LT(im.width * im.height, w * h / 2);
      }
      const std::vector<Rgb>& shown = f > 0 && c.ownPalettes && c.paletteSet <= 0 ? im.localTable : r.globalTable;
      EXPECT_EQ(!im.localTable.empty(), f > 0 && c.ownPalettes && c.paletteSet <= 0);
      ASSERT_GE(shown.size(), c.tables[f].size());
      EXPECT_EQ(std::vector<Rgb>(shown.begin(), shown.begin() + long(c.tables[f].size())), c.tables[f]);
    }
  }
}

// One frame: a still picture, no looping block, the frame's duration kept;
// layers left out of the mask do not show.
TEST(WriteAnimatedGif, OneFrameIsAStillPicture) {
  auto d = GifDocument(5, 3, {std::vector<uint8_t>(15, 1)}, {330}, GifRamp(4, 0));
  d->AddLayer("Top");
  d->layers[1].pixels.assign(15, 3);
  for (const auto& [mask, colour] : std::vector<std::pair<uint32_t, uint8_t>>{{1u, 1}, {3u, 3}}) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteAnimatedGif(*d, mask, 0, -1, out, error));
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.loopBlocks, 0);
    ASSERT_EQ(r.images.size(), 1u);
    EXPECT_EQ(r.images[0].delay, 33);
    EXPECT_EQ(GifDecodeStream(r.images[0].data, r.images[0].codeSize).pixels, std::vector<uint8_t>(15, colour));
  }
}

// An animation too large to flatten whole is written in parts, frame by
// frame here; a colour number past the palette in the second frame still
// sets the tables' size, as it would with the frames all in memory. Each
// frame after the first, planned from the frames on either side, clears
// what the next shows see-through, also the last before the first again.
TEST(WriteAnimatedGif, LargeAnimationsAreWrittenInParts) {
  const int32_t w = 8192, h = 4100;
  const size_t n = size_t(w) * size_t(h);
  std::vector<uint8_t> a(n), b(n), row(static_cast<size_t>(w));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) row[size_t(x)] = uint8_t((y / 64 + x / 64) % 4);
    std::copy(row.begin(), row.end(), a.begin() + long(y) * w);
    std::fill_n(b.begin() + long(y) * w, w, uint8_t((y / 32) % 3));
  }
  b[n / 2] = 200;
  const std::vector<Rgb> colours = GifRamp(4, 0);
  auto d = GifDocument(w, h, {a, b, a}, {100, 200, 300}, colours);
  // Merged, the numbers are renumbered in each part as it is flattened: 0-3,
  // and 200 (past the palette, black) as 4, in a table of 8.
  for (const auto& [seeThrough, merge] : {std::pair{-1, false}, std::pair{1, false}, std::pair{1, true}}) {
    SCOPED_TRACE("see-through " + std::to_string(seeThrough) + (merge ? ", merged" : ""));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteAnimatedGif(*d, 1, 0, seeThrough, out, error, merge)) << error;
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.packed & 7, merge ? 2 : 7);
    ASSERT_EQ(r.images.size(), 3u);
    EXPECT_EQ(r.images[1].delay, 20);
    // Codes start from the fewest bits the frame's colour numbers need,
    // though the table has 256 entries.
    EXPECT_EQ(r.images[0].codeSize, 2);
    GifPlay(out, 2, [&](size_t f, const std::vector<uint32_t>& screen) {
      const std::vector<uint8_t>& frame = f == 1 ? b : a;
      size_t wrong = 0;
      for (size_t p = 0; p < n; ++p) wrong += screen[p] != GifLook(frame[p], colours, seeThrough);
      EXPECT_EQ(wrong, 0u) << "frame " << f;
    });
  }
}

// ---- Colour cycling ----

CycleRange GifCycle(int32_t first, int32_t last, float stepsPerSecond, bool smooth = false) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = stepsPerSecond;
  r.smooth = smooth;
  return r;
}

TEST(WriteCyclingGif, StepsFramesAndPalettes) {
  struct Case {
    const char* name;
    std::vector<CycleRange> ranges;
    size_t frames;
    int32_t hundredths;
  };
  CycleRange fifty = GifCycle(0, 3, 1.0f);
  fifty.framesPerStep = 1;  // 50 steps a second on a 50 Hz display: 20 ms
  CycleRange off = GifCycle(0, 31, 100.0f);
  off.enabled = false;
  const std::vector<Case> cases = {
      {"4 steps a second over 8 slots", {GifCycle(8, 15, 4.0f)}, 8, 25},
      {"100 steps a second over 8 slots", {GifCycle(0, 7, 100.0f)}, 4, 2},
      {"200 steps a second: 20 ms steps", {GifCycle(0, 7, 200.0f)}, 2, 2},
      {"display frames a step", {fifty}, 4, 2},
      {"the longest loop counts", {GifCycle(0, 3, 10.0f), GifCycle(4, 23, 4.0f)}, 50, 10},
      {"at most 256 frames", {GifCycle(0, 1, 100.0f), GifCycle(2, 101, 5.0f)}, 256, 2},
      {"smooth blends step every 40 ms", {GifCycle(0, 7, 4.0f, true)}, 50, 4},
      {"switched-off ranges do not count", {off, GifCycle(8, 15, 4.0f)}, 8, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = GifDocument(16, 8, {GifNoise(128, 5, 32)}, {100}, GifRamp(32, 0));
    d->palettes[0].cycles = c.ranges;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(WriteCyclingGif(*d, 1, 0, 7, out, error)) << error;
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.images.size(), c.frames);
    const double step = c.hundredths / 100.0;
    for (size_t j = 0; j < c.frames; ++j) {
      SCOPED_TRACE("frame " + std::to_string(j));
      const GifImageRead& im = r.images[j];
      EXPECT_EQ(im.delay, c.hundredths);
      EXPECT_EQ(im.controlPacked & 1, 1);
      EXPECT_EQ(im.seeThroughIndex, 7);
      EXPECT_EQ(j == 0 ? r.globalTable : im.localTable, CyclePaletteAt(d->palettes[0], double(j) * step));
    }
    // Every frame shows the picture in its colours; after the first, only
    // the pixels whose colour changed are written.
    EXPECT_EQ(GifDecodeStream(r.images[0].data, r.images[0].codeSize).pixels, d->layers[0].pixels);
    GifPlay(out, 2, [&](size_t j, const std::vector<uint32_t>& screen) {
      EXPECT_EQ(screen, GifLooks(d->layers[0].pixels, CyclePaletteAt(d->palettes[0], double(j) * step), 7))
          << "frame " << j;
    });
  }
}

TEST(WriteCyclingGif, PalettesWithoutMovingRangesAreRefused) {
  CycleRange off = GifCycle(0, 7, 4.0f), still = GifCycle(0, 7, 0.0f), single = GifCycle(3, 3, 4.0f);
  off.enabled = false;
  for (const std::vector<CycleRange>& ranges : {std::vector<CycleRange>{}, {off}, {still, single}}) {
    auto d = GifDocument(4, 4, {std::vector<uint8_t>(16, 0)}, {100}, GifRamp(8, 0));
    d->palettes[0].cycles = ranges;
    std::vector<uint8_t> out = {7};
    std::string error;
    EXPECT_FALSE(WriteCyclingGif(*d, 1, 0, -1, out, error));
    EXPECT_EQ(error, "This palette has no colour cycling ranges switched on.");
    EXPECT_EQ(out, std::vector<uint8_t>{7});
  }
  // The chosen set's ranges count, clamped to the sets there are.
  auto d = GifDocument(4, 4, {std::vector<uint8_t>(16, 0)}, {100}, GifRamp(8, 0));
  d->AddPalette("Cycling", 0);
  d->palettes[1].cycles = {GifCycle(0, 7, 4.0f)};
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_FALSE(WriteCyclingGif(*d, 1, 0, -1, out, error));
  EXPECT_TRUE(WriteCyclingGif(*d, 1, 5, -1, out, error)) << error;
}

// ---- Outside judges ----

bool GifHave(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

constexpr const char* kGifMagick = "/usr/local/bin/convert";
constexpr const char* kGifPython = "/usr/bin/python3";

std::vector<uint8_t> GifFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> GifHex(const std::string& hex) {
  std::vector<uint8_t> v(hex.size() / 2);
  for (size_t k = 0; k < v.size(); ++k) v[k] = uint8_t(std::stoi(hex.substr(2 * k, 2), nullptr, 16));
  return v;
}

// A file we wrote and what it is meant to show: each frame's colour numbers,
// the colours of the table each frame uses, the delays in hundredths.
struct GifMeant {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<Rgb>> tables;  // as written: 2^bits colours
  std::vector<int32_t> hundredths;
  std::vector<bool> local;  // the frame carries a table of its own
  int32_t seeThrough = -1;
  std::filesystem::path path;
};

// Writes the file through WriteGif and keeps what it should show.
GifMeant GifMake(const std::string& name, int32_t w, int32_t h, std::vector<std::vector<uint8_t>> frames,
                 const std::vector<int32_t>& ms, const std::vector<std::vector<Rgb>>& palettes, int32_t seeThrough,
                 const TempFolder& dir) {
  GifMeant m;
  m.name = name;
  m.width = w, m.height = h, m.seeThrough = seeThrough;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WriteGif(w, h, frames, ms, palettes, seeThrough, bytes, error)) << name << ": " << error;
  const GifFileRead r = GifWalk(bytes);
  for (size_t j = 0; j < frames.size(); ++j) {
    std::vector<Rgb> t = palettes[j > 0 && palettes.size() > 1 ? std::min(j, palettes.size() - 1) : 0];
    t.resize(r.globalTable.size(), Rgb{0, 0, 0});
    m.tables.push_back(t);
    m.local.push_back(j > 0 && palettes.size() > 1);
    m.hundredths.push_back(std::clamp((ms[j] + 5) / 10, 2, 65535));
  }
  m.frames = std::move(frames);
  m.path = dir / (name + ".gif");
  std::ofstream(m.path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return m;
}

class GifJudges : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempFolder>("gif_writer");
    const TempFolder& dir = *dir_;
    const int32_t w = 40, h = 30;
    std::vector<std::vector<uint8_t>> sprite;
    for (int32_t f = 0; f < 4; ++f) sprite.push_back(GifSpriteFrame(w, h, f));
    files_.push_back(GifMake("two_colours", 37, 23, {GifNoise(37 * 23, 9, 2)}, {100}, {{{255, 0, 0}, {0, 0, 255}}}, -1, dir));
    files_.push_back(GifMake("seventeen_see_through", 33, 21, {GifNoise(33 * 21, 10, 17)}, {100}, {GifRamp(17, 3)}, 5, dir));
    files_.push_back(GifMake("four_durations", w, h, sprite, {20, 150, 70, 1000}, {GifRamp(6, 90)}, -1, dir));
    files_.push_back(GifMake("own_tables", w, h, sprite, {50, 60, 70, 80},
                             {GifRamp(8, 0), GifRamp(8, 100), GifRamp(8, 200)}, 1, dir));
    files_.push_back(GifMake("one_colour_100000", 400, 250, {std::vector<uint8_t>(100000, 2)}, {100}, {GifRamp(4, 0)}, -1, dir));
    files_.push_back(GifMake("noise_256", 97, 61, {GifNoise(97 * 61, 11, 256), GifNoise(97 * 61, 12, 256)}, {30, 40},
                             {GifRamp(256, 7)}, 200, dir));
    files_.push_back(GifMake("one_pixel", 1, 1, {{1}}, {100}, {{{1, 2, 3}, {4, 5, 6}}}, -1, dir));
    files_.push_back(GifMake("four_zeros", 2, 2, {std::vector<uint8_t>(4, 0)}, {100}, {{{1, 2, 3}, {4, 5, 6}}}, -1, dir));
  }

  std::unique_ptr<TempFolder> dir_;
  std::vector<GifMeant> files_;
};

// Pillow reads every frame to the colour numbers written (frames that use
// the global table) or to their colours in the frame's own table, keeps the
// see-through colour, the durations and the disposal.
TEST_F(GifJudges, PillowReadsTheColourNumbersAndDurations) {
  if (!GifHave(std::string(kGifPython) + " -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
  std::string command = std::string(kGifPython) + " " + QRL_SOURCE_DIR + "/retro/tests/gif_frames_pillow.py";
  for (const GifMeant& m : files_) command += " " + Quoted(m.path);
  const std::string text = RunCommand(command + " 2>&1");
  json::Value all;
  ASSERT_TRUE(json::Parse(text, all)) << text;
  ASSERT_EQ(all.items.size(), files_.size());
  for (size_t i = 0; i < files_.size(); ++i) {
    const GifMeant& m = files_[i];
    const json::Value& v = all.items[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(v.GetNumber("width", 0), m.width);
    EXPECT_EQ(v.GetNumber("height", 0), m.height);
    EXPECT_EQ(v.GetNumber("loop", -1), m.frames.size() > 1 ? 0 : -1);
    const json::Value* frames = v.Find("frames");
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->items.size(), m.frames.size());
    for (size_t j = 0; j < m.frames.size(); ++j) {
      SCOPED_TRACE("frame " + std::to_string(j));
      const json::Value& f = frames->items[j];
      EXPECT_EQ(f.GetNumber("duration", -1), m.hundredths[j] * 10);
      EXPECT_EQ(f.GetNumber("disposal", -1), 2);
      const std::string mode = f.GetString("mode", "");
      const std::vector<uint8_t> pixels = GifHex(f.GetString("pixels", ""));
      const std::vector<uint8_t>& ours = m.frames[j];
      if (mode == "P") {
        EXPECT_EQ(pixels, ours);
        EXPECT_EQ(f.GetNumber("transparency", -1), m.seeThrough);
        const std::vector<uint8_t> palette = GifHex(f.GetString("palette", ""));
        ASSERT_GE(palette.size(), m.tables[j].size() * 3);
        for (size_t k = 0; k < m.tables[j].size(); ++k)
          EXPECT_EQ((Rgb{palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]}), m.tables[j][k]) << "colour " << k;
        continue;
      }
      const size_t channels = mode == "RGBA" ? 4 : 3;
      ASSERT_TRUE(mode == "RGB" || mode == "RGBA") << mode;
      ASSERT_EQ(pixels.size(), ours.size() * channels);
      int32_t wrong = 0;
      for (size_t p = 0; p < ours.size(); ++p) {
        const uint8_t* c = &pixels[p * channels];
        const bool clear = channels == 4 && c[3] == 0;
        const bool same = int32_t(ours[p]) == m.seeThrough ? channels == 4 && clear
                                                           : !clear && Rgb{c[0], c[1], c[2]} == m.tables[j][ours[p]];
        if (!same && wrong++ == 0) ADD_FAILURE() << "pixel " << p << " number " << int(ours[p]);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// The 4-frame animation keeps its four durations through Pillow exactly.
TEST_F(GifJudges, FourDurationsRoundTripThroughPillow) {
  if (!GifHave(std::string(kGifPython) + " -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
  const std::string text = RunCommand(std::string(kGifPython) + " -c \"from PIL import Image, ImageSequence; "
                                      "print([f.info['duration'] for f in ImageSequence.Iterator(Image.open('" +
                                      files_[2].path.string() + "'))])\"");
  EXPECT_EQ(text, "[20, 150, 70, 1000]\n");
}

// ImageMagick shows every frame in the colours of its table, the see-through
// colour clear, with the delays and the background disposal written.
TEST_F(GifJudges, MagickShowsTheColoursDelaysAndDisposal) {
  if (!GifHave(std::string(kGifMagick) + " -version")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  for (const GifMeant& m : files_) {
    SCOPED_TRACE(m.name);
    const std::filesystem::path out = dir_->path() / ("magick_" + m.name);
    std::filesystem::create_directories(out);
    int32_t status = 0;
    const std::string log = RunCommand(std::string(kGifMagick) + " " + Quoted(m.path) + " -format '%T %D\\n' -write " +
                                           Quoted("info:" + (out / "info.txt").string()) + " -coalesce " +
                                           Quoted(out / "f_%d.rgba") + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log, "");
    std::ifstream info(out / "info.txt");
    std::vector<int32_t> delays;
    std::string disposal;
    for (int32_t delay; info >> delay >> disposal;) {
      delays.push_back(delay);
      EXPECT_EQ(disposal, "Background");
    }
    EXPECT_EQ(delays, m.hundredths);
    for (size_t j = 0; j < m.frames.size(); ++j) {
      SCOPED_TRACE("frame " + std::to_string(j));
      const std::vector<uint8_t> rgba = GifFileBytes(out / ("f_" + std::to_string(j) + ".rgba"));
      ASSERT_EQ(rgba.size(), m.frames[j].size() * 4);
      int32_t wrong = 0;
      for (size_t p = 0; p < m.frames[j].size(); ++p) {
        const uint8_t* c = &rgba[p * 4];
        const uint8_t n = m.frames[j][p];
        const bool same = int32_t(n) == m.seeThrough ? c[3] == 0 : c[3] == 255 && Rgb{c[0], c[1], c[2]} == m.tables[j][n];
        if (!same && wrong++ == 0) ADD_FAILURE() << "pixel " << p << " number " << int(n);
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

// gifsicle reads each file without a warning and lists the images, their
// delays, the background disposal, the see-through colour, the local tables
// and the loop.
TEST_F(GifJudges, GifsicleListsDelaysAndDisposal) {
  if (!GifHave("gifsicle --version")) GTEST_SKIP() << "gifsicle is not installed";
  for (const GifMeant& m : files_) {
    SCOPED_TRACE(m.name);
    int32_t status = 0;
    const std::string warnings = RunCommand("gifsicle --info " + Quoted(m.path) + " 2>&1 >/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(warnings, "");
    const std::string text = RunCommand("gifsicle --info " + Quoted(m.path) + " 2>/dev/null");
    std::string expected = "* " + m.path.string() + " " + std::to_string(m.frames.size()) +
                           (m.frames.size() == 1 ? " image\n" : " images\n");
    expected += "  logical screen " + std::to_string(m.width) + "x" + std::to_string(m.height) + "\n";
    expected += "  global color table [" + std::to_string(m.tables[0].size()) + "]\n";
    expected += "  background 0\n";
    if (m.frames.size() > 1) expected += "  loop forever\n";
    for (size_t j = 0; j < m.frames.size(); ++j) {
      expected += "  + image #" + std::to_string(j) + " " + std::to_string(m.width) + "x" + std::to_string(m.height);
      if (m.seeThrough >= 0) expected += " transparent " + std::to_string(m.seeThrough);
      expected += "\n";
      if (m.local[j]) expected += "    local color table [" + std::to_string(m.tables[j].size()) + "]\n";
      char delay[64];
      std::snprintf(delay, sizeof delay, "    disposal background delay %d.%02ds\n", m.hundredths[j] / 100,
                    m.hundredths[j] % 100);
      expected += delay;
    }
    EXPECT_EQ(text, expected);
  }
}

// ---- Animations written as what changed ----

// Documents whose animations change in part from frame to frame, each with
// what every frame should show.
struct GifAnimationCase {
  std::string name;
  std::unique_ptr<Document> document;
  int32_t seeThrough = -1;
  bool partial = true;  // the frames after the first are written in part, the file smaller than whole frames
  double cycleStep = 0;  // for a colour-cycling file: seconds a frame, else 0
  bool merge = false;    // equal colours merged, the colour numbers renumbered
};

size_t GifCaseFrames(const GifAnimationCase& c) {
  return c.cycleStep > 0 ? size_t(std::lround(1.0 / c.cycleStep)) : c.document->frames.size();
}

bool GifCaseWrite(const GifAnimationCase& c, std::vector<uint8_t>& bytes, std::string& error) {
  return c.cycleStep > 0 ? WriteCyclingGif(*c.document, 1, 0, c.seeThrough, bytes, error)
                         : WriteAnimatedGif(*c.document, 1, 0, c.seeThrough, bytes, error, c.merge);
}

// A sprite of colours 2..5 moving over a checked ground of colours 0 and 1,
// frames in `steps`; the last step of -1 moves the sprite off the picture.
std::vector<std::vector<uint8_t>> GifSpriteSteps(int32_t w, int32_t h, const std::vector<int32_t>& steps) {
  std::vector<std::vector<uint8_t>> frames;
  for (int32_t step : steps) frames.push_back(GifSpriteFrame(w, h, step));
  return frames;
}

std::vector<GifAnimationCase> GifAnimationCases() {
  std::vector<GifAnimationCase> cases;
  const int32_t w = 40, h = 30;
  cases.push_back({"moving sprite", GifDocument(w, h, GifSpriteSteps(w, h, {0, 1, 2, 3}), {30, 40, 50, 60},
                                                GifRamp(6, 90)), -1});
  // Colour 0 see-through: the sprite uncovers see-through ground as it
  // moves, so each frame clears itself after it, and the next is whole; a
  // frame shown twice changes nothing.
  cases.push_back({"see-through ground", GifDocument(w, h, GifSpriteSteps(w, h, {0, 1, 1, 2, 3}),
                                                     {30, 40, 50, 60, 70}, GifRamp(6, 90)), 0, false});
  {
    auto d = GifDocument(w, h, GifSpriteSteps(w, h, {0, 1, 2, 3}), {30, 40, 50, 60}, GifRamp(6, 90));
    d->frames[2].hasPalette = true;
    d->frames[2].palette = GifRamp(6, 250);
    cases.push_back({"frames' own colours", std::move(d), 0, false});
  }
  {
    // Two colours, both among the changed pixels: no number is left over
    // for the pixels that stay, which are then written as they are.
    std::vector<std::vector<uint8_t>> frames = {GifNoise(37 * 23, 9, 2)};
    for (int32_t f = 1; f < 3; ++f) {
      frames.push_back(frames.back());
      for (int32_t y = 5; y < 12; ++y)
        for (int32_t x = 3 * f; x < 3 * f + 9; ++x) frames.back()[size_t(y) * 37 + size_t(x)] ^= uint8_t((x + y) % 3 != 0);
    }
    cases.push_back({"two colours all used", GifDocument(37, 23, frames, {100, 100, 100}, {{255, 0, 0}, {0, 0, 255}}),
                     -1});
  }
  {
    // The first frame is see-through at the top left, which the next two
    // cover; the last changes only at the bottom right, but must still
    // clear the top left before the first frame shows again.
    std::vector<uint8_t> first(size_t(w) * h, 1);
    for (int32_t y = 0; y < 6; ++y) std::fill_n(first.begin() + long(y) * w, 6, uint8_t(0));
    std::vector<uint8_t> second = first;
    for (int32_t y = 0; y < 6; ++y) std::fill_n(second.begin() + long(y) * w, 6, uint8_t(2));
    std::vector<uint8_t> third = second;
    third[size_t(h - 2) * w + size_t(w - 3)] = 3;
    cases.push_back({"the last frame clears for the first", GifDocument(w, h, {first, second, third}, {50, 50, 50},
                                                                        GifRamp(4, 9)), 0});
  }
  {
    // Noise above stripes, large enough that the dictionary fills within a
    // frame and is then kept or cleared; the next frames change noisy bands
    // whose rows keep many pixels, in runs and alone.
    const int32_t nw = 200, nh = 150;
    std::vector<uint8_t> first = GifNoise(size_t(nw) * nh, 5, 12);
    for (int32_t y = nh / 2; y < nh; ++y)
      for (int32_t x = 0; x < nw; ++x) first[size_t(y) * nw + size_t(x)] = uint8_t((x / 7 + y / 5) % 3);
    std::vector<std::vector<uint8_t>> frames = {first};
    for (uint32_t f = 1; f < 3; ++f) {
      frames.push_back(frames.back());
      const std::vector<uint8_t> noise = GifNoise(size_t(nw) * nh, 40 + f, 12);
      for (size_t i = size_t(nw) * 20 * f; i < size_t(nw) * (60 + 40 * f); ++i)
        if (noise[i] < 5) frames.back()[i] = noise[i];
    }
    cases.push_back({"a dictionary that fills", GifDocument(nw, nh, frames, {40, 40, 40}, GifRamp(16, 3)), -1});
  }
  {
    // Colour cycling, a loop of one second in steps of 0.25: some colours
    // move, the others stay.
    auto d = GifDocument(24, 12, {GifSpriteFrame(24, 12, 0)}, {100}, GifRamp(12, 40));
    d->palettes[0].cycles = {GifCycle(2, 5, 4.0f), GifCycle(0, 1, 2.0f)};
    GifAnimationCase c{"colour cycling", std::move(d), -1, false};
    c.cycleStep = 0.25;
    cases.push_back(std::move(c));
  }
  {
    // Equal colours: 3 looks as 1 and 5 as the see-through 0, while 4 looks
    // as 2 only until frame 2 brings colours of its own.
    std::vector<Rgb> colours = GifRamp(6, 90);
    colours[3] = colours[1];
    colours[5] = colours[0];
    colours[4] = colours[2];
    auto d = GifDocument(w, h, GifSpriteSteps(w, h, {0, 1, 2, 3}), {30, 40, 50, 60}, colours);
    cases.push_back({"equal colours", std::make_unique<Document>(*d), 0, false});
    d->frames[2].hasPalette = true;
    d->frames[2].palette = colours;
    d->frames[2].palette[4] = Rgb{1, 2, 3};
    cases.push_back({"equal colours until a frame's own", std::move(d), -1});
  }
  // Every animation once more with its equal colours merged.
  const size_t plain = cases.size();
  for (size_t i = 0; i < plain; ++i) {
    if (cases[i].cycleStep > 0) continue;
    GifAnimationCase merged{cases[i].name + ", merged", std::make_unique<Document>(*cases[i].document),
                            cases[i].seeThrough, cases[i].partial};
    merged.merge = true;
    cases.push_back(std::move(merged));
  }
  return cases;
}

// Frame f of a case as it should show.
std::vector<uint32_t> GifCaseLooks(const GifAnimationCase& c, int32_t f) {
  if (c.cycleStep > 0)
    return GifLooks(c.document->FlattenFrame(0, 1), CyclePaletteAt(c.document->palettes[0], f * c.cycleStep),
                    c.seeThrough);
  return GifLooks(c.document->FlattenFrame(f, 1), c.document->FramePalette(f), c.seeThrough);
}

// Each frame after the first is only the rectangle that changed, and a
// player shows every frame, over two runs of the loop, as the document's
// frame in its colours; the file is smaller than whole frames.
TEST(WriteAnimatedGif, FramesAreWrittenAsTheirChanges) {
  for (const GifAnimationCase& c : GifAnimationCases()) {
    SCOPED_TRACE(c.name);
    const Document& d = *c.document;
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(GifCaseWrite(c, out, error)) << error;
    const GifFileRead r = GifWalk(out);
    ASSERT_EQ(r.images.size(), GifCaseFrames(c));
    EXPECT_EQ(r.images[0].width * r.images[0].height, d.width * d.height);
    for (size_t f = 1; f < r.images.size() && c.partial; ++f)
      EXPECT_LT(r.images[f].width * r.images[f].height, d.width * d.height) << "frame " << f;
    GifPlay(out, 2, [&](size_t f, const std::vector<uint32_t>& screen) {
      EXPECT_EQ(screen, GifCaseLooks(c, int32_t(f))) << "frame " << f;
    });
    std::vector<std::vector<uint8_t>> whole;
    for (size_t f = 0; f < d.frames.size(); ++f) whole.push_back(d.FlattenFrame(int32_t(f), 1));
    // Without a see-through colour, the one that keeps pixels is a number no
    // frame has, so that a reader taking it for the picture's finds none.
    for (size_t f = 0; f < r.images.size() && c.seeThrough < 0 && !c.merge; ++f) {
      if (!(r.images[f].controlPacked & 1)) continue;
      for (const std::vector<uint8_t>& frame : whole)
        EXPECT_EQ(std::count(frame.begin(), frame.end(), uint8_t(r.images[f].seeThroughIndex)), 0) << "frame " << f;
    }
    std::vector<uint8_t> plain;
    ASSERT_TRUE(WriteGif(d.width, d.height, whole, std::vector<int32_t>(whole.size(), 100), {d.palettes[0].colours},
                         c.seeThrough, plain, error));
    if (c.partial) {
      EXPECT_LT(out.size(), plain.size());
    }
  }
}

// By default a reader gets the document's colour numbers back, even where
// many look the same; merged, the numbers that look the same become one, the
// unused ones go, and the rest are numbered from 0 in their order, the
// see-through colour kept apart: a smaller table, narrower codes and a
// smaller file that shows the same frames.
TEST(WriteAnimatedGif, MergingEqualColoursRenumbers) {
  const int32_t w = 40, h = 30;
  std::vector<std::vector<uint8_t>> frames = GifSpriteSteps(w, h, {0, 1, 2});
  for (std::vector<uint8_t>& frame : frames)
    for (uint8_t& p : frame) p = uint8_t(p * 40 + 3);  // 3, 43, 83, 123, 163, 203
  std::vector<Rgb> colours(256, Rgb{255, 255, 255});
  colours[3] = Rgb{10, 20, 30};
  colours[43] = Rgb{255, 255, 255};  // the see-through colour, though it looks as white does
  colours[83] = Rgb{0, 0, 0};
  auto d = GifDocument(w, h, frames, {50, 50, 50}, colours);
  std::vector<uint8_t> kept, merged;
  std::string error;
  ASSERT_TRUE(WriteAnimatedGif(*d, 1, 0, 43, kept, error)) << error;
  ASSERT_TRUE(WriteAnimatedGif(*d, 1, 0, 43, merged, error, true)) << error;
  const GifFileRead k = GifWalk(kept), m = GifWalk(merged);
  ASSERT_EQ(k.error, "");
  ASSERT_EQ(m.error, "");
  EXPECT_EQ(k.globalTable.size(), 256u);
  EXPECT_EQ(GifDecodeStream(k.images[0].data, k.images[0].codeSize).pixels, frames[0]);
  EXPECT_EQ(k.images[0].seeThroughIndex, 43);
  // 3 -> 0, 43 -> 1 (see-through), 83 -> 2, and 123, 163, 203 (all white) -> 3.
  const uint8_t to[] = {0, 1, 2, 3, 3, 3};
  std::vector<uint8_t> renumbered = frames[0];
  for (uint8_t& p : renumbered) p = to[(p - 3) / 40];
  EXPECT_EQ(m.globalTable.size(), 4u);
  EXPECT_EQ(std::vector<Rgb>(m.globalTable.begin(), m.globalTable.end()),
            (std::vector<Rgb>{{10, 20, 30}, {255, 255, 255}, {0, 0, 0}, {255, 255, 255}}));
  EXPECT_EQ(m.images[0].codeSize, 2);
  EXPECT_EQ(m.images[0].seeThroughIndex, 1);
  EXPECT_EQ(GifDecodeStream(m.images[0].data, m.images[0].codeSize).pixels, renumbered);
  EXPECT_LT(merged.size(), kept.size());
  GifPlay(merged, 2, [&](size_t f, const std::vector<uint32_t>& screen) {
    EXPECT_EQ(screen, GifLooks(frames[f], colours, 43)) << "frame " << f;
  });
}

// After the first frame, numbers that look the same are one: a frame that
// only trades a white for another changes nothing, and the pixels a frame
// writes take the lowest number of their looks that the animation has, so
// that its codes start from the bits those need. The first frame keeps its
// numbers.
TEST(WriteAnimatedGif, LaterFramesWriteEqualColoursAsOne) {
  const int32_t w = 24, h = 16;
  std::vector<Rgb> colours(256, Rgb{255, 255, 255});
  colours[3] = Rgb{10, 20, 30};
  colours[9] = Rgb{0, 0, 0};
  std::vector<uint8_t> first(size_t(w) * h, 200);
  first[0] = 5;  // a white that stays
  for (int32_t x = 2; x < 8; ++x) first[size_t(4) * w + size_t(x)] = 3;
  // The next frames: the ground another white, and a black block that moves
  // one pixel right.
  std::vector<std::vector<uint8_t>> frames = {first};
  for (int32_t f = 1; f < 3; ++f) {
    std::vector<uint8_t> next = first;
    std::replace(next.begin() + 1, next.end(), uint8_t(200), uint8_t(f == 1 ? 250 : 180));
    for (int32_t y = 10; y < 12; ++y)
      for (int32_t x = 10 + f; x < 12 + f; ++x) next[size_t(y) * w + size_t(x)] = 9;
    frames.push_back(std::move(next));
  }
  auto d = GifDocument(w, h, frames, {50, 50, 50}, colours);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(WriteAnimatedGif(*d, 1, 0, -1, out, error)) << error;
  const GifFileRead r = GifWalk(out);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.images.size(), 3u);
  EXPECT_EQ(GifDecodeStream(r.images[0].data, r.images[0].codeSize).pixels, frames[0]);
  EXPECT_EQ(r.images[1].width * r.images[1].height, 4);
  EXPECT_EQ(r.images[2].width * r.images[2].height, 6);
  EXPECT_EQ(r.images[2].codeSize, 4);
  const std::vector<uint8_t> written = GifDecodeStream(r.images[2].data, r.images[2].codeSize).pixels;
  EXPECT_EQ(std::count(written.begin(), written.end(), uint8_t(5)), 2) << "the white uncovered";
  GifPlay(out, 2, [&](size_t f, const std::vector<uint32_t>& screen) {
    EXPECT_EQ(screen, GifLooks(frames[f], colours, -1)) << "frame " << f;
  });
}

class GifAnimationJudges : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempFolder>("gif_changes");
    cases_ = GifAnimationCases();
    for (const GifAnimationCase& c : cases_) {
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(GifCaseWrite(c, bytes, error)) << error;
      paths_.push_back(dir_->path() / ("animation_" + std::to_string(paths_.size()) + ".gif"));
      std::ofstream(paths_.back(), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
  }

  std::unique_ptr<TempFolder> dir_;
  std::vector<GifAnimationCase> cases_;
  std::vector<std::filesystem::path> paths_;
};

// Pillow shows every frame of every animation as the document's frame, see-
// through pixels clear, with its duration and the loop.
TEST_F(GifAnimationJudges, PillowShowsTheDocumentsFrames) {
  if (!GifHave(std::string(kGifPython) + " -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
  std::string command = std::string(kGifPython) + " " + QRL_SOURCE_DIR + "/retro/tests/gif_shown_pillow.py";
  for (const std::filesystem::path& path : paths_) command += " " + Quoted(path);
  const std::string text = RunCommand(command + " 2>&1");
  json::Value all;
  ASSERT_TRUE(json::Parse(text, all)) << text;
  ASSERT_EQ(all.items.size(), cases_.size());
  for (size_t i = 0; i < cases_.size(); ++i) {
    const GifAnimationCase& c = cases_[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(all.items[i].GetNumber("loop", -1), 0);
    const json::Value* frames = all.items[i].Find("frames");
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->items.size(), GifCaseFrames(c));
    for (size_t f = 0; f < frames->items.size(); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      const int32_t ms = c.cycleStep > 0 ? int32_t(std::lround(c.cycleStep * 1000)) : c.document->frames[f].duration;
      EXPECT_EQ(frames->items[f].GetNumber("duration", -1), std::max((ms + 5) / 10, 2) * 10);
      const std::vector<uint8_t> rgba = GifHex(frames->items[f].GetString("rgba", ""));
      const std::vector<uint32_t> looks = GifCaseLooks(c, int32_t(f));
      ASSERT_EQ(rgba.size(), looks.size() * 4);
      size_t wrong = 0;
      for (size_t p = 0; p < looks.size(); ++p) {
        const uint32_t pillow = uint32_t(rgba[4 * p]) | uint32_t(rgba[4 * p + 1]) << 8 |
                                uint32_t(rgba[4 * p + 2]) << 16 | uint32_t(rgba[4 * p + 3]) << 24;
        if (pillow != looks[p] && wrong++ == 0) ADD_FAILURE() << "pixel " << p;
      }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// gifsicle, undoing the changes (--unoptimize) and writing every frame as a
// file of its own (--explode), gives whole frames that show the document's
// frames, without a warning. (It undoes changes only over one table of
// colours, so the frames' tables are first joined into one, --colors=255,
// which keeps every colour of these few.)
TEST_F(GifAnimationJudges, GifsicleExplodesToTheDocumentsFrames) {
  if (!GifHave("gifsicle --version")) GTEST_SKIP() << "gifsicle is not installed";
  for (size_t i = 0; i < cases_.size(); ++i) {
    const GifAnimationCase& c = cases_[i];
    SCOPED_TRACE(c.name);
    const std::filesystem::path prefix = dir_->path() / ("exploded_" + std::to_string(i));
    int32_t status = 0;
    const std::string log =
        RunCommand("gifsicle --colors=255 " + Quoted(paths_[i]) + " | gifsicle --unoptimize --explode -o " +
                       Quoted(prefix) + " 2>&1",
                   &status);
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log, "");
    for (size_t f = 0; f < GifCaseFrames(c); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, ".%03zu", f);
      const std::vector<uint8_t> bytes = GifFileBytes(prefix.string() + suffix);
      ASSERT_FALSE(bytes.empty());
      GifPlay(bytes, 1, [&](size_t, const std::vector<uint32_t>& screen) {
        EXPECT_EQ(screen, GifCaseLooks(c, int32_t(f)));
      });
    }
  }
}

}  // namespace
}  // namespace qrl::exporter
