// Keys in the desktop's Secret Service: the test starts a private session bus
// with gnome-keyring (dbus-run-session, gnome-keyring-daemon --unlock) and runs
// itself inside it; there the set-up window's steps store, move and forget a
// key, secret-tool finds it, and no file of the program holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <chrono>
#include <thread>

#include "app/app.h"
#include "app/online/online_module.h"
#include "online/ai/key_store.h"
#include "online/ai/tests/provider_server.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "sk-test-key";  // the one the stand-in provider server takes

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string Lookup(const std::string& account) {
  return Run("secret-tool lookup application quorel account '" + account + "' 2>/dev/null");
}

// Files under `folder` whose bytes hold `text`.
std::vector<std::string> FilesHolding(const fs::path& folder, const std::string& text) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

TEST(AiKeyStore, KeysLiveInTheSecretServiceAndInNoFileOfTheProgram) {
  if (!std::getenv("QRL_AI_KEYRING_INNER")) {
    if (std::system("command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null && "
                    "command -v secret-tool >/dev/null") != 0)
      GTEST_SKIP() << "dbus-run-session, gnome-keyring-daemon or secret-tool is missing (scripts/setup installs them)";
    const fs::path home = fs::temp_directory_path() / ("qrl-ai-keyring-" + std::to_string(::getpid()));
    fs::create_directories(home);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The inner run is this test alone, whichever share of a sharded run
    // started it.
    const std::string command =
        "cd '" + home.string() + "' && HOME='" + home.string() + "' XDG_DATA_HOME='" + home.string() +
        "/data' XDG_CONFIG_HOME='" + home.string() +
        "/config' QRL_AI_KEYRING_INNER=1 env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u DISPLAY -u WAYLAND_DISPLAY "
        "dbus-run-session -- sh -c "
        // The daemon makes its login keyring after it has answered: until a
        // probe is kept, a store would ask to make one (with no display, the
        // question fails at once instead of waiting for a user).
        "'printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
        "for i in $(seq 100); do printf x | secret-tool store --label=probe qrl-probe 1 2>/dev/null && break; "
        "sleep 0.1; done; secret-tool clear qrl-probe 1 2>/dev/null; exec \"$0\" "
        "--gtest_filter=AiKeyStore.*' '" + self + "' >'" + home.string() + "/inner.txt' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(home / "inner.txt");
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    std::error_code ec;
    fs::remove_all(home, ec);
    return;
  }

  ASSERT_TRUE(aihttp::KeysKept()) << "no Secret Service answered on the private bus";
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  app.InitHeadless(options);
  AiAssistant& a = app.online->assistant;

  // A new account with its key, as the window's "Add" saves it.
  a.LoadEditor(app.settings, -1);
  a.edited = -2;
  std::snprintf(a.nameField.data(), a.nameField.size(), "Work");
  std::snprintf(a.keyField.data(), a.keyField.size(), "%s", kKey);
  a.SaveEditor();
  EXPECT_EQ(a.keyField[0], '\0');
  EXPECT_EQ(std::string(a.keyField.data(), a.keyField.size()).find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(app.settings.ai_account, std::vector<std::string>{"Work|anthropic|claude-sonnet-5-5||0|0|"});
  EXPECT_EQ(Lookup("Work"), kKey);
  EXPECT_TRUE(aihttp::HasKey("Work"));

  // Renaming moves the key.
  std::snprintf(a.nameField.data(), a.nameField.size(), "Play");
  a.SaveEditor();
  EXPECT_EQ(Lookup("Play"), kKey);
  EXPECT_EQ(Lookup("Work"), "");
  EXPECT_EQ(app.settings.ai_default, "Play");

  // A request takes the key from the store to the provider (here the
  // stand-in server, which answers 401 to any other key).
  testing::ProviderServerProcess server;
  ASSERT_GT(server.Start(), 0);
  app.settings.ai_account = {"Play|anthropic|m|" + server.Base("key") + "|0|0|"};
  app.settings.ai_stream = true;
  app.online->AiAsk("hello", {}, false);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (a.busy && std::chrono::steady_clock::now() < end) {
    app.online->PollAi();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(a.log.size(), 2u);
  EXPECT_EQ(a.log[1].text, "Hello from the test server.");

  app.Shutdown();  // saves the settings
  const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Quorel";
  const fs::path config = std::getenv("XDG_CONFIG_HOME");
  EXPECT_TRUE(fs::exists(data / "settings.ini"));
  EXPECT_EQ(FilesHolding(data, kKey), std::vector<std::string>{});
  EXPECT_EQ(FilesHolding(config, kKey), std::vector<std::string>{});
  EXPECT_EQ(FilesHolding(fs::current_path(), kKey), std::vector<std::string>{});

  App again;
  again.InitHeadless(options);
  again.settings.ai_account = {"Play|anthropic|m"};
  again.online->assistant.DeleteAccount(0);
  EXPECT_EQ(Lookup("Play"), "");
  again.Shutdown();
}

}  // namespace
}  // namespace qrl
