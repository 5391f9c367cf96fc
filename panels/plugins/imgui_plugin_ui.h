#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/plugin_ui.h"

namespace qrl {

class Document;

// A plugin panel's widgets on Dear ImGui: one object for one draw of one
// panel. Each widget that keeps state opens an ID scope numbered by its place
// among them, so two widgets with one label stay apart.
class ImGuiPluginUi : public PluginUi {
 public:
  ImGuiPluginUi(const Document* document, float scale) : document_(document), scale_(scale) {}
  void Text(const std::string& text) override;
  bool Button(const std::string& label) override;
  bool Checkbox(const std::string& label, bool& value) override;
  bool Slider(const std::string& label, double& value, double min, double max, bool integer) override;
  bool Colour(const std::string& label, int32_t& index) override;
  bool Choice(const std::string& label, int32_t& index, const std::vector<std::string>& choices) override;
  bool Input(const std::string& label, std::string& value) override;
  void Separator() override;
  void SameLine() override;

 private:
  void Width() const;
  const Document* document_;
  float scale_;
  int32_t nextId_ = 0;
};

// Picks a colour number from the first palette of `document` (0 to 255
// without one): a swatch that opens a grid of the palette's colours, and the
// number beside it. True on the frame a colour was picked.
bool ColourNumberPicker(const char* label, int32_t& index, const Document* document, float scale);

// A whole-number slider over doubles, as plugin settings keep them: the value
// rounded half away from zero, the range's fractions dropped.
bool WholeNumberSlider(const char* label, double& value, double min, double max);
// A choice list over a 0-based index, clamped into the choices first.
bool ChoiceCombo(const char* label, int32_t& index, const std::vector<std::string>& choices);

}  // namespace qrl
