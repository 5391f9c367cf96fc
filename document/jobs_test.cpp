/*
 * Checks the scaling of progress, the texts of the job window, and the life of jobs and background
 * tasks from start to collection. Where a test needs work that is still running, it holds it at a
 * promise's gate or in a loop that ends on a stop request, so that the checks made meanwhile don't
 * depend on timing. It then lets the work go and waits on the future itself, since CollectJob and
 * DropEndedTasks don't wait.
 */
#include "document/jobs.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qrl {
namespace {

TEST(Progress, ReportsAreClampedAndScaledIntoTheStage) {
  Progress p;
  struct Case {
    float stageStart, stageEnd;
    double fraction;
    float expected;
  };
  // Fractions outside 0..1 stop at the stage's ends; inside, 0.5 of the stage 0.5..1 gives 0.5 +
  // 0.5 x 0.5 = 0.75. One Progress serves all rows, so each SetStage must also replace what the
  // row before left.
  const Case cases[] = {
      {0.0f, 1.0f, 1.5, 1.0f},
      {0.0f, 1.0f, -1.0, 0.0f},
      {0.0f, 0.5f, 0.5, 0.25f},
      {0.5f, 1.0f, 0.5, 0.75f},
      {0.2f, 0.4f, 1.0, 0.4f},
  };
  for (const Case& c : cases) {
    p.SetStage("stage", c.stageStart, c.stageEnd);
    EXPECT_TRUE(p.Report(c.fraction));
    EXPECT_FLOAT_EQ(p.progress, c.expected) << c.stageStart << ".." << c.stageEnd << " " << c.fraction;
  }
  p.SetStage("half", 0.0f, 0.5f);
  p.Report(0.5);
  EXPECT_EQ(ProgressPercent(p.progress), 25);
}

TEST(Progress, StepsNarrowTheStageAndANewStageResetsThem) {
  Progress p;
  p.SetStage("Reading", 0.0f, 0.5f);
  p.SetStep(0.5, 1.0);
  p.Report(0.5);
  EXPECT_FLOAT_EQ(p.progress, 0.375f);  // 0.5 x (0.5 + 0.5 x 0.5)
  // The step 0.5..1 left from the first stage must not carry over, or the new stage's reports
  // would start at 0.75.
  p.SetStage("Writing", 0.5f, 1.0f);
  EXPECT_FLOAT_EQ(p.progress, 0.5f);
  EXPECT_DOUBLE_EQ(p.subStart, 0.0);
  EXPECT_DOUBLE_EQ(p.subEnd, 1.0);
  EXPECT_EQ(p.Text(), "Writing");
}

TEST(Progress, ANewTextKeepsTheStageAndWhatIsDone) {
  Progress p;
  p.SetStage("Choosing", 0.0f, 0.5f);
  p.SetStep(0.5, 1.0);
  p.Report(0.5);
  p.SetText("Reading the tiles...");
  EXPECT_EQ(p.Text(), "Reading the tiles...");
  EXPECT_FLOAT_EQ(p.progress, 0.375f);
  EXPECT_DOUBLE_EQ(p.subStart, 0.5);
  // The step kept from before still ends at the stage's end: 0.5 x (0.5 + 0.5 x 1) = 0.5.
  p.Report(1.0);
  EXPECT_FLOAT_EQ(p.progress, 0.5f);
}

TEST(Progress, KeepGoingWithoutAProgressGoesOn) {
  EXPECT_TRUE(Progress::KeepGoing(nullptr, 0.5));
  Progress p;
  p.SetStage("stage", 0.0f, 0.5f);
  EXPECT_TRUE(Progress::KeepGoing(&p, 0.5));
  EXPECT_FLOAT_EQ(p.progress, 0.25f);
  p.AskStop();
  // The fraction is still recorded after a stop; just the answer changes.
  EXPECT_FALSE(Progress::KeepGoing(&p, 0.6));
}

TEST(Progress, AStopRequestTurnsReportsFalse) {
  Progress p;
  EXPECT_EQ(p.Text(), "");  // the window shows "Starting..." until a stage is set
  EXPECT_EQ(ProgressPercent(p.progress), 0);
  EXPECT_TRUE(p.Report(0.1));
  p.AskStop();
  EXPECT_FALSE(p.Report(0.2));
  EXPECT_TRUE(p.StopAsked());
}

TEST(Jobs, WindowTexts) {
  EXPECT_EQ(JobElapsedText(75.0), "1:15");
  EXPECT_EQ(JobElapsedText(0.0), "0:00");
  EXPECT_EQ(JobElapsedText(59.9), "0:59");
  EXPECT_EQ(JobElapsedText(3600.0), "60:00");
  EXPECT_EQ(JobElapsedText(-3.0), "0:00");
  EXPECT_EQ(ProgressPercent(0.0f), 0);
  // 99.4 rounds down and 99.6 up, so 100 can show slightly before the work is done.
  EXPECT_EQ(ProgressPercent(0.994f), 99);
  EXPECT_EQ(ProgressPercent(0.996f), 100);
  EXPECT_EQ(ProgressPercent(1.0f), 100);
}

// Records which failure reached the finishing function.
struct FailureSeen {
  // Starts as Exception, so that the check for OutOfMemory can't pass on the default.
  WorkFailure failure = WorkFailure::Exception;
  std::string detail;
  bool seen = false;
};

FailureFinish RecordFailure(FailureSeen& seen) {
  // Two stages: the outer function runs inside RunWork, the inner one when the test calls the
  // finish. By then the detail string RunWork passed may be gone, hence the copy; `seen` is held
  // by reference and must outlive both.
  return [&seen](WorkFailure failure, const std::string& detail) -> Finish {
    return [&seen, failure, detail] {
      seen.failure = failure;
      seen.detail = detail;
      seen.seen = true;
    };
  };
}

TEST(Jobs, FailuresEscapingTheWorkBecomeFinishingFunctions) {
  Progress p;
  FailureSeen seen;
  Finish f = RunWork([](Progress&) -> Finish { throw std::bad_alloc(); }, p, RecordFailure(seen));
  ASSERT_TRUE(f);
  f();
  EXPECT_TRUE(seen.seen);
  EXPECT_EQ(seen.failure, WorkFailure::OutOfMemory);

  seen = {};
  f = RunWork([](Progress&) -> Finish { throw std::runtime_error("tile too big"); }, p,
              RecordFailure(seen));
  ASSERT_TRUE(f);
  f();
  EXPECT_EQ(seen.failure, WorkFailure::Exception);
  EXPECT_EQ(seen.detail, "tile too big");

  // Without a failure handler the failure is dropped, never thrown.
  EXPECT_FALSE(RunWork([](Progress&) -> Finish { throw 5; }, p, nullptr));
  // Empty work counts as finished with nothing to do, not as a failure.
  EXPECT_FALSE(RunWork(nullptr, p, nullptr));
}

TEST(Jobs, AJobRunsAndItsFinishingFunctionComesBack) {
  std::unique_ptr<Job> job;
  std::promise<void> release;
  // A shared future can be copied, which the lambda needs in order to fit into std::function; a
  // plain future would make it move-only.
  std::shared_future<void> gate = release.get_future().share();
  int finished = 0;
  // The work stops at the gate, so it is certain to be unfinished during the Busy check and the
  // first CollectJob.
  ASSERT_EQ(StartJob(job, "Making the tile set from sheet", [gate, &finished](Progress& p) -> Finish {
              p.SetStage("Cutting tiles", 0.0f, 1.0f);
              gate.wait();
              p.Report(1.0);
              return [&finished] { ++finished; };
            }, 12.5, nullptr),
            JobStart::Started);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->title, "Making the tile set from sheet");
  EXPECT_DOUBLE_EQ(job->started, 12.5);

