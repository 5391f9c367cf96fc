#include "document/undo_stack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {

// Puts a stack in a state its own operations never make, so a test can vary
// one condition at a time.
struct UndoStackTestAccess {
  static void AddRedoStep(UndoStack& stack) { stack.redoList.push_back(UndoStack::Record{}); }
  static const UndoStack::Record& Stroke(const UndoStack& stack) { return stack.stroke; }
};

namespace {

std::unique_ptr<Document> MakeUndoDoc(int w = 100, int h = 70) { return testing::BlankPicture(w, h, 16); }

// The function steps of these tests edit one number of the document (the
// palette lock), so that undo and redo can be checked by value.
int32_t& Value(Document& d) { return d.lockedColours; }

void Edit(UndoStack& stack, Document& d, int32_t to, const std::string& key = {},
          const std::string& label = "Edit") {
  const int32_t from = Value(d);
  Value(d) = to;
  stack.Push(label, [from, &d] { Value(d) = from; }, [to, &d] { Value(d) = to; }, key);
}

// Paints the pixels as one stroke on the active layer, through TouchRect as
// the painting tools do.
struct Dab { int32_t x, y; uint8_t colour; };
void Stroke(UndoStack& stack, Document& d, const std::vector<Dab>& dabs, const std::string& label = "Paint") {
  stack.BeginStroke(d, label);
  Layer& layer = d.layers[d.currentLayer];
  for (const Dab& dab : dabs) {
    stack.TouchRect(d, IntRect{dab.x, dab.y, dab.x, dab.y});
    layer.pixels[size_t(dab.y) * d.width + dab.x] = dab.colour;
  }
  stack.EndStroke(d);
}

uint8_t Pixel(const Document& d, int x, int y, int layer = 0) { return d.layers[layer].pixels[size_t(y) * d.width + x]; }

std::vector<std::string> Labels(const std::vector<UndoStack::Record>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(r.label);
  return out;
}

// ---- Merge keys ----

// Each case is a run of operations: "k:<key>" pushes an edit with that key
// ("k:" none), "u" undoes, "s" paints a pixel as a stroke.
TEST(UndoStack, MergeKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> ops;
    size_t steps;
  } cases[] = {
      {"same key joins", {"k:props:", "k:props:", "k:props:"}, 1},
      {"no key never joins", {"k:", "k:"}, 2},
      {"another key between", {"k:props:", "k:obj:", "k:props:"}, 3},
      {"undo between", {"k:props:", "k:props:", "u", "k:props:"}, 1},
      {"undo leaves earlier step alone", {"k:props:", "k:obj:", "u", "k:props:"}, 2},
      {"stroke between", {"k:props:", "s", "k:props:"}, 3},
      {"different keys", {"k:copper:", "k:copper:2"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    int32_t v = 0;
    uint8_t colour = 1;
    for (const std::string& op : c.ops) {
      if (op == "u") stack.Undo();
      else if (op == "s") Stroke(stack, *d, {{1, 1, colour++}});
      else Edit(stack, *d, ++v, op.substr(2));
    }
    EXPECT_EQ(stack.UndoList().size(), c.steps);
    // Undoing everything goes back to the very start, however the steps joined.
    while (stack.Undo()) {}
    EXPECT_EQ(Value(*d), 0);
    EXPECT_EQ(Pixel(*d, 1, 1), 0);
  }
}

TEST(UndoStack, MergedStepUndoesToBeforeTheFirstAndRedoesToAfterTheLast) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 5, "props:", "Properties");
  Edit(stack, *d, 6, "props:", "Other label");
  Edit(stack, *d, 7, "props:");
  ASSERT_EQ(stack.UndoList().size(), 1u);
  EXPECT_EQ(stack.UndoList()[0].label, "Properties");
  EXPECT_EQ(stack.ChangeCounter(), 3u);
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(Value(*d), 0);
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(Value(*d), 7);
}

TEST(UndoStack, DropLastStepTakesBackOnlyAStepOfItsKeyAndLeavesNoRedo) {
  struct Case {
    const char* name;
    std::string lastKey, askedKey;
    bool group, dropped;
  } cases[] = {
      {"its key", "obj:1:0:drag", "obj:1:0:drag", false, true},
      {"another key", "obj:1:0:drag", "obj:1:1:drag", false, false},
      {"no key asked", "", "", false, false},
      {"inside a group", "obj:1:0:drag", "obj:1:0:drag", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    Edit(stack, *d, 3);
    if (c.group) stack.BeginGroup("Group");
    Edit(stack, *d, 4, c.lastKey);
    Edit(stack, *d, 5, c.lastKey);
    const uint64_t counter = stack.ChangeCounter();
    EXPECT_EQ(stack.DropLastStep(c.askedKey), c.dropped);
    EXPECT_EQ(Value(*d), c.dropped ? 3 : 5);
    EXPECT_EQ(stack.UndoList().size(), c.dropped ? 1u : c.lastKey.empty() ? 3u : 2u);
    EXPECT_TRUE(stack.RedoList().empty());
    EXPECT_EQ(stack.ChangeCounter(), counter + (c.dropped ? 1 : 0));
    if (c.dropped) {
      // The next step with the same key starts afresh instead of merging.
      Edit(stack, *d, 6, c.lastKey);
      EXPECT_EQ(stack.UndoList().size(), 2u);
    }
  }
}

TEST(UndoStack, PushWhileAStrokeIsOpenIsDropped) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  bool called = false;
  stack.BeginStroke(*d, "Paint");
  stack.Push("Edit", [&]() { called = true; }, [&]() { called = true; }, "");
  EXPECT_FALSE(stack.Undo());
  EXPECT_FALSE(stack.Redo());
  EXPECT_FALSE(stack.GoTo(0));
  stack.EndStroke(*d);
  EXPECT_TRUE(stack.UndoList().empty());
  EXPECT_EQ(stack.ChangeCounter(), 0u);
  EXPECT_FALSE(called);
}

// ---- Strokes ----

