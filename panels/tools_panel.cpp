// The painting tools' windows: Tools (the tool groups as icons or a list, the
// colour wells, Undo and Redo, the wand's and airbrush's options) and Paint
// options (mode, texture, smoothing, range, fill, symmetry and brush).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/ui_fonts.h"
#include "app/widgets.h"
#include "base/pixel_fonts.h"
#include "paint/tool_table.h"

namespace qrl {

namespace {

// Redraws the tool windows and two modal dialogs from `tools` and `settings`, and writes edits
// straight back there; only the brush dialog holds its result until Apply. The group table drives
// the tool buttons: picking one sets tools.tool, and that number decides which extra options
// appear further down. Undo, Redo, Deselect and Invert run as text lines through the command
// registry. Each dialog waits for its openRequest flag, then stays up until a button or Escape
// closes it. Where this code changes the brush itself, it also raises tools.brushVersion.
struct ToolGroup {
  const char* name;
  std::vector<Tool> tools;
  bool undoRedo;
};

// Groups and tools appear in this order. The numbers are the same tool numbers that ToolInfo,
// ToolHelp and the comparisons below use, so renumbering a tool means changing them all. The flag
// is set for one group only, which also carries the wand's options.
const ToolGroup kGroups[] = {
    {"Select", {16, 17, 20, 19}, true},
    {"Draw", {0, 1, 2, 3, 4}, false},
    {"Fill and pick", {13, 14, 15, 18}, false},
    {"Shapes", {5, 6, 7, 8, 9, 10, 11, 12}, false},
};

// Null means the tool has no extra help; both callers test for it before printing.
const char* ToolHelp(Tool tool) {
  switch (tool) {
    case 16:
    case 17:
      return "Drag inside a selection to move its pixels, Alt+drag to copy them.\nArrow keys nudge it (Shift: 8 "
             "pixels).";
    case 19:
      return "Select and move text (and other objects) on any object layer: click one to pick it (its layer\n"
             "becomes the active one), drag to move it. Never paints.";
    case 20:
      return "Click a pixel: it and the pixels like it are selected. Shift+click adds, Alt+click takes away.\n"
             "Select > Select the left colour selects a colour everywhere.";
    default:
      return nullptr;
  }
}

// The figure a shape tool's button shows, drawn centred in the button.
void DrawShapeFace(Tool tool, ImVec2 min, ImVec2 max, float scale) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  const ImVec2 c((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  // The half-size is 0.39 of the font size, so a 16 pixel font gives a figure about 12.5 pixels
  // across. The line scales with the display but stays at least 1 pixel thick: at scale 0.5, 0.8
  // is raised to 1.
  const float r = ImGui::GetFontSize() * 0.78f * 0.5f, t = std::max(1.0f, 1.6f * scale);
  // The shapes come in pairs, the outline at the odd number and its filled form at the next even
  // one.
  const bool filled = tool == 6 || tool == 8 || tool == 10 || tool == 12;
  if (tool == 5 || tool == 6) {
    if (filled)
      draw->AddRectFilled(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, 2 * scale);
    else
      draw->AddRect(ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), colour, 2 * scale, 0, t);
  } else if (tool == 7 || tool == 8) {
    if (filled)
      draw->AddCircleFilled(c, r, colour, 48);
    else
      draw->AddCircle(c, r - 0.5f, colour, 48, t);
  } else if (tool == 9 || tool == 10) {
    // An ellipse as 48 points, 1.15 r wide and 0.7 r high each way from the centre. The start
    // point is not repeated at the end, because the closed flag joins the last point to the first.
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
    // A pentagon, for the remaining tools 11 and 12. The -90 puts the first corner at the top.
    // Unshifted it would reach 1.05 r up but only about 0.85 r down, so it is lowered by 0.08 r to
    // look centred: about 0.97 r up and 0.93 r down.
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

}  // namespace

void App::DrawToolsWindow() {
  // The setting alone is not enough: without the icon font the buttons would have no glyphs, so
  // the list is drawn instead.
  const bool icons = settings.toolicons && g_iconsLoaded;
  if (BeginPanel("Tools")) {
    Session* session = ActiveSession();
    // Runs a command and reports it. A success without a message leaves the status line as it was;
    // a failure sets it even when the message is empty.
    auto runLine = [this](const char* line) {
      const cmd::Result result = registry.RunLine(line);
      if (!result.ok || !result.message.empty()) SetStatus(result.message);
    };
    // A lambda because the wells go either above the tools or at the bottom of the window, by the
    // colourwellbottom setting.
    auto colourWells = [&] {
      // Without an active view the palette is empty, and the wells of a palette picture fall back
      // to black.
      const std::vector<Rgb> shown = activeView ? ShownPalette(activeView) : std::vector<Rgb>();
      const bool trueColour = session && session->document && session->document->IsTrueColour();
      auto well = [&](const char* id, int32_t number, uint32_t rgba) {
        ImVec4 colour(0, 0, 0, 1);
        // True-colour values hold red in the lowest byte and alpha in the highest: 0x80FF0000 is
        // blue at about half opacity.
        if (trueColour) {
          colour = ImVec4((rgba & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f,
                          (rgba >> 24) / 255.0f);
        } else if (number >= 0 && size_t(number) < shown.size()) {
          colour = ImVec4(shown[number].r / 255.0f, shown[number].g / 255.0f, shown[number].b / 255.0f, 1);
        }
        const float side = ImGui::GetFrameHeight() * 1.4f;
        return ImGui::ColorButton(id, colour, ImGuiColorEditFlags_AlphaPreviewHalf, ImVec2(side, side));
      };
      well("Left colour", tools.leftColour, tools.leftRgba);
      ImGui::SameLine();
      well("Right colour", tools.rightColour, tools.rightRgba);
      ImGui::SameLine();
      if (ImGui::SmallButton("Swap")) SwapColours();
      if (trueColour)
        ImGui::TextDisabled("Left #%06X  Right #%06X", tools.leftRgba & 0xFFFFFF, tools.rightRgba & 0xFFFFFF);
      else
        ImGui::TextDisabled("Left %d  Right %d", tools.leftColour, tools.rightColour);
    };
    if (!settings.colourwellbottom) colourWells();

    // Undo and Redo are both held back during a stroke, whether the session's undo record is still
    // open or the tool is still drawing, so history cannot move under a half-made stroke.
    const bool canUndo = session && !session->undo.undoList.empty() && !session->undo.strokeOpen &&
                         !tools.strokeActive;
    const bool canRedo = session && !session->undo.redoList.empty() && !session->undo.strokeOpen &&
                         !tools.strokeActive;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The side of a square button, cut to whole pixels: a 16 pixel font with padding 3 gives 22 *
    // 1.35 = 29.7, so 29.
    const float b = std::floor((style.FramePadding.y * 2 + ImGui::GetFontSize()) * 1.35f);
    const float gap = std::floor(style.ItemSpacing.x);
    bool firstGroup = true;
    for (const ToolGroup& group : kGroups) {
      // The list has a heading for every group. Icons have one only when asked; otherwise a plain
      // line parts the groups, with none above the first.
      if (!icons || settings.toolgroupnames) {
        SeparatorWithText(group.name);
      } else if (!firstGroup) {
        ImGui::Separator();
      }
      firstGroup = false;
      // The last column needs no gap after it, so one gap is added to the width: (200 + 8) / (29 +
      // 8) gives 5 columns. At least one is kept in a very narrow window, since nextCell divides
      // by this number.
      const int columns = std::max(1, int((ImGui::GetContentRegionAvail().x + gap) / (b + gap)));
      int count = 0;
      // Call it just before each icon button: it stays on the row unless the row is full. Undo and
      // Redo use the same count and so continue the tools' row; with 5 columns, Undo follows the
      // four selection tools and Redo starts a new row.
      auto nextCell = [&] {
        if (count % columns != 0) ImGui::SameLine(0, gap);
        ++count;
      };
      for (Tool tool : group.tools) {
        const ToolRow& row = ToolInfo(tool);
        // Read once before the button, because a click changes tools.tool; testing again
        // afterwards could leave the style pushes and pops unequal.
        const bool current = tools.tool == tool;
        // The shape buttons all share the label "##tool", so the tool number is what keeps their
        // ids apart.
        ImGui::PushID(tool);
        if (icons) {
          nextCell();
          if (current) {
            ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(ImGuiCol_Header));
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_HeaderHovered));
          }
          // Shapes get an empty button with the figure drawn over it. The figure takes its place
          // from the last item's rectangle, so it must be drawn before any other widget.
          const bool shape = tool >= 5 && tool <= 12;
          if (ImGui::Button(shape ? "##tool" : row.glyph, ImVec2(b, b))) tools.tool = tool;
          if (shape) DrawShapeFace(tool, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), dpiScale);
          if (current) ImGui::PopStyleColor(2);
          if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            const char* help = ToolHelp(tool);
            ImGui::SetTooltip("%s  (%s)%s%s", row.name, row.shortcut, help ? "\n" : "", help ? help : "");
          }
        } else {
          // Without the icon font the glyph and its two spaces are left out, and the name stands
          // alone.
          const std::string label = std::string(g_iconsLoaded ? row.glyph : "") + (g_iconsLoaded ? "  " : "") +
                                    row.name;
          if (SelectableWithShortcut(label.c_str(), row.shortcut, current)) tools.tool = tool;
          if (const char* help = ToolHelp(tool); help && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", help);
        }
        ImGui::PopID();
      }
      if (group.undoRedo) {
        // Built anew on each draw, so the enabled flags follow the current undo and redo lists.
        struct Step {
          const char* glyph;
          const char* name;
          const char* keys;
          const char* line;
          bool enabled;
        } const steps[] = {{"\xEE\x8A\xA1", "Undo", "Ctrl+Z", "edit.undo", canUndo},
                           {"\xEE\x8A\xA0", "Redo", "Ctrl+Y", "edit.redo", canRedo}};
        for (const Step& step : steps) {
          ImGui::PushID(step.name);
          ImGui::BeginDisabled(!step.enabled);
          bool clicked = false;
          if (icons) {
            nextCell();
            clicked = ImGui::Button(step.glyph, ImVec2(b, b));
          } else {
            const std::string label = std::string(g_iconsLoaded ? step.glyph : "") + (g_iconsLoaded ? "  " : "") +
                                      step.name;
            clicked = SelectableWithShortcut(label.c_str(), step.keys, false);
          }
          ImGui::EndDisabled();
          // A disabled item normally counts as not hovered; the flag lets a greyed Undo or Redo
          // still show its name and shortcut.
          if (icons && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("%s  (%s)", step.name, step.keys);
          if (clicked) runLine(step.line);
          ImGui::PopID();
        }
      }
      // This runs inside the loop over groups, so the group's flag is tested too; otherwise the
      // wand's options would repeat under every group, with the same ids.
      if (group.undoRedo && tools.tool == 20) {
        ImGui::Indent();
        ImGui::SetNextItemWidth(-1);
        // At 0 the format holds words and no number, so the slider reads as a plain statement.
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
    }

    // The view's context menu.
    if (ImGui::IsWindowHovered() && !ImGui::IsAnyItemHovered() && ImGui::IsMouseReleased(1))
      ImGui::OpenPopup("##toolsview");
    // Opens on a right-button release over an empty part of the window; over a button or list row
    // it does not.
    if (ImGui::BeginPopup("##toolsview")) {
      bool changed = false;
      // Greyed without the icon font. The setting may still be on then, and takes effect once the
      // font is loaded.
      if (ImGui::MenuItem("Tools as icons", nullptr, settings.toolicons, g_iconsLoaded)) {
        settings.toolicons = true;
        changed = true;
      }
      if (ImGui::MenuItem("Tools as a list with names", nullptr, !settings.toolicons)) {
        settings.toolicons = false;
        changed = true;
      }
      ImGui::Separator();
      if (ImGui::MenuItem("Left and right colours under the tools", nullptr, settings.colourwellbottom)) {
        settings.colourwellbottom = !settings.colourwellbottom;
        changed = true;
      }
      // Greyed for the list, which shows the group names whatever this says.
      if (ImGui::MenuItem("Group names over the icons", nullptr, settings.toolgroupnames, settings.toolicons)) {
        settings.toolgroupnames = !settings.toolgroupnames;
        changed = true;
      }
      // Saved only in a frame where an entry was chosen, not on each frame the menu is open.
      if (changed) {
        std::string error;
        settings.Save(error);
      }
      ImGui::EndPopup();
    }

    if (session && !session->selection.Empty()) {
      if (ImGui::SmallButton("Deselect")) runLine("select.none");
      ImGui::SameLine();
      if (ImGui::SmallButton("Invert")) runLine("select.invert");
    }
    if (tools.tool == 2) {
      ImGui::SetNextItemWidth(-1);
      ImGui::SliderInt("##spray", &tools.paint.sprayRadius, 2, 64, "Spray radius %d", ImGuiSliderFlags_AlwaysClamp);
      ImGui::Checkbox("Soft edge", &tools.paint.softSpray);
      if (ImGui::IsItemHovered())
        ImGui::SetTooltip("On: the spray is dense in the middle and thins out to the edge.\nOff: an even spray.");
    }
    if (settings.colourwellbottom) {
      ImGui::Separator();
      colourWells();
    }
  }
  // Called whether or not BeginPanel returned true, as for the second window below; keep it
  // outside the if.
  EndPanel();

  // Paint options.
  if (BeginPanel("Paint options")) {
    if (IsPointerTool(tools.tool)) DrawTransformPanel();
    PaintSettings& p = tools.paint;
    const float full = -1;
    SeparatorWithText("Paint mode");
    // The combo works on an int, so the mode goes through a local copy. The entries must stay in
    // the order of PaintMode's values, because the chosen index is cast straight back.
    int mode = int(p.mode);
    ImGui::SetNextItemWidth(full);
    if (ImGui::Combo("##mode", &mode, "Colour\0Shade\0Cycle\0Behind\0Blend\0Smear\0")) p.mode = PaintMode(mode);
    // Read after the combo, so a mode just chosen shows its controls at once. A gradient fill has
    // two strengths, one for each end; other fills have one.
    if (p.mode == PaintMode::Blend) {
      ImGui::SetNextItemWidth(full);
      if (p.fillKind == 1) {
        int both[2] = {p.blendFrom, p.blendTo};
        if (ImGui::SliderInt2("##blendfade", both, 5, 95, "%d%%", ImGuiSliderFlags_AlwaysClamp)) {
          p.blendFrom = both[0];
          p.blendTo = both[1];
        }
      } else {
        ImGui::SliderInt("##blendpct", &p.blendStrength, 5, 95, "Strength %d%%", ImGuiSliderFlags_AlwaysClamp);
      }
    }
    // As with the mode, the entries must follow the order of PaintTexture's values.
    int texture = int(p.texture);
    ImGui::SetNextItemWidth(full);
    if (ImGui::Combo("##texture", &texture,
                     "Texture: none\0Texture: paper\0Texture: canvas\0Texture: chalk\0"))
      p.texture = PaintTexture(texture);
    if (p.texture != PaintTexture::None) {
      ImGui::SetNextItemWidth(full);
      ImGui::SliderInt("##texcover", &p.coverage, 5, 100, "Coverage %d%%", ImGuiSliderFlags_AlwaysClamp);
    }
    ImGui::SetNextItemWidth(full);
    ImGui::SliderInt("##smooth", &p.smoothEdges, 0, 100,
                     p.smoothEdges == 0 ? "Smooth edges: off (crisp)" : "Smooth edges %d%%",
                     ImGuiSliderFlags_AlwaysClamp);
    ImGui::Checkbox("Pixel-perfect freehand", &p.pixelPerfect);
    // The notes tell the user why the ticked box has no effect, for the freehand tool only. The
    // brush or Smear reason comes first; smoothing is named only when the brush itself would do.
    if (p.pixelPerfect && tools.tool == 0) {
      // A custom brush of 1 x 1 does not count, as it has its own colours.
      const bool onePixel = p.brush.width == 1 && p.brush.height == 1 && !p.brush.ownColours;
      if (p.mode == PaintMode::Smear || !onePixel)
        ImGui::TextDisabled("(needs the 1-pixel built-in brush)");
      else if (p.smoothEdges > 0 && p.mode == PaintMode::Colour)
        ImGui::TextDisabled("(off while smooth edges are on)");
    }

    SeparatorWithText("Colour range");
    Session* session = ActiveSession();
    if (session && session->document && activeView) {
      // Never below 0: with an empty palette, a last number of -1 would give std::clamp an upper
      // bound under its lower one, which is undefined.
      const int32_t last = std::max(0, session->document->PaletteSize() - 1);
      // The range is shared by all pictures, so it is fitted to the active one on each draw. A
      // range end of 200 becomes 15 on a 16-colour picture, and stays 15 when a larger palette
      // comes back.
      p.rangeFrom = std::clamp(p.rangeFrom, 0, last);
      p.rangeTo = std::clamp(p.rangeTo, 0, last);
      ImGui::SetNextItemWidth(full);
      ImGui::SliderInt("##from", &p.rangeFrom, 0, last, "From %d", ImGuiSliderFlags_AlwaysClamp);
      ImGui::SetNextItemWidth(full);
      ImGui::SliderInt("##to", &p.rangeTo, 0, last, "to %d", ImGuiSliderFlags_AlwaysClamp);
      const std::vector<Rgb> shown = ShownPalette(activeView);
      // Both ends count: from 12 to 5 is 7 steps and 8 slices.
      const int32_t slices = std::abs(p.rangeTo - p.rangeFrom) + 1;
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const float width = ImGui::GetContentRegionAvail().x, height = ImGui::GetFrameHeight() * 0.6f;
      ImDrawList* draw = ImGui::GetWindowDrawList();
      for (int32_t i = 0; i < slices; ++i) {
        // A range may run backwards, and the strip then does too: from 12 to 5 the first slice
        // shows colour 12 and the last shows 5.
        const int32_t n = p.rangeTo >= p.rangeFrom ? p.rangeFrom + i : p.rangeFrom - i;
        const Rgb c = size_t(n) < shown.size() ? shown[n] : Rgb{0, 0, 0};
        // Each slice ends exactly where the next begins, so rounding leaves no seams: with 8
        // slices in 200 pixels, slice 3 runs from 75 to 100.
        draw->AddRectFilled(ImVec2(at.x + width * i / slices, at.y), ImVec2(at.x + width * (i + 1) / slices, at.y + height),
                            IM_COL32(c.r, c.g, c.b, 255));
      }
      // Drawing into the draw list does not move the layout; this takes up the strip's space so
      // that the next heading does not land on it.
      ImGui::Dummy(ImVec2(width, height));
    }

    SeparatorWithText("Fill");
    // The three buttons share fillKind as 0, 1 and 2. The Blend controls further up read it too,
    // so they switch between one strength and two on the next frame.
    ImGui::RadioButton("Solid", &p.fillKind, 0);
    ImGui::SameLine();
    ImGui::RadioButton("Gradient", &p.fillKind, 1);
    ImGui::SameLine();
    ImGui::RadioButton("Pattern", &p.fillKind, 2);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Pattern: fills with the current brush, tiled.");
    if (p.fillKind == 1) {
      ImGui::SetNextItemWidth(full);
      ImGui::Combo("##gtype", &p.gradientKind, "Left to right\0Top to bottom\0Radial\0Contour (edge to centre)\0");
      ImGui::SetNextItemWidth(full);
      ImGui::Combo("##gdither", &p.gradientDither, "No dithering\0Ordered dither\0Noise dither\0");
    }

    SeparatorWithText("Symmetry");
    ImGui::SetNextItemWidth(full);
    ImGui::Combo("##sym", &p.symmetryMode, "Off\0Mirror left and right\0Mirror top and bottom\0Mirror both ways\0Rotate\0");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Every stroke is repeated around the centre of the image.");
    // 4 is the place of "Rotate" in the list above, so adding entries before it means changing
    // this number.
    if (p.symmetryMode == 4) {
      ImGui::SetNextItemWidth(full);
      ImGui::SliderInt("##order", &p.symmetryCopies, 2, 16, "%d copies", ImGuiSliderFlags_AlwaysClamp);
    }

    SeparatorWithText("Brush");
    // The brush's own flag tells a custom brush from a built-in one. The checkbox below sets a
    // different field, in the paint settings.
    if (p.brush.ownColours) {
      ImGui::Text("Custom brush, %d x %d", p.brush.width, p.brush.height);
      ImGui::Checkbox("Own colours", &p.ownColours);
      // Makes one small button that edits the brush in place. The version must go up with every
      // such edit, so a new button should use this helper.
      auto change = [&](const char* label, const char* tip, auto&& how) {
        if (ImGui::SmallButton(label)) {
          how(p.brush);
          ++tools.brushVersion;
        }
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
      };
      change("Flip H", "Flip horizontally (X)", [](Brush& brush) { brush.FlipAcross(); });
      ImGui::SameLine();
      change("Flip V", "Flip vertically (Y)", [](Brush& brush) { brush.FlipDown(); });
      ImGui::SameLine();
      change("Rotate", "A quarter turn (Z)", [](Brush& brush) { brush.Rotate90(); });
      // The shape and size are kept while a custom brush is in use, so this returns to the
      // built-in brush last set.
      if (ImGui::Button("Back to built-in brush")) {
        p.brush = Brush::BuiltIn(p.brushShape, p.brushSize);
        ++tools.brushVersion;
      }
    } else {
      bool changed = ImGui::RadioButton("Square", &p.brushShape, 0);
      ImGui::SameLine();
      // |= and not ||, which would skip the remaining widgets once one had changed, making them
      // vanish for that frame.
      changed |= ImGui::RadioButton("Round", &p.brushShape, 1);
      ImGui::SetNextItemWidth(full);
      changed |= ImGui::SliderInt("##size", &p.brushSize, 1, 32, "Size %d", ImGuiSliderFlags_AlwaysClamp);
      // The brush is rebuilt only on a change, so the version does not climb on every frame.
      if (changed) {
        p.brush = Brush::BuiltIn(p.brushShape, p.brushSize);
        ++tools.brushVersion;
      }
    }
  }
  EndPanel();
}

// The modal "Text" dialog, opened by a click with the Text tool. System fonts
// are not offered on this platform yet: the built-in pixel fonts are.
void App::DrawTextDialog() {
  TextSettings& t = tools.textSettings;
  // Cleared as it is used, so one click opens the popup once.
  if (t.openRequest) {
    t.openRequest = false;
    ImGui::OpenPopup("Text");
  }
  ImGui::SetNextWindowSize(ImVec2(460 * dpiScale, 0));
  // When the popup is closed this is where the method ends; EndPopup may only follow a
  // BeginPopupModal that returned true.
  if (!ImGui::BeginPopupModal("Text", nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                  ImGuiWindowFlags_AlwaysAutoResize))
    return;
  // Static, because the text box needs the same storage from frame to frame. It holds 1023 bytes
  // and a closing zero; a longer stored text is cut when copied in.
  static char buffer[1024];
  // Only on the popup's first frame, since asking for the focus on every frame would keep taking
  // it from the other controls. It goes to the next widget, so this must stay just before the text
  // box.
  if (ImGui::IsWindowAppearing()) {
    std::snprintf(buffer, sizeof buffer, "%s", t.text.c_str());
    ImGui::SetKeyboardFocusHere();
  }
  // Each edit goes straight into the settings, so Cancel closes the dialog without taking back
  // what was typed.
  if (ImGui::InputTextMultiline("##text", buffer, sizeof buffer,
                                ImVec2(-1, ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2)))
    t.text = buffer;
  const std::vector<PixelFont>& fonts = PixelFonts();
  // Checked before the index is used just below. The fallback relies on there being at least three
  // fonts.
  if (t.pixelFont < 0 || size_t(t.pixelFont) >= fonts.size()) t.pixelFont = 2;
  ImGui::SetNextItemWidth(-1);
  if (ImGui::BeginCombo("##font", fonts[size_t(t.pixelFont)].name.c_str())) {
    ImGui::TextDisabled("Built-in pixel fonts");
    for (size_t i = 0; i < fonts.size(); ++i)
      if (ImGui::Selectable(fonts[i].name.c_str(), int32_t(i) == t.pixelFont)) t.pixelFont = int32_t(i);
    ImGui::EndCombo();
  }
  ImGui::SetNextItemWidth(120 * dpiScale);
  ImGui::SliderInt("##scale", &t.scale, 1, 8, "x %d", ImGuiSliderFlags_AlwaysClamp);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Each pixel of the font drawn as a square of this many, so it stays crisp.");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120 * dpiScale);
  ImGui::SliderInt("##letters", &t.letterSpacing, -2, 8, "Letters %+d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120 * dpiScale);
  ImGui::SliderInt("##lines", &t.lineSpacing, -4, 16, "Lines %+d", ImGuiSliderFlags_AlwaysClamp);
  ImGui::TextWrapped("Drawn in the left colour, without smoothing, so every pixel is crisp.");
  // Closing is only noted here and done after the last button, so the whole row is still drawn in
  // the closing frame.
  bool close = false;
  if (ImGui::Button("Place", ImVec2(120 * dpiScale, 0))) {
    PlaceText();
    close = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Use as brush", ImVec2(120 * dpiScale, 0))) {
    UseTextAsBrush();
    close = true;
  }
  ImGui::SameLine();
  if (ImGui::Button("Cancel", ImVec2(120 * dpiScale, 0)) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    close = true;
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// The modal "Transform brush" dialog, opened by the Brush menu's request.
void App::DrawTransformBrushDialog() {
  BrushTransform& t = tools.brushTransform;
  // The transform is opened on the current brush before the popup shows, so the first frame
  // already works from that brush.
  if (t.openRequest) {
    t.Open(tools.paint.brush);
    ImGui::OpenPopup("Transform brush");
  }
  if (!ImGui::BeginPopupModal("Transform brush", nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  const float w = 160 * dpiScale;
  // Copies, so that a typed size goes through SetWidth or SetHeight rather than into the fields.
  // Both are taken before either setter runs, so a height altered by SetWidth shows from the next
  // frame.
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
  // The bend may reach the longer side either way: a 24 x 10 brush allows -24 to 24 pixels.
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
  // Worked out anew on each frame the dialog is open, so the size shown and the brush that Apply
  // takes are the same. The painting brush stays untouched until then.
  const Brush result = t.Result();
  ImGui::Text("Result: %d x %d", result.width, result.height);
  if (ImGui::Button("Apply", ImVec2(100 * dpiScale, 0))) {
    tools.paint.brush = result;
    ++tools.brushVersion;
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Nothing has to be put back here, because only Apply writes to the painting brush.
  if (ImGui::Button("Cancel", ImVec2(100 * dpiScale, 0)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace qrl
