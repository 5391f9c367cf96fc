// The Export window and the "Hardware check" popup drawn by Dear ImGui without
// a screen: what the window lists and says is read from the file it notes its
// rows in for tests, and its buttons are pressed by their ids.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "base/utf8.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "panels/file_dialog.h"
#include "panels/headless_imgui.h"
#include "panels/exports/export_windows.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Drives the Export window and the hardware check popup with no screen, each test on a fresh App,
// ImGui context and temporary directory. A test sets the export state directly, draws frames, then
// reads what the window noted in export.txt or hwcheck.txt. Presses go in by item id and take
// effect in the frames drawn after them. The shell's message box and Save dialog are replaced by
// hooks that record each call in warnings and dialogs, and the dialog replies with whatever answer
// holds.
class ExportWindowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the clock count keeps
    // one test's directory apart from the next in the same process.
    dir = fs::temp_directory_path() / ("quorel_export_window_" + std::to_string(getpid()) + "_" +
                                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    // Ties the window's notes to this directory, where Noted() reads them; it is set before the
    // app starts or any frame is drawn.
    setenv("QUOREL_TEST_HOOK", dir.c_str(), 1);
    App::HeadlessOptions options;
    // Tests count on default settings, such as the GIF merge being off, and on no picture being
    // open until they add one.
    options.loadSettings = false;
    options.firstCanvas = false;
    app.InitHeadless(options);
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    // Records title, first type's label and patterns, number of types, extension and suggested
    // name, joined by "|". The line is built before path is overwritten, so it holds the name the
    // app proposed and not the answer.
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>& types,
                                const std::string& extension, std::string& path) {
      std::ostringstream asked;
      asked << title << "|" << (types.empty() ? "" : types[0].label + "|" + types[0].patterns) << "|" << types.size()
            << "|" << extension << "|" << path;
      dialogs.push_back(asked.str());
      // An empty answer stands for the user cancelling: path is left as it was.
      if (answer.empty()) return false;
      path = answer;
      return true;
    };
    testing::StartHeadlessImGui(1600, 1000);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    app.Shutdown();
    unsetenv("QUOREL_TEST_HOOK");
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Tests draw at least two frames after a change: an activation asked for now is handled in the
  // next frame, and a closed popup is seen to be gone in the one after that.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      export_windows::DrawExportWindow(app);
      export_windows::DrawHardwareCheckPopup(app);
      ImGui::Render();
    }
  }

  // The lines the window noted in its last frame.
  std::vector<std::string> Noted(const char* file) {
    // A file not written yet gives an empty list, not an error.
    std::ifstream in(dir / file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The noted row's line ("box x0 y0 x1 y1 row N prefix+name"): its prefix and name.
  std::string RowLine(int32_t row) {
    // The spaces on both sides keep row 1 from matching row 12. For "box 5 20 280 36 row 3   PNG"
    // the key is " row 3 " and the rest is "  PNG": the two-character prefix, then the name.
    const std::string key = " row " + std::to_string(row) + " ";
    for (const std::string& line : Noted("export.txt"))
      if (line.rfind("box ", 0) == 0 && line.find(key) != std::string::npos) return line.substr(line.find(key) + key.size());
    return "(no row " + std::to_string(row) + ")";
  }
  std::string Verdict() {
    for (const std::string& line : Noted("export.txt"))
      if (line.rfind("verdict ", 0) == 0) return line.substr(8);
    return {};
  }

  // The window must have been drawn before. A failed ASSERT here leaves Press() but not the test
  // that called it.
  void Press(const char* window, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    // ImGui hashes an item's label with its window's id as the seed, so this finds items placed
    // straight in the window. The format rows sit in a child window with another id, which is why
    // tests set state.chosen instead of pressing a row. A label not drawn in the next frame
    // presses nothing.
    ImGui::ActivateItem(ImHashStr(label, 0, w->ID));
    Frames(2);
  }

  // ImGui keeps a window's record after it closes, so finding it isn't enough; Active tells
  // whether the last frame drew it.
  static bool PopupShown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("Hardware check");
    return w && w->Active;
  }

  // Gives the first row of that name. An unknown name fails the test but still returns 0, so that
  // callers can index the table.
  static int32_t Row(const std::string& name) {
    const std::vector<ExportFormat>& rows = ExportFormats();
    for (size_t i = 0; i < rows.size(); ++i)
      if (name == rows[i].name) return int32_t(i);
    ADD_FAILURE() << name;
    return 0;
  }

  App app;
  fs::path dir;
  std::vector<std::string> warnings, dialogs;
  std::string answer;
};

