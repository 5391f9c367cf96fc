#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

const char* const kCreate = "Could not create the file. Check the folder exists and is writable.";
const char* const kWrite = "Could not write the file. The disk may be full.";
const char* const kReplace =
    "Could not replace the existing file. It may be open in another program.";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

fs::path Tmp(fs::path p) { return p += ".tmp"; }

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("qrl_safe_file_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all,
                                                fs::perm_options::add, ec);
    }
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(SafeFileTest, WritesNewAndReplacesOldFiles) {
  std::string error;
  const fs::path file = dir / "picture.qrx";
  ASSERT_TRUE(WriteFileSafely(file, std::vector<uint8_t>{1, 2, 3, 0, 255}, error)) << error;
  EXPECT_EQ(ReadAll(file), std::string("\x01\x02\x03\x00\xff", 5));

  // Shorter content replaces longer; nothing of the old is left behind.
  ASSERT_TRUE(WriteFileSafely(file, std::string_view("ab"), error)) << error;
  EXPECT_EQ(ReadAll(file), "ab");

  ASSERT_TRUE(WriteFileSafely(file, std::vector<uint8_t>{}, error)) << error;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_FALSE(fs::exists(Tmp(file)));
}

TEST_F(SafeFileTest, StaleTemporaryFilesAreReplaced) {
  std::string error;
  const fs::path file = dir / "a.txt";
  Put(Tmp(file), "a long stale temporary file");
  ASSERT_TRUE(WriteFileSafely(file, std::string_view("new"), error)) << error;
  EXPECT_EQ(ReadAll(file), "new");
  EXPECT_FALSE(fs::exists(Tmp(file)));

  // A link left at the temporary name is removed, not written through.
  const fs::path victim = dir / "victim.txt";
  Put(victim, "keep me");
  fs::create_symlink(victim, Tmp(file));
  ASSERT_TRUE(WriteFileSafely(file, std::string_view("newer"), error)) << error;
  EXPECT_EQ(ReadAll(file), "newer");
  EXPECT_EQ(ReadAll(victim), "keep me");
  EXPECT_FALSE(fs::is_symlink(file));
}

TEST_F(SafeFileTest, ReplacingKeepsThePermissions) {
  std::string error;
  const fs::path file = dir / "private.ini";
  Put(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileSafely(file, std::string_view("new"), error)) << error;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// Every failure leaves what was there before whole and no temporary file.
TEST_F(SafeFileTest, FailuresKeepTheOldFile) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> setup;  // returns the target
    const char* message;
    bool needsPermissions;  // root ignores file permissions
  };
  const Case cases[] = {
      {"missing folder", [](const fs::path& d) { return d / "no such folder" / "f.qrx"; },
       kCreate, false},
      {"target is a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "target" / "inside");
         Put(d / "target" / "inside" / "f", "old");
         return d / "target";
       },
       kReplace, false},
      {"folder not writable",
       [](const fs::path& d) {
         fs::create_directories(d / "locked");
         Put(d / "locked" / "f.qrx", "old");
         fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return d / "locked" / "f.qrx";
       },
       kCreate, true},
      {"read-only target",
       [](const fs::path& d) {
         Put(d / "ro.qrx", "old");
         fs::permissions(d / "ro.qrx", fs::perms::owner_read);
         return d / "ro.qrx";
       },
       kReplace, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsPermissions && geteuid() == 0) continue;
    fs::path target = c.setup(dir);
    const bool wasFolder = fs::is_directory(target);
    const std::string before = wasFolder ? "" : fs::exists(target) ? ReadAll(target) : "";
    std::string error;
    EXPECT_FALSE(WriteFileSafely(target, std::string_view("new content"), error));
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(fs::exists(Tmp(target)));
    if (wasFolder) {
      EXPECT_TRUE(fs::is_directory(target));
      EXPECT_EQ(ReadAll(target / "inside" / "f"), "old");
    } else if (!before.empty()) {
      EXPECT_EQ(ReadAll(target), before);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// A file-size limit makes writes fail the way a full disk does.
TEST_F(SafeFileTest, AFailedWriteKeepsTheOldFile) {
  const fs::path file = dir / "big.qrx";
  Put(file, "old content");
  std::vector<uint8_t> bytes(100000, 7);

  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  const bool ok = WriteFileSafely(file, bytes, error);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, kWrite);
  EXPECT_EQ(ReadAll(file), "old content");
  EXPECT_FALSE(fs::exists(Tmp(file)));
}

}  // namespace
}  // namespace qrl
