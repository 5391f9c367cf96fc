// The Image menu's window side and the "Save recipe" popup. The menu itself is
// data (ImageMenu in app/menu_items.cpp) that the menu bar draws; what the
// popup does on "Save" is filter.recipe_save (SaveRecipeAs, app/filters/filter_recipes.h).
#include <imgui.h>

#include <string>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "commands/command_line.h"
#include "panels/filters/filter_windows.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// The "Save recipe" popup that the filter window asks for.
void DrawRecipePopupOf(App& app) {
  FilterWindowState& f = app.filtering->state;
  if (f.recipePopupRequested) {
    f.recipePopupRequested = false;
    ImGui::OpenPopup("Save recipe");
  }
  if (!ImGui::BeginPopupModal("Save recipe", nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  ImGui::TextUnformatted("A name for these settings:");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(260 * app.shell.dpiScale);
  const bool entered = ImGui::InputText("##rn", f.recipeName.data(), f.recipeName.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue);
  const std::string line =
      f.recipeName[0] ? cmd::FormatLine("filter.recipe_save", {{"name", f.recipeName.data()}}) : std::string();
  const bool save = ui::CommandButtonLater("Save", line, ImVec2(100 * app.shell.dpiScale, 0)) || (entered && !line.empty());
  ImGui::SameLine();
  const bool cancel = ui::ViewButton("Cancel", ImVec2(100 * app.shell.dpiScale, 0)) ||
                      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  if ((save && app.RunCommandLine(line).ok) || cancel) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

// Once a frame: the "Save recipe" popup. The frame draws the Resize, Outline,
// HAM and Convert dialogs itself, so only the popup is drawn here.
void filter_windows::DrawRecipePopup(App& app) { DrawRecipePopupOf(app); }

}  // namespace qrl
