// The Arrange popup's and the colour-blind check's logic, without a window.
#include "app/palettes/palette_arrange.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "base/counted.h"
#include "document/colour_map_step.h"

namespace qrl {
namespace {

const Document* ActiveDocument(const App& app) {
  const View* view = app.workspace.activeView;
  if (!view || !view->session || !view->session->document || view->session->document->palettes.empty())
    return nullptr;
  return view->session->document.get();
}

std::string Format(const char* format, int32_t a, int32_t b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

ArrangeMenu MakeArrangeMenu(const App& app) {
  ArrangeMenu m;
  m.left = app.strokes->tools.leftColour;
  m.right = app.strokes->tools.rightColour;
  m.swapLabel = Format("Swap colours %d and %d", m.left, m.right);
  const Document* d = ActiveDocument(app);
  m.colours = d ? d->PaletteSize() : 0;
  const int32_t top = std::max(0, m.colours - 1);
  m.lo = std::clamp(std::min(m.left, m.right), 0, top);
  m.hi = std::clamp(std::max(m.left, m.right), 0, top);
  if (m.hi - m.lo < 1) {
    m.sortHeading = "Sort the whole palette";
    m.lo = 0;
    m.hi = top;
  } else {
    m.sortHeading = Format("Sort colours %d to %d", m.lo, m.hi);
  }
  if (d) MakeGatherColourMap(*d, m.used);
  m.canSwap = d && m.left != m.right && m.left >= 0 && m.right >= 0 && m.left < m.colours && m.right < m.colours;
  m.gatherLabel = "Gather the " + CountOf(m.used, "used colour", "used colours") + " at the start";
  m.removeLabel = "Remove the " + CountOf(m.colours - std::max(m.used, 2), "unused colour", "unused colours");
  m.canGather = d && m.used < m.colours;
  m.canRemove = m.canGather && m.colours > 2;
  return m;
}

bool SortPaletteColours(App& app, int32_t palette, ColourSortKind kind) {
  const Document* d = ActiveDocument(app);
  if (!d) return false;
  const ArrangeMenu m = MakeArrangeMenu(app);
  return app.ApplyPaletteMap(ArrangeColours(*d, palette, m.lo, m.hi, kind), m.colours, "Sort colours", true);
}

bool SwapLeftAndRightColours(App& app) {
  const ArrangeMenu m = MakeArrangeMenu(app);
  if (!m.canSwap) return false;
  return app.ApplyPaletteMap(MakeSwapColourMap(m.colours, m.left, m.right), m.colours, "Swap colours", true);
}

bool GatherUsedColours(App& app) {
  const ArrangeMenu m = MakeArrangeMenu(app);
  if (!m.canGather) return false;
  int32_t used = 0;
  return app.ApplyPaletteMap(MakeGatherColourMap(*ActiveDocument(app), used), m.colours, "Gather used colours",
                             false);
}

bool RemoveUnusedColours(App& app) {
  const ArrangeMenu m = MakeArrangeMenu(app);
  if (!m.canRemove) return false;
  int32_t used = 0;
  return app.ApplyPaletteMap(MakeGatherColourMap(*ActiveDocument(app), used), std::max(m.used, 2),
                             "Remove unused colours", false);
}

const std::vector<LookAlikePair>& LookAlikePairsFor(ColourBlindCheck& check, const Session& session,
                                                    int32_t palette) {
  const Document& d = *session.document;
  if (d.palettes.empty()) {
    check.pairs.clear();
    return check.pairs;
  }
  const int32_t p = std::clamp(palette, 0, int32_t(d.palettes.size()) - 1);
  const std::vector<Rgb>& colours = d.palettes[size_t(p)].colours;
  uint64_t key = ((((uint64_t(int64_t(d.currentFrame)) << 16) ^ d.serial) << 24) ^ d.paletteVersion) << 8;
  key ^= uint64_t(int64_t(p) * 16 + int64_t(check.checked));
  key ^= session.undo.ChangeCounter() * 1315423911ull;
  if (check.found && key == check.key) return check.pairs;
  check.key = key;
  check.found = true;
  std::vector<bool> mask(colours.size(), false);
  for (uint8_t number : d.FlattenCurrentFrame(d.VisibleLayerMask()))
    if (number < colours.size() && number != d.seeThrough) mask[number] = true;
  check.pairs = FindLookAlikePairs(colours, check.checked, mask, 10.0, 5.0);
  return check.pairs;
}

void ChooseLookAlikePair(App& app, const LookAlikePair& pair) {
  app.strokes->tools.leftColour = pair.first;
  app.strokes->tools.rightColour = pair.second;
  app.strokes->tools.editSlot = pair.first;
}

std::string SeeColoursAsLabel(const App& app, const ColourBlindCheck& check) {
  return app.canvases->colourVision == int32_t(check.checked) ? "Show normal colours" : "See the canvases like this";
}

void PressSeeColoursAs(App& app, const ColourBlindCheck& check) {
  app.canvases->colourVision = app.canvases->colourVision == int32_t(check.checked) ? int32_t(ColourVision::Normal)
                                                                 : int32_t(check.checked);
}

}  // namespace qrl
