#include "sprites/outline_packer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "base/worker_pool.h"

namespace qrl {

namespace {

bool OutlineDrawn(uint32_t value) { return value >= 0x01000000u; }

int64_t OutlineCross(const OutlinePoint2& a, const OutlinePoint2& b, const OutlinePoint2& c) {
  return int64_t(b.x - a.x) * (c.y - a.y) - int64_t(b.y - a.y) * (c.x - a.x);
}

// One sprite as the outline packer sees it, worked out once for every trial.
struct OutlineShape {
  sheet_packing::Trimmed rect;
  std::vector<OutlinePoint2> outline;
  int32_t maskW = 0, maskH = 0;
  std::vector<int32_t> spanFirst, spanLast;  // per mask row; first > last: empty row
  int32_t spanFirstRow = 0, spanLastRow = -1;  // the mask rows with a span
  int32_t coreFirst = 0, coreLast = -1;        // the columns every span covers
};

// Row tests one trial may make: several times what 2,000 sprites of up to
// 64 pixels need at the widest sheet. Counted, not timed, so the same input
// always gives the same answer.
constexpr int64_t kOutlineTrialWork = 500'000'000;

struct OutlineTrial {
  bool ok = false;
  bool tooLong = false;  // given up after kOutlineTrialWork
  int64_t work = 0;
  int32_t width = 0, height = 0;
  std::vector<int32_t> x, y;  // per sprite index (distinct ones only)
};

// The taken cells of the sheet, one bit each, row by row. A collision test
// asks whether a row has any taken cell between two columns.
class OutlineTaken {
 public:
  OutlineTaken(int32_t width, int32_t height)
      : words_((size_t(std::max(width, 1)) + 63) / 64), bits_(words_ * size_t(std::max(height, 0)), 0) {}

  bool Any(int32_t row, int32_t a, int32_t c) const {
    const uint64_t* line = bits_.data() + size_t(row) * words_;
    size_t wa = size_t(a) >> 6, wc = size_t(c) >> 6;
    const uint64_t first = ~uint64_t(0) << (a & 63), last = ~uint64_t(0) >> (63 - (c & 63));
    if (wa == wc) return (line[wa] & first & last) != 0;
    if (line[wa] & first) return true;
    for (size_t w = wa + 1; w < wc; ++w)
      if (line[w]) return true;
    return (line[wc] & last) != 0;
  }

  void Set(int32_t row, int32_t a, int32_t c) {
    uint64_t* line = bits_.data() + size_t(row) * words_;
    size_t wa = size_t(a) >> 6, wc = size_t(c) >> 6;
    const uint64_t first = ~uint64_t(0) << (a & 63), last = ~uint64_t(0) >> (63 - (c & 63));
    if (wa == wc) {
      line[wa] |= first & last;
      return;
    }
    line[wa] |= first;
    for (size_t w = wa + 1; w < wc; ++w) line[w] = ~uint64_t(0);
    line[wc] |= last;
  }

