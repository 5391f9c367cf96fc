// The Amiga HAM look drawn over a canvas's picture.
#include <imgui.h>

#include "app/app.h"
#include "render/gl.h"
#include "render/rgba_texture.h"

namespace qrl {

namespace {

// Nearest-pixel sampling for the next image; ImDrawCallback_ResetRenderState
// puts the renderer's own state back after it.
void PointSampling(const ImDrawList*, const ImDrawCmd* cmd) {
  // Runs when the renderer reaches this command in the draw list, so the texture's number comes
  // packed in the callback's pointer. The filters belong to the bound texture, hence the bind
  // first.
  glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<intptr_t>(cmd->UserCallbackData)));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

}  // namespace

void App::DrawHamPreview(View* view, ImDrawList* draw, float originX, float originY, float pixelWidth,
                         float pixelHeight) {
  if (!view || !draw || !view->session || !view->session->document) return;
  const Document& d = *view->session->document;
  const HamLookInputs inputs = HamLookInputsOf(*this, *view);
  if (inputs.depth == 0 || d.width < 1 || d.height < 1) return;
  const uint64_t key = HamLookKey(inputs);
  // The look is rebuilt only when its key or the size changes, or when no texture is held; an
  // empty result stores 0, which makes the next call try again.
  if (key != hamLook.key || hamLook.texture == 0 || hamLook.width != d.width || hamLook.height != d.height) {
    const std::vector<uint8_t> rgba = HamLookRgba(*this, *view, inputs.depth);
    // The old texture is released before its number is overwritten below.
    ReleaseRgbaTexture(hamLook.texture);
    hamLook.texture = rgba.empty() ? 0 : CreateRgbaTexture(rgba.data(), d.width, d.height);
    hamLook.key = key;
    hamLook.width = d.width;
    hamLook.height = d.height;
  }
  if (hamLook.texture == 0) return;
  void* texture = reinterpret_cast<void*>(intptr_t(hamLook.texture));
  // Draw commands run in order, so the callback must come before the image and the reset after it.
  draw->AddCallback(PointSampling, texture);
  draw->AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(originX, originY),
                 ImVec2(originX + float(d.width) * pixelWidth, originY + float(d.height) * pixelHeight));
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace qrl
