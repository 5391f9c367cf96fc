#include "filters/filter_maths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <type_traits>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/hash.h"
#include "base/large_pages.h"
#include "base/worker_pool.h"
#include "palette/colour_convert.h"

namespace qrl {

float FilterToLinear(float v) {
  return SrgbToLinearF(std::clamp(v, 0.0f, 255.0f));
}

float FilterFromLinear(float linear) {
  const float x = std::max(linear, 0.0f);
  const float e = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
  return e * 255.0f;
}

Hsl RgbToHsl(const Rgbf& c) {
  const float r = c.r / 255.0f, g = c.g / 255.0f, b = c.b / 255.0f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o;
  o.l = (mx + mn) / 2;
  if (mx == mn) return o;
  const float d = mx - mn;
  o.s = o.l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) o.h = 60 * ((g - b) / d + (b > g ? 6 : 0));
  else if (mx == g) o.h = 60 * ((b - r) / d + 2);
  else o.h = 60 * ((r - g) / d + 4);
  return o;
}

namespace {
float HueGun(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}
}  // namespace

Rgbf HslToRgb(float hue, float s, float l) {
  if (s <= 0) return {l * 255, l * 255, l * 255};
  const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  const float p = 2 * l - q;
  const float t = hue / 360.0f;
  return {HueGun(p, q, t + 1.0f / 3) * 255, HueGun(p, q, t) * 255, HueGun(p, q, t - 1.0f / 3) * 255};
}

float ReduceHue(float degrees) { return std::fmod(degrees + 360.0f, 360.0f); }

float LookupByteTable(const std::array<uint8_t, 256>& table, float position) {
  const float p = std::clamp(std::isnan(position) ? 0.0f : position, 0.0f, 255.0f) + 0.5f;
  return float(table[std::min(255, int(p))]);
}

std::array<uint8_t, 256> CurveTable(const std::vector<float>& points) {
  std::array<uint8_t, 256> table{};
  std::vector<std::pair<float, float>> p;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    auto clamp = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 255.0f); };
    p.emplace_back(clamp(points[i]), clamp(points[i + 1]));
  }
  std::sort(p.begin(), p.end());
  p.erase(std::unique(p.begin(), p.end(), [](auto& a, auto& b) { return a.first == b.first; }), p.end());
  if (p.size() < 2) {
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i);
    return table;
  }
  // A monotone cubic through the points (Fritsch-Carlson): secants, then
  // tangents limited so that no segment overshoots.
  const size_t n = p.size();
  std::vector<float> d(n - 1), m(n);
  for (size_t k = 0; k + 1 < n; ++k)
    d[k] = (p[k + 1].second - p[k].second) / std::max(p[k + 1].first - p[k].first, 0.000001f);
  m[0] = d[0];
  m[n - 1] = d[n - 2];
  for (size_t k = 1; k + 1 < n; ++k) m[k] = d[k - 1] * d[k] <= 0 ? 0.0f : (d[k - 1] + d[k]) / 2;
  for (size_t k = 0; k + 1 < n; ++k) {
    if (d[k] == 0) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    const float a = m[k] / d[k], b = m[k + 1] / d[k], h = a * a + b * b;
    if (h > 9) {
      const float t = 3 / std::sqrt(h);
      m[k] = t * a * d[k];
      m[k + 1] = t * b * d[k];
    }
  }
  size_t k = 0;
  for (int i = 0; i < 256; ++i) {
    const float x = float(i);
    float y;
    if (x <= p.front().first) {
      y = p.front().second;
    } else if (x >= p.back().first) {
      y = p.back().second;
    } else {
      while (k + 2 < n && x > p[k + 1].first) ++k;
      const float h = p[k + 1].first - p[k].first, t = (x - p[k].first) / h;
      const float t2 = t * t, t3 = t2 * t;
      y = (2 * t3 - 3 * t2 + 1) * p[k].second + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * p[k + 1].second +
          (t3 - t2) * h * m[k + 1];
    }
    const float rounded = y < 0 ? -std::floor(-y + 0.5f) : std::floor(y + 0.5f);
    table[size_t(i)] = uint8_t(std::clamp(rounded, 0.0f, 255.0f));
  }
  return table;
}

