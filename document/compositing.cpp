#include "document/compositing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <optional>

#include "base/plane_memory.h"
#include "filters/filter_engine.h"
#include "base/worker_pool.h"
#include "palette/copper.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qrl {

namespace {

// Rows of a picture go to the worker pool in chunks of at least this many.
constexpr int32_t kCompositeRowGrain = 64;

// Every pass of a composite runs over a stretch of a row of this many bytes of
// the result before the next stretch starts, so the result stays in the
// first-level cache while each layer's stretch streams past it once.
constexpr int32_t kStretchBytes = 4096;

bool InMask(size_t layer, uint32_t mask) { return layer < 32 && (mask >> layer & 1u) != 0; }

// The nearest of the candidate colour numbers, the first of equals; `fallback`
// when there are none.
int32_t Nearest(Rgb colour, const std::vector<Rgb>& palette, const std::vector<int32_t>& candidates,
                int32_t fallback) {
  int32_t best = fallback, bestDistance = std::numeric_limits<int32_t>::max();
  for (int32_t c : candidates) {
    int32_t d = ColourDistance(colour, palette[c]);
    if (d < bestDistance) {
      bestDistance = d;
      best = c;
      if (d == 0) break;
    }
  }
  return best;
}

std::vector<int32_t> CandidatesBesides(size_t paletteSize, uint8_t seeThrough) {
  std::vector<int32_t> out;
  for (int32_t c = 0; c < int32_t(std::min<size_t>(paletteSize, 256)); ++c)
    if (c != seeThrough) out.push_back(c);
  return out;
}

// ---- Blending 32-bit colours with integers ----
//
// With f = opacity x alpha(above) / 255^2 as F / 65025, g = alpha(below) / 255,
// and every channel and blend value scaled to 0..255, the blend formula
//   alpha   = round(l x 255),          l = (1 - f) g + f
//   channel = round((((1 - g) t + g B) f + (1 - f) g u) / l x 255)
// is exactly
//   alpha   = round(L / 65025),        L = 255 F + (65025 - F) Ab
//   channel = round(M / (255 L)),      M = F K + 255 (65025 - F) Ab U,
//                                      K = 255 (255 - Ab) T + Ab Bn
// where Bn is the blend value B scaled to 0..65025. All of it fits 64 bits, so
// the result is the exactly rounded value of the formula.

template <BlendMode M>
inline uint32_t BlendValue(uint32_t u, uint32_t t) {
  // Without branches: channel values are noise to a branch predictor.
  if constexpr (M == BlendMode::Multiply) {
    return u * t;
  } else if constexpr (M == BlendMode::Screen) {
    return 65025 - (255 - u) * (255 - t);
  } else if constexpr (M == BlendMode::Overlay) {
    const uint32_t dark = 0u - uint32_t(u < 128);
    return (2 * u * t & dark) | ((65025 - 2 * (255 - u) * (255 - t)) & ~dark);
  } else if constexpr (M == BlendMode::Add) {
    return std::min(u + t, 255u) * 255;
  } else if constexpr (M == BlendMode::Subtract) {
    const int32_t d = int32_t(u) - int32_t(t);
    return uint32_t(d & ~(d >> 31)) * 255;
  } else if constexpr (M == BlendMode::Darken) {
    return std::min(u, t) * 255;
  } else if constexpr (M == BlendMode::Lighten) {
    return std::max(u, t) * 255;
  } else if constexpr (M == BlendMode::Difference) {
    const int32_t d = int32_t(u) - int32_t(t);
    return uint32_t((d ^ (d >> 31)) - (d >> 31)) * 255;
  } else {
    return t * 255;
  }
}

// Both colours opaque: the formula reduces to
// channel = round((o Bn + 255 (255 - o) u) / 65025), and 65025 is odd, so no
// value lies exactly halfway.
template <BlendMode M>
inline uint32_t BlendOpaqueChannel(uint32_t u, uint32_t t, uint32_t o, uint32_t keep) {
  return (o * BlendValue<M>(u, t) + keep * u + 32512) / 65025;
}

template <BlendMode M>
inline uint32_t BlendOpaque(uint32_t below, uint32_t above, uint32_t o) {
  const uint32_t keep = 255 * (255 - o);
  return 0xFF000000u | BlendOpaqueChannel<M>(below & 0xFF, above & 0xFF, o, keep) |
         BlendOpaqueChannel<M>(below >> 8 & 0xFF, above >> 8 & 0xFF, o, keep) << 8 |
         BlendOpaqueChannel<M>(below >> 16 & 0xFF, above >> 16 & 0xFF, o, keep) << 16;
}

// An opaque colour below: l is 1 whatever f is, and the formula reduces to
// channel = round((F Bn + 255 (65025 - F) u) / 255^3), again never a tie.
template <BlendMode M>
inline uint32_t BlendOverOpaqueChannel(uint32_t u, uint32_t t, uint64_t f, uint64_t keep) {
  return uint32_t((f * BlendValue<M>(u, t) + keep * u + 8290687) / 16581375);
}

template <BlendMode M>
inline uint32_t BlendOverOpaque(uint32_t below, uint32_t above, uint32_t o) {
  const uint64_t f = uint64_t(o) * (above >> 24);
  const uint64_t keep = 255 * (65025 - f);
  return 0xFF000000u | BlendOverOpaqueChannel<M>(below & 0xFF, above & 0xFF, f, keep) |
         BlendOverOpaqueChannel<M>(below >> 8 & 0xFF, above >> 8 & 0xFF, f, keep) << 8 |
         BlendOverOpaqueChannel<M>(below >> 16 & 0xFF, above >> 16 & 0xFF, f, keep) << 16;
}

template <BlendMode M>
inline uint32_t BlendAnyChannel(uint32_t u, uint32_t t, uint64_t f, uint64_t ab, uint64_t keep, uint64_t den) {
  const uint64_t k = 255 * (255 - ab) * t + ab * BlendValue<M>(u, t);
  const uint64_t m = f * k + keep * u;
  return uint32_t(std::min<uint64_t>((2 * m + den) / (2 * den), 255));  // halves away from zero
}

template <BlendMode M>
inline uint32_t BlendAny(uint32_t below, uint32_t above, uint32_t o) {
  const uint64_t f = uint64_t(o) * (above >> 24);
  if (f == 0) return below;
  const uint64_t ab = below >> 24;
  const uint64_t l = 255 * f + (65025 - f) * ab;
  const uint64_t alpha = (l + 32512) / 65025;  // 65025 is odd: never a tie
  const uint64_t den = 255 * l;
  const uint64_t keep = 255 * (65025 - f) * ab;
  return uint32_t(alpha) << 24 | BlendAnyChannel<M>(below & 0xFF, above & 0xFF, f, ab, keep, den) |
         BlendAnyChannel<M>(below >> 8 & 0xFF, above >> 8 & 0xFF, f, ab, keep, den) << 8 |
         BlendAnyChannel<M>(below >> 16 & 0xFF, above >> 16 & 0xFF, f, ab, keep, den) << 16;
}

template <BlendMode M>
void BlendRowRgba(uint32_t* out, const uint32_t* src, int32_t n, uint32_t o) {
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t s = src[x], d = out[x];
    const uint32_t sa = s >> 24, da = d >> 24;
    if (sa == 0) continue;
    if (da == 255) out[x] = sa == 255 ? BlendOpaque<M>(d, s, o) : BlendOverOpaque<M>(d, s, o);
    else out[x] = BlendAny<M>(d, s, o);
  }
}

// Normal at full opacity: the "over" operator with its own rounding.
void PlainRowRgba(uint32_t* out, const uint32_t* src, int32_t n) {
  for (int32_t x = 0; x < n; ++x) {
    const uint32_t s = src[x], sa = s >> 24;
    if (sa == 255) {
      out[x] = s;
      continue;
    }
    if (sa == 0) continue;
    const uint32_t d = out[x], da = d >> 24;
    if (da == 0) {
      out[x] = s;
      continue;
    }
    // a = sa / 255, b = da / 255 x (1 - a); a + b = total / 65025.
    const uint32_t wb = da * (255 - sa), wa = sa * 255, total = wa + wb, twice = 2 * total;
    auto channel = [&](int shift) {
      const uint32_t num = (d >> shift & 0xFF) * wb + (s >> shift & 0xFF) * wa;
      return (2 * num + total) / twice << shift;  // halves away from zero
    };
    out[x] = (total + 127) / 255 << 24 | channel(0) | channel(8) | channel(16);  // 255 is odd: no tie in alpha
  }
}

using BlendRowFn = void (*)(uint32_t*, const uint32_t*, int32_t, uint32_t);

using BlendOneFn = uint32_t (*)(uint32_t, uint32_t, uint32_t);

BlendOneFn BlendOneFor(BlendMode mode) {
  switch (mode) {
    case BlendMode::Multiply: return BlendAny<BlendMode::Multiply>;
    case BlendMode::Screen: return BlendAny<BlendMode::Screen>;
    case BlendMode::Overlay: return BlendAny<BlendMode::Overlay>;
    case BlendMode::Add: return BlendAny<BlendMode::Add>;
    case BlendMode::Subtract: return BlendAny<BlendMode::Subtract>;
    case BlendMode::Darken: return BlendAny<BlendMode::Darken>;
    case BlendMode::Lighten: return BlendAny<BlendMode::Lighten>;
    case BlendMode::Difference: return BlendAny<BlendMode::Difference>;
    default: return BlendAny<BlendMode::Normal>;
  }
}

// ---- Colour-number passes ----

// out = src wherever src is not see-through, eight pixels at a time.
void PlainRow(uint8_t* out, const uint8_t* src, int32_t n, uint8_t seeThrough) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = kOnes * seeThrough;
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t s, d;
    std::memcpy(&s, src + x, 8);
    const uint64_t diff = s ^ pattern;
    // High bit of each byte set where that byte of src is not see-through.
    const uint64_t differs = (((diff & kLow7) + kLow7) | diff) & ~kLow7;
    if (differs == ~kLow7) {
      std::memcpy(out + x, &s, 8);
      continue;
    }
    if (differs == 0) continue;
    const uint64_t take = (differs >> 7) * 0xFF;
    std::memcpy(&d, out + x, 8);
    d = (s & take) | (d & ~take);
    std::memcpy(out + x, &d, 8);
  }
  for (; x < n; ++x)
    if (src[x] != seeThrough) out[x] = src[x];
}

// The entries of a blend table whose colour numbers above and below are both
// under 32, entry (below x 32 + above): small enough to be held in registers
// for pictures of few colours.
constexpr int32_t kCornerSide = 32;
// Palettes of up to this many colours try the corner first.
constexpr int32_t kShownCornerColours = 64;
using TableCorner = std::array<uint8_t, kCornerSide * kCornerSide>;

