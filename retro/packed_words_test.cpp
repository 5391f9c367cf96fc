// The word-at-a-time packing, bitplanes and ByteRun1 rows against plain
// versions that take a pixel or a byte at a time, over widths that end inside
// a word, every bit depth and colour numbers up to 255; and the Next banks
// built from them against the same written out pixel by pixel.
#include "retro/packed_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retro/iff_chunks.h"
#include "retro/picture_encoders.h"
#include "retro/screen_helpers.h"
#include "retro/spectrum_encoders.h"

namespace qrl::exporter {
namespace {

// Colour numbers below `colours`, with runs of every length up to 20 among
// noise, from a seed.
std::vector<uint8_t> WordsTestValues(size_t count, uint32_t colours, uint32_t seed) {
  std::vector<uint8_t> values;
  while (values.size() < count) {
    seed = seed * 1664525u + 1013904223u;
    const size_t repeat = (seed >> 28) % 3 == 0 ? 1 + (seed >> 8) % 20 : 1;
    values.insert(values.end(), std::min(repeat, count - values.size()), uint8_t((seed >> 12) % colours));
  }
  return values;
}

// Pixel x in byte x / (8 / bits), the first in the highest bits.
std::vector<uint8_t> PlainPacked(const std::vector<uint8_t>& values, size_t width, int32_t bits) {
  const size_t rowBytes = (width * size_t(bits) + 7) / 8;
  std::vector<uint8_t> out(rowBytes * (width ? values.size() / width : 0), 0);
  for (size_t i = 0; i < out.size() / std::max<size_t>(rowBytes, 1) * width; ++i) {
    const size_t y = i / width, x = i % width;
    const size_t shift = 8 - size_t(bits) * (x % size_t(8 / bits) + 1);
    out[y * rowBytes + x * size_t(bits) / 8] |= uint8_t((values[i] & ((1u << bits) - 1)) << shift);
  }
  return out;
}

// ByteRun1 a byte at a time: the longest run at each place, else a literal
// up to the next place where `minRun` equal bytes start.
std::vector<uint8_t> PlainByteRuns(const std::vector<uint8_t>& row, size_t minRun) {
  std::vector<uint8_t> out;
  const size_t n = row.size();
  const auto runAt = [&](size_t p) {
    if (p + minRun > n) return false;
    for (size_t k = 1; k < minRun; ++k)
      if (row[p + k] != row[p]) return false;
    return true;
  };
  for (size_t p = 0; p < n;) {
    size_t run = 1;
    while (p + run < n && run < 128 && row[p + run] == row[p]) ++run;
    if (run >= minRun) {
      out.push_back(uint8_t(1 - int32_t(run)));
      out.push_back(row[p]);
      p += run;
      continue;
    }
    const size_t start = p;
    do {
      ++p;
    } while (p < n && p - start < 128 && !runAt(p));
    out.push_back(uint8_t(p - start - 1));
    out.insert(out.end(), row.begin() + long(start), row.begin() + long(p));
  }
  return out;
}

TEST(PackedWords, RowsPackLikeOnePixelAtATime) {
  for (int32_t bits : {1, 2, 4, 8})
    for (size_t width = 1; width <= 70; ++width) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " wide");
      const size_t height = 3;
      Image image;
      image.width = int32_t(width);
      image.height = int32_t(height);
      image.pixels = WordsTestValues(width * height, 1u << bits, uint32_t(width * 8 + size_t(bits)));
      std::vector<uint8_t> raw;
      std::string error;
      ASSERT_TRUE(WriteRawPixels(image, bits, raw, error)) << error;
      EXPECT_EQ(raw, PlainPacked(image.pixels, width, bits));

      // Colour numbers up to 255 through the identity map and through one that
      // moves them: the map's value is masked, not the colour number.
      image.pixels = WordsTestValues(width * height, 256, uint32_t(width));
      ColourMap identity{}, moved{};
      std::vector<uint8_t> movedPixels;
      for (size_t i = 0; i < 256; ++i) {
        identity[i] = int32_t(i);
        moved[i] = int32_t((i * 7 + 3) % 256);
      }
      for (uint8_t v : image.pixels) movedPixels.push_back(uint8_t(moved[v]));
      EXPECT_EQ(PackPixels(image, identity, bits), PlainPacked(image.pixels, width, bits));
      EXPECT_EQ(PackPixels(image, moved, bits), PlainPacked(movedPixels, width, bits));
    }
}

TEST(PackedWords, PlaneRowsHoldEachValuesBits) {
  for (int32_t planes = 1; planes <= 8; ++planes)
    for (int32_t width = 0; width <= 40; ++width) {
      const size_t fits = size_t(width + 7) / 8;
      // Exactly the row, padded to whole words, and cut short.
      for (size_t rowBytes : {fits, 2 * ((size_t(width) + 15) / 16) + 2, fits / 2}) {
        SCOPED_TRACE(::testing::Message() << planes << " planes, " << width << " wide, " << rowBytes << " bytes");
        const std::vector<uint8_t> values = WordsTestValues(size_t(width), 1u << planes, uint32_t(width + planes));
        std::vector<uint8_t> all(size_t(planes) * rowBytes, 0xAA), one;
        iff::PlaneRows(values.data(), width, planes, rowBytes, all.data());
        for (int32_t plane = 0; plane < planes; ++plane) {
          std::vector<uint8_t> plain(rowBytes, 0);
          for (size_t x = 0; x < size_t(width) && x / 8 < rowBytes; ++x)
            if ((values[x] >> plane) & 1) plain[x / 8] |= uint8_t(0x80 >> (x % 8));
          EXPECT_EQ(std::vector<uint8_t>(all.begin() + long(size_t(plane) * rowBytes),
                                         all.begin() + long(size_t(plane + 1) * rowBytes)),
                    plain)
              << "plane " << plane;
          iff::PlaneRow(values.data(), width, plane, rowBytes, one);
          EXPECT_EQ(one, plain) << "plane " << plane << " alone";
        }
      }
    }
}

