// The New image dialog's window: machine and mode, the Customise fields, the
// palette or true-colour choice, Create and Cancel.
#include "app/new_image_dialog.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "panels/action_items.h"
#include "panels/test_boxes.h"

namespace qrl {

namespace {

// Draws the modal box that sets up a new picture. The chosen mode is kept as the reference, while
// the fields change a working copy of it, so each Reset button can compare the two and put one
// value back. Clamp holds the working copy in range before the command line is made from it. The
// buttons and keys only set two flags, which are acted on together at the end.
constexpr const char* kNewImagePopup = "New image";

// Compares the two sides of a pixel: 2 by 1 is wide, 1 by 2 is tall.
const char* ShapeName(const ScreenMode& m) {
  if (m.pixelWidth == m.pixelHeight) return "square pixels";
  return m.pixelWidth > m.pixelHeight ? "wide pixels (2:1)" : "tall pixels (1:2)";
}

// A small "Reset" beside a field while its value differs from the mode's.
bool ResetButton(const char* id, bool differs) {
  if (!differs) return false;
  ImGui::SameLine();
  // The buttons all carry the same label, so the caller's id is what tells one from another.
  ImGui::PushID(id);
  const bool pressed = ui::ViewSmallButton("Reset");
  ImGui::PopID();
  return pressed;
}

}  // namespace

void NewImageDialog::Draw(App& app) {
  const float scale = app.shell.dpiScale;
  if (open) {
    // The flag is a single request, cleared at once, so the fields are reset when the box opens
    // and not on each frame after.
    open = false;
    Reset(app);
    ImGui::OpenPopup(kNewImagePopup);
  }
  ImGui::SetNextWindowSize(ImVec2(520.0f * scale, 0.0f), ImGuiCond_Always);
  shown = ImGui::BeginPopupModal(kNewImagePopup, nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings);
  // Unlike a window's Begin, a popup that returns false must not be ended, so this is a plain
  // return.
  if (!shown) return;
  TestBoxes boxes;  // where the controls a window test uses were drawn
  const SystemProfile& machine = System(app);
  // Held by value for the whole frame: the Reset buttons compare with the mode as it was here,
  // even if a choice made on the way changes it.
  const ScreenMode chosen = Mode(app);

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("System");
  ImGui::SameLine();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0.0f));
  if (ui::ViewSmallButton("Systems...")) {
    app.machines->systemsWindow.open = true;
    // A modal box keeps input from the windows behind it, so it has to close before the Systems
    // window can be used.
    ImGui::CloseCurrentPopup();
  }
  ImGui::PopStyleVar();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add your own machines, or change a copy of a built-in one.");

  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##system", machine.FullName().c_str())) {
    // Groups are listed in the order they are first met, not by the alphabet, and systems of one
    // group come together even when they lie apart. Groups A, B, A give both systems of A, then
    // the one of B.
    std::vector<std::string> groups;
    for (const SystemProfile& s : app.machines->systems)
      if (std::find(groups.begin(), groups.end(), s.group) == groups.end()) groups.push_back(s.group);
    for (const std::string& group : groups) {
      if (!group.empty()) {
        // Shows a group's name only up to ##, so "Own##2" reads "Own". Without a ## the search
        // gives npos, and substr keeps the whole name. Matching below still uses the full name.
        const std::string shown = group.substr(0, group.find("##"));
        ImGui::Separator();
        ImGui::TextDisabled("%s", shown.c_str());
      }
      for (size_t i = 0; i < app.machines->systems.size(); ++i) {
        if (app.machines->systems[i].group != group) continue;
        // The index serves as the id, so two systems with the same name can both be picked.
        ImGui::PushID(int(i));
        if (ImGui::Selectable(app.machines->systems[i].FullName().c_str(), int32_t(i) == system))
          ChooseSystem(app, int32_t(i));
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }

  ImGui::TextUnformatted("Screen mode");
  ImGui::SetNextItemWidth(-1.0f);
  if (ImGui::BeginCombo("##mode", chosen.name.c_str())) {
    for (size_t i = 0; i < machine.modes.size(); ++i) {
      ImGui::PushID(int(i));
      if (ImGui::Selectable(machine.modes[i].name.c_str(), int32_t(i) == mode)) ChooseMode(app, int32_t(i));
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  const int32_t limit = ColourLimit(app);
  ImGui::Spacing();
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]);
  // The count shown is the smaller of the mode's own and the limit: 32 in the mode with a limit of
  // 16 reads 16.
  ImGui::TextWrapped("%d x %d, %s, %d colours from %s.", working.width, working.height, ShapeName(working),
                     std::min(working.maxColours, limit), machine.DescribeColours().c_str());
  if (working.cellWidth > 0 && working.cellHeight > 0)
    ImGui::TextWrapped("Colour cells of %d x %d pixels, %d colours each%s.", working.cellWidth,
                       working.cellHeight, working.cellColours,
                       working.sharedColour >= 0 ? " plus a shared background" : "");
  ImGui::PopStyleColor();

  ImGui::Spacing();
  const bool customise = ImGui::CollapsingHeader("Customise");
  // Must follow the header directly, while that is still ImGui's last item.
  boxes.Item("Customise");
  if (customise) {
    const float field = 160.0f * scale;
    ImGui::SetNextItemWidth(field);
    // The buttons step by 1, or by 100 with Ctrl held. Typed numbers can be anything, so a change
    // is clamped straight away.
    if (ImGui::InputInt("Width", &working.width, 1, 100)) Clamp(app);
    boxes.Item("Width");
    if (ResetButton("w", working.width != chosen.width)) working.width = chosen.width;
    ImGui::SetNextItemWidth(field);
    if (ImGui::InputInt("Height", &working.height, 1, 100)) Clamp(app);
    if (ResetButton("h", working.height != chosen.height)) working.height = chosen.height;
    const char* shapes[] = {"Square (1:1)", "Wide (2:1)", "Tall (1:2)"};
    // The shape isn't stored; it is worked out from the two pixel sides on each frame. Choosing
    // one writes the sides back as 1 by 1, 2 by 1 or 1 by 2.
    int shape = working.pixelWidth == working.pixelHeight ? 0 : working.pixelWidth > working.pixelHeight ? 1 : 2;
    ImGui::SetNextItemWidth(field);
    if (ImGui::Combo("Pixel shape", &shape, shapes, 3)) {
      working.pixelWidth = shape == 1 ? 2 : 1;
      working.pixelHeight = shape == 2 ? 2 : 1;
    }
    if (ResetButton("p", working.pixelWidth != chosen.pixelWidth || working.pixelHeight != chosen.pixelHeight)) {
      working.pixelWidth = chosen.pixelWidth;
      working.pixelHeight = chosen.pixelHeight;
    }
    ImGui::SetNextItemWidth(field);
    // The upper end is held to at least 2, so that it can't fall below the slider's lower end.
    ImGui::SliderInt("Colours", &working.maxColours, 2, std::max(2, limit), "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ResetButton("c", working.maxColours != chosen.maxColours)) working.maxColours = chosen.maxColours;
    // Covers the changes above that don't clamp by themselves: the resets, the shape and the
    // colour count.
    Clamp(app);
  }

  ImGui::Spacing();
  ImGui::TextUnformatted("Colours:");
  ImGui::SameLine();
  if (ImGui::RadioButton("Palette (the machine's colours)", !trueColour)) trueColour = false;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Colour numbers in a palette, as the machine has them (up to 256 colours at once).");
  ImGui::SameLine();
  if (ImGui::RadioButton("True colour (24-bit)", trueColour)) trueColour = true;
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Any of 16.7 million colours, kept exactly. Convert to a palette later (Image menu) for the machine.");

  ImGui::Spacing();
  ImGui::Separator();
  ImGui::Spacing();
  const float button = 100.0f * scale;
  const float right = ImGui::GetWindowContentRegionMax().x;
  // Starts the row so that the two buttons end at the right edge: with the edge at 500, buttons of
  // 100 and a gap of 8, it starts at 292.
  ImGui::SetCursorPosX(right - 2 * button - ImGui::GetStyle().ItemSpacing.x);
  // file.new_image with the dialog's machine, mode and fields.
  Clamp(app);
  // Only tells of the press. The work is done by Create at the end, so the Enter key takes the
  // same path as the button.
  bool create = ui::CommandButtonLater("Create", Line(app), ImVec2(button, 0));
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  // Keeps the button's corners, left, top, right and bottom, in screen coordinates. They are
  // zeroed below when the box is answered, so no old place is left behind.
  createBox[0] = min.x, createBox[1] = min.y, createBox[2] = max.x, createBox[3] = max.y;
  ImGui::SameLine();
  bool cancel = ui::ViewButton("Cancel", ImVec2(button, 0));
  // Enter and Escape answer the dialog only when no field had the keyboard in
  // this frame: a field takes its Enter (or Escape) and lets go of the
  // keyboard in the same frame, so a field active when the frame began means
  // the key was the field's.
  const bool fieldHadKeyboard = ImGui::IsAnyItemActive() || ImGui::GetCurrentContext()->ActiveIdPreviousFrame != 0;
  if (!fieldHadKeyboard) {
    // The false turns key repeat off, so a key held down counts once.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
      create = true;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) cancel = true;
  }
  if (create || cancel) std::fill(std::begin(createBox), std::end(createBox), 0.0f);
  // Tested before cancel, so if both were asked for in one frame the picture is made.
  if (create) {
    Create(app);
    ImGui::CloseCurrentPopup();
  } else if (cancel) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  boxes.Write("newimage.txt");
}

}  // namespace qrl
