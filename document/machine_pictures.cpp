#include "document/machine_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <tuple>
#include <unordered_map>

#include "base/worker_pool.h"
#include "document/colour_modes.h"
#include "document/jobs.h"
#include "filters/filter_engine.h"
#include "filters/palette_fit.h"
#include "machines/colour_model.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {

// The active layer's colour numbers; `zeros` stands in for those a
// true-colour layer has not made.
const std::vector<uint8_t>* ActivePixels(const Document& d, std::vector<uint8_t>& zeros) {
  const Layer* layer = d.ActiveLayer();
  if (!layer || d.width <= 0 || d.height <= 0) return nullptr;
  if (AbsentNumbers(layer->pixels, d.PixelCount()) && !d.mode.HasCells()) return nullptr;  // nothing to judge
  const std::vector<uint8_t>& numbers = NumbersOrZeros(layer->pixels, d.PixelCount(), zeros);
  return numbers.size() < d.PixelCount() ? nullptr : &numbers;
}

// Hands a long step's progress (the median cut, the fit, the clash fix) on to
// a job's progress, inside the current step of its stage.
class StepProgress : public ReductionProgress {
 public:
  explicit StepProgress(Progress* progress) : progress_(progress) {}
  void SetText(const std::string&) override {}
  bool Report(double fraction) override { return !progress_ || progress_->Report(fraction); }

 private:
  Progress* progress_;
};

void AdvanceCounters(Document& d) {
  d.changed = true;
  ++d.layersVersion;
  ++d.paletteVersion;
  ++d.framesVersion;
}

// A document's palette made to hold exactly these colours and these cycle
// ranges (those that name a slot past the colours are dropped).
void UseOnePalette(Document& d, const std::vector<Rgb>& colours, const std::vector<CycleRange>& cycles = {}) {
  Palette main = d.palettes.empty() ? Palette{} : d.palettes.front();
  main.colours = colours;
  main.cycles.clear();
  const auto inside = [&](int32_t slot) { return slot >= 0 && slot < int32_t(colours.size()); };
  for (const CycleRange& r : cycles)
    if (inside(r.firstSlot) && inside(r.lastSlot) && std::all_of(r.slots.begin(), r.slots.end(), inside))
      main.cycles.push_back(r);
  main.bank.clear();
  d.palettes.assign(1, std::move(main));
}

// The chosen palette set of a palette picture when it has cycle ranges; null
// for a true-colour picture or a palette without them.
const Palette* CyclingPalette(const Document& d, int32_t set) {
  if (d.IsTrueColour() || d.palettes.empty()) return nullptr;
  const Palette& p = d.palettes[size_t(std::clamp<int32_t>(set, 0, int32_t(d.palettes.size()) - 1))];
  return p.cycles.empty() ? nullptr : &p;
}

}  // namespace

void FixClashes(const Document& document, const std::vector<Rgb>& palette, std::vector<ColourSpan>& out,
                const ClashDither* dither) {
  std::vector<uint8_t> zeros;
  if (const std::vector<uint8_t>* pixels = ActivePixels(document, zeros))
    FixClashesInPixels(pixels->data(), document.width, document.height, document.mode, palette, dither, out);
}

ClashMap FindClashes(const Document& document) {
  std::vector<uint8_t> zeros;
  const std::vector<uint8_t>* pixels = ActivePixels(document, zeros);
  return pixels ? FindClashes(pixels->data(), document.width, document.height, document.mode) : ClashMap{};
}

void ApplyCellRulesToSpans(const Document& document, const std::vector<Rgb>& palette, CellPaintMode mode,
                           const std::vector<ColourSpan>& in, std::vector<ColourSpan>& out) {
  std::vector<uint8_t> zeros;
  const std::vector<uint8_t>* pixels = ActivePixels(document, zeros);
  if (!pixels) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  CellRulesForSpans(pixels->data(), document.width, document.height, document.mode, palette, mode, in, out);
}

