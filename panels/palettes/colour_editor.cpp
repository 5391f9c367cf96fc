// The colour editor of the Palette window (the machine's own steps, free HSV,
// a picker, every colour of a small machine, the hex field, copy and paste,
// ramps, the see-through colour and "Add colour"), and in its place for a
// true-colour picture the true-colour picker.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "document/palette_edit.h"
#include "document/palette_use.h"
#include "machines/colour_model.h"
#include "palette/colour_convert.h"
#include "palette/colour_text.h"
#include "app/palettes/palette_panel.h"
#include "panels/palettes/palette_sections.h"
#include "panels/shell/window_parts.h"
#include "panels/palettes/palette_windows.h"
#include "panels/action_items.h"

namespace qrl {
namespace {

// Releasing a slider or field ends the open merge: the next drag is a new step.
void EndMergeOnRelease(UndoStack& undo) {
  // IsItemDeactivated asks about the item submitted last, so this has to be called straight after
  // the slider or field it serves, with no other widget in between.
  if (ImGui::IsItemDeactivated()) undo.EndMerging();
}

// The outer frame sits one pixel outside the cell and is two thick. The inner one follows the
// cell's edge and is drawn second, so it lies on top where the two meet.
void FramedCell(ImDrawList* draw, ImVec2 a, ImVec2 b, ImU32 outer, ImU32 inner) {
  draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), outer, 0, 0, 2);
  draw->AddRect(a, b, inner, 0, 0, 1);
}

// What the parts of the colour editor read: the colour being edited and where
// it lives.
struct ColourEdit {
  // These are references into the App's own objects, so a ColourEdit is built afresh by
  // DrawColourEditor in each frame and must not outlive it.
  Document& document;
  Session& session;
  PalettePanel& panel;
  int32_t paletteIndex = 0;
  int32_t colours = 0;  // in the shown palette
  int32_t number = 0;   // the colour's number (256 on for the bank)
  bool bank = false;
  // A copy taken before any control is drawn: if one part changes the colour, the parts drawn
  // after it in the same frame still show the old one.
  Rgb colour;
  std::string key;  // the merge key of drags on this colour
  const SystemProfile& system;
  float scale = 1;

  // Returns the colour SetEditedColour hands back, which may differ from the one asked for.
  // DrawHsvTab keeps that result.
  Rgb Store(App& app, Rgb c, const std::string& mergeKey) const {
    return app.palettes->SetEditedColour(document, paletteIndex, number, c, mergeKey);
  }
  // Writes the entry exactly as given. The callers pass colours built from the machine's own
  // levels or taken from its table, so nothing is rounded here.
  void Set(App& app, const char* label, const std::string& mergeKey, Rgb c) const {
    app.palettes->EditPalette(label, mergeKey, [&](Document& d) { SetPaletteEntry(d, paletteIndex, number, c); });
  }
};

// The colour's swatch, its name and the machine's colours.
void DrawColourHeading(const ColourEdit& e) {
  char heading[48];
  // Bank colours keep their offset in the heading: slot 258 reads "Bank colour 258" and is entry 2
  // of the bank.
  std::snprintf(heading, sizeof heading, e.bank ? "Bank colour %d" : "Colour %d", e.number);
  SeparatorWithText(heading);
  const float swatch = 1.6f * ImGui::GetFrameHeight();
  const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + swatch, a.y + swatch);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, b, PackedColour(e.colour), 4);
  draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), 4);
  // Drawing through the draw list takes up no room in the layout. The Dummy claims the swatch's
  // square, so that SameLine puts the names beside it.
  ImGui::Dummy(ImVec2(swatch, swatch));
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::TextUnformatted(e.system.ColourName(e.colour).c_str());
  ImGui::TextDisabled("%s", e.system.DescribeColours().c_str());
  ImGui::EndGroup();
}

