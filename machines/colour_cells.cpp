#include "machines/colour_cells.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "base/worker_pool.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {

// The colour-cell rule with the helpers every step shares.
struct CellRule {
  const ScreenMode& mode;
  int32_t groupSize;
  int32_t shared;
  int32_t colours;
  int32_t freeKey;  // free colour's position in a group; -1 none

  explicit CellRule(const ScreenMode& m)
      : mode(m),
        groupSize(m.groupSize),
        shared(m.sharedColour),
        colours(m.cellColours),
        freeKey(m.groupSize > 0 && m.freeColour >= 0 ? m.freeColour % m.groupSize : -1) {}

  bool FreeCopy(int32_t c) const { return freeKey >= 0 && c % groupSize == freeKey; }
  int32_t Canonical(int32_t c) const { return FreeCopy(c) ? freeKey : c; }
  bool Same(int32_t a, int32_t b) const { return Canonical(a) == Canonical(b); }
  int32_t Group(int32_t c) const { return groupSize > 0 ? c / groupSize : 0; }
  bool FirstHalf(int32_t c) const { return groupSize < 2 || c % groupSize < groupSize / 2; }
  bool HalvesApply() const { return mode.halves && groupSize > 1 && colours == 2; }
  // The colour moved into group g, when g is a group and the result exists.
  int32_t MoveInto(int32_t c, int32_t g, int32_t n) const {
    if (g < 0 || groupSize < 1) return c;
    const int32_t moved = g * groupSize + c % groupSize;
    return moved < n ? moved : c;
  }
  bool HoldsSame(const std::vector<int32_t>& list, int32_t c) const {
    return std::any_of(list.begin(), list.end(), [&](int32_t k) { return Same(k, c); });
  }
};

Rgb Lookup(const std::vector<Rgb>& palette, int32_t c) {
  if (palette.empty()) return {};
  if (c < 0) return palette.front();
  return size_t(c) < palette.size() ? palette[size_t(c)] : palette.back();
}

int32_t Distance(const std::vector<Rgb>& palette, int32_t a, int32_t b) {
  return ColourDistance(Lookup(palette, a), Lookup(palette, b));
}

bool Contains(const std::vector<int32_t>& list, int32_t c) { return std::find(list.begin(), list.end(), c) != list.end(); }

void AddOnce(std::vector<int32_t>& list, int32_t c) {
  if (!Contains(list, c)) list.push_back(c);
}

CellHistogram HistogramOf(const std::vector<int32_t>& values) {
  CellHistogram h{};
  for (int32_t c : values)
    if (c >= 0) ++h[size_t(c)];
  return h;
}

// The counted colours but `skip`, most used first, ties by the higher number.
std::vector<int32_t> RankedColours(const CellHistogram& counts, int32_t skip) {
  std::vector<std::pair<uint32_t, int32_t>> ranked;
  for (int32_t c = 0; c < 256; ++c)
    if (counts[size_t(c)] > 0 && c != skip) ranked.push_back({counts[size_t(c)], c});
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  std::vector<int32_t> colours;
  for (const auto& r : ranked) colours.push_back(r.second);
  return colours;
}

// One cell of a picture: `values` holds cell width x cell height colour
// numbers, -1 outside the picture; the histogram counts those inside.
struct Cell {
  int32_t x0 = 0, y0 = 0, rows = 0;
  std::vector<int32_t> values;
  CellHistogram histogram{};
};

void ReadCell(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode, int32_t cx, int32_t cy,
              Cell& cell) {
  const int32_t cw = mode.cellWidth, ch = mode.cellHeight;
  cell.x0 = cx * cw;
  cell.y0 = cy * ch;
  cell.rows = std::min(ch, height - cell.y0);
  cell.values.assign(size_t(cw) * ch, -1);
  cell.histogram.fill(0);
  const int32_t cols = std::min(cw, width - cell.x0);
  for (int32_t r = 0; r < cell.rows; ++r) {
    const uint8_t* row = pixels + size_t(cell.y0 + r) * width + cell.x0;
    for (int32_t k = 0; k < cols; ++k) {
      cell.values[size_t(r) * cw + k] = row[k];
      ++cell.histogram[row[k]];
    }
  }
}

// Cost of fitting the cell's colour counts to a set: the count of every used
// colour times its distance to the nearest member; stops once `best` is reached.
int64_t SetCost(const std::vector<int32_t>& set, const std::vector<std::pair<int32_t, uint32_t>>& used,
                const std::vector<Rgb>& palette, int64_t best) {
  if (set.empty()) return std::numeric_limits<int64_t>::max();
  int64_t sum = 0;
  for (const auto& [colour, count] : used) {
    int32_t nearest = std::numeric_limits<int32_t>::max();
    for (int32_t m : set) nearest = std::min(nearest, Distance(palette, colour, m));
    sum += int64_t(count) * nearest;
    if (sum >= best) return sum;
  }
  return sum;
}

