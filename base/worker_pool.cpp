#include "base/worker_pool.h"

#include <sched.h>

#include <algorithm>

namespace qrl {

namespace {

// Set on pool workers for their whole life, and on a caller while it runs a
// pooled call, so that a ParallelFor made from inside a range runs inline
// instead of waiting on the pool it is part of.
thread_local bool tInsidePool = false;
// Set on the pool's own threads for their whole life.
thread_local bool tPoolWorker = false;

std::atomic<int> gThreadOverride{0};

struct InsidePoolScope {
  InsidePoolScope() { tInsidePool = true; }
  ~InsidePoolScope() { tInsidePool = false; }
};

}  // namespace

InlineWorkScope::InlineWorkScope() : saved_(tInsidePool) { tInsidePool = true; }
InlineWorkScope::~InlineWorkScope() { tInsidePool = saved_; }

int UsableProcessorCount() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int usable = CPU_COUNT(&mask);
    if (usable > 0) return usable;
  }
  // More processors than a cpu_set_t holds, or no answer: the machine's count.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

WorkerPool& WorkerPool::Instance() {
  static WorkerPool pool;
  return pool;
}

int WorkerPool::ThreadCount() {
  int forced = gThreadOverride.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  return UsableProcessorCount();
}

void WorkerPool::OverrideThreadCount(int threads) {
  gThreadOverride.store(std::max(0, threads), std::memory_order_relaxed);
}

int WorkerPool::ChunkSize(int n, int grain, int threads) {
  int64_t parts = 4 * static_cast<int64_t>(std::max(1, threads));
  int64_t share = (static_cast<int64_t>(std::max(0, n)) + parts - 1) / parts;
  return static_cast<int>(std::max<int64_t>(std::max(1, grain), share));
}

int WorkerPool::WorkerCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(workers_.size());
}

void ParallelFor(int n, int grain, const std::function<void(int, int)>& function) {
  if (n <= 0) return;
  grain = std::max(grain, 1);
  // A call that runs inline anyway does not ask the system for the count.
  if (tInsidePool || grain >= n) {
    function(0, n);
    return;
  }
  const int threads = WorkerPool::ThreadCount();
  if (threads <= 1) {
    function(0, n);
    return;
  }
  WorkerPool& pool = WorkerPool::Instance();
  std::unique_lock<std::mutex> run(pool.runLock_, std::try_to_lock);
  if (!run.owns_lock()) {
    function(0, n);
    return;
  }
  pool.RunPooled(n, grain, threads, function);
}

void WorkerPool::RunPooled(int n, int grain, int threads,
                           const std::function<void(int, int)>& function) {
  InsidePoolScope inside;
  {
    std::lock_guard<std::mutex> hold(lock_);
    while (static_cast<int>(workers_.size()) < threads - 1) {
      // With fewer threads than wanted the call still finishes: the caller
      // takes whatever chunks the workers do not.
      if (!StartThread()) break;
    }
    job_ = &function;
    begin_ = 0;
    end_ = n;
    chunk_ = ChunkSize(n, grain, threads);
    nextChunk_.store(0);
    failed_.store(false);
    error_ = nullptr;
    pending_ = static_cast<int>(workers_.size());
    seats_ = threads - 1;
    ++generation_;
  }
  workAvailable_.notify_all();

  RunChunks();

  std::exception_ptr error;
  {
    // The job refers to the caller's frame, so no worker may still be in it
    // when this returns, whether or not a chunk failed.
    std::unique_lock<std::mutex> hold(lock_);
    workDone_.wait(hold, [this] { return pending_ == 0; });
    job_ = nullptr;
    error = std::move(error_);
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}

void WorkerPool::RunChunks() {
  for (;;) {
    if (failed_.load(std::memory_order_relaxed)) return;
    int64_t k = nextChunk_.fetch_add(1);
    int64_t start = begin_ + k * chunk_;
    if (start >= end_) return;
    int64_t stop = std::min<int64_t>(start + chunk_, end_);
    try {
      (*job_)(static_cast<int>(start), static_cast<int>(stop));
    } catch (...) {
      // An exception must not end a worker thread (that would end the
      // process); keep the first one for the caller.
      std::lock_guard<std::mutex> hold(lock_);
      if (!error_) error_ = std::current_exception();
      failed_.store(true);
      return;
    }
  }
}

bool WorkerPool::StartThread() {
  // Called with lock_ held; the new worker has not seen the coming generation.
  try {
    uint64_t seen = generation_;
    workers_.emplace_back([this, seen] { ThreadMain(seen); });
    return true;
  } catch (...) {
    return false;
  }
}

bool WorkerPool::OnWorkerThread() { return tPoolWorker; }

void WorkerPool::ThreadMain(uint64_t seenGeneration) {
  tInsidePool = true;
  tPoolWorker = true;
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    workAvailable_.wait(hold, [&] { return stop_ || generation_ != seenGeneration; });
    if (stop_) return;
    seenGeneration = generation_;
    if (seats_ > 0) {
      --seats_;
      hold.unlock();
      RunChunks();
      hold.lock();
    }
    if (--pending_ == 0) workDone_.notify_all();
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  workAvailable_.notify_all();
  const std::thread::id self = std::this_thread::get_id();
  for (std::thread& t : workers_) {
    if (!t.joinable()) continue;
    if (t.get_id() == self)
      t.detach();  // exit() called from inside a worker
    else
      t.join();
  }
  workers_.clear();
}

}  // namespace qrl
