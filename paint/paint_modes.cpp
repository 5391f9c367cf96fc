/*
 * Turns the spans of a brush or shape into the spans of final colours that should be written,
 * after the paint mode, selection, stencil and texture have had their say. The document is only
 * read; results are appended to the caller's list. Painter::Run sets partly strong spans apart for
 * Partial and sends the rest to PaletteLoop or TrueColourLoop, which join equal neighbours through
 * RunBuilder. SmoothShapeSpans makes such partly strong spans from a shape generated at four times
 * its size.
 */
#include "paint/paint_modes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "base/shape_spans.h"
#include "document/document.h"
#include "document/selection.h"
#include "palette/colour_convert.h"
#include "palette/fill_pattern.h"
#include "base/rounding.h"

namespace qrl {

const char* const kPaintModeNames[6] = {"Colour", "Shade", "Cycle", "Behind", "Blend", "Smear"};
const char* const kPaintTextureNames[4] = {"Texture: none", "Texture: paper", "Texture: canvas", "Texture: chalk"};

namespace {

// Filled on first use and shared from then on, so that mixing needs no conversion per channel.
const std::array<double, 256>& LinearTable() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = SrgbToLinear(i);
    return t;
  }();
  return table;
}
// Mixes in linear light, q = 0 giving `from` and 1 giving `to`. Halfway from black to white is
// therefore about 188, not 128.
uint8_t MixByte(uint8_t from, uint8_t to, double q) {
  const auto& L = LinearTable();
  return LinearToSrgb(L[from] + (L[to] - L[from]) * q);
}

// Appends pixel x of row y with value v to the runs being built.
struct RunBuilder {
  std::vector<ColourSpan>& out;
  bool open = false;
  ColourSpan run;
  void Add(int32_t y, int32_t x, int32_t v) {
    // A run grows only by the next pixel to the right in the same row and colour; anything else
    // closes it and starts another.
    if (open && run.y == y && run.x1 + 1 == x && run.colour == v) {
      run.x1 = x;
      return;
    }
    End();
    // The colour is already final here, so the run carries no blend of its own (-1), no rgb flag
    // and full strength.
    run = ColourSpan{y, x, x, v, -1, false, 255};
    open = true;
  }
  // Must be called after the last pixel, or the open run is lost. Calling it with no open run does
  // nothing.
  void End() {
    if (open) out.push_back(run);
    open = false;
  }
};

// What one call of PaintSpansBlended knows and caches.
class Painter {
 public:
  // Keeps references to the document, the options and the palette, so they must outlive the
  // Painter and stay unchanged while its caches are in use.
  Painter(const Document& doc, const PaintOptions& o)
      : doc_(doc), o_(o), layer_(doc.ActiveLayer()),
        palette_(o.palette ? *o.palette : kEmpty), see_(doc.seeThrough) {}

  void Run(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out);

 private:
  // A static object, so that palette_ has something lasting to refer to when the options name no
  // palette.
  static inline const std::vector<Rgb> kEmpty{};

  // Gives the inclusive part a..b of the span inside the picture; the ends may come in either
  // order. On false there is nothing to paint and a and b must not be used.
  bool Clip(const ColourSpan& s, int32_t& a, int32_t& b) const {
    if (s.y < 0 || s.y >= doc_.height) return false;
    a = std::max(0, std::min(s.x0, s.x1));
    b = std::min(doc_.width - 1, std::max(s.x0, s.x1));
    return a <= b;
  }
  // True where the selection or texture keeps paint off. The stencil isn't covered, because it
  // goes by colour number; the palette code tests it separately.
  bool Masked(int32_t x, int32_t y) const {
    if (o_.selection && !o_.selection->Selected(x, y)) return true;
    return o_.texture != PaintTexture::None &&
           !(PatternValue(PatternKind(int32_t(o_.texture)), x, y) < o_.coverage);
  }
  // Null unless the plane has exactly one value per picture pixel, which lets callers index it
  // without further checks. Colours does the same for true colour.
  const uint8_t* Numbers() const {
    return layer_ && layer_->pixels.size() == doc_.PixelCount() ? layer_->pixels.data() : nullptr;
  }
  const uint32_t* Colours() const {
    return layer_ && layer_->rgba.size() == doc_.PixelCount() ? layer_->rgba.data() : nullptr;
  }
  // Numbers outside the palette take its nearest end. The palette must not be empty, so callers
  // test that first.
  Rgb PaletteColour(int32_t n) const { return palette_[size_t(std::clamp<int32_t>(n, 0, int32_t(palette_.size()) - 1))]; }