  // A second job while one runs is dropped.
  bool secondRan = false;
  EXPECT_EQ(StartJob(job, "Another", [&secondRan](Progress&) -> Finish {
              secondRan = true;
              return nullptr;
            }, 13.0, nullptr),
            JobStart::Busy);
  EXPECT_EQ(job->title, "Making the tile set from sheet");

  // While the work runs nothing is taken and nothing waits.
  EXPECT_FALSE(CollectJob(job).ended);
  EXPECT_TRUE(job);

  release.set_value();
  // CollectJob doesn't wait, so without this it could still find the job unfinished.
  job->result.wait();
  JobEnd end = CollectJob(job);
  EXPECT_TRUE(end.ended);
  EXPECT_FALSE(end.cancelled);
  EXPECT_FALSE(job);
  ASSERT_TRUE(end.finish);
  end.finish();
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(secondRan);
}

TEST(Jobs, ACancelledJobNeverRunsItsFinishingFunction) {
  std::unique_ptr<Job> job;
  bool finished = false;
  ASSERT_EQ(StartJob(job, "Saving pages.pdf", [&finished](Progress& p) -> Finish {
              // Works until told to stop, then returns a partial result anyway.
              while (p.Report(0.5)) std::this_thread::yield();
              return [&finished] { finished = true; };
            }, 0.0, nullptr),
            JobStart::Started);
  // Must come before the wait: the loop in the work ends only when Report returns false.
  job->progress->AskStop();  // the Cancel button or Escape
  job->result.wait();
  const JobEnd end = CollectJob(job);
  EXPECT_TRUE(end.ended);
  EXPECT_TRUE(end.cancelled);
  // The work did return a function; CollectJob drops it because a stop was asked.
  EXPECT_FALSE(end.finish);
  EXPECT_FALSE(job);
  EXPECT_FALSE(finished);
}

