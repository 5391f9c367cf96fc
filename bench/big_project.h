#pragma once
// The big projects the benchmarks open and save: 4096 x 4096 pictures of
// several layers and frames, rows of a cheap pattern so that the planes are
// not all one value (a palette picture of 8 layers and 16 frames holds about
// 2 GiB of pixels, every frame stored).
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/document.h"

namespace qrl::bench {

inline std::unique_ptr<Document> MakeBigProject(bool trueColour, int32_t frames, int32_t layers, int32_t side = 4096) {
  ScreenMode mode;
  mode.name = "Big";
  mode.width = side;
  mode.height = side;
  auto doc = MakeDocument(SystemProfile{}, mode);
  if (trueColour) doc->colourMode = ColourMode::TrueColour;
  while (int32_t(doc->layers.size()) < layers) doc->AddLayer("");
  uint32_t seed = 1;
  for (Layer& l : doc->layers) {
    for (size_t i = 0; i + 4096 <= l.pixels.size(); i += 4096) {
      seed = seed * 1664525u + 1013904223u;
      std::memset(l.pixels.data() + i, int(seed >> 24), 4096);
    }
    if (trueColour) {
      l.rgba.resize(doc->PixelCount());
      for (size_t i = 0; i < l.rgba.size(); ++i) l.rgba[i] = uint32_t(i) * 2654435761u;
    }
  }
  for (int32_t f = 1; f < frames; ++f) {
    doc->AddFrame(f, true);
    for (auto& [id, cel] : doc->frames[size_t(f)].cels) cel[size_t(f)] = uint8_t(f);
  }
  return doc;
}

}  // namespace qrl::bench
