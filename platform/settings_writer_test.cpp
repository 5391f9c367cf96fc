/*
 * Runs the settings writer against real files: each test hands texts over with Write, makes them
 * reach the disk through Flush, the destructor or the wait at a crash, and only then reads the
 * file back. That order matters, because Write returns before its text is written. The fixture
 * gives each test an empty folder of its own and removes it afterwards.
 */
#include "platform/settings_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/crash_handler.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

class SettingsWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) /
              ("qrl_settings_writer_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left by a run that was killed could still hold a
    // settings.ini.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "settings.ini";
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Text() const {
    // A missing file reads as empty text, so the comparison in the test fails, not the read.
    std::ifstream in(file_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path folder_, file_;
};

TEST_F(SettingsWriting, AChangeReachesTheFileReadableByItsOwnerOnly) {
  SettingsWriter writer;
  writer.Write(file_, "theme=dark\n");
  std::string error;
  ASSERT_TRUE(writer.Flush(error)) << error;
  EXPECT_EQ(Text(), "theme=dark\n");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second change replaces the first.
  writer.Write(file_, "theme=light\n");
  ASSERT_TRUE(writer.Flush(error)) << error;
  EXPECT_EQ(Text(), "theme=light\n");
}

TEST_F(SettingsWriting, ABurstOfChangesEndsWithTheLastOne) {
  SettingsWriter writer;
  // How many of the 201 texts reach the disk depends on timing, so the test looks only at the
  // last.
  for (int i = 0; i <= 200; ++i) writer.Write(file_, "recent=" + std::to_string(i) + "\n");
  std::string error;
  ASSERT_TRUE(writer.Flush(error)) << error;
  EXPECT_EQ(Text(), "recent=200\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(SettingsWriting, WhatIsPendingIsWrittenWhenTheWriterEnds) {
  {
    // The inner scope ends the writer before the file is read. There is no Flush, so the
    // destructor alone must write the text.
    SettingsWriter writer;
    for (int i = 0; i < 20; ++i) writer.Write(file_, "grid=" + std::to_string(i % 2) + "\n");
    writer.Write(file_, "grid=0\nsplash=0\n");
  }
  EXPECT_EQ(Text(), "grid=0\nsplash=0\n");
}

TEST_F(SettingsWriting, AFailedWriteIsReportedOnceWithTheSafeWritersSentence) {
  SettingsWriter writer;
  writer.Write(folder_ / "missing folder" / "settings.ini", "theme=dark\n");
  std::string error;
  EXPECT_FALSE(writer.Flush(error));
  EXPECT_EQ(error, "Could not create the file. Check the folder exists and is writable.");
  // Flush has already taken the sentence, so asking again gives nothing.
  EXPECT_EQ(writer.TakeError(), "");
  // A folder in the file's place; once it is gone the next change is written.
  fs::create_directories(file_);
  writer.Write(file_, "theme=dark\n");
  EXPECT_FALSE(writer.Flush(error));
  EXPECT_EQ(error, "Could not save the file. There is a folder of that name.");
  fs::remove(file_);
  writer.Write(file_, "theme=dark\n");
  EXPECT_TRUE(writer.Flush(error)) << error;
  EXPECT_EQ(Text(), "theme=dark\n");
}

// A crash soon after a change: the crash handler waits for the writer before
// it writes its report, so the change is on disk.
TEST_F(SettingsWriting, ACrashWaitsForWhatWasHandedOver) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  const fs::path report = folder_ / kCrashReportName;
  // The block runs in a forked child, so the abort ends only that process and the parent can check
  // the files it left. An exit with 3 is not a death by SIGABRT, so a handler that could not be
  // installed fails the test too.
  EXPECT_EXIT(
      {
        std::string error;
        if (!InstallCrashHandler(report, error)) _exit(3);
        SetBeforeCrashReport(&SettingsWriter::WaitAtCrash);
        auto* writer = new SettingsWriter;  // still running at the crash
        writer->WaitForMeAtCrash();
        writer->Write(file_, "theme=dark\nrecent=/work/picture.qrx\n");
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  EXPECT_EQ(Text(), "theme=dark\nrecent=/work/picture.qrx\n");
  EXPECT_TRUE(fs::exists(report));
}

}  // namespace
}  // namespace qrl