  void PaletteLoop(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out);
  void TrueColourLoop(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out);
  void Partial(const ColourSpan& s, std::vector<ColourSpan>& out);
  int32_t NearestPlain(Rgb c, int32_t lo, int32_t hi) const;
  int32_t BlendNearestColour(int32_t P, int32_t p, int32_t b);
  // The paint colour of a true-colour span and whether it erases.
  uint32_t PaintColour(const ColourSpan& s, bool& erase) const;

  const Document& doc_;
  const PaintOptions& o_;
  const Layer* layer_;
  const std::vector<Rgb>& palette_;
  const int32_t see_;
  // The caches hold for one palette and one set of options. This one maps a 24-bit colour to its
  // palette number.
  std::unordered_map<uint32_t, int32_t> rgbToNumber_;
  std::unordered_map<uint32_t, int32_t> partialCache_;
  // Answers for spans without a blend strength of their own: they share the one from the options,
  // so pixel and paint number suffice as index. Other strengths go to blendCache_, with the
  // strength in the key.
  std::unique_ptr<std::array<int16_t, 65536>> blendTable_;
  std::unordered_map<uint32_t, int32_t> blendCache_;
  std::vector<Lab> oklab_;
};

// Nearest palette colour by summed squared differences, never the see-through
// number, lowest on ties; `fallback` when none qualifies.
int32_t NearestBySquares(const std::vector<Rgb>& palette, Rgb c, int32_t see, int32_t lo, int32_t hi,
                         int32_t fallback, bool skipSeeThrough) {
  int64_t best = INT64_MAX;
  int32_t found = fallback;
  for (int32_t i = lo; i <= hi && i < int32_t(palette.size()); ++i) {
    // The see-through number is passed over only on request: colours turned into numbers for
    // painting ask for it, NearestPlain doesn't.
    if (skipSeeThrough && i == see) continue;
    const int64_t dr = int64_t(palette[size_t(i)].r) - c.r, dg = int64_t(palette[size_t(i)].g) - c.g,
                  db = int64_t(palette[size_t(i)].b) - c.b;
    const int64_t d = dr * dr + dg * dg + db * db;
    // Strictly less, so the lowest number wins a tie.
    if (d < best) { best = d; found = i; }
  }
  return found;
}

int32_t Painter::NearestPlain(Rgb c, int32_t lo, int32_t hi) const {
  return NearestBySquares(palette_, c, see_, lo, hi, lo, false);
}

int32_t Painter::BlendNearestColour(int32_t P, int32_t p, int32_t b) {
  // A see-through pixel has no colour to mix with, so it takes the paint as it is.
  if (palette_.empty() || P == see_) return p;
  const int32_t strength = std::clamp(b >= 0 ? std::clamp(b, 5, 95) : o_.blendStrength, 5, 95);
  int16_t* tableSlot = nullptr;
  uint32_t key = 0;
  if (b < 0) {
    if (!blendTable_) {
      blendTable_ = std::make_unique<std::array<int16_t, 65536>>();
      // -1 marks an answer not worked out yet; palette numbers are 0 or more.
      blendTable_->fill(-1);
    }
    tableSlot = &(*blendTable_)[size_t(P & 255) * 256 + size_t(p & 255)];
    if (*tableSlot >= 0) return *tableSlot;
  } else {
    // Strength 50, paint 3 and pixel 7 make the key 0x320307.
    key = (uint32_t(strength) << 16) | (uint32_t(p & 255) << 8) | uint32_t(P & 255);
    auto it = blendCache_.find(key);
    if (it != blendCache_.end()) return it->second;
  }
  const auto& L = LinearTable();
  if (oklab_.empty()) {
    oklab_.reserve(palette_.size());
    for (Rgb c : palette_) oklab_.push_back(RgbToOklab(L[c.r], L[c.g], L[c.b]));
  }
  const Rgb a = PaletteColour(P), c = PaletteColour(p);
  const double q = strength / 100.0;
  // The mix is made in linear light, but the nearest palette colour is sought in Oklab, where
  // distances follow the eye more closely. The paint number itself is the answer if no colour
  // qualifies.
  const Lab m = RgbToOklab(L[a.r] + (L[c.r] - L[a.r]) * q, L[a.g] + (L[c.g] - L[a.g]) * q,
                           L[a.b] + (L[c.b] - L[a.b]) * q);
  int32_t answer = p;
  double best = 1e300;
  for (size_t i = 0; i < oklab_.size(); ++i) {
    if (int32_t(i) == see_) continue;
    const double d = (oklab_[i].l - m.l) * (oklab_[i].l - m.l) + (oklab_[i].a - m.a) * (oklab_[i].a - m.a) +
                     (oklab_[i].b - m.b) * (oklab_[i].b - m.b);
    if (d < best) { best = d; answer = int32_t(i); }
  }
  if (tableSlot)
    *tableSlot = int16_t(answer);
  else
    blendCache_[key] = answer;
  return answer;
}

