// The Filter window: the kind's controls, the amount and the fit back to the
// palette, the preview's state and Apply / Reset / Cancel. What the choices
// do is in app/filters/filter_window.cpp, the preview in app/filters/filter_preview.cpp and
// Apply in app/filters/filter_apply.cpp.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_window.h"
#include "app/widgets.h"
#include "panels/filters/filter_controls.h"
#include "panels/filters/filter_windows.h"
#include "app/module.h"
#include "app/module_host.h"
#include "panels/action_items.h"

namespace qrl {

namespace {

// A slider showing a 0..1 value as 0..100 per cent.
bool PercentSlider(const char* label, float& value) {
  float percent = value * 100.0f;
  // ImGuiSliderFlags_AlwaysClamp also limits numbers typed in with Ctrl+click, so 250 becomes 100
  // and is stored as 1.0. Without a change the function returns before the division, which keeps
  // value free of rounding drift.
  if (!ImGui::SliderFloat(label, &percent, 0.0f, 100.0f, "%.0f%%", ImGuiSliderFlags_AlwaysClamp)) return false;
  value = percent / 100.0f;
  return true;
}

void MixSlider(float width, FilterSettings& s) {
  ImGui::SetNextItemWidth(width);
  PercentSlider("Mix", s.mix);
  TooltipIfHovered("How much of the filter: 0% is the original.");
}

// The colour range checkbox with its "Left to right colour" button.
void RangeChoice(const char* format, FilterSettings& s, const PaintTools& tools) {
  // The ends may be stored in either order: first 20 and last 5 read "5 to 20", while s keeps them
  // as they are. format must take exactly two ints.
  char label[64];
  std::snprintf(label, sizeof label, format, std::min(s.first, s.last), std::max(s.first, s.last));
  ImGui::Checkbox(label, &s.range);
  // On the same line when it fits in the window's fixed width, else below.
  const char* button = "Left to right colour";
  const ImGuiStyle& style = ImGui::GetStyle();
  // The room needed is the gap, the text and the padding on both sides. After the checkbox the
  // cursor is already on the next line, so the available width is a full line and the checkbox's
  // own width has to be taken off it.
  const float needed = style.ItemSpacing.x + ImGui::CalcTextSize(button).x + 2 * style.FramePadding.x;
  if (ImGui::GetContentRegionAvail().x - ImGui::GetItemRectSize().x >= needed) ImGui::SameLine();
  // The filter window's own settings, applied only by its Apply.
  if (ui::ViewSmallButton(button)) UseDrawingColourRange(s, tools.leftColour, tools.rightColour);
}

// The Filter window at the interface time `now` (the progress bar's sweep).
void DrawFilterWindowOf(App& app, double now) {
  FilterWindowState& f = app.filtering->state;
  if (!f.filterOpen) return;
  Session* session = f.filterSession;
  // The order of these tests matters: the session pointer is kept between frames, so it is looked
  // up among the open sessions before anything is read through it.
  if (!FilterSessionIsOpen(*app.filtering, session) || !session->document || !session->Kind().Has(ContentPart::Pixels)) {
    app.filtering->CloseFilterWindow();
    return;
  }
  Document& d = *session->document;
  FilterSettings& s = f.filterSettings;
  const float scale = app.shell.dpiScale;

  char title[96];
  // ImGui makes the window's id from "###filter" alone, so the title can change with the filter
  // while it stays the same window in the same place.
  std::snprintf(title, sizeof title, "%s###filter", FilterName(s.kind));
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.62f, viewport->WorkPos.y + 80 * scale),
                          ImGuiCond_Appearing);
  // A fixed width; the height follows the contents, but no further than the
  // screen goes below the window's top (past that, it scrolls).
  float top = viewport->WorkPos.y + 80 * scale;
  // WasActive means the window was drawn in the last frame, so its real top is used even after a
  // drag. Otherwise it is about to appear at the default place and the old position must not
  // count.
  if (const ImGuiWindow* shown = ImGui::FindWindowByName(title); shown && shown->WasActive) top = shown->Pos.y;
  // With a work area from 0 to 800 and the top at 80, 720 pixels are left at scale 1. The lower
  // limit of 160 keeps a window dragged near the bottom usable.
  const float room = std::max(160 * scale, viewport->WorkPos.y + viewport->WorkSize.y - top);
  ImGui::SetNextWindowSizeConstraints(ImVec2(340 * scale, 0), ImVec2(340 * scale, room));
  // A one-time request: it has to be used before Begin, since it acts on the next window, and
  // cleared, or the window would take the focus back every frame.
  if (f.focusRequest) {
    ImGui::SetNextWindowFocus();
    f.focusRequest = false;
  }
  bool open = true;
  const bool visible = ImGui::Begin(title, &open,
                                    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize |
                                        ImGuiWindowFlags_NoSavedSettings);
  f.shownBefore = true;
  // End is due even when Begin returns false. The close button still counts here, but the preview
  // is not updated in such a frame.
  if (!visible) {
    ImGui::End();
    if (!open) app.filtering->CloseFilterWindow();
    return;
  }

