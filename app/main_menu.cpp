// The main menu bar. In title-bar mode it is also the window's caption, with
// the window's title and the minimise, maximise and close buttons at its right
// end. The menus here are the ones whose actions exist so far; the rest of the
// program adds its menus and items as it is built.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"

namespace qrl {

namespace {

enum ChromeButton { kMinimise = 0, kMaximise = 1, kRestore = 2, kClose = 3 };

void SaveSettings(App& app) {
  std::string error;
  if (!app.settings.Save(error)) app.SetStatus(error);
}

}  // namespace

void App::DrawMainMenu() {
  const ImGuiStyle& style = ImGui::GetStyle();
  if (g_customTitleBar)
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 8.0f * dpiScale));
  const bool began = ImGui::BeginMainMenuBar();
  if (g_customTitleBar) ImGui::PopStyleVar();
  if (!began) return;

  if (ImGui::BeginMenu("File")) {
    if (MenuItemWithIcon(nullptr, "New image...", "Ctrl+N")) showNewImage = true;
    if (MenuItemWithIcon(nullptr, "Open...", "Ctrl+O")) ChooseAndOpenFile();
    if (ImGui::MenuItem("Close canvas", "Ctrl+W", false, activeView != nullptr))
      pendingCloses.push_back(activeView);
    ImGui::Separator();
    if (ImGui::MenuItem("Exit", "Alt+F4") && requestClose) requestClose();
    ImGui::EndMenu();
  }
  DrawTilesMenu();
  DrawImageMenu();
  if (ImGui::BeginMenu("View")) {
    if (ImGui::BeginMenu("Appearance")) {
      if (ImGui::BeginMenu("Theme")) {
        const char* names[] = {"Use Windows setting", "Light", "Dark"};
        for (int32_t i = 0; i < 3; ++i)
          if (ImGui::MenuItem(names[i], nullptr, settings.theme == i)) {
            settings.theme = i;
            SaveSettings(*this);
            themeDirty = true;
          }
        ImGui::EndMenu();
      }
      if (ImGui::MenuItem("Quorel title bar", nullptr, settings.title_bar)) {
        settings.title_bar = !settings.title_bar;
        SaveSettings(*this);
        g_customTitleBar = settings.title_bar;
        if (mainWindow) SDL_SetWindowBordered(mainWindow, g_customTitleBar ? SDL_FALSE : SDL_TRUE);
      }
      TooltipIfHovered("Menus in the window's title bar. Off: the desktop's own title bar.");
      if (ImGui::MenuItem("Sharper text (FreeType)", nullptr, settings.freetype)) {
        settings.freetype = !settings.freetype;
        SaveSettings(*this);
        fontsDirty = true;
      }
      TooltipIfHovered("FreeType with light hinting: crisper small text. Off: Dear ImGui's own renderer.");
      if (ImGui::MenuItem("Show splash screen at startup", nullptr, settings.splash)) {
        settings.splash = !settings.splash;
        SaveSettings(*this);
      }
      if (ImGui::MenuItem("Panel tabs on several rows", nullptr, settings.tabrows)) {
        settings.tabrows = !settings.tabrows;
        SaveSettings(*this);
      }
      ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Reset panel layout")) resetLayout = true;
    TooltipIfHovered(
        "Starts the panel layout afresh: every panel docked where it is when Quorel is first run, windows\n"
        "that float brought back to the middle of the screen, and the saved layout (layout.ini) wiped.");
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Window")) {
    if (ImGui::MenuItem("New view of this image", "Ctrl+T", false, activeView != nullptr))
      NewViewOfImage();
    if (ImGui::MenuItem("Previous canvas or spare page", "J", false, activeView != nullptr))
      SwapSparePage();
    ImGui::Separator();
    const char* panels[][2] = {{"History (undo steps)", "History"},
                               {"Reference images", "References"},
                               {"Properties", "Properties"},
                               {"Terrains", "Terrains"},
                               {"Block map", "Block map"}};
    for (const auto& panel : panels)
      if (ImGui::MenuItem(panel[0])) FocusPanel(panel[1]);
    if (!views.empty()) {
      ImGui::Separator();
      for (const auto& view : views) {
        std::string title = ViewWindowTitle(view.get());
        std::string label = title.substr(0, title.find("###"));
        ImGui::PushID(view->id);
        if (ImGui::MenuItem(label.c_str(), nullptr, view.get() == activeView)) {
          view->focus = true;
          if (activeView != view.get()) previousView = activeView;
          activeView = view.get();
        }
        ImGui::PopID();
      }
    }
    ImGui::EndMenu();
  }
  DrawPluginsMenu();

  const float menusEnd = ImGui::GetCursorPosX();
  const float barHeight = ImGui::GetWindowHeight();
  const float barWidth = ImGui::GetWindowWidth();
  titleBar[0] = barHeight;
  titleBar[1] = menusEnd;
  titleBar[2] = titleBar[3] = titleBar[4] = titleBar[5] = titleBar[6] = titleBar[7] = 0;
  if (g_customTitleBar) {
    // The window's title, dimmed, in the middle of the free part of the bar.
    std::string title = MainWindowTitle();
    const float buttons = 3 * 46.0f * dpiScale;
    ImVec2 size = ImGui::CalcTextSize(title.c_str());
    float freeStart = menusEnd + style.ItemSpacing.x, freeEnd = barWidth - buttons - style.ItemSpacing.x;
    if (freeEnd - freeStart > size.x) {
      float x = std::max(freeStart, (barWidth - size.x) * 0.5f);
      x = std::min(x, freeEnd - size.x);
      ImVec2 pos = ImGui::GetWindowPos();
      ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + x, pos.y + (barHeight - size.y) * 0.5f),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), title.c_str());
    }
    DrawWindowChrome();
  }
  ImGui::EndMainMenuBar();
}

