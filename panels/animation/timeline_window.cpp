// The Timeline window: the preview pane that plays the chosen sprite's
// animation (onion skin, pieces of a pose dragged by the mouse, the rows over
// the machine's per-line limits) and the tracks pane with one track of step
// blocks per animation, the toolbar and the step editor. The clock, the counts
// and every edit are headless, in app/timeline.cpp; this file draws and calls
// them.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/picture/picture_module.h"
#include "app/timeline.h"
#include "app/widgets.h"
#include "app/sprites/sprite_module.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/pixel_images.h"
#include "panels/animation/animation_panels.h"
#include "panels/sprites/sprite_panels.h"

namespace qrl {

namespace {

constexpr ImU32 kTimelineStageColour = IM_COL32(40, 40, 48, 255);
constexpr ImU32 kTimelineOnionTint = IM_COL32(255, 255, 255, 80);
// Textures are multiplied by the tint, so opaque white leaves the cels' colours as they are.
constexpr ImU32 kTimelineNoTint = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kTimelinePieceOutline = IM_COL32(120, 220, 255, 150);
constexpr ImU32 kTimelineLineBand = IM_COL32(255, 40, 40, 70);
constexpr ImU32 kTimelineOriginCross = IM_COL32(255, 60, 60, 200);
constexpr ImU32 kTimelinePlayhead = IM_COL32(255, 70, 70, 230);

// A step counts as showing a pose only when its index names one that exists: with 2 poses, indexes
// 0 and 1 do, while -1 and 2 make it a step that shows a cel. The preview and the step editor both
// choose their controls by this.
bool StepShowsPose(const Sprite& sprite, const AnimationStep& step) {
  return step.pose >= 0 && size_t(step.pose) < sprite.poses.size();
}

// Draws the pieces of one step with their top-left corners at origin +
// (x, y) x zoom.
void DrawTimelineStep(App& app, ImDrawList* draw, const Sprite& sprite, const AnimationStep& step, ImVec2 origin,
              int32_t zoom, ImU32 tint) {
  // Pieces are drawn in the order StepPieces gives them, so a later one covers an earlier one
  // where they overlap.
  for (const PosePiece& piece : StepPieces(sprite, step)) {
    // A piece whose cel number is out of range is left out, and the rest of the step is still
    // drawn.
    if (piece.cel < 0 || size_t(piece.cel) >= sprite.cels.size()) continue;
    sprite_panels::DrawCelThumbnail(app, draw, piece.cel, origin.x + float(piece.x * zoom), origin.y + float(piece.y * zoom),
                         float(zoom), tint, piece.flipX, piece.flipY);
  }
}

// The scene chosen under the sprite, placed so that its chosen point sits
// at the origin.
void DrawTimelineScene(App& app, ImDrawList* draw, ImVec2 stage0, ImVec2 stageSize, ImVec2 origin, int32_t zoom) {
  // The scene pixels needed to the left of the origin, plus one so that the picture starts at or
  // beyond the stage's edge. With the origin 110 in and a zoom of 4 that is 27 + 1 = 28, so it
  // starts 112 to the left, 2 outside. The zoom must not be 0.
  const int32_t cx = int32_t(std::floor((origin.x - stage0.x) / float(zoom))) + 1;
  const int32_t cy = int32_t(std::floor((origin.y - stage0.y) / float(zoom))) + 1;
  // Three more than fit whole, to make up for that start outside and for the pixels cut by the far
  // edge: a stage 220 wide at zoom 4 takes 55 + 3 = 58 columns, which reach from -2 to 230.
  const int32_t columns = int32_t(std::floor(stageSize.x / float(zoom))) + 3;
  const int32_t rows = int32_t(std::floor(stageSize.y / float(zoom))) + 3;
  // Starting cx columns and cy rows before the chosen point puts that point at column cx and row
  // cy, which the placing below lands exactly on the origin.
  sprite_panels::RenderScenePreview(app, app.sprites->edits.sceneX - cx, app.sprites->edits.sceneY - cy, columns, rows);
  // Read after the rendering call, which may have changed it; 0 means there is nothing to draw.
  const uint32_t texture = app.sprites->edits.sceneTexture;
  if (texture == 0) return;
  void* id = reinterpret_cast<void*>(intptr_t(texture));
  const ImVec2 a(origin.x - float(cx * zoom), origin.y - float(cy * zoom));
  // Callbacks run in order with the drawing around them, so this sampling applies to the scene's
  // picture. Without the reset after it, what is drawn later in the same list would be sampled
  // this way too.
  draw->AddCallback(NearestTexelSampling, id);
  draw->AddImage(reinterpret_cast<ImTextureID>(id), a, ImVec2(a.x + float(columns * zoom), a.y + float(rows * zoom)));
  draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
}

// Draws the left pane: the play controls, then the stage with the step that playTime falls on. It
// uses the session, the document and the chosen sprite without testing them, so the caller has to
// make sure of all three first, as DrawTimelineWindow does.
void DrawTimelinePreview(App& app, float scale) {
  TimelineState& t = app.picture->timeline;
  SpriteEditState& e = app.sprites->edits;
  Session* session = app.ActiveSession();
  const SpriteSet& set = session->document->sprites;
  const Animation* animation = TimelineAnimation(app);
  if (!animation) return;
  TimelinePlayback playback = TimelinePlaybackAt(*animation, set.frameRate, e.playTime);

  // This just flips the flag; the time itself is moved on in DrawTimelineWindow.
  if (ui::ViewButton(e.playing ? "Pause" : "Play")) e.playing = !e.playing;
  ImGui::SameLine();
  if (ui::ViewButton("|<")) {
    e.playTime = 0;
    // Worked out again so that the counter and the stage show the start in this same draw.
    playback = TimelinePlaybackAt(*animation, set.frameRate, e.playTime);
  }
  ImGui::SameLine();
  ImGui::TextUnformatted(TimelineCounter(playback).c_str());

  ImGui::SetNextItemWidth(70 * scale);
  ImGui::SliderInt("##zoom", &t.zoom, 1, 16, "x%d");
  // A number typed into the slider can fall outside its range. The stage divides by the zoom, so a
  // 0 must not get through.
  t.zoom = std::clamp(t.zoom, 1, 16);
  ImGui::SameLine();
  ImGui::Checkbox("Onion", &t.onionSkin);
  TooltipIfHovered("Show the step before, faintly.");

  const Sprite* sprite = app.sprites->ChosenSprite();
  // A negative index means that no step is shown. The pointer goes into the animation's step list,
  // so it must be looked up again after anything that may replace the list.
  const AnimationStep* shown = playback.shown >= 0 ? &animation->steps[size_t(playback.shown)] : nullptr;
  if (shown && StepShowsPose(*sprite, *shown)) {
    ImGui::Checkbox("Pieces", &t.showPieces);
    ImGui::SameLine();
    const std::vector<PosePiece> pieces = StepPieces(*sprite, *shown);
    ImGui::Text("%d sprites, %d on a line", int(pieces.size()), PiecesOnALine(*sprite, pieces));
    ImGui::Checkbox("Drag in this step only", &t.dragThisStepOnly);
    TooltipIfHovered(
        "Pause, then drag a piece in the preview. On: it moves in this step only (a head bobbing).\nOff: it moves in "
        "the pose, for every step that shows it.");
  }

  // The stage, and the piece drag it carries.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // ImGui does not accept an invisible button of no size, so a pane with no room left still gets
  // one pixel.
  const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f));
  // The button takes the mouse over the whole stage. It stays active while the mouse is held, even
  // outside the stage, so a piece can be dragged past the edge.
  ImGui::InvisibleButton("stage", size);
  const bool stageHovered = ImGui::IsItemHovered();
  const bool stageActivated = ImGui::IsItemActivated();
  const bool stageActive = ImGui::IsItemActive();
  const ImVec2 s0 = ImGui::GetItemRectMin(), s1 = ImGui::GetItemRectMax();
  // The origin sits in the middle across and six tenths of the way down, which leaves more room
  // above it. Rounding down adds no fraction of a pixel: a stage of 220 by 150 puts it at 110, 90.
  const ImVec2 origin(s0.x + std::floor(0.5f * size.x), s0.y + std::floor(0.6f * size.y));
  const int32_t zoom = t.zoom;
  const ImVec2 mouse = ImGui::GetIO().MousePos;

