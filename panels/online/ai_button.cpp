// The small "AI" button that panels carry, with its popup of the panel's
// preset requests.
#include <imgui.h>

#include "app/app.h"
#include "app/online/online_module.h"
#include "panels/online/online_windows.h"
#include "app/widgets.h"
#include "panels/action_items.h"

namespace qrl {

// The key does two jobs: it scopes the ids of the button and its popup, and it picks the list that
// AiPresets returns. The context takes no part in the drawing; AiPresetText joins it to the prompt
// when a preset is chosen.
void DrawAiButton(App& app, const std::string& key, const std::string& context, bool sameLine) {
  if (app.settings.ai_account.empty()) return;
  if (sameLine) ImGui::SameLine();
  // OpenPopup and BeginPopup hash the popup's name with the id stack, so both must run inside this
  // scope or the popup would never show.
  ImGui::PushID(key.c_str());
  if (ui::ViewSmallButton("AI")) ImGui::OpenPopup("##aipresets");
  TooltipIfHovered("Ask the AI assistant to do something here (Window > AI assistant).");
  if (ImGui::BeginPopup("##aipresets", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextDisabled("Ask the assistant:");
    for (const AiPreset& preset : AiPresets(key)) {
      if (ImGui::Selectable(preset.label.c_str()))
        app.online->AiAsk(AiPresetText(preset.prompt, context), preset.groups, preset.withPicture);
      TooltipIfHovered(preset.prompt.c_str());
    }
    ImGui::Separator();
    if (ImGui::Selectable("Something else...")) {
      app.online->assistant.windowShown = true;
      // Text typed earlier is dropped, and no request is sent.
      app.online->assistant.input.fill('\0');
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

}  // namespace qrl