AreaSums SummedAreaBox(const std::vector<AreaSums>& t, int32_t width, int32_t height, int32_t x0, int32_t y0,
                       int32_t x1, int32_t y1) {
  AreaSums out{};
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, width - 1);
  y1 = std::min(y1, height - 1);
  if (x1 < x0 || y1 < y0 || t.size() < size_t(width + 1) * size_t(height + 1)) return out;
  const size_t w = size_t(width) + 1;
  auto at = [&](int32_t x, int32_t y) -> const AreaSums& { return t[size_t(y) * w + size_t(x)]; };
  const AreaSums &a = at(x1 + 1, y1 + 1), &b = at(x1 + 1, y0), &c = at(x0, y1 + 1), &d = at(x0, y0);
  for (size_t k = 0; k < 5; ++k) out[k] = a[k] - b[k] - c[k] + d[k];
  return out;
}

float GrainNoise(uint32_t x, uint32_t y, float size, uint32_t seed, uint32_t channel) {
  const uint32_t k = seed * 0x2C6ACC7Cu - channel * 0x34E54CE1u;
  auto hash = [k](uint32_t ix, uint32_t iy) {
    const uint32_t v = MixBits(k ^ (ix * 0x8DA6B343u) ^ (iy * 0xD8163841u));
    return float(double(v >> 8) / 8388607.5 - 1.0);
  };
  if (!(size > 1)) return hash(x, y);
  const float fx = (float(x) + 0.5f) / size, fy = (float(y) + 0.5f) / size;
  const float flx = std::floor(fx), fly = std::floor(fy);
  const uint32_t ix = uint32_t(int64_t(flx)), iy = uint32_t(int64_t(fly));
  const float tx = fx - flx, ty = fy - fly;
  const float sx = (3 - 2 * tx) * tx * tx, sy = (3 - 2 * ty) * ty * ty;
  const float top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
  const float bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
  return (top + (bottom - top) * sy) * 1.6f;
}

std::array<std::array<float, 2>, 3> HalftoneAngles(float degrees) {
  const float a = std::clamp(std::isnan(degrees) ? 0.0f : degrees, 0.0f, 90.0f);
  std::array<std::array<float, 2>, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const float r = (a + 30.0f * float(i)) * 0.017453292f;
    out[size_t(i)] = {std::cos(r), std::sin(r)};
  }
  return out;
}

bool HalftoneDot(int32_t x, int32_t y, float cell, float cosine, float sine, bool lines, float coverage) {
  const float px = float(x) + 0.5f, py = float(y) + 0.5f;
  const float u = (py * sine + px * cosine) / cell;
  const float v = (py * cosine - px * sine) / cell;
  const float m = v - std::floor(v) - 0.5f;
  constexpr float kPi = 3.14159265f;
  if (lines) return coverage >= 1 || std::fabs(m) < coverage / 2;
  if (coverage <= 0.5f) {
    const float n = u - std::floor(u) - 0.5f;
    return m * m + n * n < coverage / kPi;
  }
  auto frac = [](float f) { return f - std::floor(f); };
  const float uu = frac(u + 0.5f) - 0.5f, vv = frac(v + 0.5f) - 0.5f;
  return !(uu * uu + vv * vv < (1 - coverage) / kPi);
}