// Walks the legal sets that can be made of the candidate colours (moved into
// every colour group), handing each to `consider`.
template <class Consider>
void ForEachLegalSet(const CellRule& rule, const std::vector<int32_t>& candidates, const std::vector<Rgb>& palette,
                     Consider&& consider) {
  const int32_t n = int32_t(std::min<size_t>(palette.size(), 256));
  const int32_t G = rule.groupSize;
  const int32_t groups = G < 1 ? 1 : std::max(1, n / G);
  for (int32_t i = 0; i < groups; ++i) {
    if (rule.HalvesApply()) {
      const int32_t U = i * G, M = U + G / 2, V = (i + 1) * G;
      auto nearestIn = [&](int32_t from, int32_t to, int32_t x) {
        int32_t found = from, bestD = std::numeric_limits<int32_t>::max();
        for (int32_t c = from; c < to; ++c) {
          const int32_t d = Distance(palette, x, c);
          if (d < bestD) {
            bestD = d;
            found = c;
          }
        }
        return found;
      };
      std::vector<int32_t> first, second;
      for (int32_t x : candidates) {
        if (U <= x && x < M) AddOnce(first, x);
        if (M <= x && x < V) AddOnce(second, x);
        if (U < n) AddOnce(first, nearestIn(U, std::min(M, n), x));
        if (M < n) AddOnce(second, nearestIn(M, std::min(V, n), x));
      }
      for (int32_t y : first)
        for (int32_t z : second) consider({y, z});
      continue;
    }
    std::vector<int32_t> s;
    for (int32_t c : candidates) {
      if (G > 0 && c % G + i * G < n) c = c % G + i * G;
      if (!rule.HoldsSame(s, c)) s.push_back(c);
    }
    const int32_t k = std::max(0, std::min(int32_t(s.size()), rule.colours));
    std::vector<int32_t> pos(static_cast<size_t>(k));
    for (int32_t p = 0; p < k; ++p) pos[size_t(p)] = p;
    std::vector<int32_t> set;
    while (true) {
      set.clear();
      for (int32_t p : pos) set.push_back(s[size_t(p)]);
      if (rule.shared >= 0) set.push_back(rule.shared);
      consider(set);
      int32_t p = k - 1;
      while (p >= 0 && pos[size_t(p)] == int32_t(s.size()) - k + p) --p;
      if (p < 0) break;
      ++pos[size_t(p)];
      for (int32_t q = p + 1; q < k; ++q) pos[size_t(q)] = pos[size_t(q - 1)] + 1;
    }
  }
}

// Searches the legal sets for a clashing cell; empty when none was found.
std::vector<int32_t> BestSet(const CellRule& rule, const Cell& cell, const std::vector<Rgb>& palette) {
  std::vector<std::pair<int32_t, uint32_t>> used;
  for (int32_t c = 0; c < 256; ++c)
    if (cell.histogram[size_t(c)] > 0) used.push_back({c, cell.histogram[size_t(c)]});
  std::vector<int32_t> candidates = RankedColours(cell.histogram, rule.shared);
  if (candidates.size() > 8) candidates.resize(8);
  std::vector<int32_t> best;
  int64_t bestCost = std::numeric_limits<int64_t>::max();
  ForEachLegalSet(rule, candidates, palette, [&](const std::vector<int32_t>& set) {
    const int64_t cost = SetCost(set, used, palette, bestCost);
    if (cost < bestCost) {
      bestCost = cost;
      best = set;
    }
  });
  return best;
}

