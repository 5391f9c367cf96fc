// Memory running short, shown with a real limit: this test program runs one
// of its own tests again under `prlimit --as`, where adding frames to a big
// picture must stop with a sentence rather than end the process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "document/memory_needs.h"
#include "document/tests/test_pictures.h"
#include "platform/memory_room.h"

namespace qrl {
namespace {

constexpr const char* kChildVariable = "QUOREL_MEMORY_LIMIT_CHILD";

// Run only under the limit the test below sets: adds frames of 32 MB (with
// their undo copies) to a 1024 x 1024 true-colour picture of eight layers
// until one is refused, and prints what happened.
TEST(MemoryLimitChild, AddsFramesUntilOneIsRefused) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by MemoryLimit.AddFrameUnderALimitRefusesWithASentence";
  App app;
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  app.InitHeadless(options);
  auto picture = testing::PhotoPicture(1024, 1024);
  while (picture->layers.size() < 8 && picture->AddLayer("") >= 0) {}
  Session* session = app.AddSession(std::move(picture));
  app.NewView(session);
  std::printf("frame bytes %llu\n", static_cast<unsigned long long>(FrameBytes(*session->document)));
  std::string refusal;
  int32_t framesBefore = session->document->FrameCount();
  size_t stepsBefore = 0;
  for (int i = 0; i < 40 && refusal.empty(); ++i) {
    framesBefore = session->document->FrameCount();
    stepsBefore = session->undo.UndoList().size();
    const cmd::Result result = app.RunCommandLine("frame.add");
    if (!result.ok) refusal = result.message;
  }
  std::printf("frames %d steps %zu\n", session->document->FrameCount(), session->undo.UndoList().size());
  std::printf("refusal %s\n", refusal.c_str());
  // The refused frame left nothing behind. The undo history may have let its
  // oldest steps go to make room (its memory budget), never more steps than
  // frames were added.
  EXPECT_EQ(session->document->FrameCount(), framesBefore) << "the refused frame left nothing";
  EXPECT_EQ(session->undo.UndoList().size(), stepsBefore);
  EXPECT_LE(session->undo.UndoList().size() + 1, size_t(session->document->FrameCount()));
  app.Shutdown();
}

TEST(MemoryLimit, AddFrameUnderALimitRefusesWithASentence) {
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  if (std::system("prlimit --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is not installed";
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  // This process's address space now, with room for a few frames more.
  const uint64_t limit = ReadMemoryFacts().addressUsed + (uint64_t(1) << 29);
  // The child runs its one test whatever share of the tests this process
  // runs (scripts/run_sharded).
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + std::string(kChildVariable) +
                              "=1 prlimit --as=" + std::to_string(limit) + " '" +
                              self + "' --gtest_filter=MemoryLimitChild.AddsFramesUntilOneIsRefused 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
  const int status = pclose(child);
  SCOPED_TRACE(output);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos);
  EXPECT_NE(output.find("refusal A new frame needs about "), std::string::npos);
  EXPECT_NE(output.find(" is free: nothing was changed."), std::string::npos);
}

}  // namespace
}  // namespace qrl
