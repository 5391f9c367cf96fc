// Apply in the Filter window: the filter worked out exactly on the processor
// and made one undo step, of the palette or of the active layer's pixels.
#include <cstdio>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/session.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_window.h"
#include "document/palette_edit.h"
#include "filters/filter_engine.h"
#include "machines/colour_model.h"
#include "paint/plane_change.h"

namespace qrl {

namespace {

constexpr const char* kLockedLayer = "The active layer is locked.";
// An object layer's pixels are drawn from its objects, so a filter's result on
// them would be gone the next time they are drawn.
constexpr const char* kObjectLayer =
    "The active layer holds editable objects and its pixels are drawn from them: filter a pixel layer, or turn "
    "this one into pixels first.";

// Why Apply leaves the active layer's pixels alone; empty when it may change
// them.
const char* PixelRefusal(const Layer& layer) {
  if (layer.locked) return kLockedLayer;
  if (layer.kind == LayerKind::Objects) return kObjectLayer;
  return "";
}

std::string PixelsChanged(const std::string& name, size_t count) {
  char text[64];
  std::snprintf(text, sizeof text, ": %zu pixels changed. Undo puts them back.", count);
  return name + text;
}

}  // namespace

void FilterModule::ApplyCurrentFilter() {
  FilterWindowState& f = state;
  if (f.filterOpen && !FilterSessionIsOpen(*this, f.filterSession)) {
    CloseFilterWindow();  // its canvas was closed
    return;
  }
  if (!f.filterOpen || !f.filterSession || !f.filterSession->document) return;
  f.filterShowOriginal = false;
  f.previewWaitsForRelease = false;
  Session& session = *f.filterSession;
  Document& d = *session.document;
  const FilterSettings chosen = f.filterSettings;
  const std::string name = FilterName(chosen.kind);

  if (FilterTargetsPalette()) {
    const int32_t number = FilterPaletteNumber(*this, session);
    const std::vector<Rgb> before = d.PaletteColours(number);
    const SystemProfile& system = d.system;
    const std::vector<Rgb> after = FilterPaletteColours(before, chosen, d.seeThrough,
                                                        [&system](Rgb c) { return SnapToSystemColour(system, c); });
    f.lastFilterSettings = chosen;
    f.hasLastFilter = true;
    f.previewPalette.clear();
    size_t count = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) count += !(before[i] == after[i]);
    if (count > 0) {
      EditPaletteStep(d, session.undo, name, {}, [&](Document& doc) {
        for (size_t i = 0; i < before.size() && i < after.size(); ++i) doc.SetPaletteColour(number, int32_t(i), after[i]);
      });
      context_.SetStatus(name + ": " + std::to_string(count) +
                " palette colours changed (the pixels kept their colour numbers).");
    } else {
      context_.SetStatus(name + ": nothing to change.");
    }
    CloseFilterWindow();
    return;
  }

  const Layer* layer = d.ActiveLayer();
  if (!layer) return;
  if (d.IsTrueColour()) {
    f.previewOnGpu = false;
    if (!FilterRgba(FilterWindowImage(), chosen, f.previewRgba)) f.previewRgba.clear();
    if (const char* refusal = PixelRefusal(*layer); *refusal) {
      context_.SetStatus(refusal);
      return;
    }
  } else {
    // The result applied is always the processor's, made for these chosen
    // and this picture.
    const uint64_t key = FilterPreviewKey(false);
    auto workOut = [&] {
      f.previewOnGpu = false;
      ApplyFilterImpl(FilterWindowImage(), chosen, f.previewPixels);
      f.previewResultKey = key;
      f.previewResultSettings = chosen;
    };
    if (f.previewOnGpu) {
      workOut();
    } else if (d.PixelCount() <= kSyncFilterPreviewPixels) {
      f.previewKey = 0;
      UpdateFilterPreview();
      if (f.previewOnGpu) workOut();
    } else if (f.previewResultKey == key && f.previewResultSettings == chosen && !f.previewPixels.empty()) {
      // The background preview's result is this request.
    } else if (f.previewTask) {
      context_.SetStatus("Still working out the filter: Apply again when the preview has updated.");
      return;
    } else {
      workOut();
    }
    if (const char* refusal = PixelRefusal(*layer); *refusal) {
      context_.SetStatus(refusal);
      return;
    }
  }
  f.lastFilterSettings = chosen;
  f.hasLastFilter = true;
  d.ClearPreview();
  // The result becomes the layer's plane as one undo step of the tiles it
  // changed; the window's buffer takes the old plane and is emptied as the
  // window closes.
  size_t count = 0;
  const bool replaced = d.IsTrueColour() ? ReplaceLayerPlane(d, session.undo, name, f.previewRgba, count)
                                         : ReplaceLayerPlane(d, session.undo, name, f.previewPixels, count);
  if (replaced && count > 0) {
    ++session.editCounter;
    context_.SetStatus(PixelsChanged(name, count));
  } else {
    context_.SetStatus(name + ": nothing to change.");
  }
  CloseFilterWindow();
}


}  // namespace qrl
