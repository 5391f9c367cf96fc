#pragma once
// Helper for tests of writes that fail the way they do on a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace qrl::test {

// Runs `write` with this process's files limited to `bytes` bytes and SIGXFSZ
// ignored, so that a write past the limit fails (EFBIG) instead of ending the
// program; the limit and the signal's handling are put back afterwards. Wrap
// the call in ASSERT_NO_FATAL_FAILURE: when the limit cannot be set, the test
// fails and `write` does not run.
template <class Write>
void WithFileSizeLimit(rlim_t bytes, Write&& write) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = bytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  write();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace qrl::test
