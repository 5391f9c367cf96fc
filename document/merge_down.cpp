/*
 * Folds a layer into the one beneath it along one of three paths: an adjustment is worked into the
 * lower pixels, two object layers pool their objects, and the rest are composited. The current
 * frame's planes sit in the layers themselves while other frames keep theirs in maps keyed by
 * layer id, so each path has to deal with both places. MergeDown makes its refusals before it
 * changes the document, and ends by dropping what is stored under the upper id, removing the layer
 * and raising the version counters.
 */
#include "document/merge_down.h"

#include <algorithm>
#include <cmath>

#include "document/compositing.h"
#include "palette/nearest_colour.h"

namespace qrl {
namespace {

// One 32-bit colour laid over another at full opacity in Normal mode.
uint32_t Over(uint32_t below, uint32_t above) {
  const uint32_t ua = above >> 24, la = below >> 24;
  if (ua == 0) return below;
  if (ua == 255 || la == 0) return above;
  // i is the upper colour's share, j what the lower one still shows through it, and k the alpha of
  // both. Channels are averaged with weights i and j, then divided by k, which can't be zero
  // because ua is at least 1 here. Alpha 128 over alpha 128 gives k of about 0.752, stored as 192.
  const double i = ua / 255.0, j = la / 255.0 * (1 - i), k = i + j;
  auto round = [](double v) { return uint32_t(std::floor(v + 0.5)); };
  uint32_t out = std::min<uint32_t>(255, round(k * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min<uint32_t>(255, round(((above >> shift & 0xFF) * i + (below >> shift & 0xFF) * j) / k)) << shift;
  return out;
}

// With needed false the upper layer is Normal at full opacity, and mode and opacity aren't read.
struct Blending {
  bool needed = false;
  BlendMode mode = BlendMode::Normal;
  int32_t opacity = 255;
};

void CompositeRgba(std::vector<uint32_t>& lower, const std::vector<uint32_t>& upper, const Blending& b, size_t count) {
  // A plane of another size, such as one not filled yet, leaves lower as it was instead of being
  // read past its end.
  if (lower.size() != count || upper.size() != count) return;
  for (size_t i = 0; i < count; ++i)
    lower[i] = b.needed ? BlendRgba(lower[i], upper[i], b.mode, b.opacity) : Over(lower[i], upper[i]);
}

void CompositeIndex(std::vector<uint8_t>& lower, const std::vector<uint8_t>& upper, const Blending& b, size_t count,
                    const std::vector<Rgb>& palette, uint8_t seeThrough) {
  if (lower.size() != count || upper.size() != count) return;
  if (!b.needed) {
    for (size_t i = 0; i < count; ++i)
      if (upper[i] != seeThrough) lower[i] = upper[i];
    return;
  }
  const std::vector<uint8_t>& table = BlendTableFor(palette, seeThrough, b.mode, b.opacity);
  // The table has a row of 256 for each lower number and a column for each upper one: lower 3
  // under upper 5 reads entry 773.
  for (size_t i = 0; i < count; ++i) lower[i] = table[size_t(lower[i]) * 256 + upper[i]];
}

// Composites a stored plane of the upper layer onto the lower layer's, or
// hands it over when the lower layer stores none.
template <class Plane, class Composite>
void MergeStored(std::unordered_map<int32_t, Plane>& cels, int32_t upperId, int32_t lowerId, Composite composite) {
  auto up = cels.find(upperId);
  if (up == cels.end()) return;
  auto low = cels.find(lowerId);
  if (low == cels.end()) cels[lowerId] = std::move(up->second);
  else composite(low->second, up->second);
  // Erased by id and not through the iterator, since adding lowerId may rehash the map and
  // invalidate it.
  cels.erase(upperId);
}

// The adjustment worked into the layer below, in every frame, as the
// composite shows it: colour numbers through the filter's colour map, true
// colours through the filter engine.
void ApplyAdjustment(Document& d, int32_t lowerIndex, const FilterSettings& settings) {
  const int32_t kind = settings.kind;
  // Filters of these kinds leave true-colour pixels as they are; in a palette picture they still
  // act through the colour map.
  const bool skipsRgba = (kind >= 11 && kind <= 14) || (kind >= 17 && kind <= 20);
  FilterSettings rgbaSettings = settings;
  rgbaSettings.range = false;
  const int32_t lowerId = d.layers[lowerIndex].id;
  for (int32_t f = 0; f < d.FrameCount(); ++f) {
    const bool current = f == d.currentFrame;
    if (d.IsTrueColour()) {
      if (skipsRgba) continue;
      std::vector<uint32_t>* plane = nullptr;
      if (current) plane = &d.layers[lowerIndex].rgba;
      else if (auto it = d.frames[f].rgbaCels.find(lowerId); it != d.frames[f].rgbaCels.end()) plane = &it->second;
      if (plane && plane->size() == d.PixelCount()) FilterRgbaInPlace(*plane, d.width, d.height, rgbaSettings);
      continue;
    }
    // Made again for each frame from that frame's palette, so one number may map differently from
    // frame to frame.
    const ColourMap map = FilterColourMap(d.FramePalette(f), settings, d.seeThrough);
    std::vector<uint8_t>* plane = nullptr;
    if (current) plane = &d.layers[lowerIndex].pixels;
    else if (auto it = d.frames[f].cels.find(lowerId); it != d.frames[f].cels.end()) plane = &it->second;
    if (plane)
      for (uint8_t& p : *plane) p = map[p];
  }
}

void PoolObjects(Document& d, int32_t upperIndex, int32_t lowerIndex) {
  Layer& upper = d.layers[upperIndex];
  Layer& lower = d.layers[lowerIndex];
  lower.objects.insert(lower.objects.end(), upper.objects.begin(), upper.objects.end());
  for (Frame& f : d.frames) {
    auto it = f.objectCels.find(upper.id);
    if (it == f.objectCels.end()) continue;
    // Moved out and erased before the lower id is looked up, because that lookup may insert an
    // entry and invalidate the iterator.
    std::vector<LayerObject> moved = std::move(it->second);
    f.objectCels.erase(it);
    std::vector<LayerObject>& into = f.objectCels[lower.id];
    into.insert(into.end(), moved.begin(), moved.end());
  }
  d.RenderGeneratedLayer(lowerIndex);
}

void CompositeLayers(Document& d, int32_t upperIndex, int32_t lowerIndex) {
  const Layer& upper = d.layers[upperIndex];
  Blending b;
  b.needed = upper.opacity < 255 || upper.blend != BlendMode::Normal;
  b.mode = upper.blend;
  b.opacity = upper.opacity;
  const size_t count = d.PixelCount();
  const int32_t upperId = upper.id, lowerId = d.layers[lowerIndex].id;
  if (d.IsTrueColour()) CompositeRgba(d.layers[lowerIndex].rgba, upper.rgba, b, count);
  else
    CompositeIndex(d.layers[lowerIndex].pixels, upper.pixels, b, count, d.FramePalette(d.currentFrame), d.seeThrough);
  for (int32_t f = 0; f < d.FrameCount(); ++f) {
    Frame& frame = d.frames[f];
    if (f != d.currentFrame) {
      if (d.IsTrueColour())
        MergeStored(frame.rgbaCels, upperId, lowerId,
                    [&](std::vector<uint32_t>& low, const std::vector<uint32_t>& up) { CompositeRgba(low, up, b, count); });
      // True-colour pictures come through here as well, as their layers can also store colour
      // numbers, which have to follow the merge.
      const std::vector<Rgb> colours = d.FramePalette(f);
      MergeStored(frame.cels, upperId, lowerId, [&](std::vector<uint8_t>& low, const std::vector<uint8_t>& up) {
        if (!d.IsTrueColour() || (!AbsentNumbers(low, count) && !AbsentNumbers(up, count))) {
          CompositeIndex(low, up, b, count, colours, d.seeThrough);
          return;
        }
        // A true-colour layer's stored colour numbers not made yet are zeros.
        if (AbsentNumbers(up, count) && AbsentNumbers(low, count)) {
          // Neither plane is filled, so each pixel would be zero over zero. Blending a single such
          // pair tells whether the result stays zero, and if it does the planes needn't be
          // allocated.
          std::vector<uint8_t> one{0}, zero{0};
          CompositeIndex(one, zero, b, 1, colours, d.seeThrough);
          if (one[0] == 0) return;  // zeros over zeros stay zeros
        }
        if (AbsentNumbers(low, count)) low.assign(count, 0);
        CompositeIndex(low, AbsentNumbers(up, count) ? std::vector<uint8_t>(count, 0) : up, b, count, colours,
                       d.seeThrough);
      });
    }
    frame.cels.erase(upperId);
    frame.rgbaCels.erase(upperId);
    frame.objectCels.erase(upperId);
  }
}

}  // namespace

bool MergeDown(Document& d, int32_t layerIndex, std::string& error) {
  // With two layers only index 1 passes. The test for zero or less comes first, so a negative
  // index never reaches the cast to size_t.
  if (layerIndex <= 0 || size_t(layerIndex) >= d.layers.size()) {
    error = "There's no layer below to merge onto.";
    return false;
  }
  const int32_t lowerIndex = layerIndex - 1;
  if (d.layers[lowerIndex].kind == LayerKind::Adjustment) {
    error = "The layer below is an adjustment layer: it has no pixels to merge onto.";
    return false;
  }
  const LayerKind upperKind = d.layers[layerIndex].kind;
  const bool bothObjects = upperKind == LayerKind::Objects && d.layers[lowerIndex].kind == LayerKind::Objects;
  if (upperKind == LayerKind::Adjustment) {
    // The result is held in pixels, so a lower object layer has to become a pixel layer before the
    // filter runs.
    if (d.layers[lowerIndex].kind == LayerKind::Objects) d.RasteriseLayer(lowerIndex);
    const FilterSettings settings = d.layers[layerIndex].adjustment;
    ApplyAdjustment(d, lowerIndex, settings);
  } else if (bothObjects) {
    PoolObjects(d, layerIndex, lowerIndex);
  } else {
    if (d.layers[lowerIndex].kind == LayerKind::Objects) d.RasteriseLayer(lowerIndex);
    CompositeLayers(d, layerIndex, lowerIndex);
  }
  // Any pixel may have changed, so the whole picture is marked, up to its last column and row.
  if (!bothObjects) d.layers[lowerIndex].dirty.Include(IntRect{0, 0, d.width - 1, d.height - 1});
  // Read before the layer is erased. The clearing by id is still needed here: the adjustment path
  // removes nothing stored under it, and pooling removes only objects.
  const int32_t upperId = d.layers[layerIndex].id;
  for (Frame& f : d.frames) {
    f.cels.erase(upperId);
    f.rgbaCels.erase(upperId);
    f.objectCels.erase(upperId);
  }
  d.layers.erase(d.layers.begin() + layerIndex);
  d.currentLayer = lowerIndex;
  d.changed = true;
  // The tests expect exactly these steps of 2 and 1.
  d.layersVersion += 2;
  d.paletteVersion += 1;
  return true;
}

}  // namespace qrl
