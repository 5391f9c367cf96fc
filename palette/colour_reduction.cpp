#include "palette/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "base/large_pages.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

constexpr size_t kKeys = size_t(1) << 24;
constexpr double kNoDistance = 1e300;

struct Group {
  double weight = 0;
  double r = 0, g = 0, b = 0;
  Lab lab;
  int32_t into = -1;
};

void UpdateLab(Group& g) { g.lab = RgbToLab(g.r / g.weight, g.g / g.weight, g.b / g.weight); }

double LabSquared(const Lab& x, const Lab& y) {
  double dl = x.l - y.l, da = x.a - y.a, db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

// Merges group b into group a.
void Merge(std::vector<Group>& groups, int32_t a, int32_t b, double& largest) {
  Group& A = groups[size_t(a)];
  Group& B = groups[size_t(b)];
  largest = std::max(largest, std::sqrt(LabSquared(A.lab, B.lab)));
  A.weight += B.weight;
  A.r += B.r;
  A.g += B.g;
  A.b += B.b;
  B.into = a;
  UpdateLab(A);
}

Rgb KeyColour(uint32_t key) { return {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}; }
uint32_t ColourKey(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// The colours that the palette is refined against: the standing groups at
// the moment no more than kRefinePoints of them stood (every colour of most
// pictures), each with its weight and mean colour.
constexpr size_t kRefinePoints = 262144;
constexpr int kRefineRounds = 20;
constexpr int kMoves = 8;
constexpr int kMoveRounds = 3;

struct Point {
  double weight;
  double r, g, b;
  Lab lab;
  int32_t centre;
};

// The nearest of `centres` (in L*a*b*) to each point, searched outwards from
// the point's lightness among the centres sorted by lightness, so that most
// centres are never looked at. Ties go to the lower centre number.
void AssignNearest(std::vector<Point>& points, const std::vector<Lab>& centres) {
  std::vector<int32_t> order(centres.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return centres[size_t(x)].l < centres[size_t(y)].l || (centres[size_t(x)].l == centres[size_t(y)].l && x < y);
  });
  std::vector<double> ls(order.size());
  for (size_t i = 0; i < order.size(); ++i) ls[i] = centres[size_t(order[i])].l;
  for (Point& p : points) {
    size_t start = size_t(std::lower_bound(ls.begin(), ls.end(), p.lab.l) - ls.begin());
    double best = kNoDistance;
    int32_t found = -1;
    auto consider = [&](size_t k) {
      double dl = ls[k] - p.lab.l;
      if (dl * dl > best) return false;
      int32_t c = order[k];
      double d = LabSquared(p.lab, centres[size_t(c)]);
      if (d < best || (d == best && c < found)) {
        best = d;
        found = c;
      }
      return true;
    };
    bool upward = true, downward = true;
    size_t up = start, down = start;
    while (upward || downward) {
      if (upward) upward = up < ls.size() && consider(up++);
      if (downward) downward = down > 0 && consider(--down);
    }
    p.centre = found;
  }
}

// Moves each centre to the weighted mean colour of the points nearest to it
// (Lloyd's rounds, as k-means does), a few rounds or until nothing moves:
// the merge finds good groups, and this settles their edges, so that a
// colour goes to the palette entry nearest to it.
std::vector<Lab> RefineCentres(std::vector<Point>& points, std::vector<std::array<double, 3>>& centres, int rounds) {
  std::vector<Lab> labs(centres.size());
  for (int round = 0; round < rounds; ++round) {
    for (size_t c = 0; c < centres.size(); ++c) labs[c] = RgbToLab(centres[c][0], centres[c][1], centres[c][2]);
    AssignNearest(points, labs);
    std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
    for (const Point& p : points) {
      auto& s = sums[size_t(p.centre)];
      s[0] += p.weight;
      s[1] += p.r * p.weight;
      s[2] += p.g * p.weight;
      s[3] += p.b * p.weight;
    }
    double moved = 0;
    for (size_t c = 0; c < centres.size(); ++c) {
      if (sums[c][0] <= 0) continue;
      for (int k = 0; k < 3; ++k) {
        double v = sums[c][size_t(k) + 1] / sums[c][0];
        moved = std::max(moved, std::fabs(v - centres[c][size_t(k)]));
        centres[c][size_t(k)] = v;
      }
    }
    if (moved < 0.05) break;
  }
  return labs;
}

// The weighted squared L*a*b* error of the points against their centres,
// per centre.
std::vector<double> CentreErrors(const std::vector<Point>& points, const std::vector<Lab>& labs) {
  std::vector<double> errors(labs.size(), 0);
  for (const Point& p : points) errors[size_t(p.centre)] += p.weight * LabSquared(p.lab, labs[size_t(p.centre)]);
  return errors;
}

// Lloyd's rounds settle in the nearest good arrangement, which can spend
// entries on a few faint outlying colours while a big run of one colour has
// to share an entry. Each move takes the entries that cost least to give up
// (by how much merging each into its nearest entry would add) and puts them
// where the error is greatest (the worst-served colour of each entry with the
// most error), settles again, and keeps the result only when the whole error
// went down (else it tries fewer entries at once).
void MoveCentres(std::vector<Point>& points, std::vector<std::array<double, 3>>& centres) {
  const size_t k = centres.size();
  if (k < 4 || points.size() <= k) return;
  size_t batch = std::max<size_t>(1, k / 16);
  for (int move = 0; move < kMoves; ++move) {
    std::vector<Lab> labs = RefineCentres(points, centres, kMoveRounds);
    AssignNearest(points, labs);
    std::vector<double> errors = CentreErrors(points, labs);
    double before = 0;
    for (double e : errors) before += e;
    std::vector<double> weight(k, 0);
    for (const Point& p : points) weight[size_t(p.centre)] += p.weight;
    // What giving up each entry would cost: its merge with its nearest entry.
    std::vector<std::pair<double, size_t>> giveUp;
    for (size_t c = 0; c < k; ++c) {
      double best = kNoDistance;
      for (size_t o = 0; o < k; ++o)
        if (o != c) best = std::min(best, LabSquared(labs[c], labs[o]));
      const double w = weight[c];
      giveUp.push_back({w > 0 ? w * best : 0, c});
    }
    std::sort(giveUp.begin(), giveUp.end());
    std::vector<std::pair<double, size_t>> worst;
    for (size_t c = 0; c < k; ++c) worst.push_back({errors[c], c});
    std::sort(worst.rbegin(), worst.rend());
    // Where each worst-served entry's colours lie furthest from it.
    std::vector<int32_t> far(k, -1);
    std::vector<double> farError(k, -1);
    for (size_t i = 0; i < points.size(); ++i) {
      const Point& p = points[i];
      const double e = p.weight * LabSquared(p.lab, labs[size_t(p.centre)]);
      if (e > farError[size_t(p.centre)]) {
        farError[size_t(p.centre)] = e;
        far[size_t(p.centre)] = int32_t(i);
      }
    }
    const auto saved = centres;
    std::vector<bool> used(k, false);
    size_t moved = 0;
    for (size_t i = 0, j = 0; i < k && j < k && moved < batch; ++i) {
      const size_t from = giveUp[i].second;
      if (used[from]) continue;
      while (j < k && (used[worst[j].second] || worst[j].second == from || far[worst[j].second] < 0)) ++j;
      if (j >= k || giveUp[i].first >= worst[j].first / 2) break;
      const size_t to = worst[j].second;
      const Point& p = points[size_t(far[to])];
      centres[from] = {p.r, p.g, p.b};
      used[from] = used[to] = true;
      ++moved;
    }
    if (!moved) return;
    labs = RefineCentres(points, centres, kMoveRounds);
    AssignNearest(points, labs);
    double after = 0;
    for (double e : CentreErrors(points, labs)) after += e;
    if (after >= before) {
      // Too many at once: try fewer, down to one.
      centres = saved;
      if (batch == 1) return;
      batch /= 2;
    }
  }
}

// Counts the picture's opaque colours and hands each to `each` (its key and
// its number of pixels) in increasing key order: pictures of up to a quarter
// as many pixels as there are colour keys sort their keys; bigger ones count
// into a table of every key. False when the job was asked to stop.
template <class Each>
bool CountColours(const std::vector<uint8_t>& pixels, ReductionProgress* progress, Each&& each) {
  const size_t pixelCount = pixels.size() / 4;
  const bool sorted = pixelCount <= kKeys / 4;
  std::vector<uint32_t> counts, keys;
  if (sorted) {
    keys.reserve(pixelCount);
  } else {
    ReserveLarge(counts, kKeys);
    counts.assign(kKeys, 0);
  }
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint8_t* p = &pixels[i * 4];
    if (p[3] >= 128) {
      const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (sorted)
        keys.push_back(key);
      else
        ++counts[key];
    }
    if (progress && (i + 1) % 1048576 == 0 && !progress->Report(0.15 * double(i + 1) / double(std::max<size_t>(1, pixelCount))))
      return false;
  }
  std::sort(keys.begin(), keys.end());
  if (sorted) {
    for (size_t i = 0, j; i < keys.size(); i = j) {
      for (j = i + 1; j < keys.size() && keys[j] == keys[i];) ++j;
      each(keys[i], uint32_t(j - i));
    }
  } else {
    for (uint32_t key = 0; key < kKeys; ++key)
      if (counts[key]) each(key, counts[key]);
  }
  return true;
}

