// The assistant's two windows drawn by Dear ImGui without a screen, in each
// state they show: no account, a log of every kind, a request under way, the
// set-up window's new and saved account, its model list and a name clash.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/online/online_module.h"
#include "panels/ai/ai_windows.h"
#include "panels/headless_imgui.h"

namespace qrl {
namespace {

class AiWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings each change saves go to a folder of the test's own.
    home_ = std::filesystem::temp_directory_path() / ("qrl-ai-windows-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    testing::StartHeadlessImGui(1600, 1200);
    app.online->assistant.windowShown = app.online->assistant.setupShown = true;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
    unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      DrawAiAssistantWindow(app);
      DrawAiSetupWindow(app);
      ImGui::Render();
    }
  }

  // Presses a button of a window by its label, as the keyboard would.
  void Press(const char* window, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    ImGui::ActivateItem(w->GetID(label));
    Frames(2);
  }

  std::filesystem::path home_;
  App app;
};

TEST_F(AiWindows, DrawEveryStateAndTheirButtonsAct) {
  Frames(2);  // no account yet
  Press("AI assistant", "Set one up...");
  EXPECT_TRUE(app.online->assistant.setupShown);

  // A new account through the editor.
  Press("AI assistants", "Add an account");
  EXPECT_EQ(app.online->assistant.edited, -2);
  std::snprintf(app.online->assistant.nameField.data(), app.online->assistant.nameField.size(), "Home");
  app.online->assistant.ChangeProvider(ai::Provider::Local);
  std::snprintf(app.online->assistant.addressField.data(), app.online->assistant.addressField.size(), "http://127.0.0.1:9/v1");
  app.online->assistant.priceInField = -5;
  Frames(1);
  EXPECT_EQ(app.online->assistant.priceInField, 0);  // held to its bounds once drawn
  Press("AI assistants", "Add");
  EXPECT_EQ(app.settings.ai_account, std::vector<std::string>{"Home|local|llama3.1|http://127.0.0.1:9/v1|0|0|"});
  EXPECT_EQ(app.settings.ai_default, "Home");
  EXPECT_EQ(app.online->assistant.edited, 0);

  // A second account with the same name can't be saved.
  app.settings.ai_account.push_back("Work|openai|gpt-a||1|2|gpt-a;gpt-b");
  Press("AI assistants", "Add an account");
  std::snprintf(app.online->assistant.nameField.data(), app.online->assistant.nameField.size(), "Work");
  Frames(1);
  EXPECT_EQ(app.online->assistant.NameProblem(app.settings), "There's already an account called that.");
  Press("AI assistants", "Add");
  EXPECT_EQ(app.settings.ai_account.size(), 2u);

  // A saved account with its model list; the level and streaming choices.
  app.online->assistant.LoadEditor(app.settings, 1);
  Frames(2);
  app.online->assistant.SetAccess(1);
  EXPECT_EQ(app.settings.ai_access, 1u);

  // A log of every kind, then a request under way (its server doesn't answer).
  app.online->assistant.log = {{AiLogEntry::Kind::You, "draw", true},
                       {AiLogEntry::Kind::Reply, "Done.", true},
                       {AiLogEntry::Kind::Command, "draw.rect x=1", true},
                       {AiLogEntry::Kind::Command, "nope  - There's no command called nope.", false},
                       {AiLogEntry::Kind::Problem, "No answer: x.", false},
                       {AiLogEntry::Kind::Note, "(1 tokens sent, 2 received)", true}};
  app.online->assistant.tokensSent = 5;
  Frames(2);
  std::snprintf(app.online->assistant.input.data(), app.online->assistant.input.size(), "make it night");
  Press("AI assistant", "Ask");
  EXPECT_EQ(app.online->assistant.input[0], '\0');
  EXPECT_EQ(app.online->assistant.log.back().text, "make it night");
  ASSERT_TRUE(app.online->assistant.busy);
  Frames(2);
  Press("AI assistant", "Stop");
  EXPECT_FALSE(app.online->assistant.busy);
  EXPECT_EQ(app.online->assistant.log.back().text, "Stopped.");

  Press("AI assistant", "New conversation");
  EXPECT_TRUE(app.online->assistant.log.empty());
  EXPECT_EQ(app.online->assistant.tokensSent, 0);
  Frames(2);  // the examples of an empty log

  Press("AI assistants", "Delete");
  EXPECT_EQ(app.settings.ai_account.size(), 1u);
  EXPECT_EQ(app.online->assistant.edited, -1);
}

// A 1 MB answer (words, a line without blanks, letters of two bytes) fits the
// window's draw lists of 16-bit indices, and the log scrolled to its end
// shows its last row: only the rows in view are drawn.
TEST_F(AiWindows, AVeryLongAnswerDrawsOnlyTheRowsInView) {
  std::string answer;
  while (answer.size() < (size_t(1) << 20)) answer += "A tile map of many rooms, each with its own palette. ";
  answer += "\n" + std::string(40000, 'x') + "\n";
  for (int i = 0; i < 20000; ++i) answer += "\xC3\xA9";
  answer += " The end.";
  app.online->assistant.log = {{AiLogEntry::Kind::You, "describe it", true},
                               {AiLogEntry::Kind::Reply, answer, true},
                               {AiLogEntry::Kind::Problem, answer, false}};
  Frames(2);  // the window laid out at its size
  app.online->assistant.scrollToEnd = true;
  Frames(2);
  const ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  for (int i = 0; i < data->CmdListsCount; ++i) {
    SCOPED_TRACE(data->CmdLists[i]->_OwnerName);
    EXPECT_LT(data->CmdLists[i]->VtxBuffer.Size, 65536);
  }
  ImGuiWindow* log = nullptr;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string_view(w->Name).find("##ailog") != std::string_view::npos) log = w;
  ASSERT_NE(log, nullptr);
  // Both copies laid out whole (more than a line a hundred bytes), scrolled
  // to the end, with text drawn there.
  EXPECT_GT(log->ContentSize.y, 2 * ImGui::GetTextLineHeight() * float(answer.size() / 100));
  EXPECT_GT(log->ScrollMax.y, 0);
  EXPECT_GE(log->Scroll.y, log->ScrollMax.y - 1);
  EXPECT_GT(log->DrawList->VtxBuffer.Size, 100);
}

}  // namespace
}  // namespace qrl
