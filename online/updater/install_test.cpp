/*
 * Runs the swap, the installer mode and the cleanup on real files in a folder made anew for each
 * test. The contents "old program" and "new program" show which version stands under which name
 * after a step. Failures are brought about on disk: a non-empty folder blocks an old name, a
 * missing new file breaks the second step, and a folder without write permission breaks the first.
 * That last case runs in a child process, which sends its findings back through a pipe.
 */
#include "online/updater/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "online/updater/tests/files.h"

namespace qrl::updater {
namespace {

namespace fs = std::filesystem;

using testing::ReadFile;
using testing::WriteFile;

// A program folder with "quorel" (the running version) and "quorel.new".
class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::MakeProgramFolder("bin", "old program");
    ASSERT_FALSE(root_.empty());
    bin_ = root_ / "bin";
    exe_ = bin_ / "quorel";
    newFile_ = bin_ / "quorel.new";
    WriteFile(newFile_, "new program");
  }
  // The write permission comes back first, because entries can't be removed from the 0555 folder
  // that one test leaves.
  void TearDown() override {
    ::chmod(bin_.c_str(), 0755);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Makes `name` in the program folder a folder that cannot be deleted.
  void Block(const std::string& name) {
    // std::remove refuses a folder that isn't empty, so the file inside is what makes the name
    // unusable.
    fs::create_directories(bin_ / name);
    WriteFile(bin_ / name / "keep", "x");
  }
  fs::path root_, bin_, exe_, newFile_;
};

TEST_F(ProgramFolder, TheOldNameSkipsWhatCannotBeDeleted) {
  WriteFile(bin_ / "quorel.old", "an earlier old copy");
  // The call itself deletes the earlier copy, which is why the name is free on the next line.
  EXPECT_EQ(FreeOldName(exe_), bin_ / "quorel.old");
  EXPECT_FALSE(fs::exists(bin_ / "quorel.old"));

  // With ".old" now blocked, the swap has to move on to ".old2".
  Block("quorel.old");
  std::string error;
  ASSERT_TRUE(InstallNew(newFile_, exe_, error)) << error;
  EXPECT_EQ(ReadFile(exe_), "new program");
  EXPECT_EQ(ReadFile(bin_ / "quorel.old2"), "old program");
}

TEST_F(ProgramFolder, AllNinetyNineOldNamesTakenFallsBackToATickCount) {
  for (int i = 1; i <= 99; ++i) Block(i == 1 ? "quorel.old" : "quorel.old" + std::to_string(i));
  const fs::path old = FreeOldName(exe_);
  const std::string name = old.filename().string();
  ASSERT_EQ(name.rfind("quorel.old", 0), 0u);
  // "quorel.old" is 10 characters, so the rest is the suffix. More than two digits tells a tick
  // count from the numbered names, which end at 99.
  const std::string ticks = name.substr(10);
  EXPECT_GT(ticks.size(), 2u);
  EXPECT_EQ(ticks.find_first_not_of("0123456789"), std::string::npos) << name;
  std::string error;
  ASSERT_TRUE(InstallNew(newFile_, exe_, error)) << error;
  EXPECT_EQ(ReadFile(exe_), "new program");
  // The blocked folders stay (they cannot be deleted); every old copy file goes.
  RemoveOldFiles(exe_);
  // Blocked names are folders and aren't counted. The new file was renamed to "quorel" and the old
  // copy was deleted, so "quorel" alone is left.
  int left = 0;
  for (const auto& e : fs::directory_iterator(bin_)) left += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(left, 1);
}

TEST_F(ProgramFolder, AFailedSwapPutsTheProgramBack) {
  // Without the new file, chmod fails with error 2 after the program was already moved aside, so
  // this goes through the step that moves it back.
  fs::remove(newFile_);
  std::string error;
  EXPECT_FALSE(InstallNew(newFile_, exe_, error));
  EXPECT_EQ(error,
            "Quorel couldn't put the new version in its place (error 2). The new version is saved beside it as "
            "quorel.new: close Quorel, then rename quorel to quorel.old and quorel.new to quorel.");
  EXPECT_EQ(ReadFile(exe_), "old program");
  EXPECT_FALSE(fs::exists(bin_ / "quorel.old"));
}

TEST_F(ProgramFolder, AProtectedFolderIsNotWrittenAndTheProgramStays) {
  // Run as an ordinary user (nobody) when the tests run as root, who may
  // write anywhere.
  ::chmod(bin_.c_str(), 0555);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The change of user can't be undone, so it happens in a child and the test process keeps its
  // own rights.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    // The group goes first: once the user is no longer root, setgid would be refused. Exit codes 3
    // and 4 tell a failed setup from a failed write in the status shown below.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    bool writable = true;
    const fs::path folder = DownloadFolder(exe_, writable);
    std::string error;
    const bool installed = InstallNew(newFile_, exe_, error);
    // Three flags and then the sentence: "000" means not writable, another folder chosen and
    // nothing installed.
    const std::string report = std::string(writable ? "1" : "0") + (folder == bin_ ? "1" : "0") +
                               (installed ? "1" : "0") + error;
    if (::write(pipeFds[1], report.data(), report.size()) < 0) ::_exit(4);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  // The parent's write end had to be closed before this, or the read loop would never see the end
  // of the pipe. Reading to the end before waitpid also means the child can't be stuck on a full
  // pipe.
  std::string report;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GE(report.size(), 3u);
  EXPECT_EQ(report.substr(0, 3), "000");
  EXPECT_EQ(report.substr(3),
            "Quorel couldn't move its own exe aside (the system refused access (error 13)). The new version is "
            "saved beside it as quorel.new: close Quorel, then rename quorel to quorel.old and quorel.new to "
            "quorel.");
  EXPECT_EQ(ReadFile(exe_), "old program");
  EXPECT_EQ(ReadFile(newFile_), "new program");
}

TEST_F(ProgramFolder, TheInstallerModeTakesOnlyTheProgramsNewFile) {
  WriteFile(bin_ / "other.new", "another program");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } refused[] = {
      {"no path", {"quorel", "--install-update"}},
      {"another file", {"quorel", "--install-update", (bin_ / "other.new").string()}},
      {"the program itself", {"quorel", "--install-update", exe_.string()}},
      {"a missing file", {"quorel", "--install-update", (bin_ / "missing.new").string()}},
  };
  // None of these may use up "quorel.new", since the accepted call after the loop needs it.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InstallUpdate(c.args, exe_), 87);
    EXPECT_EQ(ReadFile(exe_), "old program");
  }
  // The same file by another path text.
  EXPECT_EQ(InstallUpdate({"quorel", "--install-update", (bin_ / ".." / "bin" / "quorel.new").string()}, exe_), 0);
  EXPECT_EQ(ReadFile(exe_), "new program");
  EXPECT_EQ(ReadFile(bin_ / "quorel.old"), "old program");
}

}  // namespace
}  // namespace qrl::updater