// The machine's own steps: a slider a gun for RGB bits, hue, saturation and
// brightness levels for HSV machines, the hardware colours for a table.
void DrawMachineTab(App& app, const ColourEdit& e) {
  const SystemProfile& system = e.system;
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  if (system.model == ColourModel::Bits) {
    const int32_t bits[3] = {system.RedBits(), system.GreenBits(), system.BlueBits()};
    const uint8_t guns[3] = {e.colour.r, e.colour.g, e.colour.b};
    const char* formats[3] = {"Red %d", "Green %d", "Blue %d"};
    int32_t levels[3];
    bool changed = false;
    for (int k = 0; k < 3; ++k) {
      // The sliders work in the machine's levels and not in bytes. They are read from the stored
      // colour again in each frame, so they also follow changes made elsewhere.
      levels[k] = RoundToBits(guns[k], bits[k]);
      // The three sliders share the label "##v", so the pushed index is what tells them apart.
      ImGui::PushID(k);
      ImGui::SetNextItemWidth(-1);
      // The highest level of the gun: 3 bits give (1 << 3) - 1 = 7, 4 bits give 15. From 8 bits up
      // it stays at 255, the most a byte holds.
      const int32_t top = bits[k] >= 8 ? 255 : (1 << bits[k]) - 1;
      // With |= the slider is still called when an earlier one has changed. Written as changed ||
      // SliderInt(...), it would vanish for that frame.
      changed |= ImGui::SliderInt("##v", &levels[k], 0, top, formats[k], clamp);
      EndMergeOnRelease(e.session.undo);
      ImGui::PopID();
    }
    // All three guns are written back from their levels, so a gun that wasn't moved is also set to
    // an exact step of the machine.
    if (changed)
      e.Set(app, "Edit colour", e.key,
            Rgb{uint8_t(ExpandLevel(levels[0], bits[0])), uint8_t(ExpandLevel(levels[1], bits[1])),
                uint8_t(ExpandLevel(levels[2], bits[2]))});
  } else if (system.model == ColourModel::Hsv) {
    HsvLevels levels = SystemHsvLevels(system, e.colour);
    bool changed = false;
    ImGui::SetNextItemWidth(-1);
    // The top is the count less one: 16 hues run from 0 to 15. A count of 0 or 1 gives the range 0
    // to 0 and never a negative top.
    changed |= ImGui::SliderInt("##sh", &levels.hue, 0, std::max(0, system.hues - 1), "Hue %d", clamp);
    EndMergeOnRelease(e.session.undo);
    ImGui::SetNextItemWidth(-1);
    changed |= ImGui::SliderInt("##ss", &levels.saturation, 0, std::max(0, system.saturations - 1),
                                "Saturation %d", clamp);
    EndMergeOnRelease(e.session.undo);
    ImGui::SetNextItemWidth(-1);
    // Unlike hue and saturation, brightness has a top of at least 1, even when the machine gives
    // fewer than two levels.
    changed |= ImGui::SliderInt("##sv", &levels.brightness, 0, std::max(1, system.brightnesses - 1),
                                "Brightness %d", clamp);
    EndMergeOnRelease(e.session.undo);
    if (changed) e.Set(app, "Edit colour", e.key, SystemHsvColour(system, levels));
  } else {
    ImGui::TextDisabled("Choose a hardware colour:");
    const float side = 18 * e.scale, gap = 3 * e.scale;
    // n squares need n sides but only n - 1 gaps, so one gap is added to the width before
    // dividing. At scale 1 a width of 207 gives 210 / 21 = 10 columns. The minimum of 1 also keeps
    // the remainder below from dividing by zero.
    const int32_t columns = std::max(1, int32_t((ImGui::GetContentRegionAvail().x + gap) / (gap + side)));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
    for (size_t i = 0; i < system.table.size(); ++i) {
      if (int32_t(i) % columns != 0) ImGui::SameLine();
      char id[32];
      std::snprintf(id, sizeof id, "##t%zu", i);
      const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + side, a.y + side);
      // The button comes before the drawing because it moves the cursor on and becomes the last
      // item, the one IsItemHovered asks about below. The draw calls don't change that.
      const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
      ImDrawList* draw = ImGui::GetWindowDrawList();
      const Rgb t = system.table[i];
      draw->AddRectFilled(a, b, PackedColour(t));
      draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
      // The match is by colour and not by index, so a colour that stands in the table twice is
      // marked in both places.
      if (t == e.colour) draw->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), AccentColour(), 2, 0, 2);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hardware colour %zu", i);
      if (clicked) e.Set(app, "Choose colour", "", t);
    }
    ImGui::PopStyleVar();
  }
}

