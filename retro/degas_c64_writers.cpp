// The Atari ST's Degas and Degas Elite pictures, and the C64's Koala and Art
// Studio pictures.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/document.h"
#include "machines/colour_model.h"
#include "retro/iff_chunks.h"
#include "retro/packed_words.h"
#include "retro/picture_encoders.h"

namespace qrl::exporter {
namespace {

void DegasPut16(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.push_back(uint8_t(value >> 8));
  bytes.push_back(uint8_t(value));
}

// The Elite colour-cycling block: left colours, right colours, directions and
// delays of four slots, each a big-endian word.
void DegasCycleBlock(const Image& image, std::vector<uint8_t>& out) {
  uint32_t left[4] = {0, 0, 0, 0}, right[4] = {0, 0, 0, 0}, direction[4] = {1, 1, 1, 1}, delay[4] = {0, 0, 0, 0};
  const Document* d = image.document;
  if (d && !d->palettes.empty()) {
    const int32_t set = std::clamp(image.paletteSet, 0, int32_t(d->palettes.size()) - 1);
    const std::vector<CycleRange>& cycles = d->palettes[size_t(set)].cycles;
    for (size_t j = 0; j < 4 && j < cycles.size(); ++j) {
      const CycleRange& r = cycles[j];
      if (r.kind != 0 || r.bounce || r.smooth || r.firstSlot > 15 || r.lastSlot > 15 || r.firstSlot >= r.lastSlot)
        continue;
      left[j] = uint32_t(r.firstSlot);
      right[j] = uint32_t(r.lastSlot);
      direction[j] = !r.enabled ? 1 : r.reverse ? 0 : 2;
      const double speed = std::max(0.01, double(CycleStepRate(r)));
      delay[j] = uint32_t(128 - std::clamp(std::round(60.0 / speed), 1.0, 128.0));
    }
  }
  for (const uint32_t* words : {left, right, direction, delay})
    for (int j = 0; j < 4; ++j) DegasPut16(out, words[j]);
}

// Two rows of four pixels (`pixels` and the row `stride` below) as two bytes
// of bit pairs, the first pixel in the top two bits: 0 for the background,
// else 1 + the first of the three cell colours with the pixel's low four
// bits. All eight pixels at once, a byte a pixel in one word.
void KoalaRowBytes(const uint8_t* pixels, size_t stride, int32_t background, const int32_t chosen[3],
                   uint8_t* bytes) {
  constexpr uint64_t kEveryByte = 0x0101010101010101ull, kLowBits = 0x7F7F7F7F7F7F7F7Full;
  // The top bit of each byte of `x` that is zero.
  const auto zeroBytes = [](uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); };
  uint64_t word = 0;
  for (int32_t x = 0; x < 4; ++x)
    word |= uint64_t(pixels[x]) << (8 * x) | uint64_t(pixels[stride + size_t(x)]) << (8 * x + 32);
  uint64_t unassigned = ~kLowBits;
  if (background >= 0 && background <= 255) unassigned &= ~zeroBytes(word ^ (kEveryByte * uint64_t(background)));
  const uint64_t low = word & 0x0F0F0F0F0F0F0F0Full;
  uint64_t pairs = 0;
  for (uint64_t k = 0; k < 3; ++k) {
    const uint64_t same = zeroBytes(low ^ (kEveryByte * uint64_t(chosen[k] & 15))) & unassigned;
    pairs |= (same >> 7) * (k + 1);
    unassigned &= ~same;
  }
  // Moves pixel x's pair to bits 6 - 2x of the top byte; the other products
  // fall below it without overlapping (no carries) or above the word.
  constexpr uint64_t kGather = 0x4010040100000000ull;
  bytes[0] = uint8_t(((pairs & 0xFFFFFFFFu) * kGather) >> 56);
  bytes[1] = uint8_t(((pairs >> 32) * kGather) >> 56);
}

// Sixteen pixels as a big-endian word of each of the `planes` planes in turn,
// the first pixel in the top bit.
template <int32_t planes>
void DegasWords(const uint8_t* sixteen, uint8_t* to) {
#if defined(__SSE2__)
  const __m128i v = words::ReverseHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
  __m128i shifted = _mm_sll_epi16(v, _mm_cvtsi32_si128(8 - planes));
  for (int32_t p = planes - 1; p >= 0; --p) {
    const uint16_t mask = uint16_t(_mm_movemask_epi8(shifted));
    std::memcpy(to + 2 * p, &mask, 2);
    shifted = _mm_add_epi8(shifted, shifted);
  }
#else
  const uint64_t left = words::PlaneBytes(words::Load(sixteen)), right = words::PlaneBytes(words::Load(sixteen + 8));
  for (int32_t p = 0; p < planes; ++p) {
    to[2 * p] = uint8_t(left >> (8 * p));
    to[2 * p + 1] = uint8_t(right >> (8 * p));
  }
#endif
}

// The eight bitmap bytes of a 4 x 8 cell from its listed colours (the
// background left out): 0 for the background, else 1 + the first of the
// cell's colours with the pixel's low four bits, as KoalaRowBytes gives them.
void KoalaCellBytes(const CellColourList& list, uint8_t* bytes) {
  // Colour j's pair is 1 + the first of the colours with its low bits (colour
  // j itself at the latest): as masks, the compiler would make branches of
  // conditions. The colours past the list's size lie nowhere, so they add no
  // bits.
  const int32_t low0 = list.colours[0] & 15, low1 = list.colours[1] & 15, low2 = list.colours[2] & 15;
  const auto all = [](bool condition) { return 0 - uint64_t(condition); };
  const uint64_t high = (list.where[1] & all(low1 != low0)) | (list.where[2] & all(low2 != low0));
  const uint64_t low = list.where[0] | (list.where[1] & all(low1 == low0)) |
                       (list.where[2] & all(low2 == low0 || low2 != low1));
  // Each row's byte holds its four pixels' low bits in bits 0 to 3 (the first
  // pixel the highest) and their high bits in 4 to 7: shuffled so that each
  // pixel's two bits sit side by side, the first pixel's at the top.
  uint64_t rows = low | high << 4;
  uint64_t t = (rows ^ rows >> 2) & 0x0C0C0C0C0C0C0C0Cull;
  rows ^= t | t << 2;
  t = (rows ^ rows >> 1) & 0x2222222222222222ull;
  rows ^= t | t << 1;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &rows, 8);
  } else {
    for (int32_t row = 0; row < 8; ++row) bytes[row] = uint8_t(rows >> (8 * row));
  }
}

}  // namespace

