#include "base/pixel_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/plane_memory.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qrl {
namespace {

bool Matches(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  return width >= 1 && height >= 1 && pixels.size() == size_t(width) * size_t(height);
}

// The cosine and sine of an angle in degrees, exact for whole quarter turns
// (cos 90 in doubles is 6e-17, which would push sample points that lie on a
// pixel's edge out of the picture).
void CosSin(float degrees, double& c, double& s) {
  const double d = std::fmod(double(degrees), 360.0);
  if (d == std::trunc(d) && int64_t(d) % 90 == 0) {
    static constexpr int kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    const int q = int((int64_t(d) / 90 + 4) % 4);
    c = kCos[q];
    s = kSin[q];
    return;
  }
  const double a = d * 3.14159265358979323846 / 180.0;
  c = std::cos(a);
  s = std::sin(a);
}

}  // namespace

std::string_view ResizeKindWord(ResizeKind kind) {
  static constexpr std::string_view kWords[kResizeKinds] = {"nearest", "scale2x", "scale3x", "scale4x", "shrink"};
  const int32_t i = int32_t(kind);
  return i >= 0 && i < kResizeKinds ? kWords[i] : std::string_view();
}

void ResizedSize(ResizeKind kind, int32_t width, int32_t height, int32_t& newWidth, int32_t& newHeight) {
  int32_t factor = 0;
  if (kind == ResizeKind::Scale2x) factor = 2;
  if (kind == ResizeKind::Scale3x) factor = 3;
  if (kind == ResizeKind::Scale4x) factor = 4;
  if (factor == 0) return;
  newWidth = int32_t(std::min<int64_t>(int64_t(width) * factor, INT32_MAX));
  newHeight = int32_t(std::min<int64_t>(int64_t(height) * factor, INT32_MAX));
}