std::string ConvertTargetProblem(const SystemProfile& machine, const ScreenMode& mode) {
  if (mode.maxColours < 1)
    return "The screen mode \"" + mode.name + "\" of " + machine.FullName() +
           " shows no colours, so nothing can be converted to it.";
  if (machine.model == ColourModel::Table && machine.table.empty() && mode.colours.empty())
    return machine.FullName() + " has an empty colour table, so nothing can be converted to it.";
  return {};
}

namespace {

// The composite of the chosen layers of the current frame: each pixel's RGB
// (made opaque) and whether it is see-through.
void CompositeForConvert(const Document& source, uint32_t layerMask, int32_t paletteSet, std::vector<uint32_t>& rgba,
                         std::vector<uint8_t>& clear) {
  const size_t count = source.PixelCount();
  clear.assign(count, 0);
  if (source.IsTrueColour()) {
    source.FlattenFrameRgba(source.currentFrame, layerMask, rgba);
    for (size_t i = 0; i < count; ++i) {
      clear[i] = AlphaOf(rgba[i]) < 128;
      rgba[i] |= 0xFF000000u;
    }
    return;
  }
  const std::vector<Rgb>& colours = source.PaletteColours(paletteSet);
  const std::vector<uint8_t> numbers = source.FlattenFrame(source.currentFrame, layerMask);
  rgba.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t n = numbers[i];
    const Rgb c = colours.empty() ? Rgb{} : colours[std::min<size_t>(n, colours.size() - 1)];
    rgba[i] = PackRgba(c);
    clear[i] = n == source.seeThrough;
  }
}

bool WantsPunch(const ConvertOptions& options) {
  return options.contrast > 0 || options.saturation > 0 || options.deMud > 0;
}

// The options' contrast, saturation and de-mud, which help a picture keep its
// shapes in few colours.
void PunchForFewColours(std::vector<uint32_t>& rgba, int32_t w, int32_t h, const ConvertOptions& options) {
  FilterSettings punch;
  punch.kind = int32_t(FilterKind::PunchForFewColours);
  punch.a = options.contrast;
  punch.b = options.saturation;
  punch.c = options.deMud;
  FilterImage image;
  image.width = w;
  image.height = h;
  image.rgba = &rgba;
  std::vector<uint32_t> punched;
  if (FilterRgba(image, punch, punched)) rgba.swap(punched);
}

// The composite as RGBA bytes, a see-through pixel with alpha 0. Whether any
// pixel is see-through.
bool RgbaBytes(const std::vector<uint32_t>& rgba, const std::vector<uint8_t>& clear, std::vector<uint8_t>& bytes) {
  const size_t count = rgba.size();
  bool anyClear = false;
  bytes.assign(count * 4, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = rgba[i];
    bytes[i * 4] = RedOf(c);
    bytes[i * 4 + 1] = GreenOf(c);
    bytes[i * 4 + 2] = BlueOf(c);
    bytes[i * 4 + 3] = clear[i] ? 0 : 255;
    anyClear = anyClear || clear[i];
  }
  return anyClear;
}

// The new picture's palette of up to `m` colours: the machine's own start
// palette when its fixed table fits or the mode works in cells; else the
// picture's median cut snapped to the machine (topped up from a fixed table),
// with the see-through black first when `clearBlack`. Always 2 to 256 colours.
bool Diffuses(const ConvertOptions& options) {
  const DitherKind kind = DitherKind(options.dither);
  return (kind == DitherKind::FloydSteinberg || kind == DitherKind::Atkinson) && options.strength > 0;
}

