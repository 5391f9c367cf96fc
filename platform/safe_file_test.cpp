#include "platform/safe_file.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/tests/file_race.h"
#include "platform/tests/file_size_limit.h"

// The system's fchmod, made to fail on request: the writer's call reaches this
// definition before the C library's, as a preloaded shim's would.
namespace {
std::atomic<bool> g_failFchmod{false};
std::atomic<int> g_fchmodCalls{0};
}  // namespace

extern "C" int fchmod(int fd, mode_t mode) noexcept {
  ++g_fchmodCalls;
  if (g_failFchmod) {
    errno = EPERM;
    return -1;
  }
  using Real = int (*)(int, mode_t);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fchmod"));
  return real(fd, mode);
}

namespace qrl {
namespace {

namespace fs = std::filesystem;

const char* const kCreate = "Could not create the file. Check the folder exists and is writable.";
const char* const kTooLong = "Could not create the file. Its name is too long.";
const char* const kWrite = "Could not write the file. The disk may be full.";
const char* const kSetMode = "Could not set the new file's permissions, so it was not saved.";
const char* const kReadOnly = "Could not replace the existing file. It is read-only.";
const char* const kFolder = "Could not save the file. There is a folder of that name.";
const char* const kDevice = "Could not save the file. There is a device or a pipe of that name.";
const char* const kCircle = "Could not save the file. The links of that name go round in a circle.";
const char* const kNotAFile = "Could not open the file. It is a pipe or a device, not a file.";

std::string ReadAllText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder that look like temporary files of a save.
std::vector<std::string> Temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempName(const std::string& target, pid_t pid, int number) {
  return target + ".saving-" + std::to_string(pid) + "-" + std::to_string(number) + ".tmp";
}

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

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
  EXPECT_EQ(ReadAllText(file), std::string("\x01\x02\x03\x00\xff", 5));

  // Shorter content replaces longer; nothing of the old is left behind.
  ASSERT_TRUE(WriteFileSafely(file, std::string_view("ab"), error)) << error;
  EXPECT_EQ(ReadAllText(file), "ab");

