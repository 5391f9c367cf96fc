// The plugins' windows: one for every open plugin panel, the Plugins window
// and the plugin filter dialog. What their buttons do is PluginModule's
// (app/plugins/plugin_module.h); this file only draws.
#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "app/app.h"
#include "app/plugins/plugin_module.h"
#include "app/content_kind.h"
#include "app/widgets.h"
#include "commands/command_line.h"
#include "panels/action_items.h"
#include "panels/plugins/imgui_plugin_ui.h"
#include "panels/plugins/panel_place.h"
#include "app/scripting/script_module.h"

namespace qrl {

namespace {

using Plugin = PluginManager::Plugin;
// Draws the open plugin panels, the Plugins window and the filter dialog, in that order, once for
// each call of PluginModule::Draw. Most buttons turn into command lines; the dialog also calls the
// module directly for its preview and closing. A command or a plugin's own drawing may reload
// plugins in the middle of a frame, so the panel loop checks its place in the list after each
// panel, and the dialog works on a copy of its filter. Buttons drawn through NotedButton also
// record their rectangles in the shell's menu requests.
const ImVec4 kErrorColour(0.95f, 0.35f, 0.3f, 1.0f);

Document* PanelDocument(App& app) {
  Session* s = app.ActiveSession();
  // Null without a session; the colour picker then offers bare numbers instead of a palette.
  return s ? CommandDocumentOf(*s) : nullptr;
}

// The window in front that a new panel should open beside: the topmost
// window shown that isn't a child, popup or tooltip, nor the main window's
// host filling the screen; null when there is none.
ImGuiWindow* FrontWindow() {
  const ImGuiContext& g = *GImGui;
  const ImVec2 screen = ImGui::GetMainViewport()->Size;
  // Dear ImGui keeps its windows ordered from back to front, so the walk starts at the end and the
  // first match is the topmost.
  for (int i = g.Windows.Size - 1; i >= 0; --i) {
    ImGuiWindow* w = g.Windows[i];
    // WasActive tells of the last frame. Active would miss windows that haven't been begun yet in
    // this one.
    if (!w->WasActive || w->Hidden || (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Popup |
                                                    ImGuiWindowFlags_Tooltip)))
      continue;
    // One pixel of slack still counts a window as filling the screen when its size is slightly
    // under.
    if (w->Size.x >= screen.x - 1 && w->Size.y >= screen.y - 1) continue;
    return w;
  }
  return nullptr;
}

// A panel shown for the first time opens beside the window in front.
void PlaceNewPanel(const std::string& name, float width, float height) {
  // Once the window exists its place is the user's, and the search for a front window is skipped
  // on later frames.
  if (ImGui::FindWindowByName(name.c_str())) return;
  const ImGuiWindow* front = FrontWindow();
  if (!front) return;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The work area leaves out the parts of the viewport taken by main menu and status bars.
  const ScreenBox area{viewport->WorkPos.x, viewport->WorkPos.y, viewport->WorkPos.x + viewport->WorkSize.x,
                      viewport->WorkPos.y + viewport->WorkSize.y};
  const ScreenBox box{front->Pos.x, front->Pos.y, front->Pos.x + front->Size.x, front->Pos.y + front->Size.y};
  const PanelCorner at = PanelBeside(box, width, height, area, ImGui::GetStyle().ItemSpacing.x);
  // FirstUseEver lets a position saved in the ini settings win over this one.
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_FirstUseEver);
}

