// The main menu bar. In title-bar mode it is also the window's caption, with
// the window's title and the minimise, maximise and close buttons at its right
// end. The menus here are the ones whose actions exist so far; the rest of the
// program adds its menus and items as it is built.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app.h"
#include "app/theme.h"
#include "app/widgets.h"

namespace qrl {

namespace {

// Builds the menu bar and acts on a chosen item at once, or leaves a flag or queue entry such as
// pendingCloses, themeDirty or resetLayout for other code to pick up. The appearance items change
// a setting and then save it; a failed save shows its error in the status bar, and the change
// still holds for this run. After the menus, titleBar is told the bar's height and where the menus
// end, and in title-bar mode the title and the window buttons are drawn in what is left.
void SaveSettings(App& app) {
  std::string error;
  if (!app.settings.Save(error)) app.SetStatus(error);
}

}  // namespace

void App::DrawMainMenu() {
  const ImGuiStyle& style = ImGui::GetStyle();
  // The bar takes its height from the frame padding, so only the vertical part changes: 12 pixels
  // at a scale of 1.5.
  if (g_customTitleBar)
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 8.0f * dpiScale));
  const bool began = ImGui::BeginMainMenuBar();
  // Popped before the early return, to keep the style stack balanced, and before the menus, so
  // that their items have the normal padding.
  if (g_customTitleBar) ImGui::PopStyleVar();
  if (!began) return;

  if (ImGui::BeginMenu("File")) {
    if (MenuItemWithIcon(nullptr, "New image...", "Ctrl+N")) newImage.open = true;
    if (MenuItemWithIcon(nullptr, "Open...", "Ctrl+O")) ChooseAndOpenFile();
    // Queued instead of closed here, as the Window menu further down still goes through `views`
    // and `activeView`.
    if (ImGui::MenuItem("Close canvas", "Ctrl+W", false, activeView != nullptr))
      pendingCloses.push_back(activeView);
    if (ImGui::BeginMenu("Open recent", !settings.recent.empty())) {
      for (const std::string& path : settings.recent)
        if (ImGui::MenuItem(path.c_str())) {
          const std::string chosen = path;  // opening reorders the list
          OpenFile(chosen);
          // The reordering can also invalidate the loop's own iterator, so the walk must end here.
          break;
        }
      ImGui::EndMenu();
    }
    if (ImGui::MenuItem("Save", "Ctrl+S", false, activeView != nullptr)) SaveSession(ActiveSession());
    if (ImGui::MenuItem("Save as...", "Ctrl+Shift+S", false, activeView != nullptr)) SaveSessionAs(ActiveSession());
    ImGui::Separator();
    if (ImGui::MenuItem("Exit", "Alt+F4") && requestClose) requestClose();
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("Edit")) {
    if (ImGui::MenuItem("Undo", "Ctrl+Z")) RunCommandLine("edit.undo");
    if (ImGui::MenuItem("Redo", "Ctrl+Y")) RunCommandLine("edit.redo");
    if (ImGui::MenuItem("Delete", "Del")) RunCommandLine("edit.delete");
    ImGui::Separator();
    if (ImGui::MenuItem("AI access...")) ai.windowOpen = true;
    ImGui::EndMenu();
  }
  DrawTilesMenu();
  DrawImageMenu();
  if (ImGui::BeginMenu("View")) {
    if (ImGui::BeginMenu("Appearance")) {
      if (ImGui::BeginMenu("Theme")) {
        // The position in this list is the value stored in settings.theme, so a new order would
        // change what saved settings mean.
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
        // The title and buttons at the end of this frame already follow the new value; the bar's
        // padding follows on the next frame.
        g_customTitleBar = settings.title_bar;
        if (mainWindow) SDL_SetWindowBordered(mainWindow, g_customTitleBar ? SDL_FALSE : SDL_TRUE);
      }
      TooltipIfHovered("Menus in the window's title bar. Off: the desktop's own title bar.");
      if (ImGui::MenuItem("Sharper text (FreeType)", nullptr, settings.freetype)) {
        settings.freetype = !settings.freetype;
        SaveSettings(*this);
        // The font atlas can't be rebuilt in the middle of an ImGui frame, so this only sets a
        // flag.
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
    // The menu's label, then the name FocusPanel is given.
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
        // ImGui shows only what stands before "###". A title without it is kept whole, as find
        // then gives npos.
        std::string label = title.substr(0, title.find("###"));
        // Two views can have the same label once that part is cut, so the view's id keeps their
        // items apart.
        ImGui::PushID(view->id);
        if (ImGui::MenuItem(label.c_str(), nullptr, view.get() == activeView)) {
          view->focus = true;
          // Choosing the view that is already active must not make it its own previous view.
          if (activeView != view.get()) previousView = activeView;
          activeView = view.get();
        }
        ImGui::PopID();
      }
    }
    ImGui::EndMenu();
  }
  DrawPluginsMenu();

  // Read after the last menu, while the bar is still the current window, so the cursor is where
  // the menus end.
  const float menusEnd = ImGui::GetCursorPosX();
  const float barHeight = ImGui::GetWindowHeight();
  const float barWidth = ImGui::GetWindowWidth();
  titleBar.StartBar(barHeight, menusEnd);
  if (g_customTitleBar) {
    // The window's title, dimmed, in the middle of the free part of the bar.
    std::string title = MainWindowTitle();
    // Three buttons, each 46 pixels wide at a scale of 1: 138 in all, or 207 at 1.5.
    const float buttons = 3 * 46.0f * dpiScale;
    ImVec2 size = ImGui::CalcTextSize(title.c_str());
    float freeStart = menusEnd + style.ItemSpacing.x, freeEnd = barWidth - buttons - style.ItemSpacing.x;
    // A title that doesn't fit between the menus and the buttons is left out.
    if (freeEnd - freeStart > size.x) {
      // Centred on the whole bar, then pushed clear of the menus and the buttons. With a bar of
      // 1000, a title of 200 and a free part from 508 to 854, the centred 400 becomes 508.
      float x = std::max(freeStart, (barWidth - size.x) * 0.5f);
      x = std::min(x, freeEnd - size.x);
      // The positions so far are relative to the bar's window, but the draw list takes screen
      // coordinates.
      ImVec2 pos = ImGui::GetWindowPos();
      ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + x, pos.y + (barHeight - size.y) * 0.5f),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), title.c_str());
    }
    DrawWindowChrome();
  }
  ImGui::EndMainMenuBar();
}

void App::DrawWindowChrome() { titleBar.DrawButtons(*this); }

void App::DrawChromeButton(int which, float left, float width, float height, bool closeHovered) {
  TitleBar::DrawGlyph(which, left, width, height, closeHovered, dpiScale);
}

}  // namespace qrl