bool WriteDegas(const Image& image, bool compressed, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  int32_t resolution = -1, planes = 0;
  if (image.width == 320 && image.height == 200) {
    resolution = 0;
    planes = 4;
  } else if (image.width == 640 && image.height == 200) {
    resolution = 1;
    planes = 2;
  } else if (image.width == 640 && image.height == 400) {
    resolution = 2;
    planes = 1;
  } else {
    error = "A Degas picture is 320 x 200 (16 colours), 640 x 200 (4 colours) or 640 x 400 (2 colours).";
    return false;
  }
  const int32_t colours = 1 << planes;
  // Only when some colour number has a bit past the planes is one looked for.
  if (words::OrOfBytes(image.pixels.data(), image.pixels.size()) >= colours)
    for (uint8_t v : image.pixels)
      if (v >= colours) {
        char text[100];
        std::snprintf(text, sizeof text, "This resolution has %d colours, but the picture uses colour %d.",
                      int(colours), int(v));
        error = text;
        return false;
      }

  const size_t width = size_t(image.width), rowBytes = width / 8;
  const size_t rows = size_t(planes) * size_t(image.height);
  out.reserve(34 + rows * (compressed ? iff::ByteRunsRoom(rowBytes, 3) : rowBytes) + 32);
  DegasPut16(out, uint32_t(resolution) | (compressed ? 0x8000u : 0u));
  for (size_t i = 0; i < 16; ++i) {
    const GunLevels l = ReduceToBits(i < image.palette.size() ? image.palette[i] : Rgb{}, 3, 3, 3);
    DegasPut16(out, uint32_t(l.r << 8 | l.g << 4 | l.b));
  }

  const size_t start = out.size();
  if (!compressed) {
    // A word of each plane in turn for every 16 pixels (the widths are
    // multiples of 16).
    out.resize(start + rows * rowBytes);
    uint8_t* to = out.data() + start;
    const auto allWords = [&image, &to, count = width * size_t(image.height)]<int32_t n>() {
      for (size_t i = 0; i + 16 <= count; i += 16, to += 2 * n) DegasWords<n>(image.pixels.data() + i, to);
    };
    if (planes == 4) {
      allWords.operator()<4>();
    } else if (planes == 2) {
      allWords.operator()<2>();
    } else {
      allWords.operator()<1>();
    }
  } else {
    std::vector<uint8_t> bits(size_t(planes) * rowBytes);
    out.resize(start + rows * iff::ByteRunsRoom(rowBytes, 3));
    uint8_t* to = out.data() + start;
    for (size_t y = 0; y < size_t(image.height); ++y) {
      iff::PlaneRows(image.pixels.data() + y * width, image.width, planes, rowBytes, bits.data());
      for (int32_t plane = 0; plane < planes; ++plane)
        to = iff::ByteRuns(bits.data() + size_t(plane) * rowBytes, rowBytes, to, 3);
    }
    out.resize(size_t(to - out.data()));
  }
  DegasCycleBlock(image, out);
  return true;
}

