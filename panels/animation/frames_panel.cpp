// The Frames window: stepping and playing, the frame commands, timing, onion
// skins, a frame's own palette and the strip of thumbnails. The animation
// helpers' windows it opens are in panels/animation/animation_windows.cpp.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/picture/picture_module.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "base/hash.h"
#include "commands/command_line.h"
#include "document/frame_thumbnails.h"
#include "app/picture_extras/animation_windows.h"
#include "panels/action_items.h"
#include "panels/animation/frames_panel.h"
#include "render/rgba_texture.h"
#include "panels/shell/window_parts.h"
#include "panels/animation/animation_panels.h"
#include "app/canvases/canvas_module.h"
#include "panels/online/online_windows.h"

namespace qrl {

namespace {

// A tooltip of the last item, shown also while it is disabled.
void FrameTip(const char* text) { TooltipIfHovered(text); }

// The animated brush's settings, once there is one in force; before that a
// hint where to get one.
void DrawAnimBrushSection(App& app, int32_t frameCount) {
  // The cels count only while the brush they came with is still in force: once the tools'
  // brushVersion differs from anim.generation, the settings give way to the hint even though the
  // cels are still stored. An image with a single frame gets neither.
  AnimBrush& anim = app.pictureExtras->animation.animBrush;
  if (anim.cels.empty() || anim.generation != app.strokes->tools.brushVersion) {
    if (frameCount >= 2) ImGui::TextDisabled("Brush > Pick up animated brush: a brush from every frame.");
    return;
  }
  ImGui::Separator();
  // The index may run past the number of cels, so it is wrapped before it is shown: index 7 with 3
  // cels reads "now 2". The early return above keeps this from dividing by zero.
  ImGui::Text("Animated brush: %d frames (now %d)", int(anim.cels.size()), int(anim.index % anim.cels.size()) + 1);
  ImGui::Checkbox("Each click goes to the next frame", &anim.clickNextFrame);
  FrameTip("After each stroke, move the image to its next frame, so clicking\n"
      "lays down an animation one frame at a time.");
  ImGui::Checkbox("Along a line or curve: a stamp every", &anim.alongPath);
  ImGui::SameLine();
  // The spacing and the stamp option apply to lines and curves, so they are greyed until that box
  // is ticked; their values are kept meanwhile.
  ImGui::BeginDisabled(!anim.alongPath);
  ImGui::SetNextItemWidth(90 * app.shell.dpiScale);
  ImGui::InputInt("pixels##animspacing", &anim.spacing, 1, 4);
  // InputInt has no range of its own, so the number is brought back into 1 to 512 on every draw; a
  // typed 0 becomes 1.
  anim.spacing = std::clamp(anim.spacing, 1, 512);
  ImGui::SameLine();
  ImGui::Checkbox("Each stamp into the next frame", &anim.stampNextFrame);
  FrameTip("Anim paint: drawing a line or curve with the animated brush puts a stamp every few pixels,\n"
      "each the brush's next frame. With \"into the next frame\", each stamp also goes into the next image frame\n"
      "(added as copies of the last if needed): one stroke walks a character across the screen.");
  ImGui::EndDisabled();
  ui::CommandSmallButton(app, "Make the brush still", "brush.still");
}

// Shows frame `index` through frame.go.
void ShowFrame(App& app, int32_t index) {
  // The index counts from 0, while the numbers under the thumbnails and in the window's text count
  // from 1.
  app.RunCommandLine(cmd::FormatLine("frame.go", {{"index", std::to_string(index)}}));
}

// Swaps the current frame with the one `by` places on, through frame.move.
void MoveFrame(App& app, int32_t by) { app.RunCommandLine(cmd::FormatLine("frame.move", {{"by", std::to_string(by)}})); }

}  // namespace

// Brings the strip of thumbnails of the active view's canvas up to date.
void UpdateFrameThumbnails(App& app, Session& session) {
  FramesPanel& panel = Window(app).framesPanel;
  const Document& d = *session.document;
  // A view lends its palette set and layer mask only if it shows this very session; otherwise the
  // strip uses set 0 and the document's own visible layers.
  const View* view = app.workspace.activeView && app.workspace.activeView->session == &session ? app.workspace.activeView : nullptr;
  const int32_t set = view ? view->paletteSet : 0;
  const uint32_t mask = view ? app.canvases->ViewLayerMask(view) : d.VisibleLayerMask();
  const std::vector<Rgb>* colours = set != 0 ? &d.PaletteColours(set) : nullptr;
  const bool drawn = UpdateThumbnailStrip(panel.strip, d, mask, colours, set, session.undo, session.editCounter);
  // The upload is skipped when no thumbnail was redrawn, but a missing texture is made even then,
  // from the pictures already at hand.
  if (panel.stripTexture && !drawn) return;
  const FrameThumbnails& t = panel.strip.pictures;
  // The old texture goes before its handle is overwritten, or it would stay on the graphics card
  // with nothing left to release it by. The new one holds the frames in one row: 10 frames of 64
  // pixels make it 640 wide.
  ReleaseRgbaTexture(panel.stripTexture);
  panel.stripTexture = CreateRgbaTexture(t.rgba.data(), t.frames * t.width, t.height);
  panel.thumbWidth = t.width;
  panel.thumbHeight = t.height;
  // The count is kept with the texture because DrawStrip cuts the texture by it, and the document
  // may have another number of frames by then.
  panel.stripFrames = t.frames;
}

namespace {

// Draws the scrolling row of thumbnails. A click shows its frame at once, inside the loop, but a
// drop is just noted in the panel and carried out after the child window is closed, so frames
// don't change places while they are being drawn.
void DrawStrip(App& app, Session& session, bool playing) {
  FramesPanel& panel = Window(app).framesPanel;
  Document& d = *session.document;
  ImGui::Separator();
  UpdateFrameThumbnails(app, session);
  const float scale = app.shell.dpiScale;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float h = 52 * scale;
  // The width follows the thumbnail's proportions: 64 by 32 at a height of 52 gives 104. Tall,
  // thin pictures still get 16 pixels to click on, and a height of 0 is taken as 1 for the
  // division.
  const float w = std::max(16.0f, float(panel.thumbWidth) * h / float(std::max(panel.thumbHeight, 1)));
  const float font = ImGui::GetFontSize();
  const bool busy = app.strokes->tools.strokeActive;
  // Cleared on every draw, so that a drop is carried out once and not again on the next draw.
  panel.dropSource = panel.dropTarget = -1;
  // Read before the flag is set below. It is true on the first draw and on the first one after the
  // window was hidden, and then the strip scrolls to the current frame; on later draws the user's
  // own scrolling is left alone.
  const bool appearing = !panel.stripShown;
  ImGui::BeginChild("strip", ImVec2(0, h + font + style.ScrollbarSize + 12 * scale), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  panel.stripShown = true;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const int32_t n = d.FrameCount();
  for (int32_t i = 0; i < n; ++i) {
    if (i > 0) ImGui::SameLine(0, 4);
    ImGui::PushID(i);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The button covers the picture and its number but draws nothing; both are painted over it
    // through the draw list.
    ImGui::InvisibleButton("frame", ImVec2(w, h + font + 2));
    // This acts on the press, not the release, so a frame is already shown when a drag of it
    // begins. A stroke under way or playback blocks it.
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !busy && !playing)
      ShowFrame(app, i);
    // ImGui keeps its own copy of the payload, so the local index may go out of scope while the
    // drag goes on.
    if (!playing && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
      const int32_t index = i;
      ImGui::SetDragDropPayload("qrlframe", &index, sizeof index);
      ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
      // ImGui hands the payload over when the mouse is let go, not while it hovers, and its size
      // is checked before it is read as an index.
      if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrlframe"); p && p->DataSize == sizeof(int32_t)) {
        panel.dropSource = *static_cast<const int32_t*>(p->Data);
        panel.dropTarget = i;
      }
      ImGui::EndDragDropTarget();
    }
    const bool current = i == d.currentFrame;
    const ImVec2 end(at.x + w, at.y + h);
    // Frames past those in the texture get just their outline and number. The others take an equal
    // slice: with 4 frames, index 1 spans 0.25 to 0.5 of the width.
    if (panel.stripTexture && i < panel.stripFrames) {
      const float u0 = float(i) / float(panel.stripFrames), u1 = float(i + 1) / float(panel.stripFrames);
      draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(panel.stripTexture)), at, end, ImVec2(u0, 0),
                     ImVec2(u1, 1));
    }
    if (current)
      draw->AddRect(at, end, AccentColour(), 0, 0, 2.5f);
    else
      draw->AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border), 0, 0, 1.0f);
    const std::string number = std::to_string(i + 1);
    const float textWidth = std::ceil(ImGui::CalcTextSize(number.c_str()).x);
    draw->AddText(ImVec2(at.x + (w - textWidth) / 2, end.y + 1),
                  current ? AccentColour() : ImGui::GetColorU32(ImGuiCol_TextDisabled), number.c_str());
    // Drawing through the draw list adds no items, so the item asked about is still this frame's
    // button.
    if (ImGui::IsItemHovered()) {
      char tip[128];
      std::snprintf(tip, sizeof tip, "Frame %d: %d ms\nClick to go there; drag onto another frame to move it there.",
                    i + 1, d.frames[size_t(i)].duration);
      ImGui::SetTooltip("%s", tip);
    }
    if (appearing && current) ImGui::SetScrollHereX(0.5f);
    ImGui::PopID();
  }
  ImGui::EndChild();
  // Source and target are both -1 when nothing was dropped. A frame dropped on itself is ignored,
  // and so is a source index the document no longer has.
  if (panel.dropSource >= 0 && panel.dropTarget >= 0 && panel.dropSource != panel.dropTarget && !busy &&
      panel.dropSource < d.FrameCount()) {
    // frame.move works on the current frame, so the dragged one has to be shown first. Dragging
    // index 4 onto index 1 runs frame.go with 4, then frame.move with -3.
    ShowFrame(app, panel.dropSource);
    MoveFrame(app, panel.dropTarget - panel.dropSource);
  }
}

