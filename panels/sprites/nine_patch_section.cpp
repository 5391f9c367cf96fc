// The Sprites window's 9-patch section: the chosen cel's checkbox, its
// borders, the .9.png save and a preview stretched to a size of choice. The
// edits are in app/sprites/nine_patch_cels.cpp; the border field edits in place and
// is followed by SpriteModule::TrackSpriteEdit.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/menu_items.h"
#include "panels/sprites/sprite_panels.h"
#include "app/sprites/nine_patch_cels.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"
#include "commands/arg_map.h"
#include "panels/action_items.h"
#include "panels/pixel_images.h"

namespace qrl {

// Works on one cel of the chosen sprite: `sprite` has to be that sprite, because the checkbox's
// edit gets the module and an index, not the sprite itself. Borders are changed in the cel at
// once, while the preview's size lives in the edit state and is no part of the document. The
// preview's picture comes from the cel atlas through DrawNinePatchCel.
void sprite_panels::DrawNinePatchSection(App& app, Sprite& sprite) {
  if (sprite.cels.empty()) return;
  SpriteEditState& state = app.sprites->edits;
  // Only the local index is fitted to the list; the chosen cel in the state stays as it was.
  const int32_t k = std::clamp<int32_t>(state.chosenCel, 0, int32_t(sprite.cels.size()) - 1);
  SeparatorWithText("9-patch");

  // The checkbox flips this copy, and the cel itself is changed by the call. The label holds the
  // cel's number and is also the widget's id, so each cel has its own checkbox.
  bool on = sprite.cels[size_t(k)].IsNinePatch();
  const std::string tick = "Cel " + std::to_string(k) + " stretches as a 9-patch";
  if (ImGui::Checkbox(tick.c_str(), &on)) SetChosenSpriteNinePatch(*app.sprites, k, on);
  TooltipIfHovered(
      "A 9-patch (9-slice) grows to any size without blurring its edges: the corners stay as drawn, the\nedges "
      "stretch along, and the middle fills the rest - for buttons, panels and speech bubbles.\nThe borders go with "
      "the sheet's data: TexturePacker's JSON (scale9Borders, read by Phaser),\nAseprite's slices, libGDX's split "
      "and Unity's sprite borders. Packing a folder reads Android's\nname.9.png pictures the same way.");
  // The steps below change the chosen sprite in place: `sprite` stays valid.
  Cel& cel = sprite.cels[size_t(k)];
  // Asked after the checkbox, so that ticking it shows the fields below in the same frame and
  // unticking it hides them.
  if (!cel.IsNinePatch()) return;
  const CelWholeSize whole = WholeSizeOf(cel);
  // The scale also sizes the preview, where 0 would leave nothing to draw.
  const float s = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;

  int borders[4] = {cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom};
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The four fields share one range, so it is the longer side: in a 16 x 40 cel, left can be
  // dragged up to 40 too. The tracked line below is built from the cel and not from `borders`, so
  // it carries what SetNineBorders stored.
  if (ImGui::DragInt4("##nineBorders", borders, 0.1f, 0, std::max(whole.width, whole.height), "%d px"))
    SetNineBorders(cel, borders[0], borders[1], borders[2], borders[3]);
  // The drag shows its edit at once; let go, it is sprite.nine_borders' one step.
  app.sprites->TrackSpriteEdit("9-patch borders", PoseLine("sprite.nine_borders", state,
                                                           {{"cel", std::to_string(k)},
                                                            {"left", std::to_string(cel.nineLeft)},
                                                            {"top", std::to_string(cel.nineTop)},
                                                            {"right", std::to_string(cel.nineRight)},
                                                            {"bottom", std::to_string(cel.nineBottom)}}));
  TooltipIfHovered("The borders, in from each edge: left, top, right, bottom (pixels of the whole sprite, before "
                   "trimming).");

  const cmd::ArgMap which = {{"cel", std::to_string(k)}};
  // With a single cel there is no other one to copy the borders to.
  if (sprite.cels.size() > 1)
    ui::CommandSmallButton(app, "The same for every cel", PoseLine("sprite.nine_borders_all", state, which));
  // sprite.save_nine_patch, which asks for the file; a failure in a box.
  const std::string save = PoseLine("sprite.save_nine_patch", state, which);
  if (ui::CommandSmallButtonLater("Save as Android .9.png...", save))
    RunLineWithWarningBox(app, save, "Couldn't save the 9-patch");
  TooltipIfHovered("The whole sprite (as before trimming) with Android's 1-pixel border round it: black along the "
                   "top and\nleft where it stretches, and along the bottom and right for the content (all of it).");

  // A size below 1 means none is chosen yet, and the preview starts at twice the whole cel: 32 x
  // 32 for 16 x 16. Once set, it is kept when another cel is chosen.
  if (state.ninePreviewWidth < 1 || state.ninePreviewHeight < 1) {
    state.ninePreviewWidth = 2 * whole.width;
    state.ninePreviewHeight = 2 * whole.height;
  }
  int preview[2] = {state.ninePreviewWidth, state.ninePreviewHeight};
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::DragInt2("##ninePreview", preview, 0.5f, 1, 2048, "Preview %d")) {
    // A typed 0 would otherwise count as not chosen in the next frame and bring back the double
    // size.
    state.ninePreviewWidth = std::max(1, preview[0]);
    state.ninePreviewHeight = std::max(1, preview[1]);
  }