namespace {

// Where a column strip's rows are: row i at top + (i % ringRows) x stride
// floats (the whole picture, or a ring of rows), its mask bytes at mask +
// (i % ringRows) x maskStride.
struct StripRows {
  float* top;
  size_t stride;
  const uint8_t* mask;
  size_t maskStride;
  size_t ringRows;
  int32_t height, lanes, r;
};
// What a strip's running window carries from one band of rows to the next.
struct StripState {
  float* ring;     // (min(r, height - 1) + 1) x lanes row values
  uint8_t* masks;  // min(2 r + 2, height) x lanes mask bytes (masked strips)
  double* sums;    // lanes
  double* counts;  // lanes (masked strips)
  int32_t n;       // the window's rows (full strips)
};

// The blur's passes for each instruction set; all give the same floats.
struct BoxBlurPasses {
  void (*rowsFull4)(float* const* rows, float* copy, int32_t width, int32_t r, bool filled);
  void (*rowsFull1)(float* const* rows, float* copy, int32_t width, int32_t r, bool filled);
  void (*rowMasked)(float* row, const uint8_t* m, float* copy, int32_t width, int32_t r);
  void (*stripFull)(const StripRows& g, StripState& st, int32_t i0, int32_t i1);
  void (*stripMasked)(const StripRows& g, StripState& st, int32_t i0, int32_t i1);
  void (*toFloats)(const uint32_t* in, size_t n, float* out, uint8_t* opaque);
  void (*toColours)(const float* in, const uint8_t* write, const uint32_t* original, size_t n, uint32_t* out,
                    bool fill);
};

// Inline helpers pass vectors by value; none crosses a call boundary.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace box_blur_basic {
#define QRL_BLUR_LEVEL 0
#include "filters/box_blur_passes.inc"
const BoxBlurPasses kPasses{&RowsFull<4>, &RowsFull<1>, &RowMasked, &StripFull, &StripMasked, &ColoursToFloats,
                            &FloatsToColours};
}  // namespace box_blur_basic

#if defined(__x86_64__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace box_blur_avx2 {
#undef QRL_BLUR_LEVEL
#define QRL_BLUR_LEVEL 2
#include "filters/box_blur_passes.inc"
const BoxBlurPasses kPasses{&RowsFull<4>, &RowsFull<1>, &RowMasked, &StripFull, &StripMasked, &ColoursToFloats,
                            &FloatsToColours};
}  // namespace box_blur_avx2
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace box_blur_avx512 {
#undef QRL_BLUR_LEVEL
#define QRL_BLUR_LEVEL 5
#include "filters/box_blur_passes.inc"
const BoxBlurPasses kPasses{&RowsFull<4>, &RowsFull<1>, &RowMasked, &StripFull, &StripMasked, &ColoursToFloats,
                            &FloatsToColours};
}  // namespace box_blur_avx512
#pragma GCC pop_options
#endif
#undef QRL_BLUR_LEVEL
#pragma GCC diagnostic pop

std::atomic<int> g_blurVectorLevel{-1};

const BoxBlurPasses& BlurPasses() {
#if defined(__x86_64__) && !defined(__clang__)
  static const int best = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 2;
    if (__builtin_cpu_supports("avx2")) return 1;
    return 0;
  }();
  const int wanted = g_blurVectorLevel.load(std::memory_order_relaxed);
  switch (wanted < 0 ? best : std::min(wanted, best)) {
    case 2: return box_blur_avx512::kPasses;
    case 1: return box_blur_avx2::kPasses;
    default: return box_blur_basic::kPasses;
  }
#else
  return box_blur_basic::kPasses;
#endif
}

constexpr int32_t kStripColumns = 64;
// The column passes of the banded blur run in this many groups of strips.
constexpr int32_t kColumnGroups = 8;
enum : uint8_t { kRowEmpty, kRowMixed, kRowFull };

int32_t BlurRadius(float radius, int32_t width, int32_t height) {
  float rr = std::isnan(radius) ? 1.0f : std::round(radius);
  // A window wider than the picture gives the same sums, so the radius never
  // needs to exceed the larger side.
  rr = std::clamp(rr, 1.0f, float(std::max(width, height)));
  return int32_t(rr);
}

// The mask read once: rows without unmasked pixels take the plain row pass,
// rows without masked pixels are left alone, and strips without unmasked
// pixels take the plain column pass.
struct MaskShape {
  std::vector<uint8_t> rows;
  std::unique_ptr<std::atomic<uint8_t>[]> stripHoles;