  ASSERT_TRUE(WriteFileSafely(file, std::vector<uint8_t>{}, error)) << error;
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_TRUE(Temporaries(dir).empty());
}

// A killed save leaves its temporary file; the next save of that file removes
// it once its process has ended, and touches no other writer's.
TEST_F(SafeFileTest, TemporaryFilesOfEndedSavesAreRemovedOthersKept) {
  const pid_t ended = test::EndedProcessId();
  const pid_t running = getppid();
  Put(dir / TempName("a.txt", ended, 1), "a half-written file");
  // A link left at such a name is removed, not written through.
  const fs::path victim = dir / "victim.txt";
  Put(victim, "keep me");
  fs::create_symlink(victim, dir / TempName("a.txt", ended, 2));
  const std::vector<std::string> kept = {
      TempName("a.txt", running, 1),  // a save still going on in another process
      TempName("b.txt", ended, 1),    // another file's
      "a.txt.tmp",                    // not a name the writer makes
  };
  for (const std::string& name : kept) Put(dir / name, "someone else's");

  std::string error;
  ASSERT_TRUE(WriteFileSafely(dir / "a.txt", std::string_view("new"), error)) << error;
  EXPECT_EQ(ReadAllText(dir / "a.txt"), "new");
  EXPECT_EQ(ReadAllText(victim), "keep me");
  EXPECT_EQ(Temporaries(dir), (std::vector<std::string>{kept[0], kept[2], kept[1]}));
  for (const std::string& name : kept) EXPECT_EQ(ReadAllText(dir / name), "someone else's") << name;
}

TEST_F(SafeFileTest, TwoProcessesSavingOneFileLeaveItWhole) {
  // Each save is a recognisable whole: a head naming the writer and round, a
  // body of its size and a tail that repeats the head.
  const fs::path file = dir / "shared.qrx";
  const auto content = [](int writer, int round) {
    const std::string head = "writer " + std::to_string(writer) + " round " + std::to_string(round) + "\n";
    return head + std::string(size_t(20000 + 7919 * ((writer * 31 + round) % 13)), char('a' + writer)) + head;
  };
  const auto save = [&](int writer, int round) {
    std::string error;
    return WriteFileSafely(file, content(writer, round), error);
  };
  const auto isWhole = [&]() {
    std::ifstream in(file, std::ios::binary);
    if (!in) return -1;
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    int writer = -1, round = -1;
    if (std::sscanf(text.c_str(), "writer %d round %d", &writer, &round) != 2) return 0;
    return text == content(writer, round) ? 1 : 0;
  };
  const test::RaceResult race = test::RaceTwoWriters(save, isWhole, 150);
  EXPECT_EQ(race.failedWriters, 0);
  EXPECT_GT(race.reads, 0);
  EXPECT_EQ(race.brokenReads, 0) << "of " << race.reads << " reads";
  EXPECT_EQ(isWhole(), 1);
  EXPECT_TRUE(Temporaries(dir).empty());
}

TEST_F(SafeFileTest, PermissionsAreTheFinalOnesFromTheStart) {
  std::string error;
  struct Case {
    const char* what;
    mode_t umask;
    int existing;  // the old file's mode, or -1 for none
    NewFileAccess access;
    mode_t expected;
  };
  const Case cases[] = {
      {"a new file follows the umask", 027, -1, NewFileAccess::Shared, 0640},
      {"a new secret is the owner's only", 0, -1, NewFileAccess::OwnerOnly, 0600},
      {"an old file keeps its mode", 077, 0664, NewFileAccess::Shared, 0664},
      {"an old private file stays private", 0, 0600, NewFileAccess::Shared, 0600},
      {"an old secret loses what others could do", 022, 0644, NewFileAccess::OwnerOnly, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "f.ini";
    fs::remove(file);
    if (c.existing >= 0) {
      Put(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), mode_t(c.existing)), 0);
    }
    ScopedUmask mask(c.umask);
    ASSERT_TRUE(WriteFileSafely(file, std::string_view("new"), error, c.access)) << error;
    EXPECT_EQ(ModeOf(file), c.expected);
    EXPECT_EQ(ReadAllText(file), "new");
  }
}

// With fchmod failing, a private file does not come back readable by others,
// and a save that cannot give the file its mode does not happen.
TEST_F(SafeFileTest, AFailedModeChangeIsAFailure) {
  const fs::path secret = dir / "settings.ini";
  Put(secret, "mcp_token=old");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  const fs::path shared = dir / "shared.qrx";
  Put(shared, "old");
  ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);

  ScopedUmask mask(022);
  g_failFchmod = true;
  g_fchmodCalls = 0;
  std::string error;
  const bool secretSaved = WriteFileSafely(secret, std::string_view("mcp_token=new"), error);
  const std::string secretError = error;
  error.clear();
  const bool sharedSaved = WriteFileSafely(shared, std::string_view("new"), error);
  g_failFchmod = false;

  EXPECT_TRUE(secretSaved) << secretError;  // made 0600 from the start: no change needed
  EXPECT_EQ(ModeOf(secret), 0600u);
  EXPECT_EQ(ReadAllText(secret), "mcp_token=new");
  EXPECT_FALSE(sharedSaved);  // 0664 needs the change that failed
  EXPECT_EQ(error, kSetMode);
  EXPECT_EQ(ReadAllText(shared), "old");
  EXPECT_EQ(ModeOf(shared), 0664u);
  EXPECT_GT(g_fchmodCalls.load(), 0);
  EXPECT_TRUE(Temporaries(dir).empty());
}

