#include "platform/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace qrl {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder() {
  const fs::path dir = fs::temp_directory_path() /
                       ("quorel_run_lock_" + std::to_string(getpid()) + "_" +
                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  return dir;
}

// A child process that takes the lock, starts a program of its own (which
// must not come to hold the lock) and waits to be killed. Returns the child
// and the program it started, once the lock is taken.
void StartHolder(const fs::path& lock, pid_t& holder, pid_t& started) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  holder = fork();
  if (holder == 0) {
    close(ready[0]);
    if (TakeRunLock(lock) < 0) _exit(1);
    const pid_t program = fork();
    if (program == 0) {
      execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(1);
    }
    (void)!write(ready[1], &program, sizeof program);
    for (;;) pause();
  }
  close(ready[1]);
  started = 0;
  ASSERT_EQ(read(ready[0], &started, sizeof started), ssize_t(sizeof started));
  close(ready[0]);
}

TEST(RunLock, HeldWhileItsProgramRunsAndFreeOnceKilled) {
  const fs::path dir = FreshFolder();
  const fs::path lock = dir / "run.lock";
  pid_t holder = 0, started = 0;
  StartHolder(lock, holder, started);
  ASSERT_GT(started, 0);
  EXPECT_TRUE(RunLockHeld(lock));
  EXPECT_FALSE(RemoveFreeRunLock(lock));
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(TakeRunLock(lock), -1);  // a name in use is never taken twice

  // Killed: the program it started runs on, and holds nothing.
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(kill(started, 0), 0);
  // (Until its exec the started program shares the lock; give it the time.)
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (RunLockHeld(lock) && std::chrono::steady_clock::now() < end) usleep(20000);
  EXPECT_FALSE(RunLockHeld(lock));
  EXPECT_TRUE(RemoveFreeRunLock(lock));
  EXPECT_FALSE(fs::exists(lock));
  kill(started, SIGKILL);

  EXPECT_FALSE(RunLockHeld(dir / "missing.lock"));
  EXPECT_FALSE(RemoveFreeRunLock(dir / "missing.lock"));
  fs::remove_all(dir);
}

TEST(RunLock, TakenAndReleasedInThisProcess) {
  const fs::path dir = FreshFolder();
  const fs::path lock = dir / "mine.lock";
  const int fd = TakeRunLock(lock);
  ASSERT_GE(fd, 0);
  // Another open file sees it held, as another process would.
  EXPECT_TRUE(RunLockHeld(lock));
  EXPECT_FALSE(RemoveFreeRunLock(lock));
  ReleaseRunLock(fd, lock);
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(RunLockHeld(lock));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace qrl