// The work of one reduction, step by step: the groups (one for each colour
// after snapping, in order of creation), which group each picture colour went
// to, the groups still standing, and the points the palette is refined
// against.
class Reduction {
 public:
  Reduction(const std::function<Rgb(Rgb)>& snap, ColourReduction& out, ReductionProgress* progress)
      : snap_(snap), out_(out), progress_(progress) {}

  // Adds a picture colour with its number of pixels to its group.
  void AddColour(uint32_t key, uint32_t n);
  // Ends the counting: every group stands.
  void StandAll();
  size_t Standing() const { return standing_.size(); }
  // Grid merging brings any number of colours down to a few thousand.
  bool MergeOnGrid();
  // Merges the closest pairs until no more than `limit` groups stand.
  bool MergeClosestPairs(int32_t limit);
  // The palette and each colour's entry in it.
  void MakePalette();

 private:
  // The colours the palette is refined against, and the point each of those
  // groups became, taken once no more than kRefinePoints groups stand.
  void TakePoints();
  Rgb Snapped(Rgb c) const { return snap_ ? snap_(c) : c; }

  const std::function<Rgb(Rgb)>& snap_;
  ColourReduction& out_;
  ReductionProgress* progress_;
  std::vector<Group> groups_;
  std::vector<std::pair<uint32_t, int32_t>> keyGroups_;
  std::unordered_map<uint32_t, int32_t> snappedGroup_;
  std::vector<int32_t> standing_;
  std::vector<Point> points_;
  std::vector<int32_t> pointOf_;
};

