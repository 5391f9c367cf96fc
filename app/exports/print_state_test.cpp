// The Print window's actions on a headless App: the preview of the canvas in
// front, "Save as PDF..." through the foreground job, and printing to CUPS.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>


#include "app/exports/print_state.h"
#include "app/maps/maps_module.h"
#include "app/module_host.h"
#include "export/print_cups.h"
#include "app/tests/headless_app.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"

namespace qrl::print_state_test {

namespace fs = std::filesystem;

// A headless App with a small picture open, whose message boxes and Save dialog are replaced by
// lists the tests read and fill. The hooks hold this, so the fixture must stay where it was made.
struct PrintApp : testing::HeadlessApp {
  std::vector<std::string> boxes;   // "caption: text"
  std::vector<std::string> answers;  // the Save dialog's answers, oldest first
  PrintState state;
  PrintApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>&, const std::string& ext,
                                std::string& path) {
      EXPECT_EQ(title, "Save as PDF");
      EXPECT_EQ(ext, "pdf");
      // No answer left stands for Cancel.
      if (answers.empty()) return false;
      path = answers.front();
      answers.erase(answers.begin());
      return true;
    };
    Open(testing::BlankPicture(32, 20, 16));
  }
  // Runs the job to its end and its finishing function.
  bool Finish() {
    // A job that hangs fails the test after 60 seconds instead of blocking the run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!app.lifeCycle->jobs.FinishJob(app)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

// Follows one save from preview to file, then the two ways it can come to nothing: a cancelled
// dialog starts no job, while an unwritable path starts one that fails at its end.
TEST(PrintWindowSteps, SaveAsPdfWritesTheWholeFileThroughTheJob) {
  PrintApp f;
  testing::TempFolder folder("print_pdf");
  f.state.landscape = true;
  f.state.paper = 2;  // A5
  RebuildPrintPreview(ModuleHost::Of(f.app).Context(), *f.app.maps, f.state, *f.view);
  ASSERT_EQ(f.state.previewItems.size(), 1u) << f.state.previewMessage;
  ASSERT_EQ(f.state.previewLayout.pages.size(), 1u);
  // A5 is taller than wide, so a wider page shows that landscape swapped the sides.
  EXPECT_GT(f.state.previewLayout.pageWidth, f.state.previewLayout.pageHeight);

  // Cancelled in the dialog: nothing starts.
  EXPECT_FALSE(SavePrintPdf(ModuleHost::Of(f.app).Context(), f.state, *f.view));
  const fs::path file = folder.path() / "out.pdf";
  f.answers = {file.string()};
  ASSERT_TRUE(SavePrintPdf(ModuleHost::Of(f.app).Context(), f.state, *f.view));
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(f.app.shell.status.text, "Saved out.pdf (1 page).");
  const std::vector<uint8_t> bytes = testing::ReadBytes(file);
  // Stops the test before the next line reads 8 bytes from a file too short to have them.
  ASSERT_GT(bytes.size(), 15u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "%PDF-1.4");

  // A folder that isn't there: the file writer's sentence in the box.
  f.answers = {(folder.path() / "missing" / "out.pdf").string()};
  // The path isn't tried before the job writes, so the start still succeeds and the error only
  // comes with Finish.
  ASSERT_TRUE(SavePrintPdf(ModuleHost::Of(f.app).Context(), f.state, *f.view));
  ASSERT_TRUE(f.Finish());
  // Exactly one box also shows that the cancelled and the successful save raised none.
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0].rfind("Couldn't save the PDF: ", 0), 0u) << f.boxes[0];
}

TEST(PrintWindowSteps, NothingToPrintStartsNothing) {
  PrintApp f;
  f.state.what = int32_t(PrintWhat::Map);
  RebuildPrintPreview(ModuleHost::Of(f.app).Context(), *f.app.maps, f.state, *f.view);
  EXPECT_EQ(f.state.previewMessage, "Map and Map overview are for tile maps.");
  EXPECT_TRUE(f.state.previewLayout.pages.empty());
  // With an answer waiting, a false result can't come from a cancelled dialog.
  f.answers = {"/tmp/never.pdf"};
  EXPECT_FALSE(SavePrintPdf(ModuleHost::Of(f.app).Context(), f.state, *f.view));
  // The empty destination is never used: the check for items returns first.
  EXPECT_FALSE(PrintThroughCups(ModuleHost::Of(f.app).Context(), f.state, *f.view, PrintDestination{}, 1));
  EXPECT_FALSE(f.app.lifeCycle->jobs.job);
}

TEST(PrintWindowSteps, APrinterThatCantBeReachedSaysSoInABox) {
  PrintApp f;
  RebuildPrintPreview(ModuleHost::Of(f.app).Context(), *f.app.maps, f.state, *f.view);
  // A socket path that doesn't exist makes the print fail without needing CUPS to be running.
  SetPrintServer("/nonexistent/qrl/cups.sock");
  PrintDestination nowhere;
  nowhere.name = "keep";
  EXPECT_FALSE(PrintThroughCups(ModuleHost::Of(f.app).Context(), f.state, *f.view, nowhere, 1));
  // Put back before ASSERT_EQ, which can leave the test early and would let the setting reach
  // later tests.
  SetPrintServer(nullptr);
  ASSERT_EQ(f.boxes.size(), 1u);
  EXPECT_EQ(f.boxes[0], "Couldn't print: The printer wouldn't start the document.");
}

}  // namespace qrl::print_state_test
