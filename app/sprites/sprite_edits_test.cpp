// Sprite edits as undo steps on an App without a window: what the sprite
// windows hand to SpriteModule::EditSprites, the frames of a widget followed by
// SpriteModule::TrackSpriteEdit, and the chosen sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/tests/headless_app.h"
#include "app/sprites/sprite_module.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A picture with two sprites: "Hero" with two cels, an animation of two steps
// and a pose; "Coin" with one cel.
SpriteSet TwoSprites() {
  SpriteSet set;
  Sprite& hero = set.AddSprite();
  hero.name = "Hero";
  hero.originX = 8;
  hero.originY = 15;
  hero.cels.push_back(Cel{});
  Cel second;
  second.x = 16;
  hero.cels.push_back(second);
  AnimationStep longer;
  longer.cel = 1;
  longer.frames = 4;
  hero.animations[0].steps = {AnimationStep{}, longer};
  hero.AddPose().pieces.push_back(PosePiece{1, -8, -8});
  Sprite& coin = set.AddSprite();
  coin.name = "Coin";
  coin.cels.push_back(Cel{});
  return set;
}

struct SpriteEdits : ::testing::Test, testing::HeadlessApp {
  TrackedWidget widget;  // what the widget drawn last did in this frame

  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::BlankPicture(64, 32);
    picture->sprites = TwoSprites();
    Open(std::move(picture));
    head().changed = false;
    app.sprites->edits.lastWidget = [this] { return widget; };
  }

  // One frame of a tracked widget: it writes into the set (when `write` is
  // given), then reports its status to TrackSpriteEdit.
  template <class Write>
  void WidgetFrame(const std::string& label, bool activated, bool released, Write write) {
    write(doc().sprites);
    widget = {activated, released};
    app.sprites->TrackSpriteEdit(label);
    widget = {};
  }
  void WidgetFrame(const std::string& label, bool activated, bool released) {
    WidgetFrame(label, activated, released, [](SpriteSet&) {});
  }
};

TEST_F(SpriteEdits, EachEditIsOneStepWithItsLabelAndUndoRestoresTheWholeSet) {
  const SpriteSet start = doc().sprites;
  app.sprites->EditSprites("New sprite", [](SpriteSet& set) { set.AddSprite(); });
  // The change is in place as soon as the call returns.
  ASSERT_EQ(doc().sprites.sprites.size(), 3u);
  EXPECT_EQ(doc().sprites.sprites[2].name, "Sprite 3");
  EXPECT_TRUE(head().changed);
  const SpriteSet afterNew = doc().sprites;
  // Two edits of the same label stay two steps.
  app.sprites->EditSprites("Remove cel", [](SpriteSet& set) { set.sprites[0].RemoveCel(0); });
  app.sprites->EditSprites("Remove cel", [](SpriteSet& set) { set.sprites[0].RemoveCel(0); });
  // The frame rate and the machine are part of the set too.
  app.sprites->EditSprites("Sprite hardware", [](SpriteSet& set) {
    set.hardware = "Commodore 64";
    set.frameRate = 60;
  });
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"New sprite", "Remove cel", "Remove cel", "Sprite hardware"}));
  const SpriteSet end = doc().sprites;
  EXPECT_TRUE(end.sprites[0].cels.empty());

  head().changed = false;
  ASSERT_TRUE(undo().Undo());
  EXPECT_TRUE(head().changed);
  EXPECT_EQ(doc().sprites.hardware, "");
  EXPECT_EQ(doc().sprites.frameRate, 50);
  ASSERT_TRUE(undo().Undo());
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, afterNew);
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, start);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(undo().Redo());
  EXPECT_EQ(doc().sprites, end);
}

TEST_F(SpriteEdits, AnEditThatChangesNothingMakesNoStep) {
  // A checkbox set to the value it has, an edit addressing a cel that does not
  // exist, and a change undone inside the same edit.
  app.sprites->EditSprites("Flip piece", [](SpriteSet& set) { set.sprites[0].poses[0].pieces[0].flipX = false; });
  app.sprites->EditSprites("Remove cel", [](SpriteSet& set) { set.sprites[1].RemoveCel(5); });
  app.sprites->EditSprites("Move origin", [](SpriteSet& set) {
    set.sprites[0].originX += 3;
    set.sprites[0].originX -= 3;
  });
  EXPECT_TRUE(UndoLabels().empty());
  EXPECT_FALSE(head().changed);
  EXPECT_EQ(undo().ChangeCounter(), 0u);
}

TEST_F(SpriteEdits, UndoingASplitTakesBackEveryNewCelAndPoseAtOnce) {
  const SpriteSet start = doc().sprites;
  // What a split of cel 0 into two pieces does: two new cels, a new pose made
  // of them, and every step that showed cel 0 showing the pose instead.
  app.sprites->EditSprites("Split into pieces", [](SpriteSet& set) {
    Sprite& hero = set.sprites[0];
    for (int32_t x : {0, 8}) {
      Cel& piece = hero.cels.emplace_back();
      piece.x = x;
      piece.w = 8;
    }
    Pose& pose = hero.AddPose();
    pose.pieces = {PosePiece{2, -8, -15}, PosePiece{3, 0, -15}};
    hero.ShowPoseForCel(0, 1);
  });
  ASSERT_EQ(doc().sprites.sprites[0].animations[0].steps[0].pose, 1);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Split into pieces"});
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, start);
  EXPECT_EQ(doc().sprites.sprites[0].animations[0].steps[0].pose, -1);
}

