// The main menu bar. In title-bar mode it is also the window's caption, with
// the window's title and the minimise, maximise and close buttons at its right
// end. The menus' entries are data (app/menu_items.h); this draws them, and
// the menus of other parts of the program at their places between them.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/plugins/plugin_module.h"
#include "app/command_invoke.h"
#include "app/menu_items.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "panels/shell/shell_windows.h"

namespace qrl {

namespace {

std::string Utf8Of(uint32_t codePoint) {
  std::string out;
  if (codePoint < 0x80) {
    out += char(codePoint);
  } else if (codePoint < 0x800) {
    out += char(0xC0 | (codePoint >> 6));
    out += char(0x80 | (codePoint & 0x3F));
  } else {
    out += char(0xE0 | (codePoint >> 12));
    out += char(0x80 | ((codePoint >> 6) & 0x3F));
    out += char(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// Draws entries; the chosen item's action is kept in `chosen` and runs once
// the bar has ended, so that no menu is open while it acts.
// Where an entry's label is drawn, from the cursor before the entry (once a
// menu opens, the last item is the menu's window, not its title).
void NotePlace(App& app, const std::string& label, ImVec2 at) {
  const ImVec2 size = ImGui::CalcTextSize(label.c_str());
  app.shell.menuRequests.drawn.push_back({label, at.x, at.y, at.x + size.x, at.y + size.y});
}

void DrawEntries(App& app, const std::vector<MenuEntry>& entries, const MenuAction*& chosen) {
  for (const MenuEntry& e : entries) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const std::string glyph = e.icon ? Utf8Of(e.icon) : std::string();
    const std::string label = e.id.empty() ? e.label : e.label + "##" + e.id;
    const char* tooltip = !e.missing.empty() ? e.missing.c_str() : e.tooltip.c_str();
    switch (e.kind) {
      case MenuEntry::Kind::Separator:
        ImGui::Separator();
        break;
      case MenuEntry::Kind::Text:
        ImGui::TextDisabled("%s", e.label.c_str());
        break;
      case MenuEntry::Kind::Submenu: {
        const bool open = BeginMenuWithIcon(e.icon ? glyph.c_str() : nullptr, label.c_str(), e.Enabled());
        NotePlace(app, e.label, at);
        if (!open) TooltipIfHovered(tooltip);
        if (open) {
          DrawEntries(app, e.children, chosen);
          ImGui::EndMenu();
        }
        break;
      }
      case MenuEntry::Kind::Fields: {
        // Numbers typed here run the entry's line at once; the menu stays open.
        int values[4] = {};
        const size_t n = std::min<size_t>(e.fields.size(), 4);
        for (size_t i = 0; i < n; ++i) values[i] = e.fields[i].second;
        ImGui::SetNextItemWidth(140.0f * app.shell.dpiScale);
        const std::string id = "##" + (e.id.empty() ? e.command : e.id);
        const bool changed = n == 2 ? ImGui::InputInt2(id.c_str(), values) : ImGui::InputInt(id.c_str(), values);
        if (changed) InvokeCommandLine(app, FieldsLine(e, std::vector<int32_t>(values, values + n)));
        break;
      }
      case MenuEntry::Kind::Item:
        if (MenuItemWithIcon(e.icon ? glyph.c_str() : nullptr, label.c_str(),
                             e.shortcut.empty() ? nullptr : e.shortcut.c_str(), e.checkable && e.ticked,
                             e.Enabled()))
          chosen = &e.action;
        NotePlace(app, e.label, at);
        TooltipIfHovered(tooltip);
        break;
    }
  }
}

// The Plugins menu, drawn from its entries (app/plugins/plugin_module.h) beside the
// program's own menus; what is chosen runs as their entries do.
void DrawPluginsMenuOf(App& app) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool open = ImGui::BeginMenu("Plugins");
  NotePlace(app, "Plugins", at);
  if (!open) return;
  const std::vector<MenuEntry> entries = app.plugins->MenuEntries();
  const MenuAction* chosen = nullptr;
  DrawEntries(app, entries, chosen);
  if (chosen && *chosen) app.shell.menuRequests.Choose(*chosen);
  ImGui::EndMenu();
}

}  // namespace

void shell::DrawMainMenu(App& app) {
  // Escape closes an open menu of the bar (with its submenus) before it is
  // drawn again; a dialog's popup above the menus keeps its own Escape.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiWindow* first = g.OpenPopupStack.Size > 0 ? g.OpenPopupStack[0].Window : nullptr;
    if (first && (first->Flags & ImGuiWindowFlags_ChildMenu) && g.OpenPopupStack.back().Window &&
        (g.OpenPopupStack.back().Window->Flags & ImGuiWindowFlags_ChildMenu))
      ImGui::ClosePopupToLevel(0, true);
  }
  // The entry chosen two frames ago runs now, the frame between having shown
  // the window without the menu.
  if (app.shell.menuRequests.chosen && app.shell.menuRequests.framesLeft-- <= 0) {
    const MenuAction action = std::move(app.shell.menuRequests.chosen);
    app.shell.menuRequests.chosen = nullptr;
    action(app);
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  if (g_customTitleBar)
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, 8.0f * app.shell.dpiScale));
  const bool began = ImGui::BeginMainMenuBar();
  if (g_customTitleBar) ImGui::PopStyleVar();
  if (!began) return;

