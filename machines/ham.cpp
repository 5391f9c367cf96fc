// Hold-And-Modify encoding and decoding, and the choice of base colours.
#include "machines/ham.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "palette/colour_reduction.h"

namespace qrl {

namespace {

constexpr int32_t kSearchStates = 12;

size_t BaseCount(bool ham8) { return ham8 ? 64 : 16; }
int32_t DataBits(bool ham8) { return ham8 ? 6 : 4; }

// The pixel count when the sizes are usable and the buffer holds them, else 0.
size_t PixelCount(const std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  const size_t n = size_t(width) * size_t(height);
  return rgba.size() / 4 >= n ? n : 0;
}

int64_t Distance(Rgb want, Rgb shown) {
  const int64_t dr = int64_t(want.r) - shown.r, dg = int64_t(want.g) - shown.g, db = int64_t(want.b) - shown.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

Rgb AtHamDepth(Rgb c, bool ham8) {
  return Rgb{HamShown(HamReduce(c.r, ham8), ham8), HamShown(HamReduce(c.g, ham8), ham8),
             HamShown(HamReduce(c.b, ham8), ham8)};
}

bool Opaque(const uint8_t* p) { return p[3] >= 128; }

// The nearest base colour (the first on ties) and its distance.
size_t NearestBase(const std::vector<Rgb>& base, Rgb want, int64_t& distance) {
  size_t best = 0;
  distance = INT64_MAX;
  for (size_t i = 0; i < base.size(); ++i) {
    const int64_t d = Distance(want, base[i]);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  return best;
}

// The three modify steps from `held` towards `want`, in the order blue, red,
// green, with their values.
struct Modify {
  Rgb colour;
  uint8_t value;
};
std::array<Modify, 3> ModifySteps(Rgb held, Rgb want, bool ham8) {
  const int32_t d = DataBits(ham8);
  const int32_t b = HamReduce(want.b, ham8), r = HamReduce(want.r, ham8), g = HamReduce(want.g, ham8);
  return {Modify{Rgb{held.r, held.g, HamShown(b, ham8)}, uint8_t(1 << d | b)},
          Modify{Rgb{HamShown(r, ham8), held.g, held.b}, uint8_t(2 << d | r)},
          Modify{Rgb{held.r, HamShown(g, ham8), held.b}, uint8_t(3 << d | g)}};
}

// The states of one pixel by colour, for merging candidates without scanning
// the list: open addressing over 128 slots (a list holds at most 3 x 12 + 2),
// emptied by moving the stamp on.
class StateTable {
 public:
  void Clear() {
    if (++stamp_ == 0) {
      stamps_.fill(0);
      stamp_ = 1;
    }
  }
  // HamAddState's rule, with the look-up through the table, on the `count`
  // states at `states` (room for kMostCandidates).
  void Add(HamState* states, size_t& count, Rgb colour, int64_t cost, int32_t parent, uint8_t value) {
    const uint32_t key = uint32_t(colour.r) | uint32_t(colour.g) << 8 | uint32_t(colour.b) << 16;
    for (uint32_t slot = (key * 2654435761u) >> 25;; slot = (slot + 1) & 127) {
      if (stamps_[slot] != stamp_) {
        stamps_[slot] = stamp_;
        keys_[slot] = key;
        index_[slot] = uint8_t(count);
        states[count++] = HamState{colour, cost, parent, value};
        return;
      }
      if (keys_[slot] == key) {
        HamState& s = states[index_[slot]];
        if (cost < s.cost) {
          s.cost = cost;
          s.parent = parent;
          s.value = value;
        }
        return;
      }
    }
  }

 private:
  std::array<uint32_t, 128> stamps_{}, keys_{};
  std::array<uint8_t, 128> index_{};
  uint32_t stamp_ = 0;
};

// The candidates of one pixel: the two nearest base colours and three
// modify steps from each of the previous pixel's states.
constexpr size_t kMostCandidates = 3 * size_t(kSearchStates) + 2;

// The kept states of a row: at most kSearchStates a pixel, side by side.
struct RowStates {
  std::vector<HamState> states;
  std::vector<uint8_t> counts;
};

// The best path through one row: up to twelve states a pixel, the cheapest
// traced back from the row's end.
void SearchRow(const uint8_t* row, int32_t width, bool ham8, const std::vector<Rgb>& base, uint8_t* out,
               RowStates& kept, StateTable& table) {
  kept.states.resize(size_t(width) * size_t(kSearchStates));
  kept.counts.resize(size_t(width));
  const HamState start{base[0], 0, -1, 0};
  const int32_t bits = DataBits(ham8);
  HamState candidates[kMostCandidates];
  for (int32_t x = 0; x < width; ++x) {
    const uint8_t* p = row + size_t(x) * 4;
    const Rgb want = Opaque(p) ? Rgb{p[0], p[1], p[2]} : base[0];
    const HamState* previous = x == 0 ? &start : &kept.states[size_t(x - 1) * size_t(kSearchStates)];
    const size_t previousCount = x == 0 ? 1 : kept.counts[size_t(x - 1)];
    size_t count = 0;
    table.Clear();
    size_t first = 0, second = 0;
    int64_t firstDistance = INT64_MAX, secondDistance = INT64_MAX;
    for (size_t i = 0; i < base.size(); ++i) {
      const int64_t d = Distance(want, base[i]);
      if (d < firstDistance) {
        second = first;
        secondDistance = firstDistance;
        first = i;
        firstDistance = d;
      } else if (d < secondDistance) {
        second = i;
        secondDistance = d;
      }
    }
    size_t cheapest = 0;
    for (size_t i = 1; i < previousCount; ++i)
      if (previous[i].cost < previous[cheapest].cost) cheapest = i;
    const int64_t cost = previous[cheapest].cost;
    table.Add(candidates, count, base[first], cost + firstDistance, int32_t(cheapest), uint8_t(first));
    if (base.size() >= 2)
      table.Add(candidates, count, base[second], cost + secondDistance, int32_t(cheapest), uint8_t(second));
    // The modify steps towards `want` (ModifySteps) and their guns' errors,
    // the same for every previous state; a step's distance is the held
    // colour's errors on the two guns it keeps plus the new gun's.
    const int32_t rb = HamReduce(want.b, ham8), rr = HamReduce(want.r, ham8), rg = HamReduce(want.g, ham8);
    const uint8_t sb = HamShown(rb, ham8), sr = HamShown(rr, ham8), sg = HamShown(rg, ham8);
    const uint8_t vb = uint8_t(1 << bits | rb), vr = uint8_t(2 << bits | rr), vg = uint8_t(3 << bits | rg);
    auto square = [](int64_t d) { return d * d; };
    const int64_t newB = 2 * square(int64_t(want.b) - sb), newR = 3 * square(int64_t(want.r) - sr);
    const int64_t newG = 4 * square(int64_t(want.g) - sg);
    for (size_t i = 0; i < previousCount; ++i) {
      const Rgb held = previous[i].colour;
      const int64_t heldR = 3 * square(int64_t(want.r) - held.r), heldG = 4 * square(int64_t(want.g) - held.g);
      const int64_t heldB = 2 * square(int64_t(want.b) - held.b), at = previous[i].cost;
      table.Add(candidates, count, Rgb{held.r, held.g, sb}, at + heldR + heldG + newB, int32_t(i), vb);
      table.Add(candidates, count, Rgb{sr, held.g, held.b}, at + newR + heldG + heldB, int32_t(i), vr);
      table.Add(candidates, count, Rgb{held.r, sg, held.b}, at + heldR + newG + heldB, int32_t(i), vg);
    }
    HamState* keep = &kept.states[size_t(x) * size_t(kSearchStates)];
    if (count > size_t(kSearchStates)) {
      // The cheapest twelve, sorted as std::partial_sort sorts the states by
      // cost, but moving each state's cost and place as one word (a sort's
      // moves follow from its comparisons alone, which only see the cost).
      // A row's costs stay far below 2^56.
      uint64_t order[kMostCandidates];
      for (size_t i = 0; i < count; ++i) order[i] = uint64_t(candidates[i].cost) << 8 | i;
      std::partial_sort(order, order + kSearchStates, order + count,
                        [](uint64_t a, uint64_t b) { return a >> 8 < b >> 8; });
      count = size_t(kSearchStates);
      for (size_t i = 0; i < count; ++i) keep[i] = candidates[order[i] & 0xFF];
    } else {
      std::copy_n(candidates, count, keep);
    }
    kept.counts[size_t(x)] = uint8_t(count);
  }
  const HamState* last = &kept.states[size_t(width - 1) * size_t(kSearchStates)];
  int32_t index = 0;
  for (size_t i = 1; i < kept.counts[size_t(width - 1)]; ++i)
    if (last[i].cost < last[size_t(index)].cost) index = int32_t(i);
  for (int32_t x = width - 1; x >= 0; --x) {
    const HamState& s = kept.states[size_t(x) * size_t(kSearchStates) + size_t(index)];
    out[x] = s.value;
    index = s.parent;
  }
}

// One gun of a wanted colour with its gathered error, rounded and clamped.
uint8_t WithError(uint8_t gun, float error) { return uint8_t(std::clamp(std::lround(gun + error), 0L, 255L)); }

// Pixel by pixel from the left: the cheapest of the base colour and the three
// modify steps, with a look at the next pixel when searching, and the error
// spread Floyd-Steinberg fashion when dithering.
void GreedyRows(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                const std::vector<Rgb>& base, const HamOptions& options, std::vector<uint8_t>& out) {
  // Two rows of errors, one pixel wider on each side: pixel x at x + 1.
  std::vector<float> here(size_t(width + 2) * 3, 0.0f), below(size_t(width + 2) * 3, 0.0f);
  auto wanted = [&](const uint8_t* p, int32_t x) {
    if (!Opaque(p)) return base[0];
    if (!options.dither) return Rgb{p[0], p[1], p[2]};
    const float* e = &here[size_t(x + 1) * 3];
    return Rgb{WithError(p[0], e[0]), WithError(p[1], e[1]), WithError(p[2], e[2])};
  };
  for (int32_t y = 0; y < height; ++y) {
    if (y > 0) {
      std::swap(here, below);
      std::fill(below.begin(), below.end(), 0.0f);
    }
    const uint8_t* row = &rgba[size_t(y) * size_t(width) * 4];
    Rgb held = base[0];
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * 4;
      const Rgb want = wanted(p, x);
      struct Candidate {
        Rgb colour;
        uint8_t value;
        int64_t distance;
      };
      int64_t baseDistance = 0;
      const size_t nearest = NearestBase(base, want, baseDistance);
      std::array<Candidate, 4> candidates;
      candidates[0] = {base[nearest], uint8_t(nearest), baseDistance};
      const std::array<Modify, 3> steps = ModifySteps(held, want, ham8);
      for (size_t k = 0; k < 3; ++k) candidates[k + 1] = {steps[k].colour, steps[k].value, Distance(want, steps[k].colour)};
      const bool lookAhead = options.search && x + 1 < width;
      Rgb next;
      int64_t nextBase = 0;
      if (lookAhead) {
        next = wanted(p + 4, x + 1);
        NearestBase(base, next, nextBase);
      }
      size_t best = 0;
      int64_t bestTotal = INT64_MAX;
      for (size_t k = 0; k < 4; ++k) {
        const int64_t total =
            2 * candidates[k].distance + (lookAhead ? HamNextPixelCost(ham8, next, candidates[k].colour, nextBase) : 0);
        if (total < bestTotal) {
          bestTotal = total;
          best = k;
        }
      }
      out[size_t(y) * size_t(width) + size_t(x)] = candidates[best].value;
      held = candidates[best].colour;
      if (options.dither && Opaque(p)) {
        const int32_t e[3] = {std::clamp(int32_t(want.r) - held.r, -40, 40),
                              std::clamp(int32_t(want.g) - held.g, -40, 40),
                              std::clamp(int32_t(want.b) - held.b, -40, 40)};
        for (size_t g = 0; g < 3; ++g) {
          here[size_t(x + 2) * 3 + g] += float(e[g]) * 7.0f / 16.0f;
          below[size_t(x) * 3 + g] += float(e[g]) * 3.0f / 16.0f;
          below[size_t(x + 1) * 3 + g] += float(e[g]) * 5.0f / 16.0f;
          below[size_t(x + 2) * 3 + g] += float(e[g]) / 16.0f;
        }
      }
    }
  }
}

}  // namespace

int32_t HamReduce(int32_t gun, bool ham8) {
  gun = std::clamp(gun, 0, 255);
  return ham8 ? (gun * 63 + 127) / 255 : (gun * 15 + 127) / 255;
}

uint8_t HamShown(int32_t reduced, bool ham8) {
  return ham8 ? uint8_t(reduced * 4 + reduced / 16) : uint8_t(reduced * 17);
}

std::vector<Rgb> HamBasePalette(const std::vector<Rgb>& palette, bool ham8) {
  std::vector<Rgb> out(BaseCount(ham8), Rgb{});
  for (size_t i = 0; i < out.size() && i < palette.size(); ++i) out[i] = AtHamDepth(palette[i], ham8);
  return out;
}

std::vector<Rgb> QuantiseHamBase(const std::vector<uint8_t>& rgba, bool ham8) {
  std::vector<Rgb> out;
  for (const Rgb& c : MedianCutPalette(rgba, int32_t(BaseCount(ham8)))) {
    const Rgb snapped = AtHamDepth(c, ham8);
    if (std::find(out.begin(), out.end(), snapped) == out.end()) out.push_back(snapped);
  }
  std::stable_sort(out.begin(), out.end(), [](const Rgb& a, const Rgb& b) {
    return 3 * a.r + 6 * a.g + a.b < 3 * b.r + 6 * b.g + b.b;
  });
  if (out.empty()) out.push_back(Rgb{});
  if (out.size() > BaseCount(ham8)) out.resize(BaseCount(ham8));
  return out;
}

std::vector<Rgb> ChooseHamPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8) {
  const std::vector<Rgb> first = QuantiseHamBase(rgba, ham8);
  const size_t n = PixelCount(rgba, width, height);
  if (n == 0) return first;
  std::vector<uint8_t> decoded;
  const int64_t firstCost = HamCost(rgba, width, height, ham8, first, &decoded);
  // The pixels the first palette shows worst count more in the second cut.
  std::vector<uint8_t> sample;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &rgba[i * 4];
    if (!Opaque(p)) continue;
    const uint8_t* q = &decoded[i * 4];
    int64_t e = 0;
    for (size_t g = 0; g < 3; ++g) e += (int64_t(p[g]) - q[g]) * (int64_t(p[g]) - q[g]);
    const int32_t copies = (i % 4 == 0 ? 1 : 0) + (e > 2000 ? 4 : e > 500 ? 2 : e > 100 ? 1 : 0);
    for (int32_t k = 0; k < copies; ++k) sample.insert(sample.end(), p, p + 4);
  }
  if (sample.empty()) return first;
  std::vector<Rgb> second = QuantiseHamBase(sample, ham8);
  return HamCost(rgba, width, height, ham8, second) < firstCost ? second : first;
}