  int32_t hovered = -1;
  // The hit test takes the same pieces, origin and zoom as the drawing below, so what is picked is
  // what lies under the mouse on screen.
  if (shown && StepShowsPose(*sprite, *shown) && stageHovered)
    hovered = PieceAt(*sprite, StepPieces(*sprite, *shown), origin.x, origin.y, zoom, mouse.x, mouse.y);
  if (stageActivated && hovered >= 0) StartPieceDrag(app, playback.shown, hovered, mouse.x, mouse.y);
  // The dragged piece is kept in the timeline's state from one draw to the next. It follows the
  // mouse while the stage is held, and the first draw that finds the stage let go ends the drag.
  if (t.draggedPiece >= 0) {
    if (stageActive) {
      MovePieceDrag(app, mouse.x, mouse.y, zoom);
    } else {
      EndPieceDrag(app);  // the set may have been put back whole: look it up again
      sprite = app.sprites->ChosenSprite();
      animation = TimelineAnimation(app);
      // Nothing has been pushed yet at this point, so returning here leaves no clip rectangle
      // open.
      if (!sprite || !animation) return;
      // The playback was worked out before the drag ended, so its index is checked against the new
      // list of steps.
      shown = playback.shown >= 0 && size_t(playback.shown) < animation->steps.size()
                  ? &animation->steps[size_t(playback.shown)]
                  : nullptr;
    }
  }

  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(s0, s1, kTimelineStageColour);
  draw->PushClipRect(s0, s1, true);
  // From back to front: the scene, the faint step before, the step shown, the outlines, the bands
  // over crowded lines and the origin's cross.
  if (e.scene != 0) DrawTimelineScene(app, draw, s0, size, origin, zoom);
  // -1 stands for no onion skin, whether it is switched off or there is no step to show.
  const int32_t onion = t.onionSkin ? OnionSkinStep(playback.shown, int32_t(animation->steps.size())) : -1;
  if (onion >= 0) DrawTimelineStep(app, draw, *sprite, animation->steps[size_t(onion)], origin, zoom, kTimelineOnionTint);
  if (shown) DrawTimelineStep(app, draw, *sprite, *shown, origin, zoom, kTimelineNoTint);
  if (shown && StepShowsPose(*sprite, *shown) && t.showPieces) {
    const std::vector<PosePiece> pieces = StepPieces(*sprite, *shown);
    const ImU32 accent = AccentColour();
    for (size_t i = 0; i < pieces.size(); ++i) {
      const PosePiece& piece = pieces[i];
      if (piece.cel < 0 || size_t(piece.cel) >= sprite->cels.size()) continue;
      const Cel& cel = sprite->cels[size_t(piece.cel)];
      const ImVec2 a(origin.x + float(piece.x * zoom), origin.y + float(piece.y * zoom));
      const ImVec2 b(a.x + float(cel.w * zoom), a.y + float(cel.h * zoom));
      // Both numbers are positions in the list from StepPieces, so this loop has to count the
      // pieces it skips as well.
      const bool dragged = int32_t(i) == t.draggedPiece;
      if (dragged && (accent >> IM_COL32_A_SHIFT) == 0) continue;
      draw->AddRect(a, b, dragged ? accent : kTimelinePieceOutline, 0.0f, 0, 1.0f);
    }
  }
  // The rows count from the origin: at zoom 4, row 2 is a band from 8 to 12 pixels below it,
  // across the whole stage.
  if (shown)
    for (int32_t row : TimelineLineRows(app, playback.shown))
      draw->AddRectFilled(ImVec2(s0.x, origin.y + float(row * zoom)), ImVec2(s1.x, origin.y + float((row + 1) * zoom)),
                          kTimelineLineBand);
  // The half pixel puts the one-pixel line on the middle of a pixel, so it is not smeared over
  // two.
  draw->AddLine(ImVec2(origin.x - 6 + 0.5f, origin.y + 0.5f), ImVec2(origin.x + 7 + 0.5f, origin.y + 0.5f),
                kTimelineOriginCross, 1.0f);
  draw->AddLine(ImVec2(origin.x + 0.5f, origin.y - 6 + 0.5f), ImVec2(origin.x + 0.5f, origin.y + 7 + 0.5f),
                kTimelineOriginCross, 1.0f);
  draw->PopClipRect();
}

