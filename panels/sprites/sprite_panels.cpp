// The App's sprite windows, each handing over to its drawing in
// panels/sprites/.
#include "panels/sprites/sprite_panels.h"

#include <imgui.h>

#include <cstdint>

#include "app/app.h"

namespace qrl {

void App::DrawSpritesWindow() { sprite_panels::DrawSpritesWindow(*this); }
void App::DrawJoinedSection(Sprite& sprite) { sprite_panels::DrawJoinedSection(*this, sprite); }
void App::DrawNinePatchSection(Sprite& sprite) { sprite_panels::DrawNinePatchSection(*this, sprite); }
void App::DrawNinePatchCel(ImDrawList* draw, const Cel& cel, int32_t index, float x, float y, int32_t targetWidth,
                           int32_t targetHeight, float scale) {
  sprite_panels::DrawNinePatchCel(*this, draw, cel, index, x, y, targetWidth, targetHeight, scale);
}
void App::RefreshCelAtlas() { sprite_panels::RefreshCelAtlas(*this); }
void App::DrawCelThumbnail(ImDrawList* draw, int32_t cel, float x, float y, float scale, uint32_t tint, bool mirrorX,
                           bool mirrorY) {
  sprite_panels::DrawCelThumbnail(*this, draw, cel, x, y, scale, tint, mirrorX, mirrorY);
}
void App::DrawSpriteChecks(Sprite* sprite, int32_t animation) { sprite_panels::DrawSpriteChecks(*this, sprite, animation); }
void App::RenderScenePreview(int32_t x0, int32_t y0, int32_t w, int32_t h) {
  sprite_panels::RenderScenePreview(*this, x0, y0, w, h);
}
void App::DrawSpriteExportDialog() { sprite_panels::DrawSpriteExportDialog(*this); }
void App::DrawPackSheetWindow() { sprite_panels::DrawPackSheetWindow(*this); }

}  // namespace qrl
