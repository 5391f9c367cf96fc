/*
 * Runs a filter over a picture held as palette numbers or 32-bit colours. ApplyFilterImpl tries
 * the colour-number kinds first, then a table for colour-only kinds on palette pictures, and
 * leaves the rest to PixelPath, which works in floats and ends by writing 32-bit colours or
 * fitting to the palette. FilterRgba sends colour-only and blur kinds straight to the band
 * routines. Outputs are filled with the source before pixels are written selectively, so what a
 * filter skips keeps its old value. Palette and preview filtering build one-row pictures and use
 * the same engine.
 */
#include "filters/filter_engine.h"

#include <algorithm>
#include <cmath>

#include "base/large_pages.h"
#include "base/worker_pool.h"
#include "filters/colour_kinds.h"
#include "filters/colour_number_kinds.h"
#include "filters/pixel_kinds.h"

namespace qrl {

bool FilterSelection::Inside(int32_t x, int32_t y) const {
  // A missing mask, or one whose size doesn't match the bounds, counts as outside rather than
  // being read.
  if (!bounds.Contains(x, y) || !mask) return false;
  const uint64_t w = uint64_t(bounds.Width()), h = uint64_t(bounds.Height());
  if (uint64_t(mask->size()) != w * h) return false;
  // The mask is stored relative to the corner of its bounds. With x0 = 10, y0 = 5 and width 4, the
  // point (12, 6) is entry 1 * 4 + 2 = 6.
  return (*mask)[size_t(uint64_t(y - bounds.y0) * w + uint64_t(x - bounds.x0))] != 0;
}

bool FilterImage::HasRgba() const {
  return rgba && width > 0 && height > 0 && rgba->size() == size_t(width) * size_t(height);
}

bool FilterIsColourNumbersOnly(int32_t kind) { return (kind >= 11 && kind <= 14) || (kind >= 17 && kind <= 20); }

namespace {

// NaN passes through clamp unchanged, so it is turned into 0 first; a mix of 0 leaves the picture
// as it was.
float Mix01(float mix) { return std::isnan(mix) ? 0.0f : std::clamp(mix, 0.0f, 1.0f); }

// Bytes that don't make up a full triple are dropped, and colours past 256 are ignored because a
// pixel is one byte.
size_t ColourCount(const FilterImage& image) { return std::min<size_t>(image.palette.size() / 3, 256); }

Rgbf PaletteColour(const FilterImage& image, size_t i) {
  const size_t n = ColourCount(image);
  // Numbers beyond the palette take its last colour. The palette must hold at least one colour, or
  // n - 1 wraps round; ApplyFilterImpl turns empty palettes away before any pixel is looked up.
  i = std::min(i, n - 1);
  return {float(image.palette[i * 3]), float(image.palette[i * 3 + 1]), float(image.palette[i * 3 + 2])};
}

std::vector<Rgb> PaletteOf(const FilterImage& image) {
  std::vector<Rgb> p(ColourCount(image));
  for (size_t i = 0; i < p.size(); ++i) p[i] = {image.palette[i * 3], image.palette[i * 3 + 1], image.palette[i * 3 + 2]};
  return p;
}

void MixInto(Rgbf& f, const Rgbf& u, float mix) {
  // `f` is the filtered colour and `u` the unfiltered one. With 200, 100 and a mix of 0.25 the
  // result is 100 * 0.25 + 100 = 125.
  f = {(f.r - u.r) * mix + u.r, (f.g - u.g) * mix + u.g, (f.b - u.b) * mix + u.b};
}

bool Near(const Rgbf& a, const Rgbf& b) {
  return std::fabs(a.r - b.r) < 0.5f && std::fabs(a.g - b.g) < 0.5f && std::fabs(a.b - b.b) < 0.5f;
}

// The palette range: the whole palette, or first..last in order, clamped.
void RangeOf(const FilterImage& image, const FilterSettings& s, int32_t& low, int32_t& high) {
  const int32_t n = int32_t(ColourCount(image));
  low = 0;
  high = n - 1;
  if (s.range) {
    // Clamping needs n to be at least 1. For 8 colours, first = 9 and last = 4 become 7 and 4,
    // then the range 4..7.
    const int32_t a = std::clamp(s.first, 0, n - 1), b = std::clamp(s.last, 0, n - 1);
    low = std::min(a, b);
    high = std::max(a, b);
  }
}

std::vector<int32_t> Candidates(const FilterImage& image, int32_t low, int32_t high) {
  // The transparent number is left out so that no visible pixel is fitted to it. The list comes
  // back empty when the range holds that number alone, and callers then stop before building the
  // grid.
  std::vector<int32_t> c;
  for (int32_t i = low; i <= high; ++i)
    if (i != image.transparent) c.push_back(i);
  return c;
}

// Puts back every pixel outside the selection.
void RestoreOutside(const FilterImage& image, std::vector<uint8_t>& out) {
  // The colour-number kinds may have changed the whole picture, so pixels outside are copied back
  // from the source. No selection, or an empty one, means the whole picture.
  if (!image.selection || image.selection->Empty()) return;
  const std::vector<uint8_t>& in = *image.pixels;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      if (!image.Inside(x, y)) {
        const size_t i = size_t(y) * size_t(image.width) + size_t(x);
        out[i] = in[i];
      }
}

std::vector<Rgbf> FilteredPalette(const FilterImage& image, const FilterSettings& s, std::vector<Rgbf>* unfiltered) {
  std::vector<Rgbf> colours(ColourCount(image));
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = PaletteColour(image, i);
  if (unfiltered) *unfiltered = colours;
  FilterColours(s, colours.data(), colours.size());
  return colours;
}

// A colour-only kind gives the same answer for equal numbers, so the filter and the nearest-colour
// search run once for each number, and the pixels are then a plain look-up.
void TablePath(const FilterImage& image, const FilterSettings& s, std::vector<uint8_t>& out) {
  std::vector<Rgbf> unfiltered;
  std::vector<Rgbf> filtered = FilteredPalette(image, s, &unfiltered);
  const float mix = Mix01(s.mix);
  if (mix < 1)
    for (size_t i = 0; i < filtered.size(); ++i) MixInto(filtered[i], unfiltered[i], mix);
  int32_t low, high;
  RangeOf(image, s, low, high);
  const std::vector<Rgb> palette = PaletteOf(image);
  NearestColourGrid grid(palette, Candidates(image, low, high));
  if (grid.Candidates().empty()) return;
  grid.Build();
  uint8_t table[256];
  const size_t n = filtered.size();
  for (int32_t i = 0; i < 256; ++i) {
    // See-through pixels stay see-through whatever the filter makes of that palette colour.
    if (i == image.transparent) {
      table[i] = uint8_t(i);
      continue;
    }
    const size_t k = std::min<size_t>(size_t(i), n - 1);
    const Rgbf& f = filtered[k];
    // A colour that hardly changed keeps its own number if the range allows it. With equal colours
    // at 3 and 9, a search alone could send both to one of them.
    table[i] = Near(f, unfiltered[k]) && i >= low && i <= high ? uint8_t(i) : uint8_t(grid.Nearest(f.r, f.g, f.b));
  }
  const std::vector<uint8_t>& in = *image.pixels;
  ParallelFor(image.height, 64, [&](int first, int last) {
    for (int32_t y = first; y < last; ++y)
      for (int32_t x = 0; x < image.width; ++x) {
        if (!image.Inside(x, y)) continue;
        const size_t i = size_t(y) * size_t(image.width) + size_t(x);
        out[i] = table[in[i]];
      }
  });
}

// A colour kind from 32-bit colours to 32-bit colours: each band of rows
// goes through its own float copy, so the picture never needs a float buffer
// of its whole size. The same steps as the pixel path, band by band.
// Kinds whose every gun depends on that gun alone: on bytes they are three
// tables of 256 entries.
bool GunByGun(int32_t kind) {
  // A kind may be listed here if none of its guns looks at the other two, because the tables are
  // built from greys.
  switch (FilterKind(kind)) {
    case FilterKind::BrightnessContrast:
    case FilterKind::Posterise:
    case FilterKind::Invert:
    case FilterKind::Levels:
    case FilterKind::Curves:
    case FilterKind::Exposure: return true;
    default: return false;
  }
}

// The clamp comes before the cast, since a float outside the byte's range has no defined
// conversion: 300 gives 255 and -5 gives 0.
uint8_t RoundGun(float v) { return uint8_t(std::clamp(std::round(std::isnan(v) ? 0.0f : v), 0.0f, 255.0f)); }

void ColourKindOnRgbaBands(const FilterImage& image, const FilterSettings& s, std::vector<uint32_t>& outRgba) {
  const int32_t w = image.width;
  const float mix = Mix01(s.mix);
  if (GunByGun(s.kind)) {
    // The same maths and mix, worked out once for each byte value.
    std::vector<Rgbf> ramp(256);
    // Entry i carries i in all three guns, so a single run of the filter yields the red, green and
    // blue tables together.
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = {float(i), float(i), float(i)};
    std::vector<Rgbf> filtered = ramp;
    FilterColours(s, filtered.data(), filtered.size());
    uint8_t table[3][256];
    for (size_t i = 0; i < 256; ++i) {
      if (mix < 1) MixInto(filtered[i], ramp[i], mix);
      table[0][i] = RoundGun(filtered[i].r);
      table[1][i] = RoundGun(filtered[i].g);
      table[2][i] = RoundGun(filtered[i].b);
    }
    ParallelFor(image.height, 64, [&](int first, int last) {
      for (int32_t y = first; y < last; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          const uint32_t c = (*image.rgba)[i];
          // Pixels below alpha 128 count as see-through and are skipped, so `outRgba` must already
          // hold the picture's colours. Those written keep their own alpha.
          if (AlphaOf(c) < 128 || !image.Inside(x, y)) continue;
          outRgba[i] = PackRgba(table[0][RedOf(c)], table[1][GreenOf(c)], table[2][BlueOf(c)], AlphaOf(c));
        }
    });
    return;
  }
  ParallelFor(image.height, 32, [&](int first, int last) {
    const size_t begin = size_t(first) * size_t(w), n = size_t(last - first) * size_t(w);
    std::vector<Rgbf> band(n), before;
    std::vector<uint8_t> opaque(n);
    for (size_t k = 0; k < n; ++k) {
      const uint32_t c = (*image.rgba)[begin + k];
      band[k] = {float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))};
      opaque[k] = AlphaOf(c) >= 128;
    }
    // The unfiltered band is needed for mixing alone, so at full mix the copy is saved.
    if (mix < 1) before = band;
    // The whole band is filtered, see-through and unselected pixels included; the loop below
    // leaves those results out when it writes.
    FilterColours(s, band.data(), n);
    if (mix < 1)
      for (size_t k = 0; k < n; ++k) MixInto(band[k], before[k], mix);
    for (int32_t y = first; y < last; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // `k` counts from the start of the band and `begin` from the start of the picture. With w
        // = 100, first = 32 and the pixel (5, 33), k is 105 and begin + k is 3305.
        const size_t k = size_t(y - first) * size_t(w) + size_t(x);
        if (!opaque[k] || !image.Inside(x, y)) continue;
        const Rgbf& p = band[k];
        outRgba[begin + k] = PackRgba(RoundGun(p.r), RoundGun(p.g), RoundGun(p.b), AlphaOf((*image.rgba)[begin + k]));
      }
  });
}

