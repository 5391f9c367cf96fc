// The App's machine list: built-in machines, then the user's profile files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Runs a headless App on real profile files to check how the machine list is built, how the first
// canvas picks its machine and mode, and how profiles are saved. The machine module is pointed at
// a folder that doesn't exist until Put or a save makes it, so each test decides what there is to
// load. The process id in the path keeps runs at the same time apart, and the parent folder is
// removed before and after each test.
class UserSystems : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("qrl_app_systems_" + std::to_string(getpid())) / "Systems";
    fs::remove_all(folder_.parent_path());
    app_.machines->folder = folder_;
  }
  void TearDown() override { fs::remove_all(folder_.parent_path()); }
  void Put(const std::string& name, const std::string& text) {
    fs::create_directories(folder_);
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next load.
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Starts the App as a program start does, with the settings given.
  void Start(const std::string& lastSystem, const std::string& lastMode) {
    app_.settings.last_system = lastSystem;
    app_.settings.last_mode = lastMode;
    App::HeadlessOptions options;
    // Settings loading stays off so that the two names set above are the ones the start works
    // from.
    options.loadSettings = false;
    options.registerCommands = false;
    app_.InitHeadless(options);
  }
  fs::path folder_;
  App app_;
};

TEST_F(UserSystems, MissingFolderGivesTheBuiltInMachines) {
  app_.machines->LoadUserSystems();
  EXPECT_EQ(app_.machines->systems, BuiltInSystems());
  // One empty path for each of the 31 built-in machines, so the first user machine is at index 31
  // in the other tests.
  EXPECT_EQ(app_.machines->paths, std::vector<fs::path>(31));
  EXPECT_EQ(app_.shell.status.text, "");
}

TEST_F(UserSystems, UserMachinesFollowAndTheFirstProblemIsShown) {
  // b is written before a, yet A comes first in the list, so the order of writing doesn't count.
  // The total of 33 is 31 built-in machines plus A and B: the upper-case extension isn't picked
  // up.
  Put("b.qrlsystem", "qrlsystem 1\nname = B\nmode = m\n");
  Put("a.qrlsystem", "qrlsystem 1\nname = A\nmode = m\n");
  Put("c.QRLSYSTEM", "qrlsystem 1\nname = C\nmode = m\n");
  Put("x1.qrlsystem", "qrlsystem 2\n");
  Put("x2.qrlsystem", "");
  // A value other than -1, to show that the load resets it.
  app_.machines->systemsWindow.loadedIndex = 4;
  app_.machines->LoadUserSystems();
  ASSERT_EQ(app_.machines->systems.size(), 33u);
  EXPECT_EQ(app_.machines->systems[31].name, "A");
  EXPECT_EQ(app_.machines->systems[32].name, "B");
  EXPECT_EQ(app_.machines->paths[31], folder_ / "a.qrlsystem");
  EXPECT_TRUE(app_.machines->paths[30].empty());
  EXPECT_EQ(app_.shell.status.text,
            "Some system files couldn't be read (see File > Systems): x1.qrlsystem: Line 1: this "
            "system file was made by a newer version of Quorel.");
  EXPECT_EQ(app_.machines->systemsWindow.loadedIndex, -1);
}

TEST_F(UserSystems, FirstCanvasFollowsTheSettings) {
  Put("mine.qrlsystem", "qrlsystem 1\ngroup = Acme\nname = Wonder 8\nmode = Big\nsize = 64 32\n");
  Start("Acme Wonder 8", "Big");
  ASSERT_EQ(app_.workspace.sessions.size(), 1u);
  EXPECT_EQ(app_.workspace.sessions[0]->Head().system.FullName(), "Acme Wonder 8");
  EXPECT_EQ(app_.workspace.sessions[0]->Head().width, 64);
}

// A suite name of its own, as GoogleTest doesn't let TEST and TEST_F share one.
TEST(UserSystemsStart, DeletedMachineFallsBackToGeneric) {
  struct Case {
    const char* system;
    const char* mode;
    const char* fullName;
    const char* modeName;
  };
  // An unknown machine falls back to Generic and its mode name is dropped too; a known machine
  // keeps a known mode, and an unknown mode gives that machine's standard screen.
  const Case cases[] = {
      {"Acme Gone", "Big", "Generic", "320 x 200, 256 colours"},
      {"Sinclair ZX Spectrum", "Sprite 16 x 16", "Sinclair ZX Spectrum", "Sprite 16 x 16"},
      {"Sinclair ZX Spectrum", "No such mode", "Sinclair ZX Spectrum", "Standard screen 256 x 192"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    App app;
    app.settings.last_system = c.system;
    app.settings.last_mode = c.mode;
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.registerCommands = false;
    app.InitHeadless(options);
    ASSERT_EQ(app.workspace.sessions.size(), 1u);
    EXPECT_EQ(app.workspace.sessions[0]->Head().system.FullName(), c.fullName);
    EXPECT_EQ(app.workspace.sessions[0]->Head().mode.name, c.modeName);
    app.Shutdown();
  }
}

TEST_F(UserSystems, SavingNamesNewFilesAndReportsFailures) {
  app_.machines->systemsWindow.NewDefault();
  EXPECT_EQ(app_.machines->systemsWindow.newSystem, FreshSystemProfile());
  EXPECT_EQ(app_.machines->systemsWindow.newSystem.bits, 3);
  ASSERT_EQ(app_.machines->systemsWindow.newSystem.modes.size(), 1u);
  EXPECT_EQ(app_.machines->systemsWindow.newSystem.modes[0].name, "Standard");

  SystemProfile s = app_.machines->systemsWindow.newSystem;
  s.group = "Acme";
  s.name = "Wonder 8";
  fs::path written;
  std::string error;
  ASSERT_TRUE(app_.machines->Save(s, {}, written, error)) << error;
  EXPECT_EQ(written, folder_ / "Acme Wonder 8.qrlsystem");
  // The same machine saved again without a path gets a numbered name and leaves the first file
  // alone.
  ASSERT_TRUE(app_.machines->Save(s, {}, written, error));
  EXPECT_EQ(written, folder_ / "Acme Wonder 8 2.qrlsystem");
  s.name = "Wonder 9";
  // `written` is both the path given and the path returned, so Save assigns it its own value. The
  // file keeps its name although the machine is now Wonder 9.
  ASSERT_TRUE(app_.machines->Save(s, written, written, error));
  EXPECT_EQ(written, folder_ / "Acme Wonder 8 2.qrlsystem");
  app_.machines->LoadUserSystems();
  ASSERT_EQ(app_.machines->systems.size(), 33u);
  // Path order: "Acme Wonder 8 2.qrlsystem" sorts before "Acme Wonder 8.qrlsystem".
  EXPECT_EQ(app_.machines->systems[31].FullName(), "Acme Wonder 9");
  EXPECT_EQ(app_.machines->systems[32].FullName(), "Acme Wonder 8");

  s.name = " ";
  EXPECT_FALSE(app_.machines->Save(s, {}, written, error));
  EXPECT_EQ(error, "The system needs a name.");
}

}  // namespace
}  // namespace qrl
