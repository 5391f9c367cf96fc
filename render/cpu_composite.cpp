#include "render/cpu_composite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "document/compositing.h"
#include "document/document.h"
#include "base/worker_pool.h"
#include "render/canvas_textures.h"

namespace qrl {

namespace {

// Rows go to the worker pool in chunks of about this many points.
constexpr int32_t kPointsPerChunk = 16384;

int32_t RowGrain(int32_t width) { return std::max(1, kPointsPerChunk / std::max(width, 1)); }

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int32_t kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// The checkerboard's greys: 0.8 and 0.62 of full.
constexpr uint32_t kLightGrey = kOpaque | 204u * 0x010101u;
constexpr uint32_t kDarkGrey = kOpaque | 158u * 0x010101u;

bool Bit(uint32_t mask, int32_t i) { return i >= 0 && i < 32 && (mask >> i & 1u) != 0; }

uint32_t SlotOf(const uint32_t (&slots)[4], int32_t i) { return slots[i / 8] >> (4 * (i % 8)) & 15u; }

int32_t FloorDiv(int64_t a, int64_t b) { return int32_t(a >= 0 ? a / b : -((-a + b - 1) / b)); }

struct Colour3 {
  float r = 0, g = 0, b = 0;
};

Colour3 Unit(uint32_t c) { return {RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f}; }

uint8_t UnitToByte(float v) { return uint8_t(std::floor(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f)); }

// Linear filtering of an edge^3 cube of RGBA colours (red fastest) at lattice
// point (x, y, z), each 0 to edge - 1, as a clamped linear sampler reads it;
// colours 0 to 1.
Colour3 SampleCube(const uint32_t* cube, int32_t edge, float x, float y, float z) {
  const float at[3] = {x, y, z};
  int32_t lo[3], hi[3];
  float t[3];
  for (int k = 0; k < 3; ++k) {
    const float v = std::clamp(at[k], 0.0f, float(edge - 1));
    lo[k] = int32_t(std::floor(v));
    hi[k] = std::min(lo[k] + 1, edge - 1);
    t[k] = v - float(lo[k]);
  }
  Colour3 out;
  for (int corner = 0; corner < 8; ++corner) {
    const int32_t cx = corner & 1 ? hi[0] : lo[0], cy = corner & 2 ? hi[1] : lo[1], cz = corner & 4 ? hi[2] : lo[2];
    const float w = (corner & 1 ? t[0] : 1 - t[0]) * (corner & 2 ? t[1] : 1 - t[1]) * (corner & 4 ? t[2] : 1 - t[2]);
    if (w == 0.0f) continue;
    const Colour3 c = Unit(cube[(size_t(cz) * size_t(edge) + size_t(cy)) * size_t(edge) + size_t(cx)]);
    out.r += w * c.r;
    out.g += w * c.g;
    out.b += w * c.b;
  }
  return out;
}

// The composite shader's rules for one picture point, on the processor.
class PointRules {
 public:
  PointRules(const Document& d, const CompositeParams& p, const GpuCanvas& canvas, const CanvasTarget& target,
             const FilterPreviewPlanes& preview)
      : p_(p), canvas_(canvas), cpu_(target.cpu), width_(d.width), height_(d.height),
        count_(int32_t(std::min<uint32_t>(p.LayerCount, 32))), see_(p.TransparentIndex) {
    const size_t pixels = d.PixelCount();
    for (int32_t i = 0; i < count_ && size_t(i) < d.layers.size(); ++i) {
      const Layer& l = d.layers[size_t(i)];
      // An adjustment layer's own pixels are never shown.
      if (l.kind == LayerKind::Adjustment) continue;
      if (l.pixels.size() == pixels) numbers_[i] = l.pixels.data();
      if (l.rgba.size() == pixels) colours_[i] = l.rgba.data();
    }
    if (d.preview.size() == pixels) overlay_ = d.preview.data();
    if (d.previewRgba.size() == pixels) overlayRgba_ = d.previewRgba.data();
    if (target.paletteCopy.size() == sizeof palette_) std::memcpy(palette_.data(), target.paletteCopy.data(), sizeof palette_);
    if (preview.cube && preview.cube->size() == size_t(p.AdjustSize) * p.AdjustSize * p.AdjustSize && p.AdjustSize > 0)
      cube_ = preview.cube->data();
    if (preview.mask && preview.mask->size() == pixels) mask_ = preview.mask->data();
    if (preview.filtered && preview.filtered->size() == pixels * 4) filtered_ = preview.filtered->data();
  }

  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  size_t At(int32_t x, int32_t y) const { return size_t(y) * size_t(width_) + size_t(x); }