// Free hue, saturation and brightness, snapped to the machine.
void DrawHsvTab(App& app, const ColourEdit& e) {
  PalettePanel& panel = e.panel;
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  // The sliders start from the panel's own values and not from e.colour. A colour rounded to the
  // machine's steps would pull them back during a drag, and a grey has no hue to read. The panel
  // holds saturation and brightness as 0 to 1, the sliders show percent.
  float h = panel.hue, s = panel.saturation * 100, v = panel.brightness * 100;
  bool changed = false;
  ImGui::SetNextItemWidth(-1);
  changed |= ImGui::SliderFloat("##h", &h, 0, 360, "Hue %.0f\xc2\xb0", clamp);
  EndMergeOnRelease(e.session.undo);
  ImGui::SetNextItemWidth(-1);
  changed |= ImGui::SliderFloat("##s", &s, 0, 100, "Saturation %.0f%%", clamp);
  EndMergeOnRelease(e.session.undo);
  ImGui::SetNextItemWidth(-1);
  changed |= ImGui::SliderFloat("##v", &v, 0, 100, "Brightness %.0f%%", clamp);
  EndMergeOnRelease(e.session.undo);
  if (changed) {
    panel.hue = h;
    panel.saturation = s / 100;
    panel.brightness = v / 100;
    // The exact slider values stay in the panel, and hsvRgb records the colour that Store made of
    // them.
    panel.hsvRgb = e.Store(app, HsvToRgb(panel.hue, panel.saturation, panel.brightness), e.key);
  }
  const SystemProfile& system = e.system;
  // A machine with 8 or more bits in each gun gets no note, as there is no coarser step to tell
  // of.
  if (system.model == ColourModel::Table)
    ImGui::TextDisabled("Picks the nearest of the machine's colours.");
  else if (system.model == ColourModel::Hsv || system.RedBits() < 8 || system.GreenBits() < 8 ||
           system.BlueBits() < 8)
    ImGui::TextDisabled("Snapped to %s.", system.DescribeColours().c_str());
}

void DrawPickerTab(App& app, const ColourEdit& e) {
  // ColorPicker4 reads and writes four floats, so the array needs its fourth even though alpha is
  // switched off.
  float rgb[4] = {e.colour.r / 255.0f, e.colour.g / 255.0f, e.colour.b / 255.0f, 1};
  ImGui::SetNextItemWidth(std::min(240 * e.scale, ImGui::GetContentRegionAvail().x));
  if (ImGui::ColorPicker4("##picker", rgb,
                          ImGuiColorEditFlags_PickerHueBar | ImGuiColorEditFlags_NoAlpha |
                              ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                              ImGuiColorEditFlags_NoSidePreview))
    e.Store(app,
            Rgb{uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                uint8_t(std::lround(rgb[2] * 255))},
            e.key);
  // The picker is made of several controls but counts as one group, so this sees the release of
  // its square and of its hue bar alike.
  EndMergeOnRelease(e.session.undo);
}

