// The Copper window's export buttons drawn by Dear ImGui without a screen:
// each asks for a data file under its own title and writes it; with no
// changes they do nothing.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"
#include "app/palettes/copper_window.h"
#include "panels/palettes/copper_panel.h"
#include "panels/file_dialog.h"
#include "panels/headless_imgui.h"
#include "panels/shell/window_parts.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Runs the Copper window in a headless app whose save dialog is replaced: the hook notes each
// request in `titles` and replies with `answer`, so a test sees both whether a file was asked for
// and what was written.
class CopperExportButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and clock reading keep simultaneous runs out of each other's directory.
    dir = fs::temp_directory_path() / ("quorel_copper_buttons_" + std::to_string(getpid()) + "_" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    app.InitHeadless(options);
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>& types,
                                const std::string& extension, std::string& path) {
      titles.push_back(title + "|" + std::to_string(types.size()) + "|" + extension);
      // An empty `answer` acts as a cancelled dialog; the request is already noted by then.
      if (answer.empty()) return false;
      path = answer;
      return true;
    };
    testing::StartHeadlessImGui(1600, 1000);
    app.palettes->copperWindow.shown = true;
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      DrawCopperWindow(app);
      ImGui::Render();
    }
  }
  // Activates a button by its ID. The ID is hashed from the label and the window's ID alone, so
  // this reaches only items outside child windows and PushID, and the window must have been drawn
  // once before.
  void Press(const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName("Copper");
    ASSERT_NE(w, nullptr);
    ImGui::ActivateItem(ImHashStr(label, 0, w->ID));
    Frames(2);
  }

  App app;
  fs::path dir;
  std::vector<std::string> titles;
  std::string answer;
};

TEST_F(CopperExportButtons, EachButtonWritesItsForm) {
  Session* s = app.AddSession(testing::BlankPicture(16, 300, 16));
  app.NewView(s);
  s->Head().copper.changes = {CopperChange::ColourChange(220, 1, {255, 136, 0})};
  Frames(2);

  answer = PathToUtf8(dir / "table.bin");
  Press("Export table...");
  answer = PathToUtf8(dir / "list.bin");
  Press("Amiga copper list...");
  EXPECT_EQ(titles, (std::vector<std::string>{"Export copper table|3|bin", "Export Amiga copper list|3|bin"}));
  std::ifstream table(dir / "table.bin", std::ios::binary), list(dir / "list.bin", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(table), {}), std::string("\xDC\x00\x00\x01\xFF\x88\x00\x00", 8));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(list), {}),
            std::string("\xFF\xDF\xFF\xFE\x08\x07\xFF\xFE\x01\x82\x0F\x80\xFF\xFF\xFF\xFE", 16));
  EXPECT_EQ(app.shell.status.text, "Exported an Amiga copper list (16 bytes).");
}

TEST_F(CopperExportButtons, WithoutChangesTheyAskNothing) {
  Session* s = app.AddSession(testing::BlankPicture(16, 16, 16));
  app.NewView(s);
  Frames(2);
  answer = PathToUtf8(dir / "table.bin");
  Press("Export table...");
  Press("Amiga copper list...");
  // The hook notes a request before it looks at `answer`, so an empty list means no dialog was
  // asked for.
  EXPECT_TRUE(titles.empty());
  EXPECT_FALSE(fs::exists(dir / "table.bin"));
}

}  // namespace
}  // namespace qrl