// Error diffusion (Floyd-Steinberg) inside one cell and to the set's colours
// only: each pixel takes the member nearest to what it should show (`want`
// of its index in the cell) plus the error its cell neighbours handed it;
// no error leaves the cell.
template <class Want>
void DiffuseInCell(Cell& cell, int32_t cw, const std::vector<int32_t>& set, const std::vector<Rgb>& palette,
                   float strength, Want&& wantOf) {
  std::vector<int32_t>& v = cell.values;
  std::vector<float> error(v.size() * 3, 0.0f);
  auto give = [&](int32_t r, int32_t k, float w, const float e[3]) {
    if (r >= cell.rows || k < 0 || k >= cw || v[size_t(r) * cw + k] < 0) return;
    float* to = &error[(size_t(r) * cw + k) * 3];
    for (int32_t j = 0; j < 3; ++j) to[j] += e[j] * w;
  };
  for (int32_t r = 0; r < cell.rows; ++r)
    for (int32_t k = 0; k < cw; ++k) {
      const size_t i = size_t(r) * cw + k;
      if (v[i] < 0) continue;
      const std::array<float, 3> p = wantOf(i);
      const float want[3] = {p[0] + error[i * 3], p[1] + error[i * 3 + 1], p[2] + error[i * 3 + 2]};
      int32_t chosen = set.front();
      double bestD = 1e30;
      for (int32_t m : set) {
        const Rgb q = Lookup(palette, m);
        const double dr = want[0] - q.r, dg = want[1] - q.g, db = want[2] - q.b;
        const double d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
          bestD = d;
          chosen = m;
        }
      }
      v[i] = chosen;
      const Rgb q = Lookup(palette, chosen);
      const float e[3] = {(want[0] - q.r) * strength, (want[1] - q.g) * strength, (want[2] - q.b) * strength};
      give(r, k + 1, 7.0f / 16, e);
      give(r + 1, k - 1, 3.0f / 16, e);
      give(r + 1, k, 5.0f / 16, e);
      give(r + 1, k + 1, 1.0f / 16, e);
    }
}

constexpr int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Refits a cell's pixels (in place) to a colour set.
void RefitCell(const ScreenMode& mode, Cell& cell, const std::vector<int32_t>& set, const std::vector<Rgb>& palette,
               const ClashDither* dither) {
  const int32_t cw = mode.cellWidth;
  float strength = dither ? (std::isnan(dither->strength) ? 0.0f : std::clamp(dither->strength, 0.0f, 1.0f)) : 0;
  const int32_t kind = !dither || strength == 0 ? 0 : dither->kind;
  std::vector<int32_t>& v = cell.values;
  if (kind == 0) {
    for (int32_t& c : v)
      if (c >= 0) c = NearestListedColour(c, set, palette);
    return;
  }
  if (kind == 1) {
    for (int32_t r = 0; r < cell.rows; ++r)
      for (int32_t k = 0; k < cw; ++k) {
        int32_t& c = v[size_t(r) * cw + k];
        if (c < 0) continue;
        int32_t c1 = -1, c2 = -1;
        double d1 = 1e30, d2 = 1e30;
        for (int32_t m : set) {
          const double d = std::sqrt(double(Distance(palette, c, m)));
          if (d < d1) {
            c2 = c1;
            d2 = d1;
            c1 = m;
            d1 = d;
          } else if (d < d2 && m != c1) {
            c2 = m;
            d2 = d;
          }
        }
        const int32_t bayer = kBayer[(cell.y0 + r) % 4][(cell.x0 + k) % 4];
        const bool second = c2 >= 0 && d1 + d2 > 0 && (d1 / (d1 + d2)) * strength > (bayer + 0.5) / 16.0;
        c = second ? c2 : c1;
      }
    return;
  }
  DiffuseInCell(cell, cw, set, palette, strength, [&](size_t i) {
    const Rgb p = Lookup(palette, v[i]);
    return std::array<float, 3>{float(p.r), float(p.g), float(p.b)};
  });
}

// One cell being rewritten for painting: the pixels before, the pixels with
// the paint in them, which were painted, and the painted colours in order.
struct PaintedCell {
  const CellRule& rule;
  const std::vector<Rgb>& palette;
  int32_t n;
  std::vector<int32_t> before, after, painted;
  std::vector<uint8_t> isPainted;
};

// Mode 1 without halves: the painted colour takes over a colour of the cell.
void ClashLikeHardware(PaintedCell& cell) {
  const CellRule& rule = cell.rule;
  int32_t g = -1;
  if (rule.groupSize >= 1)
    for (int32_t c : cell.painted)
      if (!rule.FreeCopy(c) && c != rule.shared) {
        g = rule.Group(c);
        break;
      }
  if (g >= 0)
    for (int32_t& c : cell.after)
      if (c >= 0 && c != rule.shared) c = rule.MoveInto(c, g, cell.n);
  std::vector<int32_t> keep;
  for (int32_t c : cell.painted)
    if (c != rule.shared) AddOnce(keep, rule.MoveInto(c, g, cell.n));
  const size_t allowed = size_t(std::max(0, rule.colours));
  if (keep.size() > allowed) keep.resize(allowed);
  CellHistogram counts{};
  for (size_t i = 0; i < cell.after.size(); ++i)
    if (cell.after[i] >= 0 && !cell.isPainted[i]) ++counts[size_t(cell.after[i])];
  for (int32_t c : RankedColours(counts, rule.shared)) {
    if (keep.size() >= allowed) break;
    if (!rule.HoldsSame(keep, c)) keep.push_back(c);
  }
  if (rule.shared >= 0) keep.push_back(rule.shared);
  const int32_t w = cell.painted.size() == 1 ? rule.MoveInto(cell.painted.front(), g, cell.n) : -1;
  for (int32_t& c : cell.after) {
    if (c < 0 || rule.HoldsSame(keep, c)) continue;
    c = w >= 0 && w != rule.shared ? w : NearestListedColour(c, keep, cell.palette);
  }
}

