/*
 * Checks ParallelFor and the pool behind it: that ranges cover each index once, how long they are,
 * when a call runs inline and how an exception leaves it. The fixture's tests force a thread
 * count, while the affinity test is a plain TEST so that the real processor mask decides.
 * Callbacks that may run on several threads record through a mutex or atomics, and the results are
 * read once the call has returned.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace qrl {
namespace {

// Fixes the thread count so that the pool behaves the same on every machine.
class ParallelForTest : public ::testing::Test {
 protected:
  // Four threads mean the caller and three workers, and ChunkSize then aims at 16 chunks: 1000
  // indices with grain 16 go out in ranges of 63.
  void SetUp() override { WorkerPool::OverrideThreadCount(4); }
  // Without this the forced count would also rule the affinity test, which needs the real one.
  void TearDown() override { WorkerPool::OverrideThreadCount(0); }
};

// The ranges a call handed out, in the order its threads recorded them. Add may run on several
// threads at once, hence the lock; Sorted returns a copy in index order because the recording
// order depends on scheduling.
struct Ranges {
  std::mutex lock;
  std::vector<std::pair<int, int>> seen;
  void Add(int b, int e) {
    std::lock_guard<std::mutex> hold(lock);
    seen.emplace_back(b, e);
  }
  std::vector<std::pair<int, int>> Sorted() {
    std::lock_guard<std::mutex> hold(lock);
    auto s = seen;
    std::sort(s.begin(), s.end());
    return s;
  }
};

// Runs a call and checks that every index was visited exactly once.
std::vector<std::pair<int, int>> RunAndCheckCoverage(int n, int grain) {
  // The trailing () sets the counters to zero, and max keeps the array size valid for a negative
  // n.
  std::unique_ptr<std::atomic<int>[]> hits(new std::atomic<int>[std::max(n, 1)]());
  Ranges ranges;
  ParallelFor(n, grain, [&](int b, int e) {
    ranges.Add(b, e);
    for (int i = b; i < e; ++i) hits[i].fetch_add(1);
  });
  for (int i = 0; i < n; ++i) EXPECT_EQ(hits[i].load(), 1) << "n=" << n << " index " << i;
  return ranges.Sorted();
}

TEST_F(ParallelForTest, CoversEveryIndexExactlyOnce) {
  struct Case {
    int n, grain;
    bool inline_;
  };
  // 65 with grain 64 is the smallest n past the inline limit: an even share would be 5, so the
  // grain wins and the ranges are 0 to 64 and 64 to 65.
  const Case cases[] = {
      {0, 1, false},    {-5, 1, false},  {1, 1, true},    {10, 64, true},  {64, 64, true},
      {65, 64, false},  {7, 1, false},   {1000, 16, false}, {1000, 0, false}, {100000, 3, false},
  };
  for (const Case& c : cases) {
    auto ranges = RunAndCheckCoverage(c.n, c.grain);
    if (c.n <= 0) {
      EXPECT_TRUE(ranges.empty());
    } else if (c.inline_) {
      ASSERT_EQ(ranges.size(), 1u) << c.n;
      EXPECT_EQ(ranges[0], std::make_pair(0, c.n));
    }
  }
}

TEST_F(ParallelForTest, ChunksFollowTheGrainAndThreadCount) {
  // Eight threads aim at 32 chunks, so 1000 indices give (1000 + 31) / 32 = 32 each, and a grain
  // of 64 beats that. The last case gives 2000000007 / 8 = 250000000.
  EXPECT_EQ(WorkerPool::ChunkSize(1000, 16, 8), 32);
  EXPECT_EQ(WorkerPool::ChunkSize(1000, 64, 8), 64);
  EXPECT_EQ(WorkerPool::ChunkSize(10, 0, 8), 1);
  EXPECT_EQ(WorkerPool::ChunkSize(2000000000, 1, 2), 250000000);

  WorkerPool::OverrideThreadCount(8);
  auto ranges = RunAndCheckCoverage(1000, 16);
  ASSERT_EQ(ranges.size(), 32u);
  for (size_t i = 0; i < 31; ++i) EXPECT_EQ(ranges[i].second - ranges[i].first, 32);
  EXPECT_EQ(ranges[31], std::make_pair(992, 1000));
  // Eight threads need seven workers beside the caller; a pool that already had more keeps them.
  EXPECT_GE(WorkerPool::Instance().WorkerCount(), 7);
}

TEST_F(ParallelForTest, OneThreadRunsInline) {
  WorkerPool::OverrideThreadCount(1);
  const auto caller = std::this_thread::get_id();
  // A plain int is enough because an inline call stays on this thread. Grain 1 is far below 1000,
  // so it is the thread count that causes the inline run.
  int calls = 0;
  ParallelFor(1000, 1, [&](int b, int e) {
    ++calls;
    EXPECT_EQ(b, 0);
    EXPECT_EQ(e, 1000);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  EXPECT_EQ(calls, 1);
}

// Under a reduced affinity (as `taskset -c 0-1` gives) a call counts only the
// processors it may run on, and no more threads than that share its work,
// however many workers a wider call started before.
TEST(UsableProcessors, ACallUsesOnlyTheProcessorsItMayRunOn) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof(all), &all), 0);
  std::vector<int> allowed;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
  EXPECT_EQ(UsableProcessorCount(), int(allowed.size()));
  if (allowed.size() > 2) {
    // Start workers for every processor, as the editor's first calls do.
    ParallelFor(10000, 1, [](int, int) {});
  }
  for (size_t keep : {size_t(2), size_t(1)}) {
    if (keep > allowed.size()) continue;
    SCOPED_TRACE(keep);
    int count = 0;
    std::vector<std::thread::id> threads;
    // A thread of its own, so that the test's thread keeps its affinity.
    std::thread([&] {
      cpu_set_t some;
      CPU_ZERO(&some);
      for (size_t i = 0; i < keep; ++i) CPU_SET(allowed[i], &some);
      if (::sched_setaffinity(0, sizeof(some), &some) != 0) return;
      count = WorkerPool::ThreadCount();
      std::mutex lock;
      // With two threads this makes 8 ranges of 2500. The sleep gives other workers time to wake,
      // so one that joined beyond the limit would be recorded.
      ParallelFor(20000, 1, [&](int, int) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> hold(lock);
        if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
          threads.push_back(std::this_thread::get_id());
      });
    }).join();
    EXPECT_EQ(count, int(keep));
    // A worker may wake too late to get a range, so fewer threads than keep is a valid result.
    EXPECT_GE(threads.size(), size_t(1));
    EXPECT_LE(threads.size(), keep);
  }
}

TEST_F(ParallelForTest, NestedCallsRunInline) {
  std::atomic<int> inner{0}, outer{0};
  std::atomic<bool> inlineEverywhere{true};
  ParallelFor(64, 1, [&](int b, int e) {
    outer += e - b;
    const auto here = std::this_thread::get_id();
    int calls = 0;
    ParallelFor(100, 1, [&](int ib, int ie) {
      ++calls;
      inner += ie - ib;
      if (ib != 0 || ie != 100 || std::this_thread::get_id() != here) inlineEverywhere = false;
    });
    if (calls != 1) inlineEverywhere = false;
  });
  EXPECT_EQ(outer.load(), 64);
  EXPECT_TRUE(inlineEverywhere.load());
  // ChunkSize(64, 1, 4) is 79 / 16 = 4, so 16 ranges each make one nested call over 100 indices,
  // 1600 in all.
  EXPECT_EQ(inner.load(), 64 / WorkerPool::ChunkSize(64, 1, 4) * 100);
}

TEST_F(ParallelForTest, TwoCallersAtOnceBothFinish) {
  // Each call waits inside its first range until the other call has started,
  // so the two overlap; the one that finds the pool busy runs inline.
  std::latch bothInside(2);
  struct Call {
    std::atomic<int> covered{0};
    std::atomic<bool> arrived{false};
    std::atomic<bool> allOnCaller{true};
    std::thread::id caller;
  } calls[2];
  auto body = [&](Call& call) {
    call.caller = std::this_thread::get_id();
    ParallelFor(4000, 8, [&](int b, int e) {
      // The exchange lets just the first range of each call arrive, so the latch counts calls and
      // not ranges.
      if (!call.arrived.exchange(true)) bothInside.arrive_and_wait();
      if (std::this_thread::get_id() != call.caller) call.allOnCaller = false;
      call.covered += e - b;
    });
  };
  std::thread a(body, std::ref(calls[0])), b(body, std::ref(calls[1]));
  a.join();
  b.join();
  EXPECT_EQ(calls[0].covered.load(), 4000);
  EXPECT_EQ(calls[1].covered.load(), 4000);
  // Either thread may win the pool, so the check asks only that one of the two calls stayed on its
  // caller.
  EXPECT_TRUE(calls[0].allOnCaller || calls[1].allOnCaller);
}

// Makes a range on a worker thread throw, while the caller's own range waits
// until a worker has taken a range (so a worker surely runs one).
template <typename Thrown>
void ThrowOnAWorker(Thrown thrown) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> workerStarted{false};
  std::atomic<int> active{0};
  auto job = [&](int, int) {
    ++active;
    // The destructor also runs when the range leaves by the throw below, so active counts just the
    // ranges still running.
    struct Leave {
      std::atomic<int>& a;
      ~Leave() { --a; }
    } leave{active};
    if (std::this_thread::get_id() == caller) {
      // The time limit turns a worker that never starts into a failed check instead of a hang.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!workerStarted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    workerStarted = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    throw thrown;
  };
  EXPECT_THROW(ParallelFor(1000, 1, job), Thrown);
  EXPECT_TRUE(workerStarted.load());
  EXPECT_EQ(active.load(), 0) << "a range still ran after the call returned";
}

TEST_F(ParallelForTest, ExceptionOnAWorkerReachesTheCaller) {
  ThrowOnAWorker(std::runtime_error("a range failed"));
  ThrowOnAWorker(std::bad_alloc());
  // The pool is still usable afterwards.
  RunAndCheckCoverage(5000, 4);
}

TEST_F(ParallelForTest, ExceptionOnTheCallerWaitsForTheWorkers) {
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> workerStarted{false};
  std::atomic<int> active{0}, finished{0};
  auto job = [&](int, int) {
    ++active;
    if (std::this_thread::get_id() == caller) {
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!workerStarted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --active;
      throw std::runtime_error("caller failed");
    }
    workerStarted = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++finished;
    --active;
  };
  try {
    ParallelFor(1000, 1, job);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "caller failed");
  }
  EXPECT_EQ(active.load(), 0);
  // The caller throws soon after a worker has started, while that worker still sleeps for 20 ms; a
  // finished range by now shows that the call waited for it.
  EXPECT_GE(finished.load(), 1);
  RunAndCheckCoverage(300, 2);
}

TEST_F(ParallelForTest, InlineExceptionsPassThrough) {
  // Five indices are below the grain of 64, so the function is called directly and its exception
  // never passes through the pool.
  EXPECT_THROW(ParallelFor(5, 64, [](int, int) { throw std::bad_alloc(); }), std::bad_alloc);
}

}  // namespace
}  // namespace qrl