// Moves each colour of a cut palette to the mean of the picture's colours
// nearest to it, a few times over (k-means): a small patch of a colour of
// its own, such as a sun in a sky, gets a palette colour.
void RefineByMeans(std::vector<Rgb>& colours, const std::vector<uint8_t>& bytes) {
  // The picture's colours counted at 5 bits a channel.
  std::vector<uint32_t> counts(32 * 32 * 32, 0);
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i + 3] >= 128) ++counts[(bytes[i] >> 3) << 10 | (bytes[i + 1] >> 3) << 5 | bytes[i + 2] >> 3];
  struct Bin {
    float c[3];
    uint32_t n;
  };
  std::vector<Bin> bins;
  for (uint32_t k = 0; k < counts.size(); ++k)
    if (counts[k]) bins.push_back({{float((k >> 10) * 8 + 4), float((k >> 5 & 31) * 8 + 4), float((k & 31) * 8 + 4)}, counts[k]});
  if (bins.empty() || colours.size() < 2) return;
  std::vector<std::array<double, 4>> sums(colours.size());
  std::vector<std::array<float, 3>> at(colours.size());
  for (size_t j = 0; j < colours.size(); ++j) at[j] = {float(colours[j].r), float(colours[j].g), float(colours[j].b)};
  for (int pass = 0; pass < 8; ++pass) {
    for (auto& s : sums) s = {0, 0, 0, 0};
    for (const Bin& b : bins) {
      size_t best = 0;
      float bestD = 1e30f;
      for (size_t j = 0; j < at.size(); ++j) {
        const float dr = b.c[0] - at[j][0], dg = b.c[1] - at[j][1], db = b.c[2] - at[j][2];
        const float d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (d < bestD) {
          bestD = d;
          best = j;
        }
      }
      for (int q = 0; q < 3; ++q) sums[best][size_t(q)] += double(b.c[q]) * b.n;
      sums[best][3] += b.n;
    }
    for (size_t j = 0; j < at.size(); ++j)
      if (sums[j][3] > 0)
        for (int q = 0; q < 3; ++q) at[j][size_t(q)] = float(sums[j][size_t(q)] / sums[j][3]);
  }
  for (size_t j = 0; j < colours.size(); ++j)
    colours[j] = {uint8_t(std::lround(at[j][0])), uint8_t(std::lround(at[j][1])), uint8_t(std::lround(at[j][2]))};
}

// Moves the colours of a cut palette away from the picture's mean colour.
// A cut palette sits at the middles of the picture's colour boxes, inside
// its range; error diffusion can only mix colours between the palette's own,
// so for a dither the palette is widened to reach the picture's edges.
void SpreadFromMean(std::vector<Rgb>& colours, const std::vector<uint8_t>& bytes) {
  double sum[3] = {0, 0, 0};
  size_t n = 0;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4)
    if (bytes[i + 3] >= 128) {
      for (int j = 0; j < 3; ++j) sum[j] += bytes[i + j];
      ++n;
    }
  if (n == 0 || colours.size() < 2) return;
  constexpr double k = 1.1;
  const auto away = [&](uint8_t c, int j) {
    const double mean = sum[j] / double(n);
    return uint8_t(std::clamp(std::lround(mean + (c - mean) * k), 0L, 255L));
  };
  for (Rgb& c : colours) c = {away(c.r, 0), away(c.g, 1), away(c.b, 2)};
}