// The open panels' windows. "Reload the plugin" ends them for the frame.
void DrawPanels(App& app, PluginManager& manager) {
  const Document* document = PanelDocument(app);
  const float scale = app.shell.dpiScale;
  // Sizes are read again on each round, and plugins are reached by index, because drawing a panel
  // may change the list.
  for (size_t k = 0; k < manager.Plugins().size(); ++k) {
    Plugin& plugin = *manager.Plugins()[k];
    if (!plugin.loaded) continue;
    for (size_t i = 0; i < plugin.panels.size(); ++i) {
      if (!plugin.panels[i].open) continue;
      // Only the part from "###" on makes the window's ID, so a plugin can change the title and
      // keep the window's place. Title "Stars", plugin "star" and panel 0 give
      // "Stars###plugin_star_0".
      const std::string name = plugin.panels[i].title + "###plugin_" + plugin.id + "_" + std::to_string(i);
      // Must be the same size as in the call below, as the free side is chosen for it.
      PlaceNewPanel(name, 280 * scale, 220 * scale);
      ImGui::SetNextWindowSize(ImVec2(280 * scale, 220 * scale), ImGuiCond_FirstUseEver);
      bool open = true;
      if (ImGui::Begin(name.c_str(), &open)) {
        if (!plugin.panels[i].error.empty()) {
          ImGui::PushTextWrapPos(0);
          ImGui::TextColored(kErrorColour, "%s", plugin.panels[i].error.c_str());
          ImGui::PopTextWrapPos();
          // An error stands in for the panel's content until it is cleared; the next frame then
          // draws the panel again.
          if (ui::ViewButton("Try again")) plugin.panels[i].error.clear();
          ImGui::SameLine();
          const std::string reload = cmd::FormatLine("plugins.reload", {{"plugin", plugin.id}});
          if (ui::CommandButtonLater("Reload the plugin", reload)) {
            // The reload may replace the plugin this loop holds a reference to. The window is
            // therefore ended and the whole function left at once, without touching the plugin
            // again; the other panels return next frame.
            app.RunCommandLine(reload);
            ImGui::End();
            return;
          }
        } else {
          // A new object for each draw, so the widget numbers start from 0 every time.
          ImGuiPluginUi ui(document, scale);
          manager.DrawPanel(plugin, i, ui);
        }
      }
      // End is due even when Begin returned false for a collapsed or clipped window.
      ImGui::End();
      // The draw may have changed the list (a plugin's command reloading one).
      if (k >= manager.Plugins().size() || manager.Plugins()[k].get() != &plugin) return;
      // The index is checked again because the same plugin may now have fewer panels.
      if (!open && i < plugin.panels.size()) plugin.panels[i].open = false;
    }
  }
}

void DelayedTooltip(const char* text) { TooltipIfHovered(text); }

// Where the last item was drawn, among the places the menu bar notes, so
// that a test driving the program can click it.
void NoteItem(App& app, const char* label) {
  // Reads the last item's rectangle, so this must be called directly after the item, before
  // anything else is drawn.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  app.shell.menuRequests.drawn.push_back({label, a.x, a.y, b.x, b.y});
}

// A button that runs `line` (an empty one: only opens its popup or closes
// its dialog), noted.
bool NotedButton(App& app, const char* label, const std::string& line, ImVec2 size = ImVec2(0, 0)) {
  const bool pressed = line.empty() ? ui::ViewButton(label, size) : ui::CommandButton(app, label, line, size);
  NoteItem(app, label);
  return pressed;
}

void DrawPluginRow(App& app, PluginModule& module, Plugin& plugin) {
  // Keeps the "##on", "Reload" and "Edit" widgets of different rows apart.
  ImGui::PushID(plugin.id.c_str());
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  // The checkbox flips a copy; the plugin's own flag is left to the command.
  bool on = plugin.enabled;
  if (ImGui::Checkbox("##on", &on))
    app.RunCommandLine(cmd::FormatLine("plugins.enable", {{"plugin", plugin.id}, {"on", on ? "true" : "false"}}));
  ImGui::TableSetColumnIndex(1);
  const std::string title = plugin.version.empty() ? plugin.name : plugin.name + "  " + plugin.version;
  ImGui::TextUnformatted(title.c_str());
  if (ImGui::IsItemHovered() && (!plugin.description.empty() || !plugin.author.empty())) {
    const std::string by = plugin.author.empty() ? std::string() : "By " + plugin.author;
    // The line break is put in only when there is both a description and an author.
    ImGui::SetTooltip("%s%s%s", plugin.description.c_str(),
                      !plugin.description.empty() && !plugin.author.empty() ? "\n" : "", by.c_str());
  }
  ImGui::TableSetColumnIndex(2);
  // Wrapped in its column: "1 menu item, 1 panel, 1 filter" is wider than a narrow window gives it.
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", plugin.loaded ? PluginSummary(plugin).c_str() : "-");
  ImGui::PopStyleColor();
  ImGui::TableSetColumnIndex(3);
  ui::CommandSmallButton(app, "Reload", cmd::FormatLine("plugins.reload", {{"plugin", plugin.id}}));
  ImGui::SameLine();
  ui::CommandSmallButton(app, "Edit", cmd::FormatLine("plugins.edit", {{"plugin", plugin.id}}));
  DelayedTooltip("Opens its main.luau in the script console (saving it there reloads the plugin).");
  ImGui::TableSetColumnIndex(4);
  if (!plugin.error.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorColour);
    ImGui::TextWrapped("%s", plugin.error.c_str());
    ImGui::PopStyleColor();
  } else {
    // Shown only without an error. Loaded is tested first; of the rest, an enabled plugin reads
    // "Not loaded" and a disabled one "Off".
    ImGui::TextDisabled("%s", plugin.loaded ? "Loaded" : plugin.enabled ? "Not loaded" : "Off");
  }
  ImGui::PopID();
}

