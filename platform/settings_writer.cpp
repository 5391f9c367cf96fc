/*
 * Writes settings on a thread of its own, so callers needn't wait for the disk. Write puts path
 * and text into a single slot and counts it in handed_; Run empties the slot, writes with the lock
 * released and then sets done_ to the count it has covered. Flush waits until both counts agree,
 * and a failure's message stays in error_ until Flush or TakeError takes it.
 */
#include "platform/settings_writer.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <utility>

#include "base/thread_guard.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// The writer a crash waits for (SettingsWriter::WaitForMeAtCrash).
std::atomic<SettingsWriter*> g_crashWriter{nullptr};

int ThisThreadId() { return int(::syscall(SYS_gettid)); }

}  // namespace

SettingsWriter::SettingsWriter() : thread_([this] { Run(); }) {}

SettingsWriter::~SettingsWriter() {
  SettingsWriter* self = this;
  g_crashWriter.compare_exchange_strong(self, nullptr);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SettingsWriter::Write(const std::filesystem::path& file, std::string text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    file_ = file;
    // Replaces a text not yet taken, so of several quick calls only the last reaches the disk.
    pending_ = std::move(text);
    havePending_ = true;
    handed_.fetch_add(1);
  }
  wake_.notify_one();
}

bool SettingsWriter::Flush(std::string& error) {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [this] { return done_.load() == handed_.load(); });
  error = std::exchange(error_, std::string());
  return error.empty();
}

std::string SettingsWriter::TakeError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(error_, std::string());
}

void SettingsWriter::WaitForMeAtCrash() { g_crashWriter.store(this); }

// Takes no lock, as the crashed thread may hold mutex_. It polls for about two seconds at most,
// and not on the writer's own thread, which would wait for itself.
void SettingsWriter::WaitAtCrash() {
  SettingsWriter* writer = g_crashWriter.load();
  if (!writer || writer->threadId_.load() == ThisThreadId()) return;
  const timespec tick{0, 10'000'000};
  for (int i = 0; i < 200 && writer->done_.load() != writer->handed_.load(); ++i) ::nanosleep(&tick, nullptr);
}

void SettingsWriter::Run() {
  threadId_.store(ThisThreadId());
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return havePending_ || stop_; });
    if (!havePending_) return;  // stopping with nothing left to write
    // Moves don't allocate; the path's copy and the write may, and running
    // out of memory there loses this write only, never the thread or its
    // waiters.
    const std::string text = std::move(pending_);
    havePending_ = false;
    // Read under the same lock as the slot: if 3 is taken and a fourth Write arrives meanwhile,
    // done_ becomes 3 and Flush keeps waiting.
    const uint64_t upTo = handed_.load();
    std::filesystem::path file;
    const bool copied = RunGuarded("Writing the settings", [&] { file = file_; });
    lock.unlock();
    std::string error;
    bool ok = false;
    if (copied)
      RunGuarded("Writing the settings", [&] { ok = WriteFileSafely(file, text, error, NewFileAccess::OwnerOnly); });
    lock.lock();
    if (!ok && error.empty())
      RunGuarded("Writing the settings", [&] { error = "There wasn't enough free memory to write the settings."; });
    if (!ok) error_ = std::move(error);
    done_.store(upTo);
    written_.notify_all();
  }
}

}  // namespace qrl
