// The window's own message boxes without a window: the queue, its keys, and
// the questions that wait for their answer (closing a changed canvas,
// closing the program) while nothing blocks.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/file_type.h"
#include "app/message_boxes.h"

namespace qrl {
namespace {

TEST(MessageBoxes, ShowOneAtATimeAndRunAnswersBetweenFrames) {
  MessageBoxes boxes;
  std::vector<std::string> log;
  boxes.Show(MessageKind::Warning, "Could not save", "The disk is full.");
  boxes.Ask("Quorel", "Save changes?", [&log](MessageAnswer a) { log.push_back("first " + std::to_string(int(a))); },
            "close 1");
  boxes.Ask("Quorel", "Save changes?", [&log](MessageAnswer) { log.push_back("twice"); }, "close 1");
  EXPECT_EQ(boxes.Count(), 2u);  // the same question is not queued twice
  ASSERT_NE(boxes.Shown(), nullptr);
  EXPECT_EQ(boxes.Shown()->caption, "Could not save");
  EXPECT_TRUE(boxes.TakeNewlyShown());
  EXPECT_FALSE(boxes.TakeNewlyShown());

  // A notice: Y and N do nothing, Escape is its OK.
  EXPECT_FALSE(boxes.Press(MessageBoxes::Key::Y));
  EXPECT_TRUE(boxes.Press(MessageBoxes::Key::Escape));
  ASSERT_NE(boxes.Shown(), nullptr);
  EXPECT_TRUE(boxes.Shown()->question);
  EXPECT_TRUE(boxes.TakeNewlyShown());

  struct Case {
    MessageBoxes::Key key;
    MessageAnswer answer;
  };
  for (const Case c : {Case{MessageBoxes::Key::Enter, MessageAnswer::Yes}, Case{MessageBoxes::Key::N, MessageAnswer::No},
                       Case{MessageBoxes::Key::Y, MessageAnswer::Yes},
                       Case{MessageBoxes::Key::Escape, MessageAnswer::Cancel}}) {
    SCOPED_TRACE(int(c.key));
    MessageBoxes q;
    std::optional<MessageAnswer> got;
    q.Ask("Quorel", "Save?", [&got](MessageAnswer a) { got = a; });
    EXPECT_TRUE(q.Press(c.key));
    EXPECT_FALSE(got.has_value());  // not inside the frame that took the key
    EXPECT_TRUE(q.AnswersWaiting());
    q.RunAnswers();
    EXPECT_EQ(got, c.answer);
    EXPECT_FALSE(q.Open());
  }

  boxes.Answer(MessageAnswer::No);
  EXPECT_TRUE(log.empty());
  boxes.RunAnswers();
  EXPECT_EQ(log, std::vector<std::string>{"first 1"});
  EXPECT_FALSE(boxes.Press(MessageBoxes::Key::Enter));  // nothing left to answer
}

App::HeadlessOptions NoUserFilesBoxes() {
  App::HeadlessOptions options;
  options.loadSettings = false;
  return options;
}

// The window's box: questions are queued, nothing waits, and the answer acts.
struct InWindow {
  App app;
  InWindow() {
    app.InitHeadless(NoUserFilesBoxes());
    app.shell.hooks.askYesNoCancel = nullptr;
    app.shell.hooks.saveFileDialog = nullptr;  // a save that needs a name fails
    app.shell.hooks.showMessage = [this](App::MessageKind kind, const std::string& caption, const std::string& text) {
      app.shell.messageBoxes.Show(kind, caption, text);
    };
  }
  ~InWindow() { app.Shutdown(); }
  void Answer(MessageAnswer answer) {
    ASSERT_TRUE(app.shell.messageBoxes.Open());
    app.shell.messageBoxes.Answer(answer);
    app.shell.messageBoxes.RunAnswers();
  }
};

TEST(MessageBoxes, ClosingAChangedCanvasWaitsForTheAnswer) {
  for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::No, MessageAnswer::Yes}) {
    SCOPED_TRACE(int(answer));
    InWindow w;
    ASSERT_EQ(w.app.workspace.views.size(), 1u);
    w.app.workspace.sessions[0]->Head().changed = true;
    View* view = w.app.workspace.views[0].get();
    w.app.CloseView(view);
    w.app.CloseView(view);  // a second close while the question waits asks nothing more
    ASSERT_EQ(w.app.shell.messageBoxes.Count(), 1u);
    EXPECT_EQ(w.app.shell.messageBoxes.Shown()->text, "Save changes to Untitled 1 before closing it?");
    EXPECT_EQ(w.app.workspace.views.size(), 1u);  // still open while the box is
    w.Answer(answer);
    // No closes it unsaved; Yes tries to save, which needs a name here and
    // fails, so the canvas stays; Cancel keeps it.
    EXPECT_EQ(w.app.workspace.views.size(), answer == MessageAnswer::No ? 0u : 1u);
    EXPECT_EQ(w.app.workspace.sessions.size(), answer == MessageAnswer::No ? 0u : 1u);
  }
}

TEST(MessageBoxes, ClosingTheProgramAsksEachChangedCanvasInTurn) {
  InWindow w;
  w.app.NewView(w.app.AddSession(std::make_unique<Document>(*w.app.workspace.sessions[0]->document)));
  w.app.NewView(w.app.AddSession(std::make_unique<Document>(*w.app.workspace.sessions[0]->document)));
  w.app.workspace.sessions[0]->Head().changed = true;
  w.app.workspace.sessions[2]->Head().changed = true;
  std::optional<bool> closes;
  w.app.canvases->AskSaveAll([&closes](bool mayClose) { closes = mayClose; });
  EXPECT_EQ(w.app.shell.messageBoxes.Count(), 1u);  // one question at a time
  EXPECT_FALSE(closes.has_value());
  w.Answer(MessageAnswer::No);
  ASSERT_EQ(w.app.shell.messageBoxes.Count(), 1u);
  EXPECT_EQ(w.app.shell.messageBoxes.Shown()->text, "Save changes to " + w.app.workspace.sessions[2]->DisplayName() +
                                                  " before closing it?");
  EXPECT_FALSE(closes.has_value());
  w.Answer(MessageAnswer::No);
  EXPECT_EQ(closes, true);

  closes.reset();
  w.app.canvases->AskSaveAll([&closes](bool mayClose) { closes = mayClose; });
  w.Answer(MessageAnswer::Cancel);
  EXPECT_EQ(closes, false);
  EXPECT_FALSE(w.app.shell.messageBoxes.Open());
  EXPECT_EQ(w.app.workspace.sessions.size(), 3u);
}

}  // namespace
}  // namespace qrl