  // The colour (alpha unset) of palette entry n, as the palette texture holds it.
  uint32_t PlainColour(uint32_t n) const { return n < palette_.size() ? palette_[n] : 0u; }

  // With the copper's palette for line y where it has one.
  uint32_t PaletteColour(uint32_t n, int32_t y) const {
    if (p_.CopperOn && n < 256 && y >= 0 && size_t(y) < cpu_.copperRows.size()) {
      const uint16_t row = cpu_.copperRows[size_t(y)];
      if (row != 0 && row < cpu_.copperPalettes.size()) return cpu_.copperPalettes[row][n];
    }
    return PlainColour(n);
  }

  // Whether the tool preview covers point (x, y).
  bool Previewed(int32_t x, int32_t y) const {
    if (!p_.OverlayOn || !Inside(x, y)) return false;
    if (p_.TrueColour) return overlayRgba_ && overlayRgba_[At(x, y)] != 0;
    return overlay_ && overlay_[At(x, y)] != 0;
  }

  // Palette picture: the number shown at (x, y), the see-through number where
  // nothing is drawn.
  uint8_t PaletteNumber(int32_t x, int32_t y) const {
    if (p_.BlendLayers) {
      uint32_t current = see_;
      bool drawn = false;
      for (int32_t i = 0; i < count_; ++i) {
        if (!Bit(p_.VisibleMask, i)) continue;
        if (Bit(p_.AdjLayers, i)) {
          if (drawn) current = MapThrough(SlotOf(p_.AdjSlots, i), current);
          continue;
        }
        bool previewed = false;
        const uint32_t n = WithFilterPreview(i, LayerNumber(i, x, y, previewed), x, y);
        if (n == see_) continue;
        current = Bit(p_.BlendLayers, i) && drawn ? BlendThrough(SlotOf(p_.BlendSlots, i), current, n) : n;
        drawn = true;
      }
      return drawn ? uint8_t(current) : uint8_t(see_);
    }
    int32_t winner = -1;
    uint32_t n = see_;
    for (int32_t i = count_ - 1; i >= 0; --i) {
      bool previewed = false;
      uint32_t v = LayerNumber(i, x, y, previewed);
      if (!previewed && (!Bit(p_.VisibleMask, i) || Bit(p_.AdjLayers, i))) continue;
      v = WithFilterPreview(i, v, x, y);
      if (v == see_) continue;
      winner = i;
      n = v;
      break;
    }
    if (winner < 0) return uint8_t(see_);
    for (int32_t j = winner + 1; j < count_; ++j)
      if (Bit(p_.VisibleMask, j) && Bit(p_.AdjLayers, j)) n = MapThrough(SlotOf(p_.AdjSlots, j), n);
    return uint8_t(n);
  }

  // True colour: the colour at (x, y), layers laid over one another with the
  // compositing's own exact rules, adjustment layers through their cubes.
  uint32_t TrueColourAt(int32_t x, int32_t y) const {
    uint32_t c = 0;
    for (int32_t i = 0; i < count_; ++i) {
      if (!Bit(p_.VisibleMask, i)) continue;
      if (Bit(p_.AdjLayers, i)) {
        if (AlphaOf(c) >= 128) c = ThroughAdjustmentCube(SlotOf(p_.AdjSlots, i), c);
        continue;
      }
      const uint32_t s = LayerColour(i, x, y);
      if (Bit(p_.BlendLayers, i)) {
        const uint32_t bits = p_.LayerBlend[i / 2] >> (16 * (i % 2));
        c = BlendRgba(c, s, BlendMode(bits >> 8 & 255u), int32_t(bits & 255u));
      } else {
        c = BlendRgba(c, s, BlendMode::Normal, 255);
      }
    }
    return c;
  }

