#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/jobs.h"

namespace qrl {

class App;

// What the "Working" window shows in one frame, worked out without Dear ImGui.
struct JobWindowContent {
  std::string title;           // the job's title
  std::string text;            // what the work says it does now, or "Starting..."
  float fraction = 0;          // the bar's fill, 0..1
  std::string percent;         // the bar's label: the progress in whole per cent, "25%"
  std::string elapsed;         // time since the start, "1:15"
  std::string button;          // "Cancel", or "Stopping..." once a stop was asked
  bool buttonEnabled = true;   // false once a stop was asked
};

// A screen rectangle in main-window pixels.
struct ScreenBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What a job's window shows of work started at interface time `started`:
// the title, the progress's text (or "Starting..." before the first stage),
// its fraction for the bar and as "%d%%", the time since the start at `now`,
// and "Cancel", or a disabled "Stopping..." once a stop was asked.
JobWindowContent JobContent(const std::string& title, const Progress& progress, double started, double now);

// Draws a job's text, progress bar, elapsed time and its button, 100 x `scale`
// wide at the right edge, into the current window (panels/job_window.cpp), and
// records where the bar and the button went. True when the button was clicked.
bool DrawJobProgress(const JobWindowContent& content, float scale, ScreenBox& bar, ScreenBox& button);

// The App's work on other threads: the one foreground job, waited for in the
// modal "Working" window, and the background tasks their owners gave up,
// kept until their work has ended so that the interface thread never waits in
// a future's destructor. The life cycle holds one (LifeCycle::jobs); its StartJob,
// StartBackground and RetireBackground only call in here, and the frame's
// list of windows calls Draw.
//
// Interface thread only. The work runs on threads of its own and reaches the
// App only through the finishing function it returns, run here.
struct BackgroundJobs {
  std::unique_ptr<Job> job;                           // empty while no job runs
  std::vector<std::unique_ptr<BgTask>> retiredTasks;  // given up, still running

  // Where the window put its parts in the last frame it was drawn (nothing
  // shown: `shown` false). The program's test driving reads them.
  bool shown = false;
  ScreenBox window, bar, button;

  // True while a job runs or a retired task has not ended: the interface
  // keeps drawing frames then.
  bool Busy() const { return job || !retiredTasks.empty(); }

  // Starts the work as the job titled `title`, started at interface time
  // `now`. A request while a job runs is dropped without a message (false).
  // When the system gives no thread the user is told with a warning box
  // (false). Failures escaping the work become a warning box when the job ends.
  bool StartJob(App& app, const std::string& title, Work work, double now);

  // Starts the work as a background task owned by the caller. Null, with a
  // status line, when the system gives no thread. Failures escaping the work
  // become a status line when the owner runs the finishing function.
  std::unique_ptr<BgTask> StartBackground(App& app, Work work, uint64_t tag);

  // Gives a task up: asks it to stop and keeps it until its work has ended.
  void RetireBackground(std::unique_ptr<BgTask> task);

  // Asks the job to stop (the Cancel button and Escape). Nothing without a job.
  void AskStop();

  // What the window shows at interface time `now`; empty texts without a job.
  JobWindowContent Content(double now) const;

  // Once the job's work has ended: empties `job`, then shows "Cancelled." in
  // the status line when a stop was asked (the finishing function is dropped
  // unrun even when the work completed), else runs the finishing function.
  // Returns true when the job ended in this call. Never waits.
  bool FinishJob(App& app);

  // Destroys the retired tasks whose work has ended. Never waits.
  void DropEndedTasks();

  // At shutdown: asks every job and task to stop and waits for their work to
  // return; no finishing function runs.
  void StopAll();

  // The frame's step (panels/job_window.cpp): drops ended retired tasks; with a
  // job, shows the modal "Working" window centred on the main window, and
  // finishes the job once its work has ended.
  void Draw(App& app);
};

}  // namespace qrl