TableCorner CornerOf(const uint8_t* table) {
  TableCorner corner;
  for (int32_t below = 0; below < kCornerSide; ++below)
    std::memcpy(corner.data() + below * kCornerSide, table + below * 256, kCornerSide);
  return corner;
}

struct IndexPass {
  enum Kind { Plain, Blended, Map } kind = Plain;
  const uint8_t* src = nullptr;
  const uint8_t* table = nullptr;   // Blended: 65,536 entries; Map: 256
  const uint8_t* corner = nullptr;  // Blended: the table's TableCorner
};

// Blends a layer's n numbers `src` into `out` through a 65,536-entry table,
// out = table[out x 256 + src], wherever the result can still be seen:
// `hidden`, when not null, has bit x (bit x % 64 of word x / 64) set where a
// later plain layer covers number x, whose value then does not matter and may
// be left as anything. `corner` is the table's TableCorner.
using ShownIndexRowFn = void (*)(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table,
                                 const uint8_t* corner, uint8_t seeThrough, const uint64_t* hidden);
// Sets bit x of `bits` where number x of the n at `src` is not see-through
// or bit x of `above` (when not null) is set, clears it elsewhere; whole
// words, so n rounded up to 64 bits. Words whole in `above` are not read
// from `src`.
using ShowsBitsFn = void (*)(const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* above,
                             uint64_t* bits);
// out = src wherever src is not see-through, on the n numbers at `out`;
// `hidden` as for ShownIndexRowFn. Words of 64 numbers wholly hidden are
// not read from `src`.
using ShownPlainRowFn = void (*)(uint8_t* out, const uint8_t* src, int32_t n, uint8_t seeThrough,
                                 const uint64_t* hidden);

// The colour-number rows of the vector levels that leave out what a later
// plain layer covers, number by number.
struct ShownLoops {
  ShownIndexRowFn blend;  // with the table's corner held in registers when the level can
  ShownIndexRowFn lookUp;  // always from the table itself
  ShowsBitsFn showsBits;
  ShownPlainRowFn plain;
};

// ---- Row loops per instruction set ----

using PlainRgbaRowFn = void (*)(uint32_t*, const uint32_t*, int32_t);
using PlainIndexRowFn = void (*)(uint8_t*, const uint8_t*, int32_t, uint8_t);
using BlendIndexRowFn = void (*)(uint8_t*, const uint8_t*, int32_t, const uint8_t*, const uint8_t*, uint8_t);

struct RowLoops {
  BlendRowFn blend[kBlendModeCount];  // by blend mode
  PlainRgbaRowFn plainRgba;
  PlainIndexRowFn plainIndex;
  BlendIndexRowFn blendIndex;
};

#if defined(__x86_64__)
namespace basic {  // SSE2, which every x86-64 processor has
template <class V>
inline bool AnyBits(V v) {
  static_assert(sizeof(V) == 16);
  return _mm_movemask_epi8(_mm_cmpeq_epi8((__m128i)v, _mm_setzero_si128())) != 0xFFFF;
}
inline void LeaveVectors() {}
// SSE2 has no 32-bit lane multiply; the 16-bit one that adds pairs is exact
// for lanes whose upper halves are 0.
#define QRL_MUL_SMALL(a, b) (decltype(a))_mm_madd_epi16((__m128i)(a), (__m128i)(b))

// The sixteen look-ups at x of PairIndexRow; `above` holds the numbers at
// src + x. With kRuns, sixteen numbers that are all one over all one, as
// flat areas give, take one look-up.
template <bool kRuns>
inline void PairIndexBlock(uint8_t* out, __m128i above, int32_t x, const uint8_t* table) {
  const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
  const __m128i low = _mm_unpacklo_epi8(above, below), high = _mm_unpackhi_epi8(above, below);
  if constexpr (kRuns) {
    const __m128i lead = _mm_unpacklo_epi64(_mm_shufflelo_epi16(low, 0), _mm_shufflelo_epi16(low, 0));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(low, lead), _mm_cmpeq_epi16(high, lead))) == 0xFFFF) {
      std::memset(out + x, table[uint16_t(_mm_extract_epi16(low, 0))], 16);
      return;
    }
  }
  alignas(16) uint16_t index[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), low);
  _mm_store_si128(reinterpret_cast<__m128i*>(index + 8), high);
  uint64_t first = 0, second = 0;
#pragma GCC unroll 8
  for (int32_t k = 0; k < 8; ++k) {
    first |= uint64_t(table[index[k]]) << (8 * k);
    second |= uint64_t(table[index[k + 8]]) << (8 * k);
  }
  std::memcpy(out + x, &first, 8);
  std::memcpy(out + x + 8, &second, 8);
}

// Whether any of four groups of sixteen spread over the n numbers is one
// number over one number. Pictures whose colours change pixel by pixel have
// no such group, and testing every group would cost them more than the
// look-ups it saves elsewhere; only where a sample finds one are they all
// tested.
inline bool SampleRuns(const uint8_t* out, const uint8_t* src, int32_t n) {
  const int32_t step = (n / 64 + 1) * 16;
  bool runs = false;
  for (int32_t x = 0; x + 16 <= n; x += step) {
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(above, _mm_set1_epi8(char(src[x]))),
                                       _mm_cmpeq_epi8(below, _mm_set1_epi8(char(out[x]))));
    runs |= _mm_movemask_epi8(same) == 0xFFFF;
  }
  return runs;
}

// out = table[out x 256 + src], sixteen at a time: the numbers below and
// above pair up as the 16-bit table indices of a vector, and the sixteen
// entries go back in two 8-byte writes.
template <bool kRuns>
void PairIndexRowOf(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, uint8_t seeThrough) {
  const __m128i clear = _mm_set1_epi8(char(seeThrough));
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(above, clear)) == 0xFFFF) continue;  // the table gives the colours below
    PairIndexBlock<kRuns>(out, above, x, table);
  }
  for (; x < n; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
}

void PairIndexRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t*,
                  uint8_t seeThrough) {
  if (SampleRuns(out, src, n)) PairIndexRowOf<true>(out, src, n, table, seeThrough);
  else PairIndexRowOf<false>(out, src, n, table, seeThrough);
}

// PairIndexRow over the blocks of 16 that pass k runs over (`first`, each
// block's first pass, at most k), in one loop. Look-ups one at a time cost
// enough that every hidden block is worth leaving out, and a call for each
// stretch of shown blocks would cost more than the look-ups it saves.
template <bool kRuns>
void PairIndexShownRowOf(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t* first,
                         size_t k, uint8_t seeThrough) {
  const __m128i clear = _mm_set1_epi8(char(seeThrough));
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch, which may show
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if ((first[x / 16] > k) | (_mm_movemask_epi8(_mm_cmpeq_epi8(above, clear)) == 0xFFFF)) continue;
    PairIndexBlock<kRuns>(out, above, x, table);
  }
  if (x < n && first[x / 16] <= k)
    for (; x < n; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
}

void PairIndexShownRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t* first,
                       size_t k, uint8_t seeThrough) {
  if (SampleRuns(out, src, n)) PairIndexShownRowOf<true>(out, src, n, table, first, k, seeThrough);
  else PairIndexShownRowOf<false>(out, src, n, table, first, k, seeThrough);
}
#define QRL_BLEND_INDEX_ROW PairIndexRow
#define QRL_OVER_OPAQUE_IN_DOUBLES
#define QRL_CHANNELS_16
#define QRL_LANES 4
#include "document/compositing_rows.inc"
#undef QRL_LANES
#undef QRL_CHANNELS_16
#undef QRL_OVER_OPAQUE_IN_DOUBLES
#undef QRL_MUL_SMALL
}  // namespace basic

// The wider loops are compiled for their instruction sets with GCC's target
// pragmas; clang (the fuzzing build) takes the SSE2 loops alone.
#if !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace avx2 {
template <class V>
inline bool AnyBits(V v) {
  static_assert(sizeof(V) == 32);
  return !_mm256_testz_si256((__m256i)v, (__m256i)v);
}
inline void LeaveVectors() { _mm256_zeroupper(); }
#define QRL_LANES 8
#include "document/compositing_rows.inc"
#undef QRL_LANES

// The hidden word of 64 numbers at x: 0 with no `hidden`.
inline uint64_t HiddenWord(const uint64_t* hidden, int32_t x) { return hidden ? hidden[x / 64] : 0; }

void ShowsBits(const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* above, uint64_t* bits) {
  const __m256i clear = _mm256_set1_epi8(char(seeThrough));
  int32_t x = 0;
  for (; x + 64 <= n; x += 64) {
    const uint64_t covered = HiddenWord(above, x);
    if (covered == ~0ull) {
      bits[x / 64] = covered;
      continue;
    }
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    const uint32_t lo = uint32_t(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x)), clear)));
    const uint32_t hi = uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x + 32)), clear)));
    bits[x / 64] = ~(uint64_t(hi) << 32 | lo) | covered;
  }
  if (x < n) {
    uint64_t word = 0;
    for (int32_t i = x; i < n; ++i) word |= uint64_t(src[i] != seeThrough) << (i - x);
    bits[x / 64] = word | HiddenWord(above, x);
  }
  _mm256_zeroupper();
}

void PlainShownRow(uint8_t* out, const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* hidden) {
  const __m256i clear = _mm256_set1_epi8(char(seeThrough));
  int32_t x = 0;
  for (; x + 64 <= n; x += 64) {
    if (HiddenWord(hidden, x) == ~0ull) continue;
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    for (int32_t h = x; h < x + 64; h += 32) {
      const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + h));
      __m256i* o = reinterpret_cast<__m256i*>(out + h);
      _mm256_storeu_si256(o, _mm256_blendv_epi8(s, _mm256_loadu_si256(o), _mm256_cmpeq_epi8(s, clear)));
    }
  }
  _mm256_zeroupper();
  PlainRow(out + x, src + x, n - x, seeThrough);
}

// The 16-number groups of n numbers that have something to look up (a number
// above that is not see-through and not covered later), listed into `groups`
// without a branch per group; returns how many.
// (`hidden` starts at the first group, which is numbered `first`.)
inline int32_t ListShownGroups(const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* hidden,
                               uint16_t* groups, int32_t first = 0) {
  const __m128i clear = _mm_set1_epi8(char(seeThrough));
  int32_t count = 0;
  for (int32_t g = 0; g < n / 16; ++g) {
    if (g % 4 == 0) {
      if (HiddenWord(hidden, 16 * g) == ~0ull) {  // covered whole: not even read
        g += 3;
        continue;
      }
      __builtin_prefetch(src + 16 * g + kStretchBytes, 0, 2);  // the layer's next stretch
    }
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * g));
    uint32_t shows = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(above, clear))) ^ 0xFFFFu;
    if (hidden) shows &= ~uint32_t(hidden[g / 4] >> (16 * (g % 4)));
    groups[count] = uint16_t(first + g);
    count += shows != 0;
  }
  return count;
}

