#pragma once
// The pictures that tests build their cases on, shared by the tests of
// document/ and of every folder above it (paint/, commands/, render/, app/).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"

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

}  // namespace qrl::testing