namespace {

// One pixel of Scale2x into its two output rows.
inline void Scale2xPixel(uint8_t b, uint8_t d, uint8_t e, uint8_t f, uint8_t h, uint8_t* top, uint8_t* bottom) {
  if (b != h && d != f) {
    top[0] = d == b ? d : e;
    top[1] = b == f ? f : e;
    bottom[0] = d == h ? d : e;
    bottom[1] = h == f ? f : e;
  } else {
    top[0] = top[1] = bottom[0] = bottom[1] = e;
  }
}

// Scale2x of pixels [from, to) of one row (w > 1, 0 < from, to < w: both
// horizontal neighbours exist) into its two output rows.
inline void Scale2xSpan(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t from, size_t to,
                        uint8_t* top, uint8_t* bottom) {
  for (size_t x = from; x < to; ++x)
    Scale2xPixel(above[x], row[x - 1], row[x], row[x + 1], below[x], top + 2 * x, bottom + 2 * x);
}

#if defined(__x86_64__)
// The sixteen-pixel loop of Scale2xRow on 32 pixels at a time (AVX2, which
// the caller checks for); returns where it stopped.
__attribute__((target("avx2"))) size_t Scale2xWide(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                                    size_t w, uint8_t* top, uint8_t* bottom) {
#define QRL_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
  size_t x = 1;
  for (; x + 32 < w; x += 32) {
    const __m256i b = QRL_LOAD(above + x), h = QRL_LOAD(below + x);
    const __m256i d = QRL_LOAD(row + x - 1), e = QRL_LOAD(row + x), f = QRL_LOAD(row + x + 1);
    const __m256i flat = _mm256_or_si256(_mm256_cmpeq_epi8(b, h), _mm256_cmpeq_epi8(d, f));
    const __m256i ed = _mm256_xor_si256(e, d), ef = _mm256_xor_si256(e, f);
    const __m256i tl = _mm256_xor_si256(e, _mm256_and_si256(ed, _mm256_andnot_si256(flat, _mm256_cmpeq_epi8(d, b))));
    const __m256i tr = _mm256_xor_si256(e, _mm256_and_si256(ef, _mm256_andnot_si256(flat, _mm256_cmpeq_epi8(b, f))));
    const __m256i bl = _mm256_xor_si256(e, _mm256_and_si256(ed, _mm256_andnot_si256(flat, _mm256_cmpeq_epi8(d, h))));
    const __m256i br = _mm256_xor_si256(e, _mm256_and_si256(ef, _mm256_andnot_si256(flat, _mm256_cmpeq_epi8(h, f))));
    // The byte interleave works within each 128-bit half; the halves are
    // put back in order on the way out.
    const __m256i tLo = _mm256_unpacklo_epi8(tl, tr), tHi = _mm256_unpackhi_epi8(tl, tr);
    const __m256i bLo = _mm256_unpacklo_epi8(bl, br), bHi = _mm256_unpackhi_epi8(bl, br);
    __m256i* t = reinterpret_cast<__m256i*>(top + 2 * x);
    __m256i* u = reinterpret_cast<__m256i*>(bottom + 2 * x);
    _mm256_storeu_si256(t, _mm256_permute2x128_si256(tLo, tHi, 0x20));
    _mm256_storeu_si256(t + 1, _mm256_permute2x128_si256(tLo, tHi, 0x31));
    _mm256_storeu_si256(u, _mm256_permute2x128_si256(bLo, bHi, 0x20));
    _mm256_storeu_si256(u + 1, _mm256_permute2x128_si256(bLo, bHi, 0x31));
  }
#undef QRL_LOAD
  return x;
}

bool HaveWideVectors() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#endif

// Scale2x of one source row of w pixels, given the rows above and below it
// (already clamped at the picture's top and bottom), into the two output
// rows of 2 w pixels.
void Scale2xRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t w, uint8_t* top,
                uint8_t* bottom) {
  if (w == 1) {
    Scale2xPixel(above[0], row[0], row[0], row[0], below[0], top, bottom);
    return;
  }
  // The edge columns clamp their outside neighbour; the others need no check.
  Scale2xPixel(above[0], row[0], row[0], row[1], below[0], top, bottom);
  size_t x = 1;
#if defined(__x86_64__)
  if (HaveWideVectors()) x = Scale2xWide(above, row, below, w, top, bottom);
  // Then sixteen pixels at a time: every choice of the rule is a byte mask, and a
  // pick between D (or F) and E is E ^ ((E ^ D) & mask).
  for (; x + 16 < w; x += 16) {
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const __m128i b = load(above + x), h = load(below + x);
    const __m128i d = load(row + x - 1), e = load(row + x), f = load(row + x + 1);
    const __m128i flat = _mm_or_si128(_mm_cmpeq_epi8(b, h), _mm_cmpeq_epi8(d, f));
    const __m128i ed = _mm_xor_si128(e, d), ef = _mm_xor_si128(e, f);
    const __m128i tl = _mm_xor_si128(e, _mm_and_si128(ed, _mm_andnot_si128(flat, _mm_cmpeq_epi8(d, b))));
    const __m128i tr = _mm_xor_si128(e, _mm_and_si128(ef, _mm_andnot_si128(flat, _mm_cmpeq_epi8(b, f))));
    const __m128i bl = _mm_xor_si128(e, _mm_and_si128(ed, _mm_andnot_si128(flat, _mm_cmpeq_epi8(d, h))));
    const __m128i br = _mm_xor_si128(e, _mm_and_si128(ef, _mm_andnot_si128(flat, _mm_cmpeq_epi8(h, f))));
    __m128i* t = reinterpret_cast<__m128i*>(top + 2 * x);
    __m128i* u = reinterpret_cast<__m128i*>(bottom + 2 * x);
    _mm_storeu_si128(t, _mm_unpacklo_epi8(tl, tr));
    _mm_storeu_si128(t + 1, _mm_unpackhi_epi8(tl, tr));
    _mm_storeu_si128(u, _mm_unpacklo_epi8(bl, br));
    _mm_storeu_si128(u + 1, _mm_unpackhi_epi8(bl, br));
  }
#endif
  Scale2xSpan(above, row, below, x, w - 1, top, bottom);
  Scale2xPixel(above[w - 1], row[w - 2], row[w - 1], row[w - 1], below[w - 1], top + 2 * w - 2, bottom + 2 * w - 2);
}