TEST_F(ExportWindowFrames, WithoutAPictureItSaysSoAndNothingElse) {
  app.exporting->state.windowOpen = true;
  Frames(2);
  EXPECT_EQ(Noted("export.txt"), std::vector<std::string>{"noimage"});
}

TEST_F(ExportWindowFrames, RowsShowWhetherThePictureSuitsThem) {
  Session* s = app.AddSession(testing::BlankPicture(16, 8, 16));
  app.NewView(s);
  app.exporting->state.windowOpen = true;
  Frames(2);
  const int32_t png = Row("PNG"), sheet = Row("Frames as a sprite sheet (PNG)");
  EXPECT_EQ(RowLine(png), "  PNG");
  EXPECT_EQ(RowLine(sheet), "- Frames as a sprite sheet (PNG)");
  app.exporting->state.chosen = &ExportFormats()[size_t(sheet)];
  Frames(2);
  // A row this build doesn't write yet gives its own reason; otherwise the single frame is the
  // reason. The test holds in both cases.
  const char* notYet = ExportFormats()[size_t(sheet)].notYet;
  EXPECT_EQ(Verdict(), std::string("Not available for this image: ") + (notYet ? notYet : "The image has only one frame."));
  EXPECT_EQ(app.settings.export_format, "Frames as a sprite sheet (PNG)") << "the choice is kept";
  // Its button is disabled: pressing it asks for no file.
  Press("Export", "Export...");
  // When the row isn't ready the button carries this label, so this is the press that reaches it.
  // ImGui's activation gets through to disabled items, and the window then has an empty command
  // line to run.
  Press("Export", "Convert and export...");
  EXPECT_TRUE(dialogs.empty());
  app.exporting->state.chosen = &ExportFormats()[size_t(png)];
  Frames(2);
  EXPECT_EQ(Verdict(), "Ready: this image can be exported as it is.");
}

// The GIF row alone offers to merge equal colours, off until ticked; the
// tick is kept in the settings.
TEST_F(ExportWindowFrames, TheGifRowOffersToMergeEqualColours) {
  Session* s = app.AddSession(testing::BlankPicture(16, 8, 16));
  app.NewView(s);
  app.exporting->state.windowOpen = true;
  // The suffix " merge colours" is 14 characters, and the size test keeps the subtraction from
  // wrapping round on shorter lines.
  const auto offered = [&] {
    for (const std::string& line : Noted("export.txt"))
      if (line.rfind("box ", 0) == 0 && line.size() > 14 && line.compare(line.size() - 14, 14, " merge colours") == 0)
        return true;
    return false;
  };
  app.exporting->state.chosen = &ExportFormats()[size_t(Row("PNG"))];
  Frames(2);
  EXPECT_FALSE(offered());
  app.exporting->state.chosen = &ExportFormats()[size_t(Row("GIF"))];
  Frames(2);
  EXPECT_TRUE(offered());
  EXPECT_FALSE(app.settings.gif_merge_colours);
  answer = PathToUtf8(dir / "kept.gif");
  // This first export runs with the tick still off, to give the larger file to compare with.
  Press("Export", "Export...");
  Press("Export", "Merge equal colours (smaller file; colour numbers change)");
  EXPECT_TRUE(app.settings.gif_merge_colours);
  // The button's export follows the tick: the merged file keeps only the one
  // colour the blank picture uses, so its table is smaller.
  answer = PathToUtf8(dir / "merged.gif");
  Press("Export", "Export...");
  ASSERT_TRUE(fs::exists(dir / "kept.gif"));
  ASSERT_TRUE(fs::exists(dir / "merged.gif"));
  EXPECT_LT(fs::file_size(dir / "merged.gif"), fs::file_size(dir / "kept.gif"));
}

TEST_F(ExportWindowFrames, ThePicturesMachineHeadsTheListWithItsOwnRows) {
  const std::vector<ExportFormat>& rows = ExportFormats();
  // In "mine 3 PNG" the search from position 5 finds the space after the row number, and the name
  // is all that follows it, spaces included.
  auto mine = [&] {
    std::vector<std::string> names;
    for (const std::string& line : Noted("export.txt"))
      if (line.rfind("mine ", 0) == 0) names.push_back(line.substr(line.find(' ', 5) + 1));
    return names;
  };
  // The window walks the table and asks whether each row is listed, so GIF, PNG comes out as PNG,
  // GIF, and a listed name without a row adds nothing.
  struct Case {
    const char* what;
    std::string machine;
    std::vector<std::string> listed;  // the machine's own list of exports
    std::vector<std::string> expected;
  } cases[] = {
      {"its list, in the table's order", "Listed", {"GIF", "PNG", "No such row"}, {"PNG", "GIF"}},
      {"no list: the rows made for its name", "ZX Spectrum", {}, {}},
      {"neither", "Nothing of the sort", {}, {}},
  };
  // Taken from the table itself, so that new Spectrum rows don't break the test. A row's machine
  // may be null.
  for (const ExportFormat& row : rows)
    if (row.machine && std::string(row.machine) == "ZX Spectrum") cases[1].expected.push_back(row.name);
  // Without this check an empty list would match an empty expectation and prove nothing.
  ASSERT_FALSE(cases[1].expected.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto picture = testing::BlankPicture(16, 8, 16);
    picture->system.name = c.machine;
    picture->system.exportFormats = c.listed;
    // Pictures of earlier cases stay open; the case relies on the newest view being the one in
    // front.
    app.NewView(app.AddSession(std::move(picture)));
    app.exporting->state.windowOpen = true;
    Frames(2);
    EXPECT_EQ(mine(), c.expected);
  }
}

