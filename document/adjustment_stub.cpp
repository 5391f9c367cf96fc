/*
 * Recolours palettes and 32-bit pixels, blurs pixels, fits float pixels to palette numbers and
 * reduces samples to a few colours. FilterColours holds the colour maths and may leave values
 * outside 0..255; FilterLayerPixels and FilterRgbaPixels turn bytes into floats, call it, and
 * round back through ToByte. FitRgbToPalette and MergeAlikeColours both choose colours by the
 * weighted Distance. Results go into the caller's vectors and no changeable state outlives a call.
 * Only the fit without error diffusion is shared out through ParallelFor.
 */
#include "document/adjustment_stub.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/worker_pool.h"

namespace qrl::stub {

namespace {

float Clamp255(float v) { return std::clamp(v, 0.0f, 255.0f); }

uint8_t ToByte(float v) {
  // Written as a negated test so that NaN also lands on 0 and never reaches the cast, which is
  // undefined for it.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  // Adding a half before truncating rounds to nearest: 84.5 becomes 85. The tests above keep the
  // sum below 256.
  return uint8_t(v + 0.5f);
}

Rgbf ToFloat(Rgb c) { return Rgbf{float(c.r), float(c.g), float(c.b)}; }

// Squared distance with green weighted most and blue least. For inputs in 0..255 the largest
// result is 9 * 65025 = 585225, so int32_t is ample.
int32_t Distance(int32_t r0, int32_t g0, int32_t b0, Rgb c) {
  int32_t dr = r0 - c.r, dg = g0 - c.g, db = b0 - c.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

template <class F>
void EachGun(Rgbf& c, F f) {
  c.r = f(c.r);
  c.g = f(c.g);
  c.b = f(c.b);
}

bool IsBlur(int32_t kind) { return kind == 7; }

}  // namespace

void FilterColours(const FilterSettings& s, std::vector<Rgbf>& colours) {
  std::vector<Rgbf> before;
  const float mix = std::clamp(s.mix, 0.0f, 1.0f);
  // The originals are copied only when they will be blended back in; at a full mix the filtered
  // values stand as they are.
  if (mix < 1.0f) before = colours;
  switch (s.kind) {
    case 0: {  // Brightness and contrast
      const float offset = s.a * 2.55f;
      // Contrast -100 gives factor 0, which flattens everything to mid-grey 127.5; 0 gives 1 and
      // 100 gives 2.
      const float factor = (std::clamp(s.b, -100.0f, 100.0f) + 100.0f) / 100.0f;
      const float gamma = std::clamp(s.c, 0.1f, 10.0f);
      for (Rgbf& c : colours)
        EachGun(c, [&](float v) {
          // Contrast pivots on mid-grey, then brightness shifts the result. The clamp must come
          // before pow, since a negative base with a fractional exponent yields NaN.
          float t = Clamp255((v - 127.5f) * factor + 127.5f + offset);
          return std::pow(t / 255.0f, 1.0f / gamma) * 255.0f;
        });
      break;
    }
    case 2:  // Colour balance
      for (Rgbf& c : colours) {
        // A setting of 100 adds 127.5. Nothing is clamped here, so the mix below sees the full
        // shift and ToByte cuts off the excess later.
        c.r += s.a * 1.275f;
        c.g += s.b * 1.275f;
        c.b += s.c * 1.275f;
      }
      break;
    case 3: {  // Posterise
      // The lower bound of 2 keeps levels - 1, the divisor below, from being 0. With 4 levels, 100
      // scales to 1.18, rounds to step 1 and comes back as 85.
      const float levels = float(std::clamp(s.n, 2, 64));
      for (Rgbf& c : colours)
        EachGun(c, [&](float v) { return std::round(Clamp255(v) / 255.0f * (levels - 1)) / (levels - 1) * 255.0f; });
      break;
    }
    case 4:  // Invert
      for (Rgbf& c : colours) EachGun(c, [](float v) { return 255.0f - v; });
      break;
    case 5:  // Greyscale
      for (Rgbf& c : colours) {
        // The weights add up to 1, so greys keep their value and white stays at 255.
        float y = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
        c = Rgbf{y, y, y};
      }
      break;
    default:
      break;
  }
  if (mix < 1.0f) {
    for (size_t i = 0; i < colours.size(); ++i) {
      // Moves from the old value towards the filtered one: 100 filtered to 200 at mix 0.25 gives
      // 125.
      colours[i].r = (colours[i].r - before[i].r) * mix + before[i].r;
      colours[i].g = (colours[i].g - before[i].g) * mix + before[i].g;
      colours[i].b = (colours[i].b - before[i].b) * mix + before[i].b;
    }
  }
}

void FilterLayerPixels(std::vector<Rgb>& out, const std::vector<Rgb>& colours, const FilterSettings& s,
                       int32_t seeThrough) {
  // Starting from a full copy means that each entry skipped below, and every entry for a kind that
  // is not colour-only, keeps its input colour.
  out = colours;
  if (!qrl::FilterIsColourOnly(s.kind)) return;
  std::vector<Rgbf> f(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) f[i] = ToFloat(colours[i]);
  FilterColours(s, f);
  // The ends may come in either order: first 9 and last 4 cover 4..9, both included.
  int32_t lo = std::min(s.first, s.last), hi = std::max(s.first, s.last);
  for (size_t i = 0; i < colours.size(); ++i) {
    if (int32_t(i) == seeThrough) continue;
    if (s.range && (int32_t(i) < lo || int32_t(i) > hi)) continue;
    out[i] = Rgb{ToByte(f[i].r), ToByte(f[i].g), ToByte(f[i].b)};
  }
}

void FilterRgbaPixels(std::vector<uint32_t>& pixels, int32_t width, int32_t height, const FilterSettings& s) {
  if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height)) return;
  auto opaque = [](uint32_t p) { return AlphaOf(p) >= 128; };
  auto write = [](uint32_t& p, const Rgbf& c) { p = PackRgba(ToByte(c.r), ToByte(c.g), ToByte(c.b), AlphaOf(p)); };