TEST_F(SpriteEdits, StepsGoOntoTheActiveCanvasOnly) {
  Session* first = session;
  View* firstView = view;
  Open(testing::BlankPicture(16, 16));
  Session* second = session;
  app.sprites->EditSprites("New sprite", [](SpriteSet& set) { set.AddSprite(); });
  EXPECT_EQ(second->document->sprites.sprites.size(), 1u);
  EXPECT_TRUE(first->undo.UndoList().empty());
  EXPECT_EQ(first->document->sprites, TwoSprites());
  app.workspace.activeView = firstView;
  app.sprites->EditSprites("Delete sprite", [](SpriteSet& set) { set.sprites.pop_back(); });
  EXPECT_EQ(first->document->sprites.sprites.size(), 1u);
  EXPECT_EQ(first->undo.UndoList().size(), 1u);
  EXPECT_EQ(second->undo.UndoList().size(), 1u);
}

TEST_F(SpriteEdits, WithoutAnActiveViewNothingRuns) {
  app.workspace.activeView = nullptr;
  bool ran = false;
  app.sprites->EditSprites("New sprite", [&](SpriteSet& set) {
    ran = true;
    set.AddSprite();
  });
  EXPECT_FALSE(ran);
  app.sprites->edits.chosenSprite = 7;
  EXPECT_EQ(app.sprites->ChosenSprite(), nullptr);
  EXPECT_EQ(app.sprites->edits.chosenSprite, 7);
  WidgetFrame("Rename sprite", true, false, [](SpriteSet& set) { set.sprites[0].name = "X"; });
  WidgetFrame("Rename sprite", false, true);
  EXPECT_TRUE(UndoLabels().empty());
  EXPECT_FALSE(head().changed);
}

TEST_F(SpriteEdits, ChosenSpriteIsClampedIntoTheSprites) {
  app.sprites->EditSprites("New sprite", [](SpriteSet& set) { set.AddSprite(); });
  struct Case {
    int32_t chosen;
    int32_t expected;
  };
  for (const Case& c : {Case{7, 2}, Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-3, 0}}) {
    SCOPED_TRACE(c.chosen);
    app.sprites->edits.chosenSprite = c.chosen;
    Sprite* chosen = app.sprites->ChosenSprite();
    EXPECT_EQ(chosen, &doc().sprites.sprites[size_t(c.expected)]);
    EXPECT_EQ(app.sprites->edits.chosenSprite, c.expected);
  }
  // With no sprites: null, and the index stays for a canvas that has some.
  app.sprites->EditSprites("Delete sprite", [](SpriteSet& set) { set.sprites.clear(); });
  app.sprites->edits.chosenSprite = 7;
  EXPECT_EQ(app.sprites->ChosenSprite(), nullptr);
  EXPECT_EQ(app.sprites->edits.chosenSprite, 7);
}

TEST_F(SpriteEdits, TheStateStartsAsTheWindowsExpect) {
  const SpriteEditState& s = app.sprites->edits;
  EXPECT_EQ(s.chosenSprite + s.chosenAnimation + s.chosenStep + s.chosenCel + s.chosenPose, 0);
  EXPECT_EQ(s.pieceWidth, 8);
  EXPECT_EQ(s.pieceHeight, 8);
  EXPECT_TRUE(s.skipEmptyPieces);
  EXPECT_TRUE(s.reuseMirrored);
  EXPECT_EQ(s.gridCelWidth, 16);
  EXPECT_EQ(s.gridCelHeight, 16);
  EXPECT_TRUE(s.skipEmptyGridCells);
  EXPECT_EQ(s.ninePreviewWidth, 0);
  EXPECT_EQ(s.ninePreviewHeight, 0);
  EXPECT_EQ(s.scene, 0);
  EXPECT_EQ(s.sceneX, 160);
  EXPECT_EQ(s.sceneY, 120);
  EXPECT_EQ(s.exportFormat, 0);
  EXPECT_FALSE(s.openExportDialog);
  EXPECT_EQ(s.snapshot, SpriteSet{});
  EXPECT_EQ(s.celAtlas.texture, 0u);
  EXPECT_TRUE(s.issues.empty());
}