// Median-cut colours that snapping merged are made up from the picture itself:
// while the palette holds fewer than `target` colours, the machine colour of
// the picture's pixels that the palette serves worst (its pixel count times
// its squared distance to the nearest palette colour) joins it. Up to 16,384
// pixels, evenly spread, are weighed.
void FillMergedColours(const SystemProfile& system, const std::vector<uint8_t>& bytes, size_t target,
                       std::vector<Rgb>& palette) {
  if (palette.size() >= target) return;
  const size_t pixels = bytes.size() / 4, step = std::max<size_t>(1, pixels / 16384);
  std::unordered_map<uint32_t, uint32_t> seen;
  for (size_t i = 0; i < pixels; i += step)
    if (bytes[i * 4 + 3] >= 128) ++seen[uint32_t(bytes[i * 4]) << 16 | uint32_t(bytes[i * 4 + 1]) << 8 | bytes[i * 4 + 2]];
  std::unordered_map<uint32_t, double> snapped;
  for (const auto& [rgb, count] : seen) {
    const Rgb c = SnapToSystemColour(system, Rgb{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    snapped[uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b] += count;
  }
  struct Candidate {
    Rgb colour;
    double weight, distance;
  };
  const auto distance = [](Rgb a, Rgb b) {
    const double dr = double(a.r) - b.r, dg = double(a.g) - b.g, db = double(a.b) - b.b;
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
  };
  std::vector<Candidate> candidates;
  for (const auto& [rgb, weight] : snapped) {
    const Rgb c{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    double nearest = 1e300;
    for (const Rgb& p : palette) nearest = std::min(nearest, distance(c, p));
    if (nearest > 0) candidates.push_back({c, weight, nearest});
  }
  // Ties go to the lower RGB, so the choice never depends on the map's order.
  std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    return std::tie(a.colour.r, a.colour.g, a.colour.b) < std::tie(b.colour.r, b.colour.g, b.colour.b);
  });
  while (palette.size() < target) {
    size_t best = candidates.size();
    for (size_t i = 0; i < candidates.size(); ++i)
      if (candidates[i].distance > 0 &&
          (best == candidates.size() ||
           candidates[i].weight * candidates[i].distance > candidates[best].weight * candidates[best].distance))
        best = i;
    if (best == candidates.size()) break;
    const Rgb added = candidates[best].colour;
    palette.push_back(added);
    for (Candidate& c : candidates) c.distance = std::min(c.distance, distance(c.colour, added));
  }
}

std::vector<Rgb> ChooseConvertPalette(const SystemProfile& system, const ScreenMode& mode, int32_t m, bool fixed,
                                      bool clearBlack, bool spread, const std::vector<uint8_t>& bytes,
                                      Progress* progress, StepProgress& steps) {
  std::vector<Rgb> palette;
  // A mode whose two-colour cells take one colour from each half of a group
  // (ink from the first half, paper from the second) needs the picture's
  // colours in both halves: up to 16 colours start each half, the same in
  // both. Sixteen, because the Next's attribute byte shares its eight bits
  // between the ink's number and the paper's.
  const bool halves = mode.halves && mode.HasCells() && mode.cellColours == 2 && mode.groupSize > 1 &&
                      mode.groupSize <= 256 && !fixed;
  if (halves) m = std::max(2, std::min({m, mode.groupSize / 2, 16}));
  if (fixed && (m >= int32_t(system.table.size()) || mode.HasCells())) {
    palette = system.StartPalette(m);
  } else {
    if (progress) progress->SetStep(0.5, 0.9);
    std::vector<Rgb> cut = MedianCutPalette(bytes, clearBlack ? m - 1 : m, progress ? &steps : nullptr);
    if (progress) progress->SetStep(0.0, 1.0);
    if (spread) {
      RefineByMeans(cut, bytes);
      SpreadFromMean(cut, bytes);
    }
    for (Rgb c : cut) {
      const Rgb snapped = SnapToSystemColour(system, c);
      if (std::find(palette.begin(), palette.end(), snapped) == palette.end()) palette.push_back(snapped);
    }
    FillMergedColours(system, bytes, size_t(clearBlack ? m - 1 : m), palette);
    if (fixed)
      for (Rgb c : system.table) {
        if (int32_t(palette.size()) >= m) break;
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
      }
    if (clearBlack) palette.insert(palette.begin(), Rgb{0, 0, 0});
  }
  while (palette.size() < 2) palette.push_back(SnapToSystemColour(system, {255, 255, 255}));
  if (halves) {
    if (palette.size() > size_t(m)) palette.resize(size_t(m));
    const std::vector<Rgb> colours = palette;
    palette.resize(size_t(mode.groupSize / 2), palette.back());
    palette.insert(palette.end(), colours.begin(), colours.end());
  }
  if (palette.size() > 256) palette.resize(256);
  return palette;
}

// The fit's input: each pixel's RGB as floats and whether it is opaque. Grown
// a row at a time: the first touch of so much new memory takes long enough
// that a stop must be able to come in between. False when `stopped` says so.
template <class Stopped>
bool FitInput(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& clear, int32_t w, int32_t h,
              std::vector<float>& rgb, std::vector<uint8_t>& opaque, Stopped&& stopped) {
  const size_t count = clear.size();
  rgb.reserve(count * 3);
  opaque.reserve(count);
  for (int32_t y = 0; y < h; ++y) {
    const size_t end = size_t(y + 1) * size_t(w);
    rgb.resize(end * 3);
    opaque.resize(end);
    for (size_t i = size_t(y) * size_t(w); i < end; ++i) {
      rgb[i * 3] = bytes[i * 4];
      rgb[i * 3 + 1] = bytes[i * 4 + 1];
      rgb[i * 3 + 2] = bytes[i * 4 + 2];
      opaque[i] = !clear[i];
    }
    if (y % 256 == 255 && stopped(0.0)) return false;
  }
  return true;
}

// Paints the colour-cell fixes into the layer. False when `stopped` says so.
template <class Stopped>
bool PaintCellFixes(Layer& layer, int32_t w, int32_t h, const std::vector<ColourSpan>& spans, Stopped&& stopped) {
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k % 65536 == 65535 && stopped(1.0)) return false;
    const ColourSpan& s = spans[k];
    if (s.y < 0 || s.y >= h) continue;
    const int32_t x0 = std::max(std::min(s.x0, s.x1), 0), x1 = std::min(std::max(s.x0, s.x1), w - 1);
    const uint8_t c = uint8_t(std::clamp(s.colour, 0, 255));
    for (int32_t x = x0; x <= x1; ++x) layer.pixels[size_t(s.y) * w + x] = c;
  }
  return true;
}

