// The small "AI" button that panels carry, with its popup of the panel's
// preset requests.
#include <imgui.h>

#include "app/app.h"
#include "app/online/online_module.h"
#include "app/widgets.h"

namespace qrl {

void App::DrawAiButton(const std::string& key, const std::string& context, bool sameLine) {
  if (settings.ai_account.empty()) return;
  if (sameLine) ImGui::SameLine();
  ImGui::PushID(key.c_str());
  if (ImGui::SmallButton("AI")) ImGui::OpenPopup("##aipresets");
  TooltipIfHovered("Ask the AI assistant to do something here (Window > AI assistant).");
  if (ImGui::BeginPopup("##aipresets", ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                           ImGuiWindowFlags_NoSavedSettings)) {
    ImGui::TextDisabled("Ask the assistant:");
    for (const AiPreset& preset : AiPresets(key)) {
      if (ImGui::Selectable(preset.label.c_str()))
        AiAsk(AiPresetText(preset.prompt, context), preset.groups, preset.withPicture);
      TooltipIfHovered(preset.prompt.c_str());
    }
    ImGui::Separator();
    if (ImGui::Selectable("Something else...")) {
      online->assistant.windowShown = true;
      online->assistant.input.fill('\0');
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

}  // namespace qrl