  // The paste items follow the clipboard while the Edit menu is open, asked
  // afresh as it opens.
  static bool editWasOpen = false;
  const bool editOpen = ImGui::IsPopupOpen("Edit");
  if (editOpen) app.strokes->edit.AskClipboard(ImGui::GetTime(), !editWasOpen);
  editWasOpen = editOpen;
  // Only a menu that is open is made; the entry chosen runs after the bar is
  // drawn.
  MenuAction run;
  app.shell.menuRequests.drawn.clear();
  for (size_t i = 0; i < kMainMenuNames.size(); ++i) {
    const std::string_view name = kMainMenuNames[i];
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool open = ImGui::BeginMenu(kMainMenuNames[i]);
    NotePlace(app, std::string(name), at);
    if (open) {
      const Menu menu = MainMenu(app, i);
      const MenuAction* chosen = nullptr;
      DrawEntries(app, menu.entries, chosen);
      if (chosen && *chosen) run = *chosen;
      ImGui::EndMenu();
    }
    // The other parts' menus at their places.
    if (name == "Window") DrawPluginsMenuOf(app);
  }

  const float menusEnd = ImGui::GetCursorPosX();
  const float barHeight = ImGui::GetWindowHeight();
  const float barWidth = ImGui::GetWindowWidth();
  app.shell.titleBar.StartBar(barHeight, menusEnd);
  if (g_customTitleBar) {
    // The window's title, dimmed, in the middle of the free part of the bar.
    std::string title = app.canvases->MainWindowTitle();
    const float buttons = 3 * 46.0f * app.shell.dpiScale;
    ImVec2 size = ImGui::CalcTextSize(title.c_str());
    float freeStart = menusEnd + style.ItemSpacing.x, freeEnd = barWidth - buttons - style.ItemSpacing.x;
    if (freeEnd - freeStart > size.x) {
      float x = std::max(freeStart, (barWidth - size.x) * 0.5f);
      x = std::min(x, freeEnd - size.x);
      ImVec2 pos = ImGui::GetWindowPos();
      ImGui::GetWindowDrawList()->AddText(ImVec2(pos.x + x, pos.y + (barHeight - size.y) * 0.5f),
                                          ImGui::GetColorU32(ImGuiCol_TextDisabled), title.c_str());
    }
    app.shell.titleBar.DrawButtons(app);
  }
  ImGui::EndMainMenuBar();

  if (run) app.shell.menuRequests.Choose(std::move(run));
  if (app.shell.menuRequests.chosen) app.shell.frameState.frameRequested = true;
  if (app.shell.menuRequests.titleBarChanged) {
    app.shell.menuRequests.titleBarChanged = false;
    if (app.shell.mainWindow) SDL_SetWindowBordered(app.shell.mainWindow, g_customTitleBar ? SDL_FALSE : SDL_TRUE);
  }
  if (!app.shell.menuRequests.panelToFront.empty()) {
    app.FocusPanel(app.shell.menuRequests.panelToFront.c_str());
    app.shell.menuRequests.panelToFront.clear();
  }
  if (app.shell.menuRequests.guide) {
    app.shell.menuRequests.guide = false;
    if (!app.shell.hooks.openExternal || !app.shell.hooks.openExternal(kGuideAddress)) app.SetStatus("The web browser couldn't be started.");
  }
}

}  // namespace qrl