  if (qrl::FilterIsColourOnly(s.kind)) {
    std::vector<Rgbf> row(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
      uint32_t* p = pixels.data() + size_t(y) * width;
      for (int32_t x = 0; x < width; ++x) row[x] = Rgbf{float(RedOf(p[x])), float(GreenOf(p[x])), float(BlueOf(p[x]))};
      // Transparent pixels go through the maths too, but their results are dropped below, so the
      // row keeps a plain one-to-one index with x.
      FilterColours(s, row);
      for (int32_t x = 0; x < width; ++x)
        if (opaque(p[x])) write(p[x], row[x]);
    }
    return;
  }
  if (!IsBlur(s.kind)) return;

  // A separable box blur in which only opaque pixels take part.
  const int32_t radius = std::max(1, int32_t(std::ceil(s.a)));
  const size_t n = pixels.size();
  // Colour sums and the number of contributing pixels are blurred side by side and divided only at
  // the end. A lone opaque pixel of value 200 among transparent ones therefore stays 200 instead
  // of darkening.
  std::vector<float> sum(n * 3, 0.0f), weight(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    if (!opaque(pixels[i])) continue;
    sum[i * 3] = RedOf(pixels[i]);
    sum[i * 3 + 1] = GreenOf(pixels[i]);
    sum[i * 3 + 2] = BlueOf(pixels[i]);
    weight[i] = 1.0f;
  }
  auto pass = [&](bool across) {
    std::vector<float> s2(n * 3, 0.0f), w2(n, 0.0f);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        size_t o = size_t(y) * width + x;
        for (int32_t k = -radius; k <= radius; ++k) {
          int32_t xx = across ? x + k : x, yy = across ? y : y + k;
          // Neighbours outside the picture add neither colour nor weight, so borders do not fade.
          if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
          size_t i = size_t(yy) * width + xx;
          s2[o * 3] += sum[i * 3];
          s2[o * 3 + 1] += sum[i * 3 + 1];
          s2[o * 3 + 2] += sum[i * 3 + 2];
          w2[o] += weight[i];
        }
      }
    // The second pass must read the finished output of the first; writing into the source during a
    // pass would blur values already blurred.
    sum.swap(s2);
    weight.swap(w2);
  };
  pass(true);
  pass(false);
  std::vector<Rgbf> blurred(n);
  for (size_t i = 0; i < n; ++i)
    if (weight[i] > 0) blurred[i] = Rgbf{sum[i * 3] / weight[i], sum[i * 3 + 1] / weight[i], sum[i * 3 + 2] / weight[i]};
  const float mix = std::clamp(s.mix, 0.0f, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    if (!opaque(pixels[i])) continue;
    Rgbf c = blurred[i];
    if (mix < 1.0f) {
      Rgbf u{float(RedOf(pixels[i])), float(GreenOf(pixels[i])), float(BlueOf(pixels[i]))};
      c = Rgbf{(c.r - u.r) * mix + u.r, (c.g - u.g) * mix + u.g, (c.b - u.b) * mix + u.b};
    }
    write(pixels[i], c);
  }
}

