/*
 * Turns text, shape and model objects into the pixels of an object layer. Each visible text or
 * shape goes through RenderTextLayer, which lays out an upright mask with LayoutTextObject,
 * applies flips, stretch, slant, bend, perspective and turn, and returns an offset that keeps the
 * centre in place. RenderGeneratedLayer then paints these masks in list order, so later objects
 * cover earlier ones, and hands models to RenderModelObject. System-font text depends on one
 * shared hook, which must be set before such text can give a mask. RasteriseLayer draws the layer
 * a last time and turns it into plain pixels.
 */
#include "document/object_layers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "base/pixel_fonts.h"
#include "base/pixel_scale.h"
#include "base/rounding.h"
#include "base/value_grid.h"
#include "base/rgb.h"
#include "base/shape_spans.h"
#include "document/document.h"
#include "document/model_objects.h"
#include "palette/colour_convert.h"
#include "palette/nearest_colour.h"

namespace qrl {
namespace {

// The one hook that the setter, the getter and the text drawing share. As a function-local static
// it is built on first use, so it can be set even while other globals are still being initialised.
TextRenderHook& HookSlot() {
  static TextRenderHook hook;
  return hook;
}

// Span ends are inclusive and may come in either order; whatever lies outside the grid is cut off.
// RasteriseShape also calls this with value 0 to cut the hole of an outline.
void WriteSpans(const std::vector<Span>& spans, std::vector<uint8_t>& grid, int32_t w, int32_t h, uint8_t value) {
  for (const Span& s : spans) {
    if (s.y < 0 || s.y >= h) continue;
    const int32_t a = std::max(0, std::min(s.x0, s.x1)), b = std::min(w - 1, std::max(s.x0, s.x1));
    for (int32_t x = a; x <= b; ++x) grid[size_t(s.y) * size_t(w) + size_t(x)] = value;
  }
}

// The size is held to 4 to 512 here, so a stored font size of 0 reaches the hook as 4.
SystemTextRequest RequestFor(const LayerObject& o) {
  SystemTextRequest r;
  r.text = o.text;
  r.face = o.fontName;
  r.size = std::clamp(o.fontSize, 4, 512);
  r.bold = o.bold;
  r.italic = o.italic;
  r.align = o.align;
  r.smooth = o.smooth;
  return r;
}

bool IsSystemFontText(const LayerObject& o) { return o.kind == LayerObject::Text && o.pixelFont < 0; }

// A coverage mask as a value grid (0 see-through) and back (values above 0,
// capped at 255), so masks bend, slant and turn as brushes do.
ValueGrid MaskGrid(const std::vector<uint8_t>& m, int32_t w, int32_t h) {
  // Empty cells become -1 because 0 counts as a value in a grid; GridMask's clamp brings them back
  // to 0.
  ValueGrid g{w, h, std::vector<int32_t>(m.size())};
  for (size_t i = 0; i < m.size(); ++i) g.values[i] = m[i] ? m[i] : -1;
  return g;
}

std::vector<uint8_t> GridMask(const ValueGrid& g) {
  std::vector<uint8_t> m(g.values.size());
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(std::clamp(g.values[i], 0, 255));
  return m;
}

// Turns a mask the pixel-art way: placed in the middle of a square big enough
// for any turn, turned about its centre, then cut to the turned box. `w` and
// `h` become the cut's size; `usedW` and `usedH` the size that centres it on
// the upright mask, so the turning centre stays put.
std::vector<uint8_t> TurnMaskClean(const std::vector<uint8_t>& m, int32_t& w, int32_t& h, double degrees,
                                   int32_t& usedW, int32_t& usedH) {
  // The diagonal is the widest any turn can get, and 4 more cells leave a margin. A 30 x 40 mask
  // has a diagonal of 50, so the square is 54 wide and the mask starts at (12, 7).
  const int32_t f = int32_t(std::ceil(std::sqrt(double(w) * w + double(h) * h))) + 4;
  const int32_t ox = (f - w) / 2, oy = (f - h) / 2;
  std::vector<uint8_t> grid(size_t(f) * size_t(f), 0);
  for (int32_t y = 0; y < h; ++y)
    std::copy_n(m.begin() + ptrdiff_t(size_t(y) * w), w, grid.begin() + ptrdiff_t(size_t(y + oy) * f + ox));
  const double cx = w / 2.0 + ox, cy = h / 2.0 + oy;
  const std::vector<uint8_t> turned = RotatePixels(grid, f, f, float(degrees), cx, cy, true, 0);
  const double a = degrees * M_PI / 180.0;
  // The turned box's size: 30 x 40 at 90 degrees gives 40 x 30, and at least 1 each way.
  const int32_t nw = int32_t(std::max<int64_t>(1, RoundHalfAway(h * std::fabs(std::sin(a)) + w * std::fabs(std::cos(a)))));
  const int32_t nh = int32_t(std::max<int64_t>(1, RoundHalfAway(w * std::fabs(std::sin(a)) + h * std::fabs(std::cos(a)))));
  const int32_t left = int32_t(std::floor(cx - nw / 2.0 + 0.5)), top = int32_t(std::floor(cy - nh / 2.0 + 0.5));
  std::vector<uint8_t> out(size_t(nw) * size_t(nh), 0);
  for (int32_t y = 0; y < nh; ++y)
    for (int32_t x = 0; x < nw; ++x) {
      const int32_t sx = left + x, sy = top + y;
      if (sx >= 0 && sy >= 0 && sx < f && sy < f) out[size_t(y) * nw + x] = turned[size_t(sy) * f + sx];
    }
  // Twice the distance from the centre to the cut's edge, which can differ from the cut's real
  // size through rounding. A 3 x 4 mask at 90 degrees is cut 4 wide, but usedW is 3 and usedH is
  // 2; the caller's (w0 - usedW) / 2 then gives exactly the shift of the cut against the upright
  // mask, here 0 and 1.
  usedW = int32_t(RoundHalfAway(2 * (cx - left)));
  usedH = int32_t(RoundHalfAway(2 * (cy - top)));
  w = nw;
  h = nh;
  return out;
}

}  // namespace

void SetTextRenderHook(TextRenderHook hook) { HookSlot() = std::move(hook); }
const TextRenderHook& GetTextRenderHook() { return HookSlot(); }

std::vector<uint8_t> RasteriseShape(const LayerObject& o, int32_t& width, int32_t& height) {
  const int32_t w = std::clamp(o.width, 1, 4096), h = std::clamp(o.height, 1, 4096);
  // Smoothing draws on a grid four times finer each way and averages it at the end, so all lengths
  // below are in grid cells, not pixels.
  const int32_t s = o.smooth ? 4 : 1;
  const int32_t W = s * w, H = s * h, d = s * std::clamp(o.thickness, 1, 256);
  std::vector<uint8_t> grid(size_t(W) * size_t(H));
  std::vector<Span> spans;
  if (o.shape == LayerObject::Line) {
    // The line is drawn in from the box edges by half its thickness, leaving room for the pen that
    // widens it; max keeps the end from falling before the start in a small box.
    const int32_t off = (d - 1) / 2;
    LineSpans(off, off, std::max(off, W - off - 1), std::max(off, H - off - 1), spans);
    if (d > 1) {
      std::vector<Span> thick;
      PenShapeSpans(spans, std::min(d, 32), false, thick);
      spans.swap(thick);
    }
    WriteSpans(spans, grid, W, H, 1);
  } else {
    if (o.shape == LayerObject::Ellipse) EllipseSpans((W - 1) / 2, (H - 1) / 2, (W - 1) / 2, (H - 1) / 2, true, spans);
    else
      for (int32_t y = 0; y < H; ++y) spans.push_back({y, 0, W - 1});
    WriteSpans(spans, grid, W, H, 1);
    // An outline is the filled shape with its inside set back to 0. When the thickness leaves no
    // inside the shape stays solid. A hard 32 x 24 rectangle of thickness 2 is cleared from x 2 to
    // 29 and y 2 to 21.
    if (!o.filled && W - d - 1 >= d && H - d - 1 >= d) {
      spans.clear();
      if (o.shape == LayerObject::Ellipse)
        EllipseSpans((W - 1) / 2, (H - 1) / 2, (W - 2 * d - 1) / 2, (H - 2 * d - 1) / 2, true, spans);
      else
        for (int32_t y = d; y <= H - d - 1; ++y) spans.push_back({y, d, W - d - 1});
      WriteSpans(spans, grid, W, H, 0);
    }
  }
  width = w;
  height = h;
  if (s == 1) return grid;
  std::vector<uint8_t> mask(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int32_t n = 0;
      for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) n += grid[size_t(4 * y + j) * W + size_t(4 * x + i)];
      // Of the 16 cells under a pixel, 8 covered give 127 and all 16 give 255.
      mask[size_t(y) * w + x] = uint8_t(std::min(255, n * 255 / 16));
    }
  return mask;
}