 private:
  // Where layer i is read for point (x, y): moved by the line's scroll; false
  // where the line hides the layer or the place lies outside the picture.
  bool LayerPoint(int32_t i, int32_t x, int32_t y, int32_t& qx, int32_t& qy) const {
    qx = x;
    qy = y;
    if (p_.LineFxOn) {
      if (!Inside(x, y)) return false;
      if (i < cpu_.lineFxLayers && y < cpu_.lineFxLines) {
        const int32_t* fx = cpu_.lineFx.data() + (size_t(y) * size_t(cpu_.lineFxLayers) + size_t(i)) * 4;
        if (fx[2] != 0) return false;
        qx = x + fx[0];
        qy = y + fx[1];
      }
    }
    return Inside(qx, qy);
  }

  bool FilterApplies(int32_t x, int32_t y) const { return !p_.AdjustMasked || (mask_ && mask_[At(x, y)] != 0); }

  uint32_t LayerNumber(int32_t i, int32_t x, int32_t y, bool& previewed) const {
    previewed = false;
    if (p_.OverlayOn && uint32_t(i) == p_.ActiveLayer && Inside(x, y) && overlay_) {
      const uint16_t o = overlay_[At(x, y)];
      if (o != 0) {
        previewed = true;
        return o - 1u;
      }
    }
    int32_t qx = 0, qy = 0;
    if (!LayerPoint(i, x, y, qx, qy) || !numbers_[i]) return see_;
    return numbers_[i][At(qx, qy)];
  }

  uint32_t WithFilterPreview(int32_t i, uint32_t n, int32_t x, int32_t y) const {
    if (p_.AdjustOn && uint32_t(i) == p_.AdjustLayer && n != see_ && Inside(x, y) && FilterApplies(x, y))
      return FilteredNumber(n, x, y);
    return n;
  }

  // The nearest allowed colour to the filtered colour of number n.
  uint32_t FilteredNumber(uint32_t n, int32_t x, int32_t y) const {
    const uint32_t own = PlainColour(n);
    const float ownR = RedOf(own), ownG = GreenOf(own), ownB = BlueOf(own);
    float f[3] = {0, 0, 0};
    if (p_.AdjustOn == 1) {
      if (cube_) {
        const float edge = float(p_.AdjustSize - 1);
        const Colour3 c = SampleCube(cube_, int32_t(p_.AdjustSize), ownR / 255 * edge, ownG / 255 * edge, ownB / 255 * edge);
        f[0] = c.r * 255;
        f[1] = c.g * 255;
        f[2] = c.b * 255;
      }
    } else {
      if (!filtered_) return n;
      const float* o = filtered_ + At(x, y) * 4;
      if (o[3] <= 0.5f) return n;
      std::copy(o, o + 3, f);
    }
    const uint32_t first = p_.AdjustRange & 255u, last = p_.AdjustRange >> 8 & 255u;
    auto rounded = [](float v) { return std::floor(std::clamp(v, 0.0f, 255.0f) + 0.5f); };
    if (!p_.AdjustDither) {
      if (rounded(f[0]) == ownR && rounded(f[1]) == ownG && rounded(f[2]) == ownB && n >= first && n <= last)
        return n;
    } else {
      const float b = (float(kBayer[(y & 3) * 4 + (x & 3)]) + 0.5f) / 16.0f - 0.5f;
      for (float& v : f) v += b * p_.AdjustSpread;
    }
    for (float& v : f) v = rounded(v);
    uint32_t best = n;
    float bestDistance = 1e30f;
    for (uint32_t k = first; k <= last; ++k) {
      if (k == see_) continue;
      const uint32_t c = PlainColour(k);
      const float dr = float(RedOf(c)) - f[0], dg = float(GreenOf(c)) - f[1], db = float(BlueOf(c)) - f[2];
      const float distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = k;
      }
    }
    return best;
  }

  uint32_t MapThrough(uint32_t slot, uint32_t n) const {
    if (slot >= canvas_.cpuMaps.size() || canvas_.cpuMaps[slot].size() != 256 || n > 255) return 0;
    return canvas_.cpuMaps[slot][n];
  }

