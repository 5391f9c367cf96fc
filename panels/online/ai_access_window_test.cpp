// The AI access window drawn by Dear ImGui without a screen: off, on with a
// log, and after a failed start.
#include <gtest/gtest.h>
#include <imgui.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "app/online/online_module.h"
#include "online/mcp/tests/loopback_port.h"
#include "online/mcp/http_listener.h"
#include "panels/headless_imgui.h"
#include "panels/online/online_windows.h"

namespace qrl {
namespace {

TEST(AiAccessWindow, DrawsEachState) {
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  app.InitHeadless(options);
  testing::StartHeadlessImGui(1280, 800);

  struct State {
    const char* name;
    bool enabled;
    std::string token, status;
    int logEntries;
  };
  const State states[] = {{"off", false, "", "", 0},
                          {"on with a log", true, std::string(48, 'c'), "", 3},
                          {"failed start", true, std::string(48, 'c'), "Port 8655 is in use by another program: choose another.", 600}};
  for (const State& s : states) {
    SCOPED_TRACE(s.name);
    app.settings.mcp_enabled = s.enabled;
    app.settings.mcp_token = s.token;
    app.online->ai.status = s.status;
    for (int i = 0; i < s.logEntries; ++i) app.online->LogMcp("client", "draw.pixel x=" + std::to_string(i), i % 2 == 0, std::string(60, 'r'));
    app.online->ai.windowOpen = true;
    for (int frame = 0; frame < 2; ++frame) {
      ImGui::NewFrame();
      DrawAiAccessWindow(app);
      ImGui::Render();
    }
    EXPECT_TRUE(app.online->ai.windowOpen);
    EXPECT_LE(app.online->ai.log.size(), 500u);
  }
  EXPECT_EQ(app.online->ai.editedPort, 8655);
  EXPECT_TRUE(app.settings.mcp_token == std::string(48, 'c'));  // drawing changes nothing
  ImGui::DestroyContext();
  app.Shutdown();
}

// Unticking "Let AI assistants use Quorel" stops the listener in the middle of
// drawing the window; the rest of the window is drawn without it.
TEST(AiAccessWindow, UntickingTurnsAccessOff) {
  // The switch saves the settings: into a folder of the test's own.
  const std::filesystem::path home = std::filesystem::temp_directory_path() / ("qrl-untick-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string keptData = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  app.InitHeadless(options);
  app.settings.mcp_enabled = true;
  app.settings.mcp_token = std::string(48, 'd');
  app.settings.mcp_port = uint32_t(testing::FreeLoopbackPort());
  app.online->ai.socketPath = (std::filesystem::temp_directory_path() / ("qrl-untick-" + std::to_string(::getpid()))).string();
  app.online->StartMcp();
  ASSERT_TRUE(app.online->ai.listener && app.online->ai.listener->running);

  ImGuiIO& io = testing::StartHeadlessImGui(1280, 800);
  io.DeltaTime = 1.0f / 60;
  app.online->ai.windowOpen = true;
  auto frame = [&](ImVec2 mouse, bool down) {
    io.MousePos = mouse;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    DrawAiAccessWindow(app);
    ImGui::Render();
  };
  frame(ImVec2(-1, -1), false);
  // Click down the window's left edge, below its title, until the switch
  // (the first thing there that answers a click) turns.
  for (float y = 30; y < 300 && app.settings.mcp_enabled; y += 4) {
    frame(ImVec2(16, y), false);
    frame(ImVec2(16, y), true);
    frame(ImVec2(16, y), false);
  }
  EXPECT_FALSE(app.settings.mcp_enabled);
  EXPECT_FALSE(app.online->ai.listener);
  frame(ImVec2(-1, -1), false);  // and the next frame shows it off
  ImGui::DestroyContext();
  app.Shutdown();
  if (oldData)
    ::setenv("XDG_DATA_HOME", keptData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
}  // namespace qrl
