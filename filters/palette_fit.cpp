/*
 * Turns float colours into palette numbers. FitRgbToPalette picks the candidates, builds a
 * NearestColourGrid over them and asks it for each masked pixel, after adding either a Bayer
 * offset or the error left by earlier pixels. Offsets depend on the position alone, so those rows
 * can run in parallel; diffused error makes each pixel depend on the ones before it, so those rows
 * run in order. Build must come before Nearest for a real search, and the palette must outlive the
 * grid, which holds a reference to it.
 */
#include "filters/palette_fit.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "base/worker_pool.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Whole-number distance, so equal distances compare as exactly equal and ties are settled by
// order.
int64_t Weighted(int64_t dr, int64_t dg, int64_t db) { return 3 * dr * dr + 4 * dg * dg + 2 * db * db; }
}  // namespace

// The offsets average to zero over a 4 x 4 tile, running from -0.46875 to 0.46875 of the
// amplitude, so the dither doesn't shift the overall brightness.
float BayerOffset(int32_t x, int32_t y, float amplitude) {
  const int m = kBayer[y & 3][x & 3];
  return ((float(m) + 0.5f) * 0.0625f - 0.5f) * amplitude;
}

// More candidates lie closer together and need a smaller push: 8 at full strength give 127.5, 64
// give 63.75.
float OrderedAmplitude(size_t candidates, float strength) {
  return 255.0f / std::cbrt(float(std::max<size_t>(candidates, 2))) * strength;
}

// For each cell, `bound` is the smallest worst-case distance of a candidate. That candidate is
// within `bound` of any colour in the cell, so one whose best case is farther can't win there and
// is left out. Cell c owns the entries from offsets_[c] up to offsets_[c + 1], hence 4097 offsets.
void NearestColourGrid::Build() {
  offsets_.assign(4097, 0);
  cells_.clear();
  cells_.reserve(32768);
  const size_t n = candidates_.size();
  std::vector<int64_t> nearD(n);
  auto colourOf = [&](int32_t k) {
    return palette_.empty() ? Rgb{} : palette_[size_t(std::clamp<int32_t>(k, 0, int32_t(palette_.size()) - 1))];
  };
  for (int c = 0; c < 4096; ++c) {
    const int r0 = (c / 256) * 16, g0 = ((c / 16) % 16) * 16, b0 = (c % 16) * 16;
    int64_t bound = INT64_MAX;
    for (size_t k = 0; k < n; ++k) {
      const Rgb p = colourOf(candidates_[k]);
      // For the cell side 16..31, a gun of 40 is 9 away at the nearest and 24 at the farthest.
      auto nearGun = [](int v, int lo) { return v < lo ? lo - v : v > lo + 15 ? v - (lo + 15) : 0; };
      auto farGun = [](int v, int lo) { return std::max(std::abs(v - lo), std::abs(v - (lo + 15))); };
      nearD[k] = Weighted(nearGun(p.r, r0), nearGun(p.g, g0), nearGun(p.b, b0));
      bound = std::min(bound, Weighted(farGun(p.r, r0), farGun(p.g, g0), farGun(p.b, b0)));
    }
    // Candidates keep their order within a cell, and equality stays in, so that Nearest can settle
    // ties by the first one.
    for (size_t k = 0; k < n; ++k)
      if (nearD[k] <= bound) cells_.push_back(uint8_t(candidates_[k]));
    offsets_[size_t(c) + 1] = int32_t(cells_.size());
  }
}

int32_t NearestColourGrid::Nearest(float r, float g, float b) const {
  if (candidates_.empty()) return 0;
  if (offsets_.empty()) return candidates_.front();
  // NaN has to be replaced before the clamp, which would let it through to the integer conversion.
  auto gun = [](float v) { return int(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 255.0f) + 0.5f); };
  const int ri = gun(r), gi = gun(g), bi = gun(b);
  // Must number the cells as Build does: 128 on all three guns gives 8 x 256 + 8 x 16 + 8 = 2184.
  const int c = (ri / 16) * 256 + (gi / 16) * 16 + bi / 16;
  int32_t best = candidates_.front();
  int64_t bestD = INT64_MAX;
  for (int32_t i = offsets_[size_t(c)]; i < offsets_[size_t(c) + 1]; ++i) {
    const uint8_t k = cells_[size_t(i)];
    const Rgb p = palette_[std::min<size_t>(k, palette_.size() - 1)];
    const int64_t d = Weighted(ri - p.r, gi - p.g, bi - p.b);
    // Strictly less, so the earlier candidate wins a tie.
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  return best;
}

// A share that would land outside the picture is dropped, not given to another neighbour.
void DiffuseError(std::vector<float>& error, int32_t width, int32_t height, int32_t x, int32_t y, bool atkinson,
                  float er, float eg, float eb, int32_t ringRows, int32_t direction) {
  auto give = [&](int32_t dx, int32_t dy, float w) {
    const int32_t xx = x + (direction < 0 ? -dx : dx), yy = y + dy;
    if (xx < 0 || xx >= width || yy >= height) return;
    const size_t row = size_t(ringRows > 0 ? yy % ringRows : yy);
    float* e = &error[(row * size_t(width) + size_t(xx)) * 3];
    e[0] += er * w;
    e[1] += eg * w;
    e[2] += eb * w;
  };
  if (atkinson) {
    // Six shares of an eighth: a quarter of the error is dropped on purpose by this table, while
    // the one below hands on all sixteen sixteenths.
    for (auto [dx, dy] : {std::pair{1, 0}, {2, 0}, {-1, 1}, {0, 1}, {1, 1}, {0, 2}}) give(dx, dy, 1.0f / 8);
  } else {
    give(1, 0, 7.0f / 16);
    give(-1, 1, 3.0f / 16);
    give(0, 1, 5.0f / 16);
    give(1, 1, 1.0f / 16);
  }
}

