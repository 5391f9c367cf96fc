// Answers given to the file dialogs by tests: queued in the program, or lines
// of the file that QUOREL_TEST_DIALOG_ANSWERS names. Without an interface to
// draw in, an unanswered dialog chooses nothing.
#include "panels/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qrl {
namespace {

TEST(FileDialogAnswers, QueuedThenFileLinesAndCancelsKeepThePath) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("qrl_dialog_answers_" + std::to_string(getpid()));
  std::ofstream(file) << "/from/file.png\n\n/last.qrx\n";
  setenv("QUOREL_TEST_DIALOG_ANSWERS", file.c_str(), 1);
  ClearFileDialogAnswers();
  QueueFileDialogAnswer("/queued.png");
  QueueFileDialogAnswer("");

  struct Step {
    const char* kind;
    bool chosen;
    const char* path;
  };
  const Step steps[] = {
      {"open", true, "/queued.png"},   {"save", false, "kept"},   // a queued cancel keeps the path
      {"folder", true, "/from/file.png"}, {"open", false, "kept"},  // an empty line cancels
      {"save", true, "/last.qrx"},     {"open", false, "kept"},   // nothing left, no window: nothing chosen
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.path);
    std::string path = "kept";
    const std::string kind = step.kind;
    const bool chosen = kind == "open"   ? OpenDocumentDialog(nullptr, path)
                        : kind == "save" ? SaveFileDialog(nullptr, "Save", {}, "qrx", path)
                                         : PickFolderDialog(nullptr, path);
    EXPECT_EQ(chosen, step.chosen);
    EXPECT_EQ(path, step.path);
  }
  std::ifstream left(file);
  std::stringstream rest;
  rest << left.rdbuf();
  EXPECT_EQ(rest.str(), "");
  unsetenv("QUOREL_TEST_DIALOG_ANSWERS");
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace qrl