// A step's thumbnail inside its block: every piece scaled to fit.
void DrawTimelineThumbnail(App& app, ImDrawList* draw, const Sprite& sprite, const AnimationStep& step, float x, float y0,
                       float w, float h) {
  const std::vector<PosePiece> pieces = StepPieces(sprite, step);
  bool any = false;
  int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const PosePiece& piece : pieces) {
    if (piece.cel < 0 || size_t(piece.cel) >= sprite.cels.size()) continue;
    const Cel& cel = sprite.cels[size_t(piece.cel)];
    // The first usable piece sets the box. Starting from 0, 0 would stretch it to the origin: a
    // single piece from 40 to 56 would be fitted as if it were 56 wide.
    if (!any) {
      minX = piece.x, minY = piece.y, maxX = piece.x + cel.w, maxY = piece.y + cel.h;
      any = true;
    }
    minX = std::min(minX, piece.x);
    minY = std::min(minY, piece.y);
    maxX = std::max(maxX, piece.x + cel.w);
    maxY = std::max(maxY, piece.y + cel.h);
  }
  if (!any) return;
  // The smaller of the two scales fits the box both ways: a box of 16 by 32 in a block of 56 by 34
  // takes the lesser of 48 / 16 = 3 and 28 / 32 = 0.875. A block narrower than 8 would make the
  // scale negative, hence the lowest value of 0.05.
  const float s = std::max(std::min((w - 8) / float(std::max(1, maxX - minX)), (h - 6) / float(std::max(1, maxY - minY))),
                           0.05f);
  // At that lowest scale the pieces may still be larger than the block, so they are cut at its
  // edge, 4 pixels short of the next block.
  draw->PushClipRect(ImVec2(x, y0), ImVec2(x + w - 4, y0 + h), true);
  for (const PosePiece& piece : pieces) {
    if (piece.cel < 0 || size_t(piece.cel) >= sprite.cels.size()) continue;
    // Taking off minX and minY moves the corner of the box to 3 pixels inside the block, wherever
    // the pieces lie around the origin.
    sprite_panels::DrawCelThumbnail(app, draw, piece.cel, x + 3 + float(piece.x - minX) * s, y0 + 3 + float(piece.y - minY) * s, s,
                         kTimelineNoTint, piece.flipX, piece.flipY);
  }
  draw->PopClipRect();
}

