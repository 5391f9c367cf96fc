// What the sprite windows draw from the cel atlas, and the "Hardware and
// scene" section with its "Export sprites" dialog. The headless steps are in
// app/sprites/cel_atlas.cpp, app/sprites/sprite_checks.cpp and app/sprites/sprite_export_files.cpp.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "panels/sprites/sprite_panels.h"
#include "app/sprites/sprite_checks.h"
#include "retro/sprite_export.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"
#include "panels/pixel_images.h"
#include "render/gl.h"
#include "render/rgba_texture.h"
#include "app/canvases/canvas_module.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// Turns the sprite module's answers into textures and widgets: the cel atlas, the scene preview,
// the hardware checks and the export dialog. The Prepare calls fill plain pixels and say whether
// something has to change, and the code here then releases the old texture and uploads the new
// one, whose id is kept in the edit state. Thumbnails draw nothing until RefreshCelAtlas has made
// a texture. DrawSpriteChecks draws the export dialog itself, which opens through the
// openExportDialog flag.
constexpr const char* kNoMachine = "No machine's limits";
constexpr const char* kNoScene = "No scene";

}  // namespace

void sprite_panels::RefreshCelAtlas(App& app) {
  std::vector<uint8_t> rgba;
  // False means there is nothing new to upload, and the present texture stays in use.
  if (!app.sprites->PrepareCelAtlas(rgba)) return;
  CelAtlas& atlas = app.sprites->edits.celAtlas;
  // Released before the id is overwritten, since the atlas holds the one copy of it used here.
  // Both calls need the OpenGL context to be current.
  ReleaseRgbaTexture(atlas.texture);
  atlas.texture = CreateRgbaTexture(rgba.data(), atlas.width, atlas.height);
}