void Reduction::AddColour(uint32_t key, uint32_t n) {
  ++out_.colourCount;
  Rgb c = KeyColour(key);
  int32_t g;
  if (snap_) {
    c = snap_(c);
    auto [it, added] = snappedGroup_.try_emplace(ColourKey(c), int32_t(groups_.size()));
    if (added) groups_.emplace_back();
    g = it->second;
  } else {
    g = int32_t(groups_.size());
    groups_.emplace_back();
  }
  Group& group = groups_[size_t(g)];
  group.weight += n;
  group.r += double(n) * c.r;
  group.g += double(n) * c.g;
  group.b += double(n) * c.b;
  keyGroups_.push_back({key, g});
}

void Reduction::StandAll() {
  out_.depthColourCount = int32_t(groups_.size());
  for (Group& g : groups_) UpdateLab(g);
  standing_.resize(groups_.size());
  for (size_t i = 0; i < groups_.size(); ++i) standing_[i] = int32_t(i);
}

void Reduction::TakePoints() {
  if (!points_.empty() || standing_.size() > kRefinePoints) return;
  pointOf_.assign(groups_.size(), -1);
  points_.reserve(standing_.size());
  for (int32_t g : standing_) {
    const Group& group = groups_[size_t(g)];
    pointOf_[size_t(g)] = int32_t(points_.size());
    points_.push_back({group.weight, group.r / group.weight, group.g / group.weight, group.b / group.weight,
                       group.lab, -1});
  }
}

bool Reduction::MergeOnGrid() {
  double cellSize = 1.0;
  while (standing_.size() > 4096) {
    TakePoints();
    if (progress_) {
      char size[64];
      std::snprintf(size, sizeof size, "%f", std::floor(cellSize * 10.0) / 10.0);
      progress_->SetText("Merging colours closer than " + std::string(size).substr(0, 4) + " (" +
                         std::to_string(standing_.size()) + " left)...");
      if (!progress_->Report(0.2 + 0.2 * std::min(1.0, cellSize / 20.0))) return false;
    }
    std::unordered_map<uint64_t, int32_t> cells;
    cells.reserve(standing_.size());
    std::vector<int32_t> survivors;
    for (int32_t g : standing_) {
      const Lab& lab = groups_[size_t(g)].lab;
      auto cell = [&](double v) { return uint64_t(int64_t(std::floor(v / cellSize)) + 1048576) & 0x1FFFFF; };
      uint64_t key = cell(lab.l) << 42 | cell(lab.a) << 21 | cell(lab.b);
      auto [it, added] = cells.try_emplace(key, g);
      if (added)
        survivors.push_back(g);
      else
        Merge(groups_, it->second, g, out_.largestMerge);
    }
    standing_ = std::move(survivors);
    cellSize *= 1.4;
  }
  TakePoints();
  return true;
}

