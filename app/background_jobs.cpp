#include "app/background_jobs.h"

#include <algorithm>
#include <cmath>

#include "app/app.h"

namespace qrl {

namespace {

constexpr const char* kNoThreadText =
    "Quorel couldn't start that work: the system has no thread to spare. Close some programs and try again.";
constexpr const char* kPreviewNoThreadStatus = "The preview couldn't start: the system has no thread to spare.";

// Escaped text can hold anything a library put there: cut it to a readable length.
std::string ShortDetail(const std::string& detail) {
  constexpr size_t kMost = 200;
  return detail.size() > kMost ? detail.substr(0, kMost) + "..." : detail;
}

// What the user sees when an allocation failure or an error escapes the work:
// a warning box over the main window for a job (caption: its title, or "Out of
// memory"), a status line for a task.
FailureFinish JobFailure(App& app, const std::string& title) {
  return [&app, title](WorkFailure failure, const std::string& detail) -> Finish {
    if (failure == WorkFailure::OutOfMemory)
      return [&app] { app.ShowWarning(kOutOfMemoryCaption, kJobOutOfMemoryText); };
    std::string text = "The work stopped on an error Quorel didn't expect";
    text += detail.empty() ? "." : ": " + ShortDetail(detail);
    return [&app, title, text] { app.ShowWarning(title, text); };
  };
}

FailureFinish TaskFailure(App& app) {
  return [&app](WorkFailure failure, const std::string&) -> Finish {
    if (failure == WorkFailure::OutOfMemory) return [&app] { app.SetStatus(kPreviewOutOfMemoryStatus); };
    return [&app] { app.SetStatus("The preview stopped on an error Quorel didn't expect."); };
  };
}

// The work, then a wake-up of the main loop once it ends (however it ends):
// the loop may be asleep waiting for input, and whatever the work finished
// (a result, a window to open) would otherwise wait for the next event. The
// frames the wake-up brings go on for a while, by which time the work's
// result is ready to collect.
Work WakingTheLoop(const App& app, Work work) {
  if (!app.shell.hooks.wakeMainLoop) return work;
  return [work = std::move(work), wake = app.shell.hooks.wakeMainLoop](Progress& progress) -> Finish {
    struct Wake {
      const std::function<void()>& call;
      ~Wake() { call(); }
    } atEnd{wake};
    return work(progress);
  };
}

}  // namespace

bool BackgroundJobs::StartJob(App& app, const std::string& title, Work work, double now) {
  switch (qrl::StartJob(job, title, WakingTheLoop(app, std::move(work)), now, JobFailure(app, title))) {
    case JobStart::Started:
      return true;
    case JobStart::NoThread:
      app.ShowWarning(title, kNoThreadText);
      return false;
    case JobStart::Busy:
    default:
      return false;
  }
}

std::unique_ptr<BgTask> BackgroundJobs::StartBackground(App& app, Work work, uint64_t tag) {
  std::unique_ptr<BgTask> task = qrl::StartBackground(WakingTheLoop(app, std::move(work)), tag, TaskFailure(app));
  if (!task) app.SetStatus(kPreviewNoThreadStatus);
  return task;
}

void BackgroundJobs::RetireBackground(std::unique_ptr<BgTask> task) {
  qrl::RetireBackground(std::move(task), retiredTasks);
}

void BackgroundJobs::AskStop() {
  if (job && job->progress) job->progress->AskStop();
}

JobWindowContent JobContent(const std::string& title, const Progress& progress, double started, double now) {
  JobWindowContent c;
  c.title = title;
  c.text = progress.Text();
  if (c.text.empty()) c.text = kJobStartingText;
  const float done = progress.progress;
  c.fraction = std::isnan(done) ? 0.0f : std::clamp(done, 0.0f, 1.0f);
  c.percent = std::to_string(ProgressPercent(c.fraction)) + "%";
  c.elapsed = JobElapsedText(now - started);
  const bool stopping = progress.StopAsked();
  c.button = stopping ? "Stopping..." : "Cancel";
  c.buttonEnabled = !stopping;
  return c;
}

JobWindowContent BackgroundJobs::Content(double now) const {
  if (!job || !job->progress) return {};
  return JobContent(job->title, *job->progress, job->started, now);
}

bool BackgroundJobs::FinishJob(App& app) {
  JobEnd end = CollectJob(job);
  if (!end.ended) return false;
  if (end.cancelled)
    app.SetStatus(kJobCancelledStatus);
  else if (end.finish)
    end.finish();
  return true;
}

void BackgroundJobs::DropEndedTasks() { qrl::DropEndedTasks(retiredTasks); }

void BackgroundJobs::StopAll() {
  AskStop();
  for (auto& task : retiredTasks)
    if (task && task->progress) task->progress->AskStop();
  job.reset();  // each waits for its work to see the stop and return
  retiredTasks.clear();
  shown = false;
}

// The App's entry points.

void App::StartJob(const std::string& title, Work work) { lifeCycle->jobs.StartJob(*this, title, std::move(work), UiTime()); }

std::unique_ptr<BgTask> App::StartBackground(Work work, uint64_t tag) {
  return lifeCycle->jobs.StartBackground(*this, std::move(work), tag);
}

void App::RetireBackground(std::unique_ptr<BgTask> task) { lifeCycle->jobs.RetireBackground(std::move(task)); }

}  // namespace qrl
