/*
 * Shrinks a tile set to at most a target number of tiles by merging tiles that look alike, then
 * points the map's cells at the survivors. Each tile is boiled down to average L*a*b* colours over
 * a 4 by 4 grid. Coarse keys thin out very large sets, exact pairwise merging brings the count
 * down to the target, and two refining rounds pick better survivors. The steps share one state
 * object and each reads what earlier ones left there, so their order is fixed. The tiles and the
 * map are rewritten in the last step, so a stopped job leaves them as they were.
 */
#include "document/tile_set_reduction.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <string>
#include <utility>

#include "base/worker_pool.h"
#include "document/jobs.h"
#include "document/tile_set_making.h"
#include "palette/colour_convert.h"

namespace qrl {

namespace {

constexpr size_t kTsrRegions = 16;
constexpr size_t kTsrValues = 48;  // L*, a*, b* of each region
using TsrDescriptor = std::array<float, kTsrValues>;

// L* runs from 0 to 100, so a see-through pixel differs from black by 100 and from white by 200.
struct TsrLab {
  float l = -100.0f, a = 0.0f, b = 0.0f;  // the see-through colour lies outside every real one
};

// The colours of the tiles' pixels in L*a*b*.
struct TsrColours {
  std::vector<TsrLab> table;
  bool banks = false;
  // Palette entries in each bank. With 16 per bank, value 5 in bank 2 reads table entry 2 * 16 + 5
  // = 37.
  size_t perBank = 0;
  uint8_t seeThrough = 0;

  TsrLab Of(uint8_t value, int32_t bank) const {
    size_t at = value;
    if (banks) {
      // With banks, value 0 is see-through in each of them and seeThrough is not consulted.
      if (value == 0) return {};
      at = size_t(bank) * perBank + value;
    } else if (value == seeThrough) {
      return {};
    }
    // A value past the end of the palette counts as see-through instead of reading outside the
    // table.
    return at < table.size() ? table[at] : TsrLab{};
  }
};

// The squared distance of two descriptors, given up (with a partial sum at
// least `stopAt`) once it can no longer come out below stopAt. Terms are added
// two regions at a time between the checks.
template <typename T>
double TsrSquaredOf(const T* x, const T* y, double stopAt) {
  double sum = 0.0;
  // The 48 terms are checked in eight steps of six, so kTsrValues must stay a multiple of 6. A sum
  // that stops early is at least stopAt, so callers must compare with a strict less-than to reject
  // it.
  for (size_t k = 0; k < kTsrValues && sum < stopAt; k += 6)
    for (size_t m = k; m < k + 6; ++m) {
      const double d = double(x[m]) - double(y[m]);
      sum += d * d;
    }
  return sum;
}

double TsrSquared(const double* x, const double* y, double stopAt) { return TsrSquaredOf(x, y, stopAt); }
double TsrSquared(const TsrDescriptor& x, const TsrDescriptor& y, double stopAt) {
  return TsrSquaredOf(x.data(), y.data(), stopAt);
}

bool TsrGoOn(Progress* progress, double fraction) { return Progress::KeepGoing(progress, fraction); }
void TsrSay(Progress* progress, const std::string& text) {
  if (progress) progress->SetText(text);
}

// One reduction's state, its steps in the order ReduceTileSet takes them.
// The steps that can be stopped return false when the job was.
struct TsrReduction {
  TileSetResult& result;
  const size_t n;
  const size_t target;
  Progress* const progress;
  // Pixels in one tile. ReduceTileSet sets it after construction and before DescribeTiles, which
  // sizes its region table from it.
  size_t pixels = 0;
  TsrColours colours;
  // How many map cells show each tile; 0 for a tile the map does not use.
  std::vector<double> usage;
  std::vector<int32_t> mostUsedBank;
  // Per tile: its descriptor; per group (named by its first tile): weight,
  // weighted descriptor sums, the most used tile, and the group it joined.
  std::vector<TsrDescriptor> descriptors;
  // Sums hold the mean descriptor times the weight, so dividing by the weight gives the mean back.
  // Weights start at 1 or more, which keeps that division defined.
  std::vector<double> weight;
  std::vector<std::vector<double>> sums;
  // A parent of -1 marks a group that is still open.
  std::vector<int32_t> representative, parent;
  std::vector<int32_t> alive;     // the groups still open
  std::vector<int32_t> assigned;  // per tile: the tile it becomes

