// Hold-And-Modify encoding and decoding.
#include "machines/ham.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace qrl {

namespace {

int32_t BaseCount(bool ham8) { return ham8 ? 64 : 16; }

// A gun set by a modify step: HAM6 takes 4 bits (expanded to 8), HAM8 sets
// the upper 6 bits and keeps the lower 2 of the colour held.
uint8_t Modified(uint8_t held, int32_t data, bool ham8) {
  return ham8 ? uint8_t((data << 2) | (held & 3)) : uint8_t(data * 17);
}

int32_t DataFor(int32_t gun, bool ham8) {
  gun = std::clamp(gun, 0, 255);
  return ham8 ? gun >> 2 : (gun + 8) / 17;
}

int64_t Distance(int32_t r0, int32_t g0, int32_t b0, const Rgb& c) {
  const int64_t dr = r0 - c.r, dg = g0 - c.g, db = b0 - c.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

Rgb Snap(Rgb c, bool ham8) {
  if (ham8) return c;
  auto s = [](uint8_t v) { return uint8_t((v + 8) / 17 * 17); };
  return Rgb{s(c.r), s(c.g), s(c.b)};
}

}  // namespace

std::vector<Rgb> HamBasePalette(const std::vector<Rgb>& palette, bool ham8) {
  std::vector<Rgb> out;
  for (size_t i = 0; i < palette.size() && out.size() < size_t(BaseCount(ham8)); ++i) out.push_back(Snap(palette[i], ham8));
  return out;
}

std::vector<Rgb> ChooseHamPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8) {
  const size_t n = size_t(std::max(0, width)) * size_t(std::max(0, height));
  if (rgba.size() < n * 4) return {};
  // Colours whose left neighbour differs in more than one gun are the ones
  // modifying reaches least well: they are counted, at HAM6's steps.
  std::unordered_map<uint32_t, uint32_t> counts;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      if (p[3] < 128) continue;
      const Rgb c = Snap(Rgb{p[0], p[1], p[2]}, false);
      int32_t changed = 3;
      if (x > 0) {
        const uint8_t* q = p - 4;
        const Rgb l = Snap(Rgb{q[0], q[1], q[2]}, false);
        changed = (l.r != c.r) + (l.g != c.g) + (l.b != c.b);
      }
      counts[uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16] += changed >= 2 ? 4 : 1;
    }
  std::vector<std::pair<uint32_t, uint32_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<Rgb> out;
  for (size_t i = 0; i < sorted.size() && out.size() < size_t(BaseCount(ham8)); ++i)
    out.push_back(Rgb{uint8_t(sorted[i].first), uint8_t(sorted[i].first >> 8), uint8_t(sorted[i].first >> 16)});
  return out;
}

std::vector<uint8_t> EncodeHam(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                               std::vector<Rgb> base, const HamOptions& options) {
  const size_t n = size_t(std::max(0, width)) * size_t(std::max(0, height));
  if (width < 1 || height < 1 || rgba.size() < n * 4) return {};
  if (base.empty()) base = ChooseHamPalette(rgba, width, height, ham8);
  if (base.empty()) base.push_back(Rgb{});
  const int32_t shift = ham8 ? 6 : 4;
  std::vector<uint8_t> out(n);
  // Error carried for dithering: this row and the next, three guns a pixel.
  std::vector<int32_t> err(size_t(width + 2) * 3 * 2, 0);
  for (int32_t y = 0; y < height; ++y) {
    int32_t* here = &err[size_t(y % 2) * (width + 2) * 3];
    int32_t* next = &err[size_t((y + 1) % 2) * (width + 2) * 3];
    std::fill(next, next + (width + 2) * 3, 0);
    Rgb held = base[0];
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      int32_t want[3] = {p[0], p[1], p[2]};
      if (options.dither)
        for (int32_t g = 0; g < 3; ++g) want[g] = std::clamp(want[g] + here[(x + 1) * 3 + g] / 16, 0, 255);
      uint8_t best = 0;
      Rgb shown = base[0];
      int64_t bestDistance = INT64_MAX;
      for (size_t i = 0; i < base.size(); ++i) {
        const int64_t d = Distance(want[0], want[1], want[2], base[i]);
        if (d < bestDistance) {
          bestDistance = d;
          best = uint8_t(i);
          shown = base[i];
        }
      }
      if (!(options.first && x == 0)) {
        // Control 1 modifies blue, 2 red, 3 green.
        const int32_t guns[3] = {2, 0, 1};
        for (int32_t control = 1; control <= 3; ++control) {
          const int32_t gun = guns[control - 1];
          const int32_t data = DataFor(want[gun], ham8);
          Rgb c = held;
          uint8_t* target = gun == 0 ? &c.r : gun == 1 ? &c.g : &c.b;
          *target = Modified(*target, data, ham8);
          const int64_t d = Distance(want[0], want[1], want[2], c);
          if (d < bestDistance) {
            bestDistance = d;
            best = uint8_t(control << shift | data);
            shown = c;
          }
        }
      }
      out[size_t(y) * width + x] = best;
      held = shown;
      if (options.dither) {
        const int32_t e[3] = {want[0] - shown.r, want[1] - shown.g, want[2] - shown.b};
        for (int32_t g = 0; g < 3; ++g) {
          here[(x + 2) * 3 + g] += e[g] * 7;
          next[x * 3 + g] += e[g] * 3;
          next[(x + 1) * 3 + g] += e[g] * 5;
          next[(x + 2) * 3 + g] += e[g];
        }
      }
    }
  }
  return out;
}

std::vector<uint8_t> DecodeHam(const std::vector<uint8_t>& values, int32_t width, int32_t height,
                               const std::vector<Rgb>& base, bool ham8) {
  const size_t n = size_t(std::max(0, width)) * size_t(std::max(0, height));
  if (values.size() < n) return {};
  const int32_t shift = ham8 ? 6 : 4, mask = (1 << shift) - 1;
  std::vector<uint8_t> out(n * 4);
  const Rgb first = base.empty() ? Rgb{} : base[0];
  for (int32_t y = 0; y < height; ++y) {
    Rgb held = first;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const int32_t control = values[i] >> shift & 3, data = values[i] & mask;
      if (control == 0)
        held = size_t(data) < base.size() ? base[size_t(data)] : first;
      else if (control == 1)
        held.b = Modified(held.b, data, ham8);
      else if (control == 2)
        held.r = Modified(held.r, data, ham8);
      else
        held.g = Modified(held.g, data, ham8);
      out[i * 4] = held.r;
      out[i * 4 + 1] = held.g;
      out[i * 4 + 2] = held.b;
      out[i * 4 + 3] = 255;
    }
  }
  return out;
}

size_t CountOpaqueColours(const std::vector<uint8_t>& rgba) {
  std::unordered_set<uint32_t> seen;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    if (rgba[i + 3] >= 128) seen.insert(uint32_t(rgba[i]) | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]) << 16);
  return seen.size();
}

}  // namespace qrl