// Every colour of a machine of up to 12 bits: a square for each red level,
// green down and blue across in each.
void DrawAllColoursTab(App& app, const ColourEdit& e) {
  const SystemProfile& system = e.system;
  const float scale = e.scale;
  const int32_t rb = system.RedBits(), gb = system.GreenBits(), bb = system.BlueBits();
  // Levels for each gun. DrawColourTabs offers this tab only up to 12 bits in all, which keeps the
  // loops below to 4096 cells at most.
  const int32_t R = 1 << rb, G = 1 << gb, B = 1 << bb;
  const float W = ImGui::GetContentRegionAvail().x;
  const float gap = std::max(4 * scale, 2.0f);
  // Finds how many red squares fit side by side: the most, up to 8, that leave cells at least 7
  // scaled pixels wide, then lowered until it divides R so that the rows are full. With 4 bits a
  // gun, width 600 and scale 1, 5 is the first to fit (584 / 80 = 7.3) and is lowered to 4. If
  // none fits, it stays 1.
  int32_t k = 1;
  for (int32_t t = std::min(R, 8); t >= 1; --t)
    if ((W - float(t - 1) * gap) / float(t * B) >= 7 * scale) {
      k = t;
      break;
    }
  while (R % k != 0) --k;
  // Whole pixels keep the cells even and without seams. In the example above this is floor(588 /
  // 64) = 9. The limits after it hold the cell between 3 pixels and 22 scaled ones, so in a very
  // narrow window the grid can be wider than the space.
  float c = std::floor((W - float(k - 1) * gap) / float(k * B));
  c = std::max(c, 3.0f);
  c = std::min(c, 22 * scale);
  const int32_t rows = (R + k - 1) / k;
  const ImVec2 size(float(k * B) * c + float(k - 1) * gap, float(rows * G) * c + float(rows - 1) * gap);
  const bool scroll = size.y > 360 * scale;
  // The child must be open before the cursor position and the draw list are fetched. Only then
  // does the origin move with the scrolling and are the cells clipped to the child.
  if (scroll) ImGui::BeginChild("##allcolours", ImVec2(0, 360 * scale));
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // One button covers the whole grid instead of one for each cell. The loop finds the cell under
  // the mouse by its position.
  ImGui::InvisibleButton("##allgrid", size);
  const bool hovered = ImGui::IsItemHovered(), clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  const ImVec2 mouse = ImGui::GetMousePos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The current cell is found by levels and not by bytes, so a colour that lies between two steps
  // still marks the cell it rounds to.
  const GunLevels shownLevels{RoundToBits(e.colour.r, rb), RoundToBits(e.colour.g, gb), RoundToBits(e.colour.b, bb)};
  for (int32_t i = 0; i < R; ++i) {
    const float bx = origin.x + float(i % k) * (float(B) * c + gap);
    const float by = origin.y + float(i / k) * (float(G) * c + gap);
    for (int32_t j = 0; j < G; ++j)
      for (int32_t l = 0; l < B; ++l) {
        const ImVec2 a(bx + float(l) * c, by + float(j) * c), b(a.x + c, a.y + c);
        const Rgb cell{uint8_t(ExpandLevel(i, rb)), uint8_t(ExpandLevel(j, gb)), uint8_t(ExpandLevel(l, bb))};
        draw->AddRectFilled(a, b, PackedColour(cell));
        if (shownLevels == GunLevels{i, j, l}) FramedCell(draw, a, b, IM_COL32(0, 0, 0, 255), IM_COL32_WHITE);
        // The left and top edges count as inside, the right and bottom ones don't, so a point on a
        // shared edge belongs to one cell only.
        if (hovered && mouse.x >= a.x && mouse.x < b.x && mouse.y >= a.y && mouse.y < b.y) {
          FramedCell(draw, a, b, AccentColour(), AccentColour());
          ImGui::SetTooltip("%s  #%02X%02X%02X", system.ColourName(cell).c_str(), cell.r, cell.g, cell.b);
          if (clicked) e.Store(app, cell, "");
        }
      }
  }
  if (scroll) ImGui::EndChild();
  ImGui::PushTextWrapPos(0);
  ImGui::TextDisabled("%d colours: a square for each level of red, green down and blue across in each.", R * G * B);
  ImGui::PopTextWrapPos();
}

void DrawColourTabs(App& app, const ColourEdit& e) {
  const SystemProfile& system = e.system;
  // EndTabBar may be called only when BeginTabBar returned true, hence the early return. The same
  // goes for each tab item, and only the selected tab's body runs.
  if (!ImGui::BeginTabBar("##colourtabs")) return;
  if (ImGui::BeginTabItem(system.model == ColourModel::Bits ? "RGB" : "Machine")) {
    DrawMachineTab(app, e);
    ImGui::EndTabItem();
  }
  if (ImGui::BeginTabItem("HSV")) {
    DrawHsvTab(app, e);
    ImGui::EndTabItem();
  }
  if (ImGui::BeginTabItem("Picker")) {
    DrawPickerTab(app, e);
    ImGui::EndTabItem();
  }
  // The sum is tested first, so for larger machines the tab isn't submitted at all: 4 + 4 + 4 bits
  // show it, 5 + 6 + 5 don't.
  if (system.model == ColourModel::Bits && system.RedBits() + system.GreenBits() + system.BlueBits() <= 12 &&
      ImGui::BeginTabItem("All colours")) {
    DrawAllColoursTab(app, e);
    ImGui::EndTabItem();
  }
  ImGui::EndTabBar();
}