// One pixel of Scale3x into its three output rows, from its 3 x 3
// neighbourhood a b c / d e f / g h i.
inline void Scale3xPixel(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h,
                         uint8_t i, uint8_t* p0, uint8_t* p1, uint8_t* p2) {
  if (b != h && d != f) {
    p0[0] = d == b ? d : e;
    p0[1] = (d == b && e != c) || (b == f && e != a) ? b : e;
    p0[2] = b == f ? f : e;
    p1[0] = (d == b && e != g) || (d == h && e != a) ? d : e;
    p1[1] = e;
    p1[2] = (b == f && e != i) || (h == f && e != c) ? f : e;
    p2[0] = d == h ? d : e;
    p2[1] = (d == h && e != i) || (h == f && e != g) ? h : e;
    p2[2] = h == f ? f : e;
  } else {
    p0[0] = p0[1] = p0[2] = p1[0] = p1[1] = p1[2] = p2[0] = p2[1] = p2[2] = e;
  }
}

// Scale3x of pixels [from, to) of one row, their left and right neighbours
// clamped to the row.
inline void Scale3xSpan(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t w, size_t from,
                        size_t to, uint8_t* r0, uint8_t* r1, uint8_t* r2) {
  for (size_t x = from; x < to; ++x) {
    const size_t l = x == 0 ? 0 : x - 1, r = x + 1 == w ? x : x + 1;
    Scale3xPixel(above[l], above[x], above[r], row[l], row[x], row[r], below[l], below[x], below[r], r0 + 3 * x,
                 r1 + 3 * x, r2 + 3 * x);
  }
}

#if defined(__x86_64__)
// kSpread.m[v][j]: where output vector v takes its bytes from the j-th of
// three vectors of sixteen spread over 48 bytes (output byte m is vector
// (16 v + m) % 3 at lane (16 v + m) / 3).
struct Spread {
  uint8_t m[3][3][16];
  constexpr Spread() : m{} {
    for (int v = 0; v < 3; ++v)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 16; ++k) {
          const int g = 16 * v + k;
          m[v][j][k] = g % 3 == j ? uint8_t(g / 3) : uint8_t(0x80);
        }
  }
};
alignas(16) constexpr Spread kSpread;

// Writes 48 bytes: byte 3 k + j is byte k of the j-th vector.
__attribute__((target("ssse3"))) inline void Spread3(uint8_t* to, __m128i p, __m128i q, __m128i s,
                                                      const __m128i (&spread)[3][3]) {
  for (int v = 0; v < 3; ++v)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to) + v,
                     _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p, spread[v][0]), _mm_shuffle_epi8(q, spread[v][1])),
                                  _mm_shuffle_epi8(s, spread[v][2])));
}

// Sixteen pixels at a time; spreading three vectors of sixteen over 48
// interleaved bytes takes byte shuffles (SSSE3), which the caller checks for.
__attribute__((target("ssse3"))) size_t Scale3xVector(const uint8_t* above, const uint8_t* row,
                                                       const uint8_t* below, size_t w, size_t x, uint8_t* r0,
                                                       uint8_t* r1, uint8_t* r2) {
  __m128i spread[3][3];
  for (int v = 0; v < 3; ++v)
    for (int j = 0; j < 3; ++j) spread[v][j] = _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.m[v][j]));
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto eq = [](__m128i x, __m128i y) { return _mm_cmpeq_epi8(x, y); };
  // E where the mask is clear, the other where it is set.
  auto pick = [](__m128i e, __m128i other, __m128i mask) {
    return _mm_xor_si128(e, _mm_and_si128(_mm_xor_si128(e, other), mask));
  };
  for (; x + 16 < w; x += 16) {
    const __m128i a = load(above + x - 1), b = load(above + x), c = load(above + x + 1);
    const __m128i d = load(row + x - 1), e = load(row + x), f = load(row + x + 1);
    const __m128i g = load(below + x - 1), h = load(below + x), i = load(below + x + 1);
    const __m128i flat = _mm_or_si128(eq(b, h), eq(d, f));
    const __m128i db = _mm_andnot_si128(flat, eq(d, b)), bf = _mm_andnot_si128(flat, eq(b, f));
    const __m128i dh = _mm_andnot_si128(flat, eq(d, h)), hf = _mm_andnot_si128(flat, eq(h, f));
    const __m128i ea = eq(e, a), ec = eq(e, c), eg = eq(e, g), ei = eq(e, i);
    Spread3(r0 + 3 * x, pick(e, d, db), pick(e, b, _mm_or_si128(_mm_andnot_si128(ec, db), _mm_andnot_si128(ea, bf))),
            pick(e, f, bf), spread);
    Spread3(r1 + 3 * x, pick(e, d, _mm_or_si128(_mm_andnot_si128(eg, db), _mm_andnot_si128(ea, dh))), e,
            pick(e, f, _mm_or_si128(_mm_andnot_si128(ei, bf), _mm_andnot_si128(ec, hf))), spread);
    Spread3(r2 + 3 * x, pick(e, d, dh), pick(e, h, _mm_or_si128(_mm_andnot_si128(ei, dh), _mm_andnot_si128(eg, hf))),
            pick(e, f, hf), spread);
  }
  return x;
}

