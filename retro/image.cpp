#include "retro/image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

#include "document/compositing.h"
#include "document/document.h"
#include "machines/data_text.h"
#include "retro/packed_words.h"

#if defined(__x86_64__) && !defined(__clang__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qrl::exporter {

Image::Image(const Document* source, uint32_t layerMask, int32_t set) : document(source), paletteSet(set) {
  if (!source) return;
  width = source->width;
  height = source->height;
  pixels = source->FlattenFrame(source->currentFrame, layerMask);
  if (!source->palettes.empty()) palette = source->PaletteColours(set);
}

int32_t Image::BitsNeeded() const {
  // The OR of the colour numbers is below 2^bits exactly when the highest is.
  const uint8_t highBits = words::OrOfBytes(pixels.data(), pixels.size());
  for (int32_t bits : {1, 2, 4})
    if (highBits < (1 << bits)) return bits;
  return 8;
}

bool NeedExactSize(const Image& image, int32_t width, int32_t height, const char* what, std::string& error) {
  if (image.width == width && image.height == height) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s needs an image of exactly %d x %d pixels; this one is %d x %d.", what,
                int(width), int(height), int(image.width), int(image.height));
  error = text;
  return false;
}

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;

// The top bit of each byte of `x` that is zero, exactly (no borrow between bytes).
uint64_t ZeroBytes(uint64_t x) { return ~(((x & kLowBits) + kLowBits) | x | kLowBits); }

// Up to eight pixels as one word, the first in the lowest byte.
uint64_t LoadRow(const uint8_t* pixels, int32_t count) {
  uint64_t word = 0;
  if (std::endian::native == std::endian::little && count == 8) {
    std::memcpy(&word, pixels, 8);
    return word;
  }
  if (std::endian::native == std::endian::little && count == 4) {
    uint32_t half = 0;
    std::memcpy(&half, pixels, 4);
    return half;
  }
  for (int32_t i = 0; i < count; ++i) word |= uint64_t(pixels[i]) << (8 * i);
  return word;
}

// Beyond this many colours a cell is counted with the table instead.
constexpr size_t kListedColours = 16;

// The colours of the bytes of `words` whose top bits `leftOver` has, into
// `colours` and `counts` from `size` on: each colour takes its pixels of every
// word at once, and the first pixel left over is the next colour. False when
// there are more than kListedColours.
template <int32_t kWords>
bool CountListed(const uint64_t* words, uint64_t* leftOver, int32_t* colours, int32_t* counts, size_t& size) {
  // A bit for each word with something left over, so that finding the next
  // colour takes no branch a word.
  uint32_t pending = 0;
  for (int32_t w = 0; w < kWords; ++w) pending |= uint32_t(leftOver[w] != 0) << w;
  while (pending) {
    if (size == kListedColours) return false;
    const int32_t at = std::countr_zero(pending);
    const uint64_t colour = (words[at] >> (std::countr_zero(leftOver[at]) & ~7)) & 0xFF;
    const uint64_t every = kEveryByte * colour;
    // At most 8 a byte summed over the words, so the bytes don't overflow.
    uint64_t found = 0;
    pending = 0;
    for (int32_t w = 0; w < kWords; ++w) {
      const uint64_t same = ZeroBytes(words[w] ^ every) & leftOver[w];
      found += same >> 7;
      leftOver[w] &= ~same;
      pending |= uint32_t(leftOver[w] != 0) << w;
    }
    colours[size] = int32_t(colour);
    counts[size++] = int32_t((found * kEveryByte) >> 56);
  }
  return true;
}

// std::popcount without the library call it becomes on a plain x86-64 build.
int32_t BitCount(uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + (bits >> 2 & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return int32_t((bits * kEveryByte) >> 56);
}

}  // namespace

void CellCensus::CountWithTable(const Image& image, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  size_ = 0;
  for (int32_t row = top; row < bottom; ++row) {
    const uint8_t* line = image.pixels.data() + size_t(row) * size_t(image.width);
    for (int32_t column = left; column < right; ++column)
      if (table_[line[column]]++ == 0) colours_[size_++] = line[column];
  }
  for (size_t i = 0; i < size_; ++i) {
    counts_[i] = table_[size_t(colours_[i])];
    table_[size_t(colours_[i])] = 0;
  }
}