// Mode 2 without halves: paint snaps to the colours the cell already has.
void KeepCellColours(PaintedCell& cell) {
  const CellRule& rule = cell.rule;
  std::vector<int32_t> keep;
  CellHistogram old = HistogramOf(cell.before);
  for (int32_t c = 0; c < 256; ++c)
    if (old[size_t(c)] > 0 && c != rule.shared && !rule.HoldsSame(keep, c)) keep.push_back(c);
  int32_t g = -1;
  if (rule.groupSize >= 1)
    for (int32_t c : keep)
      if (!rule.FreeCopy(c)) {
        g = rule.Group(c);
        break;
      }
  auto move = [&](int32_t c) { return c == rule.shared ? c : rule.MoveInto(c, g, cell.n); };
  for (int32_t p : cell.painted) {
    const int32_t c = move(p);
    if (c == rule.shared || rule.HoldsSame(keep, c)) continue;
    if (int32_t(keep.size()) < rule.colours) keep.push_back(c);
  }
  if (rule.shared >= 0) keep.push_back(rule.shared);
  for (size_t i = 0; i < cell.after.size(); ++i) {
    if (!cell.isPainted[i]) {
      cell.after[i] = cell.before[i];
      continue;
    }
    const int32_t c = move(cell.after[i]);
    cell.after[i] = rule.HoldsSame(keep, c) ? c : NearestListedColour(c, keep, cell.palette);
  }
}

// Either mode on a rule of one ink from the first half of a group and one
// paper from the second.
void RewriteHalves(PaintedCell& cell, CellPaintMode paintMode) {
  const CellRule& rule = cell.rule;
  const int32_t G = rule.groupSize, n = cell.n;
  int32_t ink = -1, paper = -1;
  {
    const CellHistogram old = HistogramOf(cell.before);
    uint32_t inkCount = 0, paperCount = 0;
    for (int32_t c = 0; c < 256; ++c) {
      const uint32_t k = old[size_t(c)];
      if (k == 0 || c == rule.shared) continue;
      uint32_t& best = rule.FirstHalf(c) ? inkCount : paperCount;
      int32_t& which = rule.FirstHalf(c) ? ink : paper;
      if (k > best) {
        best = k;
        which = c;
      }
    }
  }
  const int32_t g0 = ink >= 0 ? ink / G : paper >= 0 ? paper / G : -1;
  const int32_t last = cell.painted.empty() ? -1 : cell.painted.back();
  if (paintMode == CellPaintMode::Hardware && last >= 0 && last != rule.shared) {
    const int32_t gl = last / G;
    auto moved = [&](int32_t c) { return c >= 0 && g0 != gl ? std::min(gl * G + c % G, n - 1) : c; };
    int32_t newInk, newPaper;
    if (rule.FirstHalf(last)) {
      newInk = last;
      newPaper = moved(paper);
    } else {
      newPaper = last;
      newInk = ink >= 0 ? moved(ink) : std::min(gl * G, n - 1);
    }
    if (newPaper < 0) newPaper = std::min(gl * G + G / 2, n - 1);
    const std::vector<int32_t> pair = {newInk, newPaper};
    for (size_t i = 0; i < cell.after.size(); ++i) {
      int32_t& c = cell.after[i];
      if (c < 0 || c == rule.shared) continue;
      if (!cell.isPainted[i])
        c = rule.FirstHalf(c) ? newInk : newPaper;
      else if (c != newInk && c != newPaper)
        c = NearestListedColour(c, pair, cell.palette);
    }
    return;
  }
  int32_t newInk = ink, newPaper = paper;
  for (int32_t p : cell.painted) {
    if (p == rule.shared || (g0 >= 0 && p / G != g0)) continue;
    if (rule.FirstHalf(p)) {
      if (newInk < 0) newInk = p;
    } else if (newPaper < 0) {
      newPaper = p;
    }
  }
  std::vector<int32_t> keep;
  for (int32_t c : {newInk, newPaper, rule.shared})
    if (c >= 0) keep.push_back(c);
  for (size_t i = 0; i < cell.after.size(); ++i) {
    if (!cell.isPainted[i]) {
      cell.after[i] = cell.before[i];
      continue;
    }
    if (!Contains(keep, cell.after[i])) cell.after[i] = NearestListedColour(cell.after[i], keep, cell.palette);
  }
}

}  // namespace