  TsrReduction(TileSetResult& result, int32_t target, Progress* progress)
      : result(result), n(result.tiles.size()), target(size_t(target)), progress(progress) {}

  TsrLab PixelColour(size_t tile, size_t k) const {
    const std::vector<uint8_t>& bytes = result.tiles[tile];
    // A tile with too few bytes is filled up with the see-through value. The tile is seen in its
    // most used bank, so CountUsage must have run.
    return colours.Of(k < bytes.size() ? bytes[k] : (colours.banks ? 0 : colours.seeThrough), mostUsedBank[tile]);
  }

  // Colours, usage and each tile's most used bank.
  void CountUsage(const std::vector<Rgb>& palette, uint8_t seeThrough) {
    // The set's own palette is used when it has banks; otherwise the caller's palette applies.
    colours.banks = result.bankCount > 0 && !result.palette.empty();
    colours.seeThrough = seeThrough;
    const std::vector<Rgb>& table = colours.banks ? result.palette : palette;
    if (colours.banks) colours.perBank = result.palette.size() / size_t(result.bankCount);
    colours.table.reserve(table.size());
    for (const Rgb& c : table) {
      const Lab lab = RgbToLab(c.r, c.g, c.b);
      colours.table.push_back({float(lab.l), float(lab.a), float(lab.b)});
    }
    usage.assign(n, 0.0);
    mostUsedBank.assign(n, 0);
    std::vector<int32_t> mostUsedCount(n, 0);
    std::vector<std::vector<std::pair<uint8_t, int32_t>>> bankCounts(colours.banks ? n : 0);
    for (const TileCell& c : result.map.cells) {
      // Cells that name no existing tile add nothing to the usage.
      if (c.tile < 0 || size_t(c.tile) >= n) continue;
      const size_t tile = size_t(c.tile);
      usage[tile] += 1.0;
      if (!colours.banks) continue;
      std::vector<std::pair<uint8_t, int32_t>>& counts = bankCounts[tile];
      auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == c.bank; });
      if (at == counts.end()) {
        counts.push_back({c.bank, 0});
        at = counts.end() - 1;
      }
      // The first bank to reach a count keeps it against later equals.
      if (++at->second > mostUsedCount[tile]) {
        // For cells in banks 3, 5, 5, 3 the choice goes to 3, then to 5 at its second cell, and
        // stays there when 3 also reaches two.
        mostUsedCount[tile] = at->second;
        mostUsedBank[tile] = c.bank;
      }
    }
  }