// `opaque` and `rows` hold the opacity bytes and results of rows first ..
// last - 1.
void WriteRgbaRows(const FilterImage& image, const uint8_t* opaque, const Rgbf* rows, uint32_t* output,
                   int32_t first, int32_t last);

// The picture's colours copied into `output`, already sized, in bands.
void CopyRgbaInto(const FilterImage& image, std::vector<uint32_t>& output) {
  ParallelFor(image.height, 64, [&](int first, int last) {
    std::copy(image.rgba->begin() + ptrdiff_t(size_t(first) * size_t(image.width)),
              image.rgba->begin() + ptrdiff_t(size_t(last) * size_t(image.width)),
              output.begin() + ptrdiff_t(size_t(first) * size_t(image.width)));
  });
}

bool IsBlurKind(int32_t kind) { return kind == int32_t(FilterKind::Blur) || kind == int32_t(FilterKind::Sharpen); }

// Blur and Sharpen from 32-bit colours to 32-bit colours: the pixel path's
// steps on buffers that the conversion writes whole, so none is cleared
// first. With `fresh`, the output holds nothing yet and every pixel the
// filter leaves is copied from the picture on the way. False for any other
// kind.
bool BlurKindOnRgba(const FilterImage& image, const FilterSettings& s, std::vector<uint32_t>& outRgba,
                    bool fresh = false) {
  if (!IsBlurKind(s.kind)) return false;
  const int32_t w = image.width, h = image.height;
  const size_t count = size_t(w) * size_t(h);
  const float mix = Mix01(s.mix);
  auto colour = [&](size_t i) {
    const uint32_t c = (*image.rgba)[i];
    return Rgbf{float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))};
  };
  {
    // Only a band of rows in floats: the colours go in and come out row by
    // row; Sharpen weighs each colour against its blurred self on the way out.
    const bool sharpen = s.kind == int32_t(FilterKind::Sharpen);
    // The amount is a percentage. At 150, a gun of 100 with a blurred value of 90 becomes 100 + 10
    // * 1.5 = 115.
    const float amount = s.a / 100;
    auto maskRow = [&](int32_t y, uint8_t* m) { RgbaOpacity(image.rgba->data() + size_t(y) * size_t(w), size_t(w), m); };
    auto source = [&](int32_t y0, int32_t y1, Rgbf* rows, uint8_t* masks) {
      RgbaToRgbf(image.rgba->data() + size_t(y0) * size_t(w), size_t(y1 - y0) * size_t(w), rows, masks);
    };
    const bool everywhere = !image.selection || image.selection->Empty();
    auto sink = [&](int32_t y0, int32_t y1, Rgbf* rows, const uint8_t* masks) {
      // A plain blur at full mix needs neither step, so its rows go on to be written as they are.
      if (sharpen || mix < 1)
        for (size_t i = size_t(y0) * size_t(w), k = 0; i < size_t(y1) * size_t(w); ++i, ++k) {
          const Rgbf v = colour(i), b = rows[k];
          if (sharpen) rows[k] = {v.r + (v.r - b.r) * amount, v.g + (v.g - b.g) * amount, v.b + (v.b - b.b) * amount};
          if (mix < 1) MixInto(rows[k], v, mix);
        }
      const size_t at = size_t(y0) * size_t(w), n = size_t(y1 - y0) * size_t(w);
      if (everywhere) {
        RgbfToRgba(rows, masks, image.rgba->data() + at, n, outRgba.data() + at, fresh);
        return;
      }
      // WriteRgbaRows skips see-through and unselected pixels, so an output that holds nothing yet
      // must get the picture's rows first.
      if (fresh) std::copy_n(image.rgba->data() + at, n, outRgba.data() + at);
      WriteRgbaRows(image, masks, rows, outRgba.data(), y0, y1);
    };
    // Sharpen keeps its amount in `a` and its radius in `b`, while Blur has its radius in `a`.
    const float radius = ClampOrLow(sharpen ? s.b : s.a, -1, float(kMaxFilterRadius));
    if (BlurRgbStreamed(w, h, radius, maskRow, source, sink)) return true;
  }
  // When BlurRgbStreamed returns false, the work is done on buffers of the whole picture. A fresh
  // output is filled now, because the writing at the end skips pixels.
  if (fresh) CopyRgbaInto(image, outRgba);
  const ByteBuffer opaque = NewByteBuffer(count);
  const RgbfBuffer px = NewRgbfBuffer(count);
  RgbfBuffer before;
  // The buffer exists for a partial mix alone, and the tests of `before` below use that as their
  // flag.
  if (mix < 1) before = NewRgbfBuffer(count);
  ParallelFor(h, 64, [&](int first, int last) {
    for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i) {
      const uint32_t c = (*image.rgba)[i];
      px[i] = {float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))};
      opaque[i] = AlphaOf(c) >= 128;
      if (before) before[i] = px[i];
    }
  });
  RunBlurKind(s, px.get(), opaque.get(), w, h);
  ParallelFor(h, 64, [&](int first, int last) {
    if (before)
      for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i) MixInto(px[i], before[i], mix);
    // WriteRgbaRows reads its rows from index 0 but works out the output's position from the row
    // number, so the inputs are shifted and the output isn't.
    const size_t at = size_t(first) * size_t(w);
    WriteRgbaRows(image, opaque.get() + at, px.get() + at, outRgba.data(), first, last);
  });
  return true;
}