// Why the source cannot be converted to the mode, or the empty text.
std::string ConvertSourceProblem(const Document& source, const SystemProfile& machine, const ScreenMode& mode) {
  if (int64_t(source.width) * source.height > kMaxConvertPixels || source.width > Document::kMaxSide ||
      source.height > Document::kMaxSide)
    return "Converting works on up to 4,096 x 4,096 pixels (16 megapixels) at a time. Resize the picture, or export "
           "it with \"Convert and export\", which fits it to the machine's screen first.";
  if (source.width <= 0 || source.height <= 0 || source.palettes.empty())
    return "The picture has no pixels to convert.";
  return ConvertTargetProblem(machine, mode);
}

}  // namespace

void ConvertToSystem(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask, int32_t paletteSet,
                     const SystemProfile& machine, const ScreenMode& mode, const ConvertOptions& options,
                     std::string& message, Progress* progress) {
  out.reset();
  // The stages cover the whole 0..1 in turn, so the bar never runs back:
  // choosing the colours 0..0.15, fitting the pixels 0.15..0.9, fixing the
  // colour cells or finishing 0.9..1.
  if (progress) progress->SetStage("Choosing the colours...", 0.0f, 0.15f);
  if (std::string problem = ConvertSourceProblem(source, machine, mode); !problem.empty()) {
    message = problem;
    return;
  }
  // Reports that fraction of the current stage. A stop asked through the
  // progress ends the work at the next of these checks, which come at least
  // every few tenths of a second on the largest picture.
  const auto stopped = [&](double fraction) {
    if (!progress || progress->Report(fraction)) return false;
    message = "Cancelled.";
    return true;
  };
  try {
    const int32_t w = source.width, h = source.height;
    const size_t count = source.PixelCount();
    if (stopped(0.0)) return;
    StepProgress steps(progress);

    std::vector<uint32_t> rgba;
    std::vector<uint8_t> clear;
    CompositeForConvert(source, layerMask, paletteSet, rgba, clear);
    if (stopped(0.2)) return;
    if (WantsPunch(options)) {
      PunchForFewColours(rgba, w, h, options);
      if (stopped(0.4)) return;
    }
    std::vector<uint8_t> bytes;
    const bool anyClear = RgbaBytes(rgba, clear, bytes);
    if (stopped(0.5)) return;

    ScreenMode target = mode;
    target.width = w;
    target.height = h;
    std::unique_ptr<Document> made = MakeDocument(machine, target);
    if (!made || made->width != w || made->height != h) {
      message = "Couldn't make the new image.";
      return;
    }
    Document& d = *made;
    const SystemProfile& system = d.system;  // holds the mode's own colours as its table
    const bool fixed = system.model == ColourModel::Table && !system.table.empty();
    const bool clearBlack = anyClear && !fixed;
    const int32_t m = std::max(2, system.ColoursForMode(d.mode));
    // Colour cycling names palette slots: a cycling picture that the mode can
    // show in as many colours, freely, keeps its colour numbers and slots, each
    // colour made one the machine shows, so that its cycles play on.
    const Palette* cycling = CyclingPalette(source, paletteSet);
    if (cycling && !d.mode.HasCells() && cycling->colours.size() <= size_t(m)) {
      std::vector<Rgb> palette;
      for (Rgb c : cycling->colours) palette.push_back(SnapToSystemColour(system, c));
      while (palette.size() < 2) palette.push_back(palette.empty() ? Rgb{0, 0, 0} : palette.back());
      UseOnePalette(d, palette, cycling->cycles);
      d.seeThrough = uint8_t(std::min<int32_t>(source.seeThrough, int32_t(palette.size()) - 1));
      Layer& layer = d.layers.front();
      layer.name = "Converted";
      layer.pixels = source.FlattenFrame(source.currentFrame, layerMask);
      for (uint8_t& n : layer.pixels)
        if (n >= palette.size()) n = d.seeThrough;
      layer.dirty = {0, 0, w - 1, h - 1};
      AdvanceCounters(d);
      out = std::move(made);
      return;
    }
    const std::vector<Rgb> palette =
        ChooseConvertPalette(system, d.mode, m, fixed, clearBlack, Diffuses(options), bytes, progress, steps);
    if (stopped(0.9)) return;
    UseOnePalette(d, palette);
    const uint8_t seeThrough = clearBlack ? 0 : uint8_t(std::min<int32_t>(d.seeThrough, int32_t(palette.size()) - 1));
    d.seeThrough = seeThrough;

    // Fit every opaque pixel; only the see-through black is left out.
    if (progress) progress->SetStage("Fitting the pixels...", 0.15f, 0.9f);
    if (stopped(0.0)) return;
    std::vector<float> rgb;
    std::vector<uint8_t> opaque;
    if (!FitInput(bytes, clear, w, h, rgb, opaque, stopped)) return;
    std::vector<uint8_t> fitted;
    FitRgbToPalette(rgb, opaque, w, h, palette, clearBlack ? 0 : -1, DitherKind(options.dither), options.strength,
                    fitted, progress ? &steps : nullptr, true);
    if (progress && progress->StopAsked()) {
      message = "Cancelled.";
      return;
    }
    const bool fixCells = d.mode.HasCells() && options.fixCells;
    if (progress) progress->SetStage(fixCells ? "Fixing colour cells..." : "Finishing...", 0.9f, 1.0f);
    if (stopped(0.0)) return;
    for (size_t i = 0; i < count; ++i)
      if (clear[i] || fitted[i] >= palette.size()) fitted[i] = seeThrough;
    Layer& layer = d.layers.front();
    layer.name = "Converted";
    layer.pixels = std::move(fitted);

    if (fixCells) {
      const std::vector<uint8_t> freeFit = layer.pixels;
      std::vector<ColourSpan> spans;
      FixClashesInPixels(layer.pixels.data(), w, h, d.mode, palette, nullptr, spans, progress ? &steps : nullptr);
      if (stopped(1.0)) return;
      if (!PaintCellFixes(layer, w, h, spans, stopped)) return;
      // The fix chose each cell's colours; the error diffusion is made again
      // inside each cell among them, from the picture's own colours, so that
      // no cell's error spills into its neighbours.
      const DitherKind kind = DitherKind(options.dither);
      if (kind == DitherKind::FloydSteinberg || kind == DitherKind::Atkinson)
        DiffuseWithinCells(layer.pixels.data(), rgb.data(), opaque.data(), w, h, d.mode, palette, options.strength,
                           freeFit.data());
      if (stopped(1.0)) return;
    }
    layer.dirty = {0, 0, w - 1, h - 1};
    AdvanceCounters(d);
    out = std::move(made);
  } catch (const std::bad_alloc&) {
    out.reset();
    message = "Couldn't make the new image.";
  }
}

