// Adding the program to an AI client's settings, on a headless App with its
// own settings folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

#include "app/app.h"
#include "app/online/online_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A pipe where the client's settings file should be is refused at once with
// a sentence, instead of stopping the program until something writes to it.
TEST(ClientSetup, APipeForTheSettingsFileIsRefusedAtOnce) {
  const fs::path root = fs::path(::testing::TempDir()) / ("qrl_client_setup_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "Claude");
  const fs::path file = root / "Claude" / "claude_desktop_config.json";
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = old ? old : "";
  setenv("XDG_CONFIG_HOME", root.c_str(), 1);

  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.registerCommands = false;
  options.firstCanvas = false;
  app.InitHeadless(options);
  auto added = std::async(std::launch::async, [&] { app.online->AddToClaudeDesktop(); });
  const bool prompt = added.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!prompt) std::ofstream(file) << "{}";  // lets the old reader go
  added.wait();
  if (old) setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");

  EXPECT_TRUE(prompt) << "it waited on a pipe";
  EXPECT_FALSE(app.online->ai.setupOk);
  EXPECT_EQ(app.online->ai.setupResult, file.string() + ": Could not open the file. It is a pipe or a device, not a file.");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  fs::remove_all(root);
}

}  // namespace
}  // namespace qrl
