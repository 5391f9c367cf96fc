#include "palette/colour_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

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

}  // namespace

bool MergeAlikeColours(const std::vector<uint8_t>& pixels, int32_t limit, const std::function<Rgb(Rgb)>& snap,
                       ColourReduction& out, ReductionProgress* progress) {
  out = ColourReduction{};
  limit = std::clamp(limit, 1, 256);
  if (progress) progress->SetText("Counting the colours...");

  // Count.
  const size_t pixelCount = pixels.size() / 4;
  std::vector<uint32_t> counts(kKeys, 0);
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint8_t* p = &pixels[i * 4];
    if (p[3] >= 128) ++counts[size_t(p[0]) << 16 | size_t(p[1]) << 8 | p[2]];
    if (progress && (i + 1) % 1048576 == 0 && !progress->Report(0.15 * double(i + 1) / double(std::max<size_t>(1, pixelCount))))
      return false;
  }

  // Groups, one for each colour (after snapping), in order of creation.
  std::vector<Group> groups;
  std::vector<std::pair<uint32_t, int32_t>> keyGroups;
  std::unordered_map<uint32_t, int32_t> snappedGroup;
  for (uint32_t key = 0; key < kKeys; ++key) {
    uint32_t n = counts[key];
    if (!n) continue;
    ++out.colourCount;
    Rgb c = KeyColour(key);
    int32_t g;
    if (snap) {
      c = snap(c);
      auto [it, added] = snappedGroup.try_emplace(ColourKey(c), int32_t(groups.size()));
      if (added) groups.emplace_back();
      g = it->second;
    } else {
      g = int32_t(groups.size());
      groups.emplace_back();
    }
    Group& group = groups[size_t(g)];
    group.weight += n;
    group.r += double(n) * c.r;
    group.g += double(n) * c.g;
    group.b += double(n) * c.b;
    keyGroups.push_back({key, g});
  }
  counts = {};
  out.depthColourCount = int32_t(groups.size());
  for (Group& g : groups) UpdateLab(g);
  if (progress && !progress->Report(0.2)) return false;

  std::vector<int32_t> standing(groups.size());
  for (size_t i = 0; i < groups.size(); ++i) standing[i] = int32_t(i);

  if (standing.size() > size_t(limit)) {
    out.merged = true;
    // Grid merging brings any number of colours down to a few thousand.
    double cellSize = 1.0;
    while (standing.size() > 4096) {
      if (progress) {
        char size[64];
        std::snprintf(size, sizeof size, "%f", std::floor(cellSize * 10.0) / 10.0);
        progress->SetText("Merging colours closer than " + std::string(size).substr(0, 4) + " (" +
                          std::to_string(standing.size()) + " left)...");
        if (!progress->Report(0.2 + 0.2 * std::min(1.0, cellSize / 20.0))) return false;
      }
      std::unordered_map<uint64_t, int32_t> cells;
      cells.reserve(standing.size());
      std::vector<int32_t> survivors;
      for (int32_t g : standing) {
        const Lab& lab = groups[size_t(g)].lab;
        auto cell = [&](double v) { return uint64_t(int64_t(std::floor(v / cellSize)) + 1048576) & 0x1FFFFF; };
        uint64_t key = cell(lab.l) << 42 | cell(lab.a) << 21 | cell(lab.b);
        auto [it, added] = cells.try_emplace(key, g);
        if (added)
          survivors.push_back(g);
        else
          Merge(groups, it->second, g, out.largestMerge);
      }
      standing = std::move(survivors);
      cellSize *= 1.4;
    }

    // Closest pairs, kept up to date as groups merge.
    const size_t n = standing.size();
    std::vector<int32_t> nearest(n, -1);
    std::vector<double> distance(n, kNoDistance);
    std::vector<bool> alive(n, true);
    bool weighted = false;
    auto measure = [&](size_t i, size_t j) {
      const Group& A = groups[size_t(standing[i])];
      const Group& B = groups[size_t(standing[j])];
      double d2 = LabSquared(A.lab, B.lab);
      return weighted ? A.weight * B.weight * d2 / (A.weight + B.weight) : d2;
    };
    auto search = [&](size_t i) {
      nearest[i] = -1;
      distance[i] = kNoDistance;
      for (size_t j = 0; j < n; ++j) {
        if (j == i || !alive[j]) continue;
        double d = measure(i, j);
        if (d < distance[i]) {
          distance[i] = d;
          nearest[i] = int32_t(j);
        }
      }
    };
    auto searchAll = [&](double base, double span) {
      for (size_t i = 0; i < n; ++i) {
        if (alive[i]) search(i);
        if (progress && i % 64 == 0 && !progress->Report(base + span * double(i) / double(std::max<size_t>(1, n))))
          return false;
      }
      return true;
    };
    if (progress) progress->SetText("Finding the closest colours...");
    if (!searchAll(0.4, 0.15)) return false;
    if (progress) progress->SetText("Merging the colours that look alike...");
    size_t left = n;
    while (left > size_t(limit)) {
      if (progress && left % 16 == 0 &&
          !progress->Report(0.6 + 0.35 * double(n - left) / double(std::max<size_t>(1, n - size_t(limit)))))
        return false;
      int32_t a = -1;
      for (size_t i = 0; i < n; ++i)
        if (alive[i] && nearest[i] >= 0 && (a < 0 || distance[i] < distance[size_t(a)])) a = int32_t(i);
      if (a < 0) break;
      size_t A = size_t(a), B = size_t(nearest[A]);
      double d2 = LabSquared(groups[size_t(standing[A])].lab, groups[size_t(standing[B])].lab);
      if (!weighted && d2 >= 5.29) {
        // Past what the eye can tell apart: merge what changes the picture least.
        weighted = true;
        if (progress) progress->SetText("Merging the colours that change the picture least...");
        if (!searchAll(0.6, 0.05)) return false;
        continue;
      }
      Merge(groups, standing[A], standing[B], out.largestMerge);
      alive[B] = false;
      --left;
      search(A);
      for (size_t i = 0; i < n; ++i) {
        if (!alive[i] || i == A) continue;
        if (nearest[i] == int32_t(A) || nearest[i] == int32_t(B)) {
          search(i);
        } else {
          double d = measure(i, A);
          if (d < distance[i]) {
            distance[i] = d;
            nearest[i] = int32_t(A);
          }
        }
      }
    }
    std::vector<int32_t> kept;
    for (size_t i = 0; i < n; ++i)
      if (alive[i]) kept.push_back(standing[i]);
    standing = std::move(kept);
  }

  // The palette, one entry a standing group (equal colours share one).
  std::vector<int32_t> entry(groups.size(), -1);
  std::unordered_map<uint32_t, int32_t> entryOf;
  for (int32_t g : standing) {
    const Group& group = groups[size_t(g)];
    Rgb c{uint8_t(std::lround(group.r / group.weight)), uint8_t(std::lround(group.g / group.weight)),
          uint8_t(std::lround(group.b / group.weight))};
    if (snap) c = snap(c);
    auto [it, added] = entryOf.try_emplace(ColourKey(c), int32_t(out.palette.size()));
    if (added) out.palette.push_back(c);
    entry[size_t(g)] = it->second;
  }
  out.colourIndex.assign(kKeys, ColourReduction::kNoColour);
  for (auto [key, g] : keyGroups) {
    while (groups[size_t(g)].into >= 0) g = groups[size_t(g)].into;
    out.colourIndex[key] = uint16_t(entry[size_t(g)]);
  }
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

std::vector<Rgb> MedianCutPalette(const std::vector<uint8_t>& pixels, int32_t n) {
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
  std::sort(keys.begin(), keys.end());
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
  while (boxes.size() < size_t(n)) {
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
