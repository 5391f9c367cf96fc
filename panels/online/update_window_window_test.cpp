// The update window drawn by Dear ImGui without a screen: its width in each
// state, and the installed state once the user cancels the closing.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/app.h"
#include "app/online/online_module.h"
#include "panels/headless_imgui.h"
#include "panels/online/online_windows.h"

namespace qrl {
namespace {

class UpdateWindowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    testing::StartHeadlessImGui(1920, 1080);
    updater::Updates& u = app.online->updates;
    u.offered.version = "9.1.0";
    u.offered.notes = "Faster maps.";
    u.offered.size = 20u << 20;
    u.offered.file = "quorel-9.1.0-linux";
    u.known = u.showWindow = true;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      DrawUpdateWindow(app);
      ImGui::Render();
    }
  }
  ImGuiWindow* Window() const { return ImGui::FindWindowByName("Quorel update###update"); }
  App app;
};

// The offer, the download's progress, a failure and the saved file all keep
// the window 460 wide.
TEST_F(UpdateWindowFrames, KeepsItsWidthInEveryState) {
  updater::Updates& u = app.online->updates;
  u.progress = std::make_shared<updater::Progress>();
  u.progress->bytes = 3u << 20;
  u.target = "/tmp/quorel.new";
  u.error = "The download stopped part way. Try again.";
  for (const auto state : {updater::DownloadState::Idle, updater::DownloadState::Downloading,
                           updater::DownloadState::Failed, updater::DownloadState::Saved}) {
    SCOPED_TRACE(int(state));
    u.state = state;
    Frames(3);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FLOAT_EQ(Window()->Size.x, 460);
  }
}

// After "Download and restart" the user cancels at the save question: the
// program no longer restarts at its next ordinary end, the status line says
// when the new version starts, and the window offers Close.
TEST_F(UpdateWindowFrames, CancelledClosingAfterTheInstallation) {
  updater::Updates& u = app.online->updates;
  u.state = updater::DownloadState::Installed;
  app.online->relaunchAtExit = true;
  Frames(2);
  app.online->ClosingCancelled();
  EXPECT_FALSE(app.online->relaunchAtExit);
  EXPECT_EQ(app.shell.status.text, "Quorel 9.1.0 is installed: it starts the next time you open Quorel.");
  Frames(2);
  ImGui::ActivateItem(Window()->GetID("Close"));
  Frames(2);
  EXPECT_FALSE(u.showWindow);
  app.online->ClosingCancelled();  // nothing more to say
  EXPECT_FALSE(app.online->relaunchAtExit);
}

}  // namespace
}  // namespace qrl