// A text in one of the built-in pixel fonts: laid out whole, its lines placed
// again one by one when it is centred or right-aligned, then enlarged by the
// scale. Ink is 1, the rest 0.
static std::vector<uint8_t> LayoutPixelFontText(const LayerObject& o, int32_t& width, int32_t& height) {
  const std::vector<PixelFont>& fonts = PixelFonts();
  if (fonts.empty()) return {};
  const PixelFont& font = fonts[size_t(std::clamp<int32_t>(o.pixelFont, 0, int32_t(fonts.size()) - 1))];
  int32_t w = 0, h = 0;
  std::vector<uint8_t> mask = LayoutText(font, o.text, o.letterSpacing, o.lineSpacing, w, h);
  // A single line already fills the width of the layout, so only texts with a line break need
  // their lines placed again.
  if (o.align != 0 && o.text.find('\n') != std::string::npos && w > 0) {
    std::vector<uint8_t> aligned(size_t(w) * size_t(h), 0);
    const int32_t lineHeight = font.ascent + font.descent + o.lineSpacing;
    size_t start = 0;
    // Running while start equals the text's size lets a text that ends in a line break have its
    // empty last line; after the last line start is size + 1 and the loop ends.
    for (int32_t i = 0; start <= o.text.size(); ++i) {
      size_t end = o.text.find('\n', start);
      if (end == std::string::npos) end = o.text.size();
      int32_t lw = 0, lh = 0;
      const std::vector<uint8_t> line =
          LayoutText(font, o.text.substr(start, end - start), o.letterSpacing, 0, lw, lh);
      // With a width of 20, a line of 8 starts at 12 when right-aligned and at 6 when centred.
      const int32_t left = o.align == 2 ? w - lw : (w - lw) / 2;
      const int32_t top = lineHeight * i;
      for (int32_t y = 0; y < lh; ++y)
        for (int32_t x = 0; x < lw; ++x) {
          const int32_t px = left + x, py = top + y;
          if (px >= 0 && px < w && py >= 0 && py < h && line[size_t(y) * size_t(lw) + size_t(x)])
            aligned[size_t(py) * size_t(w) + size_t(px)] = 1;
        }
      start = end + 1;
    }
    mask.swap(aligned);
  }
  // The scale is lowered until neither side passes 32768: a text 3000 wide at scale 16 is drawn at
  // 10.
  int32_t scale = std::clamp(o.scale, 1, 16);
  while (scale > 1 && (int64_t(w) * scale > 32768 || int64_t(h) * scale > 32768)) --scale;
  if (scale > 1) {
    std::vector<uint8_t> big(size_t(w) * scale * size_t(h) * scale);
    for (int32_t y = 0; y < h * scale; ++y)
      for (int32_t x = 0; x < w * scale; ++x)
        big[size_t(y) * size_t(w) * scale + size_t(x)] = mask[size_t(y / scale) * size_t(w) + size_t(x / scale)];
    mask.swap(big);
    w *= scale;
    h *= scale;
  }
  width = w;
  height = h;
  return mask;
}