  // The preview can't be narrower than its two side borders: with 6 and 6, a width of 8 is drawn
  // as 12. The chosen size itself isn't changed.
  const int32_t targetW = std::max(state.ninePreviewWidth, cel.nineLeft + cel.nineRight);
  const int32_t targetH = std::max(state.ninePreviewHeight, cel.nineTop + cel.nineBottom);
  if (targetW < 1 || targetH < 1) return;
  // The largest scale that fits 200 interface pixels of height and the width left. A 32 x 32
  // target at interface scale 1 with 300 pixels free gives min(6.25, 9.375) = 6.25, cut to 6 so
  // that every target pixel covers whole screen pixels. Below 1 it stays a fraction, or it would
  // become 0.
  float scale = std::min(s * 200.0f / float(targetH), ImGui::GetContentRegionAvail().x / float(targetW));
  if (scale >= 1.0f) scale = std::floor(scale);
  // Written this way round so that a scale that is not a number leaves as well, besides zero or
  // less when no width is left.
  if (!(scale > 0.0f)) return;
  // Read before the Dummy, which moves the cursor on. The Dummy reserves the room, because drawing
  // into the draw list takes none in the layout.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float areaW = float(targetW) * scale, areaH = float(targetH) * scale;
  ImGui::Dummy(ImVec2(areaW, areaH));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(at, ImVec2(at.x + areaW, at.y + areaH), IM_COL32(52, 52, 60, 255));
  sprite_panels::DrawNinePatchCel(app, draw, cel, k, at.x, at.y, targetW, targetH, scale);
  const ImU32 guide = IM_COL32(255, 80, 200, 160);
  // Guides at the inner edges of the borders. With borders of 4, a target width of 32 and scale 6
  // they are at 24.5 and 168.5 from the left; the half pixel puts a 1-pixel line on the pixel's
  // centre.
  for (const int32_t x : {int32_t(cel.nineLeft), targetW - cel.nineRight}) {
    const float gx = at.x + float(x) * scale + 0.5f;
    draw->AddLine(ImVec2(gx, at.y), ImVec2(gx, at.y + areaH), guide, 1.0f);
  }
  for (const int32_t y : {int32_t(cel.nineTop), targetH - cel.nineBottom}) {
    const float gy = at.y + float(y) * scale + 0.5f;
    draw->AddLine(ImVec2(at.x, gy), ImVec2(at.x + areaW, gy), guide, 1.0f);
  }
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  // A style may have a fully transparent border colour; then no frame is added.
  if ((border >> IM_COL32_A_SHIFT) & 0xFF) draw->AddRect(at, ImVec2(at.x + areaW, at.y + areaH), border, 0.0f, 0, 1.0f);
}