void Painter::Run(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out) {
  // Only plain Colour painting with a palette number or a first or second true colour can mix by
  // strength. Other spans become all or nothing: 128 and up count as full, 127 and below are
  // dropped.
  const bool anyPartial = std::any_of(spans.begin(), spans.end(), [](const ColourSpan& s) { return s.strength < 255; });
  if (anyPartial) {
    std::vector<ColourSpan> solid, pixels;
    for (const ColourSpan& s : spans) {
      if (s.strength >= 255) {
        solid.push_back(s);
      } else if (o_.mode == PaintMode::Colour && !s.rgb) {
        Partial(s, pixels);
      } else if (s.strength >= 128) {
        ColourSpan full = s;
        full.strength = 255;
        solid.push_back(full);
      }
    }
    // Only full-strength spans are left, so this second call doesn't split again. The mixed pixels
    // are appended after the solid ones, whatever their order in the input.
    Run(solid, out);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return;
  }
  if (doc_.IsTrueColour()) {
    TrueColourLoop(spans, out);
    return;
  }
  const bool anyRgb = std::any_of(spans.begin(), spans.end(), [](const ColourSpan& s) { return s.rgb; });
  // In a palette picture, rgb spans are first changed to the nearest number, on a copy because the
  // input is const. The see-through number is excluded, so that a colour can't turn into an
  // eraser.
  if (anyRgb && !palette_.empty()) {
    std::vector<ColourSpan> copy = spans;
    for (ColourSpan& s : copy) {
      if (!s.rgb) continue;
      const uint32_t key = uint32_t(s.colour) & 0xFFFFFFu;
      auto it = rgbToNumber_.find(key);
      if (it == rgbToNumber_.end())
        it = rgbToNumber_.emplace(key, NearestBySquares(palette_, Rgb{RedOf(key), GreenOf(key), BlueOf(key)}, see_, 0,
                                                         int32_t(palette_.size()) - 1, 0, true)).first;
      s.colour = it->second;
      s.rgb = false;
    }
    PaletteLoop(copy, out);
    return;
  }
  PaletteLoop(spans, out);
}

void Painter::PaletteLoop(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out) {
  // With nothing to test per pixel, whole clipped spans go straight out without reading the
  // picture.
  const bool fast = o_.mode == PaintMode::Colour && !o_.stencil && !o_.selection && o_.texture == PaintTexture::None;
  const uint8_t* pixels = Numbers();
  // The range may be given either way round; n is its length, both ends included.
  const int32_t lo = std::min(o_.rangeLow, o_.rangeHigh), hi = std::max(o_.rangeLow, o_.rangeHigh);
  const int32_t n = hi - lo + 1, step = o_.step;
  RunBuilder runs{out, false, {}};
  for (const ColourSpan& s : spans) {
    int32_t a, b;
    if (!Clip(s, a, b)) continue;
    if (fast) {
      out.push_back(ColourSpan{s.y, a, b, s.colour, -1, false, 255});
      continue;
    }
    for (int32_t x = a; x <= b; ++x) {
      // Without a usable plane, each pixel counts as see-through.
      const int32_t P = pixels ? pixels[size_t(s.y) * doc_.width + x] : see_;
      // -1 stands for "leave the pixel alone" and stays so if the stencil, selection or mode
      // refuses it.
      int32_t N = -1;
      if (!(o_.stencil && o_.stencil[P]) && !(o_.selection && !o_.selection->Selected(x, s.y))) {
        switch (o_.mode) {
          case PaintMode::Colour:
          case PaintMode::Smear: N = s.colour; break;
          case PaintMode::Shade: if (P >= lo && P <= hi) N = std::clamp(P + step, lo, hi); break;
          // The extra + n keeps the remainder from going negative. In the range 16 to 19, 19 with
          // step 1 gives 16, and 16 with step -1 gives 19. Shade stops at the ends instead.
          case PaintMode::Cycle: if (P >= lo && P <= hi) N = lo + ((P + step - lo) % n + n) % n; break;
          case PaintMode::Behind: if (P == see_) N = s.colour; break;
          case PaintMode::Blend: N = BlendNearestColour(P, s.colour, s.blend); break;
        }
      }
      // A pixel that wouldn't change is left out, except in Colour mode, where it is kept just as
      // in the fast path.
      const bool painted = N >= 0 && !(N == P && o_.mode != PaintMode::Colour) &&
                           !(o_.texture != PaintTexture::None &&
                             !(PatternValue(PatternKind(int32_t(o_.texture)), x, s.y) < o_.coverage));
      if (painted)
        runs.Add(s.y, x, N);
      else
        runs.End();
    }
    runs.End();
  }
}