// The controls write straight into the picture module's onion skin settings, with no command in
// between. SameLineIfFits lets them wrap in a narrow window.
void DrawOnionSkinControls(App& app) {
  OnionSkins& skins = app.picture->onionSkins;
  const float scale = app.shell.dpiScale;
  ImGui::TextUnformatted("Onion skin:");
  SameLineIfFits(95 * scale);
  ImGui::SetNextItemWidth(95 * scale);
  // The wording follows the value: at 1 the format is plain text without a number field.
  // AlwaysClamp holds numbers typed into the slider to 0 to 3 as well.
  ImGui::SliderInt("##before", &skins.before, 0, 3, skins.before == 1 ? "1 before" : "%d before",
                   ImGuiSliderFlags_AlwaysClamp);
  FrameTip("Frames before this one to show faintly (the nearest strongest).");
  SameLineIfFits(95 * scale);
  ImGui::SetNextItemWidth(95 * scale);
  ImGui::SliderInt("##after", &skins.after, 0, 3, skins.after == 1 ? "1 after" : "%d after",
                   ImGuiSliderFlags_AlwaysClamp);
  FrameTip("Frames after this one to show faintly.");
  ImGui::SetNextItemWidth(130 * scale);
  ImGui::SliderInt("##strength", &skins.strength, 5, 100, "Strength %d%%", ImGuiSliderFlags_AlwaysClamp);
  FrameTip("How strongly the nearest frame shows; further ones are fainter (half at 2 frames, a third at 3).");
  SameLineIfFits(CheckboxWidth("Tint"));
  ImGui::Checkbox("Tint", &skins.tint);
  FrameTip("Frames before in red, frames after in blue, as animators' onion skins often are.");
  SameLineIfFits(CheckboxWidth("Wrap"));
  ImGui::Checkbox("Wrap", &skins.wrap);
  FrameTip("The first frame's \"before\" is the last frame (for loops).");
}

}  // namespace

