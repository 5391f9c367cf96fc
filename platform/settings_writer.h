#pragma once
// Writes the settings file off the caller's thread, so that a command that
// changes a setting (an open adds to the recent list) does not wait for the
// disk: the safe writer's flushes can wait on whatever else the disk is
// writing. One thread of its own writes the newest text it was given; texts
// handed over while a write is under way are folded into one, so a burst of
// changes ends with the last state on disk. What is pending is written by
// Flush, by the destructor, and (through WaitAtCrash) before a crash report.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace qrl {

class SettingsWriter {
 public:
  SettingsWriter();
  // Writes what is pending and stops the thread.
  ~SettingsWriter();
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;

  // Hands over the whole text of the file, to be written to `file` through
  // the safe writer (owner-only access) shortly; returns at once. A text not
  // yet written is replaced by the newer one.
  void Write(const std::filesystem::path& file, std::string text);

  // Waits until every text handed over is written (or has failed). Returns
  // false with the sentence of the last failure not yet taken in `error`.
  bool Flush(std::string& error);

  // The sentence of a write that failed since it was last asked (the safe
  // writer's), or empty; taking it clears it.
  std::string TakeError();

  // Makes this writer the one a crash waits for (WaitAtCrash); the
  // destructor undoes it.
  void WaitForMeAtCrash();

  // For the crash handler (async-signal-safe: atomics and nanosleep only):
  // waits, up to about two seconds, until the writer chosen by
  // WaitForMeAtCrash has written what was handed over, unless the crash is
  // on its own thread.
  static void WaitAtCrash();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_, written_;
  std::filesystem::path file_;
  std::string pending_;
  bool havePending_ = false, stop_ = false;
  std::string error_;
  // Texts handed over and texts written (or failed), counted; read by
  // WaitAtCrash without the lock.
  std::atomic<uint64_t> handed_{0}, done_{0};
  std::atomic<int> threadId_{0};
  std::thread thread_;
};

}  // namespace qrl