// The table indices of the groups, sixteen a group at index + 16 x i. With
// kRuns, a group that is one number over one number gets its one index and
// bit 15 set in `groups`.
template <bool kRuns>
inline void PairIndexList(const uint8_t* out, const uint8_t* src, uint16_t* groups, int32_t count,
                          uint16_t* index) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = 16 * groups[i];
    const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m256i pairs =
        _mm256_or_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(below), 8), _mm256_cvtepu8_epi16(above));
    if constexpr (kRuns) {
      const __m256i differ = _mm256_xor_si256(pairs, _mm256_broadcastw_epi16(_mm256_castsi256_si128(pairs)));
      if (_mm256_testz_si256(differ, differ)) {
        index[16 * i] = uint16_t(_mm256_extract_epi16(pairs, 0));
        groups[i] = uint16_t(groups[i] | 0x8000u);
        continue;
      }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 16 * i), pairs);
  }
}

// The table entries of the 16-number groups `groups` (count of them, at most
// a stretch's) of the numbers below and above, one at a time: first the
// numbers of every group pair up as 16-bit table indices in vectors, then
// the entries are looked up and written one by one. (Looking up right after
// the indices are stored makes each load wait for the store to be forwarded;
// assembling the entries in registers brings the compiler to pass them
// through memory in pieces that the processor cannot forward.) Groups of one
// number over one number take one look-up, where a sample finds any
// (basic::SampleRuns).
inline void PairLookUps(uint8_t* out, const uint8_t* src, uint16_t* groups, int32_t count,
                        const uint8_t* table) {
  alignas(32) uint16_t index[kStretchBytes];
  if (basic::SampleRuns(out, src, 16 * (count ? groups[count - 1] + 1 : 0))) {
    PairIndexList<true>(out, src, groups, count, index);
    for (int32_t i = 0; i < count; ++i) {
      if (groups[i] & 0x8000u) {
        std::memset(out + 16 * (groups[i] & 0x7FFFu), table[index[16 * i]], 16);
        continue;
      }
      uint8_t* o = out + 16 * groups[i];
#pragma GCC unroll 16
      for (int32_t k = 0; k < 16; ++k) o[k] = table[index[16 * i + k]];
    }
    return;
  }
  PairIndexList<false>(out, src, groups, count, index);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* o = out + 16 * groups[i];
#pragma GCC unroll 16
    for (int32_t k = 0; k < 16; ++k) o[k] = table[index[16 * i + k]];
  }
}

void ShownIndexRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t*,
                   uint8_t seeThrough, const uint64_t* hidden) {
  uint16_t groups[kStretchBytes / 16];
  for (int32_t x0 = 0; x0 < n; x0 += kStretchBytes) {
    const int32_t m = std::min(kStretchBytes, n - x0);
    const int32_t count =
        ListShownGroups(src + x0, m, seeThrough, hidden ? hidden + x0 / 64 : nullptr, groups);
    PairLookUps(out + x0, src + x0, groups, count, table);
    for (int32_t x = x0 + m / 16 * 16; x < x0 + m; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
  }
  _mm256_zeroupper();
}
}  // namespace avx2
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
namespace avx512 {
template <class V>
inline bool AnyBits(V v) {
  static_assert(sizeof(V) == 64);
  return _mm512_test_epi64_mask((__m512i)v, (__m512i)v) != 0;
}
inline void LeaveVectors() { _mm256_zeroupper(); }

// out = table[out x 256 + src], sixteen look-ups at a time: each gathers the
// aligned four bytes that hold its entry and shifts the entry out of them.
// (The masked forms of the intrinsics keep GCC 12 from warning about the
// undefined vectors the others start from.)
void GatherIndexRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t*,
                    uint8_t seeThrough) {
  using Words = uint32_t __attribute__((vector_size(64)));
  constexpr __mmask16 kAll = 0xFFFF;
  int32_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    auto widen = [&](const uint8_t* p) {
      return (Words)_mm512_maskz_cvtepu8_epi32(kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    const Words above = widen(src + x);
    if (!AnyBits(above != seeThrough)) continue;  // the table gives the colours below
    const Words index = widen(out + x) << 8 | above;
    const Words words =
        (Words)_mm512_mask_i32gather_epi32(_mm512_setzero_si512(), kAll, (__m512i)(index >> 2), table, 4);
    const Words entries = words >> ((index & 3) << 3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm512_maskz_cvtepi32_epi8(kAll, (__m512i)entries));
  }
  for (; x < n; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
  LeaveVectors();
}
#define QRL_BLEND_INDEX_ROW GatherIndexRow
#define QRL_LANES 16
#include "document/compositing_rows.inc"
#undef QRL_LANES

void ShowsBits(const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* above, uint64_t* bits) {
  const __m512i clear = _mm512_set1_epi8(char(seeThrough));
  for (int32_t x = 0; x < n; x += 64) {
    const uint64_t covered = avx2::HiddenWord(above, x);
    if (covered == ~0ull) {
      bits[x / 64] = covered;
      continue;
    }
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    const __mmask64 lanes = n - x >= 64 ? ~__mmask64(0) : (__mmask64(1) << (n - x)) - 1;
    bits[x / 64] = _mm512_mask_cmpneq_epi8_mask(lanes, _mm512_maskz_loadu_epi8(lanes, src + x), clear) | covered;
  }
  _mm256_zeroupper();
}

void PlainShownRow(uint8_t* out, const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* hidden) {
  const __m512i clear = _mm512_set1_epi8(char(seeThrough));
  for (int32_t x = 0; x < n; x += 64) {
    if (avx2::HiddenWord(hidden, x) == ~0ull) continue;
    __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the layer's next stretch
    const __mmask64 lanes = n - x >= 64 ? ~__mmask64(0) : (__mmask64(1) << (n - x)) - 1;
    const __m512i s = _mm512_maskz_loadu_epi8(lanes, src + x);
    _mm512_mask_storeu_epi8(out + x, _mm512_mask_cmpneq_epi8_mask(lanes, s, clear), s);
  }
  _mm256_zeroupper();
}

// The table entries of the 16 numbers below and above, as GatherIndexRow
// looks them up.
inline void Gather16(uint8_t* out, const uint8_t* src, const uint8_t* table) {
  using Words = uint32_t __attribute__((vector_size(64)));
  constexpr __mmask16 kAll = 0xFFFF;
  auto widen = [&](const uint8_t* p) {
    return (Words)_mm512_maskz_cvtepu8_epi32(kAll, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  };
  const Words index = widen(out) << 8 | widen(src);
  // A new zero for every gather, under a mask the compiler cannot see is
  // whole: left to itself it starts each gather in the register the last one
  // filled, and the processor makes every gather wait for the one before.
  __m512i start = _mm512_setzero_si512();
  __mmask16 all = kAll;
  asm volatile("" : "+v"(start), "+k"(all));
  const Words words = (Words)_mm512_mask_i32gather_epi32(start, all, (__m512i)(index >> 2), table, 4);
  const Words entries = words >> ((index & 3) << 3);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_maskz_cvtepi32_epi8(kAll, (__m512i)entries));
}

// avx2::ListShownGroups, four groups to a 64-byte vector.
inline int32_t ListShownGroups(const uint8_t* src, int32_t n, uint8_t seeThrough, const uint64_t* hidden,
                               uint16_t* groups) {
  const __m512i clear = _mm512_set1_epi8(char(seeThrough));
  const int32_t whole = n / 16;
  int32_t count = 0, g = 0;
  for (; g + 4 <= whole; g += 4) {
    const uint64_t covered = avx2::HiddenWord(hidden, 16 * g);
    if (covered == ~0ull) continue;  // not even read
    __builtin_prefetch(src + 16 * g + kStretchBytes, 0, 2);  // the layer's next stretch
    const uint64_t shows = _mm512_cmpneq_epi8_mask(_mm512_loadu_si512(src + 16 * g), clear) & ~covered;
    for (int32_t q = 0; q < 4; ++q) {
      groups[count] = uint16_t(g + q);
      count += uint16_t(shows >> (16 * q)) != 0;
    }
  }
  return count + avx2::ListShownGroups(src + 16 * g, n - 16 * g, seeThrough, hidden ? hidden + g / 4 : nullptr,
                                       groups + count, g);
}

// GatherIndexRow where the result shows: the 16-number groups with something
// to look up are listed first, without a branch per group (see-through
// numbers above and covered ones come in blocks no branch predictor can
// foresee), and then gathered whole.
void GatherShownRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t*,
                    uint8_t seeThrough, const uint64_t* hidden) {
  uint16_t groups[kStretchBytes / 16];
  for (int32_t x0 = 0; x0 < n; x0 += kStretchBytes) {
    const int32_t m = std::min(kStretchBytes, n - x0);
    const int32_t count = ListShownGroups(src + x0, m, seeThrough, hidden ? hidden + x0 / 64 : nullptr, groups);
    for (int32_t i = 0; i < count; ++i) Gather16(out + x0 + 16 * groups[i], src + x0 + 16 * groups[i], table);
    for (int32_t x = x0 + m / 16 * 16; x < x0 + m; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
  }
  _mm256_zeroupper();
}

// GatherShownRow with the look-ups made one at a time (avx2::PairLookUps),
// which keeps more of them in flight than gathers do.
void PairShownRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t*,
                  uint8_t seeThrough, const uint64_t* hidden) {
  uint16_t groups[kStretchBytes / 16];
  for (int32_t x0 = 0; x0 < n; x0 += kStretchBytes) {
    const int32_t m = std::min(kStretchBytes, n - x0);
    const int32_t count = ListShownGroups(src + x0, m, seeThrough, hidden ? hidden + x0 / 64 : nullptr, groups);
    avx2::PairLookUps(out + x0, src + x0, groups, count, table);
    for (int32_t x = x0 + m / 16 * 16; x < x0 + m; ++x) out[x] = table[size_t(out[x]) << 8 | src[x]];
  }
  _mm256_zeroupper();
}
}  // namespace avx512
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,bmi2,popcnt")
namespace vbmi {

// GatherShownRow for processors that pick bytes from two registers by byte
// indices: wherever 64 colour numbers above and below are all under 32, the
// entries come from the table's corner, held in sixteen registers as eight
// pieces of 128 entries (four colours below each), one look-up a piece and a
// choice among the pieces by the colour below; elsewhere they are gathered.
void CornerShownRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t* corner,
                    uint8_t seeThrough, const uint64_t* hidden) {
  // (Unrolled loops keep the pieces and the look-ups in registers.)
  __m512i piece[16];
#pragma GCC unroll 16
  for (int32_t k = 0; k < 16; ++k) piece[k] = _mm512_loadu_si512(corner + 64 * k);
  const __m512i clear = _mm512_set1_epi8(char(seeThrough)), past = _mm512_set1_epi8(char(0xE0));
  const __m512i rowBits = _mm512_set1_epi8(0x60);
  // The numbers at x on the lanes of `lanes` (64 lanes, or the last few).
  auto lay = [&](int32_t x, __mmask64 lanes) __attribute__((always_inline)) {
    const uint64_t covered = avx2::HiddenWord(hidden, x);
    if (covered == ~0ull) return;  // not even read
    const __m512i above = _mm512_maskz_loadu_epi8(lanes, src + x);
    const __mmask64 shows = _mm512_mask_cmpneq_epi8_mask(lanes, above, clear) & ~covered;
    if (shows == 0) return;  // the table gives the colours below, or they are covered
    const __m512i below = _mm512_maskz_loadu_epi8(lanes, out + x);
    if (_mm512_mask_test_epi8_mask(shows, _mm512_or_si512(above, below), past) != 0) {
      avx512::GatherShownRow(out + x, src + x, int32_t(_mm_popcnt_u64(lanes)), table, corner, seeThrough,
                             hidden ? hidden + x / 64 : nullptr);
      return;
    }
    // Within a piece: (below & 3) x 32 + above. (Shifting 16-bit lanes lets
    // the upper byte take bits of the lower one, all above bit 6.)
    const __m512i at = _mm512_or_si512(_mm512_and_si512(_mm512_slli_epi16(below, 5), rowBits), above);
    __m512i r[8];
#pragma GCC unroll 8
    for (int32_t k = 0; k < 8; ++k) r[k] = _mm512_permutex2var_epi8(piece[2 * k], at, piece[2 * k + 1]);
    const __mmask64 b2 = _mm512_test_epi8_mask(below, _mm512_set1_epi8(4));
    const __mmask64 b3 = _mm512_test_epi8_mask(below, _mm512_set1_epi8(8));
    const __mmask64 b4 = _mm512_test_epi8_mask(below, _mm512_set1_epi8(16));
    const __m512i r01 = _mm512_mask_blend_epi8(b2, r[0], r[1]), r23 = _mm512_mask_blend_epi8(b2, r[2], r[3]);
    const __m512i r45 = _mm512_mask_blend_epi8(b2, r[4], r[5]), r67 = _mm512_mask_blend_epi8(b2, r[6], r[7]);
    const __m512i r03 = _mm512_mask_blend_epi8(b3, r01, r23), r47 = _mm512_mask_blend_epi8(b3, r45, r67);
    // Lanes outside `shows` (see-through above, or covered) may hold numbers
    // past the corner and keep what they hold.
    _mm512_mask_storeu_epi8(out + x, shows, _mm512_mask_blend_epi8(b4, r03, r47));
  };
  int32_t x = 0;
  for (; x + 64 <= n; x += 64) {
    if (avx2::HiddenWord(hidden, x) != ~0ull) __builtin_prefetch(src + x + kStretchBytes, 0, 2);  // the next stretch
    lay(x, ~__mmask64(0));
  }
  if (x < n) lay(x, _bzhi_u64(~0ull, uint32_t(n - x)));
  _mm256_zeroupper();
}

