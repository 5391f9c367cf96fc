// The Copper window: switches the active canvas's copper on and off, adds
// changes, makes colour gradients and scroll waves, sets the machine's limit
// of changes a line, lists every change for editing, and starts the two
// copper exports. Every edit goes through PaletteModule::EditCopper.
#include "panels/palettes/copper_panel.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "panels/content_kind_panels.h"
#include "app/palettes/copper_window.h"
#include "app/palettes/palette_module.h"
#include "app/widgets.h"
#include "app/palettes/copper_lines.h"
#include "panels/action_items.h"
#include "machines/colour_model.h"
#include "commands/command_line.h"
#include "panels/online/online_windows.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {

namespace {

// The names of the canvas's layers by position: the kind's (a tile map's map
// layers), else the picture's.
std::vector<std::string> LayerNames(const Session& session) {
  // A kind's own function wins whenever it is set, even if it returns no names; the wave section
  // is then left out.
  if (const auto own = PanelsOf(session.Kind()).panels.layerNames) return own(session);
  std::vector<std::string> names;
  for (const Layer& l : session.document->layers) names.push_back(l.name);
  return names;
}

// A change may name a layer the canvas does not have, so a position outside the list gets a number
// counted from 1: position 5 of three layers reads "Layer 6". The sum is done in 64 bits so that
// the largest position cannot overflow.
std::string LayerName(const std::vector<std::string>& names, int32_t position) {
  if (position >= 0 && size_t(position) < names.size()) return names[size_t(position)];
  return "Layer " + std::to_string(int64_t(position) + 1);
}

// A combo of the layers from the last position to the first; keeps the chosen
// position within the list.
void LayerCombo(const char* id, int32_t& position, const std::vector<std::string>& names) {
  // With no names the upper bound below would be -1, under the lower one, which std::clamp does
  // not allow.
  if (names.empty()) return;
  position = std::clamp(position, 0, int32_t(names.size()) - 1);
  if (ImGui::BeginCombo(id, names[size_t(position)].c_str())) {
    for (int32_t p = int32_t(names.size()) - 1; p >= 0; --p) {
      // Layers may share a name; the position keeps their IDs apart.
      ImGui::PushID(p);
      if (ImGui::Selectable(names[size_t(p)].c_str(), p == position)) position = p;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

// Edits a colour through ImGui's 0 to 1 floats and returns true only in a frame where the user
// changed it; otherwise `colour` is left untouched. Rounding, not truncating, brings each byte
// back exactly: 136 becomes 0.5333 and then 136 again.
bool ColourButton(const char* id, Rgb& colour) {
  float rgb[3] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f};
  if (!ImGui::ColorEdit3(id, rgb, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) return false;
  colour = {uint8_t(std::lround(std::clamp(rgb[0], 0.0f, 1.0f) * 255)),
            uint8_t(std::lround(std::clamp(rgb[1], 0.0f, 1.0f) * 255)),
            uint8_t(std::lround(std::clamp(rgb[2], 0.0f, 1.0f) * 255))};
  return true;
}

// What every part of the window reads in one frame.
struct CopperFrame {
  // Filled by DrawCopperWindow before any part is drawn, and passed on as const. Because `list` is
  // a copy, an edit made by one part does not change what the later parts of the same frame read.
  Session* session = nullptr;
  CopperList list;  // the document's list as the frame began
  std::vector<std::string> layers;
  // The picture's height less one, never below 0; the upper end of the line fields.
  int32_t lastLine = 0;
  bool trueColour = false;
  std::vector<Rgb> palette;  // the view's palette
  // The display scale, then the widths in pixels of one, two or three fields to a row, with the
  // gaps between them taken off.
  float scale = 1, full = 0, half = 0, third = 0;
};

// The switch, the count of changes and the line under the pointer.
void DrawSwitch(CopperWindow& w, App& app, const CopperFrame& f) {
  // The checkbox flips this local copy; the document changes only through ShowCopper.
  bool on = f.list.on;
  if (ImGui::Checkbox("Show the copper", &on)) w.ShowCopper(*app.palettes, *f.session, on);
  TooltipIfHovered("Off: the changes are kept (and saved), but the canvas shows the palette and the layers' own "
                   "scroll.");
  DrawAiButton(app, "copper", "");
  ImGui::Text("%zu changes on %d lines", f.list.changes.size(), CopperLineCount(f.list));
  // `activeView` is not null here: DrawCopperWindow returns before this part when there is none.
  if (app.workspace.hoveredView == app.workspace.activeView && app.workspace.activeView->inside)
    ImGui::Text("The pointer is on line %d.", app.workspace.activeView->pointerY);
  else
    ImGui::TextUnformatted("Point at the canvas to see its line.");
}

// One change from a line down.
void DrawAddRow(CopperWindow& w, App& app, const CopperFrame& f) {
  // Holds values typed into a drag field to its range as well; without the flag the range limits
  // dragging only.
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  ImGui::Separator();
  ImGui::TextUnformatted("Change from a line down");
  // A true-colour picture has no palette entry to change, so the choice moves on to the first
  // layer kind. It stays there when an indexed picture becomes active again.
  if (f.trueColour && w.kind == 0) w.kind = 1;
  // `w.kind` is a position in this list, and the tests below rely on the order: 0 is the colour, 1
  // and 2 are the scrolls that need a distance, 3 and 4 need only a layer.
  static const char* kKinds[] = {"Colour", "Layer scroll across", "Layer scroll down", "Hide layer", "Show layer"};
  ImGui::SetNextItemWidth(f.half);
  if (ImGui::BeginCombo("##ckind", kKinds[std::clamp(w.kind, 0, 4)])) {
    for (int32_t k = 0; k < 5; ++k) {
      ImGui::BeginDisabled(f.trueColour && k == 0);
      if (ImGui::Selectable(kKinds[k], k == w.kind)) w.kind = k;
      ImGui::EndDisabled();
    }
    ImGui::EndCombo();
  }
  TooltipIfHovered("A palette colour, or a layer: its scroll across or down from a line (wavy water, split screens, "
                   "road effects,\na fixed status bar), or hidden from a line down. (True-colour pictures: layers "
                   "only.)");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(f.half);
  ImGui::DragInt("##cline", &w.line, 0.5f, 0, f.lastLine, "Line %d", clamp);
  if (w.kind != 0) {
    ImGui::SetNextItemWidth(f.half);
    // `w.layer` is shared with the wave section, so choosing a layer here chooses it there too.
    LayerCombo("##clayer", w.layer, f.layers);
    if (w.kind == 1 || w.kind == 2) {
      ImGui::SameLine();
      ImGui::SetNextItemWidth(f.half);
      ImGui::DragInt("##cvalue", &w.scroll, 0.25f, -4096, 4096, "%+d px", clamp);
      TooltipIfHovered("Added to the layer's own scroll from this line down (until it changes again; 0 = its own "
                       "scroll).");
    }
  } else {
    ImGui::SetNextItemWidth(f.half);
    ImGui::DragInt("##ccol", &w.colourIndex, 0.2f, 0, 255, "Colour %d", clamp);
    TooltipIfHovered("The palette entry that changes (0-255).");
    // The field allows 0 to 255 whatever the palette's size, so the swatch appears only for an
    // entry that exists: with 16 colours, entry 20 has none.
    if (w.colourIndex >= 0 && size_t(w.colourIndex) < f.palette.size()) {
      ImGui::SameLine();
      const float side = ImGui::GetFrameHeight();
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // Drawing into the draw list takes no layout space and makes no item; the dummy does both,
      // so the tooltip has something to hover over.
      ImGui::Dummy(ImVec2(side, side));
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + side, at.y + side),
                                                PackRgba(f.palette[size_t(w.colourIndex)], 255));
      TooltipIfHovered("Its colour in the palette.");
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("becomes");
    ImGui::SameLine();
    ColourButton("##cnew", w.newColour);
  }
  // The command is built after the fields above, so it carries the values edited in this frame.
  ui::CommandButton(app, "Add", CopperAddLine(w), ImVec2(f.full, 0));
}

// Edits the gradient's settings in the window's state; the document is left alone until the
// button's command runs. The colour number is the same `w.colourIndex` as in the row for a single
// change.
void DrawGradient(CopperWindow& w, App& app, const CopperFrame& f) {
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  // DragInt2 needs two ints side by side, so the two fields pass through an array and are copied
  // back only on an edit.
  int lines[2] = {w.gradientFrom, w.gradientTo};
  // Two thirds plus the gap between them, so the row ends level with the rows of three: at 320 px
  // with gaps of 10 a third is 100, and 210 + 10 + 100 fills the width.
  ImGui::SetNextItemWidth(f.third * 2 + ImGui::GetStyle().ItemSpacing.x);
  if (ImGui::DragInt2("##grange", lines, 0.5f, 0, f.lastLine, "Line %d", clamp)) {
    w.gradientFrom = lines[0];
    w.gradientTo = lines[1];
  }
  TooltipIfHovered("From this line to that one.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(f.third);
  ImGui::DragInt("##gevery", &w.gradientEvery, 0.1f, 1, 64, "Every %d", clamp);
  TooltipIfHovered("A change every this many lines (machines often limit how many fit a frame).");
  ImGui::SetNextItemWidth(f.third);
  ImGui::DragInt("##gcol", &w.colourIndex, 0.2f, 0, 255, "Colour %d", clamp);
  ImGui::SameLine();
  ImGui::TextUnformatted("from");
  ImGui::SameLine();
  ColourButton("##gfrom", w.gradientFromColour);
  ImGui::SameLine();
  ImGui::TextUnformatted("to");
  ImGui::SameLine();
  ColourButton("##gto", w.gradientToColour);
  ImGui::Checkbox("The machine's colours", &w.snapToMachine);
  TooltipIfHovered(("Each step snapped to what " + f.session->Head().system.name + " can show.").c_str());
  ImGui::SameLine();
  ui::CommandButton(app, "Make gradient", CopperGradientLine(w));
  TooltipIfHovered("Replaces this colour's changes within those lines.");
}

// Like the gradient, this only edits settings and leaves the change itself to the button's
// command. It is drawn only when the canvas has layers, so the combo always has a name to show.
void DrawWave(CopperWindow& w, App& app, const CopperFrame& f) {
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  ImGui::SetNextItemWidth(f.half);
  LayerCombo("##wlayer", w.layer, f.layers);
  ImGui::SameLine();
  if (ImGui::RadioButton("Across", w.waveAcross)) w.waveAcross = true;
  ImGui::SameLine();
  if (ImGui::RadioButton("Down", !w.waveAcross)) w.waveAcross = false;
  int lines[2] = {w.waveFrom, w.waveTo};
  ImGui::SetNextItemWidth(f.full);
  if (ImGui::DragInt2("##wrange", lines, 0.5f, 0, f.lastLine, "Line %d", clamp)) {
    w.waveFrom = lines[0];
    w.waveTo = lines[1];
  }
  ImGui::SetNextItemWidth(f.third);
  ImGui::DragInt("##wamp", &w.waveAmplitude, 0.1f, 1, 256, "%d px", clamp);
  TooltipIfHovered("How far it sways each way.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(f.third);
  ImGui::DragInt("##wper", &w.wavePeriod, 0.2f, 2, 1024, "%d lines", clamp);
  TooltipIfHovered("Lines from one crest to the next.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(f.third);
  ImGui::DragInt("##wphase", &w.wavePhase, 1.0f, 0, 359, "Phase %d", clamp);
  TooltipIfHovered("Where in the wave the first line starts (degrees): animate it in your game for moving water.");
  ui::CommandButton(app, "Make wave", CopperWaveLine(w), ImVec2(f.full, 0));
  TooltipIfHovered("A change on every line of the run (replacing that layer's scroll changes there), back to its "
                   "own scroll below.");
}

// The machine's limit of changes a line, and the warning when lines pass it.
void DrawLimit(CopperWindow& w, App& app, const CopperFrame& f) {
  if (ImGui::CollapsingHeader("Machine limit")) {
    int limit = f.list.maxPerLine;
    ImGui::SetNextItemWidth(f.half);
    // At 0 the format holds no number, so the field reads "No limit" instead of "0 a line".
    if (ImGui::DragInt("##maxper", &limit, 0.1f, 0, 256, limit == 0 ? "No limit" : "%d a line",
                       ImGuiSliderFlags_AlwaysClamp))
      w.SetLimit(*app.palettes, *f.session, limit);
    // SetLimit runs at each step of a drag. Merging ends when the field is let go, so a later edit
    // is not merged into this one. The test concerns the last item drawn, so it must come before
    // any other widget.
    if (ImGui::IsItemDeactivated()) f.session->undo.EndMerging();
    TooltipIfHovered("The most changes the machine (and your code) can make on one line: how many fit in the time a "
                     "line takes.\nLines with more are listed, so they can be spread out. 0: no limit.");
  }
  // Outside the header's block, so the warning shows even while the section is folded.
  if (const std::string warning = CopperLimitWarning(f.list); !warning.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.45f, 0.1f, 1.0f));
    // Passed as an argument, so that a percent sign in the text is not read as a format.
    ImGui::TextWrapped("%s", warning.c_str());
    ImGui::PopStyleColor();
  }
}

// The changes, one row each.
CopperRowEdits DrawChanges(const CopperFrame& f) {
  const ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float scale = f.scale;
  ImGui::Separator();
  ImGui::TextUnformatted("Changes");
  // Room kept free below the list for DrawExports, about 2.6 rows of widgets. With a 13 px font, 3
  // px padding and 4 px spacing a row is 23 px, so 59.8 px are kept.
  const float footer = 2.6f * (ImGui::GetFontSize() + 2 * style.FramePadding.y + style.ItemSpacing.y);
  // In a low window the list still gets 80 px, and the window's content then runs past its bottom
  // edge.
  const float height = std::max(80.0f, ImGui::GetContentRegionAvail().y - footer);
  CopperRowEdits rows;
  // The rows edit this copy, never the document. The caller hands the result to ApplyRowEdits once
  // the whole list is drawn, so no row shifts or disappears during the loop.
  rows.edited = f.list;
  if (ImGui::BeginChild("##copperlist", ImVec2(f.full, height), true)) {
    if (f.list.changes.empty()) {
      ImGui::TextWrapped("No changes yet: add one above, or make a gradient or a wave.");
    } else {
      // Only the rows in view are drawn, which keeps a long list cheap. The clipper works out
      // positions from one row's height, so all kinds of row must stay equally high.
      ImGuiListClipper clipper;
      clipper.Begin(int(rows.edited.changes.size()));
      while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
          CopperChange& c = rows.edited.changes[size_t(row)];
          // The labels below repeat on each row; the row number makes their IDs unique. An ID
          // therefore belongs to a position in the list, not to a change.
          ImGui::PushID(row);
          ImGui::SetNextItemWidth(84 * scale);
          // The operator |= evaluates its right side even when the flag is already set, so every
          // widget is drawn; a short-circuiting || would skip them.
          rows.changed |= ImGui::DragInt("##l", &c.line, 0.3f, 0, f.lastLine, "Line %d", clamp);
          // Reports on the item just drawn, so this has to follow each field directly, before the
          // next widget.
          rows.ended |= ImGui::IsItemDeactivatedAfterEdit();
          ImGui::SameLine();
          if (c.kind == CopperKind::Colour) {
            ImGui::SetNextItemWidth(90 * scale);
            rows.changed |= ImGui::DragInt("##c", &c.index, 0.2f, 0, 255, "Colour %d", clamp);
            rows.ended |= ImGui::IsItemDeactivatedAfterEdit();
            ImGui::SameLine();
            rows.changed |= ColourButton("##rgb", c.colour);
            rows.ended |= ImGui::IsItemDeactivatedAfterEdit();
            ImGui::SameLine();
            ImGui::Text("#%02X%02X%02X", c.colour.r, c.colour.g, c.colour.b);
          } else if (c.kind == CopperKind::Hide) {
            // One kind covers both states: a value other than 0 hides the layer from this line
            // down, 0 shows it again.
            ImGui::Text("%s: %s", LayerName(f.layers, c.layer).c_str(), c.value ? "hidden" : "shown");
          } else {
            // What is left here are the two scroll kinds, whose value is a distance in pixels.
            ImGui::Text("%s %s", LayerName(f.layers, c.layer).c_str(),
                        c.kind == CopperKind::ScrollAcross ? "across" : "down");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(80 * scale);
            rows.changed |= ImGui::DragInt("##v", &c.value, 0.25f, -4096, 4096, "%+d px", clamp);
            rows.ended |= ImGui::IsItemDeactivatedAfterEdit();
          }
          ImGui::SameLine();
          // copper.remove, run once the list is drawn.
          if (ui::CommandSmallButtonLater("x", CopperRemoveLine(row))) rows.removeAt = row;
          TooltipIfHovered("Remove this change.");
          ImGui::PopID();
        }
      }
    }
  }
  // Asks about the whole interface, not just this list: an active item in another window counts
  // too.
  rows.anyActive = ImGui::IsAnyItemActive();
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  return rows;
}

// Clearing, and the two exports with the Amiga list's first display line.
void DrawExports(CopperWindow& w, App& app, const CopperFrame& f) {
  ui::CommandButton(app, "Clear all", f.list.changes.empty() ? "" : "copper.clear");
  // With no changes there is nothing to export, so both buttons and the first display line are
  // greyed out together.
  ImGui::BeginDisabled(f.list.changes.empty());
  SameLineIfFits(ButtonWidth("Export table..."));
  // copper.export, asking for the file.
  ui::InvokeButton(app, "Export table...", "copper.export form=table");
  TooltipIfHovered("Every change as 8 bytes (line, kind, colour number or layer, then red, green, blue or the "
                   "value), as binary, C or assembler.");
  SameLineIfFits(ButtonWidth("Amiga copper list..."));
  // The field below shows the line in hexadecimal, but the command receives it in decimal: $2C is
  // sent as 44.
  ui::InvokeButton(app, "Amiga copper list...",
                   cmd::FormatLine("copper.export", {{"form", "amiga"}, {"first_line", std::to_string(w.firstDisplayLine)}}));
  TooltipIfHovered("WAIT and MOVE instructions for the Amiga's copper (colours 0-31, 12-bit; layer changes left "
                   "out), from the display line below.");
  SameLineIfFits(60 * f.scale);
  ImGui::SetNextItemWidth(60 * f.scale);
  ImGui::DragInt("##first", &w.firstDisplayLine, 0.2f, 0, 255, "$%02X", ImGuiSliderFlags_AlwaysClamp);
  TooltipIfHovered("The display line the picture's top is on ($2C on a standard PAL or NTSC screen).");
  ImGui::EndDisabled();
}

}  // namespace

// Draws the parts from top to bottom and collects what they share in a CopperFrame first. Without
// an active view and session it shows only a hint, and the parts count on both being there.
void DrawCopperWindow(App& app) {
  CopperWindow& w = app.palettes->copperWindow;
  if (!w.shown) return;
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(420 * scale, 600 * scale), ImGuiCond_FirstUseEver);
  // False when the window is folded or otherwise not visible; End is due even then. The close
  // button clears `w.shown`, which stops the drawing from the next call on.
  if (!ImGui::Begin("Copper", &w.shown)) {
    ImGui::End();
    return;
  }
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  // Left, top, right and bottom on the screen: a window at 100, 50 of 420 by 600 gives 100, 50,
  // 520, 650. While the window is hidden or folded the last values stay.
  w.box[0] = at.x, w.box[1] = at.y, w.box[2] = at.x + size.x, w.box[3] = at.y + size.y;
  Session* session = app.ActiveSession();
  if (!app.workspace.activeView || !session) {
    ImGui::TextUnformatted("Open a picture or tile map.");
    ImGui::End();
    return;
  }
  const CanvasHead& document = session->Head();
  CopperFrame f;
  f.session = session;
  f.list = document.copper;
  f.layers = LayerNames(*session);
  // A height of 200 gives 199; a height of 0 gives 0 rather than -1, so the fields' range stays
  // valid.
  f.lastLine = std::max(document.height - 1, 0);
  f.trueColour = document.IsTrueColour();
  // The view's set number may lie outside this document's palettes, so it is clamped to them. With
  // no palettes the copy stays empty and the swatch for a single change is left out.
  if (!document.palettes.empty())
    f.palette = document.palettes[size_t(std::clamp(app.workspace.activeView->paletteSet, 0,
                                                    int32_t(document.palettes.size()) - 1))].colours;
  const ImGuiStyle& style = ImGui::GetStyle();
  f.scale = scale;
  f.full = ImGui::GetContentRegionAvail().x;
  f.half = (f.full - style.ItemSpacing.x) / 2;
  f.third = (f.full - 2 * style.ItemSpacing.x) / 3;

  DrawSwitch(w, app, f);
  DrawAddRow(w, app, f);
  ui::WalkSection("Colour gradient");
  // A gradient changes a palette entry, so a true-colour picture does not get this section.
  if (!f.trueColour && ImGui::CollapsingHeader("Colour gradient")) DrawGradient(w, app, f);
  ui::WalkSection("Scroll wave (wavy water, heat haze)");
  if (!f.layers.empty() && ImGui::CollapsingHeader("Scroll wave (wavy water, heat haze)")) DrawWave(w, app, f);
  DrawLimit(w, app, f);
  // The list is drawn in full, with its child window closed, before ApplyRowEdits receives the
  // edits. DrawExports has to follow, in the space the list left free for it.
  w.ApplyRowEdits(*app.palettes, *session, DrawChanges(f));
  DrawExports(w, app, f);
  ImGui::End();
}


}  // namespace qrl