void CellCensus::Count(const Image& image, int32_t x, int32_t y, int32_t cellWidth, int32_t excluded) {
  // Only the part of the cell inside the picture is counted.
  const int32_t left = std::max(x, 0), right = std::min(x + cellWidth, image.width);
  const int32_t top = std::max(y, 0), bottom = std::min(y + 8, image.height);
  const int32_t width = right - left;
  size_ = 0;
  if (width <= 0 || bottom <= top) return;
  bool listed = width <= 8;
  if (listed) {
    // Each row as a word (two rows of a cell four or fewer wide); rows below
    // the picture's edge have nothing left over.
    const uint64_t inside = (width == 8 ? ~0ull : (1ull << (8 * width)) - 1) & ~kLowBits;
    const bool narrow = width <= 4;
    uint64_t words[8] = {}, leftOver[8] = {};
    for (int32_t row = 0; row < bottom - top; ++row) {
      const uint64_t word =
          LoadRow(image.pixels.data() + size_t(top + row) * size_t(image.width) + size_t(left), width);
      const int32_t at = narrow ? row / 2 : row, shift = narrow ? 32 * (row % 2) : 0;
      words[at] |= word << shift;
      leftOver[at] |= inside << shift;
    }
    listed = narrow ? CountListed<4>(words, leftOver, colours_.data(), counts_.data(), size_)
                    : CountListed<8>(words, leftOver, colours_.data(), counts_.data(), size_);
  }
  if (!listed) CountWithTable(image, left, right, top, bottom);
  // Leave out the excluded colour, then most used first, equal counts by colour number.
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i)
    if (colours_[i] != excluded) {
      colours_[kept] = colours_[i];
      counts_[kept++] = counts_[i];
    }
  size_ = kept;
  for (size_t i = 1; i < size_; ++i) {
    const int32_t colour = colours_[i], count = counts_[i];
    size_t j = i;
    for (; j > 0 && (counts_[j - 1] < count || (counts_[j - 1] == count && colours_[j - 1] > colour)); --j) {
      colours_[j] = colours_[j - 1];
      counts_[j] = counts_[j - 1];
    }
    colours_[j] = colour;
    counts_[j] = count;
  }
}

namespace {

// The bits of a cell `width` wide (8 or 4) in a list's masks: each row's
// byte, or its low four bits.
constexpr uint64_t CellBits(int32_t width) { return width == 8 ? ~0ull : 0x0F0F0F0F0F0F0F0Full; }

// The end of listing a cell's colours, from the steps' sort keys (the count,
// then the colour number reversed) and where each colour lies: false when
// pixels are left over, else the colours most used first.
template <size_t kMost>
inline bool FinishCellList(const int32_t* keys, const uint64_t* bits, uint64_t left, CellColourList& list) {
  if (left != 0) return false;
  // Most used first: the keys (below 2^17) sorted with the step each came
  // from in their low two bits, by largest and smallest of each pair, which
  // the compiler makes without branches.
  uint32_t order[kMost];
  for (size_t k = 0; k < kMost; ++k) order[k] = uint32_t(keys[k]) << 2 | uint32_t(k);
  for (size_t i = 0; i + 1 < kMost; ++i)
    for (size_t j = i + 1; j < kMost; ++j) {
      const uint32_t larger = std::max(order[i], order[j]), smaller = std::min(order[i], order[j]);
      order[i] = larger;
      order[j] = smaller;
    }
  list.size = 0;
  for (size_t k = 0; k < kMost; ++k) {
    list.colours[k] = uint8_t(255 - (order[k] >> 2 & 0xFF));
    list.where[k] = bits[order[k] & 3];
    list.size += size_t(order[k] >= 256u << 2);
  }
  return true;
}

// One cell's pixels held for its compares: with SSE2 four registers, a row
// in each half (a row of four in the low four bytes), so that finding a
// colour is a compare and a mask a register; elsewhere the pixels themselves.
template <int32_t kWidth>
struct HeldCell {
#if defined(__SSE2__)
  __m128i rows[4];

