#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// What a plugin panel's `ui` functions draw with. The window side implements
// it once on Dear ImGui (panels/plugins/imgui_plugin_ui.h); tests implement it
// to script a panel frame by frame. Values marked in/out belong to the caller:
// the widget shows them and may replace them. Texts are UTF-8.
class PluginUi {
 public:
  virtual ~PluginUi() = default;
  virtual void Text(const std::string& text) = 0;
  // True when pressed this frame.
  virtual bool Button(const std::string& label) = 0;
  // The others: true when the value changed this frame.
  virtual bool Checkbox(const std::string& label, bool& value) = 0;
  virtual bool Slider(const std::string& label, double& value, double min, double max, bool integer) = 0;
  virtual bool Colour(const std::string& label, int32_t& index) = 0;
  // index counts from 0.
  virtual bool Choice(const std::string& label, int32_t& index, const std::vector<std::string>& choices) = 0;
  virtual bool Input(const std::string& label, std::string& value) = 0;
  virtual void Separator() = 0;
  virtual void SameLine() = 0;
};

}  // namespace qrl