  // Descriptors and one group a tile.
  bool DescribeTiles() {
    TsrSay(progress, "Describing the tiles...");
    const int32_t tw = std::max(result.tileWidth, 1), th = std::max(result.tileHeight, 1);
    descriptors.resize(n);
    weight.resize(n);
    sums.resize(n);
    representative.resize(n);
    parent.assign(n, -1);
    std::vector<size_t> regionOf(pixels);
    // Integer division maps a pixel to its region. In an 8 by 8 tile, x = 5 and y = 3 give column
    // 20 / 8 = 2 and row 12 / 8 = 1, so region 2 + 4 * 1 = 6.
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x)
        regionOf[size_t(y) * size_t(tw) + size_t(x)] = size_t(4 * x / tw) + 4 * size_t(4 * y / th);
    for (size_t i = 0; i < n; ++i) {
      if (i % 4096 == 0 && !TsrGoOn(progress, 0.1 * double(i) / double(n))) return false;
      std::array<double, kTsrValues> total{};
      std::array<int32_t, kTsrRegions> count{};
      for (size_t k = 0; k < pixels; ++k) {
        const TsrLab lab = PixelColour(i, k);
        const size_t r = regionOf[k];
        total[r * 3] += lab.l;
        total[r * 3 + 1] += lab.a;
        total[r * 3 + 2] += lab.b;
        ++count[r];
      }
      // Unused tiles weigh as much as tiles used once, so they still count in the means and no
      // weight is zero.
      weight[i] = std::max(usage[i], 1.0);
      sums[i].resize(kTsrValues);
      for (size_t v = 0; v < kTsrValues; ++v) {
        const size_t r = v / 3;
        // Tiles less than four pixels wide or high leave some regions empty. The same regions are
        // empty in each tile, so their zeros add nothing to a distance.
        descriptors[i][v] = count[r] ? float(total[v] / count[r]) : 0.0f;
        sums[i][v] = double(descriptors[i][v]) * weight[i];
      }
      representative[i] = int32_t(i);
    }
    return true;
  }

  // Group j into group i.
  void Merge(size_t i, size_t j) {
    // Adding the weighted sums makes the new mean a weighted one: L* 40 at weight 3 and 60 at
    // weight 1 give (120 + 60) / 4 = 45. Both groups must still be open.
    for (size_t v = 0; v < kTsrValues; ++v) sums[i][v] += sums[j][v];
    weight[i] += weight[j];
    // The more used tile stands for the joined group; on a tie, group i keeps its own.
    if (usage[size_t(representative[j])] > usage[size_t(representative[i])]) representative[i] = representative[j];
    parent[j] = int32_t(i);
    // Swapping with an empty vector releases the memory, which clear would not. The sums of a
    // joined group must not be read again.
    std::vector<double>().swap(sums[j]);
  }

  // Grouping by coarse keys while there are far more groups than the exact
  // stage can take.
  bool GroupByCoarseKeys() {
    alive.resize(n);
    for (size_t i = 0; i < n; ++i) alive[i] = int32_t(i);
    // The limit must not go below 4096. Once q exceeds all the averages, each of the 12 steps in a
    // key is either 0 or -1, which leaves at most 2^12 = 4096 different keys, so the loop is sure
    // to end.
    const size_t groupLimit = std::max<size_t>(4096, 2 * target);
    static constexpr std::array<std::array<size_t, 4>, 4> kBlocks = {
        {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}}};
    // The width of a key's colour steps, growing by 35% a pass: 2, 2.7, 3.645 and so on. Close
    // groups thus join before more distant ones.
    double q = 2.0;
    while (alive.size() > groupLimit) {
      TsrSay(progress, "Grouping tiles that look alike (" + std::to_string(alive.size()) + " left)...");
      if (!TsrGoOn(progress, 0.1 + 0.3 * std::min(q / 60.0, 1.0))) return false;
      std::vector<int32_t> next;
      std::unordered_map<uint64_t, int32_t> firstWithKey;
      for (int32_t g : alive) {
        uint64_t key = 0x14650FB0739D0383ULL;
        for (const std::array<size_t, 4>& block : kBlocks)
          for (size_t channel = 0; channel < 3; ++channel) {
            double sum = 0.0;
            for (size_t r : block) sum += sums[size_t(g)][r * 3 + channel] / weight[size_t(g)];
            // The average over the four regions of a block, in steps of q. With q = 2, averages of
            // 41.3 and 41.9 both give 20, while 42.1 gives 21. Rounding down keeps small negative
            // values apart from small positive ones, which truncation would put together at 0.
            const int64_t step = int64_t(std::floor(sum / 4.0 / q));
            key ^= uint64_t(step) & 0xFFFF;
            key *= 0x100000001B3ULL;
          }
        // The first group with a key stays open and takes in the later ones. Its key is not worked
        // out again until the next pass, although its mean moves with each merge.
        const auto found = firstWithKey.try_emplace(key, g);
        if (found.second)
          next.push_back(g);
        else
          Merge(size_t(found.first->second), size_t(g));
      }
      alive = std::move(next);
      q *= 1.35;
    }
    return true;
  }

  // Each open group's nearest neighbour by Ward's merge cost, then merging
  // the cheapest pair until the target is met.
  bool MergeNearestGroups() {
    TsrSay(progress, "Finding the most alike tiles...");
    const size_t c = alive.size();
    // From here on groups are addressed by their position in alive, not by their number; alive[p]
    // leads back to the number that Merge expects.
    std::vector<std::array<double, kTsrValues>> mean(c);
    std::vector<double> w(c);
    const auto refreshMean = [&](size_t p) {
      const size_t g = size_t(alive[p]);
      w[p] = weight[g];
      for (size_t v = 0; v < kTsrValues; ++v) mean[p][v] = sums[g][v] / weight[g];
    };
    for (size_t p = 0; p < c; ++p) refreshMean(p);
    std::vector<uint8_t> living(c, 1);
    std::vector<int32_t> nearest(c, -1);
    std::vector<double> nearestCost(c, std::numeric_limits<double>::infinity());
    const auto cost = [&](size_t x, size_t y, double stopAt) {
      // Ward's cost grows with the weights as well as the distance. Weights 3 and 1 give a factor
      // of 0.75, so a squared distance of 16 costs 12. The limit is divided by the factor because
      // TsrSquared compares plain squared distances: a cost limit of 6 becomes 8.
      const double factor = w[x] * w[y] / (w[x] + w[y]);
      return factor * TsrSquared(mean[x].data(), mean[y].data(), stopAt / factor);
    };
    // Scans all living positions; among equal costs the lowest position wins. The result stays at
    // -1 when no other group is living.
    const auto findNearest = [&](size_t p) {
      nearest[p] = -1;
      nearestCost[p] = std::numeric_limits<double>::infinity();
      for (size_t o = 0; o < c; ++o) {
        if (o == p || !living[o]) continue;
        const double d = cost(p, o, nearestCost[p]);
        if (d < nearestCost[p]) {
          nearestCost[p] = d;
          nearest[p] = int32_t(o);
        }
      }
    };
    // Positions are independent: spread them over the worker pool, 64 at a
    // time, each batch asking first whether the job should stop.
    std::atomic<bool> stopped{false};
    std::atomic<size_t> started{0};
    // Rounding up covers a last, partial batch: 130 groups make 3 batches. Each position writes
    // its own entries, and the means, weights and living flags do not change meanwhile, so no lock
    // is needed.
    ParallelFor(int((c + 63) / 64), 1, [&](int first, int last) {
      for (int batch = first; batch < last && !stopped; ++batch) {
        // Batches may run in any order, so progress follows how many were started and not the
        // batch number.
        const size_t done = started.fetch_add(64);
        if (!TsrGoOn(progress, 0.4 + 0.2 * double(std::min(done, c)) / double(std::max<size_t>(c, 1)))) {
          stopped = true;
          return;
        }
        for (size_t p = size_t(batch) * 64; p < std::min(c, size_t(batch + 1) * 64); ++p) findNearest(p);
      }
    });
    if (stopped) return false;

    TsrSay(progress, "Merging the most alike tiles...");
    size_t living_count = c, merges = 0;
    // The coarse stage may already have gone below the target, where an unsigned subtraction would
    // wrap around. The minimum of 1 keeps the progress division defined.
    const size_t toMerge = std::max<size_t>(c > target ? c - target : 0, 1);
    while (living_count > target) {
      if (living_count % 32 == 0 && !TsrGoOn(progress, 0.6 + 0.35 * double(merges) / double(toMerge))) return false;
      int32_t best = -1;
      for (size_t p = 0; p < c; ++p)
        if (living[p] && nearest[p] >= 0 && (best < 0 || nearestCost[p] < nearestCost[size_t(best)]))
          best = int32_t(p);
      if (best < 0) break;
      const size_t i = size_t(best), j = size_t(nearest[i]);
      // Position i lives on as the joined group. Its mean must be refreshed and j marked as gone
      // before findNearest(i), or i would be measured with its old mean and could choose j again.
      Merge(size_t(alive[i]), size_t(alive[j]));
      refreshMean(i);
      living[j] = 0;
      --living_count;
      ++merges;
      findNearest(i);
      // Each position updates only its own nearest neighbour.
      ParallelFor(int(c), 512, [&](int first, int last) {
        for (size_t k = size_t(first); k < size_t(last); ++k) {
          if (k == i || !living[k]) continue;
          // A group whose nearest was i or j has lost its basis, since i's mean moved and j is
          // gone, so it needs a full scan. For the others the stored neighbour still holds and
          // only the new i can be closer, so one comparison is enough.
          if (nearest[k] == int32_t(i) || nearest[k] == int32_t(j)) {
            findNearest(k);
          } else {
            const double d = cost(k, i, nearestCost[k]);
            if (d < nearestCost[k]) {
              nearestCost[k] = d;
              nearest[k] = int32_t(i);
            }
          }
        }
      });
    }
    return true;
  }

  // Every tile takes its group's representative.
  void AssignRepresentatives() {
    assigned.resize(n);
    // Merge does not repoint earlier members, so chains form. If 7 joined 3 and 3 later joined 0,
    // tile 7 walks 7, 3, 0 and takes representative[0].
    for (size_t t = 0; t < n; ++t) {
      size_t g = t;
      while (parent[g] >= 0) g = size_t(parent[g]);
      assigned[t] = representative[g];
    }
  }

  // Moves the representatives to their groups' centres and the tiles to the
  // nearest representative.
  bool Refine(int32_t round) {
    TsrSay(progress, "Refining (" + std::to_string(round + 1) + " of 2)...");
    // Numbers the kept tiles 0, 1, 2 in the order they first appear in assigned. Each number
    // therefore has at least one member, so no centre is divided by zero and each group finds a
    // new representative below.
    std::vector<int32_t> keptNumber(n, -1), keptTiles;
    for (size_t t = 0; t < n; ++t) {
      const size_t a = size_t(assigned[t]);
      if (keptNumber[a] < 0) {
        keptNumber[a] = int32_t(keptTiles.size());
        keptTiles.push_back(int32_t(a));
      }
    }
    const size_t kept = keptTiles.size();
    std::vector<std::array<double, kTsrValues>> centre(kept, std::array<double, kTsrValues>{});
    std::vector<double> centreWeight(kept, 0.0);
    for (size_t t = 0; t < n; ++t) {
      const size_t k = size_t(keptNumber[size_t(assigned[t])]);
      const double wt = std::max(usage[t], 1.0);
      for (size_t v = 0; v < kTsrValues; ++v) centre[k][v] += double(descriptors[t][v]) * wt;
      centreWeight[k] += wt;
    }
    for (size_t k = 0; k < kept; ++k)
      for (size_t v = 0; v < kTsrValues; ++v) centre[k][v] /= centreWeight[k];
    std::vector<int32_t> newRep(kept, -1);
    std::vector<double> repDistance(kept, std::numeric_limits<double>::infinity());
    // A centre is a mean that no tile need match, so the member closest to it becomes the
    // representative. Among equals the lowest tile number wins.
    for (size_t t = 0; t < n; ++t) {
      const size_t k = size_t(keptNumber[size_t(assigned[t])]);
      std::array<double, kTsrValues> d;
      for (size_t v = 0; v < kTsrValues; ++v) d[v] = descriptors[t][v];
      const double dist = TsrSquared(d.data(), centre[k].data(), repDistance[k]);
      if (newRep[k] < 0 || dist < repDistance[k]) {
        newRep[k] = int32_t(t);
        repDistance[k] = dist;
      }
    }
    // Tiles are assigned independently, 1024 at a time over the worker
    // pool, each batch asking first whether the job should stop.
    std::atomic<bool> halted{false};
    std::atomic<size_t> begun{0};
    ParallelFor(int((n + 1023) / 1024), 1, [&](int first, int last) {
      for (int batch = first; batch < last && !halted; ++batch) {
        const size_t done = std::min(begun.fetch_add(1024), n);
        // Each round takes 0.02 of the bar: halfway through the second one it stands at 0.95 +
        // 0.02 * 1.5 = 0.98.
        if (!TsrGoOn(progress, 0.95 + 0.02 * (double(round) + double(done) / double(n)))) {
          halted = true;
          return;
        }
        for (size_t t = size_t(batch) * 1024; t < std::min(n, size_t(batch + 1) * 1024); ++t) {
          double bestDistance = std::numeric_limits<double>::infinity();
          int32_t bestRep = newRep[0];
          for (size_t k = 0; k < kept; ++k) {
            const double dist = TsrSquared(descriptors[t], descriptors[size_t(newRep[k])], bestDistance);
            if (dist < bestDistance) {
              bestDistance = dist;
              bestRep = newRep[k];
              // Nothing can be closer than an equal descriptor, so the search ends here.
              if (dist == 0.0) break;
            }
          }
          assigned[t] = bestRep;
        }
      }
    });
    if (halted) return false;
    // Two representatives may have equal descriptors, and the later one would have been handed to
    // the earlier. Pointing each at itself keeps the number of kept tiles and gives
    // KeepAssignedTiles the self-assigned tiles it looks for.
    for (int32_t rep : newRep) assigned[size_t(rep)] = rep;
    return true;
  }

  // What the merges cost.
  void MeasureMerges(TileReduceStats& stats) const {
    double total = 0.0;
    for (size_t t = 0; t < n; ++t) {
      const size_t a = size_t(assigned[t]);
      if (a == t) continue;
      ++stats.tilesMerged;
      double sum = 0.0;
      for (size_t k = 0; k < pixels; ++k) {
        const TsrLab x = PixelColour(t, k), y = PixelColour(a, k);
        const double dl = double(x.l) - y.l, da = double(x.a) - y.a, db = double(x.b) - y.b;
        sum += std::sqrt(dl * dl + da * da + db * db);
      }
      // Tiles the map does not use count here and in tilesMerged, but with a usage of 0 they add
      // nothing to the average.
      stats.largestDifference = std::max(stats.largestDifference, sum / double(pixels));
      total += sum * usage[t];
    }
    // The average runs over all cells of the map, including unchanged ones. A merged tile with a
    // sum of 640 over 64 pixels, used 3 times on a map of 30 cells, gives 640 * 3 / (30 * 64) = 1.
    stats.averageDifference = total / (double(std::max<size_t>(result.map.cells.size(), 1)) * double(pixels));
  }

  // Only the kept tiles remain.
  void KeepAssignedTiles() {
    std::vector<int32_t> number(n, -1);
    std::vector<std::vector<uint8_t>> keptTiles;
    // A tile assigned to itself is kept. Kept tiles stay in their old order and get consecutive
    // new numbers.
    for (size_t t = 0; t < n; ++t)
      if (size_t(assigned[t]) == t) {
        number[t] = int32_t(keptTiles.size());
        keptTiles.push_back(std::move(result.tiles[t]));
      }
    for (TileCell& cell : result.map.cells) {
      if (cell.tile < 0 || size_t(cell.tile) >= n) continue;
      const size_t a = size_t(assigned[size_t(cell.tile)]);
      // The merge was judged with the replacing tile in its most used bank, so the cell takes that
      // bank too. Cells that keep their tile also keep their own bank.
      if (colours.banks && a != size_t(cell.tile)) cell.bank = uint8_t(mostUsedBank[a]);
      cell.tile = number[a];
    }
    result.tiles = std::move(keptTiles);
  }
};

}  // namespace