std::vector<uint8_t> LayoutTextObject(const LayerObject& o, int32_t& width, int32_t& height) {
  // Zeroed first because the paths that return an empty mask, such as a missing pixel font or a
  // hook that draws nothing, leave the sizes alone.
  width = height = 0;
  if (o.kind == LayerObject::Shape) return RasteriseShape(o, width, height);
  if (o.kind != LayerObject::Text) return {};
  if (!IsSystemFontText(o)) return LayoutPixelFontText(o, width, height);
  const TextRenderHook& hook = HookSlot();
  SystemTextMask out;
  if (!hook || o.text.empty() || !hook(RequestFor(o), nullptr, out)) return {};
  width = out.width;
  height = out.height;
  // A member of a local is not moved on return by itself, so without std::move the mask would be
  // copied.
  return std::move(out.mask);
}

std::vector<uint8_t> RenderTextLayer(const LayerObject& o, int32_t& width, int32_t& height, int32_t& dx,
                                     int32_t& dy) {
  dx = dy = 0;
  if (o.kind == LayerObject::Model) {
    width = std::clamp(o.width, 1, 4096);
    height = std::clamp(o.height, 1, 4096);
    return std::vector<uint8_t>(size_t(width) * size_t(height), 255);
  }
  const bool none = o.TransformIsIdentity();
  const TextRenderHook& hook = HookSlot();
  // Flips, stretch, slant and turn fit in one matrix, so the hook can draw the text already
  // transformed instead of having a finished mask resampled. Bend, tilt and turn about the upright
  // axes do not fit and take the mask path below, as does a text for which the hook returns false.
  if (!none && IsSystemFontText(o) && hook && !o.text.empty() && o.bend == 0 && o.tilt == 0 && o.turn == 0) {
    const double a = o.rotation / 10.0 * 3.14159265358979323846 / 180.0;
    const double sx = o.stretchX / 100.0 * (o.flipX ? -1 : 1), sy = o.stretchY / 100.0, fy = o.flipY ? -1 : 1;
    const double k = o.shear / 100.0 * sy * fy;
    // Flip and stretch first, then slant, then rotation, the same order as the mask steps below;
    // keep the two in step or a text would change shape when it gains a bend. The rotation is in
    // tenths of a degree: 900 with nothing else gives 0, -1, 1, 0, which sends (1, 0) to (0, 1),
    // clockwise as y runs down.
    const double m[4] = {sx * std::cos(a), k * std::cos(a) - sy * fy * std::sin(a), sx * std::sin(a),
                         k * std::sin(a) + sy * fy * std::cos(a)};
    SystemTextMask out;
    if (hook(RequestFor(o), m, out)) {
      width = out.width;
      height = out.height;
      // Puts the mask's anchor on the middle of the upright text: an upright width of 40 and an
      // anchor at 25 give dx = -5.
      dx = int32_t(RoundHalfAway(out.uprightWidth / 2.0 - out.anchorX));
      dy = int32_t(RoundHalfAway(out.uprightHeight / 2.0 - out.anchorY));
      return std::move(out.mask);
    }
  }
  int32_t w0 = 0, h0 = 0;
  std::vector<uint8_t> mask = LayoutTextObject(o, w0, h0);
  width = w0;
  height = h0;
  if (none || mask.empty()) return mask;
  int32_t w = w0, h = h0;
  if (o.flipX)
    for (int32_t y = 0; y < h; ++y) std::reverse(mask.begin() + size_t(y) * w, mask.begin() + size_t(y + 1) * w);
  if (o.flipY)
    for (int32_t y = 0; y < h / 2; ++y)
      std::swap_ranges(mask.begin() + size_t(y) * w, mask.begin() + size_t(y + 1) * w,
                       mask.begin() + size_t(h - 1 - y) * w);
  // From here the steps do not commute: slanting before stretching, or bending after the turn,
  // would give another picture.
  ValueGrid g = MaskGrid(mask, w, h);
  if (o.stretchX != 100 || o.stretchY != 100)
    g = ScaleGrid(g, int32_t(std::max<int64_t>(1, RoundHalfAway(w0 * o.stretchX / 100.0))),
                  int32_t(std::max<int64_t>(1, RoundHalfAway(h0 * o.stretchY / 100.0))));
  if (o.shear != 0) g = ShearGrid(g, o.shear / 100.0);
  if (o.bend != 0) g = BendGrid(g, o.bend, o.bendDown);
  if (o.tilt != 0 || o.turn != 0) g = PerspectiveGrid(g, o.tilt, o.turn, 2.0);
  // A clean turn of a big object would hold up every edit and the opening of
  // the project: past the limit it turns plainly.
  const bool clean = o.cleanRotation && CleanTurnFits(g.width, g.height);
  if (o.rotation != 0 && !clean) g = RotateGrid(g, o.rotation / 10.0);
  mask = GridMask(g);
  w = g.width;
  h = g.height;
  int32_t usedW = w, usedH = h;
  if (o.rotation != 0 && clean) mask = TurnMaskClean(mask, w, h, o.rotation / 10.0, usedW, usedH);
  width = w;
  height = h;
  // Centres the result on the upright box, so the object turns and grows about its middle: 30 wide
  // upright and 40 after a turn gives dx = -5.
  dx = (w0 - usedW) / 2;
  dy = (h0 - usedH) / 2;
  return mask;
}

