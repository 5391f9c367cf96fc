// The Command palette window: the search box, the matching commands, the
// selected command's parameter editors, its command line and Run. The state
// and every step that needs no window are in app/command_palette.h.
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/module_host.h"
#include "app/command_palette.h"
#include "panels/action_items.h"
#include "panels/file_dialog.h"
#include "panels/shell/shell_windows.h"

namespace qrl {

namespace {

const ImVec4 kNotNowColour(0.95f, 0.55f, 0.3f, 1.0f);
const ImVec4 kFailedColour(0.95f, 0.35f, 0.3f, 1.0f);

// The history callback keeps Up and Down in the search box (rather than
// moving the keyboard navigation away from it); the palette reads them itself.
int KeepArrowKeys(ImGuiInputTextCallbackData*) { return 0; }

// Copies a value into an editor's buffer, cut to the buffer (never inside a
// UTF-8 character).
void CopyToBuffer(const std::string& value, char (&buffer)[CommandPalette::kValueBytes]) {
  size_t n = std::min(value.size(), sizeof buffer - 1);
  while (n > 0 && n < value.size() && (uint8_t(value[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
}

// One parameter's editor, help and tooltip. `escape`: Escape went down this
// frame, which closes the palette; the edit it undoes in a text box is not kept.
void DrawParamEditor(App& app, const cmd::Param& param, std::string& value, float width, bool escape) {
  ImGui::PushID(param.name.c_str());
  ImGui::SetNextItemWidth(width);
  switch (param.type) {
    case cmd::ParamType::TrueOrFalse: {
      bool ticked = value == "true";
      if (ImGui::Checkbox(param.name.c_str(), &ticked)) value = ticked ? "true" : "false";
      break;
    }
    case cmd::ParamType::Choice:
      if (ImGui::BeginCombo(param.name.c_str(), value.empty() ? "(choose)" : value.c_str())) {
        for (const std::string& choice : param.choices)
          if (ImGui::Selectable(choice.c_str(), choice == value)) value = choice;
        ImGui::EndCombo();
      }
      break;
    default: {
      char buffer[CommandPalette::kValueBytes];
      CopyToBuffer(value, buffer);
      if (ImGui::InputText(param.name.c_str(), buffer, sizeof buffer) && !escape) value = buffer;
      if (param.type == cmd::ParamType::FilePath) {
        ImGui::SameLine();
        const bool browse = ui::ViewSmallButton("...");  // fills the field; Run runs the line
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        float* box = app.commands.commandPalette.browseBox;
        box[0] = min.x, box[1] = min.y, box[2] = max.x, box[3] = max.y;
        if (browse) {
          std::string path = value;
          if (ChooseFileDialog(app.shell.mainWindow, "Choose a file", {{"All files", "*.*"}}, path)) value = path;
        }
      }
      break;
    }
  }
  ImGui::SameLine();
  const std::string help = (param.required ? "(needed) " : "") + param.help;
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(help.c_str());
  ImGui::PopTextWrapPos();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ParamTooltip(param).c_str());
  ImGui::PopID();
}

}  // namespace

void shell::DrawCommandPalette(App& app) {
  CommandPalette& p = app.commands.commandPalette;
  if (!p.open) return;
  const float scale = app.shell.dpiScale;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowSize(ImVec2(560 * scale, 460 * scale), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowPos(ImVec2(viewport->GetCenter().x, viewport->GetCenter().y * 0.6f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  if (p.focusRequest) ImGui::SetNextWindowFocus();
  if (!ImGui::Begin("Command palette", &p.open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::End();
    return;
  }
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  p.shownBox[0] = at.x, p.shownBox[1] = at.y, p.shownBox[2] = at.x + size.x, p.shownBox[3] = at.y + size.y;
  const bool escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true);

  // The search box. Escape in a text box gives back the text it held when it
  // took the keyboard; the search is kept as typed instead.
  if (p.focusRequest) {
    ImGui::SetKeyboardFocusHere();
    p.focusRequest = false;
  }
  ImGui::SetNextItemWidth(-FLT_MIN);
  char typed[CommandPalette::kSearchBytes];
  std::memcpy(typed, p.search, sizeof typed);
  bool runRequest = ImGui::InputTextWithHint(
      "##cmdsearch", "Type to find a command (e.g. layer, rect, export)...", p.search, sizeof p.search,
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory, KeepArrowKeys);
  if (escape) std::memcpy(p.search, typed, sizeof typed);
  // Enter lets go of the box; the keyboard stays in it, so that what is typed
  // next goes on with the search rather than reaching the canvas's keys.
  if (runRequest) ImGui::SetKeyboardFocusHere(-1);

  const std::vector<const cmd::Command*> rows = MatchingCommands(app.commands.registry, p.search);
  const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  p.MoveSelection(focused && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow), true),
                  focused && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow), true), rows.size());

  // The list.
  ImGui::BeginChild("##cmdlist", ImVec2(ImGui::GetContentRegionAvail().x, ImGui::GetContentRegionAvail().y * 0.45f),
                    true);
  const bool appearing = ImGui::IsWindowAppearing();
  const float nameAt = ImGui::GetContentRegionAvail().x * 0.55f;
  const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
  p.rowBoxes.clear();
  for (size_t i = 0; i < rows.size(); ++i) {
    const cmd::Command& command = *rows[i];
    ImGui::PushID(int(i));
    const bool notNow = !ReadyAnswer(command).empty();
    if (notNow) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
    if (ImGui::Selectable(command.title.c_str(), int32_t(i) == p.selected, ImGuiSelectableFlags_AllowDoubleClick)) {
      p.selected = int32_t(i);
      if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) runRequest = true;
    }
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    p.rowBoxes.push_back({command.name, {min.x, min.y, max.x, max.y}});
    if (int32_t(i) == p.selected && appearing) ImGui::SetScrollHereY(0.5f);
    ImGui::SameLine(nameAt);
    ImGui::TextUnformatted(command.name.c_str());
    if (notNow) ImGui::PopStyleColor();
    ImGui::PopID();
  }
  if (rows.empty()) ImGui::TextUnformatted("No command matches.");
  ImGui::EndChild();

  // The selected command's details. The line runs once everything is drawn:
  // a command may change the registry the rows point into.
  std::string runLine;
  if (!rows.empty()) {
    const cmd::Command& command = *rows[size_t(p.selected)];
    p.Hold(command);
    // The details scroll on their own, so that Run, its line and the last
    // outcome stay in sight at the bottom however small the window.
    const float footer = ImGui::GetFrameHeightWithSpacing() +
                         (p.lastResult.empty() ? 0.0f : 2 * ImGui::GetTextLineHeightWithSpacing());
    const float detailsHeight = std::max(ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().y - footer);
    ImGui::BeginChild("##cmddetails", ImVec2(0, detailsHeight));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(command.help.c_str());
    const std::string answer = ReadyAnswer(command);
    if (!answer.empty()) ImGui::TextColored(kNotNowColour, "Not now: %s", answer.c_str());
    ImGui::PopTextWrapPos();
    const float editorWidth = ImGui::GetContentRegionAvail().x * 0.45f;
    for (const cmd::Param& param : command.params)
      DrawParamEditor(app, param, p.heldValues[param.name], editorWidth, escape);
    ImGui::EndChild();
    const std::string line = p.Line(command);
    const bool run = ui::CommandButtonLater("Run", line, ImVec2(100 * scale, 0));
    if (run || runRequest) runLine = line;
    ImGui::SameLine();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopTextWrapPos();
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("As a macro or script line. Click to copy it.");
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) ImGui::SetClipboardText(line.c_str());
    }
    if (!p.lastResult.empty()) {
      ImGui::PushTextWrapPos(0.0f);
      if (p.lastRunOk)
        ImGui::TextUnformatted(p.lastResult.c_str());
      else
        ImGui::TextColored(kFailedColour, "%s", p.lastResult.c_str());
      ImGui::PopTextWrapPos();
    }
  }

  if (escape && ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) p.open = false;
  ImGui::End();
  if (!runLine.empty()) p.Run(ModuleHost::Of(app).Context(), runLine);
}

}  // namespace qrl