void CornerIndexRow(uint8_t* out, const uint8_t* src, int32_t n, const uint8_t* table, const uint8_t* corner,
                    uint8_t seeThrough) {
  CornerShownRow(out, src, n, table, corner, seeThrough, nullptr);
}

}  // namespace vbmi
#pragma GCC pop_options
#endif  // !__clang__

#else
namespace basic {  // four lanes, in whatever the compiler makes of them
template <class V>
inline bool AnyBits(V v) {
  uint64_t parts[sizeof(V) / 8];
  std::memcpy(parts, &v, sizeof v);
  uint64_t any = 0;
  for (uint64_t p : parts) any |= p;
  return any != 0;
}
inline void LeaveVectors() {}
#define QRL_LANES 4
#include "document/compositing_rows.inc"
#undef QRL_LANES
}  // namespace basic
#endif

VectorLevel DetectVectorLevel() {
#if defined(__x86_64__) && !defined(__clang__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return VectorLevel::Avx512;
  if (__builtin_cpu_supports("avx2")) return VectorLevel::Avx2;
#endif
  return VectorLevel::Basic;
}

std::atomic<int32_t> g_vectorLevel{-1};  // -1: the best the machine has

const RowLoops& Loops() {
  switch (CurrentVectorLevel()) {
#if defined(__x86_64__) && !defined(__clang__)
    case VectorLevel::Avx512: {
      static const RowLoops withCorners = [] {
        RowLoops loops = avx512::kRowLoops;
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi2"))
          loops.blendIndex = vbmi::CornerIndexRow;
        return loops;
      }();
      return withCorners;
    }
    case VectorLevel::Avx2: return avx2::kRowLoops;
#endif
    default: return basic::kRowLoops;
  }
}

// Whether this level's blend look-ups take colour numbers under 32 from a
// table's corner held in registers.
bool CornerLookUps() {
#if defined(__x86_64__) && !defined(__clang__)
  return Loops().blendIndex == vbmi::CornerIndexRow;
#else
  return false;
#endif
}

// This level's blended colour-number rows that leave out covered numbers;
// null where the level has none (the plain level leaves out blocks instead).
const ShownLoops* ShownLoopsNow() {
#if defined(__x86_64__) && !defined(__clang__)
  static const ShownLoops kAvx2{avx2::ShownIndexRow, avx2::ShownIndexRow, avx2::ShowsBits, avx2::PlainShownRow};
  static const ShownLoops kAvx512{avx512::PairShownRow, avx512::PairShownRow, avx512::ShowsBits,
                                  avx512::PlainShownRow};
  static const ShownLoops kVbmi{vbmi::CornerShownRow, avx512::PairShownRow, avx512::ShowsBits,
                                avx512::PlainShownRow};
  switch (CurrentVectorLevel()) {
    case VectorLevel::Avx512: return CornerLookUps() ? &kVbmi : &kAvx512;
    case VectorLevel::Avx2: return &kAvx2;
    default: break;
  }
#endif
  return nullptr;
}

// The row loop that blends a layer of this mode (Normal for a mode out of range).
BlendRowFn BlendRowOf(BlendMode mode) {
  const size_t m = size_t(mode) < size_t(kBlendModeCount) ? size_t(mode) : 0;
  return Loops().blend[m];
}

// ---- The per-thread blend-table cache ----

using SharedTable = std::shared_ptr<const std::vector<uint8_t>>;

// The table is shared, never copied: a composite holds on to the tables of
// its layers while the rows run, even when the cache drops them meanwhile.
struct CachedTable {
  std::vector<Rgb> palette;
  uint8_t seeThrough = 0;
  BlendMode mode = BlendMode::Normal;
  int32_t opacity = 255;
  SharedTable table;
};

constexpr size_t kCachedTables = 6;
thread_local uint64_t t_tablesBuilt = 0;

// Two opaque colours blended: BlendAny reduces to BlendOpaque for them.
BlendOneFn OpaqueBlendFor(BlendMode mode) {
  switch (mode) {
    case BlendMode::Multiply: return BlendOpaque<BlendMode::Multiply>;
    case BlendMode::Screen: return BlendOpaque<BlendMode::Screen>;
    case BlendMode::Overlay: return BlendOpaque<BlendMode::Overlay>;
    case BlendMode::Add: return BlendOpaque<BlendMode::Add>;
    case BlendMode::Subtract: return BlendOpaque<BlendMode::Subtract>;
    case BlendMode::Darken: return BlendOpaque<BlendMode::Darken>;
    case BlendMode::Lighten: return BlendOpaque<BlendMode::Lighten>;
    case BlendMode::Difference: return BlendOpaque<BlendMode::Difference>;
    default: return BlendOpaque<BlendMode::Normal>;
  }
}

// Colours to match, sixteen at a time: channels in separate columns.
constexpr int32_t kMatchLanes = 16;
using MatchLanes = int32_t __attribute__((vector_size(kMatchLanes * 4)));

// The candidates a blend is matched to, as columns of channels and numbers.
struct MatchCandidates {
  std::vector<int32_t> r, g, b, number;
  // Two 16-bit numbers a word: (r, g), (3 r, 4 g) and (b, b), for the
  // pairwise multiply-add, with which ColourDistance, 3 dr^2 + 4 dg^2 +
  // 2 db^2, is (dr, dg) . (3 dr, 4 dg) + (db, db) . (db, db).
  std::vector<uint32_t> redGreen, weighted, blue;
};

MatchCandidates MatchCandidatesOf(const std::vector<Rgb>& palette, const std::vector<int32_t>& candidates) {
  MatchCandidates m;
  for (int32_t c : candidates) {
    const Rgb colour = palette[size_t(c)];
    m.r.push_back(colour.r);
    m.g.push_back(colour.g);
    m.b.push_back(colour.b);
    m.number.push_back(c);
    m.redGreen.push_back(uint32_t(colour.r) | uint32_t(colour.g) << 16);
    m.weighted.push_back(3u * colour.r | 4u * colour.g << 16);
    m.blue.push_back(uint32_t(colour.b) | uint32_t(colour.b) << 16);
  }
  return m;
}

// Colours matched in one go: four vectors, whose searches run side by side
// (one alone would wait on its own comparisons); the loops over them are
// unrolled so that they stay in registers.
constexpr int32_t kMatchVectors = 4;
struct MatchQueries {
  MatchLanes r[kMatchVectors], g[kMatchVectors], b[kMatchVectors];
  MatchLanes best[kMatchVectors];  // the fallbacks, then the numbers found
};

// Nearest for 64 colours at once, over every candidate in order: a candidate
// takes a lane only when strictly nearer, so the first of equals stays, and a
// lane no candidate takes keeps its fallback.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void NearestOfMany(MatchQueries& q, const MatchCandidates& m) {
  MatchLanes bestDistance[kMatchVectors], number[kMatchVectors];
#pragma GCC unroll 4
  for (int32_t v = 0; v < kMatchVectors; ++v) {
    bestDistance[v] = MatchLanes{} + std::numeric_limits<int32_t>::max();
    number[v] = q.best[v];
  }
  const size_t count = m.number.size();
  for (size_t c = 0; c < count; ++c)
#pragma GCC unroll 4
    for (int32_t v = 0; v < kMatchVectors; ++v) {
      const MatchLanes dr = q.r[v] - m.r[c], dg = q.g[v] - m.g[c], db = q.b[v] - m.b[c];
      const MatchLanes d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;  // ColourDistance
      const MatchLanes nearer = d < bestDistance[v];
      bestDistance[v] = nearer ? d : bestDistance[v];
      number[v] = nearer ? m.number[c] : number[v];
    }
#pragma GCC unroll 4
  for (int32_t v = 0; v < kMatchVectors; ++v) q.best[v] = number[v];
}