  HeldCell() = default;
  HeldCell(const uint8_t* topLeft, size_t stride) {
    for (size_t k = 0; k < 4; ++k) {
      const uint8_t* upper = topLeft + 2 * k * stride;
      const uint8_t* lower = upper + stride;
      if constexpr (kWidth == 8) {
        rows[k] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)));
      } else {
        int32_t upperFour, lowerFour;
        std::memcpy(&upperFour, upper, 4);
        std::memcpy(&lowerFour, lower, 4);
        rows[k] = _mm_unpacklo_epi64(_mm_cvtsi32_si128(upperFour), _mm_cvtsi32_si128(lowerFour));
      }
      // Each row's pixels in reverse order, so that the masks come out as
      // bitmap bytes: the words of each row reversed, then the bytes of each.
      const __m128i words = kWidth == 8 ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(rows[k], 0x1B), 0x1B)
                                        : _mm_shufflehi_epi16(_mm_shufflelo_epi16(rows[k], 0xB1), 0xB1);
      rows[k] = _mm_or_si128(_mm_srli_epi16(words, 8), _mm_slli_epi16(words, 8));
    }
  }

  uint64_t Where(uint8_t colour) const {
    const __m128i every = _mm_set1_epi8(char(colour));
    return uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(rows[0], every))) |
                    uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(rows[1], every))) << 16) |
           uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(rows[2], every))) |
                    uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(rows[3], every))) << 16)
               << 32;
  }
#else
  const uint8_t* topLeft = nullptr;
  size_t stride = 0;

  HeldCell() = default;
  HeldCell(const uint8_t* first, size_t rowStride) : topLeft(first), stride(rowStride) {}

  uint64_t Where(uint8_t colour) const {
    uint64_t bits = 0;
    for (int32_t at = 0; at < 64; ++at)
      if (at % 8 < kWidth)
        bits |= uint64_t(topLeft[size_t(at / 8) * stride + size_t(kWidth - 1 - at % 8)] == colour) << at;
    return bits;
  }
#endif
};

// ListCellColours for kLanes cells kWidth wide side by side, each holding up
// to kMost colours. Every step's work is the same whatever the pixels, with
// no branch on them: the cells of a picture differ at random, and a guessed
// branch that goes the other way costs more than the work. The cells' steps,
// each waiting on its last, overlap.
template <int32_t kWidth, size_t kMost, size_t kLanes>
inline void ListLanesBasic(const uint8_t* topLeft, size_t stride, int32_t excluded, CellColourList* lists) {
  // Each step takes the colour of the first pixel left over; once none is
  // left it takes the last pixel's colour, which finds nothing new and
  // counts 0. The sort key is the count, then the colour number reversed.
  HeldCell<kWidth> cells[kLanes];
  uint64_t left[kLanes];
  int32_t keys[kLanes][kMost];
  uint64_t bits[kLanes][kMost];
  for (size_t lane = 0; lane < kLanes; ++lane) {
    cells[lane] = HeldCell<kWidth>(topLeft + lane * kWidth, stride);
    left[lane] = CellBits(kWidth);
    if (excluded >= 0 && excluded <= 255) left[lane] &= ~cells[lane].Where(uint8_t(excluded));
  }
  for (size_t k = 0; k < kMost; ++k)
    for (size_t lane = 0; lane < kLanes; ++lane) {
      const int32_t at = std::countr_zero(left[lane] | (1ull << (56 + kWidth - 1)));
      const uint8_t colour = topLeft[size_t(at / 8) * stride + lane * kWidth + size_t(kWidth - 1 - at % 8)];
      bits[lane][k] = cells[lane].Where(colour) & left[lane];
      keys[lane][k] = BitCount(bits[lane][k]) << 8 | (255 - colour);
      left[lane] &= ~bits[lane][k];
    }
  for (size_t lane = 0; lane < kLanes; ++lane)
    lists[lane].listed = FinishCellList<kMost>(keys[lane], bits[lane], left[lane], lists[lane]);
}

template <int32_t kWidth, size_t kMost>
void ListCellsOf(const uint8_t* topLeft, size_t stride, int32_t excluded, CellColourList* lists, size_t count) {
  constexpr size_t kLanes = 4;
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    ListLanesBasic<kWidth, kMost, kLanes>(topLeft + i * kWidth, stride, excluded, lists + i);
  for (; i < count; ++i) ListLanesBasic<kWidth, kMost, 1>(topLeft + i * kWidth, stride, excluded, lists + i);
}

}  // namespace