// The same on 32 pixels at a time (AVX2). The byte shuffles work within each
// 128-bit half, so each half spreads its own sixteen pixels, and the six
// halves are stored in order.
__attribute__((target("avx2"))) inline __m256i PickWide(__m256i e, __m256i other, __m256i mask) {
  return _mm256_xor_si256(e, _mm256_and_si256(_mm256_xor_si256(e, other), mask));
}

__attribute__((target("avx2"))) inline void Spread3Wide(uint8_t* to, __m256i p, __m256i q, __m256i s,
                                                         const __m256i (&spread)[3][3]) {
  __m256i part[3];
  for (int v = 0; v < 3; ++v)
    part[v] = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(p, spread[v][0]), _mm256_shuffle_epi8(q, spread[v][1])),
        _mm256_shuffle_epi8(s, spread[v][2]));
  __m256i* out = reinterpret_cast<__m256i*>(to);
  _mm256_storeu_si256(out, _mm256_permute2x128_si256(part[0], part[1], 0x20));
  _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30));
  _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31));
}

__attribute__((target("avx2"))) size_t Scale3xWide(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                                                    size_t w, size_t x, uint8_t* r0, uint8_t* r1, uint8_t* r2) {
  __m256i spread[3][3];
  for (int v = 0; v < 3; ++v)
    for (int j = 0; j < 3; ++j)
      spread[v][j] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.m[v][j])));
#define QRL_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
#define QRL_EQ(x, y) _mm256_cmpeq_epi8(x, y)
#define QRL_OR(x, y) _mm256_or_si256(x, y)
#define QRL_BUT(x, y) _mm256_andnot_si256(x, y)
  for (; x + 32 < w; x += 32) {
    const __m256i a = QRL_LOAD(above + x - 1), b = QRL_LOAD(above + x), c = QRL_LOAD(above + x + 1);
    const __m256i d = QRL_LOAD(row + x - 1), e = QRL_LOAD(row + x), f = QRL_LOAD(row + x + 1);
    const __m256i g = QRL_LOAD(below + x - 1), h = QRL_LOAD(below + x), i = QRL_LOAD(below + x + 1);
    const __m256i flat = QRL_OR(QRL_EQ(b, h), QRL_EQ(d, f));
    const __m256i db = QRL_BUT(flat, QRL_EQ(d, b)), bf = QRL_BUT(flat, QRL_EQ(b, f));
    const __m256i dh = QRL_BUT(flat, QRL_EQ(d, h)), hf = QRL_BUT(flat, QRL_EQ(h, f));
    const __m256i ea = QRL_EQ(e, a), ec = QRL_EQ(e, c), eg = QRL_EQ(e, g), ei = QRL_EQ(e, i);
    Spread3Wide(r0 + 3 * x, PickWide(e, d, db), PickWide(e, b, QRL_OR(QRL_BUT(ec, db), QRL_BUT(ea, bf))),
                PickWide(e, f, bf), spread);
    Spread3Wide(r1 + 3 * x, PickWide(e, d, QRL_OR(QRL_BUT(eg, db), QRL_BUT(ea, dh))), e,
                PickWide(e, f, QRL_OR(QRL_BUT(ei, bf), QRL_BUT(ec, hf))), spread);
    Spread3Wide(r2 + 3 * x, PickWide(e, d, dh), PickWide(e, h, QRL_OR(QRL_BUT(ei, dh), QRL_BUT(eg, hf))),
                PickWide(e, f, hf), spread);
  }
#undef QRL_LOAD
#undef QRL_EQ
#undef QRL_OR
#undef QRL_BUT
  return x;
}

bool HaveByteShuffles() {
#if defined(__SSSE3__)
  return true;
#else
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return have;
#endif
}
#endif