ClashMap FindClashes(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode) {
  ClashMap map;
  if (!mode.HasCells() || width <= 0 || height <= 0 || !pixels) return map;
  map.across = int32_t((int64_t(width) + mode.cellWidth - 1) / mode.cellWidth);
  map.down = int32_t((int64_t(height) + mode.cellHeight - 1) / mode.cellHeight);
  map.flags.assign(size_t(map.across) * map.down, 0);
  Cell cell;
  for (int32_t cy = 0; cy < map.down; ++cy)
    for (int32_t cx = 0; cx < map.across; ++cx) {
      ReadCell(pixels, width, height, mode, cx, cy, cell);
      if (IsCellLegal(mode, cell.histogram)) continue;
      map.flags[size_t(cy) * map.across + cx] = 1;
      ++map.count;
    }
  return map;
}

int32_t NearestListedColour(int32_t colour, const std::vector<int32_t>& list, const std::vector<Rgb>& palette) {
  if (list.empty() || Contains(list, colour)) return colour;
  int32_t best = list.front(), bestD = std::numeric_limits<int32_t>::max();
  for (int32_t m : list) {
    const int32_t d = Distance(palette, colour, m);
    if (d < bestD) {
      bestD = d;
      best = m;
    }
  }
  return best;
}

void SpansFromChanges(const std::vector<int32_t>& before, const std::vector<int32_t>& after, int32_t x0, int32_t y0,
                      int32_t stride, int32_t rows, std::vector<ColourSpan>& out) {
  for (int32_t r = 0; r < rows; ++r) {
    const size_t base = size_t(r) * stride;
    if (base + stride > before.size() || base + stride > after.size()) return;
    for (int32_t k = 0; k < stride;) {
      const int32_t v = after[base + k];
      if (v == before[base + k]) {
        ++k;
        continue;
      }
      int32_t end = k;
      while (end + 1 < stride && after[base + end + 1] == v && after[base + end + 1] != before[base + end + 1]) ++end;
      out.push_back({y0 + r, x0 + k, x0 + end, v, -1, false, 255});
      k = end + 1;
    }
  }
}

void FixClashesInPixels(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode,
                        const std::vector<Rgb>& palette, const ClashDither* dither, std::vector<ColourSpan>& out,
                        ReductionProgress* progress) {
  if (!mode.HasCells() || palette.empty() || width <= 0 || height <= 0 || !pixels) return;
  const CellRule rule(mode);
  const int32_t across = int32_t((int64_t(width) + mode.cellWidth - 1) / mode.cellWidth);
  const int32_t down = int32_t((int64_t(height) + mode.cellHeight - 1) / mode.cellHeight);
  // Each cell reads only its own pixels, so rows of cells are independent;
  // each row's spans are kept apart and joined in order afterwards.
  std::vector<std::vector<ColourSpan>> rows(static_cast<size_t>(down));
  std::atomic<bool> stop{false};
  std::mutex reportLock;  // the reports go up in order, never back
  int32_t rowsDone = 0;
  ParallelFor(down, 1, [&](int first, int last) {
    Cell cell;
    for (int32_t cy = first; cy < last && !stop.load(); ++cy) {
      for (int32_t cx = 0; cx < across; ++cx) {
        ReadCell(pixels, width, height, mode, cx, cy, cell);
        if (IsCellLegal(mode, cell.histogram)) continue;
        const std::vector<int32_t> set = BestSet(rule, cell, palette);
        if (set.empty()) continue;
        const std::vector<int32_t> before = cell.values;
        RefitCell(mode, cell, set, palette, dither);
        SpansFromChanges(before, cell.values, cell.x0, cell.y0, mode.cellWidth, cell.rows, rows[size_t(cy)]);
      }
      if (progress) {
        std::lock_guard<std::mutex> hold(reportLock);
        if (!progress->Report(double(++rowsDone) / down)) stop = true;
      }
    }
  });
  if (stop) return;
  size_t total = out.size();
  for (const std::vector<ColourSpan>& row : rows) total += row.size();
  out.reserve(total);
  for (std::vector<ColourSpan>& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    row = {};
  }
}

