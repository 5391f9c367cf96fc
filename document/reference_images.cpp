/*
 * Places reference images beside or over the picture and finds what lies under a picture point. A
 * new image gets its scale and top-left corner from the fitting step, and both lookups map points
 * through those same values. They walk the list from its end, so the later image wins where two
 * overlap. The remaining helpers match a colour to a palette and prepare message text and an
 * opacity byte.
 */
#include "document/reference_images.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace qrl {
namespace {

bool Usable(const ReferenceImage& r) {
  return r.shown && r.width > 0 && r.height > 0 && r.scale > 0 &&
         r.pixels.size() >= size_t(r.width) * size_t(r.height) * 4;
}

}  // namespace

void FitReferenceImage(ReferenceImage& image, int32_t W, int32_t H, bool fitOver) {
  if (image.width < 1 || image.height < 1 || W < 1 || H < 1) return;
  if (fitOver) {
    // The smaller ratio keeps the whole image inside the picture: 128 x 32 over 64 x 64 gets scale
    // 0.5, x 0 and y 24.
    image.scale = std::min(float(H) / float(image.height), float(W) / float(image.width));
    image.x = int32_t(std::lround((double(W) - double(image.scale) * image.width) / 2));
    image.y = int32_t(std::lround((double(H) - double(image.scale) * image.height) / 2));
  } else {
    image.scale = float(H) / float(image.height);
    image.x = W + std::max(W / 32, 2);
    image.y = 0;
  }
}

ReferenceImage MakeReferenceImage(std::string name, std::vector<uint8_t> pixels, int32_t width, int32_t height,
                                  int32_t pictureWidth, int32_t pictureHeight, bool fitOver) {
  ReferenceImage r;
  r.name = std::move(name);
  r.width = std::max(width, 0);
  r.height = std::max(height, 0);
  r.pixels = std::move(pixels);
  r.serial = NextSerial();
  // Must follow the size assignments, which it reads; with a zero size it leaves scale and
  // position at their defaults.
  FitReferenceImage(r, pictureWidth, pictureHeight, fitOver);
  return r;
}

int32_t ReferenceAt(const CanvasHead& document, double px, double py) {
  for (size_t k = document.references.size(); k-- > 0;) {
    const ReferenceImage& r = document.references[k];
    if (!r.shown) continue;
    if (px >= r.x && py >= r.y && double(r.width) * r.scale > px - r.x && double(r.height) * r.scale > py - r.y)
      return int32_t(k);
  }
  return -1;
}

bool ReferenceColourAt(const CanvasHead& document, int32_t px, int32_t py, Rgb& colour) {
  for (size_t k = document.references.size(); k-- > 0;) {
    const ReferenceImage& r = document.references[k];
    if (!Usable(r)) continue;
    // Samples the pixel's centre: with r.x 10 and scale 2, px 13 gives 1.75, column 1. Floor keeps
    // points just left or above negative, where a cast would turn them into 0.
    const double column = std::floor((px + 0.5 - r.x) / r.scale), row = std::floor((py + 0.5 - r.y) / r.scale);
    if (column < 0 || row < 0 || column >= r.width || row >= r.height) continue;
    const uint8_t* p = &r.pixels[(size_t(row) * size_t(r.width) + size_t(column)) * 4];
    // A fully transparent pixel lets the search go on to earlier images.
    if (p[3] == 0) continue;
    colour = Rgb{p[0], p[1], p[2]};
    return true;
  }
  return false;
}

// Compares squared RGB distances; a tie keeps the lower index, and 0 also comes back when no entry
// was compared.
int32_t NearestPickIndex(const std::vector<Rgb>& palette, Rgb colour, int32_t skip) {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (int32_t(i) == skip) continue;
    const int64_t dr = int64_t(palette[i].r) - colour.r, dg = int64_t(palette[i].g) - colour.g,
                  db = int64_t(palette[i].b) - colour.b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

std::string ReferenceAddedText(const ReferenceImage& image) {
  std::string text = "Reference image \"" + image.name + "\" (" + std::to_string(image.width) + " x " +
                     std::to_string(image.height) +
                     ") added. It isn't part of the picture: pick colours from it, move and size it in the "
                     "References panel.";
  if (text.size() > 199) text.resize(199);
  return text;
}

uint8_t ReferenceOpacityByte(int32_t percent) {
  const int64_t scaled = int64_t(percent) * 255;
  // Rounds halves away from zero: 50 percent is 12750, giving 128.
  const int64_t rounded = scaled >= 0 ? (scaled + 50) / 100 : -((-scaled + 50) / 100);
  return uint8_t(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

}  // namespace qrl
