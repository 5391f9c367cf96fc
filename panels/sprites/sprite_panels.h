#pragma once
// The sprite windows and sections, drawn from the sprite module's state
// (app/sprites/sprite_module.h): the Sprites window with its 9-patch and
// joined sections (sprites_window.cpp, nine_patch_section.cpp,
// joined_section.cpp), the cel atlas's texture and thumbnails, the
// "Hardware and scene" section and the "Export sprites" dialog
// (sprite_hardware_panels.cpp), and the Pack window (pack_window.cpp). The
// App's methods of the same names hand over to these.
#include <cstdint>

struct ImDrawList;

namespace qrl {

class App;
struct Cel;
struct Sprite;

namespace sprite_panels {

void DrawSpritesWindow(App& app);
void DrawJoinedSection(App& app, Sprite& sprite);
void DrawNinePatchSection(App& app, Sprite& sprite);
void DrawNinePatchCel(App& app, ImDrawList* draw, const Cel& cel, int32_t index, float x, float y,
                      int32_t targetWidth, int32_t targetHeight, float scale);
void RefreshCelAtlas(App& app);
void DrawCelThumbnail(App& app, ImDrawList* draw, int32_t cel, float x, float y, float scale, uint32_t tint,
                      bool mirrorX, bool mirrorY);
void DrawSpriteChecks(App& app, Sprite* sprite, int32_t animation);
void RenderScenePreview(App& app, int32_t x0, int32_t y0, int32_t w, int32_t h);
void DrawSpriteExportDialog(App& app);
void DrawPackSheetWindow(App& app);

}  // namespace sprite_panels

}  // namespace qrl
