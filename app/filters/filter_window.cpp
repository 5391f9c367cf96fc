// The Filter window without its drawing: opening it for a kind on the active
// canvas, closing it, and the choices its controls stand for.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/layer_steps.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/filters/filter_module.h"
#include "app/content_kind.h"
#include "app/filters/filter_window.h"
#include "filters/filter_engine.h"

namespace qrl {

namespace {

// The kinds without the amount and fit sections: Outline, Drop shadow, Clean
// up stray pixels, Grow or shrink, Replace colours, Gradient map, Rotate and
// Auto-shade.
bool KindHasNoAmount(int32_t kind) { return (kind >= 11 && kind <= 14) || (kind >= 17 && kind <= 20); }

// The kind number of Fit to palette; FilterNeedsFit answers true for it before it looks at any
// canvas.
constexpr int32_t kFitToPalette = 6;

}  // namespace

// The early returns also keep the clamp valid, since an empty palette list would give it an upper
// bound of -1. With 3 palettes, a paletteSet of 5 gives 2.
int32_t FilterPaletteNumber(const FilterModule& filters, const Session& session) {
  const Document* d = session.document.get();
  if (!d || d->palettes.empty()) return 0;
  const View* view = filters.Context().ActiveView();
  if (!view || view->session != &session) return 0;
  return std::clamp(view->paletteSet, 0, int32_t(d->palettes.size()) - 1);
}

std::vector<Rgb> FilterSourcePalette(const FilterModule& filters, const Session& session) {
  if (session.Head().palettes.empty()) return {};
  return session.Head().PaletteColours(FilterPaletteNumber(filters, session));
}

// Compares addresses only and never reads through `session`, so a pointer kept from an earlier
// frame can be tested here before it is used.
bool FilterSessionIsOpen(const FilterModule& filters, const Session* session) {
  if (!session) return false;
  for (const auto& s : filters.Context().Sessions())
    if (s.get() == session) return true;
  return false;
}

// Builds the kind's defaults afresh and copies back only the fields to keep. Whether the colour
// range is on is not among them, so it returns to the kind's default while its ends stay.
void ResetFilterSettings(FilterSettings& settings) {
  FilterSettings fresh = FilterSettings::ForKind(settings.kind);
  fresh.dither = settings.dither;
  fresh.strength = settings.strength;
  fresh.colour = settings.colour;
  fresh.first = settings.first;
  fresh.last = settings.last;
  settings = std::move(fresh);
}

// The drawing colours may come in either order: left 9 and right 4 give the range 4 to 9.
void UseDrawingColourRange(FilterSettings& settings, int32_t left, int32_t right) {
  settings.first = std::min(left, right);
  settings.last = std::max(left, right);
  settings.range = true;
}

bool FilterShowsAmount(int32_t kind) { return !KindHasNoAmount(kind); }

bool FilterNeedsFit(const FilterModule& filters) {
  const FilterWindowState& f = filters.state;
  // Tested before the session, so this kind needs the fit even when no canvas is set.
  if (f.filterSettings.kind == kFitToPalette) return true;
  const Session* s = f.filterSession;
  return s && !s->Head().IsTrueColour() && !filters.FilterTargetsPalette();
}

int32_t FilterPaletteChangeCount(const FilterModule& filters) {
  const FilterWindowState& f = filters.state;
  if (f.previewPalette.empty() || !f.filterSession || !f.filterSession->document) return 0;
  const std::vector<Rgb>& shown = FilterSourcePalette(filters, *f.filterSession);
  // Only entries present in both palettes are compared; those past the end of the shorter one are
  // not counted.
  const size_t n = std::min(shown.size(), f.previewPalette.size());
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i) count += !(shown[i] == f.previewPalette[i]);
  return count;
}

// The first state that holds wins: a running task, then waiting for release, then the graphics
// card, and only then a count. `progress` is written on every path, so the caller need not set it.
std::string FilterPreviewStateText(const FilterModule& filters, bool& progress) {
  const FilterWindowState& f = filters.state;
  progress = false;
  if (f.previewTask) {
    progress = true;
    return "Working out the filter...";
  }
  if (f.previewWaitsForRelease) return "Large image: updates when you let go.";
  if (f.previewOnGpu) return "Previewed on the GPU (Apply works it out exactly)";
  char text[80];
  if (filters.FilterTargetsPalette())
    std::snprintf(text, sizeof text, "%d palette colours change", FilterPaletteChangeCount(filters));
  else
    std::snprintf(text, sizeof text, "%zu pixels change", f.previewChangeCount);
  return text;
}

