// The palette file buttons of the Palette window, the Palette library window
// with its preview on the canvas, and the Colour depth section with its
// editor (also the colour part of the machine editor).
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/palettes/palette_module.h"
#include "app/files/file_types.h"
#include "app/widgets.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "document/palette_edit.h"
#include "document/palette_files.h"
#include "document/palette_use.h"
#include "formats/palette_colours.h"
#include "machines/colour_depth.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "app/palettes/palette_panel.h"
#include "panels/palettes/palette_sections.h"
#include "panels/shell/window_parts.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {

namespace {

// Gives 0 without a view or session, and otherwise pulls the view's set into range: set 4 of three
// palettes becomes 2. The inner max keeps the upper bound from falling to -1 when there are no
// palettes, so 0 does not prove that a palette exists.
int32_t ShownPaletteOf(const View* view) {
  if (!view || !view->session) return 0;
  return std::clamp(view->paletteSet, 0, std::max(0, int32_t(view->session->Head().palettes.size()) - 1));
}

}  // namespace

// Loading and saving go out as commands, but the Library button only sets flags in the shared
// PalettePanel, which DrawPaletteLibrary acts on when it next runs.
void DrawPaletteFileButtons(App& app, Document& document, int32_t paletteIndex) {
  // palette.load and palette.save, asking for the file.
  ui::InvokeSmallButton(app, "Load...", "palette.load");
  TooltipIfHovered("JASC .pal, GIMP .gpl, Lospec .hex, Adobe .act, Next .pal, or the colours of a PNG.\nReplaces "
                   "colours from colour 0; undo puts them back.");
  SameLineIfFits(ButtonWidth("Save..."));
  // The clamp needs at least one palette, since its upper bound would otherwise be -1, so Save is
  // left out when there are none.
  if (!document.palettes.empty())
    ui::InvokeSmallButton(app, "Save...",
                          "palette.save set=" +
                              std::to_string(std::clamp(paletteIndex, 0, int32_t(document.palettes.size()) - 1)));
  SameLineIfFits(ButtonWidth("Library..."));
  if (ui::ViewSmallButton("Library...")) {
    // The first flag keeps the window open; the second asks for one read of the library folder.
    // Pressing the button while the window is already open therefore reads the folder again.
    app.palettes->palettePanel.libraryShown = true;
    app.palettes->palettePanel.readLibrary = true;
  }
  TooltipIfHovered("Built-in palettes (PICO-8, Lumenward, machines' own colours...) and your own.");
  SameLineIfFits(ButtonWidth("Arrange..."));
  DrawArrangePopup(app, document, paletteIndex);
}

