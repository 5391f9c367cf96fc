/*
 * Tests the folder choice first as plain data, with made-up places, and then through the real
 * environment and disk. The disk tests work under the test temp folder in names that carry the
 * process id, so runs side by side don't meet, and they clear leftovers before they start.
 * ScopedEnvironment points the XDG variables there for the length of one test. The last two tests
 * cover the user-dirs file, as text given to the parser and as a pipe and a huge file on disk.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <fstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

TEST(Folders, UserDataAndAutosaveFollowPortableModeAndXdg) {
  struct Case {
    const char* name;
    FolderPlaces places;
    const char* userData;
    const char* autosave;
  };
  const fs::path exe = "/opt/quorel";
  const Case cases[] = {
      {"portable wins over everything", {exe, true, "/xdg/data", "/xdg/state", "/home/ann"},
       "/opt/quorel/UserData", "/opt/quorel/UserData/Autosave"},
      {"XDG folders", {exe, false, "/xdg/data", "/xdg/state", "/home/ann"},
       "/xdg/data/Quorel", "/xdg/state/Quorel/Autosave"},
      {"home defaults", {exe, false, "", "", "/home/ann"},
       "/home/ann/.local/share/Quorel", "/home/ann/.local/state/Quorel/Autosave"},
      {"relative XDG folders are ignored", {exe, false, "data", "state", "/home/ann"},
       "/home/ann/.local/share/Quorel", "/home/ann/.local/state/Quorel/Autosave"},
      {"nothing known: beside the executable", {exe, false, "", "", ""},
       "/opt/quorel/UserData", "/opt/quorel/UserData/Autosave"},
      {"no user-data folder known, autosave folder known", {exe, false, "", "/xdg/state", ""},
       "/opt/quorel/UserData", "/xdg/state/Quorel/Autosave"},
      {"no autosave folder known: inside user data", {exe, false, "/xdg/data", "", "relative"},
       "/xdg/data/Quorel", "/xdg/data/Quorel/Autosave"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UserDataDirIn(c.places), fs::path(c.userData)) << c.name;
    EXPECT_EQ(AutosaveDirIn(c.places), fs::path(c.autosave)) << c.name;
  }
}

TEST(Folders, ExeDirIsTheTestProgramsFolder) {
  // The system reports the executable's path with links resolved, so both sides are made canonical
  // before they are compared.
  EXPECT_EQ(fs::canonical(ExeDir()), fs::canonical(QRL_BINARY_DIR));
}

TEST(Folders, PortableMarkerIsAnyEntryNamedQuorelPortable) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("qrl_portable_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  EXPECT_FALSE(HasPortableMarker(folder));
  std::ofstream(folder / "quorel.portable") << "";  // names are case-sensitive here
  EXPECT_FALSE(HasPortableMarker(folder));
  std::ofstream(folder / "Quorel.portable") << "";
  EXPECT_TRUE(HasPortableMarker(folder));
  fs::remove(folder / "Quorel.portable");
  // A folder of that name counts as well, since only the entry's existence is asked for.
  fs::create_directory(folder / "Quorel.portable");
  EXPECT_TRUE(HasPortableMarker(folder));
  fs::remove_all(folder);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      // The old value is copied because the setenv below may invalidate the pointer that getenv
      // returned.
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // had_ tells a variable that was unset from one that was empty, so the first is removed again
    // and not left as "".
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(Folders, FoldersAreMadePrivateWhenMissing) {
  // In portable mode the XDG variables are ignored and the calls below would make folders beside
  // the test program, so the test stops here.
  ASSERT_FALSE(IsPortable()) << "a Quorel.portable file lies beside the test program";
  const fs::path root = fs::path(::testing::TempDir()) / ("qrl_xdg_" + std::to_string(getpid()));
  fs::remove_all(root);
  ScopedEnvironment data("XDG_DATA_HOME", (root / "data").string());
  ScopedEnvironment state("XDG_STATE_HOME", (root / "state").string());

  const fs::path userData = UserDataDir();
  EXPECT_EQ(userData, root / "data" / "Quorel");
  const fs::path autosave = AutosaveDir();
  EXPECT_EQ(autosave, root / "state" / "Quorel" / "Autosave");
  // The autosave folder's parent is in the list because it is made by a separate call, and would
  // otherwise have the usual permissions.
  for (const fs::path& folder : {userData, autosave, autosave.parent_path()}) {
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    // The mask drops the file-type bits and leaves the permissions, which must be the owner's
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // Asking again finds the folders made and changes nothing.
  EXPECT_EQ(UserDataDir(), userData);
  fs::remove_all(root);
}

TEST(Folders, AnUnmakeableFolderIsNotReportedHere) {
  const fs::path root = fs::path(::testing::TempDir()) / ("qrl_xdg_file_" + std::to_string(getpid()));
  fs::remove_all(root);
  std::ofstream(root) << "a file where a folder should be";
  ScopedEnvironment data("XDG_DATA_HOME", root.string());
  // The parent is an ordinary file, so making the folder fails, yet the path is still returned as
  // chosen.
  EXPECT_EQ(UserDataDir(), root / "Quorel");
  EXPECT_FALSE(fs::exists(root / "Quorel"));
  fs::remove(root);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(Folders, UserDirsFileNamesTheDesktopsFolders) {
  // Pictures stands before Desktop here but after it in the expected result, which follows the
  // label order. The Desktop line also has a trailing slash and a carriage return to be trimmed,
  // and the last line has no line end.
  const std::string text =
      "# written by the desktop\n"
      "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop/\"\r\n"
      "  XDG_DOWNLOAD_DIR=\"/data/in\"\n"
      "XDG_MUSIC_DIR=\"$HOME/\"\n"          // the home folder itself: not set
      "XDG_VIDEOS_DIR=\"films\"\n"          // relative: skipped
      "XDG_TEMPLATES_DIR=$HOME/Templates\n"  // no quotes: skipped
      "XDG_UNKNOWN_DIR=\"$HOME/Other\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"";
  const std::vector<UserFolder> folders = ParseUserDirs(text, "/home/ann");
  std::vector<std::string> got;
  for (const UserFolder& f : folders) got.push_back(f.label + "=" + f.path.string());
  EXPECT_EQ(got, (std::vector<std::string>{"Desktop=/home/ann/Desktop", "Downloads=/data/in",
                                           "Pictures=/home/ann/Pictures", "Public=/home/ann/Public"}));
  // With no home folder "$HOME" can't be expanded, so the line is skipped.
  EXPECT_TRUE(ParseUserDirs("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "").empty());
}

// The user-dirs file is read by the safe reader: a pipe there is refused at
// once, and a huge file is read only as far as its first 64 KiB.
TEST(Folders, UserDirsFileIsNeverWaitedOnNorReadWhole) {
  const fs::path root = fs::path(::testing::TempDir()) / ("qrl_userdirs_" + std::to_string(getpid()));
  fs::remove_all(root);
  // The folder has to exist, since XdgUserFolders drops paths that are not folders.
  fs::create_directories(root / "Pics");
  ScopedEnvironment config("XDG_CONFIG_HOME", root.string());
  const fs::path file = root / "user-dirs.dirs";

  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  // Opening a pipe to read normally blocks until a writer comes, so the call runs on its own
  // thread and the test can limit the wait.
  auto read = std::async(std::launch::async, [] { return XdgUserFolders(); });
  // A future from std::async waits for its thread when destroyed, so a blocked reader must be
  // released before FAIL leaves the test, or the test itself would hang.
  if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    std::ofstream(file) << "\n";  // lets the old reader go
    FAIL() << "XdgUserFolders waited on a pipe";
  }
  EXPECT_TRUE(read.get().empty());
  fs::remove(file);

  std::ofstream(file) << "XDG_PICTURES_DIR=\"" << (root / "Pics").string() << "\"\n";
  // The zeros have no line end among them, so the Pictures line is the only whole line in the
  // first 64 KiB.
  fs::resize_file(file, uint64_t(4) << 30);  // 4 GiB of zero bytes after the line, sparse
  const std::vector<UserFolder> folders = XdgUserFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].path, root / "Pics");
  fs::remove_all(root);
}

}  // namespace
}  // namespace qrl
