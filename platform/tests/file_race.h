#pragma once
// Helpers for tests of files on a real file system: two processes writing one
// file while this one reads it, and a guard that ends a test that hangs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace qrl::test {

// Ends the whole test program (SIGALRM) when a scope takes longer than the
// given seconds, so a read that waits for ever fails instead of hanging.
class HangGuard {
 public:
  explicit HangGuard(unsigned seconds) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(SIGALRM, &plain, &previous_);
    alarm(seconds);
  }
  ~HangGuard() {
    alarm(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  struct sigaction previous_ {};
};

struct RaceResult {
  int reads = 0;         // reads of a file that was there
  int brokenReads = 0;   // of those, reads that found something not whole
  int failedWriters = 0; // writer processes that reported a failed save or did not end well
};

// Starts two writer processes, each calling save(writer, round) for rounds
// 0 to rounds - 1 (writer 0 or 1; save returns whether it reported success),
// and meanwhile calls isWhole() (which returns 1 for a whole file, 0 for a
// broken one and -1 when there is no file) until both have ended. Bounded:
// writers still running after `seconds` are ended by their process ids.
inline RaceResult RaceTwoWriters(const std::function<bool(int, int)>& save,
                                 const std::function<int()>& isWhole, int rounds,
                                 int seconds = 60) {
  RaceResult result;
  pid_t writers[2] = {-1, -1};
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    if (writers[w] == 0) {
      int failures = 0;
      for (int round = 0; round < rounds; ++round)
        if (!save(w, round)) ++failures;
      _exit(failures == 0 ? 0 : 1);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int running = 0;
  for (pid_t pid : writers) running += pid > 0 ? 1 : 0;
  result.failedWriters = 2 - running;
  while (running > 0) {
    const int whole = isWhole();
    if (whole >= 0) {
      ++result.reads;
      if (whole == 0) ++result.brokenReads;
    }
    for (pid_t& pid : writers) {
      if (pid <= 0) continue;
      int status = 0;
      const bool late = std::chrono::steady_clock::now() > deadline;
      if (late) kill(pid, SIGKILL);
      if (waitpid(pid, &status, late ? 0 : WNOHANG) == pid) {
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++result.failedWriters;
        pid = -1;
        --running;
      }
    }
  }
  return result;
}

// The id of a process that has ended, for temporary files left by a killed save.
inline pid_t EndedProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

}  // namespace qrl::test
