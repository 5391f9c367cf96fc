// Going to any step of a canvas's history and branching from it, on the App
// without a window; the History window's texts.
#include "app/canvases/history_steps.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/project_file.h"
#include "document/tests/test_pictures.h"
#include "app/canvases/canvas_module.h"

namespace qrl {
namespace {

// Checks the age, clock and size texts at the borders between units, then drives GoToHistoryStep
// and BranchFromHistoryStep on an App without a window. The step tests compare whole project files
// or flattened pictures, so a step that restores only part of a picture shows up. Both build on
// HistoryFixture, which opens a small palette picture and runs command lines on it, each of them
// leaving one undo step.
TEST(HistoryTexts, AgesAndSizesReadAsTheWindowShowsThem) {
  const double now = 1.7e9;
  const struct {
    double ago;
    const char* want;
  } ages[] = {{9.5, "just now"},      {0, "just now"},          {-30, "just now"},
              {10, "10 s ago"},       {59, "59 s ago"},         {60, "1 min ago"},
              {3599, "59 min ago"},   {3660, "1 h 01 min ago"}, {86399, "23 h 59 min ago"},
              {86400, "1 days ago"},  {3 * 86400 + 5, "3 days ago"}};
  for (const auto& c : ages) {
    SCOPED_TRACE(c.ago);
    EXPECT_EQ(DescribeAge(now - c.ago, now), c.want);
  }
  // 1048575 bytes is one short of the MB range, and its 1023.999 KB rounds up to "1024.0 KB". MB
  // is the largest unit, however big the count.
  const struct {
    uint64_t n;
    const char* want;
  } sizes[] = {{0, "0 bytes"},       {1023, "1023 bytes"},   {1024, "1.0 KB"},   {1536, "1.5 KB"},
               {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {uint64_t(5) << 40, "5242880.0 MB"}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(DescribeBytes(c.n), c.want);
  }
  // The hour depends on the local time zone, so only the length and a colon's place are checked.
  EXPECT_EQ(DescribeClock(now).size(), 8u);
  EXPECT_EQ(DescribeClock(now)[2], ':');
}

struct HistoryFixture : testing::HeadlessApp {
  HistoryFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(70, 9, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}));
  }
  Document& Doc() { return doc(); }
  // Stands for the document's whole state: two states count as equal here when their project files
  // have the same bytes.
  std::vector<uint8_t> Bytes() {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(WriteProject(Doc(), out, error)) << error;
    return out;
  }
  // A failed ASSERT_TRUE leaves only Run, not the test that called it; the line is printed to tell
  // which command was refused.
  void Run(const std::string& line) { ASSERT_TRUE(app.RunCommandLine(line).ok) << line; }
};

TEST(HistorySteps, GoingToAnyStepAndBackGivesThatStepsBytes) {
  HistoryFixture f;
  // at[k] is the file after k steps and at[0] the untouched picture, so there is one entry more
  // than there are steps.
  std::vector<std::vector<uint8_t>> at{f.Bytes()};
  const char* steps[] = {"draw.pixel x=1 y=1 colour=1", "frame.add",         "draw.pixel x=66 y=8 colour=2",
                         "layer.add",                   "frame.duration ms=40", "draw.pixel x=3 y=0 colour=3",
                         "frame.add copy=false",        "frame.delete"};
  for (const char* line : steps) {
    f.Run(line);
    at.push_back(f.Bytes());
  }
  ASSERT_EQ(f.session->undo.UndoList().size(), std::size(steps));
  const size_t last = std::size(steps);
  // The jumps go forwards and backwards, near and far, and reach both ends twice.
  for (size_t k : {size_t(0), size_t(3), size_t(7), size_t(1), last, size_t(5), size_t(0), last}) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(f.app.canvases->GoToHistoryStep(*f.session, int64_t(k)));
    EXPECT_EQ(f.Bytes(), at[k]);
  }
  f.app.canvases->GoToHistoryStep(*f.session, 0);
  EXPECT_EQ(f.app.shell.status.text, "Back to the start of the history (undo again with Ctrl+Y).");
  f.app.canvases->GoToHistoryStep(*f.session, 2);
  EXPECT_EQ(f.app.shell.status.text, "At step 2 of 8: New frame (copy).");
  // Past the end every step is redone, and the answer says the step was not reached.
  EXPECT_FALSE(f.app.canvases->GoToHistoryStep(*f.session, 12));
  EXPECT_EQ(f.app.shell.status.text, "At step 8 of 8: Delete frame.");
  // While a stroke is held nothing moves.
  f.app.strokes->tools.strokeActive = true;
  EXPECT_FALSE(f.app.canvases->GoToHistoryStep(*f.session, 1));
  // All eight steps are still applied, so the refusal came before anything moved.
  EXPECT_EQ(f.session->undo.UndoList().size(), last);
}

TEST(HistorySteps, ABranchIsTheStepsPictureAsANewChangedCanvasAndTheSourceStaysPut) {
  HistoryFixture f;
  f.session->name = "Untitled 2";
  std::vector<std::vector<uint8_t>> shown;
  // shown[x] is the picture after x + 1 steps, as the start isn't kept; step 3 is therefore
  // shown[2] below.
  for (int x = 0; x < 6; ++x) {
    f.Run("draw.pixel x=" + std::to_string(x) + " y=2 colour=2");
    shown.push_back(f.Doc().FlattenCurrentFrame(~0u));
  }
  // Standing at step 5 of 6 leaves one step to redo, so a branch that came back to the end instead
  // of to where it started would be caught.
  ASSERT_TRUE(f.app.canvases->GoToHistoryStep(*f.session, 5));
  const std::vector<uint8_t> before = f.Bytes();
  ASSERT_TRUE(f.app.canvases->BranchFromHistoryStep(*f.session, 3));
  EXPECT_EQ(f.Bytes(), before);
  EXPECT_EQ(f.session->undo.UndoList().size(), 5u);
  Session* branch = f.app.ActiveSession();
  ASSERT_NE(branch, f.session);
  EXPECT_EQ(branch->name, "Untitled 2 at step 3");
  EXPECT_TRUE(branch->Head().changed);
  EXPECT_TRUE(branch->undo.UndoList().empty());
  EXPECT_EQ(branch->document->FlattenCurrentFrame(~0u), shown[2]);
  EXPECT_EQ(f.app.shell.status.text,
            "Opened \"Untitled 2 at step 3\": the picture as it was then, as a new picture. The original and its "
            "history are as they were.");
  // A picture from a file is named after the file.
  f.Doc().path = "/tmp/walk.qrl";
  ASSERT_TRUE(f.app.canvases->BranchFromHistoryStep(*f.session, 1));
  EXPECT_EQ(f.app.ActiveSession()->name, "walk.qrl at step 1");
  f.session->SetKind(MapContent());
  // The kind is checked before the document, so the status gives the map's own reason.
  EXPECT_FALSE(f.app.canvases->BranchFromHistoryStep(*f.session, 1));
  EXPECT_EQ(f.app.shell.status.text, "Branching works on pictures (a map's history stays with the map).");
}

}  // namespace
}  // namespace qrl