// Hex field, copy and paste.
void DrawHexRow(App& app, const ColourEdit& e) {
  PalettePanel& panel = e.panel;
  // Filled every frame: while the field is being typed in it keeps its own text.
  std::snprintf(panel.hexBuffer, sizeof panel.hexBuffer, "%s", HexText(e.colour).c_str());
  ImGui::SetNextItemWidth(90 * e.scale);
  // With EnterReturnsTrue the field reports only the Enter key, so half-typed text never reaches
  // the palette.
  if (ImGui::InputText("##hex", panel.hexBuffer, sizeof panel.hexBuffer,
                       ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue)) {
    app.palettes->EnterHexColour(e.document, e.paletteIndex, e.number, panel.hexBuffer);
  }
  TooltipIfHovered("Type a colour as #RRGGBB and press Enter. It's snapped to what the machine can show.");
  // The width handed over is that of the item that follows, so a changed button label has to be
  // changed here too.
  SameLineIfFits(ButtonWidth("Copy"));
  // The window's own copy of the colour (and the clipboard's text): no
  // change to the picture, so no command.
  if (ui::ViewSmallButton("Copy")) {
    panel.copied = e.colour;
    panel.hasCopied = true;
    ImGui::SetClipboardText(HexText(e.colour).c_str());
  }
  SameLineIfFits(ButtonWidth("Paste"));
  // Paste uses the panel's copy and doesn't read the clipboard. The copy belongs to the panel and
  // not to a document, so it can be carried from one picture to another.
  if (PaletteSmallButton("Paste", panel.hasCopied)) e.Store(app, panel.copied, "");
}

// A ramp between the left and right colours.
void DrawRampRow(App& app, const ColourEdit& e) {
  const int32_t a = std::min(app.strokes->tools.leftColour, app.strokes->tools.rightColour);
  const int32_t b = std::max(app.strokes->tools.leftColour, app.strokes->tools.rightColour);
  // There has to be at least one colour between the ends: 3 and 5 can be ramped, 3 and 4 can't.
  // The ends were sorted above, so it doesn't matter which side holds the lower number.
  const bool canRamp = b - a > 1 && b < e.colours && a >= 0;
  const char* rampTip = "Fill the colours between the left and right colours with a smooth ramp:\nstraight through "
                        "RGB, or round the hue wheel for richer ramps.";
  ImGui::BeginDisabled(!canRamp);
  ImGui::TextUnformatted("Ramp from colour");
  char range[32];
  std::snprintf(range, sizeof range, "%d to %d:", a, b);
  SameLineIfFits(ImGui::CalcTextSize(range).x);
  ImGui::TextUnformatted(range);
  // palette.ramp, each colour snapped to the machine's as the editor's are.
  const auto ramp = [&](const char* hue) {
    // The set is named in the command, so the ramp goes to the palette being edited.
    return canRamp ? cmd::FormatLine("palette.ramp", {{"from", std::to_string(a)},
                                                      {"to", std::to_string(b)},
                                                      {"set", std::to_string(e.paletteIndex)},
                                                      {"hue", hue},
                                                      {"snap", "true"}})
                   : std::string();
  };
  SameLineIfFits(ButtonWidth("Straight"));
  ui::CommandSmallButton(app, "Straight", ramp("straight"));
  TooltipIfHovered(rampTip);
  SameLineIfFits(ButtonWidth("Round the hue"));
  ui::CommandSmallButton(app, "Round the hue", ramp("round"));
  TooltipIfHovered(rampTip);
  ImGui::EndDisabled();
}

// See-through colour and "Add colour".
void DrawSeeThroughRow(App& app, const ColourEdit& e) {
  const Document& document = e.document;
  const int32_t number = e.number;
  // A bank colour is never the see-through one, and the button below is disabled for it.
  const bool isSeeThrough = !e.bank && number == int32_t(document.seeThrough);
  PaletteCommandButton(app, "Use as transparent",
                       cmd::FormatLine("palette.transparent", {{"index", std::to_string(number)}}),
                       !isSeeThrough && !e.bank,
                       "Pixels in this colour let lower layers show through, and export as transparent.");
  const int32_t n = e.colours;
  // Numbers from 256 on mean the bank, so a palette stops at 256 colours even if the mode allows
  // more. A lockedColours of 0 or less sets no limit; with 16, the button goes away once there are
  // 16 colours.
  if (n < std::min(document.mode.maxColours, 256) && (document.lockedColours <= 0 || n < document.lockedColours)) {
    SameLineIfFits(ButtonWidth("Add colour"));
    const Rgb colour = e.colour;
    // The size is read after the button returns, when the command has run, so the last slot of the
    // first palette becomes the one being edited.
    if (ui::CommandSmallButton(app, "Add colour", cmd::FormatLine("palette.add", {{"colour", HexText(colour)}})))
      app.strokes->tools.editSlot = int32_t(document.palettes[0].colours.size()) - 1;
  }
}

}  // namespace

