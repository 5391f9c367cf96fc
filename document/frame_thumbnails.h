#pragma once
#include <cstdint>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"
#include "document/undo_stack.h"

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

// The strip kept up to date frame by frame: only the thumbnails whose frame
// may have changed are drawn again.
struct ThumbnailStrip {
  FrameThumbnails pictures;
  uint64_t key = 0;  // what every thumbnail depends on; 0 never built
  uint64_t changeCounter = 0, editCounter = 0;  // the history's and the canvas's counters when last brought up to date
  std::vector<uint64_t> frameKeys;  // each thumbnail's key: changes exactly when it is drawn again
  uint64_t stamp = 0;
  std::vector<int32_t> rebuilt;  // the frames the last update drew
};

// Brings the strip up to date. Every thumbnail is drawn again when the
// document, its frame list, palette or layer list, the frame count, the
// palette set shown or the layer mask changed. Otherwise a move of the
// history by one stroke step (made, undone or redone) draws only that
// stroke's frame, a move of the canvas's edit counter (painting under way)
// only the current frame, and any other move of the history every frame.
// True when anything was drawn.
bool UpdateThumbnailStrip(ThumbnailStrip& strip, const Document& document, uint32_t mask,
                          const std::vector<Rgb>* colours, int32_t paletteSet, const UndoStack& undo,
                          uint64_t editCounter);

}  // namespace qrl