namespace colour_cells_detail {

// How many pixels of a cell the rough judging of a colour set looks at, and
// how many of the best sets are then dithered.
constexpr size_t kSampled = 16;
constexpr size_t kDithered = 6;

// A colour set and its rough cost, kept without allocating.
constexpr size_t kMostInSet = 8;
struct RoughSet {
  double cost = 0;
  size_t count = 0;
  std::array<int32_t, kMostInSet> colours{};
};

double SquaredOff(const float* p, Rgb q) {
  const double d[3] = {p[0] - double(q.r), p[1] - double(q.g), p[2] - double(q.b)};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// The squared distance from `want` to the nearest mix of two of the set's
// colours (to the colour itself for a set of one).
double OffMixes(const double want[3], const std::vector<int32_t>& set, const std::vector<Rgb>& palette) {
  double best = 1e30;
  for (size_t a = 0; a < set.size(); ++a)
    for (size_t b = a; b < set.size(); ++b) {
      const Rgb p = Lookup(palette, set[a]), q = Lookup(palette, set[b]);
      const double u[3] = {double(q.r) - p.r, double(q.g) - p.g, double(q.b) - p.b};
      const double w[3] = {want[0] - p.r, want[1] - p.g, want[2] - p.b};
      const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
      const double t = uu > 0 ? std::clamp((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / uu, 0.0, 1.0) : 0.0;
      const double e[3] = {w[0] - t * u[0], w[1] - t * u[1], w[2] - t * u[2]};
      best = std::min(best, e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    }
  return best;
}

}  // namespace colour_cells_detail

using namespace colour_cells_detail;

namespace {

// How much a cell's average being off counts against its pixels being off:
// from a step back the average is what is seen.
constexpr double kAverageWeight = 16.0;

// What every cell of one dither within cells reads.
struct CellDiffusion {
  uint8_t* pixels;
  const float* rgb;
  const uint8_t* mask;
  int32_t width, height;
  const ScreenMode& mode;
  const std::vector<Rgb>& palette;
  float strength;
  const uint8_t* choices;
  CellRule rule;
  int32_t cw;
  // A colour repeated further on in the palette (the Next's halves pad with
  // copies) is offered by its first number only, as the free dither would
  // choose it.
  std::vector<uint8_t> firstOfItsColour;

  CellDiffusion(uint8_t* px, const float* colours, const uint8_t* opaque, int32_t w, int32_t h, const ScreenMode& m,
                const std::vector<Rgb>& p, float s, const uint8_t* chosen)
      : pixels(px), rgb(colours), mask(opaque), width(w), height(h), mode(m), palette(p), strength(s),
        choices(chosen), rule(m), cw(m.cellWidth), firstOfItsColour(std::min<size_t>(p.size(), 256), 1) {
    for (size_t c = 0; c < firstOfItsColour.size(); ++c)
      for (size_t e = 0; e < c && firstOfItsColour[c]; ++e)
        if (palette[e] == palette[c]) firstOfItsColour[c] = 0;
  }
};

// One worker's cells, one at a time, with its buffers kept from cell to cell.
class CellDiffuser {
 public:
  explicit CellDiffuser(const CellDiffusion& d) : d_(d) {}

  // Dithers cell (cx, cy) within its own colours, or, when the free dither's
  // choices are given and the cell is wholly opaque, within the colours
  // chosen again.
  void Diffuse(int32_t cx, int32_t cy) {
    ReadCell(d_.pixels, d_.width, d_.height, d_.mode, cx, cy, cell_);
    set_.clear();
    bool whole = true;
    for (size_t i = 0; i < cell_.values.size(); ++i) {
      if (cell_.values[i] < 0) continue;
      if (!d_.mask[At(i)]) {
        cell_.values[i] = -1;  // see-through: kept, and no part of the dither
        whole = false;
        continue;
      }
      AddOnce(set_, cell_.values[i]);
    }
    if (whole && d_.choices) {
      ChooseAgain(cx, cy);
      return;
    }
    if (set_.size() < 2) return;  // one colour: nothing to mix
    DiffuseInCell(cell_, d_.cw, set_, d_.palette, d_.strength, [this](size_t i) { return Want(i); });
    for (size_t i = 0; i < cell_.values.size(); ++i)
      if (cell_.values[i] >= 0) d_.pixels[At(i)] = uint8_t(cell_.values[i]);
  }

 private:
  // The picture's place of the cell's pixel i, and the colour it should show.
  size_t At(size_t i) const {
    return size_t(cell_.y0 + int32_t(i) / d_.cw) * d_.width + cell_.x0 + int32_t(i) % d_.cw;
  }
  std::array<float, 3> Want(size_t i) const {
    const float* p = d_.rgb + At(i) * 3;
    return std::array<float, 3>{p[0], p[1], p[2]};
  }

  // The cell's colours are chosen again by what the dither makes of them:
  // each legal set of the colours a free dither would use here (and those
  // nearest the cell's average) is tried, and the one closest to the
  // picture, pixel by pixel and as a whole, is kept.
  void ChooseAgain(int32_t cx, int32_t cy) {
    double mean[3] = {0, 0, 0};
    size_t inside = 0;
    const std::vector<int32_t> candidates = Candidates(cx, cy, mean, inside);
    if (inside == 0) return;
    JudgeRoughly(candidates, mean);
    double bestCost = std::numeric_limits<double>::max();
    const size_t kept = std::min(rough_.size(), kDithered);
    std::partial_sort(rough_.begin(), rough_.begin() + std::ptrdiff_t(kept), rough_.end(),
                      [](const RoughSet& a, const RoughSet& b) { return a.cost < b.cost; });
    for (size_t k = 0; k < kept; ++k) {
      tried_.assign(rough_[k].colours.begin(), rough_[k].colours.begin() + std::ptrdiff_t(rough_[k].count));
      TryDithered(tried_, inside, bestCost);
    }
    if (bestCost < std::numeric_limits<double>::max()) {
      for (size_t i = 0; i < bestValues_.size(); ++i)
        if (bestValues_[i] >= 0) d_.pixels[At(i)] = uint8_t(bestValues_[i]);
    }
  }

  // The colours to make sets of: those the free dither used most here, those
  // nearest the cell's average (`mean`, of its `inside` pixels) and the
  // cell's own.
  std::vector<int32_t> Candidates(int32_t cx, int32_t cy, double mean[3], size_t& inside) {
    const CellRule& rule = d_.rule;
    ReadCell(d_.choices, d_.width, d_.height, d_.mode, cx, cy, offered_);
    std::vector<int32_t> candidates = RankedColours(offered_.histogram, rule.shared);
    if (candidates.size() > 8) candidates.resize(8);
    for (size_t i = 0; i < cell_.values.size(); ++i)
      if (cell_.values[i] >= 0) {
        const auto p = Want(i);
        for (int j = 0; j < 3; ++j) mean[j] += p[j];
        ++inside;
      }
    if (inside == 0) return candidates;
    for (int j = 0; j < 3; ++j) mean[j] /= double(inside);
    std::vector<std::pair<double, int32_t>> near;
    for (int32_t c = 0; c < int32_t(std::min<size_t>(d_.palette.size(), 256)); ++c) {
      if (c == rule.shared || !d_.firstOfItsColour[size_t(c)]) continue;
      const Rgb q = d_.palette[size_t(c)];
      const double dr = mean[0] - q.r, dg = mean[1] - q.g, db = mean[2] - q.b;
      near.push_back({dr * dr + dg * dg + db * db, c});
    }
    std::sort(near.begin(), near.end());
    // The colours nearest the average: more of them where a set holds
    // few colours (two-colour cells), fewer where the sets of three or
    // more would grow too many to judge, and few for cells of a few
    // pixels, whose average matters less than the block's they are in.
    const size_t nearest = inside < 32 ? 4 : d_.mode.cellColours <= 2 ? 16 : 6;
    for (size_t k = 0; k < near.size() && k < nearest; ++k) AddOnce(candidates, near[k].second);
    for (int32_t c : set_) if (c != rule.shared) AddOnce(candidates, c);
    return candidates;
  }

  // Every legal set is first judged roughly, without dithering: how far the
  // cell's average is from the mixes of the set's colours and how far a
  // sample of its pixels is from the nearest of them. Only the few best are
  // dithered and judged in full.
  void JudgeRoughly(const std::vector<int32_t>& candidates, const double mean[3]) {
    sample_.clear();
    for (size_t i = 0; i < cell_.values.size(); ++i)
      if (cell_.values[i] >= 0) sample_.push_back(i);
    if (sample_.size() > kSampled) {
      for (size_t k = 0; k < kSampled; ++k) sample_[k] = sample_[k * sample_.size() / kSampled];
      sample_.resize(kSampled);
    }
    rough_.clear();
    const auto judge = [&](const std::vector<int32_t>& tried) {
      if (tried.size() > kMostInSet) return;
      double pixelsOff = 0;
      for (size_t i : sample_) {
        const auto p = Want(i);
        double nearest = 1e30;
        for (int32_t m : tried) nearest = std::min(nearest, SquaredOff(p.data(), Lookup(d_.palette, m)));
        pixelsOff += nearest;
      }
      RoughSet r;
      r.cost = pixelsOff / double(sample_.size()) + kAverageWeight * OffMixes(mean, tried, d_.palette);
      r.count = tried.size();
      std::copy(tried.begin(), tried.end(), r.colours.begin());
      rough_.push_back(r);
    };
    if (IsCellLegal(d_.mode, cell_.histogram)) judge(set_);
    ForEachLegalSet(d_.rule, candidates, d_.palette, judge);
  }

  // Dithers the cell to `tried` (one colour: all of it) and keeps the result
  // when it costs less than `bestCost`: the pixels' own distances, and the
  // average's counted kAverageWeight times.
  void TryDithered(const std::vector<int32_t>& tried, size_t inside, double& bestCost) {
    trial_ = cell_;
    if (tried.size() >= 2)
      DiffuseInCell(trial_, d_.cw, tried, d_.palette, d_.strength, [this](size_t i) { return Want(i); });
    else
      for (int32_t& v : trial_.values)
        if (v >= 0) v = tried.front();
    double pixelsOff = 0, sum[3] = {0, 0, 0};
    for (size_t i = 0; i < trial_.values.size(); ++i) {
      if (trial_.values[i] < 0) continue;
      const auto p = Want(i);
      const Rgb q = Lookup(d_.palette, trial_.values[i]);
      const double d[3] = {p[0] - double(q.r), p[1] - double(q.g), p[2] - double(q.b)};
      pixelsOff += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      for (int j = 0; j < 3; ++j) sum[j] += d[j];
    }
    const double off = (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / double(inside * inside);
    const double cost = pixelsOff / double(inside) + kAverageWeight * off;
    if (cost < bestCost) {
      bestCost = cost;
      bestValues_ = trial_.values;
    }
  }

  const CellDiffusion& d_;
  Cell cell_, trial_, offered_;
  std::vector<int32_t> set_, bestValues_;
  std::vector<size_t> sample_;
  std::vector<RoughSet> rough_;
  std::vector<int32_t> tried_;
};

}  // namespace

void DiffuseWithinCells(uint8_t* pixels, const float* rgb, const uint8_t* mask, int32_t width, int32_t height,
                        const ScreenMode& mode, const std::vector<Rgb>& palette, float strength,
                        const uint8_t* choices) {
  if (!mode.HasCells() || palette.empty() || width <= 0 || height <= 0 || !pixels || !rgb || !mask) return;
  strength = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
  if (strength == 0) return;
  const CellDiffusion diffusion(pixels, rgb, mask, width, height, mode, palette, strength, choices);
  const int32_t across = int32_t((int64_t(width) + mode.cellWidth - 1) / mode.cellWidth);
  const int32_t down = int32_t((int64_t(height) + mode.cellHeight - 1) / mode.cellHeight);
  // Each cell reads and writes only its own pixels.
  ParallelFor(down, 1, [&](int first, int last) {
    CellDiffuser cells(diffusion);
    for (int32_t cy = first; cy < last; ++cy)
      for (int32_t cx = 0; cx < across; ++cx) cells.Diffuse(cx, cy);
  });
}

void CellRulesForSpans(const uint8_t* pixels, int32_t width, int32_t height, const ScreenMode& mode,
                       const std::vector<Rgb>& palette, CellPaintMode paintMode, const std::vector<ColourSpan>& in,
                       std::vector<ColourSpan>& out) {
  if (!mode.HasCells() || paintMode == CellPaintMode::Free || palette.empty() || !pixels) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  const int32_t n = int32_t(std::min<size_t>(palette.size(), 256));
  const int32_t cw = mode.cellWidth, ch = mode.cellHeight;
  std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<int32_t, int32_t>>> cells;
  for (const ColourSpan& s : in) {
    if (s.y < 0 || s.y >= height) continue;
    const int32_t from = std::max(std::min(s.x0, s.x1), 0), to = std::min(std::max(s.x0, s.x1), width - 1);
    const int32_t colour = std::clamp(s.colour, 0, n - 1);
    const int32_t cy = s.y / ch;
    for (int32_t x = from; x <= to; ++x) {
      const int32_t cx = x / cw;
      cells[{cx, cy}].push_back({(s.y - cy * ch) * cw + (x - cx * cw), colour});
    }
  }
  const CellRule rule(mode);
  Cell read;
  for (const auto& [where, paint] : cells) {
    ReadCell(pixels, width, height, mode, where.first, where.second, read);
    PaintedCell cell{rule, palette, n, read.values, read.values, {}, std::vector<uint8_t>(read.values.size(), 0)};
    for (const auto& [offset, colour] : paint) {
      if (cell.before[size_t(offset)] < 0) continue;
      cell.after[size_t(offset)] = colour;
      cell.isPainted[size_t(offset)] = 1;
      AddOnce(cell.painted, colour);
    }
    if (!IsCellLegal(mode, HistogramOf(cell.after))) {
      if (rule.HalvesApply())
        RewriteHalves(cell, paintMode);
      else if (paintMode == CellPaintMode::Hardware)
        ClashLikeHardware(cell);
      else
        KeepCellColours(cell);
    }
    SpansFromChanges(cell.before, cell.after, read.x0, read.y0, cw, read.rows, out);
  }
}

}  // namespace qrl