// Picks the colour to edit from tools.editSlot, gathers it in a ColourEdit and draws the parts
// from top to bottom. True-colour pictures leave at once for DrawTrueColourPicker, which works on
// the left and right colours instead of a palette slot.
void DrawColourEditor(App& app, Document& document, int32_t paletteIndex) {
  if (document.IsTrueColour()) {
    DrawTrueColourPicker(app, document);
    return;
  }
  // The undo stack belongs to the session, so the one that owns this document is looked up. A
  // document that is in no session of the workspace gets no editor.
  Session* session = nullptr;
  for (const auto& s : app.workspace.sessions)
    if (s->document.get() == &document) session = s.get();
  if (!session || document.palettes.empty()) return;
  const int32_t pc = std::clamp(paletteIndex, 0, int32_t(document.palettes.size()) - 1);
  const Palette& palette = document.palettes[size_t(pc)];
  const int32_t n = int32_t(palette.colours.size());
  const int32_t slot = app.strokes->tools.editSlot;
  // Slot 258 is bank entry 2, provided the bank has at least three. A slot past the bank's end
  // counts as a palette slot and is clamped to the last colour below.
  const bool bank = slot >= 256 && size_t(slot - 256) < palette.bank.size();
  // This has to come before the clamp below, whose upper limit would be -1 for an empty palette. A
  // valid bank colour can be edited even then.
  if (!bank && n == 0) {
    SeparatorWithText("Colour");
    ImGui::TextDisabled("The palette has no colours.");
    return;
  }
  const int32_t number = bank ? slot : std::clamp(slot, 0, n - 1);
  const Rgb colour = bank ? palette.bank[size_t(slot - 256)] : palette.colours[size_t(number)];
  // The values are matched to ColourEdit's members by position, so a new member has to be added in
  // the same place in both.
  const ColourEdit e{document, *session,         app.palettes->palettePanel,
                     paletteIndex, n,            number,
                     bank,         colour,       ColourEditKey(paletteIndex, number),
                     document.system, app.shell.dpiScale};
  DrawColourHeading(e);
  // Comes before the tabs, because DrawHsvTab reads its slider values from the panel.
  app.palettes->palettePanel.FollowColour(document.serial, paletteIndex, number, colour);
  DrawColourTabs(app, e);
  DrawHexRow(app, e);
  DrawRampRow(app, e);
  ImGui::Spacing();
  DrawSeeThroughRow(app, e);
}

