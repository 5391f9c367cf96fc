// The colour editor of the Palette window (the machine's own steps, free HSV,
// a picker, every colour of a small machine, the hex field, copy and paste,
// ramps, the see-through colour and "Add colour"), and in its place for a
// true-colour picture the true-colour picker.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "document/palette_edit.h"
#include "document/palette_use.h"
#include "machines/colour_model.h"
#include "palette/colour_convert.h"
#include "palette/colour_text.h"
#include "panels/palette_sections.h"

namespace qrl {
namespace {

// Releasing a slider or field ends the open merge: the next drag is a new step.
void EndMergeOnRelease(UndoStack& undo) {
  // IsItemDeactivated asks about the item submitted last, so this call has to stand directly after
  // its slider, before any other widget.
  if (ImGui::IsItemDeactivated()) undo.EndMerging();
}

// Sets the top (alpha) byte to full, so the frame is opaque whatever alpha the theme's accent
// colour holds.
ImU32 Accent() { return g_accentColour | 0xFF000000u; }

void FramedCell(ImDrawList* draw, ImVec2 a, ImVec2 b, ImU32 outer, ImU32 inner) {
  draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), outer, 0, 0, 2);
  draw->AddRect(a, b, inner, 0, 0, 1);
}

}  // namespace

// Every control below works on one slot of one palette. The slot's number, its colour and the
// palette's size are copied before any widget runs, so an edit made by one control leaves the rest
// of this frame drawing the old values; the next frame shows the new ones.
void App::DrawColourEditor(Document& document, int32_t paletteIndex) {
  if (document.IsTrueColour()) {
    DrawTrueColourPicker(document);
    return;
  }
  Session* session = nullptr;
  // The sliders need the undo stack of the session that owns this document. Without such a
  // session, or without a palette, nothing is drawn.
  for (const auto& s : sessions)
    if (s->document.get() == &document) session = s.get();
  if (!session || document.palettes.empty()) return;
  PalettePanel& panel = palettePanel;
  const float scale = dpiScale;
  // An index past the end shows the last palette: 5 with three palettes gives 2. The list isn't
  // empty here, so the upper bound is at least 0.
  const int32_t pc = std::clamp(paletteIndex, 0, int32_t(document.palettes.size()) - 1);
  const Palette& palette = document.palettes[size_t(pc)];
  const int32_t n = int32_t(palette.colours.size());
  const int32_t e = tools.editSlot;
  // Slots from 256 up stand for the bank: slot 258 is bank[2]. Testing e >= 256 first keeps the
  // subtraction from going below zero and wrapping in size_t. A slot past the bank's end counts as
  // a palette slot and is clamped below, so 300 in a palette of 16 colours edits colour 15.
  const bool bank = e >= 256 && size_t(e - 256) < palette.bank.size();
  // Has to return before the clamp below, whose upper bound would be -1 for an empty palette.
  if (!bank && n == 0) {
    SeparatorWithText("Colour");
    ImGui::TextDisabled("The palette has no colours.");
    return;
  }
  const int32_t number = bank ? e : std::clamp(e, 0, n - 1);
  const Rgb colour = bank ? palette.bank[size_t(e - 256)] : palette.colours[size_t(number)];
  // Slider and picker edits pass this key, so the many small changes of one drag share it. Edits
  // made by a single click pass an empty key instead.
  const std::string key = ColourEditKey(paletteIndex, number);
  const SystemProfile& system = document.system;

  char heading[48];
  // A bank colour is headed by its slot, not its place in the bank: bank[0] reads "Bank colour
  // 256".
  std::snprintf(heading, sizeof heading, bank ? "Bank colour %d" : "Colour %d", number);
  SeparatorWithText(heading);
  const float swatch = 1.6f * ImGui::GetFrameHeight();
  {
    const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + swatch, a.y + swatch);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(a, b, PackedColour(colour), 4);
    draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), 4);
    // Drawing into the draw list takes up no layout space. The Dummy reserves it, so that SameLine
    // puts the text beside the swatch, not over it.
    ImGui::Dummy(ImVec2(swatch, swatch));
    ImGui::SameLine();
    // The group keeps both text lines to the right of the swatch; without it the second would
    // start at the window's left edge.
    ImGui::BeginGroup();
    ImGui::TextUnformatted(system.ColourName(colour).c_str());
    ImGui::TextDisabled("%s", system.DescribeColours().c_str());
    ImGui::EndGroup();
  }

  // HSV memory: keeps the hue of a colour gone grey and the saturation of one
  // gone black.
  if (panel.hsvDocument != document.serial || panel.hsvColour != number || panel.hsvPalette != paletteIndex ||
      !(panel.hsvRgb == colour)) {
    // True when the slot is the remembered one and just its colour was changed from elsewhere.
    // Example: hue 200 is remembered and the same slot becomes grey 128,128,128. Brightness turns
    // to about 0.5 and saturation to 0, but hue stays 200, so raising saturation again brings the
    // old hue back. For another slot all three are overwritten, even by those of a grey.
    const bool same = panel.hsvDocument == document.serial && panel.hsvColour == number &&
                      panel.hsvPalette == paletteIndex;
    const Hsv hsv = RgbToHsv(colour);
    panel.brightness = hsv.v;
    if (!(same && hsv.v == 0)) panel.saturation = hsv.s;
    if (!(same && hsv.s == 0)) panel.hue = hsv.h;
    panel.hsvDocument = document.serial;
    panel.hsvColour = number;
    panel.hsvPalette = paletteIndex;
    // Remembering the colour makes the test above fail on the next frame, so the values are worked
    // out once for each outside change.
    panel.hsvRgb = colour;
  }

  // Without this flag ImGui lets a number typed into a slider (Ctrl+click) leave its range, and
  // the levels below go on into uint8_t casts.
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  const auto store = [&](Rgb c, const std::string& mergeKey) {
    return SetEditedColour(document, paletteIndex, number, c, mergeKey);
  };
  if (ImGui::BeginTabBar("##colourtabs")) {
    if (ImGui::BeginTabItem(system.model == ColourModel::Bits ? "RGB" : "Machine")) {
      // Three ways to pick, by the machine's model: a slider for each gun's level, sliders for its
      // hue, saturation and brightness steps, or a grid of its fixed colours.
      if (system.model == ColourModel::Bits) {
        const int32_t bits[3] = {system.RedBits(), system.GreenBits(), system.BlueBits()};
        const uint8_t guns[3] = {colour.r, colour.g, colour.b};
        const char* formats[3] = {"Red %d", "Green %d", "Blue %d"};
        int32_t levels[3];
        bool changed = false;
        for (int k = 0; k < 3; ++k) {
          levels[k] = RoundToBits(guns[k], bits[k]);
          // The three sliders share the label "##v"; the pushed number keeps ImGui from taking
          // them for one widget.
          ImGui::PushID(k);
          ImGui::SetNextItemWidth(-1);
          // Levels run from 0 to 2^bits - 1: 3 bits give 0 to 7, 4 bits 0 to 15. From 8 bits up
          // the top is held at 255, the most a uint8_t gun can carry.
          const int32_t top = bits[k] >= 8 ? 255 : (1 << bits[k]) - 1;
          changed |= ImGui::SliderInt("##v", &levels[k], 0, top, formats[k], clamp);
          EndMergeOnRelease(session->undo);
          ImGui::PopID();
        }
        if (changed) {
          // All three guns are written back from their levels, not just the one that moved, so a
          // colour that lay between the machine's steps lands on them with its first edit.
          const Rgb c{uint8_t(ExpandLevel(levels[0], bits[0])), uint8_t(ExpandLevel(levels[1], bits[1])),
                      uint8_t(ExpandLevel(levels[2], bits[2]))};
          EditPalette("Edit colour", key, [&](Document& d) { SetPaletteEntry(d, paletteIndex, number, c); });
        }
      } else if (system.model == ColourModel::Hsv) {
        HsvLevels levels = SystemHsvLevels(system, colour);
        bool changed = false;
        ImGui::SetNextItemWidth(-1);
        // 16 hues give 0 to 15. The max keeps the range from turning into 0 to -1 when the profile
        // has no hues.
        changed |= ImGui::SliderInt("##sh", &levels.hue, 0, std::max(0, system.hues - 1), "Hue %d", clamp);
        EndMergeOnRelease(session->undo);
        ImGui::SetNextItemWidth(-1);
        changed |= ImGui::SliderInt("##ss", &levels.saturation, 0, std::max(0, system.saturations - 1),
                                    "Saturation %d", clamp);
        EndMergeOnRelease(session->undo);
        ImGui::SetNextItemWidth(-1);
        changed |= ImGui::SliderInt("##sv", &levels.brightness, 0, std::max(1, system.brightnesses - 1),
                                    "Brightness %d", clamp);
        EndMergeOnRelease(session->undo);
        if (changed) {
          const Rgb c = SystemHsvColour(system, levels);
          EditPalette("Edit colour", key, [&](Document& d) { SetPaletteEntry(d, paletteIndex, number, c); });
        }
      } else {
        ImGui::TextDisabled("Choose a hardware colour:");
        const float side = 18 * scale, gap = 3 * scale;
        // n squares need n sides and n - 1 gaps, hence the one gap added to the width. At scale 1
        // and 200 pixels, 203 / 21 gives 9 columns, which take 186; a tenth would need 207. At
        // least 1, since the loop takes a remainder by it.
        const int32_t columns =
            std::max(1, int32_t((ImGui::GetContentRegionAvail().x + gap) / (gap + side)));
        // Makes ImGui's own spacing equal to the gap the column count was worked out with;
        // otherwise the rows would run wider or narrower than planned.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(gap, gap));
        for (size_t i = 0; i < system.table.size(); ++i) {
          if (int32_t(i) % columns != 0) ImGui::SameLine();
          char id[32];
          std::snprintf(id, sizeof id, "##t%zu", i);
          // Read before the button is submitted, because that moves the layout position on.
          const ImVec2 a = ImGui::GetCursorScreenPos(), b(a.x + side, a.y + side);
          const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
          ImDrawList* draw = ImGui::GetWindowDrawList();
          const Rgb t = system.table[i];
          draw->AddRectFilled(a, b, PackedColour(t));
          draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border));
          // Matched by colour, not by index, so a table that holds the same colour twice gets a
          // ring round both.
          if (t == colour) draw->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), Accent(), 2, 0, 2);
          if (ImGui::IsItemHovered()) ImGui::SetTooltip("Hardware colour %zu", i);
          if (clicked)
            EditPalette("Choose colour", "", [&](Document& d) { SetPaletteEntry(d, paletteIndex, number, t); });
        }
        ImGui::PopStyleVar();
      }
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("HSV")) {
      // The sliders start from the remembered values, not from the stored colour. The panel keeps
      // saturation and brightness as 0 to 1; the sliders show them as 0 to 100.
      float h = panel.hue, s = panel.saturation * 100, v = panel.brightness * 100;
      bool changed = false;
      ImGui::SetNextItemWidth(-1);
      changed |= ImGui::SliderFloat("##h", &h, 0, 360, "Hue %.0f\xc2\xb0", clamp);
      EndMergeOnRelease(session->undo);
      ImGui::SetNextItemWidth(-1);
      changed |= ImGui::SliderFloat("##s", &s, 0, 100, "Saturation %.0f%%", clamp);
      EndMergeOnRelease(session->undo);
      ImGui::SetNextItemWidth(-1);
      changed |= ImGui::SliderFloat("##v", &v, 0, 100, "Brightness %.0f%%", clamp);
      EndMergeOnRelease(session->undo);
      if (changed) {
        panel.hue = h;
        panel.saturation = s / 100;
        panel.brightness = v / 100;
        // Keeps the colour that was stored, not the one asked for. On the next frame it equals the
        // slot's colour, so the memory above is left alone and the sliders stay where they were
        // dragged, even when the machine snapped the colour.
        panel.hsvRgb = store(HsvToRgb(panel.hue, panel.saturation, panel.brightness), key);
      }
      if (system.model == ColourModel::Table)
        ImGui::TextDisabled("Picks the nearest of the machine's colours.");
      else if (system.model == ColourModel::Hsv || system.RedBits() < 8 || system.GreenBits() < 8 ||
               system.BlueBits() < 8)
        ImGui::TextDisabled("Snapped to %s.", system.DescribeColours().c_str());
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Picker")) {
      // ColorPicker4 reads and writes four floats even with alpha hidden, so the fourth has to be
      // there.
      float rgb[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, 1};
      ImGui::SetNextItemWidth(std::min(240 * scale, ImGui::GetContentRegionAvail().x));
      if (ImGui::ColorPicker4("##picker", rgb,
                              ImGuiColorEditFlags_PickerHueBar | ImGuiColorEditFlags_NoAlpha |
                                  ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel |
                                  ImGuiColorEditFlags_NoSidePreview))
        store(Rgb{uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                  uint8_t(std::lround(rgb[2] * 255))},
              key);
      // The picker is a group of controls, and ImGui reports the group as deactivated when the one
      // held inside it is let go. The call stands outside the if because the colour needn't change
      // on the frame of the release.
      EndMergeOnRelease(session->undo);
      ImGui::EndTabItem();
    }
    const int32_t rb = system.RedBits(), gb = system.GreenBits(), bb = system.BlueBits();
    // At most 12 bits together, so no more than 4096 squares are drawn. BeginTabItem stands last,
    // so it is called just when the tab is wanted and its EndTabItem is reached just when it
    // returned true.
    if (system.model == ColourModel::Bits && rb + gb + bb <= 12 && ImGui::BeginTabItem("All colours")) {
      const int32_t R = 1 << rb, G = 1 << gb, B = 1 << bb;
      const float W = ImGui::GetContentRegionAvail().x;
      const float gap = std::max(4 * scale, 2.0f);
      // k is how many red blocks stand side by side: the largest count, up to 8, whose squares are
      // still 7 scaled pixels wide, then lowered until it divides R so that each row is full. With
      // 3 bits a gun, 300 pixels and scale 1, 6 blocks give 5.8 pixels and 5 give 7.1; 5 doesn't
      // divide 8, so k is 4, in two rows.
      int32_t k = 1;
      for (int32_t t = std::min(R, 8); t >= 1; --t)
        if ((W - float(t - 1) * gap) / float(t * B) >= 7 * scale) {
          k = t;
          break;
        }
      while (R % k != 0) --k;
      // Whole pixels, then held between 3 and 22 scaled ones. The example above gives (300 - 12) /
      // 32 = 9. In a very narrow panel the lower bound can make the grid wider than the panel.
      float c = std::floor((W - float(k - 1) * gap) / float(k * B));
      c = std::max(c, 3.0f);
      c = std::min(c, 22 * scale);
      const int32_t rows = (R + k - 1) / k;
      const ImVec2 size(float(k * B) * c + float(k - 1) * gap, float(rows * G) * c + float(rows - 1) * gap);
      // The same flag decides over BeginChild and EndChild, which have to be called as a pair.
      const bool scroll = size.y > 360 * scale;
      if (scroll) ImGui::BeginChild("##allcolours", ImVec2(0, 360 * scale));
      // Read after BeginChild: inside the child this position moves with the scrolling, and the
      // draw list fetched below is the child's own, which clips the squares to it.
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      // One button covers the whole grid, and the loop finds the square under the mouse itself, so
      // thousands of squares cost ImGui a single item.
      ImGui::InvisibleButton("##allgrid", size);
      const bool hovered = ImGui::IsItemHovered(), clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
      const ImVec2 mouse = ImGui::GetMousePos();
      ImDrawList* draw = ImGui::GetWindowDrawList();
      // Compared as levels, so a colour that isn't exactly one of the machine's still marks the
      // square it rounds to.
      const GunLevels shownLevels{RoundToBits(colour.r, rb), RoundToBits(colour.g, gb), RoundToBits(colour.b, bb)};
      for (int32_t i = 0; i < R; ++i) {
        // Blocks fill row by row: with k = 4, red level 6 is in column 2 of row 1, both from 0.
        const float bx = origin.x + float(i % k) * (float(B) * c + gap);
        const float by = origin.y + float(i / k) * (float(G) * c + gap);
        for (int32_t j = 0; j < G; ++j)
          for (int32_t l = 0; l < B; ++l) {
            const ImVec2 a(bx + float(l) * c, by + float(j) * c), b(a.x + c, a.y + c);
            const Rgb cell{uint8_t(ExpandLevel(i, rb)), uint8_t(ExpandLevel(j, gb)), uint8_t(ExpandLevel(l, bb))};
            draw->AddRectFilled(a, b, PackedColour(cell));
            if (shownLevels == GunLevels{i, j, l}) FramedCell(draw, a, b, IM_COL32(0, 0, 0, 255), IM_COL32_WHITE);
            // The right and bottom edges are left out, so a mouse on a shared edge belongs to one
            // square; in the gaps between blocks it belongs to none.
            if (hovered && mouse.x >= a.x && mouse.x < b.x && mouse.y >= a.y && mouse.y < b.y) {
              FramedCell(draw, a, b, Accent(), Accent());
              ImGui::SetTooltip("%s  #%02X%02X%02X", system.ColourName(cell).c_str(), cell.r, cell.g, cell.b);
              if (clicked) store(cell, "");
            }
          }
      }
      if (scroll) ImGui::EndChild();
      ImGui::PushTextWrapPos(0);
      ImGui::TextDisabled("%d colours: a square for each level of red, green down and blue across in each.",
                          R * G * B);
      ImGui::PopTextWrapPos();
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }

  // Hex field, copy and paste.
  // Filled every frame: while the field is being typed in it keeps its own text.
  std::snprintf(panel.hexBuffer, sizeof panel.hexBuffer, "%s", HexText(colour).c_str());
  ImGui::SetNextItemWidth(90 * scale);
  // True on Enter alone. Leaving the field otherwise drops what was typed, since the next frame
  // fills the buffer from the colour again.
  if (ImGui::InputText("##hex", panel.hexBuffer, sizeof panel.hexBuffer,
                       ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue)) {
    EnterHexColour(document, paletteIndex, number, panel.hexBuffer);
  }
  TooltipIfHovered("Type a colour as #RRGGBB and press Enter. It's snapped to what the machine can show.");
  ImGui::SameLine();
  if (ImGui::SmallButton("Copy")) {
    // Paste takes this copy, not the clipboard, so text copied in another program doesn't reach
    // it. The clipboard gets the hex text for use elsewhere.
    panel.copied = colour;
    panel.hasCopied = true;
    ImGui::SetClipboardText(HexText(colour).c_str());
  }
  ImGui::SameLine();
  if (PaletteSmallButton("Paste", panel.hasCopied)) store(panel.copied, "");

  // Ramp row.
  const int32_t a = std::min(tools.leftColour, tools.rightColour), b = std::max(tools.leftColour, tools.rightColour);
  // Needs at least one colour between the two and both ends in the palette: 3 and 7 can be filled,
  // 3 and 4 leave nothing to fill.
  const bool canRamp = b - a > 1 && b < n && a >= 0;
  const char* rampTip = "Fill the colours between the left and right colours with a smooth ramp:\nstraight through "
                        "RGB, or round the hue wheel for richer ramps.";
  ImGui::BeginDisabled(!canRamp);
  ImGui::TextUnformatted("Ramp from colour");
  ImGui::SameLine();
  ImGui::Text("%d to %d:", a, b);
  ImGui::SameLine();
  const bool straight = ImGui::SmallButton("Straight");
  TooltipIfHovered(rampTip);
  ImGui::SameLine();
  const bool roundHue = ImGui::SmallButton("Round the hue");
  TooltipIfHovered(rampTip);
  ImGui::EndDisabled();
  // Asked after both buttons are drawn, so a click on the first doesn't make the second vanish for
  // a frame. A click on "Straight" passes roundHue as false.
  if (canRamp && (straight || roundHue))
    EditPalette("Colour ramp", "", [&](Document& d) { RampPaletteColours(d, paletteIndex, a, b, roundHue); });

  // See-through colour and "Add colour".
  ImGui::Spacing();
  // Bank colours are left out here and in the button below: their slots start at 256, and the
  // uint8_t cast would turn 258 into 2.
  const bool isSeeThrough = !bank && number == int32_t(document.seeThrough);
  if (PaletteSmallButton("Use as transparent", !isSeeThrough && !bank,
                         "Pixels in this colour let lower layers show through, and export as transparent."))
    EditPalette("Set transparent colour", "", [&](Document& d) { d.SetSeeThrough(uint8_t(number)); });
  // A lock of 0 or less means no lock. With 16 colours allowed and 8 locked, the button is there
  // at 7 colours and gone at 8.
  if (n < std::min(document.mode.maxColours, 256) && (document.lockedColours <= 0 || n < document.lockedColours)) {
    ImGui::SameLine();
    // The edit runs on a click, and the new colour is selected if the edit reports success. The
    // size is read from the document again because n still holds the count from before.
    if (ImGui::SmallButton("Add colour") &&
        EditPalette("Add colour", "", [&](Document& d) { d.AddColour(colour); }))
      tools.editSlot = int32_t(document.palettes[0].colours.size()) - 1;
  }
}

