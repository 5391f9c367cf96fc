// The Print window drawn by Dear ImGui without a screen, its buttons pressed
// by their ids: "Print..." opens our print dialog with the printers of a CUPS
// server of the test's own, and its "Print" sends the preview's two pages to
// the queue; "Cancel" says so in the status line.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/exports/export_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/png_test_support.h"
#include "export/print_cups.h"
#include "document/tests/test_pictures.h"
#include "export/tests/own_cups.h"
#include "panels/headless_imgui.h"
#include "retro/tests/judge_support.h"
#include "panels/print/print_window.h"

namespace qrl {
namespace {

struct PrintWindowFrames : testing::HeadlessApp {
  std::vector<std::string> boxes;
  PrintWindowFrames() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
    testing::StartHeadlessImGui(1600, 1000);
    Open(testing::BlankPicture(32, 20, 16));
    // 10 mm a pixel: two A4 pages side by side.
    app.exporting->printing.state.settings.fitToPage = false;
    app.exporting->printing.state.settings.mmPerPixel = 10;
    EXPECT_TRUE(app.RunCommandLine("print.window").ok);
  }
  ~PrintWindowFrames() { ImGui::DestroyContext(); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      ImGui::NewFrame();
      print_window::DrawPrintWindow(app);
      ImGui::Render();
    }
  }
  void Press(const char* window, const char* label) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    ImGui::ActivateItem(ImHashStr(label, 0, w->ID));
    Frames(3);
  }
  bool DialogShown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("Print###printdialog");
    return w && w->Active;
  }
};

TEST(PrintWindow, PrintsTwoPagesThroughOurDialog) {
  if (!testing::OwnCups::Installed()) GTEST_SKIP() << "cups is not installed";
  testing::TempFolder folder("print_window_cups");
  testing::OwnCups cups(folder.path());
  PrintWindowFrames f;
  f.Frames(2);
  ASSERT_EQ(f.app.exporting->printing.state.previewLayout.pages.size(), 2u)
      << f.app.exporting->printing.state.previewMessage;

  // Cancelled: nothing sent.
  f.Press("Print", "Print...");
  ASSERT_TRUE(f.DialogShown());
  ASSERT_EQ(f.app.exporting->printing.dialog.printers.size(), 1u) << f.app.exporting->printing.dialog.problem;
  f.Press("Print###printdialog", "Cancel");
  EXPECT_FALSE(f.DialogShown());
  EXPECT_EQ(f.app.shell.status.text, "Printing cancelled.");

  f.Press("Print", "Print...");
  ASSERT_TRUE(f.DialogShown());
  f.Press("Print###printdialog", "Print");
  EXPECT_FALSE(f.DialogShown());
  EXPECT_EQ(f.app.shell.status.text, "Sent 2 pages to the printer.");
  EXPECT_TRUE(f.boxes.empty());
  ASSERT_TRUE(cups.WaitForJob(1));
  if (const std::string pdfinfo = exporter::judge::FindTool("pdfinfo"); !pdfinfo.empty()) {
    EXPECT_NE(testing::RunCommand(pdfinfo + " '" + cups.Out(1).string() + "'").find("Pages:           2\n"),
              std::string::npos);
  }
}

// With no printer to print on the dialog says why and its Print waits.
TEST(PrintWindow, WithoutAPrintServerTheDialogSaysSo) {
  SetPrintServer("/nonexistent/qrl/cups.sock");
  PrintWindowFrames f;
  f.Frames(2);
  f.Press("Print", "Print...");
  ASSERT_TRUE(f.DialogShown());
  EXPECT_TRUE(f.app.exporting->printing.dialog.printers.empty());
  EXPECT_FALSE(f.app.exporting->printing.dialog.problem.empty());
  f.Press("Print###printdialog", "Print");
  EXPECT_TRUE(f.DialogShown());
  f.Press("Print###printdialog", "Cancel");
  EXPECT_FALSE(f.DialogShown());
  SetPrintServer(nullptr);
}

}  // namespace
}  // namespace qrl