// Cuts the cel into 3 x 3 patches and adds one atlas quad for each patch that holds some of the
// image. Corners keep their size, edges stretch one way and the middle both ways. Positions go
// from whole-cel pixels to target pixels, then by `scale` to the screen, with (x, y) as the
// top-left corner. The atlas has to be up to date already; nothing here refreshes it.
void sprite_panels::DrawNinePatchCel(App& app, ImDrawList* draw, const Cel& cel, int32_t index, float x, float y, int32_t targetWidth,
                           int32_t targetHeight, float scale) {
  const CelAtlas& atlas = app.sprites->edits.celAtlas;
  // The atlas may not be made yet, or may hold fewer cels than the sprite; then nothing is drawn.
  if (!draw || atlas.texture == 0 || index < 0 || size_t(index) >= atlas.boxes.size()) return;
  const CelAtlas::Box& box = atlas.boxes[size_t(index)];
  if (box.x0 >= box.x1 || box.y0 >= box.y1 || atlas.width < 1 || atlas.height < 1) return;
  const float imageW = box.x1 - box.x0, imageH = box.y1 - box.y0;

  // The whole size and where the image sits in it; an untrimmed cel is its
  // rectangle in the atlas.
  float wholeW = imageW, wholeH = imageH, ox = 0, oy = 0;
  // The borders count from the whole sprite's edges, but the atlas holds just the trimmed image. A
  // 10 x 8 image cut from 16 x 16 at (3, 2) gives a whole of 16 x 16 and an offset of 3, 2.
  if (cel.IsTrimmed()) {
    wholeW = float(cel.sourceW);
    wholeH = float(cel.sourceH);
    ox = float(cel.trimX);
    oy = float(cel.trimY);
  }
  // Left and top come first, and the opposite border gets at most what remains: with a whole width
  // of 16, left 12 and right 8 become 12 and 4. So the cut lines below never cross.
  const float l = std::clamp(float(cel.nineLeft), 0.0f, wholeW);
  const float r = std::clamp(float(cel.nineRight), 0.0f, wholeW - l);
  const float t = std::clamp(float(cel.nineTop), 0.0f, wholeH);
  const float b = std::clamp(float(cel.nineBottom), 0.0f, wholeH - t);
  const float tw = std::max(float(targetWidth), l + r), th = std::max(float(targetHeight), t + b);

  const float sourceX[4] = {0, l, wholeW - r, wholeW}, sourceY[4] = {0, t, wholeH - b, wholeH};
  const float targetX[4] = {0, l, tw - r, tw}, targetY[4] = {0, t, th - b, th};
  void* texture = reinterpret_cast<void*>(intptr_t(atlas.texture));
  // Runs when the list is rendered, not now, so it has to stand before the quads it is meant for.
  // Nearest sampling keeps stretched pixels sharp.
  draw->AddCallback(NearestTexelSampling, texture);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const float sx0 = sourceX[column], sx1 = sourceX[column + 1];
      const float sy0 = sourceY[row], sy1 = sourceY[row + 1];
      // A border of 0 makes an empty patch, and mapX and mapY would divide by its zero size.
      if (sx1 <= sx0 || sy1 <= sy0) continue;
      // The part of the patch the image covers.
      const float ix0 = std::max(sx0, ox), ix1 = std::min(sx1, ox + imageW);
      const float iy0 = std::max(sy0, oy), iy1 = std::min(sy1, oy + imageH);
      // The patch lies wholly in the trimmed margin: with a left border of 4 and an image starting
      // at 5, the left column has nothing to show.
      if (ix1 <= ix0 || iy1 <= iy0) continue;
      const float tx0 = targetX[column], tx1 = targetX[column + 1];
      const float ty0 = targetY[row], ty1 = targetY[row + 1];
      // Linear within the patch. In the middle column above, 4 to 12 becomes 4 to 36, so an image
      // starting at 6 starts at 4 + 2 * 32 / 8 = 12, and the trimmed margin stretches along with
      // it.
      auto mapX = [&](float v) { return tx0 + (v - sx0) * (tx1 - tx0) / (sx1 - sx0); };
      auto mapY = [&](float v) { return ty0 + (v - sy0) * (ty1 - ty0) / (sy1 - sy0); };
      const ImVec2 p0(x + mapX(ix0) * scale, y + mapY(iy0) * scale);
      const ImVec2 p1(x + mapX(ix1) * scale, y + mapY(iy1) * scale);
      // From whole-cel pixels to the atlas: take off the trim offset, add the box's corner, divide
      // by the atlas's size. For 6 with an offset of 3, a box at 20 and a width of 64 that is 23 /
      // 64.
      const ImVec2 uv0((ix0 - ox + box.x0) / float(atlas.width), (iy0 - oy + box.y0) / float(atlas.height));
      const ImVec2 uv1((ix1 - ox + box.x0) / float(atlas.width), (iy1 - oy + box.y0) / float(atlas.height));
      draw->AddImage(reinterpret_cast<ImTextureID>(texture), p0, p1, uv0, uv1, IM_COL32_WHITE);
    }
  // Gives whatever is drawn later in this list the renderer's usual state back; without it the
  // nearest sampling would carry on.
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

}  // namespace qrl
