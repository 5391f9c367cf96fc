// The Sprites window's section for joined hardware sprites: the piece size and
// the split, the pose list, and the pieces of the chosen pose. The buttons run
// the pose commands (app/sprites/pose_commands.cpp); the fields that edit in
// place are followed by SpriteModule::TrackSpriteEdit.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "panels/action_items.h"
#include "panels/sprites/sprite_panels.h"
#include "app/sprites/joined_sprites.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"
#include "commands/arg_map.h"
#include "retro/sprite_pixels.h"

namespace qrl {

namespace {

// The piece flip checkboxes' line for piece `piece` of the chosen pose.
std::string FlipLine(const SpriteEditState& state, size_t piece, const char* axis, bool on) {
  // `on` is the state wanted after the click, not a request to toggle, so the line means the same
  // whatever the piece's flip is when it runs.
  return PoseLine("sprite.pose_flip_piece", state,
                  {{"pose", std::to_string(state.chosenPose)}, {"piece", std::to_string(piece)}, {"axis", axis},
                   {"on", on ? "true" : "false"}});
}

// sprite.pose_piece for piece `piece` of the chosen pose, with `fields`.
std::string PieceLine(const SpriteEditState& state, size_t piece, cmd::ArgMap fields) {
  // `fields` is a copy, so callers give just what changes and the two indices are put in here. For
  // piece 2 with {"cel", "5"}, the line carries cel 5, piece 2 and the chosen pose.
  fields["pose"] = std::to_string(state.chosenPose);
  fields["piece"] = std::to_string(piece);
  return PoseLine("sprite.pose_piece", state, fields);
}

// The piece's "x": sprite.pose_remove_piece for piece `piece` of the chosen pose.
std::string RemovePieceLine(const SpriteEditState& state, int32_t piece) {
  // Built from indices alone, so DrawJoinedSection can make the same line twice: for the button
  // inside its loop and for the run after it.
  return PoseLine("sprite.pose_remove_piece", state,
                  {{"pose", std::to_string(state.chosenPose)}, {"piece", std::to_string(piece)}});
}

}  // namespace

// Drawn anew each frame from `state` (split settings and chosen indices) and `sprite` (poses and
// pieces). Names, cels and places are written straight into the sprite while they are edited, and
// TrackSpriteEdit follows them; the other changes to the sprite go through command lines. `sprite`
// is read again after commands have run, so the caller's reference has to outlive them.
void sprite_panels::DrawJoinedSection(App& app, Sprite& sprite) {
  SpriteEditState& state = app.sprites->edits;
  const float s = app.shell.dpiScale;
  SeparatorWithText("Joined sprite (hardware pieces)");

  // Fixed widths are multiplied by the interface scale: 100 becomes 150 at a scale of 1.5.
  ImGui::SetNextItemWidth(100 * s);
  if (ImGui::BeginCombo("Piece size", PieceSizeLabel(state.pieceWidth, state.pieceHeight).c_str())) {
    for (const PieceSizePreset& preset : PieceSizePresets()) {
      // A size typed in the field below may match no preset; then no row is marked.
      const bool chosen = preset.width == state.pieceWidth && preset.height == state.pieceHeight;
      if (ImGui::Selectable(preset.label, chosen)) {
        state.pieceWidth = preset.width;
        state.pieceHeight = preset.height;
      }
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered(
      "The machine's hardware sprite size: 8 x 8 or 8 x 16 (NES, Master System, Game Boy), 16 x 16 (Amiga, Next, "
      "C64-ish),\nmixed sizes on the SNES and Mega Drive (pick one per split).");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90 * s);
  // The field edits a copy, so the state gets just the clamped numbers: a typed 0 becomes 1 and
  // 300 becomes 256.
  int size[2] = {state.pieceWidth, state.pieceHeight};
  if (ImGui::InputInt2("##pieceSize", size)) {
    state.pieceWidth = std::clamp(size[0], 1, 256);
    state.pieceHeight = std::clamp(size[1], 1, 256);
  }

  ImGui::Checkbox("Skip empty pieces", &state.skipEmptyPieces);
  ImGui::SameLine();
  ImGui::Checkbox("Reuse identical and mirrored", &state.reuseMirrored);
  TooltipIfHovered("A piece that matches one already made (or its mirror image) uses that cel, with flips, saving "
                   "sprite memory.");

  // Shared by both split buttons. Built after the size fields and checkboxes, so a change made in
  // this frame already counts.
  const cmd::ArgMap split = {{"piece_w", std::to_string(state.pieceWidth)},
                              {"piece_h", std::to_string(state.pieceHeight)},
                              {"skip_empty", state.skipEmptyPieces ? "true" : "false"},
                              {"reuse", state.reuseMirrored ? "true" : "false"}};
  {
    cmd::ArgMap args = split;
    // The inner max keeps the upper bound at 0 when the sprite has no cels; std::clamp must not
    // get a high bound below its low one. With 3 cels, a chosen cel of 7 is sent as 2, while the
    // state keeps its 7.
    args["cel"] = std::to_string(
        std::clamp<int32_t>(state.chosenCel, 0, std::max<int32_t>(0, int32_t(sprite.cels.size()) - 1)));
    ui::CommandSmallButton(app, "Split the chosen cel", PoseLine("sprite.pose_split", state, args));
  }
  TooltipIfHovered("Cut the chosen cel into hardware sprites of this size; steps that show it then show the pieces.");
  ImGui::SameLine();
  {
    cmd::ArgMap args = split;
    args["cels"] = "shown";
    ui::CommandSmallButton(app, "Split every cel the animations show", PoseLine("sprite.pose_split", state, args));
  }

  if (sprite.poses.empty())
    ImGui::TextDisabled("No poses yet: split a cel into pieces, or add pieces by hand below.");
  ui::CommandSmallButton(app, "New empty pose", PoseLine("sprite.pose_new", state));
  // Everything below indexes `poses` by the chosen pose, which needs at least one.
  if (sprite.poses.empty()) return;

  // The index may be left from a longer list: 4 with three poses left becomes 2.
  state.chosenPose = std::clamp<int32_t>(state.chosenPose, 0, int32_t(sprite.poses.size()) - 1);
  ImGui::SameLine();
  // This button only reports the press. The line is run here, so that the checks right after it
  // see the list without the deleted pose.
  if (const std::string line = PoseLine("sprite.pose_delete", state, {{"pose", std::to_string(state.chosenPose)}});
      ui::CommandSmallButtonLater("Delete pose", line)) {
    app.RunCommandLine(line);
    // The last pose may just have gone. Otherwise the index is fitted again: with pose 2 of three
    // deleted and the index still at 2, it becomes 1, and the code below can go on in the same
    // frame.
    if (sprite.poses.empty()) return;
    state.chosenPose = std::clamp<int32_t>(state.chosenPose, 0, int32_t(sprite.poses.size()) - 1);
  }

  ImGui::SetNextItemWidth(-FLT_MIN);
  if (ImGui::BeginCombo("##pose", sprite.poses[size_t(state.chosenPose)].name.c_str())) {
    for (size_t i = 0; i < sprite.poses.size(); ++i) {
      const Pose& pose = sprite.poses[i];
      const std::string entry = pose.name + "  (" + std::to_string(pose.pieces.size()) + " pieces)";
      // The index makes the id, so that two poses with the same name and piece count stay separate
      // rows.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(entry.c_str(), int32_t(i) == state.chosenPose)) state.chosenPose = int32_t(i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  {
    Pose& pose = sprite.poses[size_t(state.chosenPose)];
    // The zeroed array and the copy of at most 47 bytes keep the text terminated, which strncpy
    // alone doesn't do for a long name. The pose's own name is replaced only when the field
    // reports an edit.
    char name[48] = {};
    std::strncpy(name, pose.name.c_str(), sizeof name - 1);
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::InputText("##poseName", name, sizeof name)) pose.name = name;
    // Typed in at once; let go, it is sprite.pose_rename's one step.
    app.sprites->TrackSpriteEdit("Rename pose", PoseLine("sprite.pose_rename", state,
                                                         {{"pose", std::to_string(state.chosenPose)},
                                                          {"name", pose.name}}));
  }

  // Without cels this is 0 rather than -1, so the slider's range is never upside down.
  const int32_t lastCel = std::max<int32_t>(0, int32_t(sprite.cels.size()) - 1);
  // The piece to remove, or -1 for none. Removing it inside the loop would shift the later pieces
  // down while they are being drawn and skip one.
  int32_t removeAt = -1;
  for (size_t i = 0; i < sprite.poses[size_t(state.chosenPose)].pieces.size(); ++i) {
    ImGui::PushID(int(i));
    // Looked up anew for each row, because a flip command run in the row before may have changed
    // the sprite.
    PosePiece* piece = &sprite.poses[size_t(state.chosenPose)].pieces[i];
    ImGui::SetNextItemWidth(85 * s);
    ImGui::SliderInt("##cel", &piece->cel, 0, lastCel, "Cel %d");
    // Each shows its edit at once; let go, it is sprite.pose_piece's one step.
    app.sprites->TrackSpriteEdit("Change piece", PieceLine(state, i, {{"cel", std::to_string(piece->cel)}}));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110 * s);
    int place[2] = {piece->x, piece->y};
    if (ImGui::DragInt2("##place", place, 0.2f, -1024, 1024, "%d")) {
      // The drag's limits don't hold for numbers typed into the field, so they are applied again
      // here: 5000 is stored as 1024.
      piece->x = std::clamp(place[0], -1024, 1024);
      piece->y = std::clamp(place[1], -1024, 1024);
    }
    // Stays directly after its field, since Dear ImGui's item queries answer for the last item
    // drawn. Both coordinates go into the line, even when just one was dragged.
    app.sprites->TrackSpriteEdit(
        "Move piece", PieceLine(state, i, {{"x", std::to_string(piece->x)}, {"y", std::to_string(piece->y)}}));
    ImGui::SameLine();
    // Copied before either checkbox can run a command; `piece` isn't read again in this row after
    // that.
    bool flipX = piece->flipX, flipY = piece->flipY;
    if (ImGui::Checkbox("X", &flipX)) app.RunCommandLine(FlipLine(state, i, "x", flipX));
    ImGui::SameLine();
    if (ImGui::Checkbox("Y", &flipY)) app.RunCommandLine(FlipLine(state, i, "y", flipY));
    ImGui::SameLine();
    if (ui::CommandSmallButtonLater("x", RemovePieceLine(state, int32_t(i)))) removeAt = int32_t(i);
    ImGui::PopID();
  }
  // The loop is over, so the pieces may move now. The chosen pose hasn't changed since the button
  // was drawn, and the index still names the same piece.
  if (removeAt >= 0) app.RunCommandLine(RemovePieceLine(state, removeAt));

  ui::CommandSmallButton(app, "Add the chosen cel as a piece",
                         PoseLine("sprite.pose_add_piece", state,
                                  {{"pose", std::to_string(state.chosenPose)},
                                   {"cel", std::to_string(state.chosenCel)}}));
  ImGui::SameLine();
  // With pose 1, animation 0 and step 1 chosen, the second step of the first animation comes to
  // show the second pose.
  ui::CommandSmallButton(app, "Use it in the chosen step",
                         PoseLine("sprite.pose_show", state,
                                  {{"pose", std::to_string(state.chosenPose)},
                                   {"animation", std::to_string(state.chosenAnimation)},
                                   {"step", std::to_string(state.chosenStep)}}));
}

}  // namespace qrl