#if defined(__x86_64__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
// NearestOfMany with the pairwise multiply-add of 16-bit differences
// (within -1020..1020; every sum fits 32 bits).
void NearestOfManyPairs(MatchQueries& q, const MatchCandidates& m) {
  __m512i redGreen[kMatchVectors], weighted[kMatchVectors], blue[kMatchVectors];
  __m512i bestDistance[kMatchVectors], number[kMatchVectors];
#pragma GCC unroll 4
  for (int32_t v = 0; v < kMatchVectors; ++v) {
    redGreen[v] = (__m512i)(q.r[v] | q.g[v] << 16);
    weighted[v] = (__m512i)(3 * q.r[v] | (4 * q.g[v]) << 16);
    blue[v] = (__m512i)(q.b[v] | q.b[v] << 16);
    bestDistance[v] = _mm512_set1_epi32(std::numeric_limits<int32_t>::max());
    number[v] = (__m512i)q.best[v];
  }
  for (size_t c = 0; c < m.number.size(); ++c) {
    const __m512i cRedGreen = _mm512_set1_epi32(int32_t(m.redGreen[c]));
    const __m512i cWeighted = _mm512_set1_epi32(int32_t(m.weighted[c]));
    const __m512i cBlue = _mm512_set1_epi32(int32_t(m.blue[c])), cNumber = _mm512_set1_epi32(m.number[c]);
#pragma GCC unroll 4
    for (int32_t v = 0; v < kMatchVectors; ++v) {
      const __m512i d = _mm512_sub_epi16(redGreen[v], cRedGreen), w = _mm512_sub_epi16(weighted[v], cWeighted);
      const __m512i e = _mm512_sub_epi16(blue[v], cBlue);
      const __m512i distance = _mm512_add_epi32(_mm512_madd_epi16(d, w), _mm512_madd_epi16(e, e));
      const __mmask16 nearer = _mm512_cmplt_epi32_mask(distance, bestDistance[v]);
      bestDistance[v] = _mm512_mask_mov_epi32(bestDistance[v], nearer, distance);
      number[v] = _mm512_mask_mov_epi32(number[v], nearer, cNumber);
    }
  }
#pragma GCC unroll 4
  for (int32_t v = 0; v < kMatchVectors; ++v) q.best[v] = (MatchLanes)number[v];
  _mm256_zeroupper();
}
#pragma GCC pop_options
#endif

// A blend table's key besides the palette and the see-through number.
struct TableLook {
  BlendMode mode;
  int32_t opacity;
};

// Whether two opaque colours blend alike whichever lies above: then a table
// at full opacity holds the same entry for (below, above) as for (above,
// below) wherever both are palette colours.
bool SymmetricLook(TableLook look) {
  if (std::clamp(look.opacity, 0, 255) != 255) return false;
  switch (look.mode) {
    case BlendMode::Multiply:
    case BlendMode::Screen:
    case BlendMode::Add:
    case BlendMode::Darken:
    case BlendMode::Lighten:
    case BlendMode::Difference: return true;
    default: return false;
  }
}

// The blend tables of the looks, built together: the rows of palette colours
// of all of them are shared out over the pool at once (a palette of few
// colours takes less time than handing work to the pool would). A symmetric
// look's rows match only from their own colour number on, to the end of the
// block of matches it falls in, and take the rest from the rows before them.
std::vector<std::vector<uint8_t>> BuildBlendTables(const std::vector<Rgb>& palette, uint8_t seeThrough,
                                                   const std::vector<TableLook>& looks) {
  std::vector<std::vector<uint8_t>> tables(looks.size(), std::vector<uint8_t>(65536));
  const int32_t n = int32_t(std::min<size_t>(palette.size(), 256));
  constexpr int32_t kBlock = kMatchLanes * kMatchVectors;
  const MatchCandidates candidates = MatchCandidatesOf(palette, CandidatesBesides(palette.size(), seeThrough));
  [[maybe_unused]] const bool pairs = BestVectorLevel() == VectorLevel::Avx512;
  auto row = [&](size_t t, int32_t below) {
    uint8_t* entries = tables[t].data() + size_t(below) * 256;
    const bool belowClear = below == seeThrough || below >= n;
    if (belowClear) {
      for (int32_t above = 0; above < 256; ++above)
        entries[above] = uint8_t(above == seeThrough || above >= n ? below : above);
      return;
    }
    const BlendOneFn blend = OpaqueBlendFor(looks[t].mode);
    const uint32_t o = uint32_t(std::clamp(looks[t].opacity, 0, 255));
    const uint32_t under = PackRgba(palette[size_t(below)]);
    for (int32_t above0 = SymmetricLook(looks[t]) ? below / kBlock * kBlock : 0; above0 < n; above0 += kBlock) {
      MatchQueries q;
      for (int32_t k = 0; k < kBlock; ++k) {
        const int32_t above = std::min(above0 + k, n - 1), v = k / kMatchLanes, lane = k % kMatchLanes;
        const uint32_t mixed = blend(under, PackRgba(palette[size_t(above)]), o);
        q.r[v][lane] = RedOf(mixed);
        q.g[v][lane] = GreenOf(mixed);
        q.b[v][lane] = BlueOf(mixed);
        q.best[v][lane] = above;
      }
#if defined(__x86_64__) && !defined(__clang__)
      if (pairs) NearestOfManyPairs(q, candidates);
      else NearestOfMany(q, candidates);
#else
      NearestOfMany(q, candidates);
#endif
      for (int32_t k = 0; k < kBlock && above0 + k < n; ++k)
        entries[above0 + k] = uint8_t(q.best[k / kMatchLanes][k % kMatchLanes]);
    }
    for (int32_t above = n; above < 256; ++above) entries[above] = uint8_t(below);
    if (seeThrough < n) entries[seeThrough] = uint8_t(below);
  };
  constexpr int32_t kFewColours = 64;
  const int32_t jobs = int32_t(looks.size()) * n;
  auto run = [&](int32_t first, int32_t last) {
    for (int32_t j = first; j < last; ++j) row(size_t(j / n), j % n);
  };
  if (n > kFewColours) ParallelFor(jobs, 8, run);
  else run(0, jobs);
  for (size_t t = 0; t < looks.size(); ++t) {
    if (SymmetricLook(looks[t])) {
      uint8_t* table = tables[t].data();
      for (int32_t below = 0; below < n; ++below) {
        if (below == seeThrough) continue;
        for (int32_t above = 0; above < below / kBlock * kBlock; ++above)
          if (above != seeThrough)
            table[size_t(below) * 256 + size_t(above)] = table[size_t(above) * 256 + size_t(below)];
      }
    }
    for (int32_t below = n; below < 256; ++below) row(t, below);
  }
  return tables;
}

}  // namespace

// ---- Free functions ----

const char* BlendModeName(BlendMode mode) {
  switch (mode) {
    case BlendMode::Multiply: return "Multiply";
    case BlendMode::Screen: return "Screen";
    case BlendMode::Overlay: return "Overlay";
    case BlendMode::Add: return "Add";
    case BlendMode::Subtract: return "Subtract";
    case BlendMode::Darken: return "Darken";
    case BlendMode::Lighten: return "Lighten";
    case BlendMode::Difference: return "Difference";
    default: return "Normal";
  }
}

uint32_t BlendRgba(uint32_t below, uint32_t above, BlendMode mode, int32_t opacity) {
  return BlendOneFor(mode)(below, above, uint32_t(std::clamp(opacity, 0, 255)));
}

uint64_t BlendTablesBuilt() { return t_tablesBuilt; }

namespace {

thread_local std::list<CachedTable> t_cache;

// The cached table of the key, now the most recently used; null when none.
SharedTable CachedBlendTable(const std::vector<Rgb>& palette, uint8_t seeThrough, BlendMode mode, int32_t opacity) {
  for (auto it = t_cache.begin(); it != t_cache.end(); ++it) {
    if (it->seeThrough == seeThrough && it->mode == mode && it->opacity == opacity && it->palette == palette) {
      t_cache.splice(t_cache.end(), t_cache, it);
      return t_cache.back().table;
    }
  }
  return nullptr;
}

SharedTable CacheBlendTable(const std::vector<Rgb>& palette, uint8_t seeThrough, TableLook look,
                            std::vector<uint8_t> table) {
  ++t_tablesBuilt;
  t_cache.push_back(CachedTable{palette, seeThrough, look.mode, look.opacity,
                                std::make_shared<const std::vector<uint8_t>>(std::move(table))});
  if (t_cache.size() > kCachedTables) t_cache.pop_front();
  return t_cache.back().table;
}

SharedTable SharedBlendTable(const std::vector<Rgb>& palette, uint8_t seeThrough, BlendMode mode, int32_t opacity) {
  if (SharedTable cached = CachedBlendTable(palette, seeThrough, mode, opacity)) return cached;
  std::vector<std::vector<uint8_t>> built = BuildBlendTables(palette, seeThrough, {{mode, opacity}});
  return CacheBlendTable(palette, seeThrough, {mode, opacity}, std::move(built[0]));
}

// Builds the tables of the looks that the cache lacks together, as long as
// the cache can hold all of the looks.
void PrepareBlendTables(const std::vector<Rgb>& palette, uint8_t seeThrough, const std::vector<TableLook>& looks) {
  if (looks.size() > kCachedTables) return;
  std::vector<TableLook> missing;
  for (const TableLook& look : looks)
    if (!CachedBlendTable(palette, seeThrough, look.mode, look.opacity)) missing.push_back(look);
  if (missing.size() < 2) return;
  std::vector<std::vector<uint8_t>> built = BuildBlendTables(palette, seeThrough, missing);
  for (size_t t = 0; t < missing.size(); ++t) CacheBlendTable(palette, seeThrough, missing[t], std::move(built[t]));
}

}  // namespace

const std::vector<uint8_t>& BlendTableFor(const std::vector<Rgb>& palette, uint8_t seeThrough, BlendMode mode,
                                          int32_t opacity) {
  // The cache's entry owns the table until it is dropped, which only a later
  // call on this thread can do.
  return *SharedBlendTable(palette, seeThrough, mode, opacity);
}

VectorLevel BestVectorLevel() {
  static const VectorLevel best = DetectVectorLevel();
  return best;
}

VectorLevel CurrentVectorLevel() {
  const int32_t chosen = g_vectorLevel.load(std::memory_order_relaxed);
  const VectorLevel best = BestVectorLevel();
  return chosen < 0 || chosen > int32_t(best) ? best : VectorLevel(chosen);
}

void OverrideVectorLevel(VectorLevel level) { g_vectorLevel.store(int32_t(level), std::memory_order_relaxed); }