 private:
  size_t words_;
  std::vector<uint64_t> bits_;
};

void RunOutlineTrial(int32_t W, const std::vector<OutlineShape>& shapes, const std::vector<int32_t>& order,
                     int64_t area, int32_t p, int32_t b, int32_t hMax, const SheetPackSettings& settings,
                     OutlineTrial& result) {
  result = OutlineTrial();
  int32_t H = hMax;
  if (settings.square) {
    if (W > hMax) return;
    H = W;
  }
  if (int64_t(W) * H < area) return;
  const int32_t s = std::clamp(std::min({W, H, 4096}) / 256, 1, 4);
  OutlineTaken taken(W, H);
  result.x.assign(shapes.size(), 0);
  result.y.assign(shapes.size(), 0);
  const int32_t o = b - p;
  const int64_t xEnd = int64_t(W) + p - b, yEnd = int64_t(H) + p - b;
  int64_t lowest = 0, right = 0;
  for (int32_t i : order) {
    const OutlineShape& sh = shapes[size_t(i)];
    const int32_t mw = sh.maskW, mh = sh.maskH;
    if (o + mh > yEnd || o + mw > xEnd) return;
    auto collides = [&](int32_t x, int32_t y) {
      for (int32_t r = 0; r < mh; ++r) {
        const int32_t f = sh.spanFirst[size_t(r)], l = sh.spanLast[size_t(r)];
        if (f > l) continue;
        const int32_t row = y + r;
        if (row < 0 || row >= H) continue;
        const int32_t a = std::max(0, x + f), c = std::min(W - 1, x + l);
        if (a > c) continue;
        ++result.work;
        if (taken.Any(row, a, c)) return true;
      }
      return false;
    };
    bool found = false;
    int32_t bestX = 0, bestY = 0;
    int64_t bestBottom = std::numeric_limits<int64_t>::max();
    for (int64_t x = o; x + mw <= xEnd; x += s) {
      if (result.work > kOutlineTrialWork) {
        result.tooLong = true;
        return;
      }
      // The columns every spanned mask row covers: a sheet row with a taken
      // cell there blocks every place whose spanned rows reach it, so those
      // places are passed over without testing each.
      const int32_t coreA = std::max<int32_t>(0, int32_t(x) + sh.coreFirst);
      const int32_t coreC = std::min<int32_t>(W - 1, int32_t(x) + sh.coreLast);
      const bool core = sh.coreFirst <= sh.coreLast && coreA <= coreC;
      for (int64_t y = o; y + mh < bestBottom;) {
        if (core) {
          int64_t blocked = -1;
          for (int64_t row = std::min<int64_t>(y + sh.spanLastRow, H - 1);
               row >= std::max<int64_t>(y + sh.spanFirstRow, 0); --row)
            if (++result.work, taken.Any(int32_t(row), coreA, coreC)) {
              blocked = row;
              break;
            }
          if (blocked >= 0) {
            // Every y up to blocked - spanFirstRow collides on that row.
            const int64_t past = blocked - sh.spanFirstRow + 1;
            y += (past - y + s - 1) / s * s;
            if (y + mh > yEnd) break;
            continue;
          }
        }
        if (!collides(int32_t(x), int32_t(y))) {
          found = true;
          bestX = int32_t(x);
          bestY = int32_t(y);
          bestBottom = y + mh;
          break;
        }
        if (y + s + mh > yEnd) break;
        y += s;
      }
    }
    if (!found) return;
    for (int32_t r = 0; r < mh; ++r) {
      const int32_t f = sh.spanFirst[size_t(r)], l = sh.spanLast[size_t(r)];
      if (f > l) continue;
      const int32_t row = bestY + r;
      if (row < 0 || row >= H) continue;
      const int32_t a = std::max(0, bestX + f), c = std::min(W - 1, bestX + l);
      if (a > c) continue;
      taken.Set(row, a, c);
    }
    result.x[size_t(i)] = bestX + p;
    result.y[size_t(i)] = bestY + p;
    lowest = std::max<int64_t>(lowest, int64_t(bestY) + p + sh.rect.h);
    right = std::max<int64_t>(right, int64_t(bestX) + p + sh.rect.w);
  }
  const int64_t needed = lowest + b;
  int64_t sheetW, sheetH;
  if (settings.pot) {
    sheetW = W;
    sheetH = 16;
    while (sheetH < needed) sheetH *= 2;
  } else {
    sheetW = std::min<int64_t>(W, b + right);
    sheetH = needed;
  }
  if (settings.square) {
    if (settings.pot) sheetW = sheetH = W;
    else sheetW = sheetH = std::max(sheetW, sheetH);
  }
  if (sheetH > hMax) return;
  result.ok = true;
  result.width = int32_t(sheetW);
  result.height = int32_t(sheetH);
}

}  // namespace

std::vector<OutlinePoint2> OutlineHull(const uint32_t* pixels, int32_t width, int32_t height) {
  std::vector<OutlinePoint2> points;
  for (int32_t r = 0; r < height; ++r) {
    const uint32_t* row = pixels + size_t(r) * size_t(width);
    int32_t a = -1, c = -1;
    for (int32_t x = 0; x < width; ++x)
      if (OutlineDrawn(row[x])) {
        a = x;
        break;
      }
    if (a < 0) continue;
    for (int32_t x = width - 1; x >= a; --x)
      if (OutlineDrawn(row[x])) {
        c = x;
        break;
      }
    points.push_back({a, r});
    points.push_back({a, r + 1});
    points.push_back({c + 1, r});
    points.push_back({c + 1, r + 1});
  }
  if (points.empty()) return {};
  std::sort(points.begin(), points.end(), [](const OutlinePoint2& u, const OutlinePoint2& v) {
    return u.x != v.x ? u.x < v.x : u.y < v.y;
  });
  points.erase(std::unique(points.begin(), points.end()), points.end());
  if (points.size() < 3) return points;
  std::vector<OutlinePoint2> hull(points.size() * 2);
  size_t k = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && OutlineCross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  const size_t lower = k + 1;
  for (size_t i = points.size() - 1; i-- > 0;) {
    while (k >= lower && OutlineCross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  hull.resize(k - 1);
  size_t start = 0;
  for (size_t i = 1; i < hull.size(); ++i)
    if (hull[i].y < hull[start].y || (hull[i].y == hull[start].y && hull[i].x < hull[start].x)) start = i;
  std::rotate(hull.begin(), hull.begin() + std::ptrdiff_t(start), hull.end());
  return hull;
}

bool HullCoversPixel(const std::vector<OutlinePoint2>& outline, double px, double py, double margin) {
  const size_t n = outline.size();
  if (n < 3) return false;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint2& a = outline[i];
    const OutlinePoint2& c = outline[(i + 1) % n];
    sum += double(c.y) * a.x - double(a.y) * c.x;
  }
  const double sign = sum >= 0 ? 1.0 : -1.0;
  for (size_t i = 0; i < n; ++i) {
    const OutlinePoint2& a = outline[i];
    const OutlinePoint2& c = outline[(i + 1) % n];
    const double dx = double(c.x) - a.x, dy = double(c.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) continue;
    const double d = sign * ((py - a.y) * dx - (px - a.x) * dy) / len;
    const double reach = margin + 0.5 * (std::fabs(dx) + std::fabs(dy)) / len - 0.000001;
    if (d <= -reach) return false;
  }
  return true;
}

namespace {

// The outline of a sprite's trimmed rectangle `r` and the mask it covers
// with `p` pixels of padding around it: per row, the run of covered cells,
// and the columns every spanned row covers (its core). Adds the covered
// cells to `area`.
OutlineShape MakeOutlineShape(const PackSprite& sprite, const sheet_packing::Trimmed& r, int32_t p, int64_t& area) {
  OutlineShape sh;
  sh.rect = r;
  std::vector<uint32_t> cut(size_t(r.w) * size_t(r.h));
  for (int32_t y = 0; y < r.h; ++y)
    std::copy_n(sprite.pixels.data() + size_t(r.y + y) * size_t(sprite.width) + size_t(r.x),
                r.w, cut.data() + size_t(y) * size_t(r.w));
  sh.outline = OutlineHull(cut.data(), r.w, r.h);
  if (sh.outline.empty()) sh.outline = {{0, 0}, {r.w, 0}, {r.w, r.h}, {0, r.h}};
  sh.maskW = r.w + 2 * p;
  sh.maskH = r.h + 2 * p;
  sh.spanFirst.assign(size_t(sh.maskH), 1);
  sh.spanLast.assign(size_t(sh.maskH), 0);
  // The covered cells of a row are one run: the outline is convex and the
  // test is a set of straight-edge conditions, so walking in from both
  // ends finds the whole run.
  // The outline's extreme rows and columns are straight edges, so no cell
  // whose centre lies half a pixel plus the halo beyond them is covered.
  int32_t minX = sh.outline[0].x, maxX = minX, minY = sh.outline[0].y, maxY = minY;
  for (const OutlinePoint2& q : sh.outline) {
    minX = std::min(minX, q.x);
    maxX = std::max(maxX, q.x);
    minY = std::min(minY, q.y);
    maxY = std::max(maxY, q.y);
  }
  const double reach = p / 2.0 + 0.5;
  const int32_t kFrom = std::max<int32_t>(0, int32_t(std::floor(minX - reach + p - 0.5)));
  const int32_t kTo = std::min<int32_t>(sh.maskW - 1, int32_t(std::ceil(maxX + reach + p - 0.5)));
  for (int32_t j = 0; j < sh.maskH; ++j) {
    const double cy = j - p + 0.5;
    if (cy <= minY - reach || cy >= maxY + reach) continue;
    int32_t first = kFrom;
    while (first <= kTo && !HullCoversPixel(sh.outline, first - p + 0.5, cy, p / 2.0)) ++first;
    if (first > kTo) continue;
    int32_t last = kTo;
    while (last > first && !HullCoversPixel(sh.outline, last - p + 0.5, cy, p / 2.0)) --last;
    sh.spanFirst[size_t(j)] = first;
    sh.spanLast[size_t(j)] = last;
    area += last - first + 1;
  }
  sh.spanFirstRow = sh.maskH;
  sh.coreFirst = 0;
  sh.coreLast = sh.maskW - 1;
  for (int32_t j = 0; j < sh.maskH; ++j) {
    if (sh.spanFirst[size_t(j)] > sh.spanLast[size_t(j)]) continue;
    sh.spanFirstRow = std::min(sh.spanFirstRow, j);
    sh.spanLastRow = j;
    sh.coreFirst = std::max(sh.coreFirst, sh.spanFirst[size_t(j)]);
    sh.coreLast = std::min(sh.coreLast, sh.spanLast[size_t(j)]);
  }
  // The spanned rows of a convex mask follow one another; with a gap the
  // core would claim too much, so it is not used.
  for (int32_t j = sh.spanFirstRow; j <= sh.spanLastRow; ++j)
    if (sh.spanFirst[size_t(j)] > sh.spanLast[size_t(j)]) sh.coreLast = sh.coreFirst - 1;
  return sh;
}

// The sheet widths worth a trial: powers of two (and eighths between them,
// unless the sheet must be a power of two or square) from the widest sprite
// on, near the square root of the covered area.
std::vector<int32_t> OutlineTrialWidths(const SheetPackSettings& settings, int32_t wMax, int64_t area, int64_t widest) {
  const int64_t K = std::max<int64_t>(16, widest);
  std::vector<int32_t> widths;
  if (wMax < 16) {
    widths.push_back(wMax);
  } else {
    const double root = std::sqrt(double(std::max<int64_t>(1, area)));
    for (int64_t N = 16; N <= wMax; N *= 2) {
      if (settings.pot || settings.square) {
        if (N >= K) widths.push_back(int32_t(N));
        continue;
      }
      for (int64_t k = 0; k < 8; ++k) {
        const int64_t w = N + k * N / 8;
        if (w <= wMax && w >= K && double(w) >= 0.6 * root && double(w) <= 2.5 * root)
          widths.push_back(int32_t(w));
      }
    }
    if (widths.empty()) widths.push_back(wMax);
  }
  return widths;
}

// One packing trial a width, shared out over up to `threads` threads (the
// usable processors when 0, at most 16).
std::vector<OutlineTrial> RunOutlineTrials(const std::vector<int32_t>& widths, const std::vector<OutlineShape>& shapes,
                                           const std::vector<int32_t>& order, int64_t area, int32_t p, int32_t b,
                                           int32_t wMax, int32_t hMax, const SheetPackSettings& settings,
                                           int32_t threads) {
  std::vector<OutlineTrial> results(widths.size());
  if (wMax >= 1 && hMax >= 1) {
    std::atomic<size_t> next{0};
    auto work = [&]() {
      for (size_t c = next.fetch_add(1); c < widths.size(); c = next.fetch_add(1))
        RunOutlineTrial(widths[c], shapes, order, area, p, b, hMax, settings, results[c]);
    };
    int32_t t = threads > 0 ? threads : int32_t(UsableProcessorCount());
    t = std::clamp(t, 1, 16);
    const size_t helpers = std::min(widths.size(), size_t(t)) - 1;
    // Memory that runs out on a helper thread stops every trial and is told
    // on the calling thread, as its own would be: never the end of the program.
    std::atomic<bool> ranOut{false};
    auto helper = [&] {
      try {
        work();
      } catch (const std::bad_alloc&) {
        ranOut = true;
        next = widths.size();
      }
    };
    std::vector<std::thread> workers;
    for (size_t k = 0; k < helpers; ++k) {
      try {
        workers.emplace_back(helper);
      } catch (...) {
        break;  // the threads already running and this one finish the list
      }
    }
    try {
      work();
    } catch (const std::bad_alloc&) {
      next = widths.size();
      for (std::thread& w : workers) w.join();
      throw;
    }
    for (std::thread& w : workers) w.join();
    if (ranOut) throw std::bad_alloc();
  }
  return results;
}

// The trial of the smallest sheet, of equal ones the squarer; null when
// none fitted.
const OutlineTrial* BestOutlineTrial(const std::vector<OutlineTrial>& results) {
  const OutlineTrial* best = nullptr;
  for (const OutlineTrial& r : results) {
    if (!r.ok) continue;
    if (!best) {
      best = &r;
      continue;
    }
    const int64_t ra = int64_t(r.width) * r.height, ba = int64_t(best->width) * best->height;
    if (ra < ba || (ra == ba && std::max(r.width, r.height) < std::max(best->width, best->height))) best = &r;
  }
  return best;
}

}  // namespace

bool PackSheetByOutlines(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings,
                         PackedSheet& sheet, std::string& reason, int32_t threads) {
  sheet.Reset();
  if (sprites.empty()) {
    reason = "There's nothing to pack.";
    return false;
  }
  const int32_t p = sheet_packing::Spacing(settings.padding);
  const int32_t b = sheet_packing::Spacing(settings.border);
  std::string bad = sheet_packing::CheckSprites(sprites);
  if (!bad.empty()) {
    reason = bad;
    return false;
  }
  const size_t n = sprites.size();
  std::vector<sheet_packing::Trimmed> rects(n);
  for (size_t i = 0; i < n; ++i) rects[i] = sheet_packing::TrimSprite(sprites[i], true);
  std::vector<int32_t> repeats =
      settings.aliases ? sheet_packing::FindIdentical(sprites, rects) : std::vector<int32_t>(n, -1);
  std::vector<int32_t> distinct;
  for (size_t i = 0; i < n; ++i)
    if (repeats[i] < 0) distinct.push_back(int32_t(i));

  std::vector<OutlineShape> shapes(n);
  int64_t area = 0;
  int64_t widest = 0;
  for (int32_t i : distinct) {
    const sheet_packing::Trimmed& r = rects[size_t(i)];
    shapes[size_t(i)] = MakeOutlineShape(sprites[size_t(i)], r, p, area);
    widest = std::max<int64_t>(widest, int64_t(r.w) + 2 * b);
  }
  std::vector<int32_t> order = distinct;
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t c) {
    return int64_t(rects[size_t(a)].w) * rects[size_t(a)].h > int64_t(rects[size_t(c)].w) * rects[size_t(c)].h;
  });

