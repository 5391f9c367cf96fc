#pragma once
// Colour numbers eight at a time in one 64-bit word, pixel k in byte k (its
// lowest byte the first pixel), or sixteen in an SSE2 register: the OR of a
// picture's colour numbers, packing and bitplanes for the encoders that write
// packed or planar pixels, a word where a loop would take a byte.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qrl::exporter::words {

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kTopBits = 0x8080808080808080ull;

// The eight bytes at `p`, the first in the lowest bits.
inline uint64_t Load(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The bytes at `p` (fewer than eight), the rest of the word 0.
inline uint64_t LoadPart(const uint8_t* p, size_t count) {
  uint64_t word = 0;
  for (size_t k = 0; k < count; ++k) word |= uint64_t(p[k]) << (8 * k);
  return word;
}

// The lowest `count` bytes of `word` to `to`, the lowest first.
inline void StorePart(uint8_t* to, uint64_t word, size_t count) {
  for (size_t k = 0; k < count; ++k) to[k] = uint8_t(word >> (8 * k));
}

// The top bit of the lowest zero byte of `word` and of none below it (bytes
// above the first zero one may be marked too); 0 when no byte is zero.
inline uint64_t FirstZeroByte(uint64_t word) { return (word - kEveryByte) & ~word & kTopBits; }

// The OR of `count` bytes: its bit width is that of their highest value.
inline uint8_t OrOfBytes(const uint8_t* p, size_t count) {
  uint64_t a = 0, b = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const auto at = [p](size_t k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)); };
  __m128i w0 = _mm_setzero_si128(), w1 = w0, w2 = w0, w3 = w0;
  for (; i + 64 <= count; i += 64) {
    w0 = _mm_or_si128(w0, at(i));
    w1 = _mm_or_si128(w1, at(i + 16));
    w2 = _mm_or_si128(w2, at(i + 32));
    w3 = _mm_or_si128(w3, at(i + 48));
  }
  uint64_t halves[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), _mm_or_si128(_mm_or_si128(w0, w1), _mm_or_si128(w2, w3)));
  a = halves[0] | halves[1];
#endif
  for (; i + 16 <= count; i += 16) {
    a |= Load(p + i);
    b |= Load(p + i + 8);
  }
  for (; i + 8 <= count; i += 8) a |= Load(p + i);
  a |= b | LoadPart(p + i, count - i);
  a |= a >> 32;
  a |= a >> 16;
  a |= a >> 8;
  return uint8_t(a);
}

// Eight values below 2^bits (bits 1, 2 or 4) as `bits` bytes, the first value
// in the highest bits of the first byte, that byte the lowest of the result.
inline uint64_t PackEight(uint64_t word, int32_t bits) {
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull, kEvenPairs = 0x0000FFFF0000FFFFull;
  if (bits == 1) return (word * 0x8040201008040201ull) >> 56;
  // Pairs of neighbours into 16-bit lanes, the left one high.
  const uint64_t pairs = (word & kEvenBytes) << bits | ((word >> 8) & kEvenBytes);
  if (bits == 2) {
    const uint64_t quads = (pairs & kEvenPairs) << 4 | ((pairs >> 16) & kEvenPairs);
    return (quads & 0xFF) | ((quads >> 24) & 0xFF00);
  }
  const uint64_t halves = (pairs | pairs >> 8) & kEvenPairs;
  return (halves | halves >> 16) & 0xFFFFFFFFull;
}

#if defined(__SSE2__)
// 16-bit lanes of two neighbouring values (below 2^shift) to one byte each,
// the left one high, the byte's upper half of the lane 0.
inline __m128i JoinPairs(__m128i v, int32_t shift) {
  const __m128i joined = _mm_or_si128(_mm_slli_epi16(v, shift), _mm_srli_epi16(v, 8));
  return _mm_and_si128(joined, _mm_set1_epi16(0x00FF));
}

// Sixteen values with each half's bytes in reverse order, so that a byte mask
// of the top bits has the first of each eight pixels in bit 7.
inline __m128i ReverseHalves(__m128i v) {
  v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
  v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
  return _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

// One row of `width` values as ceil(width x bits / 8) bytes at `to`: each
// value masked to `bits` (1, 2, 4 or 8), the first in the highest bits of the
// first byte, unused bits 0.
inline void PackRow(const uint8_t* values, size_t width, int32_t bits, uint8_t* to) {
  if (bits == 8) {
    std::memcpy(to, values, width);
    return;
  }
  const uint64_t mask = kEveryByte * ((1u << bits) - 1);
  const size_t whole = width / 8;
  size_t i = 0;
#if defined(__SSE2__)
  // 32 values at a time, for 4 and 2 bits.
  const __m128i lanes = _mm_set1_epi8(char(mask));
  for (; bits != 1 && 8 * i + 32 <= width; i += 4) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * i)), lanes);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 8 * i + 16)), lanes);
    __m128i packed = _mm_packus_epi16(JoinPairs(a, bits), JoinPairs(b, bits));
    if (bits == 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), packed);
    } else {
      packed = JoinPairs(packed, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 2 * i), _mm_packus_epi16(packed, packed));
    }
  }
#endif
  for (; i < whole; ++i) {
    const uint64_t packed = PackEight(Load(values + 8 * i) & mask, bits);
    if (bits == 4) {
      const uint32_t four = uint32_t(packed);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to + 4 * i, &four, 4);
      } else {
        StorePart(to + 4 * i, packed, 4);
      }
    } else {
      StorePart(to + size_t(bits) * i, packed, size_t(bits));
    }
  }
  if (const size_t rest = width - whole * 8) {
    const uint64_t packed = PackEight(LoadPart(values + whole * 8, rest) & mask, bits);
    StorePart(to + size_t(bits) * whole, packed, (rest * size_t(bits) + 7) / 8);
  }
}

// The 8 x 8 bit matrix of a word turned about its diagonal: bit 8r + c goes to
// bit 8c + r.
inline uint64_t TurnBits(uint64_t x) {
  uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  return x ^ t ^ (t << 28);
}

// The eight bitplane bytes of eight pixels: byte p of the result holds bit p
// of each value, the first pixel in bit 7.
inline uint64_t PlaneBytes(uint64_t eight) { return TurnBits(__builtin_bswap64(eight)); }

}  // namespace qrl::exporter::words