void PixelPath(const FilterImage& image, const FilterSettings& s, std::vector<uint8_t>& out,
               std::vector<uint32_t>* outRgba) {
  const int32_t w = image.width, h = image.height;
  const size_t count = size_t(w) * size_t(h);
  const bool trueColour = image.HasRgba();
  const std::vector<uint8_t>& in = *image.pixels;
  // Both shortcuts write 32-bit colours directly and leave `out` as the copy of the numbers it
  // came in as.
  if (trueColour && outRgba && FilterIsColourOnly(s.kind)) {
    ColourKindOnRgbaBands(image, s, *outRgba);
    return;
  }
  if (trueColour && outRgba && BlurKindOnRgba(image, s, *outRgba)) return;
  // Written whole by the bands below: fresh large pages, touched in parallel.
  std::vector<Rgbf> px;
  std::vector<uint8_t> opaque;
  SizeBuffer(px, count);
  SizeBuffer(opaque, count);
  ParallelFor(h, 64, [&](int first, int last) {
    for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i) {
      if (trueColour) {
        const uint32_t c = (*image.rgba)[i];
        px[i] = {float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c))};
        opaque[i] = AlphaOf(c) >= 128;
      } else {
        px[i] = PaletteColour(image, in[i]);
        // Opacity comes from the number in a palette picture and from alpha in a true-colour one.
        opaque[i] = in[i] != image.transparent;
      }
    }
  });
  const float mix = Mix01(s.mix);
  const bool fit = !outRgba || s.kind == int32_t(FilterKind::FitToPalette) || !trueColour;
  std::vector<Rgbf> before;
  // The unfiltered colours serve two later steps: the mix, and the fit's test for pixels that
  // hardly changed.
  if (mix < 1 || fit) before = px;

  if (FilterIsColourOnly(s.kind)) {
    if (!trueColour) {
      // Filtering the palette once and looking each pixel up gives the same colours as filtering
      // the pixels one by one.
      const std::vector<Rgbf> filtered = FilteredPalette(image, s, nullptr);
      ParallelFor(h, 64, [&](int first, int last) {
        for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i)
          px[i] = filtered[std::min<size_t>(in[i], filtered.size() - 1)];
      });
    } else {
      ParallelFor(h, 32, [&](int first, int last) {
        std::vector<Rgbf> band(px.begin() + ptrdiff_t(size_t(first) * size_t(w)),
                               px.begin() + ptrdiff_t(size_t(last) * size_t(w)));
        FilterColours(s, band.data(), band.size());
        std::copy(band.begin(), band.end(), px.begin() + ptrdiff_t(size_t(first) * size_t(w)));
      });
    }
  } else {
    RunPixelKind(s, px, opaque, image);
  }

  if (mix < 1) {
    ParallelFor(h, 64, [&](int first, int last) {
      for (size_t i = size_t(first) * size_t(w); i < size_t(last) * size_t(w); ++i) MixInto(px[i], before[i], mix);
    });
  }

  // Without a fit the float colours are the final result, so they are written here and the palette
  // isn't consulted.
  if (outRgba && s.kind != int32_t(FilterKind::FitToPalette)) {
    const RgbaWriteContext ctx{&image, &opaque, &px, outRgba};
    ParallelFor(h, 64, [&](int first, int last) { RgbfRowsToRgba(ctx, first, last); });
    return;
  }

  int32_t low, high;
  RangeOf(image, s, low, high);
  const std::vector<Rgb> palette = PaletteOf(image);
  NearestColourGrid grid(palette, Candidates(image, low, high));
  // With no colour to fit to, `out` keeps the numbers it was given.
  if (grid.Candidates().empty()) return;
  FilterFitContext fc;
  fc.image = &image;
  fc.settings = &s;
  fc.low = low;
  fc.high = high;
  fc.strength = std::isnan(s.strength) ? 0.0f : std::clamp(s.strength, 0.0f, 1.0f);
  fc.diffuse = s.dither == 2 || s.dither == 3;
  std::vector<float> error;
  // Diffusion carries three floats of error for each pixel, one for each gun, starting from zero.
  if (fc.diffuse) error.assign(count * 3, 0.0f);
  fc.error = &error;
  // The amplitude follows the number of colours that may be chosen, not the size of the palette.
  fc.amplitude = OrderedAmplitude(grid.Candidates().size(), fc.strength);
  // The grid has to be finished before the bands start, as they share it.
  grid.Build();
  fc.grid = &grid;
  fc.opaque = &opaque;
  fc.result = &px;
  fc.before = &before;
  fc.out = &out;
  // Error passes from one pixel to those after it, so with diffusion the full height is asked for
  // as one band, keeping the rows in order. Otherwise the rows don't depend on each other.
  ParallelFor(h, fc.diffuse ? h : 16, [&](int first, int last) { FitFilterRowsToPalette(fc, first, last); });

  if (outRgba) {
    ParallelFor(h, 64, [&](int first, int last) {
      for (int32_t y = first; y < last; ++y)
        for (int32_t x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          // See-through and unselected pixels keep the colours already in the 32-bit output.
          if (!opaque[i] || !image.Inside(x, y)) continue;
          const Rgb c = palette[std::min<size_t>(out[i], palette.size() - 1)];
          (*outRgba)[i] = PackRgba(c, AlphaOf((*image.rgba)[i]));
        }
    });
  }
}

}  // namespace

