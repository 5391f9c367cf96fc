// The painting tools' windows: Tools (the tool groups as icons or a list, the
// colour wells, Undo and Redo, the wand's and airbrush's options) and Paint
// options (mode, texture, smoothing, range, fill, symmetry and brush).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/selection/text_draw_line.h"
#include "app/machines/machine_dialogs.h"
#include "app/tools/canvas_tool.h"
#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "app/selection/selection_module.h"
#include "base/pixel_fonts.h"
#include "paint/tool_table.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/test_boxes.h"
#include "platform/system_fonts.h"
#include "panels/tools/tool_windows.h"
#include "app/canvases/canvas_module.h"

namespace qrl {

namespace {

// Draws the Tools and Paint options panels and two modal dialogs, all over the state held in
// app.strokes. Widgets mostly edit the paint settings in place, while choosing a tool, undoing,
// turning the brush and placing text go out as command lines. DrawToolsWindow walks the group
// table, lays out the buttons through a shared ToolGrid, and shows extra settings according to the
// current tool's options. The dialogs wait for an openRequest flag and then draw while their popup
// is open. Brush edits made directly here also raise brushVersion.
struct ToolGroup {
  const char* name;
  std::vector<Tool> tools;
  bool undoRedo;
};

// The order here is the order on screen. The flag at the end adds Undo and Redo and also lets the
// wand's settings appear under the group, so it belongs on the group that holds the magic wand.
const ToolGroup kGroups[] = {
    {"Select", {Tool::SelectRectangle, Tool::SelectLasso, Tool::MagicWand, Tool::Pointer}, true},
    {"Draw", {Tool::Freehand, Tool::DottedFreehand, Tool::Airbrush, Tool::Line, Tool::Curve}, false},
    {"Fill and pick", {Tool::Fill, Tool::PickColour, Tool::PickUpBrush, Tool::Text}, false},
    {"Shapes",
     {Tool::Rectangle, Tool::FilledRectangle, Tool::Circle, Tool::FilledCircle, Tool::Ellipse, Tool::FilledEllipse,
      Tool::Polygon, Tool::FilledPolygon},
     false},
};

// The figure a shape tool's button shows, drawn centred in the button.
void DrawShapeFace(Tool tool, ImVec2 min, ImVec2 max, float scale) {
  // Draws into the window's list on top of what is there, so it must run after the button it
  // decorates.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  // The figure spans 0.78 of the font size: at 16 pixels, r is 6.24. The line never gets thinner
  // than one pixel, however small the scale.
  const float r = ImGui::GetFontSize() * 0.78f * 0.5f, t = std::max(1.0f, 1.6f * scale);
  const bool filled = IsFilledTool(tool);
  if (tool == Tool::Rectangle || tool == Tool::FilledRectangle) {
    if (filled)
      draw->AddRectFilled(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, 2 * scale);
    else
      draw->AddRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, 2 * scale, 0, t);
  } else if (tool == Tool::Circle || tool == Tool::FilledCircle) {
    if (filled)
      draw->AddCircleFilled(c, r, colour, 48);
    else
      draw->AddCircle(c, r - 0.5f, colour, 48, t);
  } else if (tool == Tool::Ellipse || tool == Tool::FilledEllipse) {
    // An ellipse is built from 48 points, 7.5 degrees apart. It is 2.3 r wide and 1.4 r high, so
    // with r = 10 it measures 23 x 14 and can't be mistaken for the circle.
    std::vector<ImVec2> points;
    for (int i = 0; i < 48; ++i) {
      const float a = float(i) / 48.0f * 6.2831853f;
      points.emplace_back(c.x + std::cos(a) * 1.15f * r, c.y + std::sin(a) * 0.7f * r);
    }
    if (filled)
      draw->AddConvexPolyFilled(points.data(), int(points.size()), colour);
    else
      draw->AddPolyline(points.data(), int(points.size()), colour, ImDrawFlags_Closed, t);
  } else {
    // Both polygon tools show a pentagon. The first angle is -90 degrees, which points up because
    // screen y grows downwards. A pentagon reaches further above its centre than below, so it is
    // shifted down by 0.08 r: the tip then lies 0.97 r above the middle and the base about 0.93 r
    // below.
    ImVec2 points[5];
    for (int k = 0; k < 5; ++k) {
      const float a = (k * 72.0f - 90.0f) * 3.14159265f / 180.0f;
      points[k] = ImVec2(c.x + std::cos(a) * 1.05f * r, c.y + 0.08f * r + std::sin(a) * 1.05f * r);
    }
    if (filled)
      draw->AddConvexPolyFilled(points, 5, colour);
    else
      draw->AddPolyline(points, 5, colour, ImDrawFlags_Closed, t);
  }
}

// One colour square: the palette colour, the true colour made opaque, or for
// a see-through true colour a grey checker of quarters; then its outline.
void FillWellSquare(ImDrawList* draw, ImVec2 a, ImVec2 b, bool trueColour, int32_t number, uint32_t rgba,
                    const std::vector<Rgb>& shown, ImU32 outline, float rounding) {
  // The top byte of rgba is alpha and the lowest is red. Only an alpha of exactly 0 gives the
  // checker; partly transparent colours are drawn solid.
  if (trueColour && (rgba >> 24) == 0) {
    const ImVec2 m((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    // One light square, then two dark quarters, top left and bottom right, make the checker.
    draw->AddRectFilled(a, b, IM_COL32(200, 200, 200, 255), rounding);
    draw->AddRectFilled(a, m, IM_COL32(150, 150, 150, 255));
    draw->AddRectFilled(m, b, IM_COL32(150, 150, 150, 255));
  } else {
    // Black stands in for a palette number outside the shown palette, so the lookup never reads
    // past its end.
    Rgb c{0, 0, 0};
    if (trueColour)
      c = Rgb{uint8_t(rgba & 0xFF), uint8_t(rgba >> 8 & 0xFF), uint8_t(rgba >> 16 & 0xFF)};
    else if (number >= 0 && size_t(number) < shown.size())
      c = shown[size_t(number)];
    draw->AddRectFilled(a, b, IM_COL32(c.r, c.g, c.b, 255), rounding);
  }
  draw->AddRect(a, b, outline, rounding);
}

// Red comes from the lowest byte, so 0xFF3366CC reads as "#CC6633". Alpha is not shown except as
// "see-through" when it is 0.
std::string ColourText(uint32_t rgba) {
  if ((rgba >> 24) == 0) return "see-through";
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", rgba & 0xFF, rgba >> 8 & 0xFF, rgba >> 16 & 0xFF);
  return text;
}

// The left and right colour squares (a click swaps them) and, beside them,
// each button's colour with its recent colours (a click swaps one in).
void DrawColourWells(App& app) {
  // Without an active view and a session there is no palette to show, so the wells are left out
  // altogether.
  Session* session = app.ActiveSession();
  if (!app.workspace.activeView || !session) return;
  const CanvasHead& doc = session->Head();
  PaintTools& t = app.strokes->tools;
  const std::vector<Rgb> shown = app.canvases->ShownPalette(app.workspace.activeView);
  // An empty palette gives 0, which keeps the clamps below valid. Changing to a picture with fewer
  // colours moves the numbers in: with 16 colours, a left colour of 200 becomes 15.
  const int32_t last = std::max(0, int32_t(shown.size()) - 1);
  t.leftColour = std::clamp(t.leftColour, 0, last);
  t.rightColour = std::clamp(t.rightColour, 0, last);
  const bool trueColour = doc.IsTrueColour();
  const float s = 30 * app.shell.dpiScale;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border), text = ImGui::GetColorU32(ImGuiCol_Text);
  // At scale 1 the squares are 30 pixels wide. The back one starts 16.5 pixels in and ends at
  // 46.5, inside the 48-pixel button laid over both.
  const ImVec2 back(at.x + 0.55f * s, at.y + 0.55f * s);
  // The right colour is drawn first so that the left one covers the overlap and reads as the
  // front.
  FillWellSquare(draw, back, ImVec2(back.x + s, back.y + s), trueColour, t.rightColour, t.rightRgba, shown, border, 3);
  FillWellSquare(draw, at, ImVec2(at.x + s, at.y + s), trueColour, t.leftColour, t.leftRgba, shown, text, 3);
  if (ImGui::InvisibleButton("##colours", ImVec2(1.6f * s, 1.6f * s))) t.SwapColours();
  // Refers to the invisible button just above, so no other item may come between them.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##wellplace");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Left button paints with the front colour, right button with the back colour.\nClick or press "
                      "Shift+X to swap.\nRight-click to put the colours over or under the tools.");
  ui::WalkPopup("##wellplace");
  if (ImGui::BeginPopup("##wellplace")) {
    const bool under = app.settings.colourwellbottom;
    ui::CommandMenuItem(app, "Colours over the tools", "view.toggle what=colours_under_tools on=false", nullptr,
                        !under);
    ui::CommandMenuItem(app, "Colours under the tools", "view.toggle what=colours_under_tools on=true", nullptr, under);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  ImGui::BeginGroup();
  // The history is updated only while both buttons are up, so colours passed over during a drag or
  // a stroke are not taken in along the way.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right))
    app.selection->NoteRecentColours(doc);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float swatch = std::floor(0.95f * ImGui::GetFontSize());
  const float gap = std::max(2.0f, std::floor(2 * app.shell.dpiScale));
  for (int side = 0; side < 2; ++side) {
    const bool right = side == 1;
    std::vector<std::pair<bool, uint32_t>>& list = right ? app.strokes->edit.recentRight : app.strokes->edit.recentLeft;
    const int32_t number = right ? t.rightColour : t.leftColour;
    const uint32_t rgba = right ? t.rightRgba : t.leftRgba;
    // Both rows use the same widget names, so the side number keeps their ids apart.
    ImGui::PushID(side);
    ImGui::AlignTextToFramePadding();
    if (trueColour)
      ImGui::Text(right ? "Right %s" : "Left  %s", ColourText(rgba).c_str());
    else
      ImGui::Text(right ? "Right %-3d" : "Left  %-3d", number);
    bool first = true;
    // Starts at 1 because entry 0 stands for the button's present colour, which the label already
    // shows.
    for (size_t i = 1; i < list.size(); ++i) {
      const auto [entryTrue, value] = list[i];
      // The list mixes palette numbers and true colours; entries of the other kind are passed
      // over. Numbers beyond the palette are too, which is what makes shown[value] in the tooltip
      // below a valid lookup.
      if (entryTrue != trueColour || (!trueColour && value >= shown.size())) continue;
      ImGui::SameLine(0, first ? style.ItemSpacing.x : gap);
      if (ImGui::GetContentRegionAvail().x < swatch) break;
      first = false;
      ImGui::PushID(int(i));
      const ImVec2 p = ImGui::GetCursorScreenPos();
      // The square is centred in the row's height, while the clickable area beneath it takes the
      // full height.
      const float y = p.y + std::floor((ImGui::GetFrameHeight() - swatch) * 0.5f);
      const bool clicked = ImGui::InvisibleButton("##hist", ImVec2(swatch, ImGui::GetFrameHeight()));
      // The entry is passed both as a number and as rgba; trueColour decides which of the two is
      // read.
      FillWellSquare(draw, ImVec2(p.x, y), ImVec2(p.x + swatch, y + swatch), trueColour, int32_t(value), value,
                     shown, border, 0);
      if (ImGui::IsItemHovered()) {
        const char* which = right ? "right" : "left";
        if (trueColour) {
          ImGui::SetTooltip("%s (colour history): click to swap it with the %s button's colour.",
                            ColourText(value).c_str(), which);
        } else {
          const Rgb c = shown[value];
          ImGui::SetTooltip("Colour %u, #%02X%02X%02X (colour history): click to swap it with the %s button's colour.",
                            value, c.r, c.g, c.b, which);
        }
      }
      if (clicked) {
        // The clicked colour and the present one trade places and the rest stay put: from 5, 9, 2
        // a click on 2 gives 2, 9, 5. The value was copied out of the list above, so it is still
        // the clicked colour after the swap.
        std::swap(list[0], list[i]);
        if (trueColour) {
          (right ? t.rightRgba : t.leftRgba) = value;
        } else {
          (right ? t.rightColour : t.leftColour) = int32_t(value);
          // Only a palette number is noted here; a true colour leaves lastPicked as it was.
          app.strokes->edit.lastPicked = int32_t(value);
        }
      }
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  ImGui::EndGroup();
}

// ---- Tools ------------------------------------------------------------------

// Runs a command line of a button; a failure or a message goes to the status line.
void RunButtonLine(App& app, const char* line) {
  const cmd::Result result = app.commands.registry.RunLine(line);
  if (!result.ok || !result.message.empty()) app.SetStatus(result.message);
}

// The layout of the tool buttons: icons or a list, the button side, the gap
// and the grid position of the next button.
struct ToolGrid {
  // One grid lives for one tool group and is handed on from button to button, since count decides
  // where a row ends. columns must be at least 1 because it is used as a divisor.
  bool icons = false;
  float side = 0, gap = 0;
  int columns = 1, count = 0;
  // Starts the next button of the grid: on the same line unless a row is full.
  void NextCell() {
    // With 4 columns, the fifth button arrives at count 4; 4 % 4 is 0, so SameLine is skipped and
    // a new row begins. The first button, at count 0, starts its row the same way.
    if (count % columns != 0) ImGui::SameLine(0, gap);
    ++count;
  }
};

// One tool: a button with its icon or figure, or a list row with its name
// and shortcut; a click makes it current.
void DrawToolButton(App& app, Tool tool, ToolGrid& grid) {
  const PaintTools& tools = app.strokes->tools;
  const ToolRow& row = ToolInfo(tool);
  const char* help = app.strokes->CanvasToolFor(tool).help;
  const bool current = tools.tool == tool;
  // The shape buttons all carry the label "##tool", so the tool's number is needed to tell them
  // apart.
  ImGui::PushID(ToolNumber(tool));
  if (grid.icons) {
    grid.NextCell();
    // Whether the tool is current was read before the button, and the same value decides the
    // PopStyleColor below. A click that changes the tool in between can't unbalance the colour
    // stack.
    if (current) {
      ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_Header));
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
    }
    // Relies on the shape tools standing together in the Tool enumeration, from Rectangle to
    // FilledPolygon. A tool inserted between them would get a shape's face instead of its glyph.
    const bool shape = tool >= Tool::Rectangle && tool <= Tool::FilledPolygon;
    ui::CommandButton(app, shape ? "##tool" : row.glyph, cmd::FormatLine("tool.set", {{"name", row.name}}),
                      ImVec2(grid.side, grid.side));
    if (shape) DrawShapeFace(tool, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), app.shell.dpiScale);
    if (current) ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s  (%s)%s%s", row.name, row.shortcut, help ? "\n" : "", help ? help : "");
  } else {
    // The glyph goes in only when the icon font has loaded; otherwise the row starts with the
    // name.
    const std::string label = std::string(g_iconsLoaded ? row.glyph : "") + (g_iconsLoaded ? "  " : "") + row.name;
    if (SelectableWithShortcut(label.c_str(), row.shortcut, current))
      app.RunCommandLine(cmd::FormatLine("tool.set", {{"name", row.name}}));
    // A list row already shows the name and the shortcut, so its tooltip holds only the help, if
    // there is one.
    if (help && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", help);
  }
  ImGui::PopID();
}

// Undo and Redo, after the "Select" group's tools: enabled with a step to
// take back or do again, no paint stroke open and no stroke under way.
void DrawUndoRedoButtons(App& app, ToolGrid& grid) {
  // With no session, both tests come out false and the buttons are drawn greyed, so the layout
  // stays the same.
  Session* session = app.ActiveSession();
  const bool canUndo = session && !session->undo.UndoList().empty() && !session->undo.StrokeOpen() &&
                       !app.strokes->tools.strokeActive;
  const bool canRedo = session && !session->undo.RedoList().empty() && !session->undo.StrokeOpen() &&
                       !app.strokes->tools.strokeActive;
  struct Step {
    const char* glyph;
    const char* name;
    const char* keys;
    const char* line;
    bool enabled;
  } const steps[] = {{"\xEE\x8A\xA1", "Undo", "Ctrl+Z", "edit.undo", canUndo},
                     {"\xEE\x8A\xA0", "Redo", "Ctrl+Y", "edit.redo", canRedo}};
  // Both steps go through one loop so that their button, list row and tooltip stay alike.
  for (const Step& step : steps) {
    ImGui::PushID(step.name);
    ImGui::BeginDisabled(!step.enabled);
    bool clicked = false;
    if (grid.icons) {
      grid.NextCell();
      // The button is given the command line itself, so clicked stays false here. It is set only
      // by the list row, whose line is run further down.
      ui::CommandButton(app, step.glyph, step.line, ImVec2(grid.side, grid.side));
    } else {
      const std::string label = std::string(g_iconsLoaded ? step.glyph : "") + (g_iconsLoaded ? "  " : "") + step.name;
      clicked = SelectableWithShortcut(label.c_str(), step.keys, false);
    }
    ImGui::EndDisabled();
    // Asks for the tip with AllowWhenDisabled so that a greyed button still tells its name and
    // keys. In list mode the row shows both already.
    if (grid.icons && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s  (%s)", step.name, step.keys);
    if (clicked) RunButtonLine(app, step.line);
    ImGui::PopID();
  }
}

// The magic wand's settings, read at its click.
void DrawWandOptions(App& app) {
  // Offered as part of the "Select" group while the wand is current. The widgets write straight
  // into the shared tool settings, so there is nothing to apply.
  PaintTools& tools = app.strokes->tools;
  ImGui::Indent();
  ImGui::SetNextItemWidth(-1);
  // At 0 the format holds no number, so the slider reads as words; from 1 on it shows the
  // percentage. AlwaysClamp also holds typed values to 0..100.
  ImGui::SliderInt("##wandtol", &tools.wandTolerance, 0, 100,
                   tools.wandTolerance == 0 ? "Tolerance: the same colour" : "Tolerance %d%%",
                   ImGuiSliderFlags_AlwaysClamp);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("How different a colour may be and still be selected (red, green and blue each).\n0: "
                      "only the same colour (palette pictures: the same colour number).");
  ImGui::Checkbox("Joined pixels only", &tools.wandJoined);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("On: only pixels joined to the one clicked (side by side). Off: that colour anywhere "
                      "in the picture.");
  ImGui::Checkbox("Look at all visible layers", &tools.wandAllLayers);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("On: what shows (the visible layers together). Off: the active layer only.");
  ImGui::Unindent();
}

// The airbrush's spray.
void DrawAirbrushOptions(App& app) {
  // The spray settings belong to the shared paint settings and are edited in place; AlwaysClamp
  // keeps a typed radius within 2..64.
  PaintSettings& p = app.strokes->tools.paint;
  ImGui::SetNextItemWidth(-1);
  ImGui::SliderInt("##spray", &p.sprayRadius, 2, 64, "Spray radius %d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::Checkbox("Soft edge", &p.softSpray);
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("On: the spray is dense in the middle and thins out to the edge.\nOff: an even spray.");
}

// One group of tools under its heading (a named separator in list mode or
// with group names on, else a plain line between groups); the "Select" group
// ends with Undo and Redo, and the wand's settings when it is current.
void DrawToolGroup(App& app, const ToolGroup& group, bool icons, bool& firstGroup) {
  // A list always gets named headings. firstGroup is the caller's variable, shared by all the
  // groups, so that plain lines come only between groups and not above the first one.
  if (!icons || app.settings.toolgroupnames) {
    SeparatorWithText(group.name);
  } else if (!firstGroup) {
    ImGui::Separator();
  }
  firstGroup = false;
  const ImGuiStyle& style = ImGui::GetStyle();
  ToolGrid grid;
  grid.icons = icons;
  // With a 16-pixel font and a padding of 3, the side is 22 * 1.35 = 29.7, cut to 29 whole pixels.
  grid.side = std::floor((style.FramePadding.y * 2 + ImGui::GetFontSize()) * 1.35f);
  grid.gap = std::floor(style.ItemSpacing.x);
  // A row of n buttons has n - 1 gaps, so one gap is added to the width before dividing. With side
  // 29, gap 8 and 200 pixels, 208 / 37 gives 5 buttons, which take 177; a sixth would need 214. A
  // very narrow panel still gets one column.
  grid.columns = std::max(1, int((ImGui::GetContentRegionAvail().x + grid.gap) / (grid.side + grid.gap)));
  for (Tool tool : group.tools) DrawToolButton(app, tool, grid);
  // Takes the same grid, so Undo and Redo carry on in the row where the group's tools ended.
  if (group.undoRedo) DrawUndoRedoButtons(app, grid);
  if (group.undoRedo && app.strokes->CanvasToolFor(app.strokes->tools.tool).options == ToolOptions::MagicWand)
    DrawWandOptions(app);
}

// The window's context menu: icons or a list, where the colours go, group
// names; each change is saved at once.
void DrawToolsViewMenu(App& app) {
  const Settings& settings = app.settings;
  // Opens on the release of the right button over empty panel space. A right click on an item is
  // left to that item, such as the colour wells with their own menu.
  if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseReleased(1))
    ImGui::OpenPopup("##toolsview");
  ui::WalkPopup("##toolsview");
  if (!ImGui::BeginPopup("##toolsview")) return;
  // Builds the line that turns a setting to its opposite: flipped("tool_group_names", true) gives
  // "view.toggle what=tool_group_names on=false".
  const auto flipped = [](const char* what, bool now) {
    return std::string("view.toggle what=") + what + " on=" + (now ? "false" : "true");
  };
  // Offered only when the icon font has loaded, since the panel falls back to the list without it.
  ui::CommandMenuItem(app, "Tools as icons", "view.toggle what=tool_icons on=true", nullptr, settings.toolicons,
                      g_iconsLoaded);
  ui::CommandMenuItem(app, "Tools as a list with names", "view.toggle what=tool_icons on=false", nullptr,
                      !settings.toolicons);
  ImGui::Separator();
  ui::CommandMenuItem(app, "Left and right colours under the tools",
                      flipped("colours_under_tools", settings.colourwellbottom), nullptr, settings.colourwellbottom);
  // Enabled only in icon mode, because the list shows the group names whatever this setting says.
  ui::CommandMenuItem(app, "Group names over the icons", flipped("tool_group_names", settings.toolgroupnames), nullptr,
                      settings.toolgroupnames, settings.toolicons);
  ImGui::EndPopup();
}

// Deselect, Invert and As brush while the active picture has a selection.
void DrawSelectionButtons(App& app) {
  // Drawn only while there is something selected, so the row comes and goes with the selection.
  Session* session = app.ActiveSession();
  if (!session || session->selection.Empty()) return;
  ui::CommandSmallButton(app, "Deselect", "select.none");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Invert", "select.invert");
  ImGui::SameLine();
  ui::CommandSmallButton(app, "As brush", "select.to_brush");
}

// ---- Paint options ----------------------------------------------------------

constexpr float kFull = -1;  // a control as wide as the window

// Paint mode, texture, smoothed edges and pixel-perfect freehand.
void DrawPaintModeOptions(App& app) {
  PaintSettings& p = app.strokes->tools.paint;
  SeparatorWithText("Paint mode");
  // The list's position is cast straight to PaintMode, so the names must stay in the order of the
  // enumeration's values. The same holds for the texture list below.
  int mode = int(p.mode);
  ImGui::SetNextItemWidth(kFull);
  if (ImGui::Combo("##mode", &mode, "Colour\0Shade\0Cycle\0Behind\0Blend\0Smear\0")) p.mode = PaintMode(mode);
  TooltipNow("Colour: paint normally.\nShade: step pixels along the colour range (left button up, right button down).\n"
      "Cycle: like Shade, but wraps round the range.\nBehind: paint only where the layer is transparent.\nBlend: "
      "translucent paint over what is there, using the nearest palette colour as the eye sees it.\nSmear: freehand "
      "pushes the colours under the brush along the stroke.");
  if (p.mode == PaintMode::Blend) {
    ImGui::SetNextItemWidth(kFull);
    // fillKind 1 is the gradient fill. Blend then takes two strengths to fade between, in place of
    // the single strength of the other fills.
    if (p.fillKind == 1) {
      // The slider needs two ints side by side, so the pair is edited as an array and copied back
      // only on a change.
      int both[2] = {p.blendFrom, p.blendTo};
      if (ImGui::SliderInt2("##blendfade", both, 5, 95, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
        p.blendFrom = both[0];
        p.blendTo = both[1];
      }
      TooltipNow("Filled shapes fade from the first strength to the second in the gradient's direction (Fill: Gradient "
          "below):\nfor light beams, mist and fading shadows.");
    } else {
      ImGui::SliderInt("##blendpct", &p.blendStrength, 5, 95, "Strength %d%%", ImGuiSliderFlags_AlwaysClamp);
      TooltipNow("How much of the paint shows through: low for a faint glaze, high for nearly solid. 50% is an even "
          "mix.\nWith Fill: Gradient, it fades across filled shapes instead.");
    }
  }
  int texture = int(p.texture);
  ImGui::SetNextItemWidth(kFull);
  if (ImGui::Combo("##texture", &texture,
                   "Texture: none\0Texture: paper\0Texture: canvas\0Texture: chalk\0"))
    p.texture = PaintTexture(texture);
  TooltipNow("Paint lands only where the surface takes it, so strokes break up like chalk on rough paper.\nPaper: a fine "
      "grain. Canvas: woven threads. Chalk: coarse and broken.\nAnchored to the picture, so overlapping strokes "
      "share the same grain.");
  if (p.texture != PaintTexture::None) {
    ImGui::SetNextItemWidth(kFull);
    ImGui::SliderInt("##texcover", &p.coverage, 5, 100, "Coverage %d%%", ImGuiSliderFlags_AlwaysClamp);
    TooltipNow("How much of the surface takes paint: low for a light, broken touch; high for nearly solid.");
  }
  ImGui::SetNextItemWidth(kFull);
  ImGui::SliderInt("##smooth", &p.smoothEdges, 0, 100,
                   p.smoothEdges == 0 ? "Smooth edges: off (crisp)" : "Smooth edges %d%%",
                   ImGuiSliderFlags_AlwaysClamp);
  TooltipNow("Lines, curves, shapes, polygons and freehand strokes with smoothed edges.\nPalette pictures: edge pixels take "
      "the palette colour nearest the mix (only your palette's colours,\nso a final palette stays final). True "
      "colour: the exact mix.\nIn Colour mode, with the built-in brushes (custom brushes paint their own colours).");
  ImGui::Checkbox("Pixel-perfect freehand", &p.pixelPerfect);
  TooltipNow("Freehand with the 1-pixel brush takes out the doubled corners as you draw: wherever the line\nsteps across "
      "and then down (an L of three pixels), the corner pixel goes, so curves come out\nas clean single-pixel "
      "stairs. Not with bigger or custom brushes, Smear, or smooth edges on.");
  // The note depends on the tool as well as the settings, so a copy gets the current tool filled
  // in and the shared settings stay untouched.
  PaintSettings shown = p;
  shown.tool = app.strokes->tools.tool;
  if (const char* note = PixelPerfectNote(shown)) ImGui::TextDisabled("%s", note);
}

// The colour range gradients and Shade run along.
void DrawColourRangeOptions(App& app) {
  PaintSettings& p = app.strokes->tools.paint;
  Session* session = app.ActiveSession();
  SeparatorWithText("Colour range");
  // The range is made of palette numbers, so without a picture and a view only the heading is
  // drawn.
  if (session && app.workspace.activeView) {
    // The ends are held to the palette in each frame, so a range set on a larger palette still
    // points at real entries after a change of picture.
    const int32_t last = std::max(0, session->Head().PaletteSize() - 1);
    p.rangeFrom = std::clamp(p.rangeFrom, 0, last);
    p.rangeTo = std::clamp(p.rangeTo, 0, last);
    const std::vector<Rgb> shown = app.canvases->ShownPalette(app.workspace.activeView);
    // Both ends belong to the range, and it may run backwards: from 20 to 16 gives 5 slices, drawn
    // as 20, 19, 18, 17, 16.
    const int32_t slices = std::abs(p.rangeTo - p.rangeFrom) + 1;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x, height = ImGui::GetFrameHeight() * 0.6f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int32_t i = 0; i < slices; ++i) {
      const int32_t n = p.rangeTo >= p.rangeFrom ? p.rangeFrom + i : p.rangeFrom - i;
      const Rgb c = size_t(n) < shown.size() ? shown[n] : Rgb{0, 0, 0};
      // Each slice ends at the same formula its neighbour starts from, so rounding can't leave
      // gaps between them and the last one ends exactly at the strip's full width.
      draw->AddRectFilled(ImVec2(at.x + width * i / slices, at.y), ImVec2(at.x + width * (i + 1) / slices, at.y + height),
                          IM_COL32(c.r, c.g, c.b, 255));
    }
    draw->AddRect(at, ImVec2(at.x + width, at.y + height), ImGui::GetColorU32(ImGuiCol_Border));
    // Drawing into the list doesn't move ImGui's cursor; the dummy item reserves the strip's space
    // so the next widget goes below it.
    ImGui::Dummy(ImVec2(width, height));
    ImGui::SetNextItemWidth(kFull);
    ImGui::DragIntRange2("##range", &p.rangeFrom, &p.rangeTo, 0.2f, 0, last, "From %d", "to %d",
                         ImGuiSliderFlags_AlwaysClamp);
    ui::CommandButton(app, "Use left and right colours", "tool.colour_range", ImVec2(kFull, 0));
    TooltipNow("Gradients run from the first colour to the second, in palette order.");
  }
}

// Solid, gradient or pattern fills of filled shapes and the Fill tool.
void DrawFillOptions(App& app) {
  // The kind chosen here also steers the Blend controls above, which show two strengths while it
  // is 1, the gradient.
  PaintSettings& p = app.strokes->tools.paint;
  SeparatorWithText("Fill");
  ImGui::RadioButton("Solid", &p.fillKind, 0);
  // Given the width of the button about to be drawn, so a narrow panel can put it on a new line.
  SameLineIfFits(CheckboxWidth("Gradient"));
  ImGui::RadioButton("Gradient", &p.fillKind, 1);
  SameLineIfFits(CheckboxWidth("Pattern"));
  ImGui::RadioButton("Pattern", &p.fillKind, 2);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Pattern: fills with the current brush, tiled.");
  if (p.fillKind == 1) {
    ImGui::SetNextItemWidth(kFull);
    ImGui::Combo("##gtype", &p.gradientKind, "Left to right\0Top to bottom\0Radial\0Contour (edge to centre)\0");
    TooltipNow("Radial gradients start where you click to fill, or at the centre of a shape.");
    ImGui::SetNextItemWidth(kFull);
    ImGui::Combo("##dither", &p.gradientDither, "No dithering\0Ordered dither\0Noise dither\0");
  }
}

// The attribute cells of a machine with colour cells: how painting treats
// them, the overlays and the clash count with its fix.
void DrawCellOptions(App& app) {
  Session* session = app.ActiveSession();
  // Needs a session that holds a picture and a screen mode with cells; otherwise the whole
  // section, heading included, is left out.
  if (session && session->picture && session->Head().mode.HasCells()) {  // a picture's cells
    const ScreenMode& mode = session->Head().mode;
    SeparatorWithText("Attribute cells");
    ImGui::TextDisabled("%d x %d cells, %d colours each%s%s", mode.cellWidth, mode.cellHeight, mode.cellColours,
                        mode.sharedColour >= 0 ? ", plus a shared one" : "", mode.groupSize > 0 ? ", same BRIGHT" : "");
    ImGui::SetNextItemWidth(kFull);
    // The cell mode is kept with the picture, not with the tools, so each picture has its own. The
    // list's order must match CellPaintMode's values.
    int cellMode = int(session->picture->cellMode);
    if (ImGui::Combo("##cellpaint", &cellMode, "Paint freely\0Clash like the hardware\0Keep cell colours\0"))
      session->picture->cellMode = CellPaintMode(cellMode);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("Paint freely: anything goes; clashing cells are outlined in red.\nClash like the hardware: a "
                        "new colour takes over a cell colour, and BRIGHT,\nfor the whole cell, just as on the real "
                        "machine.\nKeep cell colours: paint snaps to colours the cell already has.");
    ImGui::Checkbox("Cell grid", &app.strokes->tools.cellGrid);
    ImGui::SameLine();
    ImGui::Checkbox("Show clashes", &app.strokes->tools.showClashes);
    const int32_t clashes = session->ClashMap(app.strokes->tools.strokeActive).count;
    if (clashes == 0) {
      ImGui::TextDisabled("No clashes.");
    } else {
      ImGui::TextColored(ImVec4(0.95f, 0.3f, 0.3f, 1.0f), "%d %s clash", clashes, clashes == 1 ? "cell" : "cells");
      ImGui::SameLine();
      const bool fix = ui::ViewSmallButton("Fix");  // opens the Fix colour clashes dialog
      MachineDialogBoxes().Item("Fix");
      // A click during a stroke does nothing. A locked active layer gets a message in the status
      // line instead of the dialog, since the fix would change that layer.
      if (fix && !app.strokes->tools.strokeActive) {
        const Layer* layer = session->document->ActiveLayer();
        if (layer && layer->locked)
          app.SetStatus("\"" + layer->name + "\" is locked.");
        else
          OpenFixClashes(*app.machines);
      }
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Choose the best legal colours for every clashing cell of the active layer,\nchanging the "
                          "picture as little as possible. Can be undone.");
    }
  }
}

// Symmetry of every stroke about the picture's centre.
void DrawSymmetryOptions(App& app) {
  PaintSettings& p = app.strokes->tools.paint;
  SeparatorWithText("Symmetry");
  ImGui::SetNextItemWidth(kFull);
  ImGui::Combo("##sym", &p.symmetryMode, "Off\0Mirror left and right\0Mirror top and bottom\0Mirror both ways\0Rotate\0");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Every stroke is repeated around the centre of the image.");
  // Mode 4 is "Rotate", the last name in the list above. The number of copies is shown only for
  // it, but keeps its value in the other modes.
  if (p.symmetryMode == 4) {
    ImGui::SetNextItemWidth(kFull);
    ImGui::SliderInt("##order", &p.symmetryCopies, 2, 16, "%d copies", ImGuiSliderFlags_AlwaysClamp);
  }
}

// The brush: a custom brush's colours, flips and turns, or the built-in
// brush's shape and size.
void DrawBrushOptions(App& app) {
  PaintSettings& p = app.strokes->tools.paint;
  SeparatorWithText("Brush");
  // Two settings share a name here: the brush's own flag tells that it is a custom brush with
  // colours, while p.ownColours below is the user's choice whether to paint with them.
  if (p.brush.ownColours) {
    ImGui::Text("Custom brush, %d x %d", p.brush.width, p.brush.height);
    // Switching colours changes what the brush paints without replacing the brush, so the version
    // is raised to mark the change.
    if (ImGui::Checkbox("Own colours", &p.ownColours)) ++app.strokes->tools.brushVersion;
    TooltipNow("On: the brush paints with the colours it was picked up with.\nOff: its shape paints in the left or right "
        "colour.");
    // Sends the turn as a command line, such as "brush.turn how=flip_across", so the brush is not
    // altered directly here.
    auto change = [&](const char* label, const char* tip, const char* how) {
      ui::CommandSmallButton(app, label, std::string("brush.turn how=") + how);
      if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    };
    change("Flip H", "Flip horizontally (X)", "flip_across");
    ImGui::SameLine();
    change("Flip V", "Flip vertically (Y)", "flip_down");
    ImGui::SameLine();
    change("Rotate", "Rotate 90 degrees clockwise (Z)", "quarter_turn");
    // The built-in brush of the shape and size it had.
    ui::CommandButton(app, "Back to built-in brush", "brush.set");
  } else {
    bool changed = ImGui::RadioButton("Round", &p.brushShape, 1);
    ImGui::SameLine();
    // The |= always evaluates its right side. With a short-circuiting || the widget would not be
    // drawn in the frame where an earlier one had changed.
    changed |= ImGui::RadioButton("Square", &p.brushShape, 0);
    ImGui::SetNextItemWidth(kFull);
    changed |= ImGui::SliderInt("##size", &p.brushSize, 1, 32, "Size %d", ImGuiSliderFlags_AlwaysClamp);
    TooltipNow("Ctrl+[ and Ctrl+] change the size. B picks up a custom brush from the canvas.");
    if (changed) {
      // Rebuilt only after a change to the shape or size, and the version goes up with it.
      p.brush = Brush::BuiltIn(p.brushShape, p.brushSize);
      ++app.strokes->tools.brushVersion;
    }
  }
}

}  // namespace

void tool_windows::DrawToolsWindow(App& app) {
  // Icon mode needs the icon font as well as the setting; without the font, the tools appear as a
  // list and the setting is kept.
  const bool icons = app.settings.toolicons && g_iconsLoaded;
  if (app.BeginPanel("Tools")) {
    // The wells are drawn in one of two places, here or at the panel's end, depending on the same
    // setting.
    if (!app.settings.colourwellbottom) DrawColourWells(app);
    bool firstGroup = true;
    for (const ToolGroup& group : kGroups) DrawToolGroup(app, group, icons, firstGroup);
    // Checks whether the current window is hovered, so it must stay between BeginPanel and
    // EndPanel.
    DrawToolsViewMenu(app);
    DrawSelectionButtons(app);
    if (app.strokes->CanvasToolFor(app.strokes->tools.tool).options == ToolOptions::Airbrush) DrawAirbrushOptions(app);
    if (app.settings.colourwellbottom) {
      ImGui::Separator();
      DrawColourWells(app);
    }
  }
  // Called whether or not BeginPanel returned true, and so is the one for Paint options below.
  app.EndPanel();

  if (app.BeginPanel("Paint options")) {
    // The transform's settings come first, above the ordinary paint options, which are still drawn
    // below them.
    if (app.strokes->CanvasToolFor(app.strokes->tools.tool).options == ToolOptions::SelectionTransform)
      tool_windows::DrawTransformPanel(app);
    DrawPaintModeOptions(app);
    DrawColourRangeOptions(app);
    DrawFillOptions(app);
    DrawCellOptions(app);
    DrawSymmetryOptions(app);
    DrawBrushOptions(app);
  }
  app.EndPanel();
}

// The modal "Text" dialog, opened by a click with the Text tool: the built-in
// pixel fonts and the fonts installed on the computer (fontconfig's families,
// where Windows lists its own font families).
void tool_windows::DrawTextDialog(App& app) {
  TextSettings& t = app.strokes->tools.textSettings;
  // The computer's font families are listed once the dialog is first asked
  // for, not in every frame before (listing them reads all of fontconfig's
  // configuration, a good part of the first frame).
  if (!t.openRequest && !ImGui::IsPopupOpen("Text")) return;
  const std::vector<std::string>& families = SystemFontFamilies();
  // The request is cleared at once, so it opens the popup a single time. The family is preselected
  // before the dialog draws, since the font list shows t.fontFamily.
  if (t.openRequest) {
    t.openRequest = false;
    t.fontFamily = PreselectFontFamily(families, t.fontFamily);
    ImGui::OpenPopup("Text");
  }
  ImGui::SetNextWindowSize(ImVec2(460 * app.shell.dpiScale, 0));
  if (!ImGui::BeginPopupModal("Text", nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // ImGui edits a plain character array, so the text lives here while the dialog is open, up to
  // 1,023 bytes and a closing zero. It is filled from the settings in the frame the dialog
  // appears, and each edit is copied back to them.
  static char buffer[1024];
  if (ImGui::IsWindowAppearing()) {
    std::snprintf(buffer, sizeof buffer, "%s", t.text.c_str());
    ImGui::SetKeyboardFocusHere();
  }
  if (ImGui::InputTextMultiline("##text", buffer, sizeof buffer,
                                ImVec2(-1, ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2)))
    t.text = buffer;
  const std::vector<PixelFont>& fonts = PixelFonts();
  // True when the index names a built-in font; -1 or an index past the list means a system font is
  // chosen.
  const bool pixelFont = t.pixelFont >= 0 && size_t(t.pixelFont) < fonts.size();
  const char* preview = pixelFont ? fonts[size_t(t.pixelFont)].name.c_str()
                        : families.empty() ? "No fonts found"
                                           : families[size_t(std::max(0, t.fontFamily))].c_str();
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##font", preview)) {
    SeparatorWithText("Built-in pixel fonts");
    for (size_t i = 0; i < fonts.size(); ++i)
      if (ImGui::Selectable(fonts[i].name.c_str(), pixelFont && int32_t(i) == t.pixelFont)) t.pixelFont = int32_t(i);
    SeparatorWithText("System fonts");
    for (size_t i = 0; i < families.size(); ++i) {
      // The index keeps the ids apart if two families should share a name.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(families[i].c_str(), !pixelFont && int32_t(i) == t.fontFamily)) {
        t.fontFamily = int32_t(i);
        // Picking a family must also clear the built-in font, because a valid pixelFont index
        // takes precedence. Picking a built-in font leaves the family alone.
        t.pixelFont = -1;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // The two kinds of font have separate settings: a whole-number scale and spacings for the
  // built-in ones, a height and styles for the system's. Switching between them loses neither set.
  if (pixelFont) {
    ImGui::SetNextItemWidth(120 * app.shell.dpiScale);
    ImGui::SliderInt("##scale", &t.scale, 1, 8, "x %d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("Each pixel of the font drawn as a square of this many, so it stays crisp.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120 * app.shell.dpiScale);
    ImGui::SliderInt("##letters", &t.letterSpacing, -2, 8, "Letters %+d", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120 * app.shell.dpiScale);
    ImGui::SliderInt("##lines", &t.lineSpacing, -4, 16, "Lines %+d", ImGuiSliderFlags_AlwaysClamp);
  } else {
    ImGui::SetNextItemWidth(200 * app.shell.dpiScale);
    ImGui::SliderInt("##size", &t.fontSize, 6, 128, "%d pixels high", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SameLine();
    ImGui::Checkbox("Bold", &t.bold);
    ImGui::SameLine();
    ImGui::Checkbox("Italic", &t.italic);
  }
  ImGui::TextWrapped("Drawn in the left colour, without smoothing, so every pixel is crisp.");
  bool close = false;
  const float w = 120 * app.shell.dpiScale;
  // The command line is built after the widgets above, so it carries this frame's edits. The
  // button only reports the click; the line is run here, and the dialog is then marked to close.
  // The two buttons after it work the same way.
  if (const std::string line = TextDrawLine(app.strokes->tools, "place");
      ui::CommandButtonLater("Place", line, ImVec2(w, 0))) {
    app.RunCommandLine(line);
    close = true;
  }
  ImGui::SameLine();
  if (const std::string line = TextDrawLine(app.strokes->tools, "brush");
      ui::CommandButtonLater("Use as brush", line, ImVec2(w, 0))) {
    app.RunCommandLine(line);
    close = true;
  }
  ImGui::SameLine();
  if (const std::string line = TextDrawLine(app.strokes->tools, "object");
      ui::CommandButtonLater("Add as editable text", line, ImVec2(w * 1.4f, 0))) {
    app.RunCommandLine(line);
    close = true;
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Keep it as text you can change later: it joins the active object layer (or a new one above),\n"
                      "and its words, font, size and colour can be edited in the Layers panel.");
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(w, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    close = true;
  // Closing waits until all the buttons are drawn, so the dialog's last frame is complete.
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The modal "Transform brush" dialog, opened by the Brush menu's request.
void tool_windows::DrawTransformBrushDialog(App& app) {
  BrushTransform& t = app.strokes->tools.brushTransform;
  if (t.openRequest) {
    // Hands over the brush as it is now, so each opening starts from the current one and not from
    // the brush of an earlier visit.
    t.Open(app.strokes->tools.paint.brush);
    ImGui::OpenPopup("Transform brush");
  }
  if (!ImGui::BeginPopupModal("Transform brush", nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  const float w = 160 * app.shell.dpiScale;
  // Width and height go through local copies because the setters must see each change. A copy is
  // written only if its own field was edited, so the height copied here can't undo what SetWidth
  // does.
  int32_t width = t.width, height = t.height;
  ImGui::SetNextItemWidth(w);
  if (ImGui::InputInt("Width", &width, 1, 100)) t.SetWidth(width);
  ImGui::SetNextItemWidth(w);
  if (ImGui::InputInt("Height", &height, 1, 100)) t.SetHeight(height);
  ImGui::Checkbox("Keep proportions", &t.keepProportions);
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Rotate", &t.rotate, -180, 180, "%.0f degrees");
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Shear", &t.shear, -2, 2, "%.2f");
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Slides each row sideways, slanting the brush.");
  // Bend may reach as far as the brush's longer side: a 16 x 24 brush allows -24 to 24. It is
  // taken after the size fields, so a new size counts at once.
  const float m = float(std::max(t.width, t.height));
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Bend", &t.bend, -m, m, "%.0f pixels");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("The rows slide along an arc: the middle furthest, the ends not at all.");
  ImGui::SameLine();
  ImGui::Checkbox("Down", &t.down);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Bend the columns (up and down) instead of the rows.");
  SeparatorWithText("Perspective");
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Tilt", &t.tilt, -80, 80, "%.0f degrees");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Lean the brush back (the top away) or forward, as if on a floor or a ceiling.");
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Turn", &t.turn, -80, 80, "%.0f degrees");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Turn the brush (the right side away) or the other way, as if on a wall going into the distance.");
  ImGui::SetNextItemWidth(w);
  ImGui::SliderFloat("Distance", &t.distance, 1, 12, "%.1f brush sizes");
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("How far away it's seen from: nearer exaggerates the perspective, further flattens it.");
  // Worked out in each frame from the settings just edited, so the size shown below follows the
  // sliders.
  const Brush result = t.Result();
  ImGui::Text("Result: %d x %d", result.width, result.height);
  // The settings travel as a command line made by t.Line(); the button gets that line, and the
  // click then closes the dialog.
  if (ui::CommandButton(app, "Apply", t.Line(), ImVec2(100 * app.shell.dpiScale, 0))) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  if (ui::ViewButton("Cancel", ImVec2(100 * app.shell.dpiScale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