TEST(UndoStack, StrokeUndoAndRedoRestorePixels) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Stroke(stack, *d, {{3, 4, 7}, {99, 69, 9}});
  ASSERT_EQ(stack.UndoList().size(), 1u);
  const UndoStack::Record& step = stack.UndoList()[0];
  EXPECT_TRUE(step.IsStroke());
  EXPECT_EQ(step.layerId, 1);
  EXPECT_EQ(step.frameId, 1);
  EXPECT_EQ(step.layerName, "Background");
  EXPECT_TRUE(step.tileIndex.empty());
  ASSERT_EQ(step.tiles.size(), 2u);  // first-touch order
  EXPECT_EQ(step.tiles[0].column, 0u);
  EXPECT_EQ(step.tiles[0].row, 0u);
  EXPECT_EQ(step.tiles[1].column, 1u);
  EXPECT_EQ(step.tiles[1].row, 1u);
  EXPECT_EQ(step.tiles[1].before.size(), 36u * 6u);  // the picture's last tile is 36 x 6

  d->changed = false;
  d->layers[0].dirty.Clear();
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(Pixel(*d, 3, 4), 0);
  EXPECT_EQ(Pixel(*d, 99, 69), 0);
  EXPECT_TRUE(d->changed);
  EXPECT_EQ(d->layers[0].dirty, (IntRect{0, 0, 99, 69}));
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(Pixel(*d, 3, 4), 7);
  EXPECT_EQ(Pixel(*d, 99, 69), 9);
}

TEST(UndoStack, StrokeThatPaintsAPixelBackRecordsNothingAndKeepsRedo) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1);
  ASSERT_TRUE(stack.Undo());
  const uint64_t counter = stack.ChangeCounter();
  Stroke(stack, *d, {{5, 5, 3}, {5, 5, 0}});
  EXPECT_TRUE(stack.UndoList().empty());
  EXPECT_EQ(stack.RedoList().size(), 1u);
  EXPECT_EQ(stack.ChangeCounter(), counter);
  EXPECT_FALSE(stack.StrokeOpen());
  // Painting a pixel its own colour is no change either.
  Stroke(stack, *d, {{6, 6, 0}});
  EXPECT_TRUE(stack.UndoList().empty());
  EXPECT_EQ(stack.RedoList().size(), 1u);
}

TEST(UndoStack, StrokeOverTwoTilesKeepsOnlyTheChangedOne) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.BeginStroke(*d, "Line");
  stack.TouchRect(*d, IntRect{60, 10, 70, 10});  // tiles (0, 0) and (1, 0)
  d->layers[0].pixels[10 * 100 + 65] = 4;
  stack.EndStroke(*d);
  ASSERT_EQ(stack.UndoList().size(), 1u);
  ASSERT_EQ(stack.UndoList()[0].tiles.size(), 1u);
  EXPECT_EQ(stack.UndoList()[0].tiles[0].column, 1u);
}

TEST(UndoStack, TouchRectClipsToThePictureAndNeedsAnOpenStroke) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.TouchRect(*d, IntRect{0, 0, 5, 5});
  EXPECT_TRUE(UndoStackTestAccess::Stroke(stack).tiles.empty());
  stack.BeginStroke(*d, "Paint");
  stack.TouchRect(*d, IntRect{-50, -50, -1, -1});
  stack.TouchRect(*d, IntRect{100, 0, 300, 10});
  stack.TouchRect(*d, IntRect{});
  EXPECT_TRUE(UndoStackTestAccess::Stroke(stack).tiles.empty());
  stack.TouchRect(*d, IntRect{-10, -10, 200, 200});
  EXPECT_EQ(UndoStackTestAccess::Stroke(stack).tiles.size(), 4u);
  stack.TouchRect(*d, IntRect{0, 0, 99, 69});
  EXPECT_EQ(UndoStackTestAccess::Stroke(stack).tiles.size(), 4u);
  stack.CancelStroke();
}

// A whole layer's tiles at once (a filter's result), read over the workers:
// every tile's bytes before and after are its own, whatever thread read them.
TEST(UndoStack, TouchTilesKeepsEachListedTileOnceAndPassesOverOthers) {
  auto d = MakeUndoDoc(1100, 700);  // 18 x 11 tiles, the last column and row partial
  std::vector<uint8_t>& pixels = d->layers[0].pixels;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 13);
  const std::vector<uint8_t> before = pixels;
  std::vector<std::pair<int32_t, int32_t>> tiles = {{-1, 0}, {18, 0}, {0, 11}, {0, -1}};
  for (int32_t ty = 0; ty < 11; ++ty)
    for (int32_t tx = 0; tx < 18; ++tx) tiles.emplace_back(tx, ty);
  tiles.emplace_back(3, 4);  // twice
  UndoStack stack;
  stack.TouchTiles(*d, tiles);  // no stroke open
  EXPECT_TRUE(UndoStackTestAccess::Stroke(stack).tiles.empty());
  stack.BeginStroke(*d, "Invert");
  stack.TouchTiles(*d, tiles);
  EXPECT_EQ(UndoStackTestAccess::Stroke(stack).tiles.size(), 198u);
  // Every pixel changes but those of tile (5, 2).
  for (int32_t y = 0; y < 700; ++y)
    for (int32_t x = 0; x < 1100; ++x)
      if (x / 64 != 5 || y / 64 != 2) pixels[size_t(y) * 1100 + size_t(x)] ^= 0x80;
  const std::vector<uint8_t> after = pixels;
  stack.EndStroke(*d);
  ASSERT_EQ(stack.UndoList().size(), 1u);
  EXPECT_EQ(stack.UndoList()[0].tiles.size(), 197u);
  ASSERT_TRUE(stack.Undo());
  EXPECT_TRUE(pixels == before);
  ASSERT_TRUE(stack.Redo());
  EXPECT_TRUE(pixels == after);
}

TEST(UndoStack, TrueColourStrokesKeepFourBytesAPixel) {
  auto d = MakeUndoDoc(10, 10);
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba.assign(100, 0xFF000000u);
  UndoStack stack;
  stack.BeginStroke(*d, "Paint");
  stack.TouchRect(*d, IntRect{2, 2, 2, 2});
  d->layers[0].rgba[22] = 0xFF0000FFu;
  stack.EndStroke(*d);
  ASSERT_EQ(stack.UndoList().size(), 1u);
  EXPECT_EQ(stack.UndoList()[0].tiles[0].before.size(), 400u);
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(d->layers[0].rgba[22], 0xFF000000u);
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(d->layers[0].rgba[22], 0xFF0000FFu);
}

