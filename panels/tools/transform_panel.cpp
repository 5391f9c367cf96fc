// The selection transform panel at the top of "Paint options" with the
// Pointer: the transform's size, angle and move by numbers, flips, quarter
// turns, apply, cancel and reset.
#include <imgui.h>

#include <cmath>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "app/selection/selection_module.h"
#include "panels/action_items.h"
#include "panels/tools/tool_windows.h"

namespace qrl {

// Shows the running selection transform as editable numbers and buttons, starting one on the first
// edit if none is running. It returns early unless the active layer holds pixels and there is a
// selection or a transform of this session. The drags edit local copies, call
// BeginSelectionTransform, and write back only when that succeeds. Flips, turns, apply, cancel and
// reset go out as command lines instead.
void tool_windows::DrawTransformPanel(App& app) {
  Session* session = FrontWith(app, ContentPart::Pixels);
  if (!session || !session->document) return;
  const Layer* layer = session->document->ActiveLayer();
  if (!layer || layer->kind != LayerKind::Pixels) return;
  SelectionTransform& t = app.selection->transform;
  // A transform may belong to another session; then this one counts as not transforming, and the
  // next line hides the panel until that transform ends.
  const bool transforming = t.on && t.session == session;
  if (!transforming && (session->selection.Empty() || t.on)) return;

  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::GetContentRegionAvail().x;
  // Two half buttons and the gap fill one row: 200 wide with a gap of 8 gives 96 + 8 + 96.
  const float half = (width - style.ItemSpacing.x) / 2;
  SeparatorWithText("Transform the selection");
  if (!transforming) {
    ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
    ImGui::TextWrapped("Drag the frame's handles on the canvas, or change a value here.");
    ImGui::PopStyleColor();
  }

  int size[2] = {transforming ? t.stretchX : 100, transforming ? t.stretchY : 100};
  // The pair before the drag, kept so that KeepProportions gets both the old and the new sizes.
  const int sizeBefore[2] = {size[0], size[1]};
  ImGui::SetNextItemWidth(width);
  // The && matters: a transform begins only on a frame where a value really changed, so just
  // showing the panel never starts one.
  if (ImGui::DragInt2("##size", size, 0.5f, 1, 1600, "%d%%", ImGuiSliderFlags_AlwaysClamp) &&
      app.selection->BeginSelectionTransform(session)) {
    if (t.keepProportions) KeepProportions(sizeBefore[0], sizeBefore[1], size[0], size[1]);
    t.stretchX = size[0];
    t.stretchY = size[1];
  }
  TooltipIfHovered(
      "Width and height, as percentages of the selection's (stretching from its middle). Drag, or double-click to "
      "type.");
  ImGui::Checkbox("Keep proportions", &t.keepProportions);

  // The transform keeps its angle in tenths of a degree, so 123 shows as 12.3.
  float angle = transforming ? t.angle / 10.0f : 0.0f;
  ImGui::SetNextItemWidth(width);
  // Back to tenths with rounding rather than truncation: 12.38 becomes 123.8, then 124.
  if (ImGui::DragFloat("##angle", &angle, 0.5f, -180, 180, "Angle %.1f\xC2\xB0", ImGuiSliderFlags_AlwaysClamp) &&
      app.selection->BeginSelectionTransform(session))
    app.selection->SetSelectionTransformAngle(int32_t(std::lround(double(angle) * 10)));
  TooltipIfHovered("Turned about the rotation centre (the round mark; drag it on the canvas to turn about another point).");

  int move[2] = {transforming ? t.offsetX : 0, transforming ? t.offsetY : 0};
  ImGui::SetNextItemWidth(width);
  if (ImGui::DragInt2("##move", move, 0.25f, -8192, 8192, "%+d px") && app.selection->BeginSelectionTransform(session)) {
    t.offsetX = move[0];
    t.offsetY = move[1];
  }
  TooltipIfHovered("How far it has moved, across and down. The arrow keys nudge it too (Shift: 10 pixels).");

  ui::CommandButton(app, "Flip across", "select.transform_flip across=true", ImVec2(half, 0));
  TooltipIfHovered("Mirror it left to right, as it is now.");
  ImGui::SameLine();
  ui::CommandButton(app, "Flip down", "select.transform_flip across=false", ImVec2(half, 0));
  TooltipIfHovered("Mirror it top to bottom, as it is now.");
  ui::CommandButton(app, "Turn -90\xC2\xB0", "select.transform_turn degrees=-90", ImVec2(half, 0));
  TooltipIfHovered("A quarter turn anticlockwise, about the rotation centre (pixel exact).");
  ImGui::SameLine();
  ui::CommandButton(app, "Turn +90\xC2\xB0", "select.transform_turn degrees=90", ImVec2(half, 0));
  TooltipIfHovered("A quarter turn clockwise, about the rotation centre (pixel exact).");
  // Bound straight to the setting, so it can be chosen beforehand and does not start a transform.
  ImGui::Checkbox("Clean rotation (pixel art)", &t.clean);
  TooltipIfHovered(
      "On: lines and outlines stay tidy at odd angles, with no new colours (as Image > Pixel art > Rotate "
      "(clean)).\nOff: plain nearest-pixel rotation. Either way the pixels are worked out once, from the original.");

  // `transforming` was read at the top, so a transform begun by a drag in this frame gets these
  // buttons in the next one.
  if (!transforming) return;
  if (t.centreDx != 0 || t.centreDy != 0)
    ui::CommandButton(app, "Rotation centre to the middle", "select.transform_centre", ImVec2(width, 0));
  ui::CommandButton(app, "Apply (Enter)", "select.transform_apply", ImVec2(half, 0));
  ImGui::SameLine();
  ui::CommandButton(app, "Cancel (Esc)", "select.transform_cancel", ImVec2(half, 0));
  ui::CommandButton(app, "Reset", "select.transform_reset", ImVec2(width, 0));
  TooltipIfHovered("Back to its own size, angle and place (flips stay: flip again to undo one).");
}

}  // namespace qrl