  // `rowMask` gives row y's mask, in the picture's or in the scratch row
  // it is handed.
  MaskShape(const std::function<const uint8_t*(int32_t y, uint8_t* scratch)>& rowMask, int32_t width, int32_t height,
            int32_t strips)
      : rows(static_cast<size_t>(height)), stripHoles(new std::atomic<uint8_t>[size_t(strips)]()) {
    ParallelFor(height, 64, [&](int first, int last) {
      std::vector<uint8_t> scratch(static_cast<size_t>(width));
      for (int32_t y = first; y < last; ++y) {
        const uint8_t* m = rowMask(y, scratch.data());
        if (!std::memchr(m, 0, size_t(width))) {
          rows[size_t(y)] = kRowFull;
          continue;
        }
        rows[size_t(y)] = std::any_of(m, m + width, [](uint8_t b) { return b != 0; }) ? kRowMixed : kRowEmpty;
        for (int32_t s = 0; s < strips; ++s) {
          const int32_t c0 = s * kStripColumns, cw = std::min(width - c0, kStripColumns);
          if (!stripHoles[size_t(s)].load(std::memory_order_relaxed) && std::memchr(m + c0, 0, size_t(cw)))
            stripHoles[size_t(s)].store(1, std::memory_order_relaxed);
        }
      }
    });
  }
  bool Holes(int32_t strip) const { return stripHoles[size_t(strip)].load(std::memory_order_relaxed) != 0; }
};

// Where the first row pass takes its rows from: `source` writes rows y0 ..
// y1 - 1 as colours and mask bytes.
using RowSource = std::function<void(int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks)>;

// The row pass over rows y0 .. y1 - 1, whose floats start at `first` with
// rows of 3 width floats and whose mask bytes start at `mask`. With a
// source, rows and their mask bytes (into `masks`, where `mask` points) are
// first taken from it; full rows go straight to the pass's own copy of them.
void RowPass(const BoxBlurPasses& passes, const MaskShape& shape, const uint8_t* mask, float* first, int32_t y0,
             int32_t y1, int32_t width, int32_t r, const RowSource* source = nullptr, uint8_t* masks = nullptr) {
  const size_t stride = size_t(width) * 3;
  thread_local std::vector<float> copy;
  if (copy.size() < 4 * (stride + 1)) copy.resize(4 * (stride + 1));
  auto take = [&](int32_t y, int32_t rows, bool intoCopy) {
    for (int32_t k = 0; k < rows; ++k) {
      float* to = intoCopy ? copy.data() + size_t(k) * (stride + 1) : first + size_t(y + k - y0) * stride;
      (*source)(y + k, y + k + 1, reinterpret_cast<Rgbf*>(to), masks + size_t(y + k - y0) * size_t(width));
    }
  };
  for (int32_t y = y0; y < y1;) {
    float* row[4] = {first + size_t(y - y0) * stride, nullptr, nullptr, nullptr};
    const uint8_t* kind = &shape.rows[size_t(y)];
    if (kind[0] == kRowFull && y + 4 <= y1 && kind[1] == kRowFull && kind[2] == kRowFull && kind[3] == kRowFull) {
      for (int k = 1; k < 4; ++k) row[k] = row[0] + size_t(k) * stride;
      if (source) take(y, 4, true);
      passes.rowsFull4(row, copy.data(), width, r, source != nullptr);
      y += 4;
      continue;
    }
    if (source) take(y, 1, kind[0] == kRowFull);
    if (kind[0] == kRowFull) passes.rowsFull1(row, copy.data(), width, r, source != nullptr);
    else if (kind[0] == kRowMixed)
      passes.rowMasked(row[0], mask + size_t(y - y0) * size_t(width), copy.data(), width, r);
    ++y;
  }
}

// The running windows of every column strip of one column pass.
struct StripStates {
  size_t lanes = 3 * size_t(kStripColumns), slots = 0, maskSlots = 0;
  std::vector<float> rings;
  std::vector<uint8_t> masks;
  std::vector<double> sums, counts;
  std::vector<StripState> states;

