// Answers given to the file dialogs by tests: queued in the program, or lines
// of the file that QUOREL_TEST_DIALOG_ANSWERS names. Without an interface to
// draw in, an unanswered dialog chooses nothing.
#include "panels/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// An answers file that is a pipe is refused at once: the dialog neither
// waits on it nor takes an answer from it. Run in a child process that an
// alarm ends, so that a wait fails the test instead of stopping it.
TEST(FileDialogAnswers, APipeForTheAnswersFileIsRefusedWithoutWaiting) {
  const std::filesystem::path pipe =
      std::filesystem::path(::testing::TempDir()) / ("qrl_dialog_pipe_" + std::to_string(getpid()));
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ClearFileDialogAnswers();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    setenv("QUOREL_TEST_DIALOG_ANSWERS", pipe.c_str(), 1);
    std::string path = "kept";
    const bool chosen = OpenDocumentDialog(nullptr, path);
    ::_exit(!chosen && path == "kept" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::remove(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << "the dialog waited on the pipe until the alarm";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qrl
