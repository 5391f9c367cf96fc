// The adjustment section of the Layers window: the controls of the active
// adjustment layer's filter, each change one merged "Adjust" step.
#include <imgui.h>

#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "filters/cube_lut.h"
#include "panels/layers/layers_windows.h"
#include "app/picture/picture_module.h"
#include "panels/action_items.h"
#include "panels/filters/filter_controls.h"

namespace qrl {
namespace {

// One slider of a kind's table: the field it edits, its range, format and key.
struct AdjustSlider {
  // Null in the unused slots of a row, which is where the drawing loop stops.
  const char* label;
  char field;  // 'a', 'b', 'c' (floats) or 'n' (whole number)
  // The limits bind typed values as well as drags, since the sliders are drawn with AlwaysClamp.
  // For field 'n' they are cast to int.
  float min, max;
  const char* format;
};

struct KindControls {
  int32_t kind;
  // A kind with fewer than four sliders leaves the rest zero-filled, so their labels are null. A
  // row of four ends with the array itself.
  AdjustSlider sliders[4];
};

// The first number of a row is matched against the layer's `kind`; a kind without a row gets no
// sliders from this table. Each format must suit its field, %d for 'n' and a float format for the
// letters, because it is handed to Dear ImGui as it stands.
const KindControls kControls[] = {
    {0, {{"Brightness", 'a', -100, 100, "%.0f"}, {"Contrast", 'b', -100, 100, "%.0f"}, {"Gamma", 'c', 0.2f, 5, "%.2f"}}},
    {1, {{"Hue", 'a', -180, 180, "%.0f"}, {"Saturation", 'b', -100, 100, "%.0f"}, {"Lightness", 'c', -100, 100, "%.0f"}}},
    {2, {{"Red", 'a', -100, 100, "%.0f"}, {"Green", 'b', -100, 100, "%.0f"}, {"Blue", 'c', -100, 100, "%.0f"}}},
    {3, {{"Levels", 'n', 2, 16, "%d"}}},
    {21, {{"Exposure", 'a', -4, 4, "%+.2f stops"}}},
    {22, {{"Temperature", 'a', -100, 100, "%.0f"}, {"Tint", 'b', -100, 100, "%.0f"}}},
    {23, {{"Vibrance", 'a', -100, 100, "%.0f"}, {"Saturation", 'b', -100, 100, "%.0f"}}},
    {24, {{"Shadows", 'a', 0, 100, "%.0f"}, {"Highlights", 'b', 0, 100, "%.0f"}}},
    {25,
     {{"Shadow hue", 'a', 0, 360, "%.0f degrees"},
      {"Highlight hue", 'b', 0, 360, "%.0f degrees"},
      {"Balance", 'c', -100, 100, "%.0f"},
      {"Strength", 'n', 0, 100, "%d"}}},
    {26, {{"Strength", 'a', 0, 100, "%.0f%%"}}},
    {27,
     {{"Dark hue", 'a', 0, 360, "%.0f degrees"},
      {"Light hue", 'b', 0, 360, "%.0f degrees"},
      {"Saturation", 'c', 0, 100, "%.0f%%"}}},
    {28, {{"Hue", 'a', -60, 60, "%.0f degrees"}, {"Saturation", 'b', -100, 100, "%.0f"}, {"Lightness", 'c', -100, 100, "%.0f"}}},
    {29, {{"Strength", 'a', 0, 100, "%.0f%%"}}},
    {38, {{"Contrast", 'a', 0, 100, "%.0f"}, {"Saturation", 'b', 0, 100, "%.0f"}, {"De-mud", 'c', 0, 100, "%.0f"}}},
};

// Any letter but 'a' and 'b' gives c, so 'n' has to be handled before the call. The pointer leads
// into `s` and is good only as long as `s` is.
float* FloatField(FilterSettings& s, char field) {
  return field == 'a' ? &s.a : field == 'b' ? &s.b : &s.c;
}

}  // namespace

// Reads the layer's settings again by index for each control, so a later control starts from the
// values as they stand at that moment, not from those at the top of the section. Nothing is drawn
// without an active layer.
void layers_windows::DrawAdjustmentSection(App& app, Session& session) {
  Document& d = *session.document;
  const int32_t index = d.currentLayer;
  const Layer* layer = d.ActiveLayer();
  if (!layer) return;
  const FilterSettings& s = layer->adjustment;
  SeparatorWithText(FilterName(s.kind));
  ImGui::TextDisabled("Changes how the layers beneath look (their pixels stay as they are).");
  const float width = 0.55f * ImGui::GetContentRegionAvail().x;
  // The controls below change the filter through this, under one step label, and the key tells
  // them apart: the field's letter, "mix" or "controls". The .cube button runs a command line
  // instead.
  auto edit = [&](const char* key, const std::function<void(FilterSettings&)>& change) {
    app.picture->EditAdjust(session, index, "Adjust", key, change);
  };

  // These controls work on a whole FilterSettings, so they get a copy, and comparing it with the
  // layer's settings tells whether anything moved. The group makes them one item, so
  // IsItemDeactivated answers for whichever of them was let go.
  if (s.kind == int32_t(FilterKind::Levels) || s.kind == int32_t(FilterKind::Curves)) {
    FilterSettings copy = s;
    ImGui::BeginGroup();
    DrawLevelsCurves(app, copy, d);
    ImGui::EndGroup();
    const bool letGo = ImGui::IsItemDeactivated();
    const bool changed = !(copy == d.layers[size_t(index)].adjustment);
    if (changed) edit("controls", [&copy](FilterSettings& f) { f = copy; });
    // A drag merges into one step while it is held; a click, a choice or the
    // end of a drag closes the step, so the next change starts a new one.
    if (letGo || (changed && !ImGui::IsAnyItemActive())) session.undo.EndMerging();
  }
  if (s.kind == int32_t(FilterKind::ColourLookUp)) {
    ImGui::TextUnformatted(LutLabel(s).c_str());
    if (s.lutsize > 0) {
      ImGui::SameLine();
      ImGui::TextDisabled("(%d steps)", s.lutsize);
    }
    TooltipIfHovered("The table is kept in the picture: it still works if the .cube file moves.");
    // The line once the file is chosen.
    ui::CommandButton(app, "Choose another .cube file...", [&app, &d, index] {
      // The choice goes into a copy and reaches the layer through the command line. If no file is
      // chosen the line stays empty.
      FilterSettings copy = d.layers[size_t(index)].adjustment;
      if (!ChooseLutFile(*app.filtering, copy)) return std::string();
      return cmd::FormatLine("layer.adjustment_lut", {{"index", std::to_string(index)}, {"lut", copy.lut}});
    });
  }
  if (s.kind == int32_t(FilterKind::SelectiveColour)) {
    // Here `n` is the place in the list below: 0 is Reds, 5 is Magentas.
    int range = d.layers[size_t(index)].adjustment.n;
    ImGui::SetNextItemWidth(width);
    if (ImGui::Combo("Colours", &range, "Reds\0Yellows\0Greens\0Cyans\0Blues\0Magentas\0"))
      edit("", [range](FilterSettings& f) { f.n = range; });
  }
  for (const KindControls& k : kControls) {
    if (k.kind != d.layers[size_t(index)].adjustment.kind) continue;
    for (const AdjustSlider& slider : k.sliders) {
      if (!slider.label) break;
      const char key[2] = {slider.field, 0};
      ImGui::SetNextItemWidth(width);
      FilterSettings now = d.layers[size_t(index)].adjustment;
      if (slider.field == 'n') {
        int v = now.n;
        if (ImGui::SliderInt(slider.label, &v, int(slider.min), int(slider.max), slider.format,
                             ImGuiSliderFlags_AlwaysClamp))
          edit(key, [v](FilterSettings& f) { f.n = v; });
      } else {
        // `now` is a copy, so the slider moves a local value and the layer changes only through
        // edit().
        float v = *FloatField(now, slider.field);
        if (ImGui::SliderFloat(slider.label, &v, slider.min, slider.max, slider.format, ImGuiSliderFlags_AlwaysClamp))
          edit(key, [v, field = slider.field](FilterSettings& f) { *FloatField(f, field) = v; });
      }
    }
  }
  // Kept as a fraction and shown as a percentage: 0.25 is drawn as 25%, and a slider left at 40 is
  // stored as 0.4.
  float mix = d.layers[size_t(index)].adjustment.mix * 100;
  ImGui::SetNextItemWidth(width);
  if (ImGui::SliderFloat("Mix", &mix, 0, 100, "%.0f%%", ImGuiSliderFlags_AlwaysClamp))
    edit("mix", [mix](FilterSettings& f) { f.mix = mix / 100; });
  TooltipIfHovered("How much of the adjustment: 0% is none.");
  if (!d.IsTrueColour()) ImGui::TextDisabled("Palette picture: shown in the palette's nearest colours.");
}

}  // namespace qrl