bool Reduction::MergeClosestPairs(int32_t limit) {
  // Closest pairs, kept up to date as groups merge. The standing groups'
  // L*a*b* and weights sit in flat arrays by standing number, for speed.
  const size_t n = standing_.size();
  std::vector<double> L(n), A(n), B(n), W(n);
  auto load = [&](size_t i) {
    const Group& g = groups_[size_t(standing_[i])];
    L[i] = g.lab.l;
    A[i] = g.lab.a;
    B[i] = g.lab.b;
    W[i] = g.weight;
  };
  for (size_t i = 0; i < n; ++i) load(i);
  std::vector<int32_t> nearest(n, -1);
  std::vector<double> distance(n, kNoDistance);
  std::vector<uint8_t> alive(n, 1);
  bool weighted = false;
  auto search = [&](size_t i) {
    int32_t found = -1;
    double best = kNoDistance;
    const double li = L[i], ai = A[i], bi = B[i], wi = W[i];
    for (size_t j = 0; j < n; ++j) {
      if (j == i || !alive[j]) continue;
      double dl = li - L[j], da = ai - A[j], db = bi - B[j];
      double d = dl * dl + da * da + db * db;
      if (weighted) d = wi * W[j] * d / (wi + W[j]);
      if (d < best) {
        best = d;
        found = int32_t(j);
      }
    }
    nearest[i] = found;
    distance[i] = best;
  };
  auto measure = [&](size_t i, size_t j) {
    double dl = L[i] - L[j], da = A[i] - A[j], db = B[i] - B[j];
    double d = dl * dl + da * da + db * db;
    return weighted ? W[i] * W[j] * d / (W[i] + W[j]) : d;
  };
  auto searchAll = [&](double base, double span) {
    for (size_t i = 0; i < n; ++i) {
      if (alive[i]) search(i);
      if (progress_ && i % 64 == 0 && !progress_->Report(base + span * double(i) / double(std::max<size_t>(1, n))))
        return false;
    }
    return true;
  };
  if (progress_) progress_->SetText("Finding the closest colours...");
  if (!searchAll(0.4, 0.15)) return false;
  if (progress_) progress_->SetText("Merging the colours that look alike...");
  size_t left = n;
  while (left > size_t(limit)) {
    if (progress_ && left % 16 == 0 &&
        !progress_->Report(0.6 + 0.35 * double(n - left) / double(std::max<size_t>(1, n - size_t(limit)))))
      return false;
    int32_t a = -1;
    double smallest = kNoDistance;
    for (size_t i = 0; i < n; ++i)
      if (alive[i] && nearest[i] >= 0 && (a < 0 || distance[i] < smallest)) {
        a = int32_t(i);
        smallest = distance[i];
      }
    if (a < 0) break;
    const size_t ia = size_t(a), ib = size_t(nearest[ia]);
    const double d2 = LabSquared(groups_[size_t(standing_[ia])].lab, groups_[size_t(standing_[ib])].lab);
    if (!weighted && d2 >= 5.29) {
      // Past what the eye can tell apart: merge what changes the picture least.
      weighted = true;
      if (progress_) progress_->SetText("Merging the colours that change the picture least...");
      if (!searchAll(0.6, 0.05)) return false;
      continue;
    }
    Merge(groups_, standing_[ia], standing_[ib], out_.largestMerge);
    load(ia);
    alive[ib] = 0;
    --left;
    search(ia);
    for (size_t i = 0; i < n; ++i) {
      if (!alive[i] || i == ia) continue;
      if (nearest[i] == a || nearest[i] == int32_t(ib)) {
        search(i);
      } else {
        double d = measure(i, ia);
        if (d < distance[i]) {
          distance[i] = d;
          nearest[i] = a;
        }
      }
    }
  }
  std::vector<int32_t> kept;
  for (size_t i = 0; i < n; ++i)
    if (alive[i]) kept.push_back(standing_[i]);
  standing_ = std::move(kept);
  return true;
}

