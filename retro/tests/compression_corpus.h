#pragma once
// Inputs shaped like what the Mega Drive compressions are given in a level:
// 4-bit tile art, plane maps of 16-bit tile words, chunk layouts, plus random
// bytes, runs and sizes on either side of the formats' limits. Shared by the
// compression tests and the compression benchmark; every input is made from a
// fixed seed, so it is the same on every run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qrl::testing {

using CorpusBytes = std::vector<uint8_t>;

struct CorpusInput {
  std::string name;
  CorpusBytes bytes;
};

// `tiles` 8 x 8 tiles of 4-bit pixels (32 bytes each, a row of 4 bytes, the
// left pixel in the high nibble): ground with a few shades, bricks, sky with
// an odd cloud, outlines, and empty tiles, the way level art is drawn.
inline CorpusBytes CorpusTileArt(size_t tiles, uint32_t seed) {
  std::mt19937 rng(seed);
  CorpusBytes out;
  out.reserve(tiles * 32);
  for (size_t t = 0; t < tiles; ++t) {
    const uint32_t kind = rng() % 6;
    const uint32_t base = 1 + rng() % 14;
    for (uint32_t y = 0; y < 8; ++y) {
      for (uint32_t x = 0; x < 8; x += 2) {
        uint32_t px[2];
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t xx = x + k;
          uint32_t c = 0;
          switch (kind) {
            case 0: c = 0; break;                                          // empty
            case 1: c = y < 2 ? base : (y < 4 ? base + 1 : 2); break;      // grass over soil
            case 2: c = (y % 4 == 3 || (xx + (y / 4) * 4) % 8 == 7) ? 1 : base; break;  // bricks
            case 3: c = (rng() % 10 == 0) ? base : 9; break;               // sky, a speck here and there
            case 4: c = (xx == 0 || y == 0 || xx == 7 || y == 7) ? 15 : base; break;  // outlined block
            default: c = (xx + y) / 2 % 16; break;                         // a gradient
          }
          px[k] = c & 15;
        }
        out.push_back(uint8_t(px[0] << 4 | px[1]));
      }
    }
  }
  return out;
}

// A plane map of width x height tile words, big-endian: sky (word 0), hills,
// platforms of counting tile numbers, ground rows with palette and priority
// bits, and flipped copies, the way a level's foreground map looks. At least
// 16 x 8.
inline CorpusBytes CorpusLevelMap(uint32_t width, uint32_t height, uint32_t seed) {
  width = std::max(width, 16u);
  height = std::max(height, 8u);
  std::mt19937 rng(seed);
  std::vector<uint16_t> words(size_t(width) * height, 0);
  const uint32_t ground = height * 3 / 4;
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t bump = (x / 16) % 3;
    for (uint32_t y = ground - bump; y < height; ++y) {
      uint16_t w = y == ground - bump ? uint16_t(0x2040 + x % 4) : uint16_t(0x2050 + (x + y) % 2);
      if (y > ground + 2) w = 0x2060;
      words[size_t(y) * width + x] = w;
    }
  }
  for (int p = 0; p < int(width / 12); ++p) {
    const uint32_t x0 = rng() % (width - 8);
    const uint32_t y0 = 2 + rng() % (ground - 4);
    const uint32_t len = 3 + rng() % 6;
    for (uint32_t k = 0; k < len && x0 + k < width; ++k)
      words[size_t(y0) * width + x0 + k] = uint16_t(0x4100 + k);  // a platform, counting up
    if (rng() % 2)
      words[size_t(y0) * width + std::min(x0 + len - 1, width - 1)] = uint16_t(0x4100 | 0x0800);  // its end mirrored
  }
  // Soil under the surface: 2 x 2 blocks of four tiles, some mirrored.
  for (uint32_t y = ground + 3; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t block = (x / 2 * 7 + y / 2 * 3) % 5;
      const uint16_t flip = block == 4 ? 0x0800 : 0;
      words[size_t(y) * width + x] = uint16_t(0x2060 + block * 4 + (x % 2) + (y % 2) * 2) | flip;
    }
  // Clouds in the sky: short runs of counting tiles on the same rows.
  for (int c = 0; c < int(width / 10); ++c) {
    const uint32_t x0 = rng() % (width - 8);
    const uint32_t y0 = 1 + (rng() % 3) * 2;
    for (uint32_t k = 0; k < 6 && y0 + 1 < ground; ++k) {
      words[size_t(y0) * width + x0 + k] = uint16_t(0x6010 + k);
      words[size_t(y0 + 1) * width + x0 + k] = uint16_t(0x6018 + k);
    }
  }
  for (int r = 0; r < int(width / 20); ++r) {  // rings and the odd object
    const uint32_t x = rng() % width;
    const uint32_t y = rng() % ground;
    words[size_t(y) * width + x] = uint16_t(0x8000 | (0x300 + rng() % 8));
  }
  CorpusBytes out;
  out.reserve(words.size() * 2);
  for (uint16_t w : words) {
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w & 0xFF));
  }
  return out;
}

