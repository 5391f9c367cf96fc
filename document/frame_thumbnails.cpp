/*
 * Draws the frames of a document as small RGBA pictures side by side in one strip, and keeps such
 * a strip up to date. A strip is sized first and then filled frame by frame from the flattened
 * pixels. MakeFrameThumbnails draws it all at once, while UpdateThumbnailStrip compares the key
 * and counters stored by its last call with the present ones to choose between all frames, the one
 * frame the undo stack names, and the current frame.
 */
#include "document/frame_thumbnails.h"

#include <algorithm>
#include <cmath>

#include "base/hash.h"

namespace qrl {

namespace {

constexpr int32_t kThumbSide = 64;
constexpr uint8_t kEmptyGrey = 60;

// The source column (or row) of each thumbnail column (or row).
std::vector<int32_t> SourceSteps(int32_t thumb, int32_t source, double scale) {
  std::vector<int32_t> at(size_t(std::max(thumb, 0)));
  // Samples the middle of each thumbnail pixel: at scale 0.5 column 0 reads source column 1. The
  // cap matters where a side was raised to 1 pixel: a source 1 wide at scale 0.064 would give
  // column 7 instead of 0.
  for (int32_t i = 0; i < thumb; ++i)
    at[size_t(i)] = std::min(int32_t(std::floor((double(i) + 0.5) / scale)), source - 1);
  return at;
}

// Blends over the grey, with 127 added to round to nearest: c = 255, a = 128 gives 40387 / 255 =
// 158.
uint8_t OverGrey(uint8_t c, uint8_t a) { return uint8_t((c * a + kEmptyGrey * (255 - a) + 127) / 255); }

}  // namespace

void ThumbnailSize(int32_t width, int32_t height, int32_t& thumbWidth, int32_t& thumbHeight) {
  // One scale for both sides keeps the proportions, and small pictures grow: 16 x 8 has scale 4
  // and becomes 64 x 32. Sizes below 1 count as 1 to avoid dividing by zero.
  const double s = std::min(double(kThumbSide) / std::max(width, 1), double(kThumbSide) / std::max(height, 1));
  thumbWidth = std::max(1, int32_t(double(width) * s));
  thumbHeight = std::max(1, int32_t(double(height) * s));
}

namespace {

// Sizes the strip for the document (all pixels 0).
void SizeStrip(const Document& document, FrameThumbnails& out) {
  out = FrameThumbnails{};
  if (IsEmptySize(document.width, document.height) || document.frames.empty()) return;
  ThumbnailSize(document.width, document.height, out.width, out.height);
  out.frames = document.FrameCount();
  // Widened to size_t before multiplying, so a long strip does not overflow 32-bit arithmetic.
  out.rgba.assign(size_t(out.frames) * size_t(out.width) * 4 * size_t(out.height), 0);
}

// Draws frame `f`'s thumbnail into its place in a sized strip.
void DrawThumbnail(const Document& document, int32_t f, uint32_t mask, const std::vector<Rgb>* colours,
                   FrameThumbnails& out) {
  if (f < 0 || f >= out.frames) return;
  const double s = std::min(double(kThumbSide) / document.width, double(kThumbSide) / document.height);
  const std::vector<int32_t> xs = SourceSteps(out.width, document.width, s);
  const std::vector<int32_t> ys = SourceSteps(out.height, document.height, s);
  // A strip row runs through all frames: with 3 frames 64 wide it takes 768 bytes, and frame 2
  // starts at byte 512 of it.
  const size_t rowBytes = size_t(out.frames) * size_t(out.width) * 4;
  std::vector<uint8_t> numbers;
  std::vector<uint32_t> pixels;
  const bool trueColour = document.IsTrueColour();
  std::vector<Rgb> own;
  if (trueColour)
    document.FlattenFrameRgba(f, mask, pixels);
  else {
    document.FlattenFrame(f, mask, numbers);
    if (!colours) own = document.FramePalette(f);
  }
  // Refers to the caller's colours or to `own` without copying, so `own` has to outlive the loop.
  const std::vector<Rgb>& shown = colours ? *colours : own;
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.rgba.data() + size_t(y) * rowBytes + size_t(f) * size_t(out.width) * 4;
    const size_t source = size_t(ys[size_t(y)]) * size_t(document.width);
    for (int32_t x = 0; x < out.width; ++x) {
      uint8_t* p = row + size_t(x) * 4;
      const size_t at = source + size_t(xs[size_t(x)]);
      Rgb c{kEmptyGrey, kEmptyGrey, kEmptyGrey};
      if (trueColour) {
        const uint32_t v = pixels[at];
        const uint8_t a = AlphaOf(v);
        c = {OverGrey(RedOf(v), a), OverGrey(GreenOf(v), a), OverGrey(BlueOf(v), a)};
      } else if (numbers[at] != document.seeThrough) {
        // Numbers past the end of the palette take its last colour.
        c = shown.empty() ? Rgb{0, 0, 0} : shown[std::min(size_t(numbers[at]), shown.size() - 1)];
      }
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  }
}

}  // namespace

FrameThumbnails MakeFrameThumbnails(const Document& document, uint32_t mask, const std::vector<Rgb>* colours) {
  FrameThumbnails out;
  SizeStrip(document, out);
  for (int32_t f = 0; f < out.frames; ++f) DrawThumbnail(document, f, mask, colours, out);
  return out;
}

bool UpdateThumbnailStrip(ThumbnailStrip& strip, const Document& document, uint32_t mask,
                          const std::vector<Rgb>* colours, int32_t paletteSet, const UndoStack& undo,
                          uint64_t editCounter) {
  strip.rebuilt.clear();
  // Mixes what can change the look of every frame, so a new value redraws the whole strip.
  uint64_t key = kKeyStart;
  for (uint64_t v : {document.serial, document.framesVersion, document.paletteVersion, document.layersVersion,
                     uint64_t(document.FrameCount()), uint64_t(uint32_t(paletteSet)), uint64_t(mask)})
    key = MixKey(key, v);
  // Keeps the key from ever being 0.
  key |= 1u;
  const uint64_t counter = undo.ChangeCounter();
  const int32_t count = document.FrameCount();
  auto redraw = [&](int32_t f) {
    if (f < 0 || f >= count) return;
    if (std::find(strip.rebuilt.begin(), strip.rebuilt.end(), f) != strip.rebuilt.end()) return;
    DrawThumbnail(document, f, mask, colours, strip.pictures);
    // The stamp grows with each redraw, so a frame's key is mixed anew even when its id and the
    // settings are the same.
    strip.frameKeys[size_t(f)] = MixKey(MixKey(key, uint64_t(uint32_t(document.frames[size_t(f)].id))), ++strip.stamp);
    strip.rebuilt.push_back(f);
  };
  const bool whole = strip.key != key || strip.pictures.frames != count || strip.frameKeys.size() != size_t(count);
  if (whole) {
    SizeStrip(document, strip.pictures);
    // Has to come before the redraws, which write into frameKeys by index.
    strip.frameKeys.assign(size_t(count), 0);
    for (int32_t f = 0; f < count; ++f) redraw(f);
  } else if (counter != strip.changeCounter) {
    // One recorded, undone or redone stroke changed its own frame only;
    // anything else may have changed any frame.
    const int32_t frameId = counter == strip.changeCounter + 1 ? undo.LastChangeFrame() : 0;
    // Stays -1 when no single frame can be named, and then all are redrawn. With 7 stored, a
    // counter of 8 may name one frame, but 9 means more than one change.
    int32_t only = -1;
    for (int32_t f = 0; frameId != 0 && f < count; ++f)
      if (document.frames[size_t(f)].id == frameId) only = f;
    if (only >= 0) {
      redraw(only);
      // Edits counted separately may also have touched the frame shown; redraw skips it if it was
      // just drawn.
      if (editCounter != strip.editCounter) redraw(document.currentFrame);
    } else {
      for (int32_t f = 0; f < count; ++f) redraw(f);
    }
  } else if (editCounter != strip.editCounter) {
    // Painting goes into the frame shown.
    redraw(document.currentFrame);
  }
  // Stored only now, since the choices above compare against the values of the last call.
  strip.key = key;
  strip.changeCounter = counter;
  strip.editCounter = editCounter;
  return !strip.rebuilt.empty();
}

}  // namespace qrl