void Reduction::MakePalette() {
  // One entry a standing group (equal colours share one). When groups were
  // merged, each group's colour is first refined against the picture's
  // colours and every colour then goes to its nearest entry.
  std::vector<std::array<double, 3>> centres;
  for (int32_t g : standing_) {
    const Group& group = groups_[size_t(g)];
    centres.push_back({group.r / group.weight, group.g / group.weight, group.b / group.weight});
  }
  const bool refine = out_.merged && !points_.empty();
  if (refine) {
    RefineCentres(points_, centres, kRefineRounds);
    MoveCentres(points_, centres);
  }
  std::vector<int32_t> entryOfCentre(centres.size());
  std::unordered_map<uint32_t, int32_t> entryOf;
  for (size_t c = 0; c < centres.size(); ++c) {
    const Rgb colour = Snapped({uint8_t(std::lround(centres[c][0])), uint8_t(std::lround(centres[c][1])),
                                uint8_t(std::lround(centres[c][2]))});
    auto [it, added] = entryOf.try_emplace(ColourKey(colour), int32_t(out_.palette.size()));
    if (added) out_.palette.push_back(colour);
    entryOfCentre[c] = it->second;
  }
  std::vector<int32_t> entry(groups_.size(), -1);
  for (size_t i = 0; i < standing_.size(); ++i) entry[size_t(standing_[i])] = entryOfCentre[i];
  if (refine) {
    std::vector<Lab> labs;
    for (Rgb c : out_.palette) labs.push_back(RgbToLab(c.r, c.g, c.b));
    AssignNearest(points_, labs);
  }
  ReserveLarge(out_.colourIndex, kKeys);
  out_.colourIndex.assign(kKeys, ColourReduction::kNoColour);
  for (auto [key, g] : keyGroups_) {
    if (refine) {
      while (pointOf_[size_t(g)] < 0) g = groups_[size_t(g)].into;
      out_.colourIndex[key] = uint16_t(points_[size_t(pointOf_[size_t(g)])].centre);
      continue;
    }
    while (groups_[size_t(g)].into >= 0) g = groups_[size_t(g)].into;
    out_.colourIndex[key] = uint16_t(entry[size_t(g)]);
  }
}

}  // namespace

bool MergeAlikeColours(const std::vector<uint8_t>& pixels, int32_t limit, const std::function<Rgb(Rgb)>& snap,
                       ColourReduction& out, ReductionProgress* progress) {
  out = ColourReduction{};
  limit = std::clamp(limit, 1, 256);
  if (progress) progress->SetText("Counting the colours...");
  Reduction reduction(snap, out, progress);
  if (!CountColours(pixels, progress, [&](uint32_t key, uint32_t n) { reduction.AddColour(key, n); }))
    return false;
  reduction.StandAll();
  if (progress && !progress->Report(0.2)) return false;
  if (reduction.Standing() > size_t(limit)) {
    out.merged = true;
    if (!reduction.MergeOnGrid() || !reduction.MergeClosestPairs(limit)) return false;
  }
  reduction.MakePalette();
  if (progress) progress->Report(1.0);
  return true;
}

std::string DescribeColourCount(const ColourReduction& result, int32_t limit) {
  std::string text = "This picture has " + std::to_string(result.colourCount) + " colours";
  if (result.depthColourCount != result.colourCount)
    text += " (" + std::to_string(result.depthColourCount) + " at the colour depth it was opened into)";
  if (result.merged) {
    char tail[256];
    std::snprintf(tail, sizeof tail,
                  ". The most alike were merged until they fitted %d: the biggest difference merged was %.1f "
                  "(differences below about 2.3 are too small for the eye to notice).",
                  limit, result.largestMerge);
    text += tail;
  } else {
    text += ": all kept exactly.";
  }
  return text;
}