  StripStates(const MaskShape& shape, int32_t strips, int32_t height, int32_t r)
      : slots(size_t(std::min(r, height - 1)) + 1), maskSlots(std::min(2 * size_t(r) + 2, size_t(height))) {
    size_t holed = 0;
    for (int32_t s = 0; s < strips; ++s) holed += shape.Holes(s);
    rings.resize(size_t(strips) * slots * lanes);
    masks.resize(holed * maskSlots * lanes);
    sums.resize(size_t(strips) * lanes);
    counts.resize(size_t(strips) * lanes);
    size_t h = 0;
    for (int32_t s = 0; s < strips; ++s) {
      const size_t k = size_t(s);
      states.push_back({rings.data() + k * slots * lanes,
                        shape.Holes(s) ? masks.data() + (h++) * maskSlots * lanes : nullptr, sums.data() + k * lanes,
                        counts.data() + k * lanes, 0});
    }
  }
};

void ColumnPass(const BoxBlurPasses& passes, const MaskShape& shape, StripState& state, float* top, const uint8_t* mask,
                int32_t strip, int32_t width, int32_t height, size_t ringRows, int32_t r, int32_t i0, int32_t i1) {
  const int32_t c0 = strip * kStripColumns, cw = std::min(width - c0, kStripColumns);
  const StripRows g{top + size_t(c0) * 3, size_t(width) * 3, mask + c0, size_t(width), ringRows, height, 3 * cw, r};
  if (shape.Holes(strip)) passes.stripMasked(g, state, i0, i1);
  else passes.stripFull(g, state, i0, i1);
}

// The banded blur's work as tasks that start as soon as what they read is
// there, so that a thread never waits for the others to finish a step (on a
// busy machine one thread put aside stalled every step). Blocks of rows pass
// through the six passes: the row pass of block b (in tasks of a few rows),
// the column pass of block b (a task for each group of strips, each group's
// blocks in order, as its running windows go down the picture) once the row
// pass has done blocks b and b + 1 (the windows reach into the next block),
// the next row pass once every group has done block b, and so on; the sink
// takes block b after the last column pass, which frees its place in the
// ring for block b + alive. Among the tasks that may start, the one nearest
// the sink goes first, so the blocks alive stay few and near the caches.
class BandSchedule {
 public:
  enum Kind : int8_t { kRows, kColumns, kSink };
  struct Task {
    int8_t kind, pass;
    int32_t a, b;   // rows a .. b - 1 (rows and sink), or group a of block b (columns)
    int32_t order;  // lower first
  };

  BandSchedule(int32_t blocks, int32_t groups, int32_t alive, int32_t rowsPerBlock, int32_t height)
      : blocks_(blocks), groups_(groups), alive_(alive), rowsPerBlock_(rowsPerBlock), height_(height) {
    for (int k = 0; k < 3; ++k) {
      rowsLeft_[k].resize(size_t(blocks));
      columnsLeft_[k].assign(size_t(blocks), groups);
      nextColumnBlock_[k].assign(size_t(groups), 0);
      columnBusy_[k].assign(size_t(groups), 0);
    }
    sinkLeft_.resize(size_t(blocks));
    for (int32_t b = 0; b < blocks; ++b) {
      const int32_t rows = BlockEnd(b) - b * rowsPerBlock;
      for (int k = 0; k < 3; ++k) rowsLeft_[k][size_t(b)] = (rows + kRowGroup - 1) / kRowGroup;
      sinkLeft_[size_t(b)] = (rows + kSinkGroup - 1) / kSinkGroup;
      unclaimed_ += 3 * (rowsLeft_[0][size_t(b)] + groups) + sinkLeft_[size_t(b)];
    }
    for (int32_t b = 0; b < std::min(alive, blocks); ++b) Release(kRows, 0, b);
  }