TEST_F(ExportWindowFrames, ATrueColourPictureIsToldWhichRowsKeepItsColours) {
  Session* s = app.AddSession(testing::PhotoPicture(16, 8));
  app.NewView(s);
  app.exporting->state.windowOpen = true;
  const std::string full = "truecolour Writes this true-colour picture in full colour.";
  const std::string reduced =
      "truecolour This format needs colour numbers: the true-colour picture is reduced for it, as Image > Convert to "
      "a palette would.";
  for (const auto& [row, note] : std::vector<std::pair<std::string, std::string>>{
           {"PNG", full}, {"JPEG", full}, {"TIFF", full}, {"BMP", reduced}, {"GIF", reduced}}) {
    SCOPED_TRACE(row);
    app.exporting->state.chosen = &ExportFormats()[size_t(Row(row))];
    Frames(2);
    const std::vector<std::string> noted = Noted("export.txt");
    EXPECT_NE(std::find(noted.begin(), noted.end(), note), noted.end());
  }
}

// The window goes through all the rows without stopping at a match, so a later row of the same
// name replaces an earlier one. It does so only in the frame it appears, hence the setting is made
// before the first frame.
TEST_F(ExportWindowFrames, TheLastRowOfTheNameKeptComesBackWhenTheWindowOpens) {
  Session* s = app.AddSession(testing::BlankPicture(16, 8, 16));
  app.NewView(s);
  const std::vector<ExportFormat>& rows = ExportFormats();
  int32_t last = -1, count = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::string(rows[i].name) == "Screen memory (.bin, .h, .asm)") last = int32_t(i), ++count;
  ASSERT_EQ(count, 2);
  app.settings.export_format = "Screen memory (.bin, .h, .asm)";
  app.exporting->state.windowOpen = true;
  Frames(2);
  // Compares addresses, as the names can't tell the two rows apart.
  EXPECT_EQ(app.exporting->state.chosen, &rows[size_t(last)]);
}

TEST_F(ExportWindowFrames, TheButtonAsksForAFileOfTheRowsKindAndWritesIt) {
  Session* s = app.AddSession(testing::BlankPicture(16, 8, 16));
  app.NewView(s);
  app.exporting->state.windowOpen = true;
  app.exporting->state.chosen = &ExportFormats()[size_t(Row("PNG"))];
  Frames(2);
  answer = PathToUtf8(dir / "out.png");
  Press("Export", "Export...");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "Export|PNG picture (*.png)|*.png|1|png|" + s->name + ".png");
  EXPECT_TRUE(fs::exists(dir / "out.png"));
  // The message after << is evaluated only when the check fails, so warnings[0] is not read from
  // an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  EXPECT_EQ(app.shell.status.text, "Exported out.png.");
}

