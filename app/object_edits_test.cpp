// The object layer's list edits, on a headless App: each is one undo step,
// and a position that names no object changes nothing.
#include "app/object_edits.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A headless App with a 32 x 16 picture and the texts "a", "b" and "c" from the bottom up, so the
// order of the letters is the order of the list. Adding them has to leave the object layer current
// and the last text selected, which the tests rely on.
struct ObjectApp {
  App app;
  Session* s = nullptr;

  ObjectApp() {
    App::HeadlessOptions o;
    o.loadSettings = o.firstCanvas = o.registerCommands = false;
    app.InitHeadless(o);
    s = app.AddSession(testing::BlankPicture(32, 16, 16));
    app.NewView(s);
    for (int32_t i = 0; i < 3; ++i) {
      LayerObject text = app.picture->NewObject(-1, i, i);
      text.text = std::string(1, char('a' + i));
      app.picture->AddTextObject(*s, text);
    }
  }
  ~ObjectApp() { app.Shutdown(); }
  // Joins the texts from the bottom object to the top, with "-" for a hidden one. The active layer
  // must exist.
  std::string Texts() const {
    std::string out;
    for (const LayerObject& o : s->document->ActiveLayer()->objects) out += o.visible ? o.text : "-";
    return out;
  }
};

TEST(ObjectEdits, EachEditIsOneStepAndUndoes) {
  struct Case {
    const char* name;
    std::function<bool(PictureModule&, EditState&, Session&)> run;
    const char* after;
    const char* label;
    int32_t selected;
  };
  // Raising 0 swaps "a" with "b" and the selection follows to 1. Reordering 0 to 2 takes "a" out
  // and puts it on top, which gives "bca". Hiding and changing don't touch the selection, so it
  // stays at 2 from the set-up, even when object 0 is changed.
  const Case cases[] = {
      {"delete", [](PictureModule& p, EditState& e, Session& s) { return DeleteObject(p, e, s, 1); }, "ac", "Delete object", -1},
      {"raise", [](PictureModule& p, EditState& e, Session& s) { return RaiseObject(p, e, s, 0); }, "bac", "Move object up", 1},
      {"lower", [](PictureModule& p, EditState& e, Session& s) { return LowerObject(p, e, s, 2); }, "acb", "Move object down", 1},
      {"reorder", [](PictureModule& p, EditState& e, Session& s) { return ReorderObject(p, e, s, 0, 2); }, "bca", "Move object", 2},
      {"hide", [](PictureModule& p, EditState&, Session& s) { return SetObjectVisible(p, s, 2, false); }, "ab-", "Hide object", 2},
      {"change", [](PictureModule& p, EditState&, Session& s) {
         return ChangeObject(p, s, 0, "Edit text", "text", [](LayerObject& o) { o.text = "z"; });
       }, "zbc", "Edit text", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new App for each row, so that no row starts from another's list or history.
    ObjectApp t;
    ASSERT_EQ(t.Texts(), "abc");
    // The steps are counted from here because adding the three texts may have left some of its
    // own.
    const size_t steps = t.s->undo.UndoList().size();
    ASSERT_TRUE(c.run(*t.app.picture, t.app.strokes->edit, *t.s));
    EXPECT_EQ(t.Texts(), c.after);
    ASSERT_EQ(t.s->undo.UndoList().size(), steps + 1);
    EXPECT_EQ(t.s->undo.UndoList().back().label, c.label);
    EXPECT_EQ(t.app.strokes->edit.selectedObject, c.selected);
    // Only the list is compared after the undo; where the selection ends up is not checked.
    ASSERT_TRUE(t.s->undo.Undo());
    EXPECT_EQ(t.Texts(), "abc");
  }
}

// Covers both ends of the list, positions far outside it and a move onto the same place. The texts
// and the number of steps are compared once, after all these calls.
TEST(ObjectEdits, PositionsThatNameNoObjectChangeNothing) {
  ObjectApp t;
  const size_t steps = t.s->undo.UndoList().size();
  EXPECT_FALSE(DeleteObject(*t.app.picture, t.app.strokes->edit, *t.s, 3));
  EXPECT_FALSE(DeleteObject(*t.app.picture, t.app.strokes->edit, *t.s, -1));
  EXPECT_FALSE(RaiseObject(*t.app.picture, t.app.strokes->edit, *t.s, 2));  // already the top one
  EXPECT_FALSE(LowerObject(*t.app.picture, t.app.strokes->edit, *t.s, 0));  // already the bottom one
  EXPECT_FALSE(ReorderObject(*t.app.picture, t.app.strokes->edit, *t.s, 1, 1));
  EXPECT_FALSE(ReorderObject(*t.app.picture, t.app.strokes->edit, *t.s, -1, 1));
  EXPECT_FALSE(SetObjectVisible(*t.app.picture, *t.s, 5, false));
  EXPECT_FALSE(ChangeObject(*t.app.picture, *t.s, 7, "Edit text", "", [](LayerObject& o) { o.text = "z"; }));
  EXPECT_EQ(t.Texts(), "abc");
  EXPECT_EQ(t.s->undo.UndoList().size(), steps);
  // On a layer of pixels there is no list to edit.
  t.s->document->currentLayer = 0;
  // Index 0 still names a text on the object layer, but an index counts only within the current
  // layer, so the delete must be refused.
  ASSERT_NE(t.s->document->ActiveLayer()->kind, LayerKind::Objects);
  EXPECT_FALSE(DeleteObject(*t.app.picture, t.app.strokes->edit, *t.s, 0));
}

}  // namespace
}  // namespace qrl
