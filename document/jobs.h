#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Work that may take seconds runs on a thread of its own while the interface
// stays live. The foreground job (one at a time) is waited for in the "Working"
// window; background tasks (any number, such as the filter preview) run unseen
// and are replaced when a newer request comes. Either kind reports through a
// shared Progress, learns there that it should stop, and returns a finishing
// function that the interface thread runs once the work is over: documents
// change only there, never on the worker thread.
namespace qrl {

// Shared between the worker and the interface thread (held by shared pointer).
// The fractions and the stop request are atomics written by one side and read
// by the other; the text is guarded by a lock.
class Progress {
 public:
  std::atomic<float> stageStart{0.0f}, stageEnd{1.0f};  // part of the whole this stage covers
  std::atomic<float> progress{0.0f};                    // done so far, 0..1 of the whole
  std::atomic<double> subStart{0.0}, subEnd{1.0};       // part of the stage this step covers
  std::atomic<bool> stopAsked{false};

  // Starts a stage covering start..end of the whole: sets the text, resets the
  // step to the whole stage and the progress to the stage's start.
  void SetStage(const std::string& text, float start, float end);

  // Narrows the current step to start..end of the stage, so that a loop inside
  // it can report its own 0..1.
  void SetStep(double start, double end);

  // Records that fraction (clamped to 0..1) of the current step is done.
  // Returns true to go on, false once a stop was asked: the work should then
  // return early with an empty or partial finishing function.
  bool Report(double fraction);

  // Replaces the text alone, leaving the stage and the progress as they are,
  // for work that names its steps inside a stage its caller set.
  void SetText(const std::string& text);

  // Report(fraction) on `progress`, or true when there is none.
  static bool KeepGoing(Progress* progress, double fraction) {
    return progress ? progress->Report(fraction) : true;
  }

  // Asks the work to stop; it sees it at its next Report.
  void AskStop() { stopAsked = true; }
  bool StopAsked() const { return stopAsked; }

  // A copy of what the work says it is doing (empty before the first stage).
  std::string Text() const;

 private:
  mutable std::mutex lock_;
  std::string text_;
};

// What the interface thread runs when the work is over; may be empty.
using Finish = std::function<void()>;

// The work: runs on the worker thread with its progress and returns the
// finishing function. It must not touch the application's documents, only
// copies it was given.
using Work = std::function<Finish(Progress&)>;

enum class WorkFailure : uint8_t {
  OutOfMemory,  // an allocation failure escaped the work
  Exception,    // another exception escaped the work
};

// Turns a failure that escaped the work into the finishing function that tells
// the user (a warning box for a job, a status line for a preview). detail is
// the exception's own text, empty for running out of memory.
using FailureFinish = std::function<Finish(WorkFailure failure, const std::string& detail)>;

// The body every worker thread runs: the work's result, or onFailure's when an
// exception escapes the work (empty when onFailure is). Never throws.
Finish RunWork(const Work& work, Progress& progress, const FailureFinish& onFailure);

// The one foreground job. Destroying a Job or a BgTask whose work still runs
// waits for the work to end (the future's destructor does), so the interface
// thread destroys them only once IsReady says so; CollectJob and
// DropEndedTasks do exactly that.
struct Job {
  std::string title;
  std::shared_ptr<Progress> progress;
  std::future<Finish> result;
  double started = 0.0;  // interface clock, seconds

  // True when the work has ended (a wait of zero time succeeds).
  bool IsReady() const;
};

// A background task, recognised by its owner through the tag (for example a
// hash of the settings it works on).
struct BgTask {
  std::shared_ptr<Progress> progress;
  std::future<Finish> result;
  uint64_t tag = 0;

  // True when the work has ended (a wait of zero time succeeds).
  bool IsReady() const;
};

enum class JobStart : uint8_t {
  Started,
  Busy,      // a job is already running: the request is dropped without a message
  NoThread,  // the system could not start a thread
};

// Starts the work as the foreground job in slot (title shown in the job
// window, started = now) on a thread of its own.
JobStart StartJob(std::unique_ptr<Job>& slot, const std::string& title, Work work, double now,
                  FailureFinish onFailure);

// Starts the work as a background task on a thread of its own. Returns null
// when the system could not start a thread.
std::unique_ptr<BgTask> StartBackground(Work work, uint64_t tag, FailureFinish onFailure);

// How a job ended, once it has.
struct JobEnd {
  bool ended = false;      // false while the work still runs: nothing was taken
  bool cancelled = false;  // a stop was asked: finish must not run, show "Cancelled."
  Finish finish;           // to run on the interface thread when not cancelled (may be empty)
};

// Once the job's work has ended, takes its finishing function, reads whether a
// stop was asked (then the finishing function is dropped even when the work
// completed) and empties slot. Never waits.
JobEnd CollectJob(std::unique_ptr<Job>& slot);

// Gives a task up: asks it to stop and parks it in retired, since destroying a
// future of a running thread would wait for it.
void RetireBackground(std::unique_ptr<BgTask> task, std::vector<std::unique_ptr<BgTask>>& retired);

// Destroys every retired task whose work has ended, keeping the others in
// their order. Never waits.
void DropEndedTasks(std::vector<std::unique_ptr<BgTask>>& retired);

// The job window's percentage: progress x 100 rounded to the nearest whole number.
int ProgressPercent(float progress);

// The job window's elapsed time, "%d:%02d" of whole minutes and seconds ("1:15").
std::string JobElapsedText(double seconds);

// The texts the application shows for these outcomes.
inline constexpr const char* kOutOfMemoryCaption = "Out of memory";
inline constexpr const char* kJobOutOfMemoryText =
    "There wasn't enough memory for that. Try a smaller picture or bigger tiles.";
inline constexpr const char* kPreviewOutOfMemoryStatus = "Out of memory for the preview.";
inline constexpr const char* kJobCancelledStatus = "Cancelled.";
inline constexpr const char* kJobStartingText = "Starting...";

}  // namespace qrl
