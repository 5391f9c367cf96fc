// The panels' "AI" buttons drawn by Dear ImGui without a screen: the panels
// are laid out in their areas and the buttons and presets pressed by their
// ids, as the keyboard would.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <functional>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/palettes/copper_window.h"
#include "panels/palettes/copper_panel.h"
#include "app/online/online_module.h"
#include "panels/headless_imgui.h"
#include "panels/shell/window_parts.h"
#include "panels/animation/animation_panels.h"
#include "panels/layers/layers_windows.h"
#include "panels/online/online_windows.h"
#include "panels/palettes/palette_windows.h"

namespace qrl {
namespace {

class AiButtonFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
    testing::StartHeadlessImGui(1920, 1600);
    app.palettes->copperWindow.shown = true;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
  }

  // Frames of the panels that carry the button; `extra` draws more inside.
  void Frames(int count, const std::function<void()>& extra = {}) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      app.DefaultDockLayout();
      DrawPaletteWindow(app);
      layers_windows::DrawLayersWindow(app);
      animation_panels::DrawFramesWindow(app);
      DrawCopperWindow(app);
      if (extra) extra();
      app.FinishDockFrame();
      ImGui::Render();
    }
  }

  // The id scope of a panel's button: the key inside the panel's window.
  static ImGuiID Scope(const char* window, const char* key) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    EXPECT_NE(w, nullptr) << window;
    return w ? ImHashStr(key, 0, w->ID) : 0;
  }

  // Presses the panel's "AI" button; true when its popup opened.
  bool PressAi(const char* window, const char* key, const std::function<void()>& extra = {}) {
    const ImGuiID scope = Scope(window, key);
    ImGui::ActivateItem(ImHashStr("AI", 0, scope));
    Frames(2, extra);
    return ImGui::IsPopupOpen(ImHashStr("##aipresets", 0, scope), ImGuiPopupFlags_AnyPopupLevel);
  }

  // Chooses an entry of the open popup of the panel's button.
  void Choose(const char* window, const char* key, const char* label, const std::function<void()>& extra = {}) {
    char name[32];
    std::snprintf(name, sizeof name, "##Popup_%08x", ImHashStr("##aipresets", 0, Scope(window, key)));
    ImGuiWindow* popup = ImGui::FindWindowByName(name);
    ASSERT_NE(popup, nullptr);
    ImGui::ActivateItem(ImHashStr(label, 0, popup->ID));
    Frames(2, extra);
  }

  App app;
};

struct Panel {
  const char* window;
  const char* key;
};
const Panel kPanels[] = {{"Palette", "palette"}, {"Layers", "layers"}, {"Frames", "frames"}, {"Copper", "copper"}};

TEST_F(AiButtonFrames, EveryPanelShowsTheButtonOnlyWithAnAccount) {
  for (bool account : {false, true}) {
    app.settings.ai_account.clear();
    if (account) app.settings.ai_account.push_back("Main|anthropic|");
    for (const Panel& panel : kPanels) {
      SCOPED_TRACE(std::string(panel.window) + (account ? " with an account" : " without one"));
      app.FocusPanel(panel.window);
      Frames(3);
      EXPECT_EQ(PressAi(panel.window, panel.key), account);
      ImGui::ClosePopupsOverWindow(nullptr, false);
      Frames(1);
    }
  }
  EXPECT_TRUE(app.online->assistant.log.empty());
}

TEST_F(AiButtonFrames, PresetsAskWithTheirPromptAndTheContextAfterIt) {
  // A key-less local account whose server doesn't answer: each request
  // ends without an answer, which is all these tests need.
  app.settings.ai_account.push_back("Here|local|m|http://127.0.0.1:9/v1");
  app.FocusPanel("Palette");
  Frames(3);
  const AiPreset& night = AiPresets("palette")[2];
  ASSERT_TRUE(PressAi("Palette", "palette"));
  Choose("Palette", "palette", night.label.c_str());
  ASSERT_FALSE(app.online->assistant.log.empty());
  EXPECT_EQ(app.online->assistant.log.back().text, night.prompt);
  EXPECT_EQ(app.online->assistant.groups, night.groups);
  EXPECT_TRUE(app.online->assistant.windowShown);
  app.online->assistant.Stop();

  // A panel with a context text, as the Export window gives one.
  const std::string context = ExportAiContext("PC", "PNG", "Any picture.", true, "");
  auto exportPanel = [&] {
    ImGui::Begin("Export test");
    ImGui::TextUnformatted("PNG");
    DrawAiButton(app, "export", context);
    ImGui::End();
  };
  Frames(2, exportPanel);
  const AiPreset& why = AiPresets("export")[0];
  ASSERT_TRUE(PressAi("Export test", "export", exportPanel));
  Choose("Export test", "export", why.label.c_str(), exportPanel);
  EXPECT_EQ(app.online->assistant.log.back().text, why.prompt + "\n\n" + context + "  [with the picture]");
  EXPECT_EQ(app.online->assistant.groups, why.groups);
  app.online->assistant.Stop();

  // "Something else..." shows the window with an empty input and asks nothing.
  app.online->assistant.windowShown = false;
  std::snprintf(app.online->assistant.input.data(), app.online->assistant.input.size(), "half-typed");
  const size_t entries = app.online->assistant.log.size();
  ASSERT_TRUE(PressAi("Export test", "export", exportPanel));
  Choose("Export test", "export", "Something else...", exportPanel);
  EXPECT_TRUE(app.online->assistant.windowShown);
  EXPECT_EQ(app.online->assistant.input[0], '\0');
  EXPECT_EQ(app.online->assistant.log.size(), entries);
}

}  // namespace
}  // namespace qrl