bool WriteKoala(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NeedExactSize(image, 160, 200, "A Koala multicolour picture", error)) return false;
  int32_t background = 0;
  if (image.document && image.document->mode.sharedColour >= 0) background = image.document->mode.sharedColour;
  std::vector<uint8_t> file(10003, 0);
  file[0] = 0x00;
  file[1] = 0x60;
  int32_t clashes = 0;
  CellCensus colours;
  std::array<CellColourList, 40> lists;
  for (int32_t r = 0; r < 25; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      const size_t i = size_t(40 * r + c);
      // Up to three colours besides the background: written without a branch
      // on them.
      if (c == 0) ListCellColours(image.pixels.data() + size_t(8 * r) * 160, 160, 4, background, 3, lists.data(), 40);
      const CellColourList& list = lists[size_t(c)];
      if (list.listed) {
        KoalaCellBytes(list, &file[2 + 8 * i]);
        // Colour 0 for the places past the list's size.
        const int32_t chosen[3] = {list.colours[0] & -int32_t(list.size > 0),
                                   list.colours[1] & -int32_t(list.size > 1),
                                   list.colours[2] & -int32_t(list.size > 2)};
        file[8002 + i] = uint8_t((chosen[0] & 15) << 4 | (chosen[1] & 15));
        file[9002 + i] = uint8_t(chosen[2] & 15);
        continue;
      }
      colours.Count(image, 4 * c, 8 * r, 4, background);
      if (colours.size() > 3) {
        ++clashes;
        continue;
      }
      int32_t chosen[3] = {0, 0, 0};
      for (size_t k = 0; k < colours.size(); ++k) chosen[k] = colours[k];
      file[8002 + i] = uint8_t((chosen[0] & 15) << 4 | (chosen[1] & 15));
      file[9002 + i] = uint8_t(chosen[2] & 15);
      for (int32_t row = 0; row < 8; row += 2) {
        const uint8_t* p = image.pixels.data() + size_t(8 * r + row) * 160 + size_t(4 * c);
        KoalaRowBytes(p, 160, background, chosen, &file[2 + 8 * i + size_t(row)]);
      }
    }
  if (clashes > 0) {
    error = CellClashMessage(clashes, "3 per 4 x 8 cell plus the background");
    return false;
  }
  file[10002] = uint8_t(background & 15);
  out = std::move(file);
  return true;
}

bool WriteArtStudio(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NeedExactSize(image, 320, 200, "An Art Studio hires picture", error)) return false;
  std::vector<uint8_t> file(9009, 0);
  file[0] = 0x00;
  file[1] = 0x20;
  int32_t clashes = 0;
  CellCensus colours;
  std::array<CellColourList, 40> lists;
  for (int32_t r = 0; r < 25; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      const size_t i = size_t(40 * r + c);
      // One or two colours: written without a branch on them.
      if (c == 0) ListCellColours(image.pixels.data() + size_t(8 * r) * 320, 320, 8, -1, 2, lists.data(), 40);
      const CellColourList& list = lists[size_t(c)];
      if (list.listed) {
        // The second colour (or the first again) is the foreground: masks in
        // place of conditions, which the compiler would make branches.
        const bool two = list.size == 2;
        const int32_t back = list.colours[0], fore = back ^ ((back ^ list.colours[1]) & -int32_t(two));
        file[8002 + i] = uint8_t((fore & 15) << 4 | (back & 15));
        const uint64_t rows = list.where[1];
        if constexpr (std::endian::native == std::endian::little) {
          std::memcpy(&file[2 + 8 * i], &rows, 8);
        } else {
          for (int32_t row = 0; row < 8; ++row) file[2 + 8 * i + size_t(row)] = uint8_t(rows >> (8 * row));
        }
        continue;
      }
      colours.Count(image, 8 * c, 8 * r, 8, -1);
      if (colours.size() >= 3) {
        ++clashes;
        continue;
      }
      const int32_t back = colours[0];
      const int32_t fore = colours.size() > 1 ? colours[1] : colours[0];
      file[8002 + i] = uint8_t((fore & 15) << 4 | (back & 15));
      if (colours.size() < 2) continue;
      for (int32_t row = 0; row < 8; ++row) {
        const uint8_t* p = image.pixels.data() + size_t(8 * r + row) * 320 + size_t(8 * c);
        file[2 + 8 * i + size_t(row)] = RowBitsWhere(p, 0xFF, uint8_t(fore));
      }
    }
  if (clashes > 0) {
    error = CellClashMessage(clashes, "2 per 8 x 8 cell");
    return false;
  }
  out = std::move(file);
  return true;
}

}  // namespace qrl::exporter