// Edits the tools' left and right colours in place, without an undo step; just the button at the
// end changes the document. The square sets saturation and value, the bar sets hue, and the mouse
// button decides which side is written. The hue is kept in the panel because a grey or black
// colour can't hold one.
void App::DrawTrueColourPicker(Document& document) {
  PalettePanel& panel = palettePanel;
  const float s = dpiScale;
  SeparatorWithText("Colour");
  uint32_t* sides[2] = {&tools.leftRgba, &tools.rightRgba};
  const auto refreshHue = [&](uint32_t c) {
    float h, sat, v;
    ImGui::ColorConvertRGBtoHSV(RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f, h, sat, v);
    // Near grey or black, and for see-through, the hue worked out from the bytes means little.
    // Keeping the old one stops the square from jumping to red while a colour is dragged into a
    // dark or grey corner.
    if (AlphaOf(c) != 0 && sat > 0.02f && v > 0.02f) panel.pickerHue = h;
  };
  const uint32_t edited = *sides[panel.rightSide ? 1 : 0];
  // The colour was changed outside the square and bar, so the square has to follow it. Those two
  // set lastSeen themselves, which keeps the hue being dragged from being worked out again from
  // rounded bytes.
  if (edited != panel.lastSeen) {
    refreshHue(edited);
    panel.lastSeen = edited;
  }
  const auto fromHsv = [](float h, float sat, float v) {
    float r, g, b;
    ImGui::ColorConvertHSVtoRGB(h, sat, v, r, g, b);
    // Alpha is full, so picking on the square or bar also makes a see-through side opaque.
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
  // The width is at least 60, so the height is at least 36 and the divisions below don't meet
  // zero.
  const float hgt = 0.6f * w;
  const ImVec2 sq = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  float hr, hg, hb;
  ImGui::ColorConvertHSVtoRGB(panel.pickerHue, 1, 1, hr, hg, hb);
  const ImU32 pure = ImGui::GetColorU32(ImVec4(hr, hg, hb, ImGui::GetStyle().Alpha));
  // Corners go clockwise from the top left. This layer runs from white to the pure hue across; the
  // next goes from clear to black downwards. Together they show saturation to the right and value
  // upwards.
  draw->AddRectFilledMultiColor(sq, ImVec2(sq.x + w, sq.y + hgt), IM_COL32_WHITE, pure, pure, IM_COL32_WHITE);
  draw->AddRectFilledMultiColor(sq, ImVec2(sq.x + w, sq.y + hgt), IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0),
                                IM_COL32_BLACK, IM_COL32_BLACK);
  ImGui::InvisibleButton("##sv", ImVec2(w, hgt), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  if (ImGui::IsItemActive()) {
    // The side is chosen at the press and kept for the whole drag. Its hue is taken over first, so
    // the drag changes that side's saturation and value in its own hue.
    if (ImGui::IsItemActivated()) {
      panel.rightSide = sideHeld();
      refreshHue(*sides[panel.rightSide ? 1 : 0]);
    }
    const ImVec2 m = ImGui::GetMousePos();
    // The item stays active while the drag leaves the square, hence the clamps. Three quarters
    // across and one quarter down give 0.75 for both, which at hue 0 is 191,48,48.
    const float sat = std::clamp((m.x - sq.x) / w, 0.0f, 1.0f), v = std::clamp(1 - (m.y - sq.y) / hgt, 0.0f, 1.0f);
    *sides[panel.rightSide ? 1 : 0] = fromHsv(panel.pickerHue, sat, v);
    panel.lastSeen = *sides[panel.rightSide ? 1 : 0];
  }
  TooltipIfHovered("Left-click: the left colour. Right-click: the right colour.");

  // Hue bar.
  const ImVec2 bar = ImGui::GetCursorScreenPos();
  const float barH = 18 * s;
  // Between neighbouring sixths of the hue circle just one gun changes, and evenly, so six plain
  // gradients show the hues exactly.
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
    // Stops short of 1, which is the same red as 0 and would throw the marker back to the left
    // end. At 0.999 a full colour is 255,0,2, whose hue still reads near the right end.
    panel.pickerHue = std::clamp((ImGui::GetMousePos().x - bar.x) / w, 0.0f, 0.999f);
    uint32_t& c = *sides[panel.rightSide ? 1 : 0];
    float h, sat, v;
    hsvOf(c, h, sat, v);
    // A new hue wouldn't show on a grey or black, so these are raised to full: grey 128 becomes a
    // pure hue at half value, and see-through becomes the pure hue at full value.
    if (sat < 0.02f) sat = 1;
    if (v < 0.02f) v = 1;
    c = fromHsv(panel.pickerHue, sat, v);
    panel.lastSeen = c;
  }
  TooltipIfHovered("Hue. Left-click: the left colour's. Right-click: the right colour's.");

  // Markers: the right colour's square, then the left colour's circle.
  const float m = 5 * s;
  // Runs from right to left so that the left colour's marker lies on top where both meet. A
  // see-through side gets no markers.
  for (int k = 1; k >= 0; --k) {
    const uint32_t c = *sides[k];
    if (AlphaOf(c) == 0) continue;
    float h, sat, v;
    hsvOf(c, h, sat, v);
    const ImVec2 at(sq.x + sat * w, sq.y + (1 - v) * hgt);
    // A wide black line under a thin white one keeps the marker visible on light and dark colours
    // alike.
    for (int pass = 0; pass < 2; ++pass) {
      const ImU32 col = pass == 0 ? IM_COL32_BLACK : IM_COL32_WHITE;
      const float width = pass == 0 ? 3.0f : 1.5f;
      if (k == 1) draw->AddRect(ImVec2(at.x - m, at.y - m), ImVec2(at.x + m, at.y + m), col, 0, 0, width);
      else draw->AddCircle(at, m, col, 0, width);
    }
    // Stands at the colour's own hue, not the panel's remembered one; a grey has hue 0 here and
    // puts it at the left end.
    const float x = bar.x + h * w;
    draw->AddLine(ImVec2(x, bar.y - 2), ImVec2(x, bar.y + barH + 2), k == 1 ? IM_COL32(40, 40, 40, 255) : IM_COL32_WHITE,
                  2);
  }

  // Hex edits and see-through switches.
  const char* names[2] = {"Left", "Right"};
  for (int k = 0; k < 2; ++k) {
    ImGui::PushID(names[k]);
    // Changes made here leave lastSeen alone, so when this is the side being edited, the next
    // frame takes its hue over for the square.
    uint32_t& c = *sides[k];
    const bool seeThrough = AlphaOf(c) == 0;
    float rgb[3] = {RedOf(c) / 255.0f, GreenOf(c) / 255.0f, BlueOf(c) / 255.0f};
    ImGui::SetNextItemWidth(0.45f * w);
    ImGui::BeginDisabled(seeThrough);
    if (ImGui::ColorEdit3(names[k], rgb, ImGuiColorEditFlags_DisplayHex | ImGuiColorEditFlags_NoOptions))
      c = PackRgba(uint8_t(std::lround(rgb[0] * 255)), uint8_t(std::lround(rgb[1] * 255)),
                   uint8_t(std::lround(rgb[2] * 255)), 255);
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool tick = seeThrough;
    // Ticking clears the colour as well as the alpha, so unticking gives opaque black, not the
    // colour from before.
    if (ImGui::Checkbox("See-through", &tick)) c = tick ? 0u : (c | 0xFF000000u);
    TooltipIfHovered("Paints see-through (erases).");
    ImGui::PopID();
  }

  const int32_t held = document.palettes.empty() ? 0 : int32_t(document.palettes[0].colours.size());
  // A see-through left colour can't be added, as the palette entry made below carries no alpha.
  // The lock works as for "Add colour": 0 or less sets no limit.
  const bool canAdd = AlphaOf(tools.leftRgba) != 0 && !(document.lockedColours > 0 && held >= document.lockedColours);
  if (PaletteSmallButton("Add the left colour to the palette", canAdd,
                         "Keep it as a swatch: click a swatch to paint with it again.")) {
    const Rgb left{RedOf(tools.leftRgba), GreenOf(tools.leftRgba), BlueOf(tools.leftRgba)};
    EditPalette("Add colour", "", [&](Document& d) { d.AddColour(left); });
  }
}

}  // namespace qrl
