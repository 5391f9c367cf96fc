// The object-layer commands on a headless App: each edit is one undo step
// that a macro records, and every refusal leaves the list and the history as
// they were, with its sentence.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/picture/picture_module.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 16-colour picture whose active layer is an object layer holding the texts
// "a", "b" and "c", bottom first.
struct ObjectCanvas {
  App app;
  Session* s = nullptr;

  // The fixture's order matters: the headless App comes first, then the session with its blank
  // picture, then a view of it, and only then the objects. The commands work on what is in front,
  // so without the view they would find no picture, as the last check of the readiness test shows.
  ObjectCanvas() {
    App::HeadlessOptions o;
    o.loadSettings = o.firstCanvas = false;
    app.InitHeadless(o);
    s = app.AddSession(testing::BlankPicture(32, 16, 16));
    app.NewView(s);
    // Each object goes on top of the ones before, so i = 0 gives "a" at index 0, the bottom, and i
    // = 2 gives "c" at index 2, the top.
    for (int32_t i = 0; i < 3; ++i) {
      LayerObject text = app.picture->NewObject(-1, i, i);
      text.text = std::string(1, char('a' + i));
      app.picture->AddTextObject(*s, text);
    }
  }
  // Runs before the members are destroyed, and also when an ASSERT_ leaves a test early, since the
  // fixture is a local of the test.
  ~ObjectCanvas() { app.Shutdown(); }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  // A reference to the live list of whichever layer is active at the call: a test that compares
  // before with after has to copy it first.
  const std::vector<LayerObject>& Objects() const { return s->document->ActiveLayer()->objects; }
  // The texts bottom first, a hidden object as "-".
  std::string Texts() const {
    std::string out;
    for (const LayerObject& o : Objects()) out += o.visible ? o.text : "-";
    return out;
  }
};

TEST(ObjectCommands, EachEditIsOneRecordedStepThatUndoes) {
  struct Case {
    const char* line;
    const char* after;
    const char* label;
    int32_t selected;  // the selection follows the object moved
  };
  // Each line is worked on "abc". Raising index 0 swaps "a" with "b", so "a" ends at 1; for
  // object_move, `to` is the place in the finished list, so "a" moved to 2 gives "bca". The
  // object_set line names object 0 yet expects 2: changing an object isn't expected to select it.
  const Case cases[] = {
      {"layer.object_delete index=1", "ac", "Delete object", -1},
      {"layer.object_raise index=0", "bac", "Move object up", 1},
      {"layer.object_lower index=2", "acb", "Move object down", 1},
      {"layer.object_move index=0 to=2", "bca", "Move object", 2},
      {"layer.object_show index=2 visible=false", "ab-", "Hide object", 2},
      {"layer.object_set index=0 text=z", "zbc", "Change object", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh canvas for each case, so that no case sees another's history, selection or recorded
    // lines.
    ObjectCanvas t;
    ASSERT_EQ(t.Texts(), "abc");
    // Counted after the fixture's own edits, so only what the command adds is measured.
    const size_t steps = t.s->undo.UndoList().size();
    t.app.commands.registry.recording = true;
    const cmd::Result r = t.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(t.Texts(), c.after);
    ASSERT_EQ(t.s->undo.UndoList().size(), steps + 1);
    EXPECT_EQ(t.s->undo.UndoList().back().label, c.label);
    EXPECT_EQ(t.app.strokes->edit.selectedObject, c.selected);
    // Compared while edit.undo hasn't run yet, as recording is still on. The whole list must be
    // this one line with the same spelling, so a new case has to write its arguments the way the
    // recorder does.
    EXPECT_EQ(t.app.commands.registry.recorded, std::vector<std::string>{c.line});
    ASSERT_TRUE(t.Run("edit.undo").ok);
    EXPECT_EQ(t.Texts(), "abc");
  }
}

TEST(ObjectCommands, RefusalsSayWhyAndChangeNothing) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Each line breaks one rule and keeps the others, so the sentence can come from one check only:
  // colour=16 is the first past 0 to 15, index=3 the first past 0 to 2, and the line with index=5
  // does give a field to change.
  const Case cases[] = {
      // The handlers' own refusals.
      {"layer.object_delete index=3", "The layer has 3 objects."},
      {"layer.object_raise index=2", "It's already the top object."},
      {"layer.object_lower index=0", "It's already the bottom object."},
      {"layer.object_move index=1 to=1", "It's already there."},
      {"layer.object_move index=1 to=5", "The layer has 3 objects."},
      {"layer.object_show index=9", "The layer has 3 objects."},
      {"layer.object_set index=0", "Give at least one field to change."},
      {"layer.object_set index=0 pixel_font=0 font=Sans", "Give a pixel font or a system font, not both."},
      {"layer.object_set index=0 colour=16", "The palette has 16 colours."},
      {"layer.object_set index=5 x=1", "The layer has 3 objects."},
      // The registry's argument checks.
      {"layer.object_delete", "layer.object_delete needs index (whole number)."},
      {"layer.object_move index=0", "layer.object_move needs to (whole number)."},
      {"layer.object_set index=0 shape=star",
       "layer.object_set: shape should be one of rectangle, ellipse, line (it was \"star\")."},
      {"layer.object_set index=0 rotation=400", "layer.object_set: rotation should be -180 to 180 (it was 400)."},
      {"layer.object_set index=0 rgb=red", "layer.object_set: rgb should be a colour like #FF8800 (it was \"red\")."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ObjectCanvas t;
    // A copy, since Objects() refers to the list the command would change.
    const std::vector<LayerObject> before = t.Objects();
    const size_t steps = t.s->undo.UndoList().size();
    const cmd::Result r = t.Run(c.line);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(t.Objects(), before);
    EXPECT_EQ(t.s->undo.UndoList().size(), steps);
  }
}

TEST(ObjectCommands, ReadyOnlyOnAnObjectLayerOfAPictureInFront) {
  ObjectCanvas t;
  // Set while the object layer is still active and the picture in front, so the unfinished stroke
  // is the one reason left to refuse.
  t.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(t.Run("layer.object_delete index=0").message, "Delete object: finish what's being drawn first.");
  t.app.strokes->tools.strokeActive = false;
  ASSERT_TRUE(t.Run("layer.add").ok);  // a pixel layer above, now the active one
  for (const char* line : {"layer.object_raise index=0", "layer.object_set index=0 x=1"}) {
    SCOPED_TRACE(line);
    const cmd::Result r = t.Run(line);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.ends_with(": the active layer isn't an object layer.")) << r.message;
  }
  // The pixel layer is still the active one here, so this also shows that the kind of canvas is
  // refused before the kind of layer.
  t.s->SetKind(MapContent());
  EXPECT_EQ(t.Run("layer.object_show index=0").message,
            "Show or hide an object: this is a tile map: paint it with tiles (Tiles > Map to picture makes a "
            "picture of it).");
  // Back to a picture, so that the next refusal comes from the missing view and not from the kind.
  t.s->SetKind(PictureContent());
  t.app.workspace.activeView = nullptr;
  EXPECT_EQ(t.Run("layer.object_lower index=1").message, "Move object down: there's no picture open.");
}

