// Copper edits as undo steps on an App without a window: what the Copper
// window's buttons hand to PaletteModule::EditCopper.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "app/palettes/copper_window.h"

namespace qrl {
namespace {

// The window's steps run the copper commands: every command group registered.
struct CopperEdits : ::testing::Test, testing::HeadlessApp {
  CopperEdits() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::BlankPicture(16, 200);
    picture->copper.on = true;
    Open(std::move(picture));
  }
  std::vector<std::string> Labels() const { return UndoLabels(); }
};

TEST_F(CopperEdits, EachEditIsOneStepAndRunsOfOneEditJoin) {
  CopperWindow& w = app.palettes->copperWindow;
  w.line = 10;
  w.colourIndex = 5;
  // "Add" twice with the same fields: one change, and no second step.
  for (int i = 0; i < 2; ++i) {
    CopperList list = head().copper;
    list.changes.push_back(w.NewChange());
    app.palettes->EditCopper(*session, "Add copper change", list);
  }
  EXPECT_EQ(head().copper.changes.size(), 1u);
  // On, off: two steps that do not join.
  for (bool on : {false, true}) {
    CopperList list = head().copper;
    list.on = on;
    app.palettes->EditCopper(*session, on ? "Copper on" : "Copper off", list);
  }
  // Dragging the limit from 0 to 5: one step.
  for (int32_t limit = 1; limit <= 5; ++limit) {
    CopperList list = head().copper;
    list.maxPerLine = limit;
    app.palettes->EditCopper(*session, "Copper limit", list);
  }
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Add copper change", "Copper off", "Copper on", "Copper limit"}));
  EXPECT_EQ(head().copper.maxPerLine, 5);
  // Undo puts each list back whole and marks the document changed.
  head().changed = false;
  ASSERT_TRUE(session->undo.Undo());
  EXPECT_EQ(head().copper.maxPerLine, 0);
  EXPECT_TRUE(head().changed);
  ASSERT_TRUE(session->undo.Undo());
  ASSERT_TRUE(session->undo.Undo());
  ASSERT_TRUE(session->undo.Undo());
  EXPECT_TRUE(head().copper.changes.empty());
  ASSERT_TRUE(session->undo.Redo());
  EXPECT_EQ(head().copper.changes, (std::vector<CopperChange>{CopperChange::ColourChange(10, 5, {255, 255, 255})}));
}

TEST_F(CopperEdits, TheAddRowMakesEachKindAndSortingDropsWhatCannotBe) {
  CopperWindow& w = app.palettes->copperWindow;
  w.line = 3;
  w.layer = 1;
  w.scroll = -6;
  const CopperChange expected[] = {
      CopperChange::ColourChange(3, 1, {255, 255, 255}),
      CopperChange::LayerChange(3, CopperKind::ScrollAcross, 1, -6),
      CopperChange::LayerChange(3, CopperKind::ScrollDown, 1, -6),
      CopperChange::LayerChange(3, CopperKind::Hide, 1, 1),
      CopperChange::LayerChange(3, CopperKind::Hide, 1, 0),
  };
  for (int32_t kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kind);
    w.kind = kind;
    EXPECT_EQ(w.NewChange(), expected[kind]);
  }
  // A list of changes the sort drops makes no step at all.
  CopperList bad = head().copper;
  bad.changes.push_back(CopperChange::ColourChange(-1, 1, {}));
  bad.changes.push_back(CopperChange::ColourChange(4, 256, {}));
  app.palettes->EditCopper(*session, "Add copper change", bad);
  EXPECT_TRUE(session->undo.UndoList().empty());
}