TEST(UndoStack, CancelStrokePutsPixelsBackAndKeepsTheHistory) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1);
  Edit(stack, *d, 2);
  stack.Undo();
  stack.BeginStroke(*d, "Move selection");
  stack.TouchRect(*d, IntRect{0, 0, 9, 9});
  d->layers[0].pixels[0] = 5;
  stack.CancelStroke();
  EXPECT_FALSE(stack.StrokeOpen());
  EXPECT_EQ(Pixel(*d, 0, 0), 0);
  EXPECT_EQ(stack.UndoList().size(), 1u);
  EXPECT_EQ(stack.RedoList().size(), 1u);
  stack.CancelStroke();  // nothing open: nothing happens
}

// The owner hears of every step the history applies, however it moves, and
// of none it only records; a cleared history keeps the hook and its limits.
TEST(UndoStack, EveryAppliedStepIsToldOnce) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  int told = 0;
  stack.onStepApplied = [&told] { ++told; };
  stack.SetMaxSteps(7);
  Edit(stack, *d, 1);
  Edit(stack, *d, 2);
  Edit(stack, *d, 3, "drag");
  Stroke(stack, *d, {{1, 1, 4}});
  EXPECT_EQ(told, 0);
  struct Case {
    const char* what;
    std::function<bool()> move;
    int applied;
  } cases[] = {
      {"undo", [&] { return stack.Undo(); }, 1},
      {"redo", [&] { return stack.Redo(); }, 1},
      {"go to step 1", [&] { return stack.GoTo(1); }, 3},
      {"go to step 4", [&] { return stack.GoTo(4); }, 3},
      {"undo the stroke", [&] { return stack.Undo(); }, 1},
      {"drop the drag", [&] { return stack.DropLastStep("drag"); }, 1},
      {"drop again, nothing of that key left", [&] { return stack.DropLastStep("drag"); }, 0},
  };
  for (const Case& c : cases) {
    const int before = told;
    c.move();
    EXPECT_EQ(told - before, c.applied) << c.what;
  }
  stack.BeginGroup("Group");
  Edit(stack, *d, 8);
  Edit(stack, *d, 9);
  int before = told;
  EXPECT_TRUE(stack.TakeBackGroup());
  EXPECT_EQ(told - before, 2);
  stack.EndGroup();
  stack.BeginStroke(*d, "Cancelled");
  stack.TouchRect(*d, IntRect{0, 0, 0, 0});
  before = told;
  stack.CancelStroke();
  EXPECT_EQ(told - before, 1);
  stack.Clear();
  EXPECT_TRUE(stack.UndoList().empty());
  EXPECT_EQ(stack.MaxSteps(), 7u);
  Edit(stack, *d, 5);
  before = told;
  EXPECT_TRUE(stack.Undo());
  EXPECT_EQ(told - before, 1);
}

// The save point: the place in the history the canvas's file holds. Each
// case is a run of operations from a new history; the owner marks the canvas
// as the history tells it. "e" an edit, "k" an edit that merges ("props:"),
// "d" one that a drag may drop ("drag"), "s" a stroke, "g" a group of three
// edits, "u" undo, "r" redo, "S" save, "c" clear the history, "f" forget the
// oldest step, "n" a change noted without a step, "o" the canvas marked
// changed outside the history, "N" the owner's look for such marks, "x" drop
// the drag. The history keeps at most three steps.
TEST(UndoStack, KnowsItsSavePointAcrossUndoRedoAndNewSteps) {
  struct Case {
    const char* ops;
    bool atSavePoint;
  } cases[] = {
      {"", true},
      {"e", false},
      {"eu", true},
      {"eur", false},
      {"Seeuu", true},
      {"eSeu", true},
      {"eSu", false},
      {"eSur", true},
      {"eSue", false},
      {"eSueu", false},
      {"kSk", false},
      {"kSku", false},
      {"Skku", true},
      {"Sgu", true},
      {"gSur", true},
      {"ssSuur", false},
      {"ssSuurr", true},
      {"Ssu", true},
      {"Sdx", true},
      {"Seeeeuuu", false},  // the fourth edit dropped the first: the saved state is gone
      {"eSeeeuuu", true},   // the saved state is the one before the steps kept
      {"eSefu", true},
      {"Sc", true},
      {"ec", false},
      {"Sceu", true},
      {"eceu", false},
      {"Sn", false},
      {"Sneu", false},
      {"eSou", false},
      {"eSour", false},
      {"SoNeu", false},
      {"SeoNu", true},  // marked changed by the edit itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops);
    auto d = MakeUndoDoc();
    UndoStack stack;
    stack.SetMaxSteps(3);
    stack.onStepApplied = [&] { d->changed = !stack.AtSavePoint(); };
    stack.canvasChanged = [&] { return d->changed; };
    int32_t v = 0;
    uint8_t colour = 0;
    for (const char* op = c.ops; *op; ++op) {
      switch (*op) {
        case 'e': Edit(stack, *d, ++v); break;
        case 'k': Edit(stack, *d, ++v, "props:"); break;
        case 'd': Edit(stack, *d, ++v, "drag"); break;
        case 's': Stroke(stack, *d, {{1, 1, ++colour}}); break;
        case 'g':
          stack.BeginGroup("Group");
          for (int i = 0; i < 3; ++i) Edit(stack, *d, ++v);
          stack.EndGroup();
          break;
        case 'u': EXPECT_TRUE(stack.Undo()); break;
        case 'r': EXPECT_TRUE(stack.Redo()); break;
        case 'S':
          stack.MarkSavePoint();
          d->changed = false;
          break;
        case 'c': stack.Clear(); break;
        case 'f': EXPECT_EQ(stack.ForgetOldest(1), 1u); break;
        case 'n': stack.NoteChange(); break;
        case 'o': d->changed = true; break;
        case 'N': stack.NoticeOutsideChanges(); break;
        case 'x': EXPECT_TRUE(stack.DropLastStep("drag")); break;
      }
      // Whatever puts a step back or makes it again tells the owner.
      if (std::strchr("urx", *op)) {
        EXPECT_EQ(d->changed, !stack.AtSavePoint()) << "after " << *op;
      }
    }
    EXPECT_EQ(stack.AtSavePoint(), c.atSavePoint);
  }
  // No save point while a stroke is open, nor one marked then.
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.BeginStroke(*d, "Paint");
  EXPECT_FALSE(stack.AtSavePoint());
  stack.MarkSavePoint();
  stack.CancelStroke();
  EXPECT_FALSE(stack.AtSavePoint());
}

