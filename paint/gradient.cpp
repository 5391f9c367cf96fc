/*
 * Turns an area given as spans into runs of equal ramp value. GradientSpans finds the area's box,
 * clips it, prepares the contour map or the radial reach if the kind needs one, then works through
 * chunks of spans in parallel. Each pixel's place on the ramp, 0 to 1, is scaled to a number of
 * steps, rounded or dithered, and added to the first value. Each chunk fills its own list, and the
 * lists are joined in chunk order, so the result doesn't depend on thread timing.
 */
#include "paint/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/hash.h"
#include "base/large_pages.h"
#include "base/worker_pool.h"

namespace qrl {

const char* const kGradientKindNames[4] = {"Left to right", "Top to bottom", "Radial", "Contour (edge to centre)"};
const char* const kGradientDitherNames[3] = {"No dithering", "Ordered dither", "Noise dither"};

namespace {

// Above the distances the map compares it with, yet low enough that adding 3 or 4 can't overflow.
constexpr int32_t kFar = 1 << 28;

// Looked up by picture row and column modulo 8, so the pattern is fixed to the picture and not to
// the area's corner.
constexpr uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

// The 3-4 chamfer distance to the nearest pixel outside the area, over the
// area's box (clipped) with one cell of border all round.
struct ContourMap {
  int64_t x0 = 0, y0 = 0;  // picture position of inner cell (1, 1)
  int64_t w = 0, h = 0;    // with the border
  std::vector<int32_t> cells;
  int32_t largest = 1;

  int32_t At(int64_t x, int64_t y) const { return cells[size_t(y - y0 + 1) * size_t(w) + size_t(x - x0 + 1)]; }
};

// Accepts columns and rows one cell beyond the box, because a border cell left at 0 counts as
// outside the area and would make the clip's edge look like the area's edge.
void MarkRow(ContourMap& m, int64_t y, int64_t a, int64_t b) {
  a = std::max(a, m.x0 - 1);
  b = std::min(b, m.x0 + m.w - 2);
  if (y < m.y0 - 1 || y > m.y0 + m.h - 2 || a > b) return;
  int32_t* row = m.cells.data() + size_t(y - m.y0 + 1) * size_t(m.w);
  std::fill(row + (a - m.x0 + 1), row + (b - m.x0 + 2), kFar);
}

ContourMap BuildContour(const std::vector<Span>& spans, const IntRect& box) {
  ContourMap m;
  m.x0 = box.x0;
  m.y0 = box.y0;
  m.w = box.Width() + 2;
  m.h = box.Height() + 2;
  m.cells.assign(size_t(m.w) * size_t(m.h), 0);
  // The area's spans cover their cells; the border cells too where the area
  // goes on beyond the box (only when the box was clipped).
  for (const Span& s : spans) MarkRow(m, s.y, std::min(s.x0, s.x1), std::max(s.x0, s.x1));
  const size_t w = size_t(m.w);
  int32_t* c = m.cells.data();
  // First of two passes. It runs down and to the right because it reads the left and upper
  // neighbours, which must be settled already; the second pass runs the opposite way for the other
  // four. The border ring lets both read neighbours without bounds checks.
  for (size_t y = 1; y + 1 < size_t(m.h); ++y)
    for (size_t x = 1; x + 1 < w; ++x) {
      int32_t& v = c[y * w + x];
      if (v == 0) continue;
      v = std::min({v, c[y * w + x - 1] + 3, c[(y - 1) * w + x] + 3, c[(y - 1) * w + x - 1] + 4,
                    c[(y - 1) * w + x + 1] + 4});
    }
  for (size_t y = size_t(m.h) - 2; y >= 1; --y)
    for (size_t x = w - 2; x >= 1; --x) {
      int32_t& v = c[y * w + x];
      if (v == 0) continue;
      v = std::min({v, c[y * w + x + 1] + 3, c[(y + 1) * w + x] + 3, c[(y + 1) * w + x + 1] + 4,
                    c[(y + 1) * w + x - 1] + 4});
    }
  // Cells still at kFar have no outside pixel to measure from. If that holds for the whole box,
  // largest ends as 1 and the ramp stays at its first value.
  int32_t largest = 0;
  for (size_t y = 1; y + 1 < size_t(m.h); ++y)
    for (size_t x = 1; x + 1 < w; ++x)
      if (c[y * w + x] < kFar) largest = std::max(largest, c[y * w + x]);
  m.largest = std::max(largest, 1);
  return m;
}

// Depends on the position alone, so noise dither repeats exactly from call to call and on
// whichever thread runs the row.
uint32_t NoiseHash(int32_t x, int32_t y) {
  return MixBits((uint32_t(y) * 0xD8163841u) ^ (uint32_t(x) * 0x8DA6B343u));
}

}  // namespace

void GradientSpans(const std::vector<Span>& spans, const GradientOptions& o, std::vector<ColourSpan>& out,
                   const IntRect* clip) {
  if (spans.empty()) return;
  IntRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const Span& s : spans) {
    box.x0 = std::min({box.x0, s.x0, s.x1});
    box.x1 = std::max({box.x1, s.x0, s.x1});
    box.y0 = std::min(box.y0, s.y);
    box.y1 = std::max(box.y1, s.y);
  }
  const IntRect work = clip ? box.Intersect(*clip) : box;
  if (work.Empty()) return;
  // Taken in 64 bits, since the difference of two 32-bit values may not fit in 32.
  const int64_t steps = std::abs(int64_t(o.last) - o.first);
  const int64_t direction = o.last >= o.first ? 1 : -1;

