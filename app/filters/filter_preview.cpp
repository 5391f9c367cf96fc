// The Filter window's live preview: the filtered palette shown in place of the
// canvas's, the graphics card's pass set up for the canvas render pass, or the
// engine's result on the processor (at once, or in a background task for
// large palette pictures) written into the document's preview overlay.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/module.h"
#include "app/session.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_window.h"
#include "filters/filter_engine.h"
#include "machines/colour_model.h"

namespace qrl {

namespace {

constexpr uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

void Fold(uint64_t& h, uint64_t v) { h = (h ^ (v + kGoldenRatio + h * 64 + h / 4)) * kFnvPrime; }

// The kinds the graphics card runs: the colour-only ones through a colour
// cube, and these that look at neighbouring pixels through a filter pass.
bool CardRunsSpatial(const FilterSettings& s) {
  return s.kind == 7 || s.kind == 8 || (s.kind == 10 && s.n <= 32) || (s.kind >= 30 && s.kind <= 37);
}

// The filter pass of a spatial kind: Blur 0, Sharpen 1, Pixelate 2, Film
// grain 3, Vignette 4 ... Posterise smoothly 10.
int32_t CardPass(int32_t kind) { return kind == 7 ? 0 : kind == 8 ? 1 : kind == 10 ? 2 : kind - 27; }

// A selection copied for a background task: the engine's view of it points at
// the copy's own mask.
struct SharedArea {
  std::vector<uint8_t> mask;
  FilterSelection area;
};

// The layer's colour numbers (zeros for a plane not made yet).
const std::vector<uint8_t>& LayerNumbers(const Layer& layer, size_t count, std::vector<uint8_t>& zeros) {
  if (layer.pixels.size() == count) return layer.pixels;
  zeros.assign(count, 0);
  return zeros;
}

// Writes the runs where `now` differs from `old` into the preview overlay;
// the number of pixels written.
template <typename T, typename Fill>
size_t OverlayRuns(int32_t width, int32_t height, const std::vector<T>& now, const std::vector<T>& old, Fill fill) {
  size_t count = 0;
  const size_t w = size_t(std::max(width, 0));
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * w;
    for (int32_t x = 0; x < width;) {
      const size_t i = row + size_t(x);
      if (now[i] == old[i]) {
        ++x;
        continue;
      }
      int32_t end = x;
      while (end + 1 < width && now[row + size_t(end + 1)] == now[i] &&
             now[row + size_t(end + 1)] != old[row + size_t(end + 1)])
        ++end;
      fill(y, x, end, now[i]);
      count += size_t(end - x + 1);
      x = end + 1;
    }
  }
  return count;
}

}  // namespace

uint64_t FilterModule::FilterPreviewKey(bool withShowOriginal) const {
  const FilterWindowState& f = state;
  const Session* s = f.filterSession;
  if (!s || !s->document) return 0;
  const Document& d = *s->document;
  uint64_t h = d.serial;
  Fold(h, s->undo.ChangeCounter());
  Fold(h, (uint64_t(uint32_t(d.currentLayer)) << 32) | uint32_t(FilterPaletteNumber(*this, *s)));
  Fold(h, d.paletteVersion);
  const IntRect& b = s->selection.bounds;
  uint64_t maskSum = 0;
  for (uint8_t m : s->selection.mask) maskSum += m;
  Fold(h, ((uint64_t(int64_t(b.x0)) * 65536 ^ uint64_t(int64_t(b.x1))) * 65536 ^ uint64_t(int64_t(b.y0))) * 65536 ^
              maskSum);
  if (withShowOriginal) Fold(h, f.filterShowOriginal ? 1 : 2);
  return h | 1;
}

FilterImage FilterModule::FilterWindowImage() const {
  const FilterWindowState& f = state;
  FilterImage image;
  const Session* s = f.filterSession;
  if (!s || !s->document || !s->document->ActiveLayer()) return image;
  const Document& d = *s->document;
  const Layer& layer = *d.ActiveLayer();
  image.width = d.width;
  image.height = d.height;
  image.pixels = &LayerNumbers(layer, d.PixelCount(), f.imageZeros);
  for (const Rgb& c : FilterSourcePalette(*this, *s)) image.palette.insert(image.palette.end(), {c.r, c.g, c.b});
  image.transparent = d.seeThrough;
  if (!s->selection.bounds.Empty()) {
    f.imageArea.bounds = s->selection.bounds;
    f.imageArea.mask = &s->selection.mask;
    image.selection = &f.imageArea;
  }
  if (d.IsTrueColour() && layer.rgba.size() == d.PixelCount()) image.rgba = &layer.rgba;
  return image;
}