// A chunk layout: a byte a chunk, rows of mostly empty chunks with runs of
// floor and walls.
inline CorpusBytes CorpusChunkLayout(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 rng(seed);
  CorpusBytes out(size_t(width) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      if (y == height - 1 || (y == height / 2 && x % 10 < 6)) out[size_t(y) * width + x] = uint8_t(1 + x % 3);
      else if (rng() % 13 == 0) out[size_t(y) * width + x] = uint8_t(rng() % 0x60);
    }
  return out;
}

inline CorpusBytes CorpusRandom(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  CorpusBytes out(size);
  for (uint8_t& b : out) b = uint8_t(rng());
  return out;
}

// Runs of one byte, 1 to `longest` long, of a few values.
inline CorpusBytes CorpusRuns(size_t size, uint32_t longest, uint32_t seed) {
  std::mt19937 rng(seed);
  CorpusBytes out;
  while (out.size() < size) {
    const size_t n = std::min<size_t>(1 + rng() % longest, size - out.size());
    out.insert(out.end(), n, uint8_t(rng() % 4 * 0x11));
  }
  return out;
}

// Level-shaped bytes cut to exactly `size`.
inline CorpusBytes CorpusCut(size_t size, uint32_t seed) {
  CorpusBytes map = CorpusLevelMap(128, uint32_t(size / 256 + 2), seed);
  map.resize(size);
  return map;
}

// The whole corpus: tile art, maps, layouts, random bytes, runs, the empty
// input, one byte, and sizes on either side of 32 (a tile), 256 (an inline
// copy's reach and a match's length), 4,096 (a module) and 8,192 (the window).
inline std::vector<CorpusInput> CompressionCorpus() {
  std::vector<CorpusInput> corpus = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two bytes", {0x80, 0x01}},
      {"three bytes", {0x12, 0x34, 0x56}},
      {"tile art, 64 tiles", CorpusTileArt(64, 1)},
      {"tile art, 300 tiles", CorpusTileArt(300, 2)},
      {"level map 128 x 32", CorpusLevelMap(128, 32, 3)},
      {"level map 64 x 64", CorpusLevelMap(64, 64, 4)},
      {"chunk layout 128 x 16", CorpusChunkLayout(128, 16, 5)},
      {"random 3000", CorpusRandom(3000, 6)},
      {"random 9000", CorpusRandom(9000, 7)},
      {"runs up to 8", CorpusRuns(2000, 8, 8)},
      {"runs up to 300", CorpusRuns(6000, 300, 9)},
      {"zeros 20000", CorpusBytes(20000, 0)},
      {"counting bytes 1024", {}},
  };
  for (uint32_t i = 0; i < 1024; ++i) corpus.back().bytes.push_back(uint8_t(i));
  uint32_t seed = 20;
  for (size_t size : {31u, 32u, 33u, 255u, 256u, 257u, 4095u, 4096u, 4097u, 8191u, 8192u, 8193u, 8195u, 12289u})
    corpus.push_back({"level bytes, " + std::to_string(size), CorpusCut(size, seed++)});
  return corpus;
}

}  // namespace qrl::testing