  ContourMap contour;
  if (o.kind == 3) contour = BuildContour(spans, work);
  const int32_t M = contour.largest;
  // Distance from the centre to the farthest corner of the unclipped box. Starting at 1 avoids
  // dividing by zero when the area is just the centre pixel.
  double R = 1.0;
  if (o.kind == 2)
    for (double cx : {double(box.x0), double(box.x1)})
      for (double cy : {double(box.y0), double(box.y1)}) R = std::max(R, std::hypot(cx - o.centreX, cy - o.centreY));

  const int32_t hardware = UsableProcessorCount();
  const int32_t pool = WorkerPool::ThreadCount();
  const int32_t u = pool > 0 ? std::min(pool, 2 * hardware) : hardware;
  const int64_t N = int64_t(spans.size());
  // At least 64 spans a chunk once there is more than one: 640 spans give 10 chunks if the thread
  // limit allows.
  const int32_t chunks = int32_t(std::clamp<int64_t>(N / 64, 1, 4 * int64_t(u)));
  std::vector<std::vector<ColourSpan>> lists(static_cast<size_t>(chunks));

  ParallelFor(chunks, 1, [&](int32_t begin, int32_t end) {
    for (int32_t k = begin; k < end; ++k) {
      std::vector<ColourSpan>& list = lists[size_t(k)];
      size_t lastRuns = SIZE_MAX;
      int32_t lastA = 0, lastB = 0;
      for (int64_t i = k * N / chunks; i < (k + 1) * N / chunks; ++i) {
        const Span& s = spans[size_t(i)];
        if (s.y < work.y0 || s.y > work.y1) continue;
        const int32_t a = std::max(std::min(s.x0, s.x1), work.x0), b = std::min(std::max(s.x0, s.x1), work.x1);
        if (a > b) continue;
        const int32_t y = s.y;
        // Without dithering a left-to-right row depends only on its ends, so a
        // row over the same columns as the one before repeats its runs.
        if (o.kind == 0 && o.dither == 0 && lastRuns != SIZE_MAX && a == lastA && b == lastB) {
          const size_t from = lastRuns, to = list.size();
          for (size_t r = from; r < to; ++r) {
            // Copied out first, because push_back may move the list's storage.
            ColourSpan c = list[r];
            c.y = y;
            list.push_back(c);
          }
          lastRuns = to;
          continue;
        }
        lastRuns = list.size();
        lastA = a;
        lastB = b;
        ColourSpan run{y, a, a, 0, -1, false, 255};
        bool open = false;
        // Without dithering a top-to-bottom row is one value.
        const int32_t lastX = o.kind == 1 && o.dither == 0 ? a : b;
        // Leaves by the break at lastX instead of testing x <= b, so x never steps past the
        // largest int32_t.
        for (int32_t x = a;; ++x) {
          double g = 0;
          switch (o.kind) {
            case 0: g = box.x1 == box.x0 ? 0 : double(int64_t(x) - box.x0) / (int64_t(box.x1) - box.x0); break;
            case 1: g = box.y1 == box.y0 ? 0 : double(int64_t(y) - box.y0) / (int64_t(box.y1) - box.y0); break;
            case 2: {
              // Whole-number offsets: the sum is exact, so its square root is the hypotenuse.
              const double dx = double(x) - o.centreX, dy = double(y) - o.centreY;
              g = std::sqrt(dx * dx + dy * dy) / R;
              break;
            }
            // Edge pixels measure 3, so 3 is subtracted to start the ramp at 0. In a 7 x 7 block
            // the middle measures 12, and distances 3, 6, 9, 12 give 0, 1/3, 2/3, 1. Below 4 there
            // is no depth to spread over, and M = 3 would divide by zero.
            case 3: g = M < 4 ? 0 : double(contour.At(x, y) - 3) / (M - 3); break;
            default: break;
          }
          const double E = double(steps) * std::clamp(g, 0.0, 1.0);
          int64_t k2 = int64_t(E);
          if (o.dither == 0) {
            k2 = int64_t(E + 0.5);
          } else if (o.dither == 1) {
            // The fraction of a step is compared with a threshold strictly between 0 and 1. On a
            // 20 to 21 ramp over 8 pixels, x = 2 in row 0 has 2/7 = 0.29 against 8.5/64 = 0.13 and
            // moves up to 21.
            if (E - k2 > (kBayer8[y & 7][x & 7] + 0.5) / 64) ++k2;
          } else if (o.dither == 2) {
            // The top 24 bits of the hash give a threshold from 0 to just below 1, so a pixel
            // exactly on a step never moves up.
            if (E - k2 > double(NoiseHash(x, y) >> 8) / 16777216.0) ++k2;
          }
          k2 = std::clamp<int64_t>(k2, 0, steps);
          const int32_t value = int32_t(o.first + k2 * direction);
          if (open && value == run.colour) {
            run.x1 = x;
          } else {
            if (open) list.push_back(run);
            run.x0 = run.x1 = x;
            run.colour = value;
            open = true;
          }
          if (x == lastX) break;
        }
        // Stretches the single value of an undithered top-to-bottom row over the whole row;
        // otherwise x1 is b already.
        run.x1 = b;
        list.push_back(run);
      }
    }
  });
  size_t total = out.size();
  for (const auto& l : lists) total += l.size();
  if (out.empty())
    ReserveLarge(out, total);
  else
    out.reserve(total);
  for (const auto& l : lists) out.insert(out.end(), l.begin(), l.end());
}

}  // namespace qrl