namespace {

// A palette filter's preview: the filtered palette, shown in place of the
// canvas's while that canvas is in front.
void PreviewFilteredPalette(FilterWindowState& f, FilterModule& filters, Session& session) {
  Document& d = *session.document;
  f.previewPalette.clear();
  if (!f.filterShowOriginal) {
    const SystemProfile& system = d.system;
    f.previewPalette = FilterPaletteColours(FilterSourcePalette(filters, session), f.filterSettings, d.seeThrough,
                                            [&system](Rgb c) { return SnapToSystemColour(system, c); });
  }
  f.previewPaletteView = filters.Context().ActiveView() && filters.Context().ActiveView()->session == &session ? filters.Context().ActiveView() : nullptr;
  d.ClearPreview();
  f.previewChangeCount = 0;
}

// The layer as the card's filter pass reads it: red, green and blue (0 to
// 255) and coverage (0 or 1) a pixel.
std::vector<float> CardPixels(const Document& d, const Layer& layer, const std::vector<Rgb>& palette) {
  const size_t count = d.PixelCount();
  std::vector<float> rgba(count * 4, 0.0f);
  if (d.IsTrueColour()) {
    for (size_t i = 0; i < count && i < layer.rgba.size(); ++i) {
      const uint32_t c = layer.rgba[i];
      rgba[i * 4] = RedOf(c);
      rgba[i * 4 + 1] = GreenOf(c);
      rgba[i * 4 + 2] = BlueOf(c);
      rgba[i * 4 + 3] = AlphaOf(c) >= 128 ? 1.0f : 0.0f;
    }
  } else if (!palette.empty()) {
    std::vector<uint8_t> zeros;
    const std::vector<uint8_t>& numbers = LayerNumbers(layer, count, zeros);
    for (size_t i = 0; i < count; ++i) {
      const Rgb c = palette[std::min(size_t(numbers[i]), palette.size() - 1)];
      rgba[i * 4] = c.r;
      rgba[i * 4 + 1] = c.g;
      rgba[i * 4 + 2] = c.b;
      rgba[i * 4 + 3] = numbers[i] != d.seeThrough ? 1.0f : 0.0f;
    }
  }
  return rgba;
}

// The card's filter pass of a spatial kind over `rgba`, within the
// selection's box (or the whole picture).
GpuFilterRequest CardRequest(const Session& session, const FilterSettings& s, const std::vector<float>& rgba) {
  const Document& d = *session.document;
  GpuFilterRequest request;
  request.rgba = &rgba;
  request.width = d.width;
  request.height = d.height;
  request.pass = CardPass(s.kind);
  request.a = s.a;
  request.b = s.kind == 30 ? std::clamp(s.b, 1.0f, 8.0f) : s.b;
  request.n = s.n;
  request.mix = s.mix;
  request.c = s.c;
  request.seed = s.seed;
  request.flag = s.flag;
  const IntRect area = session.selection.bounds.Empty()
                           ? IntRect{0, 0, d.width - 1, d.height - 1}
                           : session.selection.bounds.Intersect(IntRect{0, 0, d.width - 1, d.height - 1});
  request.areaX0 = area.Empty() ? 0 : area.x0;
  request.areaY0 = area.Empty() ? 0 : area.y0;
  request.areaX1 = area.Empty() ? 0 : area.x1 + 1;
  request.areaY1 = area.Empty() ? 0 : area.y1 + 1;
  return request;
}

// The card's fit back to the palette: the colours it may use (the range, or
// all), ordered dithering or not, and the dither's spread.
void SetCardFitBack(FilterWindowState& f, const FilterSettings& s, const Document& d, size_t paletteSize) {
  const int32_t top = int32_t(paletteSize) - 1;
  int32_t lo = 0, hi = top;
  if (s.range) {
    lo = std::clamp(std::min(s.first, s.last), 0, std::max(top, 0));
    hi = std::clamp(std::max(s.first, s.last), 0, std::max(top, 0));
  }
  int32_t usable = 0;
  for (int32_t i = lo; i <= hi; ++i) usable += i != d.seeThrough;
  f.gpuPreviewRange = lo + hi * 256;
  f.gpuPreviewOrdered = s.dither == 1 ? 1 : 0;
  f.gpuPreviewSpread = float(255.0 / std::cbrt(double(std::max(usable, 2)))) * std::clamp(s.strength, 0.0f, 1.0f);
}

// The preview on the card: the spatial pass run, or the colour kinds' cube
// sent; the fit back to the palette; and the selection's mask when there is
// one. previewOnGpu says when all of it is in place.
void PreviewOnCard(FilterWindowState& f, const FilterModule& filters, Session& session, bool colourOnly) {
  const Document& d = *session.document;
  const FilterSettings& s = f.filterSettings;
  const std::vector<Rgb> palette = FilterSourcePalette(filters, session);
  if (!colourOnly) {
    const std::vector<float> rgba = CardPixels(d, *d.ActiveLayer(), palette);
    if (!f.gpu.run(CardRequest(session, s, rgba))) return;
    f.gpuPreviewMode = 2;
  } else {
    const std::vector<uint32_t> cube = FilterPreviewImage(s);
    if (cube.size() != size_t(kPreviewLatticeSide) * kPreviewLatticeSide * kPreviewLatticeSide) return;
    if (!f.gpu.uploadCube(cube)) return;
    ++f.gpuCubeVersion;
    f.gpuPreviewMode = 1;
  }
  SetCardFitBack(f, s, d, palette.size());
  if (session.selection.bounds.Empty()) {
    f.gpuPreviewMasked = 0;
    f.previewOnGpu = true;
    return;
  }
  f.gpuPreviewMasked = 1;
  std::vector<uint8_t> mask(d.PixelCount(), 0);
  for (int32_t y = 0; y < d.height; ++y)
    for (int32_t x = 0; x < d.width; ++x)
      if (session.selection.Selected(x, y)) mask[size_t(y) * size_t(d.width) + size_t(x)] = 1;
  if (f.gpu.uploadMask(mask, d.width, d.height)) f.previewOnGpu = true;
}

}  // namespace

