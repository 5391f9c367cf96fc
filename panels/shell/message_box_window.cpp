// The window's own message box: the box `messageBoxes` shows now, as a modal
// popup over every other window (over a modal dialog too), with the text
// wrapped and the buttons Yes, No and Cancel or OK. Enter is Yes or OK,
// Escape is Cancel (OK for a notice), Y and N answer a question.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <optional>
#include <string>

#include "app/app.h"
#include "panels/action_items.h"
#include "panels/test_boxes.h"
#include "panels/shell/shell_windows.h"

namespace qrl {

namespace {

constexpr const char* kPopup = "###message box";

void WriteHook(TestBoxes& boxes, const MessageBox* box) {
  if (!boxes.on) return;
  if (box) {
    boxes.out << "caption " << box->caption << "\n";
    boxes.out << "kind " << (box->question ? "question" : "notice") << "\n";
    std::string text = box->text;
    for (char& c : text)
      if (c == '\n') c = ' ';
    boxes.out << "text " << text << "\n";
  } else {
    boxes.out << "closed\n";
  }
  boxes.Write("messagebox.txt");
}

}  // namespace

void shell::DrawMessageBoxes(App& app) {
  static bool hookWritten = false;  // the hook's "closed" is written once
  TestBoxes boxes;
  const MessageBox* box = app.shell.messageBoxes.Shown();
  if (!box) {
    if (!hookWritten) WriteHook(boxes, nullptr);
    hookWritten = true;
    return;
  }
  hookWritten = false;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Open menus of the bar close under a box: nothing stays drawn behind it
  // that can't be used while it shows. (Dialogs stay open below it.)
  bool onlyMenus = g.OpenPopupStack.Size > 0;
  for (const ImGuiPopupData& popup : g.OpenPopupStack)
    onlyMenus = onlyMenus && popup.Window && (popup.Window->Flags & ImGuiWindowFlags_ChildMenu);
  if (onlyMenus) ImGui::ClosePopupToLevel(0, false);
  // Drawn as the popup above whatever popups are open: for its length the
  // popup stack being begun is the open one, so the box opens one level above
  // the topmost dialog instead of closing it.
  const ImVector<ImGuiPopupData> begun = g.BeginPopupStack;
  ImGuiID id = ImGui::GetID(kPopup);
  int level = 0;
  while (level < g.OpenPopupStack.Size && g.OpenPopupStack[level].PopupId != id) ++level;
  if (level == g.OpenPopupStack.Size) level = g.OpenPopupStack.Size;  // not open: above them all
  g.BeginPopupStack.resize(0);
  for (int i = 0; i < level; ++i) g.BeginPopupStack.push_back(g.OpenPopupStack[i]);

  const bool fresh = app.shell.messageBoxes.TakeNewlyShown();
  if (fresh || !ImGui::IsPopupOpen(id, ImGuiPopupFlags_None)) {
    ImGui::OpenPopup(id);
    app.shell.frameState.frameRequested = true;  // the popup measures itself in its first frame and shows in the next
  }
  const std::string title = box->caption + kPopup;
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  std::optional<MessageAnswer> answer;
  if (ImGui::BeginPopupModal(title.c_str(), nullptr,
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
    if (ImGui::IsWindowAppearing()) app.shell.frameState.frameRequested = true;
    const float scale = app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f;
    // As wide as its caption at least, so that the title bar shows it whole.
    ImGui::Dummy(ImVec2(ImGui::CalcTextSize(box->caption.c_str()).x, 0));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f * scale);
    ImGui::TextUnformatted(box->text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    const ImVec2 size(90.0f * scale, 0);
    auto button = [&](const char* label, MessageAnswer meaning, bool first) {
      if (!first) ImGui::SameLine();
      // The answer to the question of what asked: that is what runs, or records.
      if (ui::ViewButton(label, size)) answer = meaning;
      boxes.Item(label);
      if (first && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    };
    if (box->question) {
      button("Yes", MessageAnswer::Yes, true);
      button("No", MessageAnswer::No, false);
      button("Cancel", MessageAnswer::Cancel, false);
    } else {
      button("OK", MessageAnswer::Yes, true);
    }
    // Keys answer from the box's second frame on, so the key that asked the
    // question does not answer it too.
    if (!answer && !fresh && !ImGui::IsWindowAppearing()) {
      using Key = MessageBoxes::Key;
      auto pressed = [](int code) { return ImGui::IsKeyPressed(code, false); };
      std::optional<Key> key;
      if (pressed(SDL_SCANCODE_RETURN) || pressed(SDL_SCANCODE_KP_ENTER)) key = Key::Enter;
      else if (pressed(SDL_SCANCODE_ESCAPE)) key = Key::Escape;
      else if (pressed(SDL_SCANCODE_Y)) key = Key::Y;
      else if (pressed(SDL_SCANCODE_N)) key = Key::N;
      if (key && app.shell.messageBoxes.Press(*key)) {
        ImGui::CloseCurrentPopup();
        app.shell.frameState.frameRequested = true;
        boxes.Clear();
      }
    }
    if (answer) {
      app.shell.messageBoxes.Answer(*answer);
      ImGui::CloseCurrentPopup();
      app.shell.frameState.frameRequested = true;  // the answer's action runs at the start of the next frame
      boxes.Clear();
    }
    ImGui::EndPopup();
  }
  g.BeginPopupStack = begun;
  WriteHook(boxes, app.shell.messageBoxes.Shown());
}

}  // namespace qrl
