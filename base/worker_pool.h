#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qrl {

// Calls function(begin, end) on half-open ranges that together cover 0..n-1
// exactly once, spread over the process-wide worker pool and the calling
// thread, and returns when every range is done. Ranges are at least `grain`
// long (the last may be shorter). Runs the whole range inline as
// function(0, n) when n <= grain, on a one-thread machine, when called from
// inside a range (nested) or while another thread is using the pool.
// If a range throws (std::bad_alloc included), no further ranges are started,
// the call waits for the ranges already running and then rethrows the first
// exception on the calling thread; the pool stays usable.
void ParallelFor(int n, int grain, const std::function<void(int, int)>& function);

// While one lives, ParallelFor calls made on its thread run inline: for work
// too small to be worth waking the pool's threads (a frame's few thousand
// points, where waking them costs more than the work).
class InlineWorkScope {
 public:
  InlineWorkScope();
  ~InlineWorkScope();
  InlineWorkScope(const InlineWorkScope&) = delete;
  InlineWorkScope& operator=(const InlineWorkScope&) = delete;

 private:
  bool saved_;
};

// The processors the calling thread may run on (its affinity mask, as
// `taskset` or a container sets it), at least 1; the machine's hardware
// threads when the system does not say. Read afresh on every call, so a
// change of affinity counts from the next call on.
int UsableProcessorCount();

// The process-wide pool of threads behind ParallelFor. Threads start on first
// need, sleep between calls and are joined at exit.
class WorkerPool {
 public:
  static WorkerPool& Instance();

  // The number of threads a call may use: the processors the calling thread
  // may run on (UsableProcessorCount), or the override when one is set.
  static int ThreadCount();
  // Overrides ThreadCount (tests, or a limit on threads); 0 removes it.
  static void OverrideThreadCount(int threads);
  // True on one of the pool's own threads.
  static bool OnWorkerThread();
  // The chunk length a call of n indices uses with `threads` threads.
  static int ChunkSize(int n, int grain, int threads);

  // Worker threads started so far; this only grows.
  int WorkerCount();

  // Takes chunks of the current call until none is left; used by the caller
  // and by the workers.
  void RunChunks();

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

 private:
  friend void ParallelFor(int n, int grain, const std::function<void(int, int)>& function);
  WorkerPool() = default;

  void RunPooled(int n, int grain, int threads, const std::function<void(int, int)>& function);
  // Starts one worker; false when the system refuses a thread.
  bool StartThread();
  void ThreadMain(uint64_t seenGeneration);

  std::mutex lock_;
  std::condition_variable workAvailable_;
  std::condition_variable workDone_;
  std::vector<std::thread> workers_;
  std::mutex runLock_;

  const std::function<void(int, int)>* job_ = nullptr;
  int begin_ = 0, end_ = 0, chunk_ = 1;
  std::atomic<int32_t> nextChunk_{0};
  std::atomic<bool> failed_{false};
  std::exception_ptr error_;
  int pending_ = 0;
  // Workers the current call may still take in: the call's thread count less
  // the caller. Workers started for a wider call sit the call out.
  int seats_ = 0;
  uint64_t generation_ = 0;
  bool stop_ = false;
};

}  // namespace qrl