void Scale3xRow(const uint8_t* above, const uint8_t* row, const uint8_t* below, size_t w, uint8_t* r0, uint8_t* r1,
                uint8_t* r2) {
  Scale3xSpan(above, row, below, w, 0, 1, r0, r1, r2);
  size_t x = 1;
#if defined(__x86_64__)
  if (HaveWideVectors()) x = Scale3xWide(above, row, below, w, x, r0, r1, r2);
  if (HaveByteShuffles()) x = Scale3xVector(above, row, below, w, x, r0, r1, r2);
#endif
  Scale3xSpan(above, row, below, w, x, w, r0, r1, r2);
}

}  // namespace

std::vector<uint8_t> Scale2x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  if (!Matches(pixels, width, height)) return pixels;
  const size_t w = size_t(width), ow = 2 * w;
  std::vector<uint8_t> out;
  SizeForOverwrite(out, ow * 2 * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* above = pixels.data() + size_t(std::max(y - 1, 0)) * w;
    const uint8_t* row = pixels.data() + size_t(y) * w;
    const uint8_t* below = pixels.data() + size_t(std::min(y + 1, height - 1)) * w;
    uint8_t* o = out.data() + size_t(y) * 2 * ow;
    Scale2xRow(above, row, below, w, o, o + ow);
  }
  return out;
}

std::vector<uint8_t> Scale3x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  if (!Matches(pixels, width, height)) return pixels;
  const size_t w = size_t(width), ow = 3 * w;
  std::vector<uint8_t> out;
  SizeForOverwrite(out, ow * 3 * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* above = pixels.data() + size_t(std::max(y - 1, 0)) * w;
    const uint8_t* row = pixels.data() + size_t(y) * w;
    const uint8_t* below = pixels.data() + size_t(std::min(y + 1, height - 1)) * w;
    uint8_t* o = out.data() + size_t(y) * 3 * ow;
    Scale3xRow(above, row, below, w, o, o + ow, o + 2 * ow);
  }
  return out;
}

std::vector<uint8_t> Scale4x(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
  if (!Matches(pixels, width, height)) return pixels;
  // Scale2x of Scale2x in one pass: the first enlargement is made two rows at
  // a time (those of one source row) into a ring of three such pairs, and
  // the second reads its rows from there, clamped at the first enlargement's
  // top and bottom.
  const size_t w = size_t(width), mw = 2 * w, ow = 4 * w;
  std::vector<uint8_t> out;
  SizeForOverwrite(out, ow * 4 * size_t(height));
  uint8_t* o = out.data();
  std::vector<uint8_t> ring(3 * 2 * mw);
  auto pairOf = [&](int32_t y) { return ring.data() + size_t(y % 3) * 2 * mw; };
  auto makePair = [&](int32_t y) {
    const uint8_t* above = pixels.data() + size_t(std::max(y - 1, 0)) * w;
    const uint8_t* row = pixels.data() + size_t(y) * w;
    const uint8_t* below = pixels.data() + size_t(std::min(y + 1, height - 1)) * w;
    Scale2xRow(above, row, below, w, pairOf(y), pairOf(y) + mw);
  };
  auto emit = [&](const uint8_t* above, const uint8_t* row, const uint8_t* below) {
    Scale2xRow(above, row, below, mw, o, o + ow);
    o += 2 * ow;
  };
  makePair(0);
  for (int32_t y = 0; y < height; ++y) {
    if (y + 1 < height) makePair(y + 1);
    const uint8_t* top = pairOf(y);
    const uint8_t* bottom = top + mw;
    emit(y > 0 ? pairOf(y - 1) + mw : top, top, bottom);
    emit(top, bottom, y + 1 < height ? pairOf(y + 1) : bottom);
  }
  return out;
}

std::vector<int32_t> NearestPicks(int32_t width, int32_t height, int32_t newWidth, int32_t newHeight) {
  if (width < 1 || height < 1 || newWidth < 1 || newHeight < 1) return {};
  std::vector<int32_t> columns(static_cast<size_t>(newWidth));
  for (int32_t x = 0; x < newWidth; ++x)
    columns[size_t(x)] = int32_t(std::min<int64_t>(int64_t(x) * width / newWidth, width - 1));
  std::vector<int32_t> picks(size_t(newWidth) * size_t(newHeight));
  for (int32_t y = 0; y < newHeight; ++y) {
    const int32_t row = int32_t(std::min<int64_t>(int64_t(y) * height / newHeight, height - 1)) * width;
    int32_t* to = picks.data() + size_t(y) * size_t(newWidth);
    for (int32_t x = 0; x < newWidth; ++x) to[x] = row + columns[size_t(x)];
  }
  return picks;
}

