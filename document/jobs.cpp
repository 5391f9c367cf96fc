/*
 * Runs work on threads of its own and hands the outcome back as a function to run later. StartJob
 * and StartBackground both go through Launch, which wraps RunWork in a future; the worker and the
 * starter share one Progress, through which fractions and text travel out and the stop request
 * travels in. The owner polls IsReady and then takes the future's value once, as CollectJob does,
 * or parks the task with RetireBackground and clears it later with DropEndedTasks.
 */
#include "document/jobs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

namespace qrl {

void Progress::SetStage(const std::string& text, float start, float end) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    text_ = text;
  }
  subStart = 0.0;
  subEnd = 1.0;
  stageStart = start;
  stageEnd = end;
  progress = start;
}

void Progress::SetStep(double start, double end) {
  subStart = start;
  subEnd = end;
}

bool Progress::Report(double fraction) {
  // NaN passes through clamp unchanged, so it is caught first. With stage 0..0.5, step 0.5..1 and
  // fraction 0.5 the result is 0.5 x (0.5 + 0.5 x 0.5) = 0.375.
  const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  const double start = stageStart, end = stageEnd;
  const double s0 = subStart, s1 = subEnd;
  progress = static_cast<float>(start + (end - start) * (s0 + (s1 - s0) * f));
  return !stopAsked;
}

void Progress::SetText(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  text_ = text;
}

std::string Progress::Text() const {
  std::lock_guard<std::mutex> hold(lock_);
  return text_;
}

Finish RunWork(const Work& work, Progress& progress, const FailureFinish& onFailure) {
  // A failure turned into a finishing function must not throw either: making
  // it may need memory that is not there.
  const auto fail = [&](WorkFailure failure, const std::string& detail) -> Finish {
    if (!onFailure) return {};
    try {
      return onFailure(failure, detail);
    } catch (...) {
      return {};
    }
  };
  try {
    // Calling an empty function object would throw, so empty work simply yields an empty finish.
    return work ? work(progress) : Finish();
  } catch (const std::bad_alloc&) {
    // This handler stands before the std::exception one because bad_alloc derives from it and
    // would otherwise be reported as Exception.
    return fail(WorkFailure::OutOfMemory, {});
  } catch (const std::exception& e) {
    return fail(WorkFailure::Exception, e.what());
  } catch (...) {
    return fail(WorkFailure::Exception, {});
  }
}

namespace {

bool FutureReady(const std::future<Finish>& future) {
  // wait_for needs a valid future, so that is tested first.
  return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Starts the work on a thread of its own; an invalid future when none could be made.
std::future<Finish> Launch(std::shared_ptr<Progress> progress, Work work, FailureFinish onFailure) {
  try {
    // The explicit async policy matters: a deferred future never reports ready, so IsReady would
    // stay false. The captured shared pointer keeps the Progress alive while the work runs.
    return std::async(std::launch::async,
                      [progress = std::move(progress), work = std::move(work),
                       onFailure = std::move(onFailure)]() {
                        return RunWork(work, *progress, onFailure);
                      });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

bool Job::IsReady() const { return FutureReady(result); }

bool BgTask::IsReady() const { return FutureReady(result); }

JobStart StartJob(std::unique_ptr<Job>& slot, const std::string& title, Work work, double now,
                  FailureFinish onFailure) {
  if (slot) return JobStart::Busy;
  auto job = std::make_unique<Job>();
  job->title = title;
  job->progress = std::make_shared<Progress>();
  job->started = now;
  job->result = Launch(job->progress, std::move(work), std::move(onFailure));
  if (!job->result.valid()) return JobStart::NoThread;
  // Filled only after a successful start, so NoThread leaves the slot empty for another try.
  slot = std::move(job);
  return JobStart::Started;
}

std::unique_ptr<BgTask> StartBackground(Work work, uint64_t tag, FailureFinish onFailure) {
  auto task = std::make_unique<BgTask>();
  task->progress = std::make_shared<Progress>();
  task->tag = tag;
  task->result = Launch(task->progress, std::move(work), std::move(onFailure));
  if (!task->result.valid()) return nullptr;
  return task;
}

JobEnd CollectJob(std::unique_ptr<Job>& slot) {
  JobEnd end;
  if (!slot || !slot->IsReady()) return end;
  end.ended = true;
  // IsReady has succeeded, so get does not block; it also uses up the future.
  Finish finish = slot->result.get();
  end.cancelled = slot->progress->StopAsked();
  if (!end.cancelled) end.finish = std::move(finish);
  slot.reset();
  return end;
}

void RetireBackground(std::unique_ptr<BgTask> task, std::vector<std::unique_ptr<BgTask>>& retired) {
  if (!task) return;
  task->progress->AskStop();
  retired.push_back(std::move(task));
}

void DropEndedTasks(std::vector<std::unique_ptr<BgTask>>& retired) {
  retired.erase(std::remove_if(retired.begin(), retired.end(),
                               [](const std::unique_ptr<BgTask>& task) {
                                 return !task || !task->result.valid() || task->IsReady();
                               }),
                retired.end());
}

int ProgressPercent(float progress) {
  if (std::isnan(progress)) return 0;
  return static_cast<int>(std::lround(static_cast<double>(progress) * 100.0));
}

std::string JobElapsedText(double seconds) {
  // Fractions are cut off, and negative or NaN input fails the comparison and gives 0. Minutes are
  // not split into hours: 3600 gives 60:00.
  const long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace qrl
