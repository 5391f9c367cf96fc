/*
 * Turns a resize into a list of source pixel indices, so the result can only hold colours the
 * source had. Both ResizePicks overloads describe their plane with two small functions, one for a
 * pixel's colour and one for whether it is painted, and hand them to PicksOf. Shrinking goes on to
 * ShrinkPick, which cuts the source into cells and lets PickInCell split each cell's painted
 * pixels into two colour groups and choose from one; the other kinds use NearestPicks.
 */
#include "machines/pixel_resize.h"

#include <algorithm>

#include "base/worker_pool.h"

namespace qrl {
namespace {

struct Mean {
  double r = 0, g = 0, b = 0;
};

double Distance(const Mean& a, const Mean& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

Mean Of(const Rgb& c) { return Mean{double(c.r), double(c.g), double(c.b)}; }

double Brightness(const Mean& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// The shrink's choice for one cell, given its opaque pixels in row order
// (`listed`, indices into `colours`); -1 when there are none.
int32_t PickInCell(const std::vector<Rgb>& colours, const std::vector<int32_t>& listed, std::vector<uint8_t>& inB,
                   int32_t darkLines) {
  const size_t n = listed.size();
  auto colour = [&](size_t k) { return Of(colours[size_t(listed[k])]); };
  // Seeds: the pixel farthest from the first, then the one farthest from that.
  auto farthest = [&](const Mean& from, size_t start) {
    size_t best = start;
    double bestDistance = Distance(colour(start), from);
    for (size_t k = 0; k < n; ++k) {
      const double d = Distance(colour(k), from);
      // Strictly greater, so the earliest pixel wins a tie.
      if (d > bestDistance) {
        best = k;
        bestDistance = d;
      }
    }
    return best;
  };
  const size_t a = farthest(colour(0), 0);
  const size_t b = farthest(colour(a), a);
  Mean centreA = colour(a), centreB = colour(b);
  inB.assign(n, 0);
  size_t countA = n, countB = 0;
  if (colours[size_t(listed[a])] != colours[size_t(listed[b])]) {
    for (int round = 0; round < 6; ++round) {
      Mean sumA, sumB;
      countA = countB = 0;
      for (size_t k = 0; k < n; ++k) {
        const Mean c = colour(k);
        inB[k] = Distance(c, centreB) < Distance(c, centreA);
        Mean& sum = inB[k] ? sumB : sumA;
        sum.r += c.r;
        sum.g += c.g;
        sum.b += c.b;
        ++(inB[k] ? countB : countA);
      }
      // An emptied group has no mean to divide out; its zero count then sends the cell down the
      // one-group path below.
      if (countA == 0 || countB == 0) break;
      centreA = Mean{sumA.r / double(countA), sumA.g / double(countA), sumA.b / double(countA)};
      centreB = Mean{sumB.r / double(countB), sumB.g / double(countB), sumB.b / double(countB)};
    }
  }
  bool chosenB = countB > countA;
  Mean centre = chosenB ? centreB : centreA;
  // Distances are squared, so 576 stands for 24, summed over three channels: greys 13 apart give 3
  // x 169 = 507 and become one group, greys 14 apart give 588 and stay two. Clearing `inB` then
  // lets every pixel of the cell compete.
  if (countA == 0 || countB == 0 || Distance(centreA, centreB) < 576.0) {
    Mean sum;
    for (size_t k = 0; k < n; ++k) {
      const Mean c = colour(k);
      sum.r += c.r;
      sum.g += c.g;
      sum.b += c.b;
    }
    centre = Mean{sum.r / double(n), sum.g / double(n), sum.b / double(n)};
    std::fill(inB.begin(), inB.end(), uint8_t(0));
    chosenB = false;
  } else if (darkLines > 0) {
    const Mean& larger = chosenB ? centreB : centreA;
    const Mean& smaller = chosenB ? centreA : centreB;
    const size_t smallerCount = chosenB ? countA : countB;
    const double share = double(smallerCount) / double(n);
    // The minority must be more than 40 darker and large enough: at strength 50 it needs a share
    // of 0.25, so 4 dark pixels of 16 win, while at 49 it needs 0.255 and they lose. At 100 the
    // needed share is 0.
    if (Brightness(smaller) + 40.0 < Brightness(larger) && share >= (1.0 - darkLines / 100.0) * 0.5) {
      chosenB = !chosenB;
      centre = smaller;
    }
  }
  // The mean may be a colour no pixel has, so the group's pixel nearest to it is taken, the first
  // on ties.
  int32_t pick = -1;
  double best = 0;
  for (size_t k = 0; k < n; ++k) {
    if (bool(inB[k]) != chosenB) continue;
    const double d = Distance(colour(k), centre);
    if (pick < 0 || d < best) {
      pick = listed[k];
      best = d;
    }
  }
  return pick;
}

template <class Plane, class Colour, class Painted>
std::vector<int32_t> PicksOf(const Plane& pixels, int32_t width, int32_t height, ResizeKind kind, int32_t newWidth,
                             int32_t newHeight, int32_t darkLines, Colour colourOf, Painted painted) {
  if (kind != ResizeKind::Shrink) return NearestPicks(width, height, newWidth, newHeight);
  std::vector<Rgb> colours(pixels.size());
  std::vector<uint8_t> opaque(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    colours[i] = colourOf(pixels[i]);
    opaque[i] = painted(pixels[i]);
  }
  return ShrinkPick(colours, opaque, width, height, newWidth, newHeight, darkLines);
}

}  // namespace

std::vector<int32_t> ShrinkPick(const std::vector<Rgb>& colours, const std::vector<uint8_t>& opaque,
                                int32_t srcWidth, int32_t srcHeight, int32_t width, int32_t height,
                                int32_t darkLines) {
  if (width < 1 || height < 1) return {};
  std::vector<int32_t> picks(size_t(width) * size_t(height), -1);
  const size_t count = size_t(std::max(srcWidth, 0)) * size_t(std::max(srcHeight, 0));
  if (srcWidth < 1 || srcHeight < 1 || colours.size() != count || opaque.size() != count) return picks;
  darkLines = std::clamp(darkLines, 0, 100);
  // Both vectors belong to one call of the callback, so calls running at once never share them,
  // and they are reused from cell to cell. Each row writes only its own stretch of `picks`.
  ParallelFor(height, 4, [&](int first, int last) {
    std::vector<int32_t> listed;
    std::vector<uint8_t> groups;
    for (int32_t y = first; y < last; ++y) {
      // A cell ends just before the next begins: 5 rows into 2 gives 0..1 and 2..4. When
      // enlarging, the end can fall before the start (2 rows into 4, row 0: 0 to -1), and std::max
      // brings it back to one row.
      const int64_t y0 = int64_t(y) * srcHeight / height;
      const int64_t y1 = std::min<int64_t>(std::max(y0, int64_t(y + 1) * srcHeight / height - 1), srcHeight - 1);
      for (int32_t x = 0; x < width; ++x) {
        const int64_t x0 = int64_t(x) * srcWidth / width;
        const int64_t x1 = std::min<int64_t>(std::max(x0, int64_t(x + 1) * srcWidth / width - 1), srcWidth - 1);
        listed.clear();
        const int64_t covered = (x1 - x0 + 1) * (y1 - y0 + 1);
        for (int64_t sy = y0; sy <= y1; ++sy)
          for (int64_t sx = x0; sx <= x1; ++sx) {
            const size_t i = size_t(sy) * size_t(srcWidth) + size_t(sx);
            if (opaque[i]) listed.push_back(int32_t(i));
          }
        // PickInCell reads the first entry at once, so empty cells must stop here. Half painted is
        // enough: 2 of 4 goes on, 1 of 4 stays -1.
        if (listed.empty() || covered > 2 * int64_t(listed.size())) continue;
        picks[size_t(y) * size_t(width) + size_t(x)] = PickInCell(colours, listed, groups, darkLines);
      }
    }
  });
  return picks;
}

std::vector<int32_t> ResizePicks(const std::vector<uint8_t>& pixels, const std::vector<Rgb>& palette,
                                 uint8_t seeThrough, int32_t width, int32_t height, ResizeKind kind,
                                 int32_t newWidth, int32_t newHeight, int32_t darkLines) {
  auto colourOf = [&](uint8_t n) {
    // Must come first: with no entries, size() - 1 would wrap round to a huge index.
    if (palette.empty()) return Rgb{};
    return palette[std::min(size_t(n), palette.size() - 1)];
  };
  auto painted = [&](uint8_t n) { return uint8_t(n != seeThrough); };
  return PicksOf(pixels, width, height, kind, newWidth, newHeight, darkLines, colourOf, painted);
}

std::vector<int32_t> ResizePicks(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                                 ResizeKind kind, int32_t newWidth, int32_t newHeight, int32_t darkLines) {
  auto colourOf = [](uint32_t c) { return Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)}; };
  // The top bit of alpha: 0x7F gives 0, 0x80 gives 1.
  auto painted = [](uint32_t c) { return uint8_t((c >> 31) != 0); };
  return PicksOf(pixels, width, height, kind, newWidth, newHeight, darkLines, colourOf, painted);
}

}  // namespace qrl
