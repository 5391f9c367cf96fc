// The windows' buttons and menu items that say what pressing them does, and
// the window walk's hook (panels/action_items.h).
#include "panels/action_items.h"

#include <imgui_internal.h>

#include <string>

#include "app/app.h"
#include "app/command_invoke.h"
#include "app/widgets.h"

namespace qrl::ui {

namespace {

// The item as drawn, pressed by the walk when its hook says so (unless it
// is disabled, alone or inside ImGui::BeginDisabled).
bool Walked(bool pressed, const char* label, ItemKind kind, const std::string& line) {
  // The caller drew the item while making the `pressed` argument, so it is ImGui's last item here
  // and its flags can be read below.
  const ItemWalk& walk = WalkHook();
  if (!walk) return pressed;
  // A popup is announced before anything of it is drawn, so the last item's flags would belong to
  // something else.
  const bool enabled = kind == ItemKind::Popup || !(ImGui::GetItemFlags() & ImGuiItemFlags_Disabled);
  // The hook stands left of the `||` so that it is told of an item even when a real click pressed
  // it, and `enabled` comes after the call so that disabled items are reported too.
  return (walk(label, kind, line, enabled) && enabled) || pressed;
}

// An empty line stops here and leaves `result` as it was. A refused line does fill `result`, but
// the return is still false.
bool Run(App& app, bool pressed, const std::string& line, cmd::Result* result = nullptr) {
  if (!pressed || line.empty()) return false;
  const cmd::Result ran = app.RunCommandLine(line);
  if (result) *result = ran;
  return ran.ok;
}

}  // namespace

ItemWalk& WalkHook() {
  // Made at the first call and handed out by reference, so the walk sets the very hook Walked
  // reads.
  static ItemWalk hook;
  return hook;
}

bool CommandButton(App& app, const char* label, const std::string& line, const ImVec2& size, cmd::Result* result) {
  return Run(app, Walked(ImGui::Button(label, size), label, ItemKind::Command, line), line, result);
}

bool CommandSmallButton(App& app, const char* label, const std::string& line, cmd::Result* result) {
  return Run(app, Walked(ImGui::SmallButton(label), label, ItemKind::Command, line), line, result);
}

// Runs nothing itself. A press with an empty line gives false, so the caller isn't told to run
// one.
bool CommandSmallButtonLater(const char* label, const std::string& line) {
  return Walked(ImGui::SmallButton(label), label, ItemKind::Command, line) && !line.empty();
}

bool CommandButtonLater(const char* label, const std::string& line, const ImVec2& size) {
  return Walked(ImGui::Button(label, size), label, ItemKind::Command, line) && !line.empty();
}

bool CommandMenuItem(App& app, const char* label, const std::string& line, const char* shortcut, bool selected,
                     bool enabled, cmd::Result* result) {
  const bool pressed = Walked(ImGui::MenuItem(label, shortcut, selected, enabled), label, ItemKind::Command, line);
  // `enabled` is asked once more, so a disabled item can't run whatever Walked gives back.
  return Run(app, pressed && enabled, line, result);
}

bool CommandMenuItem(App& app, const char* label, const std::function<std::string()>& line, cmd::Result* result) {
  // The line doesn't exist yet and making it may ask a question, so the walk hears a placeholder
  // and line() waits for the press.
  if (!Walked(ImGui::MenuItem(label), label, ItemKind::Command, "(asked)")) return false;
  return Run(app, true, line(), result);
}

bool CommandButton(App& app, const char* label, const std::function<std::string()>& line, const ImVec2& size) {
  if (!Walked(ImGui::Button(label, size), label, ItemKind::Command, "(asked)")) return false;
  return Run(app, true, line());
}

bool CommandIconButton(App& app, const char* id, const char* glyph, const char* label, const char* tooltip,
                       const std::string& line, bool enabled) {
  // The lambda holds `app` and `line` by reference, so it must be called before this returns and
  // not be kept.
  return IconButtonWith(id, glyph, label, tooltip, enabled, [&app, &line](const char* text, const ImVec2& size) {
    return CommandButton(app, text, line, size);
  });
}

bool ViewIconButton(const char* id, const char* glyph, const char* label, const char* tooltip, bool enabled) {
  return IconButtonWith(id, glyph, label, tooltip, enabled,
                        [](const char* text, const ImVec2& size) { return ViewButton(text, size); });
}

bool InvokeButton(App& app, const char* label, const std::string& line, const ImVec2& size) {
  if (!Walked(ImGui::Button(label, size), label, ItemKind::Command, line)) return false;
  // True means the line ran, so a press that was refused or given up looks to the caller like no
  // press.
  return InvokeCommandLine(app, line).ok;
}

bool InvokeSmallButton(App& app, const char* label, const std::string& line) {
  if (!Walked(ImGui::SmallButton(label), label, ItemKind::Command, line)) return false;
  return InvokeCommandLine(app, line).ok;
}

bool ViewButton(const char* label, const ImVec2& size) {
  return Walked(ImGui::Button(label, size), label, ItemKind::View, {});
}

bool ViewSmallButton(const char* label) { return Walked(ImGui::SmallButton(label), label, ItemKind::View, {}); }

bool ViewMenuItem(const char* label, const char* shortcut, bool selected, bool enabled) {
  return Walked(ImGui::MenuItem(label, shortcut, selected, enabled), label, ItemKind::View, {}) && enabled;
}

void WalkPopup(const char* id) {
  // Without a hook this does nothing, as `pressed` is false. OpenPopup works out its id from the
  // current ID stack, hence the need for the same place.
  if (Walked(false, id, ItemKind::Popup, {})) ImGui::OpenPopup(id);
}

void WalkSection(const char* label) {
  // ImGui applies this to the next header or tree node, so no other item may come between.
  if (Walked(false, label, ItemKind::Popup, {})) ImGui::SetNextItemOpen(true);
}

}  // namespace qrl::ui
