#include "machines/system_profile.h"

#include <algorithm>

namespace qrl {

// First cut: the full colour arithmetic of the machines (bit reduction, HSV
// levels, naming) lives with the machines' own work; what a new document
// needs is here.

std::string SystemProfile::FullName() const { return group.empty() ? name : group + " " + name; }

std::string SystemProfile::DescribeColours() const {
  return "a fixed table of " + std::to_string(table.size()) + " colours";
}

int32_t SystemProfile::ColoursForMode(const ScreenMode& mode) const {
  int32_t n = std::clamp(mode.maxColours, 2, 256);
  if (model == ColourModel::Table && !table.empty()) n = std::min<int32_t>(n, int32_t(table.size()));
  return n;
}

int32_t SystemProfile::NearestTableIndex(Rgb c) const {
  int32_t best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    long dr = long(table[i].r) - c.r, dg = long(table[i].g) - c.g, db = long(table[i].b) - c.b;
    long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || d < bestDistance) { bestDistance = d; best = int32_t(i); }
  }
  return best;
}

std::vector<Rgb> SystemProfile::StartPalette(int32_t n) const {
  n = std::clamp(n, 1, 256);
  std::vector<Rgb> out;
  if (model == ColourModel::Table && !table.empty()) {
    int32_t t = int32_t(table.size());
    if (n >= t) return table;
    for (int32_t i = 0; i < n; ++i)
      out.push_back(table[n == 1 ? 0 : (i * (t - 1) + (n - 1) / 2) / (n - 1)]);
    return out;
  }
  static const uint32_t kStandard[16] = {0x000000, 0xFFFFFF, 0x888888, 0x444444, 0xBBBBBB, 0xCC2222,
                                         0xEE8833, 0xEEDD44, 0x44AA33, 0x225522, 0x33AADD, 0x2244AA,
                                         0x663399, 0xDD66AA, 0x885533, 0xEEBB99};
  for (int32_t i = 0; i < n; ++i) {
    Rgb c;
    if (n == 256) {
      c = {uint8_t(((i / 32) * 255 + 3) / 7), uint8_t((((i / 4) % 8) * 255 + 3) / 7),
           uint8_t(((i % 4) * 255 + 1) / 3)};
    } else if (i < 16) {
      c = {uint8_t(kStandard[i] >> 16), uint8_t(kStandard[i] >> 8), uint8_t(kStandard[i])};
    } else {
      uint8_t g = n == 17 ? 128 : uint8_t(255 * (i - 16) / (n - 17));
      c = {g, g, g};
    }
    out.push_back(SnapToSystemColour(*this, c));
  }
  return out;
}

ScreenMode StandardScreenMode() {
  ScreenMode m;
  m.name = "Standard";
  m.maxColours = 16;
  return m;
}

Rgb SnapToSystemColour(const SystemProfile& system, Rgb colour) {
  if (system.model == ColourModel::Table) {
    if (system.table.empty()) return colour;
    return system.table[system.NearestTableIndex(colour)];
  }
  if (system.model == ColourModel::Bits) {
    auto snap = [](uint8_t v, int32_t n) -> uint8_t {
      if (n >= 8) return v;
      int32_t max = (1 << n) - 1;
      int32_t level = (v * max + 127) / 255;
      return uint8_t((level * 255 + max / 2) / max);
    };
    return {snap(colour.r, system.RedBits()), snap(colour.g, system.GreenBits()),
            snap(colour.b, system.BlueBits())};
  }
  return colour;
}

}  // namespace qrl