void ConvertForExport(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask, int32_t paletteSet,
                      int32_t screenWidth, int32_t screenHeight, int32_t pixelWidth, int32_t pixelHeight) {
  out.reset();
  const int32_t sw = std::clamp(screenWidth, 1, 4096), sh = std::clamp(screenHeight, 1, 4096);
  if (source.width <= 0 || source.height <= 0 || source.palettes.empty()) return;
  try {
    ScreenMode mode = source.mode;
    mode.width = sw;
    mode.height = sh;
    mode.pixelWidth = std::clamp(pixelWidth, 1, 16);
    mode.pixelHeight = std::clamp(pixelHeight, 1, 16);
    mode.ClearCellRules();
    // Fitted by the shapes both are shown in: a wide-pixel screen takes a
    // picture of square pixels at half as many pixels across, filling it.
    const double shownWidth = double(source.width) * std::clamp(source.mode.pixelWidth, 1, 16);
    const double shownHeight = double(source.height) * std::clamp(source.mode.pixelHeight, 1, 16);
    const double scale = std::min(double(sh) * mode.pixelHeight / shownHeight, double(sw) * mode.pixelWidth / shownWidth);
    const int32_t nw = std::clamp(int32_t(shownWidth * scale / mode.pixelWidth + 1e-6), 1, sw);
    const int32_t nh = std::clamp(int32_t(shownHeight * scale / mode.pixelHeight + 1e-6), 1, sh);
    const int32_t left = (sw - nw) / 2, top = (sh - nh) / 2;
    // Each screen pixel of the fitted picture takes its nearest source pixel;
    // outside it the screen keeps `border`.
    const auto fit = [&](const auto& from, auto& to, auto border) {
      to.assign(size_t(sw) * sh, border);
      for (int32_t i = 0; i < nh; ++i) {
        const int32_t sy = std::min(int32_t(int64_t(i) * source.height / nh), source.height - 1);
        for (int32_t k = 0; k < nw; ++k) {
          const int32_t sx = std::min(int32_t(int64_t(k) * source.width / nw), source.width - 1);
          const int32_t x = left + k, y = top + i;
          if (x >= 0 && y >= 0 && x < sw && y < sh) to[size_t(y) * sw + x] = from[size_t(sy) * source.width + sx];
        }
      }
    };
    std::unique_ptr<Document> made;
    if (source.IsTrueColour()) {
      // A true-colour picture keeps its own colours: its colour numbers
      // aren't its picture.
      std::vector<uint32_t> rgba;
      fit(source.FlattenFrameRgba(source.currentFrame, layerMask), rgba, uint32_t(0));
      made = MakeTrueColourDocument(source.system, mode, std::move(rgba));
      if (!made) return;
      UseOnePalette(*made, source.PaletteColours(paletteSet));
    } else {
      made = MakeDocument(source.system, mode);
      if (!made) return;
      const Palette* cycling = CyclingPalette(source, paletteSet);
      UseOnePalette(*made, source.PaletteColours(paletteSet), cycling ? cycling->cycles : std::vector<CycleRange>{});
      made->seeThrough = source.seeThrough;
      fit(source.FlattenFrame(source.currentFrame, layerMask), made->layers.front().pixels, source.seeThrough);
    }
    Document& d = *made;
    d.layers.front().dirty = {0, 0, sw - 1, sh - 1};
    AdvanceCounters(d);
    out = std::move(made);
  } catch (const std::bad_alloc&) {
    out.reset();
  }
}