void DrawPluginsWindow(App& app, PluginModule& module) {
  const float scale = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(700 * scale, 420 * scale), ImGuiCond_FirstUseEver);
  // First shown in the middle, clear of the panels that open at the top left.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot of 0.5, 0.5 puts the window's middle, not its corner, on the viewport's centre.
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
  if (!ImGui::Begin("Plugins###pluginswindow", &module.showWindow, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped(
      "Plugins add menu items, panels and filters to Quorel, written in Luau. Each is a folder in the plugins "
      "folder with plugin.json and main.luau. After editing one, Reload it (saving it in the script console "
      "reloads it too).");
  ImGui::PopStyleColor();
  // Height kept free under the table for the row of buttons. Passed as a negative size, it makes
  // the table end that far above the bottom of the window.
  const float below = 2.2f * ImGui::GetFrameHeightWithSpacing();
  if (ImGui::BeginTable("##plugins", 5,
                        ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY,
                        ImVec2(-FLT_MIN, -below))) {
    // Freezes no column and one row, so the headers stay in view while the list scrolls.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("On", ImGuiTableColumnFlags_WidthFixed, 30 * scale);
    // The stretched columns share what the fixed ones leave, by weight: 290 units are split into
    // 100, 90 and 100.
    ImGui::TableSetupColumn("Plugin", ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableSetupColumn("Adds", ImGuiTableColumnFlags_WidthStretch, 0.9f);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 120 * scale);
    ImGui::TableSetupColumn("##status", ImGuiTableColumnFlags_WidthStretch, 1);
    ImGui::TableHeadersRow();
    // A row's buttons may read the folder again: the list is walked by place.
    const auto& list = module.manager->Plugins();
    for (size_t i = 0; i < list.size(); ++i) DrawPluginRow(app, module, *list[i]);
    if (list.empty()) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(1);
      ImGui::TextDisabled("No plugins yet.");
    }
    ImGui::EndTable();
  }
  NotedButton(app, "Reload all", "plugins.reload");
  ImGui::SameLine();
  NotedButton(app, "Open the plugins folder", "plugins.open_folder");
  ImGui::SameLine();
  NotedButton(app, "Add the example plugins", "plugins.add_examples");
  DelayedTooltip(
      "Star tools (a panel and a menu item), Retro filters (two filters) and Layer tools (whole-layer menu "
      "items). Ones already there are left as they are.");
  ImGui::SameLine();
  if (NotedButton(app, "New plugin...", "")) ImGui::OpenPopup("##newplugin");
  ui::WalkPopup("##newplugin");
  if (ImGui::BeginPopup("##newplugin")) {
    ImGui::TextUnformatted("A new plugin, with a menu item, a panel and a filter to start from.");
    ImGui::SetNextItemWidth(220 * scale);
    // Edits the module's own fixed buffer in place, so the typed name lasts from frame to frame.
    ImGui::InputText("Name", module.newName.data(), module.newName.size());
    NoteItem(app, "Name");
    const std::string name = module.newName.data();
    // A name that is empty or only spaces can't be used: find_first_not_of finds nothing and the
    // button is disabled.
    ImGui::BeginDisabled(name.find_first_not_of(' ') == std::string::npos);
    if (NotedButton(app, "Make it", cmd::FormatLine("plugins.new", {{"name", name}}))) ImGui::CloseCurrentPopup();
    ImGui::EndDisabled();
    ImGui::EndPopup();
  }
  ImGui::End();
}