namespace {

// A gun rounded to the nearest byte (halves away from zero) and clamped;
// not a number gives 0. In doubles v + 0.5 is exact, so cutting it is the
// rounding, without branches.
inline uint8_t RoundedGun(float v) {
  // The largest float below 0.5 plus 0.5 would round up to 1 in float arithmetic and give 1; in
  // doubles the sum stays under 1 and is cut to 0. The comparison with 0 is false for NaN, which
  // selects 0.
  double d = double(v);
  d = d > 0 ? d : 0.0;
  d = d < 255.0 ? d : 255.0;
  return uint8_t(int32_t(d + 0.5));
}

void WriteRgbaRows(const FilterImage& image, const uint8_t* opaque, const Rgbf* rows, uint32_t* output,
                   int32_t first, int32_t last) {
  const int32_t w = image.width;
  const bool everywhere = !image.selection || image.selection->Empty();
  for (int32_t y = first; y < last; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      // The output and the source are indexed from the top of the picture, `opaque` and `rows`
      // from the row `first`.
      const size_t k = size_t(y - first) * size_t(w) + size_t(x);
      if (!opaque[k] || (!everywhere && !image.Inside(x, y))) continue;
      const Rgbf& p = rows[k];
      output[i] = PackRgba(RoundedGun(p.r), RoundedGun(p.g), RoundedGun(p.b), AlphaOf((*image.rgba)[i]));
    }
}

}  // namespace