void ConvertForMachineExport(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask,
                             int32_t paletteSet, const SystemProfile& machine, const ScreenMode& mode,
                             const ConvertOptions& options, std::string& message) {
  out.reset();
  std::unique_ptr<Document> scaled;
  ConvertForExport(scaled, source, layerMask, paletteSet, mode.width, mode.height, mode.pixelWidth, mode.pixelHeight);
  if (!scaled) {
    message = "The picture couldn't be fitted to the machine's screen.";
    return;
  }
  ConvertToSystem(out, *scaled, 1, 0, machine, mode, options, message);
}

std::unique_ptr<Document> NewDocumentForMode(const SystemProfile& machine, const std::string& modeName,
                                             int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight,
                                             int32_t colours) {
  ScreenMode mode;
  mode.name = modeName;
  mode.width = width;
  mode.height = height;
  mode.pixelWidth = pixelWidth;
  mode.pixelHeight = pixelHeight;
  mode.maxColours = colours;
  return MakeDocument(machine, mode);
}

void SetImportedPalette(Document& document, const std::vector<Rgb>& colours) {
  if (document.palettes.empty()) document.palettes.push_back(Palette{"Main", {}, {}, {}});
  if (!colours.empty()) document.palettes.front().SetColours(colours);
  std::vector<Rgb>& main = document.palettes.front().colours;
  while (main.size() < 2) main.push_back({0, 0, 0});
  ++document.paletteVersion;
}