void DrawSetting(App& app, const PluginManager::Setting& s, double& value, bool& dirty) {
  const float scale = app.shell.dpiScale;
  // The setting's name is the ID, so two settings with the same label don't clash.
  ImGui::PushID(s.name.c_str());
  ImGui::SetNextItemWidth(200 * scale);
  bool changed = false;
  switch (s.type) {
    case PluginManager::SettingType::Number: {
      float v = float(value), lo = float(s.min), hi = float(s.max);
      changed = ImGui::SliderScalar(s.label.c_str(), ImGuiDataType_Float, &v, &lo, &hi, "%.3f");
      // Written only on a change, so that an untouched double doesn't lose digits by passing
      // through float.
      if (changed) value = v;
      break;
    }
    case PluginManager::SettingType::Int:
      // Unlike the float slider, this writes the rounded value back even when nothing was moved,
      // without raising dirty.
      changed = WholeNumberSlider(s.label.c_str(), value, s.min, s.max);
      break;
    case PluginManager::SettingType::Bool: {
      bool v = value != 0;
      changed = ImGui::Checkbox(s.label.c_str(), &v);
      // Any value other than 0 counts as on and is stored as 1 from the first draw.
      value = v ? 1 : 0;
      break;
    }
    case PluginManager::SettingType::Colour: {
      // Settings are kept as doubles, so the colour number drops its fraction: 3.7 means colour 3.
      int32_t n = int32_t(std::trunc(value));
      // The palette comes from the session the dialog holds, which needn't be the active one.
      Session* session = app.plugins->dialog.session;
      changed = ColourNumberPicker(s.label.c_str(), n, session ? session->document.get() : nullptr, scale);
      // The picker also clamps n to the palette; that reaches the setting only when a colour is
      // picked.
      if (changed) value = n;
      break;
    }
    case PluginManager::SettingType::Choice: {
      int32_t n = int32_t(std::trunc(value));
      changed = ChoiceCombo(s.label.c_str(), n, s.choices);
      if (changed) value = n;
      break;
    }
  }
  if (!s.help.empty()) DelayedTooltip(s.help.c_str());
  // Only ever raised here, so one changed setting isn't undone by the unchanged ones drawn after
  // it.
  if (changed) dirty = true;
  ImGui::PopID();
}

void DrawFilterDialog(App& app, PluginModule& module) {
  PluginFilterDialog& d = module.dialog;
  // The popup has to be opened at the same level of the ID stack as BeginPopupModal, so other code
  // leaves a request, which is used up here once.
  if (d.openRequest) {
    ImGui::OpenPopup("Plugin filter###pluginfilter");
    d.openRequest = false;
  }
  if (!ImGui::BeginPopupModal("Plugin filter###pluginfilter", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const PluginManager::Filter* found = module.DialogFilter();
  // The filter can vanish while the dialog is open. The module's state and the popup are then
  // closed in the same frame, and EndPopup is still due because BeginPopupModal returned true.
  if (!found) {
    module.DialogClose();
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // A copy: a run may reload the plugin and drop the record.
  const PluginManager::Filter filter = *found;
  const Plugin* plugin = module.manager->Find(d.pluginId);
  // A limit of 26 font sizes, 338 pixels at a 13 pixel font. The dialog sizes itself to its
  // content, so long help or error text needs a wrap position of its own.
  const float wrap = 26 * ImGui::GetFontSize();
  ImGui::TextUnformatted(filter.name.c_str());
  ImGui::SameLine();
  ImGui::TextDisabled("(%s)", plugin->name.c_str());
  if (!filter.help.empty()) {
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextDisabled("%s", filter.help.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  for (const PluginManager::Setting& s : filter.settings) DrawSetting(app, s, d.values[s.name], d.dirty);
  if (filter.settings.empty()) ImGui::TextDisabled("No settings.");
  bool preview = d.preview;
  if (ImGui::Checkbox("Preview", &preview)) module.DialogSetPreview(preview);
  // Called on each frame, after the settings and the checkbox, so it sees this frame's values. The
  // error is tested after it, so one set by this call shows at once.
  module.DialogPreview();
  if (!d.error.empty()) {
    ImGui::PushTextWrapPos(wrap);
    ImGui::TextColored(kErrorColour, "%s", d.error.c_str());
    ImGui::PopTextWrapPos();
  }
  ImGui::Separator();
  const float scale = app.shell.dpiScale;
  // The line is built from the dialog's values before the popup closes. The result is kept so that
  // NoteItem can read the button's rectangle first.
  const bool applied = ui::CommandButton(app, "Apply", PluginModule::FilterApplyLine(d), ImVec2(90 * scale, 0));
  NoteItem(app, "Apply");
  if (applied) ImGui::CloseCurrentPopup();
  ImGui::SameLine();
  // The button stands first in the condition, so it is drawn on every frame; Escape is looked at
  // only when it wasn't pressed. Both ways close the module's dialog as well as the popup, while
  // Apply closes only the popup here.
  if (NotedButton(app, "Cancel", "", ImVec2(90 * scale, 0)) ||
      ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    module.DialogClose();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

void PluginModule::Draw(App& app) {
  // Without a manager nothing is drawn. The dialog below is called on every other frame, even with
  // the Plugins window hidden, because it has to notice its own open request.
  if (!manager) return;
  DrawPanels(app, *manager);
  if (showWindow) DrawPluginsWindow(app, *this);
  DrawFilterDialog(app, *this);
}

}  // namespace qrl