  const int32_t wMax = std::min(settings.maxWidth, kLargestSheetSide);
  const int32_t hMax = std::min(settings.maxHeight, kLargestSheetSide);
  const std::vector<int32_t> widths = OutlineTrialWidths(settings, wMax, area, widest);

  const std::vector<OutlineTrial> results =
      RunOutlineTrials(widths, shapes, order, area, p, b, wMax, hMax, settings, threads);

  const OutlineTrial* best = BestOutlineTrial(results);
  if (!best) {
    bool tooLong = false;
    for (const OutlineTrial& r : results) tooLong = tooLong || r.tooLong;
    reason = tooLong ? "There are too many sprites to pack by their outlines: pack by rectangles, or fewer sprites."
                     : sheet_packing::DontFitText(settings);
    return false;
  }

  const int32_t W = best->width, H = best->height;
  sheet.width = W;
  sheet.height = H;
  sheet.pixels.assign(size_t(W) * size_t(H), 0);
  for (int32_t i : distinct) {
    const sheet_packing::Trimmed& r = rects[size_t(i)];
    const PackSprite& s = sprites[size_t(i)];
    for (int32_t y = 0; y < r.h; ++y) {
      const int32_t sy = best->y[size_t(i)] + y;
      if (sy < 0 || sy >= H) continue;
      for (int32_t x = 0; x < r.w; ++x) {
        const int32_t sx = best->x[size_t(i)] + x;
        const uint32_t v = s.pixels[size_t(r.y + y) * size_t(s.width) + size_t(r.x + x)];
        if (sx < 0 || sx >= W || !OutlineDrawn(v)) continue;
        sheet.pixels[size_t(sy) * size_t(W) + size_t(sx)] = v;
      }
    }
  }
  sheet.data.width = W;
  sheet.data.height = H;
  sheet.data.sprites.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    SheetSprite placement = sheet_packing::BasePlacement(sprites[i], rects[i]);
    const size_t from = repeats[i] < 0 ? i : size_t(repeats[i]);
    placement.x = best->x[from];
    placement.y = best->y[from];
    for (const OutlinePoint2& q : shapes[from].outline) {
      placement.outline.push_back(q.x);
      placement.outline.push_back(q.y);
    }
    sheet.data.sprites.push_back(std::move(placement));
  }
  sheet.distinct = int32_t(distinct.size());
  return true;
}

}  // namespace qrl