// The window works from the PalettePanel: it lists built-in and own palettes as one run, shows the
// chosen one's swatches and offers commands to use it. Last of all it fills in the preview for the
// active view.
void DrawPaletteLibrary(App& app) {
  PalettePanel& panel = app.palettes->palettePanel;
  // The preview is dropped at the start of each call and set again only at the very end. Closing
  // or collapsing the window, or unticking the box, thus ends the preview with nothing to undo,
  // and no early return can leave an old one behind.
  panel.preview.clear();
  panel.previewView = nullptr;
  if (!panel.libraryShown) return;
  // The folder is read once per request and not on every frame, so the flag is cleared here.
  if (panel.readLibrary) {
    panel.readLibrary = false;
    panel.yours = ReadPaletteLibrary(app.palettes->PaletteLibraryFolder());
  }
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(620 * scale, 440 * scale), ImGuiCond_FirstUseEver);
  // Unlike a popup, a window needs its End even when Begin returns false, as it does when
  // collapsed.
  if (!ImGui::Begin("Palette library", &panel.libraryShown)) {
    ImGui::End();
    return;
  }
  const std::vector<PalettePreset>& builtIn = PalettePresets();
  // One index covers both lists, built-in first: with 10 built-in and 3 own palettes, 12 is the
  // last of the own ones. The clamp matters after a new read that finds fewer files. With no
  // entries at all, chosen is 0 and must not be looked up, which is what `any` guards below.
  const int32_t total = int32_t(builtIn.size() + panel.yours.size());
  panel.chosen = std::clamp(panel.chosen, 0, std::max(0, total - 1));
  const auto entry = [&](int32_t i) -> const PalettePreset& {
    return size_t(i) < builtIn.size() ? builtIn[size_t(i)] : panel.yours[size_t(i) - builtIn.size()];
  };
  const ImGuiStyle& style = ImGui::GetStyle();
  const float row = ImGui::GetFontSize() + 2 * style.FramePadding.y + style.ItemSpacing.y;
  ImGui::BeginChild("list", ImVec2(220 * scale, ImGui::GetContentRegionAvail().y - 1.2f * row), true);
  for (int32_t i = 0; i < total; ++i) {
    const PalettePreset& e = entry(i);
    // A heading is drawn wherever the group differs from the entry before, so entries of one group
    // must lie next to each other or the heading repeats.
    if (i == 0 || entry(i - 1).group != e.group) SeparatorWithText(e.group.c_str());
    char label[160];
    // The part after ## is not shown but keeps the ids apart when two palettes have the same name
    // and size.
    std::snprintf(label, sizeof label, "%s (%zu)##%d", e.name.c_str(), e.colours.size(), i);
    if (ImGui::Selectable(label, i == panel.chosen)) panel.chosen = i;
  }
  if (panel.yours.empty()) {
    SeparatorWithText("Yours");
    ImGui::TextUnformatted("None yet: \"Add this palette\"\nsaves the canvas's palette here.");
  }
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginGroup();
  const bool any = total > 0;
  // Tested from left to right, so each pointer is known to be set before it is followed. The
  // preview at the end relies on this too when it dereferences the document.
  const bool enabled = app.workspace.activeView && app.workspace.activeView->session && app.workspace.activeView->session->document &&
                       app.workspace.activeView->session->Kind().Has(ContentPart::Pixels);
  if (any) {
    const PalettePreset& e = entry(panel.chosen);
    ImGui::TextUnformatted(e.name.c_str());
    ImGui::Text("%zu colours. %s", e.colours.size(), e.description.c_str());
    // The height leaves 3.4 rows free for the checkbox and buttons below, but never drops under
    // one row.
    ImGui::BeginChild("swatches", ImVec2(0, std::max(row, ImGui::GetContentRegionAvail().y - 3.4f * row)));
    const float side = 18 * scale, gap = 2 * scale;
    // The last square in a row needs no gap after it, so one gap is added to the width first: at
    // scale 1, 198 wide gives (198 + 2) / 20 = 10. At least 1 is kept because the count is divided
    // by below.
    const int32_t perRow = std::max(1, int32_t((ImGui::GetContentRegionAvail().x + gap) / (side + gap)));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < e.colours.size(); ++i) {
      const ImVec2 a(origin.x + float(int32_t(i) % perRow) * (side + gap),
                     origin.y + float(int32_t(i) / perRow) * (side + gap));
      const Rgb c = e.colours[i];
      draw->AddRectFilled(a, ImVec2(a.x + side, a.y + side), PackedColour(c));
      // The squares are plain drawing and not items, so the mouse is tested by hand; the window
      // test stops tooltips when something else lies on top.
      if (ImGui::IsMouseHoveringRect(a, ImVec2(a.x + side, a.y + side)) && ImGui::IsWindowHovered())
        ImGui::SetTooltip("%zu: #%02X%02X%02X", i, c.r, c.g, c.b);
    }
    // Rounds up so that a part-filled row counts: 33 colours at 10 a row give (33 + 9) / 10 = 4.
    const int32_t rows = (int32_t(e.colours.size()) + perRow - 1) / perRow;
    // Drawing through the draw list does not move the cursor, so this claims the space and lets
    // the child scroll over all the rows.
    ImGui::Dummy(ImVec2(float(perRow) * (side + gap), float(rows) * (side + gap)));
    ImGui::EndChild();
  }
  ImGui::Checkbox("Preview on the canvas", &panel.previewOnCanvas);
  TooltipIfHovered("Shows the picture in these colours straight away. Nothing changes until you choose Use.");
  ImGui::BeginDisabled(!enabled || !any);
  // With no entries the name stays empty, as entry() may only be called with an index below total.
  const std::string chosen = any ? entry(panel.chosen).name : std::string();
  ui::CommandButton(app, "Use", enabled && any ? cmd::FormatLine("palette.use", {{"name", chosen}}) : std::string());
  TooltipIfHovered("Replace the canvas's palette from colour 0 (snapped to the machine). Undo puts it back.");
  ImGui::SameLine();
  ui::CommandButton(app, "As a new palette set",
                    enabled && any ? cmd::FormatLine("palette.use", {{"as_set", "true"}, {"name", chosen}})
                                   : std::string());
  ImGui::SameLine();
  ui::CommandButton(app, "Add this canvas's palette", enabled ? "palette.to_library" : "");
  TooltipIfHovered("Save the palette this canvas shows into your library (as a GIMP .gpl file).");
  ImGui::EndDisabled();
  ImGui::EndGroup();
  ImGui::End();
  // libraryShown is tested again because the window's close button can clear it during this
  // frame's Begin.
  if (panel.libraryShown && panel.previewOnCanvas && enabled && any) {
    const Document& d = *app.workspace.activeView->session->document;
    panel.preview =
        FitColoursToDocument(d, ShownPaletteOf(app.workspace.activeView), entry(panel.chosen).colours, nullptr, nullptr);
    // Stored beside the colours to tell which view they were fitted for.
    panel.previewView = app.workspace.activeView;
  }
}