// Draws the whole mask to learn its size, so it costs as much as rendering the object. The corners
// are inclusive and enclose the mask's box, which can reach beyond the ink.
IntRect TextLayerBounds(const LayerObject& o) {
  int32_t w = 0, h = 0, dx = 0, dy = 0;
  std::vector<uint8_t> mask = RenderTextLayer(o, w, h, dx, dy);
  if (mask.empty() || w <= 0 || h <= 0) return IntRect{o.x, o.y, o.x - 1, o.y - 1};
  return IntRect{o.x + dx, o.y + dy, o.x + dx + w - 1, o.y + dy + h - 1};
}

namespace {


// P laid over Q with P's alpha scaled by the coverage.
uint32_t CoverOver(uint32_t p, uint32_t q, int32_t coverage) {
  // Coverage 128 of an opaque colour gives alpha 128; a channel of 200 over an opaque 100 then
  // comes to 150. Dividing by the joint alpha k keeps colours from darkening over see-through
  // pixels, and k of 0 must leave before that division.
  const int32_t alpha = int32_t(p >> 24) * coverage / 255;
  const double i = alpha / 255.0, j = (q >> 24) / 255.0 * (1 - i), k = i + j;
  if (k == 0) return q;
  uint32_t out = uint32_t(RoundHalfAway(k * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const double v = ((p >> shift & 0xFF) * i + (q >> shift & 0xFF) * j) / k;
    out |= uint32_t(std::clamp<int64_t>(RoundHalfAway(v), 0, 255)) << shift;
  }
  return out;
}

}  // namespace

void Document::RenderGeneratedLayer(int32_t index) {
  if (!InRange(index, layers.size()) || layers[index].kind != LayerKind::Objects) return;
  Layer& layer = layers[index];
  ClearNumbers(layer);
  if (IsTrueColour()) layer.rgba.assign(PixelCount(), 0);
  const std::vector<Rgb> palette = palettes.empty() ? std::vector<Rgb>() : palettes[0].colours;
  // Mixed colours already looked up, by object colour, colour beneath and coverage in steps of 8.
  // The first coverage met in a step decides for the whole step, so 128 to 135 share one result.
  // It lasts for one call, as the palette may change between calls.
  std::map<std::tuple<int32_t, int32_t, int32_t>, uint8_t> cache;
  std::vector<uint8_t> beneath;
  bool composed = false;
  for (const LayerObject& o : layer.objects) {
    if (!o.visible) continue;
    if (o.kind == LayerObject::Model) {
      RenderModelObject(*this, layer, o);
      continue;
    }
    int32_t w = 0, h = 0, dx = 0, dy = 0;
    const std::vector<uint8_t> mask = RenderTextLayer(o, w, h, dx, dy);
    if (mask.empty()) continue;
    // Smoothed shapes and smoothed system-font texts blend their edges; a
    // hard-edged mask (0 and 1) covers its pixels fully.
    const bool blends = (o.kind == LayerObject::Shape || IsSystemFontText(o)) && o.smooth;
    // Palette pictures need the colour below a soft edge, so the visible layers under this one are
    // flattened, once and only when a smoothed object needs it. The mask keeps the bits below
    // index: 3 gives 7, and from 32 on all bits stay, since shifting that far is undefined.
    if (blends && !IsTrueColour() && !composed) {
      beneath = FlattenFrame(currentFrame, VisibleLayerMask() & ((index >= 32 ? 0u : (1u << index)) - 1u));
      composed = true;
    }
    const int32_t c = std::clamp(o.colourIndex, 0, 255);
    for (int32_t i = 0; i < h; ++i) {
      // 64-bit sums keep an object placed far outside the picture from overflowing before it is
      // clipped.
      const int64_t py = int64_t(o.y) + dy + i;
      if (py < 0 || py >= height) continue;
      for (int32_t j = 0; j < w; ++j) {
        const int64_t px = int64_t(o.x) + dx + j;
        int32_t cover = mask[size_t(i) * w + j];
        if (px < 0 || px >= width || cover == 0) continue;
        if (!blends) cover = 255;
        const size_t at = size_t(py) * size_t(width) + size_t(px);
        if (IsTrueColour()) {
          layer.rgba[at] = cover == 255 ? o.colourRgba : CoverOver(o.colourRgba, layer.rgba[at], cover);
          continue;
        }
        // A palette has no partial alpha: coverage from 224 takes the object's colour, below 32
        // leaves the pixel alone, and what lies between is mixed.
        if (cover >= 224) {
          layer.pixels[at] = uint8_t(c);
          continue;
        }
        if (cover < 32) continue;
        int32_t under = layer.pixels[at];
        if (under == seeThrough && composed) under = beneath[at];
        // With nothing to mix with, or a colour number beyond the palette, the edge turns hard at
        // half coverage.
        if (under == seeThrough || !composed || palette.empty() || size_t(under) >= palette.size() ||
            size_t(c) >= palette.size()) {
          if (cover >= 128) layer.pixels[at] = uint8_t(c);
          continue;
        }
        const auto key = std::make_tuple(c, under, cover / 8);
        auto it = cache.find(key);
        if (it == cache.end()) {
          const Rgb a = palette[under], b = palette[c];
          // Mixed in linear light, where half white over black comes to about 188 rather than 128,
          // so soft edges do not look too dark.
          auto mix = [&](uint8_t lo, uint8_t hi) { return LinearToSrgb(SrgbToLinear(lo) + (SrgbToLinear(hi) - SrgbToLinear(lo)) * cover / 255.0); };
          const int32_t n = NearestPaletteIndex(palette, Rgb{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)}, seeThrough);
          it = cache.emplace(key, uint8_t(n < 0 ? c : n)).first;
        }
        layer.pixels[at] = it->second;
      }
    }
  }
  // The clearing above touched every pixel, so the whole layer is marked, not just the objects'
  // boxes.
  layer.dirty.Include(IntRect{0, 0, width - 1, height - 1});
  changed = true;
}