  uint32_t BlendThrough(uint32_t slot, uint32_t below, uint32_t above) const {
    if (slot >= canvas_.cpuBlends.size() || canvas_.cpuBlends[slot].size() != 65536 || below > 255 || above > 255)
      return 0;
    return canvas_.cpuBlends[slot][below << 8 | above];
  }

  uint32_t ThroughAdjustmentCube(uint32_t slot, uint32_t c) const {
    constexpr int32_t edge = GpuCanvas::kCubeEdge;
    if (slot >= canvas_.cpuCubes.size() || canvas_.cpuCubes[slot].size() != size_t(edge) * edge * edge) return c;
    const Colour3 u = Unit(c);
    const Colour3 s = SampleCube(canvas_.cpuCubes[slot].data(), edge, u.r * (edge - 1), u.g * (edge - 1), u.b * (edge - 1));
    return PackRgba(UnitToByte(s.r), UnitToByte(s.g), UnitToByte(s.b), AlphaOf(c));
  }

  // True colour: layer i's colour at (x, y), with the filter and tool previews.
  uint32_t LayerColour(int32_t i, int32_t x, int32_t y) const {
    uint32_t s = 0;
    int32_t qx = 0, qy = 0;
    if (LayerPoint(i, x, y, qx, qy) && colours_[i]) s = colours_[i][At(qx, qy)];
    if (p_.AdjustOn && uint32_t(i) == p_.AdjustLayer && Inside(x, y) && FilterApplies(x, y)) {
      if (p_.AdjustOn == 1) {
        if (AlphaOf(s) > 0 && cube_) {
          const float edge = float(p_.AdjustSize - 1);
          const Colour3 u = Unit(s);
          const Colour3 c = SampleCube(cube_, int32_t(p_.AdjustSize), u.r * edge, u.g * edge, u.b * edge);
          s = PackRgba(UnitToByte(c.r), UnitToByte(c.g), UnitToByte(c.b), AlphaOf(s));
        }
      } else if (filtered_) {
        const float* o = filtered_ + At(x, y) * 4;
        if (o[3] > 0.5f)
          s = PackRgba(UnitToByte(o[0] / 255), UnitToByte(o[1] / 255), UnitToByte(o[2] / 255), 255);
      }
    }
    if (p_.OverlayOn && uint32_t(i) == p_.ActiveLayer && Inside(x, y) && overlayRgba_) {
      const uint32_t o = overlayRgba_[At(x, y)];
      if (o != 0) s = o;
    }
    return s;
  }