TEST(UndoStack, UndoingAStrokeShowsTheFrameItWasMadeOn) {
  auto d = MakeUndoDoc(8, 8);
  for (int i = 0; i < 5; ++i) d->AddFrame(d->FrameCount(), false);
  d->SetCurrentFrame(1);
  const int32_t frameId = d->frames[1].id;
  UndoStack stack;
  Stroke(stack, *d, {{2, 2, 6}});
  d->SetCurrentFrame(4);
  EXPECT_EQ(Pixel(*d, 2, 2), 0);
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(d->currentFrame, 1);
  EXPECT_EQ(d->frames[d->currentFrame].id, frameId);
  EXPECT_EQ(Pixel(*d, 2, 2), 0);
  d->SetCurrentFrame(4);
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(d->currentFrame, 1);
  EXPECT_EQ(Pixel(*d, 2, 2), 6);
}

TEST(UndoStack, AStrokeOpenAcrossAFrameSwitchKeepsEachFramesOwnPixels) {
  for (const bool paintAfterSwitch : {false, true}) {
    SCOPED_TRACE(paintAfterSwitch ? "painting goes on in the new frame" : "the stroke ends after the switch");
    auto d = MakeUndoDoc(8, 8);
    d->AddFrame(1, false);
    d->SetCurrentFrame(1);
    d->layers[0].pixels.assign(64, 9);  // frame 1 is all colour 9
    d->SetCurrentFrame(0);
    UndoStack stack;
    stack.BeginStroke(*d, "Paint");
    stack.TouchRect(*d, IntRect{2, 2, 2, 2});
    d->layers[0].pixels[2 * 8 + 2] = 5;
    d->SetCurrentFrame(1);
    if (paintAfterSwitch) {
      stack.TouchRect(*d, IntRect{3, 3, 3, 3});
      d->layers[0].pixels[3 * 8 + 3] = 7;
    }
    stack.EndStroke(*d);
    ASSERT_EQ(stack.UndoList().size(), paintAfterSwitch ? 2u : 1u);
    EXPECT_EQ(stack.UndoList()[0].frameId, d->frames[0].id);
    if (paintAfterSwitch) {
      EXPECT_EQ(stack.UndoList()[1].frameId, d->frames[1].id);
    }

    auto frame = [&](int32_t f) {
      d->SetCurrentFrame(f);
      return d->layers[0].pixels;
    };
    std::vector<uint8_t> frame0(64, 0), frame1(64, 9);
    frame0[2 * 8 + 2] = 5;
    if (paintAfterSwitch) frame1[3 * 8 + 3] = 7;
    EXPECT_EQ(frame(0), frame0);
    EXPECT_EQ(frame(1), frame1);
    while (stack.Undo()) {
    }
    EXPECT_EQ(frame(0), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(frame(1), std::vector<uint8_t>(64, 9));
    while (stack.Redo()) {
    }
    EXPECT_EQ(frame(0), frame0) << "redo wrote another frame's pixels";
    EXPECT_EQ(frame(1), frame1);
  }
}

TEST(UndoStack, StepsRunOnTheirOwnDocuments) {
  // One history holding steps made on two documents: each undo and redo
  // changes the document its step was made on, and only that one.
  auto a = MakeUndoDoc(8, 8), b = MakeUndoDoc(8, 8);
  UndoStack stack;
  Edit(stack, *a, 5);
  Stroke(stack, *b, {{1, 1, 3}});
  Stroke(stack, *a, {{2, 2, 4}});
  Edit(stack, *b, 7);
  struct State { int32_t aValue, bValue; uint8_t aPixel, bPixel; };
  auto now = [&] { return State{Value(*a), Value(*b), Pixel(*a, 2, 2), Pixel(*b, 1, 1)}; };
  auto expect = [&](const State& e, size_t done) {
    SCOPED_TRACE("done steps: " + std::to_string(done));
    const State s = now();
    EXPECT_EQ(s.aValue, e.aValue);
    EXPECT_EQ(s.bValue, e.bValue);
    EXPECT_EQ(s.aPixel, e.aPixel);
    EXPECT_EQ(s.bPixel, e.bPixel);
  };
  const std::vector<State> states = {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 0, 0, 3}, {5, 0, 4, 3}, {5, 7, 4, 3}};
  expect(states[4], 4);
  for (size_t done = 4; done-- > 0;) {
    a->changed = b->changed = false;
    ASSERT_TRUE(stack.Undo());
    expect(states[done], done);
    // A stroke step marks its own document changed, never the other one.
    if (done == 1) { EXPECT_TRUE(b->changed && !a->changed); }
    if (done == 2) { EXPECT_TRUE(a->changed && !b->changed); }
  }
  ASSERT_TRUE(stack.GoTo(3));
  expect(states[3], 3);
  ASSERT_TRUE(stack.Redo());
  expect(states[4], 4);
  // A group of steps on both documents undoes each on its own.
  stack.BeginGroup("Both");
  Edit(stack, *a, 6);
  Stroke(stack, *b, {{1, 1, 8}});
  stack.EndGroup();
  ASSERT_TRUE(stack.Undo());
  expect(states[4], 4);
}

