// The Amiga HAM look drawn over a canvas's picture.
#include <imgui.h>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "panels/pixel_images.h"
#include "render/gl.h"
#include "render/rgba_texture.h"
#include "panels/machines/machine_dialog_windows.h"

namespace qrl {

// Draws a view's HAM look over its picture from a texture cached per view id. Each call first
// releases the textures of closed views, then rebuilds this view's texture if the key or size
// changed or none exists. A depth of 0 returns before any of this.
void DrawHamPreview(App& app, View* view, ImDrawList* draw, float originX, float originY, float pixelWidth,
                    float pixelHeight) {
  if (!view || !draw || !view->session || !view->session->document) return;
  const Document& d = *view->session->document;
  const HamLookInputs inputs = HamLookInputsOf(*app.machines, *view);
  if (inputs.depth == 0 || d.width < 1 || d.height < 1) return;
  const uint64_t key = HamLookKey(inputs);
  // Looks of views that have closed go.
  std::vector<HamLook::Shown>& shown = app.machines->hamLook.shown;
  // Runs backwards so that erasing an entry doesn't skip the next one.
  for (size_t i = shown.size(); i-- > 0;) {
    bool open = false;
    for (const auto& v : app.workspace.views) open = open || v->id == shown[i].viewId;
    if (!open) {
      ReleaseRgbaTexture(shown[i].texture);
      shown.erase(shown.begin() + std::ptrdiff_t(i));
    }
  }
  HamLook::Shown* look = nullptr;
  for (HamLook::Shown& s : shown)
    if (s.viewId == view->id) look = &s;
  if (!look) look = &shown.emplace_back(HamLook::Shown{view->id});
  if (key != look->key || look->texture == 0 || look->width != d.width || look->height != d.height) {
    const std::vector<uint8_t> rgba = HamLookRgba(*app.machines, *view, inputs.depth);
    ReleaseRgbaTexture(look->texture);
    // An empty result leaves texture 0: nothing is drawn, and the next call tries again despite
    // the matching key.
    look->texture = rgba.empty() ? 0 : CreateRgbaTexture(rgba.data(), d.width, d.height);
    look->key = key;
    look->width = d.width;
    look->height = d.height;
  }
  if (look->texture == 0) return;
  void* texture = reinterpret_cast<void*>(intptr_t(look->texture));
  // The callbacks bracket the image: nearest sampling applies to it alone, and the reset restores
  // the usual state for later drawing.
  draw->AddCallback(NearestTexelSampling, texture);
  draw->AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(originX, originY),
                 ImVec2(originX + float(d.width) * pixelWidth, originY + float(d.height) * pixelHeight));
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace qrl