TEST(PackedWords, ByteRunsLikeOneByteAtATime) {
  // Every short length, then longer rows whose literals and runs are cut at
  // 128 bytes.
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 300; length += length < 70 ? 1 : 37) lengths.push_back(length);
  lengths.insert(lengths.end(), {1023, 1024, 1025, 2000});
  for (size_t minRun : {1, 2, 3, 4})
    for (uint32_t colours : {1u, 2u, 3u, 256u})
      for (size_t length : lengths) {
        SCOPED_TRACE(::testing::Message() << "runs of " << minRun << ", " << colours << " values, " << length
                                          << " bytes");
        const std::vector<uint8_t> row = WordsTestValues(length, colours, uint32_t(length * 5 + colours));
        std::vector<uint8_t> out = {0x55};  // appended to
        iff::ByteRuns(row, out, minRun);
        const std::vector<uint8_t> plain = PlainByteRuns(row, minRun);
        ASSERT_EQ(out.front(), 0x55);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 1, out.end()), plain);
        EXPECT_LE(plain.size(), iff::ByteRunsRoom(length, minRun));
      }
}

TEST(PackedWords, NextBanksLikeOnePixelAtATime) {
  std::vector<uint8_t> out;
  std::string error;
  for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{320, 256}, {640, 256}}) {
    SCOPED_TRACE(::testing::Message() << "Layer 2 " << size.first);
    Image image;
    image.width = size.first;
    image.height = size.second;
    image.pixels = WordsTestValues(size_t(size.first) * 256, size.first == 640 ? 16 : 256, 11);
    ASSERT_TRUE(WriteNextLayer2(image, out, error)) << error;
    std::vector<uint8_t> plain(81920);
    const size_t perByte = size.first == 640 ? 2 : 1;
    for (size_t y = 0; y < 256; ++y)
      for (size_t x = 0; x < 320; ++x) {
        const uint8_t* p = image.pixels.data() + y * size_t(size.first) + x * perByte;
        plain[x * 256 + y] = perByte == 2 ? uint8_t(p[0] << 4 | p[1]) : p[0];
      }
    EXPECT_EQ(out, plain);
  }

  for (bool fourBit : {false, true})
    for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{16, 16}, {48, 32}, {32, 64}}) {
      SCOPED_TRACE(::testing::Message() << "sprites " << size.first << " x " << size.second
                                        << (fourBit ? " 4-bit" : ""));
      Image image;
      image.width = size.first;
      image.height = size.second;
      image.pixels = WordsTestValues(size_t(size.first * size.second), fourBit ? 16 : 256, 5);
      ASSERT_TRUE(WriteNextSprites(image, fourBit, out, error)) << error;
      std::vector<uint8_t> plain;
      for (int32_t top = 0; top < size.second; top += 16)
        for (int32_t left = 0; left < size.first; left += 16)
          for (int32_t y = top; y < top + 16; ++y)
            for (int32_t x = left; x < left + 16; x += fourBit ? 2 : 1) {
              const uint8_t* p = image.pixels.data() + size_t(y * size.first + x);
              plain.push_back(fourBit ? uint8_t(p[0] << 4 | p[1]) : p[0]);
            }
      EXPECT_EQ(out, plain);
    }

  // Tiles from a list as long as the set and from one that stops early (read
  // as colour 0 past its end).
  for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{8, 8}, {24, 16}, {21, 19}})
    for (size_t shortBy : {size_t(0), size_t(size.first - 2)}) {
      SCOPED_TRACE(::testing::Message() << "tiles " << size.first << " x " << size.second << " short by " << shortBy);
      const int32_t w = size.first, h = size.second;
      std::vector<uint8_t> pixels = WordsTestValues(size_t(w * (h / 8 * 8)) - shortBy, 16, 9);
      ASSERT_TRUE(WriteNextTiles(pixels, w, h, out, error)) << error;
      std::vector<uint8_t> plain;
      const auto at = [&](int32_t x, int32_t y) {
        const size_t i = size_t(y * w + x);
        return i < pixels.size() ? pixels[i] : uint8_t(0);
      };
      for (int32_t top = 0; top + 8 <= h; top += 8)
        for (int32_t left = 0; left + 8 <= w; left += 8)
          for (int32_t y = top; y < top + 8; ++y)
            for (int32_t x = left; x < left + 8; x += 2) plain.push_back(uint8_t(at(x, y) << 4 | at(x + 1, y)));
      EXPECT_EQ(out, plain);
    }
}

}  // namespace
}  // namespace qrl::exporter
