/*
 * Turns a plugin panel's widget calls into Dear ImGui widgets, and supplies the slider, choice
 * list and colour picker that can also be used outside a panel. Each state-keeping call first
 * takes the next number as its ID scope, then sets a width where the widget needs one, and hands
 * its value over by reference. The numbers come from the order of the calls, so a widget keeps its
 * identity between frames only while the same ones come before it.
 */
#include "panels/plugins/imgui_plugin_ui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/document.h"

namespace qrl {

namespace {

// Opens the ID scope of the next state-keeping widget.
struct IdScope {
  // Taking the number and pushing it are one step, and the destructor pops it, so a widget method
  // may return from anywhere and leave the ID stack balanced.
  explicit IdScope(int32_t& next) { ImGui::PushID(next++); }
  ~IdScope() { ImGui::PopID(); }
};

}  // namespace

bool WholeNumberSlider(const char* label, double& value, double min, double max) {
  // Clamped before the cast, because converting a double outside the int32 range is undefined. A
  // value of 2.5 becomes 3 and -2.5 becomes -3.
  int32_t v = int32_t(std::clamp(std::round(value), -2147483648.0, 2147483647.0));
  int32_t lo = int32_t(std::clamp(std::trunc(min), -2147483648.0, 2147483647.0));
  int32_t hi = int32_t(std::clamp(std::trunc(max), -2147483648.0, 2147483647.0));
  bool changed = ImGui::SliderScalar(label, ImGuiDataType_S32, &v, &lo, &hi, "%d");
  // Written back even when the slider wasn't touched: 2.6 becomes 3 on the first draw, with false
  // returned.
  value = double(v);
  return changed;
}

bool ChoiceCombo(const char* label, int32_t& index, const std::vector<std::string>& choices) {
  // With no choices the index is 0 and the preview is empty, so nothing is read from the vector.
  index = choices.empty() ? 0 : std::clamp(index, 0, int32_t(choices.size()) - 1);
  const char* preview = choices.empty() ? "" : choices[size_t(index)].c_str();
  bool changed = false;
  if (ImGui::BeginCombo(label, preview)) {
    for (size_t i = 0; i < choices.size(); ++i) {
      // Clicking the entry that is already chosen also counts as a change, with the same index.
      if (ImGui::Selectable(choices[i].c_str(), int32_t(i) == index)) {
        index = int32_t(i);
        changed = true;
      }
    }
    ImGui::EndCombo();
  }
  return changed;
}

bool ColourNumberPicker(const char* label, int32_t& index, const Document* document, float scale) {
  // Scopes "##swatch" and "##palette" by label, so several pickers in one window don't share a
  // popup. OpenPopup and BeginPopup must both run at this level of the ID stack to mean the same
  // popup.
  ImGui::PushID(label);
  const int32_t count = document ? document->PaletteSize() : 256;
  index = count > 0 ? std::clamp(index, 0, count - 1) : 0;
  auto colourOf = [&](int32_t n) {
    // The n >= count test covers an empty palette, where the index is 0 but there is no colour 0
    // to read.
    if (!document || n >= count) return ImVec4(0, 0, 0, 1);
    const Rgb c = document->palettes[0].colours[size_t(n)];
    return ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1);
  };
  const float h = ImGui::GetFrameHeight();
  if (ImGui::ColorButton("##swatch", colourOf(index), ImGuiColorEditFlags_NoTooltip, ImVec2(1.6f * h, h))) {
    ImGui::OpenPopup("##palette");
  }
  ImGui::SameLine();
  ImGui::Text("%s: %d", label, index);
  bool picked = false;
  if (ImGui::BeginPopup("##palette")) {
    // Without a picture there is no palette to show: the number alone counts.
    if (!document) ImGui::TextDisabled("No picture: colour numbers 0 to 255.");
    for (int32_t n = 0; document && n < count; ++n) {
      // Sixteen swatches to a row: 0, 16, 32 and so on start a new line.
      if (n % 16 != 0) ImGui::SameLine(0, 2 * scale);
      ImGui::PushID(n);
      if (ImGui::ColorButton("##c", colourOf(n), 0, ImVec2(16 * scale, 16 * scale))) {
        index = n;
        picked = true;
        ImGui::CloseCurrentPopup();
      }
      ImGui::PopID();
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return picked;
}

void ImGuiPluginUi::Width() const {
  // The width holds for the next item only, so this is called right before the widget. It leaves
  // 45 percent for the label: 200 units available give 110, while 100 give the minimum of 80 at
  // scale 1.
  ImGui::SetNextItemWidth(std::max(0.55f * ImGui::GetContentRegionAvail().x, 80 * scale_));
}

// Passed through "%s" so that a percent sign in a plugin's text isn't read as a format.
void ImGuiPluginUi::Text(const std::string& text) { ImGui::TextWrapped("%s", text.c_str()); }

bool ImGuiPluginUi::Button(const std::string& label) {
  IdScope id(nextId_);
  return ImGui::Button(label.c_str());
}

bool ImGuiPluginUi::Checkbox(const std::string& label, bool& value) {
  IdScope id(nextId_);
  return ImGui::Checkbox(label.c_str(), &value);
}

bool ImGuiPluginUi::Slider(const std::string& label, double& value, double min, double max, bool integer) {
  IdScope id(nextId_);
  Width();
  if (integer) return WholeNumberSlider(label.c_str(), value, min, max);
  // The slider works in float, and the result is written back even when unchanged, so a double of
  // 0.1 returns as about 0.100000001.
  float v = float(value), lo = float(min), hi = float(max);
  bool changed = ImGui::SliderScalar(label.c_str(), ImGuiDataType_Float, &v, &lo, &hi, "%.3f");
  value = double(v);
  return changed;
}

bool ImGuiPluginUi::Colour(const std::string& label, int32_t& index) {
  IdScope id(nextId_);
  return ColourNumberPicker(label.c_str(), index, document_, scale_);
}

bool ImGuiPluginUi::Choice(const std::string& label, int32_t& index, const std::vector<std::string>& choices) {
  IdScope id(nextId_);
  index = choices.empty() ? 0 : std::clamp(index, 0, int32_t(choices.size()) - 1);
  Width();
  return ChoiceCombo(label.c_str(), index, choices);
}

bool ImGuiPluginUi::Input(const std::string& label, std::string& value) {
  IdScope id(nextId_);
  char buffer[512];
  // At most 511 bytes are shown, leaving room for the closing zero. A longer value stays whole
  // until the user edits it, and is then replaced by the buffer's text.
  const size_t n = std::min(value.size(), sizeof buffer - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  Width();
  if (!ImGui::InputText(label.c_str(), buffer, sizeof buffer)) return false;
  value = buffer;
  return true;
}

void ImGuiPluginUi::Separator() { ImGui::Separator(); }
void ImGuiPluginUi::SameLine() { ImGui::SameLine(); }

}  // namespace qrl