void App::DrawWindowChrome() {
  const float w = std::round(46.0f * dpiScale);
  const float height = ImGui::GetWindowHeight();
  const float width = ImGui::GetWindowWidth();
  const ImVec2 origin = ImGui::GetWindowPos();
  titleBar[2] = width - 3 * w;
  titleBar[3] = width;
  titleBar[4] = width - 2 * w;
  titleBar[5] = width - w;
  const bool maximised = mainWindow && (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_MAXIMIZED);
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
    DrawChromeButton(glyph, left, w, height, hovered && i == 2);
    if (!clicked || !mainWindow) continue;
    if (i == 0) SDL_MinimizeWindow(mainWindow);
    if (i == 1) {
      if (maximised)
        SDL_RestoreWindow(mainWindow);
      else
        SDL_MaximizeWindow(mainWindow);
    }
    if (i == 2 && requestClose) requestClose();
  }
  maxButtonHover = 0;
}

void App::DrawChromeButton(int which, float left, float width, float height, bool closeHovered) {
  // The glyphs are drawn as lines: a bar, a square, two squares, a cross, each
  // ten interface pixels across and centred in the button.
  ImVec4 colour = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  colour.w *= ImGui::GetStyle().Alpha;
  ImU32 ink = closeHovered ? IM_COL32_WHITE : ImGui::GetColorU32(colour);
  if (!closeHovered && colour.w <= 0) return;
  const ImVec2 origin = ImGui::GetWindowPos();
  const float s = std::round(10.0f * dpiScale);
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
      float d = std::round(s * 0.2f);
      draw->AddRect(ImVec2(x + 0.5f, y + d + 0.5f), ImVec2(x + s - d - 0.5f, y + s - 0.5f), ink, 0, 0, t);
      draw->AddLine(ImVec2(x + d, y + 0.5f), ImVec2(x + s - 0.5f, y + 0.5f), ink, t);
      draw->AddLine(ImVec2(x + s - 0.5f, y), ImVec2(x + s - 0.5f, y + s - d), ink, t);
      break;
    }
    default:
      draw->AddLine(ImVec2(x, y), ImVec2(x + s, y + s), ink, t);
      draw->AddLine(ImVec2(x + s, y), ImVec2(x, y + s), ink, t);
      break;
  }
}

}  // namespace qrl