  // Runs tasks until none is left to start; on any thread, any number of
  // them at once. An exception from `run` stops every thread's loop after
  // its current task and is passed on.
  void Work(const std::function<void(const Task&)>& run) {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [&] { return failed_ || !queue_.empty() || unclaimed_ == 0; });
        if (failed_ || queue_.empty()) return;
        task = queue_.top();
        queue_.pop();
        if (--unclaimed_ == 0) ready_.notify_all();
      }
      try {
        run(task);
      } catch (...) {
        {
          std::lock_guard<std::mutex> hold(lock_);
          failed_ = true;
        }
        ready_.notify_all();
        throw;
      }
      size_t released = 0;
      {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t before = queue_.size();
        Finished(task);
        released = queue_.size() - before;
      }
      // This thread takes one of them itself.
      for (size_t i = 1; i < released; ++i) ready_.notify_one();
    }
  }

 private:
  static constexpr int32_t kRowGroup = 4, kSinkGroup = 8;
  struct Later {
    bool operator()(const Task& x, const Task& y) const { return x.order > y.order; }
  };

  int32_t BlockEnd(int32_t b) const { return std::min(height_, (b + 1) * rowsPerBlock_); }
  bool RowsDone(int pass, int32_t b) const { return b >= blocks_ || rowsLeft_[pass][size_t(b)] == 0; }

  void Release(Kind kind, int pass, int32_t b) {
    const int32_t group = kind == kSink ? kSinkGroup : kRowGroup, end = BlockEnd(b);
    const int32_t order = kind == kSink ? b + 9 : b + 3 * pass;
    for (int32_t y = b * rowsPerBlock_; y < end; y += group)
      queue_.push({kind, int8_t(pass), y, std::min(end, y + group), order});
  }

  // Queues group g's next block of column pass `pass` when it may start.
  void TryColumns(int pass, int32_t g) {
    const int32_t b = nextColumnBlock_[pass][size_t(g)];
    if (columnBusy_[pass][size_t(g)] || b >= blocks_ || !RowsDone(pass, b) || !RowsDone(pass, b + 1)) return;
    columnBusy_[pass][size_t(g)] = 1;
    ++nextColumnBlock_[pass][size_t(g)];
    queue_.push({kColumns, int8_t(pass), g, b, b + 3 * pass + 2});
  }

  void Finished(const Task& t) {
    const int k = t.pass;
    if (t.kind == kRows) {
      if (--rowsLeft_[k][size_t(t.a / rowsPerBlock_)] == 0)
        for (int32_t g = 0; g < groups_; ++g) TryColumns(k, g);
    } else if (t.kind == kColumns) {
      columnBusy_[k][size_t(t.a)] = 0;
      TryColumns(k, t.a);
      if (--columnsLeft_[k][size_t(t.b)] == 0) {
        if (k < 2) Release(kRows, k + 1, t.b);
        else Release(kSink, 0, t.b);
      }
    } else {
      const int32_t b = t.a / rowsPerBlock_;
      if (--sinkLeft_[size_t(b)] == 0 && b + alive_ < blocks_) Release(kRows, 0, b + alive_);
    }
  }

  const int32_t blocks_, groups_, alive_, rowsPerBlock_, height_;
  std::vector<int32_t> rowsLeft_[3], columnsLeft_[3], nextColumnBlock_[3], sinkLeft_;
  std::vector<uint8_t> columnBusy_[3];
  std::priority_queue<Task, std::vector<Task>, Later> queue_;
  int64_t unclaimed_ = 0;
  bool failed_ = false;
  std::mutex lock_;
  std::condition_variable ready_;
};

}  // namespace

void OverrideBlurVectorLevel(int level) { g_blurVectorLevel.store(level, std::memory_order_relaxed); }

void RgbaToRgbf(const uint32_t* in, size_t n, Rgbf* out, uint8_t* opaque) {
  BlurPasses().toFloats(in, n, reinterpret_cast<float*>(out), opaque);
}

void RgbaOpacity(const uint32_t* in, size_t n, uint8_t* opaque) {
  size_t i = 0;
#if defined(__x86_64__)
  for (; i + 16 <= n; i += 16) {
    __m128i c[4];
    for (int q = 0; q < 4; ++q)
      c[q] = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4 * size_t(q))), 31);
    const __m128i lo = _mm_packs_epi32(c[0], c[1]), hi = _mm_packs_epi32(c[2], c[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(opaque + i), _mm_packs_epi16(lo, hi));
  }
#endif
  for (; i < n; ++i) opaque[i] = uint8_t(in[i] >> 31);
}