bool ReduceTileSet(TileSetResult& result, const std::vector<Rgb>& palette, uint8_t seeThrough, int32_t target,
                   TileReduceStats& stats, Progress* progress) {
  stats = TileReduceStats{};
  // Zero and negative targets become 1; this must happen before the conversion to size_t, where a
  // negative number would turn huge.
  target = std::max(target, 1);
  // A set that is already small enough is left alone and counts as success, with empty statistics.
  if (size_t(target) >= result.tiles.size()) return true;
  TsrReduction reduction(result, target, progress);
  reduction.pixels = size_t(std::max(result.tileWidth, 1)) * size_t(std::max(result.tileHeight, 1));
  reduction.CountUsage(palette, seeThrough);
  if (!reduction.DescribeTiles() || !reduction.GroupByCoarseKeys() || !reduction.MergeNearestGroups()) return false;
  reduction.AssignRepresentatives();
  for (int32_t round = 0; round < 2; ++round)
    if (!reduction.Refine(round)) return false;
  TsrSay(progress, "Using the kept tiles...");
  // The measuring reads the pixels of merged tiles, so it has to come before KeepAssignedTiles
  // replaces the tile list.
  reduction.MeasureMerges(stats);
  reduction.KeepAssignedTiles();
  // The answer is ignored because the set has already been rewritten and there is nothing left to
  // stop.
  TsrGoOn(progress, 1.0);
  return true;
}

}  // namespace qrl