namespace {

// Sorts 24-bit colour keys as std::sort would, a byte at a time (three
// counting passes), with a look at the progress between the passes and every
// million keys: a stop asked during the sort of a large picture's colours is
// seen at once instead of after it. False when stopped.
bool SortColourKeys(std::vector<uint32_t>& keys, ReductionProgress* progress) {
  constexpr size_t kChunk = size_t(1) << 20;
  std::vector<uint32_t> spare(keys.size());
  for (int pass = 0; pass < 3; ++pass) {
    const int shift = pass * 8;
    size_t starts[257] = {};
    for (uint32_t key : keys) ++starts[((key >> shift) & 0xFF) + 1];
    for (int b = 0; b < 256; ++b) starts[b + 1] += starts[b];
    for (size_t i = 0; i < keys.size(); ++i) {
      if (i % kChunk == kChunk - 1 && progress &&
          !progress->Report(0.1 + 0.3 * (double(pass) + double(i) / double(keys.size())) / 3.0))
        return false;
      spare[starts[(keys[i] >> shift) & 0xFF]++] = keys[i];
    }
    keys.swap(spare);
  }
  return true;
}

}  // namespace

std::vector<Rgb> MedianCutPalette(const std::vector<uint8_t>& pixels, int32_t n, ReductionProgress* progress) {
  n = std::clamp(n, 1, 256);
  const size_t pixelCount = pixels.size() / 4;
  const size_t step = std::max<size_t>(1, pixelCount / 4000000);
  std::vector<uint32_t> keys;
  keys.reserve(pixelCount / step + 1);
  for (size_t i = 0; i < pixelCount; i += step) {
    const uint8_t* p = &pixels[i * 4];
    if (p[3] >= 128) keys.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  if (keys.empty()) return {Rgb{0, 0, 0}};
  if (progress && !progress->Report(0.1)) return {Rgb{0, 0, 0}};
  if (!SortColourKeys(keys, progress)) return {Rgb{0, 0, 0}};
  if (progress && !progress->Report(0.4)) return {Rgb{0, 0, 0}};
  bool stopped = false;
  struct Entry {
    Rgb c;
    uint64_t count;
  };
  std::vector<Entry> colours;
  for (uint32_t key : keys) {
    if (!colours.empty() && ColourKey(colours.back().c) == key)
      ++colours.back().count;
    else
      colours.push_back({KeyColour(key), 1});
  }
  keys = {};
  auto channel = [](const Rgb& c, int ch) { return ch == 0 ? c.r : ch == 1 ? c.g : c.b; };
  std::vector<std::pair<size_t, size_t>> boxes{{0, colours.size()}};  // [begin, end)
  while (!stopped && boxes.size() < size_t(n)) {
    int best = -1, bestChannel = 0, bestScore = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      auto [begin, end] = boxes[i];
      if (end - begin < 2) continue;
      int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
      for (size_t k = begin; k < end; ++k)
        for (int ch = 0; ch < 3; ++ch) {
          lo[ch] = std::min<int>(lo[ch], channel(colours[k].c, ch));
          hi[ch] = std::max<int>(hi[ch], channel(colours[k].c, ch));
        }
      int w[3] = {(hi[0] - lo[0]) * 3, (hi[1] - lo[1]) * 4, (hi[2] - lo[2]) * 2};
      int ch = 0;
      if (w[1] > w[0]) ch = 1;
      if (w[2] > w[0] && w[2] > w[1]) ch = 2;
      if (w[ch] > bestScore) {
        bestScore = w[ch];
        bestChannel = ch;
        best = int(i);
      }
    }
    if (best < 0) break;
    auto [begin, end] = boxes[size_t(best)];
    std::stable_sort(colours.begin() + long(begin), colours.begin() + long(end),
                     [&](const Entry& x, const Entry& y) { return channel(x.c, bestChannel) < channel(y.c, bestChannel); });
    uint64_t total = 0;
    for (size_t k = begin; k < end; ++k) total += colours[k].count;
    uint64_t running = 0;
    size_t split = begin;
    while (split < end && running + colours[split].count <= total / 2) running += colours[split++].count;
    split = std::clamp(split, begin + 1, end - 1);
    boxes[size_t(best)] = {begin, split};
    boxes.push_back({split, end});
    stopped = progress && !progress->Report(0.4 + 0.6 * double(boxes.size()) / n);
  }
  std::vector<Rgb> out;
  for (auto [begin, end] : boxes) {
    uint64_t total = 0, sum[3] = {0, 0, 0};
    for (size_t k = begin; k < end; ++k) {
      total += colours[k].count;
      for (int ch = 0; ch < 3; ++ch) sum[ch] += colours[k].count * channel(colours[k].c, ch);
    }
    out.push_back({uint8_t((sum[0] + total / 2) / total), uint8_t((sum[1] + total / 2) / total),
                   uint8_t((sum[2] + total / 2) / total)});
  }
  return out;
}

}  // namespace qrl