void RgbfToRgba(const Rgbf* in, const uint8_t* write, const uint32_t* original, size_t n, uint32_t* out, bool fill) {
  BlurPasses().toColours(reinterpret_cast<const float*>(in), write, original, n, out, fill);
}

void BlurRgb(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
             float radius) {
  if (width < 1 || height < 1) return;
  const size_t count = size_t(width) * size_t(height);
  if (pixels.size() != count || mask.size() < count) return;
  BlurRgb(pixels.data(), mask.data(), width, height, radius);
}

void BlurRgb(Rgbf* pixels, const uint8_t* mask, int32_t width, int32_t height, float radius) {
  static_assert(sizeof(Rgbf) == 3 * sizeof(float));
  if (width < 1 || height < 1) return;
  const int32_t r = BlurRadius(radius, width, height);
  const BoxBlurPasses& passes = BlurPasses();
  float* data = reinterpret_cast<float*>(pixels);
  const int32_t strips = (width + kStripColumns - 1) / kStripColumns;
  const MaskShape shape([&](int32_t y, uint8_t*) { return mask + size_t(y) * size_t(width); }, width, height, strips);
  for (int pass = 0; pass < 3; ++pass) {
    ParallelFor(height, 8, [&](int first, int last) {
      RowPass(passes, shape, mask + size_t(first) * size_t(width), data + size_t(first) * size_t(width) * 3, first, last,
              width, r);
    });
    ParallelFor(strips, 1, [&](int first, int last) {
      // The strips of a range one after the other, through one state.
      const size_t lanes = 3 * size_t(kStripColumns), slots = size_t(std::min(r, height - 1)) + 1;
      std::vector<float> ring(slots * lanes);
      std::vector<uint8_t> masks(std::min(2 * size_t(r) + 2, size_t(height)) * lanes);
      std::vector<double> sums(lanes), counts(lanes);
      StripState st{ring.data(), masks.data(), sums.data(), counts.data(), 0};
      for (int32_t s = first; s < last; ++s)
        ColumnPass(passes, shape, st, data, mask, s, width, height, size_t(height), r, 0, height);
    });
  }
}

bool BlurRgbStreamed(int32_t width, int32_t height, float radius,
                     const std::function<void(int32_t y, uint8_t* mask)>& maskRow,
                     const std::function<void(int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks)>& source,
                     const std::function<void(int32_t y0, int32_t y1, Rgbf* rows, const uint8_t* masks)>& sink) {
  if (width < 1 || height < 1) return false;
  const int32_t r = BlurRadius(radius, width, height);
  // Blocks of rows go through the six passes (BandSchedule); at most ten
  // blocks are alive at once. Blocks of 16 rows (more when the radius needs
  // it): a block of a 4096-column picture is 768 KB, so a pass over it stays
  // in one core's cache, and the ten alive take 8 MB (32 rows took a quarter
  // more processor time on one thread; smaller blocks cost waits between
  // steps only while every step waited for every thread).
  constexpr int32_t kAlive = 10;
  const int32_t rowsPerBlock = std::max(r + 1, 16);
  if (int64_t(kAlive) * rowsPerBlock * 2 > height) return false;
  const size_t ringRows = size_t(kAlive) * size_t(rowsPerBlock), stride = size_t(width) * 3;
  // Not cleared (every row is written before it is read), and a block the
  // last run freed comes back without faulting in again.
  const std::unique_ptr<float[]> ringBuffer(new float[ringRows * stride]);
  float* ring = ringBuffer.get();
  auto rowAt = [&](int32_t y) { return ring + size_t(y) % ringRows * stride; };
  const std::unique_ptr<uint8_t[]> maskRing(new uint8_t[ringRows * size_t(width)]);
  uint8_t* mask = maskRing.get();
  auto maskAt = [&](int32_t y) { return mask + size_t(y) % ringRows * size_t(width); };
  const BoxBlurPasses& passes = BlurPasses();
  const int32_t strips = (width + kStripColumns - 1) / kStripColumns;
  const MaskShape shape(
      [&](int32_t y, uint8_t* scratch) {
        maskRow(y, scratch);
        return scratch;
      },
      width, height, strips);
  StripStates columns[3] = {{shape, strips, height, r}, {shape, strips, height, r}, {shape, strips, height, r}};
  const int32_t blocks = (height + rowsPerBlock - 1) / rowsPerBlock;
  const int32_t groupStrips = (strips + kColumnGroups - 1) / kColumnGroups;
  const int32_t groups = (strips + groupStrips - 1) / groupStrips;
  BandSchedule schedule(blocks, groups, kAlive, rowsPerBlock, height);
  auto run = [&](const BandSchedule::Task& task) {
    if (task.kind == BandSchedule::kColumns) {
      const int32_t i0 = task.b * rowsPerBlock, i1 = std::min(height, i0 + rowsPerBlock);
      for (int32_t s = task.a * groupStrips; s < std::min(strips, (task.a + 1) * groupStrips); ++s)
        ColumnPass(passes, shape, columns[task.pass].states[size_t(s)], ring, mask, s, width, height, ringRows, r, i0,
                   i1);
      return;
    }
    float* rows = rowAt(task.a);
    if (task.kind == BandSchedule::kSink) {
      sink(task.a, task.b, reinterpret_cast<Rgbf*>(rows), maskAt(task.a));
      return;
    }
    RowPass(passes, shape, maskAt(task.a), rows, task.a, task.b, width, r, task.pass == 0 ? &source : nullptr,
            maskAt(task.a));
  };
  // One loop on each thread; the loops share the tasks out among themselves.
  ParallelFor(WorkerPool::ThreadCount(), 1, [&](int, int) { schedule.Work(run); });
  return true;
}