void DrawTrueColourPicker(App& app, Document& document) {
  PalettePanel& panel = app.palettes->palettePanel;
  const float s = app.shell.dpiScale;
  SeparatorWithText("Colour");
  // Index 0 is the left colour and 1 the right one. The controls below write through these
  // pointers straight into the tools, and no undo step is made here.
  uint32_t* sides[2] = {&app.strokes->tools.leftRgba, &app.strokes->tools.rightRgba};
  const auto refreshHue = [&](uint32_t c) {
    float h, sat, v;
    ImGui::ColorConvertRGBtoHSV(RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f, h, sat, v);
    // Greys, near-blacks and see-through colours have no useful hue. Skipping them keeps the
    // square on the hue chosen last instead of jumping to red.
    if (AlphaOf(c) != 0 && sat > 0.02f && v > 0.02f) panel.pickerHue = h;
  };
  const uint32_t edited = *sides[panel.rightSide ? 1 : 0];
  // Catches a colour that was changed outside the square and the hue bar. Those two set lastSeen
  // themselves, so their own rounded bytes don't shift the hue during a drag.
  if (edited != panel.lastSeen) {
    refreshHue(edited);
    panel.lastSeen = edited;
  }
  const auto fromHsv = [](float h, float sat, float v) {
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(h, sat, v, r, g, b);
    // Alpha is fixed at 255, so picking on a see-through side makes it opaque.
    return PackRgba(uint8_t(std::lround(r * 255)), uint8_t(std::lround(g * 255)), uint8_t(std::lround(b * 255)), 255);
  };
  const auto hsvOf = [](uint32_t c, float& h, float& sat, float& v) {
    ImGui::ColorConvertRGBtoHSV(RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f, h, sat, v);
  };
  const auto sideHeld = [&]() {
    // With both buttons down the left one wins.
    return ImGui::IsMouseDown(ImGuiMouseButton_Right) && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
  };

  // Saturation and value square.
  const float w = std::max(60.0f, ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ScrollbarSize * 0.5f);
  // w is at least 60, so the height is at least 36 and the divisions by both below can't meet a
  // zero.
  const float hgt = 0.6f * w;
  const ImVec2 sq = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  float hr, hg, hb;
  ImGui::ColorConvertHSVtoRGB(panel.pickerHue, 1, 1, hr, hg, hb);
  const ImU32 pure = ImGui::GetColorU32(ImVec4(hr, hg, hb, ImGui::GetStyle().Alpha));
  // Two gradients make the square: white to the pure hue from left to right, then clear to black
  // from top to bottom. So x is the saturation and the distance from the bottom is the value.
  draw->AddRectFilledMultiColor(sq, ImVec2(sq.x + w, sq.y + hgt), IM_COL32_WHITE, pure, pure, IM_COL32_WHITE);
  draw->AddRectFilledMultiColor(sq, ImVec2(sq.x + w, sq.y + hgt), IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0),
                                IM_COL32_BLACK, IM_COL32_BLACK);
  // An invisible button answers only to the left button by default, so both are named.
  ImGui::InvisibleButton("##sv", ImVec2(w, hgt), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  if (ImGui::IsItemActive()) {
    // The side is settled when the button goes down and kept for the whole drag. The hue is then
    // taken from that side's colour, so the drag doesn't give it the other side's hue.
    if (ImGui::IsItemActivated()) {
      panel.rightSide = sideHeld();
      refreshHue(*sides[panel.rightSide ? 1 : 0]);
    }
    const ImVec2 m = ImGui::GetMousePos();
    // The mouse may leave the square during a drag, and the clamp then holds the colour at the
    // edge. A quarter of the way down gives v = 0.75.
    const float sat = std::clamp((m.x - sq.x) / w, 0.0f, 1.0f), v = std::clamp(1 - (m.y - sq.y) / hgt, 0.0f, 1.0f);
    *sides[panel.rightSide ? 1 : 0] = fromHsv(panel.pickerHue, sat, v);
    panel.lastSeen = *sides[panel.rightSide ? 1 : 0];
  }
  TooltipIfHovered("Left-click: the left colour. Right-click: the right colour.");

  // Hue bar.
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  const float barH = 18 * s;
  // Six pieces, because between neighbouring sixths of the hue circle only one gun changes, so a
  // straight blend is exact. The last piece ends at hue 1, which is red again.
  for (int i = 0; i < 6; ++i) {
    float r0, g0, b0, r1, g1, b1;
    ImGui::ColorConvertHSVtoRGB(i / 6.0f, 1, 1, r0, g0, b0);
    ImGui::ColorConvertHSVtoRGB((i + 1) / 6.0f, 1, 1, r1, g1, b1);
    const ImU32 c0 = ImGui::GetColorU32(ImVec4(r0, g0, b0, 1)), c1 = ImGui::GetColorU32(ImVec4(r1, g1, b1, 1));
    draw->AddRectFilledMultiColor(ImVec2(bar.x + w * i / 6, bar.y), ImVec2(bar.x + w * (i + 1) / 6, bar.y + barH), c0,
                                  c1, c1, c0);
  }
  ImGui::InvisibleButton("##hue", ImVec2(w, barH), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  if (ImGui::IsItemActive()) {
    panel.rightSide = sideHeld();
    // Stops short of 1, since hue 1 is the same red as hue 0 and the marker would jump to the left
    // end.
    panel.pickerHue = std::clamp((ImGui::GetMousePos().x - bar.x) / w, 0.0f, 0.999f);
    uint32_t& c = *sides[panel.rightSide ? 1 : 0];
    float h, sat, v;
    hsvOf(c, h, sat, v);
    // A grey or black would look the same at any hue, so it's given full saturation or value. A
    // see-through colour of 0 gets both: half-way along the bar it turns into opaque cyan.
    if (sat < 0.02f) sat = 1;
    if (v < 0.02f) v = 1;
    c = fromHsv(panel.pickerHue, sat, v);
    panel.lastSeen = c;
  }
  TooltipIfHovered("Hue. Left-click: the left colour's. Right-click: the right colour's.");

  // Markers: the right colour's square, then the left colour's circle.
  const float m = 5 * s;
  // Counts down so that the left colour's circle is drawn last and stays visible where the two
  // markers meet.
  for (int k = 1; k >= 0; --k) {
    const uint32_t c = *sides[k];
    if (AlphaOf(c) == 0) continue;
    float h, sat, v;
    hsvOf(c, h, sat, v);
    const ImVec2 at(sq.x + sat * w, sq.y + (1 - v) * hgt);
    // A wide black line with a thinner white one over it shows up on light and dark parts of the
    // square alike.
    for (int pass = 0; pass < 2; ++pass) {
      const ImU32 col = pass == 0 ? IM_COL32_BLACK : IM_COL32_WHITE;
      const float width = pass == 0 ? 3.0f : 1.5f;
      if (k == 1) draw->AddRect(ImVec2(at.x - m, at.y - m), ImVec2(at.x + m, at.y + m), col, 0, 0, width);
      else draw->AddCircle(at, m, col, 0, width);
    }
    // This uses the colour's own hue and not panel.pickerHue, so a grey's line stands at the left
    // end.
    const float x = bar.x + h * w;
    draw->AddLine(ImVec2(x, bar.y - 2), ImVec2(x, bar.y + barH + 2), k == 1 ? IM_COL32(40, 40, 40, 255) : IM_COL32_WHITE,
                  2);
  }

  // Hex edits and see-through switches.
  const char* names[2] = {"Left", "Right"};
  for (int k = 0; k < 2; ++k) {
    // Both rows have a "See-through" checkbox, so the side's name is needed to tell them apart.
    ImGui::PushID(names[k]);
    uint32_t& c = *sides[k];
    const bool seeThrough = AlphaOf(c) == 0;
    float rgb[3] = {RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f};
    ImGui::SetNextItemWidth(0.45f * w);
    ImGui::BeginDisabled(seeThrough);
    // lastSeen isn't set here. If this is the side picked last, the comparison at the top notices
    // the new colour in the next frame and takes over its hue.
    if (ImGui::ColorEdit3(names[k], rgb, ImGuiColorEditFlags_DisplayHex | ImGuiColorEditFlags_NoOptions))
      c = PackRgba(uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                   uint8_t(std::lround(rgb[2] * 255)), 255);
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool tick = seeThrough;
    // Ticking stores 0 and so drops the colour. Unticking only sets the alpha byte, so the side
    // comes back as opaque black.
    if (ImGui::Checkbox("See-through", &tick)) c = tick ? 0u : (c | 0xFF000000u);
    TooltipIfHovered("Paints see-through (erases).");
    ImGui::PopID();
  }

  const int32_t held = document.palettes.empty() ? 0 : int32_t(document.palettes[0].colours.size());
  // A see-through left colour can't be added, nor can any colour once a locked palette is full:
  // with lockedColours 16 and 16 held, the button is disabled.
  const bool canAdd =
      AlphaOf(app.strokes->tools.leftRgba) != 0 && !(document.lockedColours > 0 && held >= document.lockedColours);
  const Rgb left{RedOf(app.strokes->tools.leftRgba), GreenOf(app.strokes->tools.leftRgba), BlueOf(app.strokes->tools.leftRgba)};
  PaletteCommandButton(app, "Add the left colour to the palette",
                       cmd::FormatLine("palette.add", {{"colour", HexText(left)}}), canAdd,
                       "Keep it as a swatch: click a swatch to paint with it again.");
}

}  // namespace qrl