void RgbfRowsToRgba(const RgbaWriteContext& c, int32_t first, int32_t last) {
  // The context holds buffers of the whole picture, so they are moved on to the band's first row,
  // where WriteRgbaRows expects them to begin.
  const size_t at = size_t(first) * size_t(c.image->width);
  WriteRgbaRows(*c.image, c.opaque->data() + at, c.result->data() + at, c.output->data(), first, last);
}

void FitFilterRowsToPalette(const FilterFitContext& c, int32_t first, int32_t last) {
  const FilterImage& image = *c.image;
  const FilterSettings& s = *c.settings;
  const int32_t w = image.width, h = image.height;
  const bool trueColour = image.HasRgba();
  const std::vector<uint8_t>& in = *image.pixels;
  for (int32_t y = first; y < last; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!image.Inside(x, y)) continue;
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      // A see-through pixel gets the transparent number and neither takes up nor passes on any
      // error.
      if (!(*c.opaque)[i]) {
        (*c.out)[i] = image.transparent;
        continue;
      }
      const Rgbf& v = (*c.result)[i];
      const uint8_t former = in[i];
      // A palette pixel that hardly changed keeps its number, as in TablePath, if that number is
      // in range. With dithering this is left out, since the offset or the collected error may
      // call for another colour.
      if (!trueColour && c.before->size() > i && Near(v, (*c.before)[i]) && former != image.transparent &&
          former >= c.low && former <= c.high && !c.diffuse && s.dither == 0) {
        (*c.out)[i] = former;
        continue;
      }
      float r = v.r, g = v.g, b = v.b;
      if (c.diffuse) {
        // This is the error that pixels handled earlier have left for this one, which is why rows
        // must come in order.
        const float* e = &(*c.error)[i * 3];
        r += e[0];
        g += e[1];
        b += e[2];
      }
      if (s.dither == 1) {
        // One offset goes to all three guns, so the pattern shifts brightness and not hue.
        const float o = BayerOffset(x, y, c.amplitude);
        r += o;
        g += o;
        b += o;
      }
      const int32_t n = c.grid->Nearest(r, g, b);
      (*c.out)[i] = uint8_t(n);
      if (c.diffuse) {
        // What is passed on is the difference between the wanted colour, collected error included,
        // and the chosen one, scaled by strength: 130 wanted, 100 chosen and a strength of 0.5
        // pass on 15.
        const size_t k = std::min<size_t>(size_t(n), image.palette.size() / 3 - 1);
        const float pr = image.palette[k * 3], pg = image.palette[k * 3 + 1], pb = image.palette[k * 3 + 2];
        DiffuseError(*c.error, w, h, x, y, s.dither != 2, (r - pr) * c.strength, (g - pg) * c.strength,
                     (b - pb) * c.strength);
      }
    }
}

