// The animation helpers' windows: animated move, camera move, storyboard
// sheet and morph brush (the overlays the canvas draws while the move windows
// are open are in panels/picture_extras/picture_extras_overlays.cpp).
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/picture_extras/animation_lines.h"
#include "app/content_kind.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "paint/animation_helpers.h"
#include "app/picture_extras/animation_windows.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/animation/animation_panels.h"
#include "panels/shell/window_parts.h"

namespace qrl {
namespace {

// False for no session as well as for one that CommandDocumentOf turns down. The move, camera and
// storyboard windows dereference the active session's document without a further check once this
// has returned true, so the null test has to stay first.
bool PictureInFront(App& app) {
  Session* s = app.ActiveSession();
  return s && CommandDocumentOf(*s);
}

// Wraps at the window's edge, which ImGui::TextDisabled doesn't do. The text goes through "%s", so
// a percent sign in it is printed and not read as a format.
void DisabledWrapped(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", text);
  ImGui::PopStyleColor();
}

// Begins one of the helper windows: its width, its height fitted to its
// contents each time it opens, no docking, no saved settings.
bool BeginHelperWindow(const char* title, bool* open, float width) {
  ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
  // The result only says whether the contents need drawing. ImGui wants End called after Begin
  // even when it returns false, so each caller has its End outside the if.
  return ImGui::Begin(title, open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
}

// The key frames' table of the animated move; `remove` gets a key to take out.
void DrawMoveKeys(AnimatedMove& m, float s, int32_t& remove) {
  // EndTable may only follow a BeginTable that returned true, hence the early return.
  if (!ImGui::BeginTable("##keys", 5, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_BordersInnerH)) return;
  ImGui::TableSetupColumn("Frame");
  ImGui::TableSetupColumn("Position");
  ImGui::TableSetupColumn("Turn");
  ImGui::TableSetupColumn("Size");
  ImGui::TableSetupColumn("");
  ImGui::TableHeadersRow();
  for (size_t i = 0; i < m.keys.size(); ++i) {
    MoveKey& k = m.keys[i];
    // Each row uses the same labels ("##f", "##p", "##t", "##s", "x"); the index keeps their ids
    // apart, so that an edit reaches its own key.
    ImGui::PushID(int(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(60 * s);
    // Frames are kept from 0 and shown from 1. In a move of 16 frames, typing 20 is held to 16 and
    // stored as 15; typing 0 is held to 1 and stored as 0. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    int frame = k.frame + 1;
    if (ImGui::InputInt("##f", &frame, 0, 0)) k.frame = std::clamp(frame, 1, std::max(m.frames, 1)) - 1;
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(120 * s);
    // DragScalarN edits an array, so x and y go through a copy that is written back only when a
    // value changed.
    double p[2] = {k.x, k.y};
    const double lo = -4096, hi = 8192;
    if (ImGui::DragScalarN("##p", ImGuiDataType_Double, p, 2, 0.5f, &lo, &hi, "%.0f")) k.x = p[0], k.y = p[1];
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(70 * s);
    const double tlo = -3600, thi = 3600;
    ImGui::DragScalar("##t", ImGuiDataType_Double, &k.turn, 1.0f, &tlo, &thi, "%.0f");
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(70 * s);
    // The key holds a factor and the field shows a percentage: 1.5 appears as 150%, and dragging
    // to 50% stores 0.5.
    double size = k.size * 100;
    const double slo = 1, shi = 1000;
    if (ImGui::DragScalar("##s", ImGuiDataType_Double, &size, 1.0f, &slo, &shi, "%.0f%%")) k.size = size / 100;
    ImGui::TableNextColumn();
    // Two keys have to remain, because a list of at least two is itself what marks the move as
    // keyed; removing one of the last two would switch key frames off.
    ImGui::BeginDisabled(m.keys.size() < 3);
    // Only the index is noted here. Erasing inside the loop would shift the keys under the
    // reference k and the rows still to be drawn, so the caller erases once the table is finished.
    if (ui::ViewSmallButton("x")) remove = int32_t(i);  // the window's keys, used by its Apply
    ImGui::EndDisabled();
    ImGui::PopID();
  }
  ImGui::EndTable();
}

// Edits two separate doubles as one field of two numbers. Both are written back only on a change,
// and the result tells the caller so, which can then clamp them as the fade does.
bool DragPair(const char* label, double& a, double& b, float speed, double lo, double hi, const char* format) {
  double v[2] = {a, b};
  if (!ImGui::DragScalarN(label, ImGuiDataType_Double, v, 2, speed, &lo, &hi, format)) return false;
  a = v[0], b = v[1];
  return true;
}

void DrawCameraBox(const char* name, CameraMove::Box& box, float s) {
  // The start and end boxes are drawn in one window with the same "Centre" and "Zoom" labels; the
  // name keeps their ids apart.
  ImGui::PushID(name);
  ImGui::Spacing();
  ImGui::TextUnformatted(name);
  ImGui::Separator();
  ImGui::SetNextItemWidth(160 * s);
  DragPair("Centre", box.x, box.y, 0.5f, -8192, 16384, "%.0f");
  ImGui::SetNextItemWidth(160 * s);
  // Shown as a percentage of the stored factor: 2.0 reads 200%. The field runs from 5% to 2000%,
  // so the factor stays between 0.05 and 20 and never reaches zero through an edit here.
  float zoom = float(box.zoom * 100);
  if (ImGui::DragFloat("Zoom", &zoom, 1.0f, 5.0f, 2000.0f, "%.0f%%", ImGuiSliderFlags_AlwaysClamp))
    box.zoom = std::max(double(zoom) / 100, 0.05);
  ImGui::PopID();
}

}  // namespace

// Edits the move's settings in place and leaves the picture alone: Apply passes on the command
// line that MoveLine builds from them. The checks run in order, first for a picture and then for a
// picked-up brush, because the controls after them read the document and the brush's size.
void animation_panels::DrawAnimatedMoveWindow(App& app) {
  AnimationWindows& a = app.pictureExtras->animation;
  if (!a.moveOpen) return;
  const float s = app.shell.dpiScale;
  if (BeginHelperWindow("Animated move", &a.moveOpen, 440 * s)) {
    Session* session = app.ActiveSession();
    const Brush& brush = app.strokes->tools.paint.brush;
    if (!PictureInFront(app)) {
      ImGui::TextDisabled("For images (not tile maps).");
    } else if (!brush.ownColours) {
      DisabledWrapped("Pick up a brush first (the brush tool: drag a box round what you want to move).");
    } else {
      Document& d = *session->document;
      AnimatedMove& m = a.move;
      // Puts the start in the middle of the picture once, for example at 160, 100 in one of 320 x
      // 200. Without the flag every drawn frame would undo the start the user has set. While it
      // stays set, another picture coming to the front doesn't move the start; the Centre button
      // does.
      if (!a.moveCentred) {
        m.startX = d.width * 0.5;
        m.startY = d.height * 0.5;
        a.moveCentred = true;
      }
      const std::string intro = "Carries the brush (" + std::to_string(brush.width) + " x " +
                                std::to_string(brush.height) +
                                ") across frames from this one, drawn into the active layer of each. The outlines "
                                "on the canvas show every step.";
      DisabledWrapped(intro.c_str());
      ImGui::SetNextItemWidth(150 * s);
      // InputInt has no bounds of its own, so the value is held after each edit: typing 0 gives 1.
      if (ImGui::InputInt("Frames", &m.frames, 1, 4)) m.frames = std::clamp(m.frames, 1, 999);
      ImGui::SameLine();
      // One past the last frame used, as currentFrame counts from 0. From currentFrame 2, a move
      // of 10 frames ends at 12: with 8 frames in the document 4 are added, with 12 or more the
      // hint reads "frames 3 to 12".
      const int32_t end = d.currentFrame + m.frames;
      if (end > d.FrameCount()) ImGui::TextDisabled("(%d added, copies of the last)", end - d.FrameCount());
      else ImGui::TextDisabled("(frames %d to %d)", d.currentFrame + 1, end);
      // There is no separate flag for key frames: having at least two keys is the state, and the
      // checkbox works on a copy of it.
      const bool keyed = m.keys.size() >= 2;
      bool useKeys = keyed;
      if (ImGui::Checkbox("Use key frames", &useKeys)) {
        if (useKeys) {
          // The two first keys repeat the straight move set below, so ticking the box keeps its
          // ends. Percentages become factors (100 to 1.0). With 10 frames the keys fall on frames
          // 0 and 9; with a single frame the max puts the second on 1, so the two never share a
          // frame.
          m.keys = {MoveKey{0, m.startX, m.startY, 0, m.sizeFrom / 100},
                    MoveKey{std::max(m.frames - 1, 1), m.startX + m.moveX, m.startY + m.moveY, m.degrees, m.sizeTo / 100}};
        } else {
          // Drops the keys for good, but the straight move's own fields were left untouched and
          // apply again as they were.
          m.keys.clear();
        }
      }
      TooltipIfHovered(
          "Key frames: where the brush is at chosen frames, its turn and its size. Between them it\n"
          "moves in a straight line, or along a curve through them all with Smooth path.");
      // Counts the keys again instead of using `keyed`, since the checkbox may have just filled or
      // cleared the list in this same frame.
      if (m.keys.size() >= 2) {
        ImGui::SameLine();
        ImGui::Checkbox("Smooth path", &m.smoothPath);
        int32_t remove = -1;
        DrawMoveKeys(m, s, remove);
        if (remove >= 0) m.keys.erase(m.keys.begin() + remove);
        if (ui::ViewSmallButton("Add key")) {
          // The new key goes to the middle of the move: frame 5 of 10, or frame 0 when there is
          // only one.
          const int32_t f = m.frames / 2 < 1 ? 0 : m.frames / 2;
          const std::vector<MoveStep> path = MotionPathPoints(m);
          // Takes position, turn and size from the path as it is now, so the new key starts out
          // where the brush already is at that frame. The min falls back to the last point if the
          // path is shorter than the frame asked for.
          const MoveStep at = path[size_t(std::min<int32_t>(f, int32_t(path.size()) - 1))];
          // Added at the end and not sorted in: keys on 0 and 9 are followed by one on 5. Code
          // that reads the list can't count on frame order.
          m.keys.push_back(MoveKey{f, at.x, at.y, at.turn, at.size});
        }
        ImGui::TextDisabled("Frames count from 1, the first of the move.");
      }
      // With keys in use the start, distance, turn and size come from them, so these fields are
      // greyed but keep their values.
      ImGui::BeginDisabled(m.keys.size() >= 2);
      ImGui::SetNextItemWidth(150 * s);
      DragPair("Start (centre)", m.startX, m.startY, 0.5f, -4096, 8192, "%.0f");
      ImGui::SameLine();
      if (ui::ViewSmallButton("Centre")) m.startX = d.width * 0.5, m.startY = d.height * 0.5;
      ImGui::SetNextItemWidth(150 * s);
      DragPair("Move by", m.moveX, m.moveY, 0.5f, -8192, 8192, "%.0f");
      TooltipIfHovered("How far the brush travels over all the frames, in pixels (right and down are positive).");
      ImGui::SetNextItemWidth(150 * s);
      const double tlo = -3600, thi = 3600;
      ImGui::DragScalar("Turn", ImGuiDataType_Double, &m.degrees, 1.0f, &tlo, &thi, "%.0f degrees");
      TooltipIfHovered("Degrees turned over all the frames (clockwise; 360 is one full turn).");
      ImGui::SetNextItemWidth(150 * s);
      DragPair("Size from / to", m.sizeFrom, m.sizeTo, 1.0f, 1, 1000, "%.0f%%");
      ImGui::EndDisabled();
      ImGui::SetNextItemWidth(150 * s);
      if (DragPair("Fade from / to", m.fadeFrom, m.fadeTo, 1.0f, 0, 100, "%.0f%%")) {
        // A value typed into a drag field can pass its bounds, so both ends are held to 0 to 100
        // again.
        m.fadeFrom = std::clamp(m.fadeFrom, 0.0, 100.0);
        m.fadeTo = std::clamp(m.fadeTo, 0.0, 100.0);
      }
      TooltipIfHovered(
          "Animated fade: below 100%, a regular pattern of the brush's pixels drops out (an ordered dissolve),\n"
          "the pixel-art way to fade with a fixed palette.");
      ImGui::Checkbox("Ease in", &m.easeIn);
      TooltipIfHovered("Start from rest, speeding up.");
      ImGui::SameLine();
      ImGui::Checkbox("Ease out", &m.easeOut);
      TooltipIfHovered("Slow down, coming to rest.");
      ImGui::SameLine();
      ImGui::Checkbox("Reach the end", &m.reachEnd);
      TooltipIfHovered("On: the last frame is at the end. Off: one step short, so a loop doesn't show the same place twice.");
      const Layer* layer = d.ActiveLayer();
      // Apply draws into the active layer, so having none blocks it just as a locked one does.
      // It's also held back while a stroke is under way.
      const bool locked = !layer || layer->locked;
      ImGui::BeginDisabled(locked || app.strokes->tools.strokeActive);
      // The line is built anew on each draw, after the fields above, so it carries edits made in
      // this very frame.
      ui::CommandButton(app, "Apply", MoveLine(m), ImVec2(100 * s, 0));
      ImGui::EndDisabled();
      ImGui::SameLine();
      if (ui::ViewButton("Close", ImVec2(100 * s, 0))) a.moveOpen = false;
      if (locked) {
        ImGui::SameLine();
        ImGui::TextDisabled("The active layer is locked.");
      }
    }
  }
  ImGui::End();
}

// Edits the camera's settings only; the document is read for its size, and Make passes on the line
// from CameraMoveLine.
void animation_panels::DrawCameraMoveWindow(App& app) {
  CameraMove& m = app.pictureExtras->animation.camera;
  if (!m.open) return;
  const float s = app.shell.dpiScale;
  if (BeginHelperWindow("Camera move", &m.open, 440 * s)) {
    if (!PictureInFront(app)) {
      ImGui::TextDisabled("For images (not tile maps).");
    } else {
      const Document& d = *app.ActiveSession()->document;
      // Runs only while setUp is false, so it must not be called on each draw, or it would replace
      // the boxes being edited.
      if (!m.setUp) SetUpCameraMove(m, d.width, d.height);
      DisabledWrapped(
          "A new animation of what a camera sees as it pans and zooms over this picture. The boxes on the canvas "
          "show the start (bright) and the end.");
      ImGui::SetNextItemWidth(160 * s);
      int size[2] = {m.frameWidth, m.frameHeight};
      if (ImGui::InputInt2("Frame size", size)) {
        // Each side is held by itself: 0 x 5000 becomes 1 x 4096.
        m.frameWidth = std::clamp(size[0], 1, 4096);
        m.frameHeight = std::clamp(size[1], 1, 4096);
      }
      ImGui::SetNextItemWidth(160 * s);
      if (ImGui::InputInt("Frames", &m.frames, 1, 8)) m.frames = std::clamp(m.frames, 1, 999);
      ImGui::SetNextItemWidth(160 * s);
      if (ImGui::InputInt("Each frame (ms)", &m.milliseconds, 10, 50)) m.milliseconds = std::clamp(m.milliseconds, 1, 10000);
      DrawCameraBox("Start", m.start, s);
      DrawCameraBox("End", m.end, s);
      ImGui::Checkbox("Ease in", &m.easeIn);
      ImGui::SameLine();
      ImGui::Checkbox("Ease out", &m.easeOut);
      ImGui::SameLine();
      ImGui::Checkbox("Wrap", &m.wrap);
      TooltipIfHovered("The picture repeats beyond its edges: an endless scrolling background.");
      ui::CommandButton(app, "Make", CameraMoveLine(m), ImVec2(100 * s, 0));
      ImGui::SameLine();
      if (ui::ViewButton("Close", ImVec2(100 * s, 0))) m.open = false;
    }
  }
  ImGui::End();
}

// Collects the sheet's layout and hands it to Make as the line from StoryboardLine; the animation
// itself is only read, for its frame count and palettes.
void animation_panels::DrawStoryboardWindow(App& app) {
  StoryboardSheet& b = app.pictureExtras->animation.storyboard;
  if (!b.open) return;
  const float s = app.shell.dpiScale;
  if (BeginHelperWindow("Storyboard sheet", &b.open, 380 * s)) {
    if (!PictureInFront(app)) {
      ImGui::TextDisabled("For animations (images with frames).");
    } else {
      const Document& d = *app.ActiveSession()->document;
      const std::string intro = "Every frame of this animation (" + std::to_string(d.FrameCount()) +
                                ") on one new image, numbered beneath: the background in the right colour, the "
                                "labels in the left.";
      DisabledWrapped(intro.c_str());
      ImGui::SetNextItemWidth(140 * s);
      if (ImGui::InputInt("Across", &b.across, 1, 4)) b.across = std::clamp(b.across, 1, 999);
      TooltipIfHovered("Frames in each row: 1 for a column, the frame count for a single strip.");
      ImGui::SetNextItemWidth(140 * s);
      // AlwaysClamp holds typed values to the slider's range too, so the sliders need no clamp
      // afterwards, unlike the "Across" field.
      ImGui::SliderInt("Scale", &b.scale, 1, 8, "x %d", ImGuiSliderFlags_AlwaysClamp);
      ImGui::SetNextItemWidth(140 * s);
      ImGui::SliderInt("Gap", &b.gap, 0, 32, "%d pixels", ImGuiSliderFlags_AlwaysClamp);
      ImGui::Checkbox("Frame numbers", &b.frameNumbers);
      ImGui::SameLine();
      ImGui::Checkbox("Times", &b.times);
      if (std::any_of(d.frames.begin(), d.frames.end(), [](const auto& f) { return f.hasPalette; }))
        ImGui::TextDisabled("Frames with their own palettes show in the first frame's colours (one image, one palette).");
      ui::CommandButton(app, "Make", StoryboardLine(b), ImVec2(100 * s, 0));
      ImGui::SameLine();
      if (ui::ViewButton("Close", ImVec2(100 * s, 0))) b.open = false;
    }
  }
  ImGui::End();
}

void animation_panels::DrawMorphBrushRow(App& app, const char* name, Brush& slot, bool& set) {
  ImGui::PushID(name);
  // ownColours is the test for a picked-up brush, the same one the animated move uses; without it
  // there is nothing to take.
  const bool picked = app.strokes->tools.paint.brush.ownColours;
  ImGui::BeginDisabled(!picked);
  // The window's start or end brush, which its Make then uses.
  if (ui::ViewButton((std::string(name) + ": use the current brush").c_str())) {
    // The slot is a Brush apart from the tool's, which lets the user pick up the second brush
    // after taking the first. Pressing again replaces what the slot held.
    slot = app.strokes->tools.paint.brush;
    // The window enables its Make button by this flag, so it has to be set together with the slot.
    set = true;
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (set) ImGui::Text("%d x %d", slot.width, slot.height);
  else ImGui::TextDisabled("not set");
  ImGui::PopID();
}

// Works on brushes alone, so unlike the other helper windows it doesn't ask for a picture in
// front.
void animation_panels::DrawMorphBrushWindow(App& app) {
  MorphBrush& m = app.pictureExtras->animation.morph;
  if (!m.open) return;
  const float s = app.shell.dpiScale;
  if (BeginHelperWindow("Morph brush", &m.open, 400 * s)) {
    DisabledWrapped(
        "Pick up the first brush and take it as the start, then the second as the end. The morph becomes an "
        "animated brush: stamp it frame by frame, paint it along a line, or carry it with the animated move.");
    animation_panels::DrawMorphBrushRow(app, "Start", m.start, m.startSet);
    animation_panels::DrawMorphBrushRow(app, "End", m.end, m.endSet);
    if (!app.strokes->tools.paint.brush.ownColours) ImGui::TextDisabled("(Pick up a brush first: the brush tool, then drag a box.)");
    ImGui::SetNextItemWidth(140 * s);
    ImGui::SliderInt("Steps", &m.steps, 2, 64, "%d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(200 * s);
    // Combo works on an index, so the flag is turned into 0 for Ordered or 1 for Scattered and
    // back. The order of the names in the list has to match.
    int pattern = m.scattered ? 1 : 0;
    if (ImGui::Combo("Pattern", &pattern, "Ordered (even, calm)\0Scattered (organic)\0")) m.scattered = pattern == 1;
    TooltipIfHovered("The order the pixels change in: a regular pattern, or a stable random scatter.");
    // Both ends are needed before a morph can be asked for.
    ImGui::BeginDisabled(!m.startSet || !m.endSet);
    // The line carries only the steps and the pattern, for instance 8 and "true"; the two brushes
    // aren't in it and stay in the window's slots.
    ui::CommandButton(app, "Make animated brush",
                      cmd::FormatLine("anim.morph", {{"steps", std::to_string(std::clamp(m.steps, 2, 64))},
                                                     {"scattered", m.scattered ? "true" : "false"}}),
                      ImVec2(160 * s, 0));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ui::ViewButton("Close", ImVec2(100 * s, 0))) m.open = false;
  }
  ImGui::End();
}

}  // namespace qrl
