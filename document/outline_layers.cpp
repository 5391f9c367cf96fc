/*
 * Copies the outline pixels of one layer onto a new layer and, if asked, refills or clears them in
 * the source. The checks run first, and adding the layer is the last step that can fail. From then
 * on the work reads copies of the source's old pixels, because the source itself is being changed.
 */
#include "document/outline_layers.h"

#include <algorithm>
#include <vector>

#include "document/document.h"
#include "filters/outlines.h"

namespace qrl {

int32_t MakeOutlineLayers(Document& d, int32_t source, int32_t kind, float threshold, bool ownColours,
                          int32_t colour, uint32_t rgba, bool takeOff, std::string& error) {
  if (source < 0 || source >= int32_t(d.layers.size())) {
    error = "There's no such layer.";
    return -1;
  }
  if (d.layers[size_t(source)].kind != LayerKind::Pixels) {
    error = "Outlines come from a pixel layer (not an object or adjustment layer).";
    return -1;
  }
  const bool trueColour = d.IsTrueColour();
  const size_t count = d.PixelCount();
  // Used only until AddLayer, since adding to the layers may move them in memory; later code looks
  // the source up again by index.
  const Layer& src = d.layers[size_t(source)];
  // A true-colour layer may not have made its colour numbers (all zeros).
  const bool numbersMade = !(trueColour && AbsentNumbers(src.pixels, count));
  // The loops below index both planes up to `count`, so a plane of another size is refused here.
  // Absent numbers are let through for true colour only.
  if ((numbersMade && src.pixels.size() != count) || (trueColour && src.rgba.size() != count)) {
    error = "There's no such layer.";
    return -1;
  }
  const std::vector<Rgb> palette = d.PaletteColours(0);
  std::vector<Rgb> colours(count);
  std::vector<uint8_t> mask(count, 0);
  for (size_t i = 0; i < count; ++i) {
    if (trueColour) {
      const uint32_t c = src.rgba[i];
      colours[i] = {RedOf(c), GreenOf(c), BlueOf(c)};
      mask[i] = AlphaOf(c) >= 128;
    } else {
      // A colour number past the end of the palette reads its last colour.
      colours[i] = palette.empty() ? Rgb{} : palette[std::min<size_t>(src.pixels[i], palette.size() - 1)];
      mask[i] = src.pixels[i] != d.seeThrough;
    }
  }
  const std::vector<uint8_t> found = ExtractOutlines(colours, mask, d.width, d.height, kind, threshold);
  if (std::find(found.begin(), found.end(), 1) == found.end()) {
    error = "No outlines found with these settings: try a lower threshold, or another kind.";
    return -1;
  }
  const int32_t keptCurrent = d.currentLayer;
  // AddLayer is given no position, so the source is made the current layer for the call and the
  // old choice is put back afterwards, also on failure.
  d.currentLayer = source;
  const int32_t added = d.AddLayer("Outlines");
  if (added < 0) {
    d.currentLayer = keptCurrent;
    error = "This image has as many layers as it can have.";
    return -1;
  }
  // The new layer pushes those from its index upwards along by one. With the new layer at 2, a
  // current layer 3 becomes 4, while a current layer 1 stays 1. The source's own index is
  // corrected the same way below.
  d.currentLayer = keptCurrent >= added ? keptCurrent + 1 : keptCurrent;
  const int32_t from = added <= source ? source + 1 : source;
  const Layer& old = d.layers[size_t(from)];
  const std::vector<uint8_t> oldPixels = numbersMade ? old.pixels : std::vector<uint8_t>();
  const std::vector<uint32_t> oldRgba = d.layers[size_t(from)].rgba;
  Layer& out = d.layers[size_t(added)];
  const uint8_t pen = uint8_t(std::clamp(colour, 0, 255));
  for (size_t i = 0; i < count; ++i) {
    if (!found[i]) continue;
    if (trueColour) {
      out.rgba[i] = ownColours ? oldRgba[i] : (rgba | 0xFF000000u);
      out.SetNumber(i, numbersMade ? oldPixels[i] : 0, count);
    } else {
      out.pixels[i] = ownColours ? oldPixels[i] : pen;
    }
  }
  out.dirty = IntRect{0, 0, d.width - 1, d.height - 1};
  if (takeOff) {
    Layer& s = d.layers[size_t(from)];
    const int32_t w = d.width, h = d.height;
    auto painted = [&](size_t i) { return trueColour ? AlphaOf(oldRgba[i]) >= 128 : oldPixels[i] != d.seeThrough; };
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = size_t(y) * size_t(w) + size_t(x);
        if (!found[i]) continue;
        int64_t pick = -1;
        if (kind != 2) {
          // Searches the 3 x 3 square around the pixel first, and the 5 x 5 square only if the
          // first held no painted pixel off the outline.
          for (int32_t reach = 1; reach <= 2 && pick < 0; ++reach) {
            std::vector<size_t> gathered;
            for (int32_t dy = -reach; dy <= reach; ++dy)
              for (int32_t dx = -reach; dx <= reach; ++dx) {
                const int32_t xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                const size_t k = size_t(yy) * size_t(w) + size_t(xx);
                if (painted(k) && !found[k]) gathered.push_back(k);
              }
            size_t best = 0;
            for (size_t k : gathered) {
              const size_t n = size_t(std::count_if(gathered.begin(), gathered.end(), [&](size_t j) {
                return trueColour ? oldRgba[j] == oldRgba[k] : oldPixels[j] == oldPixels[k];
              }));
              // Only a higher count replaces the pick, so a tie goes to the pixel met first, row
              // by row. Neighbours A, B, B count 1, 2, 2, and the first B is taken.
              if (n > best) {
                best = n;
                pick = int64_t(k);
              }
            }
          }
        }
        if (pick >= 0) {
          s.SetNumber(i, numbersMade ? oldPixels[size_t(pick)] : 0, count);
          if (trueColour) s.rgba[i] = oldRgba[size_t(pick)];
        } else {
          // Reached for kind 2, which skips the search, and for pixels with nothing to copy within
          // two pixels.
          s.SetNumber(i, d.seeThrough, count);
          if (trueColour) s.rgba[i] = 0;
        }
      }
    // Box corners are inclusive, hence the - 1. The whole layer is marked, not just the outline
    // pixels.
    s.dirty = IntRect{0, 0, w - 1, h - 1};
  }
  ++d.layersVersion;
  d.changed = true;
  return added;
}

}  // namespace qrl
