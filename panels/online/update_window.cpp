// The update window, "Quorel update": the offered version, its notes and
// size, the download's progress with Cancel, a failed download's message, the
// saved file's place and the restart after installation.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/online/online_module.h"
#include "panels/online/online_windows.h"
#include "online/updater/install.h"
#include "panels/action_items.h"

namespace qrl {

// Draws one frame of the window from the state held in `updates`. The buttons run command lines,
// cancel the download or clear the local `open`, which is turned into showWindow only after End,
// so every ImGui call stays paired whichever button was pressed.
void DrawUpdateWindow(App& app) {
  updater::Updates& u = app.online->updates;
  if (!u.showWindow) return;
  using updater::DownloadState;
  // A request for one frame: it must come before Begin to apply to this window, and it is cleared
  // at once so that the window doesn't take the focus again every frame.
  if (u.bringToFront) {
    ImGui::SetNextWindowFocus();
    u.bringToFront = false;
  }
  const float s = app.shell.dpiScale;
  // Buttons at least `width` wide, and never narrower than their labels:
  // one that runs a command line, and one that only closes or cancels.
  auto size = [s](const char* label, float width) {
    // The measured label is already in pixels, so only `width` is scaled: at a scale of 2, a width
    // of 90 asks for 180 pixels, and a longer label still wins. A height of 0 leaves ImGui its
    // default.
    const float text = ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().FramePadding.x;
    return ImVec2(std::max(width * s, text), 0);
  };
  auto command = [&app, &size](const char* label, float width, const char* line) {
    return ui::CommandButton(app, label, line, size(label, width));
  };
  auto button = [&size](const char* label, float width) { return ui::ViewButton(label, size(label, width)); };
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Centred only when the window appears, so the user can move it afterwards. The pivot of one
  // half puts the window's middle, not its corner, on that point.
  ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                 viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                          ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(460 * s, 0), ImGuiCond_Appearing);
  // 460 wide in every state: the window fits its contents, and a progress
  // bar across the whole width would otherwise take the width it is given.
  ImGui::SetNextWindowContentSize(ImVec2(460 * s - 2 * ImGui::GetStyle().WindowPadding.x, 0));
  bool open = true;
  // ImGui takes the window's id from the part after "###", so the words before it can change
  // without making it a different window.
  const bool shown = ImGui::Begin("Quorel update###update", &open,
                                  ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize);
  if (shown) {
    ImGui::PushTextWrapPos(440 * s);
    ImGui::Text("Quorel %s is available (this is %s).", u.offered.version.c_str(), AppVersion().c_str());
    if (!u.offered.notes.empty()) {
      ImGui::Spacing();
      ImGui::TextUnformatted(u.offered.notes.c_str());
    }
    ImGui::Spacing();
    char sizeText[32];
    // 1048576 is 1024 * 1024: an offered size of 20971520 bytes reads "20.0 MB". The text is used
    // again by the offer and by the progress label.
    std::snprintf(sizeText, sizeof sizeText, "%.1f MB", double(u.offered.size) / 1048576.0);
    const std::string exeName = updater::ExePath().filename().string();
    // Shared by the idle and the failed state, so a failed download can be tried again from the
    // same buttons. DownloadFolder fills `writable`, which chooses both the explanation and the
    // button's words; the command is update.download either way.
    auto offer = [&] {
      bool writable = false;
      const std::filesystem::path folder = updater::DownloadFolder(updater::ExePath(), writable);
      if (writable) {
        ImGui::TextWrapped("Downloads %s, checks it's the signed release, puts it in place of this one and restarts "
                           "(you'll be asked to save any changes first). Your settings carry over to the new "
                           "version.",
                           sizeText);
      } else {
        ImGui::TextWrapped("Quorel is in a protected folder, so it can't replace itself: the update (%s) is saved "
                           "to %s for you to copy over %s.",
                           sizeText, folder.string().c_str(), exeName.c_str());
      }
      ImGui::Spacing();
      command(writable ? "Download and restart" : "Download", 150, "update.download");
      ImGui::SameLine();
      if (button("Later", 90)) open = false;
      ImGui::SameLine();
      if (command("Skip this version", 150, "update.skip")) open = false;
      // Asks about the item just drawn, the skip button, and shows the tooltip even while that
      // button is disabled.
      if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Don't offer this version again (Help > Check for updates still finds it).");
    };
    switch (u.state) {
      case DownloadState::Downloading: {
        // Without a progress object the count is 0. It is read once, so the label and the bar show
        // the same amount within a frame.
        const uint64_t bytes = u.progress ? u.progress->bytes.load() : 0;
        char label[64];
        std::snprintf(label, sizeof label, "%.1f of %s", double(bytes) / 1048576.0, sizeText);
        // A size of 0 gives an empty bar instead of a division by zero. With 3 of 20 MB loaded the
        // fraction is 0.15.
        ImGui::ProgressBar(u.offered.size ? float(double(bytes) / double(u.offered.size)) : 0.0f, ImVec2(-1, 0),
                           label);
        if (button("Cancel", 90)) u.Cancel();
        // The bar moves while the download runs.
        app.shell.frameState.frameRequested = true;
        break;
      }
      case DownloadState::Failed:
        ImGui::TextColored(ImVec4(0.95f, 0.35f, 0.30f, 1.0f), "%s", u.error.c_str());
        ImGui::Spacing();
        offer();
        break;
      case DownloadState::Idle:
        offer();
        break;
      case DownloadState::Saved:
        ImGui::Text("Saved and checked: %s", u.target.string().c_str());
        ImGui::TextWrapped("Close Quorel, then copy it over %s (renamed to %s).", exeName.c_str(), exeName.c_str());
        // The button comes first in the condition so that it is drawn even without an openExternal
        // hook; a press then does nothing.
        if (button("Show it in its folder", 150) && app.shell.hooks.openExternal)
          app.shell.hooks.openExternal(u.target.parent_path().string());
        ImGui::SameLine();
        if (button("Close", 90)) open = false;
        break;
      case DownloadState::Installed:
        ImGui::TextUnformatted("Installed. Quorel is closing to restart as the new version...");
        // While relaunchAtExit is set the program is on its way out and no Close button is
        // offered. ClosingCancelled clears it, and the window then needs a way to be dismissed.
        if (!app.online->relaunchAtExit) {
          ImGui::TextWrapped("(Closing was cancelled: the new version starts next time.)");
          if (button("Close", 90)) open = false;
        }
        break;
    }
    ImGui::PopTextWrapPos();
  }
  ImGui::End();
  // During a download the title bar's close box has no effect, because `open` starts as true again
  // next frame. The state is read here, after the buttons, so a change they made in this frame
  // counts.
  if (!open && u.state != DownloadState::Downloading) u.showWindow = false;
}

}  // namespace qrl