void ApplyFilterImpl(const FilterImage& image, const FilterSettings& s, std::vector<uint8_t>& out,
                     std::vector<uint32_t>* outRgba) {
  if (!image.pixels) {
    out.clear();
    return;
  }
  // The result starts as a copy of the source numbers, so each early return below leaves the
  // picture unchanged rather than empty.
  out = *image.pixels;
  if (image.width < 1 || image.height < 1) return;
  const size_t count = size_t(image.width) * size_t(image.height);
  if (image.pixels->size() < count || ColourCount(image) == 0) return;
  // A 32-bit output that doesn't match the picture is dropped, and the filter goes on with the
  // numbers alone. Later steps can therefore index it without checking its size.
  if (outRgba && (!image.HasRgba() || outRgba->size() != count)) outRgba = nullptr;

  // The first routine is tried for palette pictures alone; the second also gets true-colour ones,
  // and palette pictures the first one declined.
  if ((!image.HasRgba() && ApplyFilterToColourNumbers(image, s, out)) || RunColourNumberKind(s, image, out)) {
    RestoreOutside(image, out);
    return;
  }
  if (FilterIsColourNumbersOnly(s.kind)) return;  // a true-colour picture has no colour numbers to work on
  // The table holds one answer for each number, so it can't be used with dithering, where the
  // answer depends on the pixel's position.
  if (FilterIsColourOnly(s.kind) && !image.HasRgba() && s.dither == 0 && !outRgba) {
    TablePath(image, s, out);
    return;
  }
  PixelPath(image, s, out, outRgba);
}