// One track per animation. Edits that replace the set whole (the end of an
// edge drag, a drop) wait until every track is drawn.
void DrawTimelineTracks(App& app, float scale) {
  SpriteEditState& e = app.sprites->edits;
  Session* session = app.ActiveSession();
  Sprite* sprite = app.sprites->ChosenSprite();
  // The same p goes to StepBlockWidth, MoveEdgeDrag and PlayheadX, which keeps the blocks, a
  // dragged edge and the playhead on one horizontal scale.
  const float p = 7 * scale, h = 34 * scale;
  const int32_t rate = session->document->sprites.frameRate;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 accent = AccentColour();
  int32_t dropFrom = -1, dropTo = -1;
  bool edgeReleased = false;

  for (int32_t a = 0; a < int32_t(sprite->animations.size()); ++a) {
    // The tracks use the same widget labels, as do the steps within them, so ImGui needs the
    // pushed numbers to tell them apart.
    ImGui::PushID(a);
    Animation& animation = sprite->animations[size_t(a)];
    const bool chosen = a == e.chosenAnimation;
    if (ImGui::Selectable(animation.name.c_str(), chosen, 0, ImVec2(150 * 0.62f * scale, h)))
      ChooseTimelineAnimation(app, a);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150 * 0.36f * scale);
    // Larger stored values show as "Once". The order of the names in the list has to match the
    // values of LoopMode, since the choice is cast straight to it.
    int mode = std::min(int(animation.loop), 2);
    if (ImGui::Combo("##loop", &mode, "Loop\0Ping-pong\0Once\0")) SetTimelineLoopMode(app, a, LoopMode(mode));
    ImGui::SameLine();
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float x0 = start.x, y0 = start.y;
    float x = x0;
    for (int32_t step = 0; step < int32_t(animation.steps.size()); ++step) {
      ImGui::PushID(step);
      const AnimationStep& s = animation.steps[size_t(step)];
      const float w = StepBlockWidth(s, p);
      ImGui::SetCursorScreenPos(ImVec2(x, y0));
      // Four pixels short of the block's width, to leave a gap before the next, but at least one
      // wide, because ImGui wants a size.
      ImGui::InvisibleButton("step", ImVec2(std::max(w - 4, 1.0f), h));
      const bool hovered = ImGui::IsItemHovered();
      // An item can also be activated from the keyboard; asking for the click as well limits this
      // to a mouse press.
      if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ClickTimelineStep(app, a, step);
      if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        const int32_t index = step;
        ImGui::SetDragDropPayload("qrlstep", &index, sizeof index);
        ImGui::EndDragDropSource();
      }
      if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload* payload = ImGui::AcceptDragDropPayload("qrlstep")) {
          if (payload->DataSize == int(sizeof(int32_t))) {
            std::memcpy(&dropFrom, payload->Data, sizeof dropFrom);
            dropTo = step;
            // The payload holds a step index alone and DropTimelineStep is given no animation, so
            // the track dropped on is made the chosen one here.
            e.chosenAnimation = a;
          }
        }
        ImGui::EndDragDropTarget();
      }
      const bool isChosen = chosen && step == e.chosenStep;
      const ImVec2 b0(x, y0), b1(x + w - 4, y0 + h);
      if (isChosen) {
        // The accent's own opacity is masked out and replaced by 96 of 255, so the thumbnail and
        // the block stay readable.
        draw->AddRectFilled(b0, b1, (accent & ~IM_COL32_A_MASK) | (ImU32(96) << IM_COL32_A_SHIFT), 3.0f);
        draw->AddRect(b0, b1, accent, 3.0f, 0, 1.0f);
      } else {
        draw->AddRectFilled(b0, b1, ImGui::GetColorU32(ImGuiCol_FrameBg), 3.0f);
        draw->AddRect(b0, b1, ImGui::GetColorU32(ImGuiCol_Border), 3.0f, 0, 1.0f);
      }
      DrawTimelineThumbnail(app, draw, *sprite, s, x, y0, w, h);
      if (hovered) TooltipIfHovered(StepTooltip(s, rate).c_str());

      // The grip is the 8 pixels that end where the next block begins: the last 4 of this block
      // and the gap after it.
      ImGui::SetCursorScreenPos(ImVec2(x + w - 8, y0));
      ImGui::InvisibleButton("edge", ImVec2(8, h));
      if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      if (ImGui::IsItemActivated()) StartEdgeDrag(app);
      // The step is changed while the drag goes on, measured from the block's left edge to the
      // mouse. The width was taken before this, so the blocks in this draw stay consistent and the
      // new length shows in the next.
      if (ImGui::IsItemActive()) MoveEdgeDrag(app, a, step, ImGui::GetIO().MousePos.x, x, p);
      if (ImGui::IsItemDeactivated()) edgeReleased = true;
      x += w;
      ImGui::PopID();
    }
    if (chosen) {
      // playTime belongs to the chosen animation, so the other tracks get no playhead. Neither
      // does an animation of length 0.
      const TimelinePlayback playback = TimelinePlaybackAt(animation, rate, e.playTime);
      if (playback.length > 0) {
        const float px = PlayheadX(animation, playback, x0, p);
        draw->AddLine(ImVec2(px + 0.5f, y0 - 2 + 0.5f), ImVec2(px + 0.5f, y0 + h + 2 + 0.5f), kTimelinePlayhead, 2.0f);
      }
    }
    // Blocks are placed by absolute position, so the cursor has to be put below the track by hand.
    // The Dummy is an item as wide as the track, which lets ImGui count that width for the
    // scrollbar.
    ImGui::SetCursorScreenPos(ImVec2(x0, y0 + h + 4));
    ImGui::Dummy(ImVec2(std::max(x - x0, 10.0f), 1));
    ImGui::PopID();
  }

  // Both calls may replace the set, which would leave the sprite pointer and the references into
  // it dangling; nothing after this line uses them. Dropping a step on itself does nothing.
  if (edgeReleased) EndEdgeDrag(app);
  if (dropFrom >= 0 && dropTo >= 0 && dropFrom != dropTo) DropTimelineStep(app, dropFrom, dropTo);
}