void FilterModule::UpdateFilterPreview() {
  FilterWindowState& f = state;
  if (f.filterOpen && !FilterSessionIsOpen(*this, f.filterSession)) {
    CloseFilterWindow();  // its canvas was closed
    return;
  }
  if (!f.filterOpen || !f.filterSession || !f.filterSession->document || !f.filterSession->document->ActiveLayer())
    return;
  Session& session = *f.filterSession;
  Document& d = *session.document;
  const uint64_t k = FilterPreviewKey(true);
  if (k == f.previewKey && f.filterSettings == f.previewSettings) return;

  if (FilterTargetsPalette()) {
    f.previewKey = k;
    f.previewSettings = f.filterSettings;
    PreviewFilteredPalette(f, *this, session);
    return;
  }

  f.previewPalette.clear();
  f.previewPaletteView = nullptr;
  f.previewOnGpu = false;
  const FilterSettings& s = f.filterSettings;
  const bool trueColour = d.IsTrueColour();
  const bool colourOnly = FilterIsColourOnly(s.kind);
  const bool diffused = !trueColour && (s.dither == 2 || s.dither == 3);
  // On a driver that draws with the processor there are no card hooks: the
  // processor works the preview out instead.
  if ((colourOnly || CardRunsSpatial(s)) && !diffused && f.gpu.Usable()) {
    f.previewKey = k;
    f.previewSettings = s;
    d.ClearPreview();
    f.previewChangeCount = 0;
    if (!f.filterShowOriginal) PreviewOnCard(f, *this, session, colourOnly);
    return;
  }

  if (trueColour) {
    f.previewKey = k;
    f.previewSettings = s;
    if (!FilterRgba(FilterWindowImage(), s, f.previewRgba)) f.previewRgba.clear();
    f.previewResultKey = FilterPreviewKey(false);
    f.previewResultSettings = s;
    ShowFilterPreviewOverlay();
    return;
  }
  if (d.PixelCount() > kSyncFilterPreviewPixels) {
    UpdateFilterPreviewInBackground();
    return;
  }
  f.previewKey = k;
  f.previewSettings = s;
  ApplyFilterImpl(FilterWindowImage(), s, f.previewPixels);
  f.previewResultKey = FilterPreviewKey(false);
  f.previewResultSettings = s;
  ShowFilterPreviewOverlay();
}

