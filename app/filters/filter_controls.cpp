/*
 * Does the arithmetic behind the Filter window's controls: curve points, levels, replace pairs,
 * light angle and colour ranges, and gathers the picture a histogram counts. A curve is a flat
 * list of x, y pairs from 0 to 255, and its points are known by index, which holds until a point
 * is removed or the list is sorted. The histogram functions fill a HistogramPicture whose image
 * mostly points into the document, the session or itself, so it is meant to be read straight away.
 * HistogramCounts keeps recent counts under a key made from what they depend on.
 */
#include "app/filters/filter_controls.h"

#include <algorithm>
#include <cmath>

#include "app/module.h"
#include "app/filters/filter_module.h"
#include "app/session.h"
#include "base/hash.h"
#include "filters/histogram.h"

namespace qrl {

namespace {

size_t CurvePointCount(const std::vector<float>& curve) { return curve.size() / 2; }

// The sign is tested first, because a negative index would become a huge number as size_t.
bool CurveHasPoint(const std::vector<float>& curve, int32_t index) {
  return index >= 0 && size_t(index) < CurvePointCount(curve);
}

}  // namespace

int32_t CurvePointAt(const std::vector<float>& curve, const CurveBox& box, float x, float y) {
  const float reach = 7 * box.scale;
  int32_t found = -1;
  // Curve y runs upwards and screen y downwards. In a box at left 10, top 20 with side 200, the
  // point 255, 255 lies at 210, 20. Where points overlap the last one wins, and -1 means none is
  // within reach.
  for (size_t i = 0; i < CurvePointCount(curve); ++i) {
    const float px = box.left + box.side * curve[i * 2] / 255;
    const float py = box.top + box.side - box.side * curve[i * 2 + 1] / 255;
    if (std::fabs(px - x) <= reach && std::fabs(py - y) <= reach) found = int32_t(i);
  }
  return found;
}

std::array<float, 2> CurveUnitsAt(const CurveBox& box, float x, float y) {
  // A box without size would divide by zero. The clamp below keeps a drag outside the box on its
  // edge.
  const float side = box.side > 0 ? box.side : 1;
  return {std::clamp(255 * (x - box.left) / side, 0.0f, 255.0f),
          std::clamp(255 * (box.top + side - y) / side, 0.0f, 255.0f)};
}

// The point goes at the end whatever its x, and its index is returned. Five floats are cut to
// four, become six, and give index 2.
int32_t AddCurvePoint(std::vector<float>& curve, float x, float y) {
  curve.resize(CurvePointCount(curve) * 2);  // an odd float left over from a settings text is dropped
  curve.push_back(x);
  curve.push_back(y);
  return int32_t(CurvePointCount(curve)) - 1;
}

// The points are not sorted here, so the index stays good for a whole drag even when one point
// passes another.
void MoveCurvePoint(std::vector<float>& curve, int32_t index, float x, float y) {
  if (!CurveHasPoint(curve, index)) return;
  curve[size_t(index) * 2] = x;
  curve[size_t(index) * 2 + 1] = y;
}

void SortCurvePoints(std::vector<float>& curve) {
  std::vector<std::array<float, 2>> points;
  for (size_t i = 0; i < CurvePointCount(curve); ++i) points.push_back({curve[i * 2], curve[i * 2 + 1]});
  // Orders by x, then by y where x is equal. An index taken before this may mean another point
  // afterwards.
  std::stable_sort(points.begin(), points.end());
  curve.clear();
  for (const auto& p : points) curve.insert(curve.end(), {p[0], p[1]});
}

bool RemoveCurvePoint(std::vector<float>& curve, int32_t index) {
  // A curve keeps at least two points, so the straight curve refuses a removal.
  if (CurvePointCount(curve) < 3 || !CurveHasPoint(curve, index)) return false;
  curve.erase(curve.begin() + ptrdiff_t(index) * 2, curve.begin() + ptrdiff_t(index) * 2 + 2);
  return true;
}

std::vector<float> StraightCurve() { return {0, 0, 255, 255}; }
std::vector<float> GentleSCurve() { return {0, 0, 64, 48, 192, 208, 255, 255}; }

bool AutoLevels(const std::array<uint32_t, 256>& counts, FilterSettings& settings) {
  int32_t low = 0, high = 255;
  while (low < 256 && counts[size_t(low)] == 0) ++low;
  while (high >= 0 && counts[size_t(high)] == 0) --high;
  // Empty counts end with low 256 and high -1, and a single used level with low equal to high.
  // Neither gives a range to stretch, so the settings stay untouched. Counts at 30 and 200 give
  // inblack 30 and inwhite 200.
  if (low >= high) return false;
  settings.inblack = float(low);
  settings.inwhite = float(high);
  return true;
}

bool AddReplacePair(FilterSettings& settings, uint32_t from, uint32_t to) {
  if (settings.replace.size() / 2 >= kMaxReplacePairs) return false;
  // An odd value at the end is dropped, or the new pair would be split across two places.
  settings.replace.resize(settings.replace.size() / 2 * 2);
  settings.replace.push_back(from);
  settings.replace.push_back(to);
  return true;
}

bool RemoveReplacePair(FilterSettings& settings, int32_t index) {
  if (index < 0 || size_t(index) >= settings.replace.size() / 2) return false;
  const auto at = settings.replace.begin() + ptrdiff_t(index) * 2;
  settings.replace.erase(at, at + 2);
  return true;
}

const char* LightDirection(float degrees) {
  static const char* const kNames[8] = {"right", "top right", "top", "top left",
                                        "left", "bottom left", "bottom", "bottom right"};
  if (!std::isfinite(degrees)) return kNames[0];
  // Each name covers 45 degrees: 22.5 rounds to step 1, top right, and -22.5 to step -1, bottom
  // right.
  const double step = std::round(double(degrees) / 45);  // halves away from zero
  // The remainder is taken before the conversion, since a very large angle would not fit an
  // int64_t.
  const int64_t index = int64_t(std::fmod(step, 8.0));
  // The remainder keeps its sign, so step -1 becomes 7 here.
  return kNames[(index % 8 + 8) % 8];
}

// Choosing a style also overwrites a and b with that style's starting values.
void ChooseSketchStyle(FilterSettings& settings, int32_t style) {
  settings.n = style;
  settings.a = style == 1 ? 1.0f : 4.0f;
  settings.b = style == 1 ? 50.0f : 40.0f;
}

// With a count of 0 the upper limit is held at 0, because std::clamp needs limits in order.
int32_t ClampColourNumber(int32_t colour, int32_t count) { return std::clamp(colour, 0, std::max(count - 1, 0)); }

int32_t RangeSwatchCount(int32_t first, int32_t last) {
  // Both ends count and either may come first: 7 and 4 give 4 swatches. The 64-bit sum cannot
  // overflow for far-apart numbers.
  const int64_t span = int64_t(std::max(first, last)) - int64_t(std::min(first, last)) + 1;
  return int32_t(std::min<int64_t>(span, 32));
}

namespace {

// The document's canvas, for its selection; null when none is open.
const Session* CanvasOfDocument(const FilterModule& filters, const Document& document) {
  for (const auto& s : filters.Context().Sessions())
    if (s && s->document.get() == &document) return s.get();
  return nullptr;
}

void FillShownPalette(const FilterModule& filters, const Document& document, FilterImage& image) {
  image.palette.clear();
  if (document.palettes.empty()) return;
  const int32_t set = filters.Context().ActiveView() ? filters.Context().ActiveView()->paletteSet : 0;
  for (const Rgb& c : document.PaletteColours(set)) image.palette.insert(image.palette.end(), {c.r, c.g, c.b});
}

void PointAtLayerPlanes(const Document& document, const Layer& layer, HistogramPicture& out) {
  const std::vector<uint8_t>& numbers = NumbersOrZeros(layer.pixels, document.PixelCount(), out.pixels);
  // This keeps a pointer to the layer's own plane or to out's buffer, so both must stay in place
  // while the image is read.
  out.image.pixels = &numbers;
  if (document.IsTrueColour()) out.image.rgba = &layer.rgba;
}

// The picture's size, see-through number and shown palette, nothing counted
// yet.
void StartHistogramPicture(const FilterModule& filters, const Document& document, HistogramPicture& out) {
  // Starting from empty structures drops pointers and a selection left by an earlier use.
  out.image = FilterImage{};
  out.area = FilterSelection{};
  out.image.width = document.width;
  out.image.height = document.height;
  out.image.transparent = document.seeThrough;
  FillShownPalette(filters, document, out.image);
}

}  // namespace

void MakeHistogramPicture(const FilterModule& filters, const Document& document, HistogramPicture& out) {
  StartHistogramPicture(filters, document, out);
  const Layer* layer = document.ActiveLayer();
  if (!layer) {
    out.pixels.assign(document.PixelCount(), document.seeThrough);
    out.image.pixels = &out.pixels;
    return;
  }
  if (layer->kind == LayerKind::Adjustment) {
    uint32_t mask = filters.Context().ActiveView() ? filters.Context().ViewLayerMask(filters.Context().ActiveView()) : document.VisibleLayerMask();
    // Keeps only the layers below the active one: for layer 3 the mask is ANDed with 7. A shift by
    // 32 or more is undefined, hence the test.
    if (document.currentLayer < 32) mask &= (1u << document.currentLayer) - 1u;
    if (document.IsTrueColour()) {
      document.FlattenFrameRgba(document.currentFrame, mask, out.rgba);
      out.image.rgba = &out.rgba;
    }
    document.FlattenFrame(document.currentFrame, mask, out.pixels);
    out.image.pixels = &out.pixels;
    return;
  }
  PointAtLayerPlanes(document, *layer, out);
  const Session* session = CanvasOfDocument(filters, document);
  if (session && !session->selection.Empty()) {
    out.area.bounds = session->selection.bounds;
    out.area.mask = &session->selection.mask;
    // This points into out itself, so a copy of out would still refer to the original's area.
    out.image.selection = &out.area;
  }
}

// The reference is to a kept slot that a later call may refill, so the counts should be used or
// copied before asking again.
const std::array<uint32_t, 256>& HistogramCounts(const FilterModule& filters, const Document& document, int32_t channel) {
  struct Kept {
    uint64_t key = 0;
    uint64_t used = 0;
    std::array<uint32_t, 256> counts{};
  };
  static std::array<Kept, 4> kept;  // the Filter window's box and the Layers window's, with room to spare
  static uint64_t clock = 0;

  // Whatever can change the counts has to go into this key, or an old histogram would be returned.
  uint64_t key = kKeyStart;
  for (uint64_t v : {uint64_t(reinterpret_cast<uintptr_t>(&document)), document.serial, document.layersVersion,
                     document.paletteVersion, document.framesVersion, uint64_t(uint32_t(document.currentLayer)),
                     uint64_t(uint32_t(document.currentFrame)), uint64_t(uint32_t(channel)),
                     uint64_t(document.IsTrueColour())})
    key = MixKey(key, v);
  const View* view = filters.Context().ActiveView();
  key = MixKey(key, view ? uint64_t(uint32_t(view->paletteSet)) : ~0ull);
  key = MixKey(key, filters.Context().ActiveView() ? filters.Context().ViewLayerMask(filters.Context().ActiveView()) : document.VisibleLayerMask());
  if (const Session* session = CanvasOfDocument(filters, document)) {
    key = MixKey(key, session->editCounter);
    key = MixKey(key, session->undo.ChangeCounter());
    const Selection& sel = session->selection;
    for (int32_t v : {sel.bounds.x0, sel.bounds.y0, sel.bounds.x1, sel.bounds.y1}) key = MixKey(key, uint64_t(uint32_t(v)));
    // Two selections can share their bounds and differ in shape, so the mask's bytes count too.
    if (!sel.mask.empty()) key = MixKey(key, HashBytes(sel.mask.data(), sel.mask.size(), kKeyStart));
  }
  key |= 1;  // 0 is an empty place
  ++clock;
  Kept* oldest = &kept[0];
  for (Kept& k : kept) {
    if (k.key == key) {
      k.used = clock;
      return k.counts;
    }
    // Finds the slot unused for longest. Empty slots have used 0 and the clock starts at 1, so
    // they are filled first.
    if (k.used < oldest->used) oldest = &k;
  }
  HistogramPicture picture;
  MakeHistogramPicture(filters, document, picture);
  oldest->counts.fill(0);
  Histogram(picture.image, channel, oldest->counts);
  oldest->key = key;
  oldest->used = clock;
  return oldest->counts;
}

void MakeAutoLevelsPicture(const FilterModule& filters, const Document& document, HistogramPicture& out) {
  // An adjustment layer has no colours of its own: it counts the picture it
  // changes, the shown layers below it, as the histogram box does.
  const Layer* active = document.ActiveLayer();
  if (active && active->kind == LayerKind::Adjustment) {
    MakeHistogramPicture(filters, document, out);
    return;
  }
  // Unlike MakeHistogramPicture, this adds no selection: the levels come from the whole layer.
  StartHistogramPicture(filters, document, out);
  if (active) {
    PointAtLayerPlanes(document, *active, out);
  } else {
    out.pixels.assign(document.PixelCount(), document.seeThrough);
    out.image.pixels = &out.pixels;
  }
}

}  // namespace qrl