ColourMap FilterColourMap(const std::vector<Rgb>& palette, const FilterSettings& settings, uint8_t seeThrough) {
  ColourMap map;
  for (int32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
  if (palette.empty()) return map;
  FilterSettings unranged = settings;
  unranged.range = false;
  const std::vector<Rgb> filtered = FilterPaletteColours(palette, unranged, seeThrough);
  const std::vector<int32_t> candidates = CandidatesBesides(palette.size(), seeThrough);
  const int32_t n = int32_t(std::min<size_t>(palette.size(), 256));
  for (int32_t i = 0; i < n; ++i)
    if (i != seeThrough) map[i] = uint8_t(Nearest(filtered[i], palette, candidates, i));
  return map;
}

// ---- Document members ----

uint32_t Document::VisibleLayerMask() const {
  uint32_t mask = 0;
  for (size_t i = 0; i < std::min<size_t>(layers.size(), 32); ++i)
    if (layers[i].visible) mask |= 1u << i;
  return mask;
}

uint8_t Document::ColourAt(int32_t x, int32_t y, uint32_t mask) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return seeThrough;
  const size_t at = size_t(y) * size_t(width) + size_t(x);
  for (size_t i = std::min<size_t>(layers.size(), 32); i-- > 0;) {
    const Layer& l = layers[i];
    // An adjustment layer's own pixels are never shown, so nothing can be picked from them.
    if (!InMask(i, mask) || l.kind == LayerKind::Adjustment || l.pixels.size() != PixelCount()) continue;
    if (l.pixels[at] != seeThrough) return l.pixels[at];
  }
  return seeThrough;
}

void FilterRgbaInPlace(std::vector<uint32_t>& pixels, int32_t width, int32_t rows, const FilterSettings& settings) {
  FilterImage image;
  image.width = width;
  image.height = rows;
  image.rgba = &pixels;
  std::vector<uint32_t> filtered;
  if (FilterRgba(image, settings, filtered)) pixels.swap(filtered);
}

std::array<uint8_t, 256> Document::AdjustmentIndexMap(int32_t layer) const {
  if (layer < 0 || size_t(layer) >= layers.size()) {
    ColourMap identity;
    for (int32_t i = 0; i < 256; ++i) identity[i] = uint8_t(i);
    return identity;
  }
  return FilterColourMap(FramePalette(currentFrame), layers[layer].adjustment, seeThrough);
}

namespace {

// What a palette composite lays on, bottom first: colour numbers over what
// lies below, blended through a table, or an adjustment's map of the colour
// numbers below. The tables are shared with this thread's cache, one for
// each key however many layers use it; the rows run on other threads, which
// only read them. `passes` points into `tables` and `maps`.
struct IndexPasses {
  // Whether blended passes leave out what a plain pass later hides: worth it
  // where look-ups are gathered, not where they come from registers.
  bool hideBlended = true;
  std::vector<SharedTable> tables;
  std::vector<TableCorner> corners;  // one for each of `tables`
  std::vector<ColourMap> maps;
  std::vector<IndexPass> passes;
  // Where the level has them: the rows that blend and lay plain numbers,
  // leaving out covered numbers, and the one that marks what a plain pass
  // covers.
  ShownIndexRowFn shownRow = nullptr;
  ShowsBitsFn showsBits = nullptr;
  ShownPlainRowFn plainRow = nullptr;
};

IndexPasses CollectIndexPasses(const Document& d, int32_t frame, uint32_t mask) {
  IndexPasses out;
  if (frame < 0 || size_t(frame) >= d.frames.size()) return out;
  struct Key {
    BlendMode mode;
    int32_t opacity;
    const uint8_t* table;
    const uint8_t* corner;
  };
  std::vector<Key> keys;
  out.maps.reserve(32);  // passes keep pointers into them
  out.corners.reserve(32);
  const size_t count = d.PixelCount();
  const std::vector<Rgb> colours = d.FramePalette(frame);
  out.hideBlended = !(CornerLookUps() && colours.size() <= size_t(kCornerSide) && d.seeThrough < kCornerSide);
  if (const ShownLoops* shown = ShownLoopsNow()) {
    // Palettes of many colours seldom have 64 numbers in a row under 32: the
    // corner's test would only cost there.
    out.shownRow = colours.size() <= size_t(kShownCornerColours) ? shown->blend : shown->lookUp;
    out.showsBits = shown->showsBits;
    out.plainRow = shown->plain;
  }
  std::vector<TableLook> looks;  // of the blended layers, each once
  for (size_t i = 0; i < std::min<size_t>(d.layers.size(), 32); ++i) {
    const Layer& l = d.layers[i];
    if (!InMask(i, mask) || l.kind == LayerKind::Adjustment) continue;
    const std::vector<uint8_t>* src = d.CelPixels(frame, int32_t(i));
    if (src && src->size() == count && (l.opacity < 255 || l.blend != BlendMode::Normal) &&
        std::none_of(looks.begin(), looks.end(),
                     [&](const TableLook& k) { return k.mode == l.blend && k.opacity == l.opacity; }))
      looks.push_back({l.blend, l.opacity});
  }
  PrepareBlendTables(colours, d.seeThrough, looks);
  for (size_t i = 0; i < std::min<size_t>(d.layers.size(), 32); ++i) {
    if (!InMask(i, mask)) continue;
    const Layer& l = d.layers[i];
    if (l.kind == LayerKind::Adjustment) {
      out.maps.push_back(FilterColourMap(colours, l.adjustment, d.seeThrough));
      out.passes.push_back({IndexPass::Map, nullptr, out.maps.back().data()});
      continue;
    }
    const std::vector<uint8_t>* src = d.CelPixels(frame, int32_t(i));
    if (!src || src->size() != count) continue;
    if (l.opacity < 255 || l.blend != BlendMode::Normal) {
      auto same = std::find_if(keys.begin(), keys.end(),
                               [&](const Key& k) { return k.mode == l.blend && k.opacity == l.opacity; });
      if (same == keys.end()) {
        out.tables.push_back(SharedBlendTable(colours, d.seeThrough, l.blend, l.opacity));
        out.corners.push_back(CornerOf(out.tables.back()->data()));
        same = keys.insert(keys.end(), {l.blend, l.opacity, out.tables.back()->data(), out.corners.back().data()});
      }
      out.passes.push_back({IndexPass::Blended, src->data(), same->table, same->corner});
    } else {
      out.passes.push_back({IndexPass::Plain, src->data(), nullptr});
    }
  }
  return out;
}

// Lays one pass on n colour numbers at `o` from the pass's numbers `s`.
inline void LayIndexPass(const IndexPass& p, const RowLoops& loops, uint8_t* o, const uint8_t* s, int32_t n,
                         uint8_t seeThrough) {
  switch (p.kind) {
    case IndexPass::Plain:
      loops.plainIndex(o, s, n, seeThrough);
      break;
    case IndexPass::Blended:
      loops.blendIndex(o, s, n, p.table, p.corner, seeThrough);
      break;
    case IndexPass::Map: {
      const uint8_t* t = p.table;
      for (int32_t x = 0; x < n; ++x) o[x] = t[o[x]];
      break;
    }
  }
}

// Whether none of the n numbers at `s` is see-through.
inline bool NoneSeeThrough(const uint8_t* s, int32_t n, uint8_t seeThrough) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t pattern = kOnes * seeThrough;
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t v;
    std::memcpy(&v, s + x, 8);
    const uint64_t diff = v ^ pattern;
    if ((((diff & kLow7) + kLow7) | diff | kLow7) != ~0ull) return false;  // a byte equal to the pattern
  }
  for (; x < n; ++x)
    if (s[x] == seeThrough) return false;
  return true;
}

// A plain pass hides every pass before it wherever it has no see-through
// number; a composite runs the passes over blocks of this many numbers, each
// from the last pass that hides everything before it there.
constexpr int32_t kHideBlock = 16;

// Calls lay(first, count) over the blocks of n numbers that pass k must run
// over: those that start from pass k or before it (`first`, a block's first
// pass). Hidden stretches shorter than kMinHidden blocks are run over too,
// where leaving them out would cost more in calls than it saves.
template <class Lay>
void ForShownBlocks(const std::array<uint8_t, kStretchBytes / kHideBlock>& first, int32_t n, size_t k, Lay lay) {
  constexpr int32_t kMinHidden = 4;
  const int32_t blocks = (n + kHideBlock - 1) / kHideBlock;
  for (int32_t b = 0; b < blocks;) {
    if (first[size_t(b)] > k) {
      ++b;
      continue;
    }
    int32_t e = b + 1;
    for (;;) {
      while (e < blocks && first[size_t(e)] <= k) ++e;
      int32_t g = e;
      while (g < blocks && first[size_t(g)] > k) ++g;
      if (g == blocks || g - e >= kMinHidden) break;
      e = g;
    }
    const int32_t x = b * kHideBlock;
    lay(x, std::min(e * kHideBlock, n) - x);
    b = e;
  }
}

// LayIndexPasses with the level's rows that leave out, number by number,
// what a later plain pass covers: first, from the top down, the numbers each
// pass need not work out (those that some plain pass above it covers), then
// the passes from the bottom up. What is covered whole in a word of 64
// numbers is not even read. n is at most kStretchBytes.
template <class Source>
void LayShownPasses(const IndexPasses& ip, const RowLoops& loops, uint8_t* o, int32_t n, uint8_t seeThrough,
                    Source source) {
  constexpr int32_t kWords = kStretchBytes / 64;
  const std::vector<IndexPass>& passes = ip.passes;
  size_t firstLaid = 0;  // the first pass that is not a map
  while (firstLaid < passes.size() && passes[firstLaid].kind == IndexPass::Map) ++firstLaid;
  std::array<const uint64_t*, 32> hiddenOf{};  // a composite has at most 32 passes
  uint64_t covered[32][kWords];                // one for each plain pass above another
  const uint64_t* above = nullptr;             // what the passes above cover
  size_t used = 0;
  for (size_t k = passes.size(); k-- > 0;) {
    const IndexPass& p = passes[k];
    if (p.kind == IndexPass::Map) continue;
    hiddenOf[k] = above;
    if (p.kind == IndexPass::Plain && k > firstLaid) {
      uint64_t* bits = covered[used++];
      ip.showsBits(source(p), n, seeThrough, above, bits);
      above = bits;
    }
  }
  for (size_t k = 0; k < passes.size(); ++k) {
    const IndexPass& p = passes[k];
    const uint8_t* s = p.kind == IndexPass::Map ? nullptr : source(p);
    if (p.kind == IndexPass::Blended) ip.shownRow(o, s, n, p.table, p.corner, seeThrough, hiddenOf[k]);
    else if (p.kind == IndexPass::Plain) ip.plainRow(o, s, n, seeThrough, hiddenOf[k]);
    else LayIndexPass(p, loops, o, s, n, seeThrough);
  }
}

