/*
 * Draws a colour swatch straight into the window's draw list, over an invisible button that
 * supplies the layout space and the hover state. The fill goes in first and the border, corner
 * marks and frame after it, so that they lie on top. The click is read last, from the hover state
 * saved before drawing.
 */
#include "panels/palettes/colour_field.h"

#include <imgui.h>

#include "app/theme.h"

namespace qrl {

int32_t ColourFieldWidget(const char* id, Rgb colour, float side, bool frame, bool bottomRight, bool topLeft) {
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(id, ImVec2(side, side), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 b(a.x + side, a.y + side);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, b, IM_COL32(colour.r, colour.g, colour.b, 255));
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  if ((border >> IM_COL32_A_SHIFT) & 0xFF) draw->AddRect(a, b, border);
  if (topLeft) {
    const ImVec2 p1(a.x + side * 0.35f, a.y), p2(a.x, a.y + side * 0.35f);
    draw->AddTriangleFilled(a, p1, p2, IM_COL32(255, 255, 255, 220));
    draw->AddTriangle(a, p1, p2, IM_COL32(0, 0, 0, 200), 1.0f);
  }
  if (bottomRight) {
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    if ((text >> IM_COL32_A_SHIFT) & 0xFF)
      draw->AddTriangleFilled(b, ImVec2(b.x - side * 0.4f, b.y), ImVec2(b.x, b.y - side * 0.4f), text);
  }
  // The frame lies 2 px outside the square and takes the accent's colour with its alpha forced to
  // opaque.
  if (frame)
    draw->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2), (g_accentColour & 0x00FFFFFFu) | 0xFF000000u, 2.0f,
                  0, 2.0f);
  if (hovered && ImGui::IsMouseClicked(0)) return 0;
  if (hovered && ImGui::IsMouseClicked(1)) return 1;
  return -1;
}

}  // namespace qrl
