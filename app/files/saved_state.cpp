// What a project file keeps of a canvas besides its document: captured for
// a save or an autosave, put back into a canvas just opened.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/content_kind.h"
#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"
#include "app/module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "document/session_state.h"

namespace qrl {

// Copies a canvas's state between the live session with its views and a SavedSessionState, in both
// directions. Capture reads the picture, the selection and the views showing the session, then
// lets the content kind's own step add to the result. Restore puts back the selection and picture
// parts first, then the kind, then the view layouts. A null session yields a default state on
// capture and is ignored on restore.
SavedSessionState FileModule::CaptureSessionState(Session* session) {
  SavedSessionState state;
  if (!session) return state;
  // A picture's mixing surface, once painted on or loaded, as sRGB bytes.
  static const FloatRgbCanvas unused;
  const FloatRgbCanvas& mix = session->picture ? session->picture->mixer : unused;
  // The surface must hold three values per pixel, so 4 by 2 needs 24; otherwise the mixer fields
  // are left unset.
  if (mix.changeCount >= 2 && mix.width > 0 && mix.height > 0 &&
      mix.pixels.size() == size_t(mix.width) * size_t(mix.height) * 3) {
    state.mixerWidth = mix.width;
    state.mixerHeight = mix.height;
    // Clamped before the cast, as a mode of -1 would otherwise wrap to 255.
    state.mixerSetting = uint8_t(std::clamp(mix.mode, 0, 2));
    state.mixerColours.reserve(size_t(mix.width) * size_t(mix.height));
    // Row by row: in a surface 4 wide, the pixel at x 1, y 2 lands at index 9.
    for (int32_t y = 0; y < mix.height; ++y)
      for (int32_t x = 0; x < mix.width; ++x) state.mixerColours.push_back(mix.PixelSrgb(x, y));
  }
  if (context_.UserSettings().save_layouts)
    for (const auto& v : context_.Views()) {
      if (v->session != session) continue;
      ViewLayout layout;
      layout.zoom = v->zoom;
      layout.panX = v->panX;
      layout.panY = v->panY;
      layout.fit = v->fit;
      layout.paletteSet = v->paletteSet;
      layout.ownVisibility = v->ownVisibility;
      layout.hiddenLayers = v->hiddenLayers;
      state.viewLayouts.push_back(std::move(layout));
    }
  if (session->picture) {
    state.stencilOn = session->picture->stencilOn;
    state.stencil = session->picture->stencil;
  }
  state.selection = session->selection;
  // The callback lets a kind's step capture further sessions through this same method.
  if (const ContentKindFileSteps* steps = context_.KindFileSteps(session->Kind()); steps && steps->capture)
    steps->capture(*session, state, [this](Session* other) { return CaptureSessionState(other); });
  return state;
}

void FileModule::RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts) {
  if (!session || layouts.empty()) return;
  std::vector<View*> existing;
  for (const auto& v : context_.Views())
    if (v->session == session) existing.push_back(v.get());
  // Layouts pair with views by position. With one view and three layouts, two views are created;
  // views beyond the last layout stay unchanged.
  View* first = existing.empty() ? canvases_.NewView(session, nullptr) : existing[0];
  if (existing.empty()) existing.push_back(first);
  const int32_t sets = session->document ? int32_t(session->Head().palettes.size()) : 1;
  for (size_t i = 0; i < layouts.size(); ++i) {
    const ViewLayout& layout = layouts[i];
    View* view = i < existing.size() ? existing[i] : canvases_.NewView(session, first);
    // A zoom index past the last level is taken as the last.
    view->zoom = std::clamp(layout.zoom, 0, ViewLayout::kZoomLevels - 1);
    view->panX = layout.panX;
    view->panY = layout.panY;
    view->fit = view->firstShow = layout.fit;
    // With 3 palettes a saved index of 5 becomes 2. The inner max keeps the upper bound at 0 when
    // there are no palettes, since clamp needs ordered bounds.
    view->paletteSet = std::clamp(layout.paletteSet, 0, std::max(sets, 1) - 1);
    view->ownVisibility = layout.ownVisibility;
    view->hiddenLayers = layout.hiddenLayers;
    view->focus = i == 0;
  }
  context_.BringViewToFront(first);
}

void FileModule::RestoreSessionState(Session* session, const SavedSessionState& state,
                              const std::filesystem::path& projectPath, bool ownFile) {
  if (!session) return;
  session->selection = state.selection;
  if (PictureSide* picture = session->picture.get()) {
    picture->stencil = state.stencil;
    picture->stencilOn = state.stencilOn;
    // The mode is applied only if the colours load.
    if (state.mixerWidth > 0 && picture->mixer.Load(state.mixerWidth, state.mixerHeight, state.mixerColours))
      picture->mixer.mode = std::clamp<int32_t>(state.mixerSetting, 0, 2);
  }

  // A canvas of another kind than a picture becomes one again from its state.
  const ContentKind& kind = ContentKindOfSaved(state);
  if (const ContentKindFileSteps* steps = context_.KindFileSteps(kind); steps && steps->restore) {
    session->SetKind(kind);
    steps->restore(*session, state, projectPath, ownFile, [this](const std::string& path) { return OpenFile(path); });
  }
  // Last, so the palette clamp sees the document as the kind's restore step left it.
  RestoreViewLayouts(session, state.viewLayouts);
}

}  // namespace qrl