bool SeeThroughNoneOfItsOwn(Document& document) {
  if (document.IsTrueColour()) return true;
  if (document.palettes.empty()) return false;
  std::array<bool, 256> used{};
  const auto mark = [&](const std::vector<uint8_t>& pixels) {
    for (uint8_t n : pixels) used[n] = true;
  };
  for (const Layer& layer : document.layers) mark(layer.pixels);
  for (const Frame& frame : document.frames)
    for (const auto& [id, cel] : frame.cels) mark(cel);
  const size_t size = document.palettes.front().colours.size();
  if (size < 256) {
    for (Palette& palette : document.palettes)
      if (palette.colours.size() == size) palette.ResizeColours(size + 1, Rgb{0, 0, 0});
    for (Frame& frame : document.frames)
      if (frame.hasPalette && frame.palette.size() == size) frame.palette.push_back(Rgb{0, 0, 0});
    document.seeThrough = uint8_t(size);
    ++document.paletteVersion;
    return true;
  }
  for (size_t n = 0; n < 256; ++n)
    if (!used[n]) {
      document.seeThrough = uint8_t(n);
      ++document.paletteVersion;
      return true;
    }
  return false;
}

namespace {

// The second of two numbers whose colour is the same in every palette set
// and frame palette, or -1; `first` is set to the first of them.
int32_t SharedColourNumber(const Document& document, int32_t& first) {
  const std::vector<Rgb>& main = document.palettes.front().colours;
  const auto same = [&](size_t a, size_t b) {
    for (const Palette& palette : document.palettes)
      if (palette.colours.size() <= b || !(palette.colours[a] == palette.colours[b])) return false;
    for (const Frame& frame : document.frames)
      if (frame.hasPalette && (frame.palette.size() <= b || !(frame.palette[a] == frame.palette[b]))) return false;
    return true;
  };
  for (size_t b = 1; b < main.size(); ++b)
    for (size_t a = 0; a < b; ++a)
      if (same(a, b)) {
        first = int32_t(a);
        return int32_t(b);
      }
  return -1;
}

}  // namespace

void NothingSeeThrough(Document& document) {
  if (SeeThroughNoneOfItsOwn(document) || document.palettes.empty()) return;
  const bool changed = document.changed;
  int32_t first = 0;
  const int32_t second = SharedColourNumber(document, first);
  if (second >= 0) {
    const auto take = [&](std::vector<uint8_t>& pixels) {
      for (uint8_t& n : pixels)
        if (n == second) n = uint8_t(first);
    };
    for (Layer& layer : document.layers) take(layer.pixels);
    for (Frame& frame : document.frames)
      for (auto& [id, cel] : frame.cels) take(cel);
    document.seeThrough = uint8_t(second);
    ++document.layersVersion;
    ++document.paletteVersion;
  } else {
    ToTrueColour(document, false);
  }
  document.changed = changed;
}

}  // namespace qrl
