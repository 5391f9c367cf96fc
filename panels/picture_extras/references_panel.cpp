// The References window and "Move on the canvas"; the images themselves are
// drawn on the canvas by panels/picture_extras/picture_extras_overlays.cpp.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/files/file_types.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "document/reference_images.h"
#include "formats/clipboard_pictures.h"
#include "panels/action_items.h"
#include "app/picture_extras/references_panel.h"
#include "panels/picture_extras/picture_extras_windows.h"
#include "panels/shell/window_parts.h"

namespace qrl {

// Draws the References window for the active session's head and changes its list of reference
// images. Adding, pasting, showing, hiding, reordering and removing go out as command lines
// carrying the image's index, while opacity, size and position are written straight into the
// selected record, which then marks the head as changed. The selection and the move mode live in
// the app's ReferencesPanel, not in the picture, so the selection is fitted to the current list
// before it is used as an index.
void picture_extras_windows::DrawReferencesWindow(App& app) {
  ReferencesPanel& p = app.pictureExtras->references;
  if (app.BeginPanel("References")) {
    Session* session = app.ActiveSession();
    if (!session) {
      ImGui::TextDisabled("No picture open.");
      // Without a picture there is nothing to move, so both flags are cleared together.
      p.moveMode = p.moving = false;
    } else {
      CanvasHead& d = session->Head();
      // The line is made by a callback because its path comes from a dialog. A missing dialog
      // hook, or a dialog that returns false, gives an empty line instead of a command.
      ui::CommandButton(app, IconText("\xee\x89\x87", "Add a picture...").c_str(), [&app]() -> std::string {
        std::string path;
        if (!app.shell.hooks.openFileDialog ||
            !app.shell.hooks.openFileDialog("Add a reference image", ReferencePictureTypes(), path))
          return {};
        return cmd::FormatLine("reference.add", {{"path", path}});
      });
      TooltipIfHovered(
          "Add a reference image from a picture file (PNG, JPEG, GIF, TIFF, BMP, WebP...): it goes beside the picture.");
      ImGui::SameLine();
      // Asking the clipboard's owner is a round trip: twice a second is enough.
      static int askedAt = -1000;
      static bool offered = false;
      // The answer is kept for 30 frames, about half a second at 60 frames a second. Starting
      // askedAt at -1000 makes the first draw ask at once, since even frame 0 is 1000 frames past
      // it.
      if (ImGui::GetFrameCount() - askedAt >= 30) {
        askedAt = ImGui::GetFrameCount();
        // When the getImage hook is set it counts as having an image, and the clipboard isn't
        // asked.
        offered = app.strokes->edit.getImage ? true : ClipboardHasImage();
      }
      const bool canPaste = offered;
      ImGui::BeginDisabled(!canPaste);
      ui::CommandButton(app, IconText("\xee\x8f\xa8", "Paste").c_str(), "edit.paste as=reference");
      ImGui::EndDisabled();
      TooltipIfHovered("Add the clipboard's image as a reference image (Edit > Paste as reference image does the same).");
      // Switching the mode either way ends a move in progress, so no half-finished drag carries
      // over.
      if (ImGui::Checkbox("Move on the canvas", &p.moveMode)) p.moving = false;
      TooltipIfHovered(
          "On: dragging on the canvas moves a reference image (the one under the pointer) instead of painting.\n"
          "Turn it off to paint again.");
      std::vector<ReferenceImage>& list = d.references;
      if (list.empty()) {
        // TextDisabled doesn't wrap, so the disabled colour is pushed around TextWrapped instead.
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped(
            "No reference images. \"Add a picture...\" (or Paste) adds a photo, concept art or a sprite sheet to "
            "look at while drawing: it shows beside the picture (or over it), colours can be picked from it, and "
            "it's never part of the picture.");
        ImGui::PopStyleColor();
      } else {
        // Another picture may have fewer images than the one the selection was made in: with 4
        // selected and a list of 2, the selection becomes 1. The list isn't empty here, so the
        // upper bound is at least 0.
        p.selected = std::clamp(p.selected, 0, int32_t(list.size()) - 1);
        // Rows run from the last index to the first, so the image drawn on top stands at the top.
        // The test comes before the decrement, which lets an unsigned k stop after 0: three images
        // give 2, 1, 0.
        for (size_t k = list.size(); k-- > 0;) {
          ReferenceImage& r = list[k];
          // The index as ID keeps the "##shown" buttons apart, and also rows whose images have the
          // same name and size.
          ImGui::PushID(int(k));
          if (IconButton("##shown", r.shown ? "\xee\x82\xba" : "\xee\x82\xbb", r.shown ? "Shown" : "Hidden",
                         r.shown ? "Hide it" : "Show it"))
            app.RunCommandLine(cmd::FormatLine(
                "reference.set", {{"index", std::to_string(k)}, {"visible", r.shown ? "false" : "true"}}));
          ImGui::SameLine();
          char row[160];
          // A long name is cut to fit the 160 bytes, its size text with it; the name in the record
          // is untouched.
          std::snprintf(row, sizeof row, "%s  (%d x %d)", r.name.c_str(), r.width, r.height);
          if (ImGui::Selectable(row, int32_t(k) == p.selected)) p.selected = int32_t(k);
          ImGui::PopID();
        }
        ImGui::Separator();
        ReferenceImage& r = list[size_t(p.selected)];
        ImGui::SetNextItemWidth(-FLT_MIN);
        // Opacity is kept as a byte and shown as a percentage: 128 gives 50.2, shown as 50. The
        // rounded figure goes back into the record only when the slider moves, so just showing it
        // loses nothing.
        int opacity = int(std::lround(r.opacity * 100.0 / 255.0));
        if (ImGui::SliderInt("##opacity", &opacity, 5, 100, "Opacity %d%%", ImGuiSliderFlags_AlwaysClamp)) {
          r.opacity = ReferenceOpacityByte(std::clamp(opacity, 5, 100));
          // This edit bypasses the command line, so the head has to be marked as changed here;
          // size and position below do the same.
          d.changed = true;
        }
        TooltipIfHovered("Lower to trace over the picture with your own pixels showing through.");
        ImGui::SetNextItemWidth(-FLT_MIN);
        float size = r.scale * 100.0f;
        // The drag speed follows the current size, at one percent of it: 100 gives 1, while 5
        // gives the floor of 0.1 rather than 0.05, so small images can still be resized.
        if (ImGui::DragFloat("##size", &size, std::max(size * 0.01f, 0.1f), 1.0f, 10000.0f, "Size %.1f%%",
                             ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp)) {
          // Back from a percentage to a factor: the limits of 1 and 10000 become 0.01 and 100.
          r.scale = std::clamp(size, 1.0f, 10000.0f) / 100.0f;
          d.changed = true;
        }
        TooltipIfHovered("How big it shows: 100% is one image pixel to one picture pixel. Drag, or double-click to type.");
        ImGui::SetNextItemWidth(-FLT_MIN);
        int place[2] = {r.x, r.y};
        if (ImGui::DragInt2("##place", place, 0.5f, -100000, 100000, "%d", ImGuiSliderFlags_AlwaysClamp)) {
          r.x = place[0];
          r.y = place[1];
          d.changed = true;
        }
        TooltipIfHovered(
            "Where its top-left corner is, in the picture's pixels (or turn on Move on the canvas and drag it).");
        const std::string index = "reference.set index=" + std::to_string(p.selected);
        ui::CommandButton(app, "Beside the picture", index + " place=beside");
        TooltipIfHovered("To the right of the picture, as tall as it.");
        ImGui::SameLine();
        ui::CommandButton(app, "Over the picture", index + " place=over");
        TooltipIfHovered("Fitted over the picture, to trace (lower its opacity).");
        ImGui::SameLine();
        ui::CommandButton(app, "1:1", index + " size=100");
        TooltipIfHovered("Its real size: one image pixel to one picture pixel (a sprite sheet to copy from).");
        // The index is fixed before the buttons below, since they build their lines from it and
        // then change p.selected.
        const size_t at = size_t(p.selected);
        // At the ends the button is there and does nothing.
        const std::string move = "reference.move index=" + std::to_string(at) + " to=";
        // The selection follows the image to its new place. With three images shown as 2, 1, 0, Up
        // on 1 sends "to=up" and selects 2, one row higher on screen.
        if (ui::CommandButton(app, "Up", at + 1 < list.size() ? move + "up" : std::string()))
          p.selected = int32_t(at + 1);
        TooltipIfHovered("Draw it over the one above it in the list.");
        ImGui::SameLine();
        if (ui::CommandButton(app, "Down", at > 0 ? move + "down" : std::string())) p.selected = int32_t(at - 1);
        ImGui::SameLine();
        // The image below the removed one in the list is selected next. Removing index 0 keeps 0,
        // which is then the image that was at 1, or nothing if the list is now empty.
        if (ui::CommandButton(app, "Remove", "reference.remove index=" + std::to_string(at)))
          p.selected = std::max(int32_t(at) - 1, 0);
        ImGui::TextDisabled("Pick colour (,) picks from it where it shows.");
      }
    }
  }
  // EndPanel is called whether or not BeginPanel returned true.
  app.EndPanel();
}

}  // namespace qrl