uint32_t Painter::PaintColour(const ColourSpan& s, bool& erase) const {
  erase = false;
  if (s.rgb) return uint32_t(s.colour) | 0xFF000000u;
  // -2 and -3 stand for the first and second true colour, which erase when their opacity byte is
  // 0. Other values are palette numbers, of which the see-through one erases.
  if (s.colour == -2 || s.colour == -3) {
    const uint32_t c = s.colour == -2 ? o_.firstTrueColour : o_.secondTrueColour;
    erase = (c >> 24) == 0;
    return c;
  }
  erase = s.colour == see_;
  if (palette_.empty()) return 0xFF000000u;
  return PackRgba(PaletteColour(s.colour), 255);
}

void Painter::TrueColourLoop(const std::vector<ColourSpan>& spans, std::vector<ColourSpan>& out) {
  const uint32_t* pixels = Colours();
  const int32_t lo = std::min(o_.rangeLow, o_.rangeHigh), hi = std::max(o_.rangeLow, o_.rangeHigh);
  const int32_t n = hi - lo + 1;
  RunBuilder runs{out, false, {}};
  for (const ColourSpan& s : spans) {
    int32_t a, b;
    if (!Clip(s, a, b)) continue;
    bool erase;
    const uint32_t paint = PaintColour(s, erase);
    // Solid paint is written fully opaque whatever its own opacity; erasing writes 0, which clears
    // the colour bits too.
    const uint32_t solid = erase ? 0u : ((paint & 0xFFFFFFu) | 0xFF000000u);
    for (int32_t x = a; x <= b; ++x) {
      const uint32_t C = pixels ? pixels[size_t(s.y) * doc_.width + x] : 0u;
      const uint32_t A = C >> 24;
      bool painted = !Masked(x, s.y);
      uint32_t N = C;
      if (painted) switch (o_.mode) {
          case PaintMode::Colour:
          case PaintMode::Smear: N = solid; break;
          case PaintMode::Shade:
          case PaintMode::Cycle: {
            // A clear pixel has no colour to look up in the range, so Shade and Cycle leave it.
            if (A == 0 || palette_.empty()) { painted = false; break; }
            const int32_t found = NearestPlain(Rgb{RedOf(C), GreenOf(C), BlueOf(C)}, lo, hi);
            const int32_t stepped = o_.mode == PaintMode::Shade ? std::clamp(found + o_.step, lo, hi)
                                                                 : lo + ((found + o_.step - lo) % n + n) % n;
            // The pixel takes the palette colour one step along from its nearest match in the
            // range but keeps its own opacity.
            N = (PackRgba(PaletteColour(stepped), 0) & 0xFFFFFFu) | (A << 24);
            break;
          }
          case PaintMode::Behind:
            // Only fully clear pixels count as behind; a half-clear one is left as it is.
            if (A == 0 && !erase) N = solid; else painted = false;
            break;
          case PaintMode::Blend: {
            const double q = std::clamp(s.blend >= 0 ? s.blend : o_.blendStrength, 5, 95) / 100.0;
            // A clear pixel takes the paint's colour with the strength as its opacity, 50 per cent
            // giving 128. Any other pixel is mixed and keeps its opacity.
            if (A == 0) {
              N = (paint & 0xFFFFFFu) | (uint32_t(int64_t(q * 255 + 0.5)) << 24);
            } else {
              N = PackRgba(MixByte(RedOf(C), RedOf(paint), q), MixByte(GreenOf(C), GreenOf(paint), q),
                           MixByte(BlueOf(C), BlueOf(paint), q), uint8_t(A));
            }
            break;
          }
        }
      // Unlike in the palette loop, unchanged pixels are left out in Colour mode too.
      if (painted && N != C)
        runs.Add(s.y, x, int32_t(N));
      else
        runs.End();
    }
    runs.End();
  }
}

