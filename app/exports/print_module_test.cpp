// The print module on a headless App: the preview follows the Print window's
// choices (never while the mouse is held), the menu item opens the window,
// and the print commands save a PDF through the job and print on a CUPS
// queue of the test's own, judged by qpdf and poppler.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/exports/export_module.h"
#include "app/exports/print_module.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/tests/own_cups.h"
#include "retro/tests/judge_support.h"

namespace qrl::print_module_test {

namespace fs = std::filesystem;

struct PrintApp : testing::HeadlessApp {
  std::vector<std::string> boxes;  // "caption: text"
  PrintModule& print;
  PrintApp() : HeadlessApp(testing::NoSettingsNoCanvas()), print(app.exporting->printing) {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
    Open(testing::BlankPicture(32, 20, 16));
  }
  // A picture printed 10 mm a pixel: 320 mm across, two A4 pages side by side.
  void TwoPages() {
    print.state.marginMm = 10;
    print.state.settings.fitToPage = false;
    print.state.settings.mmPerPixel = 10;
  }
  bool FinishJob() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.lifeCycle->jobs.FinishJob(app)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

// The preview is built again when a choice or the canvas changes, never while
// the mouse button is held (a dragged slider rebuilds once, on release), and
// its picture is at most 700 pixels tall.
TEST(PrintModule, ThePreviewFollowsTheChoicesOnceTheMouseIsUp) {
  PrintApp f;
  ASSERT_EQ(f.app.workspace.activeView, f.view);
  EXPECT_TRUE(f.print.Refresh(*f.view, false));
  EXPECT_FALSE(f.print.Refresh(*f.view, false)) << "nothing changed";
  ASSERT_EQ(f.print.state.previewLayout.pages.size(), 1u);
  EXPECT_EQ(f.print.previewHeight, 700);
  EXPECT_EQ(f.print.previewRgba.size(), size_t(f.print.previewWidth) * 700 * 4);

  const uint64_t serial = f.print.previewSerial;
  f.print.state.marginMm = 25;
  EXPECT_FALSE(f.print.Refresh(*f.view, true)) << "rebuilt while the slider is dragged";
  EXPECT_EQ(f.print.previewSerial, serial);
  EXPECT_TRUE(f.print.Refresh(*f.view, false));

  f.TwoPages();
  EXPECT_TRUE(f.print.Refresh(*f.view, false));
  EXPECT_EQ(f.print.state.previewLayout.pages.size(), 2u);
  // A page past the last is brought back to it.
  f.print.state.previewPage = 5;
  EXPECT_TRUE(f.print.Refresh(*f.view, false));
  EXPECT_EQ(f.print.state.previewPage, 1);
  EXPECT_FALSE(f.print.Refresh(*f.view, false));

  // An edit of the canvas changes the preview.
  f.session->editCounter++;
  EXPECT_TRUE(f.print.Refresh(*f.view, false));

  // "Palette" lays swatches out at their own size even while "Fit to the page" is chosen.
  f.print.state.settings.fitToPage = true;
  f.print.state.what = int32_t(PrintWhat::Palette);
  EXPECT_TRUE(f.print.Refresh(*f.view, false));
  EXPECT_FALSE(PrintSettingsFor(f.print.state, *f.view).fitToPage);
  EXPECT_FALSE(f.print.state.previewLayout.pages.empty());

  // A picture can't print "The map": the choice becomes "This picture".
  f.print.state.what = int32_t(PrintWhat::MapOverview);
  f.print.KeepChoiceFor(*f.view);
  EXPECT_EQ(f.print.state.what, int32_t(PrintWhat::Picture));
}

// File > Print... runs print.window, which opens the window; the command
// waits for a canvas.
TEST(PrintModule, TheMenuItemOpensTheWindow) {
  PrintApp f;
  EXPECT_FALSE(f.print.state.windowOpen);
  const cmd::Result result = f.app.RunCommandLine("print.window");
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(f.print.state.windowOpen);
  testing::HeadlessApp empty(testing::NoSettingsNoCanvas());
  EXPECT_FALSE(empty.app.RunCommandLine("print.window").ok);
}

// A choice a print command gives is judged as given: a picture in front
// refuses the map's items (before, they were quietly made "This picture" and
// the picture printed), and nothing is written or printed.
TEST(PrintModule, ACommandsChoiceOfTheMapIsRefusedForAPicture) {
  PrintApp f;
  testing::TempFolder folder("print_module_choice");
  const fs::path file = folder.path() / "map.pdf";
  for (const std::string line : {cmd::FormatLine("print.pdf", {{"path", file.string()}, {"what", "The map"}}),
                                 cmd::FormatLine("print.pdf", {{"path", file.string()}, {"what", "Map overview"}}),
                                 cmd::FormatLine("print.send", {{"what", "The map"}})}) {
    SCOPED_TRACE(line);
    const cmd::Result result = f.app.RunCommandLine(line);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Map and Map overview are for tile maps.");
    EXPECT_FALSE(f.app.lifeCycle->jobs.job);
  }
  EXPECT_FALSE(fs::exists(file));
  // Without a choice of its own the command prints what suits the canvas.
  f.print.state.what = int32_t(PrintWhat::Map);
  ASSERT_TRUE(f.app.RunCommandLine(cmd::FormatLine("print.pdf", {{"path", file.string()}})).ok);
  ASSERT_TRUE(f.FinishJob());
  EXPECT_TRUE(fs::exists(file));
}

// print.pdf writes the window's pages through the job; qpdf finds the file
// sound and pdfinfo counts its pages and paper (the pages' pixels against the
// renderer: PdfJudge).
TEST(PrintModule, SaveAsPdfWritesPagesThatOutsideReadersAgreeWith) {
  PrintApp f;
  testing::TempFolder folder("print_module_pdf");
  f.TwoPages();
  const fs::path file = folder.path() / "two pages.pdf";
  const cmd::Result result =
      f.app.RunCommandLine(cmd::FormatLine("print.pdf", {{"path", file.string()}, {"paper", "A4"}}));
  ASSERT_TRUE(result.ok) << result.message;
  ASSERT_TRUE(f.FinishJob());
  EXPECT_EQ(f.app.shell.status.text, "Saved two pages.pdf (2 pages).");
  ASSERT_TRUE(fs::exists(file));
  const std::string qpdf = exporter::judge::FindTool("qpdf"), pdfinfo = exporter::judge::FindTool("pdfinfo");
  if (qpdf.empty() || pdfinfo.empty()) GTEST_SKIP() << "qpdf and poppler-utils are not installed";
  int status = -1;
  testing::RunCommand(qpdf + " --check '" + file.string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  const std::string info = testing::RunCommand(pdfinfo + " '" + file.string() + "'");
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
}

// print.send prints the window's two pages on a queue of the test's own
// CUPS server: the queue gets one job whose PDF has both pages, laid out at
// the printer's resolution; a printer that isn't there is named.
TEST(PrintModule, PrintingSendsEveryPageToTheQueue) {
  if (!testing::OwnCups::Installed()) GTEST_SKIP() << "cups is not installed";
  PrintApp f;
  testing::TempFolder folder("print_module_cups");
  testing::OwnCups cups(folder.path());
  f.TwoPages();
  const cmd::Result list = f.app.RunCommandLine("print.printers");
  ASSERT_TRUE(list.ok) << list.message;
  EXPECT_EQ(list.message.rfind("keep", 0), 0u) << list.message;
  const cmd::Result result = f.app.RunCommandLine("print.send printer=keep copies=2");
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.message, "Sent 2 pages to the printer.");
  EXPECT_TRUE(f.boxes.empty());
  ASSERT_TRUE(cups.WaitForJob(1));
  if (const std::string pdfinfo = exporter::judge::FindTool("pdfinfo"); !pdfinfo.empty()) {
    EXPECT_NE(testing::RunCommand(pdfinfo + " '" + cups.Out(1).string() + "'").find("Pages:           2\n"),
              std::string::npos);
  }
  EXPECT_FALSE(f.app.RunCommandLine("print.send printer=nowhere").ok);
  EXPECT_EQ(f.app.RunCommandLine("print.send printer=nowhere").message, "There's no printer called \"nowhere\".");
}

}  // namespace qrl::print_module_test