void Document::RasteriseLayer(int32_t index) {
  if (!InRange(index, layers.size()) || layers[index].kind != LayerKind::Objects) return;
  // Must come before the kind changes and the objects are cleared: it does nothing on a layer of
  // another kind and draws from that list.
  RenderGeneratedLayer(index);
  Layer& layer = layers[index];
  layer.kind = LayerKind::Pixels;
  layer.objects.clear();
  for (Frame& f : frames) f.objectCels.erase(layer.id);
  ++layersVersion;
}

LayerObject MakeTextObject(int32_t kind, int32_t x, int32_t y, int32_t colourIndex, uint32_t rgba) {
  LayerObject o;
  if (kind < 0) {
    o.kind = LayerObject::Text;
    o.text = "Text";
  } else {
    o.kind = LayerObject::Shape;
    o.shape = std::min(kind, 2);
    o.width = 32;
    o.height = kind == 2 ? 16 : 24;
    o.filled = kind != 2;
  }
  o.x = x;
  o.y = y;
  o.colourIndex = colourIndex;
  // An alpha byte of 0 counts as no colour given, so 0x00FF0000 becomes opaque white instead of an
  // invisible object.
  o.colourRgba = (rgba >> 24) != 0 ? rgba : 0xFFFFFFFFu;
  return o;
}