void Painter::Partial(const ColourSpan& s, std::vector<ColourSpan>& out) {
  int32_t a, b;
  if (!Clip(s, a, b)) return;
  const double k = std::clamp(s.strength, 0, 255) / 255.0;
  if (doc_.IsTrueColour()) {
    const uint32_t* pixels = Colours();
    if (!pixels) return;
    bool erase;
    uint32_t d = PaintColour(s, erase);
    // A palette colour counts as opaque; with no palette it counts as clear and so takes the
    // erasing branch below.
    if (!s.rgb && s.colour >= 0) d = palette_.empty() ? 0u : (d | 0xFF000000u);
    for (int32_t x = a; x <= b; ++x) {
      if (Masked(x, s.y)) continue;
      const uint32_t C = pixels[size_t(s.y) * doc_.width + x];
      const double A = C >> 24;
      uint32_t N;
      if ((d >> 24) == 0 || (!s.rgb && s.colour == see_)) {
        // Erasing lowers the opacity by the strength and keeps the colour bits: 255 at strength
        // 128 becomes 127.
        N = (C & 0xFFFFFFu) | (uint32_t(RoundHalfAway(A * (1 - k))) << 24);
      } else {
        // g is the paint's share, w what still shows of the pixel, v the resulting opacity. Opaque
        // paint of 200 at strength 51 over an opaque 100 has shares 0.2 and 0.8 and gives 120. v
        // is 0 when neither adds anything, and dividing by it must be avoided.
        const double g = (d >> 24) * k / 255.0, w = A / 255.0 * (1 - g), v = w + g;
        if (v <= 0) continue;
        auto byte = [&](int shift) {
          return uint32_t(RoundHalfAway((((C >> shift) & 255) * w + ((d >> shift) & 255) * g) / v)) & 255;
        };
        N = byte(0) | byte(8) << 8 | byte(16) << 16 | (uint32_t(RoundHalfAway(v * 255)) & 255) << 24;
      }
      if (N != C) out.push_back(ColourSpan{s.y, x, x, int32_t(N), -1, false, 255});
    }
    return;
  }
  if (palette_.empty()) return;
  const uint8_t* pixels = Numbers();
  const int32_t p = std::clamp<int32_t>(s.colour, 0, int32_t(palette_.size()) - 1);
  const auto& L = LinearTable();
  for (int32_t x = a; x <= b; ++x) {
    if (Masked(x, s.y)) continue;
    const size_t at = size_t(s.y) * doc_.width + x;
    const int32_t P = pixels ? pixels[at] : see_;
    if (o_.stencil && o_.stencil[P]) continue;
    // Where there is nothing to mix, the edge is hard: strength 128 paints, 127 doesn't.
    auto paintSolidOrNot = [&] {
      if (k >= 0.5 && P != p) out.push_back(ColourSpan{s.y, x, x, p, -1, false, 255});
    };
    if (p == see_) { paintSolidOrNot(); continue; }
    // The colour to mix with: the pixel's own or, if it is see-through, that of the nearest
    // visible layer below that has one there. The result still goes to the current layer.
    int32_t B = -1;
    if (P != see_) {
      B = P;
    } else {
      for (int32_t i = doc_.currentLayer - 1; i >= 0; --i) {
        const Layer& l = doc_.layers[size_t(i)];
        if (!l.visible || l.pixels.size() != doc_.PixelCount()) continue;
        if (l.pixels[at] != see_) { B = l.pixels[at]; break; }
      }
    }
    if (B < 0) { paintSolidOrNot(); continue; }
    // The strength is cut to steps of 8 to keep the cache small, so 128 to 135 share an entry and
    // the first of them met sets the answer.
    const uint32_t key = (uint32_t(B) << 16) | (uint32_t(p) << 8) | uint32_t(std::clamp(s.strength, 0, 255) >> 3);
    auto it = partialCache_.find(key);
    if (it == partialCache_.end()) {
      const Rgb from = PaletteColour(B), to = PaletteColour(p);
      const Rgb mix{LinearToSrgb(L[from.r] + (L[to.r] - L[from.r]) * k), LinearToSrgb(L[from.g] + (L[to.g] - L[from.g]) * k),
                    LinearToSrgb(L[from.b] + (L[to.b] - L[from.b]) * k)};
      // Starts from the paint number, which stays if the palette has no other usable colour.
      int32_t best = p, bestD = INT32_MAX;
      for (int32_t i = 0; i < int32_t(palette_.size()); ++i) {
        if (i == see_) continue;
        const int32_t dist = ColourDistance(palette_[size_t(i)], mix);
        if (dist < bestD) { bestD = dist; best = i; }
      }
      it = partialCache_.emplace(key, best).first;
    }
    if (it->second != P) out.push_back(ColourSpan{s.y, x, x, it->second, -1, false, 255});
  }
}

}  // namespace