void FitRgbToPalette(const std::vector<float>& rgb, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                     const std::vector<Rgb>& palette, int32_t skip, DitherKind dither, float strength,
                     std::vector<uint8_t>& out, ReductionProgress* progress, bool withinPalette) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const size_t count = size_t(width) * size_t(height);
  // Filled first, so each early return and each row not reached already holds its final value.
  out.assign(count, skip >= 0 && skip <= 255 ? uint8_t(skip) : uint8_t(0));
  std::vector<int32_t> candidates;
  for (int32_t i = 0; i < int32_t(std::min<size_t>(palette.size(), 256)); ++i)
    if (i != skip || palette.size() == 1) candidates.push_back(i);
  if (candidates.empty() || rgb.size() < count * 3 || mask.size() < count) return;
  strength = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  const bool diffuse = dither == DitherKind::FloydSteinberg || dither == DitherKind::Atkinson;
  // Has to be worked out before `candidates` is moved into the grid on the next line.
  const float amplitude = OrderedAmplitude(candidates.size(), strength);
  NearestColourGrid grid(palette, std::move(candidates));
  grid.Build();
  if (!diffuse) {
    std::atomic<int32_t> rowsDone{0};
    std::atomic<bool> stop{false};
    ParallelFor(height, 16, [&](int first, int last) {
      for (int32_t y = first; y < last && !stop.load(); ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const size_t i = size_t(y) * size_t(width) + size_t(x);
          if (!mask[i]) continue;
          const float o = dither == DitherKind::Ordered ? BayerOffset(x, y, amplitude) : 0.0f;
          out[i] = uint8_t(grid.Nearest(rgb[i * 3] + o, rgb[i * 3 + 1] + o, rgb[i * 3 + 2] + o));
        }
        const int32_t old = rowsDone.fetch_add(1);
        // Rows finish in any order, so progress counts finished rows and reports at every eighth.
        // A refusal is seen before a worker's next row; rows already begun are completed.
        if (progress && old % 8 == 7 && !progress->Report(double(old + 1) / std::max(height, 1))) stop = true;
      }
    });
    return;
  }
  // The error of the rows the tables reach (this one and the next two), used
  // in turn: a row's floats are emptied before the row two below takes them.
  float low[3] = {0, 0, 0}, high[3] = {255, 255, 255};
  if (withinPalette) {
    // The range starts inside out, so the first candidate sets both ends.
    std::fill_n(low, 3, 255.0f);
    std::fill_n(high, 3, 0.0f);
    for (int32_t n : grid.Candidates()) {
      const Rgb p = palette[size_t(n)];
      const float c[3] = {float(p.r), float(p.g), float(p.b)};
      for (int32_t j = 0; j < 3; ++j) {
        low[j] = std::min(low[j], c[j]);
        high[j] = std::max(high[j], c[j]);
      }
    }
  }
  constexpr int32_t kRing = 3;
  const size_t rowFloats = size_t(width) * 3;
  std::vector<float> error(rowFloats * kRing, 0.0f);
  for (int32_t y = 0; y < height; ++y) {
    if (progress && y % 8 == 0 && !progress->Report(double(y) / std::max(height, 1))) return;
    // Row y + 2 shares its slot with row y - 1, which is done with: at y = 1, slot 0 passes from
    // row 0 to row 3. Clearing later would wipe error that row y has already handed down.
    if (y > 0) std::fill_n(error.begin() + std::ptrdiff_t(size_t((y + 2) % kRing) * rowFloats), rowFloats, 0.0f);
    const float* e = &error[size_t(y % kRing) * rowFloats];
    // Rows held within the palette run to and fro, so that no error keeps
    // drifting one way.
    const int32_t direction = withinPalette && y % 2 == 1 ? -1 : 1;
    for (int32_t step = 0; step < width; ++step) {
      const int32_t x = direction > 0 ? step : width - 1 - step;
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      // Error that reached an unmasked pixel is lost here.
      if (!mask[i]) continue;
      const float* ex = e + size_t(x) * 3;
      float vr = rgb[i * 3] + ex[0], vg = rgb[i * 3 + 1] + ex[1];
      float vb = rgb[i * 3 + 2] + ex[2];
      if (withinPalette) {
        // Clamped before the search, so the error measured below doesn't include the part the
        // palette can't reach.
        vr = std::clamp(vr, low[0], high[0]);
        vg = std::clamp(vg, low[1], high[1]);
        vb = std::clamp(vb, low[2], high[2]);
      }
      const int32_t n = grid.Nearest(vr, vg, vb);
      out[i] = uint8_t(n);
      const Rgb p = palette[size_t(n)];
      float er = (vr - p.r) * strength, eg = (vg - p.g) * strength, eb = (vb - p.b) * strength;
      if (withinPalette) {
        // No pixel hands on more than a quarter of the range: a colour far
        // from every palette colour stays a local miss, not a smear.
        constexpr float kMostError = 64.0f;
        er = std::clamp(er, -kMostError, kMostError);
        eg = std::clamp(eg, -kMostError, kMostError);
        eb = std::clamp(eb, -kMostError, kMostError);
      }
      DiffuseError(error, width, height, x, y, dither == DitherKind::Atkinson, er, eg, eb, kRing, direction);
    }
  }
}

}  // namespace qrl
