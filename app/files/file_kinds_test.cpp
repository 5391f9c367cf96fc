// The App's modules register the same file kinds, in the same order, as a
// program without the App does (formats/file_kinds.h), so the every-reader
// fuzz target and the core's tests see the registry the editor has.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "formats/file_kinds.h"
#include "formats/registry.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Set in a run of its own: which registers first, "app" or "core", and
// the file the kinds' names go to.
constexpr const char* kFirstVariable = "QRL_FILE_KINDS_FIRST";
constexpr const char* kNamesVariable = "QRL_FILE_KINDS_NAMES";

// Tests of the App's parts that make no App find the kinds as the App
// leaves them at start.
class ModuleFileKinds : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!std::getenv(kFirstVariable)) App app;
  }
};

[[maybe_unused]] ::testing::Environment* const kModuleFileKinds =
    ::testing::AddGlobalTestEnvironment(new ModuleFileKinds);

std::string KindNames() {
  std::string names;
  for (const FileFormat& f : FileFormats()) names += f.name + "\n";
  return names;
}

// Registers the App's kinds (its modules add theirs as it is made) and the
// core's, in the order asked for; the second adds nothing.
TEST(FileKinds, RegisteredInOneOrder) {
  const char* first = std::getenv(kFirstVariable);
  if (!first) GTEST_SKIP() << "run by TheAppRegistersWhatTheFuzzTargetsDo";
  const bool app = std::string(first) == "app";
  const auto makeApp = [] { App made; };
  if (app) makeApp(); else RegisterBuiltInFileKinds();
  const std::string names = KindNames();
  if (app) RegisterBuiltInFileKinds(); else makeApp();
  EXPECT_EQ(KindNames(), names);
  std::ofstream(std::getenv(kNamesVariable)) << names;
}

TEST(FileKinds, TheAppRegistersWhatTheFuzzTargetsDo) {
  const fs::path folder = fs::temp_directory_path() / ("qrl-file-kinds-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string lists[2];
  const char* firsts[2] = {"app", "core"};
  for (int i = 0; i < 2; ++i) {
    const fs::path names = folder / firsts[i];
    const std::string command = std::string(kFirstVariable) + "=" + firsts[i] + " " + kNamesVariable + "='" +
                                names.string() + "' env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS '" + self +
                                "' --gtest_filter=FileKinds.RegisteredInOneOrder >'" + names.string() +
                                ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream log(names.string() + ".log");
    EXPECT_EQ(status, 0) << firsts[i] << " first:\n" << std::string(std::istreambuf_iterator<char>(log), {});
    std::ifstream in(names);
    lists[i].assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_FALSE(lists[0].empty());
  EXPECT_EQ(lists[0], lists[1]);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace qrl