// A link is followed: the file it names changes and keeps its mode, the link
// stays a link.
TEST_F(SafeFileTest, LinksAreFollowedToTheRealFile) {
  fs::create_directories(dir / "dotfiles");
  const fs::path real = dir / "dotfiles" / "settings.ini";
  Put(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  fs::create_symlink("dotfiles/settings.ini", dir / "relative.ini");
  fs::create_symlink(dir / "relative.ini", dir / "chain.ini");
  fs::create_symlink(dir / "dotfiles" / "new.png", dir / "dangling.png");

  ScopedUmask mask(022);
  std::string error;
  for (const char* link : {"relative.ini", "chain.ini"}) {
    SCOPED_TRACE(link);
    const std::string text = std::string("through ") + link;
    ASSERT_TRUE(WriteFileSafely(dir / link, text, error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_EQ(ReadAllText(real), text);
    EXPECT_EQ(ModeOf(real), 0640u);
  }
  // A link to a file still to be made makes it where the link points.
  ASSERT_TRUE(WriteFileSafely(dir / "dangling.png", std::string_view("png"), error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.png"));
  EXPECT_EQ(ReadAllText(dir / "dotfiles" / "new.png"), "png");
  EXPECT_TRUE(Temporaries(dir).empty());
  EXPECT_TRUE(Temporaries(dir / "dotfiles").empty());
}

// Every failure names its cause and leaves what was there before whole, with
// no temporary file. Tests run as root too: read-only must hold for root.
TEST_F(SafeFileTest, FailuresNameTheCauseAndKeepTheOldFile) {
  struct Case {
    const char* what;
    std::function<fs::path(const fs::path&)> setup;  // returns the target
    const char* message;
    bool needsPermissions;  // root ignores a folder's permissions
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
       kFolder, false},
      {"target is a link to a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "target" / "inside");
         Put(d / "target" / "inside" / "f", "old");
         fs::create_symlink(d / "target", d / "link");
         return d / "link";
       },
       kFolder, false},
      {"name too long", [](const fs::path& d) { return d / (std::string(300, 'n') + ".qrx"); },
       kTooLong, false},
      {"target is a pipe",
       [](const fs::path& d) {
         ::mkfifo((d / "pipe.qrx").c_str(), 0600);
         return d / "pipe.qrx";
       },
       kDevice, false},
      {"links in a circle",
       [](const fs::path& d) {
         fs::create_symlink(d / "b.qrx", d / "a.qrx");
         fs::create_symlink(d / "a.qrx", d / "b.qrx");
         return d / "a.qrx";
       },
       kCircle, false},
      {"read-only target",
       [](const fs::path& d) {
         Put(d / "ro.qrx", "old");
         fs::permissions(d / "ro.qrx", fs::perms::owner_read | fs::perms::group_read |
                                           fs::perms::others_read);
         return d / "ro.qrx";
       },
       kReadOnly, false},
      {"folder not writable",
       [](const fs::path& d) {
         fs::create_directories(d / "locked");
         Put(d / "locked" / "f.qrx", "old");
         fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec);
         return d / "locked" / "f.qrx";
       },
       kCreate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsPermissions && geteuid() == 0) continue;
    fs::path target = c.setup(dir);
    std::error_code ec;
    const fs::file_type before = fs::symlink_status(target, ec).type();
    const bool wasFolder = fs::is_directory(target, ec);
    const std::string old = before == fs::file_type::regular ? ReadAllText(target) : "";
    std::string error;
    EXPECT_FALSE(WriteFileSafely(target, std::string_view("new content"), error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(fs::symlink_status(target, ec).type(), before);
    EXPECT_TRUE(Temporaries(target.parent_path()).empty());
    if (wasFolder) {
      EXPECT_EQ(ReadAllText(dir / "target" / "inside" / "f"), "old");
    }
    if (!old.empty()) {
      EXPECT_EQ(ReadAllText(target), old);
    }
  }
}

// A file-size limit makes writes fail the way a full disk does.
TEST_F(SafeFileTest, AFailedWriteKeepsTheOldFile) {
  const fs::path file = dir / "big.qrx";
  Put(file, "old content");
  std::vector<uint8_t> bytes(100000, 7);

  std::string error;
  bool ok = true;
  ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(4096, [&] { ok = WriteFileSafely(file, bytes, error); }));

  EXPECT_FALSE(ok);
  EXPECT_EQ(error, kWrite);
  EXPECT_EQ(ReadAllText(file), "old content");
  EXPECT_TRUE(Temporaries(dir).empty());
}

// On a real full disk (a 1 MB memory file system): a failed save keeps the
// old file and frees its space, and a killed save's leftover does not keep
// the next save from fitting.
TEST_F(SafeFileTest, AFullDiskKeepsTheOldFileAndLeftoversAreCleared) {
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};

  const fs::path file = disk / "picture.qrx";
  std::string error;
  ASSERT_TRUE(WriteFileSafely(file, std::string(400 * 1024, 'o'), error)) << error;
  EXPECT_FALSE(WriteFileSafely(file, std::string(700 * 1024, 'n'), error));
  EXPECT_EQ(error, kWrite);
  EXPECT_EQ(ReadAllText(file), std::string(400 * 1024, 'o'));
  EXPECT_TRUE(Temporaries(disk).empty());

  Put(disk / TempName("picture.qrx", test::EndedProcessId(), 1), std::string(500 * 1024, 'k'));
  ASSERT_TRUE(WriteFileSafely(file, std::string(450 * 1024, 'm'), error)) << error;
  EXPECT_EQ(fs::file_size(file), 450u * 1024);
  EXPECT_TRUE(Temporaries(disk).empty());
}

// Readers open without waiting: a pipe or a device is refused at once.
TEST_F(SafeFileTest, ReadersRefusePipesAndDevicesWithoutWaiting) {
  test::HangGuard guard(20);
  ASSERT_EQ(::mkfifo((dir / "pipe.qrx").c_str(), 0600), 0);
  for (const fs::path& path : {dir / "pipe.qrx", fs::path("/dev/zero"), fs::path("/dev/null")}) {
    SCOPED_TRACE(path.string());
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(path, bytes, error));
    EXPECT_EQ(error, kNotAFile);
    std::string text;
    EXPECT_FALSE(ReadTextFile(path, text, error));
    EXPECT_EQ(error, kNotAFile);
  }
}

TEST_F(SafeFileTest, ReadingKeepsWithinItsLimit) {
  Put(dir / "a.ini", "one\ntwo\nthree\n");
  std::string text, error;
  ASSERT_TRUE(ReadTextFile(dir / "a.ini", text, error, 10)) << error;
  EXPECT_EQ(text, "one\ntwo\n");  // whole lines only
  ASSERT_TRUE(ReadTextFile(dir / "a.ini", text, error, 2)) << error;
  EXPECT_EQ(text, "");
  ASSERT_TRUE(ReadTextFile(dir / "a.ini", text, error, 14)) << error;
  EXPECT_EQ(text, "one\ntwo\nthree\n");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(dir / "a.ini", bytes, error, 5)) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "one\nt");
}

// The room a file is read into is not cleared first: whatever the vector
// held before (longer, shorter, or nothing) leaves no trace in what is read,
// from a small file up to one on several large pages.
TEST_F(SafeFileTest, ReadingReplacesWhatTheVectorHeld) {
  for (const size_t size : {size_t(0), size_t(1000), size_t(5) << 20}) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) content[i] = char(i * 7 + i / 4096);
    Put(dir / "a.bin", content);
    for (const size_t before : {size_t(0), size / 2, size + 3000}) {
      SCOPED_TRACE(std::to_string(size) + " bytes over " + std::to_string(before));
      std::vector<uint8_t> bytes(before, 0xAB);
      std::string error;
      ASSERT_TRUE(ReadFileBytes(dir / "a.bin", bytes, error)) << error;
      EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == content);
    }
  }
}

}  // namespace
}  // namespace qrl
