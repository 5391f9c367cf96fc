// The plugins' windows drawn by Dear ImGui without a screen: the widgets a
// plugin panel lays itself out with, the example plugins' panel, the Plugins
// window and the filter dialog with its preview.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/app.h"
#include "app/plugins/plugin_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "panels/headless_imgui.h"
#include "panels/plugins/imgui_plugin_ui.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// One frame: `draw` runs inside a window, with the frame's text logged.
std::string Frame(const std::function<void()>& draw) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(600, 500));
  ImGui::Begin("Plugin panel test");
  ImGui::LogToBuffer();
  draw();
  std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
  ImGui::LogFinish();
  ImGui::End();
  ImGui::Render();
  return text;
}

struct ImGuiFrames : ::testing::Test {
  void SetUp() override { testing::StartHeadlessImGui(1280, 800); }
  void TearDown() override { ImGui::DestroyContext(); }
};

TEST_F(ImGuiFrames, PluginWidgetsHandBackWhatTheyShow) {
  auto palette = testing::PalettePicture(4, 4, std::vector<Rgb>(16, Rgb{10, 20, 30}));
  const struct {
    double in;
    bool integer;
    double out;
  } sliders[] = {{2.5, true, 3.0}, {-2.5, true, -3.0}, {7, true, 7.0}, {0.1, false, double(0.1f)}};
  for (const auto& c : sliders) {
    SCOPED_TRACE(c.in);
    double v = c.in;
    Frame([&] {
      ImGuiPluginUi ui(nullptr, 1);
      EXPECT_FALSE(ui.Slider("n", v, 0.9, 10.9, c.integer));
    });
    EXPECT_EQ(v, c.out);
  }
  const struct {
    int32_t in;
    size_t choices;
    int32_t out;
  } choices[] = {{-1, 2, 0}, {5, 2, 1}, {3, 0, 0}};
  for (const auto& c : choices) {
    int32_t index = c.in;
    std::vector<std::string> list(c.choices, "x");
    Frame([&] { ImGuiPluginUi(nullptr, 1).Choice("k", index, list); });
    EXPECT_EQ(index, c.out);
  }
  // A colour number past the palette shows and gives back its last colour;
  // without a picture the numbers run to 255.
  int32_t colour = 300;
  std::string text = Frame([&] { ImGuiPluginUi(palette.get(), 1).Colour("From", colour); });
  EXPECT_EQ(colour, 15);
  EXPECT_NE(text.find("From: 15"), std::string::npos) << text;
  colour = 300;
  Frame([&] { ImGuiPluginUi(nullptr, 1).Colour("From", colour); });
  EXPECT_EQ(colour, 255);
  // A long text is kept as it is while nobody edits it.
  std::string long600(600, 'a');
  Frame([&] { EXPECT_FALSE(ImGuiPluginUi(nullptr, 1).Input("t", long600)); });
  EXPECT_EQ(long600.size(), 600u);
}

TEST_F(ImGuiFrames, TwoButtonsWithOneLabelArePressedApart) {
  ImRect second;
  bool pressed[2] = {false, false};
  auto draw = [&] {
    ImGuiPluginUi ui(nullptr, 1);
    pressed[0] |= ui.Button("Go");
    pressed[1] |= ui.Button("Go");
    second = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  };
  Frame(draw);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = second.GetCenter();
  Frame(draw);
  io.MouseDown[0] = true;
  Frame(draw);
  io.MouseDown[0] = false;
  Frame(draw);
  EXPECT_FALSE(pressed[0]);
  EXPECT_TRUE(pressed[1]);
}

// The App's plugin windows with the example plugins in a plugins folder of
// the test's own.
struct PluginWindows : ImGuiFrames, testing::HeadlessApp {
  fs::path data;
  PluginWindows() : testing::HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ImGuiFrames::SetUp();
    data = fs::temp_directory_path() / ("qrl-plugin-windows-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    app.plugins->AddExamples();
    Open(testing::PalettePicture(8, 8, std::vector<Rgb>(16, Rgb{1, 2, 3})));
    app.workspace.activeView = view;
  }
  void TearDown() override {
    ImGuiFrames::TearDown();
    fs::remove_all(data);
  }
  std::string Draw() {
    return Frame([&] { app.plugins->Draw(app); });
  }
};

// Whether the window of that name was drawn in the last frame.
bool Shown(const char* name) {
  ImGuiWindow* window = ImGui::FindWindowByName(name);
  return window && window->Active && !window->Hidden;
}

TEST_F(PluginWindows, PanelsThePluginsWindowAndTheFilterDialog) {
  app.plugins->showWindow = true;
  Draw();  // new windows are measured in their first frame and shown in the next
  Draw();
  EXPECT_TRUE(Shown("Stars###plugin_star_tools_0"));
  EXPECT_TRUE(Shown("Plugins###pluginswindow"));
  // The Stars panel as it lays itself out (drawn here, where its text is logged).
  PluginManager::Plugin& star = *app.plugins->manager->Find("star_tools");
  std::string text = Frame([&] {
    ImGuiPluginUi ui(&doc(), 1);
    app.plugins->manager->DrawPanel(star, 0, ui);
  });
  for (const char* shown : {"How many", "From colour: 13", "To colour: 15", "Some as little crosses", "Scatter stars",
                            "(on the active layer)"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  }
  // Closing a panel's window clears its open flag; the Panels menu opens it again.
  star.panels[0].open = false;
  Draw();
  EXPECT_FALSE(Shown("Stars###plugin_star_tools_0"));
  star.panels[0].open = true;

  // Scanlines: the dialog shows, with Preview on the layer already changed
  // and nothing in the history.
  std::vector<uint8_t> before, now;
  ActiveLayerBytes(doc(), before);
  app.plugins->OpenFilterDialog("retro_filters", 0);
  app.plugins->dialog.values["colour"] = 3;
  Draw();
  Draw();
  EXPECT_TRUE(Shown("Plugin filter###pluginfilter"));
  EXPECT_TRUE(app.plugins->dialog.previewShown);
  ActiveLayerBytes(doc(), now);
  EXPECT_EQ(now[0], 3);
  EXPECT_EQ(now[8], before[8]);
  EXPECT_TRUE(undo().UndoList().empty());
  // The plugin turned off while the dialog is open: it closes and the
  // preview is taken back.
  app.plugins->SetEnabled(*app.plugins->manager->Find("retro_filters"), false);
  Draw();
  Draw();
  EXPECT_FALSE(Shown("Plugin filter###pluginfilter"));
  ActiveLayerBytes(doc(), now);
  EXPECT_EQ(now, before);
  EXPECT_TRUE(undo().UndoList().empty());
}

}  // namespace
}  // namespace qrl