void BilateralSmooth(std::vector<Rgbf>& pixels, const std::vector<uint8_t>& mask, int32_t width, int32_t height,
                     int32_t radius, float spread) {
  if (width < 1 || height < 1 || radius <= 0) return;
  const size_t count = size_t(width) * size_t(height);
  if (pixels.size() != count || mask.size() < count) return;
  radius = std::min(radius, 16);
  if (!(spread > 0)) spread = 1;
  const float s = float(radius) * 0.5f + 0.5f;
  const int32_t side = 2 * radius + 1;
  std::vector<float> weights(size_t(side) * size_t(side));
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx)
      weights[size_t(dy + radius) * size_t(side) + size_t(dx + radius)] =
          std::exp(-float(dx * dx + dy * dy) / (2 * s * s));
  const std::vector<Rgbf> copy = pixels;
  const float colourScale = 1.0f / (2 * spread * spread);
  // Every result comes from the copy alone, so bands of rows run at once.
  ParallelFor(height, 16, [&](int firstRow, int lastRow) {
    for (int32_t y = firstRow; y < lastRow; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const size_t at = size_t(y) * size_t(width) + size_t(x);
        if (!mask[at]) continue;
        const Rgbf c0 = copy[at];
        double wr = 0, wg = 0, wb = 0, wsum = 0;
        for (int32_t dy = -radius; dy <= radius; ++dy) {
          const int32_t yy = y + dy;
          if (yy < 0 || yy >= height) continue;
          for (int32_t dx = -radius; dx <= radius; ++dx) {
            const int32_t xx = x + dx;
            if (xx < 0 || xx >= width) continue;
            const size_t k = size_t(yy) * size_t(width) + size_t(xx);
            if (!mask[k]) continue;
            const Rgbf& c = copy[k];
            const float d2 = (c.r - c0.r) * (c.r - c0.r) + (c.g - c0.g) * (c.g - c0.g) + (c.b - c0.b) * (c.b - c0.b);
            const double w = double(weights[size_t(dy + radius) * size_t(side) + size_t(dx + radius)]) *
                             std::exp(-double(d2) * colourScale);
            wr += w * c.r;
            wg += w * c.g;
            wb += w * c.b;
            wsum += w;
          }
        }
        if (wsum > 0) pixels[at] = {float(wr / wsum), float(wg / wsum), float(wb / wsum)};
      }
    }
  });
}

}  // namespace qrl
