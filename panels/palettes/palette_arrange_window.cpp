// The Palette window's "Arrange..." popup and "Colour-blind check" section:
// they draw what app/palettes/palette_arrange.cpp works out and call its steps.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/palettes/palette_module.h"
#include "app/palettes/palette_arrange.h"
#include "app/widgets.h"
#include "app/palettes/palette_panel.h"
#include "panels/action_items.h"
#include "panels/palettes/palette_sections.h"
#include "panels/shell/window_parts.h"

namespace qrl {

namespace {

// palette.sort's words for the sort kinds, in ColourSortKind's order.
constexpr const char* kSortWords[] = {"hue", "brightness", "saturation", "most_used"};

}  // namespace

// The button and popup share one call, and the popup is rebuilt on every frame it stays open.
// Labels and enabled flags come from a single ArrangeMenu, while each item only carries the text
// of a command, so no palette edit is made in this function itself.
void DrawArrangePopup(App& app, Document& document, int32_t paletteIndex) {
  (void)document;  // the items work on the active canvas, which shows it
  if (ui::ViewSmallButton("Arrange...")) ImGui::OpenPopup("arrange");
  TooltipIfHovered("Sort, swap, gather or remove colours. The pixels follow, so the picture looks the same.");
  // While the popup is closed BeginPopup returns false and EndPopup must not be called, so this
  // returns at once. It also means MakeArrangeMenu runs only while the popup is open.
  if (!ImGui::BeginPopup("arrange")) return;
  const ArrangeMenu m = app.palettes->MakeArrangeMenu();
  ImGui::TextDisabled("%s", m.sortHeading.c_str());
  ImGui::Separator();
  // The enum's value indexes kSortWords, so a new or moved kind needs its word in the same place
  // there. With Hue, set 0 and a range of 2 to 9, the item's command reads "palette.sort by=hue
  // set=0 left=2 right=9".
  for (ColourSortKind kind : {ColourSortKind::Hue, ColourSortKind::Brightness, ColourSortKind::Saturation,
                              ColourSortKind::MostUsed})
    ui::CommandMenuItem(app, ColourSortName(kind),
                        std::string("palette.sort by=") + kSortWords[int32_t(kind)] + " set=" +
                            std::to_string(paletteIndex) + " left=" + std::to_string(m.left) +
                            " right=" + std::to_string(m.right));
  ImGui::TextDisabled("Pick left and right colours first to sort just that range.");
  ImGui::TextDisabled("Colours");
  ImGui::Separator();
  ui::CommandMenuItem(app, m.swapLabel.c_str(),
                      "palette.swap left=" + std::to_string(m.left) + " right=" + std::to_string(m.right), nullptr,
                      false, m.canSwap);
  ui::CommandMenuItem(app, m.gatherLabel.c_str(), "palette.gather", nullptr, false, m.canGather);
  ui::CommandMenuItem(app, m.removeLabel.c_str(), "palette.remove_unused", nullptr, false, m.canRemove);
  // The command names the state to go to, not a flip: while the marks are on, the item sends
  // on=false.
  const bool marked = app.palettes->palettePanel.markUnused;
  ui::CommandMenuItem(app, "Mark unused colours",
                      std::string("view.toggle what=unused_colours on=") + (marked ? "false" : "true"), nullptr,
                      marked);
  ImGui::EndPopup();
}

void DrawColourBlindCheck(App& app, Session& session, int32_t paletteIndex) {
  ColourBlindCheck& check = app.palettes->palettePanel.colourBlind;
  // This applies to the next item only, so it has to stay directly before the header.
  if (app.palettes->palettePanel.openSections) ImGui::SetNextItemOpen(true);
  if (!ImGui::CollapsingHeader("Colour-blind check")) return;
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##cvd", ColourVisionName(check.checked))) {
    for (ColourVision v : {ColourVision::Protanopia, ColourVision::Deuteranopia, ColourVision::Tritanopia,
                           ColourVision::Monochrome})
      if (ImGui::Selectable(ColourVisionName(v), v == check.checked)) check.checked = v;
    ImGui::EndCombo();
  }
  // A local copy goes through PressSeeColoursAs and its value ends up in the button's command,
  // while the label is made from the setting in force. The setting itself is not assigned here;
  // that is left to the command.
  int32_t vision = app.canvases->colourVision;
  PressSeeColoursAs(vision, check);
  ui::CommandSmallButton(app, SeeColoursAsLabel(app.canvases->colourVision, check).c_str(),
                         "view.set what=vision value=" + std::to_string(vision));
  TooltipIfHovered(
      "View > See colours as: every canvas, map and tile set drawn as with this colour vision (display only).\n"
      "This check lists the colours the picture uses that would look alike; clicking a pair makes them the\n"
      "left and right colours, to change one.");
  // Everything below reads the session's document, so a session without one gets a note and leaves
  // here.
  if (!session.document) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled("A tile map's colours are its tile set's: check them with the tile set in front.");
    ImGui::PopTextWrapPos();
    return;
  }
  // The list is held by reference, not copied, so nothing in the loop below may rebuild it.
  const std::vector<LookAlikePair>& pairs = LookAlikePairsFor(check, session, paletteIndex);
  const Document& d = *session.document;
  // An index past the end shows the last palette: 5 with three palettes reads palette 2.
  const std::vector<Rgb>& colours =
      d.palettes[size_t(std::clamp(paletteIndex, 0, int32_t(d.palettes.size()) - 1))].colours;
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled("%s", LookAlikeSummary(pairs.size()).c_str());
  ImGui::PopTextWrapPos();
  const float f = ImGui::GetFontSize();
  // At most 12 rows are drawn, though the summary above is given the full number of pairs.
  for (size_t i = 0; i < pairs.size() && i < 12; ++i) {
    const LookAlikePair& pair = pairs[i];
    ImGui::PushID(int(i));
    // The place is taken before the Selectable, which moves the cursor on. The row's text starts
    // with spaces to leave room for two swatches, which are drawn afterwards so that the row's
    // highlight does not cover them.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    char row[128];
    std::snprintf(row, sizeof row, "      %d and %d: %.1f apart (normally %.0f)", pair.first, pair.second,
                  pair.seenDifference, pair.normalDifference);
    if (ImGui::Selectable(row)) ChooseLookAlikePair(app.strokes->tools, pair);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A colour number beyond this palette gets no swatch instead of reading past the end; the row
    // itself stays and can still be clicked.
    if (size_t(pair.first) < colours.size())
      draw->AddRectFilled(ImVec2(at.x, at.y + 1), ImVec2(at.x + f - 2, at.y + f - 1),
                          PackedColour(colours[size_t(pair.first)]));
    if (size_t(pair.second) < colours.size())
      draw->AddRectFilled(ImVec2(at.x + f, at.y + 1), ImVec2(at.x + 2 * f - 2, at.y + f - 1),
                          PackedColour(colours[size_t(pair.second)]));
    ImGui::PopID();
  }
}

}  // namespace qrl