TEST(UndoStack, StrokeStepRestoresItsOwnLayerAndFrame) {
  // A stroke on the top layer of frame 0; then another layer and frame are
  // made current (as the user may before undoing).
  auto d = MakeUndoDoc(8, 8);
  d->AddLayer("Top");  // index 1, active
  d->AddFrame(1, false);
  d->SetCurrentFrame(0);
  UndoStack stack;
  Stroke(stack, *d, {{1, 1, 3}});
  ASSERT_EQ(stack.UndoList().size(), 1u);
  d->currentLayer = 0;
  d->SetCurrentFrame(1);
  d->layers[0].pixels.assign(64, 9);
  d->layers[1].pixels.assign(64, 6);

  ASSERT_TRUE(stack.Undo());
  // The stroke's frame is current again, its layer is put back, the other
  // layer and frame keep their pixels.
  EXPECT_EQ(d->currentFrame, 0);
  EXPECT_EQ(Pixel(*d, 1, 1, 1), 0);
  EXPECT_EQ(Pixel(*d, 1, 1, 0), 0);
  d->SetCurrentFrame(1);
  EXPECT_EQ(d->layers[0].pixels, std::vector<uint8_t>(64, 9));
  EXPECT_EQ(d->layers[1].pixels, std::vector<uint8_t>(64, 6));

  d->currentLayer = 0;
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(d->currentFrame, 0);
  EXPECT_EQ(Pixel(*d, 1, 1, 1), 3);
  EXPECT_EQ(Pixel(*d, 1, 1, 0), 0);
}

TEST(UndoStack, StrokeStepsWhoseTargetsAreGoneDoNothing) {
  auto d = MakeUndoDoc(8, 8);
  d->AddLayer("Top");  // index 1, active
  d->AddFrame(1, false);
  UndoStack stack;
  Stroke(stack, *d, {{1, 1, 3}});
  ASSERT_EQ(stack.UndoList().size(), 1u);

  // The layer is gone: nothing moves, not even the frame, and the document
  // is not marked changed.
  Document noLayer = *d;
  noLayer.DeleteLayer(1);
  noLayer.SetCurrentFrame(1);
  noLayer.changed = false;
  UndoStack::Record step = stack.UndoList()[0];
  step.document = &noLayer;
  ApplyStep(step, false);
  EXPECT_EQ(noLayer.currentFrame, 1);
  EXPECT_FALSE(noLayer.changed);

  Document noFrame = *d;
  noFrame.DeleteFrame(0);
  noFrame.changed = false;
  const auto before = noFrame.layers[1].pixels;
  step.document = &noFrame;
  ApplyStep(step, false);
  EXPECT_EQ(noFrame.layers[1].pixels, before);
  EXPECT_FALSE(noFrame.changed);

  // A stroke whose layer is deleted while it is open is dropped.
  stack.BeginStroke(*d, "Paint");
  stack.TouchRect(*d, IntRect{0, 0, 1, 1});
  d->DeleteLayer(1);
  stack.EndStroke(*d);
  EXPECT_EQ(stack.UndoList().size(), 1u);
  EXPECT_FALSE(stack.StrokeOpen());
}

TEST(UndoStack, BeginStrokeClosesTheOpenStroke) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.BeginStroke(*d, "First");
  stack.TouchRect(*d, IntRect{0, 0, 0, 0});
  d->layers[0].pixels[0] = 1;
  stack.BeginStroke(*d, "Second");
  EXPECT_EQ(Labels(stack.UndoList()), std::vector<std::string>{"First"});
  EXPECT_TRUE(stack.StrokeOpen());
  EXPECT_TRUE(UndoStackTestAccess::Stroke(stack).tiles.empty());
  stack.EndStroke(*d);
}

// ---- Undo, redo, the change counter ----

TEST(UndoStack, UndoThenRedoLeavesTheHistoryAndAddsTwoToTheCounter) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1, "", "One");
  Stroke(stack, *d, {{1, 1, 2}}, "Two");
  Edit(stack, *d, 3, "", "Three");
  size_t position = 0;
  const auto history = stack.History(position);
  const uint64_t counter = stack.ChangeCounter();
  ASSERT_TRUE(stack.Undo());
  ASSERT_TRUE(stack.Redo());
  size_t after = 0;
  const auto again = stack.History(after);
  EXPECT_EQ(after, position);
  ASSERT_EQ(again.size(), history.size());
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].label, history[i].label);
  EXPECT_EQ(stack.ChangeCounter(), counter + 2);
  EXPECT_FALSE(stack.Redo());
  EXPECT_EQ(stack.ChangeCounter(), counter + 2);
}

TEST(UndoStack, ChangeCounter) {
  struct Case {
    const char* name;
    std::function<void(UndoStack&, Document&)> run;
    uint64_t rises;
  } cases[] = {
      {"push", [](UndoStack& s, Document& d) { Edit(s, d, 1); }, 1},
      {"merge", [](UndoStack& s, Document& d) { Edit(s, d, 1, "k"); Edit(s, d, 2, "k"); }, 2},
      {"stroke", [](UndoStack& s, Document& d) { Stroke(s, d, {{0, 0, 1}}); }, 1},
      {"stroke with no change", [](UndoStack& s, Document& d) { Stroke(s, d, {{0, 0, 0}}); }, 0},
      {"cancelled stroke", [](UndoStack& s, Document& d) { s.BeginStroke(d, "x"); s.CancelStroke(); }, 0},
      {"undo and redo", [](UndoStack& s, Document& d) { Edit(s, d, 1); s.Undo(); s.Redo(); }, 3},
      {"refused undo", [](UndoStack& s, Document&) { s.Undo(); }, 0},
      {"group of two",
       [](UndoStack& s, Document& d) { s.BeginGroup("G"); Edit(s, d, 1); Edit(s, d, 2); s.EndGroup(); }, 3},
      {"group of one", [](UndoStack& s, Document& d) { s.BeginGroup("G"); Edit(s, d, 1); s.EndGroup(); }, 1},
      {"empty group", [](UndoStack& s, Document&) { s.BeginGroup("G"); s.EndGroup(); }, 0},
      {"joinable group of one",
       [](UndoStack& s, Document& d) { s.BeginGroup("G", true); Edit(s, d, 1); s.EndGroup(); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    c.run(stack, *d);
    EXPECT_EQ(stack.ChangeCounter(), c.rises);
  }
}

// ---- Groups ----

TEST(UndoStack, GroupUndoesAsOneStepLastChildFirst) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1, "", "Before");
  std::vector<std::string> log;
  auto push = [&](const std::string& name) {
    stack.Push(name, [&log, name]() { log.push_back("undo " + name); },
               [&log, name]() { log.push_back("redo " + name); }, "");
  };
  stack.BeginGroup("Script");
  push("a");
  push("b");
  Stroke(stack, *d, {{0, 0, 9}});
  push("c");
  stack.EndGroup();
  ASSERT_EQ(Labels(stack.UndoList()), (std::vector<std::string>{"Before", "Script"}));
  EXPECT_FALSE(stack.UndoList().back().IsStroke());
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(log, (std::vector<std::string>{"undo c", "undo b", "undo a"}));
  EXPECT_EQ(Pixel(*d, 0, 0), 0);
  EXPECT_EQ(Value(*d), 1);
  log.clear();
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(log, (std::vector<std::string>{"redo a", "redo b", "redo c"}));
  EXPECT_EQ(Pixel(*d, 0, 0), 9);
}