std::vector<Rgb> FilterPaletteColours(const std::vector<Rgb>& palette, const FilterSettings& settings,
                                      int32_t seeThrough, const std::function<Rgb(Rgb)>& snap) {
  if (!FilterIsColourOnly(settings.kind) || palette.empty()) return palette;
  const size_t n = palette.size();
  const std::vector<uint8_t> numbers(n, 0);
  std::vector<uint32_t> colours(n);
  FilterImage image;
  image.width = int32_t(n);
  image.height = 1;
  image.pixels = &numbers;
  for (size_t i = 0; i < n; ++i) {
    image.palette.insert(image.palette.end(), {palette[i].r, palette[i].g, palette[i].b});
    // Full alpha makes each colour an opaque pixel, so the engine filters it. Going through 32-bit
    // colours also avoids fitting the results back to the old palette.
    colours[i] = PackRgba(palette[i], 255);
  }
  image.transparent = uint8_t(std::clamp(seeThrough, 0, 255));
  image.rgba = &colours;
  std::vector<uint32_t> filtered = colours;
  std::vector<uint8_t> scratch;
  ApplyFilterImpl(image, settings, scratch, &filtered);
  std::vector<Rgb> result = palette;
  // The ends are put in order, so a range given backwards selects the same colours.
  const int32_t lo = std::min(settings.first, settings.last), hi = std::max(settings.first, settings.last);
  for (size_t i = 0; i < n; ++i) {
    // The see-through colour is kept as it was. A negative `seeThrough` matches no index, so then
    // none is spared.
    if (int32_t(i) == seeThrough) continue;
    if (settings.range && (int32_t(i) < lo || int32_t(i) > hi)) continue;
    const Rgb c{RedOf(filtered[i]), GreenOf(filtered[i]), BlueOf(filtered[i])};
    result[i] = snap ? snap(c) : c;
  }
  return result;
}