  const bool palettePicture = !d.IsTrueColour();
  if (palettePicture && FilterIsColourOnly(s.kind)) {
    ImGui::TextUnformatted("Apply to:");
    ImGui::SameLine();
    bool restart = false;
    if (ImGui::RadioButton("the palette", f.filterToPalette)) {
      f.filterToPalette = true;
      restart = true;
    }
    TooltipIfHovered(
        "Change the palette's colours: instant and lossless, as retro machines did it (fades, night versions).\n"
        "Every pixel keeps its colour number. Snapped to the machine's colours.");
    ImGui::SameLine();
    if (ImGui::RadioButton("the pixels", !f.filterToPalette)) {
      f.filterToPalette = false;
      restart = true;
    }
    TooltipIfHovered("Change the pixels, fitted back to the palette (needed to change only some pixels of a colour).");
    // What was previewed for one target does not fit the other, so the key, the preview palette
    // and the document's preview are dropped together. UpdateFilterPreview runs further down in
    // the same frame.
    if (restart) {
      f.previewKey = 0;
      f.previewPalette.clear();
      d.ClearPreview();
    }
  }
  const Layer* layer = d.ActiveLayer();
  ImGui::TextDisabled("On \"%s\"%s", layer ? layer->name.c_str() : "",
                      session->selection.Empty() ? "" : ", inside the selection");
  ImGui::Separator();

  // The general controls are drawn just for the kinds that DrawLevelsCurves does not handle
  // itself.
  if (!DrawLevelsCurves(app, s, d)) DrawFilterKindControls(app, s, d);

  const float sliderWidth = ImGui::GetContentRegionAvail().x * 0.62f;
  if (FilterShowsAmount(s.kind)) {
    if (!FilterNeedsFit(*app.filtering)) {
      SeparatorWithText("Amount");
      MixSlider(sliderWidth, s);
      if (app.filtering->FilterTargetsPalette()) RangeChoice("Only palette colours %d to %d", s, app.strokes->tools);
    } else {
      SeparatorWithText("Fitting to the palette");
      static const char* const kDithers[] = {"No dithering", "Ordered (Bayer)", "Floyd-Steinberg", "Atkinson"};
      ImGui::SetNextItemWidth(sliderWidth);
      // The value indexes the four names below, so it is brought into range first; a stored 7
      // becomes 3, in the settings too.
      s.dither = std::clamp(s.dither, 0, 3);
      ImGui::Combo("Dither", &s.dither, kDithers, 4);
      if (s.dither != 0) {
        ImGui::SetNextItemWidth(sliderWidth);
        PercentSlider("Strength", s.strength);
      }
      RangeChoice("Only colours %d to %d", s, app.strokes->tools);
      MixSlider(sliderWidth, s);
    }
  }
  ImGui::Separator();

  if (ui::ViewSmallButton("Save as recipe...")) {
    // The popup is opened by DrawRecipePopup, outside this window, because ImGui ties a popup's id
    // to the window that opens it.
    f.recipePopupRequested = true;
    // Filling with zeros and copying one byte less than the size keeps the name terminated, even
    // if it is cut.
    f.recipeName.fill(0);
    std::strncpy(f.recipeName.data(), FilterName(s.kind), f.recipeName.size() - 1);
  }
  TooltipIfHovered("Keep these settings under a name: Image > Recipes applies them again.");
  ui::ViewButton("Show original");  // held: the preview shows the picture as it is
  // This asks about the last item drawn, so it must directly follow the button. It turns false
  // again in the frame the button is let go.
  f.filterShowOriginal = ImGui::IsItemActive();
  TooltipIfHovered("Hold to compare with the image as it is.");
  bool working = false;
  const std::string state = FilterPreviewStateText(*app.filtering, working);
  if (working) {
    ImGui::SameLine();
    // A sweep rather than measured progress: it runs from 0 to 1 in 4/3 of a second, so now = 2
    // gives 0.5.
    const float phase = float(std::fmod(now * 0.75, 1.0));
    ImGui::ProgressBar(phase, ImVec2(-FLT_MIN, 0), state.c_str());
  } else {
    // Beside the button when it fits there, else wrapped below it.
    SameLineIfFits(std::min(ImGui::CalcTextSize(state.c_str()).x, ImGui::GetContentRegionAvail().x));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("%s", state.c_str());
    ImGui::PopTextWrapPos();
  }

  // Set before the preview update, so that the update sees this frame's state. The buttons below
  // are drawn later, so a Reset reaches the preview in the next frame.
  f.controlHeld = ImGui::IsAnyItemActive();
  app.filtering->UpdateFilterPreview();

  const ImVec2 button(90 * scale, 0);
  ImGui::BeginDisabled(f.previewTask != nullptr);
  bool apply = ImGui::Button("Apply", button);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui::ViewButton("Reset", button)) ResetFilterSettings(s);  // the window's settings, not the picture
  ImGui::SameLine();
  bool cancel = ui::ViewButton("Cancel", button);
  // While a control is being edited, Enter and Escape belong to it: they end the typing and must
  // not apply or close the filter as well.
  if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive()) {
    apply = apply || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
    cancel = cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  }
  ImGui::End();

  // Acted on after End, when the window's state is no longer being read. Apply wins if both were
  // asked for in one frame.
  if (apply)
    app.filtering->ApplyCurrentFilter();
  else if (cancel || !open)
    app.filtering->CloseFilterWindow();
}

}  // namespace

void filter_windows::DrawFilterWindow(App& app) { DrawFilterWindowOf(app, ModuleHost::Of(app).Context().UiTime()); }

}  // namespace qrl