TEST(UndoStack, GroupSizes) {
  struct Case {
    const char* name;
    int pushes;
    std::vector<std::string> labels;
  } cases[] = {
      {"none records nothing", 0, {"Before"}},
      {"one is only relabelled", 1, {"Before", "Group"}},
      {"three become one", 3, {"Before", "Group"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    Edit(stack, *d, 100, "", "Before");
    stack.BeginGroup("Group");
    for (int i = 0; i < c.pushes; ++i) Edit(stack, *d, i + 1, "", "Inner");
    stack.EndGroup();
    EXPECT_EQ(Labels(stack.UndoList()), c.labels);
    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(Value(*d), c.pushes == 0 ? 0 : 100);
  }
}

TEST(UndoStack, NestedGroupsBecomeOneStep) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.BeginGroup("Outer");
  Edit(stack, *d, 1);
  stack.BeginGroup("Inner");
  Edit(stack, *d, 2);
  Edit(stack, *d, 3);
  stack.EndGroup();
  EXPECT_EQ(stack.GroupDepth(), 1);
  EXPECT_EQ(stack.UndoList().size(), 3u);  // nothing combined until the outermost end
  Edit(stack, *d, 4);
  stack.EndGroup();
  EXPECT_EQ(Labels(stack.UndoList()), std::vector<std::string>{"Outer"});
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(Value(*d), 0);
  ASSERT_TRUE(stack.Redo());
  EXPECT_EQ(Value(*d), 4);
  stack.EndGroup();  // no group open: nothing
  EXPECT_EQ(stack.GroupDepth(), 0);
}

TEST(UndoStack, GroupThatUndoesItsOwnStepCombinesWhatIsLeft) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1, "", "Before");
  stack.BeginGroup("Group");
  Edit(stack, *d, 2);
  Edit(stack, *d, 3);
  stack.Undo();
  stack.EndGroup();
  EXPECT_EQ(Labels(stack.UndoList()), (std::vector<std::string>{"Before", "Group"}));
  EXPECT_EQ(stack.RedoList().size(), 1u);
}

TEST(UndoStack, CombinedStepCountsItsChildrenInHistoryBytes) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.BeginGroup("Group");
  Stroke(stack, *d, {{0, 0, 1}});
  Stroke(stack, *d, {{0, 0, 2}});
  const uint64_t a = UndoStack::MakeHistoryEntry(stack.UndoList()[0]).bytes;
  const uint64_t b = UndoStack::MakeHistoryEntry(stack.UndoList()[1]).bytes;
  stack.EndGroup();
  ASSERT_EQ(stack.UndoList().size(), 1u);
  EXPECT_EQ(stack.UndoList()[0].extraBytes, a + b);
  EXPECT_EQ(UndoStack::MakeHistoryEntry(stack.UndoList()[0]).bytes,
            a + b + 5 + sizeof(UndoStack::Record));
  EXPECT_EQ(a, 5 + sizeof(UndoStack::Record) + 2 * 64 * 64 + sizeof(UndoStack::Tile));
}

TEST(UndoStack, JoinableGroups) {
  struct Case {
    const char* name;
    std::string first, second, joined;
    bool somethingBetween;
    bool redoBetween;
    std::vector<std::string> labels;
  } cases[] = {
      {"same label joins", "Assistant", "Assistant", "", false, false, {"Assistant"}},
      {"other label stays apart", "Assistant", "Script", "", false, false, {"Assistant", "Script"}},
      {"joined label joins", "Assistant", "Script", "Assistant and script", false, false, {"Assistant and script"}},
      {"a push between", "Assistant", "Assistant", "", true, false, {"Assistant", "Edit", "Assistant"}},
      {"redo steps between", "Assistant", "Assistant", "", false, true, {"Assistant", "Assistant"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    stack.BeginGroup(c.first, true);
    Edit(stack, *d, 1);
    Edit(stack, *d, 2);
    stack.EndGroup();
    if (c.somethingBetween) Edit(stack, *d, 3);
    // A redo step that arrived without moving the counter, so only the redo
    // condition differs.
    if (c.redoBetween) UndoStackTestAccess::AddRedoStep(stack);
    stack.BeginGroup(c.second, true, c.joined);
    Edit(stack, *d, 4);
    stack.EndGroup();
    EXPECT_EQ(Labels(stack.UndoList()), c.labels);
    while (stack.Undo()) {}
    EXPECT_EQ(Value(*d), 0);
  }
}

TEST(UndoStack, JoinedGroupsUndoTogether) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 10, "", "Before");
  for (int run = 0; run < 3; ++run) {
    stack.BeginGroup("Assistant", true);
    Edit(stack, *d, 11 + run);
    stack.EndGroup();
  }
  ASSERT_EQ(Labels(stack.UndoList()), (std::vector<std::string>{"Before", "Assistant"}));
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(Value(*d), 10);
}

