// Copper edits as undo steps on an App without a window: what the Copper
// window's buttons hand to App::EditCopper.
#include <gtest/gtest.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

struct CopperEdits : ::testing::Test {
  App app;
  Session* session = nullptr;
  void SetUp() override {
    ASSERT_TRUE(app.InitHeadless(App::HeadlessOptions::Bare()));
    session = app.AddSession(testing::BlankPicture(16, 200));
    session->document->copper.on = true;
    app.NewView(session);
  }
  Document& doc() { return *session->document; }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : session->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

TEST_F(CopperEdits, EachEditIsOneStepAndRunsOfOneEditJoin) {
  CopperWindow& w = app.copperWindow;
  w.line = 10;
  w.colourIndex = 5;
  // "Add" twice with the same fields: one change, and no second step.
  for (int i = 0; i < 2; ++i) {
    CopperList list = doc().copper;
    list.changes.push_back(w.NewChange());
    app.EditCopper(*session, "Add copper change", list);
  }
  EXPECT_EQ(doc().copper.changes.size(), 1u);
  // On, off: two steps that do not join.
  for (bool on : {false, true}) {
    CopperList list = doc().copper;
    list.on = on;
    app.EditCopper(*session, on ? "Copper on" : "Copper off", list);
  }
  // Dragging the limit from 0 to 5: one step.
  for (int32_t limit = 1; limit <= 5; ++limit) {
    CopperList list = doc().copper;
    list.maxPerLine = limit;
    app.EditCopper(*session, "Copper limit", list);
  }
  EXPECT_EQ(Labels(), (std::vector<std::string>{"Add copper change", "Copper off", "Copper on", "Copper limit"}));
  EXPECT_EQ(doc().copper.maxPerLine, 5);
  // Undo puts each list back whole and marks the document changed.
  doc().changed = false;
  ASSERT_TRUE(session->undo.Undo(doc()));
  EXPECT_EQ(doc().copper.maxPerLine, 0);
  EXPECT_TRUE(doc().changed);
  ASSERT_TRUE(session->undo.Undo(doc()));
  ASSERT_TRUE(session->undo.Undo(doc()));
  ASSERT_TRUE(session->undo.Undo(doc()));
  EXPECT_TRUE(doc().copper.changes.empty());
  ASSERT_TRUE(session->undo.Redo(doc()));
  EXPECT_EQ(doc().copper.changes, (std::vector<CopperChange>{CopperChange::ColourChange(10, 5, {255, 255, 255})}));
}

TEST_F(CopperEdits, TheAddRowMakesEachKindAndSortingDropsWhatCannotBe) {
  CopperWindow& w = app.copperWindow;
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
  CopperList bad = doc().copper;
  bad.changes.push_back(CopperChange::ColourChange(-1, 1, {}));
  bad.changes.push_back(CopperChange::ColourChange(4, 256, {}));
  app.EditCopper(*session, "Add copper change", bad);
  EXPECT_TRUE(session->undo.UndoList().empty());
}

TEST_F(CopperEdits, AHundredThousandChangesAreKeptWhole) {
  CopperList list;
  for (int32_t y = 0; y < 100000; ++y)
    list.changes.push_back(CopperChange::ColourChange(y, 1 + y % 3, {uint8_t(y), 0, uint8_t(y >> 8)}));
  app.EditCopper(*session, "Copper gradient", list);
  ASSERT_EQ(doc().copper.changes.size(), 100000u);
  EXPECT_EQ(doc().copper.changes.back().line, 99999);
  EXPECT_EQ(CopperLineCount(doc().copper), 100000);
  // Saving refuses with a sentence rather than merging the lines below 65,536.
  EXPECT_NE(CopperSaveRefusal(doc().copper), "");
}

}  // namespace
}  // namespace qrl