int64_t HamCost(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                const std::vector<Rgb>& base, std::vector<uint8_t>* decoded) {
  std::vector<Rgb> used = base;
  HamOptions options;
  options.search = true;
  options.dither = false;
  std::vector<uint8_t> shown = DecodeHam(EncodeHam(rgba, width, height, ham8, used, options), width, height, used, ham8);
  int64_t cost = 0;
  for (size_t i = 0; i < PixelCount(rgba, width, height) && i * 4 < shown.size(); ++i)
    if (Opaque(&rgba[i * 4]))
      cost += Distance(Rgb{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]},
                       Rgb{shown[i * 4], shown[i * 4 + 1], shown[i * 4 + 2]});
  if (decoded) *decoded = std::move(shown);
  return cost;
}

std::vector<uint8_t> EncodeHam(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                               std::vector<Rgb>& base, const HamOptions& options) {
  if (base.empty()) base = ChooseHamPalette(rgba, width, height, ham8);
  if (base.empty()) base.push_back(Rgb{});
  if (base.size() > BaseCount(ham8)) base.resize(BaseCount(ham8));
  const size_t n = PixelCount(rgba, width, height);
  if (n == 0) return {};
  std::vector<uint8_t> out(n);
  if (options.search && !options.dither) {
    RowStates kept;
    StateTable table;
    for (int32_t y = 0; y < height; ++y)
      SearchRow(&rgba[size_t(y) * size_t(width) * 4], width, ham8, base, &out[size_t(y) * size_t(width)], kept,
                table);
  } else {
    GreedyRows(rgba, width, height, ham8, base, options, out);
  }
  return out;
}