TEST(UndoStack, JoinableGroupThatUndoesPastItsStartDoesNotSwallowAnOlderStep) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1, "", "Older");
  stack.BeginGroup("Assistant", true);
  Edit(stack, *d, 2);
  stack.EndGroup();
  stack.BeginGroup("Assistant", true);
  ASSERT_TRUE(stack.Undo());  // takes back the first group's step
  Edit(stack, *d, 3);
  stack.EndGroup();
  EXPECT_EQ(Labels(stack.UndoList()), (std::vector<std::string>{"Older", "Assistant"}));
  ASSERT_TRUE(stack.Undo());
  EXPECT_EQ(Value(*d), 1);
}

// ---- Trimming ----

TEST(UndoStack, KeepsAtMostAThousandSteps) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  for (int i = 0; i < 1001; ++i) Edit(stack, *d, i + 1, "", "Step " + std::to_string(i));
  ASSERT_EQ(stack.UndoList().size(), 1000u);
  EXPECT_EQ(stack.UndoList().front().label, "Step 1");
  EXPECT_EQ(stack.UndoList().back().label, "Step 1000");
  // Strokes trim the same way.
  Stroke(stack, *d, {{0, 0, 1}});
  EXPECT_EQ(stack.UndoList().size(), 1000u);
  EXPECT_EQ(stack.UndoList().front().label, "Step 2");
}

TEST(UndoStack, InsideAGroupNothingIsDroppedUntilItEnds) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  for (int i = 0; i < 1000; ++i) Edit(stack, *d, i + 1, "", "Step " + std::to_string(i));
  stack.BeginGroup("Group");
  for (int i = 0; i < 5; ++i) Edit(stack, *d, 2000 + i);
  EXPECT_EQ(stack.UndoList().size(), 1005u);
  EXPECT_EQ(stack.UndoList().front().label, "Step 0");
  stack.EndGroup();
  ASSERT_EQ(stack.UndoList().size(), 1000u);
  EXPECT_EQ(stack.UndoList().front().label, "Step 1");
  EXPECT_EQ(stack.UndoList().back().label, "Group");
}

// ---- GoTo and History ----

// Steps that hold copies of layers count their bytes: past the budget the
// oldest go (the newest always stays), beside the thousand-step rule, and
// the stack says so once.
TEST(UndoStack, ByteBudgetDropsTheOldestAndSaysSoOnce) {
  struct Case {
    const char* name;
    uint64_t budget;
    std::vector<uint64_t> sizes;  // bytes of each step, oldest first
    std::vector<std::string> kept;
    bool told;
  } cases[] = {
      {"all fit", 1000000, {100000, 100000, 100000}, {"0", "1", "2"}, false},
      {"the oldest goes", 250000, {100000, 100000, 100000}, {"1", "2"}, true},
      {"several go at once", 250000, {100000, 100000, 10000, 200000}, {"2", "3"}, true},
      {"the newest stays however big", 100, {10, 5000}, {"1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = MakeUndoDoc();
    UndoStack stack;
    stack.SetByteBudget(c.budget);
    for (size_t i = 0; i < c.sizes.size(); ++i)
      stack.Push(std::to_string(i), []() {}, []() {}, {}, c.sizes[i]);
    EXPECT_EQ(Labels(stack.UndoList()), c.kept);
    EXPECT_EQ(stack.TakeBudgetNotice(), c.told);
    EXPECT_FALSE(stack.TakeBudgetNotice());
    EXPECT_LE(stack.Bytes(), std::max<uint64_t>(c.budget, UndoStack::MakeHistoryEntry(stack.UndoList().back()).bytes));
  }
  // Said once for the life of the stack, not at every step dropped.
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.SetByteBudget(3000);
  int told = 0;
  for (int i = 0; i < 20; ++i) {
    stack.Push("Big", []() {}, []() {}, {}, 1000);
    told += stack.TakeBudgetNotice();
  }
  EXPECT_EQ(told, 1);
  EXPECT_LE(stack.UndoList().size(), 3u);
  // Undone steps count too, and a group's steps wait for its end.
  stack.Undo();
  EXPECT_EQ(stack.RedoList().size(), 1u);
  stack.BeginGroup("Group");
  for (int i = 0; i < 5; ++i) stack.Push("In", []() {}, []() {}, {}, 1000);
  EXPECT_GE(stack.UndoList().size(), 6u);
  stack.EndGroup();
  ASSERT_EQ(Labels(stack.UndoList()), std::vector<std::string>{"Group"});
}

// Joinable groups (an assistant's calls) join only while the joined step
// stays within the budget; past it a group starts a step of its own and the
// older one can go. A group can be taken back whole before it ends.
TEST(UndoStack, JoinedGroupsKeepTheByteBudget) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  stack.SetByteBudget(3500);
  int joined = 0;
  for (int i = 0; i < 8; ++i) {
    stack.BeginGroup("Call", true, "Calls");
    stack.Push("Fill", []() {}, []() {}, {}, 1000);
    EXPECT_EQ(stack.GroupBytes(), UndoStack::MakeHistoryEntry(stack.UndoList().back()).bytes);
    stack.EndGroup();
    joined += stack.LastGroupJoined();
    EXPECT_LE(UndoStack::MakeHistoryEntry(stack.UndoList().back()).bytes, stack.ByteBudget());
  }
  EXPECT_GT(joined, 0);  // some fit in one step...
  EXPECT_LT(joined, 6);  // ...but not all of them
  EXPECT_LE(stack.Bytes(), stack.ByteBudget());

  // Taken back: the group's steps are undone and forgotten, no redo step left.
  int value = 0;
  stack.BeginGroup("Call");
  for (int i = 0; i < 2; ++i) {
    ++value;
    stack.Push("Add", [&value]() { --value; }, [&value]() { ++value; });
  }
  const size_t before = stack.UndoList().size() - 2;
  EXPECT_TRUE(stack.TakeBackGroup());
  EXPECT_EQ(value, 0);
  stack.EndGroup();
  EXPECT_EQ(stack.UndoList().size(), before);
  EXPECT_TRUE(stack.RedoList().empty());
}

// Stroke steps count their tiles' bytes against the budget.
TEST(UndoStack, ByteBudgetCountsStrokeTiles) {
  auto d = MakeUndoDoc(256, 64);
  UndoStack stack;
  stack.SetByteBudget(3 * 2 * 64 * 64);  // room for about three one-tile strokes (before and after)
  for (int i = 0; i < 4; ++i) Stroke(stack, *d, {{64 * i, 0, uint8_t(i + 1)}});
  EXPECT_EQ(stack.UndoList().size(), 2u);
  EXPECT_TRUE(stack.TakeBudgetNotice());
  // What remains still undoes exactly.
  while (stack.Undo()) {}
  EXPECT_EQ(Pixel(*d, 0, 0), 1);
  EXPECT_EQ(Pixel(*d, 128, 0), 0);
  EXPECT_EQ(Pixel(*d, 192, 0), 0);
}

// What the history commands do to the lists, through the stack's own
// operations: forget the oldest steps and clear the redo steps, each moving
// the change counter once and refused while a stroke is open.
TEST(UndoStack, ForgetsOldStepsAndRedoSteps) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  for (int i = 1; i <= 4; ++i) Edit(stack, *d, i, {}, "Step " + std::to_string(i));
  stack.Undo();
  uint64_t counter = stack.ChangeCounter();
  EXPECT_EQ(stack.ForgetOldest(2), 2u);
  EXPECT_EQ(Labels(stack.UndoList()), (std::vector<std::string>{"Step 3"}));
  EXPECT_EQ(stack.ChangeCounter(), counter + 1);
  EXPECT_EQ(stack.ForgetOldest(5), 1u);
  EXPECT_EQ(stack.ForgetOldest(5), 0u);
  counter = stack.ChangeCounter();
  EXPECT_TRUE(stack.ClearRedo());
  EXPECT_TRUE(stack.RedoList().empty());
  EXPECT_EQ(stack.ChangeCounter(), counter + 1);
  EXPECT_FALSE(stack.ClearRedo());
  EXPECT_EQ(stack.Bytes(), 0u);
  Edit(stack, *d, 7);
  stack.BeginStroke(*d, "Open");
  EXPECT_EQ(stack.ForgetOldest(1), 0u);
  stack.EndStroke(*d);
  EXPECT_EQ(stack.UndoList().size(), 1u);
}