// Lays the passes on n colour numbers at `o`, which start out see-through;
// `source(pass)` gives the pass's n numbers for this place.
template <class Source>
void LayIndexPasses(const IndexPasses& ip, const RowLoops& loops, uint8_t* o, int32_t n, uint8_t seeThrough,
                    Source source) {
  std::fill(o, o + n, seeThrough);
  if (ip.shownRow && n <= kStretchBytes && ip.passes.size() <= 32) {
    LayShownPasses(ip, loops, o, n, seeThrough, source);
    return;
  }
  const std::vector<IndexPass>& passes = ip.passes;
  const bool hideBlended = ip.hideBlended;
  size_t lastPlain = 0;  // the last plain pass after another pass
  for (size_t k = 1; k < passes.size(); ++k)
    if (passes[k].kind == IndexPass::Plain) lastPlain = k;
  if (!hideBlended || lastPlain == 0 || n > kStretchBytes) {
    for (const IndexPass& p : passes)
      LayIndexPass(p, loops, o, p.kind == IndexPass::Map ? nullptr : source(p), n, seeThrough);
    return;
  }
  // first[b]: the pass block b starts from.
  std::array<uint8_t, kStretchBytes / kHideBlock> first{};
  const int32_t blocks = (n + kHideBlock - 1) / kHideBlock;
  int32_t open = blocks;
  for (size_t k = lastPlain; k > 0 && open > 0; --k) {
    if (passes[k].kind != IndexPass::Plain) continue;
    const uint8_t* s = source(passes[k]);
    for (int32_t b = 0; b < blocks; ++b) {
      const int32_t x = b * kHideBlock;
      if (first[size_t(b)] == 0 && NoneSeeThrough(s + x, std::min(kHideBlock, n - x), seeThrough)) {
        first[size_t(b)] = uint8_t(k);
        --open;
      }
    }
  }
  for (size_t k = 0; k < passes.size(); ++k) {
    const IndexPass& p = passes[k];
    const uint8_t* s = p.kind == IndexPass::Map ? nullptr : source(p);
    if (p.kind != IndexPass::Blended || !hideBlended) {  // cheap enough to run over what is hidden
      LayIndexPass(p, loops, o, s, n, seeThrough);
      continue;
    }
#if defined(__x86_64__)
    if (&loops == &basic::kRowLoops) {  // SSE2: every hidden block left out, block by block
      basic::PairIndexShownRow(o, s, n, p.table, first.data(), k, seeThrough);
      continue;
    }
#endif
    ForShownBlocks(first, n, k, [&](int32_t x, int32_t count) {
      LayIndexPass(p, loops, o + x, s ? s + x : nullptr, count, seeThrough);
    });
  }
}

// What a true-colour composite lays on, bottom first: a layer's colours
// (blended with `blend` at `opacity`, or over with `blend` null), or a colour
// adjustment of everything below (`adjust` set).
struct RgbaStep {
  const uint32_t* src = nullptr;
  BlendRowFn blend = nullptr;
  uint32_t opacity = 255;
  std::optional<FilterSettings> adjust;
};

std::vector<RgbaStep> CollectRgbaSteps(const Document& d, int32_t frame, uint32_t mask) {
  std::vector<RgbaStep> steps;
  if (frame < 0 || size_t(frame) >= d.frames.size()) return steps;
  const size_t count = d.PixelCount();
  for (size_t i = 0; i < d.layers.size(); ++i) {
    if (!InMask(i, mask)) continue;
    const Layer& l = d.layers[i];
    if (l.kind == LayerKind::Adjustment) {
      // Kinds that work on colour numbers leave a true-colour composite alone.
      const int32_t kind = l.adjustment.kind;
      if ((kind >= 11 && kind <= 14) || (kind >= 17 && kind <= 20)) continue;
      RgbaStep step;
      step.adjust = l.adjustment;
      step.adjust->range = false;
      steps.push_back(std::move(step));
      continue;
    }
    const std::vector<uint32_t>* src = nullptr;
    if (frame == d.currentFrame) {
      src = &l.rgba;
    } else if (auto it = d.frames[frame].rgbaCels.find(l.id); it != d.frames[frame].rgbaCels.end()) {
      src = &it->second;
    }
    if (!src || src->size() != count) continue;
    RgbaStep step;
    step.src = src->data();
    if (l.opacity < 255 || l.blend != BlendMode::Normal) {
      step.blend = BlendRowOf(l.blend);
      step.opacity = l.opacity;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

// Runs the steps over a picture of `rows` rows: the layers between two
// adjustments go in one pass of `layRows(first, last, layers, started)` over
// the rows (`started` false in the first pass, whose rows start out
// transparent), then the adjustment works on the whole of `out`.
template <class LayRows>
void RunRgbaSteps(const std::vector<RgbaStep>& steps, std::vector<uint32_t>& out, int32_t width, int32_t rows,
                  int32_t grain, LayRows layRows) {
  std::vector<const RgbaStep*> pending;
  bool started = false;
  auto flush = [&] {
    if (pending.empty() && started) return;
    ParallelFor(rows, grain, [&](int32_t first, int32_t last) { layRows(first, last, pending, started); });
    pending.clear();
    started = true;
  };
  for (const RgbaStep& step : steps) {
    if (step.adjust) {
      flush();
      FilterRgbaInPlace(out, width, rows, *step.adjust);
    } else {
      pending.push_back(&step);
    }
  }
  flush();
}

// Lays one step's n colours `s` on `o`.
void LayRgbaStep(const RgbaStep& step, const RowLoops& loops, uint32_t* o, const uint32_t* s, int32_t n) {
  if (step.blend) step.blend(o, s, n, step.opacity);
  else loops.plainRgba(o, s, n);
}

// A plain layer hides every layer before it wherever its colours are opaque;
// a composite lays the layers on blocks of this many colours, each from the
// last layer that hides everything before it there.
constexpr int32_t kRgbaHideBlock = 16;

// Whether all n colours at `s` are opaque.
inline bool AllOpaque(const uint32_t* s, int32_t n) {
  if (n == kRgbaHideBlock) {
    uint64_t all = ~0ull;
#pragma GCC unroll 8
    for (int32_t i = 0; i < kRgbaHideBlock; i += 2) {
      uint64_t two;
      std::memcpy(&two, s + i, 8);
      all &= two;
    }
    constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
    return (all & kAlphas) == kAlphas;
  }
  uint32_t all = ~0u;
  for (int32_t i = 0; i < n; ++i) all &= s[i];
  return all >> 24 == 255;
}

// Lays the steps on the n colours at `o` (at most a stretch), each step from
// its colours at `at`. The SSE2 loops leave out the blocks that a later plain
// step covers with opaque colours: their blends cost more than the test. The
// wider loops keep up with memory, so for them leaving blocks out gains
// nothing and breaks up the streams of reads.
void LayRgbaSteps(const std::vector<const RgbaStep*>& steps, const RowLoops& loops, uint32_t* o, size_t at,
                  int32_t n) {
  constexpr int32_t kMaxBlocks = kStretchBytes / int32_t(sizeof(uint32_t)) / kRgbaHideBlock;
  size_t lastPlain = 0;  // the last plain step after another step
  for (size_t k = 1; k < steps.size(); ++k)
    if (!steps[k]->blend) lastPlain = k;
  const int32_t blocks = (n + kRgbaHideBlock - 1) / kRgbaHideBlock;
  if (lastPlain == 0 || blocks > kMaxBlocks || &loops != &basic::kRowLoops) {
    for (const RgbaStep* step : steps) LayRgbaStep(*step, loops, o, step->src + at, n);
    return;
  }
  // first[b]: the step block b starts from.
  std::array<uint8_t, kMaxBlocks> first{};
  int32_t open = blocks;
  for (size_t k = lastPlain; k > 0 && open > 0; --k) {
    if (steps[k]->blend) continue;
    const uint32_t* s = steps[k]->src + at;
    for (int32_t b = 0; b < blocks; ++b) {
      const int32_t x = b * kRgbaHideBlock;
      if (first[size_t(b)] == 0 && AllOpaque(s + x, std::min(kRgbaHideBlock, n - x))) {
        first[size_t(b)] = uint8_t(k);
        --open;
      }
    }
  }
  for (size_t k = 0; k < steps.size(); ++k) {
    const RgbaStep& step = *steps[k];
    if (k >= lastPlain || open == blocks) {
      LayRgbaStep(step, loops, o, step.src + at, n);
      continue;
    }
    for (int32_t b = 0; b < blocks;) {
      if (first[size_t(b)] > k) {
        // Its next stretch may show: ask for it as the row loops do.
        __builtin_prefetch(step.src + at + size_t(b * kRgbaHideBlock) + kStretchBytes / sizeof(uint32_t), 0, 2);
        ++b;
        continue;
      }
      int32_t e = b + 1;
      while (e < blocks && first[size_t(e)] <= k) ++e;
      const int32_t x = b * kRgbaHideBlock;
      LayRgbaStep(step, loops, o + x, step.src + at + size_t(x), std::min(e * kRgbaHideBlock, n) - x);
      b = e;
    }
  }
}

// A palette picture's composite as colours: each colour number looked up in
// the frame's palette (see-through and numbers past it transparent).
template <class Flatten>
void ColourNumbersAsRgba(const Document& d, int32_t frame, std::vector<uint32_t>& out, int32_t rows,
                         int32_t width, int32_t grain, Flatten flatten) {
  std::array<uint32_t, 256> lookup{};
  // A plane, so that the next picture of this size takes it back from the
  // pool rather than from the kernel.
  PixelPlane flat;
  if (frame >= 0 && size_t(frame) < d.frames.size()) {
    flatten(flat);
    const std::vector<Rgb> colours = d.FramePalette(frame);
    for (size_t c = 0; c < std::min<size_t>(colours.size(), 256); ++c)
      if (c != d.seeThrough) lookup[c] = PackRgba(colours[c], 255);
  }
  ParallelFor(rows, grain, [&](int32_t first, int32_t last) {
    const size_t begin = size_t(first) * size_t(width), end = size_t(last) * size_t(width);
    if (flat.empty()) std::fill(out.begin() + begin, out.begin() + end, 0u);
    else for (size_t i = begin; i < end; ++i) out[i] = lookup[flat[i]];
  });
}

// The colour numbers of a frame's visible layers, into any vector of bytes.
template <class Bytes>
void FlattenNumbers(const Document& d, int32_t frame, uint32_t mask, Bytes& out) {
  SizeForOverwrite(out, d.PixelCount());
  const IndexPasses passes = CollectIndexPasses(d, frame, mask);
  const int32_t w = d.width;
  const uint8_t st = d.seeThrough;
  const RowLoops& loops = Loops();
  ParallelFor(d.height, kCompositeRowGrain, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y < last; ++y) {
      for (int32_t x0 = 0; x0 < w; x0 += kStretchBytes) {
        const size_t at = size_t(y) * size_t(w) + size_t(x0);
        const int32_t n = std::min(kStretchBytes, w - x0);
        LayIndexPasses(passes, loops, out.data() + at, n, st, [&](const IndexPass& p) { return p.src + at; });
      }
    }
  });
}

}  // namespace