void FitRgbToPalette(const std::vector<float>& rgb, const std::vector<uint8_t>& mask, int32_t width,
                     int32_t height, const std::vector<Rgb>& palette, uint8_t skip, DitherKind dither,
                     float strength, std::vector<uint8_t>& out) {
  const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  // Filling with skip first gives the early return below and the masked pixels their answer.
  out.assign(count, skip);
  std::vector<int32_t> candidates;
  // Stops at 256 entries because the answers are stored as bytes.
  for (int32_t i = 0; i < int32_t(std::min<size_t>(palette.size(), 256)); ++i)
    if (i != skip || palette.size() == 1) candidates.push_back(i);
  if (candidates.empty() || rgb.size() < count * 3 || mask.size() < count) return;
  strength = std::clamp(strength, 0.0f, 1.0f);
  const float amplitude =
      255.0f / std::cbrt(float(std::max<size_t>(candidates.size(), 2))) * strength;
  static const int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

  auto nearest = [&](float r, float g, float b) {
    int32_t ri = int32_t(Clamp255(r) + 0.5f), gi = int32_t(Clamp255(g) + 0.5f), bi = int32_t(Clamp255(b) + 0.5f);
    int32_t best = candidates[0], bestDistance = std::numeric_limits<int32_t>::max();
    for (int32_t c : candidates) {
      int32_t d = Distance(ri, gi, bi, palette[c]);
      // The strict comparison over ascending candidates gives ties to the lower number, which also
      // makes stopping at distance 0 correct.
      if (d < bestDistance) {
        bestDistance = d;
        best = c;
        if (d == 0) break;
      }
    }
    return best;
  };

  const bool diffuse = dither == DitherKind::FloydSteinberg || dither == DitherKind::Atkinson;
  if (!diffuse) {
    ParallelFor(height, 16, [&](int first, int last) {
      // Pictures repeat their colours: remember the last answers by rounded colour.
      constexpr size_t kSlots = 4096;
      // Each call of the lambda has its own cache, so threads share none. Real keys use 24 bits
      // and cannot equal the empty mark.
      std::vector<uint32_t> keys(kSlots, 0xFFFFFFFFu);
      std::vector<uint8_t> answers(kSlots, 0);
      for (int32_t y = first; y < last; ++y)
        for (int32_t x = 0; x < width; ++x) {
          size_t i = size_t(y) * width + x;
          if (!mask[i]) continue;
          float offset = 0.0f;
          // The thresholds are centred on zero: cell 0 gives -0.46875 and cell 15 gives +0.46875
          // times the amplitude.
          if (dither == DitherKind::Ordered) offset = ((kBayer[y & 3][x & 3] + 0.5f) * 0.0625f - 0.5f) * amplitude;
          const float r = rgb[i * 3] + offset, g = rgb[i * 3 + 1] + offset, b = rgb[i * 3 + 2] + offset;
          // Must round exactly as nearest does, so that equal keys have equal answers and a cached
          // one is exact.
          const uint32_t key = uint32_t(Clamp255(r) + 0.5f) << 16 | uint32_t(Clamp255(g) + 0.5f) << 8 |
                               uint32_t(Clamp255(b) + 0.5f);
          // The product wraps at 32 bits and the shift leaves the top 12, which matches 4096
          // slots; change both together. Colliding keys just replace each other.
          const size_t slot = (key * 2654435761u) >> 20;
          if (keys[slot] != key) {
            keys[slot] = key;
            answers[slot] = uint8_t(nearest(r, g, b));
          }
          out[i] = answers[slot];
        }
    });
    return;
  }

  struct Target {
    int32_t dx, dy;
    float weight;
  };
  // Every target lies to the right or on a lower row, so error reaches only pixels not yet
  // visited. This order dependence is why diffusion runs on one thread.
  static const Target kFloyd[] = {{1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
  // Six eighths of the error are passed on and the remaining quarter is dropped.
  static const Target kAtkinson[] = {{1, 0, 0.125f},  {2, 0, 0.125f}, {-1, 1, 0.125f},
                                     {0, 1, 0.125f},  {1, 1, 0.125f}, {0, 2, 0.125f}};
  const Target* targets = dither == DitherKind::FloydSteinberg ? kFloyd : kAtkinson;
  const int32_t targetCount = dither == DitherKind::FloydSteinberg ? 4 : 6;
  std::vector<float> error(count * 3, 0.0f);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      size_t i = size_t(y) * width + x;
      if (!mask[i]) continue;
      float v[3] = {rgb[i * 3] + error[i * 3], rgb[i * 3 + 1] + error[i * 3 + 1], rgb[i * 3 + 2] + error[i * 3 + 2]};
      int32_t n = nearest(v[0], v[1], v[2]);
      out[i] = uint8_t(n);
      const Rgb& p = palette[n];
      // With black and white only, grey 100 becomes black and leaves an error of 100; under
      // Floyd-Steinberg at full strength the right neighbour receives 43.75.
      float e[3] = {(v[0] - p.r) * strength, (v[1] - p.g) * strength, (v[2] - p.b) * strength};
      for (int32_t t = 0; t < targetCount; ++t) {
        int32_t tx = x + targets[t].dx, ty = y + targets[t].dy;
        if (tx < 0 || tx >= width || ty >= height) continue;
        size_t j = size_t(ty) * width + tx;
        for (int32_t k = 0; k < 3; ++k) error[j * 3 + k] += e[k] * targets[t].weight;
      }
    }
}

bool MergeAlikeColours(const std::vector<uint8_t>& samples, int32_t maxColours, ColourReduction& out) {
  maxColours = std::clamp(maxColours, 1, 256);
  out = ColourReduction{};
  struct Entry {
    uint32_t key;
    uint64_t count;
  };
  std::vector<Entry> entries;
  std::unordered_map<uint32_t, size_t> seen;
  for (size_t i = 0; i + 3 < samples.size(); i += 4) {
    uint32_t key = uint32_t(samples[i]) << 16 | uint32_t(samples[i + 1]) << 8 | samples[i + 2];
    // The map holds each key's position in entries. Those positions are valid only until the sorts
    // below, after which the map is not used.
    auto [it, fresh] = seen.try_emplace(key, entries.size());
    if (fresh) entries.push_back({key, 0});
    ++entries[it->second].count;
  }
  auto rgbOf = [](uint32_t key) { return Rgb{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}; };
  if (entries.size() <= size_t(maxColours)) {
    for (size_t i = 0; i < entries.size(); ++i) {
      out.colours.push_back(rgbOf(entries[i].key));
      out.index[entries[i].key] = int32_t(i);
    }
    return true;
  }

  // Median cut: split the box with the widest spread of colours at the median
  // of its pixels along that gun, until there are enough boxes.
  struct Box {
    // A half-open range of entries; the boxes together cover the whole list without overlap.
    size_t begin, end;
  };
  auto gun = [](uint32_t key, int32_t g) { return int32_t((key >> (16 - 8 * g)) & 0xFF); };
  auto spread = [&](const Box& b, int32_t& which) {
    int32_t best = -1;
    for (int32_t g = 0; g < 3; ++g) {
      int32_t lo = 255, hi = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, gun(entries[i].key, g));
        hi = std::max(hi, gun(entries[i].key, g));
      }
      if (hi - lo > best) {
        best = hi - lo;
        which = g;
      }
    }
    return best;
  };
  std::vector<Box> boxes{{0, entries.size()}};
  while (boxes.size() < size_t(maxColours)) {
    int32_t bestBox = -1, bestSpread = 0, bestGun = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].end - boxes[b].begin < 2) continue;
      int32_t g = 0, s = spread(boxes[b], g);
      if (s > bestSpread) {
        bestSpread = s;
        bestBox = int32_t(b);
        bestGun = g;
      }
    }
    if (bestBox < 0) break;
    // A copy, because the slot is overwritten below while the old end is still needed. Sorting
    // within this range leaves the other boxes intact.
    Box box = boxes[bestBox];
    std::sort(entries.begin() + box.begin, entries.begin() + box.end,
              [&](const Entry& a, const Entry& b) { return gun(a.key, bestGun) < gun(b.key, bestGun); });
    uint64_t total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += entries[i].count;
    uint64_t half = 0;
    size_t cut = box.begin + 1;
    // Stopping before the last entry leaves both halves non-empty. Counts 5, 1, 1 cut after the
    // first, since 5 * 2 >= 7.
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      half += entries[i].count;
      cut = i + 1;
      if (half * 2 >= total) break;
    }
    boxes[bestBox] = Box{box.begin, cut};
    boxes.push_back(Box{cut, box.end});
  }
  for (const Box& b : boxes) {
    uint64_t sum[3] = {0, 0, 0}, total = 0;
    for (size_t i = b.begin; i < b.end; ++i) {
      for (int32_t g = 0; g < 3; ++g) sum[g] += uint64_t(gun(entries[i].key, g)) * entries[i].count;
      total += entries[i].count;
    }
    // The mean is weighted by pixel count and rounded by adding half the total: three pixels of 10
    // and one of 20 give (50 + 2) / 4 = 13. No box is empty, so total is never 0.
    out.colours.push_back(Rgb{uint8_t((sum[0] + total / 2) / total), uint8_t((sum[1] + total / 2) / total),
                              uint8_t((sum[2] + total / 2) / total)});
  }
  // Each colour goes to the nearest mean, which need not be that of its own box; ties take the
  // lower number.
  for (const Entry& e : entries) {
    Rgb c = rgbOf(e.key);
    int32_t best = 0, bestDistance = std::numeric_limits<int32_t>::max();
    for (size_t k = 0; k < out.colours.size(); ++k) {
      int32_t d = Distance(c.r, c.g, c.b, out.colours[k]);
      if (d < bestDistance) {
        bestDistance = d;
        best = int32_t(k);
      }
    }
    out.index[e.key] = best;
  }
  return true;
}

}  // namespace qrl::stub