#if defined(__x86_64__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt,bmi")
namespace cells_avx512 {
// Four 16-byte pairs of rows as one register, the bytes of each 16 moved by
// the shuffle (high, low): each row's pixels reversed. (The masked insert
// keeps GCC 12 from warning about the unmasked one's undefined source.)
[[gnu::always_inline]] inline __m512i JoinReversed(const __m128i* pairs, uint64_t high, uint64_t low) {
  const __m512i first =
      _mm512_castsi256_si512(_mm256_inserti128_si256(_mm256_castsi128_si256(pairs[0]), pairs[1], 1));
  const __m512i reverse = _mm512_set_epi64(int64_t(high), int64_t(low), int64_t(high), int64_t(low), int64_t(high),
                                           int64_t(low), int64_t(high), int64_t(low));
  return _mm512_shuffle_epi8(
      _mm512_mask_inserti64x4(first, 0xFF, first,
                              _mm256_inserti128_si256(_mm256_castsi128_si256(pairs[2]), pairs[3], 1), 1),
      reverse);
}

// The whole cell in one register, a row in each eight bytes (a row of four
// in the low four).
template <int32_t kWidth>
[[gnu::always_inline]] inline __m512i LoadCell(const uint8_t* topLeft, size_t stride) {
  if constexpr (kWidth == 8) {
    __m128i pairs[4];
    for (size_t k = 0; k < 4; ++k)
      pairs[k] = _mm_castpd_si128(
          _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(topLeft + 2 * k * stride))),
                       reinterpret_cast<const double*>(topLeft + (2 * k + 1) * stride)));
    // Each row's pixels reversed, so that the masks come out as bitmap bytes.
    return JoinReversed(pairs, 0x08090A0B0C0D0E0Full, 0x0001020304050607ull);
  } else {
    // A row of four in the low four bytes of each eight.
    __m128i pairs[4];
    for (size_t k = 0; k < 4; ++k) {
      int32_t upper, lower;
      std::memcpy(&upper, topLeft + 2 * k * stride, 4);
      std::memcpy(&lower, topLeft + (2 * k + 1) * stride, 4);
      pairs[k] = _mm_insert_epi32(_mm_cvtsi32_si128(upper), lower, 2);
    }
    return JoinReversed(pairs, 0x0C0D0E0F08090A0Bull, 0x0405060700010203ull);
  }
}

// ListLanesBasic with each cell in one register: each step is one compare
// straight into a mask.
template <int32_t kWidth, size_t kMost, size_t kLanes, bool kExcludes>
[[gnu::always_inline]] inline void ListLanes(const uint8_t* topLeft, size_t stride, int32_t excluded,
                                             CellColourList* lists) {
  __m512i cells[kLanes];
  uint64_t left[kLanes];
  int32_t keys[kLanes][kMost];
  uint64_t bits[kLanes][kMost];
#pragma GCC unroll 8
  for (size_t lane = 0; lane < kLanes; ++lane) {
    cells[lane] = LoadCell<kWidth>(topLeft + lane * kWidth, stride);
    left[lane] = CellBits(kWidth);
    if constexpr (kExcludes) left[lane] &= ~_mm512_cmpeq_epi8_mask(cells[lane], _mm512_set1_epi8(char(excluded)));
  }
#pragma GCC unroll 4
  for (size_t k = 0; k < kMost; ++k)
#pragma GCC unroll 8
    for (size_t lane = 0; lane < kLanes; ++lane) {
      // With nothing left out, the first step's pixel is the top row's
      // last, read without waiting for a mask.
      const int32_t at = !kExcludes && k == 0 ? 0 : __builtin_ctzll(left[lane] | (1ull << (56 + kWidth - 1)));
      const uint8_t colour = topLeft[size_t(at / 8) * stride + lane * kWidth + size_t(kWidth - 1 - at % 8)];
      bits[lane][k] = _mm512_cmpeq_epi8_mask(cells[lane], _mm512_set1_epi8(char(colour))) & left[lane];
      keys[lane][k] = __builtin_popcountll(bits[lane][k]) << 8 | (255 - colour);
      left[lane] &= ~bits[lane][k];
    }
#pragma GCC unroll 8
  for (size_t lane = 0; lane < kLanes; ++lane)
    lists[lane].listed = FinishCellList<kMost>(keys[lane], bits[lane], left[lane], lists[lane]);
}

