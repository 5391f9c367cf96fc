#pragma once
// The pictures that tests build their cases on, shared by the tests of
// document/ and of every folder above it (paint/, commands/, render/, app/).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "machines/builtin_systems.h"

namespace qrl::testing {

// A screen mode of w x h pixels showing `colours` colours at once, named
// `name`; everything else as a fresh ScreenMode has it.
inline ScreenMode TestMode(int w, int h, int colours = 256, std::string name = {}) {
  ScreenMode mode;
  mode.name = std::move(name);
  mode.width = w;
  mode.height = h;
  mode.maxColours = colours;
  return mode;
}

// A fresh picture in TestMode(w, h, colours, name) on a bare machine: what
// MakeDocument gives (one layer of see-through pixels, the mode's palette).
inline std::unique_ptr<Document> BlankPicture(int w, int h, int colours = 256, std::string name = {}) {
  return MakeDocument(SystemProfile{}, TestMode(w, h, colours, std::move(name)));
}

// A palette picture of the given size and colours with `layers` layers, every
// pixel see-through, and no unsaved changes.
// 16 colours: colour n is (16n, 16n, 16n).
inline std::vector<Rgb> SixteenGreys() {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
  return colours;
}

inline std::unique_ptr<Document> PalettePicture(int w, int h, std::vector<Rgb> colours, int layers = 1,
                                                uint8_t seeThrough = 0) {
  auto d = BlankPicture(w, h);
  d->palettes[0].colours = std::move(colours);
  d->seeThrough = seeThrough;
  d->layers[0].pixels.assign(d->PixelCount(), seeThrough);
  while (int(d->layers.size()) < layers) d->AddLayer("");
  d->changed = false;
  return d;
}

// A true-colour photo-like picture of w x h: smooth gradients (red across,
// green down, blue along the diagonal and a soft bright disc) with a little
// noise from a fixed seed, so that it holds many thousands of colours and no
// flat areas. The same seed gives the same picture.
inline std::unique_ptr<Document> PhotoPicture(int w, int h, uint32_t seed = 19) {
  auto d = BlankPicture(w, h);
  d->colourMode = ColourMode::TrueColour;
  std::vector<uint32_t>& rgba = d->layers[0].rgba;
  rgba.resize(d->PixelCount());
  const double cx = w * 0.7, cy = h * 0.3, radius = std::max(1.0, std::min(w, h) * 0.25);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 28) - 8;
      const double dx = (x - cx) / radius, dy = (y - cy) / radius, glow = std::max(0.0, 1.0 - (dx * dx + dy * dy));
      const double fx = double(x) / std::max(1, w - 1), fy = double(y) / std::max(1, h - 1);
      const auto channel = [&](double v) { return uint8_t(std::clamp(int(v) + noise, 0, 255)); };
      rgba[size_t(y) * size_t(w) + size_t(x)] =
          PackRgba(channel(30 + 170 * fx + 60 * glow), channel(40 + 150 * fy + 50 * glow),
                   channel(200 - 120 * (fx + fy) / 2 + 40 * glow), 255);
    }
  d->changed = false;
  return d;
}

// A true-colour landscape of w x h with the traits of a photo at any size: a
// smooth sky, rolling hills, a soft-edged sun, a saturated red ellipse and a
// shaded blue ball (shapes whose edges a dither must not smear), and fine
// noise from a fixed seed.
inline std::unique_ptr<Document> LandscapePicture(int w, int h, uint32_t seed = 19) {
  auto d = BlankPicture(w, h);
  d->colourMode = ColourMode::TrueColour;
  std::vector<uint32_t>& rgba = d->layers[0].rgba;
  rgba.resize(d->PixelCount());
  const double sx = 120.0 / std::max(1, w), sy = 80.0 / std::max(1, h);  // drawn on a 120 x 80 plan
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double px = x * sx, py = y * sy, t = py / 80;
      double r = 90 + 100 * t, g = 140 + 60 * t, b = 235 - 80 * t;  // sky
      const double hill = 48 + 9 * std::sin(px / 11.0) + 4 * std::sin(px / 3.7);
      if (py > hill) {
        const double k = (py - hill) / (80 - hill);
        r = 40 + 90 * k, g = 110 + 40 * std::sin(px / 7.0), b = 30 + 20 * k;
      }
      const double sun = std::hypot(px - 88, py - 20);
      if (sun < 11) {
        const double s = std::min(1.0, (11 - sun) / 3);
        r += (255 - r) * s, g += (220 - g) * s, b += (90 - b) * s;
      }
      const double ex = (px - 30) / 16, ey = (py - 58) / 9;
      if (ex * ex + ey * ey < 1) r = 210 - 40 * ey, g = 30, b = 40;
      const double bx = (px - 62) / 10, by = (py - 30) / 10;
      if (bx * bx + by * by < 1) {
        const double light = std::clamp(0.35 + 0.65 * std::sqrt(std::max(0.0, 1 - bx * bx - by * by)) - 0.3 * (bx + by),
                                        0.0, 1.0);
        r = 20 + 60 * light, g = 60 + 100 * light, b = 90 + 165 * light;
      }
      seed = seed * 1664525u + 1013904223u;
      const double noise = double(seed >> 24) / 255.0 * 18 - 9;
      const auto channel = [&](double v) { return uint8_t(std::clamp(int(v + noise), 0, 255)); };
      rgba[size_t(y) * size_t(w) + size_t(x)] = PackRgba(channel(r), channel(g), channel(b), 255);
    }
  d->changed = false;
  return d;
}

// A white (colour 7) picture of w x h on the second built-in machine, whose
// screen has colour cells of 8 x 8, two colours each.
inline std::unique_ptr<Document> CellPicture(int32_t w, int32_t h) {
  const SystemProfile& machine = BuiltInSystems()[1];
  ScreenMode mode = machine.modes[0];
  mode.width = w;
  mode.height = h;
  auto d = MakeDocument(machine, mode);
  d->layers[0].pixels.assign(size_t(w) * size_t(h), 7);
  return d;
}

}  // namespace qrl::testing
