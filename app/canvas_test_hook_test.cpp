// The test hooks are switched on by the environment at start, and without
// the switch nothing of them runs in the frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/canvas_window.h"

namespace qrl {
namespace {

// Sets (or, with null, clears) an environment variable for one test and puts
// it back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

struct HeadlessApp {
  App app;
  HeadlessApp() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app.InitHeadless(options);
  }
  ~HeadlessApp() { app.Shutdown(); }
};

TEST(TestHooks, NothingIsInstalledWithoutTheSwitch) {
  ScopedEnv hook("QUOREL_TEST_HOOK", nullptr), picture("QUOREL_TEST_PICTURE", nullptr);
  HeadlessApp f;
  EXPECT_FALSE(InstallTestHooks(f.app));
  EXPECT_FALSE(f.app.shell.hooks.frameTestHook);
  // An empty folder name is no switch either.
  ScopedEnv empty("QUOREL_TEST_HOOK", "");
  EXPECT_FALSE(InstallTestHooks(f.app));
  EXPECT_FALSE(f.app.shell.hooks.frameTestHook);
}

TEST(TestHooks, TheSwitchReadAtStartRunsTheFolderEachFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("quorel_hook_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    ScopedEnv hook("QUOREL_TEST_HOOK", dir.c_str()), picture("QUOREL_TEST_PICTURE", "1");
    HeadlessApp f;
    const size_t canvases = f.app.workspace.sessions.size();
    ASSERT_TRUE(InstallTestHooks(f.app));
    ASSERT_TRUE(f.app.shell.hooks.frameTestHook);
    // The switch is read once: taking it away later changes nothing.
    unsetenv("QUOREL_TEST_HOOK");
    std::ofstream(dir / "commands.txt") << "run layer.add name=Ink\n";
    f.app.shell.hooks.frameTestHook(f.app);
    EXPECT_EQ(f.app.workspace.sessions.size(), canvases + 1);  // the test picture, on the first frame only
    EXPECT_EQ(f.app.ActiveSession()->name, "Test picture");
    EXPECT_EQ(f.app.ActiveSession()->document->layers.back().name, "Ink");
    EXPECT_FALSE(std::filesystem::exists(dir / "commands.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "canvas.txt"));
    f.app.shell.hooks.frameTestHook(f.app);
    EXPECT_EQ(f.app.workspace.sessions.size(), canvases + 1);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qrl
