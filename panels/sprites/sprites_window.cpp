// The Sprites window: the sprites of the active picture, the chosen sprite's
// name, origin and cels, and its 9-patch and joined sections. The edits are
// in app/sprites/sprite_window_edits.cpp; the fields that edit in place are followed
// by SpriteModule::TrackSpriteEdit.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "panels/sprites/sprite_panels.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/sprites/sprite_window_edits.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"

namespace qrl {

namespace {

// Draws the Sprites window from top to bottom: the choice of sprite, its fields, the cel
// thumbnails and then the 9-patch and joined sections. DrawSpritesContents stops at the first
// thing that is missing and says what it is. The name and origin fields change the sprite in place
// and are followed by TrackSpriteEdit, while the buttons run command lines or the edit helpers.
// The chosen sprite is asked for again after steps that can change the list, and the atlas is
// refreshed before the thumbnails that draw from it.
void DisabledWrappedText(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

// The row of sprite buttons and the sprite list.
void DrawSpriteChoice(App& app, SpriteSet& set) {
  // The window test presses this as "+" in the id scope "new", so both strings are more than a
  // label.
  if (IconButton("new", "\xee\x84\xbd", "+", "New sprite")) NewSprite(*app.sprites);
  ImGui::SameLine();
  if (IconButton("delete", "\xee\x86\x8e", "x", "Delete this sprite (undo brings it back)", !set.sprites.empty()))
    DeleteChosenSprite(*app.sprites);
  ImGui::SameLine();
  // Asked for after the two buttons, since adding or deleting a sprite can move the list and leave
  // an earlier pointer dangling.
  const Sprite* chosen = app.sprites->ChosenSprite();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##sprite", chosen ? chosen->name.c_str() : "No sprites yet")) {
    for (size_t i = 0; i < set.sprites.size(); ++i) {
      // Sprites may share a name, so the index makes each row's id.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(set.sprites[i].name.c_str(), chosen == &set.sprites[i])) ChooseSprite(*app.sprites, int32_t(i));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

// The name, the origin and the buttons that add and remove cels.
void DrawSpriteFields(App& app, Sprite& sprite) {
  SpriteEditState& state = app.sprites->edits;
  const float s = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  char name[64] = {};
  // Copies at most 63 bytes, and the zeroed buffer keeps the last one as the terminator. A longer
  // name shows cut short, but the sprite's own name is replaced only when the field reports an
  // edit.
  std::strncpy(name, sprite.name.c_str(), sizeof name - 1);
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::InputText("##spriteName", name, sizeof name)) sprite.name = name;
  // Each field shows its edit at once; let go, it is sprite.set's one step.
  app.sprites->TrackSpriteEdit("Rename sprite", PoseLine("sprite.set", state, {{"name", sprite.name}}));

  int origin[2] = {sprite.originX, sprite.originY};
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::DragInt2("##origin", origin, 0.2f, -4096, 4096, "Origin %d")) {
    // Dragging keeps to the range, but a value typed into the field after Ctrl+click can lie
    // outside it, so both are clamped again.
    sprite.originX = std::clamp(origin[0], -4096, 4096);
    sprite.originY = std::clamp(origin[1], -4096, 4096);
  }
  app.sprites->TrackSpriteEdit("Move origin", PoseLine("sprite.set", state,
                                                      {{"origin_x", std::to_string(sprite.originX)},
                                                       {"origin_y", std::to_string(sprite.originY)}}));
  TooltipIfHovered("The sprite's hot spot, from each cel's top-left: where the game places it (often its feet).");

  SeparatorWithText(("Cels (" + std::to_string(sprite.cels.size()) + ")").c_str());
  // The cell size belongs to the window's state and not to the sprite, so changing it is no undo
  // step. The lower limit of 1 keeps an empty cell size out of the command.
  int grid[2] = {state.gridCelWidth, state.gridCelHeight};
  ImGui::SetNextItemWidth(110 * s);
  if (ImGui::InputInt2("##gridCel", grid)) {
    state.gridCelWidth = std::clamp(grid[0], 1, 1024);
    state.gridCelHeight = std::clamp(grid[1], 1, 1024);
  }
  ImGui::SameLine();
  // The command line is built on each frame from the present values, so the button runs with what
  // the fields show.
  ui::CommandSmallButton(app, "Add from grid",
                         PoseLine("sprite.cels_add", state,
                                  {{"from", "grid"},
                                   {"cel_w", std::to_string(state.gridCelWidth)},
                                   {"cel_h", std::to_string(state.gridCelHeight)},
                                   {"skip_empty", state.skipEmptyGridCells ? "true" : "false"}}));
  TooltipIfHovered("Cut this frame into cels of this size, left to right, top to bottom.");
  ImGui::SameLine();
  ImGui::Checkbox("Skip empty", &state.skipEmptyGridCells);

  ui::CommandSmallButton(app, "Add each frame", PoseLine("sprite.cels_add", state, {{"from", "frames"}}));
  TooltipIfHovered("One cel per animation frame of the image (the whole image each).");
  ImGui::SameLine();
  const bool selection = CanAddSelectionCel(*app.sprites);
  ImGui::BeginDisabled(!selection);
  ui::CommandSmallButton(app, "Add the selection", PoseLine("sprite.cels_add", state, {{"from", "selection"}}));
  ImGui::EndDisabled();
  TooltipIfHovered("The selected rectangle, on this frame.");
  ImGui::SameLine();
  const bool cels = !sprite.cels.empty();
  ImGui::BeginDisabled(!cels);
  ui::CommandSmallButton(app, "Remove cel",
                         PoseLine("sprite.cel_remove", state, {{"cel", std::to_string(state.chosenCel)}}));
  ImGui::EndDisabled();
}

// The cels as thumbnails: a click chooses one, a double-click adds it to the
// chosen animation.
void DrawCelGrid(App& app, const Sprite& sprite) {
  SpriteEditState& state = app.sprites->edits;
  const float s = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  const float side = 44 * s, gap = 4 * s;
  // A row of n thumbnails has n - 1 gaps, so one gap is added to the width before dividing. At
  // scale 1 with 280 pixels free, 284 / 48 gives 5; a sixth would need 284 pixels. A narrow window
  // still gets one per row.
  const int32_t perRow = std::max(1, int32_t((ImGui::GetContentRegionAvail().x + gap) / (side + gap)));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  // The stored choice can point past the end after cels are removed, so the last cel is marked
  // then. The caller has made sure there is at least one cel, which keeps the upper bound at 0 or
  // more.
  const int32_t chosenCel = std::clamp<int32_t>(state.chosenCel, 0, int32_t(sprite.cels.size()) - 1);
  // Noted in the loop and acted on after it, because adding a step edits the sprite whose cels are
  // being read.
  int32_t doubleClicked = -1;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
  for (size_t i = 0; i < sprite.cels.size(); ++i) {
    const Cel& cel = sprite.cels[i];
    const int32_t index = int32_t(i);
    if (index % perRow != 0) ImGui::SameLine();
    ImGui::PushID(index);
    // Taken before the button, which moves the cursor on. The invisible button gives the click and
    // hover area, and the picture is drawn over it from this point.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::InvisibleButton("##cel", ImVec2(side, side))) state.chosenCel = index;
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) doubleClicked = index;
    char tip[160];
    std::snprintf(tip, sizeof tip, "Cel %d: %d x %d at %d, %d on frame %d\nDouble-click: add it to the animation",
                  index, cel.w, cel.h, cel.x, cel.y, cel.frame + 1);
    TooltipIfHovered(tip);

    const ImVec2 end(at.x + side, at.y + side);
    draw->AddRectFilled(at, end, IM_COL32(52, 52, 60, 255));
    // At least 1, as both are divisors in the next step.
    const float w = float(std::max(1, cel.ShownWidth())), h = float(std::max(1, cel.ShownHeight()));
    float scale = std::min((side - 4) / w, (side - 4) / h);
    // Whole multiples keep the pixels even when enlarging: a 16 x 16 cel in a 44 pixel box gets 40
    // / 16 = 2.5, made 2. Below 1 the fraction is kept, since rounding down would give 0 and
    // nothing to see.
    if (scale >= 1.0f) scale = std::floor(scale);
    sprite_panels::DrawCelThumbnail(app, draw, index, at.x + (side - w * scale) / 2, at.y + (side - h * scale) / 2, scale,
                         IM_COL32_WHITE, false, false);
    if (index == chosenCel)
      draw->AddRect(at, end, AccentColour(), 0.0f, 0, 2.0f);
    else
      draw->AddRect(at, end, border, 0.0f, 0, 1.0f);
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
  if (doubleClicked >= 0) AddStepForCel(*app.sprites, doubleClicked);
}

void DrawSpritesContents(App& app) {
  Session* canvas = app.ActiveSession();
  if (!app.workspace.activeView || !canvas) {
    ImGui::TextDisabled("No image open.");
    return;
  }
  // A kind of canvas that can't have sprites gives the text to show in their place; null means it
  // can.
  if (const char* none = PanelsOf(canvas->Kind()).panels.noSprites) {
    ImGui::TextDisabled("%s", none);
    return;
  }
  if (!canvas->document) {
    ImGui::TextDisabled("No image open.");
    return;
  }
  DrawSpriteChoice(app, canvas->document->sprites);
  Sprite* sprite = app.sprites->ChosenSprite();
  if (!sprite) {
    DisabledWrappedText(
        "A sprite is made of cels (areas of this image, on any of its frames) and animations that play them. "
        "Press + to make one.");
    return;
  }
  DrawSpriteFields(app, *sprite);
  // Done after the fields, whose buttons may have changed the cels, and before the return below,
  // so a sprite that lost its last cel still has the atlas looked at.
  sprite_panels::RefreshCelAtlas(app);
  if (sprite->cels.empty()) {
    ImGui::TextDisabled("No cels yet: add them from a grid, the frames or a selection.");
    return;
  }
  DrawCelGrid(app, *sprite);
  sprite_panels::DrawNinePatchSection(app, *sprite);
  // The 9-patch section can edit the sprite, so it is looked up afresh and its cels tested again
  // before the last section.
  if (Sprite* again = app.sprites->ChosenSprite(); again && !again->cels.empty()) sprite_panels::DrawJoinedSection(app, *again);
}

}  // namespace

void sprite_panels::DrawSpritesWindow(App& app) {
  if (app.BeginPanel("Sprites")) DrawSpritesContents(app);
  // Called whether or not BeginPanel returned true, so the two stay paired.
  app.EndPanel();
}

}  // namespace qrl
