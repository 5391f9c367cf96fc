#pragma once
#include <cstdint>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"

namespace qrl {

// A small picture of every frame of a document side by side, frame 0 at the
// left: the Frames panel's strip. RGBA bytes, rows top to bottom, alpha 255.
struct FrameThumbnails {
  int32_t width = 0, height = 0;  // one thumbnail's size
  int32_t frames = 0;
  std::vector<uint8_t> rgba;      // frames x width across, height down
};

// The size of one thumbnail of a width x height picture: the picture scaled
// by min(64 / width, 64 / height), each side truncated and at least 1.
void ThumbnailSize(int32_t width, int32_t height, int32_t& thumbWidth, int32_t& thumbHeight);

// Thumbnails of every frame through the layers in `mask`, each pixel read at
// the centre of its source square, no filtering. A palette picture shows its
// colour numbers in `colours` when given, else in each frame's own colours;
// the see-through number is opaque grey (60, 60, 60), a number past the
// colours takes the last one, no colours give black. A true-colour picture
// shows its true-colour pixels laid over that grey by their alpha.
FrameThumbnails MakeFrameThumbnails(const Document& document, uint32_t mask, const std::vector<Rgb>* colours);

}  // namespace qrl