// The palette is the target only when all of these hold. A true-colour canvas, or a kind that
// FilterIsColourOnly rejects, goes to the pixels whatever filterToPalette says.
bool FilterModule::FilterTargetsPalette() const {
  const FilterWindowState& f = state;
  return f.filterOpen && f.filterSession && !f.filterSession->Head().IsTrueColour() &&
         FilterIsColourOnly(f.filterSettings.kind) && f.filterToPalette;
}

// Every refusal returns before the window's state is touched, so a window that is already open
// keeps its canvas and settings.
void FilterModule::OpenFilterWindow(int32_t kind) {
  FilterWindowState& f = state;
  Session* session = context_.ActiveView() ? PictureToEdit(context_.ActiveView()->session, tools_) : nullptr;
  if (!session) return;
  Document& d = *session->document;
  const Layer* layer = d.ActiveLayer();
  if (!layer) return;
  if (layer->locked) {
    context_.SetStatus("The active layer is locked.");
    return;
  }
  const IntRect& sel = session->selection.bounds;
  // An empty selection stands for the whole picture. The cast makes that product 64-bit; exactly
  // 4,096 x 4,096 still passes, as the test below is strict.
  const int64_t area = sel.Empty() ? int64_t(d.width) * d.height : sel.Width() * sel.Height();
  if (area > kMaxFilterArea) {
    context_.ShowWarning("Select an area first",
                "Filters work on up to 4,096 x 4,096 pixels at a time. Select the part to change, then choose the "
                "filter again.");
    return;
  }
  // Must run before filterSession is replaced, because closing clears the preview on the canvas
  // stored there.
  if (f.filterOpen && f.filterSession != session) CloseFilterWindow();

  // The way of fitting to the palette carries over from one filter to the next.
  FilterSettings fresh = FilterSettings::ForKind(kind);
  fresh.dither = f.filterSettings.dither;
  fresh.strength = f.filterSettings.strength;
  // With no palette colours the upper bound becomes 0 instead of -1, which std::clamp needs to be
  // valid.
  fresh.colour = std::clamp(tools_.leftColour, 0, std::max(d.PaletteSize() - 1, 0));
  fresh.first = std::min(tools_.leftColour, tools_.rightColour);
  fresh.last = std::max(tools_.leftColour, tools_.rightColour);
  f.filterSettings = std::move(fresh);

  f.filterOpen = true;
  f.filterSession = session;
  f.filterShowOriginal = false;
  f.previewKey = 0;

  // One document shows a preview overlay at a time: this one from now on.
  Document* shown = context_.OverlayDocument();
  // The overlay document is matched against the open sessions by address, and cleared only through
  // a match, in case its canvas has gone.
  if (shown && shown != &d)
    for (const auto& s : context_.Sessions())
      if (s->document.get() == shown) shown->ClearPreview();
  d.ClearPreview();
  context_.SetOverlayDocument(&d);

  if (f.shownBefore) f.focusRequest = true;
}

void FilterModule::CloseFilterWindow() {
  FilterWindowState& f = state;
  if (!f.filterOpen) return;
  // Ownership of a background task passes to the job system, so closing the window does not
  // destroy it here.
  if (f.previewTask) context_.Jobs().RetireBackground(std::move(f.previewTask));
  f.previewResultKey = 0;
  f.filterOpen = false;
  // The canvas may have been closed before the window, so the pointer is looked up among the open
  // sessions before it is followed.
  if (FilterSessionIsOpen(*this, f.filterSession) && f.filterSession->document)
    f.filterSession->document->ClearPreview();
  f.filterSession = nullptr;
  context_.SetOverlayDocument(nullptr);
  f.previewPixels.clear();
  f.previewRgba.clear();
  f.previewPalette.clear();
  f.previewPaletteView = nullptr;
  f.previewOnGpu = false;
  f.previewWaitsForRelease = false;
  f.filterShowOriginal = false;
  // filterSettings is left alone on closing; the next OpenFilterWindow takes its dither and
  // strength from there.
  f.previewKey = 0;
}


}  // namespace qrl