std::vector<uint8_t> Document::FlattenFrame(int32_t frame, uint32_t mask) const {
  std::vector<uint8_t> out;
  FlattenFrame(frame, mask, out);
  return out;
}

void Document::FlattenFrame(int32_t frame, uint32_t mask, std::vector<uint8_t>& out) const {
  FlattenNumbers(*this, frame, mask, out);
}

std::vector<uint32_t> Document::FlattenFrameRgba(int32_t frame, uint32_t mask) const {
  std::vector<uint32_t> out;
  FlattenFrameRgba(frame, mask, out);
  return out;
}

void Document::FlattenFrameRgba(int32_t frame, uint32_t mask, std::vector<uint32_t>& out) const {
  SizeForOverwrite(out, PixelCount());
  const int32_t w = width;
  if (!IsTrueColour()) {
    ColourNumbersAsRgba(*this, frame, out, height, w, kCompositeRowGrain,
                        [&](PixelPlane& flat) { FlattenNumbers(*this, frame, mask, flat); });
    return;
  }
  const RowLoops& loops = Loops();
  constexpr int32_t kStretch = kStretchBytes / int32_t(sizeof(uint32_t));
  RunRgbaSteps(CollectRgbaSteps(*this, frame, mask), out, w, height, kCompositeRowGrain,
               [&](int32_t first, int32_t last, const std::vector<const RgbaStep*>& layers, bool started) {
                 for (int32_t y = first; y < last; ++y) {
                   for (int32_t x0 = 0; x0 < w; x0 += kStretch) {
                     const size_t at = size_t(y) * size_t(w) + size_t(x0);
                     const int32_t n = std::min(kStretch, w - x0);
                     uint32_t* o = out.data() + at;
                     if (!started) std::fill(o, o + n, 0u);
                     LayRgbaSteps(layers, loops, o, at, n);
                   }
                 }
               });
}

// ---- At the points of a grid ----

namespace {

// The grid indices [first, last) whose points fall inside 0..size-1 along one
// axis: origin + i x step >= 0 and < size.
struct InsideSpan {
  int32_t first = 0, last = 0;
};
InsideSpan PointsInside(int32_t origin, int32_t step, int32_t count, int32_t size) {
  const int64_t o = origin, s = step;
  int64_t first = o >= 0 ? 0 : (-o + s - 1) / s;
  int64_t last = o >= size ? 0 : (int64_t(size) - 1 - o) / s + 1;
  first = std::clamp<int64_t>(first, 0, count);
  last = std::clamp<int64_t>(last, first, count);
  return {int32_t(first), int32_t(last)};
}

// The row of a layer plane at the grid's points [first, first + n): a pointer
// into the plane itself when the step is 1, else the points gathered into
// `scratch`.
template <class T>
const T* GridRow(const T* plane, size_t rowStart, int32_t x, int32_t step, int32_t n, std::vector<T>& scratch) {
  const T* src = plane + rowStart + size_t(x);
  if (step == 1) return src;
  if (scratch.size() < size_t(n)) scratch.resize(size_t(n));
  for (int32_t k = 0; k < n; ++k) scratch[size_t(k)] = src[size_t(k) * size_t(step)];
  return scratch.data();
}

// Grid rows go to the worker pool in chunks of about this many points.
constexpr int32_t kGridPointsPerChunk = 32768;

int32_t GridRowGrain(int32_t width) { return std::max(1, kGridPointsPerChunk / std::max(width, 1)); }

// Where a grid meets the picture: the grid columns [cols.first, cols.last)
// and rows [rows.first, rows.last) whose points lie on it, the picture column
// `x` of the first such point, and `n` such points a row.
struct GridCover {
  InsideSpan cols, rows;
  int32_t n = 0, x = 0, step = 1;
};

GridCover CoverOf(const Document& d, const SampleGrid& grid, int32_t gw, int32_t gh, int32_t step) {
  GridCover c;
  c.cols = PointsInside(grid.x, step, gw, d.width);
  c.rows = PointsInside(grid.y, step, gh, d.height);
  c.n = c.cols.last - c.cols.first;
  c.x = grid.x + c.cols.first * step;
  c.step = step;
  return c;
}

template <class Bytes>
void FlattenNumbersGrid(const Document& document, int32_t frame, uint32_t mask, const SampleGrid& grid,
                        Bytes& out) {
  const int32_t gw = std::max(grid.width, 0), gh = std::max(grid.height, 0), step = std::max(grid.step, 1);
  const uint8_t st = document.seeThrough;
  SizeForOverwrite(out, size_t(gw) * size_t(gh));
  if (out.empty()) return;
  const IndexPasses passes = CollectIndexPasses(document, frame, mask);
  const GridCover c = CoverOf(document, grid, gw, gh, step);
  const RowLoops& loops = Loops();
  ParallelFor(gh, GridRowGrain(gw), [&](int32_t first, int32_t last) {
    std::vector<uint8_t> scratch;
    for (int32_t j = first; j < last; ++j) {
      uint8_t* o = out.data() + size_t(j) * size_t(gw);
      std::fill(o, o + gw, st);
      if (j < c.rows.first || j >= c.rows.last || c.n <= 0) continue;
      const size_t rowStart = size_t(grid.y + j * step) * size_t(document.width);
      LayIndexPasses(passes, loops, o + c.cols.first, c.n, st, [&](const IndexPass& p) {
        return GridRow(p.src, rowStart, c.x, step, c.n, scratch);
      });
    }
  });
}

}  // namespace

void FlattenFrameGrid(const Document& document, int32_t frame, uint32_t mask, const SampleGrid& grid,
                      std::vector<uint8_t>& out) {
  FlattenNumbersGrid(document, frame, mask, grid, out);
}

void FlattenFrameRgbaGrid(const Document& document, int32_t frame, uint32_t mask, const SampleGrid& grid,
                          std::vector<uint32_t>& out) {
  const int32_t gw = std::max(grid.width, 0), gh = std::max(grid.height, 0), step = std::max(grid.step, 1);
  SizeForOverwrite(out, size_t(gw) * size_t(gh));
  if (out.empty()) return;
  if (!document.IsTrueColour()) {
    ColourNumbersAsRgba(document, frame, out, gh, gw, GridRowGrain(gw),
                        [&](PixelPlane& flat) { FlattenNumbersGrid(document, frame, mask, grid, flat); });
    return;
  }
  const GridCover c = CoverOf(document, grid, gw, gh, step);
  const RowLoops& loops = Loops();
  RunRgbaSteps(CollectRgbaSteps(document, frame, mask), out, gw, gh, GridRowGrain(gw),
               [&](int32_t first, int32_t last, const std::vector<const RgbaStep*>& layers, bool started) {
                 std::vector<uint32_t> scratch;
                 for (int32_t j = first; j < last; ++j) {
                   uint32_t* o = out.data() + size_t(j) * size_t(gw);
                   if (!started) std::fill(o, o + gw, 0u);
                   if (j < c.rows.first || j >= c.rows.last || c.n <= 0) continue;
                   const size_t rowStart = size_t(grid.y + j * step) * size_t(document.width);
                   for (const RgbaStep* s : layers)
                     LayRgbaStep(*s, loops, o + c.cols.first, GridRow(s->src, rowStart, c.x, step, c.n, scratch), c.n);
                 }
               });
}

// ---- Copper ----

namespace {

// Row y of `to` takes row y + down of `from`, moved `across` to the left, or
// `blank` where that falls outside the picture or the line is hidden.
template <class T>
void ScrollRows(const std::vector<T>& from, std::vector<T>& to, int32_t w, int32_t h,
                const std::vector<CopperLayerLine>& lines, T blank) {
  if (from.size() != size_t(w) * size_t(h) || to.size() != from.size()) return;
  ParallelFor(h, kCompositeRowGrain, [&](int32_t first, int32_t last) {
    for (int32_t y = first; y < last; ++y) {
      T* row = to.data() + size_t(y) * size_t(w);
      const CopperLayerLine& line = lines[size_t(y)];
      const int64_t sy = int64_t(y) + line.down;
      if (line.hidden || sy < 0 || sy >= h) {
        std::fill(row, row + w, blank);
        continue;
      }
      const T* src = from.data() + size_t(sy) * size_t(w);
      for (int32_t x = 0; x < w; ++x) {
        const int64_t sx = int64_t(x) + line.across;
        row[x] = sx >= 0 && sx < w ? src[sx] : blank;
      }
    }
  });
}

}  // namespace

std::vector<uint8_t> WithCopperApplied(const Document& document, uint32_t mask, int32_t paletteSet) {
  // Only what compositing the current frame reads is copied: the layers, the
  // palettes and the frame list without its stored content.
  std::unique_ptr<Document> scrolled;
  const int32_t w = document.width, h = document.height;
  if (document.copper.on) {
    for (size_t i = 0; i < document.layers.size(); ++i) {
      const std::vector<CopperLayerLine> lines = CopperLayerLines(document.copper, int32_t(i), h);
      if (lines.size() != size_t(std::max(h, 0)) || lines.empty()) continue;
      if (!scrolled) {
        scrolled = std::make_unique<Document>();
        scrolled->width = w;
        scrolled->height = h;
        scrolled->palettes = document.palettes;
        scrolled->seeThrough = document.seeThrough;
        scrolled->layers = document.layers;
        scrolled->frames.assign(document.frames.size(), Frame{});
        scrolled->currentFrame = document.currentFrame;
        scrolled->colourMode = document.colourMode;
      }
      const Layer& from = document.layers[i];
      Layer& to = scrolled->layers[i];
      ScrollRows(from.pixels, to.pixels, w, h, lines, document.seeThrough);
      ScrollRows(from.rgba, to.rgba, w, h, lines, 0u);
    }
  }
  const Document& d = scrolled ? *scrolled : document;

  if (d.IsTrueColour()) {
    const std::vector<uint32_t> flat = d.FlattenCurrentFrameRgba(mask);
    std::vector<uint8_t> bytes(flat.size() * 4);
    for (size_t i = 0; i < flat.size(); ++i) {
      bytes[i * 4] = RedOf(flat[i]);
      bytes[i * 4 + 1] = GreenOf(flat[i]);
      bytes[i * 4 + 2] = BlueOf(flat[i]);
      bytes[i * 4 + 3] = AlphaOf(flat[i]);
    }
    return bytes;
  }
  const std::vector<uint8_t> flat = d.FlattenCurrentFrame(mask);
  static const std::vector<Rgb> kNone;
  const std::vector<Rgb>& colours = document.palettes.empty() ? kNone : document.PaletteColours(paletteSet);
  std::vector<uint8_t> bytes;
  RenderThroughCopper(bytes, document.copper, colours, flat, w, h, document.seeThrough);
  return bytes;
}

}  // namespace qrl