TEST_F(SpriteEdits, TypingANameIsOneStepHoweverManyCharacters) {
  WidgetFrame("Rename sprite", true, false);
  std::string typed = "Hero";
  for (const char c : std::string(" two")) {
    typed += c;
    WidgetFrame("Rename sprite", false, false, [&](SpriteSet& set) { set.sprites[0].name = typed; });
    // The canvas and the other windows see each character at once.
    EXPECT_EQ(doc().sprites.sprites[0].name, typed);
  }
  EXPECT_TRUE(UndoLabels().empty());
  WidgetFrame("Rename sprite", false, true);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Rename sprite"});
  EXPECT_TRUE(head().changed);
  // A few more frames with the widget idle make nothing more.
  for (int i = 0; i < 3; ++i) WidgetFrame("Rename sprite", false, false);
  EXPECT_EQ(UndoLabels().size(), 1u);

  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, TwoSprites());
  ASSERT_TRUE(undo().Redo());
  EXPECT_EQ(doc().sprites.sprites[0].name, "Hero two");
}

TEST_F(SpriteEdits, ADragAwayAndBackMakesNoStep) {
  WidgetFrame("Move origin", true, false);
  for (int32_t x : {9, 12, 10, 8})
    WidgetFrame("Move origin", false, false, [&](SpriteSet& set) { set.sprites[0].originX = x; });
  WidgetFrame("Move origin", false, true);
  EXPECT_TRUE(UndoLabels().empty());
  EXPECT_FALSE(head().changed);
}

TEST_F(SpriteEdits, AReleaseWithoutAnEditMakesNoStep) {
  // The widget reports no edit, so whatever else changed the set is not its step.
  WidgetFrame("Move origin", true, false);
  doc().sprites.sprites[0].originX = 1;
  widget = {false, false};
  app.sprites->TrackSpriteEdit("Move origin");
  EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(SpriteEdits, AWidgetThatChangesInItsFirstFrameIsUndoneToWhereItStarted) {
  // A slider jumps to the clicked value in the frame it becomes active; the
  // step still goes back to the value from before the click.
  for (int i = 0; i < 2; ++i) WidgetFrame("Change piece", false, false);
  WidgetFrame("Change piece", true, false, [](SpriteSet& set) { set.sprites[0].poses[0].pieces[0].cel = 0; });
  WidgetFrame("Change piece", false, true);
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Change piece"});
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites.sprites[0].poses[0].pieces[0].cel, 1);
  EXPECT_EQ(doc().sprites, TwoSprites());

  // The same right after a step of EditSprites and after an undo.
  app.sprites->EditSprites("Flip piece", [](SpriteSet& set) { set.sprites[0].poses[0].pieces[0].flipY = true; });
  const SpriteSet flipped = doc().sprites;
  WidgetFrame("Move piece", true, false, [](SpriteSet& set) { set.sprites[0].poses[0].pieces[0].x = 4; });
  WidgetFrame("Move piece", false, true);
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, flipped);
  ASSERT_TRUE(undo().Undo());
  WidgetFrame("Move piece", false, false);
  WidgetFrame("Move piece", true, true, [](SpriteSet& set) { set.sprites[0].poses[0].pieces[0].y = 4; });
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Move piece"});
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, TwoSprites());
}

TEST_F(SpriteEdits, TwoTrackedWidgetsInOneFrameEachMakeTheirOwnStep) {
  // The name field and the origin drag are both drawn every frame; only the
  // active one changes the set.
  auto frame = [&](bool nameActivated, bool nameReleased, bool dragActivated, bool dragReleased, auto nameWrite,
                   auto dragWrite) {
    WidgetFrame("Rename sprite", nameActivated, nameReleased, nameWrite);
    WidgetFrame("Move origin", dragActivated, dragReleased, dragWrite);
  };
  auto none = [](SpriteSet&) {};
  frame(true, false, false, false, none, none);
  frame(false, false, false, false, [](SpriteSet& set) { set.sprites[1].name = "Gem"; }, none);
  frame(false, true, false, false, none, none);
  frame(false, false, true, false, none, none);
  frame(false, false, false, false, none, [](SpriteSet& set) { set.sprites[1].originY = 5; });
  frame(false, false, false, true, none, none);
  EXPECT_EQ(UndoLabels(), (std::vector<std::string>{"Rename sprite", "Move origin"}));
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites.sprites[1].name, "Gem");
  EXPECT_EQ(doc().sprites.sprites[1].originY, 0);
  ASSERT_TRUE(undo().Undo());
  EXPECT_EQ(doc().sprites, TwoSprites());
}

TEST_F(SpriteEdits, AReleaseOnAnotherCanvasMakesNoStep) {
  WidgetFrame("Rename sprite", true, false, [](SpriteSet&) {});
  Open(testing::BlankPicture(16, 16));
  WidgetFrame("Rename sprite", false, true, [](SpriteSet& set) { set.AddSprite(); });
  EXPECT_TRUE(UndoLabels().empty());
  EXPECT_EQ(doc().sprites.sprites.size(), 1u);
}

TEST_F(SpriteEdits, WithoutTheWindowSideNoWidgetIsEverActive) {
  app.sprites->edits.lastWidget = nullptr;
  doc().sprites.sprites[0].name = "Changed";
  app.sprites->TrackSpriteEdit("Rename sprite");
  EXPECT_TRUE(UndoLabels().empty());
}

}  // namespace
}  // namespace qrl