void DrawTimelineToolbar(App& app, float scale) {
  // The sprite and its animation are looked up again here instead of being handed over by
  // DrawTimelineTracks, whose last calls may have replaced them.
  SpriteEditState& e = app.sprites->edits;
  ImGui::Separator();
  ui::CommandSmallButton(app, "+ Animation",
                         cmd::FormatLine("sprite.animation_add", {{"sprite", std::to_string(e.chosenSprite)}}));
  ImGui::SameLine();
  // The last animation cannot be deleted from here, which keeps a track to show.
  ImGui::BeginDisabled(app.sprites->ChosenSprite()->animations.size() < 2);
  ui::CommandSmallButton(app, "Delete animation", TimelineLine("sprite.animation_delete", e, false));
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (Animation* animation = TimelineAnimation(app)) {
    // The field holds 47 bytes and the ending zero. A longer name is shown cut, but the animation
    // keeps it whole until the field is edited, since it is written back only then.
    char name[48];
    std::snprintf(name, sizeof name, "%s", animation->name.c_str());
    ImGui::SetNextItemWidth(130 * scale);
    if (ImGui::InputText("##aname", name, sizeof name)) animation->name = name;
    // Each field shows its edit at once; let go, it is its line's one step.
    app.sprites->TrackSpriteEdit("Rename animation",
                                 cmd::FormatLine("sprite.animation_rename",
                                                 {{"sprite", std::to_string(e.chosenSprite)},
                                                  {"animation", std::to_string(e.chosenAnimation)},
                                                  {"name", animation->name}}));
  }
  ImGui::SameLine();
  SpriteSet& set = app.ActiveSession()->document->sprites;
  // A rate other than 60 shows as 50 Hz, but the stored rate changes only when an entry is picked.
  int hz = set.frameRate == 60 ? 1 : 0;
  ImGui::SetNextItemWidth(80 * scale);
  if (ImGui::Combo("##hz", &hz, "50 Hz\0" "60 Hz\0")) SetTimelineFrameRate(app, hz == 1 ? 60 : 50);
  TooltipIfHovered("The game's frame rate: durations are counted in its frames.");

  ImGui::BeginDisabled(app.sprites->ChosenSprite()->cels.empty());
  ui::CommandSmallButton(app, "Add step",
                         cmd::FormatLine("sprite.step_add", {{"sprite", std::to_string(e.chosenSprite)},
                                                             {"animation", std::to_string(e.chosenAnimation)},
                                                             {"cel", std::to_string(e.chosenCel)}}));
  ImGui::EndDisabled();
  TooltipIfHovered("Add the cel chosen in the Sprites panel (or double-click a cel there).");
  // Looked up after the buttons above, whose commands can add or delete animations. The step
  // buttons are left out when the chosen step is not in this animation.
  const Animation* animation = TimelineAnimation(app);
  if (animation && e.chosenStep >= 0 && size_t(e.chosenStep) < animation->steps.size()) {
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Duplicate", TimelineLine("sprite.step_duplicate", e, true));
    ImGui::SameLine();
    ui::CommandSmallButton(app, "Delete step", TimelineLine("sprite.step_delete", e, true));
  }
}