std::vector<uint8_t> ScaleColourNumbers(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                        ResizeKind kind, int32_t& newWidth, int32_t& newHeight) {
  ResizedSize(kind, width, height, newWidth, newHeight);
  switch (kind) {
    case ResizeKind::Scale2x: return Scale2x(pixels, width, height);
    case ResizeKind::Scale3x: return Scale3x(pixels, width, height);
    case ResizeKind::Scale4x: return Scale4x(pixels, width, height);
    default: break;
  }
  if (!Matches(pixels, width, height)) return pixels;
  const std::vector<int32_t> picks = NearestPicks(width, height, newWidth, newHeight);
  if (picks.empty()) return pixels;
  std::vector<uint8_t> out;
  SizeForOverwrite(out, picks.size());
  for (size_t i = 0; i < picks.size(); ++i) out[i] = pixels[size_t(picks[i])];
  return out;
}

namespace {

// One pixel of the picture enlarged by Scale2x `level` times (a 2^level
// times larger picture), worked out from the pixels around it instead of
// from the whole enlargement, so a turn samples it at no more than its own
// size in memory. The same rule as Scale2x, edges clamped at every level.
class Scale2xPoints {
 public:
  Scale2xPoints(const std::vector<uint8_t>& pixels, int32_t width, int32_t height)
      : pixels_(pixels), width_(width), height_(height) {}

  uint8_t At(int32_t level, int64_t x, int64_t y) const {
    if (level == 0) return pixels_[size_t(y) * size_t(width_) + size_t(x)];
    const int64_t w = int64_t(width_) << (level - 1), h = int64_t(height_) << (level - 1);
    const int64_t px = x >> 1, py = y >> 1;
    const uint8_t e = At(level - 1, px, py);
    const uint8_t b = At(level - 1, px, std::max<int64_t>(py - 1, 0));
    const uint8_t hh = At(level - 1, px, std::min<int64_t>(py + 1, h - 1));
    if (b == hh) return e;
    const uint8_t d = At(level - 1, std::max<int64_t>(px - 1, 0), py);
    const uint8_t f = At(level - 1, std::min<int64_t>(px + 1, w - 1), py);
    if (d == f) return e;
    const bool right = x & 1, bottom = y & 1;
    if (!bottom) return !right ? (d == b ? d : e) : (b == f ? f : e);
    return !right ? (d == hh ? d : e) : (hh == f ? f : e);
  }

 private:
  const std::vector<uint8_t>& pixels_;
  int32_t width_, height_;
};

}  // namespace

bool CleanTurnFits(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return true;
  const double side = std::ceil(std::sqrt(double(width) * double(width) + double(height) * double(height))) + 4;
  return side * side <= double(kCleanTurnMaxPixels);
}

std::vector<uint8_t> RotatePixels(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, float degrees,
                                  double centreX, double centreY, bool clean, uint8_t fill,
                                  const std::function<bool(double)>& report) {
  if (!Matches(pixels, width, height)) return pixels;
  // Clean turning samples the eight-times Scale2x enlargement one point at a
  // time: the enlargement itself would be 64 times the picture.
  const Scale2xPoints big(pixels, width, height);
  double c = 0, s = 0;
  CosSin(degrees, c, s);
  std::vector<uint8_t> out(pixels.size(), fill);
  for (int32_t y = 0; y < height; ++y) {
    if (report && y % 16 == 0 && !report(double(y) / height)) break;
    const double dy = y + 0.5 - centreY;
    uint8_t* to = out.data() + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const double dx = x + 0.5 - centreX;
      const double sx = centreX + dx * c + dy * s, sy = centreY - dx * s + dy * c;
      if (!(sx >= 0 && sx < width && sy >= 0 && sy < height)) continue;
      if (clean)
        to[x] = big.At(3, int64_t(std::floor(8 * sx)), int64_t(std::floor(8 * sy)));
      else
        to[x] = pixels[size_t(std::floor(sy)) * size_t(width) + size_t(std::floor(sx))];
    }
  }
  return out;
}

}  // namespace qrl