std::vector<uint8_t> DecodeHam(const std::vector<uint8_t>& values, int32_t width, int32_t height,
                               const std::vector<Rgb>& base, bool ham8) {
  const size_t n = size_t(std::max(0, width)) * size_t(std::max(0, height));
  if (values.size() < n) return {};
  const int32_t bits = DataBits(ham8), mask = (1 << bits) - 1;
  std::vector<uint8_t> out(n * 4);
  for (int32_t y = 0; y < height; ++y) {
    Rgb held = base.empty() ? Rgb{} : base[0];
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const int32_t control = values[i] >> bits & 3, data = values[i] & mask;
      if (control == 0)
        held = size_t(data) < base.size() ? base[size_t(data)] : Rgb{};
      else if (control == 1)
        held.b = HamShown(data, ham8);
      else if (control == 2)
        held.r = HamShown(data, ham8);
      else
        held.g = HamShown(data, ham8);
      out[i * 4] = held.r;
      out[i * 4 + 1] = held.g;
      out[i * 4 + 2] = held.b;
      out[i * 4 + 3] = 255;
    }
  }
  return out;
}

int64_t HamNextPixelCost(bool ham8, Rgb next, Rgb candidate, int64_t bestBaseCost) {
  int64_t cost = bestBaseCost;
  for (const Modify& m : ModifySteps(candidate, next, ham8)) cost = std::min(cost, Distance(next, m.colour));
  return cost;
}

void HamAddState(std::vector<HamState>& states, Rgb colour, int64_t cost, int32_t parent, uint8_t value) {
  for (HamState& s : states)
    if (s.colour == colour) {
      if (cost < s.cost) {
        s.cost = cost;
        s.parent = parent;
        s.value = value;
      }
      return;
    }
  states.push_back(HamState{colour, cost, parent, value});
}

size_t CountRgbaColours(const std::vector<uint8_t>& rgba) {
  std::unordered_set<uint32_t> seen;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] >= 128) seen.insert(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16);
  return seen.size();
}

}  // namespace qrl