// The Painter lives for this call only, so no cached answer survives a change of palette or
// options.
void PaintSpansBlended(const Document& doc, const std::vector<ColourSpan>& spans, const PaintOptions& options,
                       std::vector<ColourSpan>& out) {
  Painter(doc, options).Run(spans, out);
}

// Softens a shape's edge by counting how many of a pixel's 4 x 4 sub-pixels the enlarged shape
// covers and turning that into a strength from 0 to 255.
void SmoothShapeSpans(const ShapeGenerator& generator, int32_t colour, int32_t smoothing, const IntRect& clip,
                      std::vector<ColourSpan>& out) {
  if (clip.Empty()) return;
  std::vector<ColourSpan> big;
  generator(4, big);
  // Sub-pixel rows in order, each row's spans merged so that every covered
  // sub-pixel counts once; rows outside the clip are dropped first.
  std::vector<Span> sub;
  sub.reserve(big.size());
  // The clip's ends are inclusive, hence the + 3: pixels 2 to 5 are sub-pixels 8 to 23. 64 bits
  // keep the multiplication from overflowing.
  const int64_t top = int64_t(clip.y0) * 4, bottom = int64_t(clip.y1) * 4 + 3;
  const int64_t left = int64_t(clip.x0) * 4, right = int64_t(clip.x1) * 4 + 3;
  for (const ColourSpan& s : big) {
    if (s.y < top || s.y > bottom) continue;
    const int64_t a = std::max<int64_t>(std::min(s.x0, s.x1), left), b = std::min<int64_t>(std::max(s.x0, s.x1), right);
    if (a <= b) sub.push_back(Span{s.y, int32_t(a), int32_t(b)});
  }
  big.clear();
  big.shrink_to_fit();
  MergeSpans(sub);
  const double l = std::clamp(smoothing, 0, 100) / 100.0;
  const int32_t w = int32_t(clip.Width());
  // One row of counts, reused for each pixel row; it must be all 0 again before the next row
  // starts.
  std::vector<int32_t> count(size_t(w), 0);
  // Rounds down for negative values too: -1 gives -1, where plain division would give 0 and mix
  // two pixels into one.
  auto floorDiv4 = [](int64_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); };
  size_t i = 0;
  while (i < sub.size()) {
    const int64_t row = floorDiv4(sub[i].y);
    int32_t lowest = w, highest = -1;
    for (; i < sub.size() && floorDiv4(sub[i].y) == row; ++i) {
      // Shares the sub-span out over the pixels it touches: 2 to 9 adds 2 to pixel 0, 4 to pixel 1
      // and 2 to pixel 2.
      for (int64_t px = floorDiv4(sub[i].x0); px <= floorDiv4(sub[i].x1); ++px) {
        const int64_t a = std::max<int64_t>(sub[i].x0, px * 4), b = std::min<int64_t>(sub[i].x1, px * 4 + 3);
        const int32_t c = int32_t(px - clip.x0);
        count[size_t(c)] += int32_t(b - a + 1);
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
      }
    }
    RunBuilder solid{out, false, {}};
    for (int32_t c = lowest; c <= highest; ++c) {
      const double m = count[size_t(c)] / 16.0;
      count[size_t(c)] = 0;
      // o is the hard edge, on from half cover, and l moves from it towards the true cover m. With
      // 4 of 16 sub-pixels and a smoothing of 50 the strength is 32; at smoothing 0 the pixel is
      // dropped.
      const double o = m >= 0.5 ? 1 : 0;
      const int64_t alpha = RoundHalfAway(((m - o) * l + o) * 255);
      // Nearly nothing is dropped, which also skips gaps between spans in a row, and nearly full
      // counts as full so that the inside can be joined into runs.
      if (alpha <= 4) continue;
      if (alpha <= 250)
        out.push_back(ColourSpan{int32_t(row), clip.x0 + c, clip.x0 + c, colour, -1, false, int32_t(alpha)});
      else
        solid.Add(int32_t(row), clip.x0 + c, colour);
    }
    solid.End();
  }
}

}  // namespace qrl