void sprite_panels::DrawCelThumbnail(App& app, ImDrawList* draw, int32_t cel, float x, float y, float scale, uint32_t tint, bool mirrorX,
                           bool mirrorY) {
  const CelAtlas& atlas = app.sprites->edits.celAtlas;
  // Nothing is drawn without a texture or for a cel the atlas has no box for, so callers may pass
  // an index that is out of range.
  if (!draw || atlas.texture == 0 || cel < 0 || size_t(cel) >= atlas.boxes.size()) return;
  const CelAtlas::Box& box = atlas.boxes[size_t(cel)];
  // A box without width has no pixels to show, and the atlas sizes are divisors below.
  if (box.x0 >= box.x1 || atlas.width < 1 || atlas.height < 1) return;
  void* texture = reinterpret_cast<void*>(intptr_t(atlas.texture));
  // Draw list callbacks run at render time in list order. The sampling change therefore goes in
  // before the image, and the reset after it gives later items the usual state again.
  draw->AddCallback(NearestTexelSampling, texture);
  float u0 = box.x0 / float(atlas.width), u1 = box.x1 / float(atlas.width);
  float v0 = box.y0 / float(atlas.height), v1 = box.y1 / float(atlas.height);
  // Swapping the texture ends flips the picture while its rectangle stays put. A box from 16 to 32
  // in an atlas 64 wide runs from 0.25 to 0.5, and mirrored from 0.5 to 0.25.
  if (mirrorX) std::swap(u0, u1);
  if (mirrorY) std::swap(v0, v1);
  if ((tint >> 24) != 0)
    draw->AddImage(reinterpret_cast<ImTextureID>(texture), ImVec2(x, y),
                   ImVec2(x + (box.x1 - box.x0) * scale, y + (box.y1 - box.y0) * scale), ImVec2(u0, v0),
                   ImVec2(u1, v1), tint);
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

void sprite_panels::RenderScenePreview(App& app, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  std::vector<uint8_t> rgba;
  // The module decides and this carries it out: Keep leaves the texture alone, Release drops it,
  // and Remake drops it and uploads the new pixels.
  switch (app.sprites->PrepareScenePreview(x0, y0, w, h, rgba)) {
    case ScenePreviewStep::Keep:
      return;
    case ScenePreviewStep::Release:
      ReleaseRgbaTexture(app.sprites->edits.sceneTexture);
      return;
    case ScenePreviewStep::Remake:
      ReleaseRgbaTexture(app.sprites->edits.sceneTexture);
      app.sprites->edits.sceneTexture = CreateRgbaTexture(rgba.data(), std::max(1, w), std::max(1, h));
      return;
  }
}

void sprite_panels::DrawSpriteChecks(App& app, Sprite* sprite, int32_t animation) {
  (void)animation;
  Session* session = app.ActiveSession();
  if (!sprite || !session || !session->document) return;
  // A scale that isn't set yet counts as 1, or the widths below would come out as zero.
  const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  SpriteSet& set = session->document->sprites;
  SeparatorWithText("Hardware and scene");

  ImGui::SetNextItemWidth(170 * scale);
  if (ImGui::BeginCombo("##machine", set.hardware.empty() ? kNoMachine : set.hardware.c_str())) {
    if (ImGui::Selectable(kNoMachine, set.hardware.empty())) app.sprites->ChooseSpriteMachine("");
    for (const SpriteRules& rules : SpriteHardwareRules()) {
      if (ImGui::Selectable(rules.name.c_str(), rules.name == set.hardware)) app.sprites->ChooseSpriteMachine(rules.name);
      if (ImGui::IsItemHovered() && !rules.note.empty()) TooltipNow(rules.note.c_str());
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("Check every step against this machine's sprites: sizes, colours, sprites (and pixels) per line, total.");

  ImGui::SameLine();
  ImGui::SetNextItemWidth(170 * scale);
  // The scene is remembered by session id and looked up again each frame, so a closed image is
  // noticed here and the choice falls back to 0, which means no scene.
  Session* scene = app.sprites->edits.scene != 0 ? FindSession(app.workspace.sessions, app.sprites->edits.scene) : nullptr;
  if (!scene) app.sprites->edits.scene = 0;
  const std::string scenePreview = scene ? "Over " + scene->DisplayName() : kNoScene;
  if (ImGui::BeginCombo("##scene", scenePreview.c_str())) {
    if (ImGui::Selectable(kNoScene, scene == nullptr)) app.sprites->ChooseScene(0);
    for (Session* s : app.sprites->SceneCandidates()) {
      // Two open images can have the same display name, so the session's id keeps their rows
      // apart.
      ImGui::PushID(s->id);
      if (ImGui::Selectable(s->DisplayName().c_str(), s == scene)) app.sprites->ChooseScene(s->id);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("Play the sprite over another open image or tile map (all its visible layers).");
  if (scene) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(130 * scale);
    int32_t at[2] = {app.sprites->edits.sceneX, app.sprites->edits.sceneY};
    if (ImGui::DragInt2("##sceneat", at, 0.5f, -65536, 65536, "at %d")) {
      app.sprites->edits.sceneX = at[0];
      app.sprites->edits.sceneY = at[1];
    }
    TooltipIfHovered("Where the sprite's origin sits on the scene, in its pixels.");
  }
  ImGui::SameLine();
  if (ui::ViewButton("Export sprites...")) app.sprites->RequestSpriteExport();  // opens its dialog
  TooltipIfHovered("Every sprite in this image as game data: the patterns, the pose and animation tables, and the palette.");
  // Called on each frame that gets this far and not just on a press, because ImGui closes a popup
  // that isn't begun again. It stands before the returns below, so exporting works without a
  // machine chosen.
  sprite_panels::DrawSpriteExportDialog(app);

  // Null means there are no rules to check against, so neither the list nor the line saying that
  // all is well is drawn.
  const SpriteRules* rules = app.sprites->RefreshSpriteIssues();
  if (!rules) return;
  if (app.sprites->edits.issues.empty()) {
    char text[200];
    std::snprintf(text, sizeof text, "Every step fits the %s's sprites.", rules->name.c_str());
    ImGui::TextColored(ImVec4(0.35f, 0.75f, 0.35f, 1), "%s", text);
    return;
  }
  for (size_t i = 0; i < app.sprites->edits.issues.size(); ++i) {
    // Two findings may read the same, so the place in the list makes the id. The window test works
    // out the same id.
    ImGui::PushID(int(i));
    const std::string line = SpriteIssueLine(*sprite, app.sprites->edits.issues[i]);
    const bool clicked = ImGui::Selectable(line.c_str(), false);
    ImGui::PopID();
    if (clicked) {
      app.sprites->ChooseSpriteIssue(i);
      // The list isn't read again in this frame once ChooseSpriteIssue has run.
      break;
    }
  }
}

void sprite_panels::DrawSpriteExportDialog(App& app) {
  constexpr const char* kTitle = "Export sprites";
  if (app.sprites->edits.openExportDialog) {
    // Cleared at once, or the popup would be opened again on the next frame and couldn't be
    // closed. Opening it here gives it the same id scope as BeginPopupModal below.
    app.sprites->edits.openExportDialog = false;
    ImGui::OpenPopup(kTitle);
  }
  const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  ImGui::SetNextWindowSize(ImVec2(500 * scale, 0));
  if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) return;
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  int32_t& row = app.sprites->edits.exportFormat;
  // Brings a remembered row back into the list: with 12 formats, 40 becomes 11. The list must not
  // be empty, as the upper bound would then be below the lower one.
  row = std::clamp<int32_t>(row, 0, int32_t(formats.size()) - 1);
  ImGui::SetNextItemWidth(340 * scale);
  if (ImGui::BeginCombo("Format", formats[size_t(row)].name.c_str())) {
    for (size_t i = 0; i < formats.size(); ++i)
      if (ImGui::Selectable(formats[i].name.c_str(), int32_t(i) == row)) row = int32_t(i);
    ImGui::EndCombo();
  }
  Session* session = app.ActiveSession();
  SpriteExportData data;
  // This text stands when one of the first tests below fails, since ExportSprites is then never
  // called to give its own.
  std::string error = "There is no image open.";
  // The sprites are encoded afresh on each frame the dialog is open, so the sizes shown follow the
  // chosen format. This data feeds the text and the button's state; the writing is left to
  // AskSpriteExportPath.
  const bool encoded = app.workspace.activeView && session && session->document &&
                       ExportSprites(*session->document, app.canvases->ViewLayerMask(app.workspace.activeView), formats[size_t(row)].kind, data, error);
  ImGui::PushTextWrapPos(0.0f);
  if (encoded) {
    ImGui::TextUnformatted(data.summary.c_str());
    ImGui::Text("%zu bytes of patterns, %zu of tables, %zu of palette.", data.patterns.size(), data.tables.size(),
                data.palette.size());
    for (const std::string& note : data.notes) ImGui::TextUnformatted(note.c_str());
    ImGui::TextUnformatted(
        "Binary writes three files (name_patterns.bin, name_tables.bin, name_palette.bin); C or assembler writes one "
        "labelled file with all three.");
  } else {
    ImGui::TextColored(ImVec4(0.9f, 0.4f, 0.3f, 1.0f), "%s", error.c_str());
  }
  ImGui::PopTextWrapPos();
  ImGui::BeginDisabled(!encoded);
  // A disabled button never reports a press, so exportPressed implies that the encoding worked.
  const bool exportPressed = ImGui::Button("Export...", ImVec2(110 * scale, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  const bool cancel = ui::ViewButton("Cancel", ImVec2(110 * scale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  // Cancel is tested first, so no path is asked for then. A false answer from AskSpriteExportPath
  // keeps the dialog open for another try.
  if (cancel || (exportPressed && app.sprites->AskSpriteExportPath())) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