std::vector<uint32_t> FilterPreviewImage(const FilterSettings& settings) {
  constexpr int32_t n = kPreviewLatticeSide;
  std::vector<uint32_t> lattice(size_t(n) * n * n);
  // The 32 steps cover 0..255 evenly after rounding: 16 gives 127.5 and so 128, and 32 gives 255.
  auto step = [](int32_t k) { return uint8_t(std::lround(k * 255.0 / 32.0)); };
  for (int32_t b = 0; b < n; ++b)
    for (int32_t g = 0; g < n; ++g)
      for (int32_t r = 0; r < n; ++r)
        lattice[(size_t(b) * n + size_t(g)) * n + size_t(r)] = PackRgba(step(r), step(g), step(b), 255);
  // A kind that isn't colour-only can't be shown by a table of colours, so the unfiltered lattice
  // is returned.
  if (!FilterIsColourOnly(settings.kind)) return lattice;
  const std::vector<uint8_t> numbers(lattice.size(), 0);
  FilterImage image;
  image.width = int32_t(lattice.size());
  image.height = 1;
  image.pixels = &numbers;
  // One colour is enough: with an empty palette ApplyFilterImpl would return before filtering.
  image.palette = {0, 0, 0};
  image.rgba = &lattice;
  std::vector<uint32_t> out = lattice;
  std::vector<uint8_t> scratch;
  ApplyFilterImpl(image, settings, scratch, &out);
  return out;
}

bool FilterRgba(const FilterImage& image, const FilterSettings& settings, std::vector<uint32_t>& output) {
  // Refusals come before `output` is touched, so a caller that gets false here still has its old
  // contents.
  if (!image.HasRgba() || FilterIsColourNumbersOnly(settings.kind)) return false;
  // Fitting needs a palette to fit to.
  if (settings.kind == int32_t(FilterKind::FitToPalette) && image.palette.size() < 3) return false;
  // The colour numbers and the palette only matter to the fit, which a
  // 32-bit output skips; stand-ins keep the engine from stopping early.
  FilterImage copy = image;
  if (copy.palette.size() < 3) copy.palette = {0, 0, 0};
  // Fresh output memory takes large pages and is copied into in bands.
  const size_t count = image.rgba->size();
  // The output may be the picture's own buffer. It then holds the colours already, and neither
  // sizing nor copying is needed.
  const bool fresh = output.data() != image.rgba->data();
  if (fresh) {
    SizeBuffer(output, count);
    // The blur kinds copy what they leave as they write.
    if (IsBlurKind(settings.kind)) return BlurKindOnRgba(image, settings, output, true);
    CopyRgbaInto(image, output);
  }
  if (FilterIsColourOnly(settings.kind)) {
    // What the engine's pixel path does for these kinds, without the colour
    // numbers it would only copy.
    ColourKindOnRgbaBands(copy, settings, output);
    return true;
  }
  // The blur kinds need no colour numbers at all.
  if (BlurKindOnRgba(image, settings, output)) return true;
  // `copy` may point at this vector, so it is declared out here to live until the engine is done.
  std::vector<uint8_t> numbers;
  // ApplyFilterImpl stops early when there are fewer numbers than pixels, so a full set of zeros
  // is supplied.
  if (!copy.pixels || copy.pixels->size() < copy.rgba->size()) {
    numbers.assign(copy.rgba->size(), 0);
    copy.pixels = &numbers;
    copy.transparent = 1;
  }
  // The engine has to write palette numbers somewhere; they are thrown away, and the result is in
  // `output`.
  std::vector<uint8_t> scratch;
  ApplyFilterImpl(copy, settings, scratch, &output);
  return true;
}

}  // namespace qrl
