// The window buttons of the program's own title bar: minimise, maximise (or
// restore) and close, drawn at the right end of the main menu bar.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/theme.h"
#include "app/title_bar.h"

namespace qrl {

namespace {

enum ChromeButton { kMinimise = 0, kMaximise = 1, kRestore = 2, kClose = 3 };

}  // namespace

// Must run while the menu bar's window is the current one, since sizes and positions are read from
// it. The edges stored in the fields count from that window's left side, not from the desktop's.
void TitleBar::DrawButtons(App& app) {
  const float w = std::round(46.0f * app.shell.dpiScale);
  const float height = ImGui::GetWindowHeight();
  const float width = ImGui::GetWindowWidth();
  const ImVec2 origin = ImGui::GetWindowPos();
  // With a width of 1000 at scale 1, the buttons run from 862 to 1000 and the maximise button from
  // 908 to 954; the loop below lands on the same edges.
  buttonsStart = width - 3 * w;
  buttonsEnd = width;
  maximiseStart = width - 2 * w;
  maximiseEnd = width - w;
  // Read once, so the glyph drawn and the action of a click in this frame agree.
  const bool maximised = app.shell.mainWindow && (SDL_GetWindowFlags(app.shell.mainWindow) & SDL_WINDOW_MAXIMIZED);
  const ImU32 hoverFill = g_isDark ? IM_COL32(255, 255, 255, 24) : IM_COL32(0, 0, 0, 20);
  ImDrawList* draw = ImGui::GetWindowDrawList();

  const char* ids[3] = {"##min", "##max", "##close"};
  for (int i = 0; i < 3; ++i) {
    float left = width - float(3 - i) * w;
    ImGui::SetCursorScreenPos(ImVec2(origin.x + left, origin.y));
    bool clicked = ImGui::InvisibleButton(ids[i], ImVec2(w, height));
    bool hovered = ImGui::IsItemHovered();
    if (hovered) {
      ImU32 fill = i == 2 ? IM_COL32(196, 43, 28, 255) : hoverFill;
      draw->AddRectFilled(ImVec2(origin.x + left, origin.y), ImVec2(origin.x + left + w, origin.y + height), fill);
    }
    int glyph = i == 0 ? kMinimise : i == 2 ? kClose : maximised ? kRestore : kMaximise;
    DrawGlyph(glyph, left, w, height, hovered && i == 2, app.shell.dpiScale);
    // Without a main window the buttons are still drawn and light up, but a click does nothing.
    if (!clicked || !app.shell.mainWindow) continue;
    if (i == 0) SDL_MinimizeWindow(app.shell.mainWindow);
    if (i == 1) {
      if (maximised)
        SDL_RestoreWindow(app.shell.mainWindow);
      else
        SDL_MaximizeWindow(app.shell.mainWindow);
    }
    // Closing is left to the hook; with none set, a click on the cross has no effect.
    if (i == 2 && app.shell.hooks.requestClose) app.shell.hooks.requestClose();
  }
  maxButtonHover = 0;
}

void TitleBar::DrawGlyph(int which, float left, float width, float height, bool closeHovered, float dpiScale) {
  // The glyphs are drawn as lines: a bar, a square, two squares, a cross, each
  // ten interface pixels across and centred in the button.
  ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  colour.w *= ImGui::GetStyle().Alpha;
  ImU32 ink = closeHovered ? IM_COL32_WHITE : ImGui::GetColorU32(colour);
  if (!closeHovered && colour.w <= 0) return;
  const ImVec2 origin = ImGui::GetWindowPos();
  const float s = std::round(10.0f * dpiScale);
  // Rounded so the glyph starts on a whole pixel: a 46-wide button at left 862 and a 10-pixel
  // glyph give 880 when the window is at 0.
  const float x = std::round(origin.x + left + (width - s) * 0.5f);
  const float y = std::round(origin.y + (height - s) * 0.5f);
  const float t = std::max(1.0f, std::round(dpiScale));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  switch (which) {
    case kMinimise:
      draw->AddLine(ImVec2(x, y + s * 0.5f), ImVec2(x + s, y + s * 0.5f), ink, t);
      break;
    case kMaximise:
      draw->AddRect(ImVec2(x + 0.5f, y + 0.5f), ImVec2(x + s - 0.5f, y + s - 0.5f), ink, 0, 0, t);
      break;
    case kRestore: {
      // At size 10 the offset is 2: the front square takes 8 by 8 at the lower left, and just the
      // top and right edges of the one behind are drawn.
      float d = std::round(s * 0.2f);
      draw->AddRect(ImVec2(x + 0.5f, y + d + 0.5f), ImVec2(x + s - d - 0.5f, y + s - 0.5f), ink, 0, 0, t);
      draw->AddLine(ImVec2(x + d, y + 0.5f), ImVec2(x + s - 0.5f, y + 0.5f), ink, t);
      draw->AddLine(ImVec2(x + s - 0.5f, y), ImVec2(x + s - 0.5f, y + s - d), ink, t);
      break;
    }
    // kClose has no case of its own and is drawn here as the cross.
    default:
      draw->AddLine(ImVec2(x, y), ImVec2(x + s, y + s), ink, t);
      draw->AddLine(ImVec2(x + s, y), ImVec2(x, y + s), ink, t);
      break;
  }
}

}  // namespace qrl