// The editor works on a copy of the profile, and the document's own is replaced through
// SetDocumentSystem only when the editor reports a change. The table choice is offered only if the
// profile has a table.
void DrawColourDepth(App& app, const SystemProfile& system) {
  if (app.palettes->palettePanel.openSections) ImGui::SetNextItemOpen(true);
  if (!ImGui::CollapsingHeader("Colour depth")) return;
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted("What colours this image's machine can make. Change it to try out a different target: "
                         "colour editing, loading palettes and filters all snap to it.");
  ImGui::PopTextWrapPos();
  SystemProfile copy = system;
  if (DrawColourDepthEditor(copy, !system.table.empty(), app.shell.dpiScale))
    app.palettes->SetDocumentSystem(copy, app.palettes->palettePanel.snapAsDepthChanges, "Colour depth");
  ImGui::Checkbox("Snap the palette to it as it changes", &app.palettes->palettePanel.snapAsDepthChanges);
  ui::CommandSmallButton(app, "Snap the palette now", "palette.snap");
  TooltipIfHovered("Move every palette colour to the nearest colour this depth can make. Undo puts them back.");
}

// Edits the profile in place and returns whether it differs from how it came in. Choosing what was
// already set therefore counts as no change.
bool DrawColourDepthEditor(SystemProfile& system, bool allowTable, float scale) {
  const SystemProfile before = system;
  const float w = std::min(260 * scale, ImGui::GetContentRegionAvail().x);
  ImGui::SetNextItemWidth(w);
  if (ImGui::BeginCombo("##preset", "Start from a common one...")) {
    const auto& presets = ColourDepthPresets();
    for (size_t i = 0; i < presets.size(); ++i)
      if (ImGui::Selectable(presets[i].name)) ApplyColourDepthPreset(system, int32_t(i));
    ImGui::EndCombo();
  }
  // Switching the model leaves the numbers of the others alone, so going back finds them as they
  // were.
  if (ImGui::RadioButton("Levels per gun (RGB)", system.model == ColourModel::Bits)) system.model = ColourModel::Bits;
  TooltipIfHovered("Each of red, green and blue has a number of bits: the machine can make any mix of those levels.");
  if (ImGui::RadioButton("Hue, saturation and brightness steps", system.model == ColourModel::Hsv))
    system.model = ColourModel::Hsv;
  TooltipIfHovered("For machines that make colours from a hue and a luminance (Atari 8-bit, some consoles):\nso "
                   "many hues round the wheel, saturation levels up to a top saturation, and brightness levels.");
  // allowTable is tested first, so without it the button is not drawn at all.
  if (allowTable && ImGui::RadioButton("A fixed table of colours", system.model == ColourModel::Table))
    system.model = ColourModel::Table;
  // Makes the limits hold for typed numbers as well as for dragging.
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  if (system.model == ColourModel::Bits) {
    // Zero in all three gun fields means that the shared `bits` applies.
    bool same = system.redBits <= 0 && system.greenBits <= 0 && system.blueBits <= 0;
    if (ImGui::Checkbox("Same bits for every gun", &same)) {
      // Ticking the box takes the red count as the shared one: 5, 6, 5 becomes bits 5 with the
      // guns at 0. Unticking copies the shared count out, so bits 4 becomes 4, 4, 4 and the
      // colours stay the same until a slider moves.
      if (system.redBits > 0) system.bits = system.redBits;
      const int32_t gun = same ? 0 : system.bits;
      system.redBits = system.greenBits = system.blueBits = gun;
    }
    if (same) {
      int32_t bits = system.redBits > 0 ? system.redBits : system.bits;
      ImGui::SetNextItemWidth(w);
      if (ImGui::SliderInt("Bits per gun", &bits, kGunBitsRange.low, kGunBitsRange.high, "%d", clamp)) {
        system.bits = bits;
        system.redBits = system.greenBits = system.blueBits = 0;
      }
    } else {
      int32_t guns[3] = {system.RedBits(), system.GreenBits(), system.BlueBits()};
      const char* names[3] = {"Red bits", "Green bits", "Blue bits"};
      bool changed = false;
      for (int k = 0; k < 3; ++k) {
        ImGui::SetNextItemWidth(w);
        // The |= does not short-circuit, so the remaining sliders are still drawn after one has
        // changed.
        changed |= ImGui::SliderInt(names[k], &guns[k], kGunBitsRange.low, kGunBitsRange.high, "%d", clamp);
      }
      if (changed) {
        system.redBits = guns[0];
        system.greenBits = guns[1];
        system.blueBits = guns[2];
        // The shared count follows the largest gun, so 5, 6, 5 stores 6.
        system.bits = std::max({guns[0], guns[1], guns[2]});
      }
    }
  } else if (system.model == ColourModel::Hsv) {
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("Hues", &system.hues, kHueRange.low, kHueRange.high, "%d", clamp);
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("Saturation levels", &system.saturations, kSaturationRange.low, kSaturationRange.high, "%d",
                     clamp);
    // Kept as a fraction but shown as a percentage, 0.55 as 55. It is written back only when the
    // slider moves, so that rounding on the way there and back cannot pass for an edit.
    float top = system.topSaturation * 100;
    ImGui::SetNextItemWidth(w);
    if (ImGui::SliderFloat("Top saturation", &top, 0, 100, "%.0f%%", clamp)) system.topSaturation = top / 100;
    TooltipIfHovered("Hue / luminance machines are rarely fully saturated: around 50-60% looks like the real thing.");
    ImGui::SetNextItemWidth(w);
    ImGui::SliderInt("Brightness levels", &system.brightnesses, kBrightnessRange.low, kBrightnessRange.high, "%d",
                     clamp);
  }
  if (system.model != ColourModel::Table) ImGui::TextUnformatted(system.DescribeColours().c_str());
  // Comparing whole profiles covers the presets, buttons and sliders alike, so a new control needs
  // no change flag of its own as long as the comparison includes its field.
  return !(system == before);
}

}  // namespace qrl