TEST(Jobs, AJobOutOfMemoryHandsBackTheOwnersReport) {
  std::unique_ptr<Job> job;
  std::string warning;
  ASSERT_EQ(StartJob(job, "Making frames from the cycling",
                     [](Progress&) -> Finish { throw std::bad_alloc(); }, 0.0,
                     [&warning](WorkFailure failure, const std::string&) -> Finish {
                       return [&warning, failure] {
                         if (failure == WorkFailure::OutOfMemory) warning = kJobOutOfMemoryText;
                       };
                     }),
            JobStart::Started);
  job->result.wait();
  JobEnd end = CollectJob(job);
  // The failure's finish arrives by the same route as a successful one, and the warning stays
  // empty until it is called.
  ASSERT_TRUE(end.finish);
  end.finish();
  EXPECT_EQ(warning, "There wasn't enough memory for that. Try a smaller picture or bigger tiles.");
}

TEST(Jobs, ARetiredTaskIsAskedToStopAndDroppedOnlyOnceItEnds) {
  std::vector<std::unique_ptr<BgTask>> retired;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  bool firstFinished = false;
  auto first = StartBackground([gate, &firstFinished](Progress&) -> Finish {
    gate.wait();
    return [&firstFinished] { firstFinished = true; };
  }, 0x11, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->tag, 0x11u);
  // Kept aside because `first` is moved into the retired list next.
  auto firstProgress = first->progress;

  // A newer request: the running task is given up and a new one started.
  RetireBackground(std::move(first), retired);
  auto second = StartBackground([](Progress&) -> Finish { return [] {}; }, 0x13, nullptr);
  ASSERT_TRUE(second);
  ASSERT_EQ(retired.size(), 1u);
  EXPECT_TRUE(firstProgress->StopAsked());
  EXPECT_FALSE(second->progress->StopAsked());

  DropEndedTasks(retired);
  EXPECT_EQ(retired.size(), 1u);  // still running: kept, not waited for

  release.set_value();
  retired[0]->result.wait();
  // Destroying the task discards the stored function without calling it.
  DropEndedTasks(retired);
  EXPECT_TRUE(retired.empty());
  EXPECT_FALSE(firstFinished);  // a given-up task's result is never used

  second->result.wait();
  EXPECT_TRUE(second->IsReady());
  Finish f = second->result.get();
  EXPECT_TRUE(f);
}

TEST(Jobs, DroppingKeepsTheOrderOfTasksStillRunning) {
  std::vector<std::unique_ptr<BgTask>> retired;
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Each task gets its own copy of this lambda and with it of the gate, so one release frees both
  // waiting tasks.
  const auto waiting = [gate](Progress&) -> Finish {
    gate.wait();
    return nullptr;
  };
  const auto quick = [](Progress&) -> Finish { return nullptr; };
  RetireBackground(StartBackground(waiting, 1, nullptr), retired);
  RetireBackground(StartBackground(quick, 2, nullptr), retired);
  RetireBackground(StartBackground(waiting, 3, nullptr), retired);
  // Tag 2 sits in the middle: taking it out shows that 1 and 3 close up in order.
  retired[1]->result.wait();
  DropEndedTasks(retired);
  ASSERT_EQ(retired.size(), 2u);
  EXPECT_EQ(retired[0]->tag, 1u);
  EXPECT_EQ(retired[1]->tag, 3u);
  release.set_value();
  for (auto& task : retired) task->result.wait();
  DropEndedTasks(retired);
  EXPECT_TRUE(retired.empty());
}

}  // namespace
}  // namespace qrl