void MoveObjectInList(int32_t from, int32_t to, std::vector<LayerObject>& list) {
  if (from < 0 || to < 0 || size_t(from) >= list.size() || size_t(to) >= list.size()) return;
  // Copied out before the erase, which shifts the later entries. Moving 0 to 2 in A B C D gives B
  // C A D; a target of the last index becomes the end of the shortened list, where inserting is
  // still valid.
  LayerObject moved = list[size_t(from)];
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(moved));
}

std::string ObjectRowLabel(const LayerObject& object, const std::vector<ModelAsset>& assets) {
  const std::string size = std::to_string(object.width) + " x " + std::to_string(object.height);
  if (object.kind == LayerObject::Shape) {
    static const char* const kNames[] = {"Rectangle", "Ellipse", "Line"};
    return std::string(kNames[std::clamp(object.shape, 0, 2)]) + " " + size;
  }
  if (object.kind == LayerObject::Model) {
    // Stays as the name when no asset has the object's id; otherwise the first match is used.
    std::string name = "(missing model)";
    for (const ModelAsset& a : assets)
      if (a.id == object.modelId) {
        name = a.name;
        break;
      }
    return "3D " + name + " " + size;
  }
  std::string line = object.text.substr(0, object.text.find('\n'));
  if (line.size() > 28) line = line.substr(0, 28) + "...";
  return line.empty() ? "(empty text)" : line;
}

}  // namespace qrl