template <int32_t kWidth, size_t kMost>
void ListCellsOf(const uint8_t* topLeft, size_t stride, int32_t excluded, CellColourList* lists, size_t count) {
  constexpr size_t kLanes = 8;
  const bool excludes = excluded >= 0 && excluded <= 255;
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes)
    if (excludes)
      ListLanes<kWidth, kMost, kLanes, true>(topLeft + i * kWidth, stride, excluded, lists + i);
    else
      ListLanes<kWidth, kMost, kLanes, false>(topLeft + i * kWidth, stride, excluded, lists + i);
  for (; i < count; ++i)
    if (excludes)
      ListLanes<kWidth, kMost, 1, true>(topLeft + i * kWidth, stride, excluded, lists + i);
    else
      ListLanes<kWidth, kMost, 1, false>(topLeft + i * kWidth, stride, excluded, lists + i);
}
}  // namespace cells_avx512
#pragma GCC pop_options
#endif

void ListCellColours(const uint8_t* topLeft, size_t stride, int32_t width, int32_t excluded, size_t most,
                     CellColourList* lists, size_t count) {
#if defined(__x86_64__) && !defined(__clang__)
  if (CurrentVectorLevel() == VectorLevel::Avx512) {
    if (width == 8 && most == 2) return cells_avx512::ListCellsOf<8, 2>(topLeft, stride, excluded, lists, count);
    if (width == 8 && most == 3) return cells_avx512::ListCellsOf<8, 3>(topLeft, stride, excluded, lists, count);
    if (width == 8) return cells_avx512::ListCellsOf<8, 4>(topLeft, stride, excluded, lists, count);
    if (most == 2) return cells_avx512::ListCellsOf<4, 2>(topLeft, stride, excluded, lists, count);
    if (most == 3) return cells_avx512::ListCellsOf<4, 3>(topLeft, stride, excluded, lists, count);
    return cells_avx512::ListCellsOf<4, 4>(topLeft, stride, excluded, lists, count);
  }
#endif
  if (width == 8 && most == 2) return ListCellsOf<8, 2>(topLeft, stride, excluded, lists, count);
  if (width == 8 && most == 3) return ListCellsOf<8, 3>(topLeft, stride, excluded, lists, count);
  if (width == 8) return ListCellsOf<8, 4>(topLeft, stride, excluded, lists, count);
  if (most == 2) return ListCellsOf<4, 2>(topLeft, stride, excluded, lists, count);
  if (most == 3) return ListCellsOf<4, 3>(topLeft, stride, excluded, lists, count);
  return ListCellsOf<4, 4>(topLeft, stride, excluded, lists, count);
}

std::vector<int32_t> CellColours(const Image& image, int32_t x, int32_t y, int32_t cellWidth, int32_t excluded) {
  CellCensus census;
  census.Count(image, x, y, cellWidth, excluded);
  return std::vector<int32_t>(census.begin(), census.end());
}

uint8_t RowBitsWhere(const uint8_t* pixels, uint8_t mask, uint8_t colour) {
  const uint64_t same = ZeroBytes((LoadRow(pixels, 8) & (kEveryByte * mask)) ^ (kEveryByte * colour));
  // Gathers the top bit of byte i into bit 7 - i of the top byte; no two
  // products meet, so nothing carries.
  return uint8_t(((same >> 7) * 0x8040201008040201ull) >> 56);
}

std::string CellClashMessage(int32_t count, const char* rule) {
  // Built whole: the longest rules (ULAplus) don't fit a fixed buffer.
  return std::to_string(count) + (count == 1 ? " cell uses" : " cells use") +
         " more colours than the hardware allows (" + rule +
         "). Use Fix in the Attribute cells section of the Tools panel, or repaint them, then export again.";
}

std::vector<uint8_t> WriteDataText(const std::vector<uint8_t>& bytes, int32_t kind, const std::string& name,
                                   const std::string& comment) {
  if (kind == 0) return bytes;
  const std::string text = DataFileText(bytes, kind == 1 ? DataForm::C : DataForm::Assembler, name, comment);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<std::pair<std::string, std::string>> DataFileTypes() {
  static const std::vector<std::pair<std::string, std::string>> types = {
      {"Binary data (*.bin)", "*.bin"}, {"C array (*.h)", "*.h"}, {"Assembler data (*.asm)", "*.asm"}};
  return types;
}

}  // namespace qrl::exporter
