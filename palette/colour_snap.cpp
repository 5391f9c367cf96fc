#include "palette/colour_snap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "base/worker_pool.h"
#include "palette/colour_convert.h"

namespace qrl {
namespace {

// The picture's distinct colours are kept as one bit for each of the 2^24
// colours; a colour's place among them (its rank) is the count of bits before
// it: the running count up to its 64-bit word plus the bits below it there.
constexpr size_t kWords = (size_t(1) << 24) / 64;
constexpr size_t kPixelBlock = 16384;
// Pictures up to this many pixels are weighed pixel by pixel on the calling
// thread: marking colours would cost them more than it saves.
constexpr size_t kSmallPicture = 1024;

uint32_t Key(uint32_t pixel) { return pixel & 0xFFFFFFu; }

uint32_t Rank(const uint64_t* seen, const uint32_t* before, uint32_t key) {
  const uint32_t word = key >> 6;
  return before[word] + uint32_t(std::popcount(seen[word] & ((uint64_t(1) << (key & 63)) - 1)));
}

// The colours' L*a*b*, and their numbers in order of lightness.
struct Targets {
  std::vector<Lab> labs;
  std::vector<uint8_t> byLightness;
};

// The number of the colour nearest to `key` by CIEDE2000, the lowest number
// among equals. Colours are weighed outwards from the key's lightness, and a
// colour is skipped when its lightness term alone, which the difference can
// never be below, is past the best difference so far (with room for
// rounding): the answer is what weighing every colour in order gives.
uint8_t Nearest(uint32_t key, const Targets& targets) {
  const Lab lab = RgbToLab(RedOf(key), GreenOf(key), BlueOf(key));
  const std::vector<Lab>& labs = targets.labs;
  const std::vector<uint8_t>& order = targets.byLightness;
  double best = std::numeric_limits<double>::infinity();
  size_t number = 0;
  auto weigh = [&](size_t k) {
    const double lMean = (lab.l + labs[k].l) / 2.0;
    const double lOff = (lMean - 50.0) * (lMean - 50.0);
    const double lightnessTerm = std::fabs((labs[k].l - lab.l) / (1.0 + 0.015 * lOff / std::sqrt(20.0 + lOff)));
    if (lightnessTerm > best * (1.0 + 1e-9)) return;
    const double d = Ciede2000(lab, labs[k]);
    if (d < best || (d == best && k < number)) {
      best = d;
      number = k;
    }
  };
  // The first colour at least as light as the key, then both ways from it.
  size_t up = size_t(std::lower_bound(order.begin(), order.end(), lab.l,
                                      [&](uint8_t k, double l) { return labs[k].l < l; }) -
                     order.begin());
  size_t down = up;
  while (down > 0 || up < order.size()) {
    if (up < order.size() && (down == 0 || labs[order[up]].l - lab.l <= lab.l - labs[order[down - 1]].l))
      weigh(order[up++]);
    else
      weigh(order[--down]);
  }
  return uint8_t(number);
}

// Runs function(first, last) over [0, count) in blocks of `block` on the pool.
template <class F>
void ForBlocks(size_t count, size_t block, const F& function) {
  const int blocks = int((count + block - 1) / block);
  ParallelFor(blocks, 1, [&](int first, int last) {
    function(size_t(first) * block, std::min(count, size_t(last) * block));
  });
}

}  // namespace

bool SnapToColoursCiede2000(const uint32_t* pixels, size_t count, std::span<const Rgb> colours, uint8_t* numbers,
                            int32_t clearNumber) {
  if (colours.empty() || colours.size() > 256) return false;
  if (count == 0) return true;
  Targets targets;
  for (const Rgb c : colours) targets.labs.push_back(RgbToLab(c.r, c.g, c.b));
  for (size_t k = 0; k < colours.size(); ++k) targets.byLightness.push_back(uint8_t(k));
  std::stable_sort(targets.byLightness.begin(), targets.byLightness.end(),
                   [&](uint8_t x, uint8_t y) { return targets.labs[x].l < targets.labs[y].l; });
  const bool keepClear = clearNumber >= 0 && clearNumber <= 255;
  auto weighed = [&](uint32_t pixel) { return !keepClear || AlphaOf(pixel) != 0; };
  if (count <= kSmallPicture) {
    for (size_t i = 0; i < count; ++i)
      numbers[i] = weighed(pixels[i]) ? Nearest(Key(pixels[i]), targets) : uint8_t(clearNumber);
    return true;
  }

  // Which colours the picture holds, marked from every worker.
  std::vector<uint64_t> seen(kWords);
  ForBlocks(count, kPixelBlock, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i) {
      if (!weighed(pixels[i])) continue;
      const uint32_t key = Key(pixels[i]);
      const uint64_t bit = uint64_t(1) << (key & 63);
      std::atomic_ref<uint64_t> word(seen[key >> 6]);
      if (!(word.load(std::memory_order_relaxed) & bit)) word.fetch_or(bit, std::memory_order_relaxed);
    }
  });
  // The ParallelFor above has returned, so every mark is visible here.
  std::vector<uint32_t> before(kWords);
  uint32_t distinct = 0;
  for (size_t w = 0; w < kWords; ++w) {
    before[w] = distinct;
    distinct += uint32_t(std::popcount(seen[w]));
  }

  // The distinct colours in rank order, then the answer for each.
  std::vector<uint32_t> keys(distinct);
  ForBlocks(kWords, 4096, [&](size_t first, size_t last) {
    for (size_t w = first; w < last; ++w) {
      uint32_t* to = keys.data() + before[w];
      for (uint64_t bits = seen[w]; bits; bits &= bits - 1) *to++ = uint32_t(w * 64 + size_t(std::countr_zero(bits)));
    }
  });
  std::vector<uint8_t> answers(distinct);
  ForBlocks(distinct, 256, [&](size_t first, size_t last) {
    for (size_t r = first; r < last; ++r) answers[r] = Nearest(keys[r], targets);
  });

  ForBlocks(count, kPixelBlock, [&](size_t first, size_t last) {
    for (size_t i = first; i < last; ++i)
      numbers[i] =
          weighed(pixels[i]) ? answers[Rank(seen.data(), before.data(), Key(pixels[i]))] : uint8_t(clearNumber);
  });
  return true;
}

}  // namespace qrl
