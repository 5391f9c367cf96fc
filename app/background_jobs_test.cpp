// The App's foreground job and background tasks without a window: the frame's
// job step is driven by hand (FinishJob, DropEndedTasks), as the "Working"
// window does once a frame.
#include "app/app.h"
#include "app/tests/headless_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

namespace qrl {
namespace {

// Waits (at most a minute, for a loaded machine) until the condition holds.
template <class F>
bool Eventually(F condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A started App with no canvas, no commands and no user files, whose interface
// clock the test sets, and whose message boxes are kept.
struct JobsApp : testing::HeadlessApp {
  double now = 0;
  struct Box {
    App::MessageKind kind;
    std::string caption, text;
  };
  std::vector<Box> boxes;

  JobsApp() {
    app.shell.frameState.themeDirty = false;  // a window-side flag: no frames wanted for it here
    app.shell.hooks.uiClock = [this] { return now; };
    app.shell.hooks.showMessage = [this](App::MessageKind kind, const std::string& caption, const std::string& text) {
      boxes.push_back({kind, caption, text});
    };
  }

  // The frame's job step, until the job has ended.
  void FinishWhenEnded() {
    ASSERT_TRUE(Eventually([&] { return !app.lifeCycle->jobs.job || app.lifeCycle->jobs.job->IsReady(); }));
    app.lifeCycle->jobs.FinishJob(app);
  }
};

TEST(AppJobs, AJobRunsOnItsOwnThreadAndFinishesInTheFrame) {
  std::promise<void> stageSet, release;
  std::shared_future<void> go = release.get_future().share();
  JobsApp a;
  App& app = a.app;
  EXPECT_FALSE(app.lifeCycle->NeedsFrames());
  a.now = 10;
  std::thread::id worker, finisher;
  app.StartJob("Reading pictures", [&, go](Progress& progress) -> Finish {
    worker = std::this_thread::get_id();
    go.wait();
    progress.SetStage("Counting colours", 0.0f, 0.5f);
    progress.Report(0.5);
    stageSet.set_value();
    return [&] { finisher = std::this_thread::get_id(); };
  });
  ASSERT_TRUE(app.lifeCycle->jobs.job);
  EXPECT_TRUE(app.lifeCycle->NeedsFrames());  // the window redraws while the job runs
  // Before the work sets a stage: "Starting..." and 0%.
  a.now = 85;
  JobWindowContent c = app.lifeCycle->jobs.Content(a.now);
  EXPECT_EQ(c.title, "Reading pictures");
  EXPECT_EQ(c.text, "Starting...");
  EXPECT_EQ(c.percent, "0%");
  EXPECT_EQ(c.elapsed, "1:15");
  EXPECT_EQ(c.button, "Cancel");
  EXPECT_TRUE(c.buttonEnabled);
  // A second job while one runs is dropped without a message.
  bool secondRan = false;
  app.StartJob("Another", [&](Progress&) -> Finish {
    secondRan = true;
    return {};
  });
  EXPECT_EQ(app.lifeCycle->jobs.job->title, "Reading pictures");
  EXPECT_FALSE(app.lifeCycle->jobs.FinishJob(app));  // still running: nothing taken, nothing waited for

  release.set_value();
  stageSet.get_future().wait();
  c = app.lifeCycle->jobs.Content(a.now);
  EXPECT_EQ(c.text, "Counting colours");
  EXPECT_EQ(c.percent, "25%");  // half of a stage covering half of the whole
  EXPECT_FLOAT_EQ(c.fraction, 0.25f);

  a.FinishWhenEnded();
  EXPECT_FALSE(app.lifeCycle->jobs.job);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(finisher, std::this_thread::get_id());  // the finishing function runs on the interface thread
  EXPECT_FALSE(secondRan);
  EXPECT_TRUE(a.boxes.empty());
  EXPECT_TRUE(app.shell.status.text.empty());
  EXPECT_FALSE(app.lifeCycle->NeedsFrames());
}

TEST(AppJobs, ACancelledJobShowsCancelledAndLeavesTheDocumentAlone) {
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  JobsApp a;
  App& app = a.app;
  Session* session = app.AddSession(MakeDocument(SystemProfile{}, StandardScreenMode()));
  app.NewView(session);
  const std::vector<uint8_t> before = session->document->layers[0].pixels;
  // The work ignores the stop and completes; its result must still not land.
  app.StartJob("Painting", [&, go, id = session->id](Progress& progress) -> Finish {
    go.wait();
    progress.Report(1.0);
    return [&app, id] {
      for (auto& s : app.workspace.sessions)
        if (s->id == id) s->document->layers[0].pixels.assign(s->document->layers[0].pixels.size(), 7);
    };
  });
  app.lifeCycle->jobs.AskStop();  // the Cancel button, or Escape
  const JobWindowContent c = app.lifeCycle->jobs.Content(0);
  EXPECT_EQ(c.button, "Stopping...");
  EXPECT_FALSE(c.buttonEnabled);
  EXPECT_FALSE(app.lifeCycle->jobs.FinishJob(app));  // "Stopping..." until the work ends
  release.set_value();
  a.FinishWhenEnded();
  EXPECT_FALSE(app.lifeCycle->jobs.job);
  EXPECT_EQ(app.shell.status.text, "Cancelled.");
  EXPECT_EQ(session->document->layers[0].pixels, before);
  EXPECT_TRUE(a.boxes.empty());
}

TEST(AppJobs, FailuresInTheWorkReachTheUser) {
  JobsApp a;
  App& app = a.app;
  app.StartJob("Making the tile set from x", [](Progress&) -> Finish { throw std::bad_alloc(); });
  a.FinishWhenEnded();
  ASSERT_EQ(a.boxes.size(), 1u);
  EXPECT_EQ(a.boxes[0].kind, App::MessageKind::Warning);
  EXPECT_EQ(a.boxes[0].caption, "Out of memory");
  EXPECT_EQ(a.boxes[0].text, "There wasn't enough memory for that. Try a smaller picture or bigger tiles.");

  app.StartJob("Saving x.pdf", [](Progress&) -> Finish { throw std::runtime_error(std::string(5000, 'e')); });
  a.FinishWhenEnded();
  ASSERT_EQ(a.boxes.size(), 2u);
  EXPECT_EQ(a.boxes[1].caption, "Saving x.pdf");
  EXPECT_EQ(a.boxes[1].text.rfind("The work stopped on an error Quorel didn't expect: eee", 0), 0u);
  EXPECT_LT(a.boxes[1].text.size(), 300u);  // the error's own text is cut short

  // A task's failures go to the status line when its owner runs the finishing function.
  std::unique_ptr<BgTask> task = app.StartBackground([](Progress&) -> Finish { throw std::bad_alloc(); }, 3);
  ASSERT_TRUE(task);
  EXPECT_EQ(task->tag, 3u);
  ASSERT_TRUE(Eventually([&] { return task->IsReady(); }));
  Finish finish = task->result.get();
  ASSERT_TRUE(finish);
  finish();
  EXPECT_EQ(app.shell.status.text, "Out of memory for the preview.");
  EXPECT_EQ(a.boxes.size(), 2u);
}

TEST(AppJobs, APreviewAskedForTwiceShowsOnlyTheSecondResult) {
  std::promise<void> releaseFirst;
  std::shared_future<void> firstGo = releaseFirst.get_future().share();
  JobsApp a;
  App& app = a.app;
  std::string shown;
  auto preview = [&shown](std::string result, std::shared_future<void> go) {
    return [&shown, result, go](Progress& progress) -> Finish {
      go.wait();
      progress.Report(1.0);
      return [&shown, result] { shown = result; };
    };
  };
  std::promise<void> now;
  now.set_value();
  // The owner's frame: a newer request gives the running task up and starts another.
  std::unique_ptr<BgTask> running = app.StartBackground(preview("first", firstGo), 1);
  ASSERT_TRUE(running);
  Progress* firstProgress = running->progress.get();
  app.RetireBackground(std::move(running));
  running = app.StartBackground(preview("second", now.get_future().share()), 2);
  ASSERT_EQ(app.lifeCycle->jobs.retiredTasks.size(), 1u);
  EXPECT_TRUE(firstProgress->StopAsked());
  EXPECT_TRUE(app.lifeCycle->NeedsFrames());
  app.lifeCycle->jobs.DropEndedTasks();
  EXPECT_EQ(app.lifeCycle->jobs.retiredTasks.size(), 1u);  // kept while its work runs: destroying it would wait

  // The owner polls its task: ready and still its request, so it shows it.
  ASSERT_TRUE(Eventually([&] { return running->IsReady(); }));
  ASSERT_EQ(running->tag, 2u);
  Finish finish = running->result.get();
  running.reset();
  finish();
  EXPECT_EQ(shown, "second");

  releaseFirst.set_value();
  ASSERT_TRUE(Eventually([&] { return app.lifeCycle->jobs.retiredTasks[0]->IsReady(); }));
  app.lifeCycle->jobs.DropEndedTasks();
  EXPECT_TRUE(app.lifeCycle->jobs.retiredTasks.empty());
  EXPECT_EQ(shown, "second");  // the given-up task's result is never shown
  EXPECT_FALSE(app.lifeCycle->NeedsFrames());
}

TEST(AppJobs, ShutdownStopsTheWorkStillRunning) {
  JobsApp a;
  App& app = a.app;
  bool finished = false;
  app.StartJob("Forever", [&finished](Progress& progress) -> Finish {
    while (progress.Report(0.5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return [&finished] { finished = true; };
  });
  app.RetireBackground(app.StartBackground([](Progress& progress) -> Finish {
    while (progress.Report(0.5)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
  }, 9));
  app.Shutdown();
  EXPECT_FALSE(app.lifeCycle->jobs.job);
  EXPECT_TRUE(app.lifeCycle->jobs.retiredTasks.empty());
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace qrl