void FilterModule::UpdateFilterPreviewInBackground() {
  FilterWindowState& f = state;
  if (!f.filterOpen || !f.filterSession || !f.filterSession->document || !f.filterSession->document->ActiveLayer())
    return;
  const uint64_t k0 = FilterPreviewKey(false);
  if (k0 == f.previewResultKey && f.filterSettings == f.previewResultSettings && !f.previewPixels.empty()) {
    f.previewKey = FilterPreviewKey(true);
    f.previewSettings = f.filterSettings;
    f.previewWaitsForRelease = false;
    ShowFilterPreviewOverlay();
    return;
  }
  if (f.previewTask && f.previewTask->tag == k0 && f.previewTaskSettings == f.filterSettings) {
    if (f.previewTask->IsReady()) {
      std::unique_ptr<BgTask> task = std::move(f.previewTask);
      Finish finish = task->result.get();
      task.reset();
      if (finish) finish();
    }
    return;
  }
  // While the user holds a slider the picture is too large to follow it.
  f.previewWaitsForRelease = f.controlHeld;
  if (f.controlHeld) return;
  if (f.previewTask) context_.Jobs().RetireBackground(std::move(f.previewTask));

  Session* session = f.filterSession;
  FilterImage image = FilterWindowImage();
  auto pixels = std::make_shared<const std::vector<uint8_t>>(*image.pixels);
  auto area = std::make_shared<SharedArea>();
  area->mask = session->selection.mask;
  area->area.bounds = session->selection.bounds;
  area->area.mask = &area->mask;
  image.pixels = nullptr;
  image.selection = nullptr;
  image.rgba = nullptr;
  const FilterSettings request = f.filterSettings;
  FilterModule* module = this;
  Work work = [module, image, pixels, area, request, k0, session](Progress& progress) -> Finish {
    progress.SetStage("Working out the filter...", 0.0f, 1.0f);
    FilterImage mine = image;
    mine.pixels = pixels.get();
    mine.selection = area->area.bounds.Empty() ? nullptr : &area->area;
    auto result = std::make_shared<std::vector<uint8_t>>();
    ApplyFilterImpl(mine, request, *result);
    if (progress.StopAsked()) return {};
    return [module, result, k0, request, session] {
      FilterWindowState& state = module->state;
      if (!state.filterOpen || state.filterSession != session) return;
      state.previewPixels = *result;
      state.previewResultKey = k0;
      state.previewResultSettings = request;
    };
  };
  f.previewTask = context_.StartBackground(std::move(work), k0);
  f.previewTaskSettings = f.filterSettings;
}

void FilterModule::ShowFilterPreviewOverlay() {
  FilterWindowState& f = state;
  if (!f.filterSession || !f.filterSession->document || !f.filterSession->document->ActiveLayer()) return;
  Document& d = *f.filterSession->document;
  d.ClearPreview();
  f.previewChangeCount = 0;
  if (f.filterShowOriginal) return;
  const Layer& layer = *d.ActiveLayer();
  const size_t count = d.PixelCount();
  if (d.IsTrueColour()) {
    if (f.previewRgba.size() != count || layer.rgba.size() != count) return;
    f.previewChangeCount = OverlayRuns(d.width, d.height, f.previewRgba, layer.rgba,
                                       [&d](int32_t y, int32_t x0, int32_t x1, uint32_t c) {
                                         d.FillPreviewRgbaSpan(y, x0, x1, c);
                                       });
  } else {
    if (f.previewPixels.size() != count) return;
    std::vector<uint8_t> zeros;
    f.previewChangeCount = OverlayRuns(d.width, d.height, f.previewPixels, LayerNumbers(layer, count, zeros),
                                       [&d](int32_t y, int32_t x0, int32_t x1, uint8_t c) {
                                         d.FillPreviewSpan(y, x0, x1, c);
                                       });
  }
  context_.SetOverlayDocument(&d);
}


}  // namespace qrl