// The fields named change and the rest stay, in one step that undoes whole.
TEST(ObjectCommands, SetChangesTheFieldsGivenOnly) {
  ObjectCanvas t;
  const LayerObject before = t.Objects()[1];
  const size_t steps = t.s->undo.UndoList().size();
  const cmd::Result r = t.Run(
      "layer.object_set index=1 x=5 y=-6 shape=ellipse width=40 filled=false align=centre rotation=12.5 "
      "font=Sans bold=true rgb=#102030 colour=7 stretch_x=150 bend_down=true");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(t.s->undo.UndoList().size(), steps + 1);
  LayerObject expected = before;
  expected.x = 5;
  expected.y = -6;
  expected.shape = LayerObject::Ellipse;
  expected.width = 40;
  expected.filled = false;
  expected.align = 1;
  // Rotation is held in tenths of a degree: 12.5 becomes 125.
  expected.rotation = 125;
  // Giving a system font turns the pixel font off, which -1 stands for; the line doesn't name
  // pixel_font itself.
  expected.pixelFont = -1;
  expected.fontName = "Sans";
  expected.bold = true;
  // Red sits in the lowest byte and full alpha in the highest, so #102030 reads 0xFF302010.
  expected.colourRgba = 0xFF302010u;
  expected.colourIndex = 7;
  expected.stretchX = 150;
  expected.bendDown = true;
  // Compares the whole object, so a field that changed without being named in the line fails here
  // too.
  EXPECT_EQ(t.Objects()[1], expected);
  EXPECT_EQ(t.Objects()[0].text, "a");  // the others untouched
  EXPECT_EQ(t.Objects()[2].text, "c");

  ASSERT_TRUE(t.Run("layer.object_set index=1 pixel_font=0").ok);
  EXPECT_EQ(t.Objects()[1].pixelFont, 0);
  // Two undos for two commands: the first takes back pixel_font=0, the second all the fields of
  // the long line at once.
  ASSERT_TRUE(t.Run("edit.undo").ok);
  ASSERT_TRUE(t.Run("edit.undo").ok);
  EXPECT_EQ(t.Objects()[1], before);
}

}  // namespace
}  // namespace qrl
