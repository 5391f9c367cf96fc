// The AI access window drawn by Dear ImGui without a screen: off, on with a
// log, and after a failed start.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/app.h"

namespace qrl {
namespace {

// Puts the AI access window through three states in one App and one Dear ImGui context, so the log
// and the edited port carry over from state to state. Each state sets the settings, the status and
// new log entries, then draws two whole frames.
TEST(AiAccessWindow, DrawsEachState) {
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  app.InitHeadless(options);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1280, 800);
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // NewFrame needs a built font atlas; with no renderer to ask for it, this call builds it.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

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
    app.ai.status = s.status;
    for (int i = 0; i < s.logEntries; ++i) app.LogMcp("client", "draw.pixel x=" + std::to_string(i), i % 2 == 0, std::string(60, 'r'));
    app.ai.windowOpen = true;
    for (int frame = 0; frame < 2; ++frame) {
      ImGui::NewFrame();
      app.DrawAiAccessWindow();
      ImGui::Render();
    }
    EXPECT_TRUE(app.ai.windowOpen);
    // 3 entries and then 600 make 603 logged in all, so the last state goes past the limit of 500.
    EXPECT_LE(app.ai.log.size(), 500u);
  }
  EXPECT_EQ(app.ai.editedPort, 8655);
  EXPECT_TRUE(app.settings.mcp_token == std::string(48, 'c'));  // drawing changes nothing
  ImGui::DestroyContext();
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