// The frame a change came from: a stroke's own frame when it is made, undone
// or redone; none for a function step.
TEST(UndoStack, LastChangeFrameNamesAStrokesFrame) {
  auto d = MakeUndoDoc();
  d->AddFrame(1, false);
  d->SetCurrentFrame(1);
  UndoStack stack;
  Stroke(stack, *d, {{1, 1, 5}});
  EXPECT_EQ(stack.LastChangeFrame(), d->frames[1].id);
  Edit(stack, *d, 3);
  EXPECT_EQ(stack.LastChangeFrame(), 0);
  stack.Undo();
  EXPECT_EQ(stack.LastChangeFrame(), 0);
  d->SetCurrentFrame(0);
  stack.Undo();
  EXPECT_EQ(stack.LastChangeFrame(), d->frames[1].id);
  stack.Redo();
  EXPECT_EQ(stack.LastChangeFrame(), d->frames[1].id);
}

TEST(UndoStack, GoTo) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  for (int i = 1; i <= 5; ++i) Edit(stack, *d, i * 10);
  EXPECT_TRUE(stack.GoTo(2));
  EXPECT_EQ(Value(*d), 20);
  EXPECT_EQ(stack.RedoList().size(), 3u);
  EXPECT_TRUE(stack.GoTo(2));
  EXPECT_TRUE(stack.GoTo(0));
  EXPECT_EQ(Value(*d), 0);
  EXPECT_TRUE(stack.GoTo(4));
  EXPECT_EQ(Value(*d), 40);
  EXPECT_FALSE(stack.GoTo(99));
  EXPECT_EQ(Value(*d), 50);
  EXPECT_EQ(stack.UndoList().size(), 5u);
  stack.BeginStroke(*d, "Paint");
  EXPECT_FALSE(stack.GoTo(0));
  EXPECT_EQ(stack.UndoList().size(), 5u);
  stack.EndStroke(*d);
}

TEST(UndoStack, HistoryListsDoneStepsThenRedoStepsInRedoOrder) {
  auto d = MakeUndoDoc();
  UndoStack stack;
  Edit(stack, *d, 1, "", "A");
  Stroke(stack, *d, {{0, 0, 1}}, "B");
  Edit(stack, *d, 2, "", "C");
  Edit(stack, *d, 3, "", "D");
  stack.Undo();
  stack.Undo();
  size_t position = 99;
  const auto history = stack.History(position);
  EXPECT_EQ(position, 2u);
  ASSERT_EQ(history.size(), 4u);
  std::vector<std::string> labels;
  for (const auto& e : history) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(history[0].layerName, "");
  EXPECT_EQ(history[1].layerName, "Background");
  EXPECT_GT(history[1].time, 1.6e9);
  EXPECT_EQ(history[0].bytes, 1 + sizeof(UndoStack::Record));
  EXPECT_EQ(history[1].bytes, 1 + sizeof(UndoStack::Record) + 2 * 64 * 64 + sizeof(UndoStack::Tile));
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Ten thousand joined groups stay one level deep: undoing and freeing them
// does not recurse once a join.
TEST(UndoStackJoin, LongRunsOfJoinedGroupsStayFlat) {
  Document document;
  UndoStack undo;
  int value = 0;
  for (int i = 0; i < 10000; ++i) {
    undo.BeginGroup("AI", true);
    undo.Push("Set", [&value, i]() { value = i; }, [&value, i]() { value = i + 1; });
    value = i + 1;
    undo.EndGroup();
  }
  ASSERT_EQ(undo.UndoList().size(), 1u);
  ASSERT_TRUE(undo.UndoList().back().children);
  EXPECT_EQ(undo.UndoList().back().children->size(), 10000u);
  undo.Undo();
  EXPECT_EQ(value, 0);
  undo.Redo();
  EXPECT_EQ(value, 10000);
}

}  // namespace
}  // namespace qrl