  const CompositeParams& p_;
  const GpuCanvas& canvas_;
  const CpuTarget& cpu_;
  const int32_t width_, height_, count_;
  const uint32_t see_;
  std::array<const uint8_t*, 32> numbers_{};
  std::array<const uint32_t*, 32> colours_{};
  const uint16_t* overlay_ = nullptr;
  const uint32_t* overlayRgba_ = nullptr;
  std::array<uint32_t, CanvasTarget::kPaletteColours> palette_{};
  const uint32_t* cube_ = nullptr;
  const uint8_t* mask_ = nullptr;
  const float* filtered_ = nullptr;
};

// One onion-skin slot laid over `colour` (0 to 1 a channel) at picture point
// (x, y) on line y.
void OnionOver(Colour3& colour, const PointRules& rules, const OnionSlot& slot, bool colours, bool after, bool tint,
               float strength, size_t at, int32_t y) {
  uint32_t distance = 0;
  Colour3 onion;
  if (colours) {
    if (slot.rgba.size() <= at) return;
    const uint32_t t = slot.rgba[at];
    distance = AlphaOf(t);
    onion = Unit(t);
  } else {
    if (slot.indexed.size() <= at) return;
    const uint16_t t = slot.indexed[at];
    distance = t >> 8;
    onion = Unit(rules.PaletteColour(t & 255u, y));
  }
  if (distance == 0) return;
  if (tint) {
    const Colour3 towards = after ? Colour3{0.25f, 0.45f, 1.0f} : Colour3{1.0f, 0.3f, 0.25f};
    onion.r += 0.6f * (towards.r - onion.r);
    onion.g += 0.6f * (towards.g - onion.g);
    onion.b += 0.6f * (towards.b - onion.b);
  }
  const float k = strength / float(distance);
  colour.r += k * (onion.r - colour.r);
  colour.g += k * (onion.g - colour.g);
  colour.b += k * (onion.b - colour.b);
}

// The checkerboard behind point (x, y): squares of 8 x 8 picture pixels.
inline uint32_t Checker(int32_t x, int32_t y) { return ((x ^ y) & 8) ? kLightGrey : kDarkGrey; }

// Colour c laid over an opaque background by its alpha, each channel
// rounded (an opaque colour comes through unchanged).
inline uint32_t Over(uint32_t c, uint32_t background) {
  const uint32_t a = AlphaOf(c);
  auto over = [&](int shift) {
    return ((c >> shift & 255u) * a + (background >> shift & 255u) * (255 - a) + 127) / 255 << shift;
  };
  return kOpaque | over(0) | over(8) | over(16);
}

// A row of colour numbers as colours, the see-through number showing the
// checkerboard or the backdrop colour. Without branches: which numbers are
// see-through is noise to a branch predictor. With `partly`, colours of
// alpha below 255 are laid over the background.
void NumbersOver(const uint8_t* numbers, uint32_t* out, int32_t w, int32_t x0, int32_t step, int32_t y, bool checker,
                 uint32_t backdrop, uint8_t see, const uint32_t* colours, bool partly) {
  if (partly) {
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t n = numbers[i];
      const uint32_t background = checker ? Checker(x0 + i * step, y) : backdrop;
      out[i] = n == see ? background : Over(colours[n], background);
    }
    return;
  }
  for (int32_t i = 0; i < w; ++i) {
    const uint8_t n = numbers[i];
    const uint32_t background = checker ? Checker(x0 + i * step, y) : backdrop;
    const uint32_t colour = colours[n];
    out[i] = n == see ? background : colour;
  }
}

// A row of 32-bit colours laid over the checkerboard or the backdrop colour
// (an opaque colour comes through the sum unchanged).
void ColoursOver(const uint32_t* colours, uint32_t* out, int32_t w, int32_t x0, int32_t step, int32_t y, bool checker,
                 uint32_t backdrop) {
  for (int32_t i = 0; i < w; ++i) out[i] = Over(colours[i], checker ? Checker(x0 + i * step, y) : backdrop);
}

}  // namespace

IntRect TargetPixelsOf(const IntRect& r, const CompositeParams& params) {
  if (r.Empty()) return {};
  const int64_t step = std::max<int64_t>(1, params.Step);
  IntRect out{FloorDiv(int64_t(r.x0) - params.OriginX + step - 1, step),
              FloorDiv(int64_t(r.y0) - params.OriginY + step - 1, step), FloorDiv(int64_t(r.x1) - params.OriginX, step),
              FloorDiv(int64_t(r.y1) - params.OriginY, step)};
  return out.Empty() ? IntRect{} : out;
}