// sprite.step_set on the chosen step, with `fields`.
std::string StepSetLine(const SpriteEditState& e, const cmd::ArgMap& fields) {
  // The chosen sprite, animation and step are written over the copy last, so they win over entries
  // of the same name in `fields`.
  cmd::ArgMap args = fields;
  args["sprite"] = std::to_string(e.chosenSprite);
  args["animation"] = std::to_string(e.chosenAnimation);
  args["step"] = std::to_string(e.chosenStep);
  return cmd::FormatLine("sprite.step_set", args);
}

// Edits the chosen step in place, so the preview shows a change while it is still being dragged;
// the line handed to TrackSpriteEdit after each field describes the same change as a command.
// Draws nothing when no valid step is chosen.
void DrawTimelineStepEditor(App& app, float scale) {
  SpriteEditState& e = app.sprites->edits;
  Sprite* sprite = app.sprites->ChosenSprite();
  Animation* animation = TimelineAnimation(app);
  if (!sprite || !animation || e.chosenStep < 0 || size_t(e.chosenStep) >= animation->steps.size()) return;
  AnimationStep& step = animation->steps[size_t(e.chosenStep)];
  // Taken before the list is drawn, so a pick there changes which of the fields below appears from
  // the next draw on.
  const bool showsPose = StepShowsPose(*sprite, step);
  if (!sprite->poses.empty()) {
    ImGui::SetNextItemWidth(130 * scale);
    const char* preview = showsPose ? sprite->poses[size_t(step.pose)].name.c_str() : "A cel";
    if (ImGui::BeginCombo("##shows", preview)) {
      if (ImGui::Selectable("A cel", !showsPose)) ShowCelInTimelineStep(app);
      for (int32_t i = 0; i < int32_t(sprite->poses.size()); ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(sprite->poses[size_t(i)].name.c_str(), showsPose && step.pose == i))
          ShowPoseInTimelineStep(app, i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    TooltipIfHovered("What this step shows: one cel, or a pose (a joined sprite of several pieces).");
    ImGui::SameLine();
  }
  if (!showsPose) {
    ImGui::SetNextItemWidth(120 * scale);
    // With 5 cels the slider runs from 0 to 4. A sprite without cels gets 0 to 0 instead of an
    // upper end of -1.
    ImGui::SliderInt("##stcel", &step.cel, 0, std::max(int32_t(sprite->cels.size()) - 1, 0), "Cel %d");
    // The line is put together after the slider has run, so it carries the value just set.
    app.sprites->TrackSpriteEdit("Change cel", StepSetLine(e, {{"cel", std::to_string(step.cel)}}));
    ImGui::SameLine();
  } else if (!step.moves.empty()) {
    ui::CommandSmallButton(app, "Clear this step's piece moves",
                           TimelineLine("sprite.step_clear_moves", e, true));
    ImGui::SameLine();
  }
  ImGui::SetNextItemWidth(120 * scale);
  // At 0.1 a pixel, ten pixels of mouse movement change the duration by one frame.
  ImGui::DragInt("##stdur", &step.frames, 0.1f, 1, 9999, "%d frames");
  app.sprites->TrackSpriteEdit("Change duration", StepSetLine(e, {{"frames", std::to_string(step.frames)}}));
  ImGui::SameLine();
  // DragInt2 needs the two numbers side by side, so they go through an array and are written back
  // when either changes. Five pixels of movement make one step of offset.
  int offset[2] = {step.offsetX, step.offsetY};
  ImGui::SetNextItemWidth(150 * scale);
  if (ImGui::DragInt2("##stoff", offset, 0.2f, -1024, 1024, "Offset %d")) {
    step.offsetX = offset[0];
    step.offsetY = offset[1];
  }
  // Both offsets go into the line, even when only one of them was moved.
  app.sprites->TrackSpriteEdit("Move step", StepSetLine(e, {{"offset_x", std::to_string(step.offsetX)},
                                                           {"offset_y", std::to_string(step.offsetY)}}));
  TooltipIfHovered("Draw this step this far from its usual place (bobbing, recoil) without new art.");
}

}  // namespace

// Checks that there is a sprite to show, readies its cels and animation, moves the clock on, and
// then draws the preview on the left and the tracks, toolbar, step editor and checks on the right.
// The order matters: the panes rely on these preparations and don't repeat the checks.
void animation_panels::DrawTimelineWindow(App& app) {
  // The Map overview and Copper windows are drawn by the frame driver, not here.
  TimelineState& t = app.picture->timeline;
  if (!t.open) return;
  const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Size and place are suggestions for the first time the window appears; afterwards ImGui keeps
  // the user's own. It starts 260 above the bottom and is 230 high, leaving 30 free below, before
  // scaling.
  ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.55f, 230 * scale), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x * 0.2f,
                                 viewport->Pos.y + viewport->Size.y - 260 * scale),
                          ImGuiCond_FirstUseEver);
  if (!ImGui::Begin("Timeline", &t.open)) {
    // ImGui wants End after Begin even when Begin returned false, as it does for a collapsed
    // window.
    ImGui::End();
    return;
  }
  Session* session = app.ActiveSession();
  // The tests run from left to right, so ChosenSprite is not asked unless there is a view, a
  // session with a document and content made of pixels. Otherwise the hint is shown.
  Sprite* sprite =
      app.workspace.activeView && session && session->document && session->Kind().Has(ContentPart::Pixels) ? app.sprites->ChosenSprite() : nullptr;
  if (!sprite) {
    ImGui::TextUnformatted("Make a sprite in the Sprites panel to animate it here.");
    ImGui::End();
    return;
  }
  // The cels are refreshed before either pane draws its thumbnails.
  sprite_panels::RefreshCelAtlas(app);
  // Done before the lookup below, so that a sprite without animations has one to find.
  GiveSpriteAnAnimation(*sprite);
  const Animation* shown = TimelineAnimation(app);  // clamps the chosen animation
  if (app.sprites->edits.playing) {
    // DeltaTime is the length of the last frame in seconds, so the speed of play does not depend
    // on how often the window is drawn.
    app.sprites->edits.playTime += double(ImGui::GetIO().DeltaTime);
    // It plays on by itself: the next frame is asked for, not waited for.
    if (shown && TimelineMovesOn(*shown, app.ActiveSession()->document->sprites.frameRate, app.sprites->edits.playTime))
      app.shell.frameState.frameRequested = true;
  }

  // Measured once before the first pane takes its room, so that both panes get the same height.
  const float height = ImGui::GetContentRegionAvail().y;
  ImGui::BeginChild("preview", ImVec2(220 * scale, height), true);
  DrawTimelinePreview(app, scale);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("tracks", ImVec2(0, height), false, ImGuiWindowFlags_HorizontalScrollbar);
  DrawTimelineTracks(app, scale);
  DrawTimelineToolbar(app, scale);
  DrawTimelineStepEditor(app, scale);
  // The sprite is looked up again because the panes above can run edits that replace it.
  sprite_panels::DrawSpriteChecks(app, app.sprites->ChosenSprite(), app.sprites->edits.chosenAnimation);
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace qrl