// Two rows of one name: the button asks for the file of the row chosen and
// the export writes it with that row, not the first of the name.
TEST_F(ExportWindowFrames, TheButtonExportsWithTheRowChosenAmongRowsOfOneName) {
  Session* s = app.AddSession(testing::BlankPicture(16, 8, 16));
  app.NewView(s);
  app.exporting->state.windowOpen = true;
  const std::vector<ExportFormat>& rows = ExportFormats();
  std::vector<const ExportFormat*> named;
  for (const ExportFormat& row : rows)
    if (std::string(row.name) == "Screen memory (.bin, .h, .asm)") named.push_back(&row);
  ASSERT_EQ(named.size(), 2u);
  size_t exported = 0;
  for (const ExportFormat* row : named) {
    SCOPED_TRACE(row->group);
    if (row->notYet) continue;
    dialogs.clear();
    app.exporting->state.chosen = row;
    Frames(2);
    // The verdict decides both the button's label and whether the direct export below must
    // convert.
    const std::string verdict = Verdict();
    const fs::path path = dir / (std::string(row->kind) + ".bin");
    answer = PathToUtf8(path);
    Press("Export", verdict == "Converts first." ? "Convert and export..." : "Export...");
    ASSERT_EQ(dialogs.size(), 1u) << verdict;
    EXPECT_EQ(dialogs[0].rfind("Export|" + std::string(row->kind) + " (*.bin;*.h;*.asm)|", 0), 0u) << dialogs[0];
    ASSERT_TRUE(fs::exists(path)) << (warnings.empty() ? "" : warnings[0]);
    const fs::path direct = dir / "direct.bin";
    // The same row exported without the window gives the size to expect from the button's file.
    ASSERT_TRUE(app.exporting->ExportWithFormat(*row, direct, verdict == "Converts first.", true));
    EXPECT_EQ(fs::file_size(path), fs::file_size(direct));
    EXPECT_EQ(app.exporting->state.chosen, row);
    ++exported;
  }
  // Fails if both rows were skipped, when the loop would have checked nothing.
  EXPECT_GT(exported, 0u) << "neither row is written by this build";
}

TEST_F(ExportWindowFrames, AScreenOfAnotherSizeConvertsACopyWithTheDitherChosen) {
  Session* s = app.AddSession(testing::BlankPicture(320, 200, 16));
  app.NewView(s);
  const int32_t spectrum = Row("Spectrum screen (.scr)");
  if (ExportFormats()[size_t(spectrum)].notYet) GTEST_SKIP() << "this build doesn't write Spectrum screens yet";
  app.exporting->state.windowOpen = true;
  app.exporting->state.chosen = &ExportFormats()[size_t(spectrum)];
  Frames(2);
  EXPECT_EQ(RowLine(spectrum), "~ Spectrum screen (.scr)");
  EXPECT_EQ(Verdict(), "Converts first.");
  bool dither = false;
  for (const std::string& line : Noted("export.txt")) dither = dither || line.find(" dither") != std::string::npos;
  EXPECT_TRUE(dither) << "the Dither choice is offered";
  answer = PathToUtf8(dir / "screen.scr");
  Press("Export", "Convert and export...");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "Export|Spectrum screen (*.scr)|*.scr|1|scr|" + s->name + ".scr");
  // A Spectrum screen is 256 x 192 / 8 = 6144 bytes of pixels and 32 x 24 = 768 of attributes,
  // 6912 in all.
  EXPECT_EQ(fs::file_size(dir / "screen.scr"), 6912u);
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  EXPECT_EQ(app.shell.status.text,
            "Exported screen.scr (converted to Sinclair ZX Spectrum for it; the image itself is unchanged).");
  // The conversion worked on a copy: the open picture is still 320 wide.
  EXPECT_EQ(s->Head().width, 320);
}

TEST_F(ExportWindowFrames, TheHardwareCheckExportsOnlyWhenTheUserSaysSo) {
  // Both answers go through the same App, so the second round also shows that the check can be
  // asked again after a cancel.
  for (const char* button : {"Cancel", "Export anyway"}) {
    SCOPED_TRACE(button);
    int32_t ran = 0;
    app.exporting->ExportAfterHardwareCheck({"The first thing.", "The second thing."}, [&] { ++ran; },
                                 "This may not work on the real machine as it is:");
    Frames(2);
    ASSERT_TRUE(PopupShown());
    const std::vector<std::string> noted = Noted("hwcheck.txt");
    EXPECT_NE(std::find(noted.begin(), noted.end(), "line The second thing."), noted.end());
    // The buttons keep their widths: 130 and 91 pixels at scale 1.
    for (const auto& [name, width] : {std::pair<std::string, int>{"anyway", 130}, {"cancel", 91}}) {
      // If no box is noted for the button these stay 0, and the width check fails.
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      for (const std::string& line : noted)
        if (line.size() > name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0)
          std::sscanf(line.c_str(), "box %d %d %d %d", &x0, &y0, &x1, &y1);
      EXPECT_NEAR(x1 - x0, width * (app.shell.dpiScale > 0 ? app.shell.dpiScale : 1.0f), 1.0) << name;
    }
    const ImGuiWindow* popup = ImGui::FindWindowByName("Hardware check");
    EXPECT_TRUE(popup->Flags & ImGuiWindowFlags_NoResize);
    Press("Hardware check", button);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(ran, std::string(button) == "Cancel" ? 0 : 1);
    // Either answer must let go of the waiting export: Cancel clears it in the popup, "Export
    // anyway" through its command.
    EXPECT_FALSE(app.exporting->state.checkThen);
  }
}

}  // namespace
}  // namespace qrl