void CompositeOnProcessor(const GpuCanvas& canvas, CanvasTarget& target, const CompositeParams& params,
                          const FilterPreviewPlanes& preview, const IntRect& rect) {
  CpuTarget& cpu = target.cpu;
  if (!canvas.document || rect.Empty()) {
    cpu.pixels.clear();
    return;
  }
  const Document& d = *canvas.document;
  const int32_t w = rect.Width(), h = rect.Height();
  const int32_t step = int32_t(std::max<uint32_t>(1, params.Step));
  const SampleGrid grid{params.OriginX + rect.x0 * step, params.OriginY + rect.y0 * step, w, h, step};
  const PointRules rules(d, params, canvas, target, preview);
  const bool trueColour = params.TrueColour != 0;
  const uint8_t see = uint8_t(params.TransparentIndex);
  const bool checker = params.ShowChecker != 0, copperOn = params.CopperOn != 0;

  // The layers: by the core at every point, unless line effects or the filter
  // preview make every point follow the shader's rules; then the tool preview.
  const bool everyPoint = params.LineFxOn || params.AdjustOn;
  if (trueColour) {
    if (everyPoint) cpu.colours.resize(size_t(w) * size_t(h));
    else FlattenFrameRgbaGrid(d, d.currentFrame, params.VisibleMask, grid, cpu.colours);
  } else {
    if (everyPoint) cpu.numbers.resize(size_t(w) * size_t(h));
    else FlattenFrameGrid(d, d.currentFrame, params.VisibleMask, grid, cpu.numbers);
  }
  // The rows and columns the tool preview may cover.
  IntRect previewed;
  if (params.OverlayOn && !everyPoint)
    previewed = TargetPixelsOf(d.previewUsed, params).Intersect(rect);

  // The colours each line shows: the copper's palette for the line, else the view's.
  std::array<uint32_t, 256> plain{};
  // The palette's alphas come with its colours (opaque unless it has some).
  bool partly = false;
  for (uint32_t n = 0; n < 256; ++n) {
    plain[n] = rules.PlainColour(n);
    partly = partly || (n != see && AlphaOf(plain[n]) != 255);
  }
  const bool onion = (params.OnionOn & 3u) != 0;
  const bool tint = (params.OnionOn & 4u) != 0;
  const float onionStrength = float(params.OnionStrength) / 1000.0f;

  cpu.pixels.resize(size_t(w) * size_t(h));
  ParallelFor(h, RowGrain(w), [&](int32_t first, int32_t last) {
    for (int32_t j = first; j < last; ++j) {
      const int32_t y = grid.y + j * step;
      const size_t row = size_t(j) * size_t(w);
      uint8_t* numbers = trueColour ? nullptr : cpu.numbers.data() + row;
      uint32_t* colours = trueColour ? cpu.colours.data() + row : nullptr;
      uint32_t* out = cpu.pixels.data() + row;

      // Points the shader's rules decide.
      int32_t from = 0, to = 0;
      if (everyPoint) {
        to = w;
      } else if (previewed.Contains(previewed.x0, rect.y0 + j)) {
        from = previewed.x0 - rect.x0;
        to = previewed.x1 - rect.x0 + 1;
      }
      for (int32_t i = from; i < to; ++i) {
        const int32_t x = grid.x + i * step;
        if (!everyPoint && !rules.Previewed(x, y)) continue;
        if (trueColour) colours[i] = rules.TrueColourAt(x, y);
        else numbers[i] = rules.PaletteNumber(x, y);
      }

      // Colours over the background.
      const uint32_t* lineColours = plain.data();
      std::array<uint32_t, 256> copper;
      if (copperOn) {
        for (uint32_t n = 0; n < 256; ++n) copper[n] = (rules.PaletteColour(n, y) & ~kOpaque) | (plain[n] & kOpaque);
        lineColours = copper.data();
      }
      const uint32_t backdrop = lineColours[see] | kOpaque;
      if (trueColour)
        ColoursOver(colours, out, w, grid.x, step, y, checker, backdrop);
      else
        NumbersOver(numbers, out, w, grid.x, step, y, checker, backdrop, see, lineColours, partly);

      // Onion skins: frames after first, then frames before.
      if (!onion || y < 0 || y >= d.height) continue;
      for (int32_t i = 0; i < w; ++i) {
        const int32_t x = grid.x + i * step;
        if (x < 0 || x >= d.width) continue;
        const bool solid = trueColour ? AlphaOf(colours[i]) == 255 : numbers[i] != see;
        const float strength = onionStrength * (solid ? 0.45f : 1.0f);
        const size_t at = size_t(y) * size_t(d.width) + size_t(x);
        Colour3 colour = Unit(out[i]);
        if (params.OnionOn & 2u)
          OnionOver(colour, rules, canvas.onion[1], (params.OnionOn & 16u) != 0, true, tint, strength, at, y);
        if (params.OnionOn & 1u)
          OnionOver(colour, rules, canvas.onion[0], (params.OnionOn & 8u) != 0, false, tint, strength, at, y);
        out[i] = PackRgba(UnitToByte(colour.r), UnitToByte(colour.g), UnitToByte(colour.b), 255);
      }
    }
  });
}

}  // namespace qrl