// The window's steps, as its buttons and rows call them.
TEST_F(CopperEdits, TheWindowStepsMakeOneStepEach) {
  CopperWindow& w = app.palettes->copperWindow;
  w.line = 10;
  w.colourIndex = 5;
  w.AddChange(*app.palettes, *session);
  w.ShowCopper(*app.palettes, *session, false);
  w.gradientFrom = 20;
  w.gradientTo = 29;
  w.gradientEvery = 1;
  w.snapToMachine = false;
  w.MakeGradient(*app.palettes, *session);
  const auto within = [&](int32_t from, int32_t to, CopperKind kind) {
    return std::count_if(head().copper.changes.begin(), head().copper.changes.end(), [&](const CopperChange& c) {
      return c.line >= from && c.line <= to && c.kind == kind;
    });
  };
  EXPECT_EQ(within(20, 29, CopperKind::Colour), 10);
  w.waveFrom = 40;
  w.waveTo = 49;
  w.waveAcross = true;
  w.MakeWave(*app.palettes, *session);
  EXPECT_GT(within(40, 49, CopperKind::ScrollAcross), 0);
  w.SetLimit(*app.palettes, *session, 3);
  EXPECT_EQ(head().copper.maxPerLine, 3);
  EXPECT_FALSE(head().copper.on);
  EXPECT_EQ(head().copper.changes.front(), CopperChange::ColourChange(10, 5, {255, 255, 255}));
  w.ClearAll(*app.palettes, *session);
  EXPECT_TRUE(head().copper.changes.empty());
  w.ClearAll(*app.palettes, *session);  // nothing to clear: no step
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Add copper change", "Copper off", "Copper gradient", "Copper wave",
                                                "Copper limit", "Clear the copper"}));
}

TEST_F(CopperEdits, ARowDragFollowsOnTheCanvasAndEndsAsOneStep) {
  CopperWindow& w = app.palettes->copperWindow;
  w.line = 10;
  w.AddChange(*app.palettes, *session);
  const CopperList before = head().copper;
  // Three frames of a drag on the row's line: the canvas follows, no step yet.
  for (int32_t line = 11; line <= 13; ++line) {
    CopperRowEdits rows;
    rows.edited = head().copper;
    rows.edited.changes[0].line = line;
    rows.changed = rows.anyActive = true;
    w.ApplyRowEdits(*app.palettes, *session, rows);
    EXPECT_EQ(head().copper.changes[0].line, line);
    EXPECT_EQ(session->undo.UndoList().size(), 1u);
  }
  ASSERT_TRUE(w.kept.has_value());
  // The release without a further change makes the drag's one step.
  CopperRowEdits released;
  released.edited = head().copper;
  w.ApplyRowEdits(*app.palettes, *session, released);
  EXPECT_FALSE(w.kept.has_value());
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Add copper change", "Edit copper change"}));
  EXPECT_EQ(head().copper.changes[0].line, 13);
  ASSERT_TRUE(session->undo.Undo());
  EXPECT_EQ(head().copper, before);
  ASSERT_TRUE(session->undo.Redo());
  // A row's remove button: one step; a row number past the list: nothing.
  CopperRowEdits remove;
  remove.edited = head().copper;
  remove.removeAt = 5;
  w.ApplyRowEdits(*app.palettes, *session, remove);
  EXPECT_EQ(head().copper.changes.size(), 1u);
  remove.removeAt = 0;
  w.ApplyRowEdits(*app.palettes, *session, remove);
  EXPECT_TRUE(head().copper.changes.empty());
  EXPECT_EQ(Labels().back(), "Remove copper change");
}

TEST_F(CopperEdits, AHundredThousandChangesAreKeptWhole) {
  CopperList list;
  for (int32_t y = 0; y < 100000; ++y)
    list.changes.push_back(CopperChange::ColourChange(y, 1 + y % 3, {uint8_t(y), 0, uint8_t(y >> 8)}));
  app.palettes->EditCopper(*session, "Copper gradient", list);
  ASSERT_EQ(head().copper.changes.size(), 100000u);
  EXPECT_EQ(head().copper.changes.back().line, 99999);
  EXPECT_EQ(CopperLineCount(head().copper), 100000);
  // Saving refuses with a sentence rather than merging the lines below 65,536.
  EXPECT_NE(CopperSaveRefusal(head().copper), "");
}

}  // namespace
}  // namespace qrl