// Draws the window from the active view's session. The buttons send command lines, while the onion
// skin, animated brush and helper controls set their state directly. Most of the editing controls
// are greyed during a stroke or playback.
void animation_panels::DrawFramesWindow(App& app) {
  // Emptied before the panel is tried, so a hidden panel leaves no rectangle behind from an
  // earlier draw.
  std::fill(std::begin(Window(app).framesPanel.shownRect), std::end(Window(app).framesPanel.shownRect), 0.0f);
  if (app.BeginPanel("Frames")) {
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    Window(app).framesPanel.shownRect[0] = at.x, Window(app).framesPanel.shownRect[1] = at.y;
    Window(app).framesPanel.shownRect[2] = at.x + size.x, Window(app).framesPanel.shownRect[3] = at.y + size.y;
    // The tests run in order: no view or session, then a kind of content that brings its own text
    // about frames, then a missing document. The kind's text is therefore shown even when there is
    // no document.
    Session* s = app.workspace.activeView ? app.workspace.activeView->session : nullptr;
    if (!s) {
      ImGui::TextDisabled("No image open.");
    } else if (const char* none = PanelsOf(s->Kind()).panels.noFrames) {
      ImGui::TextDisabled("%s", none);
    } else if (!s->document) {
      ImGui::TextDisabled("No image open.");
    } else {
      // From here on the code divides by the frame count and indexes the frames with currentFrame,
      // so it relies on at least one frame and a current frame in range.
      Document& d = *s->document;
      const int32_t n = d.FrameCount();
      const bool playing = app.picture->playback.Plays(s);
      const bool busy = app.strokes->tools.strokeActive;
      const float scale = app.shell.dpiScale;
      const ImGuiStyle& style = ImGui::GetStyle();
      const float frameHeight = ImGui::GetFontSize() + style.FramePadding.y * 2;

      // Gives an empty line for a single frame or during a stroke, so no frame.go is sent then.
      const auto go = [&](int32_t index) {
        return n >= 2 && !busy ? cmd::FormatLine("frame.go", {{"index", std::to_string(index)}}) : std::string();
      };
      // Adding n first keeps the remainder from going negative: from index 0 of 5, (0 - 1 + 5) % 5
      // gives 4, the last frame.
      ui::CommandButton(app, "<", go((d.currentFrame - 1 + n) % n), ImVec2(1.4f * frameHeight, 0));
      FrameTip("Previous frame (1)");
      ImGui::SameLine();
      ui::CommandButton(app, playing ? "Stop" : "Play", "frame.play_toggle", ImVec2(3 * frameHeight, 0));
      FrameTip("Play or stop (4)");
      ImGui::SameLine();
      ui::CommandButton(app, ">", go((d.currentFrame + 1) % n), ImVec2(1.4f * frameHeight, 0));
      FrameTip("Next frame (2)");
      char which[48];
      std::snprintf(which, sizeof which, "Frame %d of %d", d.currentFrame + 1, n);
      SameLineIfFits(ImGui::CalcTextSize(which).x);
      ImGui::TextUnformatted(which);
      DrawAiButton(app, "frames", "");

      // Covers everything down to the "All frames" button. The inner disabled blocks add to it and
      // cannot switch a control back on.
      ImGui::BeginDisabled(busy || playing);
      ui::CommandButton(app, "+ Copy", "frame.add");
      FrameTip("A new frame after this one, starting as a copy of it");
      SameLineIfFits(ButtonWidth("+ Blank"));
      ui::CommandButton(app, "+ Blank", "frame.add copy=false");
      SameLineIfFits(ButtonWidth("Delete"));
      // A lone frame cannot be deleted from here.
      ImGui::BeginDisabled(n < 2);
      ui::CommandButton(app, "Delete", "frame.delete");
      ImGui::EndDisabled();
      SameLineIfFits(2 * ImGui::GetFrameHeight() + 2);
      ImGui::BeginDisabled(d.currentFrame <= 0);
      if (ImGui::ArrowButton("##ml", ImGuiDir_Left)) MoveFrame(app, -1);
      ImGui::EndDisabled();
      FrameTip("Move this frame earlier");
      ImGui::SameLine(0, 2);
      ImGui::BeginDisabled(d.currentFrame >= n - 1);
      if (ImGui::ArrowButton("##mr", ImGuiDir_Right)) MoveFrame(app, 1);
      ImGui::EndDisabled();
      FrameTip("Move this frame later");

      // The field works on a copy. The frame itself changes through frame.duration, and the copy
      // is read afresh on the next draw.
      int duration = d.frames[size_t(d.currentFrame)].duration;
      ImGui::SetNextItemWidth(130 * scale);
      // The operation keeps a run of typed numbers one step; out-of-range
      // numbers come to its shortest or longest.
      if (ImGui::InputInt("ms##dur", &duration, 10, 100))
        app.RunCommandLine(cmd::FormatLine("frame.duration", {{"ms", std::to_string(std::clamp(duration, 1, 65535))}}));
      // Leaving the field closes the run of merged edits, so the next change of timing becomes an
      // undo step of its own.
      if (ImGui::IsItemDeactivated()) s->undo.EndMerging();
      FrameTip("How long this frame shows, in milliseconds (GIFs store it in hundredths of a second).");
      SameLineIfFits(ButtonWidth("All frames"));
      ui::CommandSmallButton(app, "All frames",
                             cmd::FormatLine("frame.duration",
                                             {{"ms", std::to_string(d.frames[size_t(d.currentFrame)].duration)},
                                              {"all", "true"}}));
      FrameTip("Give every frame this frame's timing");
      ImGui::EndDisabled();
      int64_t total = 0;
      // Summed in milliseconds in 64 bits and shown in seconds: 12 frames of 100 come to "1.20 s".
      for (const qrl::Frame& f : d.frames) total += f.duration;
      char length[32];
      std::snprintf(length, sizeof length, "%.2f s", double(total) / 1000.0);
      SameLineIfFits(ImGui::CalcTextSize(length).x);
      ImGui::TextDisabled("%s", length);

      DrawOnionSkinControls(app);

      // The box also works on a copy. During a stroke a click on it sends nothing, and the next
      // draw shows the frame's real setting again.
      bool own = d.frames[size_t(d.currentFrame)].hasPalette;
      if (CheckboxWrapped("This frame has its own palette", &own) && !busy)
        app.RunCommandLine(cmd::FormatLine("frame.own_palette", {{"on", own ? "true" : "false"}}));
      FrameTip("Each frame can have a palette of its own: fades, day to night, colours that\n"
          "change as it plays. Frames without one share the main palette. Playback shows each frame's colours.");

      // The animation helpers' windows (panels/animation/animation_windows.cpp).
      const char* helpers[][2] = {
          {"Animated move...", "Carry the brush across frames, turning and changing size, with easing."},
          {"Camera move...",
           "A new animation from panning and zooming a camera over this picture: scrolling backgrounds, zooms."},
          {"Storyboard sheet...", "Every frame laid out on one image, numbered: to plan, review or print."}};
      // The tests below go by position in the table, so a row added or moved there needs its test
      // changed too.
      for (size_t i = 0; i < std::size(helpers); ++i) {
        if (i > 0) SameLineIfFits(ButtonWidth(helpers[i][0]));
        if (ui::ViewButton(helpers[i][0])) {  // opens the helper's own window
          if (i == 0) app.pictureExtras->animation.moveOpen = true;
          // The camera helper also has setUp cleared on every press, even when its window is
          // already open.
          if (i == 1) app.pictureExtras->animation.camera.open = true, app.pictureExtras->animation.camera.setUp = false;
          if (i == 2) app.pictureExtras->animation.storyboard.open = true;
        }
        FrameTip(helpers[i][1]);
      }
      DrawAnimBrushSection(app, n);

      DrawStrip(app, *s, playing);
    }
  } else {
    // Makes the strip scroll to the current frame when the window is next shown.
    Window(app).framesPanel.stripShown = false;
  }
  // Called whether or not BeginPanel returned true.
  app.EndPanel();
}

}  // namespace qrl
