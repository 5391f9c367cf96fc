#pragma once
// Small pictures that the document tests build their cases on.
#include <memory>
#include <utility>
#include <vector>

#include "document/document.h"

namespace qrl::testing {

// A palette picture of the given size and colours with `layers` layers, every
// pixel see-through, and no unsaved changes.
inline std::unique_ptr<Document> PalettePicture(int w, int h, std::vector<Rgb> colours, int layers = 1,
                                                uint8_t seeThrough = 0) {
  ScreenMode mode;
  mode.width = w;
  mode.height = h;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->palettes[0].colours = std::move(colours);
  d->seeThrough = seeThrough;
  d->layers[0].pixels.assign(d->PixelCount(), seeThrough);
  while (int(d->layers.size()) < layers) d->AddLayer("");
  d->changed = false;
  return d;
}

}  // namespace qrl::testing
